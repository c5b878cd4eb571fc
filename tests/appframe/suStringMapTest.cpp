/*
 * Tests TStringMap, which maps string keys to string values in a fixed key order, both in memory
 * and as a text file. Positions 0 to getNumberOfItems() - 1 walk the keys in that order, and put
 * with an empty value removes a key. load merges key=value lines from a file into the map, and
 * save writes them back with CR LF pairs escaped. File tests use the TStringMapFile fixture, which
 * writes into a scratch folder.
 */
#include "appframe/suStringMap.h"

#include "support/qvScratchFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace qv {
namespace {

class TStringMapFile : public qvtest::TScratchFolderTest {
protected:
    // Writes the given bytes into the scratch folder and returns the full path to hand to load.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = (FFolder / name).string();
        qvtest::writeTextFile(path, bytes);
        return path;
    }
};

// Lists the keys by position, which is the map's sort order.
std::vector<std::string> keysOf(const TStringMap& map) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < map.getNumberOfItems(); ++i)
        keys.push_back(map.getKey(i));
    return keys;
}

TEST(TStringMap, keysSortByUtf16CodeUnits) {
    TStringMap map;
    for (const char* key : {"b", "a", "B", "ab", "", "a\xC3\xA4", "\xEF\xBC\x81", "\xF0\x9F\x98\x80"})
        map.put(key, "v");
    // Upper case before lower case, a prefix before the longer key, the empty
    // key first; a character beyond U+FFFF (a surrogate pair, 0xD83D) sorts
    // before U+FF01, unlike in UTF-8 byte order.
    const std::vector<std::string> expected = {
        "", "B", "a", "ab", "a\xC3\xA4", "b", "\xF0\x9F\x98\x80", "\xEF\xBC\x81"};
    EXPECT_EQ(keysOf(map), expected);
}

TEST(TStringMap, compareKeysStopsAtNul) {
    // Comparison ends at the first NUL, so keys that differ only after it, or a key and its part
    // before the NUL, compare equal.
    EXPECT_EQ(TStringMap::compareKeys(std::string("a\0b", 3), std::string("a\0c", 3)), 0);
    EXPECT_EQ(TStringMap::compareKeys(std::string("a\0b", 3), "a"), 0);
    EXPECT_LT(TStringMap::compareKeys("a", "ab"), 0);
    // Comparison is case-sensitive by code unit: b (0x62) sorts after B (0x42).
    EXPECT_GT(TStringMap::compareKeys("b", "B"), 0);
}

TEST(TStringMap, emptyValueDeletesAndNonEmptyReplaces) {
    TStringMap map;
    // An empty value for a key that is absent adds nothing.
    map.put("x", "");
    EXPECT_EQ(map.getNumberOfItems(), 0);
    map.put("x", "1");
    map.put("y", "2");
    map.put("x", "3");
    EXPECT_EQ(map.getNumberOfItems(), 2);
    EXPECT_EQ(map.get("x"), "3");
    // Removing x moves y to position 0.
    map.put("x", "");
    EXPECT_EQ(map.getNumberOfItems(), 1);
    EXPECT_EQ(map.get("x"), "");
    EXPECT_EQ(map.getKey(0), "y");
    // A missing key reads as the empty string, just like a removed one.
    EXPECT_EQ(TStringMap().get("anything"), "");
}

TEST(TStringMap, positionOutsideTheMapThrows) {
    TStringMap map;
    map.put("a", "1");
    // Valid positions run from 0 to size - 1; getKey and getValue both throw outside that range.
    EXPECT_THROW(map.getKey(1), std::runtime_error);
    EXPECT_THROW(map.getValue(-1), std::runtime_error);
    EXPECT_EQ(map.getValue(0), "1");
}

TEST(TStringMap, getKeyByValueFindsFromPosition) {
    TStringMap map;
    map.put("a", "same");
    map.put("b", "other");
    map.put("c", "same");
    // The position goes in and comes out: the search starts at it and, on success, it holds the
    // position of the key found.
    int32_t idx = 1;
    EXPECT_EQ(map.getKeyByValue(idx, "same"), "c");
    EXPECT_EQ(idx, 2);
    idx = 0;
    // Value matching is case-sensitive; a miss returns an empty key and sets the position to -1,
    // as does starting at the end.
    EXPECT_EQ(map.getKeyByValue(idx, "Same"), "");
    EXPECT_EQ(idx, -1);
    idx = map.getNumberOfItems();
    EXPECT_EQ(map.getKeyByValue(idx, "same"), "");
    EXPECT_EQ(idx, -1);
}

TEST(TStringMap, includeAddsAndReplaces) {
    TStringMap source;
    source.put("a", "1");
    source.put("b", "2");
    TStringMap target;
    target.include(source);
    // Including into an empty map copies every pair.
    EXPECT_EQ(keysOf(target), keysOf(source));
    TStringMap other;
    other.put("b", "20");
    other.put("c", "30");
    // Keys already present take the included value, and keys found only in the target keep theirs.
    target.include(other);
    EXPECT_EQ(target.get("a"), "1");
    EXPECT_EQ(target.get("b"), "20");
    EXPECT_EQ(target.get("c"), "30");
}

TEST(TStringMap, keyLowerCaseFoldsOnlyAsciiLetters) {
    TStringMap map;
    map.setKeyLowerCase(true);
    // With lower-case keys on, keys are folded both on put and on get, but only ASCII A to Z; the
    // UTF-8 bytes of the capital umlaut stay as they are, so a lookup with the small umlaut
    // misses.
    map.put("KeY\xC3\x84", "v");
    EXPECT_EQ(map.getKey(0), "key\xC3\x84");
    EXPECT_EQ(map.get("KEY\xC3\x84"), "v");
    EXPECT_EQ(map.get("key\xC3\xA4"), "");
}

TEST(TStringMap, escapingCodesOnlyCrLf) {
    // Only a CR LF pair becomes backslash r backslash n, and a lone LF or CR passes through;
    // unescaping likewise turns back only the full four-character sequence.
    EXPECT_EQ(TStringMap::escapeLineBreaks("a\r\nb\nc\rd"), "a\\r\\nb\nc\rd");
    EXPECT_EQ(TStringMap::unescapeLineBreaks("a\\r\\nb\\n"), "a\r\nb\\n");
}

TEST_F(TStringMapFile, loadSplitsAtFirstEqualsSignAndKeepsBlanks) {
    TStringMap map;
    map.put("gone", "old");
    map.put("kept", "old");
    const std::string path = writeFile("pairs.txt", "=starts with equals\r\n"
                                                    "a=b=c\n"
                                                    " k = v \r\n"
                                                    "no equals sign\n"
                                                    "\n"
                                                    "gone=\r\n"
                                                    "dup=1\n"
                                                    "dup=2\n"
                                                    "last=no line end");
    // An empty result means success. The file merges into the existing map. kept survives, and
    // gone= removes gone as any empty value does. The later dup wins, and lines without an equals
    // sign or with nothing on them are skipped. Spaces around key and value stay. That leaves six
    // items: the empty key, a, the spaced k, kept, dup and last.
    EXPECT_EQ(map.load(path), "");
    EXPECT_EQ(map.getKey(0), "");
    EXPECT_EQ(map.getValue(0), "starts with equals");
    EXPECT_EQ(map.get("a"), "b=c");
    EXPECT_EQ(map.get(" k "), " v ");
    EXPECT_EQ(map.get("gone"), "");
    EXPECT_EQ(map.get("kept"), "old");
    EXPECT_EQ(map.get("dup"), "2");
    EXPECT_EQ(map.get("last"), "no line end");
    EXPECT_EQ(map.getNumberOfItems(), 6);
}

TEST_F(TStringMapFile, saveAndLoadRoundTripLineBreaks) {
    TStringMap map;
    map.put("two lines", "first\r\nsecond");
    map.put("b", "plain \xC3\xA4");
    const std::string path = (FFolder / "round.txt").string();
    EXPECT_EQ(map.save(path), "");
    // Save writes in key order with CR LF line ends, and the CR LF inside a value is escaped so
    // that the pair stays on one line.
    EXPECT_EQ(qvtest::readTextFile(path), "b=plain \xC3\xA4\r\ntwo lines=first\\r\\nsecond\r\n");
    TStringMap loaded;
    EXPECT_EQ(loaded.load(path), "");
    EXPECT_EQ(loaded.get("two lines"), "first\r\nsecond");
    EXPECT_EQ(loaded.get("b"), "plain \xC3\xA4");
}

TEST_F(TStringMapFile, loneLineBreakCharactersDoNotSurvive) {
    TStringMap map;
    map.put("lf", "x\ny");
    map.put("cr", "x\ry");
    map.put("text", "literal \\r\\n");
    map.put("k=ey", "v");
    const std::string path = (FFolder / "lone.txt").string();
    ASSERT_EQ(map.save(path), "");
    TStringMap loaded;
    ASSERT_EQ(loaded.load(path), "");
    // A lone LF in a value is written as is and splits the line, so only x remains and the y line,
    // lacking an equals sign, is dropped; the lone CR does not come back, leaving xy. Text that
    // already reads backslash r backslash n is unescaped into a real CR LF, and a key holding an
    // equals sign splits there on reload.
    EXPECT_EQ(loaded.get("lf"), "x");
    EXPECT_EQ(loaded.get("cr"), "xy");
    EXPECT_EQ(loaded.get("text"), "literal \r\n");
    EXPECT_EQ(loaded.get("k"), "ey=v");
}

TEST_F(TStringMapFile, leadingByteOrderMarkIsSkipped) {
    TStringMap map;
    // A UTF-8 byte order mark before the first line does not become part of the first key.
    ASSERT_EQ(map.load(writeFile("bom.txt", "\xEF\xBB\xBFkey=value\n")), "");
    EXPECT_EQ(map.get("key"), "value");
}

TEST_F(TStringMapFile, missingFileGivesErrorAndLeavesMap) {
    TStringMap map;
    map.put("a", "1");
    const std::string path = (FFolder / "missing.txt").string();
    const std::string error = map.load(path);
    EXPECT_FALSE(error.empty());
    // The error ends with the path in brackets.
    EXPECT_TRUE(error.ends_with("(" + path + ")")) << error;
    // The character just before the opening bracket, at size - path.size() - 3, must not be a
    // space.
    EXPECT_NE(error[error.size() - path.size() - 3], ' ');
    // A failed load leaves the items already in the map.
    EXPECT_EQ(map.getNumberOfItems(), 1);
}

TEST_F(TStringMapFile, failedSaveAndDirectoryLoadReportErrors) {
    TStringMap map;
    map.put("a", "1");
    const std::string badPath = (FFolder / "no such folder" / "x.txt").string();
    // Saving into a folder that does not exist reports an error that names the path.
    EXPECT_TRUE(map.save(badPath).ends_with("(" + badPath + ")"));
    // A folder opens but cannot be read.
    const std::string folderPath = FFolder.string();
    EXPECT_TRUE(map.load(folderPath).ends_with("(" + folderPath + ")"));
    EXPECT_EQ(map.get("a"), "1");
}

TEST_F(TStringMapFile, arbitraryBytesLoadIntoAnOrderedMap) {
    // NUL bytes, invalid UTF-8 and stray CRs must neither crash the reader nor
    // break the strict key order.
    std::string bytes;
    // A fixed linear congruential generator makes the noise the same on every run; every 7th byte
    // is an equals sign and, of the rest, every 11th is a line feed, so the file splits into many
    // pairs.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto byte = static_cast<char>(seed >> 24);
        bytes.push_back(i % 7 == 0 ? '=' : (i % 11 == 0 ? '\n' : byte));
    }
    TStringMap map;
    ASSERT_EQ(map.load(writeFile("noise.bin", bytes)), "");
    ASSERT_GT(map.getNumberOfItems(), 0);
    // Strictly increasing keys show that no duplicates survived, and get must return each key's
    // listed value.
    for (int32_t i = 1; i < map.getNumberOfItems(); ++i)
        EXPECT_LT(TStringMap::compareKeys(map.getKey(i - 1), map.getKey(i)), 0) << i;
    for (int32_t i = 0; i < map.getNumberOfItems(); ++i)
        EXPECT_EQ(map.get(map.getKey(i)), map.getValue(i));
}

} // namespace
} // namespace qv

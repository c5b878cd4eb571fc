// The halftone pattern library over real folders: pattern pictures written
// by ImageMagick (an independent writer), the folder's ".qv_patterns" file
// as the library writes it and as anyone else might.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "colourui/apHalftonePatternManager.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apIniFile.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

class HalftoneLibraryFolder : public qvtest::TScratchFolderTest {
protected:
    void SetUp() override {
        // The manager is created before any test body loads a folder, and TearDown frees it after
        // each test.
        createFileAccessorManager();
        FConvert = qvtest::findProgram("convert");
        // A fatal failure here stops the test before its body runs, so no test goes on without a
        // way to write pictures.
        ASSERT_FALSE(FConvert.empty()) << "ImageMagick's convert is needed (scripts/install-deps.sh)";
        FPatterns = FFolder / "patterns";
        fs::create_directories(FPatterns);
    }
    void TearDown() override { freeFileAccessorManager(); }

    // A PNG picture of one of ImageMagick's built-in patterns, written under
    // a plain name and renamed (ImageMagick reads brackets and the like in
    // its file names as options).
    void picture(const std::string& name, const std::string& builtIn = "gray50") {
        // Every call writes to the same plain name and then renames the file, so the final name
        // can hold brackets, line breaks or other bytes without ever being passed to convert. A
        // name with a folder part, such as "sub/inner.png", needs that folder to exist first.
        const fs::path made = FFolder / "made.png";
        ASSERT_EQ(qvtest::runProgram(FConvert, {"pattern:" + builtIn, made.string()}), 0) << name;
        fs::rename(made, FPatterns / name);
    }
    // Replaces the whole settings file, so each call fixes its exact contents. settingsText
    // returns the bytes unchanged, which lets a test compare a save line for line, trailing
    // newline included.
    void settings(const std::string& text) { qvtest::writeTextFile(FPatterns / ".qv_patterns", text); }
    std::string settingsText() const { return qvtest::readTextFile(FPatterns / ".qv_patterns"); }
    // Builds the full path in the same form as getFileName, so paths compare with plain string
    // equality.
    std::string file(const std::string& name) const { return (FPatterns / name).string(); }
    // Returns the bare file names in library order, which tests compare against an expected order.
    static std::vector<std::string> names(const THalftonePatternManager& library) {
        std::vector<std::string> result;
        for (const auto& pattern : library.getPatterns())
            result.push_back(fs::path(pattern->getFileName()).filename().string());
        return result;
    }
    // Matches the bare name exactly, case included, and returns null when nothing matches. It
    // tells apart patterns whose names differ only in case.
    static const TManagedHalftonePattern* find(const THalftonePatternManager& library,
                                               const std::string& name) {
        for (const auto& pattern : library.getPatterns())
            if (fs::path(pattern->getFileName()).filename() == name) return pattern.get();
        return nullptr;
    }

    std::string FConvert;
    fs::path FPatterns;
};

// Of the readme, the settings file, a picture in a subfolder and a folder named like a picture,
// only the top-level picture is listed. The title drops the extension. Without a settings key, the
// levels are the defaults 16 + 32 * i; for example, i = 7 gives 240.
TEST_F(HalftoneLibraryFolder, onlyPicturesDirectlyInTheFolderBecomePatterns) {
    picture("Ordered Dither (Bayer 8x8).png", "checkerboard");
    qvtest::writeTextFile(FPatterns / "readme.txt", "not a picture");
    settings("[patterns]\n");
    fs::create_directories(FPatterns / "sub");
    picture("sub/inner.png");
    fs::create_directories(FPatterns / "folder.png");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(library.getPatterns().size(), 1u);
    const TManagedHalftonePattern& pattern = *library.getPatterns()[0];
    EXPECT_EQ(pattern.getTitle(), "Ordered Dither (Bayer 8x8)");
    EXPECT_EQ(pattern.getFileName(), file("Ordered Dither (Bayer 8x8).png"));
    EXPECT_EQ(library.getFolder(), FPatterns.string());
    EXPECT_EQ(pattern.getScales(), "16,48,80,112,144,176,208,240");
}

// Both names map to the key "pattern.a_b.png.scales", so one line sets the levels of both.
TEST_F(HalftoneLibraryFolder, keysReplaceEqualsSignsAndSharedKeysReadTheSameLevels) {
    EXPECT_EQ(THalftonePatternManager::getSettingsKey("a=b.png"), "pattern.a_b.png.scales");
    EXPECT_EQ(THalftonePatternManager::getSettingsKey("Ordered Dither (Bayer 8x8).png"),
              "pattern.Ordered Dither (Bayer 8x8).png.scales");
    picture("a=b.png");
    picture("a_b.png");
    settings("[patterns]\npattern.a_b.png.scales=1,2,3,4,5,6,7,8\n");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(names(library), (std::vector<std::string>{"a=b.png", "a_b.png"}));
    for (const auto& pattern : library.getPatterns())
        EXPECT_EQ(pattern->getScales(), "1,2,3,4,5,6,7,8") << pattern->getFileName();
    // One key is written for the two, by the first in library order.
    library.getPatterns()[0]->setScales("9,9,9,9,9,9,9,9");
    // The save writes the shared key once, with the levels of "a=b.png". That name sorts first
    // because '=' (0x3D) comes before '_' (0x5F).
    library.saveSettings();
    EXPECT_EQ(settingsText(), "[patterns]\npattern.a_b.png.scales=9,9,9,9,9,9,9,9\n");
}

// The table shows the read rules. Entries above 256 or below 0 become 32. Text that is not a
// number (letters, an empty entry, or more than 32 bits) becomes 0. A leading '+' is accepted,
// entries past the eighth are ignored, and positions not given keep their defaults.
TEST_F(HalftoneLibraryFolder, levelValuesAreClampedAndCutToEightEntries) {
    struct Case {
        const char* value;
        std::array<int32_t, 8> levels;
    };
    const Case cases[] = {
        {"10,20,300", {10, 20, 32, 112, 144, 176, 208, 240}},
        {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8}},
        // 256 is full strength, the top of the level edit: it reads back.
        {"256,255,257,-1,0,x,,+7", {256, 255, 32, 32, 0, 0, 0, 7}},
        // Beyond 32 bits is no number at all.
        {"99999999999", {0, 48, 80, 112, 144, 176, 208, 240}},
    };
    picture("p.png");
    // Each case writes a fresh settings file and builds a new library, so no levels carry over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        settings(std::string("[patterns]\npattern.p.png.scales=") + c.value + "\n");
        THalftonePatternManager library;
        library.loadPatterns(FPatterns.string());
        ASSERT_EQ(library.getPatterns().size(), 1u);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(library.getPatterns()[0]->levels[i], c.levels[i]) << i;
    }
}

// The saved file keeps only the [patterns] section and only the keys of loaded patterns. The
// comment, the [other] section, the key of the removed "gone.png" and the key of a picture that
// never existed all vanish, and "keep.png" gets its defaults written out.
TEST_F(HalftoneLibraryFolder, savingWritesExactlyTheLoadedPatternsAndDropsTheRest) {
    picture("keep.png");
    picture("gone.png");
    settings("; written by hand\n[other]\nx=1\n[patterns]\npattern.gone.png.scales=1,1,1,1,1,1,1,1\n"
             "pattern.elsewhere.png.scales=2\n");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    fs::remove(FPatterns / "gone.png");
    // An empty folder name rescans the current folder, which no longer holds "gone.png".
    library.loadPatterns("");
    EXPECT_EQ(names(library), std::vector<std::string>{"keep.png"});
    library.saveSettings();
    EXPECT_EQ(settingsText(), "[patterns]\npattern.keep.png.scales=16,48,80,112,144,176,208,240\n");
}

// Order is by byte value, not folded by case. 'A' and 'B' (0x41, 0x42) come before '_' (0x5F),
// which comes before 'a' (0x61).
TEST_F(HalftoneLibraryFolder, patternsAreSortedByTheBytesOfTheirNames) {
    for (const char* name : {"b.png", "A.png", "a.png", "_.png", "B.png"})
        picture(name);
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    EXPECT_EQ(names(library), (std::vector<std::string>{"A.png", "B.png", "_.png", "a.png", "b.png"}));
}

TEST_F(HalftoneLibraryFolder, lookupPrefersTheExactNameAndFallsBackToTheCase) {
    picture("Dots.PNG");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    // Only a difference in case is forgiven. "dots.png" finds "Dots.PNG", but a shorter or longer
    // name finds nothing.
    const TManagedHalftonePattern* found = library.getPatternByFileName(file("dots.png"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getFileName(), file("Dots.PNG"));
    EXPECT_EQ(library.getPatternByFileName(file("dots.pn")), nullptr);
    EXPECT_EQ(library.getPatternByFileName(file("dots.png") + "x"), nullptr);

    picture("dots.png");
    picture("DOTS.png");
    // The new pictures are listed only after the rescan.
    library.loadPatterns("");
    for (const char* name : {"Dots.PNG", "dots.png", "DOTS.png"}) {
        found = library.getPatternByFileName(file(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->getFileName(), file(name));
    }
    // Without an exact match the first in library order that matches.
    found = library.getPatternByFileName(file("dOts.png"));
    // "dOts.png" matches all three names when case is ignored. "DOTS.png" is first in byte order,
    // since 'D' comes before 'd' and 'O' (0x4F) before 'o' (0x6F).
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getFileName(), file("DOTS.png"));

    // updateSettings reaches the exact pattern, not its case-twin.
    TManagedHalftonePattern edited;
    // The edited pattern lives outside the library. updateSettings copies its levels into the
    // library pattern found by this name.
    edited.setFileName(file("dots.png"));
    edited.setScales("5,5,5,5,5,5,5,5");
    library.updateSettings(edited);
    EXPECT_EQ(find(library, "dots.png")->getScales(), "5,5,5,5,5,5,5,5");
    EXPECT_EQ(find(library, "Dots.PNG")->getScales(), "16,48,80,112,144,176,208,240");
}

// setScales("7") fills the other seven entries with defaults, as the saved line shows. The failed
// switch leaves the folder, the list and the levels as they were.
TEST_F(HalftoneLibraryFolder, aMissingFolderKeepsThePatternsAndTheFolder) {
    picture("p.png");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    library.getPatterns()[0]->setScales("7");
    library.loadPatterns((FFolder / "missing").string());
    EXPECT_EQ(library.getFolder(), FPatterns.string());
    ASSERT_EQ(names(library), std::vector<std::string>{"p.png"});
    EXPECT_EQ(library.getPatterns()[0]->levels[0], 7);
    // The switch saved the folder's levels first, even though it failed.
    EXPECT_EQ(settingsText(), "[patterns]\npattern.p.png.scales=7,48,80,112,144,176,208,240\n");
}

// q.png is made in the patterns folder and then moved, because picture only writes there.
TEST_F(HalftoneLibraryFolder, switchingFoldersSavesTheOldFolderFirst) {
    picture("p.png");
    const fs::path other = FFolder / "other";
    fs::create_directories(other);
    picture("q.png", "checkerboard");
    fs::rename(FPatterns / "q.png", other / "q.png");
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    library.getPatterns()[0]->setScales("1,2");
    // Loading another folder first saves the old folder's levels. Here "1,2" is padded with the
    // defaults from the third entry on.
    library.loadPatterns(other.string());
    EXPECT_EQ(names(library), std::vector<std::string>{"q.png"});
    EXPECT_EQ(settingsText(), "[patterns]\npattern.p.png.scales=1,2,80,112,144,176,208,240\n");
    // The new folder's file is only written by the next save.
    EXPECT_FALSE(fs::exists(other / ".qv_patterns"));
}

// The six hostile names plus "plain.png" make seven patterns. Names with a line feed or a carriage
// return have an empty key and are never written. The other four hostile names and "plain.png"
// give five lines, one per key.
TEST_F(HalftoneLibraryFolder, fileNamesNeverInjectKeysOrSections) {
    picture("plain.png");
    // Names a Linux folder may hold: each must stay one key, or none.
    const std::vector<std::string> hostile = {"line\nbreak.png", "cr\rreturn.png", " lead.png",
                                              "[section].png",   "semi;colon.png", "a]b.png"};
    for (const std::string& name : hostile)
        picture(name);
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(library.getPatterns().size(), hostile.size() + 1);
    EXPECT_EQ(THalftonePatternManager::getSettingsKey("line\nbreak.png"), "");
    EXPECT_EQ(THalftonePatternManager::getSettingsKey("cr\rreturn.png"), "");
    // Each pattern gets a different one-entry scale, 1 to 7 in library order, so its first level
    // identifies it after the read-back.
    int32_t level = 1;
    for (const auto& pattern : library.getPatterns())
        pattern->setScales(std::to_string(level++));
    library.saveSettings();

    // The file is read back with TIniFile rather than the library, so the check does not depend on
    // the library's own reader.
    const TIniFile ini(FPatterns / ".qv_patterns");
    EXPECT_EQ(ini.readSection("other"), std::vector<std::string>{});
    const auto values = ini.readSectionValues("patterns");
    // One line per storable name, no other keys and no other sections.
    EXPECT_EQ(values.size(), hostile.size() - 1);
    std::set<std::string> keys;
    for (const auto& [key, value] : values)
        keys.insert(key);
    for (const auto& pattern : library.getPatterns()) {
        const std::string name = fs::path(pattern->getFileName()).filename().string();
        const std::string key = THalftonePatternManager::getSettingsKey(name);
        // A storable key must appear exactly once, and an empty key never appears.
        EXPECT_EQ(keys.count(key), key.empty() ? 0u : 1u) << name;
    }
    // Everything reads back; the two names with line breaks get the default.
    THalftonePatternManager again;
    again.loadPatterns(FPatterns.string());
    ASSERT_EQ(again.getPatterns().size(), library.getPatterns().size());
    for (size_t i = 0; i < again.getPatterns().size(); ++i) {
        const std::string name = fs::path(again.getPatterns()[i]->getFileName()).filename().string();
        const bool storable = !THalftonePatternManager::getSettingsKey(name).empty();
        // Names that cannot be stored read back the first default, 16. All others read back their
        // own first level.
        EXPECT_EQ(again.getPatterns()[i]->levels[0], storable ? library.getPatterns()[i]->levels[0] : 16)
            << name;
    }
}

TEST_F(HalftoneLibraryFolder, hostileSettingsFilesReadSafely) {
    picture("p.png");
    // Over the size cap: ignored, even though it holds a valid key.
    {
        // The file is a valid header and key followed by kMaxSettingsFileSize filler bytes, so it
        // is over the cap and the whole file is ignored.
        std::ofstream out(FPatterns / ".qv_patterns", std::ios::binary);
        out << "[patterns]\npattern.p.png.scales=1,1,1,1,1,1,1,1\n";
        out << std::string(THalftonePatternManager::kMaxSettingsFileSize, ';');
    }
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    EXPECT_EQ(library.getPatterns()[0]->getScales(), "16,48,80,112,144,176,208,240");

    // Invalid UTF-8, a byte-order mark, CR LF and NUL bytes around the key.
    std::string odd = "\xEF\xBB\xBF[patterns]\r\n\xFF\xFE=\xC0\x80\r\n";
    // The explicit length of 7 keeps the NUL inside the string; a plain literal would end at it.
    odd += std::string("x\0y=1\r\n", 7);
    // Spaces around '=' and after the value are tolerated. The middle entry, an invalid UTF-8
    // fragment, reads as 0, and the entries from the fourth on take defaults, giving
    // "3,0,4,112,...".
    odd += "pattern.p.png.scales = 3,\xE2\x82,4 \r\n";
    settings(odd);
    // A new library: a reload would first save the levels it holds.
    THalftonePatternManager reader;
    reader.loadPatterns(FPatterns.string());
    EXPECT_EQ(reader.getPatterns()[0]->getScales(), "3,0,4,112,144,176,208,240");

    // A settings "file" that is a folder: reading leaves the defaults, the
    // save called directly fails loudly and the reload swallows it.
    fs::remove(FPatterns / ".qv_patterns");
    // A folder now stands where the settings file was.
    fs::create_directories(FPatterns / ".qv_patterns");
    // The rescan tries to save first and fails without throwing, and reading leaves the defaults.
    library.loadPatterns("");
    EXPECT_EQ(library.getPatterns()[0]->getScales(), "16,48,80,112,144,176,208,240");
    // A direct save reports the failure as std::runtime_error, and the folder stays in place.
    EXPECT_THROW(library.saveSettings(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(FPatterns / ".qv_patterns"));
}

TEST_F(HalftoneLibraryFolder, savedLevelsReadBackAsTheyWereForRandomNamesAndLevels) {
    // The seed is fixed, so every run makes the same names and levels.
    std::mt19937 random(65);
    // The alphabet includes '=', spaces and brackets, so the random names exercise the key rules.
    const std::string alphabet = "abcXYZ09=_ .-()";
    std::set<std::string> folded;
    std::vector<std::string> made;
    while (made.size() < 12) {
        std::string name;
        const int length = 1 + int(random() % 6);
        for (int i = 0; i < length; ++i)
            name += alphabet[random() % alphabet.size()];
        name += ".png";
        // Names whose keys fold together share one key (tested above).
        std::string key = THalftonePatternManager::getSettingsKey(name);
        // Upper-casing the key also folds names that differ only in case. A name is kept only if
        // its folded key is new, so no two pictures share a key; names beginning with '.' are
        // skipped.
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (name.front() == '.' || !folded.insert(key).second) continue;
        picture(name);
        made.push_back(name);
    }
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(library.getPatterns().size(), made.size());
    // Levels are drawn from 0 to 256 and written straight into levels; 256 is the highest value
    // that reads back.
    for (const auto& pattern : library.getPatterns())
        for (size_t i = 0; i < 8; ++i)
            pattern->levels[i] = int32_t(random() % 257);
    library.saveSettings();
    THalftonePatternManager again;
    again.loadPatterns(FPatterns.string());
    ASSERT_EQ(again.getPatterns().size(), made.size());
    // Patterns are compared by position, which relies on both libraries sorting the same names in
    // the same way.
    for (size_t p = 0; p < made.size(); ++p) {
        EXPECT_EQ(again.getPatterns()[p]->getFileName(), library.getPatterns()[p]->getFileName());
        EXPECT_EQ(again.getPatterns()[p]->getScales(), library.getPatterns()[p]->getScales());
    }
}

TEST_F(HalftoneLibraryFolder, patternPicturesLoadOnFirstUseAndRefusedOnesAreEmpty) {
    picture("gray.png", "gray50");
    // Looks like a PNG to the registry but cannot be decoded.
    std::ofstream(FPatterns / "broken.png", std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(40, '\x7f');
    // "broken.png" begins with the PNG signature followed by junk bytes, so it is listed but
    // cannot be decoded. It sorts before "gray.png".
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(names(library), (std::vector<std::string>{"broken.png", "gray.png"}));
    // Listing a pattern does not decode its picture. getPatternLoaded stays false until getPattern
    // is first called.
    EXPECT_FALSE(library.getPatterns()[1]->getPatternLoaded());
    const THalftonePattern& gray = library.getPatterns()[1]->getPattern();
    EXPECT_FALSE(gray.isEmpty());
    // ImageMagick's gray50 is a checker of single black and white pixels.
    EXPECT_EQ(gray.getWidth(), 32);
    EXPECT_NE(gray.getInt(0, 0), gray.getInt(1, 0));
    EXPECT_EQ(gray.getInt(0, 0), gray.getInt(1, 1));
    // The undecodable picture gives an empty pattern instead of dropping out of the list.
    EXPECT_TRUE(library.getPatterns()[0]->getPattern().isEmpty());
}

} // namespace

/*
 * Tests the gradient collection through its public calls: selection and stepping, lookup by
 * position and id, reordering, the cycling and multi-shade queries, copying, and saving and
 * loading through ini stores. An in-memory recording store keeps the order and values of writes,
 * so tests can check key order and feed load crafted values, including out-of-range counts and
 * indexes. File-backed tests write into a scratch folder through an ini file and a settings-store
 * registry. They compare the bytes with a fixture file, then read the data back and check
 * equality. Shared fillers build the sample collections.
 */
#include "pixeldata/apGradientCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"

namespace fs = std::filesystem;
using qv::TCustomIniFile;
using qv::TFrameContainerType;
using qv::TGradient;
using qv::TGradientCollection;
using qv::TGradientSlot;

namespace {

// An ini store in memory that remembers the order of the writes.
class TRecordingIniFile : public TCustomIniFile {
public:
    // Every write in call order as (ident, value). The section argument is dropped, so only the
    // key prefixes keep the colour and alpha sets apart here.
    std::vector<std::pair<std::string, std::string>> writes;
    // Current value per ident, ignoring the section. Tests also seed it directly to hand crafted
    // input to load.
    std::map<std::string, std::string> values;
    // Mutable so the const read can count itself. readInteger goes through readString, so each
    // integer read is counted once.
    mutable int reads = 0;

    std::string readString(const std::string&, const std::string& ident,
                           const std::string& defaultValue) const override {
        ++reads;
        // An unknown ident yields the caller's default, which is how load sees a missing key.
        auto it = values.find(ident);
        return it == values.end() ? defaultValue : it->second;
    }
    int32_t readInteger(const std::string& section, const std::string& ident,
                        int32_t defaultValue) const override {
        const std::string text = readString(section, ident, "");
        // Integers are parsed from the stored text. Empty or unparsable text gives no value and
        // falls back to the default.
        return qv::parseWholeNumber(text).value_or(defaultValue);
    }
    void writeString(const std::string&, const std::string& ident, const std::string& value) override {
        // Appended before the map update, so writing the same ident twice shows up as two entries
        // in the order check.
        writes.emplace_back(ident, value);
        values[ident] = value;
    }
    void writeInteger(const std::string& section, const std::string& ident, int32_t value) override {
        // Integers are stored as decimal text, so 16 becomes "16", which is what the value checks
        // below compare against.
        writeString(section, ident, std::to_string(value));
    }
    // Nothing to flush, since everything lives in memory.
    void updateFile() override {}
};

// Keys only, in write order, with duplicates kept, so an exact sequence comparison also catches
// repeated or missing writes.
std::vector<std::string> writtenKeys(const TRecordingIniFile& ini) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : ini.writes)
        keys.push_back(key);
    return keys;
}

// A range gradient 16..31 and a gradient key 4, automatic, key 9.
void fillSample(TGradientCollection& collection) {
    // The first gradient is a plain range 16..31 with cycling on, so save stores it as
    // rangeStart/rangeEnd.
    TGradient* range = collection.addGradient();
    range->setRange(16, 31);
    range->title = "Skin tones";
    range->speed = 40;
    range->cycleEnabled = true;
    TGradient* keys = collection.addGradient();
    keys->title = "Metal";
    keys->multiShadeEnabled = true;
    // Builds key 4, automatic (-1, not a key), key 9.
    for (int index : {4, -1, 9}) {
        TGradientSlot* slot = keys->addSlot();
        slot->isKeyIndex = index >= 0;
        slot->paletteIndex = index;
    }
    keys->fixateAutoSlots();
    // After the slot edits, the gradient is saved with size 3 and three slot pairs.
    keys->getSlot(1)->isKeyIndex = false;
    keys->insertSlot(-1);
    keys->removeSlot(3);
    // Selecting the second gradient makes the stored selection position 1, which the copy and file
    // tests expect.
    collection.setSelectedGradient(keys);
}

using TGradientSetFile = qvtest::TScratchFolderTest;

} // namespace

TEST(TGradientCollection, selectionFollowsRemovalAndStepping) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
    // Stepping an empty collection leaves the selection empty instead of failing.
    collection.selectNextGradient(true);
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);

    TGradient* a = collection.addGradient();
    TGradient* b = collection.addGradient();
    TGradient* c = collection.addGradient();
    EXPECT_EQ(a->getPlaneType(), TFrameContainerType::fctIndexedColor);
    // Stepping backwards with no selection lands on the last gradient. Stepping forwards from the
    // last wraps to the first, and backwards from the first wraps to the last.
    collection.selectNextGradient(false);
    EXPECT_EQ(collection.getSelectedGradient(), c);
    collection.selectNextGradient(true);
    EXPECT_EQ(collection.getSelectedGradient(), a);
    collection.selectNextGradient(false);
    EXPECT_EQ(collection.getSelectedGradient(), c);

    // Removing the selected last gradient selects the first.
    collection.removeGradient(c);
    EXPECT_EQ(collection.getSelectedGradient(), a);
    // With a and b left, removing the selected b (now last) again falls back to the first
    // gradient.
    collection.setSelectedGradient(b);
    collection.removeGradient(b);
    EXPECT_EQ(collection.getSelectedGradient(), a);
    collection.removeGradient(a);
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
    EXPECT_TRUE(collection.isEmpty());

    // Only own gradients and valid positions select.
    TGradient* d = collection.addGradient();
    // A gradient made outside the collection is not a member, so selecting it leaves nothing
    // selected.
    TGradient stranger(TFrameContainerType::fctIndexedColor);
    collection.setSelectedGradient(&stranger);
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
    // Position 1 is past the end of a one-member collection and selects nothing. Position 0
    // selects d.
    collection.setGradientIndex(1);
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
    collection.setGradientIndex(0);
    EXPECT_EQ(collection.getSelectedGradient(), d);
    // Removing a non-member is ignored, so the count stays 1.
    collection.removeGradient(&stranger);
    EXPECT_EQ(collection.getCount(), 1);
}

TEST(TGradientCollection, positionOfAnAbsentGradientIsMinusOne) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    TGradient* first = collection.addGradient();
    TGradient* second = collection.addGradient();
    TGradient stranger(TFrameContainerType::fctIndexedColor);
    EXPECT_EQ(collection.getGradientPosition(first), 0);
    EXPECT_EQ(collection.getGradientPosition(second), 1);
    EXPECT_EQ(collection.getGradientPosition(&stranger), -1);
    EXPECT_EQ(collection.getGradientPosition(nullptr), -1);
    // Found by id: a gradient carrying a member's id counts as that member.
    stranger.setId(second->getId());
    EXPECT_EQ(collection.getGradientPosition(&stranger), 1);
    EXPECT_EQ(collection.getGradientById(second->getId()), second);
    EXPECT_EQ(collection.getGradientById("{none}"), nullptr);
    EXPECT_EQ(collection.getGradient(1), second);
    // Unlike getGradientPosition, which answers -1, indexed access past the end throws.
    EXPECT_THROW(collection.getGradient(2), std::out_of_range);
}

TEST(TGradientCollection, moveGradientReordersAndKeepsTheSelection) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    std::vector<TGradient*> g;
    for (int i = 0; i < 4; ++i)
        g.push_back(collection.addGradient());
    collection.setSelectedGradient(g[3]);
    auto order = [&collection] {
        std::vector<TGradient*> list;
        for (const auto& each : collection.getGradients())
            list.push_back(each.get());
        return list;
    };
    // Removes then inserts at the target, so [g0,g1,g2,g3] with 3 -> 1 gives [g0,g3,g1,g2]. Then 0
    // -> 3 gives [g3,g1,g2,g0].
    collection.moveGradient(3, 1);
    EXPECT_EQ(order(), (std::vector<TGradient*>{g[0], g[3], g[1], g[2]}));
    collection.moveGradient(0, 3);
    EXPECT_EQ(order(), (std::vector<TGradient*>{g[3], g[1], g[2], g[0]}));
    // A negative source, a target or source of 4 (one past the end), and an equal pair each leave
    // the order unchanged.
    for (auto [from, to] : {std::pair{-1, 0}, {0, 4}, {4, 0}, {2, 2}})
        collection.moveGradient(from, to);
    EXPECT_EQ(order(), (std::vector<TGradient*>{g[3], g[1], g[2], g[0]}));
    // The selection follows the object, not the position it had when selected.
    EXPECT_EQ(collection.getSelectedGradient(), g[3]);
}

TEST(TGradientCollection, questionsAboutCyclingAndMultiShade) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    TGradient* range = collection.addGradient();
    range->setRange(1, 4);
    TGradient* shades = collection.addGradient();
    // A descending range 30..20 still covers 25, which the multi-shade lookup below relies on.
    shades->setRange(30, 20);
    EXPECT_FALSE(collection.hasGradientWithColorCycling());
    EXPECT_FALSE(collection.hasGradientWithMultiShade());
    range->cycleEnabled = true;
    // Cycling counts only when it is enabled and the speed is nonzero.
    range->speed = 0;
    EXPECT_FALSE(collection.hasGradientWithColorCycling());
    range->speed = 10;
    EXPECT_TRUE(collection.hasGradientWithColorCycling());
    range->getSlot(1)->paletteIndex = 9;
    // Once the last slot no longer follows the run, the gradient stops being a range gradient and
    // no longer counts for cycling.
    range->fixateAutoSlots(); // relinks: no longer a range
    EXPECT_FALSE(collection.hasGradientWithColorCycling());

    shades->multiShadeEnabled = true;
    EXPECT_TRUE(collection.hasGradientWithMultiShade());
    EXPECT_EQ(collection.findFirstMultiShadeGradientWithColor(25), shades);
    // Colour 2 lies in the first gradient, but that one is not multi-shade, so nothing is found.
    EXPECT_EQ(collection.findFirstMultiShadeGradientWithColor(2), nullptr);
}

TEST(TGradientCollection, assignCopiesWithNewIds) {
    TGradientCollection source(TFrameContainerType::fctAlpha);
    fillSample(source);
    TGradientCollection copy(TFrameContainerType::fctAlpha);
    copy.addGradient();
    // Assign replaces the existing single gradient rather than appending, giving 2, not 3.
    copy.assign(source);
    EXPECT_TRUE(copy.equals(source));
    EXPECT_EQ(copy.getCount(), 2);
    EXPECT_EQ(copy.getGradientPosition(copy.getSelectedGradient()), 1);
    // The copies are new objects with new ids, yet equals still holds, so equals compares content,
    // not ids.
    EXPECT_NE(copy.getSelectedGradient(), source.getSelectedGradient());
    EXPECT_EQ(copy.getGradientById(source.getGradient(0)->getId()), nullptr);
    // Changing the copy's speed breaks equality, showing that the copies are separate from the
    // source.
    copy.getGradient(0)->speed = 1;
    EXPECT_FALSE(copy.equals(source));
}

TEST(TGradientCollection, saveWritesTheKeysInOrder) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    fillSample(collection);
    TRecordingIniFile ini;
    collection.save(ini, "gradients");
    // Order: count and selection first, then per gradient the shared fields. Range gradients end
    // with their two ends. Others end with size and a paletteIndex/keyIndex pair per slot.
    const std::vector<std::string> expected = {
        "gradient.count",
        "gradient.selected",
        "gradient_0.isRange",
        "gradient_0.speed",
        "gradient_0.multiShadeEnabled",
        "gradient_0.cycleEnabled",
        "gradient_0.title",
        "gradient_0.rangeStart",
        "gradient_0.rangeEnd",
        "gradient_1.isRange",
        "gradient_1.speed",
        "gradient_1.multiShadeEnabled",
        "gradient_1.cycleEnabled",
        "gradient_1.title",
        "gradient_1.size",
        "gradient_1.slot_0.paletteIndex",
        "gradient_1.slot_0.keyIndex",
        "gradient_1.slot_1.paletteIndex",
        "gradient_1.slot_1.keyIndex",
        "gradient_1.slot_2.paletteIndex",
        "gradient_1.slot_2.keyIndex",
    };
    EXPECT_EQ(writtenKeys(ini), expected);
    EXPECT_EQ(ini.values["gradient_0.rangeStart"], "16");
    EXPECT_EQ(ini.values["gradient_0.rangeEnd"], "31");
    // The automatic slot is stored with the index of the last update (none yet).
    EXPECT_EQ(ini.values["gradient_1.slot_1.paletteIndex"], "-1");

    TGradientCollection alpha(TFrameContainerType::fctAlpha);
    fillSample(alpha);
    TRecordingIniFile alphaIni;
    alpha.save(alphaIni, "gradients");
    std::vector<std::string> prefixed;
    for (const std::string& key : expected)
        prefixed.push_back("alpha-" + key);
    // The alpha plane writes the same keys, each prefixed with "alpha-".
    EXPECT_EQ(writtenKeys(alphaIni), prefixed);

    TGradientCollection none(TFrameContainerType::fctIndexedColor);
    none.addGradient();
    TRecordingIniFile noneIni;
    none.save(noneIni, "gradients");
    // No selection is stored as -1.
    EXPECT_EQ(noneIni.values["gradient.selected"], "-1");
}

// Keys that step up and then down from the first slot (10, 11, 8) are no
// run: stored as a range they would come back as 10, 9, 8.
TEST(TGradientCollection, keysOffAnyRunKeepTheirIndexesThroughASet) {
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    TGradient* gradient = collection.addGradient();
    gradient->setRange(10, 12);
    // The slots start as 10, 11, 12. Changing the last to 8 and fixating turns it into a key
    // gradient.
    gradient->getSlot(2)->paletteIndex = 8;
    gradient->fixateAutoSlots();
    ASSERT_FALSE(gradient->isRangeGradient());
    TRecordingIniFile ini;
    collection.save(ini, "gradients");
    // Stored slot by slot instead of as ends, so the 8 survives the reload.
    EXPECT_EQ(ini.values["gradient_0.isRange"], "0");
    TGradientCollection loaded(TFrameContainerType::fctIndexedColor);
    loaded.load(ini, "gradients");
    ASSERT_EQ(loaded.getCount(), 1);
    const TGradient& copy = *loaded.getGradient(0);
    ASSERT_EQ(copy.getLength(), 3);
    EXPECT_EQ(copy.getSlot(0)->paletteIndex, 10);
    EXPECT_EQ(copy.getSlot(1)->paletteIndex, 11);
    EXPECT_EQ(copy.getSlot(2)->paletteIndex, 8);
}

TEST(TGradientCollection, loadKeepsSelectionRules) {
    TRecordingIniFile ini;
    // Count 2 but only gradient_1 keys are present, so gradient 0 is built entirely from defaults.
    ini.values = {{"gradient.count", "2"},
                  {"gradient.selected", "5"},
                  {"gradient_1.isRange", "1"},
                  {"gradient_1.rangeStart", "300"},
                  {"gradient_1.rangeEnd", "-254"}};
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    collection.load(ini, "gradients");
    ASSERT_EQ(collection.getCount(), 2);
    // A stored selection of 5 is past the two loaded gradients and selects nothing.
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
    // Missing keys take their defaults.
    EXPECT_EQ(collection.getGradient(0)->speed, 25);
    EXPECT_TRUE(collection.getGradient(0)->isEmpty());
    // Range ends are taken as bytes: 300 -> 44, -254 -> 2.
    EXPECT_EQ(collection.getGradient(1)->getFirstSlot()->paletteIndex, 44);
    EXPECT_EQ(collection.getGradient(1)->getLastSlot()->paletteIndex, 2);
    EXPECT_EQ(collection.getGradient(1)->getLength(), 43);

    ini.values["gradient.count"] = "0";
    // Loading again replaces the earlier contents, and a count of 0 leaves the collection empty
    // with no selection.
    collection.load(ini, "gradients");
    EXPECT_TRUE(collection.isEmpty());
    EXPECT_EQ(collection.getSelectedGradient(), nullptr);
}

TEST(TGradientCollection, hostileCountsAndIndexesAreBounded) {
    TRecordingIniFile ini;
    ini.values = {{"gradient.count", "1000000000"},
                  {"gradient.selected", "63"},
                  {"gradient_0.size", "1000000000"},
                  {"gradient_0.slot_0.paletteIndex", "4000"},
                  {"gradient_0.slot_0.keyIndex", "1"},
                  {"gradient_0.slot_1.paletteIndex", "-7"},
                  {"gradient_0.slot_2.paletteIndex", "255"},
                  {"gradient_0.slot_2.keyIndex", "1"},
                  {"gradient_1.size", "-5"}};
    TGradientCollection collection(TFrameContainerType::fctIndexedColor);
    collection.load(ini, "gradients");
    // The stored count is capped. Selection 63 is kept, so the cap leaves at least 64 gradients.
    EXPECT_EQ(collection.getCount(), TGradientCollection::kMaxStoredGradients);
    EXPECT_EQ(collection.getGradientPosition(collection.getSelectedGradient()), 63);
    const TGradient& first = *collection.getGradient(0);
    // The stored size is capped likewise. A negative size (gradient_1) loads as empty.
    EXPECT_EQ(first.getLength(), TGradientCollection::kMaxStoredSlots);
    // Palette indexes outside 0..255 (4000, -7) load as -1, while the key flag read for slot 0 is
    // kept.
    EXPECT_EQ(first.getSlot(0)->paletteIndex, -1);
    EXPECT_TRUE(first.getSlot(0)->isKeyIndex);
    EXPECT_EQ(first.getSlot(1)->paletteIndex, -1);
    EXPECT_EQ(first.getSlot(2)->paletteIndex, 255);
    EXPECT_TRUE(collection.getGradient(1)->isEmpty());
    // The loaded slots compute without reading outside the palette.
    qv::TRGBTable8 table{};
    // Only entry 255 is set, so the expected colour can only come from slot 2's index.
    table[255] = qv::TRGBTableEntry{9, 9, 9, 0};
    collection.updateGradients(table);
    EXPECT_EQ(first.getSlot(2)->colorFromPalette, (qv::TRGBTableEntry{9, 9, 9, 0}));
}

TEST_F(TGradientSetFile, writtenFileMatchesTheGoldenFileAndReadsBack) {
    TGradientCollection colors(TFrameContainerType::fctIndexedColor);
    fillSample(colors);
    TGradientCollection alpha(TFrameContainerType::fctAlpha);
    // A single descending range in the alpha plane, selected at position 0.
    alpha.addGradient()->setRange(255, 250);
    alpha.setGradientIndex(0);

    const fs::path file = FFolder / "set.ini";
    {
        qv::TIniFile ini(file);
        colors.save(ini, "gradients");
        // Both planes share one section. Their key prefixes keep them apart in the file.
        alpha.save(ini, "gradients");
        ini.updateFile();
    }
    EXPECT_EQ(qvtest::readTextFile(file),
              qvtest::readTextFile(fs::path(qvtest::fixturesFolder()) / "gradient-set.ini"));

    // Reads the fixture rather than the freshly written file, so both the writer and the reader
    // are checked against it.
    const qv::TIniFile golden(fs::path(qvtest::fixturesFolder()) / "gradient-set.ini");
    TGradientCollection readColors(TFrameContainerType::fctIndexedColor);
    readColors.load(golden, "gradients");
    TGradientCollection readAlpha(TFrameContainerType::fctAlpha);
    readAlpha.load(golden, "gradients");
    EXPECT_TRUE(readColors.equals(colors));
    EXPECT_TRUE(readAlpha.equals(alpha));
    EXPECT_EQ(readColors.getGradientPosition(readColors.getSelectedGradient()), 1);
    EXPECT_EQ(readAlpha.getGradientPosition(readAlpha.getSelectedGradient()), 0);
    EXPECT_EQ(readColors.getGradient(0)->title, "Skin tones");

    // Written again, the read sets give the same bytes.
    const fs::path again = FFolder / "again.ini";
    {
        qv::TIniFile ini(again);
        readColors.save(ini, "gradients");
        readAlpha.save(ini, "gradients");
        ini.updateFile();
    }
    // A second save of the read sets must reproduce the same bytes, so load and save agree.
    EXPECT_EQ(qvtest::readTextFile(again), qvtest::readTextFile(file));
}

TEST_F(TGradientSetFile, settingsStoreKeepsTheSet) {
    TGradientCollection colors(TFrameContainerType::fctIndexedColor);
    fillSample(colors);
    {
        qv::TSettingsStore store(FFolder / "config");
        // A registry-style store backed by files in the scratch folder. The later reopen reads
        // what this block flushed.
        qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
        colors.save(registry, "Presets\\gradients");
        registry.updateFile();
    }
    qv::TSettingsStore store(FFolder / "config");
    qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
    TGradientCollection read(TFrameContainerType::fctIndexedColor);
    read.load(registry, "Presets\\gradients");
    EXPECT_TRUE(read.equals(colors));
    // The colour plane's set is not the alpha plane's.
    TGradientCollection alpha(TFrameContainerType::fctAlpha);
    alpha.load(registry, "Presets\\gradients");
    // Only colour-plane keys were written, so the alpha plane finds none of its prefixed keys and
    // loads empty.
    EXPECT_TRUE(alpha.isEmpty());
}

namespace {

// Gradients of no slot, one automatic slot and one key slot, with titles that
// an ini file would otherwise trim or unquote.
void fillSmallGradients(TGradientCollection& collection) {
    // Leading and trailing spaces, quotes and a lone space test that titles are stored verbatim.
    collection.addGradient()->title = "  padded title  ";
    TGradient* automatic = collection.addGradient();
    automatic->title = "\"quoted\"";
    // One automatic slot with index 7, alongside an empty gradient and a single key slot at 12.
    TGradientSlot* slot = automatic->addSlot();
    slot->isKeyIndex = false;
    slot->paletteIndex = 7;
    TGradient* key = collection.addGradient();
    key->title = " ";
    key->addSlot()->paletteIndex = 12;
    key->getSlot(0)->isKeyIndex = true;
}

// Shared checks so the ini file, the settings store and the memory store are held to the same
// result.
void expectSmallGradients(const TGradientCollection& read) {
    ASSERT_EQ(read.getCount(), 3);
    EXPECT_TRUE(read.getGradient(0)->isEmpty());
    EXPECT_EQ(read.getGradient(0)->title, "  padded title  ");
    ASSERT_EQ(read.getGradient(1)->getLength(), 1);
    EXPECT_FALSE(read.getGradient(1)->getSlot(0)->isKeyIndex);
    EXPECT_EQ(read.getGradient(1)->getSlot(0)->paletteIndex, 7);
    EXPECT_EQ(read.getGradient(1)->title, "\"quoted\"");
    ASSERT_EQ(read.getGradient(2)->getLength(), 1);
    EXPECT_TRUE(read.getGradient(2)->getSlot(0)->isKeyIndex);
    EXPECT_EQ(read.getGradient(2)->getSlot(0)->paletteIndex, 12);
    EXPECT_EQ(read.getGradient(2)->title, " ");
}

} // namespace

TEST_F(TGradientSetFile, smallGradientsAndTitlesComeBackAsTheyWere) {
    TGradientCollection colors(TFrameContainerType::fctIndexedColor);
    fillSmallGradients(colors);
    const fs::path file = FFolder / "small.ini";
    {
        qv::TIniFile ini(file);
        colors.save(ini, "gradients");
        ini.updateFile();
    }
    const qv::TIniFile ini(file);
    TGradientCollection read(TFrameContainerType::fctIndexedColor);
    read.load(ini, "gradients");
    expectSmallGradients(read);
    // equals must also hold after the round trip through the file.
    EXPECT_TRUE(read.equals(colors));

    {
        qv::TSettingsStore store(FFolder / "config");
        qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
        colors.save(registry, "Presets\\gradients");
        registry.updateFile();
    }
    qv::TSettingsStore store(FFolder / "config");
    qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
    TGradientCollection fromSettings(TFrameContainerType::fctIndexedColor);
    fromSettings.load(registry, "Presets\\gradients");
    expectSmallGradients(fromSettings);

    // The memory store applies no trimming or quoting, so this checks that save/load themselves
    // keep the data.
    TRecordingIniFile memory;
    colors.save(memory, "gradients");
    TGradientCollection fromMemory(TFrameContainerType::fctIndexedColor);
    fromMemory.load(memory, "gradients");
    expectSmallGradients(fromMemory);
}

TEST(TGradientCollection, titleWithALineBreakIsRefusedBeforeAnyWrite) {
    TGradientCollection colors(TFrameContainerType::fctIndexedColor);
    fillSample(colors);
    colors.getGradient(1)->title = "two\nlines";
    TRecordingIniFile ini;
    // A title with a line break throws before anything is written, so a failed save leaves no
    // partial set.
    EXPECT_THROW(colors.save(ini, "gradients"), std::invalid_argument);
    EXPECT_TRUE(ini.writes.empty());
    // A lone carriage return is refused the same way.
    colors.getGradient(1)->title = "carriage\r";
    EXPECT_THROW(colors.save(ini, "gradients"), std::invalid_argument);
    EXPECT_TRUE(ini.writes.empty());
}

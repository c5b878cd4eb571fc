// Importing a foreign picture's colours into the project palette: matches
// land on the first project entry of equal colour, the automatic passes
// never replace a used entry by another colour, unused runs are filled
// longest first, and whatever stays missing maps to its nearest colour when
// the foreign pixels are renumbered.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colourui/apColorImportMapping.h"

namespace colorImportMappingTest {

using qv::TBitmapStatistics;
using qv::TColorImportMapping;
using qv::TRGBTable8;
using qv::TRGBTableEntry;

// Usage flags for the listed indexes.
TBitmapStatistics importUsage(const std::vector<int32_t>& used, int32_t transparent = -1) {
    // Builds statistics where each listed index is used with count 1 and every other index is
    // unused, plus the given transparent index (-1 for none). A repeated index just sets the same
    // flag again.
    TBitmapStatistics statistics;
    qv::TBoolArray8 flags{};
    qv::TIntArray8 counts{};
    for (int32_t i : used) {
        flags[size_t(i)] = true;
        counts[size_t(i)] = 1;
    }
    statistics.setUsedColors(flags);
    statistics.setColorCounts(counts);
    qv::TBoolArray8 unused{};
    for (size_t i = 0; i < 256; ++i)
        unused[i] = !flags[i];
    statistics.setUnusedColors(unused);
    statistics.setTransparentColor(transparent);
    return statistics;
}

TRGBTableEntry importRgb(int r, int g, int b) {
    return TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
}

// Project entries i = (i, 1, 2); foreign entries chosen per test.
TRGBTable8 importProjectTable() {
    // Red equals the index and green and blue are fixed, so all 256 entries differ and any matched
    // entry can be told by its red value.
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = importRgb(int(i), 1, 2);
    return table;
}

TEST(TColorImportMapping, coloursAllPresentMatchTheirFirstEntries) {
    TRGBTable8 project = importProjectTable();
    // Entries 30 and 40 now hold the same colour, and the expected map sends foreign 0 to 30.
    project[40] = project[30];  // 30's colour twice: the lower entry matches
    TRGBTable8 foreign{};
    foreign[0] = project[30];
    foreign[1] = project[7];
    foreign[2] = project[100];
    TColorImportMapping mapping(project, importUsage({7, 30, 40, 100}), -1);
    mapping.prepare(foreign, importUsage({0, 1, 2}));
    // Three foreign indexes are used and each has an equal project colour, so all three count as
    // present and none are added.
    EXPECT_EQ(mapping.requiredColors(), 3);
    EXPECT_EQ(mapping.presentColors(), 3);
    EXPECT_EQ(mapping.addedColors(), 0);
    EXPECT_TRUE(mapping.missingColors().empty());
    EXPECT_EQ(mapping.importToProjectMap()[0], 30);
    EXPECT_EQ(mapping.importToProjectMap()[1], 7);
    EXPECT_EQ(mapping.importToProjectMap()[2], 100);
    // Nothing was placed, so the final table is the project table unchanged.
    EXPECT_EQ(mapping.finalTable(), project);
}

TEST(TColorImportMapping, aClickReplacesAUsedEntryTheAutomaticPassesNever) {
    const TRGBTable8 project = importProjectTable();
    TRGBTable8 foreign{};
    foreign[5] = importRgb(9, 9, 9);
    foreign[6] = importRgb(8, 8, 8);
    // Entries 0..9 used; unused runs 10..19 (10 long) and 200..255 (56 long).
    std::vector<int32_t> used;
    for (int32_t i = 0; i < 256; ++i)
        if (!(i >= 10 && i <= 19) && !(i >= 200)) used.push_back(i);
    TColorImportMapping mapping(project, importUsage(used), -1);
    mapping.prepare(foreign, importUsage({5, 6}));
    // Neither (9, 9, 9) nor (8, 8, 8) equals any (i, 1, 2), so both foreign colours are missing,
    // in index order.
    ASSERT_EQ(mapping.missingColors(), (std::vector<int32_t>{5, 6}));
    // Entry 3 is used, so only the forced place takes it. It receives the first missing colour,
    // foreign 5.
    EXPECT_FALSE(mapping.place(3, false)) << "a used entry is not taken automatically";
    EXPECT_TRUE(mapping.place(3, true)) << "a click takes it";
    EXPECT_EQ(mapping.finalTable()[3], foreign[5]);
    EXPECT_EQ(mapping.addedColors(), 1);
    // Removing the placed colour restores entry 3's project colour and takes the added count back
    // to 0.
    EXPECT_TRUE(mapping.remove(3));
    EXPECT_EQ(mapping.finalTable()[3], project[3]);
    EXPECT_EQ(mapping.addedColors(), 0);
    mapping.autoPlace();
    // autoPlace starts on the 56-long run 200..255 rather than the 10-long 10..19, giving the
    // missing colours consecutive entries in order.
    EXPECT_EQ(mapping.importToProjectMap()[5], 200) << "the longest unused run first";
    EXPECT_EQ(mapping.importToProjectMap()[6], 201);
    EXPECT_TRUE(mapping.missingColors().empty());
}

TEST(TColorImportMapping, theTransparentColourIsPlacedLastAndOnTheProjectsTransparentEntry) {
    const TRGBTable8 project = importProjectTable();
    TRGBTable8 foreign{};
    // Green runs 0, 20, ..., 140 and is never 1, so no foreign colour equals a project entry.
    for (size_t i = 0; i < 8; ++i)
        foreign[i] = importRgb(50, int(i) * 20, 7);
    // Project transparent 0 and foreign transparent 2: foreign 2 maps to entry 0, entry 0 keeps
    // its colour, and that counts as one present colour.
    TColorImportMapping withTransparent(project, importUsage({0, 1}), 0);
    withTransparent.prepare(foreign, importUsage({2, 3, 4}, 2));
    EXPECT_EQ(withTransparent.importToProjectMap()[2], 0) << "the foreign transparent on the project's";
    EXPECT_EQ(withTransparent.finalTable()[0], project[0]) << "the transparent entry keeps its colour";
    EXPECT_EQ(withTransparent.presentColors(), 1);

    TColorImportMapping without(project, importUsage({0, 1}), -1);
    without.prepare(foreign, importUsage({2, 3, 4}, 3));
    // With no project transparent entry, the foreign transparent index 3 is missing like the
    // others but is listed last.
    EXPECT_EQ(without.missingColors(), (std::vector<int32_t>{2, 4, 3}));
}

// Over random palettes and usage: the counts always add up, a placed colour
// stands in the final palette at its entry, the two maps agree, and after
// the import with remapping every used foreign colour has an entry.
TEST(TColorImportMapping, randomImportsKeepTheMapsConsistent) {
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        TRGBTable8 project{}, foreign{};
        // Few distinct values make matches and duplicates common. Foreign red reaches 240 while
        // project red stops at 180, so some foreign colours are always missing.
        for (auto& e : project)
            e = importRgb(int(random() % 4) * 60, int(random() % 3) * 100, 10);
        for (auto& e : foreign)
            e = importRgb(int(random() % 5) * 60, int(random() % 3) * 100, 10);
        std::vector<int32_t> projectUsed, foreignUsed;
        for (int32_t i = 0; i < 256; ++i) {
            if (random() % 3 != 0) projectUsed.push_back(i);
            if (random() % 5 == 0) foreignUsed.push_back(i);
        }
        // The foreign transparent index is drawn from the used foreign indexes, so it always takes
        // part in the mapping.
        const int32_t projectTransparent = random() % 2 ? int32_t(random() % 256) : -1;
        const int32_t foreignTransparent =
            !foreignUsed.empty() && random() % 2 ? foreignUsed[random() % foreignUsed.size()] : -1;
        TColorImportMapping mapping(project, importUsage(projectUsed), projectTransparent);
        mapping.prepare(foreign, importUsage(foreignUsed, foreignTransparent));
        for (int clicks = 0; clicks < 20; ++clicks) {
            const int32_t p = int32_t(random() % 256);
            // Random forced places, removes, automatic passes and resets, with the invariants
            // checked after each one.
            switch (random() % 4) {
            case 0: mapping.place(p, true); break;
            case 1: mapping.remove(p); break;
            case 2: mapping.autoPlace(); break;
            default: mapping.reset(); break;
            }
            // Every required colour is exactly one of present, added or missing, whatever the
            // sequence of actions.
            ASSERT_EQ(mapping.presentColors() + mapping.addedColors() + int32_t(mapping.missingColors().size()),
                      mapping.requiredColors())
                << "round " << round;
            for (int32_t pEntry = 0; pEntry < 256; ++pEntry) {
                const int32_t c = mapping.projectToImportMap()[size_t(pEntry)];
                // -1 marks a project entry that no foreign colour uses, and such an entry keeps
                // its project colour.
                if (c == -1) {
                    ASSERT_EQ(mapping.finalTable()[size_t(pEntry)], project[size_t(pEntry)]);
                    continue;
                }
                ASSERT_EQ(mapping.importToProjectMap()[size_t(c)], pEntry);
                // The project's transparent entry is exempt because it keeps its own colour even
                // when a foreign colour maps to it.
                if (pEntry != projectTransparent) {
                    ASSERT_EQ(mapping.finalTable()[size_t(pEntry)], foreign[size_t(c)]);
                }
            }
        }
        // After the import with remapping, every used foreign index must map to some project
        // entry, including those still missing before.
        mapping.finishForImport(true);
        for (int32_t i : foreignUsed)
            ASSERT_NE(mapping.importToProjectMap()[size_t(i)], -1) << "round " << round << " index " << i;
    }
}

} // namespace colorImportMappingTest

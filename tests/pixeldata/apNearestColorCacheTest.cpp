#include "pixeldata/apNearestColorCache.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "support/qvCieLabCacheTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace qv;

namespace {

class TNearestColorCacheTest : public qvtest::TCieLabCacheTest {};

// Palettes as they come: random, with runs of one repeated colour (unused
// entries are often all black), grey ramps, and dark and light colours only.
TRGBTable8 randomPalette(std::mt19937& random) {
    TRGBTable8 table{};
    const int kind = int(random() % 4);
    for (size_t i = 0; i < 256; ++i) {
        if (kind == 0)
            table[i] = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        else if (kind == 1)
            table[i] = i < 40 ? TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0}
                              : TRGBTableEntry{0, 0, 0, 0};
        else if (kind == 2)
            table[i] = TRGBTableEntry{uint8_t(i / 8 * 8), uint8_t(i / 8 * 8), uint8_t(i / 8 * 8), 0};
        else
            // Only very dark and very light colours: the nearest entry of a
            // middle colour lies far off in lightness.
            table[i] = i % 2 == 0 ? TRGBTableEntry{uint8_t(random() % 40), uint8_t(random() % 40),
                                                   uint8_t(random() % 40), 0}
                                  : TRGBTableEntry{uint8_t(215 + random() % 41), uint8_t(215 + random() % 41),
                                                   uint8_t(215 + random() % 41), 0};
    }
    return table;
}

// Straight from what the answer means: the entry at the least perceived
// distance, the lowest index on a tie.
uint8_t bruteForceNearest(const TRGBTable8& table, int r, int g, int b) {
    double best = std::numeric_limits<double>::max();
    uint8_t result = 0;
    for (int i = 0; i < 256; ++i) {
        const TRGBTableEntry& e = table[size_t(i)];
        const double d = TColorProcessing::getPerceivedDistance(r, g, b, e.red, e.green, e.blue);
        if (d < best) {
            best = d;
            result = uint8_t(i);
        }
    }
    return result;
}

// Every answer, first found or remembered, is the uncached search's answer,
// also after the palette changed and changed back, and after an entry moved.
TEST_F(TNearestColorCacheTest, answersAsTheUncachedSearchAcrossPaletteChanges) {
    std::mt19937 random(45);
    TNearestColorCache cache;
    std::vector<TRGBTable8> palettes;
    for (int p = 0; p < 4; ++p)
        palettes.push_back(randomPalette(random));
    // One entry changed only: a stale answer for the old palette shows.
    palettes.push_back(palettes[0]);
    palettes.back()[7] = TRGBTableEntry{uint8_t(palettes[0][7].red ^ 0x80), 3, 250, 0};
    palettes.push_back(palettes[0]);
    for (const TRGBTable8& palette : palettes) {
        cache.usePalette(palette);
        TColorTable table;
        table.setPalette(palette);
        // Colours asked twice each: once searched, once remembered.
        std::vector<uint32_t> colours;
        for (int i = 0; i < 300; ++i)
            colours.push_back(uint32_t(random()) & 0xFFFFFFu);
        for (int round = 0; round < 2; ++round)
            for (const uint32_t c : colours) {
                const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
                ASSERT_EQ(cache.nearest(r, g, b), table.getNearestColor(r, g, b, -1))
                    << "colour " << c << " round " << round;
            }
    }
}

TEST_F(TNearestColorCacheTest, agreesWithABruteForceSearch) {
    std::mt19937 random(7);
    TNearestColorCache cache;
    for (int p = 0; p < 3; ++p) {
        const TRGBTable8 palette = randomPalette(random);
        cache.usePalette(palette);
        for (int i = 0; i < 200; ++i) {
            const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
            ASSERT_EQ(cache.nearest(uint8_t(r), uint8_t(g), uint8_t(b)), bruteForceNearest(palette, r, g, b));
            // The palette's own colours find their first entry.
            const size_t e = random() % 256;
            const TRGBTableEntry& entry = palette[e];
            const uint8_t found = cache.nearest(entry.red, entry.green, entry.blue);
            ASSERT_EQ(found, bruteForceNearest(palette, entry.red, entry.green, entry.blue));
            ASSERT_LE(found, e);
        }
    }
}

// The same palette keeps what was found; another one forgets it.
TEST_F(TNearestColorCacheTest, keepsAnswersOnlyForTheSamePalette) {
    std::mt19937 random(3);
    const TRGBTable8 first = randomPalette(random);
    TRGBTable8 second = first;
    second[200].green ^= 1;
    TNearestColorCache cache;
    cache.usePalette(first);
    cache.nearest(1, 2, 3);
    cache.nearest(200, 100, 50);
    EXPECT_EQ(cache.size(), 2u);
    cache.usePalette(first);
    EXPECT_EQ(cache.size(), 2u);
    cache.usePalette(second);
    EXPECT_EQ(cache.size(), 0u);
}

// More colours than the table holds: it empties itself and stays exact,
// colour (0, 0, 0) included (the empty slot must not read as an answer).
TEST_F(TNearestColorCacheTest, staysExactWhenItOverflows) {
    std::mt19937 random(11);
    const TRGBTable8 palette = randomPalette(random);
    TNearestColorCache cache;
    cache.usePalette(palette);
    TColorTable table;
    table.setPalette(palette);
    const size_t asked = TNearestColorCache::cSlotCount + 500;
    for (size_t i = 0; i < asked; ++i) {
        const uint32_t c = uint32_t(i * 2654435761u) & 0xFFFFFFu;
        const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
        ASSERT_EQ(cache.nearest(r, g, b), table.getNearestColor(r, g, b, -1));
        ASSERT_LE(cache.size(), TNearestColorCache::cSlotCount / 4 * 3);
    }
    EXPECT_EQ(cache.nearest(0, 0, 0), table.getNearestColor(0, 0, 0, -1));
    EXPECT_EQ(cache.nearest(255, 255, 255), table.getNearestColor(255, 255, 255, -1));
}

// Each thread has a cache of its own: threads with different palettes at
// once never see each other's answers.
TEST_F(TNearestColorCacheTest, eachThreadKeepsItsOwnPalette) {
    std::mt19937 random(5);
    std::vector<TRGBTable8> palettes;
    for (int t = 0; t < 4; ++t)
        palettes.push_back(randomPalette(random));
    std::vector<std::vector<uint8_t>> expected(4), answers(4);
    std::vector<uint32_t> colours;
    for (int i = 0; i < 2000; ++i)
        colours.push_back(uint32_t(random()) & 0xFFFFFFu);
    for (int t = 0; t < 4; ++t) {
        TColorTable table;
        table.setPalette(palettes[size_t(t)]);
        for (const uint32_t c : colours)
            expected[size_t(t)].push_back(table.getNearestColor(int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF), -1));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            TNearestColorCache& cache = TNearestColorCache::forThisThread();
            for (int round = 0; round < 3; ++round) {
                cache.usePalette(palettes[size_t(t)]);
                answers[size_t(t)].clear();
                for (const uint32_t c : colours)
                    answers[size_t(t)].push_back(cache.nearest(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(answers[size_t(t)], expected[size_t(t)]) << "thread " << t;
}

} // namespace

// The true-colour route maps every composed colour to the palette entry a
// plain nearest-colour loop gives, over many colours (searched in parallel)
// and over several frames, palettes and transparent indexes of one flattener.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/compose/laLayerFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvCieLabCacheTest.h"

namespace qvtest_layer_flattener_mapping {

using namespace qv;

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr int32_t kFrames = 3;

TRGBTable8 randomTable(std::mt19937& random, bool fewColours) {
    TRGBTable8 table{};
    std::vector<TRGBTableEntry> pool;
    for (int k = 0; k < 5; ++k)
        pool.push_back(TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    for (TRGBTableEntry& e : table)
        e = fewColours ? pool[random() % pool.size()]
                       : TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return table;
}

// The lowest index of least perceived distance in the whole table, never skip.
uint8_t plainNearest(const TRGBTable8& table, uint32_t colour, int32_t skip) {
    const int32_t r = int32_t(colour >> 16), g = int32_t((colour >> 8) & 0xFF), b = int32_t(colour & 0xFF);
    uint8_t result = 0;
    double best = 100000.0;
    for (int32_t i = 0; i < 256; ++i) {
        if (i == skip) continue;
        const TRGBTableEntry& e = table[size_t(i)];
        const double distance = TColorProcessing::getPerceivedDistance(r, g, b, e.red, e.green, e.blue);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

class TLayerFlattenerMappingTest : public qvtest::TCieLabCacheTest {
protected:
    TProject FProject;
    std::vector<TProjectLayer*> FLayers;
    std::unique_ptr<TProjectLayer> FDestination;

    // Three animation layers with palettes of their own, random runs of
    // indexes (0 is transparent), the middle one at half opacity: a few
    // thousand composed colours a frame.
    void SetUp() override {
        TCieLabCacheTest::SetUp();
        TProjectLayerStack& stack = FProject.getLayerStack();
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), kWidth, kHeight, kFrames));
        for (int i = 1; i < 3; ++i)
            stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false);
        std::mt19937 random(31);
        for (const auto& layer : stack.getLayers()) {
            FLayers.push_back(layer.get());
            layer->setTransparentColor(0);
            layer->getFramePlanes()->setPalette(kColour, randomTable(random, false));
            for (int32_t f = 1; f <= kFrames; ++f) {
                TFrame& frame = *layer->getFramePlanes()->getFrame(kColour, f);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth;) {
                        const int run = 1 + int(random() % 6);
                        const uint8_t index = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
                        for (int k = 0; k < run && x < kWidth; ++k, ++x)
                            frame.setPixel(x, y, index);
                    }
            }
        }
        stack.getLayer(1)->setOpacity(50);
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
        FDestination = TProjectLayerProcessing(&FProject).createTemporaryLayer(kFrames);
        ASSERT_NE(FDestination, nullptr);
    }

    // Maps frame `frame` and compares every pixel with the plain loop over
    // the composed colours.
    void expectPlainMapping(TLayerFlattener& flattener, int32_t frame, const TRGBTable8& palette,
                            int32_t transparentIndex, const std::string& what) {
        ASSERT_TRUE(flattener.flattenToNewPalette(frame, frame, FDestination.get(), palette, transparentIndex))
            << what;
        TBaseBitmap composed;
        ASSERT_TRUE(composed.resize(kWidth, kHeight));
        flattener.flattenToBitmap(frame, composed);
        const TFrame& result = *FDestination->getFramePlanes()->getFrame(kColour, frame);
        const int32_t skip = flattener.flattenToBackgroundColor ? -1 : transparentIndex;
        std::map<uint32_t, uint8_t> expected;
        std::vector<TPixelARGB> row(kWidth);
        for (int32_t y = 0; y < kHeight; ++y) {
            composed.getPixels(0, y, kWidth, row.data());
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t colour = row[size_t(x)].value & 0xFFFFFFu;
                uint8_t index;
                if (transparentIndex != -1 && (row[size_t(x)].value >> 24) == 0) {
                    index = uint8_t(transparentIndex);
                } else {
                    auto found = expected.find(colour);
                    if (found == expected.end())
                        found = expected.emplace(colour, plainNearest(palette, colour, skip)).first;
                    index = found->second;
                }
                ASSERT_EQ(result.getPixel(x, y), index)
                    << what << ", pixel " << x << "," << y << " colour " << std::hex << colour;
            }
        }
        // Enough colours that they are searched in parallel.
        EXPECT_GT(expected.size(), 1000u) << what;
    }
};

} // namespace

TEST_F(TLayerFlattenerMappingTest, everyColourGetsThePlainNearestIndexThroughFramesAndPalettes) {
    TLayerFlattener flattener(&FProject, FLayers);
    std::mt19937 random(5);
    const TRGBTable8 palette = randomTable(random, false);
    // Several frames with one palette: the colours found for the first
    // frame serve the later ones.
    for (int32_t frame = 1; frame <= kFrames; ++frame)
        expectPlainMapping(flattener, frame, palette, 0, "frame " + std::to_string(frame));
    // Another transparent index (never chosen for a shown colour), or none.
    expectPlainMapping(flattener, 1, palette, 7, "transparent index 7");
    expectPlainMapping(flattener, 2, palette, -1, "no transparent index");
    // Another palette, one of few colours repeated (ties), then the first again.
    const TRGBTable8 repeated = randomTable(random, true);
    expectPlainMapping(flattener, 1, repeated, 0, "palette of repeated colours");
    expectPlainMapping(flattener, 3, palette, 0, "first palette again");
    // To the background colour nothing is left out of the search.
    flattener.flattenToBackgroundColor = true;
    expectPlainMapping(flattener, 2, palette, 0, "to the background colour");
}

} // namespace qvtest_layer_flattener_mapping

// The index copy of the flattener: into a cleared frame, each pixel takes
// the index of the topmost layer that is not transparent there, for widths
// that do and do not fill whole blocks of the row loops, on one thread and
// in bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/compose/laLayerFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest_layer_flattener_index_copy {

using namespace qv;

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;

// Each case with the vector forms the processor offers, and with the plain
// loop alone.
class TLayerFlattenerIndexCopy : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { TLayerFlattener::setIndexCopyVectorRows(GetParam()); }
    void TearDown() override { TLayerFlattener::setIndexCopyVectorRows(true); }
};

TEST_P(TLayerFlattenerIndexCopy, everyPixelTakesTheTopmostIndexThatIsNotTransparent) {
    std::mt19937 random(4122);
    // Small frames on one thread, and frames large enough for bands of rows
    // on every core.
    const int32_t sizes[][2] = {{1, 5},  {7, 5},   {31, 5},  {32, 5},  {33, 5},  {63, 5},    {64, 5},
                                {65, 5}, {127, 5}, {128, 5}, {200, 5}, {333, 5}, {641, 420}, {1024, 300}};
    for (const auto& [width, height] : sizes) {
        TProject project;
        TProjectLayerStack& stack = project.getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColour}, width, height, 1));
        std::vector<TProjectLayer*> layers{stack.getLayer(0)};
        for (int i = 0; i < 3; ++i)
            layers.push_back(stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame));
        static const int32_t kTransparent[] = {-1, 0, 4, 255};
        for (size_t l = 0; l < layers.size(); ++l) {
            layers[l]->setTransparentColor(kTransparent[l]);
            TFrame& frame = *layers[l]->getFramePlanes()->getFrame(kColour, 1);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // Mostly the layer's own transparent index, else any.
                    const bool clear = random() % 2 == 0 && kTransparent[l] >= 0;
                    frame.setPixel(x, y, clear ? uint8_t(kTransparent[l]) : uint8_t(random()));
                }
        }
        // The top layer without transparent colour would cover all: it is
        // left out of the list, which keeps the other three.
        const std::vector<TProjectLayer*> list(layers.begin() + 1, layers.end());
        std::unique_ptr<TProjectLayer> destination =
            TProjectLayerProcessing(&project).createTemporaryLayer(1);
        ASSERT_NE(destination, nullptr);
        TLayerFlattener flattener(&project, list);
        flattener.flattenToLayerPalette(1, 1, destination.get(), true, true);
        const int32_t fill = std::max(project.getTransparentColorIndex(), 0);
        const TFrame& result = *destination->getFramePlanes()->getFrame(kColour, 1);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                int32_t expected = fill;
                for (TProjectLayer* layer : list) {
                    const uint8_t index = layer->getFramePlanes()->getFrame(kColour, 1)->getPixel(x, y);
                    if (layer->getTransparentColor() < 0 || index != layer->getTransparentColor()) {
                        expected = index;
                        break;
                    }
                }
                ASSERT_EQ(result.getPixel(x, y), expected) << "width " << width << " at " << x << "," << y;
            }
    }
}

// Without clearing, the pixels that every layer leaves transparent keep the
// destination's own index; with clearing they take the project's transparent
// index, and the destination's alpha plane is cleared. The topmost layer of
// some cases has no transparent colour and covers everything below it.
TEST_P(TLayerFlattenerIndexCopy, uncoveredPixelsKeepTheDestinationOrTakeTheClearIndex) {
    constexpr auto kAlphaPlane = TFrameContainerType::fctAlpha;
    std::mt19937 random(451);
    const int32_t sizes[][2] = {{5, 3}, {64, 4}, {129, 7}, {700, 400}};
    for (const auto& [width, height] : sizes)
        for (const bool clear : {false, true})
            for (const bool opaqueTop : {false, true}) {
                TProject project;
                TProjectLayerStack& stack = project.getLayerStack();
                ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColour, kAlphaPlane}, width, height, 1));
                project.setTransparentColorIndex(7);
                std::vector<TProjectLayer*> layers{stack.getLayer(0)};
                for (int i = 0; i < 2; ++i)
                    layers.push_back(stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame));
                // Layer 0 is the topmost of the list.
                const int32_t transparent[] = {opaqueTop ? -1 : 3, 9, 200};
                for (size_t l = 0; l < layers.size(); ++l) {
                    layers[l]->setTransparentColor(transparent[l]);
                    TFrame& frame = *layers[l]->getFramePlanes()->getFrame(kColour, 1);
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x) {
                            // Long transparent runs, so that whole steps of the row loops are uncovered.
                            const bool seeThrough = (x / 40 + y + int32_t(l)) % 3 != 0 || random() % 5 == 0;
                            frame.setPixel(x, y,
                                           seeThrough && transparent[l] >= 0 ? uint8_t(transparent[l])
                                                                             : uint8_t(random()));
                        }
                }
                std::unique_ptr<TProjectLayer> destination =
                    TProjectLayerProcessing(&project).createTemporaryLayer(1);
                ASSERT_NE(destination, nullptr);
                TFrame& before = *destination->getFramePlanes()->getFrame(kColour, 1);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        before.setPixel(x, y, uint8_t(random()));
                std::vector<uint8_t> kept(size_t(width) * size_t(height));
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        kept[size_t(y) * size_t(width) + size_t(x)] = before.getPixel(x, y);
                TFrame* alpha = destination->getFramePlanes()->getFrame(kAlphaPlane, 1);
                ASSERT_NE(alpha, nullptr);
                alpha->fill(uint8_t(77));
                // The project's transparent index at the time (the layers' settings may decide it).
                const int32_t fill = std::max(project.getTransparentColorIndex(), 0);
                TLayerFlattener flattener(&project, layers);
                flattener.flattenToLayerPalette(1, 1, destination.get(), true, clear);
                const TFrame& result = *destination->getFramePlanes()->getFrame(kColour, 1);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        int32_t expected = clear ? fill : kept[size_t(y) * size_t(width) + size_t(x)];
                        for (size_t l = 0; l < layers.size(); ++l) {
                            const uint8_t index =
                                layers[l]->getFramePlanes()->getFrame(kColour, 1)->getPixel(x, y);
                            if (transparent[l] < 0 || index != transparent[l]) {
                                expected = index;
                                break;
                            }
                        }
                        ASSERT_EQ(result.getPixel(x, y), expected)
                            << width << "x" << height << (clear ? " cleared" : " kept")
                            << (opaqueTop ? ", opaque top" : "") << " at " << x << "," << y;
                        ASSERT_EQ(alpha->getPixel(x, y), clear ? 0 : 77);
                    }
            }
}

INSTANTIATE_TEST_SUITE_P(TLayerFlattenerIndexCopyRows, TLayerFlattenerIndexCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("vector") : std::string("plain");
                         });

} // namespace

} // namespace qvtest_layer_flattener_index_copy

// The index copy of the flattener: into a cleared frame, each pixel takes
// the index of the topmost layer that is not transparent there, for widths
// that do and do not fill whole blocks of the row loops, on one thread and
// in bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "document/compose/laLayerFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

using namespace qv;

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;

TEST(TLayerFlattenerIndexCopy, everyPixelTakesTheTopmostIndexThatIsNotTransparent) {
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

} // namespace

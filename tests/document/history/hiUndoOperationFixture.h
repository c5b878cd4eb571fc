#pragma once

// A project of two animation layers with colour and alpha planes for the
// tests of the undo operations: random pixels, colour tables and masks, a
// snapshot of everything those operations restore, and a log of the message
// boxes asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest {

using TBytes = std::vector<uint8_t>;

// Collects the texts of the message boxes asked for.
class TPopupLog : public qv::TAppEventHandler {
public:
    explicit TPopupLog(std::vector<std::string>& texts) : FTexts(texts) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FTexts.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FTexts;
};

// Everything of a project that the pixel, palette and selection operations
// restore: every plane of every frame of every layer with both colour
// tables, the spare frame, the palette-sharing flags, the pixel selection
// and the stencil.
struct TUndoSnapshot {
    std::vector<TBytes> pixels;
    std::vector<qv::TRGBTable8> tables;
    bool layerPalettesEqual = false;
    std::vector<bool> layerTablesEqual;
    bool selectionActive = false;
    TBytes mask;
    qv::TBoolArray8 stencil{};
    friend bool operator==(const TUndoSnapshot&, const TUndoSnapshot&) = default;
};

// Names the parts in which two snapshots differ; empty when they are equal.
inline std::string differences(const TUndoSnapshot& a, const TUndoSnapshot& b) {
    std::string text;
    if (a.pixels.size() != b.pixels.size()) text += "frame count; ";
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) text += "pixels of frame " + std::to_string(i) + "; ";
    for (size_t i = 0; i < a.tables.size() && i < b.tables.size(); ++i)
        if (a.tables[i] != b.tables[i])
            text += (i % 2 ? "backup table of frame " : "table of frame ") + std::to_string(i / 2) + "; ";
    if (a.layerPalettesEqual != b.layerPalettesEqual) text += "all-layers flag; ";
    if (a.layerTablesEqual != b.layerTablesEqual) text += "layer flags; ";
    if (a.selectionActive != b.selectionActive) text += "selection switch; ";
    if (a.mask != b.mask) text += "mask; ";
    if (a.stencil != b.stencil) text += "stencil; ";
    return text;
}

inline void PrintTo(const TUndoSnapshot& shot, std::ostream* os) {
    *os << "snapshot of " << shot.pixels.size() << " frames";
}

class TUndoOperationTest : public TSettingsFolderTest {
protected:
    static constexpr qv::TFrameContainerType kColour = qv::TFrameContainerType::fctIndexedColor;
    static constexpr qv::TFrameContainerType kAlpha = qv::TFrameContainerType::fctAlpha;
    static constexpr int32_t kWidth = 29;
    static constexpr int32_t kHeight = 13;
    static constexpr int32_t kFrames = 3;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TPopupLog>(FPopups));
        FProject = std::make_unique<qv::TProject>();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // One frame first, then the project's frame count, so that the
        // timeline and the delays grow with the layers as in a real project.
        ASSERT_TRUE(stack.setDimensions(qv::TPlaneTypeSet{kColour}, kWidth, kHeight, 1));
        ASSERT_TRUE(FProject->setFrameCount(kFrames));
        ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        ASSERT_TRUE(stack.addAlphaPlane(8));
        FProject->getPixelSelection().resize(qv::TPoint{kWidth, kHeight});
        FProject->setActiveFrameIndex(1);
        ASSERT_EQ(FProject->getFrameCount(), kFrames);
        ASSERT_EQ(FProject->getTimeLine().getFrameCount(), kFrames);
        for (qv::TProjectLayer* each : layers())
            ASSERT_EQ(each->getFramePlanes()->getFrameCount(), kFrames);
        for (qv::TProjectLayer* layer : layers())
            for (int32_t index = 1; index <= kFrames; ++index) {
                randomPixels(*frame(layer, kColour, index), whole());
                randomPixels(*frame(layer, kAlpha, index), whole());
            }
    }
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    qv::TOperationHistory* history() { return &FProject->getOperationHistory(); }
    static qv::TRectangle whole() { return qv::TRectangle::fromValues(kWidth, kHeight); }
    std::vector<qv::TProjectLayer*> layers() {
        std::vector<qv::TProjectLayer*> result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames()) result.push_back(layer.get());
        return result;
    }
    qv::TProjectLayer* layer(int32_t position) { return layers().at(size_t(position)); }
    static qv::TFrame* frame(qv::TProjectLayer* layer, qv::TFrameContainerType plane, int32_t index) {
        return layer->getFramePlanes()->getFrame(plane, index);
    }

    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    void randomPixels(qv::TFrame& target, const qv::TRectangle& area) {
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                target.setPixel(x, y, uint8_t(randomInt(0, 255)));
    }
    qv::TRGBTable8 randomTable() {
        qv::TRGBTable8 table{};
        for (auto& entry : table) {
            entry.red = uint8_t(randomInt(0, 255));
            entry.green = uint8_t(randomInt(0, 255));
            entry.blue = uint8_t(randomInt(0, 255));
        }
        return table;
    }
    // Corners anywhere around the picture; may lie outside it.
    qv::TRectangle randomArea() {
        return qv::TRectangle::fromDots(randomInt(-4, kWidth + 4), randomInt(-4, kHeight + 4),
                                        randomInt(-4, kWidth + 4), randomInt(-4, kHeight + 4));
    }
    // A mask of random rectangles, or (one time in four) an empty one.
    void randomMask(qv::TBooleanMap& map) {
        map.clear();
        if (randomInt(0, 3) == 0) return;
        for (int n = randomInt(1, 4); n > 0; --n)
            map.fill(randomArea(), randomInt(0, 4) != 0);
    }

    static TBytes framePixels(const qv::TFrame& source) {
        TBytes bytes(size_t(source.getWidth()) * size_t(source.getHeight()));
        for (int32_t y = 0; y < source.getHeight(); ++y)
            source.getPixels(0, y, bytes.data() + size_t(y) * size_t(source.getWidth()), source.getWidth());
        return bytes;
    }
    TUndoSnapshot snapshot() {
        TUndoSnapshot shot;
        auto add = [&shot](const qv::TFrame& source) {
            shot.pixels.push_back(framePixels(source));
            shot.tables.push_back(*source.getRgbTablePtr());
            shot.tables.push_back(*source.getBackupRgbTablePtr());
        };
        for (qv::TProjectLayer* each : layers()) {
            for (int32_t index = 1; index <= kFrames; ++index)
                for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                    if (const qv::TFrame* source = frame(each, plane, index)) add(*source);
            shot.layerTablesEqual.push_back(each->isIndexedColorTablesEqual());
        }
        for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
            if (const qv::TFrame* spare = FProject->getSpareFrame(plane)) add(*spare);
        shot.layerPalettesEqual = FProject->getLayerStack().isLayerColorPalettesEqual();
        const qv::TPixelSelection& selection = FProject->getPixelSelection();
        shot.selectionActive = selection.getActive();
        if (shot.selectionActive && selection.getMap()) {
            shot.mask.resize(size_t(kWidth) * size_t(kHeight));
            for (int32_t y = 0; y < kHeight; ++y)
                selection.getMap()->getAsBytes(0, y, kWidth, shot.mask.data() + size_t(y) * kWidth);
        }
        shot.stencil = FProject->getStencil().getStencil();
        return shot;
    }

    // A name in the history's folder that is a link to the full device, so
    // that every write to it fails as on a full disk.
    std::filesystem::path fullDiskFile(const std::string& name) {
        const std::filesystem::path link = FProject->getOperationHistory().getSaveDirectory() / name;
        std::filesystem::create_symlink("/dev/full", link);
        return link;
    }

    std::unique_ptr<qv::TProject> FProject;
    std::vector<std::string> FPopups;
    std::mt19937 FRandom{20261213};
};

} // namespace qvtest

#include "mainwindow/suProcessingUtilities.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/apAppEventQueue.h"
#include "document/apPixelSelection.h"
#include "document/apTimeLine.h"
#include "document/hiOperationHistory.h"
#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

namespace {

using TBytes = std::vector<uint8_t>;
using TType = TProjectLayer::TLayerType;
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// What the user was told: message boxes and notification banners.
struct TMessages {
    std::vector<std::string> boxes;
    std::vector<std::string> notifications;
    std::vector<int32_t> notificationTimes;
    std::vector<TNotificationKind> notificationKinds;
};

class TMessageLog : public TAppEventHandler {
public:
    explicit TMessageLog(TMessages& messages) : FMessages(messages) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr ||
               dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event)) {
            FMessages.boxes.push_back(box->getText());
        } else if (auto* banner = dynamic_cast<TNotificationDisplayEvent*>(&event)) {
            FMessages.notifications.push_back(banner->getText());
            FMessages.notificationTimes.push_back(banner->getCloseTimeMs());
            FMessages.notificationKinds.push_back(banner->getKind());
        }
    }

private:
    TMessages& FMessages;
};

// Every byte of a layer's planes and its colour tables, frame by frame.
struct TLayerShot {
    std::string id;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparentColor = -1;
    std::vector<std::array<TBytes, 2>> pixels;
    std::vector<TRGBTable8> tables;
    friend bool operator==(const TLayerShot&, const TLayerShot&) = default;
};

struct TProjectShot {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    std::vector<TLayerShot> layers;
    bool selectionActive = false;
    TBytes mask;
    friend bool operator==(const TProjectShot&, const TProjectShot&) = default;
};

void PrintTo(const TProjectShot& shot, std::ostream* os) {
    *os << shot.width << " x " << shot.height << ", " << shot.frameCount << " frames, " << shot.layers.size()
        << " layers";
}

TBytes framePixels(const TFrame& frame) {
    TBytes bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    return bytes;
}

// A fake tool that records what the manager asks of it.
class TLoggingTool : public TCanvasTool {
public:
    TLoggingTool(TToolIdentifier id, std::vector<std::string>& log) : FId(id), FLog(log) {}
    TToolIdentifier getId() const override { return FId; }
    void stop(bool) override { FLog.push_back("stop " + std::to_string(int(FId))); }
    void finish() override { FLog.push_back("finish " + std::to_string(int(FId))); }

private:
    TToolIdentifier FId;
    std::vector<std::string>& FLog;
};

// A project of two animation layers and an image layer, colour and alpha
// planes, random pixels and tables; the event queue logs what the user is
// told, and the tool manager holds logging tools.
class TProcessingUtilTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 11;
    static constexpr int32_t kHeight = 7;
    static constexpr int32_t kFrames = 4;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(FMessages));
        createToolManager();
        for (TToolIdentifier id : {TToolIdentifier::tlPaintContinuous, TToolIdentifier::tlline,
                                   TToolIdentifier::tlRotatePixels, TToolIdentifier::tlSkewBrush,
                                   TToolIdentifier::tlFourPointPixelTransformation})
            getToolManager()->addTool(std::make_unique<TLoggingTool>(id, FToolLog));
        getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
        makeProject();
    }
    void TearDown() override {
        setCurrentProject(nullptr);
        FProject.reset();
        freeToolManager();
        freeAppEventQueue();
        TProcessingUtil::setPlanesSizer(nullptr);
        TSettingsFolderTest::TearDown();
    }

    void makeProject(int32_t width = kWidth, int32_t height = kHeight, int32_t frames = kFrames) {
        setCurrentProject(nullptr);
        FProject = std::make_unique<TProject>();
        TProjectLayerStack& stack = FProject->getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColour}, width, height, frames));
        ASSERT_TRUE(FProject->setFrameCount(frames));
        ASSERT_NE(stack.appendLayer(TType::ltMultiFrame), nullptr);
        TProjectLayer* image = stack.appendLayer(TType::ltMultiFrame);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(stack.addAlphaPlane(8));
        image->turnIntoSingleImage(1);
        FProject->getPixelSelection().resize(TPoint{width, height});
        FProject->setActiveFrameIndex(1);
        stack.selectAll();
        stack.storeSelectionStatesToLayers();
        for (TProjectLayer* layer : layers()) {
            layer->setIsVisible(true);
            for (int32_t index = 1; index <= frames; ++index)
                for (TFrameContainerType plane : kAllPlaneTypes) randomFill(*layer->getFramePlanes()->getFrame(plane, index));
        }
        layers()[0]->setTransparentColor(randomInt(0, 255));
        setCurrentProject(FProject.get());
    }

    std::vector<TProjectLayer*> layers() {
        std::vector<TProjectLayer*> result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames()) result.push_back(layer.get());
        return result;
    }
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    void randomFill(TFrame& frame) {
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x) frame.setPixel(x, y, uint8_t(randomInt(0, 255)));
    }

    TProjectShot shot() {
        TProjectShot result;
        result.width = FProject->getWidth();
        result.height = FProject->getHeight();
        result.frameCount = FProject->getFrameCount();
        for (TProjectLayer* layer : layers()) {
            TLayerShot entry;
            entry.id = layer->getId();
            const TFramePlanes& planes = *layer->getFramePlanes();
            entry.width = planes.getWidth();
            entry.height = planes.getHeight();
            entry.transparentColor = layer->getTransparentColor();
            for (int32_t index = 1; index <= planes.getFrameCount(); ++index) {
                std::array<TBytes, 2> frame;
                for (size_t p = 0; p < 2; ++p)
                    if (const TFrame* source = planes.getFrame(kAllPlaneTypes[p], index))
                        frame[p] = framePixels(*source);
                entry.pixels.push_back(std::move(frame));
                entry.tables.push_back(*planes.getFrame(kColour, index)->getRgbTablePtr());
            }
            result.layers.push_back(std::move(entry));
        }
        const TPixelSelection& selection = FProject->getPixelSelection();
        result.selectionActive = selection.getActive();
        if (result.selectionActive && selection.getMap()) {
            const TBooleanMap& map = *selection.getMap();
            result.mask.resize(size_t(map.FWidth) * size_t(map.FHeight));
            for (int32_t y = 0; y < map.FHeight; ++y)
                map.getAsBytes(0, y, map.FWidth, result.mask.data() + size_t(y) * size_t(map.FWidth));
        }
        return result;
    }

    TToolIdentifier activeTool() { return getToolManager()->getActiveTool(true)->getId(); }
    TOperationHistory& history() { return FProject->getOperationHistory(); }
    void undo() { history().undo(nullptr); }
    void redo() { history().redo(nullptr); }

    std::unique_ptr<TProject> FProject;
    TMessages FMessages;
    std::vector<std::string> FToolLog;
    std::mt19937 FRandom{20261212};
};

// Guards and tooling

TEST_F(TProcessingUtilTest, cancelAnyToolingStopsTheToolAndLeavesOnlyTransformationToolsAndResets) {
    struct TCase {
        TToolIdentifier active;
        bool reset;
        TToolIdentifier expected;
    };
    const TCase cases[] = {
        {TToolIdentifier::tlline, false, TToolIdentifier::tlline},
        {TToolIdentifier::tlline, true, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlRotatePixels, false, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlSkewBrush, false, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlFourPointPixelTransformation, false, TToolIdentifier::tlPaintContinuous},
    };
    for (const TCase& c : cases) {
        getToolManager()->setActiveTool(c.active);
        FToolLog.clear();
        TProcessingUtil::cancelAnyTooling(FProject.get(), false, c.reset, false);
        EXPECT_EQ(activeTool(), c.expected) << int(c.active) << " reset " << c.reset;
        ASSERT_FALSE(FToolLog.empty());
        EXPECT_EQ(FToolLog.front(), "stop " + std::to_string(int(c.active)));
    }
    // Closing after a combined start is harmless when nothing was committed.
    TProcessingUtil::cancelAnyTooling(FProject.get(), true, false, false);
    history().closeCombinedOperation();
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

TEST_F(TProcessingUtilTest, transformationToolsAreExactlyTheBrushAndPixelTransformations) {
    for (int id = 0; id <= int(TToolIdentifier::tlMoveSelection); ++id) {
        const bool expected = id == 20 || id == 21 || (id >= 36 && id <= 40);
        EXPECT_EQ(TProcessingUtil::isTransformationTool(TToolIdentifier(id)), expected) << id;
    }
}

TEST_F(TProcessingUtilTest, finishAnyToolingFinishesTheActiveTool) {
    getToolManager()->setActiveTool(TToolIdentifier::tlline);
    FToolLog.clear();
    TProcessingUtil::finishAnyTooling(FProject.get(), false);
    EXPECT_EQ(FToolLog, std::vector<std::string>{"finish " + std::to_string(int(TToolIdentifier::tlline))});
    EXPECT_EQ(activeTool(), TToolIdentifier::tlline);
}

TEST_F(TProcessingUtilTest, selectedLayersMustIncludeAnUnlockedVisibleOne) {
    struct TCase {
        bool locked[2];
        bool visible[2];
        bool selected[2];
        bool expected;
    };
    const TCase cases[] = {
        {{false, false}, {true, true}, {true, true}, true},
        {{true, true}, {true, true}, {true, true}, false},
        {{true, false}, {true, false}, {true, true}, false},
        {{true, false}, {true, true}, {true, true}, true},
        {{false, true}, {true, true}, {false, true}, false},
    };
    for (const TCase& c : cases) {
        FMessages = {};
        std::vector<TProjectLayer*> all = layers();
        for (size_t i = 0; i < 2; ++i) {
            all[i]->setLocked(c.locked[i]);
            all[i]->setIsVisible(c.visible[i]);
            all[i]->setIsSelected(c.selected[i]);
        }
        all[2]->setLocked(true);
        FProject->getLayerStack().readSelectionStatesFromLayers();
        EXPECT_EQ(TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*FProject), c.expected);
        if (c.expected) {
            EXPECT_TRUE(FMessages.notifications.empty());
        } else {
            ASSERT_EQ(FMessages.notifications.size(), 1u);
            EXPECT_EQ(FMessages.notifications[0],
                      getText("STRING_CONST.layerModification.error.allLayersLockedOrInvisible"));
            EXPECT_EQ(FMessages.notificationTimes[0], 5000);
            EXPECT_EQ(FMessages.notificationKinds[0], TNotificationKind::nkError);
        }
        EXPECT_TRUE(FMessages.boxes.empty());
    }
}

TEST_F(TProcessingUtilTest, withoutPatternDrawingThePatternGuardsLetEveryCommandPass) {
    EXPECT_TRUE(TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(*FProject));
    EXPECT_TRUE(TProcessingUtil::denyFunctionAndComplainIfPatternDrawingEnabled(*FProject));
    EXPECT_TRUE(FMessages.boxes.empty());
}

} // namespace

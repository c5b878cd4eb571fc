#include "mainwindow/apToolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/apSymmetry.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_toolbox {

using T = TToolIdentifier;
using B = TToolboxButton;
using TType = TProjectLayer::TLayerType;
constexpr TShortCut kM = 'M';
constexpr TShortCut kV = 'V';

TToolVariantGroup& groupOf(std::vector<TToolVariantGroup>& groups, B button) {
    for (TToolVariantGroup& group : groups)
        if (group.getButton() == button) return group;
    throw std::logic_error("no such group");
}

// A group of n variants whose keys and availability are given.
TToolVariantGroup makeGroup(const std::vector<TShortCut>& keys, const std::vector<bool>& available) {
    std::vector<TToolVariant> items;
    for (size_t i = 0; i < keys.size(); ++i) {
        TToolVariant item;
        item.name = "item" + std::to_string(i);
        item.tool = T(int(T::tlRectangleSelection) + int(i % 4));
        item.shortCut = keys[i];
        item.available = available[i];
        items.push_back(item);
    }
    return TToolVariantGroup(B::btnSelectionTools, "popup", items);
}

// With the rectangular and the oval selection both on M and the rectangular
// one active, M gives the oval tool and M again the rectangular one; with
// another tool active, M brings back whichever of the two was used last.
TEST(TToolVariantGroup, theSelectionToolsOnOneKeyTakeTurnsAndComeBackAsLastUsed) {
    std::vector<TToolVariantGroup> groups = createToolVariantGroups();
    TToolVariantGroup& selection = groupOf(groups, B::btnSelectionTools);
    for (int32_t i = 0; i < selection.getCount(); ++i)
        selection.item(i).shortCut = 0;
    selection.item(0).shortCut = kM;
    selection.item(1).shortCut = kM;
    ASSERT_EQ(selection.getChecked().tool, T::tlRectangleSelection);

    EXPECT_EQ(selection.chooseByShortCut(T::tlRectangleSelection, kM), T::tlOvalSelection);
    EXPECT_EQ(selection.chooseByShortCut(T::tlOvalSelection, kM), T::tlRectangleSelection);
    EXPECT_EQ(selection.chooseByShortCut(T::tlRectangleSelection, kM), T::tlOvalSelection);
    // The painting tool is active now: the oval selection, used last, comes back.
    EXPECT_EQ(selection.chooseByShortCut(T::tlPaintContinuous, kM), T::tlOvalSelection);
    EXPECT_EQ(selection.chooseByShortCut(T::tlPaintContinuous, kM), T::tlOvalSelection);
    // And the rectangle one when it was the last.
    EXPECT_EQ(selection.chooseByShortCut(T::tlOvalSelection, kM), T::tlRectangleSelection);
    EXPECT_EQ(selection.chooseByShortCut(T::tlline, kM), T::tlRectangleSelection);
}

// A key whose variant is not the checked one selects the first variant in
// list order with that key, also while the group is active; a key no
// variant has changes nothing.
TEST(TToolVariantGroup, anotherKeyTakesTheFirstVariantWithIt) {
    TToolVariantGroup group = makeGroup({kM, kV, kM, kV}, {true, true, true, true});
    group.setChecked(2);
    EXPECT_EQ(group.chooseByShortCut(group.getItem(2).tool, kV), group.getItem(1).tool);
    EXPECT_EQ(group.getCheckedIndex(), 1);
    group.selectNextVariantByShortCut('X');
    EXPECT_EQ(group.getCheckedIndex(), 1);
    group.selectVariantByShortCut('X');
    EXPECT_EQ(group.getCheckedIndex(), 1);
    // Not active: the checked one stays when it has the key.
    group.setChecked(3);
    group.selectVariantByShortCut(kV);
    EXPECT_EQ(group.getCheckedIndex(), 3);
    group.selectVariantByShortCut(kM);
    EXPECT_EQ(group.getCheckedIndex(), 0);
}

// A variant whose tool is not built is never chosen by a key.
TEST(TToolVariantGroup, aVariantWithoutItsToolIsSkipped) {
    TToolVariantGroup group = makeGroup({kM, kM, kM}, {true, false, true});
    group.selectNextVariantByShortCut(kM);
    EXPECT_EQ(group.getCheckedIndex(), 2);
    group.selectNextVariantByShortCut(kM);
    EXPECT_EQ(group.getCheckedIndex(), 0);
    TToolVariantGroup none = makeGroup({kM, kM}, {false, false});
    EXPECT_EQ(none.chooseByShortCut(T::tlPaintContinuous, kM), T::tlUndefined);
}

// Over random groups and random key presses: pressing the checked
// variant's key steps to the next variant after it (cyclically) that
// answers to the key, so that as many presses as there are such variants
// visit each once and come back; another key lands on the first variant
// with it; a key that none has changes nothing.
TEST(TToolVariantGroup, keyPressesStepThroughTheVariantsOfAKeyInCyclicOrder) {
    std::mt19937 random(48);
    const std::vector<TShortCut> keys = {'A', 'B', 'C'};
    for (int round = 0; round < 400; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 7)(random);
        std::vector<TShortCut> itemKeys;
        std::vector<bool> available;
        for (int i = 0; i < count; ++i) {
            itemKeys.push_back(keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)]);
            available.push_back(std::uniform_int_distribution<int>(0, 4)(random) != 0);
        }
        TToolVariantGroup group = makeGroup(itemKeys, available);
        group.setChecked(std::uniform_int_distribution<int>(0, count - 1)(random));
        for (int press = 0; press < 20; ++press) {
            const TShortCut key = keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)];
            const int before = group.getCheckedIndex();
            std::vector<int> answering;
            for (int i = 0; i < count; ++i)
                if (itemKeys[size_t(i)] == key && available[size_t(i)]) answering.push_back(i);
            group.selectNextVariantByShortCut(key);
            const int after = group.getCheckedIndex();
            if (answering.empty()) {
                EXPECT_EQ(after, before);
            } else if (itemKeys[size_t(before)] != key) {
                EXPECT_EQ(after, answering.front());
            } else {
                // The nearest answering variant after the old one, going round.
                int expected = before;
                for (int distance = 1; distance < count; ++distance)
                    if (std::count(answering.begin(), answering.end(), (before + distance) % count)) {
                        expected = (before + distance) % count;
                        break;
                    }
                EXPECT_EQ(after, expected);
                // A full round of presses visits every answering variant once.
                std::set<int> visited{after};
                for (size_t k = 1; k < answering.size(); ++k) {
                    group.selectNextVariantByShortCut(key);
                    visited.insert(group.getCheckedIndex());
                }
                if (available[size_t(before)]) {
                    EXPECT_EQ(visited.size(), answering.size());
                    group.selectNextVariantByShortCut(key);
                    EXPECT_EQ(group.getCheckedIndex(), after);
                }
            }
        }
    }
}

// Every variant shows on its group button, the six single tools on their
// own buttons, and tools without a button (the layer picker, the stencil
// tool) on none.
TEST(TToolboxButtons, everyToolMapsToTheButtonThatShowsIt) {
    std::vector<TToolVariantGroup> groups = createToolVariantGroups();
    std::set<T> seen;
    for (const TToolVariantGroup& group : groups)
        for (int32_t i = 0; i < group.getCount(); ++i) {
            EXPECT_EQ(toolboxButtonOfTool(group.getItem(i).tool), group.getButton());
            EXPECT_TRUE(seen.insert(group.getItem(i).tool).second) << "a tool in two groups";
        }
    EXPECT_EQ(seen.size(), 19u);
    const std::vector<std::pair<T, B>> singles = {
        {T::tlMagnify, B::btnMagnifyTool}, {T::tlPipette, B::btnColorPickerTool},
        {T::tlfloodfill, B::btnFillTool},  {T::tlMoveCanvas, B::btnMoveCanvasTool},
        {T::tlCrop, B::btnCropTool},       {T::tlMoveLayer, B::btnMoveTool}};
    for (const auto& [tool, button] : singles) {
        EXPECT_EQ(toolboxButtonOfTool(tool), button);
        EXPECT_EQ(toolboxButtonInfo(button).tool, tool);
    }
    for (T tool : {T::tlPickLayer, T::tlStencilDefinition, T::tlUndefined, T::tlSetSymmetryCenter,
                   T::tlTemporarySelectionDrawing, T::tlMoveSelection, T::tlRotateBrush})
        EXPECT_FALSE(toolboxButtonOfTool(tool).has_value()) << int(tool);
    // The strip: in table order, top to bottom without overlap, the hidden
    // clear button last.
    const std::vector<TToolboxButtonInfo>& buttons = toolboxButtons();
    ASSERT_EQ(int(buttons.size()), kToolboxButtonCount);
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(size_t(buttons[i].button), i);
    for (size_t i = 1; i + 1 < buttons.size(); ++i)
        EXPECT_GE(buttons[i].top, buttons[i - 1].top + 32) << buttons[i].name;
    EXPECT_LT(buttons.back().top, 0);
}

// ---------------------------------------------------------------------------
// Toggles and requests on a real project

class TUpdateLog : public TAppEventHandler {
public:
    explicit TUpdateLog(std::vector<std::pair<const void*, TUiUpdateElementsSet>>& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override { return dynamic_cast<const TUiUpdateEvent*>(&event); }
    void process(TAppEvent& event) override {
        FLog.emplace_back(event.getSender(), static_cast<TUiUpdateEvent&>(event).getElements());
    }

private:
    std::vector<std::pair<const void*, TUiUpdateElementsSet>>& FLog;
};

class TToolboxCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TUpdateLog>(FUpdates));
        FProject = std::make_unique<TProject>();
        TProjectLayerStack& stack = FProject->getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 9, 6, 1));
        ASSERT_TRUE(FProject->setFrameCount(2));
        FLower = stack.appendLayer(TType::ltMultiFrame);
        FUpper = stack.appendLayer(TType::ltMultiFrame);
        ASSERT_NE(FLower, nullptr);
        ASSERT_NE(FUpper, nullptr);
        FProject->getPixelSelection().resize(TPoint{9, 6});
        FProject->setActiveFrameIndex(2);
        std::mt19937 random(7);
        for (TProjectLayer* layer : {FLower, FUpper})
            for (int32_t index = 1; index <= 2; ++index) {
                TFrame& frame =
                    *layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, index);
                for (int32_t y = 0; y < frame.getHeight(); ++y)
                    for (int32_t x = 0; x < frame.getWidth(); ++x)
                        frame.setPixel(x, y, uint8_t(random()));
            }
        stack.setActiveLayer(FUpper, true);
        stack.storeSelectionStatesToLayers();
    }
    void TearDown() override {
        FProject.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    std::unique_ptr<TProject> FProject;
    TProjectLayer* FLower = nullptr;
    TProjectLayer* FUpper = nullptr;
    std::vector<std::pair<const void*, TUiUpdateElementsSet>> FUpdates;
    int FSender = 0;
};

using R = TToolboxCommands::TToggleResult;

// Grid snap and symmetry exclude each other: turning one on while the other
// is on is refused, and both stay as they were; off is always allowed.
TEST_F(TToolboxCommandsTest, gridSnapAndSymmetryExcludeEachOther) {
    EXPECT_EQ(TToolboxCommands::setSymmetryEnabled(FProject.get(), true, &FSender), R::trChanged);
    EXPECT_TRUE(FProject->getSymmetry().getEnabled());
    ASSERT_FALSE(FUpdates.empty());
    EXPECT_EQ(FUpdates.back().first, &FSender);
    EXPECT_TRUE(FUpdates.back().second.contains(TUiUpdateElements::ueSymmetrySettings));
    FUpdates.clear();

    EXPECT_EQ(TToolboxCommands::setLockGridEnabled(FProject.get(), true, &FSender), R::trClash);
    EXPECT_FALSE(FProject->getLockGrid().Enabled);
    EXPECT_TRUE(FProject->getSymmetry().getEnabled());
    EXPECT_TRUE(FUpdates.empty());

    EXPECT_EQ(TToolboxCommands::setSymmetryEnabled(FProject.get(), false, &FSender), R::trChanged);
    EXPECT_EQ(TToolboxCommands::setLockGridEnabled(FProject.get(), true, &FSender), R::trChanged);
    EXPECT_TRUE(FProject->getLockGrid().Enabled);
    ASSERT_FALSE(FUpdates.empty());
    EXPECT_EQ(FUpdates.back().first, &FSender);
    EXPECT_TRUE(FUpdates.back().second.contains(TUiUpdateElements::ueSnapGridStateChanged));
    FUpdates.clear();

    EXPECT_EQ(TToolboxCommands::setSymmetryEnabled(FProject.get(), true, &FSender), R::trClash);
    EXPECT_FALSE(FProject->getSymmetry().getEnabled());
    EXPECT_TRUE(FProject->getLockGrid().Enabled);
    EXPECT_TRUE(FUpdates.empty());
    // Switching off while the other is on is no clash.
    EXPECT_EQ(TToolboxCommands::setLockGridEnabled(FProject.get(), false, &FSender), R::trChanged);
    EXPECT_FALSE(FProject->getLockGrid().Enabled);
    EXPECT_EQ(TToolboxCommands::setSymmetryEnabled(nullptr, true, &FSender), R::trNoProject);
}

// On a group layer there is nothing to fix: the answer says so and the
// background stays unfixed; on a layer with frames the current frame is
// kept, and the next toggle lets it go.
TEST_F(TToolboxCommandsTest, fixingTheBackgroundOfAGroupLayerChangesNothing) {
    TProjectLayer* group = FProject->getLayerStack().appendLayer(TType::ltGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_FALSE(group->hasFrames());
    FProject->getLayerStack().setActiveLayer(group, true);
    EXPECT_EQ(TToolboxCommands::toggleFixedBackground(FProject.get()),
              TToolboxCommands::TFixBackgroundResult::fbNoFrames);
    EXPECT_FALSE(FProject->isBackgroundFixed());

    FProject->getLayerStack().setActiveLayer(FUpper, true);
    EXPECT_EQ(TToolboxCommands::toggleFixedBackground(FProject.get()),
              TToolboxCommands::TFixBackgroundResult::fbFixed);
    ASSERT_TRUE(FProject->isBackgroundFixed());
    const TFrame& kept = *FProject->getFixedBackground()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    const TFrame& shown = *FUpper->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 2);
    for (int32_t y = 0; y < shown.getHeight(); ++y)
        for (int32_t x = 0; x < shown.getWidth(); ++x)
            ASSERT_EQ(kept.getPixel(x, y), shown.getPixel(x, y)) << x << "," << y;
    EXPECT_EQ(TToolboxCommands::toggleFixedBackground(FProject.get()),
              TToolboxCommands::TFixBackgroundResult::fbReleased);
    EXPECT_FALSE(FProject->isBackgroundFixed());
    EXPECT_EQ(TToolboxCommands::toggleFixedBackground(nullptr),
              TToolboxCommands::TFixBackgroundResult::fbNoProject);
}

// The clear requester starts on the selected layers when two or more are
// selected, else on the current layer.
TEST_F(TToolboxCommandsTest, theClearRequesterStartsOnTheSelectedLayersOnlyWhenSeveralAre) {
    TProjectLayerStack& stack = FProject->getLayerStack();
    EXPECT_EQ(TToolboxCommands::clearRequesterLayerSelection(*FProject), TFrameLayerSelection::flsCurrent);
    stack.selectAll();
    stack.storeSelectionStatesToLayers();
    EXPECT_EQ(TToolboxCommands::clearRequesterLayerSelection(*FProject), TFrameLayerSelection::flsSelected);
    stack.setActiveLayer(FLower, true);
    stack.storeSelectionStatesToLayers();
    EXPECT_EQ(TToolboxCommands::clearRequesterLayerSelection(*FProject), TFrameLayerSelection::flsCurrent);
}

// Switching the selection off is one undo step; switching an empty
// selection on asks first, and anything but yes leaves it off.
TEST_F(TToolboxCommandsTest, theSelectionSwitchAsksBeforeAnEmptySelectionLocksEverything) {
    TPixelSelection& selection = FProject->getPixelSelection();
    int asked = 0;
    const auto refuse = [&] {
        ++asked;
        return false;
    };
    const auto agree = [&] {
        ++asked;
        return true;
    };
    // Empty: asked, refused, stays off.
    ASSERT_TRUE(TToolboxCommands::toggleSelectionState(FProject.get(), refuse));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(selection.getActive());
    ASSERT_TRUE(TToolboxCommands::toggleSelectionState(FProject.get(), agree));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(selection.getActive());
    ASSERT_FALSE(FUpdates.empty());
    EXPECT_TRUE(FUpdates.back().second.contains(TUiUpdateElements::uePixelSelectionChanged));

    // A selection with pixels comes back without a question.
    selection.getMap()->setValue(3, 2);
    selection.backup();
    const int32_t stepsBefore = FProject->getOperationHistory().getCount();
    ASSERT_TRUE(TToolboxCommands::toggleSelectionState(FProject.get(), refuse));
    EXPECT_FALSE(selection.getActive());
    EXPECT_EQ(FProject->getOperationHistory().getCount(), stepsBefore + 1);
    // Undo switches it on again with its pixels.
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_TRUE(selection.getActive());
    ASSERT_NE(selection.getMap(), nullptr);
    EXPECT_TRUE(selection.getMap()->getValue(3, 2));
    EXPECT_FALSE(selection.getMap()->getValue(4, 2));
    ASSERT_TRUE(TToolboxCommands::toggleSelectionState(FProject.get(), refuse));
    EXPECT_FALSE(selection.getActive());
    ASSERT_TRUE(TToolboxCommands::toggleSelectionState(FProject.get(), refuse));
    EXPECT_TRUE(selection.getActive());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(TToolboxCommands::toggleSelectionState(nullptr, refuse));
}

} // namespace qvtest_toolbox

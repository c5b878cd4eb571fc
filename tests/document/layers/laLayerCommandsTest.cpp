// The layer commands: what each does to the stack, what it refuses and
// says, and that one undo brings back the stack exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_layer_commands {

using namespace qv;

namespace {

using TType = TProjectLayer::TLayerType;
using TLayerList = std::vector<TProjectLayer*>;
using TBytes = std::vector<uint8_t>;
// Every stack in these tests has only this one indexed-colour plane, and `pixels` reads from it.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
// These values are what the handler answers to a box that offers a Yes button. Which one it uses
// is set by `TLog::answer`.
constexpr int32_t kModalResultYes = 6;
constexpr int32_t kModalResultNo = 7;

// Everything of one layer that a layer command may change.
struct TLayerState {
    // The defaulted `==` compares every field, so a change of caption, parent, flag, opacity or
    // any pixel byte makes two states differ.
    std::string id;
    std::string caption;
    std::string parentId;
    TType type = TType::ltMultiFrame;
    bool opened = false;
    bool visible = false;
    bool locked = false;
    bool selected = false;
    int32_t opacity = 0;
    // One byte vector per frame, for frames 1..kFrames. It is empty for layers without frames,
    // such as groups.
    std::vector<TBytes> frames;
    friend bool operator==(const TLayerState&, const TLayerState&) = default;
};

struct TStackState {
    // Layers are kept in stack order, so a reordering alone makes two stack states unequal.
    std::vector<TLayerState> layers;
    std::string activeId;
    friend bool operator==(const TStackState&, const TStackState&) = default;
};

// gtest prints a failing `TStackState` with this. It shows captions, the first six characters of
// parent and active ids, and the flags, but leaves out the pixels.
void PrintTo(const TStackState& state, std::ostream* os) {
    for (const TLayerState& layer : state.layers)
        *os << "\n  " << layer.caption << (layer.parentId.empty() ? "" : " in " + layer.parentId.substr(0, 6))
            << (layer.selected ? " selected" : "") << (layer.locked ? " locked" : "")
            << (layer.opened ? "" : " collapsed");
    *os << "\n  active " << state.activeId.substr(0, 6);
}

// What the user was shown and what the windows were told.
struct TLog {
    std::vector<std::string> boxes;
    // Kept in step with `boxes`: entry i is the dialog type of box i.
    std::vector<TMsgDlgType> boxTypes;
    std::vector<TUiUpdateElementsSet> updates;
    std::vector<TLayerModificationType> modifications;
    std::vector<TProjectLayer*> modifiedLayers;
    // The answer given to each box that offers Yes. Tests set it to No to see a command back out.
    int32_t answer = kModalResultYes;
};

// The handler claims only message popups, UI updates and layer modification events, and records
// each one in the shared log.
class TLogHandler : public TAppEventHandler {
public:
    explicit TLogHandler(TLog& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) ||
               dynamic_cast<const TUiUpdateEvent*>(&event) ||
               dynamic_cast<const TLayerModificationEvent*>(&event);
    }
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event)) {
            FLog.boxes.push_back(box->getText());
            FLog.boxTypes.push_back(box->getMsgDlgType());
            // A box with a Yes button gets `FLog.answer`; any other box gets 1.
            box->setMsgDlgResult(box->getMsgDlgButtons().contains(TMsgDlgBtn::mbYes) ? FLog.answer : 1);
        } else if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
            FLog.updates.push_back(update->getElements());
        } else if (auto* modification = dynamic_cast<TLayerModificationEvent*>(&event)) {
            FLog.modifications.push_back(modification->getModificationType());
            FLog.modifiedLayers.push_back(modification->getLayerEntry());
        }
    }

private:
    // This refers to the fixture's log. The queue that owns this handler is freed in TearDown, so
    // the handler never outlives the log.
    TLog& FLog;
};

class TLayerCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 7;
    static constexpr int32_t kHeight = 5;
    static constexpr int32_t kFrames = 3;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue and its logging handler are set up before the project exists, so events sent
        // during the project's setup are already recorded.
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TLogHandler>(FLog));
        FProject = std::make_unique<TProject>();
        // The stack gets one indexed-colour plane of 7 by 5 pixels and three frames, and the
        // project's frame count is set to match.
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        ASSERT_TRUE(FProject->setFrameCount(kFrames));
        FProject->setActiveFrameIndex(1);
        // The project's first layer is named "base" and filled with random pixels, as every added
        // layer is.
        name(stack().getLayer(0), "base");
    }
    void TearDown() override {
        // The project is released before the /dev/full links are removed and the event queue is
        // freed, because it may still send events while it shuts down.
        FProject.reset();
        for (const std::filesystem::path& link : FLinks)
            std::filesystem::remove(link);
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    TOperationHistory& history() { return FProject->getOperationHistory(); }
    TProject& project() { return *FProject; }

    // A layer at the bottom, inside the group when one is given (the group
    // must be the last run of the stack), with random pixels.
    TProjectLayer* add(const std::string& caption, TType type, TProjectLayer* parent = nullptr) {
        // `appendLayer` puts the layer at the bottom, and the parent id is set directly. A group
        // only stays valid if its members directly follow it, which is why the group must be the
        // last run of the stack.
        TProjectLayer* layer = stack().appendLayer(type);
        EXPECT_NE(layer, nullptr);
        if (parent != nullptr) layer->setParentId(parent->getId());
        name(layer, caption);
        return layer;
    }
    void name(TProjectLayer* layer, const std::string& caption) {
        layer->setCaption(caption);
        // Layers without frames, such as groups, only get the caption.
        if (!layer->hasFrames()) return;
        std::uniform_int_distribution<int> byte(0, 255);
        // Frames are numbered from 1, so every frame from 1 to kFrames gets its own random bytes.
        for (int32_t index = 1; index <= kFrames; ++index) {
            TFrame* frame = layer->getFramePlanes()->getFrame(kColour, index);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    frame->setPixel(x, y, uint8_t(byte(FRandom)));
        }
    }
    // Selects exactly these layers; the first becomes active.
    void select(const TLayerList& layers) {
        // The first layer becomes active. Then each layer's own selected flag is set, and
        // `readSelectionStatesFromLayers` copies those flags into the stack's selection, so both
        // agree.
        stack().setActiveLayer(layers.front(), true);
        for (const auto& layer : stack().getLayers())
            layer->setIsSelected(std::find(layers.begin(), layers.end(), layer.get()) != layers.end());
        stack().readSelectionStatesFromLayers();
    }

    static TBytes pixels(const TProjectLayer& layer, int32_t index) {
        // Each frame is read as 7 × 5 = 35 bytes, one per pixel in row order.
        TBytes bytes(size_t(kWidth) * kHeight);
        layer.getFramePlanes()->getFrame(kColour, index)->getPixels(0, 0, bytes.data(), kWidth * kHeight);
        return bytes;
    }
    TStackState state() {
        TStackState result;
        for (const auto& entry : stack().getLayers()) {
            const TProjectLayer& layer = *entry;
            // The values follow the field order of `TLayerState`. The frames start empty and are
            // filled only for layers that have frames.
            TLayerState shot{layer.getId(),       layer.getCaption(),
                             layer.getParentId(), layer.getLayerType(),
                             layer.isOpened(),    layer.isVisible(),
                             layer.isLocked(),    layer.isSelected(),
                             layer.getOpacity(),  {}};
            if (layer.hasFrames())
                for (int32_t index = 1; index <= kFrames; ++index)
                    shot.frames.push_back(pixels(layer, index));
            result.layers.push_back(std::move(shot));
        }
        // The stack is expected to always have an active layer; a null active layer here would
        // crash.
        result.activeId = stack().getActiveLayer()->getId();
        return result;
    }
    std::vector<std::string> captions() {
        std::vector<std::string> result;
        for (const auto& layer : stack().getLayers())
            result.push_back(layer->getCaption());
        return result;
    }
    TProjectLayer* byCaption(const std::string& caption) {
        for (const auto& layer : stack().getLayers())
            if (layer->getCaption() == caption) return layer.get();
        return nullptr;
    }
    std::string parentCaption(const std::string& caption) {
        // The caption must exist: a missing one gives a null layer, which is dereferenced here.
        // Top-level layers give "".
        const TProjectLayer* parent = byCaption(caption)->getParent();
        return parent != nullptr ? parent->getCaption() : "";
    }

    // One step undone gives the state before, redone the state after.
    void expectOneStepThatUndoes(const TStackState& before, int32_t historyCountBefore) {
        // The state after the command is captured first. Undo must give `before` exactly, and redo
        // must give this state exactly.
        const TStackState after = state();
        ASSERT_EQ(history().getCount(), historyCountBefore + 1);
        // A combined operation left open would take in later steps, so every command must close
        // its own.
        EXPECT_FALSE(history().isCombinedOperationOpen());
        history().undo(nullptr);
        EXPECT_EQ(state(), before);
        // After the undo, every group must still have its members directly behind it.
        EXPECT_TRUE(stack().isGroupStructureValid());
        history().redo(nullptr);
        EXPECT_EQ(state(), after);
    }

    // Makes every write of the content file of a layer kept by the next
    // operations fail as on a full disk.
    void failContentWritesOf(const TProjectLayer& layer) {
        // The names the next four operations will use for this layer's content file are linked to
        // /dev/full ahead of time. On Linux, every write to /dev/full fails with "no space left",
        // so keeping the layer's pixels fails.
        const uint64_t next = TProcessedOperation::peekNextDataFileNumber();
        for (uint64_t number = next; number < next + 4; ++number) {
            const std::filesystem::path link =
                history().getSaveDirectory() / ("qv_undo_" + std::to_string(number) + ".$$$" + layer.getId());
            std::filesystem::create_symlink("/dev/full", link);
            FLinks.push_back(link);
        }
    }

    std::unique_ptr<TProject> FProject;
    TLog FLog;
    std::vector<std::filesystem::path> FLinks;
    // A fixed seed makes every run fill the layers with the same random pixels.
    std::mt19937 FRandom{20261213};
};

// The two fake dialogs count their calls and answer as told.
struct TDialogScript {
    // These are static so that a plain function pointer can be installed as either dialog. Tests
    // reset `calls` and `answer` before they use them.
    static inline int calls = 0;
    static inline bool answer = true;
    static inline TProjectLayer* shown = nullptr;
    // The dialog counts the call, remembers which layer it was shown, and reports `answer` as the
    // result of the dialog.
    static bool show(TProject&, TProjectLayer& layer) {
        ++calls;
        shown = &layer;
        return answer;
    }
};

} // namespace

// Two events, one for "added" and one for "removed", carry the project, the layer and the kind.
// Neither event may dismiss the other, and an event may not dismiss itself.
TEST(TLayerModificationEvent, carriesProjectLayerAndKindAndKeepsTheBaseDismissRule) {
    TProject project;
    TProjectLayer* layer = project.getLayerStack().getLayer(0);
    const TLayerModificationEvent added(&project, layer, TLayerModificationType::lmAdded);
    const TLayerModificationEvent removed(&project, layer, TLayerModificationType::lmRemoved);
    EXPECT_EQ(added.getProject(), &project);
    EXPECT_EQ(added.getLayerEntry(), layer);
    EXPECT_EQ(added.getModificationType(), TLayerModificationType::lmAdded);
    EXPECT_EQ(removed.getModificationType(), TLayerModificationType::lmRemoved);
    EXPECT_FALSE(added.canDismiss(removed));
    EXPECT_FALSE(added.canDismiss(added));
}

// With an open group active, the new layer goes directly under the group row: base is 0, G is 1,
// the new layer is 2, inside G. With the group collapsed, it goes above the group at position 1
// and has no parent.
TEST_F(TLayerCommandsTest, addPutsTheLayerIntoAnOpenActiveGroupAndAboveACollapsedOne) {
    TProjectLayer* group = add("G", TType::ltGroup);
    add("a", TType::ltMultiFrame, group);
    select({group});
    TStackState before = state();
    TLayerUtils::addLayer(project(), TType::ltSingleFrame);
    TProjectLayer* added = stack().getActiveLayer();
    EXPECT_EQ(added->getLayerType(), TType::ltSingleFrame);
    EXPECT_EQ(stack().getLayerPosition(added), 2);
    EXPECT_EQ(added->getParentId(), group->getId());
    EXPECT_EQ(stack().getSelection().getNumSelected(), 1);
    EXPECT_TRUE(FLog.boxes.empty());
    // The history already holds one step before the first command in these tests, which is why
    // counts start at 1.
    expectOneStepThatUndoes(before, 1);

    select({group});
    group->setOpened(false);
    before = state();
    TLayerUtils::addLayer(project(), TType::ltMultiFrame);
    added = stack().getActiveLayer();
    EXPECT_EQ(stack().getLayerPosition(added), 1);
    EXPECT_FALSE(added->hasParent());
    expectOneStepThatUndoes(before, 2);
}

TEST_F(TLayerCommandsTest, theLayerLimitIsRefusedWithAMessageAndNoStep) {
    // Layers are appended directly on the stack, which records no step, up to one below the limit.
    while (stack().getCount() < TProjectLayerStack::kMaxLayerCount - 1)
        ASSERT_NE(stack().appendLayer(TType::ltMultiFrame), nullptr);
    select({stack().getLayer(3)});
    // The command layer reaches exactly the limit and adds the second history step.
    TLayerUtils::addLayer(project(), TType::ltMultiFrame); // the 256th layer is allowed
    EXPECT_EQ(stack().getCount(), TProjectLayerStack::kMaxLayerCount);
    EXPECT_TRUE(FLog.boxes.empty());
    ASSERT_EQ(history().getCount(), 2);

    const TStackState full = state();
    struct TCase {
        const char* name;
        void (*run)(TProject&);
    };
    const TCase cases[] = {
        {"add", [](TProject& p) { TLayerUtils::addLayer(p, TType::ltMultiFrame); }},
        {"add group", [](TProject& p) { TLayerUtils::addLayer(p, TType::ltGroup); }},
        {"group", [](TProject& p) { TLayerUtils::groupSelectedLayers(p); }},
        {"duplicate", [](TProject& p) { TLayerUtils::duplicateSelectedLayers(p, false); }},
    };
    // Each command is tried against the full stack. It must show only the "too many layers"
    // message, add no step, leave no combined operation open, and change nothing.
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.name);
        FLog.boxes.clear();
        each.run(project());
        EXPECT_EQ(FLog.boxes, std::vector<std::string>{getText("STRING_CONST.layers.error.tooMuchLayers")});
        EXPECT_EQ(history().getCount(), 2);
        EXPECT_FALSE(history().isCombinedOperationOpen());
        EXPECT_EQ(state(), full);
    }
}

TEST_F(TLayerCommandsTest, duplicatingMoreLayersThanFitIsRefusedWithAMessageAndNoStep) {
    // The stack is filled to 250 layers, base included. Six copies are then refused, while five
    // copies go through and give 255 layers.
    while (stack().getCount() < 250)
        ASSERT_NE(stack().appendLayer(TType::ltMultiFrame), nullptr);
    TLayerList six;
    for (int32_t i = 0; i < 6; ++i)
        six.push_back(stack().getLayer(i));
    select(six);
    const TStackState before = state();
    EXPECT_FALSE(TLayerUtils::duplicateSelectedLayers(project(), false));
    EXPECT_EQ(FLog.boxes, std::vector<std::string>{getText("STRING_CONST.layers.error.tooMuchLayers")});
    EXPECT_EQ(history().getCount(), 1);
    EXPECT_EQ(state(), before);

    // Five copies still fit.
    six.pop_back();
    select(six);
    const TStackState fits = state();
    EXPECT_TRUE(TLayerUtils::duplicateSelectedLayers(project(), false));
    EXPECT_EQ(stack().getCount(), 255);
    expectOneStepThatUndoes(fits, 1);
}

// The copy of group G takes its whole subtree with it and goes above the original. Each copy gets
// a primed caption and a parent among the copies, the pixels stay the same, and the copied group
// becomes active.
TEST_F(TLayerCommandsTest, duplicatingAGroupKeepsItsOrderInsideTheCopy) {
    TProjectLayer* group = add("G", TType::ltGroup);
    add("a", TType::ltMultiFrame, group);
    TProjectLayer* inner = add("H", TType::ltGroup, group);
    add("b", TType::ltSingleFrame, inner);
    add("c", TType::ltMultiFrame, group);
    add("bottom", TType::ltMultiFrame);
    select({group});
    const TStackState before = state();
    EXPECT_TRUE(TLayerUtils::duplicateSelectedLayers(project(), false));
    EXPECT_EQ(captions(), (std::vector<std::string>{"base", "G'", "a'", "H'", "b'", "c'", "G", "a", "H", "b",
                                                    "c", "bottom"}));
    EXPECT_EQ(parentCaption("a'"), "G'");
    EXPECT_EQ(parentCaption("H'"), "G'");
    EXPECT_EQ(parentCaption("b'"), "H'");
    EXPECT_EQ(parentCaption("c'"), "G'");
    EXPECT_EQ(pixels(*byCaption("b'"), 2), pixels(*byCaption("b"), 2));
    EXPECT_EQ(stack().getActiveLayer(), byCaption("G'"));
    EXPECT_TRUE(stack().isGroupStructureValid());
    EXPECT_EQ(FLog.updates.back(), layerUiUpdateElements);
    expectOneStepThatUndoes(before, 1);
}

TEST_F(TLayerCommandsTest, duplicateCanLeaveItsStepOpenForTheCaller) {
    TProjectLayer* layer = add("a", TType::ltMultiFrame);
    select({layer});
    const TStackState before = state();
    // Passing true leaves the duplicate's combined operation open, so the next command joins it.
    // After `closeCombinedOperation` the four layers (base, a, its copy and the new one) come back
    // as one step.
    ASSERT_TRUE(TLayerUtils::duplicateSelectedLayers(project(), true));
    EXPECT_TRUE(history().isCombinedOperationOpen());
    TLayerUtils::addLayer(project(), TType::ltMultiFrame); // joins the open step
    EXPECT_TRUE(history().isCombinedOperationOpen());
    history().closeCombinedOperation();
    EXPECT_EQ(stack().getCount(), 4);
    expectOneStepThatUndoes(before, 1);
}

TEST_F(TLayerCommandsTest, aFloatingSelectionIsCommittedIntoTheCommandsStep) {
    struct TFactoriesScope {
        // The project part factories are saved and restored when the scope ends, so registering
        // the floating selection part does not reach the other tests.
        TProjectPartFactories saved = getProjectPartFactories();
        ~TFactoriesScope() { setProjectPartFactories(saved); }
    } scope;
    registerFloatingSelectionProjectPart();
    // The project is created again after the registration, so that this project has the floating
    // selection part.
    FProject = std::make_unique<TProject>();
    ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
    name(stack().getLayer(0), "base");
    FProject->getPixelSelection().resize(TPoint{kWidth, kHeight});
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(1, 1, 3, 2), true);
    FProject->getPixelSelection().backup();
    // Pixels in the backed-up rectangle are lifted into a floating selection, and the lift is
    // appended to the history as its own step.
    auto lift = TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
    ASSERT_NE(lift, nullptr);
    history().append(std::move(lift));
    ASSERT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
    const TStackState lifted = state();

    // Adding a layer first commits the floating selection, and the commit goes into the add's
    // step. That is why one undo both removes the layer and brings the lift back.
    TLayerUtils::addLayer(project(), TType::ltMultiFrame);
    EXPECT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
    EXPECT_EQ(stack().getCount(), 2);
    ASSERT_EQ(history().getCount(), 3);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    // One undo takes the layer away and lifts the selection again.
    history().undo(nullptr);
    EXPECT_EQ(state(), lifted);
    EXPECT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
}

TEST_F(TLayerCommandsTest, deletingTheLastAnimationLayerIsRefused) {
    TProjectLayer* image = add("image", TType::ltSingleFrame);
    TProjectLayer* group = add("G", TType::ltGroup);
    TProjectLayer* member = add("member", TType::ltMultiFrame, group);
    const TStackState before = state();
    // Each selection would delete base together with the only other animation layer: `member`
    // directly, or through its group. "image" is single-frame and does not count.
    const std::vector<TLayerList> selections = {{stack().getLayer(0), member}, {stack().getLayer(0), group}};
    for (const TLayerList& selection : selections) {
        select(selection);
        FLog.boxes.clear();
        TLayerUtils::deleteSelectedLayers(project());
        EXPECT_EQ(FLog.boxes.back(), getText("STRING_CONST.layers.error.canNotRemoveLastAnimationLayer"));
        EXPECT_EQ(history().getCount(), 1);
        for (const TLayerState& layer : before.layers)
            EXPECT_NE(stack().getLayerById(layer.id), nullptr) << layer.caption;
    }
    // One animation layer left is enough.
    select({stack().getLayer(0), image});
    const TStackState kept = state();
    TLayerUtils::deleteSelectedLayers(project());
    EXPECT_EQ(captions(), (std::vector<std::string>{"G", "member"}));
    expectOneStepThatUndoes(kept, 1);
}

TEST_F(TLayerCommandsTest, deletingANonEmptyGroupAsksFirstAndUndoBringsEverythingBack) {
    add("top", TType::ltMultiFrame);
    TProjectLayer* group = add("G", TType::ltGroup);
    TProjectLayer* a = add("a", TType::ltMultiFrame, group);
    add("b", TType::ltSingleFrame, group);
    add("bottom", TType::ltMultiFrame);
    // Lock, opacity and visibility are set on a member so that the state comparison after undo
    // proves the deleted members come back with them.
    a->setLocked(true);
    a->setOpacity(40);
    a->setIsVisible(false);
    select({group});
    const TStackState before = state();

    // Answering No to the warning about a non-empty group cancels the deletion: there is one
    // warning box, no step, and no change.
    FLog.answer = kModalResultNo;
    TLayerUtils::deleteSelectedLayers(project());
    EXPECT_EQ(FLog.boxes,
              std::vector<std::string>{getText("STRING_CONST.layers.warning.deletingNonEmptyGroups")});
    EXPECT_EQ(FLog.boxTypes, std::vector<TMsgDlgType>{TMsgDlgType::mtWarning});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(history().getCount(), 1);

    FLog.answer = kModalResultYes;
    // With Yes, the group and both members go in one step.
    TLayerUtils::deleteSelectedLayers(project());
    EXPECT_EQ(captions(), (std::vector<std::string>{"base", "top", "bottom"}));
    EXPECT_EQ(FLog.updates.back(), layerUiUpdateElements);
    expectOneStepThatUndoes(before, 1);
}

TEST_F(TLayerCommandsTest, aLayerWhosePixelsCannotBeKeptIsNotDeleted) {
    TProjectLayer* layer = add("a", TType::ltMultiFrame);
    add("b", TType::ltMultiFrame);
    select({layer});
    const TStackState before = state();
    // The layer's pixels cannot be saved for undo, so the deletion is dropped entirely. There is
    // no step, no open combined operation, and one error box.
    failContentWritesOf(*layer);
    TLayerUtils::deleteSelectedLayers(project());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(history().getCount(), 1);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    ASSERT_EQ(FLog.boxes.size(), 1u);
    EXPECT_FALSE(FLog.boxes[0].empty());
    EXPECT_EQ(FLog.boxTypes[0], TMsgDlgType::mtError);
}

TEST_F(TLayerCommandsTest, groupingPutsTheSelectionIntoANewGroupAndUngroupingTakesItOut) {
    TProjectLayer* a = add("a", TType::ltMultiFrame);
    TProjectLayer* b = add("b", TType::ltSingleFrame);
    add("c", TType::ltMultiFrame);
    select({a, b});
    const TStackState before = state();
    TLayerUtils::groupSelectedLayers(project());
    TProjectLayer* group = stack().getActiveLayer();
    ASSERT_TRUE(group->isGroup());
    // The new group takes the row of the topmost selected layer, position 1 below base, and
    // becomes active with a and b inside it.
    EXPECT_EQ(stack().getLayerPosition(group), 1);
    EXPECT_EQ(a->getParentId(), group->getId());
    EXPECT_EQ(b->getParentId(), group->getId());
    expectOneStepThatUndoes(before, 1);

    // Ungrouping the group dissolves it; its members come out in order.
    group = stack().getActiveLayer();
    group->setCaption("G");
    select({group});
    const TStackState grouped = state();
    TLayerUtils::ungroupSelectedLayers(project());
    EXPECT_EQ(captions(), (std::vector<std::string>{"base", "a", "b", "c"}));
    EXPECT_FALSE(a->hasParent());
    EXPECT_FALSE(b->hasParent());
    EXPECT_EQ(FLog.updates.back(), layerUiUpdateElements);
    expectOneStepThatUndoes(grouped, 2);
}

TEST_F(TLayerCommandsTest, ungroupMovesTheSelectionOneLevelOut) {
    // base, G[a, H[b], c], bottom
    TProjectLayer* g = add("G", TType::ltGroup);
    add("a", TType::ltMultiFrame, g);
    TProjectLayer* h = add("H", TType::ltGroup, g);
    add("b", TType::ltMultiFrame, h);
    add("c", TType::ltSingleFrame, g);
    add("bottom", TType::ltMultiFrame);
    struct TCase {
        std::vector<std::string> selection;
        std::vector<std::string> order;
        std::vector<std::string> parents; // of the layers in order
    };
    const TCase cases[] = {
        // A member leaves its group above the group's row.
        {{"a"}, {"base", "a", "G", "H", "b", "c", "bottom"}, {"", "", "", "G", "H", "G", ""}},
        // A member of a nested group moves into the outer group.
        {{"b"}, {"base", "G", "a", "b", "H", "c", "bottom"}, {"", "", "G", "G", "G", "G", ""}},
        // A nested group is dissolved into its group.
        {{"H"}, {"base", "G", "a", "b", "c", "bottom"}, {"", "", "G", "G", "G", ""}},
        // The outer group is dissolved; the group inside it keeps its member.
        {{"G"}, {"base", "a", "H", "b", "c", "bottom"}, {"", "", "", "H", "", ""}},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.selection.front());
        TLayerList selection;
        for (const std::string& caption : each.selection)
            selection.push_back(byCaption(caption));
        select(selection);
        const TStackState before = state();
        const int32_t count = history().getCount();
        TLayerUtils::ungroupSelectedLayers(project());
        EXPECT_EQ(captions(), each.order);
        std::vector<std::string> parents;
        for (const std::string& caption : each.order)
            parents.push_back(parentCaption(caption));
        EXPECT_EQ(parents, each.parents);
        EXPECT_TRUE(stack().isGroupStructureValid());
        expectOneStepThatUndoes(before, count);
        // `expectOneStepThatUndoes` ends redone. This undo returns to the starting stack, and
        // dropping the redo step keeps the history count the same for the next case.
        history().undo(nullptr);
        EXPECT_EQ(state(), before);
        history().removeRedoOperations();
    }
    // Nothing with a parent: nothing to do, no step.
    select({byCaption("bottom")});
    const int32_t count = history().getCount();
    TLayerUtils::ungroupSelectedLayers(project());
    EXPECT_EQ(history().getCount(), count);
}

// Merging layers out of a group moves the merged layer out of it, and the
// group may go with the merge; one undo brings back the stack, one redo the
// merged stack with the merged layer's parent and the active layer.
TEST_F(TLayerCommandsTest, mergesOutOfAGroupRedoTheMergedLayersPlace) {
    enum class TCommand { flatten, mergeSelected, mergeDownOutOfGroup };
    for (TCommand command : {TCommand::flatten, TCommand::mergeSelected, TCommand::mergeDownOutOfGroup}) {
        SCOPED_TRACE(int(command));
        // Each command gets a fresh project from an explicit SetUp, and TearDown releases it at
        // the end of the iteration.
        SetUp();
        TProjectLayer* group = add("group", TType::ltGroup);
        TProjectLayer* member = add("member", TType::ltMultiFrame, group);
        add("bottom", TType::ltMultiFrame);
        TProjectLayer* base = byCaption("base");
        // Flatten and merge-down act on the member alone. Merge-selected takes base together with
        // the member, so the merge moves the result out of the group.
        switch (command) {
        case TCommand::flatten:
            select({member});
            break;
        case TCommand::mergeSelected:
            select({base, member});
            break;
        case TCommand::mergeDownOutOfGroup:
            select({member});
            break;
        }
        const TStackState before = state();
        const int32_t count = history().getCount();
        switch (command) {
        case TCommand::flatten:
            TLayerUtils::flattenLayersOnStackInteractive(project(), TFrameLayerSelection::flsVisible);
            break;
        case TCommand::mergeSelected:
            TLayerUtils::mergeSelected(project());
            break;
        case TCommand::mergeDownOutOfGroup:
            TLayerUtils::mergeDown(project(), member);
            break;
        }
        // The merge must have removed at least one layer before the undo and redo are checked.
        ASSERT_LT(stack().getCount(), int32_t(before.layers.size()));
        EXPECT_TRUE(stack().isGroupStructureValid());
        expectOneStepThatUndoes(before, count);
        EXPECT_TRUE(stack().isGroupStructureValid());
        TearDown();
    }
}

// Copying the only layer makes all layers share its one table; undo takes
// that claim back with the copy, redo makes it again.
TEST_F(TLayerCommandsTest, duplicatingTheOnlyLayerUndoesTheAllLayersTableClaim) {
    // The only layer says its own frames share one table, while the stack's claim for all layers
    // is false before the copy.
    stack().getLayer(0)->setIndexedColorTablesEqual(true);
    stack().setLayerColorPalettesEqual(false);
    ASSERT_TRUE(TLayerUtils::duplicateSelectedLayers(project(), false));
    EXPECT_TRUE(stack().isLayerColorPalettesEqual());
    // Undoing the copy must also take back the all-layers claim, not only the copied layer.
    history().undo(nullptr);
    EXPECT_EQ(stack().getCount(), 1);
    EXPECT_FALSE(stack().isLayerColorPalettesEqual());
    history().redo(nullptr);
    EXPECT_TRUE(stack().isLayerColorPalettesEqual());
}

// After a merge all layers are said to share one table only where each layer
// says its own frames share one: a palette change spreads by both claims.
TEST_F(TLayerCommandsTest, aMergeClaimsOneTableForAllLayersOnlyWhereEachLayerDoes) {
    for (bool layersClaim : {true, false}) {
        SCOPED_TRACE(layersClaim);
        SetUp();
        add("second", TType::ltMultiFrame);
        add("third", TType::ltMultiFrame);
        // All three layers make the same claim, so after the merge the stack's claim must equal
        // that claim.
        for (const auto& layer : stack().getLayers())
            layer->setIndexedColorTablesEqual(layersClaim);
        // New layers start with equal palettes, so the scan is expected to confirm it before the
        // merge.
        ASSERT_TRUE(stack().scanIfLayerColorPalettesEqual());
        select({byCaption("second")});
        TLayerUtils::mergeDown(project(), byCaption("second"));
        ASSERT_EQ(stack().getCount(), 2);
        EXPECT_EQ(stack().isLayerColorPalettesEqual(), layersClaim);
        TearDown();
    }
}

// Dissolving nested groups, the active one among them, is one step that
// undo and redo bring back whole, the active layer included.
TEST_F(TLayerCommandsTest, ungroupingNestedGroupsWithTheActiveOneRedoesTheActiveLayer) {
    for (bool groupsAlone : {false, true}) {
        SCOPED_TRACE(groupsAlone ? "only the groups selected" : "a layer selected too");
        SetUp();
        TProjectLayer* outer = add("outer", TType::ltGroup);
        // The nesting is outer, then middle, then inner, then innermost. Dissolving outer and
        // inner leaves middle and innermost.
        TProjectLayer* middle = add("middle", TType::ltGroup, outer);
        TProjectLayer* inner = add("inner", TType::ltGroup, middle);
        add("innermost", TType::ltGroup, inner);
        add("after", TType::ltMultiFrame);
        if (groupsAlone)
            select({inner, outer});
        else
            select({inner, outer, byCaption("after")});
        const TStackState before = state();
        const int32_t count = history().getCount();
        TLayerUtils::ungroupSelectedLayers(project());
        EXPECT_EQ(byCaption("outer"), nullptr);
        EXPECT_EQ(byCaption("inner"), nullptr);
        // With the whole selection gone, the active layer is selected.
        if (groupsAlone) {
            EXPECT_TRUE(stack().getActiveLayer()->isSelected());
        }
        expectOneStepThatUndoes(before, count);
        EXPECT_TRUE(stack().isGroupStructureValid());
        TearDown();
    }
}

TEST_F(TLayerCommandsTest, lockFollowsTheActiveLayerAndIsNotRecorded) {
    TProjectLayer* g = add("G", TType::ltGroup);
    TProjectLayer* a = add("a", TType::ltMultiFrame, g);
    TProjectLayer* b = add("b", TType::ltMultiFrame);
    TProjectLayer* c = add("c", TType::ltMultiFrame);
    select({a, b});
    // Locking acts on the selected layers a and b, not on the layer c that is passed in.
    TLayerUtils::toggleLayerLock(project(), c); // the argument does not decide
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    EXPECT_FALSE(c->isLocked());
    EXPECT_EQ(FLog.updates.back(), (TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                                         TUiUpdateElements::ueLayers}));
    // Unlocking a member unlocks its group too.
    g->setLocked(true);
    TLayerUtils::toggleLayerLock(project(), nullptr);
    EXPECT_FALSE(a->isLocked());
    EXPECT_FALSE(b->isLocked());
    EXPECT_FALSE(g->isLocked());
    // An active layer outside the selection is locked alone.
    select({b});
    // b and a are selected, then c is made active without being selected.
    a->setIsSelected(true);
    stack().readSelectionStatesFromLayers();
    stack().setActiveLayer(c, false);
    TLayerUtils::toggleLayerLock(project(), nullptr);
    EXPECT_TRUE(c->isLocked());
    EXPECT_FALSE(a->isLocked());
    EXPECT_FALSE(b->isLocked());
    // None of the lock toggles adds a history step.
    EXPECT_EQ(history().getCount(), 1);
}

TEST_F(TLayerCommandsTest, structureCommandsActOnLockedLayersAndUndoKeepsTheirLock) {
    TProjectLayer* a = add("a", TType::ltMultiFrame);
    add("b", TType::ltMultiFrame);
    a->setLocked(true);
    select({a});
    TStackState before = state();
    // A locked layer is still moved, and it keeps its lock.
    TLayerUtils::moveLayersDown(project());
    EXPECT_EQ(captions(), (std::vector<std::string>{"base", "b", "a"}));
    EXPECT_TRUE(a->isLocked());
    expectOneStepThatUndoes(before, 1);
    before = state();
    TLayerUtils::deleteSelectedLayers(project());
    EXPECT_EQ(captions(), (std::vector<std::string>{"base", "b"}));
    expectOneStepThatUndoes(before, 2);
    history().undo(nullptr);
    // Undoing the deletion brings a back locked.
    EXPECT_TRUE(byCaption("a")->isLocked());
}

TEST_F(TLayerCommandsTest, collapsingTheGroupOfTheActiveLayerMakesTheGroupActive) {
    TProjectLayer* g = add("G", TType::ltGroup);
    TProjectLayer* a = add("a", TType::ltMultiFrame, g);
    TProjectLayer* b = add("b", TType::ltMultiFrame);
    select({a, b});
    // Collapsing G hides the active layer a, so G becomes active and is the only selected layer.
    TLayerUtils::toggleLayerCollapseState(project(), g);
    EXPECT_FALSE(g->isOpened());
    EXPECT_EQ(stack().getActiveLayer(), g);
    EXPECT_EQ(stack().getSelection().getNumSelected(), 1);
    EXPECT_EQ(FLog.updates.back(),
              (TUiUpdateElementsSet{TUiUpdateElements::ueLayers, TUiUpdateElements::ueLayersNoFocus}));
    TLayerUtils::toggleLayerCollapseState(project(), g);
    EXPECT_TRUE(g->isOpened());
    // A group that does not hold the active layer leaves it alone; a layer
    // that is no group is not toggled.
    select({b});
    // With b active outside the group, collapsing G leaves b active.
    TLayerUtils::toggleLayerCollapseState(project(), g);
    EXPECT_FALSE(g->isOpened());
    EXPECT_EQ(stack().getActiveLayer(), b);
    // b is no group, so its opened flag stays as it was. No collapse toggle records a step.
    TLayerUtils::toggleLayerCollapseState(project(), b);
    EXPECT_TRUE(b->isOpened());
    EXPECT_EQ(history().getCount(), 1);
}

TEST_F(TLayerCommandsTest, typeSwitchKeepsTheActiveFrameAndUndoesAsOneStep) {
    TProjectLayer* layer = add("a", TType::ltMultiFrame);
    select({layer});
    FProject->setActiveFrameIndex(2);
    // Frame 2 is active, so switching to a single-frame layer copies frame 2 into every frame. The
    // undo must bring back frames 1 and 3.
    const TBytes second = pixels(*layer, 2);
    const TStackState before = state();
    TLayerUtils::toggleImageAnimationLayerType(project(), layer);
    EXPECT_EQ(layer->getLayerType(), TType::ltSingleFrame);
    for (int32_t index = 1; index <= kFrames; ++index)
        EXPECT_EQ(pixels(*layer, index), second) << index;
    expectOneStepThatUndoes(before, 1);

    const TStackState image = state();
    TLayerUtils::toggleImageAnimationLayerType(project(), layer);
    EXPECT_EQ(layer->getLayerType(), TType::ltMultiFrame);
    expectOneStepThatUndoes(image, 2);
}

TEST_F(TLayerCommandsTest, theLastAnimationLayerStaysOneAndGroupsAreNotSwitched) {
    TProjectLayer* group = add("G", TType::ltGroup);
    const TStackState before = state();
    // base is the only animation layer, so switching it to single-frame is refused with the
    // message.
    TLayerUtils::toggleImageAnimationLayerType(project(), stack().getLayer(0));
    EXPECT_EQ(FLog.boxes,
              std::vector<std::string>{getText("STRING_CONST.layers.error.canNotRemoveLastAnimationLayer")});
    // A group and a null layer are ignored without a message or a step.
    TLayerUtils::toggleImageAnimationLayerType(project(), group);
    TLayerUtils::toggleImageAnimationLayerType(project(), nullptr);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(history().getCount(), 1);
}

TEST_F(TLayerCommandsTest, theEditCommandsRunTheInstalledDialogs) {
    TProjectLayer* group = add("G", TType::ltGroup);
    TProjectLayer* layer = add("a", TType::ltMultiFrame, group);
    select({layer});
    // Each setter returns the dialog it replaces. Both are put back at the end of the test.
    const TLayerUtils::TLayerDialog settings = TLayerUtils::setLayerSettingsDialog(&TDialogScript::show);
    const TLayerUtils::TLayerDialog effects = TLayerUtils::setLayerEffectsDialog(&TDialogScript::show);
    TDialogScript::calls = 0;
    TDialogScript::answer = true;

    // With no layer given, no dialog is shown and a message is shown instead.
    TLayerUtils::editLayerSettings(project(), nullptr);
    EXPECT_EQ(FLog.boxes, std::vector<std::string>{getText("STRING_CONST.layers.error.noLayerSelected")});
    EXPECT_EQ(TDialogScript::calls, 0);

    // The settings dialog shows the active layer, whatever layer is given.
    TLayerUtils::editLayerSettings(project(), group);
    EXPECT_EQ(TDialogScript::calls, 1);
    EXPECT_EQ(TDialogScript::shown, layer);
    // After a confirmed settings dialog, the windows get the layer update set minus the layers
    // list, together with one "modified" event for the shown layer.
    TUiUpdateElementsSet withoutLayers = layerUiUpdateElements;
    withoutLayers.exclude(TUiUpdateElements::ueLayers);
    EXPECT_EQ(FLog.updates.back(), withoutLayers);
    EXPECT_EQ(FLog.modifications, std::vector<TLayerModificationType>{TLayerModificationType::lmModified});
    EXPECT_EQ(FLog.modifiedLayers.back(), layer);

    EXPECT_FALSE(TLayerUtils::editLayerEffects(project(), group)); // a group has no effects
    EXPECT_EQ(TDialogScript::calls, 1);
    EXPECT_TRUE(TLayerUtils::editLayerEffects(project(), layer));
    EXPECT_EQ(TDialogScript::calls, 2);
    EXPECT_EQ(FLog.modifications.size(), 2u);

    // Cancel sends nothing.
    TDialogScript::answer = false;
    const size_t updates = FLog.updates.size();
    // Cancelled dialogs send no UI update and no modification event. Confirmed edits here record
    // no step either, since the fake dialog does not change the layer.
    EXPECT_FALSE(TLayerUtils::editLayerEffects(project(), layer));
    TLayerUtils::editLayerSettings(project(), layer);
    EXPECT_EQ(FLog.updates.size(), updates);
    EXPECT_EQ(FLog.modifications.size(), 2u);
    EXPECT_EQ(history().getCount(), 1);

    TLayerUtils::setLayerSettingsDialog(settings);
    TLayerUtils::setLayerEffectsDialog(effects);
}

namespace {

// Stacks written as text: a name is an animation layer, "G[" opens an open
// group and "G{" a collapsed one, "]" and "}" close them; the project's
// own first layer is "base".
class TLayerMovesTest : public TLayerCommandsTest {
protected:
    // Tokens are split at single spaces. A token ending in "[" or "{" opens a group whose caption
    // drops that character, and later tokens become its members until "]" or "}" closes it. For
    // example, "base G[ a ] b" builds G with a inside it, then b at the top level.
    void build(const std::string& text) {
        std::vector<TProjectLayer*> open;
        std::vector<TProjectLayer*> collapsed;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string token = text.substr(start, end - start);
            start = end + 1;
            if (token.empty() || token == "base") continue;
            if (token == "]" || token == "}") {
                open.pop_back();
                continue;
            }
            const char last = token.back();
            TProjectLayer* parent = open.empty() ? nullptr : open.back();
            if (last == '[' || last == '{') {
                TProjectLayer* group = add(token.substr(0, token.size() - 1), TType::ltGroup, parent);
                if (last == '{') collapsed.push_back(group);
                open.push_back(group);
            } else {
                add(token, TType::ltMultiFrame, parent);
            }
        }
        // Groups are marked collapsed only after the whole stack has been built.
        for (TProjectLayer* group : collapsed)
            group->setOpened(false);
    }
    std::string describe() {
        std::string text;
        std::vector<const TProjectLayer*> open;
        for (const auto& entry : stack().getLayers()) {
            const TProjectLayer* layer = entry.get();
            // Open groups are closed until the innermost one is this layer's parent. A top-level
            // layer closes them all, and an empty group gets its closing bracket at once, giving
            // "G[ ]".
            while (!open.empty() && layer->getParent() != open.back()) {
                text += open.back()->isOpened() ? " ]" : " }";
                open.pop_back();
            }
            if (!text.empty()) text += ' ';
            text += layer->getCaption();
            if (layer->isGroup()) {
                text += layer->isOpened() ? "[" : "{";
                open.push_back(layer);
            }
        }
        while (!open.empty()) {
            text += open.back()->isOpened() ? " ]" : " }";
            open.pop_back();
        }
        return text;
    }
    // Selects the named layers without opening any group.
    void selectNamed(const std::vector<std::string>& names) {
        // `select` can change the opened flags, so they are recorded first and put back after the
        // selection is made.
        std::vector<bool> opened;
        for (const auto& layer : stack().getLayers())
            opened.push_back(layer->isOpened());
        TLayerList layers;
        for (const std::string& name : names)
            layers.push_back(byCaption(name));
        select(layers);
        for (size_t i = 0; i < opened.size(); ++i)
            stack().getLayer(int32_t(i))->setOpened(opened[i]);
    }
};

// The order of these moves matches the `moveName` table and `pick(0, 3)`.
enum class TMove { up, down, top, bottom };

void runMove(TProject& project, TMove move) {
    switch (move) {
    case TMove::up:
        TLayerUtils::moveLayersUp(project);
        break;
    case TMove::down:
        TLayerUtils::moveLayersDown(project);
        break;
    case TMove::top:
        TLayerUtils::moveLayersTop(project);
        break;
    case TMove::bottom:
        TLayerUtils::moveLayersBottom(project);
        break;
    }
}

const char* moveName(TMove move) {
    static const char* const names[] = {"up", "down", "top", "bottom"};
    // The enum's value is used as the index into the name table.
    return names[int(move)];
}

} // namespace

TEST_F(TLayerMovesTest, eachMoveGoesWhereTheStructureSays) {
    struct TCase {
        const char* stack;
        std::vector<std::string> selection;
        TMove move;
        // When `expected` is nullptr, the move must change nothing and record no step.
        const char* expected; // nullptr: nothing changes
    };
    const TCase cases[] = {
        // Up.
        {"base G[ a b ] c", {"a"}, TMove::up, "base a G[ b ] c"},
        {"base x a", {"a"}, TMove::up, "base a x"},
        {"base G[ ] a", {"a"}, TMove::up, "base G[ a ]"},
        {"base G[ x ] a", {"a"}, TMove::up, "base G[ a x ]"},
        {"base x C{ c } a", {"a"}, TMove::up, "base x a C{ c }"},
        {"base G[ C{ c } a ]", {"a"}, TMove::up, "base G[ a C{ c } ]"},
        {"base x C{ O[ o ] } a", {"a"}, TMove::up, "base x a C{ O[ o ] }"},
        {"base G[ a ] b", {"G"}, TMove::up, "G[ a ] base b"},
        {"base x", {"base"}, TMove::up, nullptr},
        // Down.
        {"base a", {"a"}, TMove::down, nullptr},
        {"base G[ a b ] c", {"b"}, TMove::down, "base G[ a ] b c"},
        {"base G[ a H[ b ] ]", {"b"}, TMove::down, "base G[ a H[ ] b ]"},
        {"base G[ a H[ b ] ]", {"H"}, TMove::down, "base G[ a ] H[ b ]"},
        {"base a x", {"a"}, TMove::down, "base x a"},
        {"base a G[ x ]", {"a"}, TMove::down, "base G[ a x ]"},
        {"base a G[ ]", {"a"}, TMove::down, "base G[ a ]"},
        {"base a C{ }", {"a"}, TMove::down, "base C{ } a"},
        {"base a C{ c } d", {"a"}, TMove::down, "base C{ c } a d"},
        {"base G[ a H[ h ] ] c", {"H"}, TMove::down, "base G[ a ] H[ h ] c"},
        {"base a b c", {"a", "b"}, TMove::down, "base c a b"},
        // Top.
        {"base x G[ a b ]", {"b"}, TMove::top, "base x G[ b a ]"},
        {"base x G[ a b ]", {"a"}, TMove::top, "a base x G[ b ]"},
        {"base G[ x H[ h y ] ]", {"h"}, TMove::top, "base G[ h x H[ y ] ]"},
        {"base x", {"base"}, TMove::top, nullptr},
        // Bottom.
        {"base a x", {"a"}, TMove::bottom, "base x a"},
        {"base G[ a b ] c", {"a"}, TMove::bottom, "base G[ b a ] c"},
        {"base G[ a b ] c", {"b"}, TMove::bottom, "base G[ a ] c b"},
        {"base G[ H[ h ] x ] c", {"h"}, TMove::bottom, "base G[ H[ ] x h ] c"},
        {"base x a", {"a"}, TMove::bottom, nullptr},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(std::string(each.stack) + " / " + each.selection.front() + " " + moveName(each.move));
        // Each case starts from a new project holding only base.
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        name(stack().getLayer(0), "base");
        build(each.stack);
        // The built stack must print back as its text before the move, which checks build against
        // describe.
        ASSERT_EQ(describe(), each.stack);
        selectNamed(each.selection);
        const TStackState before = state();
        FLog.updates.clear();
        runMove(project(), each.move);
        // Every move sends exactly one layers update, including a move that changes nothing.
        EXPECT_EQ(FLog.updates, std::vector<TUiUpdateElementsSet>{layerUiUpdateElements});
        if (each.expected == nullptr) {
            EXPECT_EQ(describe(), each.stack);
            EXPECT_EQ(state(), before);
            EXPECT_EQ(history().getCount(), 1);
            continue;
        }
        EXPECT_EQ(describe(), each.expected);
        for (const std::string& selected : each.selection)
            EXPECT_TRUE(byCaption(selected)->isSelected()) << selected;
        expectOneStepThatUndoes(before, 1);
    }
}

TEST_F(TLayerMovesTest, ungroupDissolvesEverySelectedGroupAndNoOther) {
    struct TCase {
        const char* stack;
        std::vector<std::string> selection;
        const char* expected;
    };
    const TCase cases[] = {
        {"base S[ X[ D[ d ] ] ]", {"S", "D"}, "base X[ d ]"},
        {"base S[ X[ D[ d ] e ] ]", {"S"}, "base X[ D[ d ] e ]"},
        {"base S[ X[ D[ d ] e ] ] f", {"D"}, "base S[ X[ d e ] ] f"},
        {"base S[ a ] T[ b ]", {"S", "T"}, "base a b"},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.stack);
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        name(stack().getLayer(0), "base");
        build(each.stack);
        selectNamed(each.selection);
        const TStackState before = state();
        TLayerUtils::ungroupSelectedLayers(project());
        EXPECT_EQ(describe(), each.expected);
        EXPECT_TRUE(stack().isGroupStructureValid());
        expectOneStepThatUndoes(before, 1);
    }
}

TEST_F(TLayerMovesTest, movingIntoACollapsedGroupMakesTheGroupActive) {
    build("base a G[ x ]");
    selectNamed({"a"});
    // G is collapsed after the selection has been made, so a stays active with G closed.
    byCaption("G")->setOpened(false);
    // A collapsed group with members is passed whole; one without members
    // takes the layer in when moved onto from below its row.
    TLayerUtils::moveLayersDown(project());
    EXPECT_EQ(describe(), "base G{ x } a");
    TLayerUtils::moveLayersUp(project());
    EXPECT_EQ(describe(), "base a G{ x }");
    EXPECT_EQ(stack().getActiveLayer(), byCaption("a"));
}

// Over random stacks, selections and moves: every group keeps its members
// directly behind it, the moved block stays one run in its own order, the
// other layers keep theirs, the block moves the asked way, a move that
// changes nothing records nothing, and undo brings back the stack exactly.
TEST_F(TLayerMovesTest, randomMovesKeepGroupsTogetherAndUndoExactly) {
    // A fixed seed makes the rounds the same on every run.
    std::mt19937 random(6101);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int32_t moved = 0;
    int32_t unchanged = 0;
    for (int round = 0; round < 150; ++round) {
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        name(stack().getLayer(0), "base");
        // A random tree in stack order.
        int32_t made = 0;
        // Each round adds 1 to 12 layers below base.
        const int32_t size = pick(1, 12);
        std::vector<TProjectLayer*> open;
        std::vector<TProjectLayer*> groups;
        while (made < size) {
            // With a group open, one in four draws closes the innermost group instead of adding a
            // layer.
            if (!open.empty() && pick(0, 3) == 0) {
                open.pop_back();
                continue;
            }
            TProjectLayer* parent = open.empty() ? nullptr : open.back();
            // A new layer becomes a group one time in three, as long as fewer than three groups
            // are open.
            const bool group = open.size() < 3 && pick(0, 2) == 0;
            TProjectLayer* layer =
                add("L" + std::to_string(made), group ? TType::ltGroup : TType::ltMultiFrame, parent);
            ++made;
            if (group) {
                open.push_back(layer);
                groups.push_back(layer);
            }
        }
        ASSERT_TRUE(stack().isGroupStructureValid());
        std::vector<std::string> names;
        const int32_t count = stack().getCount();
        // One to three layers are picked, base included. The same layer can be picked twice.
        for (int k = pick(1, 3); k > 0; --k)
            names.push_back(stack().getLayer(pick(0, count - 1))->getCaption());
        selectNamed(names);
        // Each group is left open two times in three.
        for (TProjectLayer* group : groups)
            group->setOpened(pick(0, 2) != 0);
        // The layers window never hides the active layer in a collapsed group.
        TLayerUtils::openParentGroups(stack().getActiveLayer());
        const TStackState initial = state();

        const int steps = pick(1, 6);
        for (int step = 0; step < steps; ++step) {
            const TMove move = TMove(pick(0, 3));
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " " +
                         describe() + " " + moveName(move));
            const TStackState before = state();
            std::vector<std::string> block;
            // The block is the selected layers plus the members of selected groups, in stack
            // order.
            for (const TProjectLayer* layer :
                 stack().getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{},
                                   {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups}))
                block.push_back(layer->getId());
            const std::unordered_set<std::string> inBlock(block.begin(), block.end());
            const int32_t countBefore = history().getCount();
            runMove(project(), move);
            const TStackState after = state();
            ASSERT_TRUE(stack().isGroupStructureValid());
            ASSERT_EQ(after.layers.size(), before.layers.size());
            // A move that records no step must leave the stack exactly as it was.
            if (history().getCount() == countBefore) {
                ++unchanged;
                EXPECT_EQ(after, before);
                continue;
            }
            ++moved;
            ASSERT_EQ(history().getCount(), countBefore + 1);
            EXPECT_NE(after, before);
            // The block as one run in its order, the others in theirs.
            const auto split = [&inBlock](const TStackState& shot, std::vector<std::string>& moving,
                                          std::vector<std::string>& staying, int32_t& above, bool& oneRun) {
                int32_t first = -1;
                int32_t last = -1;
                for (size_t i = 0; i < shot.layers.size(); ++i) {
                    const bool isBlock = inBlock.count(shot.layers[i].id) != 0;
                    (isBlock ? moving : staying).push_back(shot.layers[i].id);
                    if (isBlock) {
                        if (first < 0) first = int32_t(i);
                        last = int32_t(i);
                    }
                }
                above = first;
                oneRun = last - first + 1 == int32_t(moving.size());
            };
            std::vector<std::string> movingBefore, stayingBefore, movingAfter, stayingAfter;
            int32_t aboveBefore = 0, aboveAfter = 0;
            bool runBefore = false, runAfter = false;
            split(before, movingBefore, stayingBefore, aboveBefore, runBefore);
            split(after, movingAfter, stayingAfter, aboveAfter, runAfter);
            EXPECT_TRUE(runAfter);
            EXPECT_EQ(movingAfter, movingBefore);
            EXPECT_EQ(movingAfter, block);
            EXPECT_EQ(stayingAfter, stayingBefore);
            // The direction is only checked when the block was one run before, because a scattered
            // block's first index can move either way when it is gathered.
            if (runBefore && (move == TMove::up || move == TMove::top)) {
                EXPECT_LE(aboveAfter, aboveBefore);
            }
            if (runBefore && (move == TMove::down || move == TMove::bottom)) {
                EXPECT_GE(aboveAfter, aboveBefore);
            }
            history().undo(nullptr);
            EXPECT_EQ(state(), before);
            history().redo(nullptr);
            EXPECT_EQ(state(), after);
        }
        // Undoing every step back to the start must give the stack from before the first move.
        while (history().getPosition() > 0)
            history().undo(nullptr);
        EXPECT_EQ(state(), initial);
    }
    // The rounds reach both outcomes.
    EXPECT_GT(moved, 100);
    EXPECT_GT(unchanged, 10);
}

} // namespace qvtest_layer_commands

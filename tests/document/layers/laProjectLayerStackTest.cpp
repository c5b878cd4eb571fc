/*
 * Checks the behaviour of TProjectLayerStack through its public calls: a new stack's defaults,
 * layer captions, what new layers inherit, insertion into groups, duplication, active-layer
 * changes and their events, selection rules, removal, layer filters, frame insertion and count
 * changes, the alpha plane, turns and crops, solo mode, overlays, the layer limit and group
 * repair. Each fixture test gets a fresh TProject and works on the stack it owns; the helpers read
 * the layers in stack order, index 0 first. The failure tests use TFailingLayerStack, whose failAt
 * makes a layer call fail, to show that multi-layer changes are taken back whole. The event test
 * registers a recorder on the global app event queue and frees the queue before checking what was
 * logged.
 */
#include "document/layers/laProjectLayerStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/layers/laFailingLayerStack.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"

namespace qvtest_project_layer_stack {

using qv::TFrameContainerType;
using qv::TFrameLayerSelection;
using qv::TPlaneEditMode;
using qv::TPlaneTypeSet;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;
using TLayerList = qv::TProjectLayerStack::TLayerList;
using TFilterOption = qv::TProjectLayerStack::TFilterOption;

namespace {

// Short names for the two plane keys the tests use: the indexed colour plane and the alpha plane.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

using qvtest::TFailingLayerStack;

// Records the project events with the active layer seen at that moment.
class TProjectEventRecorder : public qv::TAppEventHandler {
public:
    // One logged element, paired with the layer that was active when process ran; active is null
    // when the watched stack pointer is null.
    struct TEntry {
        qv::TProjectEventElements element;
        TProjectLayer* active;
    };
    // Both members are references, so the recorder writes into the caller's log, and any later
    // change to the caller's stack pointer is seen at the next event.
    TProjectEventRecorder(std::vector<TEntry>& log, TProjectLayerStack*& stack) : FLog(log), FStack(stack) {}
    // Only TProjectEvent and its subclasses are accepted; the dynamic_cast yields null for every
    // other event type.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TProjectEvent*>(&event) != nullptr;
    }
    // The static_cast depends on canProcess having accepted this event as a TProjectEvent.
    void process(qv::TAppEvent& event) override {
        const auto& projectEvent = static_cast<qv::TProjectEvent&>(event);
        // One event can carry both elements; each one present becomes its own entry, the
        // before-change element first, and both read the active layer as it is at processing time.
        for (auto element : {qv::TProjectEventElements::peBeforeActiveLayerChange,
                             qv::TProjectEventElements::peActiveLayerChanged}) {
            if (projectEvent.getElements().contains(element))
                FLog.push_back({element, FStack != nullptr ? FStack->getActiveLayer() : nullptr});
        }
    }

private:
    std::vector<TEntry>& FLog;
    TProjectLayerStack*& FStack;
};

// project is declared before stack, so it is built first and the reference binds to a stack that
// exists; each test starts from the single default layer.
class TProjectLayerStackTest : public ::testing::Test {
protected:
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();

    // Appends at the bottom and then sets only the parent id, without moving the layer, so a
    // parent must already sit above it for the group structure to stay valid.
    TProjectLayer* add(TLayerType type, TProjectLayer* parent = nullptr) {
        TProjectLayer* layer = stack.appendLayer(type);
        if (parent != nullptr) layer->setParentId(parent->getId());
        return layer;
    }
    // Captions in stack order, index 0 first; used to check the numbering of new layers.
    std::vector<std::string> captions() const {
        std::vector<std::string> result;
        for (const auto& layer : stack.getLayers())
            result.push_back(layer->getCaption());
        return result;
    }
    // Raw layer pointers in stack order, for comparing a whole order in one expectation.
    TLayerList order() const {
        TLayerList result;
        for (const auto& layer : stack.getLayers())
            result.push_back(layer.get());
        return result;
    }
    // Selected flags stored on the layers, in stack order, not the bits of the selection object.
    std::vector<bool> selectedFlags() const {
        std::vector<bool> flags;
        for (const auto& layer : stack.getLayers())
            flags.push_back(layer->isSelected());
        return flags;
    }
    // The layer at the last index; the stack always keeps at least one layer in these tests, so
    // the index is never negative.
    static TProjectLayer* bottomOf(const TProjectLayerStack& layers) {
        return layers.getLayer(layers.getCount() - 1);
    }
    // Reads the pixel at (1,1) of frame number frame; frames are numbered from 1, as
    // getFrame(kColor, 1) is the only frame of a new stack.
    static int pixel(const TProjectLayer* layer, int frame, TFrameContainerType plane = kColor) {
        return layer->getFramePlanes()->getFrame(plane, frame)->getPixel(1, 1);
    }
};

} // namespace

// A new project brings a 16x16 stack with one frame and one multi-frame layer that is active,
// selected and visible, and only the colour plane enabled.
TEST_F(TProjectLayerStackTest, newStackDefaults) {
    EXPECT_EQ(stack.getWidth(), 16);
    EXPECT_EQ(stack.getHeight(), 16);
    EXPECT_EQ(stack.getFrameCount(), 1);
    ASSERT_EQ(stack.getCount(), 1);
    TProjectLayer* layer = stack.getLayer(0);
    EXPECT_EQ(layer->getLayerType(), TLayerType::ltMultiFrame);
    EXPECT_EQ(stack.getActiveLayer(), layer);
    EXPECT_TRUE(layer->isActive());
    EXPECT_TRUE(layer->isSelected());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(stack.getSelection().isSelected(0));
    EXPECT_EQ(stack.getSelection().getNumSelected(), 1);
    // The selection holds 256 entries, as many as the stack can hold layers (see
    // theStackHoldsAtMost256Layers).
    EXPECT_EQ(stack.getSelection().getSize(), 256);
    EXPECT_TRUE(stack.getSelection().getAutoClear());
    EXPECT_EQ(stack.getEnabledPlanes(), TPlaneTypeSet{kColor});
    EXPECT_EQ(stack.getVisiblePlanes(), TPlaneTypeSet{kColor});
    EXPECT_EQ(stack.getPlaneEditMode(), TPlaneEditMode::pemColorOnly);
    EXPECT_EQ(stack.getMainEditPlane(), kColor);
    EXPECT_EQ(stack.getEditablePlanes(), TPlaneTypeSet{kColor});
    EXPECT_EQ(stack.backGroundMode, qv::TLayerBackgroundMode::lbmTransparencyPattern);
    EXPECT_TRUE(stack.isLayerColorPalettesEqual());
    EXPECT_EQ(stack.getProject(), &project);
    EXPECT_EQ(stack.getMergeBitmap().getWidth(), 16);
    EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 1);
    EXPECT_EQ(layer->getFramePlanes()->getWidth(), 16);
    EXPECT_EQ(layer->getCaption(), "Layer 1");
    std::vector<std::string> ids;
    for (const auto& overlay : stack.getOverlays().getOverlays())
        ids.push_back(overlay->getId());
    // The four overlays come in this fixed order; renderingHooksReachEveryOverlayInOrder looks two
    // of them up by these ids.
    EXPECT_EQ(ids, (std::vector<std::string>{"brushPreview", "commonFloatingPixels",
                                             "projectFloatingSelection", "pixelTransformation"}));
    EXPECT_TRUE(stack.isGroupStructureValid());
}

// A new caption is numbered by the layer count plus one and prefixed by type, so the group added
// as third extra layer is "Group 3" and the next layer "Layer 4".
TEST_F(TProjectLayerStackTest, captionsCountTheLayersBeforeTheNewOne) {
    add(TLayerType::ltMultiFrame);
    add(TLayerType::ltGroup);
    add(TLayerType::ltSingleFrame);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Layer 1", "Layer 2", "Group 3", "Layer 4"}));
    // Starts at -1 so the expectation shows that duplicateLayer wrote the position.
    int32_t position = -1;
    // The copy takes the source's index 1 and its caption gains a trailing apostrophe; the source
    // moves down to index 2.
    TProjectLayer* copy = stack.duplicateLayer(stack.getLayer(1), position);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(copy->getCaption(), "Layer 2'");
}

// A new layer copies the transparent colour and the colour tables of the active layer, and its
// pixels are filled with that transparent colour.
TEST_F(TProjectLayerStackTest, newLayersTakeTheActiveLayersTablesAndTransparentColour) {
    TProjectLayer* base = stack.getLayer(0);
    base->setTransparentColor(9);
    // Value-initialised, so every entry is zero except entry 3, which is what the copy is checked
    // against.
    qv::TRGBTable8 table{};
    table[3] = {1, 2, 3, 0};
    base->getFramePlanes()->getFrame(kColor, 1)->setPalette(table,
                                                            qv::TFramePaletteStorageMode::fpsOverrideBackup);
    TProjectLayer* layer = add(TLayerType::ltSingleFrame);
    EXPECT_EQ(layer->getTransparentColor(), 9);
    // Frame 1 of the new layer is filled with the inherited transparent colour 9.
    EXPECT_EQ(pixel(layer, 1), 9);
    EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 1)->getRgbTableEntry(3).blue, 3);
    // An opaque reference gives its new layers colour 0 as transparent colour.
    base->setTransparentColor(-1);
    // With -1, the reference has no transparent colour, so the new layer gets 0.
    EXPECT_EQ(add(TLayerType::ltMultiFrame)->getTransparentColor(), 0);
    // A group layer gets no frame planes at all.
    EXPECT_FALSE(add(TLayerType::ltGroup)->hasFrames());
}

// A new layer copies its reference's tables frame by frame; it claims one
// table for all frames only when that holds, since a palette change spreads
// to every frame by that claim.
TEST_F(TProjectLayerStackTest, aNewLayerClaimsOneTableOnlyWhenItsFramesShareOne) {
    // Three frames, so that frame 2 can differ from frames 1 and 3.
    ASSERT_TRUE(stack.setFrameCount(3));
    TProjectLayer* base = stack.getLayer(0);
    // First round: all three frames get the same table; second round: frame 2 alone has red 7 in
    // entry 5.
    for (bool differ : {false, true}) {
        SCOPED_TRACE(differ ? "tables differ" : "one table");
        qv::TRGBTable8 table{};
        table[5] = {0, 8, 9, 0};
        for (int frame = 1; frame <= 3; ++frame) {
            table[5].red = differ && frame == 2 ? 7 : 0;
            base->getFramePlanes()
                ->getFrame(kColor, frame)
                ->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        }
        // The layer's claim is set from a scan, so it is true in the first round and false in the
        // second.
        base->setIndexedColorTablesEqual(base->scanIfIndexedColorTablesEqual());
        // The new layer copies from the active layer, so base is made active again before each
        // add.
        stack.setActiveLayer(base, true);
        TProjectLayer* layer = add(TLayerType::ltMultiFrame);
        EXPECT_EQ(layer->isIndexedColorTablesEqual(), !differ);
        // The plane's own equality flag follows the layer's claim, so a palette change on one
        // frame spreads only when the tables really match.
        EXPECT_EQ(layer->getFramePlanes()->getPlane(kColor)->isPalettesEqual(), !differ);
        EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 2)->getRgbTableEntry(5).red, differ ? 7 : 0);
    }
}

// Switching alpha on makes each layer's transparent colour white in its
// tables; layers that shared one table keep sharing it only when their
// transparent colours agree.
TEST_F(TProjectLayerStackTest, alphaOnKeepsTheAllLayersTableClaimOnlyWhereItHolds) {
    // A fresh project per round, so the alpha plane of the first round is not already there in the
    // second.
    for (bool sameTransparentColour : {true, false}) {
        SCOPED_TRACE(sameTransparentColour);
        TProject fresh;
        TProjectLayerStack& layers = fresh.getLayerStack();
        ASSERT_TRUE(layers.setFrameCount(2));
        TProjectLayer* second = layers.appendLayer(TLayerType::ltMultiFrame);
        ASSERT_NE(second, nullptr);
        qv::TRGBTable8 table{};
        // Entry i has red i and green 255 - i, so the entries for 3 and 5 differ and whitening
        // different indices leaves the two layers with different tables.
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        // kAllLayersId with frame -1 gives every frame of every layer this one table.
        layers.setColorPalette(TProjectLayerStack::kAllLayersId, -1, kColor, table,
                               qv::TFramePaletteStorageMode::fpsOverrideBackup);
        layers.getLayer(0)->setTransparentColor(3);
        second->setTransparentColor(sameTransparentColour ? 3 : 5);
        // The claim is set by hand before alpha goes on, to show that addAlphaPlane clears it when
        // the transparent colours differ.
        layers.setLayerColorPalettesEqual(true);
        ASSERT_TRUE(layers.addAlphaPlane(8));
        EXPECT_EQ(layers.isLayerColorPalettesEqual(), sameTransparentColour);
        // After the change the stored claim agrees with a fresh scan in both rounds.
        EXPECT_EQ(layers.isLayerColorPalettesEqual(), layers.scanIfLayerColorPalettesEqual());
    }
}

// Stack here: 0 default layer, 1 group, 2 member. With the flag on an open group, the new layer
// goes to the group's first position, directly below the group.
TEST_F(TProjectLayerStackTest, insertIntoAnOpenOrAClosedGroup) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    TProjectLayer* inGroup = stack.insertLayer(group, TLayerType::ltMultiFrame, true);
    EXPECT_EQ(stack.getLayerPosition(inGroup), 2);
    EXPECT_EQ(inGroup->getParentId(), group->getId());
    // Children come in stack order, so the inserted layer precedes the earlier member.
    EXPECT_EQ(group->getChildren(), (TLayerList{inGroup, member}));

    // Without the flag, or on a closed group: directly above with the group's parent.
    TProjectLayer* above = stack.insertLayer(group, TLayerType::ltMultiFrame, false);
    EXPECT_EQ(stack.getLayerPosition(above), 1);
    EXPECT_FALSE(above->hasParent());
    // inGroup is not a group, so the flag has no effect and sub goes directly above inGroup inside
    // the same group.
    TProjectLayer* sub = stack.insertLayer(inGroup, TLayerType::ltGroup, true); // not a group: above it
    EXPECT_EQ(sub->getParentId(), group->getId());
    EXPECT_EQ(stack.getLayerPosition(sub), stack.getLayerPosition(inGroup) - 1);
    // sub is a new group and open, so the flag puts nested inside it.
    TProjectLayer* nested = stack.insertLayer(sub, TLayerType::ltSingleFrame, true);
    EXPECT_EQ(nested->getParentId(), sub->getId());
    sub->setOpened(false);
    // A closed group is treated like a non-group: the new layer goes above it, with the closed
    // group's parent.
    TProjectLayer* beside = stack.insertLayer(sub, TLayerType::ltMultiFrame, true);
    EXPECT_EQ(beside->getParentId(), group->getId());
    EXPECT_EQ(stack.getLayerPosition(beside) + 1, stack.getLayerPosition(sub));
    // A layer of no stack puts the new one at the bottom.
    TProjectLayer stranger(nullptr, TLayerType::ltMultiFrame);
    TProjectLayer* atTheBottom = stack.insertLayer(&stranger, TLayerType::ltMultiFrame, true);
    EXPECT_EQ(stack.getLayerPosition(atTheBottom), stack.getCount() - 1);
    // None of these insertions leaves a parent that is not a group above its members.
    EXPECT_TRUE(stack.isGroupStructureValid());
}

// Stack before duplication: 0 default, 1 group, 2 source inside the group.
TEST_F(TProjectLayerStackTest, duplicateSitsAboveItsSourceWithANewId) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* source = add(TLayerType::ltMultiFrame, group);
    source->setOpacity(44);
    source->getFramePlanes()->getFrame(kColor, 1)->fill(6);
    source->setLocked(true);
    int32_t position = -1;
    TProjectLayer* copy = stack.duplicateLayer(source, position);
    ASSERT_NE(copy, nullptr);
    // The copy takes index 2 and the source moves down to 3.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(stack.getLayerPosition(source), 3);
    EXPECT_NE(copy->getId(), source->getId());
    EXPECT_EQ(copy->getParentId(), group->getId());
    EXPECT_EQ(copy->getOpacity(), 44);
    // Lock state is not copied, while opacity, parent and pixels are.
    EXPECT_FALSE(copy->isLocked());
    EXPECT_EQ(pixel(copy, 1), 6);
    copy->getFramePlanes()->getFrame(kColor, 1)->fill(1);
    // Filling the copy leaves the source's pixel at 6, so the frame planes were copied, not
    // shared.
    EXPECT_EQ(pixel(source, 1), 6); // a copy, not the same planes
    TProjectLayer stranger(nullptr, TLayerType::ltMultiFrame);
    // A layer of no stack gives null and sets the position to -1.
    EXPECT_EQ(stack.duplicateLayer(&stranger, position), nullptr);
    EXPECT_EQ(position, -1);
}

TEST_F(TProjectLayerStackTest, activeLayerChangesAreAnnouncedBeforeAndAfter) {
    std::vector<TProjectEventRecorder::TEntry> log;
    // Passed by reference to the recorder, which reads the active layer through it.
    TProjectLayerStack* watched = &stack;
    // The queue must exist before the handler can be added; it is freed before the log is checked.
    qv::createAppEventQueue();
    qv::getAppEventQueue()->addHandler(std::make_unique<TProjectEventRecorder>(log, watched));
    TProjectLayer* first = stack.getLayer(0);
    TProjectLayer* second = add(TLayerType::ltMultiFrame);
    std::vector<TProjectLayer*> called;
    stack.setOnActiveLayerChangedCallback([&](TProjectLayer* layer) { called.push_back(layer); });
    // Only this call changes the active layer; the repeat, the null layer and the foreign layer
    // change nothing.
    stack.setActiveLayer(second, true);
    stack.setActiveLayer(second, true); // already active: nothing
    stack.setActiveLayer(nullptr, true);
    TProjectLayer stranger(nullptr, TLayerType::ltMultiFrame);
    stack.setActiveLayer(&stranger, true);
    qv::freeAppEventQueue();
    // Exactly two entries: the three later calls post no active-layer elements.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].element, qv::TProjectEventElements::peBeforeActiveLayerChange);
    // The before-change entry still sees the old active layer, and the after-change entry the new
    // one.
    EXPECT_EQ(log[0].active, first);
    EXPECT_EQ(log[1].element, qv::TProjectEventElements::peActiveLayerChanged);
    EXPECT_EQ(log[1].active, second);
    // The callback runs once, only for the real change, with the new layer.
    EXPECT_EQ(called, (std::vector<TProjectLayer*>{second}));
    // Activating with true narrows the selection to the new active layer and moves the focus to
    // its index 1.
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, true}));
    EXPECT_EQ(stack.getSelection().getFocused(), 1);
}

// Stack: 0 default, 1 group, 2 member, 3 last; the group is closed first so that activation must
// open it.
TEST_F(TProjectLayerStackTest, activatingOpensTheGroupsAndKeepsOrResetsTheSelection) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    TProjectLayer* last = add(TLayerType::ltMultiFrame);
    group->setOpened(false);
    stack.selectAll();
    // With false the earlier select-all stays in place.
    stack.setActiveLayer(member, false);
    EXPECT_TRUE(group->isOpened());
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{true, true, true, true}));
    // With true the selection shrinks to the new active layer alone.
    stack.setActiveLayer(last, true);
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, false, false, true}));
    // An empty selection always takes the new active layer.
    stack.selectNone();
    EXPECT_EQ(stack.getActiveLayer(), last);
    // With an empty selection even false selects the new active layer, so only member's flag is
    // set.
    stack.setActiveLayer(member, false);
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, false, true, false}));
}

// Five layers; layer 2 is made active and then left out of a selection of 0 and 4.
TEST_F(TProjectLayerStackTest, aSelectionWithoutTheActiveLayerMovesItToTheNearestSelected) {
    for (int i = 0; i < 4; ++i)
        add(TLayerType::ltMultiFrame);
    stack.setActiveLayer(stack.getLayer(2), true);
    qv::TItemSelection& selection = stack.getSelection();
    selection.clear();
    selection.select(0, true);
    selection.select(4, true);
    // Layers 0 and 4 are both two steps away from the active layer 2; the one below wins.
    stack.storeSelectionStatesToLayers();
    EXPECT_EQ(stack.getActiveLayer(), stack.getLayer(4)); // below first
    selection.clear();
    selection.select(0, true);
    selection.select(1, true);
    // Active is now 4 and nothing below it is selected, so the nearest selected above, layer 1,
    // becomes active.
    stack.storeSelectionStatesToLayers();
    EXPECT_EQ(stack.getActiveLayer(), stack.getLayer(1)); // nothing below: the nearest above
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{true, true, false, false, false}));
}

// With two layers, selecting all sets two bits; inverting must not turn on the 254 bits past the
// last layer.
TEST_F(TProjectLayerStackTest, selectionBitsBeyondTheLastLayerAreNeverLeftSet) {
    add(TLayerType::ltMultiFrame);
    stack.selectAll();
    EXPECT_EQ(stack.getSelection().getNumSelected(), 2);
    stack.invertSelection();
    EXPECT_TRUE(stack.getSelection().isEmpty());
    // With nothing selected the selected layers are the active one.
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsSelected, {}, {}),
              (TLayerList{stack.getActiveLayer()}));
    stack.selectAll();
    // Removing one of two selected layers leaves one selected bit, not a stale bit past the end.
    ASSERT_TRUE(stack.removeLayer(stack.getLayer(1)));
    EXPECT_EQ(stack.getSelection().getNumSelected(), 1);
}

// Stack: 0 a, 1 b, 2 c, 3 d, with a active.
TEST_F(TProjectLayerStackTest, removeLayerActivatesTheLayerBelowElseAbove) {
    TProjectLayer* a = stack.getLayer(0);
    TProjectLayer* b = add(TLayerType::ltMultiFrame);
    TProjectLayer* c = add(TLayerType::ltSingleFrame);
    TProjectLayer* d = add(TLayerType::ltMultiFrame);
    stack.setActiveLayer(a, true);
    // Even though a was active, removal activates c, the layer that moves into b's old index 1.
    ASSERT_TRUE(stack.removeLayer(b)); // not the active one
    EXPECT_EQ(stack.getActiveLayer(), c);
    // d is at the bottom; with nothing below, the layer above it, c, stays active.
    ASSERT_TRUE(stack.removeLayer(d)); // the bottom layer
    EXPECT_EQ(stack.getActiveLayer(), c);
    stack.setActiveLayer(a, true);
    // c is the bottom layer again, so a above it becomes active and is selected.
    ASSERT_TRUE(stack.removeLayer(c));
    EXPECT_EQ(stack.getActiveLayer(), a);
    EXPECT_EQ(order(), (TLayerList{a}));
    EXPECT_TRUE(a->isSelected());
    // The last animation layer stays.
    EXPECT_FALSE(stack.removeLayer(a));
    TProjectLayer* image = add(TLayerType::ltSingleFrame);
    EXPECT_FALSE(stack.removeLayer(a));
    EXPECT_TRUE(stack.removeLayer(image));
    TProjectLayer stranger(nullptr, TLayerType::ltMultiFrame);
    // A foreign layer is refused and the count stays at 1.
    EXPECT_FALSE(stack.removeLayer(&stranger));
    EXPECT_EQ(stack.getCount(), 1);
}

// Stack: 0 a, 1 b, 2 c, with c active; c is single-frame.
TEST_F(TProjectLayerStackTest, setLayersDestroysTheLeftOutLayers) {
    TProjectLayer* a = stack.getLayer(0);
    TProjectLayer* b = add(TLayerType::ltMultiFrame);
    TProjectLayer* c = add(TLayerType::ltSingleFrame);
    stack.setActiveLayer(c, true);
    TProjectLayer stranger(nullptr, TLayerType::ltMultiFrame);
    // A list without a multi-frame layer is refused.
    EXPECT_FALSE(stack.setLayers({c}));                 // no animation layer would stay
    EXPECT_FALSE(stack.setLayers({&stranger}));         // nothing of this stack
    // The repeated b and the foreign layer are dropped, leaving b then a; c is left out.
    ASSERT_TRUE(stack.setLayers({b, a, b, &stranger})); // each once, only its own
    EXPECT_EQ(order(), (TLayerList{b, a}));
    // c was active and is gone, so the first layer of the new order, b, becomes active and alone
    // selected.
    EXPECT_EQ(stack.getActiveLayer(), b);
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{true, false}));
}

// Stack: 0 top, 1 group, 2 member, 3 image, 4 bottom; member and image belong to the group.
TEST_F(TProjectLayerStackTest, getLayersFiltersBySelectionTypeAndState) {
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    TProjectLayer* image = add(TLayerType::ltSingleFrame, group);
    TProjectLayer* bottom = add(TLayerType::ltMultiFrame);

    // The active group stands for the empty selection; the multi-frame filter drops the group
    // itself, so the result is empty.
    stack.setActiveLayer(group, true);
    stack.selectNone();
    EXPECT_TRUE(stack.getLayers(TFrameLayerSelection::flsSelected, {TLayerType::ltMultiFrame}, {}).empty());
    // Including members of selected groups brings member; image is single-frame and filtered out.
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsSelected, {TLayerType::ltMultiFrame},
                              {TFilterOption::foIncludeLayersOfSelectedGroups}),
              (TLayerList{member}));
    stack.setActiveLayer(bottom, true);
    stack.selectNone();
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsSelected, {TLayerType::ltMultiFrame}, {}),
              (TLayerList{bottom}));

    // Hiding the group hides its members too for both flsVisible and foVisible.
    group->setIsVisible(false);
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsVisible, {}, {}), (TLayerList{top, bottom}));
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsAll,
                              {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                              {TFilterOption::foVisible}),
              (TLayerList{top, bottom}));
    group->setIsVisible(true);
    // Locking the group counts its members as locked, so foNotLocked keeps only top and bottom.
    group->setLocked(true);
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsAll, {}, {TFilterOption::foNotLocked}),
              (TLayerList{top, bottom}));
    // The current layer is bottom, which is multi-frame, so the single-frame filter leaves
    // nothing.
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsCurrent, {TLayerType::ltSingleFrame}, {}),
              TLayerList{});
    EXPECT_EQ(stack.getLayers(TFrameLayerSelection::flsUndefined, {}, {}), TLayerList{});
    // Unknown ids keep their slot as null, so results line up with the ids asked for.
    EXPECT_EQ(stack.getLayers({image->getId(), "none", top->getId()}), (TLayerList{image, nullptr, top}));
    EXPECT_EQ(stack.getLayerCount(TFrameLayerSelection::flsAll, {TLayerType::ltGroup}, {}), 1);
    EXPECT_EQ(stack.getChildLayers(group), (TLayerList{member, image}));
    // From top, the next single-frame layer is image, past the group and member.
    EXPECT_EQ(stack.getNextLayerId(top->getId(), {TLayerType::ltSingleFrame}), image->getId());
    // Past the last layer the next id is an empty string, and before the first the previous id is
    // too.
    EXPECT_EQ(stack.getNextLayerId(bottom->getId(), {}), "");
    EXPECT_EQ(stack.getPreviousLayerId(group->getId()), top->getId());
    EXPECT_EQ(stack.getPreviousLayerId(top->getId()), "");
    EXPECT_EQ(stack.getNextLayer(image), bottom);
    EXPECT_EQ(stack.getPreviousLayer(top), nullptr);
}

// Stack: 0 top, 1 group, 2 member (single-frame, inside the group).
TEST_F(TProjectLayerStackTest, activeLayerWithFramesLooksIntoTheGroupFirst) {
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltSingleFrame, group);
    stack.setActiveLayer(group, true);
    // A group has no frames, so the first layer with frames inside it is returned.
    EXPECT_EQ(stack.getActiveLayerWithFrames(), member);
    TProjectLayer* empty = add(TLayerType::ltGroup);
    stack.setActiveLayer(empty, true);
    // The empty group sits at index 3 with nothing below it, so the nearest layer with frames
    // above, member at 2, is returned.
    EXPECT_EQ(stack.getActiveLayerWithFrames(), member); // nothing below: the nearest above
    stack.setActiveLayer(top, true);
    EXPECT_EQ(stack.getActiveLayerWithFrames(), top);
}

// Layers: 0 animation (opaque), 1 image (single-frame), 2 keyed (transparent colour 12); each
// fills frame 1 with 77.
TEST_F(TProjectLayerStackTest, insertFrameClearsAnimationLayersAndKeepsImages) {
    TProjectLayer* animation = stack.getLayer(0);
    animation->setTransparentColor(-1);
    TProjectLayer* image = add(TLayerType::ltSingleFrame);
    TProjectLayer* keyed = add(TLayerType::ltMultiFrame);
    keyed->setTransparentColor(12);
    for (TProjectLayer* layer : {animation, image, keyed})
        layer->getFramePlanes()->getFrame(kColor, 1)->fill(77);
    // Inserting at 2 with one frame appends after the end; the image layer's new frame repeats its
    // picture.
    ASSERT_TRUE(stack.insertFrame(2, false));
    EXPECT_EQ(stack.getFrameCount(), 2);
    EXPECT_EQ(pixel(animation, 2), 0); // an opaque layer clears with 0
    EXPECT_EQ(pixel(keyed, 2), 12);
    EXPECT_EQ(pixel(image, 2), 77);
    EXPECT_EQ(pixel(image, 1), 77);
    // Inserting at 1 moves the old frames down: keyed becomes 12, 77, 12.
    ASSERT_TRUE(stack.insertFrame(1, false));
    EXPECT_EQ(pixel(keyed, 1), 12);
    EXPECT_EQ(pixel(keyed, 2), 77);
    // With true the new frame 3 holds 77, the content of frame 2 before it, rather than the
    // transparent colour.
    ASSERT_TRUE(stack.insertFrame(3, true));
    EXPECT_EQ(pixel(keyed, 3), 77);
    EXPECT_EQ(stack.getFrameCount(), 4);
    EXPECT_EQ(image->getFramePlanes()->getFrameCount(), 4);
    // With four frames, valid positions are 1 to 5; 0 and 6 are refused.
    EXPECT_FALSE(stack.insertFrame(0, false));
    EXPECT_FALSE(stack.insertFrame(6, false));
    // Two frames at position 5 append after the end, giving six.
    ASSERT_TRUE(stack.insertFrames(5, 2, false));
    EXPECT_EQ(stack.getFrameCount(), 6);
    // Removing three frames from frame 2 drops frames 2 to 4, leaving three; keyed's frame 1 and
    // image's picture are untouched.
    stack.removeFrames(2, 3);
    EXPECT_EQ(stack.getFrameCount(), 3);
    EXPECT_EQ(pixel(keyed, 1), 12);
    EXPECT_EQ(pixel(image, 3), 77);
}

// Five layers, four with frames; the group is skipped when filling frame 1 with 5.
TEST(TProjectLayerStackFailure, insertFrameIsTakenBackWhenTheThirdLayerFails) {
    TProject project;
    TFailingLayerStack stack(&project);
    stack.appendLayer(TLayerType::ltSingleFrame);
    stack.appendLayer(TLayerType::ltGroup);
    stack.appendLayer(TLayerType::ltMultiFrame);
    stack.appendLayer(TLayerType::ltMultiFrame);
    for (const auto& layer : stack.getLayers()) {
        if (layer->hasFrames()) layer->getFramePlanes()->getFrame(kColor, 1)->fill(5);
    }
    // The third layer call fails, after two layers already got their new frame.
    stack.failAt(3);
    EXPECT_FALSE(stack.insertFrame(1, false));
    // The call stops at the failing layer; the two earlier layers lose their new frame again and
    // keep their pixels.
    EXPECT_EQ(stack.calls, 3);
    EXPECT_EQ(stack.getFrameCount(), 1);
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 1) << layer->getCaption();
        EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 1)->getPixel(0, 0), 5) << layer->getCaption();
    }
    // insertFrames takes back the frames of its earlier rounds too.
    stack.failAt(6);
    EXPECT_FALSE(stack.insertFrames(2, 3, false));
    EXPECT_EQ(stack.getFrameCount(), 1);
    EXPECT_EQ(stack.getLayer(0)->getFramePlanes()->getFrameCount(), 1);
    // With failAt(0) the same insertFrames succeeds and adds three frames to the single one.
    stack.failAt(0);
    EXPECT_TRUE(stack.insertFrames(2, 3, false));
    EXPECT_EQ(stack.getFrameCount(), 4);
}

// Two opaque layers at 6x4 with two frames; entry 0 of each table is black and pixel (5,0) is 3,
// so a turn, a crop or whitening would show.
TEST(TProjectLayerStackFailure, sizeFrameCountAlphaAndTurnsChangeAllLayersOrNone) {
    TProject project;
    TFailingLayerStack stack(&project);
    stack.appendLayer(TLayerType::ltMultiFrame);
    stack.appendLayer(TLayerType::ltSingleFrame);
    ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColor}, 6, 4, 2));
    qv::TRGBTable8 table{};
    table.fill({255, 255, 255, 0});
    table[0] = {0, 0, 0, 0};
    for (const auto& layer : stack.getLayers()) {
        layer->setTransparentColor(-1);
        layer->getFramePlanes()->getFrame(kColor, 1)->setPalette(
            table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        layer->getFramePlanes()->getFrame(kColor, 1)->fill(8);
        layer->getFramePlanes()->getFrame(kColor, 1)->setPixel(5, 0, 3);
    }
    // Checks that nothing moved: size, frame count, planes, transparent colour, the marked pixel
    // and the black table entry.
    const auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(stack.getWidth(), 6) << what;
        EXPECT_EQ(stack.getHeight(), 4) << what;
        EXPECT_EQ(stack.getFrameCount(), 2) << what;
        EXPECT_EQ(stack.getEnabledPlanes(), TPlaneTypeSet{kColor}) << what;
        for (const auto& layer : stack.getLayers()) {
            const qv::TFramePlanes& planes = *layer->getFramePlanes();
            EXPECT_EQ(planes.getWidth(), 6) << what;
            EXPECT_EQ(planes.getHeight(), 4) << what;
            EXPECT_EQ(planes.getFrameCount(), 2) << what;
            EXPECT_FALSE(planes.contains(kAlpha)) << what;
            EXPECT_EQ(layer->getTransparentColor(), -1) << what;
            EXPECT_EQ(planes.getFrame(kColor, 1)->getPixel(5, 0), 3) << what;
            // addAlphaPlane gives opaque layers colour 0 and whitens it, so a black entry 0 means
            // the whitening was taken back.
            EXPECT_EQ(planes.getFrame(kColor, 1)->getRgbTableEntry(0).red, 0) << what; // not made white
        }
    };
    stack.failAt(3);
    EXPECT_FALSE(stack.addAlphaPlane(8));
    expectUnchanged("alpha");
    stack.failAt(3);
    EXPECT_FALSE(stack.rotate(qv::TRotationMode::rm90));
    expectUnchanged("rotate");
    stack.failAt(2);
    EXPECT_FALSE(stack.crop(qv::TRectangle::fromValues(1, 1, 2, 2)));
    expectUnchanged("crop");
    stack.failAt(3);
    EXPECT_FALSE(stack.setFrameCount(5));
    expectUnchanged("frame count");
    stack.failAt(3);
    EXPECT_FALSE(stack.setDimensions(TPlaneTypeSet{kColor, kAlpha}, 9, 9, 3));
    expectUnchanged("size");
    // The merge bitmap keeps the old width too, so a failed size change leaves it matching the
    // layers.
    EXPECT_EQ(stack.getMergeBitmap().getWidth(), 6);
    for (const auto& layer : stack.getLayers()) {
        EXPECT_EQ(layer->getFramePlanes()->getWidth(), 6);
        EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 2);
        EXPECT_FALSE(layer->getFramePlanes()->contains(kAlpha));
    }
}

// New frames of an animation layer are filled with its transparent colour 4; an image layer
// repeats its picture in every frame.
TEST_F(TProjectLayerStackTest, setFrameCountClearsNewAnimationFramesAndKeepsImages) {
    TProjectLayer* animation = stack.getLayer(0);
    animation->setTransparentColor(4);
    TProjectLayer* image = add(TLayerType::ltSingleFrame);
    animation->getFramePlanes()->getFrame(kColor, 1)->fill(50);
    image->getFramePlanes()->getFrame(kColor, 1)->fill(60);
    ASSERT_TRUE(stack.setFrameCount(3));
    EXPECT_EQ(stack.getFrameCount(), 3);
    EXPECT_EQ(pixel(animation, 1), 50);
    EXPECT_EQ(pixel(animation, 3), 4);
    EXPECT_EQ(pixel(image, 1), 60);
    EXPECT_EQ(pixel(image, 3), 60);
    // Shrinking to one frame also shrinks the image layer; a negative count is refused.
    ASSERT_TRUE(stack.setFrameCount(1));
    EXPECT_EQ(image->getFramePlanes()->getFrameCount(), 1);
    EXPECT_FALSE(stack.setFrameCount(-1));
}

// Without an alpha plane, asking for alpha-only gives colour-and-alpha, and both planes become
// editable.
TEST_F(TProjectLayerStackTest, alphaPlaneComesAndGoesWithTheEditMode) {
    stack.setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    EXPECT_EQ(stack.getPlaneEditMode(), TPlaneEditMode::pemColorAndAlpha);
    EXPECT_EQ(stack.getEditablePlanes(), (TPlaneTypeSet{kColor, kAlpha}));
    TProjectLayer* layer = stack.getLayer(0);
    layer->setTransparentColor(-1);
    layer->getFramePlanes()->getFrame(kColor, 1)->fill(1);
    // keyed is filled with its transparent colour 7 except pixel (1,1), which is 2.
    TProjectLayer* keyed = add(TLayerType::ltMultiFrame);
    keyed->setTransparentColor(7);
    keyed->getFramePlanes()->getFrame(kColor, 1)->fill(7);
    keyed->getFramePlanes()->getFrame(kColor, 1)->setPixel(1, 1, 2);
    // Alpha comes on: the opaque layer gets transparent colour 0, and keyed's alpha is 0 where the
    // colour is 7 and 255 at (1,1).
    ASSERT_TRUE(stack.addAlphaPlane(8));
    EXPECT_TRUE(project.isAlphaEnabled());
    EXPECT_EQ(stack.getPlaneEditMode(), TPlaneEditMode::pemColorAndAlpha);
    EXPECT_EQ(layer->getTransparentColor(), 0);
    EXPECT_EQ(keyed->getFramePlanes()->getFrame(kAlpha, 1)->getPixel(0, 0), 0);
    EXPECT_EQ(pixel(keyed, 1, kAlpha), 255);
    // With the alpha plane present, alpha-only is kept and alpha is the main edit plane.
    stack.setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    EXPECT_EQ(stack.getMainEditPlane(), kAlpha);
    EXPECT_EQ(stack.getEditablePlanes(), TPlaneTypeSet{kAlpha});
    // A second add leaves the edit mode and the existing alpha values as they are.
    ASSERT_TRUE(stack.addAlphaPlane(8)); // already there: the alpha pixels stay
    EXPECT_EQ(stack.getPlaneEditMode(), TPlaneEditMode::pemAlphaOnly);
    // Pixel (2,2) becomes fully transparent in alpha while its colour is 9.
    keyed->getFramePlanes()->getFrame(kAlpha, 1)->setPixel(2, 2, 0);
    keyed->getFramePlanes()->getFrame(kColor, 1)->setPixel(2, 2, 9);
    stack.autoConfigureBackgroundAndTransparency();
    EXPECT_EQ(keyed->getTransparentColor(), 7);
    // Removing alpha writes the transparent colour 7 into pixels whose alpha is 0, so (2,2)
    // becomes 7, while (1,1) keeps 2.
    stack.removeAlphaPlane();
    EXPECT_FALSE(project.isAlphaEnabled());
    EXPECT_EQ(stack.getPlaneEditMode(), TPlaneEditMode::pemColorOnly);
    EXPECT_FALSE(keyed->getFramePlanes()->contains(kAlpha));
    EXPECT_EQ(keyed->getTransparentColor(), 7);
    EXPECT_EQ(keyed->getFramePlanes()->getFrame(kColor, 1)->getPixel(2, 2), 7);
    EXPECT_EQ(pixel(keyed, 1), 2);
    // This layer has no pixel with zero alpha, so it goes back to having no transparent colour.
    EXPECT_EQ(layer->getTransparentColor(), -1); // no pixel without alpha
    stack.removeAlphaPlane();                    // nothing to remove: the colours stay
    EXPECT_EQ(keyed->getTransparentColor(), 7);
}

// Stack set to 5x3 with one frame; an image layer and a group are added.
TEST_F(TProjectLayerStackTest, quarterTurnsSwapTheSize) {
    ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColor}, 5, 3, 1));
    TProjectLayer* image = add(TLayerType::ltSingleFrame);
    add(TLayerType::ltGroup);
    image->getFramePlanes()->getFrame(kColor, 1)->setPixel(4, 0, 9);
    // A half turn maps (4,0) to (5-1-4, 3-1-0) = (0,2) and keeps the size.
    ASSERT_TRUE(stack.rotate(qv::TRotationMode::rm180));
    EXPECT_EQ(stack.getWidth(), 5);
    EXPECT_EQ(stack.getHeight(), 3);
    EXPECT_EQ(image->getFramePlanes()->getFrame(kColor, 1)->getPixel(0, 2), 9);
    // A quarter turn swaps the size to 3x5 for the stack, the merge bitmap and each layer with
    // frames.
    ASSERT_TRUE(stack.rotate(qv::TRotationMode::rm90));
    EXPECT_EQ(stack.getWidth(), 3);
    EXPECT_EQ(stack.getHeight(), 5);
    EXPECT_EQ(stack.getMergeBitmap().getWidth(), 3);
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        EXPECT_EQ(layer->getFramePlanes()->getWidth(), 3);
        EXPECT_EQ(layer->getFramePlanes()->getHeight(), 5);
        EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 1)->getWidth(), 3);
    }
    // Cropping to a 2x3 rectangle at (1,1) sets every size to 2x3.
    ASSERT_TRUE(stack.crop(qv::TRectangle::fromValues(1, 1, 2, 3)));
    EXPECT_EQ(stack.getWidth(), 2);
    EXPECT_EQ(stack.getHeight(), 3);
    EXPECT_EQ(image->getFramePlanes()->getWidth(), 2);
    // A crop of width 0 returns true and leaves the size at 2.
    EXPECT_TRUE(stack.crop(qv::TRectangle::fromValues(1, 1, 0, 3))); // nothing to crop to
    EXPECT_EQ(stack.getWidth(), 2);
    stack.flip(qv::TFlipMode::fmHorizontal);
    EXPECT_EQ(stack.getWidth(), 2);
}

// Stack: 0 top, transparent colour 3 and filled with 3 except (2,2) = 4; 1 opaque, with no
// transparent colour.
TEST_F(TProjectLayerStackTest, firstNonTransparentLayerAtAPoint) {
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* opaque = add(TLayerType::ltMultiFrame);
    top->setTransparentColor(3);
    top->getFramePlanes()->getFrame(kColor, 1)->fill(3);
    top->getFramePlanes()->getFrame(kColor, 1)->setPixel(2, 2, 4);
    opaque->setTransparentColor(-1);
    // At (0,0) top is transparent, so the search goes down to opaque.
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, 0, 0, nullptr), opaque);
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, 2, 2, nullptr), top);
    // Passing opaque as the last argument gives opaque at (2,2), although top is non-transparent
    // there.
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, 2, 2, opaque), opaque);
    // Frame 2 does not exist, and x = 16 and x = -1 lie outside the 16-wide stack; each gives
    // null.
    EXPECT_EQ(stack.getFirstNonTransparentLayer(2, 2, 2, nullptr), nullptr); // no such frame
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, 16, 0, nullptr), nullptr);
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, -1, 0, nullptr), nullptr);
    // An invisible layer is skipped, so with top transparent at (0,0) no layer is found.
    opaque->setIsVisible(false);
    EXPECT_EQ(stack.getFirstNonTransparentLayer(1, 0, 0, nullptr), nullptr);
}

TEST_F(TProjectLayerStackTest, soloShowsOneLayerWithItsGroupsAndRestoresTheRest) {
    // 0 top, 1 G, 2 sibling(G), 3 S(G, a group), 4 inner(S), 5 bottom
    TProjectLayer* top = stack.getLayer(0);
    // g, solo and hiddenInner start hidden, to show that solo forces the path of groups visible
    // but not hidden members.
    TProjectLayer* g = add(TLayerType::ltGroup);
    TProjectLayer* sibling = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* solo = add(TLayerType::ltGroup, g);
    TProjectLayer* inner = add(TLayerType::ltMultiFrame, solo);
    TProjectLayer* hiddenInner = add(TLayerType::ltMultiFrame, solo);
    TProjectLayer* bottom = add(TLayerType::ltMultiFrame);
    g->setIsVisible(false);
    solo->setIsVisible(false);
    hiddenInner->setIsVisible(false);
    // Solo shows solo and its enclosing group g, hides every layer outside that path, and leaves
    // members of solo with their own flag.
    stack.enableSoloMode(solo->getId());
    EXPECT_TRUE(stack.isSoloModeEnabled(solo->getId()));
    EXPECT_TRUE(g->isVisible());
    EXPECT_TRUE(solo->isVisible());
    EXPECT_TRUE(inner->isVisible());
    EXPECT_FALSE(hiddenInner->isVisible()); // members keep their own flag
    EXPECT_FALSE(sibling->isVisible());
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(bottom->isVisible());
    // Had the second call stored the solo state, the restore would keep the other layers hidden.
    stack.enableSoloMode(solo->getId()); // a second time keeps the first memory
    stack.restoreSoloModeLayers(solo->getId());
    EXPECT_FALSE(stack.isSoloModeEnabled(solo->getId()));
    std::vector<bool> visible;
    for (const auto& layer : stack.getLayers())
        visible.push_back(layer->isVisible());
    // The restore brings back the states from before the first enable, including the hidden g,
    // solo and hiddenInner.
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true, false, true, false, true}));
    // An unknown id enables nothing.
    stack.enableSoloMode("{unknown}");
    EXPECT_FALSE(stack.isSoloModeEnabled("{unknown}"));
    stack.enableSoloMode(bottom->getId());
    // Emptying the store forgets bottom's saved states, so the restore leaves top hidden.
    stack.emptySoloModeLayerStore();
    stack.restoreSoloModeLayers(bottom->getId()); // forgotten: nothing happens
    EXPECT_FALSE(top->isVisible());
}

// Stack: 0 top, 1 group (hidden, closed, locked), 2 member, 3 other; other is active and alone
// selected.
TEST_F(TProjectLayerStackTest, visibilityAndLockOfTheSelectionReachTheGroups) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    TProjectLayer* other = add(TLayerType::ltMultiFrame);
    group->setIsVisible(false);
    group->setOpened(false);
    group->setLocked(true);
    stack.setActiveLayer(other, true);
    // member is outside the selection, so only member is shown, and its group becomes visible and
    // open too.
    stack.setSelectedVisible(true, member); // not selected: the target alone
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(group->isOpened());
    // Unlocking member also unlocks its group.
    stack.lockSelected(false, member);
    EXPECT_FALSE(group->isLocked());
    stack.selectAll();
    stack.lockSelected(true, member);
    EXPECT_TRUE(stack.isAllLayersLocked());
    // With a null target no layer is hidden, as the later selectVisible selects all four.
    stack.setSelectedVisible(false, nullptr);
    EXPECT_TRUE(member->isVisible());
    // Every layer is selected, so the top layer gets onion skin as well.
    stack.enableOnionSkinForSelected(true, other);
    EXPECT_TRUE(stack.getLayer(0)->enableOnionSkin);
    stack.selectVisible();
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{true, true, true, true}));
    stack.getLayer(0)->setLocked(false);
    // After top is unlocked, selecting locked layers picks indices 1 to 3.
    stack.selectLocked();
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, true, true, true}));
    EXPECT_TRUE(stack.isLayerEffectivelyLocked(member->getId()));
    // An unknown id counts as not locked.
    EXPECT_FALSE(stack.isLayerEffectivelyLocked("{none}"));
}

// With two layers, going to the next layer moves the active layer down and narrows the selection
// to it; past the bottom it wraps to the top, and going back from the top wraps to the bottom.
TEST_F(TProjectLayerStackTest, gotoNextAndPreviousWrapAround) {
    TProjectLayer* a = stack.getLayer(0);
    TProjectLayer* b = add(TLayerType::ltMultiFrame);
    stack.selectAll();
    stack.gotoNextLayer();
    EXPECT_EQ(stack.getActiveLayer(), b);
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, true}));
    stack.gotoNextLayer();
    EXPECT_EQ(stack.getActiveLayer(), a);
    stack.gotoPreviousLayer();
    EXPECT_EQ(stack.getActiveLayer(), b);
}

// Frame 1 gets an all-white table; frame 2 gets the same table except a black entry 4.
TEST_F(TProjectLayerStackTest, colourTableQueries) {
    ASSERT_TRUE(stack.setFrameCount(2));
    TProjectLayer* layer = stack.getLayer(0);
    qv::TRGBTable8 white{};
    white.fill({255, 255, 255, 0});
    qv::TRGBTable8 other = white;
    other[4] = {0, 0, 0, 0};
    layer->getFramePlanes()->getFrame(kColor, 1)->setPalette(white,
                                                             qv::TFramePaletteStorageMode::fpsOverrideBackup);
    layer->getFramePlanes()->getFrame(kColor, 2)->setPalette(other,
                                                             qv::TFramePaletteStorageMode::fpsOverrideBackup);
    layer->setIndexedColorTablesEqual(true);
    // With the equality claim set, frame 1's table answers for every frame, so entry 4 counts as
    // white.
    EXPECT_TRUE(stack.isColorIndexWhiteOnActiveLayer(4)); // frame 1 speaks for all
    layer->setIndexedColorTablesEqual(false);
    // Without the claim, frame 2's black entry 4 decides; entry 5 is white in both frames.
    EXPECT_FALSE(stack.isColorIndexWhiteOnActiveLayer(4));
    EXPECT_TRUE(stack.isColorIndexWhiteOnActiveLayer(5));
    // 256 is past the last table index 255 and counts as not white.
    EXPECT_FALSE(stack.isColorIndexWhiteOnActiveLayer(256));
    EXPECT_FALSE(stack.scanIfLayerColorPalettesEqual());
    layer->getFramePlanes()->getFrame(kColor, 2)->setPalette(white,
                                                             qv::TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_TRUE(stack.scanIfLayerColorPalettesEqual());
    // Giving frame 2 the other table makes the scan find different tables again.
    stack.setColorPalette("", 2, kColor, other, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_FALSE(stack.scanIfLayerColorPalettesEqual());
    // The all-layers id with frame -1 writes the white table everywhere, so the scan matches.
    stack.setColorPalette(TProjectLayerStack::kAllLayersId, -1, kColor, white,
                          qv::TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_TRUE(stack.scanIfLayerColorPalettesEqual());
    // There is no frame 7, so nothing changes and the scan still matches.
    stack.setColorPalette("", 7, kColor, other,
                          qv::TFramePaletteStorageMode::fpsOverrideBackup); // no frame 7
    EXPECT_TRUE(stack.scanIfLayerColorPalettesEqual());
    // With a group active, index 4 counts as white.
    stack.setActiveLayer(add(TLayerType::ltGroup), true);
    EXPECT_TRUE(stack.isColorIndexWhiteOnActiveLayer(4));
}

// Stack: 0 top, 1 group, 2 member; the group takes no part in the equality check.
TEST_F(TProjectLayerStackTest, transparentColourQueries) {
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    top->setTransparentColor(3);
    member->setTransparentColor(3);
    EXPECT_TRUE(stack.isLayerTransparentColorsEqual(TFrameLayerSelection::flsAll));
    member->setTransparentColor(8);
    EXPECT_FALSE(stack.isLayerTransparentColorsEqual(TFrameLayerSelection::flsAll));
    // member is the lowest layer, so its 8 is returned for all layers.
    EXPECT_EQ(stack.getLowestLayerTransparentColorIndex(TFrameLayerSelection::flsAll), 8);
    stack.setActiveLayer(group, true);
    // The selected group stands for its member, giving 8 as well; flsUndefined gives -1.
    EXPECT_EQ(stack.getLowestLayerTransparentColorIndex(TFrameLayerSelection::flsSelected), 8);
    EXPECT_EQ(stack.getLowestLayerTransparentColorIndex(TFrameLayerSelection::flsUndefined), -1);
    // top takes 5, while the group keeps -1.
    stack.setTransparentColor(5);
    EXPECT_EQ(top->getTransparentColor(), 5);
    EXPECT_EQ(group->getTransparentColor(), -1);
    EXPECT_TRUE(stack.hasOpaqueLayer()); // the group counts as one
    top->getFramePlanes()->getFrame(kColor, 1)->fill(5);
    top->getFramePlanes()->getFrame(kColor, 1)->setPixel(3, 4, 1);
    member->getFramePlanes()->getFrame(kColor, 1)->fill(5);
    // The 1x1 result at (3,4) shows that member's fill of 5 counts as transparent, and only top's
    // pixel 1 is opaque.
    EXPECT_EQ(stack.findMinOpaqueArea(TFrameLayerSelection::flsAll, {}),
              qv::TRectangle::fromValues(3, 4, 1, 1));
    EXPECT_TRUE(TProjectLayerStack::haveAllLayersFullOpacity({top, member}));
    // An opacity of 99 is not full, and the blend mode "screen" counts as one to flatten.
    member->setOpacity(99);
    EXPECT_FALSE(TProjectLayerStack::haveAllLayersFullOpacity({top, member}));
    EXPECT_FALSE(TProjectLayerStack::haveBlendModesToFlatten({top, member}));
    member->setBlendModeId("screen");
    EXPECT_TRUE(TProjectLayerStack::haveBlendModesToFlatten({top, member}));
}

TEST_F(TProjectLayerStackTest, effectQuestionsAskTheVisibleLayers) {
    TProjectLayer* layer = stack.getLayer(0);
    qv::TLayerEffectStack& effects = *layer->getEffectStack();
    // A stroke renderer is added to the layer's effect stack but starts disabled.
    qv::TLayerEffectRenderer* stroke = effects.addEffectRenderer("strokeEffectRenderer", &project, layer);
    EXPECT_FALSE(stack.hasEffectsToBeRendered());
    stroke->setEnabled(true);
    EXPECT_FALSE(stack.hasEffectsToBeRendered()); // the stack's switch is off
    effects.setEnableEffects(true);
    EXPECT_TRUE(stack.hasEffectsToBeRendered());
    // An invisible layer's effects are not counted.
    layer->setIsVisible(false);
    EXPECT_FALSE(stack.hasEffectsToBeRendered());
    const qv::TRectangle area = qv::TRectangle::fromValues(1, 2, 3, 4);
    // After hiding the layer, the area comes back unchanged and loading reports nothing left to
    // do.
    EXPECT_EQ(stack.getEnlargedEffectRenderArea(area), area);
    EXPECT_TRUE(stack.isAllLayerProjectsLoaded());
    EXPECT_TRUE(stack.updateLoadedLayerProjects());
}

TEST_F(TProjectLayerStackTest, renderingHooksReachEveryOverlayInOrder) {
    // Overlays are looked up by the ids listed in newStackDefaults; the lookup is case-sensitive.
    qv::TProjectOverlay* preview = stack.getOverlays().find("brushPreview");
    qv::TProjectOverlay* floating = stack.getOverlays().find("projectFloatingSelection");
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(stack.getOverlays().find("BrushPreview"), nullptr);
    // floating gets a pending area and a change by being made visible.
    floating->addPendingRenderArea(qv::TRectangle::fromValues(1, 1, 2, 2));
    floating->setVisible(true);
    preview->addPendingRenderArea(qv::TRectangle::fromValues(5, 5, 1, 1)); // unchanged: not collected
    // Of the two pending areas, only the changed overlay's area is collected.
    stack.prepareRendering();
    qv::TRectangleList areas;
    stack.collectAreasToRender(areas);
    ASSERT_EQ(areas.getCount(), 1);
    EXPECT_EQ(areas.get(0), qv::TRectangle::fromValues(1, 1, 2, 2));
    // Finalising clears the change flag, moves pending areas into the previous areas, and drops
    // unchanged overlays' pending areas too.
    stack.finalizeRendering();
    EXPECT_FALSE(floating->getHasChanged());
    EXPECT_TRUE(floating->getPendingRenderAreas().isEmpty());
    EXPECT_EQ(floating->getPreviousRenderAreas().getCount(), 1);
    EXPECT_TRUE(preview->getPendingRenderAreas().isEmpty());
    // The next change draws the old place again.
    floating->setVisible(false);
    qv::TRectangleList next;
    stack.collectAreasToRender(next);
    EXPECT_EQ(next.getCount(), 1);
}

// 255 layers are added to the default one; every third is a group.
TEST_F(TProjectLayerStackTest, theStackHoldsAtMost256Layers) {
    for (int i = 1; i < 256; ++i)
        ASSERT_NE(add(i % 3 == 0 ? TLayerType::ltGroup : TLayerType::ltMultiFrame), nullptr) << i;
    EXPECT_EQ(stack.getCount(), 256);
    // The 256th layer was added when 255 layers existed, and 255 is divisible by 3, so it is
    // "Group 256".
    EXPECT_EQ(stack.getLayer(255)->getCaption(), "Group 256");
    // At 256 layers, appending, inserting and duplicating all give null and leave the count at
    // 256.
    EXPECT_EQ(stack.appendLayer(TLayerType::ltMultiFrame), nullptr);
    EXPECT_EQ(stack.insertLayer(stack.getLayer(0), TLayerType::ltGroup, true), nullptr);
    int32_t position = 0;
    EXPECT_EQ(stack.duplicateLayer(stack.getLayer(3), position), nullptr);
    EXPECT_EQ(stack.getCount(), 256);
    stack.selectAll();
    EXPECT_EQ(stack.getSelection().getNumSelected(), 256);
    // Index 256 is past the last layer and throws std::out_of_range.
    EXPECT_THROW(stack.getLayer(256), std::out_of_range);
}

TEST_F(TProjectLayerStackTest, repairMakesParentsGroupsBreaksCyclesAndGathersMembers) {
    // Read from outside: 0 top, 1 a(G), 2 x, 3 G, 4 b(G), 5 c(x: not a group), 6 p(q), 7 q(p)
    TProjectLayer* top = stack.getLayer(0);
    // a is given parent g, although a sits above g; c's parent x is not a group; p and q are each
    // other's parent.
    TProjectLayer* a = add(TLayerType::ltMultiFrame);
    TProjectLayer* x = add(TLayerType::ltMultiFrame);
    TProjectLayer* g = add(TLayerType::ltGroup);
    TProjectLayer* b = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* c = add(TLayerType::ltMultiFrame, x);
    TProjectLayer* p = add(TLayerType::ltGroup);
    TProjectLayer* q = add(TLayerType::ltGroup);
    a->setParentId(g->getId());
    p->setParentId(q->getId());
    q->setParentId(p->getId());
    stack.setActiveLayer(b, true);
    EXPECT_FALSE(stack.isGroupStructureValid());
    // Repair clears c's parent, moves a below g with its group, breaks the cycle by clearing q's
    // parent and moves q above p.
    stack.repairGroupStructure();
    EXPECT_TRUE(stack.isGroupStructureValid());
    EXPECT_FALSE(c->hasParent());
    EXPECT_EQ(order(), (TLayerList{top, x, g, a, b, c, q, p}));
    EXPECT_FALSE(q->hasParent());
    EXPECT_EQ(p->getParentId(), q->getId());
    // The active layer survives the repair and stays the only selected one, now at index 4.
    EXPECT_EQ(stack.getActiveLayer(), b);
    EXPECT_EQ(selectedFlags(), (std::vector<bool>{false, false, false, false, true, false, false, false}));
    // Layers that share an id, or have none, get ids of their own.
    const std::string shared = a->getId();
    // The bottom layer shares a's id and top loses its id.
    bottomOf(stack)->setId(shared);
    top->setId("");
    EXPECT_FALSE(stack.isGroupStructureValid());
    stack.repairGroupStructure();
    EXPECT_TRUE(stack.isGroupStructureValid());
    // a, earlier in the stack, keeps the shared id; the bottom layer gets a new one, and top gets
    // one of its own.
    EXPECT_EQ(a->getId(), shared);
    EXPECT_NE(bottomOf(stack)->getId(), shared);
    EXPECT_FALSE(top->getId().empty());
    // A valid stack stays as it is.
    const TLayerList before = order();
    // On a valid stack, repair changes nothing in the order.
    stack.repairGroupStructure();
    EXPECT_EQ(order(), before);
}

} // namespace qvtest_project_layer_stack

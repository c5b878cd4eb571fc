/*
 * Tests for the layer structure undo operations: snapshot-based structure changes, adding layers
 * and groups, duplicating, pasting into new layers, and the events each operation sends. The
 * fixture builds an eight-layer stack with a group nested inside a group on top of the base
 * fixture's project. Most tests capture the whole stack with stackState before an operation and
 * after it, append the operation to the history, then undo and redo and compare full states. undo
 * and redo go through the history with a fresh UI connector each time. The fixture registers the
 * floating selection part for the test and restores the previous factories afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiAddLayerOperation.h"
#include "document/history/layers/hiDuplicateLayersOperation.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/history/layers/hiPasteToNewLayersOperation.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFrameClipboard.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "tilemap/hiTileMapLayerOperation.h"

using qv::TAddLayerOperation;
using qv::TDuplicateLayersOperation;
using qv::TLayerStructureChangeOperation;
using qv::TProjectLayer;
using TLayerType = qv::TProjectLayer::TLayerType;
using TLayerList = std::vector<TProjectLayer*>;

namespace {

// 0 top, 1 second, 2 g, 3 a (g), 4 h (g), 5 b (h), 6 c (g), 7 bottom.
class TLayerStructureTest : public qvtest::TUndoOperationTest {
protected:
    // The factories are saved before anything is registered, so TearDown can put back exactly the
    // set the test started with; top and second are the first two layers the base fixture's
    // project already holds, and every add appends below them, giving the positions in the comment
    // above the class.
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        top = stack().getLayer(0);
        second = stack().getLayer(1);
        g = add(TLayerType::ltGroup);
        a = add(TLayerType::ltMultiFrame, g);
        h = add(TLayerType::ltGroup, g);
        b = add(TLayerType::ltSingleFrame, h);
        c = add(TLayerType::ltMultiFrame, g);
        bottom = add(TLayerType::ltMultiFrame);
        ASSERT_TRUE(stack().isGroupStructureValid());
    }
    // Runs in the reverse order of SetUp: base teardown first, then the saved factories come back.
    void TearDown() override {
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    qvtest::TStackState state() { return qvtest::stackState(stack()); }
    // Appends at the bottom and links the parent by id only; group structure validity is checked
    // once, at the end of SetUp.
    TProjectLayer* add(TLayerType type, TProjectLayer* parent = nullptr) {
        TProjectLayer* layer = stack().appendLayer(type);
        if (parent) layer->setParentId(parent->getId());
        return layer;
    }
    // Raw pointers in stack order; the stack owns the layers, so the pointers stay valid only
    // while those layers remain in it.
    TLayerList order() const {
        TLayerList result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            result.push_back(layer.get());
        return result;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            result.push_back(layer->getId());
        return result;
    }
    // Sets each layer's flag and then copies the flags into the stack's selection with
    // readSelectionStatesFromLayers, so both agree; stackState reads the stack's selection and
    // layerState reads the flags, and a mismatch would make states differ.
    void select(const TLayerList& layers, TProjectLayer* active) {
        stack().selectNone();
        for (TProjectLayer* layer : layers)
            layer->setIsSelected(true);
        stack().readSelectionStatesFromLayers();
        stack().setActiveLayer(active, false);
    }
    // Each step builds its own connector on the project and hands it to the history, as the
    // application does when it processes an undo step.
    void undo() {
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->undo(&connector);
    }
    void redo() {
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->redo(&connector);
    }

    qv::TProjectPartFactories FSaved;
    TProjectLayer* top = nullptr;
    TProjectLayer* second = nullptr;
    TProjectLayer* g = nullptr;
    TProjectLayer* a = nullptr;
    TProjectLayer* h = nullptr;
    TProjectLayer* b = nullptr;
    TProjectLayer* c = nullptr;
    TProjectLayer* bottom = nullptr;
};

TEST_F(TLayerStructureTest, undoAndRedoOfAStructureChangeRestoreOrderGroupsFlagsAndTheActiveLayer) {
    select({a}, a);
    g->setOpened(true);
    const qvtest::TStackState before = state();
    // store must come before the changes so the operation keeps the old structure; redo must then
    // reach the stack as it stood when the operation was appended, and two cycles check that this
    // holds more than once.
    auto operation = std::make_unique<TLayerStructureChangeOperation>(history(), "");
    operation->store();
    // A new order, a moved member, changed flags and another active layer.
    stack().setLayers({bottom, g, a, h, b, c, second, top});
    bottom->setParentId(g->getId());
    bottom->setLocked(true);
    h->setOpened(false);
    top->setIsVisible(false);
    select({second, top}, top);
    history()->append(std::move(operation));
    const qvtest::TStackState after = state();
    for (int cycle = 0; cycle < 2; ++cycle) {
        undo();
        EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
        redo();
        EXPECT_EQ(state(), after) << qvtest::differences(state(), after);
    }
}

TEST_F(TLayerStructureTest, isEmptyTellsWhetherTheStructureDiffersFromTheStoredOne) {
    // An operation that was never stored does not count as empty.
    TLayerStructureChangeOperation unstored(history(), "");
    EXPECT_FALSE(unstored.isEmpty());

    TLayerStructureChangeOperation move(history(), "");
    move.store();
    EXPECT_TRUE(move.isEmpty());
    stack().setLayers({second, top, g, a, h, b, c, bottom});
    EXPECT_FALSE(move.isEmpty());
    stack().setLayers({top, second, g, a, h, b, c, bottom});
    EXPECT_TRUE(move.isEmpty()) << "moved up and back down again";
    // A second store keeps the first state.
    stack().setLayers({second, top, g, a, h, b, c, bottom});
    move.store();
    EXPECT_FALSE(move.isEmpty());
    stack().setLayers({top, second, g, a, h, b, c, bottom});

    // Each field of an element counts.
    struct TCase {
        const char* name;
        void (*change)(TProjectLayer&);
        void (*back)(TProjectLayer&);
    };
    // Each case changes one field of bottom and then undoes it; the parent goes back to the empty
    // id because bottom is at the top level.
    const TCase cases[] = {
        {"parent", [](TProjectLayer& l) { l.setParentId("{x}"); },
         [](TProjectLayer& l) { l.setParentId(""); }},
        {"opened", [](TProjectLayer& l) { l.setOpened(!l.isOpened()); },
         [](TProjectLayer& l) { l.setOpened(!l.isOpened()); }},
        {"visible", [](TProjectLayer& l) { l.setIsVisible(!l.isVisible()); },
         [](TProjectLayer& l) { l.setIsVisible(!l.isVisible()); }},
        {"locked", [](TProjectLayer& l) { l.setLocked(!l.isLocked()); },
         [](TProjectLayer& l) { l.setLocked(!l.isLocked()); }},
        {"selected", [](TProjectLayer& l) { l.setIsSelected(!l.isSelected()); },
         [](TProjectLayer& l) { l.setIsSelected(!l.isSelected()); }},
    };
    for (const TCase& each : cases) {
        each.change(*bottom);
        EXPECT_FALSE(move.isEmpty()) << each.name;
        each.back(*bottom);
        EXPECT_TRUE(move.isEmpty()) << each.name;
    }
}

TEST_F(TLayerStructureTest, applyingAStructureSkipsMissingLayersAndDestroysUnnamedOnes) {
    TLayerStructureChangeOperation::TStructure structure =
        TLayerStructureChangeOperation::takeSnapshot(stack());
    // Dropping second from the snapshot makes it a layer that the structure does not name, and the
    // "{gone}" entry names a layer the stack lacks; the expected order has second removed and no
    // layer for "{gone}".
    structure.erase(structure.begin() + 1); // second
    structure.insert(structure.begin(), qv::TLayerStructureElement{"{gone}", "", true, true, false, false});
    TLayerStructureChangeOperation::applySnapshot(stack(), structure);
    EXPECT_EQ(order(), (TLayerList{top, g, a, h, b, c, bottom}));
    // A structure without an animation layer is not applied.
    TLayerStructureChangeOperation::applySnapshot(stack(), {qv::TLayerStructureElement{g->getId(), ""}});
    EXPECT_EQ(order(), (TLayerList{top, g, a, h, b, c, bottom}));
}

// Adding layers.

TEST_F(TLayerStructureTest, aNewLayerGoesIntoAnOpenActiveGroupElseAboveTheActiveLayer) {
    struct TCase {
        const char* name;
        TProjectLayer* const* active;
        bool opened;
        int32_t position;
        TProjectLayer* const* parent; // null: top level
    };
    // Fixture order is top 0, second 1, g 2, a 3, h 4, b 5, c 6, bottom 7; an open g puts the new
    // layer at 3 as its first member, a closed g puts it at 2 above g at the top level, and a
    // closed h at 4 puts it at 4 above h, inside g.
    const TCase cases[] = {
        {"open group", &g, true, 3, &g},       {"closed group", &g, false, 2, nullptr},
        {"open inner group", &h, true, 5, &h}, {"closed inner group", &h, false, 4, &g},
        {"member", &c, true, 6, &g},           {"top level", &bottom, true, 7, nullptr},
    };
    // Each case starts from the stack the previous case's undo left behind; the opened flag is set
    // outside any operation, so it belongs to the before state.
    for (const TCase& each : cases) {
        TProjectLayer* active = *each.active;
        stack().setActiveLayer(active, true);
        active->setOpened(each.opened);
        const qvtest::TStackState before = state();
        auto operation = TAddLayerOperation::execute(FProject.get(), TLayerType::ltMultiFrame, false);
        ASSERT_NE(operation, nullptr);
        const std::string id = operation->getLayerId();
        TProjectLayer* added = stack().getLayerById(id);
        ASSERT_NE(added, nullptr) << each.name;
        EXPECT_EQ(stack().getLayerPosition(added), each.position) << each.name;
        EXPECT_EQ(added->getParentId(), each.parent ? (*each.parent)->getId() : std::string()) << each.name;
        EXPECT_EQ(stack().getActiveLayer(), added) << each.name;
        EXPECT_EQ(stack().getLayerIds(qv::TFrameLayerSelection::flsSelected, {}, {}),
                  std::vector<std::string>{id});
        EXPECT_TRUE(stack().isGroupStructureValid()) << each.name;
        history()->append(std::move(operation));
        const std::vector<std::string> addedIds = ids();

        undo();
        EXPECT_EQ(state(), before) << each.name << ": " << qvtest::differences(state(), before);
        redo();
        // Redo must re-create the layer with the same id at the same place, checked against the
        // complete id list taken right after the add.
        EXPECT_EQ(ids(), addedIds) << each.name << ": the same id at the same place";
        EXPECT_EQ(stack().getActiveLayer()->getId(), id);
        undo();
        EXPECT_EQ(state(), before) << each.name;
        // Dropping the redo step leaves the history without it before the next case adds its own
        // layer.
        history()->removeRedoOperations();
    }
}

TEST_F(TLayerStructureTest, groupingLayersFromSeveralGroupsMovesThemIntoTheNewGroupInTheirOrder) {
    // a is in g, b is in h and bottom is at the top level; grouping them takes the active layer's
    // place, position 3 inside g, and moves the members beneath the new group in stack order, so h
    // and c end up after bottom.
    select({a, b, bottom}, a);
    const qvtest::TStackState before = state();
    auto operation = TAddLayerOperation::execute(FProject.get(), TLayerType::ltGroup, true);
    TProjectLayer* group = stack().getLayerById(operation->getLayerId());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(order(), (TLayerList{top, second, g, group, a, b, bottom, h, c}));
    EXPECT_EQ(group->getParentId(), g->getId());
    for (TProjectLayer* member : {a, b, bottom})
        EXPECT_EQ(member->getParentId(), group->getId());
    EXPECT_TRUE(stack().isGroupStructureValid());
    EXPECT_EQ(stack().getActiveLayer(), group);
    history()->append(std::move(operation));
    const qvtest::TStackState grouped = state();
    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    redo();
    EXPECT_EQ(state(), grouped) << qvtest::differences(state(), grouped);
}

TEST_F(TLayerStructureTest, groupingASelectedGroupTakesItsMembersAlong) {
    select({h}, h);
    // Forced grouping of h takes its member b along; the new group sits at h's old position 4
    // inside g, and h and b keep their own parent link under it.
    auto forced = TAddLayerOperation::execute(FProject.get(), TLayerType::ltGroup, true);
    TProjectLayer* group = stack().getLayerById(forced->getLayerId());
    EXPECT_EQ(order(), (TLayerList{top, second, g, a, group, h, b, c, bottom}));
    EXPECT_EQ(h->getParentId(), group->getId());
    EXPECT_EQ(b->getParentId(), h->getId());
    EXPECT_EQ(group->getParentId(), g->getId());
    EXPECT_TRUE(stack().isGroupStructureValid());
    // Undone on the operation itself, not through the history, so the next part starts from the
    // fixture order again.
    forced->undo();
    EXPECT_EQ(order(), (TLayerList{top, second, g, a, h, b, c, bottom}));

    // Not forced: a lone open group gets an empty group as its first member.
    select({h}, h);
    auto added = TAddLayerOperation::execute(FProject.get(), TLayerType::ltGroup, false);
    TProjectLayer* inner = stack().getLayerById(added->getLayerId());
    EXPECT_EQ(order(), (TLayerList{top, second, g, a, h, inner, b, c, bottom}));
    EXPECT_EQ(inner->getParentId(), h->getId());
    EXPECT_TRUE(inner->getChildren().empty());
}

// Duplicating layers.

TEST_F(TLayerStructureTest, duplicatingAGroupCopiesItsMembersInOrderWithNewIds) {
    // The five copies follow the test's order g, a, h, b, c; the group copy holds the copies of a,
    // h and c, and the copy of h holds the copy of b.
    select({g}, g);
    const qvtest::TStackState before = state();
    auto operation = TDuplicateLayersOperation::execute(FProject.get());
    const std::vector<std::string> copies = operation->getCreatedLayerIds();
    ASSERT_EQ(copies.size(), 5u);
    const TLayerList sources{g, a, h, b, c};
    TLayerList copyLayers;
    for (const std::string& id : copies) {
        TProjectLayer* copy = stack().getLayerById(id);
        ASSERT_NE(copy, nullptr);
        copyLayers.push_back(copy);
    }
    // The copy of the group sits above the group and holds the copies, nested alike.
    EXPECT_EQ(order(), (TLayerList{top, second, copyLayers[0], copyLayers[1], copyLayers[2], copyLayers[3],
                                   copyLayers[4], g, a, h, b, c, bottom}));
    EXPECT_TRUE(stack().isGroupStructureValid());
    std::set<std::string> allIds(copies.begin(), copies.end());
    for (size_t k = 0; k < sources.size(); ++k) {
        // Each copy's caption is its source's caption with an apostrophe added; pixels are
        // compared only for layers that have frames.
        EXPECT_EQ(copyLayers[k]->getCaption(), sources[k]->getCaption() + "'");
        EXPECT_EQ(copyLayers[k]->getLayerType(), sources[k]->getLayerType());
        allIds.insert(sources[k]->getId());
        if (sources[k]->hasFrames()) {
            EXPECT_EQ(qvtest::layerState(*copyLayers[k]).pixels, qvtest::layerState(*sources[k]).pixels);
        }
    }
    // Five copies and five sources give 10 only when no copy shares an id with a source or with
    // another copy.
    EXPECT_EQ(allIds.size(), 10u) << "every copy has an id of its own";
    EXPECT_EQ(copyLayers[1]->getParentId(), copyLayers[0]->getId());
    EXPECT_EQ(copyLayers[3]->getParentId(), copyLayers[2]->getId());
    EXPECT_EQ(copyLayers[4]->getParentId(), copyLayers[0]->getId());
    EXPECT_EQ(stack().getActiveLayer(), copyLayers[0]);
    EXPECT_TRUE(copyLayers[0]->isSelected());
    EXPECT_FALSE(g->isSelected());
    history()->append(std::move(operation));
    const qvtest::TStackState duplicated = state();

    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    redo();
    EXPECT_EQ(state(), duplicated) << qvtest::differences(state(), duplicated);
}

TEST_F(TLayerStructureTest, duplicatingOneLayerPutsTheCopyAboveItSelectedAlone) {
    select({a}, a);
    auto operation = TDuplicateLayersOperation::execute(FProject.get());
    ASSERT_EQ(operation->getCreatedLayerIds().size(), 1u);
    TProjectLayer* copy = stack().getLayerById(operation->getCreatedLayerIds()[0]);
    EXPECT_EQ(order(), (TLayerList{top, second, g, copy, a, h, b, c, bottom}));
    EXPECT_EQ(copy->getParentId(), g->getId());
    EXPECT_EQ(stack().getActiveLayer(), copy);
    EXPECT_EQ(stack().getLayerIds(qv::TFrameLayerSelection::flsSelected, {}, {}),
              std::vector<std::string>{copy->getId()});
}

TEST_F(TLayerStructureTest, duplicatingOverTheLayerLimitDoesNothing) {
    // The eight fixture layers are topped up to 200, and the 60 layers at positions 140 to 199 are
    // selected, so duplication would add 60 more.
    while (stack().getCount() < 200)
        stack().appendLayer(TLayerType::ltMultiFrame);
    TLayerList chosen;
    for (int32_t i = 140; i < 200; ++i)
        chosen.push_back(stack().getLayer(i));
    select(chosen, chosen.front());
    const qvtest::TStackState before = state();
    auto operation = TDuplicateLayersOperation::execute(FProject.get());
    // The operation is still returned, but it created nothing and left the stack unchanged;
    // calling its undo and redo must not change the stack either.
    EXPECT_TRUE(operation->getCreatedLayerIds().empty());
    EXPECT_EQ(state(), before);
    operation->undo();
    operation->redo();
    EXPECT_EQ(state(), before);
}

// Pasting into new layers.

TEST_F(TLayerStructureTest, pastingThreeLayersMakesThreeLayersAboveTheActiveOneAndRedoKeepsTheirIds) {
    // Clipboard content lifted from three layers of the project.
    auto content = std::make_unique<qv::TFloatingPixelDefinition>(FProject->getUid());
    ASSERT_TRUE(content->setup(stack(), {top->getId(), second->getId(), a->getId()}, nullptr, {1}, 1,
                               FProject->getFrameCount(), nullptr));
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(*content));
    content.reset();
    EXPECT_EQ(clipboard.getDetails().numberOfLayers, 3);

    select({c}, c);
    const qvtest::TStackState before = state();
    auto operation = qv::TPasteToNewLayersOperation::execute(FProject.get(), clipboard,
                                                             qv::TRectangle::fromValues(kWidth, kHeight));
    ASSERT_NE(operation, nullptr);
    const std::vector<std::string> created = operation->getCreatedLayerIds();
    ASSERT_EQ(created.size(), 3u);
    EXPECT_TRUE(operation->hasFloatingSelectionOperation());
    EXPECT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
    // Each new layer went above the one made before it, inside c's group.
    const std::vector<std::string> pasted = ids();
    // c moves down by the three new layers, from 6 to 9, so created[0] is at 8, created[1] at 7
    // and created[2] at 6, each above the one made before it.
    const int32_t at = stack().getLayerPosition(c);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pasted[size_t(at - 1 - k)], created[size_t(k)]);
        EXPECT_EQ(stack().getLayerById(created[size_t(k)])->getLayerType(), TLayerType::ltMultiFrame);
        EXPECT_EQ(stack().getLayerById(created[size_t(k)])->getParentId(), g->getId());
    }
    history()->append(std::move(operation));

    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    // Undo must also end the floating selection that the paste started, and redo must start it
    // again.
    EXPECT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
    redo();
    EXPECT_EQ(ids(), pasted);
    EXPECT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
    undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TLayerStructureTest, theUndoConnectorRefreshesLayersAndCanvasForATileMapLayerStep) {
    // executeAddLayer runs on a's id, and process then collects the UI elements that this step
    // asks to refresh; the set must be exactly the pixel display and the layers.
    qv::TTileMapLayerOperation operation(history(), "");
    operation.executeAddLayer(a->getId());
    qv::TProcessedOperationUiConnector connector(FProject.get());
    connector.process(&operation);
    EXPECT_EQ(connector.getUiUpdateElements(),
              (qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueActiveFramePixelDisplay,
                                        qv::TUiUpdateElements::ueLayers}));
}

} // namespace

namespace {

// Logs the UI updates and project events in the order they come.
class TEventLog : public qv::TAppEventHandler {
public:
    // FLog refers to the test's own vector, so every event this handler processes lands there.
    explicit TEventLog(std::vector<std::string>& log) : FLog(log) {}
    // Only UI update and project events are accepted, so process's else branch sees only project
    // events, which the static_cast depends on.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TUiUpdateEvent*>(&event) ||
               dynamic_cast<const qv::TProjectEvent*>(&event);
    }
    void process(qv::TAppEvent& event) override {
        if (auto* update = dynamic_cast<qv::TUiUpdateEvent*>(&event)) {
            FLog.push_back("ui " + std::to_string(update->getElements().bits()));
        } else {
            const auto& notice = static_cast<qv::TProjectEvent&>(event);
            FLog.push_back("project " + std::to_string(notice.getElements().bits()));
        }
    }

private:
    std::vector<std::string>& FLog;
};

// Formats an element set the same way TEventLog::process does, so expected strings compare equal
// to logged ones.
std::string uiText(qv::TUiUpdateElementsSet elements) {
    return "ui " + std::to_string(elements.bits());
}

// Each operation's events are applied for undo and then for redo, with the log cleared before each
// run, and both must match the same expected list in the same order; the structure operation is
// never stored and the paste uses an empty clipboard, and each case only checks that an operation
// exists before using it.
TEST_F(TLayerStructureTest, eachOperationSendsItsOwnEventsAfterUndoAndRedo) {
    std::vector<std::string> log;
    qv::getAppEventQueue()->addHandler(std::make_unique<TEventLog>(log));
    qv::TFrameClipboard clipboard;
    using E = qv::TUiUpdateElements;
    struct TCase {
        const char* name;
        std::unique_ptr<qv::TProcessedOperation> operation;
        std::vector<std::string> expected;
    };
    std::vector<TCase> cases;
    cases.push_back({"structure",
                     std::make_unique<TLayerStructureChangeOperation>(history(), ""),
                     {uiText({E::ueLayers, E::ueActiveFramePixelDisplay})}});
    cases.push_back({"add",
                     TAddLayerOperation::execute(FProject.get(), TLayerType::ltMultiFrame, false),
                     {uiText(qv::layerUiUpdateElements)}});
    cases.push_back(
        {"duplicate", TDuplicateLayersOperation::execute(FProject.get()), {uiText({E::ueLayers})}});
    cases.push_back(
        {"layer",
         std::make_unique<qv::TLayerOperation>(history(), "", a, qv::TLayerOperationType::lotChangeSettings),
         {uiText(qv::layerUiUpdateElements)}});
    // The paste expects its project event for the floating selection state before its UI update,
    // and the vector comparison checks that order.
    cases.push_back(
        {"paste",
         qv::TPasteToNewLayersOperation::execute(FProject.get(), clipboard, qv::TRectangle::fromValues(4, 4)),
         {"project " + std::to_string(qv::TProjectEventElementsSet{
                           qv::TProjectEventElements::peFloatingSelectionStateChanged}
                                          .bits()),
          uiText({E::ueActiveFramePixelDisplay, E::uePixelSelectionChanged, E::ueLayers})}});
    for (TCase& each : cases) {
        ASSERT_NE(each.operation, nullptr) << each.name;
        for (bool undo : {true, false}) {
            log.clear();
            each.operation->applyEvents(*qv::getAppEventQueue(), undo);
            EXPECT_EQ(log, each.expected) << each.name << (undo ? " undone" : " redone");
        }
    }
}

} // namespace

/*
 * Tests the static helpers of TLayerUtils on a seven-layer stack in which groups are formed by
 * parent ids and a group's members follow it directly in stack order. The helpers add group
 * members to lists, detach and set parents, find where a group's run ends, and move layers
 * together with their members. They also answer questions about layer lists, step over rows hidden
 * by collapsed groups and measure the opaque area of a layer list. A move that would break the
 * group structure returns false and leaves order and parents as they were, and
 * isGroupStructureValid is checked after the moves.
 */
#include "document/layers/laLayerUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

using qv::TLayerUtils;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;
using TLayerList = std::vector<TProjectLayer*>;

namespace {

// 0 top, 1 G, 2 a(G), 3 H(G), 4 b(H), 5 c(G), 6 bottom
class TLayerUtilsTest : public ::testing::Test {
protected:
    // A new project already holds one layer, taken as top; the members below are initialised in
    // declaration order, so each add appends beneath the ones declared before it.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* g = add(TLayerType::ltGroup);
    TProjectLayer* a = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* h = add(TLayerType::ltGroup, g);
    TProjectLayer* b = add(TLayerType::ltMultiFrame, h);
    TProjectLayer* c = add(TLayerType::ltSingleFrame, g);
    TProjectLayer* bottom = add(TLayerType::ltMultiFrame);

    // Appends at the bottom and sets only the parent id; the parent must already sit above, so
    // that the new member lands inside its run.
    TProjectLayer* add(TLayerType type, TProjectLayer* parent = nullptr) {
        TProjectLayer* layer = stack.appendLayer(type);
        if (parent != nullptr) layer->setParentId(parent->getId());
        return layer;
    }
    // The stack's current order as raw pointers, top first.
    TLayerList order() const {
        TLayerList result;
        for (const auto& layer : stack.getLayers())
            result.push_back(layer.get());
        return result;
    }
};

} // namespace

TEST_F(TLayerUtilsTest, inflateAddsTheMembersOfListedGroupsInStackOrder) {
    // The input order is not kept: the result comes out in stack order, with h's member b added
    // right after h.
    TLayerList layers{bottom, h};
    TLayerUtils::inflateLayersByTouchedGroups(stack, layers);
    EXPECT_EQ(layers, (TLayerList{h, b, bottom}));
    layers = {g};
    TLayerUtils::inflateLayersByTouchedGroups(stack, layers);
    // Nested groups are followed: g brings in a, h and c, and h in turn brings in b.
    EXPECT_EQ(layers, (TLayerList{g, a, h, b, c}));
}

TEST_F(TLayerUtilsTest, orphanHelpersAndOpeningTheParents) {
    TLayerList layers{h, b, c};
    // Only layers whose parent is not in the list lose it: h and c had g, which is not listed,
    // while b keeps h because h is.
    TLayerUtils::removeOrphanParents(stack, layers);
    EXPECT_FALSE(h->hasParent());
    EXPECT_EQ(b->getParentId(), h->getId());
    EXPECT_FALSE(c->hasParent());
    // h, now without a parent, takes the given id, while b still points at h.
    TLayerUtils::setNewParentToOrphans(layers, "{X}");
    EXPECT_EQ(h->getParentId(), "{X}");
    EXPECT_EQ(b->getParentId(), h->getId());

    h->setParentId(g->getId());
    g->setOpened(false);
    h->setOpened(false);
    // Every ancestor of b is opened, the inner h and the outer g alike.
    TLayerUtils::openParentGroups(b);
    EXPECT_TRUE(g->isOpened());
    EXPECT_TRUE(h->isOpened());
    // A null layer is passed and must not fail.
    TLayerUtils::openParentGroups(nullptr);
}

TEST_F(TLayerUtilsTest, lastLayerOfAGroupsDirectRun) {
    int32_t position = 0;
    // The run of g's direct children is broken by h's member b.
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, g->getId(), position), h);
    // The out-parameter gets the index of the returned layer: h sits at 3, and the run stops
    // before b at 4, which belongs to h and not to g.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, h->getId(), position), b);
    EXPECT_EQ(position, 4);
    // A layer that is no group, and an id found nowhere, both return null and set the position to
    // -1.
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, a->getId(), position), nullptr); // not a group
    EXPECT_EQ(position, -1);
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, "{none}", position), nullptr);
    EXPECT_EQ(position, -1);
    // A group whose members run to the bottom of the stack.
    c->setParentId(h->getId());
    // With c and bottom now in h, h's run reaches index 6, the last row.
    bottom->setParentId(h->getId());
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, h->getId(), position), bottom);
    EXPECT_EQ(position, 6);
    // A group that nothing follows.
    TProjectLayer* empty = stack.insertLayer(top, TLayerType::ltGroup, false);
    EXPECT_EQ(TLayerUtils::getLastLayerOfGroup(stack, empty->getId(), position), empty);
    EXPECT_EQ(position, 0);
}

TEST_F(TLayerUtilsTest, moveCarriesWholeGroupsUnderTheNewParent) {
    TLayerList moving{h};
    // Moving h to index 0 at the top level takes b with it, and b stays one level deep under h.
    ASSERT_TRUE(TLayerUtils::moveLayers(stack, moving, 0, ""));
    EXPECT_EQ(order(), (TLayerList{h, b, top, g, a, c, bottom}));
    EXPECT_FALSE(h->hasParent());
    EXPECT_EQ(b->getParentId(), h->getId());
    EXPECT_EQ(b->getGroupingLevel(), 1);
    EXPECT_TRUE(stack.isGroupStructureValid());

    // Into a group, at the end of its run.
    moving = {bottom};
    // Index 2 is the end of h's run, right after b.
    ASSERT_TRUE(TLayerUtils::moveLayers(stack, moving, 2, h->getId()));
    EXPECT_EQ(order(), (TLayerList{h, b, bottom, top, g, a, c}));
    EXPECT_EQ(bottom->getParentId(), h->getId());
    // Past the end is the end.
    moving = {top};
    // An index past the end places the layer at the bottom.
    ASSERT_TRUE(TLayerUtils::moveLayers(stack, moving, 99, ""));
    EXPECT_EQ(order().back(), top);
    EXPECT_TRUE(stack.isGroupStructureValid());
}

TEST_F(TLayerUtilsTest, movesThatWouldBreakTheStructureChangeNothing) {
    const TLayerList before = order();
    TLayerList moving;
    // An empty list is refused.
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 0, ""));
    moving = {g};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 3, "")); // onto its own member
    moving = {g};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 7, h->getId())); // into its own member
    moving = {top};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 3, a->getId())); // a is no group
    moving = {top};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 0, "{none}"));
    moving = {top};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 3, "")); // would split g's run
    moving = {bottom};
    EXPECT_FALSE(TLayerUtils::moveLayers(stack, moving, 0, h->getId())); // outside h's run
    // None of the refused moves changed order or parents.
    EXPECT_EQ(order(), before);
    EXPECT_EQ(bottom->getParentId(), "");
    EXPECT_EQ(top->getParentId(), "");
    EXPECT_EQ(g->getParentId(), "");
    EXPECT_TRUE(stack.isGroupStructureValid());
}

TEST_F(TLayerUtilsTest, movingIntoACollapsedGroupActivatesTheGroup) {
    // h is collapsed, and bottom is the active and only selected layer.
    h->setOpened(false);
    stack.setActiveLayer(bottom, true);
    TLayerList moving{bottom};
    // bottom goes into the collapsed h, where it cannot be seen, so h becomes the active layer and
    // the only selected one.
    ASSERT_TRUE(TLayerUtils::moveLayers(stack, moving, 5, h->getId()));
    EXPECT_EQ(stack.getActiveLayer(), h);
    EXPECT_TRUE(h->isSelected());
    EXPECT_FALSE(bottom->isSelected());
    EXPECT_EQ(stack.getSelection().getNumSelected(), 1);
    // Activating opens the groups around it, not the group itself.
    EXPECT_FALSE(h->isOpened());
    EXPECT_TRUE(g->isOpened());
}

TEST_F(TLayerUtilsTest, listQueries) {
    // getIds keeps the input order.
    EXPECT_EQ(TLayerUtils::getIds({b, g}), (std::vector<std::string>{b->getId(), g->getId()}));
    const auto map = TLayerUtils::getIdMap({a, h});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(a->getId()), a);
    EXPECT_EQ(map.at(h->getId()), h);
    // The difference keeps the first list's order and drops every layer found anywhere in the
    // second.
    EXPECT_EQ(TLayerUtils::getDifference({top, g, a, bottom}, {bottom, a, c}), (TLayerList{top, g}));
    EXPECT_TRUE(TLayerUtils::containsType({top, c}, TLayerType::ltSingleFrame));
    EXPECT_FALSE(TLayerUtils::containsType({top, a}, TLayerType::ltGroup));
    // h counts as non-empty because b is its member; the new empty group and the plain layers do
    // not.
    EXPECT_TRUE(TLayerUtils::containsNonEmptyGroups({top, h}));
    TProjectLayer* empty = stack.insertLayer(top, TLayerType::ltGroup, false);
    EXPECT_FALSE(TLayerUtils::containsNonEmptyGroups({top, empty, b}));
    // An empty list counts as having one parent.
    EXPECT_TRUE(TLayerUtils::haveSameParent({}));
    EXPECT_TRUE(TLayerUtils::haveSameParent({a, h, c}));
    EXPECT_FALSE(TLayerUtils::haveSameParent({a, b}));
    // top has no parent and a has g, so the two differ.
    EXPECT_FALSE(TLayerUtils::haveSameParent({top, a}));

    TLayerList layers{top, g, a, h};
    // Every layer listed before a is dropped and a itself kept; a layer not in the list leaves the
    // list unchanged.
    TLayerUtils::removeTopLayers(layers, a);
    EXPECT_EQ(layers, (TLayerList{a, h}));
    TLayerUtils::removeTopLayers(layers, bottom); // not listed: unchanged
    EXPECT_EQ(layers, (TLayerList{a, h}));
}

TEST_F(TLayerUtilsTest, rowsNextToWhichASelectionMoves) {
    // Positions: 0 top, 1 G, 2 a, 3 H, 4 b, 5 c, 6 bottom.
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, 0), nullptr);
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, -1), nullptr);
    // From bottom the nearest shown row above is c; from a it is a's group g.
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, 6), c);
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, 2), g);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 0), g);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 6), nullptr);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 7), nullptr);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, -1), nullptr);

    h->setOpened(false); // a collapsed group and its members are passed
    // With h collapsed, stepping up from c passes b and h and reaches a, and stepping down from a
    // passes them and reaches c.
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, 5), a);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 2), c);

    // b's own group is open, but it lies hidden inside the collapsed G.
    h->setOpened(true);
    g->setOpened(false);
    // Collapsing g hides a, h, b and c, so top and bottom become each other's neighbours.
    EXPECT_EQ(TLayerUtils::findPreviousNonCollapsedLayer(stack, 6), top);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 0), bottom);
    EXPECT_EQ(TLayerUtils::findNextNonCollapsedLayer(stack, 6), nullptr);
}

TEST_F(TLayerUtilsTest, moveSelectedLayersMovesTheSelectionWithItsGroupsMembers) {
    // h becomes the only selected layer; b moves with it as its member but does not become
    // selected.
    stack.setActiveLayer(h, true);
    // Index 7 is past the last row, so h and b go to the bottom at the top level.
    ASSERT_TRUE(TLayerUtils::moveSelectedLayers(stack, 7, ""));
    EXPECT_EQ(order(), (TLayerList{top, g, a, c, bottom, h, b}));
    EXPECT_TRUE(h->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(stack.isGroupStructureValid());
}

TEST_F(TLayerUtilsTest, minOpaqueAreaOverTheLayersWithFrames) {
    const std::vector<int32_t> frames{1};
    // Index 0 is transparent for a and b, so each has exactly one opaque pixel in frame 1: (3, 4)
    // and (10, 2). Together they span x 3..10 (8 columns) and y 2..4 (3 rows), which is the
    // rectangle both below.
    a->setTransparentColor(0);
    a->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1)->setPixel(3, 4, 5);
    b->setTransparentColor(0);
    b->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1)->setPixel(10, 2, 1);
    bottom->setTransparentColor(-1); // opaque: the whole picture
    const qv::TRectangle both = qv::TRectangle::fromValues(3, 2, 8, 3);
    const qv::TRectangle whole = stack.getSizeAsRectangle();
    // Groups have no frames, so a list of groups alone gives an empty area.
    EXPECT_TRUE(TLayerUtils::findMinOpaqueArea({g, h}, frames, whole).isEmpty());
    EXPECT_EQ(TLayerUtils::findMinOpaqueArea({g, a, h, b}, frames, whole), both);
    EXPECT_EQ(TLayerUtils::findMinOpaqueArea({a, b, bottom}, frames, whole), whole);
    // Once the area reaches the bound the rest is not looked at.
    EXPECT_EQ(TLayerUtils::findMinOpaqueArea({a, b, bottom}, frames, both), both);
}

// Where a layer dropped on a row of the layer list lands: the drop table,
// the indicator beside it, and the refusal of every drop that would make a
// group its own ancestor, over random layer trees.

#include "toolwindows/laLayerListDrop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"

using namespace qv;

namespace qvtest_layer_list_drop {

using TLayerType = TProjectLayer::TLayerType;
using TLayerList = std::vector<TProjectLayer*>;

// 0 top, 1 G, 2 a(G), 3 H(G), 4 b(H), 5 c(G), 6 bottom
class TLayerListDropTest : public ::testing::Test {
protected:
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* top = stack.getLayer(0);
    TProjectLayer* g = add(TLayerType::ltGroup);
    TProjectLayer* a = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* h = add(TLayerType::ltGroup, g);
    TProjectLayer* b = add(TLayerType::ltMultiFrame, h);
    TProjectLayer* c = add(TLayerType::ltSingleFrame, g);
    TProjectLayer* bottom = add(TLayerType::ltMultiFrame);

    TProjectLayer* add(TLayerType type, TProjectLayer* parent = nullptr) {
        TProjectLayer* layer = stack.appendLayer(type);
        if (parent != nullptr) layer->setParentId(parent->getId());
        return layer;
    }
    int32_t pos(const TProjectLayer* layer) const { return stack.getLayerPosition(layer); }
};

TEST_F(TLayerListDropTest, dropTableByRowKindAndHeight) {
    const std::string none;
    const int32_t n = stack.getCount();
    struct TCase {
        TProjectLayer* row;
        int32_t y;
        TLayerDropTarget expected;
    };
    const TCase cases[] = {
        // A group row: upper half before it under its parent, else its first child.
        {g, 10, {pos(g), none}},
        {g, 13, {pos(g), none}},
        {g, 14, {pos(g) + 1, g->getId()}},
        {g, 20, {pos(g) + 1, g->getId()}},
        {g, 25, {pos(g) + 1, g->getId()}},
        {h, 10, {pos(h), g->getId()}},
        {h, 20, {pos(h) + 1, h->getId()}},
        // The first layer's upper half is the very top.
        {top, 10, {0, none}},
        {top, 20, {1, none}},
        // Any other layer: before it or after it, under its own parent.
        {a, 10, {pos(a), g->getId()}},
        {a, 20, {pos(a) + 1, g->getId()}},
        {b, 25, {pos(b) + 1, h->getId()}},
        {c, 27, {pos(c) + 1, g->getId()}},
        // The lowest three pixels of the last row: the bottom at top level.
        {bottom, 24, {pos(bottom) + 1, none}},
        {bottom, 25, {n, none}},
        {bottom, 10, {pos(bottom), none}},
    };
    for (const TCase& item : cases)
        EXPECT_EQ(TLayerListDrop::dropTarget(stack, pos(item.row), item.y), item.expected)
            << item.row->getCaption() << " y=" << item.y;
}

TEST_F(TLayerListDropTest, theLastAccessibleGroupTakesTheBottomFromItsLowestFivePixels) {
    // A folded group at the bottom: its members are hidden, so it is the
    // last row the user can reach.
    TProjectLayer* last = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, last);
    last->setOpened(false);
    ASSERT_TRUE(stack.isGroupStructureValid());
    ASSERT_TRUE(last->isLastAccessibleLayer());
    const int32_t n = stack.getCount();
    EXPECT_EQ(TLayerListDrop::dropTarget(stack, pos(last), 22),
              (TLayerDropTarget{pos(last) + 1, last->getId()}));
    EXPECT_EQ(TLayerListDrop::dropTarget(stack, pos(last), 23), (TLayerDropTarget{n, ""}));
    EXPECT_EQ(TLayerListDrop::indicatorPlace(stack, pos(last), 25), (TLayerDropIndicatorPlace{false, 0}));
    EXPECT_EQ(TLayerListDrop::indicatorPlace(stack, pos(last), 22), (TLayerDropIndicatorPlace{false, 1}));
    // Unfolded, its member is reachable below it: the lower part goes into it.
    last->setOpened(true);
    EXPECT_EQ(TLayerListDrop::dropTarget(stack, pos(last), 25),
              (TLayerDropTarget{pos(last) + 1, last->getId()}));
    (void)member;
}

TEST_F(TLayerListDropTest, indicatorEdgesAndIndentLevels) {
    struct TCase {
        TProjectLayer* row;
        int32_t y;
        TLayerDropIndicatorPlace expected;
    };
    const TCase cases[] = {
        {top, 5, {true, 0}}, {top, 20, {false, 0}},    {g, 5, {true, 0}},        {g, 22, {false, 1}},
        {g, 23, {false, 1}}, {h, 5, {true, 1}},        {h, 20, {false, 2}},      {b, 5, {true, 2}},
        {b, 20, {false, 2}}, {bottom, 24, {false, 0}}, {bottom, 25, {false, 0}}, {bottom, 5, {true, 0}},
    };
    for (const TCase& item : cases)
        EXPECT_EQ(TLayerListDrop::indicatorPlace(stack, pos(item.row), item.y), item.expected)
            << item.row->getCaption() << " y=" << item.y;
}

TEST_F(TLayerListDropTest, aGroupIsNeverDroppedIntoItselfOrItsMembers) {
    // Onto its own row's lower half, onto its last child's lower half, onto
    // a member at any depth: each would make the group its own ancestor.
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {g}, pos(g), 20));
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {g}, pos(c), 20));
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {g}, pos(b), 10));
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {g}, pos(h), 20));
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {h}, pos(b), 20));
    // An empty group dropped on its own lower half.
    TProjectLayer* empty = add(TLayerType::ltGroup);
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {empty}, pos(empty), 20));
    // Drops that keep the tree sound stay allowed.
    EXPECT_EQ(TLayerListDrop::dropTargetFor(stack, {h}, pos(top), 10), (TLayerDropTarget{0, ""}));
    EXPECT_EQ(TLayerListDrop::dropTargetFor(stack, {top}, pos(b), 20),
              (TLayerDropTarget{pos(b) + 1, h->getId()}));
    EXPECT_FALSE(TLayerListDrop::dropTargetFor(stack, {}, pos(top), 10));
}

// Random trees: every drop that is allowed keeps a sound group structure
// after the move, and a drop is refused exactly when its parent would lie
// in the moved block (the block's groups with all their members).
TEST(TLayerListDropProperty, allowedDropsKeepTheTreeSoundRefusedOnesWouldMakeACycle) {
    std::mt19937 random(6701);
    for (int round = 0; round < 300; ++round) {
        TProject project;
        TProjectLayerStack& stack = project.getLayerStack();
        const int count = 2 + int(random() % 9);
        for (int i = 1; i < count; ++i) {
            const bool group = random() % 3 == 0;
            TProjectLayer* layer = stack.appendLayer(group ? TLayerType::ltGroup : TLayerType::ltMultiFrame);
            // Parent: an earlier group that is still open for members (the
            // run of the last group and its ancestors).
            TLayerList candidates;
            TProjectLayer* previous = stack.getLayer(i - 1);
            for (TProjectLayer* walk = previous; walk != nullptr; walk = walk->getParent())
                if (walk->isGroup()) candidates.push_back(walk);
            if (!candidates.empty() && random() % 3 != 0)
                layer->setParentId(candidates[random() % candidates.size()]->getId());
        }
        for (const auto& layer : stack.getLayers())
            if (layer->isGroup() && random() % 4 == 0) layer->setOpened(false);
        ASSERT_TRUE(stack.isGroupStructureValid()) << "round " << round;
        TLayerList moved;
        for (const auto& layer : stack.getLayers())
            if (random() % 3 == 0) moved.push_back(layer.get());
        if (moved.empty()) moved.push_back(stack.getLayer(int32_t(random() % stack.getCount())));
        const int32_t row = int32_t(random() % stack.getCount());
        const int32_t y = int32_t(random() % kLayerListRowHeight);

        const std::optional<TLayerDropTarget> target = TLayerListDrop::dropTargetFor(stack, moved, row, y);
        // The reference: the block by hand, from the parents alone.
        std::unordered_set<std::string> block;
        for (const TProjectLayer* layer : moved)
            block.insert(layer->getId());
        for (bool grown = true; grown;) {
            grown = false;
            for (const auto& layer : stack.getLayers())
                if (layer->hasParent() && block.count(layer->getParentId()) &&
                    block.insert(layer->getId()).second)
                    grown = true;
        }
        const TLayerDropTarget plain = TLayerListDrop::dropTarget(stack, row, y);
        const bool cycle = !plain.parentId.empty() && block.count(plain.parentId) != 0;
        ASSERT_EQ(target.has_value(), !cycle) << "round " << round;
        if (!target) continue;
        TLayerList toMove = moved;
        TLayerUtils::moveLayers(stack, toMove, target->position, target->parentId);
        ASSERT_TRUE(stack.isGroupStructureValid()) << "round " << round;
        for (const auto& layer : stack.getLayers())
            for (const TProjectLayer* ancestor : layer->getAncestors())
                ASSERT_NE(ancestor, layer.get()) << "round " << round;
    }
}

} // namespace qvtest_layer_list_drop

/*
 * Tests for the project layer's tree and per-layer settings, with each test building its layers in
 * a project's layer stack or standing alone. The tree tests append layers in stack order and link
 * them by parent id, then check what is derived from those links: effective opacity, visibility
 * and locking, grouping level, children, and how cycles and unknown or own ids behave. Two local
 * helpers give the expected opacity, one as a double-precision product and one as an exact integer
 * product, so random nestings can be checked against both. The other tests cover
 * transparent-colour guessing, switching between image, animation and group types, value ranges
 * and id format, copying settings, and how the colour plane's one-table flag follows the layer's
 * flag.
 */
#include "document/layers/laProjectLayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest_project_layer {

using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;

namespace {

// The indexed-colour plane, the only plane these tests read or write frames through.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;

// A project whose stack is built from (type, parent index) pairs appended in
// order; parent -1 is the top level. Layer 0 is the stack's own first layer.
class TLayerTreeTest : public ::testing::Test {
protected:
    // Declared before the stack reference, so the project exists when the reference below is bound
    // to its stack.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();

    // Appends at the bottom of the stack; with no parent the layer stays at the top level,
    // otherwise it is linked by the parent's id, so a parent must be added before its members.
    TProjectLayer* add(TLayerType type, TProjectLayer* parent = nullptr) {
        TProjectLayer* layer = stack.appendLayer(type);
        if (parent != nullptr) layer->setParentId(parent->getId());
        return layer;
    }
    // The layer the stack already holds before any add() call.
    TProjectLayer* first() { return stack.getLayer(0); }
};

// The effective opacity by its definition: the layer's fraction of 100
// times each group's, parent first, in double precision, times 100 and
// truncated; a layer without groups keeps its opacity.
int32_t definedEffectiveOpacity(int32_t opacity, const std::vector<int32_t>& ancestors) {
    // An empty list returns the opacity untouched, so no double rounding happens: 29 stays 29
    // where one group at 100 gives 28.
    if (ancestors.empty()) return opacity;
    double fraction = opacity / 100.0;
    // Nearest group first, matching the order the random test builds; the order can change the
    // last rounding bit.
    for (int32_t ancestor : ancestors)
        fraction = fraction * (ancestor / 100.0);
    return static_cast<int32_t>(fraction * 100.0);
}

// The exact product of the fractions, truncated, in integers.
int32_t exactEffectiveOpacity(int32_t opacity, const std::vector<int32_t>& ancestors) {
    // Six ancestors, the random test's deepest nesting, give at most 100^7 in the numerator, well
    // inside 64 bits. Example: 40 under 50 and 50 gives 100000 / 10000 = 10.
    uint64_t numerator = static_cast<uint64_t>(opacity);
    uint64_t denominator = 1;
    for (int32_t ancestor : ancestors) {
        numerator *= static_cast<uint64_t>(ancestor);
        denominator *= 100;
    }
    return static_cast<int32_t>(numerator / denominator);
}

} // namespace

// Outer group, inner group inside it, and an animation layer inside the inner group.
TEST_F(TLayerTreeTest, effectiveOpacityMultipliesTheGroupsAndTruncates) {
    TProjectLayer* outer = add(TLayerType::ltGroup);
    TProjectLayer* inner = add(TLayerType::ltGroup, outer);
    TProjectLayer* deep = add(TLayerType::ltMultiFrame, inner);
    outer->setOpacity(50);
    inner->setOpacity(50);
    deep->setOpacity(40);
    // 0.40 * 0.50 * 0.50 * 100 = 10; the inner group alone gives 0.50 * 0.50 * 100 = 25.
    EXPECT_EQ(deep->calculateEffectiveOpacity(), 10);
    EXPECT_EQ(inner->calculateEffectiveOpacity(), 25);

    // In double precision 0.29 * 1.0 * 100 falls just below 29: a layer at 29
    // in a fully opaque group shows at 28, at the top level at 29.
    TProjectLayer* full = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, full);
    member->setOpacity(29);
    EXPECT_EQ(member->calculateEffectiveOpacity(), 28);
    first()->setOpacity(29);
    EXPECT_EQ(first()->calculateEffectiveOpacity(), 29);
    inner->setOpacity(33);
    deep->setOpacity(33);
    outer->setOpacity(33);
    // 0.33 * 0.33 * 0.33 * 100 = 3.5937, truncated to 3.
    EXPECT_EQ(deep->calculateEffectiveOpacity(), 3); // 3.5937
    // A layer at 33 in a group at 50: 16.5 gives 16.
    EXPECT_EQ(inner->calculateEffectiveOpacity(), 10); // 0.33 * 0.33 * 100 = 10.89
    // With the outer group back at 50, the inner group at 33 gives 0.33 * 0.50 * 100 = 16.5,
    // truncated to 16.
    outer->setOpacity(50);
    EXPECT_EQ(inner->calculateEffectiveOpacity(), 16);

    // The walk outwards ends at the first group refused.
    outer->setOpacity(50);
    inner->setOpacity(50);
    deep->setOpacity(40);
    // Refusing the outer group keeps only the inner one: 0.40 * 0.50 * 100 = 20. Refusing the
    // inner group stops the walk before it reaches the outer, leaving 40.
    EXPECT_EQ(deep->calculateEffectiveOpacity([&](const TProjectLayer& g) { return &g != outer; }), 20);
    EXPECT_EQ(deep->calculateEffectiveOpacity([&](const TProjectLayer& g) { return &g != inner; }), 40);
    // A walk that takes no group leaves the layer's own opacity, as at the
    // top level; one that takes a group at 100 goes through the fractions.
    member->setOpacity(29);
    // Refusing every group takes the top-level path and returns 29 unchanged; accepting the group
    // at 100 multiplies through doubles and lands on 28.
    EXPECT_EQ(member->calculateEffectiveOpacity([](const TProjectLayer&) { return false; }), 29);
    EXPECT_EQ(member->calculateEffectiveOpacity([](const TProjectLayer&) { return true; }), 28);
}

TEST_F(TLayerTreeTest, effectiveOpacityOfDeepAndRandomNestingsFollowsTheDoubleProduct) {
    // Twelve opaque groups: the fractions stay 0.29 all the way.
    TProjectLayer* parent = nullptr;
    // New groups start at opacity 100, so twelve of them leave every partial product at 0.29 and
    // only the final scale drops it to 28.
    for (int i = 0; i < 12; ++i)
        parent = add(TLayerType::ltGroup, parent);
    TProjectLayer* bottom = add(TLayerType::ltMultiFrame, parent);
    bottom->setOpacity(29);
    EXPECT_EQ(bottom->calculateEffectiveOpacity(), 28);

    // A fixed seed makes the 40 rounds repeat the same nestings on every run.
    std::mt19937 random(19);
    for (int round = 0; round < 40; ++round) {
        // A fresh project each round, so no layer from an earlier round or from the fixture joins
        // the tree.
        TProject other;
        TProjectLayerStack& layers = other.getLayerStack();
        // Between one and six groups deep, each opacity drawn from 0 to 100.
        const int depth = 1 + static_cast<int>(random() % 6);
        std::vector<int32_t> opacities;
        TProjectLayer* group = nullptr;
        for (int d = 0; d < depth; ++d) {
            TProjectLayer* next = layers.appendLayer(TLayerType::ltGroup);
            if (group != nullptr) next->setParentId(group->getId());
            next->setOpacity(static_cast<int32_t>(random() % 101));
            // Inserting at the front reverses build order, so the list runs from the layer's own
            // group outwards, as the helper expects.
            opacities.insert(opacities.begin(), next->getOpacity()); // nearest first
            group = next;
        }
        TProjectLayer* layer = layers.appendLayer(TLayerType::ltMultiFrame);
        layer->setParentId(group->getId());
        layer->setOpacity(static_cast<int32_t>(random() % 101));
        const int32_t effective = layer->calculateEffectiveOpacity();
        EXPECT_EQ(effective, definedEffectiveOpacity(layer->getOpacity(), opacities));
        // Double precision costs at most the last step against the exact product.
        const int32_t exact = exactEffectiveOpacity(layer->getOpacity(), opacities);
        // The double product can fall just below a whole number that the exact product reaches, as
        // with 29 giving 28, but never by more than one.
        EXPECT_TRUE(effective == exact || effective == exact - 1) << effective << " against " << exact;
    }
}

TEST_F(TLayerTreeTest, hiddenOrLockedGroupsPassTheirStateToTheirMembers) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* member = add(TLayerType::ltMultiFrame, group);
    EXPECT_TRUE(member->isEffectivelyVisible());
    group->setIsVisible(false);
    // The member's own flags stay as set; only the effective state and the parent queries reflect
    // the group.
    EXPECT_TRUE(member->isVisible());
    EXPECT_FALSE(member->isEffectivelyVisible());
    EXPECT_TRUE(member->hasInvisibleParent());
    EXPECT_FALSE(member->isEffectivelyLocked());
    group->setLocked(true);
    EXPECT_FALSE(member->isLocked());
    EXPECT_TRUE(member->isEffectivelyLocked());
    EXPECT_TRUE(member->hasLockedParent());

    // A parent id that names no layer reads as the top level, though it is kept.
    TProjectLayer* orphan = add(TLayerType::ltMultiFrame);
    // The id is stored, so hasParent() is true, yet lookups find no layer and everything derived
    // treats the layer as top level.
    orphan->setParentId("{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(orphan->hasParent());
    EXPECT_EQ(orphan->getParent(), nullptr);
    EXPECT_EQ(orphan->getGroupingLevel(), 0);
    orphan->setOpacity(70);
    EXPECT_EQ(orphan->calculateEffectiveOpacity(), 70);
    EXPECT_TRUE(orphan->isEffectivelyVisible());
}

// Two groups that name each other as parent.
TEST_F(TLayerTreeTest, parentIdsThatFormACycleStayFinite) {
    TProjectLayer* a = add(TLayerType::ltGroup);
    TProjectLayer* b = add(TLayerType::ltGroup);
    a->setParentId(b->getId());
    b->setParentId(a->getId());
    // Each walk stops on reaching a layer it has already visited, so each layer counts the other
    // and itself: level 2.
    EXPECT_EQ(a->getGroupingLevel(), 2);
    EXPECT_EQ(b->getGroupingLevel(), 2);
    EXPECT_EQ(a->getAncestors(), (std::vector<TProjectLayer*>{b}));
    EXPECT_TRUE(a->isParentOf(b));
    a->setOpacity(50);
    b->setOpacity(50);
    // Each group is multiplied in only once: 0.50 * 0.50 * 100 = 25.
    EXPECT_EQ(a->calculateEffectiveOpacity(), 25);
    b->setIsVisible(false);
    EXPECT_FALSE(a->isEffectivelyVisible());
    // Groups start opened, so the cycle still reads as all folders open.
    EXPECT_TRUE(a->isAllParentFoldersOpened());
    // A three-layer ring through a member.
    TProjectLayer* c = add(TLayerType::ltMultiFrame, a);
    // Now c's parent is a and a's parent is c, with b still hanging off a. a's grouping level is
    // reset after its parent changes, before any level is read.
    a->setParentId(c->getId());
    a->resetGroupingLevel();
    // From c the walk meets a, then c again, and stops at 2.
    EXPECT_EQ(c->getGroupingLevel(), 2);
    EXPECT_FALSE(stack.isGroupStructureValid());
}

TEST_F(TLayerTreeTest, theOwnIdIsNoParent) {
    TProjectLayer* group = add(TLayerType::ltGroup);
    TProjectLayer* layer = add(TLayerType::ltMultiFrame, group);
    EXPECT_EQ(layer->getGroupingLevel(), 1);
    // Naming itself as parent is ignored and the earlier parent id is kept.
    layer->setParentId(layer->getId());
    EXPECT_EQ(layer->getParentId(), group->getId());
    EXPECT_EQ(layer->getGroupingLevel(), 1);
}

TEST_F(TLayerTreeTest, childrenFollowTheirGroup) {
    // 0 first, 1 G, 2 a(G), 3 H(G), 4 b(H), 5 c(G), 6 last
    TProjectLayer* g = add(TLayerType::ltGroup);
    TProjectLayer* a = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* h = add(TLayerType::ltGroup, g);
    TProjectLayer* b = add(TLayerType::ltSingleFrame, h);
    TProjectLayer* c = add(TLayerType::ltMultiFrame, g);
    TProjectLayer* last = add(TLayerType::ltMultiFrame);
    // getChildren gives direct members only; getAllChildren also descends into H, in stack order.
    EXPECT_EQ(g->getChildren(), (std::vector<TProjectLayer*>{a, h, c}));
    EXPECT_EQ(h->getChildren(), (std::vector<TProjectLayer*>{b}));
    EXPECT_EQ(g->getAllChildren(), (std::vector<TProjectLayer*>{a, h, b, c}));
    // The very last child is the last descendant in stack order, which for G is c and for H is b;
    // a non-group has none.
    EXPECT_EQ(g->getVeryLastChild(), c);
    EXPECT_EQ(h->getVeryLastChild(), b);
    EXPECT_EQ(a->getVeryLastChild(), nullptr);
    EXPECT_TRUE(a->isFirstLayerOfGroup());
    EXPECT_TRUE(c->isLastLayerOfGroup());
    // H is followed by c inside the same group, so it is not the group's last layer.
    EXPECT_FALSE(h->isLastLayerOfGroup());
    EXPECT_FALSE(last->isFirstLayerOfGroup());
    EXPECT_EQ(b->getGroupingLevel(), 2);
    EXPECT_TRUE(g->isParentOf(b));
    EXPECT_FALSE(h->isParentOf(c));
    EXPECT_FALSE(b->isParentOf(b));
    // The bottom layer of the stack is the last one reachable in the list.
    EXPECT_TRUE(last->isLastAccessibleLayer());
    EXPECT_FALSE(c->isLastAccessibleLayer());
    // Nothing visible below c when the bottom layer sits in a closed group.
    last->setParentId(g->getId());
    g->setOpened(false);
    EXPECT_FALSE(last->isAllParentFoldersOpened());
    EXPECT_TRUE(g->isLastAccessibleLayer());
    // A layer without a stack has no siblings to search, so it is never last accessible and has no
    // children.
    TProjectLayer detached(nullptr, TLayerType::ltMultiFrame);
    EXPECT_FALSE(detached.isLastAccessibleLayer());
    EXPECT_TRUE(detached.getChildren().empty());
}

TEST_F(TLayerTreeTest, guessTransparentColorCountsTheFramesWithEqualCorners) {
    // Frames are numbered from 1 to 3.
    ASSERT_TRUE(stack.setFrameCount(3));
    TProjectLayer* layer = first();
    qv::TFramePlanes& planes = *layer->getFramePlanes();
    planes.getFrame(kColor, 1)->fill(5);
    planes.getFrame(kColor, 2)->fill(5);
    planes.getFrame(kColor, 3)->fill(7);
    // Frames 1 and 2 give 5 and frame 3 gives 7, so 5 wins two to one; passing false returns the
    // guess without storing it.
    EXPECT_EQ(layer->guessTransparentColor(false), 5);
    EXPECT_EQ(layer->getTransparentColor(), -1); // not applied
    planes.getFrame(kColor, 2)->fill(7);
    // Frame 2's corner at (0, 0) now differs from its other corners, so it drops out; frames 1 and
    // 3 give 9 and 7 once each.
    planes.getFrame(kColor, 2)->setPixel(0, 0, 9);
    planes.getFrame(kColor, 1)->fill(9); // a tie of 7 and 9: the lower wins
    EXPECT_EQ(layer->guessTransparentColor(true), 7);
    EXPECT_EQ(layer->getTransparentColor(), 7);
    // The expected -1 means no frame still has all its corners equal; a failed guess leaves the
    // stored 7 in place.
    for (int i = 1; i <= 3; ++i)
        planes.getFrame(kColor, i)->setPixel(15, 15, 200);
    EXPECT_EQ(layer->guessTransparentColor(true), -1);
    EXPECT_EQ(layer->getTransparentColor(), 7);
    // A group has no frames, so it has nothing to guess from.
    EXPECT_EQ(add(TLayerType::ltGroup)->guessTransparentColor(true), -1);
}

TEST_F(TLayerTreeTest, singleImageKeepsTheChosenFrame) {
    ASSERT_TRUE(stack.setFrameCount(3));
    // Copy 3 keeps frame 3's fill of 30; copy 0 keeps frame 1's fill of 10.
    for (int copy : {3, 0}) {
        TProjectLayer* layer = add(TLayerType::ltMultiFrame);
        for (int i = 1; i <= 3; ++i)
            layer->getFramePlanes()->getFrame(kColor, i)->fill(static_cast<uint8_t>(10 * i));
        layer->turnIntoSingleImage(copy);
        EXPECT_EQ(layer->getLayerType(), TLayerType::ltSingleFrame);
        const int expected = copy == 3 ? 30 : 10;
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, i)->getPixel(4, 4), expected)
                << copy << " " << i;
        // Back as an animation, frames are separate again: filling frame 2 leaves frame 3 with the
        // kept picture.
        ASSERT_TRUE(layer->turnIntoAnimation());
        EXPECT_EQ(layer->getLayerType(), TLayerType::ltMultiFrame);
        layer->getFramePlanes()->getFrame(kColor, 2)->fill(1);
        EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 3)->getPixel(4, 4), expected);
    }
    // A frame that does not exist keeps frame 1.
    TProjectLayer* layer = add(TLayerType::ltMultiFrame);
    layer->getFramePlanes()->getFrame(kColor, 1)->fill(4);
    // No frame 9 exists, so frame 1's fill of 4 is the picture every frame shows.
    layer->turnIntoSingleImage(9);
    EXPECT_EQ(layer->getFramePlanes()->getFrame(kColor, 3)->getPixel(0, 0), 4);
}

TEST_F(TLayerTreeTest, changeLayerTypeMakesOrDropsTheContents) {
    TProjectLayer* layer = add(TLayerType::ltMultiFrame);
    // A group drops its frames and its effect support.
    ASSERT_TRUE(layer->changeLayerType(TLayerType::ltGroup));
    EXPECT_FALSE(layer->hasFrames());
    EXPECT_FALSE(layer->supportsEffects());
    layer->setTransparentColor(4);
    // A group reports 0 here whatever value is set.
    EXPECT_EQ(layer->getTransparentColor(), 0); // groups ignore it
    ASSERT_TRUE(layer->changeLayerType(TLayerType::ltSingleFrame));
    ASSERT_TRUE(layer->hasFrames());
    EXPECT_TRUE(layer->supportsEffects());
    EXPECT_TRUE(layer->getFramePlanes()->isSingleFrameInstance());
    // The new single-frame planes have no frames until the stack gives them a size.
    EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 0); // unsized until the stack sizes it
    ASSERT_TRUE(layer->changeLayerType(TLayerType::ltMultiFrame));
    EXPECT_FALSE(layer->getFramePlanes()->isSingleFrameInstance());
}

// A layer built without a stack, so no project is involved.
TEST(TProjectLayer, newLayerDefaultsAndOutsideValuesAreKeptInRange) {
    TProjectLayer layer(nullptr, TLayerType::ltMultiFrame);
    // No id until createId() is called.
    EXPECT_TRUE(layer.getId().empty());
    EXPECT_EQ(layer.getOpacity(), 100);
    EXPECT_EQ(layer.getTransparentColor(), -1);
    EXPECT_TRUE(layer.isOpened());
    EXPECT_TRUE(layer.isIndexedColorTablesEqual());
    EXPECT_EQ(layer.getGroupingLevel(), 0);
    EXPECT_FALSE(layer.getEffectStack()->getEnableEffects());
    EXPECT_FALSE(layer.isUsingTransparency());
    layer.createId();
    // A braced GUID in upper-case hexadecimal: {8-4-4-4-12}.
    const auto isBracedUpperGuid = [](const std::string& id) {
        const std::string shape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
        if (id.size() != shape.size()) return false;
        for (size_t i = 0; i < id.size(); ++i) {
            const char c = id[i];
            if (shape[i] == 'X' ? !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) : c != shape[i])
                return false;
        }
        return true;
    };
    EXPECT_TRUE(isBracedUpperGuid(layer.getId())) << layer.getId();
    TProjectLayer other(nullptr, TLayerType::ltMultiFrame);
    other.createId();
    EXPECT_NE(layer.getId(), other.getId());

    struct Case {
        int32_t given;
        int32_t opacity;
        int32_t transparent;
    };
    // Opacity is clamped to 0..100; a transparent colour keeps -1..255, and anything outside that
    // range becomes -1, as 256, -2 and INT32_MIN show.
    for (const Case& c : {Case{-1, 0, -1}, Case{0, 0, 0}, Case{100, 100, 100}, Case{101, 100, 101},
                          Case{255, 100, 255}, Case{256, 100, -1}, Case{-2, 0, -1}, Case{INT32_MIN, 0, -1}}) {
        layer.setOpacity(c.given);
        layer.setTransparentColor(c.given);
        EXPECT_EQ(layer.getOpacity(), c.opacity) << c.given;
        EXPECT_EQ(layer.getTransparentColor(), c.transparent) << c.given;
    }
    layer.setTransparentColor(3);
    EXPECT_TRUE(layer.isUsingTransparency());
}

TEST(TProjectLayer, assignSettingsCopiesTheSettingsButNotTheStructure) {
    TProjectLayer source(nullptr, TLayerType::ltMultiFrame);
    source.createId();
    source.setParentId("{PARENT}");
    source.setLocked(true);
    source.setOpened(false);
    source.setIsVisible(true);
    source.setIsSelected(true);
    source.setOpacity(33);
    source.setTransparentColor(12);
    source.setBlendModeId("multiply");
    source.setCaption("Sky");
    source.enableOnionSkin = true;
    // One enabled effect, bound to the source layer.
    source.getEffectStack()->addEffectRenderer("strokeEffectRenderer", nullptr, &source)->setEnabled(true);
    source.getEffectStack()->setEnableEffects(true);

    TProjectLayer target(nullptr, TLayerType::ltSingleFrame);
    target.createId();
    const std::string ownId = target.getId();
    // With false the target keeps its own id.
    target.assignSettings(source, false);
    EXPECT_EQ(target.getId(), ownId);
    EXPECT_EQ(target.getOpacity(), 33);
    EXPECT_EQ(target.getTransparentColor(), 12);
    EXPECT_EQ(target.getBlendModeId(), "multiply");
    EXPECT_EQ(target.getCaption(), "Sky");
    EXPECT_TRUE(target.enableOnionSkin);
    EXPECT_TRUE(target.isVisible());
    // Lock, parent, opened, selection and layer type are structure and are not copied; visibility,
    // opacity, colour, blend mode, caption, onion skin and effects are.
    EXPECT_FALSE(target.isLocked());
    EXPECT_FALSE(target.hasParent());
    EXPECT_TRUE(target.isOpened());
    EXPECT_FALSE(target.isSelected());
    EXPECT_EQ(target.getLayerType(), TLayerType::ltSingleFrame);
    ASSERT_EQ(target.getEffectStack()->getEffectRenderers().size(), 1u);
    // The copied renderer is rebound to the target rather than keeping the source as its layer.
    EXPECT_EQ(target.getEffectStack()->getEffectRenderers()[0]->getLayer(), &target);
    EXPECT_TRUE(target.getEffectStack()->getEffectRenderers()[0]->isEnabled());
    EXPECT_TRUE(target.getEffectStack()->getEnableEffects());
    // Passing true copies the id as well.
    target.assignSettings(source, true);
    EXPECT_EQ(target.getId(), source.getId());

    TProjectLayer group(nullptr, TLayerType::ltGroup);
    // The group keeps its own transparent colour of -1 while opacity is still copied.
    group.assignSettings(source, false); // no effect stack to copy into
    EXPECT_EQ(group.getTransparentColor(), -1);
    EXPECT_EQ(group.getOpacity(), 33);
}

// The colour plane spreads a table set on one frame to every frame by its own
// flag; it follows the layer's flag when settings are copied in and when the
// layer gets new planes.
TEST(TProjectLayer, theColourPlaneFollowsTheLayersOneTableFlag) {
    TProjectLayer source(nullptr, TLayerType::ltMultiFrame);
    source.setIndexedColorTablesEqual(false);
    TProjectLayer target(nullptr, TLayerType::ltMultiFrame);
    ASSERT_TRUE(target.getFramePlanes()->setDimensions(qv::TPlaneTypeSet{kColor}, 4, 3, 3));
    target.setIndexedColorTablesEqual(true);
    // The copied flag, false, reaches the already sized colour plane as well as the layer.
    target.assignSettings(source, false);
    EXPECT_FALSE(target.isIndexedColorTablesEqual());
    EXPECT_FALSE(target.getFramePlanes()->getPlane(kColor)->isPalettesEqual());

    auto planes = std::make_unique<qv::TFramePlanes>(false);
    ASSERT_TRUE(planes->setDimensions(qv::TPlaneTypeSet{kColor}, 4, 3, 3));
    planes->getPlane(kColor)->setPalettesEqual(true);
    // The new planes were set to one table, but taking them on sets them to the layer's flag,
    // which is false.
    target.replaceFramePlanes(std::move(planes));
    EXPECT_FALSE(target.getFramePlanes()->getPlane(kColor)->isPalettesEqual());
    source.setIndexedColorTablesEqual(true);
    // Copying from a source whose flag is now true turns the plane's flag on.
    target.assignSettings(source, false);
    EXPECT_TRUE(target.getFramePlanes()->getPlane(kColor)->isPalettesEqual());

    // An image layer's one picture has one table; made an animation layer
    // again, its frames follow the layer's flag.
    target.turnIntoSingleImage(2);
    target.setIndexedColorTablesEqual(false);
    // After the single-image switch the plane keeps one table even though the layer's flag is set
    // to false.
    EXPECT_TRUE(target.getFramePlanes()->getPlane(kColor)->isPalettesEqual());
    ASSERT_TRUE(target.turnIntoAnimation());
    // Made an animation again, the plane follows the layer's false flag.
    EXPECT_FALSE(target.getFramePlanes()->getPlane(kColor)->isPalettesEqual());
}

} // namespace qvtest_project_layer

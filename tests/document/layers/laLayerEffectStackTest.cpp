/*
 * Tests the effect stack owned by each layer. Its factory turns four exact, case-sensitive type
 * identifiers into renderers, appended disabled and bound to the given layer.
 * prependEffectRenderers copies another stack's renderers to the front and binds the copies to
 * this layer. assignSettings replaces both the renderers and the enable switch. The queries answer
 * only for enabled renderers. Every test works on the fixture's multi-frame layer through the
 * reference to its stack. The last test checks each random move or removal against a plain vector
 * that holds the same renderer pointers.
 */
#include "document/layers/laLayerEffectStack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"

using qv::TLayerEffectRenderer;
using qv::TLayerEffectStack;
using qv::TProjectLayer;
using TLayerType = qv::TProjectLayer::TLayerType;

namespace {

// Gathers the type identifiers in stack order, so that a whole stack can be compared with one
// vector literal.
std::vector<std::string> identifiers(const TLayerEffectStack& stack) {
    std::vector<std::string> ids;
    for (const auto& renderer : stack.getEffectRenderers())
        ids.push_back(renderer->getTypeIdentifier());
    return ids;
}

// A layer whose effect stack is under test.
class TLayerEffectStackTest : public ::testing::Test {
protected:
    // Declared before effects, so the layer exists when the reference below is bound to its stack;
    // the reference is only valid while this layer lives.
    TProjectLayer layer{nullptr, TLayerType::ltMultiFrame};
    TLayerEffectStack& effects = *layer.getEffectStack();
};

} // namespace

TEST_F(TLayerEffectStackTest, factoryKnowsTheFourIdentifiersExactly) {
    struct Case {
        const char* identifier;
        bool known;
    };
    // Each accepted identifier has a rejected twin that differs only in letter case, and one twin
    // has a trailing space, so the lookup must match exactly; the empty identifier is expected to
    // be refused as well.
    for (const Case& c : {Case{"externalProjectEffectRenderer", true}, Case{"strokeEffectRenderer", true},
                          Case{"IndexAddEffectRenderer", true}, Case{"DropShadowEffectRenderer", true},
                          Case{"dropShadowEffectRenderer", false}, Case{"indexAddEffectRenderer", false},
                          Case{"StrokeEffectRenderer", false}, Case{"ExternalProjectEffectRenderer", false},
                          Case{"strokeEffectRenderer ", false}, Case{"", false}}) {
        // A refused identifier returns null and must append nothing, which the identifier
        // comparison after the loop confirms.
        TLayerEffectRenderer* renderer = effects.addEffectRenderer(c.identifier, nullptr, &layer);
        EXPECT_EQ(renderer != nullptr, c.known) << c.identifier;
        if (renderer == nullptr) continue;
        EXPECT_EQ(renderer->getTypeIdentifier(), c.identifier);
        EXPECT_EQ(renderer->getLayer(), &layer);
        EXPECT_FALSE(renderer->isEnabled()); // off until its creator enables it
        // Each created renderer goes to the back of the stack.
        EXPECT_EQ(effects.getEffectRenderers().back().get(), renderer);
    }
    // Only the four accepted cases remain, in the order in which they were added.
    EXPECT_EQ(identifiers(effects),
              (std::vector<std::string>{"externalProjectEffectRenderer", "strokeEffectRenderer",
                                        "IndexAddEffectRenderer", "DropShadowEffectRenderer"}));
}

TEST_F(TLayerEffectStackTest, prependPutsTheSourceRenderersFirstInTheirOrder) {
    TProjectLayer other(nullptr, TLayerType::ltMultiFrame);
    TLayerEffectStack& source = *other.getEffectStack();
    // The drop shadow is enabled so that the check below can see the enabled flag travel with the
    // copy.
    source.addEffectRenderer("DropShadowEffectRenderer", nullptr, &other)->setEnabled(true);
    source.addEffectRenderer("externalProjectEffectRenderer", nullptr, &other);
    effects.addEffectRenderer("strokeEffectRenderer", nullptr, &layer);
    // The source renderers go in front of the stroke renderer already present, keeping their own
    // order.
    effects.prependEffectRenderers(source, TLayerEffectStack::TEffectSelection::esmAll);
    EXPECT_EQ(identifiers(effects),
              (std::vector<std::string>{"DropShadowEffectRenderer", "externalProjectEffectRenderer",
                                        "strokeEffectRenderer"}));
    EXPECT_TRUE(effects.getEffectRenderers()[0]->isEnabled());
    // The copy is bound to this stack's layer, not to the layer the source renderer was made for.
    EXPECT_EQ(effects.getEffectRenderers()[0]->getLayer(), &layer);
    EXPECT_EQ(source.getEffectRenderers().size(), 2u); // the source keeps its own

    // Leaving out the renderers that flattening renders (the drop shadow).
    TProjectLayer third(nullptr, TLayerType::ltMultiFrame);
    // With esmFlatteningNotEnabled only the external-project renderer reaches the empty third
    // stack; the enabled drop shadow is left out.
    third.getEffectStack()->prependEffectRenderers(
        source, TLayerEffectStack::TEffectSelection::esmFlatteningNotEnabled);
    EXPECT_EQ(identifiers(*third.getEffectStack()),
              (std::vector<std::string>{"externalProjectEffectRenderer"}));

    // A stack prepended to itself doubles once.
    source.prependEffectRenderers(source, TLayerEffectStack::TEffectSelection::esmAll);
    // The copy is taken of the two renderers present when the call starts, so two become four and
    // the loop does not run on into the renderers it has just added.
    EXPECT_EQ(identifiers(source),
              (std::vector<std::string>{"DropShadowEffectRenderer", "externalProjectEffectRenderer",
                                        "DropShadowEffectRenderer", "externalProjectEffectRenderer"}));
}

TEST_F(TLayerEffectStackTest, assignSettingsCopiesRenderersAndTheSwitch) {
    TProjectLayer other(nullptr, TLayerType::ltMultiFrame);
    TLayerEffectStack& source = *other.getEffectStack();
    TLayerEffectRenderer* stroke = source.addEffectRenderer("strokeEffectRenderer", nullptr, &other);
    stroke->setEnabled(true);
    stroke->setTopLevel(false);
    source.setEnableEffects(true);
    effects.addEffectRenderer("IndexAddEffectRenderer", nullptr, &layer);
    // Assignment replaces rather than merges: the IndexAdd renderer that was here before is gone
    // afterwards.
    effects.assignSettings(source);
    EXPECT_EQ(identifiers(effects), (std::vector<std::string>{"strokeEffectRenderer"}));
    EXPECT_TRUE(effects.getEnableEffects());
    EXPECT_TRUE(effects.getEffectRenderers()[0]->isEnabled());
    // Both the enabled flag and the top-level flag of the source renderer are carried over.
    EXPECT_FALSE(effects.getEffectRenderers()[0]->isTopLevel());
    EXPECT_EQ(effects.getEffectRenderers()[0]->getLayer(), &layer);
    // Assigning a stack to itself keeps its single renderer, neither clearing nor doubling it.
    effects.assignSettings(effects);
    EXPECT_EQ(effects.getEffectRenderers().size(), 1u);
    // Besides the renderers, removeAllEffects also turns off the enable switch that assignSettings
    // had set.
    effects.removeAllEffects();
    EXPECT_TRUE(effects.getEffectRenderers().empty());
    EXPECT_FALSE(effects.getEnableEffects());
}

TEST_F(TLayerEffectStackTest, questionsAboutTheEnabledRenderers) {
    TLayerEffectRenderer* indexAdd = effects.addEffectRenderer("IndexAddEffectRenderer", nullptr, &layer);
    TLayerEffectRenderer* stroke = effects.addEffectRenderer("strokeEffectRenderer", nullptr, &layer);
    TLayerEffectRenderer* external =
        effects.addEffectRenderer("externalProjectEffectRenderer", nullptr, &layer);
    // All three renderers start disabled, so every question answers false.
    EXPECT_FALSE(effects.isAnyEffectEnabled());
    EXPECT_FALSE(effects.enabledEffectsMayExceedBaseArea()); // the stroke may, but is off
    EXPECT_FALSE(effects.effectsEnabledForFlattening());
    external->setEnabled(true);
    EXPECT_TRUE(effects.isAnyEffectEnabled());
    EXPECT_FALSE(effects.effectsEnabledForFlattening());
    // Only the enabled renderers are listed, in stack order; below, stroke comes before external
    // because it was added earlier.
    EXPECT_EQ(effects.getEnabledEffectRenderers(), (std::vector<TLayerEffectRenderer*>{external}));
    stroke->setEnabled(true);
    EXPECT_TRUE(effects.enabledEffectsMayExceedBaseArea());
    // The flattening question turns true only once the stroke is on; the external-project renderer
    // alone left it false.
    EXPECT_TRUE(effects.effectsEnabledForFlattening());
    EXPECT_EQ(effects.getEnabledEffectRenderers(), (std::vector<TLayerEffectRenderer*>{stroke, external}));
    const qv::TRectangle base = qv::TRectangle::fromValues(2, 3, 4, 5);
    // With the stroke enabled the required area still equals the base rectangle passed in.
    EXPECT_EQ(effects.getMaximumRequiredArea(base), base);
    // The IndexAdd renderer reports that it skips layer rendering although it is still disabled.
    EXPECT_TRUE(indexAdd->isSkipLayerRendering());
    // The external-project renderer, enabled and made with a null project, neither asks for a
    // project to load nor names a dependent file.
    EXPECT_FALSE(effects.isExternalProjectRequiredToLoad());
    std::vector<std::string> files;
    effects.getDependentProjects(files);
    EXPECT_TRUE(files.empty());
}

// Moving and removing against a plain list of the same renderers: after every
// step the stack holds exactly the list's renderers in the list's order.
TEST_F(TLayerEffectStackTest, moveAndRemoveKeepTheOthersInOrder) {
    // A fixed seed, so that a failing round and step, printed with the assertion, repeat exactly.
    std::mt19937 random(20261213);
    const char* kinds[] = {"strokeEffectRenderer", "IndexAddEffectRenderer", "DropShadowEffectRenderer",
                           "externalProjectEffectRenderer"};
    for (int round = 0; round < 50; ++round) {
        effects.removeAllEffects();
        std::vector<const TLayerEffectRenderer*> model;
        // Between 1 and 10 renderers per round.
        const int count = 1 + int(random() % 10);
        for (int i = 0; i < count; ++i)
            model.push_back(effects.addEffectRenderer(kinds[random() % 4], nullptr, &layer));
        for (int step = 0; step < 20; ++step) {
            const int32_t size = int32_t(model.size());
            // Both ends range over -1 .. size, one out-of-range value at each end: with size 3,
            // random() % 5 gives 0..4, and minus 1 gives -1..3.
            const int32_t from = int32_t(random() % uint32_t(size + 2)) - 1;
            const int32_t to = int32_t(random() % uint32_t(size + 2)) - 1;
            const bool inRange = from >= 0 && from < size && to >= 0 && to < size;
            // About one step in four removes; the others move.
            if (random() % 4 == 0) {
                // Removal reports success only for an index inside the stack, and the comparison
                // below shows that a bad index changes nothing.
                ASSERT_EQ(effects.removeEffectRenderer(from), from >= 0 && from < size);
                if (from >= 0 && from < size) model.erase(model.begin() + from);
                // Once the list is empty there is nothing left to move, so the round ends.
                if (model.empty()) break;
            } else {
                // A move succeeds only with both ends in range; the model takes the item out and
                // reinserts it at to, counted after the removal, and the stack must match that.
                ASSERT_EQ(effects.moveEffectRenderer(from, to), inRange);
                if (inRange) {
                    const TLayerEffectRenderer* moved = model[size_t(from)];
                    model.erase(model.begin() + from);
                    model.insert(model.begin() + to, moved);
                }
            }
            std::vector<const TLayerEffectRenderer*> actual;
            for (const auto& renderer : effects.getEffectRenderers())
                actual.push_back(renderer.get());
            ASSERT_EQ(actual, model) << "round " << round << " step " << step;
        }
    }
}

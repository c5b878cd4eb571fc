// Random sequences of layer stack operations, some of them made to run out
// of memory part-way, must keep the stack's promises after every step.

#include "document/layers/laProjectLayerStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/layers/laLayerUtils.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qvtest_project_layer_stack_property {

using qv::TFrameContainerType;
using qv::TPlaneTypeSet;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;
using TLayerList = std::vector<TProjectLayer*>;

namespace {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Overrides the plane change to fail on request: only layers with frames advance calls, and the
// change that brings calls to failAtCall returns false without reaching the base class.
class TRandomFailureStack : public TProjectLayerStack {
public:
    using TProjectLayerStack::TProjectLayerStack;
    // Zero means no failure for the step, because ++calls is at least 1 and so never equals 0.
    int failAtCall = 0;
    int calls = 0;

protected:
    bool changePlanes(TProjectLayer& layer, const std::function<bool(qv::TFramePlanes&)>& change) override {
        // Layers without frames neither count nor fail, so failAtCall N means the Nth layer with
        // frames.
        if (layer.hasFrames() && ++calls == failAtCall) return false;
        return TProjectLayerStack::changePlanes(layer, change);
    }
};

// The parent of a layer by its id alone, null for none or an unknown id.
const TProjectLayer* parentOf(const std::map<std::string, const TProjectLayer*>& byId,
                              const TProjectLayer* layer) {
    // Looks the parent up only through byId, so an empty, stale or unknown parent id yields null
    // and ends the chain.
    const auto found = byId.find(layer->getParentId());
    return found == byId.end() ? nullptr : found->second;
}

// Every promise of the stack, checked without its own queries; empty when all hold.
std::string brokenPromises(const TProjectLayerStack& stack) {
    std::ostringstream broken;
    const int count = stack.getCount();
    // The stack must always hold between 1 and 256 layers.
    if (count < 1 || count > 256) broken << "count " << count << "; ";
    std::map<std::string, const TProjectLayer*> byId;
    int animationLayers = 0;
    for (const auto& layer : stack.getLayers()) {
        // emplace reports false when the id is already in the map, so two layers with one id are
        // caught here.
        if (!byId.emplace(layer->getId(), layer.get()).second) broken << "repeated id; ";
        if (layer->getLayerType() == TLayerType::ltMultiFrame) ++animationLayers;
    }
    // At least one multi-frame layer must survive every operation.
    if (animationLayers == 0) broken << "no animation layer; ";

    // Parents are groups, chains end, and the depth is the cached level.
    std::map<const TProjectLayer*, std::vector<const TProjectLayer*>> ancestors;
    for (const auto& layer : stack.getLayers()) {
        // chain collects the ancestors from the nearest parent outward. It is reused below to find
        // each group's descendants.
        std::vector<const TProjectLayer*>& chain = ancestors[layer.get()];
        for (const TProjectLayer* parent = parentOf(byId, layer.get()); parent != nullptr;
             parent = parentOf(byId, parent)) {
            // A chain longer than the layer count must visit some layer twice, so the walk stops
            // rather than loop forever.
            if (chain.size() > static_cast<size_t>(count)) {
                broken << "parent cycle; ";
                break;
            }
            if (!parent->isGroup()) broken << "parent is no group; ";
            chain.push_back(parent);
        }
        // The cached grouping level must equal the real depth. For example, a layer inside a group
        // that is itself inside a group must report 2.
        if (layer->getGroupingLevel() != static_cast<int32_t>(chain.size()))
            broken << "stale grouping level " << layer->getGroupingLevel() << " for " << chain.size() << "; ";
    }
    // Each group is followed directly by exactly its descendants.
    for (int p = 0; p < count; ++p) {
        const TProjectLayer* group = stack.getLayer(p);
        if (!group->isGroup()) continue;
        std::vector<int> positions;
        // Descendant positions are gathered in ascending order, so they can be compared with p+1,
        // p+2, … in turn.
        for (int q = 0; q < count; ++q) {
            const auto& chain = ancestors[stack.getLayer(q)];
            if (std::find(chain.begin(), chain.end(), group) != chain.end()) positions.push_back(q);
        }
        for (size_t i = 0; i < positions.size(); ++i) {
            // A group at 2 with two descendants must have them at 3 and 4, with no outsider
            // between.
            if (positions[i] != p + 1 + static_cast<int>(i)) {
                broken << "group at " << p << " not followed by its members; ";
                break;
            }
        }
    }

    // The active layer and the selection.
    const TProjectLayer* active = stack.getActiveLayer();
    int activeFlags = 0;
    for (int p = 0; p < count; ++p) {
        const TProjectLayer* layer = stack.getLayer(p);
        if (layer->isActive()) ++activeFlags;
        // Each layer's own selected flag must match the selection's bit at that layer's position.
        if (layer->isSelected() != stack.getSelection().isSelected(p))
            broken << "selection out of step at " << p << "; ";
    }
    // A negative position means the active layer is not in the stack. Exactly one layer may carry
    // the active flag.
    if (stack.getLayerPosition(active) < 0 || !active->isActive() || activeFlags != 1)
        broken << "active layer; ";
    // The selection may be sized beyond the layer count, but no bit past the last layer may be
    // set.
    for (int p = count; p < stack.getSelection().getSize(); ++p) {
        if (stack.getSelection().isSelected(p)) {
            broken << "selection beyond the layers; ";
            break;
        }
    }

    // Every layer with frames has the stack's planes, size and frame count.
    for (const auto& layer : stack.getLayers()) {
        const qv::TFramePlanes* planes = layer->getFramePlanes();
        if (layer->isGroup()) {
            // Groups carry neither frame planes nor an effect stack.
            if (planes != nullptr || layer->getEffectStack() != nullptr) broken << "group with contents; ";
            continue;
        }
        if (planes == nullptr) {
            broken << "layer without planes; ";
            continue;
        }
        if (planes->getFrameCount() != stack.getFrameCount() || planes->getWidth() != stack.getWidth() ||
            planes->getHeight() != stack.getHeight() ||
            !(planes->getFramePlanes() == stack.getEnabledPlanes()))
            broken << "planes out of step (" << planes->getWidth() << "x" << planes->getHeight() << "x"
                   << planes->getFrameCount() << " for " << stack.getWidth() << "x" << stack.getHeight()
                   << "x" << stack.getFrameCount() << "); ";
        // Frames are numbered from 1 to the frame count. Every colour frame must exist and match
        // the stack's size.
        for (int i = 1; i <= planes->getFrameCount(); ++i) {
            const qv::TFrame* frame = planes->getFrame(kColor, i);
            if (frame == nullptr || frame->getWidth() != stack.getWidth() ||
                frame->getHeight() != stack.getHeight()) {
                broken << "frame " << i << " of another size; ";
                break;
            }
        }
        // Image layers, and only they, must use the planes' single-frame instance.
        if (planes->isSingleFrameInstance() != (layer->getLayerType() == TLayerType::ltSingleFrame))
            broken << "image layer without one shared picture; ";
        // Transparent colour must lie in -1..255.
        if (layer->getTransparentColor() < -1 || layer->getTransparentColor() > 255)
            broken << "transparent colour; ";
    }
    if (stack.getMergeBitmap().getWidth() != stack.getWidth() ||
        stack.getMergeBitmap().getHeight() != stack.getHeight())
        broken << "merge bitmap size; ";
    // Alpha-only editing is allowed only while the alpha plane is enabled.
    if (stack.getPlaneEditMode() == qv::TPlaneEditMode::pemAlphaOnly &&
        !stack.getEnabledPlanes().contains(kAlpha))
        broken << "alpha edited without alpha plane; ";
    return broken.str();
}

// Turns a seeded mt19937 into random operations on the stack, so each seed replays the same
// sequence of steps and failures.
class TStackScript {
public:
    TStackScript(TRandomFailureStack& stack, uint32_t seed) : FStack(stack), FRandom(seed) {}

    int next(int bound) {
        // Yields 0..bound-1 by modulo, and 0 for a bound of zero or less. For example, next(3)
        // gives 0, 1 or 2.
        return bound <= 0 ? 0 : static_cast<int>(FRandom() % static_cast<uint32_t>(bound));
    }
    // chance(5) is true for about one call in five.
    bool chance(int inEvery) { return next(inEvery) == 0; }
    // Relies on the stack never being empty, which brokenPromises checks after every step.
    TProjectLayer* anyLayer() { return FStack.getLayer(next(FStack.getCount())); }
    // Casts 0..2 onto the first three values of TLayerType.
    TLayerType anyType() { return static_cast<TLayerType>(next(3)); }
    std::string anyGroupId() {
        // The empty id is always a candidate, next to the id of each group.
        std::vector<std::string> ids{""};
        for (const auto& layer : FStack.getLayers()) {
            if (layer->isGroup()) ids.push_back(layer->getId());
        }
        return ids[static_cast<size_t>(next(static_cast<int>(ids.size())))];
    }

    // One random operation; returns its name.
    std::string step() {
        // Counting restarts with every step, so failAtCall refers to plane changes within this one
        // operation.
        FStack.calls = 0;
        // About one step in five fails at its 1st to 4th counted plane change. An operation that
        // makes fewer changes goes through.
        FStack.failAtCall = chance(5) ? 1 + next(4) : 0;
        int32_t position = 0;
        // Cases 0 to 18 are listed and the default takes 19, so flip and clear is as likely as any
        // other operation.
        switch (next(20)) {
        case 0:
            FStack.appendLayer(anyType());
            return "append";
        case 1:
            // One insert in six passes a null layer. Whether the new layer goes above or below is
            // random.
            FStack.insertLayer(chance(6) ? nullptr : anyLayer(), anyType(), chance(2));
            return "insert";
        case 2:
            FStack.duplicateLayer(anyLayer(), position);
            return "duplicate";
        case 3: {
            // As the delete command does: a group goes with its members.
            TProjectLayer* layer = anyLayer();
            // doomed holds the chosen layer followed by all its children, removed in that order.
            TLayerList doomed = layer->getAllChildren();
            doomed.insert(doomed.begin(), layer);
            const bool keepsAnimation =
                std::any_of(FStack.getLayers().begin(), FStack.getLayers().end(), [&](const auto& entry) {
                    return entry->getLayerType() == TLayerType::ltMultiFrame &&
                           std::find(doomed.begin(), doomed.end(), entry.get()) == doomed.end();
                });
            // Removal is skipped when no multi-frame layer would be left, which keeps the promise
            // checked in brokenPromises.
            if (!keepsAnimation) return "remove refused";
            for (TProjectLayer* gone : doomed)
                FStack.removeLayer(gone);
            return "remove";
        }
        case 4:
            FStack.setActiveLayer(anyLayer(), chance(2));
            return "activate";
        case 5:
            switch (next(6)) {
            case 0:
                FStack.selectAll();
                break;
            case 1:
                FStack.selectNone();
                break;
            case 2:
                FStack.invertSelection();
                break;
            case 3:
                FStack.selectVisible();
                break;
            case 4:
                FStack.selectLocked();
                break;
            default:
                // Toggles one selection bit directly, then copies the selection into the layer
                // flags so that both agree again.
                FStack.getSelection().toggle(next(FStack.getCount()));
                FStack.storeSelectionStatesToLayers();
                break;
            }
            return "select";
        case 6: {
            TLayerList moving;
            for (const auto& layer : FStack.getLayers()) {
                // Each layer joins with chance one in four, so the list may be empty.
                if (chance(4)) moving.push_back(layer.get());
            }
            const bool moved =
                qv::TLayerUtils::moveLayers(FStack, moving, next(FStack.getCount() + 2) - 1, anyGroupId());
            return moved ? "move" : "move refused";
        }
        case 7:
            if (chance(2))
                FStack.insertFrame(1 + next(FStack.getFrameCount() + 1), chance(2));
            else
                FStack.insertFrames(1 + next(FStack.getFrameCount() + 1), 1 + next(3), chance(2));
            return "insert frames";
        case 8:
            // Removes one frame at 1..frameCount-1, and only when there are at least two, so this
            // step never picks the last frame.
            if (FStack.getFrameCount() > 1) FStack.removeFrames(1 + next(FStack.getFrameCount() - 1), 1);
            return "remove frame";
        case 9:
            // New frame counts are 1 to 4.
            FStack.setFrameCount(1 + next(4));
            return "frame count";
        case 10:
            FStack.rotate(static_cast<qv::TRotationMode>(next(3)));
            return "rotate";
        case 11:
            // Corners start at -1 and extents may be zero, so the rectangle can reach outside the
            // picture or be empty. With width 7, the left edge is -1..5 and the third value is
            // 0..7.
            FStack.crop(qv::TRectangle::fromValues(next(FStack.getWidth()) - 1, next(FStack.getHeight()) - 1,
                                                   next(FStack.getWidth() + 1),
                                                   next(FStack.getHeight() + 1)));
            return "crop";
        case 12: {
            TPlaneTypeSet planes{kColor};
            if (chance(3)) planes.include(kAlpha);
            // Width and height are 1..8, with 1..3 frames; colour is always on and alpha in one
            // step of three.
            FStack.setDimensions(planes, 1 + next(8), 1 + next(8), 1 + next(3));
            return "dimensions";
        }
        case 13:
            if (chance(2))
                FStack.addAlphaPlane(1 + next(8));
            else
                FStack.removeAlphaPlane();
            // Any of the three edit modes is set, whether or not alpha was just removed.
            FStack.setPlaneEditMode(static_cast<qv::TPlaneEditMode>(next(3)));
            return "alpha";
        case 14:
            if (chance(2))
                FStack.enableSoloMode(anyLayer()->getId());
            else
                FStack.restoreSoloModeLayers(anyLayer()->getId());
            return "solo";
        case 15:
            if (chance(2))
                FStack.setSelectedVisible(chance(2), anyLayer());
            else
                FStack.lockSelected(chance(2), anyLayer());
            return "visible or locked";
        case 16:
            if (chance(2))
                FStack.gotoNextLayer();
            else
                FStack.gotoPreviousLayer();
            anyLayer()->setOpened(chance(2));
            return "goto";
        case 17: {
            // Layers read from outside: any order, any parents, then repaired.
            TLayerList order;
            for (const auto& layer : FStack.getLayers()) {
                // Each layer is left out with chance one in eight before the rest are shuffled.
                // setLayers and the repair then have to restore every promise.
                if (!chance(8)) order.push_back(layer.get());
            }
            // Shuffling with FRandom keeps the sequence reproducible for the seed.
            std::shuffle(order.begin(), order.end(), FRandom);
            FStack.setLayers(order);
            FStack.repairGroupStructure();
            return "shuffle and repair";
        }
        case 18: {
            for (int i = 0; i < 3; ++i)
                anyLayer()->setParentId(chance(3) ? std::string("{gone}") : anyLayer()->getId());
            // Sometimes blanks an id or copies another layer's, creating duplicates for the
            // repair.
            if (chance(4)) anyLayer()->setId(chance(2) ? std::string() : anyLayer()->getId());
            for (const auto& layer : FStack.getLayers())
                layer->resetGroupingLevel();
            FStack.repairGroupStructure();
            return "hostile parents or ids and repair";
        }
        default:
            FStack.flip(static_cast<qv::TFlipMode>(next(2)));
            // Flip mode is 0 or 1, and the cleared frame is 1..frameCount.
            FStack.clearFrame(1 + next(FStack.getFrameCount()), chance(2));
            return "flip and clear";
        }
    }

private:
    TRandomFailureStack& FStack;
    std::mt19937 FRandom;
};

} // namespace

// Runs 60 seeds of 150 steps each and checks every promise after each step. A failure reports the
// seed, the step and up to the last six operation names.
TEST(TProjectLayerStackProperty, randomOperationSequencesKeepEveryPromise) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        TProject project;
        TRandomFailureStack stack(&project);
        TStackScript script(stack, seed);
        std::vector<std::string> done;
        for (int i = 0; i < 150; ++i) {
            done.push_back(script.step());
            const std::string broken = brokenPromises(stack);
            if (!broken.empty()) {
                std::string last;
                // Starts six names back, or at 0 when fewer than six steps are done.
                for (size_t j = done.size() > 6 ? done.size() - 6 : 0; j < done.size(); ++j)
                    last += done[j] + ", ";
                FAIL() << "seed " << seed << " step " << i << " after " << last << ": " << broken;
            }
        }
    }
}

} // namespace qvtest_project_layer_stack_property

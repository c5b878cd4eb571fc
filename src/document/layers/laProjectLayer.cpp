/*
 * Implements the layer entry: creating and dropping its frame planes and effect stack as the type
 * changes, copying settings, guessing a transparent colour, and answering tree and effective-state
 * queries. Groups hold no contents, so every frame or palette operation first checks for planes
 * and does nothing for a group. Tree queries use the stack's flat list: the parent is looked up by
 * id, and members are found by scanning forward from the layer's own position while the layers sit
 * deeper. Walks over ancestors stop at a repeated layer, so parent ids that form a cycle still
 * end. The depth is cached, and setParentId clears that cache.
 */
#include "document/layers/laProjectLayer.h"

#include <array>
#include <cmath>
#include <unordered_set>

#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayerStack.h"
#include "platform/apGuid.h"

namespace qv {

namespace {
// The indexed-colour plane carries the palettes that the colour-table flag governs and the
// pictures whose corners the transparent-colour guess reads.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
} // namespace

TProjectLayer::TProjectLayer(TProjectLayerStack* layerStack, TLayerType layerType)
    : FLayerStack(layerStack), FLayerType(layerType) {
    // A group gets no planes and no effect stack, so hasFrames and supportsEffects are false for
    // it.
    if (layerType != TLayerType::ltGroup) createContents();
}

TProjectLayer::~TProjectLayer() {
    freeContents();
}

void TProjectLayer::createContents() {
    FFramePlanes = std::make_unique<TFramePlanes>(FLayerType == TLayerType::ltSingleFrame);
    FEffectStack = std::make_unique<TLayerEffectStack>(this);
}

void TProjectLayer::freeContents() {
    FEffectStack.reset();
    FFramePlanes.reset();
}

void TProjectLayer::createId() {
    FId = createGuidText();
}

bool TProjectLayer::changeLayerType(TLayerType layerType) {
    // Asking for the current type succeeds and touches nothing.
    if (layerType == FLayerType) return true;
    // Leaving the group type gets fresh, unsized contents, so the picture conversions below work
    // on empty planes.
    if (layerType == TLayerType::ltGroup) {
        freeContents();
    } else if (FLayerType == TLayerType::ltGroup) {
        createContents();
    }
    if (layerType == TLayerType::ltMultiFrame) {
        if (!turnIntoAnimation()) return false;
    } else if (layerType == TLayerType::ltSingleFrame) {
        // An animation layer becoming an image layer keeps frame 1.
        turnIntoSingleImage(1);
    }
    // This assignment is the only one that sets the type when becoming or leaving a group; the
    // conversions above set it themselves.
    FLayerType = layerType;
    return true;
}

void TProjectLayer::turnIntoSingleImage(int32_t frameIndexToCopy) {
    // The type is set even for a layer without planes.
    FLayerType = TLayerType::ltSingleFrame;
    if (!FFramePlanes) return;
    // An index that names no frame keeps frame 1.
    if (frameIndexToCopy < 1 || frameIndexToCopy > FFramePlanes->getFrameCount()) frameIndexToCopy = 1;
    FFramePlanes->turnIntoSingleImage(frameIndexToCopy);
}

bool TProjectLayer::turnIntoAnimation() {
    // The planes stay shared when the copies cannot be had, and so does the
    // type: an animation layer whose frames are one picture would paint all
    // frames at once.
    if (FFramePlanes && !FFramePlanes->turnIntoAnimation()) return false;
    FLayerType = TLayerType::ltMultiFrame;
    // The shared picture's plane claimed one table; the frames now follow
    // the layer's flag again.
    if (FFramePlanes)
        if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
            plane->setPalettesEqual(FIndexedColorTablesEqual);
    return true;
}

void TProjectLayer::replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes) {
    FFramePlanes = std::move(framePlanes);
    // The colour plane spreads a table set on one frame to all of them by
    // its own flag; it follows the layer's.
    if (FFramePlanes)
        if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
            plane->setPalettesEqual(FIndexedColorTablesEqual);
}

void TProjectLayer::assignSettings(const TProjectLayer& other, bool assignId) {
    // Copying from itself would only repeat the same values, so it returns at once.
    if (&other == this) return;
    enableOnionSkin = other.enableOnionSkin;
    FOpacity = other.FOpacity;
    // The setter leaves a group's value unchanged and turns out-of-range values into -1.
    setTransparentColor(other.FTransparentColor);
    FBlendModeId = other.FBlendModeId;
    FCaption = other.FCaption;
    if (assignId) FId = other.FId;
    FIsVisible = other.FIsVisible;
    FIndexedColorTablesEqual = other.FIndexedColorTablesEqual;
    // The colour plane's own flag is brought in line with the newly copied layer flag.
    if (FFramePlanes)
        if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
            plane->setPalettesEqual(FIndexedColorTablesEqual);
    // Effects are copied only when neither layer is a group.
    if (supportsEffects() && other.supportsEffects()) FEffectStack->assignSettings(*other.FEffectStack);
}

int32_t TProjectLayer::guessTransparentColor(bool applyToLayer) {
    if (!FFramePlanes) return -1;
    // One count per palette index: how many frames guessed that index as their background.
    std::array<int32_t, 256> counts{};
    bool counted = false;
    for (int32_t i = 1; i <= FFramePlanes->getFrameCount(); ++i) {
        const TFrame* frame = FFramePlanes->getFrame(kColor, i);
        if (frame == nullptr) continue;
        const int32_t index = frame->guessBackgroundColor();
        // Frames without a usable guess, such as a negative one, add nothing.
        if (index < 0 || index > 255) continue;
        ++counts[static_cast<size_t>(index)];
        counted = true;
    }
    if (!counted) return -1;
    int32_t best = 0;
    // The strict comparison keeps the lower index on a tie: counts of 2 at index 3 and 2 at index
    // 7 give 3.
    for (int32_t i = 1; i < 256; ++i) {
        if (counts[static_cast<size_t>(i)] > counts[static_cast<size_t>(best)]) best = i;
    }
    if (applyToLayer) setTransparentColor(best);
    return best;
}

bool TProjectLayer::crop(const TRectangle& area) {
    // Groups and empty areas count as success, since there is nothing to crop.
    if (!area.hasPositiveSize() || !FFramePlanes) return true;
    return FFramePlanes->crop(area);
}

void TProjectLayer::setIndexedColorTablesEqual(bool value) {
    // Groups keep their flag unchanged.
    if (!FFramePlanes) return;
    FIndexedColorTablesEqual = value;
    if (TFrameContainer* plane = FFramePlanes->getPlane(kColor)) plane->setPalettesEqual(value);
}

bool TProjectLayer::scanIfIndexedColorTablesEqual() const {
    // A layer without planes, or without a colour plane, counts as having equal tables.
    if (!FFramePlanes) return true;
    const TFrameContainer* plane = FFramePlanes->getPlane(kColor);
    return plane == nullptr || plane->scanIfPalettesEqual();
}

void TProjectLayer::setTransparentColor(int32_t value) {
    if (!FFramePlanes) return;
    // For example, 300 or -7 become -1, while 0 stays 0.
    FTransparentColor = value >= -1 && value <= 255 ? value : -1;
}

void TProjectLayer::setOpacity(int32_t value) {
    // For example, -5 becomes 0 and 150 becomes 100.
    FOpacity = value < 0 ? 0 : (value > 100 ? 100 : value);
}

bool TProjectLayer::isUsingTransparency() const {
    // Groups never count as using transparency.
    return FFramePlanes && (FFramePlanes->contains(TFrameContainerType::fctAlpha) || FTransparentColor != -1);
}

// Tree

void TProjectLayer::setParentId(const std::string& value) {
    // The cache is cleared even when the value is refused, so the depth is recomputed on the next
    // query.
    if (value != FId) FParentId = value;
    FGroupingLevel = -1;
}

TProjectLayer* TProjectLayer::getParent() const {
    // Detached settings copies have no stack and therefore never have a parent.
    if (FLayerStack == nullptr || FParentId.empty()) return nullptr;
    return FLayerStack->getLayerById(FParentId);
}

std::vector<TProjectLayer*> TProjectLayer::getAncestors() const {
    std::vector<TProjectLayer*> ancestors;
    // Seeding the set with this layer ends the walk when a cycle leads back to it.
    std::unordered_set<const TProjectLayer*> seen{this};
    for (TProjectLayer* parent = getParent(); parent != nullptr && seen.insert(parent).second;
         parent = parent->getParent())
        ancestors.push_back(parent);
    return ancestors;
}

bool TProjectLayer::isParentOf(const TProjectLayer* probableChildLayer) const {
    if (probableChildLayer == nullptr || probableChildLayer == this) return false;
    for (const TProjectLayer* ancestor : probableChildLayer->getAncestors()) {
        if (ancestor == this) return true;
    }
    return false;
}

int32_t TProjectLayer::getGroupingLevel() const {
    // -1 marks a depth that has not been computed yet.
    const int32_t cached = FGroupingLevel.load(std::memory_order_relaxed);
    if (cached != -1) return cached;
    int32_t level = 0;
    if (FLayerStack != nullptr) {
        std::unordered_set<std::string> visited;
        std::string id = FParentId;
        // The loop ends when no stack layer has the id. For example, a layer in group B, itself in
        // top-level group C, gets level 2.
        while (const TProjectLayer* parent = FLayerStack->getLayerById(id)) {
            if (!visited.insert(id).second) break; // a cycle
            ++level;
            id = parent->FParentId;
        }
    }
    FGroupingLevel.store(level, std::memory_order_relaxed);
    return level;
}

int32_t TProjectLayer::getOwnPosition() const {
    return FLayerStack != nullptr ? FLayerStack->getLayerPosition(this) : -1;
}

std::vector<TProjectLayer*> TProjectLayer::getChildren() const {
    std::vector<TProjectLayer*> children;
    // A layer absent from its stack reports no members.
    const int32_t position = getOwnPosition();
    if (position < 0) return children;
    const auto& layers = FLayerStack->getLayers();
    const int32_t level = getGroupingLevel();
    for (size_t i = static_cast<size_t>(position) + 1; i < layers.size(); ++i) {
        TProjectLayer* next = layers[i].get();
        // Members follow their group directly, so the first layer at this depth or shallower ends
        // the group. Deeper layers that are not direct members are skipped.
        if (next->getGroupingLevel() <= level) break;
        if (next->FParentId == FId) children.push_back(next);
    }
    return children;
}

std::vector<TProjectLayer*> TProjectLayer::getAllChildren() const {
    std::vector<TProjectLayer*> children;
    const int32_t position = getOwnPosition();
    if (position < 0) return children;
    const auto& layers = FLayerStack->getLayers();
    // The run ends at the first following layer that this one does not contain.
    for (size_t i = static_cast<size_t>(position) + 1; i < layers.size() && isParentOf(layers[i].get()); ++i)
        children.push_back(layers[i].get());
    return children;
}

TProjectLayer* TProjectLayer::getVeryLastChild() const {
    const std::vector<TProjectLayer*> children = getAllChildren();
    return children.empty() ? nullptr : children.back();
}

bool TProjectLayer::isFirstLayerOfGroup() const {
    const TProjectLayer* parent = hasParent() ? getParent() : nullptr;
    if (parent == nullptr) return false;
    const std::vector<TProjectLayer*> siblings = parent->getChildren();
    // A group without members makes both the first and last checks false.
    return !siblings.empty() && siblings.front() == this;
}

bool TProjectLayer::isLastLayerOfGroup() const {
    const TProjectLayer* parent = hasParent() ? getParent() : nullptr;
    if (parent == nullptr) return false;
    const std::vector<TProjectLayer*> siblings = parent->getChildren();
    return !siblings.empty() && siblings.back() == this;
}

bool TProjectLayer::isLastAccessibleLayer() const {
    const int32_t position = getOwnPosition();
    if (position < 0) return false;
    const auto& layers = FLayerStack->getLayers();
    for (size_t i = static_cast<size_t>(position) + 1; i < layers.size(); ++i) {
        // Any later layer whose ancestor groups are all open is still a visible row.
        if (layers[i]->isAllParentFoldersOpened()) return false;
    }
    return true;
}

bool TProjectLayer::isAllParentFoldersOpened() const {
    for (const TProjectLayer* ancestor : getAncestors()) {
        if (!ancestor->FOpened) return false;
    }
    return true;
}

bool TProjectLayer::hasInvisibleParent() const {
    for (const TProjectLayer* ancestor : getAncestors()) {
        if (!ancestor->FIsVisible) return true;
    }
    return false;
}

bool TProjectLayer::hasLockedParent() const {
    for (const TProjectLayer* ancestor : getAncestors()) {
        if (ancestor->FLocked) return true;
    }
    return false;
}

// Effective state

bool TProjectLayer::isEffectivelyVisible() const {
    // A hidden layer or a top-level one is answered by its own flag, without walking its
    // ancestors.
    if (!FIsVisible || getGroupingLevel() == 0) return FIsVisible;
    return !hasInvisibleParent();
}

bool TProjectLayer::isEffectivelyLocked() const {
    // Likewise, its own lock or the top level decides before the ancestor walk.
    if (FLocked || getGroupingLevel() == 0) return FLocked;
    return hasLockedParent();
}

int32_t TProjectLayer::calculateEffectiveOpacity() const {
    return calculateEffectiveOpacity(nullptr);
}

int32_t TProjectLayer::calculateEffectiveOpacity(
    const std::function<bool(const TProjectLayer&)>& includeGroup) const {
    // A layer without a parent skips the floating-point path, so no truncation loss occurs.
    if (!hasParent()) return FOpacity;
    double x = FOpacity / 100.0;
    bool anyGroup = false;
    for (const TProjectLayer* ancestor : getAncestors()) {
        // When the parent itself is refused, no group is taken and the layer keeps its own value.
        if (includeGroup && !includeGroup(*ancestor)) break;
        x *= ancestor->FOpacity / 100.0;
        anyGroup = true;
    }
    if (!anyGroup) return FOpacity;
    // For example, 50 inside groups at 50 and 50 gives 0.125 * 100 = 12.5, truncated to 12.
    return static_cast<int32_t>(std::trunc(x * 100.0));
}

} // namespace qv

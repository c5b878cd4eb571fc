#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

class TLayerEffectStack;
class TProjectLayerStack;

// One entry of a layer stack: an animation layer (a picture per frame), an
// image layer (one picture shown in every frame) or a group. A layer with
// frames owns its frame planes and its effect stack; a group owns neither.
// Groups are not stored as a tree: a layer names its group by id, and
// parents, children and depth are found through the stack's flat list, where
// a group's members follow it directly.
class TProjectLayer : public TNoParameterlessContructorObject {
public:
    enum class TLayerType { ltMultiFrame, ltSingleFrame, ltGroup };

    // Opacity 100, no transparent colour, open, colour tables equal; a layer
    // with frames gets unsized planes and an empty effect stack. layerStack
    // is null for detached settings copies.
    TProjectLayer(TProjectLayerStack* layerStack, TLayerType layerType);
    ~TProjectLayer();
    TProjectLayer(const TProjectLayer&) = delete;
    TProjectLayer& operator=(const TProjectLayer&) = delete;

    // A new identifier in its usual text form, braces included.
    void createId();
    // Becoming a group drops planes and effects; leaving the group type makes
    // new, unsized ones. False (type unchanged) when an image layer's picture
    // cannot be given to every frame.
    bool changeLayerType(TLayerType layerType);
    // Every frame position shows one picture: frame frameIndexToCopy (frame 1
    // for 0 or 1).
    void turnIntoSingleImage(int32_t frameIndexToCopy);
    // Every frame position gets its own copy of the picture; false, still an
    // image layer, when the memory cannot be had.
    bool turnIntoAnimation();
    void replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes);
    // Copies onion skin, opacity, transparent colour, blend mode, caption,
    // visibility, the colour-table flag, the id only with assignId, and the
    // effect stack when both layers have one. Type, lock, parent, open state,
    // selection and pixels stay.
    void assignSettings(const TProjectLayer& other, bool assignId);
    // The index that most frames show in all four corners (the lower one on
    // a tie), -1 when no frame has equal corners.
    int32_t guessTransparentColor(bool applyToLayer);
    // Nothing (true) for an area without positive size; false, nothing
    // changed, when the memory cannot be had.
    bool crop(const TRectangle& area);

    bool isIndexedColorTablesEqual() const { return FIndexedColorTablesEqual; }
    void setIndexedColorTablesEqual(bool value);
    bool scanIfIndexedColorTablesEqual() const;

    int32_t getTransparentColor() const { return FTransparentColor; }
    // Only layers with frames take it; values outside -1 .. 255 mean none (-1).
    void setTransparentColor(int32_t value);
    int32_t getOpacity() const { return FOpacity; }
    // Cut to 0 .. 100.
    void setOpacity(int32_t value);

    bool isSelected() const { return FIsSelected; }
    void setIsSelected(bool value) { FIsSelected = value; }
    bool isActive() const { return FIsActive; }
    void setActive(bool value) { FIsActive = value; }
    bool isVisible() const { return FIsVisible; }
    void setIsVisible(bool value) { FIsVisible = value; }
    bool isLocked() const { return FLocked; }
    void setLocked(bool value) { FLocked = value; }
    bool isOpened() const { return FOpened; }
    void setOpened(bool value) { FOpened = value; }
    const std::string& getCaption() const { return FCaption; }
    void setCaption(const std::string& value) { FCaption = value; }
    const std::string& getId() const { return FId; }
    void setId(const std::string& value) { FId = value; }
    const std::string& getBlendModeId() const { return FBlendModeId; }
    void setBlendModeId(const std::string& value) { FBlendModeId = value; }
    TLayerType getLayerType() const { return FLayerType; }
    TFramePlanes* getFramePlanes() const { return FFramePlanes.get(); }
    TLayerEffectStack* getEffectStack() const { return FEffectStack.get(); }
    TProjectLayerStack* getLayerStack() const { return FLayerStack; }

    bool isUsingTransparency() const;
    bool hasBlendMode() const { return !FBlendModeId.empty(); }
    bool hasFrames() const { return FFramePlanes != nullptr; }
    bool supportsEffects() const { return FEffectStack != nullptr; }
    bool isGroup() const { return FLayerType == TLayerType::ltGroup; }

    // Tree queries through the stack's list.
    bool hasParent() const { return !FParentId.empty(); }
    const std::string& getParentId() const { return FParentId; }
    // The own id is ignored; the cached level is reset.
    void setParentId(const std::string& value);
    // The stack's layer with the parent id; null at top level or when no layer has it.
    TProjectLayer* getParent() const;
    // This layer is an ancestor of the other, at any depth.
    bool isParentOf(const TProjectLayer* probableChildLayer) const;
    // The nesting depth, finite also when parent ids form a cycle.
    int32_t getGroupingLevel() const;
    void resetGroupingLevel() { FGroupingLevel = -1; }
    // The direct members, in stack order.
    std::vector<TProjectLayer*> getChildren() const;
    // Every member at any depth, in stack order.
    std::vector<TProjectLayer*> getAllChildren() const;
    TProjectLayer* getVeryLastChild() const;
    bool isFirstLayerOfGroup() const;
    bool isLastLayerOfGroup() const;
    // Nothing below this layer shows in the layers window.
    bool isLastAccessibleLayer() const;
    // Every ancestor group is open.
    bool isAllParentFoldersOpened() const;
    bool hasInvisibleParent() const;
    bool hasLockedParent() const;
    // The ancestors from the parent outwards, each once.
    std::vector<TProjectLayer*> getAncestors() const;

    // The state that groups pass on to their members.
    bool isEffectivelyVisible() const;
    bool isEffectivelyLocked() const;
    // The opacity in percent that the layer is shown with: its own times
    // that of every enclosing group, as fractions of 100 multiplied in
    // double precision from the parent outwards, times 100, truncated (a
    // layer at 50 in a group at 50 gives 25; one at 29 in a group at 100
    // gives 28, since 0.29 * 100 falls just below 29). A layer without
    // parent, or whose walk takes no group, keeps its own opacity.
    // includeGroup, when given, ends the walk at the first group it refuses.
    // The renderer, the flattener and the layer windows all go through this.
    int32_t calculateEffectiveOpacity() const;
    int32_t calculateEffectiveOpacity(const std::function<bool(const TProjectLayer&)>& includeGroup) const;
    // An opacity in percent as the 0..255 level that pixels are composed with.
    static int32_t opacityPercentTo255(int32_t percent) { return percent * 255 / 100; }

    bool enableOnionSkin = false;

private:
    TProjectLayerStack* FLayerStack = nullptr;
    std::string FId;
    std::string FParentId;
    TLayerType FLayerType;
    bool FIsSelected = false;
    bool FIsActive = false;
    bool FIsVisible = false;
    std::unique_ptr<TFramePlanes> FFramePlanes;
    bool FOpened = true;
    std::string FCaption;
    bool FIndexedColorTablesEqual = true;
    int32_t FTransparentColor = -1;
    bool FLocked = false;
    std::unique_ptr<TLayerEffectStack> FEffectStack;
    std::string FBlendModeId;
    // Filled on first use; render bands may ask from several threads.
    mutable std::atomic<int32_t> FGroupingLevel{-1};
    int32_t FOpacity = 100;

    void createContents();
    void freeContents();
    // The stack's layers and this layer's position in them; -1 when absent.
    int32_t getOwnPosition() const;
};

// A set of layer types; the empty set stands for every type where a query says so.
class TLayerTypeSet {
public:
    TLayerTypeSet() = default;
    TLayerTypeSet(std::initializer_list<TProjectLayer::TLayerType> types) {
        for (auto type : types)
            include(type);
    }
    static TLayerTypeSet all() {
        return {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame,
                TProjectLayer::TLayerType::ltGroup};
    }
    bool contains(TProjectLayer::TLayerType type) const { return (FBits & bit(type)) != 0; }
    void include(TProjectLayer::TLayerType type) { FBits = static_cast<uint8_t>(FBits | bit(type)); }
    bool isEmpty() const { return FBits == 0; }

private:
    uint8_t FBits = 0;
    static uint8_t bit(TProjectLayer::TLayerType type) {
        return static_cast<uint8_t>(1u << static_cast<int>(type));
    }
};

} // namespace qv

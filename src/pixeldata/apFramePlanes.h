#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TBooleanMap;
class TItemMovement;

// The pixel content of a layer, brush, tile or floating selection: one frame
// container per plane (indexed colour, optional alpha), all of one size and
// one frame count, kept in step by every structural change. Alpha frames
// hold indexes into a gray ramp; the level of an index is the red channel of
// its entry and index 0 is fully transparent.
class TFramePlanes : public TNoParameterlessContructorObject {
public:
    enum class TScrollMode { smLeft, smUp, smDown, smRight };

    // No planes, 0 x 0, no frames.
    explicit TFramePlanes(bool singleFrameInstance);
    // A view on another set: its containers (not owned), plane types, size,
    // count and mode. It must not outlive that set.
    static std::unique_ptr<TFramePlanes> createView(TFramePlanes& existingPlanes);
    // A set of one frame whose planes wrap the given frames (either may be
    // null); the set owns the containers but not the frames.
    static std::unique_ptr<TFramePlanes> createAround(TFrame* existingColorFrame, TFrame* existingAlphaFrame);
    ~TFramePlanes();
    TFramePlanes(const TFramePlanes&) = delete;
    TFramePlanes& operator=(const TFramePlanes&) = delete;

    // Size 0 x 0, no frames, no planes (containers freed when owned).
    void clear();
    int32_t getFrameCount() const { return FFrameCount; }
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    bool isSingleFrameInstance() const { return FSingleFrameInstance; }
    TPlaneTypeSet getFramePlanes() const { return FEnabledPlaneTypes; }
    bool contains(TFrameContainerType planeType) const { return FEnabledPlaneTypes.contains(planeType); }
    TFrameContainer* getPlane(TFrameContainerType planeType) const;
    // Null when the plane is absent; else the container's frame (which
    // raises std::out_of_range for an index outside 0..count).
    TFrame* getFrame(TFrameContainerType planeType, int32_t index) const;
    TRectangle getSizeAsRectangle() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }
    // The current table of colour frame 1 (the layer's palette); null without one.
    TRGBTable8* getRootRGBTablePtr() const;
    // The 32-bit view of one frame, owned by the caller: over both planes
    // when planesToUse holds both (and there is an alpha plane), else over
    // the one plane asked for (the colour plane with transparentColor when
    // there is no alpha plane). The target tables, when given, replace the
    // frames' own ones in the view.
    std::unique_ptr<TBaseBitmap> createBitmapAdapter(int32_t frameIndex, int32_t transparentColor,
                                                     TPlaneTypeSet planesToUse,
                                                     const TRGBTable8* targetRGBTable,
                                                     const TByteArray8* targetAlphaTable) const;
    void updateSizeInfo();

    // A negative argument raises "Invalid argument". Planes not listed go,
    // new ones are added; when the count grows from above 0 the new frames
    // take the table of the previous last frame. False, nothing changed, when
    // the memory cannot be had. With nbForOverwrite the pixels of new and
    // resized frames are not cleared: the caller writes every one of them.
    bool setDimensions(TPlaneTypeSet enabledPlaneTypes, int32_t width, int32_t height, int32_t frameCount,
                       TNewBlock contents = TNewBlock::nbZeroFilled);
    bool setFrameCount(int32_t frameCount);
    // setDimensions in two steps, so that several sets can change all
    // together or not at all: prepareDimensions only allocates (false when
    // memory is short; the set is untouched), commit applies and cannot fail.
    // Nothing may change the set between the two.
    struct TPendingDimensions {
        bool unchanged = true;
        TPlaneTypeSet planeTypes;
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        std::array<TFrameContainer::TPendingChange, 2> changes;
        std::array<std::unique_ptr<TFrameContainer>, 2> created;
    };
    bool prepareDimensions(TPlaneTypeSet enabledPlaneTypes, int32_t width, int32_t height, int32_t frameCount,
                           TPendingDimensions& pending, TNewBlock contents = TNewBlock::nbZeroFilled);
    void commit(TPendingDimensions& pending);
    void removePlane(TFrameContainerType planeType);
    // Planes, size, count and frames of the other set; false, nothing
    // changed, when the memory cannot be had.
    bool assign(const TFramePlanes& otherPlanes);
    std::unique_ptr<TFramePlanes> clone() const;
    void turnIntoSingleImage(int32_t frameIndexToCopy);
    bool turnIntoAnimation();

    // Frame structure, every plane in step.
    // A new frame before the given one (1 to count + 1, else "Invalid
    // argument") taking the table of its neighbour; false, no plane changed,
    // when the memory cannot be had.
    bool insertFrame(int32_t frameIndexToInsertBefore);
    // Nothing unless 1 <= frameIndex <= count.
    void removeFrame(int32_t frameIndex);
    void swapFrames(int32_t index1, int32_t index2);
    // Exchanges frame objects with another set, plane by plane.
    void swapFrames(int32_t frameIndex, TFramePlanes& otherFramePlanes, int32_t otherFrameIndex);
    void revertFrames(int32_t firstFrame, int32_t lastFrame);
    void moveFrames(const TItemMovement& movement, bool reverse);
    // False, nothing changed, when the memory cannot be had.
    bool rotateFrames(TRotationMode rotation);
    bool crop(const TRectangle& area);
    void flipFrames(TFlipMode mode);
    void flipFrames(const std::vector<int32_t>& frameIndexes, TFlipMode mode);
    void scroll(TScrollMode mode, const TRectangle& area, int32_t firstFrame, int32_t lastFrame);
    void scroll(TScrollMode mode, const TRectangle& area, const std::vector<int32_t>& frameIndexes);
    void scrollLeft(const TRectangle& area, int32_t frame);
    void scrollRight(const TRectangle& area, int32_t frame);
    void scrollUp(const TRectangle& area, int32_t frame);
    void scrollDown(const TRectangle& area, int32_t frame);

    // Clearing: the colour frame takes transparentColorEntry (index 0 for
    // -1), the alpha frame index 0.
    void clearFrame(int32_t frameIndex, int32_t transparentColorEntry);
    void clearFrames(int32_t transparentColorEntry);
    void clearFrames(int32_t firstFrame, int32_t lastFrame, int32_t transparentColorEntry);
    // Only under set selection bits (the selection covers the frame from (0, 0),
    // or from selectionPos).
    void clearFrame(int32_t frameIndex, const TBooleanMap& selection, int32_t transparentColorEntry);
    void clearFrames(const TBooleanMap& selection, int32_t transparentColorEntry);
    void clearFrame(int32_t frameIndex, const TBooleanMap& selection, TPoint selectionPos,
                    int32_t transparentColorEntry);
    // With the same planes and count: every frame takes the tables of the
    // other set's frame and is cleared.
    void clearFrames(const TFramePlanes& otherPlanes, int32_t transparentColorEntry);
    // The area (corners left, top, right, bottom) of the colour frame with
    // color and of the alpha frame with alpha.
    void fillArea(int32_t frameIndex, const TRectangle& area, uint8_t color, uint8_t alpha);

    // Copies into the same planes of a destination (only planes both have).
    void copyFrame(int32_t sourceIndex, int32_t destIndex);
    void copyFrame(int32_t sourceIndex, int32_t destIndex, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex, int32_t originX,
                   int32_t originY);
    void copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                   const TRectangle& sourceArea, TPoint destOrigin);
    void copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                   const TRectangle& area);
    void copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex);
    // Masked copy without tables: source pixel (sourceArea.left + i,
    // sourceArea.top + j) to (destOrigin.x + i, destOrigin.y + j) where mask bit
    // (i, j) is set. A destination alpha plane without a source one becomes
    // opaque where colour arrived.
    void copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                   const TRectangle& sourceArea, TPoint destOrigin, const TBooleanMap& mask);
    // Copies the non-transparent pixels of the area to (destX, destY); the
    // modification map, when given, becomes the mask of the copied pixels.
    void copyFrame(int32_t sourceFrameIndex, const TRectangle& sourceArea, int32_t sourceTransparentColor,
                   TFramePlanes& destFramePlanes, int32_t destFrameIndex, int32_t destX, int32_t destY,
                   TBooleanMap* modificationMap);
    void copyFrames(int32_t sourceStartFrameIndex, int32_t numFrames, TFramePlanes& destFramePlanes,
                    int32_t destStartFrameIndex, TPoint destOrigin);
    void copyFrames(int32_t sourceStartFrameIndex, int32_t numFrames, TFramePlanes& destFramePlanes,
                    int32_t destStartFrameIndex);
    // Merges frame sourceIndex into the destination frame with its top-left
    // at (destX, destY), blending with alpha where both sets have it.
    void combine(int32_t sourceIndex, const TBooleanMap& sourceMask, TFramePlanes& destFramePlanes,
                 int32_t destIndex, int32_t destX, int32_t destY);

    // Palettes, transparency and alpha.
    // Every frame of the plane stores the table keeping the old one as backup.
    void setPalette(TFrameContainerType planeType, const TRGBTable8& rgbTable);
    // The lowest index no colour frame uses, or -1.
    int32_t findUnusedColorIndex();
    // The colour under the first pixel of zero alpha, or -1.
    int32_t findTransparentColorByZeroAlpha() const;
    static int32_t findTransparentColorByZeroAlpha(const TFrame& frameColor, const TFrame& frameAlpha);
    // The bounds of the non-transparent pixels of the listed frames (all for
    // an empty list).
    TRectangle findMinOpaqueArea(int32_t transparentColorIndex,
                                 const std::vector<int32_t>& framesIndices) const;
    void maskTransparentPixels(int32_t frameIndex, TBooleanMap& mask, int32_t transparentColor) const;
    void fillMask(int32_t frameIndex, const TRectangle& sourceArea, int32_t transparentColor,
                  TBooleanMap& targetMask) const;
    // Adds the alpha plane: alpha 0 where the colour is transparentColor,
    // 255 elsewhere, and that entry white.
    bool addAlphaLayerSmart(int32_t alphaBitDepth, int32_t transparentColor);
    void removeAlphaLayer(uint8_t transparentColorToUse);
    void setAlphaBitDepth(int32_t alphaBitDepth);
    void setColorForZeroAlpha(int32_t frameIdx, uint8_t color);
    void setColorForZeroAlpha(uint8_t color);
    void setColorForZeroAlpha(int32_t frameIndex, const TRectangle& area, uint8_t color);
    // White under every fully transparent pixel; answers the white index, or
    // -1 without an alpha plane.
    int32_t insertWhiteForZeroAlpha();
    void insertWhiteForZeroAlpha(int32_t frameIndex, uint8_t whiteColorIndex);
    bool isFramesEqual(int32_t index1, int32_t index2) const;

private:
    std::array<TFrameContainer*, 2> FPlanes{};
    std::array<std::unique_ptr<TFrameContainer>, 2> FOwnedPlanes;
    bool FOwnsPlanes = true;
    TPlaneTypeSet FEnabledPlaneTypes;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FFrameCount = 0;
    bool FSingleFrameInstance = false;

    static size_t slot(TFrameContainerType type) { return static_cast<size_t>(type); }
    TFrameContainer* colorPlane() const { return FPlanes[0]; }
    TFrameContainer* alphaPlane() const { return FPlanes[1]; }
    void setPlane(TFrameContainerType type, std::unique_ptr<TFrameContainer> container);
    // Every frame index to visit: 1..count, or only 1 in single-frame instance mode.
    std::vector<int32_t> allFrames() const;
    void clearFrameMasked(int32_t frameIndex, const TBooleanMap& selection, TPoint selectionPos,
                          int32_t transparentColorEntry);
};

} // namespace qv

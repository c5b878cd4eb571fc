#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrame.h"

namespace qv {

class TItemMovement;

// The planes of a layer or brush.
enum class TFrameContainerType { fctIndexedColor, fctAlpha };

// A set of plane types.
class TPlaneTypeSet {
public:
    TPlaneTypeSet() = default;
    TPlaneTypeSet(std::initializer_list<TFrameContainerType> types) {
        for (auto type : types)
            include(type);
    }
    bool contains(TFrameContainerType type) const { return (FBits & bit(type)) != 0; }
    void include(TFrameContainerType type) { FBits = static_cast<uint8_t>(FBits | bit(type)); }
    void exclude(TFrameContainerType type) { FBits = static_cast<uint8_t>(FBits & ~bit(type)); }
    bool isEmpty() const { return FBits == 0; }
    friend bool operator==(const TPlaneTypeSet&, const TPlaneTypeSet&) = default;

private:
    uint8_t FBits = 0;
    static uint8_t bit(TFrameContainerType type) {
        return static_cast<uint8_t>(1u << static_cast<int>(type));
    }
};

// Every plane type in type order.
inline constexpr TFrameContainerType kAllPlaneTypes[] = {TFrameContainerType::fctIndexedColor,
                                                         TFrameContainerType::fctAlpha};

// Entry 0 is empty (null); entry i is frame i.
using TFrameArray = std::vector<TFrame*>;

// The frames of one plane, numbered from 1, all of one size.
//
// Normally the container owns its frames. In single-frame instance mode every
// entry shows one shared frame, which the container frees once, when its last
// entry goes. A container made around an existing frame owns nothing.
// Structural changes that allocate (dimensioning, assigning, rotating,
// cropping, turning into an animation) first get every new block; when one
// cannot be had they answer false and change nothing.
class TFrameContainer : public TNoParameterlessContructorObject {
public:
    // Empty (0 x 0, no frames), of type fctIndexedColor, palettes equal.
    explicit TFrameContainer(bool singleFrameInstance);
    // Frame 1 is existingFrame, not owned; the size is the frame's.
    explicit TFrameContainer(TFrame& existingFrame);
    ~TFrameContainer();
    TFrameContainer(const TFrameContainer&) = delete;
    TFrameContainer& operator=(const TFrameContainer&) = delete;

    // Frees the owned frames, keeps the empty entry 0 and sets the size to
    // 0 x 0; mode, type and the palette flag stay.
    void clear();
    int32_t getFrameCount() const { return static_cast<int32_t>(FFrames.size()) - 1; }
    // Null for 0; std::out_of_range outside 0..count.
    TFrame* getFrame(int32_t index) const;
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    TFrameContainerType getContainerType() const { return FContainerType; }
    void setContainerType(TFrameContainerType type) { FContainerType = type; }
    bool isSingleFrameInstance() const { return FSingleFrameInstance; }

    // A negative argument raises "Invalid argument". Frames are added (new,
    // white tables, zero pixels; the shared frame in single-frame instance
    // mode) or removed from the end, and every frame takes the size (a frame
    // whose size changes gets zero pixels). False, nothing changed, when the
    // memory cannot be had. With nbForOverwrite the new and resized frames'
    // pixels are not cleared: the caller writes every one of them.
    bool setDimensions(int32_t width, int32_t height, int32_t frameCount,
                       TNewBlock contents = TNewBlock::nbZeroFilled);
    bool setFrameCount(int32_t frameCount);
    // Mode, size, count, type and every frame of the other container; the
    // palette flag stays. False, nothing changed, when the memory cannot be had.
    bool assign(const TFrameContainer& otherContainer);
    // A container in the same mode holding a copy; null when that fails.
    std::unique_ptr<TFrameContainer> clone() const;

    // Puts frame at index; the container owns it. The replaced frame is
    // handed back when the container owned it (dropping the result frees it).
    // Raises in single-frame instance mode.
    std::unique_ptr<TFrame> setFrame(int32_t index, std::unique_ptr<TFrame> frame);
    // Exchanges frame index of this container with frame otherIndex of the
    // other, ownership included; nothing in single-frame instance mode.
    void exchangeFrame(int32_t index, TFrameContainer& other, int32_t otherIndex);
    // Valid positions are 1 to count + 1, others raise "Invalid argument".
    bool insertFrame(int32_t frameIndexToInsertBefore);
    // Valid indexes are 1 to count, others raise "Invalid argument".
    void removeFrame(int32_t index);
    // Nothing in single-frame instance mode.
    void swapFrames(int32_t index1, int32_t index2);
    void moveFrames(const TItemMovement& movement, bool reverse);
    // Quarter turns of every frame; afterwards backup tables equal the
    // current ones. False, nothing changed, when the memory cannot be had.
    bool rotateFrames(TRotationMode rotation);
    // One frame's area by one pixel with wrap-around; frame -1 does all.
    void scrollLeft(const TRectangle& area, int32_t frame);
    void scrollRight(const TRectangle& area, int32_t frame);
    void scrollUp(const TRectangle& area, int32_t frame);
    void scrollDown(const TRectangle& area, int32_t frame);
    // Nothing (true) for an area without positive size; else every frame
    // becomes the area's pixels. False, nothing changed, when the memory
    // cannot be had.
    bool crop(const TRectangle& area);
    void fillFrames(uint8_t value);
    // Frames firstFrame .. firstFrame + frameCount - 1 (only firstFrame in
    // single-frame instance mode).
    void fillFrames(int32_t firstFrame, int32_t frameCount, uint8_t value);

    // Every entry shows the picture of frame frameIndexToCopy (copied into
    // frame 1); the other frames are freed.
    void turnIntoSingleImage(int32_t frameIndexToCopy);
    // Every entry gets a frame of its own holding a copy of the shared one.
    // False, still one shared frame, when the memory cannot be had.
    bool turnIntoAnimation();
    TFrameArray getAsArray() const { return FFrames; }

    // Stores the table (made gray for an alpha container) in frame
    // frameIndex, or in every frame for -1 or when the palettes are equal.
    void setPalette(int32_t frameIndex, const TRGBTable8& source, TFramePaletteStorageMode storageMode);
    // TFrame::remapColors on every frame.
    void remapColors(int32_t transparentColor);
    void replace(uint8_t colorIndexToReplace, uint8_t replacement);
    bool isPalettesEqual() const { return FSingleFrameInstance || FPalettesEqual; }
    bool scanIfPalettesEqual(int32_t startFrame, int32_t endFrame) const;
    bool scanIfPalettesEqual() const;
    // Only an indexed-colour container takes the flag.
    void setPalettesEqual(bool equalFlag);
    void updateEqualPalettesFlagByScan();
    // The index with the most pixels over all frames (lowest on a tie, 0 when
    // nothing is counted); the TopLeft form counts each frame's top-left pixel.
    int32_t getMostUsedColorIndex();
    int32_t getMostUsedTopLeftColorIndex() const;
    // The size of frame 1, when there is one.
    void updateSizeInfo();

    // Structural changes in two steps, so that a plane set can change all of
    // its containers or none: prepare* only allocates (false when memory is
    // short; the container is untouched), commit applies and cannot fail.
    // Nothing may change the container between the two.
    struct TPendingChange {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        bool unchanged = true;
        bool resetBackupTables = false;
        std::vector<std::unique_ptr<TFrame>> added;
        struct TBlock {
            TFrame* frame;
            TMemory block;
            int32_t width;
            int32_t height;
        };
        std::vector<TBlock> blocks;
    };
    // Also reserves list room, so that commit allocates nothing.
    bool prepareDimensions(int32_t width, int32_t height, int32_t frameCount, TPendingChange& pending,
                           TNewBlock contents = TNewBlock::nbZeroFilled);
    bool prepareRotation(TRotationMode rotation, TPendingChange& pending) const;
    bool prepareCrop(const TRectangle& area, TPendingChange& pending) const;
    void commit(TPendingChange& pending);
    // Exchanges frames, size, type and mode with the other container; the
    // palette flags stay.
    void swapContents(TFrameContainer& other);

    // The frames to visit for "every frame": each once (the shared frame of
    // single-frame instance mode once).
    std::vector<TFrame*> distinctFrames() const;

private:
    TFrameArray FFrames{nullptr};
    // The frames this container owns, in no order.
    std::vector<std::unique_ptr<TFrame>> FOwnedFrames;
    TFrameContainerType FContainerType = TFrameContainerType::fctIndexedColor;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FPalettesEqual = true;
    bool FSingleFrameInstance = false;

    TFrame* adopt(std::unique_ptr<TFrame> frame);
    // Hands the frame back when owned, else null.
    std::unique_ptr<TFrame> release(TFrame* frame);
    bool isOwned(const TFrame* frame) const;
    // Frees a frame whose entry was taken out, once no entry shows it.
    void dropEntry(TFrame* frame);
    void checkIndex(int32_t index) const;
    // Runs action on one frame (its index) or on every frame (-1).
    template <class F> void forFrames(int32_t frame, F action);
};

} // namespace qv

/*
 * Keeps an indexed-colour plane and an optional alpha plane, each a TFrameContainer, at one size
 * and frame count, and applies every layer or brush operation to whichever planes are present.
 * Planes are always reached through FPlanes; FOwnedPlanes holds the containers this set owns, so a
 * view built by createView reads the same containers without owning them. Structural changes that
 * allocate first prepare every plane and only then commit, or undo the planes already changed, so
 * the set changes as a whole or not at all. The pixel operations cover clearing, filling, masked
 * copying, alpha blending (combine) and the palette and transparency helpers, each run frame by
 * frame over both planes.
 */
#include "pixeldata/apFramePlanes.h"

#include "core/apBooleanMap.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apItemMovement.h"
#include "pixeldata/suBmpUtils.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace qv {

namespace {

// Short names for the two plane types, used to index FPlanes through slot().
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// A transparentColorEntry of -1 means there is no transparent colour, so cleared colour pixels get
// index 0; any other value is used as the index.
uint8_t clearIndex(int32_t transparentColorEntry) {
    return transparentColorEntry == -1 ? 0 : static_cast<uint8_t>(transparentColorEntry);
}

// Only an exact 255/255/255 entry counts as white; near-white entries do not.
bool isWhite(const TRGBTableEntry& entry) {
    return entry.red == 255 && entry.green == 255 && entry.blue == 255;
}

// Sets entry index of both tables to white, so that the tables stay equal.
void makeWhite(TFrame& frame, uint8_t index) {
    for (TRGBTable8* table : {frame.getRgbTablePtr(), frame.getBackupRgbTablePtr()}) {
        (*table)[index].red = 255;
        (*table)[index].green = 255;
        (*table)[index].blue = 255;
    }
}

} // namespace

// Starts with no planes, size 0 x 0 and no frames; the flag decides whether containers created
// later share one frame across all entries.
TFramePlanes::TFramePlanes(bool singleFrameInstance) : FSingleFrameInstance(singleFrameInstance) {}

TFramePlanes::~TFramePlanes() = default;

// The view copies the plane pointers but leaves its owned-plane slots empty, so destroying it
// frees no container. Width, height and count are copied at this moment and are not updated when
// the original set changes later.
std::unique_ptr<TFramePlanes> TFramePlanes::createView(TFramePlanes& existingPlanes) {
    auto view = std::make_unique<TFramePlanes>(existingPlanes.FSingleFrameInstance);
    view->FPlanes = existingPlanes.FPlanes;
    view->FOwnsPlanes = false;
    view->FEnabledPlaneTypes = existingPlanes.FEnabledPlaneTypes;
    view->FWidth = existingPlanes.FWidth;
    view->FHeight = existingPlanes.FHeight;
    view->FFrameCount = existingPlanes.FFrameCount;
    return view;
}

// Wraps frames the caller keeps owning: each container is built around an existing frame and does
// not own it. When both frames are given the alpha frame's size is the one kept.
std::unique_ptr<TFramePlanes> TFramePlanes::createAround(TFrame* existingColorFrame,
                                                         TFrame* existingAlphaFrame) {
    auto planes = std::make_unique<TFramePlanes>(false);
    if (existingColorFrame != nullptr) {
        planes->setPlane(kColor, std::make_unique<TFrameContainer>(*existingColorFrame));
        planes->FWidth = existingColorFrame->getWidth();
        planes->FHeight = existingColorFrame->getHeight();
    }
    if (existingAlphaFrame != nullptr) {
        auto alpha = std::make_unique<TFrameContainer>(*existingAlphaFrame);
        alpha->setContainerType(kAlpha);
        // The container must be marked as alpha before it is stored, because setPalette and other
        // container code treat the two types differently.
        planes->setPlane(kAlpha, std::move(alpha));
        planes->FWidth = existingAlphaFrame->getWidth();
        planes->FHeight = existingAlphaFrame->getHeight();
    }
    // One frame when at least one frame was given, otherwise an empty set with count 0.
    planes->FFrameCount = planes->FEnabledPlaneTypes.isEmpty() ? 0 : 1;
    return planes;
}

// Storing into FOwnedPlanes frees any container previously owned in that slot; FPlanes is updated
// first so both arrays point at the new container.
void TFramePlanes::setPlane(TFrameContainerType type, std::unique_ptr<TFrameContainer> container) {
    FPlanes[slot(type)] = container.get();
    FOwnedPlanes[slot(type)] = std::move(container);
    FEnabledPlaneTypes.include(type);
}

// Clears the pointer, frees the owned container (nothing for a view) and drops the type from the
// enabled set; size and frame count stay.
void TFramePlanes::removePlane(TFrameContainerType planeType) {
    FPlanes[slot(planeType)] = nullptr;
    FOwnedPlanes[slot(planeType)].reset();
    FEnabledPlaneTypes.exclude(planeType);
}

// Removes both planes and resets size and count; the single-frame instance flag stays.
void TFramePlanes::clear() {
    for (auto type : kAllPlaneTypes)
        removePlane(type);
    FWidth = 0;
    FHeight = 0;
    FFrameCount = 0;
}

TFrameContainer* TFramePlanes::getPlane(TFrameContainerType planeType) const {
    return FPlanes[slot(planeType)];
}

TFrame* TFramePlanes::getFrame(TFrameContainerType planeType, int32_t index) const {
    TFrameContainer* plane = getPlane(planeType);
    return plane != nullptr ? plane->getFrame(index) : nullptr;
}

// The palette of colour frame 1; null when there is no colour plane or it holds no frames.
TRGBTable8* TFramePlanes::getRootRGBTablePtr() const {
    if (colorPlane() == nullptr || colorPlane()->getFrameCount() < 1) return nullptr;
    return colorPlane()->getFrame(1)->getRgbTablePtr();
}

// Only the colour plane decides the size; without one the stored size stays as it is.
void TFramePlanes::updateSizeInfo() {
    if (colorPlane() == nullptr) return;
    FWidth = colorPlane()->getWidth();
    FHeight = colorPlane()->getHeight();
}

// Frame indexes 1..count to visit for "every frame". In single-frame instance mode every entry
// shows one frame, so only index 1 is listed (none when the count is 0); e.g. count 4 gives
// {1,2,3,4}, or {1} in that mode.
std::vector<int32_t> TFramePlanes::allFrames() const {
    std::vector<int32_t> frames;
    const int32_t last = FSingleFrameInstance ? std::min(FFrameCount, 1) : FFrameCount;
    for (int32_t i = 1; i <= last; ++i)
        frames.push_back(i);
    return frames;
}

// Structure

bool TFramePlanes::prepareDimensions(TPlaneTypeSet enabledPlaneTypes, int32_t width, int32_t height,
                                     int32_t frameCount, TPendingDimensions& pending, TNewBlock contents) {
    // Negative values raise before pending is touched; afterwards pending is always reset so a
    // stale earlier change cannot be committed.
    if (width < 0 || height < 0 || frameCount < 0) throw std::runtime_error("Invalid argument");
    pending = TPendingDimensions{};
    // Same plane types, size and count: pending stays marked unchanged and commit will do nothing.
    if (enabledPlaneTypes == FEnabledPlaneTypes && width == FWidth && height == FHeight &&
        frameCount == FFrameCount)
        return true;
    pending.unchanged = false;
    pending.planeTypes = enabledPlaneTypes;
    pending.width = width;
    pending.height = height;
    pending.frameCount = frameCount;
    try {
        // Plane types not in enabledPlaneTypes are not prepared here; commit removes them.
        for (auto type : kAllPlaneTypes) {
            if (!enabledPlaneTypes.contains(type)) continue;
            if (TFrameContainer* plane = getPlane(type)) {
                // An existing plane only allocates into its pending change, so a later failure
                // leaves it untouched.
                if (!plane->prepareDimensions(width, height, frameCount, pending.changes[slot(type)], contents))
                    return false;
            } else {
                // A missing plane is built whole as a new container in the set's mode; it is
                // attached only in commit, so dropping pending frees it on failure.
                auto container = std::make_unique<TFrameContainer>(FSingleFrameInstance);
                container->setContainerType(type);
                if (!container->setDimensions(width, height, frameCount, contents)) return false;
                pending.created[slot(type)] = std::move(container);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Must receive a pending change from prepareDimensions on this set with nothing changed in
// between; it cannot fail.
void TFramePlanes::commit(TPendingDimensions& pending) {
    if (pending.unchanged) return;
    // Kept before the planes change, for the palette continuation below.
    const int32_t previousCount = FFrameCount;
    for (auto type : kAllPlaneTypes) {
        // Planes leaving the set go first, so the loop below only deals with kept or new planes.
        if (!pending.planeTypes.contains(type)) removePlane(type);
    }
    for (auto type : kAllPlaneTypes) {
        if (!pending.planeTypes.contains(type)) continue;
        if (pending.created[slot(type)])
            setPlane(type, std::move(pending.created[slot(type)]));
        else
            getPlane(type)->commit(pending.changes[slot(type)]);
        // New frames continue the palette of the former last frame.
        TFrameContainer* plane = getPlane(type);
        // Skipped in single-frame instance mode (one shared frame, nothing to continue), when
        // there were no frames, or when the count did not grow. Example: count 3 to 5 gives frames
        // 4 and 5 the table of frame 3, in both the current and the backup table.
        if (!FSingleFrameInstance && previousCount > 0 && pending.frameCount > previousCount &&
            previousCount <= plane->getFrameCount()) {
            // Copied by value, since setPalette on the new frames must not read a table it is
            // overwriting.
            const TRGBTable8 table = *plane->getFrame(previousCount)->getRgbTablePtr();
            for (int32_t i = previousCount + 1; i <= pending.frameCount; ++i)
                plane->getFrame(i)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        }
    }
    FWidth = pending.width;
    FHeight = pending.height;
    FFrameCount = pending.frameCount;
    // Reset so the same pending value cannot be committed twice.
    pending = TPendingDimensions{};
}

bool TFramePlanes::setDimensions(TPlaneTypeSet enabledPlaneTypes, int32_t width, int32_t height,
                                 int32_t frameCount, TNewBlock contents) {
    // Every plane gets its memory first; only then does anything change.
    TPendingDimensions pending;
    if (!prepareDimensions(enabledPlaneTypes, width, height, frameCount, pending, contents)) return false;
    commit(pending);
    return true;
}

bool TFramePlanes::setFrameCount(int32_t frameCount) {
    // Keeps the plane types and size and only changes the count.
    return setDimensions(FEnabledPlaneTypes, FWidth, FHeight, frameCount);
}

bool TFramePlanes::assign(const TFramePlanes& otherPlanes) {
    // Self-assignment would clone and swap the planes onto themselves; it is answered true at
    // once.
    if (&otherPlanes == this) return true;
    // Copies of the other planes first; this set changes only when all exist.
    std::array<std::unique_ptr<TFrameContainer>, 2> copies;
    try {
        for (auto type : kAllPlaneTypes) {
            if (!otherPlanes.contains(type)) continue;
            // A null clone means the container could not get its memory; nothing has been changed
            // yet.
            copies[slot(type)] = otherPlanes.getPlane(type)->clone();
            if (!copies[slot(type)]) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto type : kAllPlaneTypes) {
        if (!otherPlanes.contains(type)) {
            removePlane(type);
        } else if (TFrameContainer* plane = getPlane(type)) {
            // After the swap the copy holds this plane's former frames, which are freed when
            // copies goes out of scope at the end of the method.
            plane->swapContents(*copies[slot(type)]); // the container object stays for views
        } else {
            // A plane the other set has and this one lacks takes the clone itself.
            setPlane(type, std::move(copies[slot(type)]));
        }
    }
    FWidth = otherPlanes.FWidth;
    FHeight = otherPlanes.FHeight;
    FFrameCount = otherPlanes.FFrameCount;
    FSingleFrameInstance = otherPlanes.FSingleFrameInstance;
    return true;
}

std::unique_ptr<TFramePlanes> TFramePlanes::clone() const {
    // Constructed in the same mode, then filled through assign; null when any plane could not be
    // copied.
    auto copy = std::make_unique<TFramePlanes>(FSingleFrameInstance);
    if (!copy->assign(*this)) return nullptr;
    return copy;
}

void TFramePlanes::turnIntoSingleImage(int32_t frameIndexToCopy) {
    // Already one shared image: nothing happens and frameIndexToCopy is ignored.
    if (FSingleFrameInstance) return;
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->turnIntoSingleImage(frameIndexToCopy);
    }
    FSingleFrameInstance = true;
}

bool TFramePlanes::turnIntoAnimation() {
    if (!FSingleFrameInstance) return true;
    // The planes already turned into animations, so that a failure can return them to one shared
    // frame.
    std::vector<TFrameContainer*> done;
    for (auto type : kAllPlaneTypes) {
        TFrameContainer* plane = getPlane(type);
        if (plane == nullptr) continue;
        if (!plane->turnIntoAnimation()) {
            // The copies equal the shared frame, so going back loses nothing.
            for (TFrameContainer* back : done)
                back->turnIntoSingleImage(1);
            return false;
        }
        done.push_back(plane);
    }
    // Set only after every plane succeeded.
    FSingleFrameInstance = false;
    return true;
}

bool TFramePlanes::insertFrame(int32_t frameIndexToInsertBefore) {
    // Valid positions are 1 to count + 1; e.g. with 3 frames, 4 appends at the end.
    if (frameIndexToInsertBefore < 1 || frameIndexToInsertBefore > FFrameCount + 1)
        throw std::runtime_error("Invalid argument");
    std::vector<TFrameContainer*> done;
    for (auto type : kAllPlaneTypes) {
        TFrameContainer* plane = getPlane(type);
        if (plane == nullptr) continue;
        const int32_t before = plane->getFrameCount();
        if (!plane->insertFrame(frameIndexToInsertBefore)) {
            for (TFrameContainer* back : done)
                back->removeFrame(frameIndexToInsertBefore);
            return false;
        }
        done.push_back(plane);
        // A plane that was empty has no neighbour whose palette the new frame could take.
        if (before == 0) continue;
        // The new frame takes the table of the frame before it, or of the
        // former frame 1 when it became frame 1.
        const int32_t neighbour = frameIndexToInsertBefore > 1 ? frameIndexToInsertBefore - 1 : 2;
        TFrame* inserted = plane->getFrame(frameIndexToInsertBefore);
        TFrame* source = plane->getFrame(neighbour);
        // In single-frame instance mode both indexes show the shared frame, and setting its
        // palette from itself is skipped.
        if (source != inserted)
            inserted->setPalette(*source->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    }
    ++FFrameCount;
    return true;
}

void TFramePlanes::removeFrame(int32_t frameIndex) {
    // Out-of-range indexes are ignored here, unlike insertFrame which raises.
    if (frameIndex < 1 || frameIndex > FFrameCount) return;
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->removeFrame(frameIndex);
    }
    --FFrameCount;
}

void TFramePlanes::swapFrames(int32_t index1, int32_t index2) {
    // All entries show one frame, so there is nothing to swap.
    if (FSingleFrameInstance) return;
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->swapFrames(index1, index2);
    }
}

void TFramePlanes::swapFrames(int32_t frameIndex, TFramePlanes& otherFramePlanes, int32_t otherFrameIndex) {
    // Either side sharing one frame makes an exchange impossible, so nothing happens.
    if (FSingleFrameInstance || otherFramePlanes.FSingleFrameInstance) return;
    for (auto type : kAllPlaneTypes) {
        TFrameContainer* mine = getPlane(type);
        TFrameContainer* theirs = otherFramePlanes.getPlane(type);
        // Only plane types present in both sets are exchanged; a plane present in one set only
        // keeps its frame.
        if (mine == nullptr || theirs == nullptr) continue;
        // getFrame gives null for index 0; such entries are skipped rather than exchanged.
        if (mine->getFrame(frameIndex) == nullptr || theirs->getFrame(otherFrameIndex) == nullptr) continue;
        // Ownership travels with the frames, so each container still frees exactly the frames it
        // holds.
        mine->exchangeFrame(frameIndex, *theirs, otherFrameIndex);
    }
}

void TFramePlanes::revertFrames(int32_t firstFrame, int32_t lastFrame) {
    // An empty range (last before first) changes nothing.
    if (FSingleFrameInstance || lastFrame < firstFrame) return;
    // Pairs from both ends meet in the middle. Example: 2..5 gives steps 1 and swaps (5,2) and
    // (4,3); 2..6 gives steps 2 and the last pair (4,4) swaps frame 4 with itself.
    const int32_t steps = (lastFrame - firstFrame) / 2;
    for (int32_t i = 0; i <= steps; ++i)
        swapFrames(lastFrame - i, firstFrame + i);
}

void TFramePlanes::moveFrames(const TItemMovement& movement, bool reverse) {
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->moveFrames(movement, reverse);
    }
}

bool TFramePlanes::rotateFrames(TRotationMode rotation) {
    // One pending change per plane slot; slots without a plane stay empty and are not committed.
    std::array<TFrameContainer::TPendingChange, 2> pending;
    try {
        for (auto type : kAllPlaneTypes) {
            TFrameContainer* plane = getPlane(type);
            if (plane != nullptr && !plane->prepareRotation(rotation, pending[slot(type)])) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reached only when every plane was prepared, so each commit applies rotated frames that
    // already exist.
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->commit(pending[slot(type)]);
    }
    // A quarter turn exchanges width and height; a half turn keeps them.
    if (rotation != TRotationMode::rm180) std::swap(FWidth, FHeight);
    // With a colour plane its rotated size replaces the swapped values; without one the swap above
    // stands.
    updateSizeInfo();
    return true;
}

bool TFramePlanes::crop(const TRectangle& area) {
    // An area with no positive width or height is not a crop and counts as success.
    if (!area.hasPositiveSize()) return true;
    std::array<TFrameContainer::TPendingChange, 2> pending;
    try {
        for (auto type : kAllPlaneTypes) {
            TFrameContainer* plane = getPlane(type);
            if (plane != nullptr && !plane->prepareCrop(area, pending[slot(type)])) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto type : kAllPlaneTypes) {
        if (TFrameContainer* plane = getPlane(type)) plane->commit(pending[slot(type)]);
    }
    // The set takes the area's size, the size every prepared frame was cropped to.
    FWidth = area.width;
    FHeight = area.height;
    return true;
}

void TFramePlanes::flipFrames(TFlipMode mode) {
    flipFrames(allFrames(), mode);
}

void TFramePlanes::flipFrames(const std::vector<int32_t>& frameIndexes, TFlipMode mode) {
    // In single-frame instance mode only frame 1 is flipped, whatever the list holds, since every
    // entry shows it.
    const std::vector<int32_t> frames = FSingleFrameInstance ? std::vector<int32_t>{1} : frameIndexes;
    for (auto type : kAllPlaneTypes) {
        for (int32_t index : frames) {
            // A missing plane gives null and is skipped, so a colour-only set flips only its
            // colour frames.
            if (TFrame* frame = getFrame(type, index)) frame->flip(mode);
        }
    }
}

void TFramePlanes::scroll(TScrollMode mode, const TRectangle& area, int32_t firstFrame, int32_t lastFrame) {
    std::vector<int32_t> frames;
    // In single-frame instance mode only firstFrame is listed; the overload below then uses frame
    // 1 anyway.
    const int32_t last = FSingleFrameInstance ? firstFrame : lastFrame;
    for (int32_t i = firstFrame; i <= last; ++i)
        frames.push_back(i);
    scroll(mode, area, frames);
}

void TFramePlanes::scroll(TScrollMode mode, const TRectangle& area,
                          const std::vector<int32_t>& frameIndexes) {
    // The list is replaced by {1} in single-frame instance mode so the shared frame moves by one
    // pixel, not once per entry.
    const std::vector<int32_t> frames = FSingleFrameInstance ? std::vector<int32_t>{1} : frameIndexes;
    for (int32_t index : frames) {
        // Each listed frame moves by one pixel in each present plane, so colour and alpha stay
        // aligned.
        switch (mode) {
        case TScrollMode::smLeft:
            scrollLeft(area, index);
            break;
        case TScrollMode::smUp:
            scrollUp(area, index);
            break;
        case TScrollMode::smDown:
            scrollDown(area, index);
            break;
        case TScrollMode::smRight:
            scrollRight(area, index);
            break;
        }
    }
}

void TFramePlanes::scrollLeft(const TRectangle& area, int32_t frame) {
    for (auto type : kAllPlaneTypes)
        if (TFrameContainer* plane = getPlane(type)) plane->scrollLeft(area, frame);
}

void TFramePlanes::scrollRight(const TRectangle& area, int32_t frame) {
    for (auto type : kAllPlaneTypes)
        if (TFrameContainer* plane = getPlane(type)) plane->scrollRight(area, frame);
}

void TFramePlanes::scrollUp(const TRectangle& area, int32_t frame) {
    for (auto type : kAllPlaneTypes)
        if (TFrameContainer* plane = getPlane(type)) plane->scrollUp(area, frame);
}

void TFramePlanes::scrollDown(const TRectangle& area, int32_t frame) {
    for (auto type : kAllPlaneTypes)
        if (TFrameContainer* plane = getPlane(type)) plane->scrollDown(area, frame);
}

// Clearing and filling

void TFramePlanes::clearFrame(int32_t frameIndex, int32_t transparentColorEntry) {
    // Colour pixels take the transparent index (0 without one); alpha pixels take 0.
    if (TFrame* color = getFrame(kColor, frameIndex)) color->fill(clearIndex(transparentColorEntry));
    if (TFrame* alpha = getFrame(kAlpha, frameIndex)) alpha->fill(0);
}

void TFramePlanes::clearFrames(int32_t transparentColorEntry) {
    for (int32_t index : allFrames())
        clearFrame(index, transparentColorEntry);
}

void TFramePlanes::clearFrames(int32_t firstFrame, int32_t lastFrame, int32_t transparentColorEntry) {
    // In single-frame instance mode only firstFrame is cleared, which clears the shared picture
    // for every entry.
    const int32_t last = FSingleFrameInstance ? firstFrame : lastFrame;
    for (int32_t i = firstFrame; i <= last; ++i)
        clearFrame(i, transparentColorEntry);
}

void TFramePlanes::clearFrameMasked(int32_t frameIndex, const TBooleanMap& selection, TPoint selectionPos,
                                    int32_t transparentColorEntry) {
    // The selection's top-left sits at selectionPos in the frame; only pixels it selects are
    // cleared.
    if (TFrame* color = getFrame(kColor, frameIndex))
        color->fill(selection, selectionPos.x, selectionPos.y, clearIndex(transparentColorEntry));
    if (TFrame* alpha = getFrame(kAlpha, frameIndex))
        alpha->fill(selection, selectionPos.x, selectionPos.y, 0);
}

void TFramePlanes::clearFrame(int32_t frameIndex, const TBooleanMap& selection,
                              int32_t transparentColorEntry) {
    // The selection is placed at the frame's origin.
    clearFrameMasked(frameIndex, selection, TPoint{0, 0}, transparentColorEntry);
}

void TFramePlanes::clearFrames(const TBooleanMap& selection, int32_t transparentColorEntry) {
    for (int32_t index : allFrames())
        clearFrameMasked(index, selection, TPoint{0, 0}, transparentColorEntry);
}

void TFramePlanes::clearFrame(int32_t frameIndex, const TBooleanMap& selection, TPoint selectionPos,
                              int32_t transparentColorEntry) {
    clearFrameMasked(frameIndex, selection, selectionPos, transparentColorEntry);
}

void TFramePlanes::clearFrames(const TFramePlanes& otherPlanes, int32_t transparentColorEntry) {
    // Clears only when both sets have the same plane types and frame count; otherwise nothing
    // happens.
    if (!(otherPlanes.FEnabledPlaneTypes == FEnabledPlaneTypes) || otherPlanes.FFrameCount != FFrameCount)
        return;
    for (int32_t index : allFrames()) {
        for (auto type : kAllPlaneTypes) {
            TFrame* frame = getFrame(type, index);
            TFrame* other = otherPlanes.getFrame(type, index);
            // Each frame takes the other set's palette, current and backup, before its pixels are
            // cleared.
            if (frame != nullptr && other != nullptr)
                frame->setPalette(*other->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        }
        clearFrame(index, transparentColorEntry);
    }
}

void TFramePlanes::fillArea(int32_t frameIndex, const TRectangle& area, uint8_t color, uint8_t alpha) {
    // Colour and alpha are filled separately, so a set without alpha ignores the alpha value.
    if (TFrame* frame = getFrame(kColor, frameIndex)) frame->fillArea(color, area);
    if (TFrame* frame = getFrame(kAlpha, frameIndex)) frame->fillArea(alpha, area);
}

// Copies

void TFramePlanes::copyFrame(int32_t sourceIndex, int32_t destIndex) {
    // Every index shows the one shared frame, so a copy between indexes would copy a frame onto
    // itself.
    if (FSingleFrameInstance) return;
    for (auto type : kAllPlaneTypes) {
        TFrame* source = getFrame(type, sourceIndex);
        TFrame* dest = getFrame(type, destIndex);
        if (source != nullptr && dest != nullptr) source->copyTo(*dest);
    }
}

void TFramePlanes::copyFrame(int32_t sourceIndex, int32_t destIndex, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2) {
    if (FSingleFrameInstance) return;
    for (auto type : kAllPlaneTypes) {
        TFrame* source = getFrame(type, sourceIndex);
        TFrame* dest = getFrame(type, destIndex);
        if (source != nullptr && dest != nullptr) source->copyTo(*dest, x1, y1, x2, y2);
    }
}

// Copies the whole frame to the origin in the other set, only for plane types both sets have.
void TFramePlanes::copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                             int32_t originX, int32_t originY) {
    for (auto type : kAllPlaneTypes) {
        if (!contains(type) || !destFramePlanes.contains(type)) continue;
        TFrame* source = getFrame(type, sourceIndex);
        TFrame* dest = destFramePlanes.getFrame(type, destIndex);
        if (source != nullptr && dest != nullptr) source->copyTo(*dest, originX, originY);
    }
}

void TFramePlanes::copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                             const TRectangle& sourceArea, TPoint destOrigin) {
    // An area wholly outside this set copies nothing at all.
    if (!getSizeAsRectangle().overlapsWith(sourceArea)) return;
    for (auto type : kAllPlaneTypes) {
        if (!contains(type) || !destFramePlanes.contains(type)) continue;
        TFrame* source = getFrame(type, sourceIndex);
        TFrame* dest = destFramePlanes.getFrame(type, destIndex);
        if (source != nullptr && dest != nullptr)
            source->copyTo(*dest, sourceArea, destOrigin.x, destOrigin.y);
    }
}

void TFramePlanes::copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                             const TRectangle& area) {
    // The area lands at the same position in the destination as in the source.
    copyFrame(sourceIndex, destFramePlanes, destIndex, area, area.getTopLeft());
}

void TFramePlanes::copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex) {
    copyFrame(sourceIndex, destFramePlanes, destIndex, 0, 0);
}

void TFramePlanes::copyFrame(int32_t sourceIndex, TFramePlanes& destFramePlanes, int32_t destIndex,
                             const TRectangle& sourceArea, TPoint destOrigin, const TBooleanMap& mask) {
    // The colour copy takes only pixels the mask selects.
    TFrame* sourceColor = getFrame(kColor, sourceIndex);
    TFrame* destColor = destFramePlanes.getFrame(kColor, destIndex);
    if (sourceColor != nullptr && destColor != nullptr)
        sourceColor->copySourceAreaTo(*destColor, sourceArea, destOrigin.x, destOrigin.y, mask);
    TFrame* destAlpha = destFramePlanes.getFrame(kAlpha, destIndex);
    if (destAlpha == nullptr) return;
    // When the source has alpha, its alpha values are copied through the same mask.
    if (TFrame* sourceAlpha = getFrame(kAlpha, sourceIndex)) {
        sourceAlpha->copySourceAreaTo(*destAlpha, sourceArea, destOrigin.x, destOrigin.y, mask);
        return;
    }
    // Without source alpha the destination alpha is only marked opaque, which needs colour to have
    // arrived.
    if (sourceColor == nullptr || destColor == nullptr) return;
    // Opaque exactly where colour arrived: mask set, source and target inside.
    TRectangle valid = TRectangle::fromValues(0, 0, std::min(sourceArea.width, mask.getWidth()),
                                              std::min(sourceArea.height, mask.getHeight()));
    valid.clip(TRectangle::fromValues(-sourceArea.left, -sourceArea.top, sourceColor->getWidth(),
                                      sourceColor->getHeight()));
    valid.clip(
        TRectangle::fromValues(-destOrigin.x, -destOrigin.y, destAlpha->getWidth(), destAlpha->getHeight()));
    if (valid.isEmpty()) return;
    // In that example destination alpha x 40..49 becomes 255 wherever the mask is set, reading the
    // mask from its column 0.
    destAlpha->fill(TRectangle::fromValues(destOrigin.x + valid.left, destOrigin.y + valid.top, valid.width,
                                           valid.height),
                    mask, valid.left, valid.top, 255);
}

void TFramePlanes::copyFrame(int32_t sourceFrameIndex, const TRectangle& sourceArea,
                             int32_t sourceTransparentColor, TFramePlanes& destFramePlanes,
                             int32_t destFrameIndex, int32_t destX, int32_t destY,
                             TBooleanMap* modificationMap) {
    // The source area is cut to this set's size first. Example: left -3 becomes 0, so targetX
    // below is destX + 3 and the pixels keep their places.
    TRectangle clipped = sourceArea;
    clipped.clip(getSizeAsRectangle());
    if (clipped.isEmpty()) return;
    const int32_t targetX = destX + (clipped.left - sourceArea.left);
    const int32_t targetY = destY + (clipped.top - sourceArea.top);
    // Nothing is copied when the shifted area misses the destination set entirely.
    if (!destFramePlanes.getSizeAsRectangle().overlapsWith(
            TRectangle::fromValues(targetX, targetY, clipped.width, clipped.height)))
        return;
    TBooleanMap mask;
    // A mask that cannot be sized ends the copy silently, with nothing changed.
    if (!mask.resize(clipped.width, clipped.height, false)) return;
    mask.clear();
    // The mask comes from the source alpha when there is one, else from the transparent colour;
    // without a valid one it is filled, so every pixel is copied.
    fillMask(sourceFrameIndex, clipped, sourceTransparentColor, mask);
    copyFrame(sourceFrameIndex, destFramePlanes, destFrameIndex, clipped, TPoint{targetX, targetY}, mask);
    // The caller learns which pixels were written: exactly the mask used for the copy.
    if (modificationMap != nullptr) modificationMap->assign(mask);
}

void TFramePlanes::copyFrames(int32_t sourceStartFrameIndex, int32_t numFrames, TFramePlanes& destFramePlanes,
                              int32_t destStartFrameIndex, TPoint destOrigin) {
    for (int32_t k = 0; k < numFrames; ++k) {
        const int32_t source = sourceStartFrameIndex + k;
        const int32_t dest = destStartFrameIndex + k;
        // Stops at the first index past the end of either set, so a long numFrames copies only as
        // far as both have frames.
        if (source > FFrameCount || dest > destFramePlanes.FFrameCount) break;
        copyFrame(source, destFramePlanes, dest, destOrigin.x, destOrigin.y);
    }
}

void TFramePlanes::copyFrames(int32_t sourceStartFrameIndex, int32_t numFrames, TFramePlanes& destFramePlanes,
                              int32_t destStartFrameIndex) {
    copyFrames(sourceStartFrameIndex, numFrames, destFramePlanes, destStartFrameIndex, TPoint{0, 0});
}

void TFramePlanes::combine(int32_t sourceIndex, const TBooleanMap& sourceMask, TFramePlanes& destFramePlanes,
                           int32_t destIndex, int32_t destX, int32_t destY) {
    TFrame* sourceColor = getFrame(kColor, sourceIndex);
    TFrame* destColor = destFramePlanes.getFrame(kColor, destIndex);
    // Without colour on either side there is nothing to combine.
    if (sourceColor == nullptr || destColor == nullptr) return;
    TFrame* sourceAlpha = getFrame(kAlpha, sourceIndex);
    TFrame* destAlpha = destFramePlanes.getFrame(kAlpha, destIndex);

    // With alpha missing on either side no blending is possible: colour is copied under the mask
    // and destination alpha, when present, becomes opaque there.
    if (destAlpha == nullptr || sourceAlpha == nullptr) {
        sourceColor->copySourceAreaTo(*destColor, sourceColor->getRectangle(), destX, destY, sourceMask);
        if (destAlpha != nullptr) destAlpha->fill(sourceMask, destX, destY, 255);
        return;
    }

    // Both with alpha: the source alpha carries the shape.
    TRectangle target =
        TRectangle::fromValues(destX, destY, sourceColor->getWidth(), sourceColor->getHeight());
    TRectangle source = sourceColor->getRectangle();
    TRectangle destArea = destColor->getRectangle();
    destArea.clip(destAlpha->getRectangle());
    // The target is clipped against the destination's colour and alpha area together with the
    // source rectangle; the source is then cut to the source alpha, and the copy uses the smaller
    // of the two sizes.
    target.clipAndDelta(source, destArea);
    source.clip(sourceAlpha->getRectangle());
    if (target.isEmpty() || source.isEmpty()) return;
    const int32_t width = std::min(target.width, source.width);
    const int32_t height = std::min(target.height, source.height);

    // Nearest-colour lookups go to the destination palette, because blended pixels must be
    // destination indexes.
    TColorTable table;
    table.setPalette(*destColor->getRgbTablePtr());
    // Alpha pixels are indexes; these gray palettes turn them into levels 0..255.
    const TByteArray8 sourceLevels = sourceAlpha->getGrayScalePalette();
    const TByteArray8 destLevels = destAlpha->getGrayScalePalette();
    // The destination's transparent index, found from a zero-alpha pixel (-1 when none), passed to
    // the nearest-colour search for fully replaced pixels.
    const int32_t transparent = destFramePlanes.findTransparentColorByZeroAlpha();
    // With equal tables a source index can be written as it stands, without searching.
    const bool same =
        apGlobalDefinitions::rgbTablesEqual(*sourceColor->getRgbTablePtr(), *destColor->getRgbTablePtr());
    const TRGBTable8& sourceTable = *sourceColor->getRgbTablePtr();
    const TRGBTable8& destTable = *destColor->getRgbTablePtr();

    // One row buffer per plane and side, reused for every line.
    std::vector<uint8_t> sColor(static_cast<size_t>(width)), sAlpha(static_cast<size_t>(width));
    std::vector<uint8_t> dColor(static_cast<size_t>(width)), dAlpha(static_cast<size_t>(width));
    for (int32_t j = 0; j < height; ++j) {
        sourceColor->getPixels(source.left, source.top + j, sColor.data(), width);
        sourceAlpha->getPixels(source.left, source.top + j, sAlpha.data(), width);
        destColor->getPixels(target.left, target.top + j, dColor.data(), width);
        destAlpha->getPixels(target.left, target.top + j, dAlpha.data(), width);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t a = sourceLevels[sAlpha[i]];
            // A fully transparent source pixel leaves the destination as it
            // is (a nearest-colour search could move it to a twin entry).
            if (a == 0) continue;
            const uint8_t c = destLevels[dAlpha[i]];
            const TRGBTableEntry& s = sourceTable[sColor[i]];
            // An opaque source or a fully transparent destination means the source pixel replaces
            // the destination outright.
            if (a == 255 || c == 0) {
                dAlpha[i] = a;
                dColor[i] = same ? sColor[i] : table.getNearestColor(s.red, s.green, s.blue, transparent);
                continue;
            }
            // Partial coverage on both sides: the alpha levels are combined and the colour is
            // blended by the source level a.
            dAlpha[i] = apGlobalDefinitions::alphaUnion(c, a);
            const TRGBTableEntry& d = destTable[dColor[i]];
            // Red and blue are mixed together in one word, green on its own,
            // in wrapping unsigned arithmetic.
            const uint32_t x = uint32_t(d.red) * 65536u + d.blue;
            const uint32_t y = uint32_t(s.red) * 65536u + s.blue;
            // Example: destination black, source white, a = 128: y - x is 255 * 65536 + 255, times
            // 128 then shifted by 8 gives z = 127 * 65536 + 127, so red and blue both come out
            // 127.
            const uint32_t z = x + (((y - x) * a) >> 8);
            // Green is kept in 8.8 fixed point; the same example gives 255 * 128 = 32640, whose
            // high byte is 127.
            const uint32_t g = uint32_t(d.green) * 256u + (((uint32_t(s.green) - d.green) * 256u * a) >> 8);
            dColor[i] = table.getNearestColor(int32_t((z >> 16) & 0xFF), int32_t((g >> 8) & 0xFF),
                                              int32_t(z & 0xFF), -1);
        }
        // The blended row is written back to colour and alpha together, so both stay aligned.
        destColor->setPixels(target.left, target.top + j, dColor.data(), width);
        destAlpha->setPixels(target.left, target.top + j, dAlpha.data(), width);
    }
}

// Palettes, transparency and alpha

void TFramePlanes::setPalette(TFrameContainerType planeType, const TRGBTable8& rgbTable) {
    TFrameContainer* plane = getPlane(planeType);
    if (plane == nullptr) return;
    // distinctFrames visits the shared frame of single-frame instance mode once; the old table
    // goes to the backup.
    for (TFrame* frame : plane->distinctFrames())
        frame->setPalette(rgbTable, TFramePaletteStorageMode::fpsBackupCurrent);
}

// Counts are summed over every distinct colour frame, so an index is unused only if no frame uses
// it. Returns the lowest such index, or -1 when all 256 occur or when there is no colour plane
// only 0.
int32_t TFramePlanes::findUnusedColorIndex() {
    std::array<int64_t, 256> sums{};
    if (colorPlane() != nullptr) {
        for (TFrame* frame : colorPlane()->distinctFrames()) {
            // countColorsUsed fills RGBCount, which is read straight afterwards.
            frame->countColorsUsed();
            for (int i = 0; i < 256; ++i)
                sums[i] += frame->RGBCount[i];
        }
    }
    for (int32_t i = 0; i < 256; ++i)
        if (sums[i] == 0) return i;
    return -1;
}

// Scans the overlap of both frames row by row and returns the colour index under the first pixel
// whose alpha index is 0; -1 when there is none.
int32_t TFramePlanes::findTransparentColorByZeroAlpha(const TFrame& frameColor, const TFrame& frameAlpha) {
    const int32_t width = std::min(frameColor.getWidth(), frameAlpha.getWidth());
    const int32_t height = std::min(frameColor.getHeight(), frameAlpha.getHeight());
    for (int32_t y = 0; y < height; ++y) {
        // Rows are addressed with each frame's own width, since the two frames may differ in size.
        const uint8_t* alpha =
            frameAlpha.Picture.getPointer() + static_cast<intptr_t>(y) * frameAlpha.getWidth();
        const uint8_t* color =
            frameColor.Picture.getPointer() + static_cast<intptr_t>(y) * frameColor.getWidth();
        for (int32_t x = 0; x < width; ++x)
            if (alpha[x] == 0) return color[x];
    }
    return -1;
}

// Frames are tried in order and the first frame with a zero-alpha pixel decides.
int32_t TFramePlanes::findTransparentColorByZeroAlpha() const {
    if (alphaPlane() == nullptr || colorPlane() == nullptr) return -1;
    for (int32_t index : allFrames()) {
        TFrame* color = colorPlane()->getFrame(index);
        TFrame* alpha = alphaPlane()->getFrame(index);
        if (color == nullptr || alpha == nullptr) continue;
        const int32_t found = findTransparentColorByZeroAlpha(*color, *alpha);
        if (found >= 0) return found;
    }
    return -1;
}

TRectangle TFramePlanes::findMinOpaqueArea(int32_t transparentColorIndex,
                                           const std::vector<int32_t>& framesIndices) const {
    // With an alpha plane, alpha index 0 marks transparency and transparentColorIndex is ignored.
    const bool byAlpha = alphaPlane() != nullptr;
    // No alpha and no transparent colour: every pixel is opaque, so the whole size is the answer.
    if (!byAlpha && transparentColorIndex == -1) return getSizeAsRectangle();
    TFrameContainer* plane = byAlpha ? alphaPlane() : colorPlane();
    if (plane == nullptr) return gEmptyRectangle;
    const int32_t transparent = byAlpha ? 0 : transparentColorIndex;
    std::vector<int32_t> frames = framesIndices;
    // An empty list means every frame 1..count.
    if (frames.empty())
        for (int32_t i = 1; i <= FFrameCount; ++i)
            frames.push_back(i);

    // The bounds grow over all listed frames, so the result covers the opaque pixels of each of
    // them.
    int64_t minX = std::numeric_limits<int32_t>::max(), minY = std::numeric_limits<int32_t>::max();
    int64_t maxX = -1, maxY = -1;
    bool any = false;
    TRectangle result = gEmptyRectangle;
    for (int32_t index : frames) {
        // Indexes outside the plane are skipped; if none is valid the empty rectangle is returned.
        if (index < 1 || index > plane->getFrameCount()) continue;
        const TFrame* frame = plane->getFrame(index);
        any = true;
        for (int32_t y = 0; y < frame->getHeight(); ++y) {
            const uint8_t* line = frame->Picture.getPointer() + static_cast<intptr_t>(y) * frame->getWidth();
            for (int32_t x = 0; x < frame->getWidth(); ++x) {
                if (line[x] == transparent) continue;
                minX = std::min<int64_t>(minX, x);
                maxX = std::max<int64_t>(maxX, x);
                minY = std::min<int64_t>(minY, y);
                maxY = std::max<int64_t>(maxY, y);
            }
        }
        // Example: opaque pixels only at x 2..5, y 1..3 give left 2, top 1, width 4, height 3.
        result = TRectangle{static_cast<int32_t>(minX), static_cast<int32_t>(minY),
                            static_cast<int32_t>(maxX - minX + 1), static_cast<int32_t>(maxY - minY + 1)};
        // Once the box covers the whole size no further frame can widen it, so the scan stops.
        if (result == getSizeAsRectangle()) break;
    }
    return any ? result : gEmptyRectangle;
}

void TFramePlanes::maskTransparentPixels(int32_t frameIndex, TBooleanMap& mask,
                                         int32_t transparentColor) const {
    // Alpha, when present, decides which pixels are marked, with alpha index 0 as the value given
    // to fillMask.
    if (TFrame* alpha = getFrame(kAlpha, frameIndex)) {
        alpha->fillMask(0, mask);
        return;
    }
    TFrame* color = getFrame(kColor, frameIndex);
    if (color == nullptr) return;
    // A transparent colour outside 0..255 marks the whole frame area.
    if (transparentColor < 0 || transparentColor > 255)
        mask.fill(color->getRectangle(), true);
    else
        color->fillMask(static_cast<uint8_t>(transparentColor), mask);
}

void TFramePlanes::fillMask(int32_t frameIndex, const TRectangle& sourceArea, int32_t transparentColor,
                            TBooleanMap& targetMask) const {
    if (TFrame* alpha = getFrame(kAlpha, frameIndex)) {
        // Same choice as maskTransparentPixels, but limited to sourceArea and writing into a mask
        // of that area's size.
        alpha->fillMask(sourceArea, 0, targetMask);
    } else if (transparentColor < 0 || transparentColor > 255) {
        targetMask.fill();
    } else if (TFrame* color = getFrame(kColor, frameIndex)) {
        color->fillMask(sourceArea, static_cast<uint8_t>(transparentColor), targetMask);
    }
}

bool TFramePlanes::addAlphaLayerSmart(int32_t alphaBitDepth, int32_t transparentColor) {
    // The alpha type is added to the current types with size and count unchanged.
    TPlaneTypeSet types = FEnabledPlaneTypes;
    types.include(kAlpha);
    // The alpha plane is created (or kept) through the all-or-nothing path; false leaves the set
    // as it was.
    if (!setDimensions(types, FWidth, FHeight, FFrameCount)) return false;
    for (TFrame* alpha : alphaPlane()->distinctFrames())
        alpha->setGrayPalette(alphaBitDepth);
    for (int32_t index : allFrames()) {
        TFrame* color = getFrame(kColor, index);
        TFrame* alpha = getFrame(kAlpha, index);
        if (color == nullptr || alpha == nullptr) continue;
        const int32_t width = std::min(color->getWidth(), alpha->getWidth());
        const int32_t height = std::min(color->getHeight(), alpha->getHeight());
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                alpha->setPixel(x, y, color->getPixel(x, y) == transparentColor ? 0 : 255);
        }
        // The former transparent entry is made white in both tables; its pixels are now hidden by
        // alpha instead.
        if (transparentColor >= 0 && transparentColor <= 255)
            makeWhite(*color, static_cast<uint8_t>(transparentColor));
    }
    return true;
}

void TFramePlanes::removeAlphaLayer(uint8_t transparentColorToUse) {
    // Runs before the plane goes, since it needs the alpha values to find the pixels that get the
    // colour.
    setColorForZeroAlpha(transparentColorToUse);
    removePlane(kAlpha);
}

void TFramePlanes::setAlphaBitDepth(int32_t alphaBitDepth) {
    if (alphaPlane() == nullptr) return;
    // Only the gray palettes change; pixel indexes stay.
    for (TFrame* alpha : alphaPlane()->distinctFrames())
        alpha->setGrayPalette(alphaBitDepth);
}

void TFramePlanes::setColorForZeroAlpha(int32_t frameIdx, uint8_t color) {
    TFrame* alpha = getFrame(kAlpha, frameIdx);
    TFrame* colorFrame = getFrame(kColor, frameIdx);
    // Both frames must exist; a set without alpha leaves the colour frame unchanged.
    if (alpha != nullptr && colorFrame != nullptr) colorFrame->setColorForZeroAlpha(*alpha, color);
}

void TFramePlanes::setColorForZeroAlpha(uint8_t color) {
    if (alphaPlane() == nullptr) return;
    // Nothing to do without alpha; otherwise every frame of allFrames is treated.
    for (int32_t index : allFrames())
        setColorForZeroAlpha(index, color);
}

void TFramePlanes::setColorForZeroAlpha(int32_t frameIndex, const TRectangle& area, uint8_t color) {
    TFrame* alpha = getFrame(kAlpha, frameIndex);
    TFrame* colorFrame = getFrame(kColor, frameIndex);
    if (alpha == nullptr || colorFrame == nullptr) return;
    // The area is cut to the set's size and both frames, so the loops below stay inside every
    // frame.
    TRectangle inside = area;
    inside.clip(getSizeAsRectangle());
    inside.clip(colorFrame->getRectangle());
    inside.clip(alpha->getRectangle());
    for (int32_t y = inside.top; y < inside.top + inside.height; ++y)
        for (int32_t x = inside.left; x < inside.left + inside.width; ++x)
            if (alpha->getPixel(x, y) == 0) colorFrame->setPixel(x, y, color);
}

int32_t TFramePlanes::insertWhiteForZeroAlpha() {
    if (alphaPlane() == nullptr || colorPlane() == nullptr) return -1;
    // 255 unless the check below finds that white can sit at index 0.
    int32_t slotForWhite = 255;
    int32_t existingWhite = 255;
    // Index 0 is considered only when all colour frames share one palette, so one table stands for
    // all.
    if (colorPlane()->isPalettesEqual() && colorPlane()->getFrameCount() > 0) {
        const TRGBTable8& table = *colorPlane()->getFrame(1)->getRgbTablePtr();
        bool usesZero = false;
        for (TFrame* frame : colorPlane()->distinctFrames()) {
            frame->countColorsUsed();
            usesZero = usesZero || frame->RGBCount[0] > 0;
        }
        // Index 0 may take white when it already is white, is the zero-alpha colour, or is used by
        // no pixel.
        if (isWhite(table[0]) || findTransparentColorByZeroAlpha() == 0 || !usesZero) {
            TColorTable colors;
            colors.setPalette(table);
            existingWhite = colors.getNearestColor(255, 255, 255, 0);
            // Index 0 is chosen only when the entry nearest to white is exactly white; otherwise
            // 255 is used.
            slotForWhite = isWhite(table[static_cast<size_t>(existingWhite)]) ? 0 : 255;
        }
    }
    for (int32_t index : allFrames()) {
        TFrame* color = getFrame(kColor, index);
        TFrame* alpha = getFrame(kAlpha, index);
        if (color == nullptr || alpha == nullptr) continue;
        // With slot 255, freeIndex empties entry 255 before it becomes white.
        if (slotForWhite == 255) {
            color->freeIndex(255);
            makeWhite(*color, 255);
        } else {
            // The pixels of index 0 keep their look on the nearest other entry
            // of their old colour, as freeIndex moves them.
            TColorTable colors;
            colors.setPalette(*color->getRgbTablePtr());
            const uint8_t nearest = colors.getNearestColor(color->getRgbTableEntry(0), 0);
            makeWhite(*color, 0);
            color->replaceColor(0, nearest);
        }
        // Every zero-alpha pixel now gets the white slot, so hidden pixels show white.
        color->setColorForZeroAlpha(*alpha, static_cast<uint8_t>(slotForWhite));
    }
    // The chosen slot, 0 or 255, for the caller; -1 only when a plane is missing.
    return slotForWhite;
}

void TFramePlanes::insertWhiteForZeroAlpha(int32_t frameIndex, uint8_t whiteColorIndex) {
    TFrame* color = getFrame(kColor, frameIndex);
    TFrame* alpha = getFrame(kAlpha, frameIndex);
    if (color == nullptr || alpha == nullptr) return;
    // The given entry is emptied, made white in both tables and then placed under every zero-alpha
    // pixel.
    color->freeIndex(whiteColorIndex);
    makeWhite(*color, whiteColorIndex);
    color->setColorForZeroAlpha(*alpha, whiteColorIndex);
}

bool TFramePlanes::isFramesEqual(int32_t index1, int32_t index2) const {
    // Out-of-range indexes and a set without planes never count as equal.
    if (index1 < 1 || index1 > FFrameCount || index2 < 1 || index2 > FFrameCount) return false;
    if (FEnabledPlaneTypes.isEmpty()) return false;
    for (auto type : kAllPlaneTypes) {
        TFrameContainer* plane = getPlane(type);
        if (plane == nullptr) continue;
        // Each present plane must hold equal frames at both indexes.
        if (!plane->getFrame(index1)->equals(*plane->getFrame(index2))) return false;
    }
    return true;
}

std::unique_ptr<TBaseBitmap> TFramePlanes::createBitmapAdapter(int32_t frameIndex, int32_t transparentColor,
                                                               TPlaneTypeSet planesToUse,
                                                               const TRGBTable8* targetRGBTable,
                                                               const TByteArray8* targetAlphaTable) const {
    TFrame* colorFrame = getFrame(TFrameContainerType::fctIndexedColor, frameIndex);
    TFrame* alphaFrame = getFrame(TFrameContainerType::fctAlpha, frameIndex);
    const TPlaneTypeSet colorOnly{TFrameContainerType::fctIndexedColor};
    TFrame* shown = colorFrame;
    // Alpha is taken into account only when the set has it and the caller asked for more than the
    // colour plane alone.
    if (alphaFrame != nullptr && planesToUse != colorOnly) {
        if (colorFrame != nullptr && planesToUse.contains(TFrameContainerType::fctIndexedColor) &&
            planesToUse.contains(TFrameContainerType::fctAlpha)) {
            // Both planes requested and present: the adapter reads transparency from alpha, and
            // the target tables, when given, replace the frames' own.
            auto adapter = std::make_unique<TIndexedBitmapAlphaTransparency>(*colorFrame, *alphaFrame);
            if (targetRGBTable != nullptr) adapter->setColorPalette(*targetRGBTable);
            if (targetAlphaTable != nullptr) adapter->setAlphaPalette(*targetAlphaTable);
            return adapter;
        }
        // Only one plane is shown here, so colour-index transparency no longer applies.
        transparentColor = -1;
        shown = planesToUse.contains(TFrameContainerType::fctIndexedColor) ? colorFrame : alphaFrame;
    }
    // The fallback shows a single frame with at most one transparent index; a null frame leaves
    // the adapter without a data source.
    auto adapter = std::make_unique<TIndexedBitmapSimpleTransparency>();
    if (shown != nullptr) adapter->setDataSource(*shown, transparentColor);
    if (targetRGBTable != nullptr) adapter->setColorPalette(*targetRGBTable);
    return adapter;
}

} // namespace qv

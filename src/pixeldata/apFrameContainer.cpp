/*
 * Keeps the frames of one multi-frame picture, all of one size, in FFrames; entry 0 is kept null
 * so frames are numbered from 1, and ownership is held apart in FOwnedFrames (a frame passed to
 * the constructor is listed but never owned). In single-frame instance mode every entry points at
 * one shared frame, so whole-picture work goes through distinctFrames to touch it once. Changes of
 * size, rotation and crop run in two steps: a prepare method allocates every new frame and block
 * into a TPendingChange and can fail with nothing changed, then commit only moves pointers and
 * memory into place. The palette helpers keep alpha tables gray and follow the palettes-equal
 * flag.
 */
#include "pixeldata/apFrameContainer.h"

#include "pixeldata/apItemMovement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace qv {

namespace {

[[noreturn]] void invalidArgument() {
    throw std::runtime_error("Invalid argument");
}

// A block for width x height pixels (zero-filled unless the caller writes
// every pixel); false when it cannot be had.
bool newBlock(TMemory& block, int32_t width, int32_t height, TNewBlock contents = TNewBlock::nbZeroFilled) {
    // The product is taken in intptr_t so that large sizes do not overflow int32: 40000 x 60000 is
    // 2.4e9 bytes.
    return block.Resize(static_cast<intptr_t>(width) * height, contents);
}

// A new frame of the given size with white tables and zero pixels (unless
// the caller writes every pixel), or null.
std::unique_ptr<TFrame> newFrame(int32_t width, int32_t height, TNewBlock contents = TNewBlock::nbZeroFilled) {
    auto frame = std::make_unique<TFrame>();
    // The frame starts at 4 x 4 with white tables; a failed resize drops it and answers null.
    if (!frame->resize(width, height, contents)) return nullptr;
    return frame;
}

// The area's pixels of frame in a new block (outside the frame: 0).
bool croppedBlock(const TFrame& frame, const TRectangle& area, TMemory& block) {
    if (!newBlock(block, area.width, area.height)) return false;
    // Only the part of the area inside the frame is copied; the rest of the zero-filled block
    // stays 0. Example: a 10 x 10 frame and an area at (-2, 3) of 5 x 4 give inside (0, 3) of 3 x
    // 4, so each row copies 3 bytes to block offset (y - 3) * 5 + 2.
    TRectangle inside = area;
    inside.clip(frame.getRectangle());
    if (inside.isEmpty()) return true;
    for (int32_t y = inside.top; y < inside.top + inside.height; ++y) {
        std::memcpy(block.getPointer() + static_cast<intptr_t>(y - area.top) * area.width +
                        (inside.left - area.left),
                    frame.Picture.getPointer() + static_cast<intptr_t>(y) * frame.getWidth() + inside.left,
                    inside.width);
    }
    return true;
}

} // namespace

TFrameContainer::TFrameContainer(bool singleFrameInstance) : FSingleFrameInstance(singleFrameInstance) {}

// The given frame becomes entry 1 without being owned, so neither release nor destruction frees
// it.
TFrameContainer::TFrameContainer(TFrame& existingFrame)
    : FFrames{nullptr, &existingFrame}, FWidth(existingFrame.getWidth()), FHeight(existingFrame.getHeight()) {
}

TFrameContainer::~TFrameContainer() = default;

// Takes ownership and answers the raw pointer that goes into FFrames.
TFrame* TFrameContainer::adopt(std::unique_ptr<TFrame> frame) {
    FOwnedFrames.push_back(std::move(frame));
    return FOwnedFrames.back().get();
}

// Answers ownership of frame, or null when it is not owned (for example the constructor's existing
// frame). The last owned entry is moved into the freed slot, so the order of FOwnedFrames is not
// kept.
std::unique_ptr<TFrame> TFrameContainer::release(TFrame* frame) {
    for (auto it = FOwnedFrames.rbegin(); it != FOwnedFrames.rend(); ++it) {
        if (it->get() != frame) continue;
        std::unique_ptr<TFrame> owned = std::move(*it);
        *it = std::move(FOwnedFrames.back());
        FOwnedFrames.pop_back();
        return owned;
    }
    return nullptr;
}

bool TFrameContainer::isOwned(const TFrame* frame) const {
    return std::any_of(FOwnedFrames.begin(), FOwnedFrames.end(),
                       [frame](const auto& owned) { return owned.get() == frame; });
}

// Called after the entry is already removed from FFrames, so getFrameCount counts the entries
// still pointing at the shared frame.
void TFrameContainer::dropEntry(TFrame* frame) {
    // The shared frame of single-frame instance mode goes with its last entry.
    if (FSingleFrameInstance && getFrameCount() > 0) return;
    release(frame);
}

// Index 0 passes and getFrame then answers the null entry, which the callers test; only indexes
// below 0 or above the count throw.
void TFrameContainer::checkIndex(int32_t index) const {
    if (index < 0 || index > getFrameCount())
        throw std::out_of_range("Frame index out of range: " + std::to_string(index));
}

// Back to no frames and size 0 × 0; the single-frame mode is kept, and an unowned frame is only
// unlisted.
void TFrameContainer::clear() {
    FFrames.assign(1, nullptr);
    FOwnedFrames.clear();
    FWidth = 0;
    FHeight = 0;
}

TFrame* TFrameContainer::getFrame(int32_t index) const {
    checkIndex(index);
    return FFrames[static_cast<size_t>(index)];
}

// In single-frame mode only entry 1 is listed, since every entry holds the same frame; otherwise
// every entry after the null one.
std::vector<TFrame*> TFrameContainer::distinctFrames() const {
    if (FSingleFrameInstance)
        return getFrameCount() > 0 ? std::vector<TFrame*>{FFrames[1]} : std::vector<TFrame*>{};
    return std::vector<TFrame*>(FFrames.begin() + 1, FFrames.end());
}

// Frame -1 means every distinct frame; index 0 finds the null entry and does nothing, and an index
// above the count throws from getFrame.
template <class F> void TFrameContainer::forFrames(int32_t frame, F action) {
    if (frame == -1) {
        for (TFrame* f : distinctFrames())
            action(*f);
        return;
    }
    if (TFrame* f = getFrame(frame)) action(*f);
}

// Nothing in the container changes here: new frames and blocks wait in pending until commit.
bool TFrameContainer::prepareDimensions(int32_t width, int32_t height, int32_t frameCount,
                                        TPendingChange& pending, TNewBlock contents) {
    if (width < 0 || height < 0 || frameCount < 0) invalidArgument();
    pending = TPendingChange{};
    const int32_t count = getFrameCount();
    // The same size and count leave pending as just reset, so commit returns at once.
    if (width == FWidth && height == FHeight && frameCount == count) return true;
    // Raises the width error before anything is allocated.
    TFrame::checkWidth(width);
    pending.unchanged = false;
    pending.width = width;
    pending.height = height;
    pending.frameCount = frameCount;
    try {
        const int32_t toAdd = std::max(0, frameCount - count);
        // In single-frame mode one new frame is needed only when there was none; further entries
        // reuse it.
        const int32_t newObjects = FSingleFrameInstance ? (count == 0 && toAdd > 0 ? 1 : 0) : toAdd;
        for (int32_t i = 0; i < newObjects; ++i) {
            auto frame = newFrame(width, height, contents);
            if (!frame) return false;
            pending.added.push_back(std::move(frame));
        }
        // Capacity is reserved now so that the push_backs in commit cannot fail halfway.
        FFrames.reserve(static_cast<size_t>(frameCount) + 1);
        FOwnedFrames.reserve(FOwnedFrames.size() + pending.added.size());
        const int32_t kept = std::min(count, frameCount);
        for (int32_t i = 1; i <= kept; ++i) {
            TFrame* frame = FFrames[static_cast<size_t>(i)];
            if (frame->getWidth() == width && frame->getHeight() == height) continue;
            // Later entries in single-frame mode are the same frame as entry 1, which already has
            // its block.
            if (FSingleFrameInstance && i > 1) break; // the same shared frame
            TMemory block;
            if (!newBlock(block, width, height, contents)) return false;
            pending.blocks.push_back({frame, std::move(block), width, height});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TFrameContainer::prepareRotation(TRotationMode rotation, TPendingChange& pending) const {
    pending = TPendingChange{};
    // A quarter turn exchanges width and height; rm180 keeps them.
    const bool turn = rotation != TRotationMode::rm180;
    pending.width = turn ? FHeight : FWidth;
    pending.height = turn ? FWidth : FHeight;
    TFrame::checkWidth(pending.width);
    pending.unchanged = false;
    pending.frameCount = getFrameCount();
    // The turned pixels keep each frame's current table, so commit makes the backup table equal to
    // it.
    pending.resetBackupTables = true;
    try {
        for (TFrame* frame : distinctFrames()) {
            auto target = turn ? newFrame(frame->getHeight(), frame->getWidth())
                               : newFrame(frame->getWidth(), frame->getHeight());
            if (!target) return false;
            // The rotation is written into a scratch frame; only its Picture moves into pending,
            // and its tables are dropped with it.
            frame->rotate(rotation, *target);
            pending.blocks.push_back(
                {frame, std::move(target->Picture), target->getWidth(), target->getHeight()});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TFrameContainer::prepareCrop(const TRectangle& area, TPendingChange& pending) const {
    pending = TPendingChange{};
    // An area without positive size leaves pending unchanged, so crop does nothing and still
    // answers true.
    if (!area.hasPositiveSize()) return true;
    TFrame::checkWidth(area.width);
    pending.unchanged = false;
    pending.width = area.width;
    pending.height = area.height;
    pending.frameCount = getFrameCount();
    try {
        for (TFrame* frame : distinctFrames()) {
            TMemory block;
            if (!croppedBlock(*frame, area, block)) return false;
            pending.blocks.push_back({frame, std::move(block), area.width, area.height});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Must follow a successful prepare on the same container state. Entries are dropped first, then
// blocks swapped in, then new frames appended.
void TFrameContainer::commit(TPendingChange& pending) {
    if (pending.unchanged) return;
    // In single-frame mode the shared frame is freed only when its last entry goes.
    while (getFrameCount() > pending.frameCount) {
        TFrame* frame = FFrames.back();
        FFrames.pop_back();
        dropEntry(frame);
    }
    for (auto& item : pending.blocks) {
        item.frame->takePicture(std::move(item.block), item.width, item.height);
        if (pending.resetBackupTables)
            item.frame->setPalette(*item.frame->getRgbTablePtr(),
                                   TFramePaletteStorageMode::fpsOverrideBackup);
    }
    if (FSingleFrameInstance) {
        if (!pending.added.empty()) FFrames.push_back(adopt(std::move(pending.added.front())));
        // Fills the rest of the count with the shared frame pointer.
        while (getFrameCount() < pending.frameCount)
            FFrames.push_back(FFrames[1]);
    } else {
        for (auto& frame : pending.added)
            FFrames.push_back(adopt(std::move(frame)));
    }
    FWidth = pending.width;
    FHeight = pending.height;
    pending = TPendingChange{};
}

// Exchanges the frame lists and their ownership, so frames move with the container that owns them.
void TFrameContainer::swapContents(TFrameContainer& other) {
    std::swap(FFrames, other.FFrames);
    std::swap(FOwnedFrames, other.FOwnedFrames);
    std::swap(FContainerType, other.FContainerType);
    std::swap(FWidth, other.FWidth);
    std::swap(FHeight, other.FHeight);
    std::swap(FSingleFrameInstance, other.FSingleFrameInstance);
}

bool TFrameContainer::setDimensions(int32_t width, int32_t height, int32_t frameCount, TNewBlock contents) {
    TPendingChange pending;
    if (!prepareDimensions(width, height, frameCount, pending, contents)) return false;
    commit(pending);
    return true;
}

bool TFrameContainer::setFrameCount(int32_t frameCount) {
    return setDimensions(FWidth, FHeight, frameCount);
}

bool TFrameContainer::assign(const TFrameContainer& otherContainer) {
    if (&otherContainer == this) return true;
    // Built aside and swapped in, so that a failure leaves this container whole.
    TFrameContainer copy(otherContainer.FSingleFrameInstance);
    // Sized through setDimensions, which in single-frame mode makes one shared frame for all
    // entries.
    if (!copy.setDimensions(otherContainer.FWidth, otherContainer.FHeight, otherContainer.getFrameCount()))
        return false;
    copy.FContainerType = otherContainer.FContainerType;
    // In single-frame mode only entry 1 is copied, as it stands for every entry.
    const int32_t last = copy.FSingleFrameInstance ? std::min(1, copy.getFrameCount()) : copy.getFrameCount();
    for (int32_t i = 1; i <= last; ++i) {
        if (!copy.FFrames[static_cast<size_t>(i)]->assign(*otherContainer.FFrames[static_cast<size_t>(i)]))
            return false;
    }
    // The old contents now sit in copy and are freed when it goes out of scope.
    swapContents(copy);
    return true;
}

std::unique_ptr<TFrameContainer> TFrameContainer::clone() const {
    auto copy = std::make_unique<TFrameContainer>(FSingleFrameInstance);
    if (!copy->assign(*this)) return nullptr;
    return copy;
}

// Answers the replaced frame to the caller, or null when it was not owned.
std::unique_ptr<TFrame> TFrameContainer::setFrame(int32_t index, std::unique_ptr<TFrame> frame) {
    if (FSingleFrameInstance)
        throw std::runtime_error("TFrameContainer.setFrame not allowed in single frame instance mode!");
    if (index < 1 || index > getFrameCount())
        throw std::out_of_range("Frame index out of range: " + std::to_string(index));
    if (!frame) invalidArgument();
    TFrame* replaced = FFrames[static_cast<size_t>(index)];
    FFrames[static_cast<size_t>(index)] = adopt(std::move(frame));
    // The new frame is adopted first; release then finds the replaced one by pointer.
    return release(replaced);
}

// Ownership goes with the frame: an owned frame becomes owned by the container it moves to, an
// unowned one stays unowned.
void TFrameContainer::exchangeFrame(int32_t index, TFrameContainer& other, int32_t otherIndex) {
    if (FSingleFrameInstance || other.FSingleFrameInstance) return;
    if (index < 1 || index > getFrameCount() || otherIndex < 1 || otherIndex > other.getFrameCount())
        throw std::out_of_range("Frame index out of range");
    TFrame* mine = FFrames[static_cast<size_t>(index)];
    TFrame* theirs = other.FFrames[static_cast<size_t>(otherIndex)];
    std::unique_ptr<TFrame> mineOwned = release(mine);
    std::unique_ptr<TFrame> theirsOwned = other.release(theirs);
    FFrames[static_cast<size_t>(index)] = theirs;
    other.FFrames[static_cast<size_t>(otherIndex)] = mine;
    if (theirsOwned) adopt(std::move(theirsOwned));
    if (mineOwned) other.adopt(std::move(mineOwned));
}

// Positions run 1..count + 1; count + 1 appends.
bool TFrameContainer::insertFrame(int32_t frameIndexToInsertBefore) {
    const int32_t count = getFrameCount();
    if (frameIndexToInsertBefore < 1 || frameIndexToInsertBefore > count + 1) invalidArgument();
    const auto position = FFrames.begin() + frameIndexToInsertBefore;
    if (FSingleFrameInstance && count >= 1) {
        // Single-frame mode only adds another entry for the shared frame; the first frame of an
        // empty container is made below.
        FFrames.insert(position, FFrames[1]);
        return true;
    }
    try {
        auto frame = newFrame(FWidth, FHeight);
        if (!frame) return false;
        // After reserve the earlier iterator may be invalid, so the insert recomputes the
        // position; the reserved room means adopt is not followed by a failing insert.
        FFrames.reserve(FFrames.size() + 1);
        FOwnedFrames.reserve(FOwnedFrames.size() + 1);
        FFrames.insert(FFrames.begin() + frameIndexToInsertBefore, adopt(std::move(frame)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TFrameContainer::removeFrame(int32_t index) {
    if (index < 1 || index > getFrameCount()) invalidArgument();
    TFrame* frame = FFrames[static_cast<size_t>(index)];
    FFrames.erase(FFrames.begin() + index);
    // In single-frame mode the shared frame stays while any entry remains.
    dropEntry(frame);
}

// Nothing to exchange in single-frame mode, where every entry is the same frame.
void TFrameContainer::swapFrames(int32_t index1, int32_t index2) {
    if (FSingleFrameInstance) return;
    if (index1 < 1 || index2 < 1) throw std::out_of_range("Frame index out of range");
    checkIndex(index1);
    checkIndex(index2);
    std::swap(FFrames[static_cast<size_t>(index1)], FFrames[static_cast<size_t>(index2)]);
}

// The movement works on the whole vector, entry 0 included.
void TFrameContainer::moveFrames(const TItemMovement& movement, bool reverse) {
    if (reverse)
        movement.applyReverse(FFrames);
    else
        movement.apply(FFrames);
    // A move to or from index 0 would put the empty entry among the frames:
    // undo it and refuse the movement.
    if (FFrames[0] != nullptr) {
        if (reverse)
            movement.apply(FFrames);
        else
            movement.applyReverse(FFrames);
        invalidArgument();
    }
}

// False when a target cannot be allocated; then no frame is changed.
bool TFrameContainer::rotateFrames(TRotationMode rotation) {
    TPendingChange pending;
    if (!prepareRotation(rotation, pending)) return false;
    commit(pending);
    return true;
}

// Frame -1 scrolls every distinct frame; see forFrames.
void TFrameContainer::scrollLeft(const TRectangle& area, int32_t frame) {
    forFrames(frame, [&](TFrame& f) { f.scrollLeft(area); });
}

void TFrameContainer::scrollRight(const TRectangle& area, int32_t frame) {
    forFrames(frame, [&](TFrame& f) { f.scrollRight(area); });
}

void TFrameContainer::scrollUp(const TRectangle& area, int32_t frame) {
    forFrames(frame, [&](TFrame& f) { f.scrollUp(area); });
}

void TFrameContainer::scrollDown(const TRectangle& area, int32_t frame) {
    forFrames(frame, [&](TFrame& f) { f.scrollDown(area); });
}

// False on failed allocation, with every frame unchanged.
bool TFrameContainer::crop(const TRectangle& area) {
    TPendingChange pending;
    if (!prepareCrop(area, pending)) return false;
    commit(pending);
    return true;
}

void TFrameContainer::fillFrames(uint8_t value) {
    for (TFrame* frame : distinctFrames())
        frame->fill(value);
}

void TFrameContainer::fillFrames(int32_t firstFrame, int32_t frameCount, uint8_t value) {
    // In single-frame mode one fill reaches every entry, so only firstFrame is filled.
    const int32_t last = FSingleFrameInstance ? firstFrame : firstFrame + frameCount - 1;
    for (int32_t i = firstFrame; i <= last; ++i) {
        if (TFrame* frame = getFrame(i)) frame->fill(value);
    }
}

// An index above the count throws from getFrame before anything changes.
void TFrameContainer::turnIntoSingleImage(int32_t frameIndexToCopy) {
    if (FSingleFrameInstance) return;
    const int32_t count = getFrameCount();
    if (count > 0) {
        TFrame* first = FFrames[1];
        // Copies pixels and both tables of the chosen frame into frame 1, which then stands for
        // every entry.
        if (frameIndexToCopy > 1) getFrame(frameIndexToCopy)->copyTo(*first);
        for (int32_t i = 2; i <= count; ++i) {
            TFrame* frame = FFrames[static_cast<size_t>(i)];
            FFrames[static_cast<size_t>(i)] = first;
            // Frames other than frame 1 are released and freed, since the released pointer is
            // discarded.
            if (frame != first) release(frame);
        }
    }
    FSingleFrameInstance = true;
}

// Every copy of frame 1 is made before any entry changes, so a failure leaves the shared mode as
// it was.
bool TFrameContainer::turnIntoAnimation() {
    if (!FSingleFrameInstance) return true;
    const int32_t count = getFrameCount();
    std::vector<std::unique_ptr<TFrame>> copies;
    try {
        for (int32_t i = 2; i <= count; ++i) {
            auto copy = TFrame::create(*FFrames[1]);
            if (!copy) return false;
            copies.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Entry 1 keeps the original frame; entries from 2 on get their own copies.
    for (int32_t i = 2; i <= count; ++i)
        FFrames[static_cast<size_t>(i)] = adopt(std::move(copies[i - 2]));
    FSingleFrameInstance = false;
    return true;
}

void TFrameContainer::setPalette(int32_t frameIndex, const TRGBTable8& source,
                                 TFramePaletteStorageMode storageMode) {
    TRGBTable8 table = source;
    if (FContainerType == TFrameContainerType::fctAlpha) {
        for (auto& entry : table) {
            // Alpha levels are read from the red channel, so each entry becomes its weighted gray:
            // red 255, green 0, blue 0 gives 76.5, cut to 76.
            const double level = 0.3 * entry.red + 0.59 * entry.green + 0.11 * entry.blue;
            const auto gray = static_cast<uint8_t>(std::trunc(level));
            entry.red = entry.green = entry.blue = gray;
        }
    }
    // In single-frame mode the shared frame takes the table for all entries.
    if (FSingleFrameInstance) {
        if (getFrameCount() > 0) FFrames[1]->setPalette(table, storageMode);
        return;
    }
    // With the palettes-equal flag set, a change to one frame goes to all distinct frames.
    if (frameIndex == -1 || FPalettesEqual) {
        for (TFrame* frame : distinctFrames())
            frame->setPalette(table, storageMode);
        return;
    }
    if (TFrame* frame = getFrame(frameIndex)) frame->setPalette(table, storageMode);
}

void TFrameContainer::remapColors(int32_t transparentColor) {
    for (TFrame* frame : distinctFrames())
        frame->remapColors(transparentColor);
}

void TFrameContainer::replace(uint8_t colorIndexToReplace, uint8_t replacement) {
    for (TFrame* frame : distinctFrames())
        frame->replaceColor(colorIndexToReplace, replacement);
}

bool TFrameContainer::scanIfPalettesEqual(int32_t startFrame, int32_t endFrame) const {
    const int32_t count = getFrameCount();
    // A single-frame range, single-frame mode, a reversed range and a range past the count all
    // count as equal.
    if (startFrame == endFrame || FSingleFrameInstance || startFrame > count || endFrame > count ||
        endFrame < startFrame)
        return true;
    const TRGBTable8* first = nullptr;
    for (int32_t i = startFrame; i <= endFrame; ++i) {
        const TFrame* frame = getFrame(i);
        // The null entry 0 is skipped; only current tables are compared, against the first frame
        // found.
        if (frame == nullptr) continue;
        if (first == nullptr) {
            first = frame->getRgbTablePtr();
        } else if (!apGlobalDefinitions::rgbTablesEqual(*first, *frame->getRgbTablePtr())) {
            return false;
        }
    }
    return true;
}

bool TFrameContainer::scanIfPalettesEqual() const {
    return FSingleFrameInstance || scanIfPalettesEqual(1, getFrameCount());
}

// Only indexed-colour containers keep the flag; single-frame mode forces it true.
void TFrameContainer::setPalettesEqual(bool equalFlag) {
    if (FContainerType == TFrameContainerType::fctIndexedColor)
        FPalettesEqual = equalFlag || FSingleFrameInstance;
}

void TFrameContainer::updateEqualPalettesFlagByScan() {
    FPalettesEqual = scanIfPalettesEqual(1, getFrameCount());
}

namespace {

// Answers the index with the largest sum; a tie goes to the lower index, since only a greater sum
// replaces it. Example: sums[3] = sums[7] = 10 answers 3; all sums 0 answer 0.
int32_t largestCount(const std::array<int64_t, 256>& sums) {
    int32_t best = 0;
    for (int32_t i = 1; i < 256; ++i) {
        if (sums[i] > sums[best]) best = i;
    }
    return sums[best] > 0 ? best : 0;
}

} // namespace

int32_t TFrameContainer::getMostUsedColorIndex() {
    std::array<int64_t, 256> sums{};
    for (TFrame* frame : distinctFrames()) {
        // Refills the frame's RGBCount before it is read; 64-bit sums hold the total over many
        // frames.
        frame->countColorsUsed();
        for (int32_t i = 0; i < 256; ++i)
            sums[i] += frame->RGBCount[i];
    }
    return largestCount(sums);
}

// Each distinct frame gives one vote for its top-left index, so a shared frame counts once.
int32_t TFrameContainer::getMostUsedTopLeftColorIndex() const {
    std::array<int64_t, 256> sums{};
    for (const TFrame* frame : distinctFrames())
        ++sums[frame->getTopLeftPixel()];
    return largestCount(sums);
}

// An empty container keeps its stored size; otherwise frame 1's size becomes the container's.
void TFrameContainer::updateSizeInfo() {
    if (getFrameCount() == 0) return;
    FWidth = FFrames[1]->getWidth();
    FHeight = FFrames[1]->getHeight();
}

} // namespace qv

#include "document/project/apPatternDrawProcessor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"

namespace qv {

TPatternAttributes::TPatternAttributes() = default;
TPatternAttributes::~TPatternAttributes() = default;
TPatternAttributes::TPatternAttributes(TPatternAttributes&&) noexcept = default;
TPatternAttributes& TPatternAttributes::operator=(TPatternAttributes&&) noexcept = default;

void TPatternDrawProcessor::updateSettings(const TPatternRepeatSettings& settings, const TProject* project) {
    FSettings = settings;
    FSettings.patternRepeatX = std::max(FSettings.patternRepeatX, 1);
    FSettings.patternRepeatY = std::max(FSettings.patternRepeatY, 1);
    if (!project) return;
    if (project->isPatternDrawingEnabled()) {
        FSettings.patternWidth = project->getWidth() / FSettings.patternRepeatX;
        FSettings.patternHeight = project->getHeight() / FSettings.patternRepeatY;
    } else {
        FSettings.patternWidth = project->getWidth();
        FSettings.patternHeight = project->getHeight();
    }
}

// Divisions and remainders truncate toward zero, as the cell geometry is defined.
int64_t TPatternDrawProcessor::cellShift(int64_t index, int64_t cellSize) const {
    if (FSettings.shiftDivider < 2) return (index * FSettings.shiftValue) % cellSize;
    return ((index * cellSize) / FSettings.shiftDivider) % cellSize;
}

TPoint TPatternDrawProcessor::getPatternAreaStart(int32_t x, int32_t y) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (pw < 1 || ph < 1) return TPoint{0, 0};
    int64_t startX = pw * (x / pw);
    int64_t startY = ph * (y / ph);
    switch (FSettings.shiftMode) {
    case TPatternRepeatShiftMode::prsmVertical: {
        const int64_t b = cellShift(x / pw, ph);
        startY = y < b ? b - ph : b + ph * ((y - b) / ph);
        break;
    }
    case TPatternRepeatShiftMode::prsmHorizontal: {
        const int64_t b = cellShift(y / ph, pw);
        startX = x < b ? b - pw : b + pw * ((x - b) / pw);
        break;
    }
    case TPatternRepeatShiftMode::prsmNone:
        break;
    }
    return TPoint{int32_t(startX), int32_t(startY)};
}

TRectangle TPatternDrawProcessor::getPatternArea(int32_t x, int32_t y) const {
    return TRectangle::fromValues(getPatternAreaStart(x, y), FSettings.patternWidth, FSettings.patternHeight);
}

template <class TVisit>
void TPatternDrawProcessor::forEachCoveringPosition(const TRectangle& rectangle, const TRectangle& clipTo,
                                                    TVisit&& visit) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (pw < 1 || ph < 1 || rectangle.isEmpty()) return;
    for (int64_t dy = 0; dy < int64_t(rectangle.height) + ph - 1; dy += ph) {
        for (int64_t dx = 0; dx < int64_t(rectangle.width) + pw - 1; dx += pw) {
            const TRectangle cell = getPatternArea(int32_t(rectangle.left + dx), int32_t(rectangle.top + dy));
            const TRectangle part = cell.getOverlay(rectangle).getOverlay(clipTo);
            if (!part.isEmpty()) visit(cell, part);
        }
    }
}

std::vector<TPatternAttributes>
TPatternDrawProcessor::calculateCoveringPatternPositions(const TRectangle& rectangle,
                                                         const TRectangle& clipTo) const {
    std::vector<TPatternAttributes> result;
    forEachCoveringPosition(rectangle, clipTo, [&result](const TRectangle& cell, const TRectangle& part) {
        TPatternAttributes attributes;
        attributes.patternAreaWithinImage = cell;
        attributes.modifiedPixelStartOffset = TPoint{part.left - cell.left, part.top - cell.top};
        attributes.dataSize = part.getSizeAsPoint();
        result.push_back(std::move(attributes));
    });
    return result;
}

namespace {

// A frame holding the pixels of area; null when it cannot be made.
std::unique_ptr<TFrame> copyOfArea(const TFrame& frame, const TRectangle& area) {
    auto copy = std::make_unique<TFrame>();
    try {
        if (!copy->resize(area.width, area.height)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    for (int32_t j = 0; j < area.height; ++j)
        frame.getPixels(area.left, area.top + j, copy->Picture.getPointer() + size_t(j) * size_t(area.width),
                        area.width);
    return copy;
}

} // namespace

std::vector<TPatternAttributes>
TPatternDrawProcessor::splitToPatternPieces(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            const TBooleanMap* modificationMap,
                                            const TRectangle& modifiedArea) const {
    std::vector<TPatternAttributes> pieces =
        calculateCoveringPatternPositions(modifiedArea, colorFrame.getRectangle());
    for (TPatternAttributes& piece : pieces) {
        const TRectangle part =
            TRectangle::fromValues(piece.patternAreaWithinImage.left + piece.modifiedPixelStartOffset.x,
                                   piece.patternAreaWithinImage.top + piece.modifiedPixelStartOffset.y,
                                   piece.dataSize.x, piece.dataSize.y);
        piece.colorData = copyOfArea(colorFrame, part);
        if (!piece.colorData) return {};
        if (alphaFrame) {
            piece.alphaData = copyOfArea(*alphaFrame, part);
            if (!piece.alphaData) return {};
        }
        if (modificationMap) {
            piece.modificationMap = modificationMap->createCopy(part);
            if (!piece.modificationMap) return {};
        }
    }
    return pieces;
}

namespace patterndraw {

// Writes src where mask (0x00 or 0xFF per byte) is set, eight bytes at a time.
void blendMaskedRow(uint8_t* dst, const uint8_t* src, const uint8_t* mask, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t m;
        std::memcpy(&m, mask + i, 8);
        if (m == 0) continue;
        if (m == ~uint64_t{0}) {
            std::memcpy(dst + i, src + i, 8);
            continue;
        }
        uint64_t d, v;
        std::memcpy(&d, dst + i, 8);
        std::memcpy(&v, src + i, 8);
        d = (d & ~m) | (v & m);
        std::memcpy(dst + i, &d, 8);
    }
    for (; i < count; ++i)
        if (mask[i]) dst[i] = src[i];
}

int64_t floorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// What one cell receives: the changed pixels of every part of the change
// moved into cell coordinates, a later part over an earlier one, within the
// box (left, top, width, height) of the cell that the parts cover. A mask
// byte 0xFF marks a pixel to write.
struct TCellTemplate {
    int32_t left = std::numeric_limits<int32_t>::max();
    int32_t top = std::numeric_limits<int32_t>::max();
    int32_t width = 0;
    int32_t height = 0;
    bool withAlpha = false;
    std::vector<uint8_t> color;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> mask;
    // Per row: whether any pixel is written, and whether every pixel is.
    std::vector<uint8_t> rowAny;
    std::vector<uint8_t> rowFull;

    const uint8_t* colorRow(int32_t localY) const {
        return color.data() + size_t(localY - top) * size_t(width);
    }
    const uint8_t* alphaRow(int32_t localY) const {
        return alpha.data() + size_t(localY - top) * size_t(width);
    }
    const uint8_t* maskRow(int32_t localY) const {
        return mask.data() + size_t(localY - top) * size_t(width);
    }
    bool writesRow(int32_t localY) const {
        return localY >= top && localY < top + height && rowAny[size_t(localY - top)] != 0;
    }

    // The box within the cell that the parts of the change cover.
    void include(const TRectangle& cell, const TRectangle& part, int32_t& right, int32_t& bottom) {
        left = std::min(left, part.left - cell.left);
        top = std::min(top, part.top - cell.top);
        right = std::max(right, part.left - cell.left + part.width);
        bottom = std::max(bottom, part.top - cell.top + part.height);
    }
    void allocate(int32_t right, int32_t bottom, bool useAlpha) {
        width = right - left;
        height = bottom - top;
        withAlpha = useAlpha;
        const size_t size = size_t(width) * size_t(height);
        color.assign(size, 0);
        mask.assign(size, 0);
        if (withAlpha) alpha.assign(size, 0);
    }
    // Takes the changed pixels of one part (cell coordinates from the cell's
    // top-left) straight from the frames; changedBits holds the packed
    // modification bits of the frame rows from area.top on, each row
    // bitsPerRow bytes from the byte of bitsLeft. No bits: the whole part.
    void takePart(const TRectangle& cell, const TRectangle& part, const TFrame& colorFrame,
                  const TFrame* alphaFrame, const uint8_t* changedBits, size_t bitsPerRow, int32_t bitsLeft,
                  int32_t bitsTop) {
        const size_t frameWidth = size_t(colorFrame.getWidth());
        const int32_t w = part.width;
        for (int32_t j = 0; j < part.height; ++j) {
            const int32_t y = part.top + j;
            const size_t at =
                size_t(y - cell.top - top) * size_t(width) + size_t(part.left - cell.left - left);
            const size_t from = size_t(y) * frameWidth + size_t(part.left);
            const uint8_t* colorSource = colorFrame.Picture.getPointer() + from;
            const uint8_t* alphaSource = withAlpha ? alphaFrame->Picture.getPointer() + from : nullptr;
            if (changedBits == nullptr) {
                std::memcpy(color.data() + at, colorSource, size_t(w));
                if (alphaSource) std::memcpy(alpha.data() + at, alphaSource, size_t(w));
                std::memset(mask.data() + at, 0xFF, size_t(w));
                continue;
            }
            const uint8_t* bits = changedBits + size_t(y - bitsTop) * bitsPerRow;
            const int32_t first = (part.left - bitsLeft) >> 3;
            const int32_t last = (part.left + w - 1 - bitsLeft) >> 3;
            bool any = false;
            for (int32_t b = first; b <= last && !any; ++b)
                any = bits[b] != 0;
            if (!any) continue;
            for (int32_t i = 0; i < w; ++i) {
                const int32_t bit = part.left + i - bitsLeft;
                if ((bits[bit >> 3] & (0x80 >> (bit & 7))) == 0) continue;
                color[at + size_t(i)] = colorSource[i];
                if (alphaSource) alpha[at + size_t(i)] = alphaSource[i];
                mask[at + size_t(i)] = 0xFF;
            }
        }
    }
    void finish() {
        rowAny.assign(size_t(height), 0);
        rowFull.assign(size_t(height), 0);
        for (int32_t j = 0; j < height; ++j) {
            const uint8_t* row = mask.data() + size_t(j) * size_t(width);
            const auto set = std::count(row, row + width, uint8_t{0xFF});
            rowAny[size_t(j)] = set > 0;
            rowFull[size_t(j)] = set == width;
        }
    }
};

// The rows of the frame that the repeated cells make, built once per row of
// the cell and kept while they fit the budget (else built for each frame
// row): colour, mask and alpha, each rowLength bytes.
class TRepeatRows {
public:
    static constexpr size_t kCacheBudget = size_t(48) << 20;

    TRepeatRows(int64_t keys, size_t rowLength, bool withAlpha)
        : FRowLength(rowLength), FPlanes(withAlpha ? 3 : 2) {
        FCaching = size_t(keys) * FRowLength * FPlanes <= kCacheBudget;
        FSlot.assign(FCaching ? size_t(keys) : 0, kNotBuilt);
    }
    // The row of a key, built by make(colour, mask, alpha) on first use; null
    // when the key writes nothing.
    template <class TMake> uint8_t* row(int64_t key, TMake make) {
        if (!FCaching) {
            if (FScratch.empty()) FScratch.resize(FRowLength * FPlanes);
            return make(FScratch.data()) ? FScratch.data() : nullptr;
        }
        int64_t& slot = FSlot[size_t(key)];
        if (slot == kNotBuilt) {
            const size_t at = FStore.size();
            FStore.resize(at + FRowLength * FPlanes);
            if (make(FStore.data() + at)) {
                slot = int64_t(at);
            } else {
                FStore.resize(at);
                slot = kWritesNothing;
            }
        }
        return slot >= 0 ? FStore.data() + size_t(slot) : nullptr;
    }
    size_t rowLength() const { return FRowLength; }

private:
    static constexpr int64_t kNotBuilt = -1;
    static constexpr int64_t kWritesNothing = -2;
    size_t FRowLength;
    size_t FPlanes;
    bool FCaching = false;
    std::vector<int64_t> FSlot;
    std::vector<uint8_t> FStore;
    std::vector<uint8_t> FScratch;
};

} // namespace patterndraw

void TPatternDrawProcessor::applyPatternRepeat(TFrame* colorFrame, TFrame* alphaFrame,
                                               const TBooleanMap* modificationMap,
                                               const TRectangle& modifiedArea) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (!colorFrame || pw < 1 || ph < 1) return;
    // An alpha frame of another size than the colour frame is left alone.
    if (alphaFrame && (alphaFrame->getWidth() != colorFrame->getWidth() ||
                       alphaFrame->getHeight() != colorFrame->getHeight()))
        alphaFrame = nullptr;
    const int64_t width = colorFrame->getWidth();
    const int64_t height = colorFrame->getHeight();
    const TRectangle area = modifiedArea.getOverlay(colorFrame->getRectangle());
    if (area.isEmpty()) return;
    try {
        // What every cell receives, read from the frames before anything is
        // written: the parts of the change in the order of the cells they
        // lie in, a later part over an earlier one.
        // The parts are kept for the second pass up to a bound; beyond it
        // (tiny cells under a huge change) they are visited again instead.
        constexpr size_t kMaxKeptParts = size_t(1) << 18;
        std::vector<std::pair<TRectangle, TRectangle>> parts;
        bool partsKept = true;
        bool touched = false;
        patterndraw::TCellTemplate cell;
        int32_t right = 0, bottom = 0;
        forEachCoveringPosition(modifiedArea, colorFrame->getRectangle(),
                                [&](const TRectangle& cellArea, const TRectangle& part) {
                                    cell.include(cellArea, part, right, bottom);
                                    touched = true;
                                    if (!partsKept) return;
                                    if (parts.size() < kMaxKeptParts) {
                                        parts.emplace_back(cellArea, part);
                                    } else {
                                        partsKept = false;
                                        std::vector<std::pair<TRectangle, TRectangle>>().swap(parts);
                                    }
                                });
        if (!touched) return;
        cell.allocate(right, bottom, alphaFrame != nullptr);
        // The modification bits of the area's rows, packed, from a whole byte on.
        std::vector<uint8_t> changedBits;
        const int32_t bitsLeft = area.left & ~7;
        const size_t bitsPerRow = size_t((area.left + area.width - bitsLeft + 7) / 8);
        if (modificationMap) {
            changedBits.assign(bitsPerRow * size_t(area.height), 0);
            for (int32_t j = 0; j < area.height; ++j)
                modificationMap->getAsBits(bitsLeft, area.top + j, area.left + area.width - bitsLeft,
                                           changedBits.data() + size_t(j) * bitsPerRow);
        }
        const uint8_t* bits = modificationMap ? changedBits.data() : nullptr;
        const auto take = [&](const TRectangle& cellArea, const TRectangle& part) {
            cell.takePart(cellArea, part, *colorFrame, alphaFrame, bits, bitsPerRow, bitsLeft, area.top);
        };
        if (partsKept)
            for (const auto& [cellArea, part] : parts)
                take(cellArea, part);
        else
            forEachCoveringPosition(modifiedArea, colorFrame->getRectangle(), take);
        cell.finish();
        if (pw <= width && ph <= height)
            repeatByRows(cell, *colorFrame, alphaFrame);
        else
            repeatByCells(cell, *colorFrame, alphaFrame);
    } catch (const std::bad_alloc&) {
        // Without room for the cell nothing is repeated.
    }
}

// Cells larger than the frame: few of them meet it; each gets the cell's
// rows written where they land.
void TPatternDrawProcessor::repeatByCells(const patterndraw::TCellTemplate& cell, TFrame& colorFrame,
                                          TFrame* alphaFrame) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    const int64_t width = colorFrame.getWidth();
    const int64_t height = colorFrame.getHeight();
    // Cells shifted by up to one cell start at -1; beyond the frame nothing lands.
    for (int64_t ry = -1; ph * (ry - 1) < height; ++ry) {
        for (int64_t rx = -1; pw * (rx - 1) < width; ++rx) {
            int64_t originX = pw * rx;
            int64_t originY = ph * ry;
            if (FSettings.shiftMode == TPatternRepeatShiftMode::prsmVertical)
                originY += cellShift(rx, ph);
            else if (FSettings.shiftMode == TPatternRepeatShiftMode::prsmHorizontal)
                originX += cellShift(ry, pw);
            const int64_t x0 = std::max<int64_t>(originX + cell.left, 0);
            const int64_t x1 = std::min<int64_t>(originX + cell.left + cell.width, width);
            const int64_t y0 = std::max<int64_t>(originY + cell.top, 0);
            const int64_t y1 = std::min<int64_t>(originY + cell.top + cell.height, height);
            if (x0 >= x1 || y0 >= y1) continue;
            const size_t skip = size_t(x0 - originX - cell.left);
            for (int64_t y = y0; y < y1; ++y) {
                const int32_t localY = int32_t(y - originY);
                if (!cell.writesRow(localY)) continue;
                const size_t offset = size_t(y) * size_t(width) + size_t(x0);
                patterndraw::blendMaskedRow(colorFrame.Picture.getPointer() + offset,
                                            cell.colorRow(localY) + skip, cell.maskRow(localY) + skip,
                                            size_t(x1 - x0));
                if (alphaFrame && cell.withAlpha)
                    patterndraw::blendMaskedRow(alphaFrame->Picture.getPointer() + offset,
                                                cell.alphaRow(localY) + skip, cell.maskRow(localY) + skip,
                                                size_t(x1 - x0));
            }
        }
    }
}

// Cells no larger than the frame: each frame row is one masked copy of a row
// made of the cells side by side. That row depends only on the frame row
// modulo the cell height (and, with the cells shifted along the rows, on the
// row's shift), so it is built once per row of the cell: the cells' row is
// periodic, built by doubling.
void TPatternDrawProcessor::repeatByRows(const patterndraw::TCellTemplate& cell, TFrame& colorFrame,
                                         TFrame* alphaFrame) const {
    using patterndraw::floorMod;
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    const size_t width = size_t(colorFrame.getWidth());
    const int64_t height = colorFrame.getHeight();
    const bool vertical = FSettings.shiftMode == TPatternRepeatShiftMode::prsmVertical;
    const bool withAlpha = alphaFrame != nullptr && cell.withAlpha;
    // Along a row the cells repeat every pw pixels: one period more than the
    // frame is wide lets a shifted row start anywhere in the first period.
    const size_t length = vertical ? width : width + size_t(pw);
    patterndraw::TRepeatRows rows(ph, length, withAlpha);

    // The cells' row at local row localY: each period of pw holds the cell's row.
    const auto makePeriodicRow = [&](int64_t localY, uint8_t* target) {
        if (!cell.writesRow(int32_t(localY))) return false;
        uint8_t* planes[3] = {target, target + length, target + 2 * length};
        const uint8_t* sources[3] = {cell.colorRow(int32_t(localY)), cell.maskRow(int32_t(localY)),
                                     withAlpha ? cell.alphaRow(int32_t(localY)) : nullptr};
        for (int plane = 0; plane < (withAlpha ? 3 : 2); ++plane) {
            uint8_t* out = planes[plane];
            std::memset(out, 0, size_t(pw));
            std::memcpy(out + cell.left, sources[plane], size_t(cell.width));
            for (size_t done = size_t(pw); done < length;) {
                const size_t step = std::min(done, length - done);
                std::memcpy(out + done, out, step);
                done += step;
            }
        }
        return true;
    };
    // With the columns shifted down, each column meets the frame row in a
    // row of its own cell.
    const auto makeColumnsRow = [&](int64_t key, uint8_t* target) {
        bool any = false;
        std::memset(target + length, 0, length);
        for (int64_t rx = 0; pw * rx < int64_t(width); ++rx) {
            const int64_t localY = floorMod(key - cellShift(rx, ph), ph);
            if (!cell.writesRow(int32_t(localY))) continue;
            const int64_t x0 = pw * rx + cell.left;
            const int64_t x1 = std::min<int64_t>(x0 + cell.width, int64_t(width));
            if (x0 >= x1) continue;
            const size_t count = size_t(x1 - x0);
            std::memcpy(target + x0, cell.colorRow(int32_t(localY)), count);
            std::memcpy(target + length + x0, cell.maskRow(int32_t(localY)), count);
            if (withAlpha) std::memcpy(target + 2 * length + x0, cell.alphaRow(int32_t(localY)), count);
            any = true;
        }
        return any;
    };

    for (int64_t y = 0; y < height; ++y) {
        const int64_t key = y % ph;
        size_t start = 0;
        uint8_t* row = nullptr;
        if (vertical) {
            row = rows.row(key, [&](uint8_t* target) { return makeColumnsRow(key, target); });
        } else {
            row = rows.row(key, [&](uint8_t* target) { return makePeriodicRow(key, target); });
            if (FSettings.shiftMode == TPatternRepeatShiftMode::prsmHorizontal)
                start = size_t(pw - floorMod(cellShift(y / ph, pw), pw));
            else
                start = size_t(pw);
        }
        if (row == nullptr) continue;
        const size_t offset = size_t(y) * width;
        const bool full = !vertical && cell.width == pw && cell.rowFull[size_t(key - cell.top)] != 0;
        if (full) {
            std::memcpy(colorFrame.Picture.getPointer() + offset, row + start, width);
            if (withAlpha)
                std::memcpy(alphaFrame->Picture.getPointer() + offset, row + 2 * length + start, width);
            continue;
        }
        patterndraw::blendMaskedRow(colorFrame.Picture.getPointer() + offset, row + start,
                                    row + length + start, width);
        if (withAlpha)
            patterndraw::blendMaskedRow(alphaFrame->Picture.getPointer() + offset, row + 2 * length + start,
                                        row + length + start, width);
    }
}

void TPatternDrawProcessor::applyPatternRepeat(TBooleanMap& selection, const TBooleanMap* modificationMap,
                                               const TRectangle& modifiedArea) const {
    TFrame frame;
    try {
        TFrameConverter::fromBooleanMap(frame, selection);
    } catch (const std::bad_alloc&) {
        return;
    }
    applyPatternRepeat(&frame, nullptr, modificationMap, modifiedArea);
    TFrameConverter::toBooleanMap(frame, selection);
}

void TFrameConverter::toBooleanMap(const TFrame& frame, TBooleanMap& booleanMap) {
    if (!booleanMap.resize(frame.getWidth(), frame.getHeight(), false)) throw std::bad_alloc();
    const size_t width = size_t(frame.getWidth());
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        booleanMap.setAsBytes(0, y, frame.getWidth(), frame.Picture.getPointer() + size_t(y) * width);
}

void TFrameConverter::fromBooleanMap(TFrame& frame, const TBooleanMap& booleanMap) {
    if (!frame.resize(booleanMap.getWidth(), booleanMap.getHeight())) throw std::bad_alloc();
    std::vector<uint8_t> row(size_t(std::max(booleanMap.getWidth(), 0)));
    for (int32_t y = 0; y < booleanMap.getHeight(); ++y) {
        booleanMap.getAsBytes(0, y, booleanMap.getWidth(), row.data());
        for (uint8_t& value : row)
            value = value ? 1 : 0;
        frame.setPixels(0, y, row.data(), booleanMap.getWidth());
    }
}

// ---------------------------------------------------------------------------
// The project's part

namespace {

TProjectPartPtr<TPatternDrawProcessor> createProjectPatternDrawProcessor(TProject&) {
    return TProjectPartPtr<TPatternDrawProcessor>(new TPatternDrawProcessor(),
                                                  [](TPatternDrawProcessor* processor) { delete processor; });
}

TPoint getProjectPatternSize(const TPatternDrawProcessor& processor) {
    return TPoint{processor.getSettings().patternWidth, processor.getSettings().patternHeight};
}

void applyProjectPatternRepeat(TPatternDrawProcessor& processor, TFrame* colorFrame, TFrame* alphaFrame,
                               const TBooleanMap* modificationMap, const TRectangle& modifiedArea) {
    processor.applyPatternRepeat(colorFrame, alphaFrame, modificationMap, modifiedArea);
}

} // namespace

void registerPatternDrawProjectPart() {
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createPatternDrawProcessor = &createProjectPatternDrawProcessor;
    factories.getPatternSize = &getProjectPatternSize;
    setProjectPartFactories(factories);
    TCanvasModificationServices services = getCanvasModificationServices();
    services.applyPatternRepeat = &applyProjectPatternRepeat;
    setCanvasModificationServices(services);
}

} // namespace qv

/*
 * Converts true-colour bitmaps, 32-bit surfaces and existing frames to 8-bit paletted frames. Each
 * conversion first tries an exact palette of at most 256 distinct colours. Otherwise it drives a
 * TTwoPassQuantizer in its required order: startHistogramPass, addHistogramRow for each row,
 * selectColors, optional edits of the colour map, startMappingPass, then mapRow for each row. Rows
 * reach the quantiser as blue, green, red triples from bitmaps and as red, green, blue from frames
 * and colour sets, and tableOfColorMap's blueFirst flag turns either map back into palette
 * entries. Progress goes to one progress source of the unit, and TProgressEnd closes each run even
 * when an EJPEG escapes.
 */
#include "pixeldata/Quantize.h"

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "pixeldata/JQuant2.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apResampler.h"
#include "platform/apPlatformBitmap.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

namespace qv {

EJPEG::EJPEG(int32_t code) : std::runtime_error("JPEG ERROR -- #" + std::to_string(code)), FCode(code) {}

namespace {

// The progress source of the unit, taken on first use.
int32_t progressSource() {
    // A function-local static, so newProgressSource runs once, on the first call, and every later
    // call returns the same source.
    static const int32_t source = newProgressSource();
    return source;
}

// Sends the end of a progress run when it goes out of scope, also on an exception.
class TProgressEnd {
public:
    TProgressEnd() = default;
    ~TProgressEnd() { sendProgress(progressSource(), -1); }
    TProgressEnd(const TProgressEnd&) = delete;
    TProgressEnd& operator=(const TProgressEnd&) = delete;
};

bool isTrueColourBitmap(const TPlatformBitmap& bitmap) {
    // Only these two formats have rows that readBgrRow can read; every caller refuses palette and
    // other formats.
    return bitmap.getPixelFormat() == TPixelFormat::pf24bit ||
           bitmap.getPixelFormat() == TPixelFormat::pf32bit;
}

// Row y of a 24- or 32-bit bitmap as blue, green, red triples (the bitmap's
// own byte order), count pixels from the left.
void readBgrRow(const TPlatformBitmap& bitmap, int32_t y, int32_t count, uint8_t* samples) {
    const uint8_t* row = bitmap.getScanline(y);
    // A null scanline leaves samples as they were.
    if (row == nullptr) return;
    if (bitmap.getPixelFormat() == TPixelFormat::pf24bit) {
        // A 24-bit row is already packed at 3 bytes per pixel in the wanted order, so count * 3
        // bytes are copied as they stand.
        std::copy(row, row + static_cast<size_t>(count) * 3, samples);
        return;
    }
    // A 32-bit row has 4 bytes per pixel; the fourth is skipped, so alpha never reaches the
    // samples.
    for (int32_t x = 0; x < count; ++x, row += 4, samples += 3) {
        samples[0] = row[0];
        samples[1] = row[1];
        samples[2] = row[2];
    }
}

TColorRGB rgbOfBgr(const uint8_t* sample) {
    // The samples are blue, green, red, so byte 2 is red and byte 0 is blue.
    return TColorRGB::fromChannels(sample[2], sample[1], sample[0]);
}

TRGBTableEntry entryOf(TColorRGB colour) {
    return TRGBTableEntry{colour.red(), colour.green(), colour.blue(), 0};
}

// Gathers distinct colours in the order met into a table, keeping the caller's
// count up to date; add answers false when a 257th colour turns up.
class TDistinctColours {
public:
    // The count is a reference to the caller's variable and is reset here. The caller therefore
    // sees the number gathered even when add stops at the 257th colour, where it stays 256.
    explicit TDistinctColours(int32_t& count) : FCount(count) { FCount = 0; }
    bool add(TColorRGB colour) {
        // A colour already seen answers true without touching the table, so repeats never use up
        // entries.
        if (!FSeen.insert(colour.value).second) return true;
        if (FCount == 256) return false;
        FTable[FCount++] = entryOf(colour);
        return true;
    }
    // Entries from count on keep their zero initialisation.
    std::unique_ptr<TColorTable> table() const {
        auto result = std::make_unique<TColorTable>();
        result->setPalette(FTable);
        return result;
    }

private:
    int32_t& FCount;
    TRGBTable8 FTable{};
    std::unordered_set<uint32_t> FSeen;
};

} // namespace

std::unique_ptr<TColorTable> collectBitmapColors(const TPlatformBitmap& bitmap, int32_t& count) {
    // Reset before the format check, so a refused bitmap reports 0 colours as well as null.
    count = 0;
    if (!isTrueColourBitmap(bitmap)) return nullptr;
    TDistinctColours colours(count);
    std::vector<uint8_t> samples(static_cast<size_t>(bitmap.getWidth()) * 3);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        readBgrRow(bitmap, y, bitmap.getWidth(), samples.data());
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            // The first add that answers false ends the scan at once; the caller gets null and a
            // count of 256.
            if (!colours.add(rgbOfBgr(&samples[static_cast<size_t>(x) * 3]))) return nullptr;
        }
    }
    return colours.table();
}

void mapBitmapToFramePalette(const TPlatformBitmap& bitmap, TFrame& frame) {
    if (!isTrueColourBitmap(bitmap)) return;
    // Bitmap and frame may differ in size; only the common top-left area is mapped, and the rest
    // of the frame keeps its pixels.
    const int32_t width = std::min(bitmap.getWidth(), frame.getWidth());
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    TColorTable table;
    // getNearestColor searches a TColorTable, so the frame's table is copied into one first.
    table.setPalette(*frame.getRgbTablePtr());
    sendProgress(progressSource(), 1);
    TProgressEnd progressEnd;
    // A negative width is clamped to 0 before it sizes the buffers; a negative height just skips
    // the loop.
    std::vector<uint8_t> samples(static_cast<size_t>(std::max(width, 0)) * 3);
    std::vector<uint8_t> indexes(static_cast<size_t>(std::max(width, 0)));
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow(bitmap, y, width, samples.data());
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = &samples[static_cast<size_t>(x) * 3];
            // The samples are blue, green, red, hence the reversed arguments; -1 leaves no index
            // out of the search.
            indexes[x] = table.getNearestColor(s[2], s[1], s[0], -1);
        }
        frame.setPixels(0, y, indexes.data(), width);
        // height is at least 1 inside the loop. For 200 rows, row 50 reports 25 and the last row
        // 99; the end comes from progressEnd.
        sendProgress(progressSource(), y * 100 / height);
    }
}

void quantizeBitmap(const TPlatformBitmap& bitmap, TFrame& frame, int32_t colorCount, int32_t dither,
                    bool useFramePalette, std::string& errorText) {
    errorText.clear();
    if (!isTrueColourBitmap(bitmap)) {
        // Returns before any progress is sent, so no progress run is opened.
        errorText = getText("STRING_CONST.021B");
        return;
    }
    sendProgress(progressSource(), 1);

    // Few enough colours: an exact palette.
    if (!useFramePalette) {
        // With useFramePalette this shortcut is skipped, so even a bitmap of few colours goes
        // through the quantiser and is then snapped to the frame's own table.
        int32_t count = 0;
        std::unique_ptr<TColorTable> colours = collectBitmapColors(bitmap, count);
        // colours is null beyond 256 distinct colours. When colorCount is smaller than the number
        // found, the quantiser takes over.
        if (colours && count <= colorCount) {
            colours->sort();
            frame.setPalette(colours->rgbTable(), TFramePaletteStorageMode::fpsOverrideBackup);
            // mapBitmapToFramePalette closes the progress run itself, which is why progressEnd is
            // only made below this return.
            mapBitmapToFramePalette(bitmap, frame);
            return;
        }
    }

    TProgressEnd progressEnd;
    // Clamped to 0 because the width sizes the buffers and the quantiser's rows.
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    // Copied now because setPalette below replaces the frame's table before this copy is needed
    // again.
    const TRGBTable8 ownTable = *frame.getRgbTablePtr();
    // Only the exact value cDitherFloydSteinberg selects diffusion. The constructor raises EJPEG
    // 58 when colorCount exceeds 256 and 57 when it is below 1.
    TTwoPassQuantizer quantizer(width, colorCount,
                                dither == cDitherFloydSteinberg
                                    ? TTwoPassQuantizer::TDitherMode::dmFloydSteinberg
                                    : TTwoPassQuantizer::TDitherMode::dmNone);
    std::vector<uint8_t> samples(static_cast<size_t>(width) * 3);
    quantizer.startHistogramPass();
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow(bitmap, y, width, samples.data());
        quantizer.addHistogramRow(samples.data(), width);
    }
    // After this call the colour map holds blue, green, red in components 0, 1, 2, since that is
    // how readBgrRow fed the histogram.
    quantizer.selectColors();
    const int32_t produced = quantizer.getColorCount();

    // The map holds blue, green, red.
    if (useFramePalette) {
        TColorTable own;
        own.setPalette(ownTable);
        // Each produced colour is replaced by its nearest entry in the own table, so the mapping
        // pass can only pick own colours; two produced colours may end on the same entry.
        // Component 2 is red, hence the order of the arguments, and the entry goes back as blue,
        // green, red.
        for (int32_t i = 0; i < produced; ++i) {
            const TRGBTableEntry e = own.getColorEntry(
                own.getNearestColor(quantizer.getColorMapEntry(2, i), quantizer.getColorMapEntry(1, i),
                                    quantizer.getColorMapEntry(0, i), -1));
            quantizer.setColorMapEntry(i, e.blue, e.green, e.red);
        }
    }
    // Entries from produced to 255 stay zero, so the table holds exactly the colours the mapping
    // pass can choose.
    TRGBTable8 table{};
    for (int32_t i = 0; i < produced; ++i)
        table[i] = TRGBTableEntry{quantizer.getColorMapEntry(2, i), quantizer.getColorMapEntry(1, i),
                                  quantizer.getColorMapEntry(0, i), 0};
    // The pixels written below index this table, so it must be the frame's palette while they are
    // written.
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);

    // Raises EJPEG when selectColors produced a count outside 1..256.
    quantizer.startMappingPass();
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow(bitmap, y, width, samples.data());
        quantizer.mapRow(samples.data(), indexes.data());
        frame.setPixels(0, y, indexes.data(), width);
        sendProgress(progressSource(), y * 100 / bitmap.getHeight());
    }

    // Sorted (or the frame's own) table; the pixels keep their look.
    if (useFramePalette) {
        // The own table copied before the palette was replaced comes back here; the other branch
        // stores the produced table sorted. remapColors(-1) runs only once the final table is in
        // place.
        frame.setPalette(ownTable, TFramePaletteStorageMode::fpsBackupCurrent);
    } else {
        TColorTable sorted;
        sorted.setPalette(table);
        sorted.sort();
        frame.setPalette(sorted.rgbTable(), TFramePaletteStorageMode::fpsBackupCurrent);
    }
    frame.remapColors(-1);
}

namespace {

// Colours of a 32-bit row as blue, green, red triples.
void readBgrRow32(const TSurface32& bitmap, int32_t y, int32_t count, uint8_t* samples) {
    // Same blue, green, red order as readBgrRow, so the quantiser's components mean the same for
    // 32-bit surfaces; alpha is dropped. count must not exceed the surface width, and the callers
    // pass the common width.
    const TPixelARGB* row = bitmap.getScanline(y);
    for (int32_t x = 0; x < count; ++x, samples += 3) {
        samples[0] = row[x].blue();
        samples[1] = row[x].green();
        samples[2] = row[x].red();
    }
}

// blueFirst is true for maps filled from blue, green, red samples and false for red, green, blue
// ones. Entries from the produced count on stay zero.
TRGBTable8 tableOfColorMap(const TTwoPassQuantizer& quantizer, bool blueFirst) {
    TRGBTable8 table{};
    for (int32_t i = 0; i < quantizer.getColorCount(); ++i) {
        const uint8_t c0 = quantizer.getColorMapEntry(0, i), c1 = quantizer.getColorMapEntry(1, i),
                      c2 = quantizer.getColorMapEntry(2, i);
        table[i] = blueFirst ? TRGBTableEntry{c2, c1, c0, 0} : TRGBTableEntry{c0, c1, c2, 0};
    }
    return table;
}

// The colour sorter's order of a table whose first realCount entries are
// real colours and whose others are only fillers: swap map entry k names the
// entry that goes to position k.
TIntArray8 sortedOrder(const TRGBTable8& table) {
    TColorTable colours;
    colours.setPalette(table);
    TColorSorterByColor sorter;
    return sorter.sort(colours);
}

// The sorted order with the real colours (entries below realCount) moved
// ahead of the fillers, each group keeping its sorted order.
TIntArray8 realColoursFirst(const TIntArray8& order, int32_t realCount) {
    // Given a permutation of 0..255, the two loops together write all 256 positions. For example,
    // an order starting 3, 0, 5, 1 with realCount 2 becomes one starting 0, 1, 3, 5.
    TIntArray8 result{};
    int32_t k = 0;
    for (int32_t source : order)
        if (source < realCount) result[k++] = source;
    for (int32_t source : order)
        if (source >= realCount) result[k++] = source;
    return result;
}

} // namespace

std::unique_ptr<TColorTable> collectBitmap32Colors(const TSurface32& bitmap, int32_t& count) {
    // Unlike collectBitmapColors there is no format check; TDistinctColours resets count.
    TDistinctColours colours(count);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        const TPixelARGB* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            // The mask drops alpha, so two pixels that differ only in alpha count as one colour.
            if (!colours.add(TColorRGB(row[x].value & 0xFFFFFFu))) return nullptr;
        }
    }
    return colours.table();
}

void mapBitmap32AlphaToFrame(const TSurface32& bitmap, TFrame& alphaFrame) {
    const int32_t width = std::max(std::min(bitmap.getWidth(), alphaFrame.getWidth()), 0);
    const int32_t height = std::min(bitmap.getHeight(), alphaFrame.getHeight());
    TColorTable grays;
    grays.setPalette(*alphaFrame.getRgbTablePtr());
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const TPixelARGB* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = row[x].alpha();
            // The alpha frame's table is searched as colours: a gray (v, v, v) finds the entry
            // closest to alpha v, with no index left out.
            indexes[x] = grays.getNearestColor(v, v, v, -1);
        }
        alphaFrame.setPixels(0, y, indexes.data(), width);
    }
}

void mapBitmap32ToFramePalettes(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame,
                                int32_t transparentIndex) {
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    TColorTable colours;
    colours.setPalette(*frame.getRgbTablePtr());
    sendProgress(progressSource(), 1);
    TProgressEnd progressEnd;
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const TPixelARGB* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            const TPixelARGB p = row[x];
            // The alpha-resolving search applies only when there is no alpha frame to carry
            // transparency and a transparent index exists. Otherwise alpha is ignored, and
            // transparentIndex, possibly -1, is simply left out of the search.
            if (alphaFrame == nullptr && transparentIndex != -1)
                indexes[x] =
                    colours.getNearestColorAlphaResolve(static_cast<uint8_t>(transparentIndex), p.red(),
                                                        p.green(), p.blue(), p.alpha(), 20, transparentIndex);
            else
                indexes[x] = colours.getNearestColor(p.red(), p.green(), p.blue(), transparentIndex);
        }
        frame.setPixels(0, y, indexes.data(), width);
        sendProgress(progressSource(), y * 100 / height);
    }
    // The alpha frame is filled after the colour rows, before progressEnd closes the run, and
    // without progress of its own.
    if (alphaFrame != nullptr) mapBitmap32AlphaToFrame(bitmap, *alphaFrame);
}

void quantizeBitmap32Dithered(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame, int32_t colorCount,
                              int32_t dither, bool useFramePalette, std::string& errorText) {
    errorText.clear();
    // Done before the copy, so alphaFrame is filled even when the copy below fails.
    if (alphaFrame != nullptr) mapBitmap32AlphaToFrame(bitmap, *alphaFrame);
    TPlatformBitmap colours;
    if (!colours.setPixelFormat(TPixelFormat::pf24bit) ||
        !colours.setSize(bitmap.getWidth(), bitmap.getHeight())) {
        // Without the copy nothing can be quantised; say so rather than leave the frame as it was.
        errorText = getText("STRING_CONST.000D");
        return;
    }
    // A pf24bit row takes 3 bytes per pixel in blue, green, red order, which is exactly what
    // readBgrRow32 writes, so the surface is copied row by row directly into the bitmap.
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        readBgrRow32(bitmap, y, bitmap.getWidth(), colours.getScanline(y));
    // The copy is pf24bit, so quantizeBitmap's format error cannot occur; its other errorText and
    // any EJPEG reach the caller.
    quantizeBitmap(colours, frame, colorCount, dither, useFramePalette, errorText);
}

void quantizeBitmap32(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame, int32_t transparentIndex) {
    if (alphaFrame != nullptr) mapBitmap32AlphaToFrame(bitmap, *alphaFrame);
    // One entry fewer with a transparent index, so there is room for it beside the colours.
    const int32_t budget = transparentIndex != -1 ? 255 : 256;
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    std::vector<uint8_t> indexes(static_cast<size_t>(width));

    int32_t count = 0;
    std::unique_ptr<TColorTable> collected = collectBitmap32Colors(bitmap, count);
    // collected is null past 256 colours, and count may reach 256, yet a transparent index allows
    // only 255.
    if (collected && count <= budget) {
        const TRGBTable8 unsorted = collected->rgbTable();
        TIntArray8 order = sortedOrder(unsorted);
        // A colour sorted onto the transparent index would be skipped by every
        // search below and lost: then the real colours move ahead of the
        // fillers and the transparent index gets a filler of its own.
        if (transparentIndex >= 0 && transparentIndex < 256 && order[transparentIndex] < count) {
            // The real colours are distinct, so only a filler can match the held colour. The
            // fillers are black, so this holds for a real black, which pixels still find at the
            // filler's position.
            const TRGBTableEntry held = unsorted[order[transparentIndex]];
            bool elsewhere = false;
            for (int32_t k = 0; k < 256; ++k)
                if (k != transparentIndex && unsorted[order[k]].red == held.red &&
                    unsorted[order[k]].green == held.green && unsorted[order[k]].blue == held.blue)
                    elsewhere = true;
            if (!elsewhere) {
                // For transparentIndex 0 and count 3, position 0 takes the filler realFirst[255],
                // and positions 1 to 3 take the three real colours in sorted order.
                const TIntArray8 realFirst = realColoursFirst(order, count);
                // count <= 255, so the last entry is a filler and may drop off.
                for (int32_t k = 0, from = 0; k < 256; ++k)
                    order[k] = k == transparentIndex ? realFirst[255] : realFirst[from++];
            }
        }
        TColorTable colours;
        TRGBTable8 sorted{};
        for (int32_t k = 0; k < 256; ++k)
            sorted[k] = unsorted[order[k]];
        colours.setPalette(sorted);
        frame.setPalette(colours.rgbTable(), TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y) {
            const TPixelARGB* row = bitmap.getScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                const TPixelARGB p = row[x];
                // Fully transparent pixels take the transparent index directly; all others search
                // with that index left out, so no colour pixel lands on it.
                if (transparentIndex != -1 && p.alpha() == 0)
                    indexes[x] = static_cast<uint8_t>(transparentIndex);
                else
                    indexes[x] = colours.getNearestColor(p.red(), p.green(), p.blue(), transparentIndex);
            }
            frame.setPixels(0, y, indexes.data(), width);
        }
        return;
    }

    // The budget is 255 or 256, within the quantiser's range, so the constructor does not raise
    // here.
    TTwoPassQuantizer quantizer(width, budget, TTwoPassQuantizer::TDitherMode::dmNone);
    std::vector<uint8_t> samples(static_cast<size_t>(width) * 3);
    quantizer.startHistogramPass();
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow32(bitmap, y, width, samples.data());
        quantizer.addHistogramRow(samples.data(), width);
    }
    quantizer.selectColors();
    const int32_t produced = quantizer.getColorCount();
    // true because the histogram was fed blue, green, red samples.
    const TRGBTable8 unsorted = tableOfColorMap(quantizer, true);
    // Sorting all 256 entries may put a filler among the first produced ones
    // and push a produced colour out of the colour map: real colours go first.
    TIntArray8 order = sortedOrder(unsorted);
    bool fillerAhead = false;
    for (int32_t k = 0; k < produced; ++k)
        if (order[k] >= produced) fillerAhead = true;
    // Needed only when a filler lands among the first produced positions; otherwise the sorter's
    // order is kept as it is.
    if (fillerAhead) order = realColoursFirst(order, produced);
    TRGBTable8 sorted{};
    for (int32_t k = 0; k < 256; ++k)
        sorted[k] = unsorted[order[k]];
    // The map is rewritten in sorted order, so the indexes mapRow returns are positions in the
    // frame's sorted palette.
    for (int32_t k = 0; k < produced; ++k)
        quantizer.setColorMapEntry(k, sorted[k].blue, sorted[k].green, sorted[k].red);
    frame.setPalette(sorted, TFramePaletteStorageMode::fpsOverrideBackup);

    quantizer.startMappingPass();
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow32(bitmap, y, width, samples.data());
        quantizer.mapRow(samples.data(), indexes.data());
        // The quantiser knows nothing of alpha, so transparent pixels are overwritten after each
        // row is mapped.
        if (transparentIndex != -1) {
            const TPixelARGB* row = bitmap.getScanline(y);
            for (int32_t x = 0; x < width; ++x)
                if (row[x].alpha() == 0) indexes[x] = static_cast<uint8_t>(transparentIndex);
        }
        frame.setPixels(0, y, indexes.data(), width);
    }
    if (transparentIndex != -1) {
        // freeIndex runs after all rows are written. Then every alpha-0 pixel is set to the
        // transparent index again, one pixel at a time, so those pixels end on it whatever
        // freeIndex did with that index.
        frame.freeIndex(transparentIndex);
        for (int32_t y = 0; y < height; ++y) {
            const TPixelARGB* row = bitmap.getScanline(y);
            for (int32_t x = 0; x < width; ++x)
                if (row[x].alpha() == 0) frame.setPixel(x, y, static_cast<uint8_t>(transparentIndex));
        }
    }
}

void buildSharedPalette(const std::vector<TFrameContainer*>& containers, int32_t firstFrame,
                        int32_t lastFrame, int32_t maxColors, TRGBTable8& table) {
    // An empty list leaves table untouched; otherwise the table is cleared first.
    if (containers.empty()) return;
    table.fill(TRGBTableEntry{});
    if (firstFrame > lastFrame) std::swap(firstFrame, lastFrame);
    // Frame numbers start at 1. Numbers outside 1..frame count give null and are skipped, so the
    // range may run past any container.
    auto frameAt = [](const TFrameContainer& container, int32_t index) -> TFrame* {
        return index >= 1 && index <= container.getFrameCount() ? container.getFrame(index) : nullptr;
    };

    // The distinct colours of the used indexes, until there are too many.
    std::unordered_set<uint32_t> seen;
    int32_t count = 0;
    for (TFrameContainer* container : containers) {
        if (container == nullptr) continue;
        for (int32_t f = firstFrame; f <= lastFrame; ++f) {
            TFrame* frame = frameAt(*container, f);
            if (frame == nullptr) continue;
            // Fills RGBCount, so only indexes that some pixel uses are gathered.
            frame->countColorsUsed();
            for (int32_t i = 0; i < 256; ++i) {
                if (frame->RGBCount[i] == 0) continue;
                const TRGBTableEntry e = frame->getRgbTableEntry(i);
                if (!seen.insert(TColorRGB::fromChannels(e.red, e.green, e.blue).value).second) continue;
                // count keeps growing past 256 so that the test below still sees the true size,
                // while only the first 256 colours are stored.
                if (count < 256) table[count] = TRGBTableEntry{e.red, e.green, e.blue, 0};
                ++count;
            }
            // Leaves only this container's frames; later containers are still counted, which can
            // only raise count further.
            if (count > maxColors) break;
        }
    }
    if (count <= maxColors) return;

    table.fill(TRGBTableEntry{});
    // Width 0 is enough: this run never maps, and addHistogramRow gets each frame's width
    // directly.
    TTwoPassQuantizer quantizer(0, maxColors, TTwoPassQuantizer::TDitherMode::dmNone);
    quantizer.startHistogramPass();
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> samples;
    for (TFrameContainer* container : containers) {
        if (container == nullptr) continue;
        for (int32_t f = firstFrame; f <= lastFrame; ++f) {
            TFrame* frame = frameAt(*container, f);
            if (frame == nullptr) continue;
            const int32_t width = frame->getWidth();
            const TRGBTable8& colours = *frame->getRgbTablePtr();
            indexes.resize(static_cast<size_t>(width));
            samples.resize(static_cast<size_t>(width) * 3);
            for (int32_t y = 0; y < frame->getHeight(); ++y) {
                frame->getPixels(0, y, indexes.data(), width);
                // Here every pixel is counted, not each colour once, so frequent colours weigh
                // more; the samples are red, green, blue.
                for (int32_t x = 0; x < width; ++x) {
                    const TRGBTableEntry& e = colours[indexes[x]];
                    samples[static_cast<size_t>(x) * 3] = e.red;
                    samples[static_cast<size_t>(x) * 3 + 1] = e.green;
                    samples[static_cast<size_t>(x) * 3 + 2] = e.blue;
                }
                quantizer.addHistogramRow(samples.data(), width);
            }
        }
    }
    quantizer.selectColors();
    // false because the samples were fed red first.
    const TRGBTable8 produced = tableOfColorMap(quantizer, false);
    for (int32_t i = 0; i < 256; ++i)
        table[i] = i < quantizer.getColorCount() ? produced[i] : produced[0];
}

void reduceColorSet(THashMap<int32_t, int32_t>& colorSet, int32_t maxColors) {
    // Nothing to reduce; a run over no pixels would invent a colour.
    if (colorSet.isEmpty()) return;
    std::vector<uint8_t> samples;
    samples.reserve(colorSet.size() * 3);
    for (const auto& [key, value] : colorSet) {
        // Key bits 16..23 become component 0, bits 8..15 component 1 and bits 0..7 component 2;
        // key 16744448 gives 255, 128, 0. Each key yields one pixel, so the values are ignored and
        // every colour weighs the same.
        samples.push_back(static_cast<uint8_t>(key >> 16));
        samples.push_back(static_cast<uint8_t>(key >> 8));
        samples.push_back(static_cast<uint8_t>(key));
    }
    const int32_t keyCount = static_cast<int32_t>(colorSet.size());
    // One row holds all keys. The constructor raises EJPEG for maxColors outside 1..256, and the
    // set is still untouched then, because it is cleared only after selectColors.
    TTwoPassQuantizer quantizer(keyCount, maxColors, TTwoPassQuantizer::TDitherMode::dmNone);
    quantizer.startHistogramPass();
    quantizer.addHistogramRow(samples.data(), keyCount);
    quantizer.selectColors();
    colorSet.clear();
    for (int32_t i = 0; i < quantizer.getColorCount(); ++i)
        colorSet.putValue(quantizer.getColorMapEntry(0, i) * 65536 + quantizer.getColorMapEntry(1, i) * 256 +
                              quantizer.getColorMapEntry(2, i),
                          1);
}

void ditherFrameToPalette(TFrame& frame, const TRGBTable8& newTable,
                          const std::function<bool()>& cancelRequested) {
    sendProgress(progressSource(), 1);
    TProgressEnd progressEnd;
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();
    TTwoPassQuantizer quantizer(width, TTwoPassQuantizer::cMaxColors,
                                TTwoPassQuantizer::TDitherMode::dmFloydSteinberg);
    // All 256 entries of newTable are used, duplicates included. The map is filled red, green,
    // blue to match the samples built below.
    for (int32_t i = 0; i < TTwoPassQuantizer::cMaxColors; ++i)
        quantizer.setColorMapEntry(i, newTable[i].red, newTable[i].green, newTable[i].blue);
    quantizer.setColorCount(TTwoPassQuantizer::cMaxColors);
    quantizer.startMappingPass();

    // A reference to the frame's table, which is not replaced until the end, so every row is read
    // through the old colours.
    const TRGBTable8& current = *frame.getRgbTablePtr();
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    std::vector<uint8_t> samples(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        // Each row is read through the old table before it is overwritten in place.
        frame.getPixels(0, y, indexes.data(), width);
        for (int32_t x = 0; x < width; ++x) {
            const TRGBTableEntry& e = current[indexes[x]];
            samples[static_cast<size_t>(x) * 3] = e.red;
            samples[static_cast<size_t>(x) * 3 + 1] = e.green;
            samples[static_cast<size_t>(x) * 3 + 2] = e.blue;
        }
        quantizer.mapRow(samples.data(), indexes.data());
        frame.setPixels(0, y, indexes.data(), width);
        sendProgress(progressSource(), y * 100 / height);
        // Never asked after the last row, and an empty cancelRequested is never called.
        if (y + 1 < height && cancelRequested && cancelRequested()) {
            // Stopped: the remaining rows take the nearest entries of the new
            // table without diffusion, so that every pixel shows its colour.
            TColorTable target;
            target.setPalette(newTable);
            // One lookup per old index instead of per pixel: 256 nearest searches cover every
            // pixel of the remaining rows.
            std::array<uint8_t, 256> nearest;
            for (size_t i = 0; i < 256; ++i)
                nearest[i] = target.getNearestColor(current[i], -1);
            for (int32_t rest = y + 1; rest < height; ++rest) {
                frame.getPixels(0, rest, indexes.data(), width);
                for (uint8_t& index : indexes)
                    index = nearest[index];
                frame.setPixels(0, rest, indexes.data(), width);
            }
            break;
        }
    }
    // Reached both after a full run and after a cancel, so the pixels always end up indexing
    // newTable.
    frame.setPalette(newTable, TFramePaletteStorageMode::fpsOverrideBackup);
}

} // namespace qv

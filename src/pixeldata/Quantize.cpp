#include "pixeldata/Quantize.h"

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "pixeldata/JQuant2.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "platform/apPlatformBitmap.h"
#include "tools/framework/apInputUtils.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace qv {

EJPEG::EJPEG(int32_t code) : std::runtime_error("JPEG ERROR -- #" + std::to_string(code)), FCode(code) {}

namespace {

// The progress source of the unit, taken on first use.
int32_t progressSource() {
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
    return bitmap.getPixelFormat() == TPixelFormat::pf24bit ||
           bitmap.getPixelFormat() == TPixelFormat::pf32bit;
}

// Row y of a 24- or 32-bit bitmap as blue, green, red triples (the bitmap's
// own byte order), count pixels from the left.
void readBgrRow(const TPlatformBitmap& bitmap, int32_t y, int32_t count, uint8_t* samples) {
    const uint8_t* row = bitmap.getScanline(y);
    if (row == nullptr) return;
    if (bitmap.getPixelFormat() == TPixelFormat::pf24bit) {
        std::copy(row, row + static_cast<size_t>(count) * 3, samples);
        return;
    }
    for (int32_t x = 0; x < count; ++x, row += 4, samples += 3) {
        samples[0] = row[0];
        samples[1] = row[1];
        samples[2] = row[2];
    }
}

TColorRGB rgbOfBgr(const uint8_t* sample) {
    return TColorRGB::fromChannels(sample[2], sample[1], sample[0]);
}

TRGBTableEntry entryOf(TColorRGB colour) {
    return TRGBTableEntry{colour.red(), colour.green(), colour.blue(), 0};
}

} // namespace

std::unique_ptr<TColorTable> collectBitmapColors(const TPlatformBitmap& bitmap, int32_t& count) {
    count = 0;
    if (!isTrueColourBitmap(bitmap)) return nullptr;
    TRGBTable8 table{};
    std::unordered_set<uint32_t> seen;
    std::vector<uint8_t> samples(static_cast<size_t>(bitmap.getWidth()) * 3);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        readBgrRow(bitmap, y, bitmap.getWidth(), samples.data());
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            const TColorRGB colour = rgbOfBgr(&samples[static_cast<size_t>(x) * 3]);
            if (!seen.insert(colour.value).second) continue;
            if (count == 256) return nullptr;
            table[count++] = entryOf(colour);
        }
    }
    auto result = std::make_unique<TColorTable>();
    result->setPalette(table);
    return result;
}

void mapBitmapToFramePalette(const TPlatformBitmap& bitmap, TFrame& frame) {
    if (!isTrueColourBitmap(bitmap)) return;
    const int32_t width = std::min(bitmap.getWidth(), frame.getWidth());
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    TColorTable table;
    table.setPalette(*frame.getRgbTablePtr());
    sendProgress(progressSource(), 1);
    TProgressEnd progressEnd;
    std::vector<uint8_t> samples(static_cast<size_t>(std::max(width, 0)) * 3);
    std::vector<uint8_t> indexes(static_cast<size_t>(std::max(width, 0)));
    for (int32_t y = 0; y < height; ++y) {
        readBgrRow(bitmap, y, width, samples.data());
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = &samples[static_cast<size_t>(x) * 3];
            indexes[x] = table.getNearestColor(s[2], s[1], s[0], -1);
        }
        frame.setPixels(0, y, indexes.data(), width);
        sendProgress(progressSource(), y * 100 / height);
    }
}

void quantizeBitmap(const TPlatformBitmap& bitmap, TFrame& frame, int32_t colorCount, int32_t dither,
                    bool useFramePalette, std::string& errorText) {
    errorText.clear();
    if (!isTrueColourBitmap(bitmap)) {
        errorText = getText("STRING_CONST.021B");
        return;
    }
    sendProgress(progressSource(), 1);

    // Few enough colours: an exact palette.
    if (!useFramePalette) {
        int32_t count = 0;
        std::unique_ptr<TColorTable> colours = collectBitmapColors(bitmap, count);
        if (colours && count <= colorCount) {
            colours->sort();
            frame.setPalette(colours->rgbTable(), TFramePaletteStorageMode::fpsOverrideBackup);
            mapBitmapToFramePalette(bitmap, frame);
            return;
        }
    }

    TProgressEnd progressEnd;
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::min(bitmap.getHeight(), frame.getHeight());
    const TRGBTable8 ownTable = *frame.getRgbTablePtr();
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
    quantizer.selectColors();
    const int32_t produced = quantizer.getColorCount();

    // The map holds blue, green, red.
    if (useFramePalette) {
        TColorTable own;
        own.setPalette(ownTable);
        for (int32_t i = 0; i < produced; ++i) {
            const TRGBTableEntry e = own.getColorEntry(
                own.getNearestColor(quantizer.getColorMapEntry(2, i), quantizer.getColorMapEntry(1, i),
                                    quantizer.getColorMapEntry(0, i), -1));
            quantizer.setColorMapEntry(i, e.blue, e.green, e.red);
        }
    }
    TRGBTable8 table{};
    for (int32_t i = 0; i < produced; ++i)
        table[i] = TRGBTableEntry{quantizer.getColorMapEntry(2, i), quantizer.getColorMapEntry(1, i),
                                  quantizer.getColorMapEntry(0, i), 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);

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
        frame.setPalette(ownTable, TFramePaletteStorageMode::fpsBackupCurrent);
    } else {
        TColorTable sorted;
        sorted.setPalette(table);
        sorted.sort();
        frame.setPalette(sorted.rgbTable(), TFramePaletteStorageMode::fpsBackupCurrent);
    }
    frame.remapColors(-1);
}

void reduceColorSet(THashMap<int32_t, int32_t>& colorSet, int32_t maxColors) {
    // Nothing to reduce; a run over no pixels would invent a colour.
    if (colorSet.isEmpty()) return;
    std::vector<uint8_t> samples;
    samples.reserve(colorSet.size() * 3);
    for (const auto& [key, value] : colorSet) {
        samples.push_back(static_cast<uint8_t>(key >> 16));
        samples.push_back(static_cast<uint8_t>(key >> 8));
        samples.push_back(static_cast<uint8_t>(key));
    }
    const int32_t keyCount = static_cast<int32_t>(colorSet.size());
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

void ditherFrameToPalette(TFrame& frame, const TRGBTable8& newTable) {
    sendProgress(progressSource(), 1);
    TProgressEnd progressEnd;
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();
    TTwoPassQuantizer quantizer(width, TTwoPassQuantizer::cMaxColors,
                                TTwoPassQuantizer::TDitherMode::dmFloydSteinberg);
    for (int32_t i = 0; i < TTwoPassQuantizer::cMaxColors; ++i)
        quantizer.setColorMapEntry(i, newTable[i].red, newTable[i].green, newTable[i].blue);
    quantizer.setColorCount(TTwoPassQuantizer::cMaxColors);
    quantizer.startMappingPass();

    const TRGBTable8& current = *frame.getRgbTablePtr();
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    std::vector<uint8_t> samples(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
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
        if (TInputUtils::isEscapeDown()) break;
    }
    frame.setPalette(newTable, TFramePaletteStorageMode::fpsOverrideBackup);
}

} // namespace qv

/*
 * Reads and writes an animation stored as one picture holding a grid of frames, plus a side file
 * that describes the grid and each frame. The picture itself goes through an owned
 * TImageFileAccessor, which each subclass chooses, and most capability queries are forwarded to
 * it. On reading, getFileInfo takes the picture size from that accessor and gets the grid from the
 * legacy ".asd" file, from the ".asd.json" file or from a frame-size dialog. readPlanes then loads
 * the picture, calls getFileInfo and lets TSpriteSheet cut the grid into frames, and copies the
 * durations, captions and colours into the project. On writing, the row count comes from a dialog,
 * the frames are laid onto one sheet, the picture is written and writeSideFile then writes the
 * JSON side file and deletes any legacy one. FStripColumns, FStripRows, FNumberOfFrames and
 * FExtraFrameData are the state these steps share.
 */
#include "fileio/fiAnimationFileAccessorSpriteSheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/apStringUtils.h"
#include "core/apFileUtils.h"
#include "core/apSafeFileWriter.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "fileio/apSpriteSheet.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apScaling.h"

namespace qv {

namespace {

namespace fs = std::filesystem;
using TExtraFrameData = TSpriteSheetSideFile::TExtraFrameData;

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
// No side file nests deeper than its frame entries' members.
constexpr int32_t kMaxSideFileDepth = 64;

std::string invalidSideFile(const std::string& reason) {
    return getText("STRING_CONST.100A") + " (" + reason + ")";
}

// The error_code overload makes a missing or unreadable path give false instead of throwing; a
// directory also gives false.
bool fileExists(const std::string& name) {
    std::error_code error;
    return fs::is_regular_file(name, error);
}

// The whole file, refused above maxSize before anything is read.
std::string readWholeFile(const std::string& name, int64_t maxSize, std::string& bytes) {
    std::error_code sizeError;
    // The size is taken before the file is opened, so an oversized file is refused without reading
    // it. The buffer is then sized to exactly that many bytes.
    const uintmax_t size = fs::file_size(name, sizeError);
    if (sizeError) return getText("STRING_CONST.001A") + " [" + name + "]";
    if (size > uintmax_t(maxSize)) return invalidSideFile("the file is too large") + " [" + name + "]";
    std::ifstream in(name, std::ios::binary);
    if (!in) return getText("STRING_CONST.001A") + " [" + name + "]";
    bytes.assign(size_t(size), '\0');
    in.read(bytes.data(), std::streamsize(size));
    // If the file changes between the size query and the read, the byte count differs and an error
    // is returned.
    if (in.gcount() != std::streamsize(size)) return getText("STRING_CONST.0037") + " [" + name + "]";
    return {};
}

// Checks every sequence as UTF-8 of 1 to 4 bytes, where the lead byte gives the number of
// continuation bytes and the first bits of the code point. For example, C3 A9 gives 3<<6 | 0x29 =
// 0xE9 and is accepted, while C0 80 gives 0, an overlong form that is refused.
bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = uint8_t(text[i]);
        int more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // This keeps every continuation byte inside the text; a sequence cut off at the end is
        // refused.
        if (i + size_t(more) >= text.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        if ((more == 1 && code < 0x80) || (more == 2 && code < 0x800) || (more == 3 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

// The text as UTF-8: a byte-order mark chooses UTF-8 or UTF-16; text
// without one is UTF-8 when it is valid UTF-8, else Latin-1.
bool decodeSideFileText(std::string_view bytes, std::string& text) {
    auto starts = [&](std::initializer_list<uint8_t> mark) {
        if (bytes.size() < mark.size()) return false;
        size_t i = 0;
        for (uint8_t b : mark)
            if (uint8_t(bytes[i++]) != b) return false;
        return true;
    };
    text.clear();
    // After a UTF-8 byte-order mark, the rest is taken as it is, without validation.
    if (starts({0xEF, 0xBB, 0xBF})) {
        text.assign(bytes.substr(3));
        return true;
    }
    // FF FE marks little-endian UTF-16 and FE FF big-endian; after the mark, an odd number of
    // bytes is refused.
    const bool little = starts({0xFF, 0xFE});
    if (little || starts({0xFE, 0xFF})) {
        const std::string_view units = bytes.substr(2);
        if (units.size() % 2 != 0) return false;
        auto unit = [&](size_t i) -> uint32_t {
            const auto a = uint8_t(units[i]);
            const auto b = uint8_t(units[i + 1]);
            return little ? uint32_t(a) | uint32_t(b) << 8 : uint32_t(a) << 8 | uint32_t(b);
        };
        for (size_t i = 0; i < units.size(); i += 2) {
            uint32_t code = unit(i);
            // A high surrogate must be followed by a low one. For example, D83D DE00 gives 0x10000
            // + (0x3D<<10) + 0x200 = 0x1F600.
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (i + 2 >= units.size()) return false;
                const uint32_t low = unit(i + 2);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                return false;
            }
            appendUtf8(text, code);
        }
        return true;
    }
    if (isUtf8(bytes)) {
        text.assign(bytes);
        return true;
    }
    // In the Latin-1 fallback each byte becomes the code point of the same value, so this branch
    // always succeeds. Only UTF-16 input can make the function return false.
    for (char c : bytes)
        appendUtf8(text, uint8_t(c));
    return true;
}

// Walks the tokens of a side file: the members "columns" and "rows" of the
// outer object up to its member "frames", then the frame objects of that
// array; the walk ends with the array.
class TSideFileWalker : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TSideFileWalker(TSpriteSheetSideFile& result) : FResult(result) {}

    // Every value callback goes through scalar. It stores values only under "columns" or "rows" in
    // the root object and inside frame entries; any other value is only checked for where it
    // stands.
    bool null() override { return scalar(false, 0, nullptr, false); }
    bool boolean(bool) override { return scalar(false, 0, nullptr, false); }
    // A signed integer counts as a whole number; it is converted to 64 unsigned bits before scalar
    // masks it.
    bool number_integer(number_integer_t value) override {
        return scalar(true, uint64_t(value), nullptr, false);
    }
    bool number_unsigned(number_unsigned_t value) override { return scalar(true, value, nullptr, false); }
    bool number_float(number_float_t, const string_t&) override { return scalar(false, 0, nullptr, false); }
    bool string(string_t& value) override { return scalar(false, 0, &value, false); }
    bool binary(binary_t&) override { return scalar(false, 0, nullptr, false); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    // Keys are remembered only at two levels: those of the root object and those of a frame entry.
    // Keys anywhere else are ignored.
    bool key(string_t& name) override {
        if (FDepth == 1) {
            FTopKey = name;
        } else if (FDepth == 3 && FInEntry) {
            FEntryKey = name;
        }
        return true;
    }
    // Closing a frame entry appends it, and an entry beyond kMaxFrames stops the parse with an
    // error. When the root object closes, FDone is set and false is returned to stop the parse, so
    // a file without "frames" succeeds with no entries.
    bool end_object() override {
        if (FDepth == 3 && FInEntry) {
            FInEntry = false;
            if (int32_t(FResult.frames.size()) >= TSpriteSheetSideFile::kMaxFrames)
                return fail("more than " + std::to_string(TSpriteSheetSideFile::kMaxFrames) + " frames");
            FResult.frames.push_back(FEntry);
        }
        --FDepth;
        if (FDepth == 0) FDone = true;
        return FDepth != 0;
    }
    bool end_array() override {
        // Returning false at the end of the "frames" array stops the parse, so whatever follows it
        // is never examined. FDepth is not lowered here because the walk ends.
        if (FDepth == 2 && FInFrames) {
            FInFrames = false;
            FDone = true;
            // Nothing after the frames is read.
            return false;
        }
        --FDepth;
        return true;
    }
    // Only the first error message is kept, so a later callback cannot replace the real cause.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        if (FError.empty()) FError = failure.what();
        return false;
    }

    // Success needs the walk to have reached the end of "frames", or of the root object, with no
    // error recorded.
    bool done() const { return FDone && FError.empty(); }
    const std::string& error() const { return FError; }

private:
    bool fail(const std::string& reason) {
        if (FError.empty()) FError = reason;
        return false;
    }

    // The root must be an object. A container first passes scalar with opening set, so a list or
    // object under "columns" or "rows" is refused as not a whole number. A new entry starts with
    // duration 0 and the kNoColor colour, and more than 64 nested levels fail.
    bool open(bool object) {
        if (FDepth == 0 && !object) return fail("the file holds no object");
        if (!scalar(false, 0, nullptr, true)) return false;
        if (FDepth == 1 && FTopKey == "frames") {
            if (object) return fail("\"frames\" is no list");
            FInFrames = true;
            FResult.framesListed = true;
        } else if (FDepth == 2 && FInFrames && object) {
            FInEntry = true;
            FEntry = TExtraFrameData{};
            FEntry.duration = 0;
            FEntry.color = TColorBGR(TSpriteSheetSideFile::kNoColor);
        }
        if (++FDepth > kMaxSideFileDepth) return fail("nested too deeply");
        return true;
    }

    // A value at the current depth; container starts pass opening.
    bool scalar(bool integer, uint64_t number, const std::string* text, bool opening) {
        if (FDepth == 0) return opening ? true : fail("the file holds no object");
        if (FDepth == 1) {
            if (FTopKey == "columns" || FTopKey == "rows") {
                if (!integer) return fail("\"" + FTopKey + "\" is no whole number");
                (FTopKey == "columns" ? FResult.columns : FResult.rows) = int32_t(number & 0xFFFFu);
            } else if (FTopKey == "frames" && !opening) {
                return fail("\"frames\" is no list");
            }
        } else if (FDepth == 3 && FInEntry) {
            if (FEntryKey == "duration") {
                if (!integer) return fail("a \"duration\" is no whole number");
                FEntry.duration = uint16_t(number & 0xFFFFu);
            } else if (FEntryKey == "caption") {
                if (text == nullptr) return fail("a \"caption\" is no text");
                FEntry.title = *text;
            } else if (FEntryKey == "color") {
                if (!integer) return fail("a \"color\" is no whole number");
                FEntry.color = TColorBGR(uint32_t(number & 0xFFFFFFFFu));
                // Only a "color" marks a key frame. readPlanes skips entries that are not key
                // frames, so a caption without a colour is read but not applied.
                FEntry.keyFrame = true;
            }
        }
        return true;
    }

    TSpriteSheetSideFile& FResult;
    // FDepth counts open containers: 1 inside the root object, 2 inside a member's container such
    // as "frames", and 3 inside a frame entry.
    int32_t FDepth = 0;
    std::string FTopKey;
    std::string FEntryKey;
    bool FInFrames = false;
    bool FInEntry = false;
    TExtraFrameData FEntry;
    bool FDone = false;
    std::string FError;
};

} // namespace

// The result is built in a local object and moved into *this only on success, so a failed parse
// leaves the previous content untouched.
std::string TSpriteSheetSideFile::parse(std::string_view bytes) {
    if (int64_t(bytes.size()) > kMaxFileSize) return invalidSideFile("the file is too large");
    std::string text;
    if (!decodeSideFileText(bytes, text)) return invalidSideFile("the text is no valid UTF-16");
    TSpriteSheetSideFile read;
    TSideFileWalker walker(read);
    try {
        // The parse stops as soon as the walker returns false. Success is decided by the walker's
        // own state, not by what sax_parse returns.
        nlohmann::json::sax_parse(text.begin(), text.end(), &walker, nlohmann::json::input_format_t::json, true,
                                  false);
    } catch (const std::exception& failure) {
        return invalidSideFile(failure.what());
    }
    // An input that ends before the root object or "frames" closes, with no error recorded, is
    // reported as ending early.
    if (!walker.done()) return invalidSideFile(walker.error().empty() ? "the file ends early" : walker.error());
    *this = std::move(read);
    return {};
}

std::string TSpriteSheetSideFile::parseLegacy(std::string_view bytes) {
    // The legacy layout is "ASDE" followed by columns and rows as 16-bit little-endian numbers at
    // offsets 4 and 6; bytes 04 00 02 00 give 4 columns and 2 rows. It carries no per-frame data,
    // so the frame list is cleared.
    if (bytes.size() < 8 || bytes.substr(0, 4) != "ASDE") return getText("STRING_CONST.100A");
    auto word = [&](size_t at) { return int32_t(uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8); };
    columns = word(4);
    rows = word(6);
    framesListed = false;
    frames.clear();
    return {};
}

// ---------------------------------------------------------------------------

TAnimationFileAccessorSpriteSheet::TAnimationFileAccessorSpriteSheet(
    std::unique_ptr<TImageFileAccessor> imageFileAccessor)
    : FImageFileAccessor(std::move(imageFileAccessor)) {
    // reset runs after FImageFileAccessor is set, so the image accessor is reset as well.
    reset();
}

TAnimationFileAccessorSpriteSheet::~TAnimationFileAccessorSpriteSheet() = default;

std::string TAnimationFileAccessorSpriteSheet::getSideFileName(const std::string& fileName) {
    return removeExtension(fileName) + ".asd.json";
}

std::string TAnimationFileAccessorSpriteSheet::getLegacySideFileName(const std::string& fileName) {
    return removeExtension(fileName) + ".asd";
}

// FProjectFirstFrame -1 means writeSideFile looks key frames up from FFirstFrame.
void TAnimationFileAccessorSpriteSheet::reset() {
    TAnimationFileAccessor::reset();
    FStripColumns = 0;
    FStripRows = 0;
    FNumberOfFrames = 0;
    FExtraFrameData.clear();
    FProjectFirstFrame = -1;
    if (FImageFileAccessor) FImageFileAccessor->reset();
}

// Reading and writing abilities are forwarded to the image accessor, so each subclass supports
// what its picture format supports.
bool TAnimationFileAccessorSpriteSheet::isReadSupported() const {
    return FImageFileAccessor->isReadSupported();
}

bool TAnimationFileAccessorSpriteSheet::isWriteSupported() const {
    return FImageFileAccessor->isWriteSupported();
}

bool TAnimationFileAccessorSpriteSheet::isWriteTrueColorSupported() const {
    return FImageFileAccessor->isWriteTrueColorSupported();
}

bool TAnimationFileAccessorSpriteSheet::mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) const {
    return FImageFileAccessor->mustWritePlanesWithDifferentFiles(planesToWrite);
}

bool TAnimationFileAccessorSpriteSheet::mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) const {
    return FImageFileAccessor->mustReadPlanesWithDifferentFiles(planesToRead);
}

bool TAnimationFileAccessorSpriteSheet::hasSideFile(const std::string& filename) const {
    return fileExists(getSideFileName(filename)) || fileExists(getLegacySideFileName(filename));
}

// The extension is compared case-insensitively with getFileExtension. A dot before the last '/'
// belongs to a directory, so "a.b/c" has no extension. A picture without a side file is accepted
// only when image-to-animation conversion is allowed.
bool TAnimationFileAccessorSpriteSheet::canHandle(const std::string& filename, bool allowImageToAnimConversion,
                                                  std::string& error) {
    error.clear();
    const size_t slash = filename.find_last_of('/');
    const size_t dot = filename.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = filename.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != getFileExtension()) return false;
    return allowImageToAnimConversion || hasSideFile(filename);
}

// An index outside the read entries gives a default-constructed entry, so frames beyond the side
// file's list still get data.
TExtraFrameData TAnimationFileAccessorSpriteSheet::extraFrameData(int32_t index) const {
    if (index >= 0 && index < int32_t(FExtraFrameData.size())) return FExtraFrameData[size_t(index)];
    return TExtraFrameData{};
}

std::string TAnimationFileAccessorSpriteSheet::readLegacySideFile(const std::string& filename) {
    const std::string name = getLegacySideFileName(filename);
    std::string bytes;
    // Nothing after byte 8 is read.
    std::ifstream in(name, std::ios::binary);
    if (!in) return getText("STRING_CONST.001A") + " [" + name + "]";
    bytes.assign(8, '\0');
    in.read(bytes.data(), 8);
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    TSpriteSheetSideFile read;
    const std::string error = read.parseLegacy(bytes);
    if (!error.empty()) return error;
    // A legacy file sets only the grid. FExtraFrameData and FNumberOfFrames keep their values.
    FStripColumns = uint16_t(read.columns);
    FStripRows = uint16_t(read.rows);
    return {};
}

std::string TAnimationFileAccessorSpriteSheet::readSideFile(const std::string& filename) {
    // The legacy file wins even when a JSON file exists. Having no side file at all is not an
    // error: the grid is then left for getFileInfo to ask for.
    if (fileExists(getLegacySideFileName(filename))) return readLegacySideFile(filename);
    const std::string name = getSideFileName(filename);
    if (!fileExists(name)) return {};
    std::string bytes;
    std::string error = readWholeFile(name, TSpriteSheetSideFile::kMaxFileSize, bytes);
    if (!error.empty()) return error;
    TSpriteSheetSideFile read;
    error = read.parse(bytes);
    if (!error.empty()) return error + " [" + name + "]";
    // A zero or missing "columns" or "rows" keeps the current value. The frame count becomes the
    // number of entries, and 0 means one frame per cell later on.
    if (read.columns != 0) FStripColumns = uint16_t(read.columns);
    if (read.rows != 0) FStripRows = uint16_t(read.rows);
    FExtraFrameData = std::move(read.frames);
    FNumberOfFrames = int32_t(FExtraFrameData.size());
    return {};
}

std::string TAnimationFileAccessorSpriteSheet::getFileInfo(const std::string& name) {
    std::string error = FImageFileAccessor->getFileInfo(name);
    if (!error.empty()) return error;
    const int32_t width = FImageFileAccessor->getWidth();
    const int32_t height = FImageFileAccessor->getHeight();
    FImageFileAccessor->setFilename(name);
    FTransparentColor = FImageFileAccessor->getTransparentColor();
    FAlphaEnabled = FImageFileAccessor->isAlphaEnabled();
    FColorBitDepth = FImageFileAccessor->getColorBitDepth();
    // This check comes after the transparent colour, alpha flag and colour depth have been copied
    // from the image accessor.
    if (width < 1 || height < 1) return getText("STRING_CONST.0037") + " [" + name + "]";

    error = readSideFile(name);
    if (!error.empty()) return error;
    // When the grid is still unknown, the user is asked for a frame size; cancelling, or a size
    // larger than the picture, fails. A 256×64 picture with 32×32 frames gives 8 columns and 2
    // rows, and pixels left over by a size that does not divide the picture are dropped.
    if (FStripColumns == 0 || FStripRows == 0) {
        ISpriteSheetDialogs* dialogs = getSpriteSheetDialogs();
        int32_t frameWidth = 0;
        int32_t frameHeight = 0;
        if (dialogs == nullptr || !dialogs->askFrameSize(width, height, frameWidth, frameHeight) ||
            frameWidth < 1 || frameHeight < 1 || frameWidth > width || frameHeight > height)
            return getText("STRING_CONST.0037");
        FStripColumns = uint16_t(std::min(width / frameWidth, 0xFFFF));
        FStripRows = uint16_t(std::min(height / frameHeight, 0xFFFF));
    }
    // The grid must fit the picture, and its frames the cells.
    if (FStripColumns > width || FStripRows > height)
        return invalidSideFile("the grid is finer than the picture's pixels") + " [" + name + "]";
    const int64_t cells = int64_t{FStripColumns} * FStripRows;
    // With an 8×2 grid and no frames listed, the count is 16; a side file listing 20 frames for
    // that grid is refused.
    if (FNumberOfFrames == 0) FNumberOfFrames = int32_t(std::min<int64_t>(cells, INT32_MAX));
    if (FNumberOfFrames > cells)
        return invalidSideFile("more frames than cells") + " [" + getSideFileName(name) + "]";
    if (FNumberOfFrames > TProject::kMaxFrameCount) return getText("STRING_CONST.0011");
    // Frame sizes round down: a picture 100 wide with 3 columns gives frames 33 wide.
    FWidth = width / FStripColumns;
    FHeight = height / FStripRows;
    return {};
}

std::string TAnimationFileAccessorSpriteSheet::loadAnimation(TFramePlanes& framePlanes) {
    // The empty plane set makes readPlanes read every plane framePlanes holds.
    return readPlanes(FFilename, framePlanes, TPlaneTypeSet{});
}

std::string TAnimationFileAccessorSpriteSheet::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                          TPlaneTypeSet planeTypes) {
    // The image information is needed first, because the two full-sheet frames below are sized to
    // the picture.
    std::string error = FImageFileAccessor->getFileInfo(fileName);
    if (!error.empty()) return error;
    if (planeTypes.isEmpty()) planeTypes = framePlanes.getFramePlanes();
    const int32_t width = FImageFileAccessor->getWidth();
    const int32_t height = FImageFileAccessor->getHeight();
    FImageFileAccessor->setFilename(fileName);
    const bool readColor = planeTypes.contains(kColor) && framePlanes.contains(kColor);
    // Alpha is read only when the picture has alpha and the plane is both requested and present.
    const bool readAlpha =
        FImageFileAccessor->isAlphaEnabled() && planeTypes.contains(kAlpha) && framePlanes.contains(kAlpha);
    TFrame colorFrame;
    TFrame alphaFrame;
    try {
        // A failed resize and a thrown exception both return the same error.
        if (!colorFrame.resize(width, height) || (readAlpha && !alphaFrame.resize(width, height)))
            return getText("STRING_CONST.000D");
    } catch (const std::exception&) {
        return getText("STRING_CONST.000D");
    }
    if (readAlpha) alphaFrame.setGrayPalette(8);

    // The quantize settings are passed on before loadImage, so a true-colour picture is reduced
    // into colorFrame as this accessor is configured.
    FImageFileAccessor->setQuantizeColorCount(FQuantizeColorCount);
    FImageFileAccessor->setQuantizeDither(FQuantizeDither);
    FImageFileAccessor->setQuantizeUseColorTable(FQuantizeUseColorTable);
    if (FQuantizeUseColorTable) FImageFileAccessor->setQuantizeColorTable(FQuantizeColorTable);
    error = FImageFileAccessor->loadImage(&colorFrame, readAlpha ? &alphaFrame : nullptr);
    if (!error.empty()) return error;
    // getFileInfo runs after the load to read the side file and set the grid. framePlanes must
    // already have the frame size it computes, or the read fails.
    error = getFileInfo(fileName);
    if (!error.empty()) return error;
    if (framePlanes.getWidth() != FWidth || framePlanes.getHeight() != FHeight)
        return getText("STRING_CONST.0037") + " [" + fileName + "]";

    // With 16 frames in the file, planes of 10 frames and FFirstFrame 2, count is 8; an
    // FFramesToProcess of 5 lowers it to 5.
    int32_t count = std::min(FNumberOfFrames, framePlanes.getFrameCount() - FFirstFrame);
    if (FFramesToProcess > 0) count = std::min(count, FFramesToProcess);
    if (count < 1) return {};
    TSpriteSheet sheet(framePlanes);
    // The grid of the file, as it stands: no width limit re-arranges it.
    sheet.setGrid(count, FStripColumns, FStripRows);
    sheet.readFramesFromSheet(readColor ? &colorFrame : nullptr, readAlpha ? &alphaFrame : nullptr,
                              FFirstFrame + 1);
    // When an alpha plane exists but was not read, the frames just filled are set opaque, so they
    // do not keep their old alpha.
    if (TFrameContainer* alpha = framePlanes.getPlane(kAlpha); alpha != nullptr && !readAlpha)
        alpha->fillFrames(FFirstFrame + 1, count, getOpaqueAlphaValue());

    if (FProject != nullptr) {
        FProject->spriteSheetRows = FStripRows;
        TTimeLine& timeLine = FProject->getTimeLine();
        // Delays are set for frames 1 to kDelayCount-1. Captions and colours are set only for
        // key-frame entries, and kNoColor keeps the key frame's own colour.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t f = FFirstFrame + 1 + i;
            if (f < 1 || f >= kDelayCount) break;
            const TExtraFrameData entry = extraFrameData(i);
            FProject->delays[size_t(f)] = entry.duration;
            if (!entry.keyFrame) continue;
            if (TTimeLineKeyFrame* keyFrame = timeLine.getKeyFrame(f, true)) {
                keyFrame->title = entry.title;
                if (entry.color.value != TSpriteSheetSideFile::kNoColor) keyFrame->color = entry.color;
            }
        }
    }
    return {};
}

int32_t TAnimationFileAccessorSpriteSheet::projectRows() const {
    // Without a project the starting value offered to the row dialog is 0.
    return FProject != nullptr ? FProject->spriteSheetRows : 0;
}

// A result of 0 means the dialog gave no rows, and every writer then returns an error. Rows that
// are chosen are remembered in the project for the next export.
int32_t TAnimationFileAccessorSpriteSheet::requestRows(int32_t frameCount) {
    const int32_t rows = TBaseSpriteSheet::requestFrameRowsByDialog(frameCount, projectRows());
    if (rows > 0 && FProject != nullptr) FProject->spriteSheetRows = rows;
    return rows;
}

std::string TAnimationFileAccessorSpriteSheet::writeAnimation(TFramePlanes& framePlanes,
                                                              const std::string& layerIdentifier) {
    // The colour plane's file name for the layer is used, and the empty set lets writePlanes write
    // colour and alpha.
    return writePlanes(getPlaneFilename(kColor, layerIdentifier), framePlanes, TPlaneTypeSet{});
}

std::string TAnimationFileAccessorSpriteSheet::writeAnimationTrueColor(TFramePlanes& framePlanes,
                                                                       const std::string& layerIdentifier) {
    return writePlanesTrueColor(getPlaneFilename(kColor, layerIdentifier), framePlanes, TPlaneTypeSet{});
}

std::string TAnimationFileAccessorSpriteSheet::writeAnimation() {
    // A flattened export renumbers its frames from 1; the key frames stay
    // those of the project's frames.
    FProjectFirstFrame = FFirstFrame;
    std::string error = TAnimationFileAccessor::writeAnimation();
    // FProjectFirstFrame is set only while the base call runs and is cleared before the error is
    // returned, so later writes use FFirstFrame again.
    FProjectFirstFrame = -1;
    return error;
}

std::string TAnimationFileAccessorSpriteSheet::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                           TPlaneTypeSet planeTypes) {
    int32_t n = getFrameCountToProcess(framePlanes);
    n = std::min(n, framePlanes.getFrameCount() - FFirstFrame);
    if (n < 1) return getText("STRING_CONST.001F") + " [" + fileName + "]";
    // One indexed picture holds every frame, so every frame written must share one palette.
    if (const TFrameContainer* color = framePlanes.getPlane(kColor);
        color != nullptr && !color->scanIfPalettesEqual(FFirstFrame + 1, FFirstFrame + n))
        return getText("STRING_CONST.saving.error.animStripColorDepth");
    if (planeTypes.isEmpty()) planeTypes = TPlaneTypeSet{kColor, kAlpha};

    const int32_t rows = requestRows(n);
    if (rows == 0) return getText("STRING_CONST.001F");
    TSpriteSheet sheet(framePlanes);
    // The sheet is laid out from the frame count and the chosen rows, and the grid is stored
    // capped at 16 bits for the side file.
    sheet.setSizeByRows(n, rows);
    FStripColumns = uint16_t(std::min(sheet.getColumns(), 0xFFFF));
    FStripRows = uint16_t(std::min(sheet.getRows(), 0xFFFF));

    const bool writeColor = planeTypes.contains(kColor) && framePlanes.contains(kColor);
    const bool writeAlpha = planeTypes.contains(kAlpha) && framePlanes.contains(kAlpha);
    TFrame colorFrame;
    TFrame alphaFrame;
    FImageFileAccessor->setFilename(fileName);
    FImageFileAccessor->setTransparentColor(FTransparentColor);
    FImageFileAccessor->setMinimizeColorDepth(FMinimizeColorDepth);
    // Cells without a frame are filled with the transparent colour when it lies in 0..255, and
    // with 0 otherwise.
    const uint8_t fill = FTransparentColor >= 0 && FTransparentColor <= 255 ? uint8_t(FTransparentColor) : 0;
    if (!sheet.applyFramesToSheet(writeColor ? &colorFrame : nullptr, writeAlpha ? &alphaFrame : nullptr,
                                  planeTypes, FFirstFrame + 1, fill))
        return getText("STRING_CONST.000D");
    const std::string error =
        writeColor ? FImageFileAccessor->writeImage(&colorFrame, writeAlpha ? &alphaFrame : nullptr, {})
                   : FImageFileAccessor->writeImage(&alphaFrame, nullptr, {});
    if (!error.empty()) return error;
    // The side file is written after the picture, so a failed side file still leaves the new
    // picture on disk.
    return writeSideFile(fileName, sheet);
}

std::string TAnimationFileAccessorSpriteSheet::writePlanesTrueColor(const std::string& fileName,
                                                                    TFramePlanes& framePlanes,
                                                                    TPlaneTypeSet planeTypes) {
    // Only planes that are both requested and present are kept; if none remain, every plane of
    // framePlanes is used.
    TPlaneTypeSet planes;
    for (TFrameContainerType type : kAllPlaneTypes)
        if (planeTypes.contains(type) && framePlanes.contains(type)) planes.include(type);
    if (planes.isEmpty()) planes = framePlanes.getFramePlanes();
    int32_t n = getFrameCountToProcess(framePlanes);
    n = std::min(n, framePlanes.getFrameCount() - FFirstFrame);
    if (n < 1) return getText("STRING_CONST.001F") + " [" + fileName + "]";

    TSpriteSheet32 sheet(framePlanes.getWidth(), framePlanes.getHeight());
    const int32_t rows = requestRows(n);
    if (rows == 0) return getText("STRING_CONST.001F");
    sheet.setSizeByRows(n, rows);
    FStripColumns = uint16_t(std::min(sheet.getColumns(), 0xFFFF));
    FStripRows = uint16_t(std::min(sheet.getRows(), 0xFFFF));
    // The sheet's size must fit int32_t before the casts below.
    if (sheet.getWidth() > INT32_MAX || sheet.getHeight() > INT32_MAX) return getText("STRING_CONST.000D");
    TBaseBitmap bitmap;
    bool sized = false;
    try {
        sized = bitmap.resize(int32_t(sheet.getWidth()), int32_t(sheet.getHeight()));
    } catch (const std::bad_alloc&) {
        sized = false;
    }
    if (!sized) return getText("STRING_CONST.000D");
    FImageFileAccessor->setFilename(fileName);
    FImageFileAccessor->setTransparentColor(FTransparentColor);
    // Each frame is turned into a bitmap through createBitmapAdapter with the transparent colour
    // and placed in cell k.
    for (int32_t k = 0; k < n; ++k) {
        std::unique_ptr<TBaseBitmap> frame =
            framePlanes.createBitmapAdapter(FFirstFrame + 1 + k, FTransparentColor, planes, nullptr, nullptr);
        if (!frame) return getText("STRING_CONST.000D");
        sheet.applyFrameToSheet(bitmap, *frame, k);
    }
    const std::string error = FImageFileAccessor->writeImageTrueColor(bitmap, {});
    if (!error.empty()) return error;
    return writeSideFile(fileName, sheet);
}

std::string TAnimationFileAccessorSpriteSheet::writeFlattenedAnimationTrueColor() {
    if (FProject == nullptr) return getText("STRING_CONST.error.noLayersToProcess");
    TProject& project = *FProject;
    // FFramesToProcess 0 means every frame of the project.
    int32_t n = FFramesToProcess != 0 ? FFramesToProcess : project.getFrameCount();
    n = std::min(n, project.getFrameCount() - FFirstFrame);
    if (n < 1) return getText("STRING_CONST.error.noLayersToProcess");
    TSpriteSheet32 sheet(project.getWidth(), project.getHeight());
    const int32_t rows = requestRows(n);
    if (rows == 0) return getText("STRING_CONST.001F");
    sheet.setSizeByRows(n, rows);
    FStripColumns = uint16_t(std::min(sheet.getColumns(), 0xFFFF));
    FStripRows = uint16_t(std::min(sheet.getRows(), 0xFFFF));
    if (sheet.getWidth() > INT32_MAX || sheet.getHeight() > INT32_MAX) return getText("STRING_CONST.000D");
    TBaseBitmap bitmap;
    TBaseBitmap frame;
    bool sized = false;
    try {
        sized = bitmap.resize(int32_t(sheet.getWidth()), int32_t(sheet.getHeight())) &&
                frame.resize(project.getWidth(), project.getHeight());
    } catch (const std::bad_alloc&) {
        sized = false;
    }
    if (!sized) return getText("STRING_CONST.000D");
    FImageFileAccessor->setFilename(FFilename);
    FImageFileAccessor->setTransparentColor(FTransparentColor);
    for (int32_t k = 0; k < n; ++k) {
        // One frame bitmap is reused: each project frame is rendered flattened into it and copied
        // into cell k.
        if (!renderFlattenedFrame(FFirstFrame + 1 + k, frame)) return getText("STRING_CONST.000D");
        sheet.applyFrameToSheet(bitmap, frame, k);
    }
    std::string error;
    const TSize size = getExportSize(int32_t(sheet.getWidth()), int32_t(sheet.getHeight()));
    // The sheet is scaled only when getExportSize asks for a different size; otherwise it is
    // written as it is.
    if (size.cx == sheet.getWidth() && size.cy == sheet.getHeight()) {
        error = FImageFileAccessor->writeImageTrueColor(bitmap, {});
    } else {
        std::unique_ptr<TBaseBitmap> scaled = TScaling::simpleScale(bitmap, size);
        if (!scaled) return getText("STRING_CONST.000D");
        error = FImageFileAccessor->writeImageTrueColor(*scaled, {});
    }
    if (!error.empty()) return error;
    // The side file records the unscaled layout.
    return writeSideFile(FFilename, sheet);
}

std::string TAnimationFileAccessorSpriteSheet::writeSideFile(const std::string& filename,
                                                             const TBaseSpriteSheet& sheet) {
    const TDelays delays = getDelays();
    // Key frames are looked up at projectFirst + i + 1, which is FProjectFirstFrame while a
    // flattened export runs. Delays are always taken at FFirstFrame + i + 1.
    const int32_t projectFirst = FProjectFirstFrame >= 0 ? FProjectFirstFrame : FFirstFrame;
    nlohmann::ordered_json root;
    root["version"] = "1.0";
    root["fileName"] = fs::path(filename).filename().string();
    root["width"] = sheet.getWidth();
    root["height"] = sheet.getHeight();
    root["columns"] = sheet.getColumns();
    root["rows"] = sheet.getRows();
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < sheet.getFrameCount(); ++i) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        const int32_t delayIndex = FFirstFrame + i + 1;
        const TTimeLineKeyFrame* keyFrame =
            FProject != nullptr ? FProject->getTimeLine().getKeyFrame(projectFirst + i + 1, false) : nullptr;
        // A key frame always writes its colour, and its caption only when not empty. Because
        // "color" marks a key frame on reading, the frame reads back as a key frame.
        if (keyFrame != nullptr) {
            if (!keyFrame->title.empty()) entry["caption"] = keyFrame->title;
            entry["color"] = keyFrame->color.value;
        }
        // Frames outside the delay table are written with duration 0.
        entry["duration"] = delayIndex >= 0 && delayIndex < kDelayCount ? delays[size_t(delayIndex)] : 0;
        frames.push_back(std::move(entry));
    }
    root["frames"] = std::move(frames);
    const std::string name = getSideFileName(filename);
    std::string text;
    try {
        // The replace handler swaps invalid UTF-8 in captions for replacement characters instead
        // of throwing; the catch turns any other failure into an error text.
        text = root.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception& failure) {
        return getText("STRING_CONST.001F") + " [" + name + "]: " + failure.what();
    }
    std::string error;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (!writeFileSafely(name, std::span<const uint8_t>(bytes, text.size()), error))
        return getText("STRING_CONST.001F") + " [" + name + "]: " + error;
    // A legacy side file would be read instead of the new one.
    const std::string legacy = getLegacySideFileName(filename);
    std::error_code removeError;
    fs::remove(legacy, removeError);
    // A legacy file that does not exist is not an error; any other failure to remove it is.
    if (removeError && removeError != std::errc::no_such_file_or_directory)
        return getText("STRING_CONST.001F") + " [" + legacy + "]: " + removeError.message();
    return {};
}

// ---------------------------------------------------------------------------

TAnimationFileAccessorBmp::TAnimationFileAccessorBmp()
    : TAnimationFileAccessorSpriteSheet(std::make_unique<TImageFileAccessorBmp>()) {}

// Each subclass differs only in the image accessor it owns and in its description text.
std::string TAnimationFileAccessorBmp::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.sbmp");
}

TAnimationFileAccessorBmp24::TAnimationFileAccessorBmp24()
    : TAnimationFileAccessorSpriteSheet(std::make_unique<TImageFileAccessorBmp24>()) {}

std::string TAnimationFileAccessorBmp24::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.sbmp24");
}

TAnimationFileAccessorPng::TAnimationFileAccessorPng()
    : TAnimationFileAccessorSpriteSheet(std::make_unique<TImageFileAccessorPng>()) {}

std::string TAnimationFileAccessorPng::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.spng");
}

TAnimationFileAccessorPng24::TAnimationFileAccessorPng24()
    : TAnimationFileAccessorSpriteSheet(std::make_unique<TImageFileAccessorPng24>()) {}

std::string TAnimationFileAccessorPng24::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.spng24");
}

} // namespace qv

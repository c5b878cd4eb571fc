// A small format plug-in for the tests: raw indexed pictures with a header.
//
//   "QVRW", uint32 width, uint32 height, uint32 frames, int32 transparent
//   index, uint8 has-alpha; then per frame: uint16 delay, 768 palette bytes,
//   width x height indexes, and with alpha 256 alpha levels and width x
//   height alpha indexes. Numbers little-endian.
//
// Built as an image format and, with QV_TEST_PLUGIN_ANIMATION, as an
// animation format. QV_TEST_PLUGIN_HOSTILE builds the misbehaving variant:
// the environment variable QV_TEST_PLUGIN_MODE, read by "initialize", picks
// its misdeed. QV_TEST_PLUGIN_INCOMPLETE leaves out "finishProcessing".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>
#include <string>
#include <vector>

#include "fileio/fiFileIoPluginApi.h"

// Gives each exported entry point C linkage, so its name is not mangled, and default visibility,
// so the host can find it by name even when the library hides its other symbols.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef QV_TEST_PLUGIN_ANIMATION
constexpr bool kAnimation = true;
const char* const kTypeId = "qvtestanim";
const char16_t* const kDescription = u"Test raw animation (plug-in)";
const char16_t* const kExtension = u"qvta";
#else
constexpr bool kAnimation = false;
const char* const kTypeId = "qvtestraw";
const char16_t* const kDescription = u"Test raw image (plug-in)";
const char16_t* const kExtension = u"qvtr";
#endif

// Header length: four magic bytes, four 32-bit fields of four bytes each, and one alpha flag byte,
// so 4 + 16 + 1 = 21.
constexpr size_t kHeaderSize = 21;

// One set of globals holds the state of the single file in hand: setFilename picks the file, and
// both loading and writing act on these values.
QvPluginProgressCallback gProgress = nullptr;
std::u16string gError;
// The flag is kept apart from the text so that an error with empty text still counts as an error,
// as in mode "alphaEmptyComplaint".
bool gHasError = false;
std::string gFileName;
// gMode is filled only in the misbehaving build, by initialize. In every other build it stays
// empty, so each mode() check below is false.
std::string gMode;

// The current file's content once read.
std::vector<uint8_t> gData;
// These are the header fields as loadBasicData parsed them. A stored 0xFFFFFFFF becomes a
// gTransparent of -1.
uint32_t gWidth = 0, gHeight = 0, gFrames = 0;
int32_t gTransparent = -1;
bool gAlpha = false;
// This is the byte offset in gData of the next frame to hand out, and that frame's number.
// loadBasicData resets both, and each successful loadNextImage moves them on by exactly one frame.
size_t gNextFrameAt = 0;
uint32_t gNextFrame = 0;

// Writing.
std::FILE* gOut = nullptr;
// These are the size and alpha flag given to beginWrite. writeNextImage sizes every frame from
// them, so beginWrite must succeed before any frame is written.
int32_t gWriteWidth = 0, gWriteHeight = 0;
bool gWriteAlpha = false;

bool mode(const char* name) {
    return gMode == name;
}

// The misbehaving build declares itself an animation format for modes that start with "anim".
bool isAnimationFormat() {
    // rfind with position 0 is a prefix test: "animManyFrames" matches, "hugeSize" does not.
    return kAnimation || gMode.rfind("anim", 0) == 0;
}

void setError(const std::u16string& text) {
    gError = text;
    gHasError = true;
}

void clearError() {
    gError.clear();
    gHasError = false;
}

// It returns false so that a caller can record the text and fail in one statement, as in return
// fail(...).
bool fail(const std::u16string& text) {
    setError(text);
    return false;
}

std::string narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

// The four bytes are joined little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// This is the inverse of le32: 0x04030201 is appended as 01 02 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// One frame's size is the delay (2), the palette (768) and one index per pixel, plus with alpha
// 256 levels and one alpha index per pixel. For 7 x 5 that is 805 bytes without alpha and 1096
// with it. The size_t product keeps 32768 x 32768 from wrapping at 32 bits.
size_t frameBytes() {
    const size_t pixels = size_t(gWidth) * gHeight;
    return 2 + 768 + pixels + (gAlpha ? 256 + pixels : 0);
}

// The whole file is read in 64 KiB chunks, stopping once more than 2^30 bytes are held. A longer
// file is therefore kept only in part, and loadBasicData's length check judges that part. The
// result is false only when the file cannot be opened; a read error simply ends the loop.
bool readFile(std::vector<uint8_t>& data) {
    data.clear();
    std::FILE* in = std::fopen(gFileName.c_str(), "rb");
    if (in == nullptr) return false;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        data.insert(data.end(), buffer, buffer + got);
        if (data.size() > (size_t(1) << 30)) break;
    }
    std::fclose(in);
    return true;
}

// The result is false when beginWrite has opened no file, or when fewer bytes than asked were
// written.
bool writeBytes(const void* data, size_t size) {
    return gOut != nullptr && std::fwrite(data, 1, size, gOut) == size;
}

} // namespace

// The checks run in this order: language code, then the refusal modes, and only then are the
// outputs written. So "versionUntouched" reports success while leaving *version and *isAnimation
// as the caller set them, and "refuseInitNoText" fails without setting any text.
QV_EXPORT QvPluginBool initialize(QvPluginText8 languageCode, uint16_t* version, QvPluginBool* isAnimation) {
#ifdef QV_TEST_PLUGIN_HOSTILE
    const char* chosen = std::getenv("QV_TEST_PLUGIN_MODE");
    gMode = chosen != nullptr ? chosen : "";
#endif
    if (languageCode == nullptr || std::strlen(languageCode) == 0) return fail(u"no language");
    if (mode("refuseInit")) return fail(u"This plug-in does not start today.");
    if (mode("refuseInitNoText")) return 0;
    if (mode("versionUntouched")) return 1;
    *version = mode("version2") ? 2 : 1;
    *isAnimation = isAnimationFormat() ? 1 : 0;
    return 1;
}

QV_EXPORT void setProgressCallback(QvPluginProgressCallback callback) {
    // A null callback is allowed, because loadNextImage tests for null before each report.
    gProgress = callback;
}

// The returned pointer points into gError and stays usable until the next setError or clearError
// changes it. When no error is flagged the result is null.
QV_EXPORT QvPluginText16 getErrorMessage() {
    if (mode("endlessError")) {
        // Far longer than any error text should be, and without its end in sight.
        static std::u16string endless(20000, u'x');
        return endless.c_str();
    }
    return gHasError ? gError.c_str() : nullptr;
}

QV_EXPORT QvPluginText8 getFileTypeId() {
    if (mode("takenTypeId")) return "png";
    if (mode("badTypeId")) return "qv|test";
    return kTypeId;
}

QV_EXPORT QvPluginBool isReadSupported() {
    return 1;
}

QV_EXPORT QvPluginBool isWriteSupported() {
    return 1;
}

QV_EXPORT QvPluginBool isWriteTrueColorSupported() {
    // True-colour writing is offered only by the image variant. writeNextImage itself accepts
    // true-colour pixels in either variant.
    return isAnimationFormat() ? 0 : 1;
}

QV_EXPORT QvPluginText16 getFileBoxDescription() {
    if (mode("badDescription")) return u"Raw|*.exe|";
    return kDescription;
}

QV_EXPORT QvPluginText16 getFileExtension() {
    return kExtension;
}

QV_EXPORT void setFilename(QvPluginText16 fileName) {
    // The narrowed name is the one canHandle, readFile and beginWrite open.
    gFileName = narrow(fileName);
}

QV_EXPORT QvPluginBool canHandle() {
    // Only the first four bytes are read, and the file is opened and closed here, so no
    // loadBasicData is needed first. A file shorter than four bytes is refused.
    std::FILE* in = std::fopen(gFileName.c_str(), "rb");
    if (in == nullptr) return 0;
    char magic[4] = {};
    const bool ok = std::fread(magic, 1, 4, in) == 4 && std::memcmp(magic, "QVRW", 4) == 0;
    std::fclose(in);
    return ok ? 1 : 0;
}

QV_EXPORT QvPluginBool loadBasicData() {
    // The error is cleared first, so a failure from an earlier call does not outlive a successful
    // load.
    clearError();
    if (mode("failBasicData")) return fail(u"The header is broken.");
    if (mode("failBasicDataNoText")) return 0;
    if (!readFile(gData)) return fail(u"Cannot open the file.");
    if (gData.size() < kHeaderSize || std::memcmp(gData.data(), "QVRW", 4) != 0)
        return fail(u"Not a raw test file.");
    gWidth = le32(&gData[4]);
    gHeight = le32(&gData[8]);
    gFrames = le32(&gData[12]);
    gTransparent = int32_t(le32(&gData[16]));
    gAlpha = gData[20] != 0;
    // The header must give sizes from 1 to 32768 and 1 to 9999 frames, or loading fails before any
    // frame size is computed.
    if (gWidth == 0 || gHeight == 0 || gWidth > 32768 || gHeight > 32768 || gFrames == 0 || gFrames > 9999)
        return fail(u"Bad header.");
    // The file must hold every frame, but bytes after the last frame are allowed. With 7 x 5,
    // three frames and no alpha it needs 21 + 3 * 805 = 2436 bytes. The 64-bit product keeps a
    // 32768 x 32768 x 9999 header from wrapping.
    if (uint64_t(gData.size()) < kHeaderSize + uint64_t(frameBytes()) * gFrames)
        return fail(u"The file is cut short.");
    // The read position goes back to the first frame, so a second load of the same plug-in starts
    // over.
    gNextFrameAt = kHeaderSize;
    gNextFrame = 0;
    return 1;
}

QV_EXPORT int32_t getWidth() {
    // The size modes report fixed values instead of the header's, including values the header
    // check would reject, such as 100000 and -5.
    if (mode("hugeSize")) return 32768;
    if (mode("wideSize")) return 100000;
    if (mode("negativeSize")) return -5;
    return int32_t(gWidth);
}

QV_EXPORT int32_t getHeight() {
    if (mode("hugeSize")) return 32768;
    return int32_t(gHeight);
}

QV_EXPORT int32_t getImageCount() {
    if (mode("animManyFrames")) return 2000000000;
    return int32_t(gFrames);
}

QV_EXPORT QvPluginBool canExtractPalette() {
    // The result is true once gData reaches past the first frame's palette, that is 21 + 2 + 768 =
    // 791 bytes. Before a load, gData is empty and the result is 0.
    return gData.size() >= kHeaderSize + 2 + 768 ? 1 : 0;
}

QV_EXPORT const uint8_t* getRgbPalette() {
    // The result points at the first frame's palette inside gData, so it stays usable only until
    // gData is reread or cleared.
    if (gData.size() < kHeaderSize + 2 + 768) return nullptr;
    return gData.data() + kHeaderSize + 2;
}

QV_EXPORT int32_t getTransparentColor() {
    if (mode("badTransparent")) return 1000;
    return gTransparent;
}

// The current file's alpha once its header was read; the format itself carries alpha.
QV_EXPORT QvPluginBool isAlphaEnabled() {
    // In these modes an error is flagged even though the call still returns a normal answer.
    if (mode("alphaComplains")) setError(u"Alpha is odd here.");
    if (mode("alphaEmptyComplaint")) setError(u"");
    // Before any file is loaded, alpha is reported as present.
    if (gData.empty()) return 1;
    return gAlpha ? 1 : 0;
}

QV_EXPORT QvPluginBool loadNextImage(uint8_t* indexedPixels, uint8_t* rgbPalette, uint8_t* alphaPixels,
                                     uint8_t* alphaPalette, uint16_t* delay) {
    // Each call copies the next frame from gData into whichever buffers are non-null.
    // indexedPixels and alphaPixels need width x height bytes, rgbPalette 768 and alphaPalette
    // 256. delay is required, and a call after the last frame fails with "No more frames.".
    clearError();
    if (delay == nullptr) return fail(u"no delay");
    if (gNextFrame >= gFrames) return fail(u"No more frames.");
    if (mode("animFailFrame3") && gNextFrame == 2) return fail(u"Frame 3 is damaged.");
    if (mode("failLoadNoText")) return 0;
    // Progress is reported as 1 before the first frame, then as the share of frames done: with 3
    // frames that is 33, 66 and 100.
    if (gProgress != nullptr && gNextFrame == 0) gProgress(1);
    const uint8_t* at = gData.data() + gNextFrameAt;
    const size_t pixels = size_t(gWidth) * gHeight;
    *delay = uint16_t(at[0] | at[1] << 8);
    if (rgbPalette != nullptr) std::memcpy(rgbPalette, at + 2, 768);
    if (indexedPixels != nullptr) std::memcpy(indexedPixels, at + 2 + 768, pixels);
    if (gAlpha) {
        if (alphaPalette != nullptr) std::memcpy(alphaPalette, at + 2 + 768 + pixels, 256);
        if (alphaPixels != nullptr) std::memcpy(alphaPixels, at + 2 + 768 + pixels + 256, pixels);
    } else {
        // A file without alpha yields an identity level table from 0 to 255 and every alpha index
        // set to 255, so each pixel's level is 255.
        if (alphaPalette != nullptr)
            for (int i = 0; i < 256; ++i)
                alphaPalette[i] = uint8_t(i);
        if (alphaPixels != nullptr) std::memset(alphaPixels, 255, pixels);
    }
    // The position moves on by frameBytes. Since gFrames is at most 9999, gNextFrame * 100 fits in
    // 32 bits.
    gNextFrameAt += frameBytes();
    ++gNextFrame;
    if (gProgress != nullptr) gProgress(int32_t(gNextFrame * 100 / gFrames));
    return 1;
}

QV_EXPORT QvPluginBool beginWrite(int32_t width, int32_t height, int32_t transparentColor,
                                  QvPluginBool hasAlpha, int32_t frameCount) {
    // The output file is opened (truncated) under setFilename's name, and the 21-byte header is
    // written at once. A file still open from an earlier beginWrite is closed first, and width,
    // height and frameCount must each be at least 1.
    clearError();
    if (mode("failBeginWrite")) return fail(u"The disk is full.");
    if (width < 1 || height < 1 || frameCount < 1) return fail(u"Bad size.");
    if (gOut != nullptr) std::fclose(gOut);
    gOut = std::fopen(gFileName.c_str(), "wb");
    if (gOut == nullptr) return fail(u"Cannot create the file.");
    gWriteWidth = width;
    gWriteHeight = height;
    gWriteAlpha = hasAlpha != 0;
    std::vector<uint8_t> header = {'Q', 'V', 'R', 'W'};
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    put32(header, uint32_t(frameCount));
    // A transparentColor of -1 is stored as FF FF FF FF, which loadBasicData reads back as -1.
    put32(header, uint32_t(transparentColor));
    header.push_back(gWriteAlpha ? 1 : 0);
    if (!writeBytes(header.data(), header.size())) return fail(u"Cannot write the header.");
    return 1;
}

QV_EXPORT QvPluginBool writeNextImage(const uint8_t* indexedPixels, const uint8_t* rgbPalette,
                                      const uint8_t* alphaPixels, const uint8_t* alphaPalette,
                                      const uint8_t* trueColorPixels, uint16_t delay) {
    // A frame is written in the layout loadNextImage reads. Any input left null keeps its default:
    // a black palette, index 0, alpha index 255 and identity levels. True-colour pixels, when
    // given, win over the indexed buffers.
    clearError();
    if (mode("failWriteNoText")) return 0;
    const size_t pixels = size_t(gWriteWidth) * size_t(gWriteHeight);
    std::vector<uint8_t> palette(768, 0), indexes(pixels, 0), levels(256, 0), alpha(pixels, 255);
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    // Each pixel is four bytes. Bytes 2, 1 and 0 become the palette's three entries and byte 3 the
    // alpha index. Colours get indexes in order of first appearance, so the first pixel's colour
    // is 0 and the next different one is 1. A 257th distinct colour fails the frame before any of
    // its bytes are written.
    if (trueColorPixels != nullptr) {
        // Up to 256 distinct colours become the palette; alpha keeps its byte.
        std::map<uint32_t, uint8_t> seen;
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* px = trueColorPixels + 4 * p;
            const uint32_t rgb = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            auto found = seen.find(rgb);
            if (found == seen.end()) {
                if (seen.size() == 256) return fail(u"More than 256 colours.");
                const uint8_t index = uint8_t(seen.size());
                found = seen.emplace(rgb, index).first;
                palette[3 * size_t(index)] = px[2];
                palette[3 * size_t(index) + 1] = px[1];
                palette[3 * size_t(index) + 2] = px[0];
            }
            indexes[p] = found->second;
            alpha[p] = px[3];
        }
    } else {
        if (indexedPixels != nullptr) std::memcpy(indexes.data(), indexedPixels, pixels);
        if (rgbPalette != nullptr) std::memcpy(palette.data(), rgbPalette, 768);
        if (alphaPixels != nullptr) std::memcpy(alpha.data(), alphaPixels, pixels);
        if (alphaPalette != nullptr) std::memcpy(levels.data(), alphaPalette, 256);
    }
    // The delay is written low byte first, so 250 becomes FA 00.
    const uint8_t delayBytes[2] = {uint8_t(delay), uint8_t(delay >> 8)};
    bool ok =
        writeBytes(delayBytes, 2) && writeBytes(palette.data(), 768) && writeBytes(indexes.data(), pixels);
    // Alpha blocks are written only when beginWrite was told there is alpha, so without it the
    // true-colour alpha bytes go nowhere.
    if (ok && gWriteAlpha) ok = writeBytes(levels.data(), 256) && writeBytes(alpha.data(), pixels);
    if (!ok) return fail(u"Cannot write the frame.");
    return 1;
}

#ifndef QV_TEST_PLUGIN_INCOMPLETE
QV_EXPORT void finishProcessing() {
    // Closing the output flushes what fwrite buffered. Clearing gData makes canExtractPalette
    // return 0 and isAlphaEnabled return 1 again. gNextFrameAt is left as it is, since
    // loadBasicData resets it.
    if (gOut != nullptr) {
        std::fclose(gOut);
        gOut = nullptr;
    }
    gData.clear();
    gNextFrame = 0;
}
#endif

// The exports have exactly the published types.
static_assert(std::is_same_v<decltype(&initialize), QvPluginInitialize>);
// Each assertion stops the build if an export's signature no longer matches the function-pointer
// type the API header declares for it.
static_assert(std::is_same_v<decltype(&setProgressCallback), QvPluginSetProgressCallback>);
static_assert(std::is_same_v<decltype(&getErrorMessage), QvPluginGetErrorMessage>);
static_assert(std::is_same_v<decltype(&getFileTypeId), QvPluginGetFileTypeId>);
static_assert(std::is_same_v<decltype(&isReadSupported), QvPluginIsReadSupported>);
static_assert(std::is_same_v<decltype(&isWriteSupported), QvPluginIsWriteSupported>);
static_assert(std::is_same_v<decltype(&isWriteTrueColorSupported), QvPluginIsWriteTrueColorSupported>);
static_assert(std::is_same_v<decltype(&getFileBoxDescription), QvPluginGetFileBoxDescription>);
static_assert(std::is_same_v<decltype(&getFileExtension), QvPluginGetFileExtension>);
static_assert(std::is_same_v<decltype(&setFilename), QvPluginSetFilename>);
static_assert(std::is_same_v<decltype(&canHandle), QvPluginCanHandle>);
static_assert(std::is_same_v<decltype(&loadBasicData), QvPluginLoadBasicData>);
static_assert(std::is_same_v<decltype(&getWidth), QvPluginGetWidth>);
static_assert(std::is_same_v<decltype(&getHeight), QvPluginGetHeight>);
static_assert(std::is_same_v<decltype(&getImageCount), QvPluginGetImageCount>);
static_assert(std::is_same_v<decltype(&canExtractPalette), QvPluginCanExtractPalette>);
static_assert(std::is_same_v<decltype(&getRgbPalette), QvPluginGetRgbPalette>);
static_assert(std::is_same_v<decltype(&getTransparentColor), QvPluginGetTransparentColor>);
static_assert(std::is_same_v<decltype(&isAlphaEnabled), QvPluginIsAlphaEnabled>);
static_assert(std::is_same_v<decltype(&loadNextImage), QvPluginLoadNextImage>);
static_assert(std::is_same_v<decltype(&beginWrite), QvPluginBeginWrite>);
static_assert(std::is_same_v<decltype(&writeNextImage), QvPluginWriteNextImage>);
#ifndef QV_TEST_PLUGIN_INCOMPLETE
// finishProcessing is checked only in the builds that define it.
static_assert(std::is_same_v<decltype(&finishProcessing), QvPluginFinishProcessing>);
#endif

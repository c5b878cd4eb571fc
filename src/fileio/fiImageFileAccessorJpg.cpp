/*
 * Reads and writes JPEG files through libjpeg. getFileInfo scans the markers for the frame size
 * without decoding. readPlanes loads the whole file into memory, and decode runs decodeStream,
 * whose setjmp catches the library's fatal errors through the error manager, before
 * storeDecodedPicture places the picture in the planes. writePlanes picks quality and progressive
 * mode; encode has encodeStream compress frame 1 into a buffer libjpeg allocates, copies it out
 * and frees it, and the result is written through writeFileSafely. Each run gets a fresh
 * TJpegError.
 */
#include "fileio/fiImageFileAccessorJpg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace jpgfile {

int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the routine that started the work. Warnings of a
// stream that ends early are remembered, since libjpeg fills the rest of the
// picture with gray and goes on.
struct TJpegError {
    // Must stay the first member: info->err points at it, and the callbacks cast that pointer back
    // to the whole struct.
    jpeg_error_mgr manager;
    // Set by setjmp in decodeStream or encodeStream before any library call that can fail.
    std::jmp_buf jump;
    // Filled by jpegErrorExit and appended to the error text the caller returns.
    char message[JMSG_LENGTH_MAX];
    bool streamEndedEarly;
};

// Formats the library's message into the struct, then jumps back to the waiting setjmp with 1, so
// that function's error branch runs.
extern "C" void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

extern "C" void jpegMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    // Negative levels are warnings; only the early-end warning is recorded, and every other
    // message is dropped without output.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) error->streamEndedEarly = true;
}

// Starts from the library's standard handlers and replaces the exit and message handlers with the
// two above; the text and flag are cleared for each run.
void prepareError(TJpegError& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    error.message[0] = '\0';
    error.streamEndedEarly = false;
}

// What a decoding run ended with.
enum class TDecodeResult { drDone, drLibraryError, drTooLarge, drNoMemory };

// The libjpeg part of decoding. Only plain data lives in this frame, so the
// jump of an error skips no destructor; the picture belongs to the caller.
TDecodeResult decodeStream(const uint8_t* data, size_t size, TDecodedPicture* picture, TJpegError* error) {
    jpeg_decompress_struct info{};
    info.err = &error->manager;
    if (setjmp(error->jump) != 0) {
        jpeg_destroy_decompress(&info);
        return TDecodeResult::drLibraryError;
    }
    jpeg_create_decompress(&info);
    // The whole stream must already be in memory; its size is passed as libjpeg's unsigned long.
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The size is checked from the header, before the output bitmap is allocated.
    if (!isPictureSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return TDecodeResult::drTooLarge;
    }
    // RGB output gives three bytes a pixel, matching the width of a 24-bit scanline.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int32_t width = int32_t(info.output_width);
    const int32_t height = int32_t(info.output_height);
    // A sizing failure returns drNoMemory; the library object is destroyed on every path that
    // returns normally.
    if (!picture->colors.setPixelFormat(TPixelFormat::pf24bit) || !picture->colors.setSize(width, height)) {
        jpeg_destroy_decompress(&info);
        return TDecodeResult::drNoMemory;
    }
    while (info.output_scanline < info.output_height) {
        const int32_t y = int32_t(info.output_scanline);
        uint8_t* row = picture->colors.getScanline(y);
        JSAMPROW rows[1] = {row};
        // Decodes one row straight into the bitmap's scanline, which is then reordered in place.
        jpeg_read_scanlines(&info, rows, 1);
        // Red, green, blue to the bitmap's blue, green, red.
        for (int32_t x = 0; x < width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
        sendProgress(progressSource(), int32_t(int64_t(y) * 100 / height));
    }
    // A stream that ends early still finishes here; decode checks the recorded warning afterwards.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    picture->width = width;
    picture->height = height;
    return TDecodeResult::drDone;
}

// The libjpeg part of encoding: rows from the caller's row buffer, the
// stream in memory that libjpeg allocates (freed by the caller).
bool encodeStream(const TFrame* frame, int32_t quality, bool progressive, uint8_t* row, unsigned char** out,
                  unsigned long* outSize, TJpegError* error) {
    jpeg_compress_struct info{};
    // On failure the library calls error_exit and lands back at this setjmp; the row buffer and
    // output pointer belong to the caller, outside this frame.
    info.err = &error->manager;
    if (setjmp(error->jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows the output buffer and sets *out and *outSize as compression
    // proceeds.
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(frame->getWidth());
    info.image_height = JDIMENSION(frame->getHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation values in the baseline range.
    jpeg_set_quality(&info, quality, TRUE);
    // The slow, exact transform: the best quality, as the writer asks.
    info.dct_method = JDCT_ISLOW;
    // Progressive mode replaces the default scan script with the library's standard progressive
    // one.
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const TRGBTable8& table = *frame->getRgbTablePtr();
    const int32_t height = frame->getHeight();
    while (info.next_scanline < info.image_height) {
        const int32_t y = int32_t(info.next_scanline);
        for (int32_t x = 0; x < frame->getWidth(); ++x) {
            // Each palette index is looked up in the frame's table and stored as red, green, blue
            // for JCS_RGB.
            const TRGBTableEntry& entry = table[frame->getPixel(x, y)];
            row[3 * x] = entry.red;
            row[3 * x + 1] = entry.green;
            row[3 * x + 2] = entry.blue;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
        sendProgress(progressSource(), int32_t(int64_t(y) * 100 / height));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace jpgfile

TImageFileAccessorJpg::TImageFileAccessorJpg() {
    reset();
}

std::string TImageFileAccessorJpg::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.jpg");
}

// Walks the marker segments from the start-of-image marker FF D8 until a start-of-frame marker
// (C0, C1 or C2) and reads the size from it. Any read past the end returns false with width and
// height unset. next reads count bytes at at into bytes and advances at.
bool TImageFileAccessorJpg::scanPictureSize(const TFileByteSource& source, int32_t& width, int32_t& height) {
    std::vector<uint8_t> bytes;
    if (!source.read(0, 2, bytes) || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    int64_t at = 2;
    const auto next = [&source, &at, &bytes](int64_t count) {
        if (!source.read(at, count, bytes)) return false;
        at += count;
        return true;
    };
    if (!next(1)) return false;
    // Every step reads on, so the scan ends at the end of the file at the latest.
    while (bytes[0] == 0xFF) {
        if (!next(1)) return false;
        const uint8_t marker = bytes[0];
        // Repeated FF bytes are fill before a marker.
        if (marker == 0xFF) continue;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // After the marker come 2 length bytes, 1 precision byte, then height and width, each
            // 2 bytes big-endian, which are bytes 3-4 and 5-6.
            if (!next(7)) return false;
            height = int32_t(bytes[3] << 8 | bytes[4]);
            width = int32_t(bytes[5] << 8 | bytes[6]);
            return true;
        }
        // Markers 01 and D0 to D7 carry no length; the scan goes on as if the next byte were FF,
        // reading the following byte as the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            bytes[0] = 0xFF;
            continue;
        }
        if (!next(2)) return false;
        // The length counts its own two bytes, so a length of 16 skips 14 more bytes; a length
        // below 2 is invalid.
        const int64_t length = int64_t(bytes[0]) << 8 | bytes[1];
        if (length < 2) return false;
        at += length - 2;
        // The byte after the segment must be FF for the loop to go on; anything else ends the scan
        // with false.
        if (!next(1)) return false;
    }
    return false;
}

std::string TImageFileAccessorJpg::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    int32_t width = 0;
    int32_t height = 0;
    // A stream that is no JPEG or names no size leaves the size as it was;
    // reading it reports what is wrong.
    if (scanPictureSize(TFileByteSource(file.get()), width, height)) {
        // A size no frame can take is refused before anyone sizes a frame for it.
        if (!isPictureSizeAllowed(width, height)) return getText("STRING_CONST.0037") + " (picture too large)";
        // The size is kept only after a successful scan; the bit depth is always reported as 24.
        FWidth = width;
        FHeight = height;
    }
    FColorBitDepth = 24;
    return {};
}

// Maps decodeStream's outcome to error text; on a library error or an early end, the picture is
// reset to empty before the message is returned.
std::string TImageFileAccessorJpg::decode(const uint8_t* data, size_t size, TDecodedPicture& picture) {
    picture = TDecodedPicture{};
    picture.indexed = false;
    auto error = std::make_unique<jpgfile::TJpegError>();
    jpgfile::prepareError(*error);
    switch (jpgfile::decodeStream(data, size, &picture, error.get())) {
    case jpgfile::TDecodeResult::drDone:
        break;
    case jpgfile::TDecodeResult::drLibraryError:
        picture = TDecodedPicture{};
        return getText("STRING_CONST.0037") + " (" + error->message + ")";
    case jpgfile::TDecodeResult::drTooLarge:
        return getText("STRING_CONST.0037") + " (picture too large)";
    case jpgfile::TDecodeResult::drNoMemory:
        return getText("STRING_CONST.0016");
    }
    // libjpeg fills the rest of a truncated stream and carries on; here that counts as a read
    // error, so the half-filled picture never reaches the planes.
    if (error->streamEndedEarly) {
        picture = TDecodedPicture{};
        return getText("STRING_CONST.0037") + " (the file ends early)";
    }
    return {};
}

std::string TImageFileAccessorJpg::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(jpgfile::progressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    // The whole file is held in memory for libjpeg, so sizes over kMaxFileSize are refused first.
    if (source.size() > kMaxFileSize) return getText("STRING_CONST.0037") + " (file too large)";
    std::vector<uint8_t> bytes;
    if (!source.read(0, source.size(), bytes)) return getText("STRING_CONST.0037");
    // The file is closed before decoding, and the raw bytes are freed before the picture is copied
    // into the planes.
    file.reset();
    TDecodedPicture picture;
    const std::string error = decode(bytes.data(), bytes.size(), picture);
    if (!error.empty()) return error;
    bytes = {};
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

std::string TImageFileAccessorJpg::encode(const TFrame& frame, int32_t quality, bool progressive,
                                          std::vector<uint8_t>& out) {
    out.clear();
    // Empty frames and sides over 65500 are refused before anything is allocated.
    if (frame.getWidth() < 1 || frame.getHeight() < 1 || frame.getWidth() > 65500 || frame.getHeight() > 65500)
        return getText("STRING_CONST.001F") + " (no picture a JPEG file can hold)";
    std::vector<uint8_t> row;
    try {
        // One row of three bytes per pixel, reused for every scanline.
        row.resize(size_t(frame.getWidth()) * 3);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    auto error = std::make_unique<jpgfile::TJpegError>();
    jpgfile::prepareError(*error);
    unsigned char* stream = nullptr;
    unsigned long streamSize = 0;
    // Quality is clamped to 1 to 100 before it reaches libjpeg.
    const bool done = jpgfile::encodeStream(&frame, std::clamp(quality, 1, 100), progressive, row.data(), &stream,
                                            &streamSize, error.get());
    std::string result;
    if (!done) {
        result = getText("STRING_CONST.001F") + " (" + error->message + ")";
    } else {
        try {
            out.assign(stream, stream + streamSize);
        } catch (const std::bad_alloc&) {
            result = getText("STRING_CONST.0016");
        }
    }
    // Runs on both paths; free of a null pointer does nothing, which covers a failure before any
    // output was allocated.
    std::free(stream);
    return result;
}

std::string TImageFileAccessorJpg::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet /*planeTypes*/) {
    TFileProgressScope progress(jpgfile::progressSource());
    // The preferences at the time of the write, unless a caller set its own.
    int32_t quality = writeQuality != 0 ? writeQuality : preferences.JPEGQuality;
    // Preferences never read keep the preference's default.
    if (quality < 1) quality = 80;
    // Progressive mode follows the same source as quality: the caller's settings when writeQuality
    // is nonzero, the preferences otherwise.
    const bool progressive = writeQuality != 0 ? writeProgressive : preferences.JPEGProgressive;
    TFrame* frame = framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return getText("STRING_CONST.001F");
    std::vector<uint8_t> out;
    const std::string error = encode(*frame, quality, progressive, out);
    if (!error.empty()) return error;
    std::string reason;
    // The encoded stream is complete before the file is touched, so an encoding failure leaves the
    // file as it was.
    if (!writeFileSafely(fileName, out, reason))
        return getText("STRING_CONST.001F") + " [" + fileName + "] (" + reason + ")";
    return {};
}

} // namespace qv

/*
 * Reads and writes AVI videos through the FFmpeg libraries, with all file access routed through
 * callbacks on a C file for reading and a TSafeFileWriter for writing. Reading takes three steps
 * in order: open builds a fresh state, picks the first video stream, checks its size and fills
 * FInfo; openDecoder then sets up the decoder; each readFrame call feeds packets until one frame
 * decodes and turns it into a bottom-up picture. Writing also takes three steps in order: create
 * finds the compressor by its four-character code, opens the encoder and writes the header;
 * writeFrame flips, converts and compresses one bottom-up 24-bit frame; finish flushes the
 * encoder, writes the trailer and commits the file. Only compressors whose encoder the linked
 * library has are offered.
 */
#include "platform/apAviFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>

#include "core/apSafeFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace qv {

namespace aviFileDetail {

// The buffer becomes the IO context's; the destructors free it through io->buffer, the pointer the
// context holds at that point.
constexpr int kIoBufferSize = 1 << 16;
// Packets of the video stream in a row that give no frame before reading
// counts as failed (decoders hold back a few frames at most).
constexpr int kMaxPacketsWithoutFrame = 1024;

// The libraries print nothing: their messages are for developers.
void quietLibraries() {
    // A static local is initialised once, so the global log level is set on the first reader or
    // writer and holds for every later library call.
    static const bool done = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)done;
}

// Returns the byte count, short reads included; only a read of nothing becomes an error code: EIO
// when the stream has an error flag, else end of file. A negative size reads nothing.
int readFromFile(void* opaque, uint8_t* buffer, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const size_t got = std::fread(buffer, 1, size_t(std::max(size, 0)), file);
    if (got == 0) return std::ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
    return int(got);
}

// AVSEEK_SIZE asks for the total size, answered from fstat without moving the position; otherwise
// the force flag is dropped and the rest of whence goes to fseeko, and the new position is
// returned.
int64_t seekInFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (::fstat(fileno(file), &status) != 0) return AVERROR(EIO);
        return int64_t(status.st_size);
    }
    whence &= ~AVSEEK_FORCE;
    if (::fseeko(file, off_t(offset), whence) != 0) return AVERROR(EIO);
    return int64_t(::ftello(file));
}

// The pixel format a compressor is fed with.
AVPixelFormat encoderInput(AVCodecID id) {
    // Raw video gets BGR24, so the writer's rows reach it without any colour change; every codec
    // not listed, here MPEG-4, gets YUV 4:2:0.
    switch (id) {
    case AV_CODEC_ID_RAWVIDEO:
        return AV_PIX_FMT_BGR24;
    case AV_CODEC_ID_MJPEG:
        return AV_PIX_FMT_YUVJ444P;
    case AV_CODEC_ID_FFV1:
        return AV_PIX_FMT_BGR0;
    case AV_CODEC_ID_PNG:
        return AV_PIX_FMT_RGB24;
    default:
        return AV_PIX_FMT_YUV420P;
    }
}

// Joins the compressor description shown to callers to the codec the library encodes it with.
struct TCompressorEntry {
    TAviCompressor compressor;
    AVCodecID codec;
};

const std::vector<TCompressorEntry>& compressorEntries() {
    // Built once on the first call and then fixed; the known entries keep their order, and one
    // whose encoder is missing is left out.
    static const std::vector<TCompressorEntry> entries = [] {
        const std::vector<TCompressorEntry> known{
            {{aviFourCC('D', 'I', 'B', ' '), "Full Frames (Uncompressed)", true, false, false},
             AV_CODEC_ID_RAWVIDEO},
            {{aviFourCC('F', 'F', 'V', '1'), "FFV1 Lossless Video", true, false, false}, AV_CODEC_ID_FFV1},
            {{aviFourCC('M', 'P', 'N', 'G'), "PNG Lossless Frames", true, false, false}, AV_CODEC_ID_PNG},
            {{aviFourCC('M', 'J', 'P', 'G'), "Motion JPEG", false, true, false}, AV_CODEC_ID_MJPEG},
            {{aviFourCC('F', 'M', 'P', '4'), "MPEG-4 Part 2", false, true, true}, AV_CODEC_ID_MPEG4},
        };
        std::vector<TCompressorEntry> present;
        for (const TCompressorEntry& entry : known)
            if (avcodec_find_encoder(entry.codec) != nullptr) present.push_back(entry);
        return present;
    }();
    return entries;
}

const TCompressorEntry* findEntry(uint32_t fccHandler) {
    // A handler of 0 means full frames, as in the options struct. The result is null for a code
    // not in the present list, such as motion JPEG when its encoder is missing.
    if (fccHandler == 0) fccHandler = aviFourCC('D', 'I', 'B', ' ');
    for (const TCompressorEntry& entry : compressorEntries())
        if (entry.compressor.fccHandler == fccHandler) return &entry;
    return nullptr;
}

} // namespace aviFileDetail

using namespace aviFileDetail;

// ---------------------------------------------------------------------------
// Reading

struct TAviFileReader::TState {
    std::FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Stays -1 until open finds a video stream; openDecoder refuses to run until it is set.
    int streamIndex = -1;
    // Set once the demuxer hits the end and the decoder has been given the null packet; from then
    // on EAGAIN means no frame will come.
    bool flushing = false;
    // The last good picture, returned again for empty chunks.
    bool haveLast = false;
    TAviPicture last;
    std::vector<uint8_t> converted;
    // Checked both by the library's interrupt callback and between packets in readFrame.
    std::function<bool()> abortTest;

    // Children go before what they depend on: scaler, frame, packet and codec before the format,
    // the format before its IO context, and the file last because the IO context reads from it.
    ~TState() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file != nullptr) std::fclose(file);
    }

    // A nonzero result makes blocking library calls give up with AVERROR_EXIT, which readFrame
    // reports as a user abort.
    static int interrupted(void* opaque) {
        const auto* state = static_cast<const TState*>(opaque);
        return state->abortTest && state->abortTest() ? 1 : 0;
    }

    // The decoded frame as a picture of the stream's size: what the frame
    // lacks stays black, what it has beyond is left out.
    uint32_t toPicture(const TAviFileInfo& info, TAviPicture& picture) {
        picture.width = info.width;
        picture.height = info.height;
        // Only the overlap is copied: a 300x200 frame in a 320x240 stream fills 300x200 and leaves
        // the right 20 columns and the bottom 40 image rows black, while a 330x250 frame loses its
        // extra columns and rows.
        const int32_t width = std::min(frame->width, info.width);
        const int32_t height = std::min(frame->height, info.height);
        const auto format = AVPixelFormat(frame->format);
        picture.usedColors = 0;
        // The frame's second plane holds 256 packed 32-bit entries; each is split from its lowest
        // byte upward into three colour bytes with 0 as the fourth.
        if (format == AV_PIX_FMT_PAL8) {
            picture.bitCount = 8;
            picture.usedColors = 256;
            const auto* table = reinterpret_cast<const uint32_t*>(frame->data[1]);
            for (size_t i = 0; i < 256; ++i) {
                const uint32_t colour = table != nullptr ? table[i] : 0;
                picture.colors[i] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
            }
        } else {
            // RGB555 is copied as 16-bit; every other non-palette format goes through the 24-bit
            // conversion below.
            picture.bitCount = format == AV_PIX_FMT_RGB555LE ? 16 : 24;
        }
        const size_t rowBytes = size_t(picture.rowBytes());
        // The whole picture is zeroed first, so whatever the frame does not cover stays black, and
        // a frame with no pixels still gives a full black picture.
        picture.bits.assign(rowBytes * size_t(info.height), 0);
        if (width < 1 || height < 1) return AVIERR_OK;

        const uint8_t* source = frame->data[0];
        ptrdiff_t sourceStride = frame->linesize[0];
        if (picture.bitCount == 24) {
            // Any other format: converted to blue, green, red.
            scaler = sws_getCachedContext(
                scaler, frame->width, frame->height, format, frame->width, frame->height, AV_PIX_FMT_BGR24,
                SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                nullptr);
            if (scaler == nullptr) return AVIERR_BADFORMAT;
            // The conversion stride is rounded up to 32 bytes: a width of 321 gives 963 bytes,
            // which becomes 992.
            const int stride = FFALIGN(frame->width * 3, 32);
            converted.assign(size_t(stride) * size_t(frame->height), 0);
            uint8_t* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {stride, 0, 0, 0};
            // sws_scale returns the height of the slice it wrote; anything short of the full frame
            // counts as a bad format.
            if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
                frame->height)
                return AVIERR_BADFORMAT;
            source = converted.data();
            sourceStride = stride;
        }
        // Bytes copied per row are width times 3, 2 or 1 for 24, 16 and 8 bits.
        const size_t copyBytes = size_t(width) * size_t(picture.bitCount / 8);
        // Source row y, counted from the top, becomes picture row height-1-y, because the picture
        // is stored bottom-up.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(picture.bits.data() + size_t(info.height - 1 - y) * rowBytes,
                        source + y * sourceStride, copyBytes);
        return AVIERR_OK;
    }
};

// The first reader or writer silences library logging.
TAviFileReader::TAviFileReader() : FState(std::make_unique<TState>()) {
    quietLibraries();
}

TAviFileReader::~TAviFileReader() = default;

void TAviFileReader::setAbortTest(std::function<bool()> test) {
    FState->abortTest = std::move(test);
}

uint32_t TAviFileReader::open(const std::string& fileName) {
    auto state = std::make_unique<TState>();
    // Only the abort test carries over into the new state; replacing the old state releases
    // everything from an earlier open.
    state->abortTest = std::move(FState->abortTest);
    FState = std::move(state);
    FInfo = TAviFileInfo{};
    TState& s = *FState;

    // Only a regular file: a pipe or device under the name would never end.
    s.file = std::fopen(fileName.c_str(), "rb");
    if (s.file == nullptr) return AVIERR_FILEOPEN;
    struct stat status {};
    if (::fstat(fileno(s.file), &status) != 0 || !S_ISREG(status.st_mode)) return AVIERR_FILEOPEN;
    // The file size also caps the frame count below.
    const int64_t fileSize = int64_t(status.st_size);

    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return AVIERR_MEMORY;
    // Write flag 0 makes the context read-only; its opaque pointer is the C file the callbacks
    // read.
    s.io = avio_alloc_context(buffer, kIoBufferSize, 0, s.file, &readFromFile, nullptr, &seekInFile);
    if (s.io == nullptr) {
        // The context was never made, so the buffer still belongs here.
        av_free(buffer);
        return AVIERR_MEMORY;
    }
    s.format = avformat_alloc_context();
    if (s.format == nullptr) return AVIERR_MEMORY;
    s.format->pb = s.io;
    // With the custom IO flag the format context leaves closing and freeing io to the state
    // destructor.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->interrupt_callback.callback = &TState::interrupted;
    // The callback gets the state itself; its address does not change while FState owns it.
    s.format->interrupt_callback.opaque = &s;
    // Read as an AVI and nothing else: no other container is guessed from
    // the content.
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avi == nullptr) return AVIERR_UNSUPPORTED;
    if (avformat_open_input(&s.format, nullptr, avi, nullptr) < 0) {
        s.format = nullptr; // freed by the failed open
        return AVIERR_FILEOPEN;
    }
    // The first video stream is used; every other stream, a second video stream included, is
    // discarded so the demuxer drops its packets.
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        AVStream* stream = s.format->streams[i];
        if (s.streamIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            s.streamIndex = int(i);
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (s.streamIndex < 0) return AVIERR_NODATA;
    const AVStream* stream = s.format->streams[s.streamIndex];
    const AVCodecParameters& parameters = *stream->codecpar;
    if (parameters.width < 1 || parameters.height < 1 || parameters.width > kMaxSide ||
        parameters.height > kMaxSide || int64_t(parameters.width) * parameters.height > kMaxPixels)
        return AVIERR_BADSIZE;
    FInfo.width = parameters.width;
    FInfo.height = parameters.height;
    // The demuxer keeps the header's scale / rate as the time base.
    FInfo.scale = stream->time_base.num;
    FInfo.rate = stream->time_base.den;
    // The count comes from the header's frame count if it is positive, else from the duration; the
    // index count replaces it when smaller or when both are 0. For example, a header claiming
    // 100000 with an index of 250 gives 250, and a 1000-byte file then caps that at 125.
    int64_t frames = stream->nb_frames > 0 ? stream->nb_frames : std::max<int64_t>(stream->duration, 0);
    const int entries = avformat_index_get_entries_count(stream);
    if (entries > 0 && (frames == 0 || entries < frames)) frames = entries;
    // A header may claim any count: every frame takes a chunk of at least
    // eight bytes of the file.
    FInfo.frameCount = std::min<int64_t>(frames, fileSize / 8);
    // One 24-bit frame: 320x240 gives 230400 bytes.
    FInfo.suggestedBufferSize = int64_t(FState->format->streams[s.streamIndex]->codecpar->width) * 3 *
                                FState->format->streams[s.streamIndex]->codecpar->height;
    return AVIERR_OK;
}

uint32_t TAviFileReader::openDecoder() {
    TState& s = *FState;
    // Needs a successful open first.
    if (s.format == nullptr || s.streamIndex < 0) return AVIERR_BADHANDLE;
    const AVCodecParameters* parameters = s.format->streams[s.streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) return AVIERR_NOCOMPRESSOR;
    // Calling openDecoder again replaces any earlier decoder context.
    avcodec_free_context(&s.codec);
    s.codec = avcodec_alloc_context3(decoder);
    if (s.codec == nullptr) return AVIERR_MEMORY;
    if (avcodec_parameters_to_context(s.codec, parameters) < 0) return AVIERR_NOCOMPRESSOR;
    s.codec->thread_count = 1;
    // No frame may be much larger than the header says.
    s.codec->max_pixels = std::min<int64_t>(
        kMaxPixels, std::max<int64_t>(int64_t(FInfo.width + 64) * (FInfo.height + 64), 1 << 16));
    if (avcodec_open2(s.codec, decoder, nullptr) < 0) return AVIERR_NOCOMPRESSOR;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (s.packet == nullptr || s.frame == nullptr) return AVIERR_MEMORY;
    return AVIERR_OK;
}

// The decoder is asked for a ready frame first, and a packet is read only when it answers EAGAIN,
// so frames it held back come out before new input goes in. Each call returns at most one picture.
uint32_t TAviFileReader::readFrame(TAviPicture& picture) {
    TState& s = *FState;
    if (s.codec == nullptr || s.packet == nullptr || s.frame == nullptr) return AVIERR_BADHANDLE;
    int packetsWithoutFrame = 0;
    try {
        for (;;) {
            int result = avcodec_receive_frame(s.codec, s.frame);
            if (result == 0) {
                // The frame is released whether or not conversion succeeds, and only a picture
                // that converted becomes the one repeated by empty chunks.
                const uint32_t converted = s.toPicture(FInfo, picture);
                av_frame_unref(s.frame);
                if (converted == AVIERR_OK) {
                    s.last = picture;
                    s.haveLast = true;
                }
                return converted;
            }
            // The decoder gives end of file only after the flush, once every held frame is out.
            if (result == AVERROR_EOF) return AVIERR_NODATA;
            if (result != AVERROR(EAGAIN)) return AVIERR_BADFORMAT;
            if (s.flushing) return AVIERR_NODATA;
            if (s.abortTest && s.abortTest()) return AVIERR_USERABORT;
            // With 1024 packets in a row and no frame, reading counts as failed.
            if (++packetsWithoutFrame > kMaxPacketsWithoutFrame) return AVIERR_FILEREAD;
            result = av_read_frame(s.format, s.packet);
            // The interrupt callback stopped the read.
            if (result == AVERROR_EXIT) return AVIERR_USERABORT;
            if (result == AVERROR_EOF) {
                s.flushing = true;
                // The null packet puts the decoder into drain mode; the next turn of the loop
                // collects the frames it still holds.
                if (avcodec_send_packet(s.codec, nullptr) < 0) return AVIERR_NODATA;
                continue;
            }
            if (result < 0) return AVIERR_FILEREAD;
            // Packets of discarded streams are skipped here too.
            if (s.packet->stream_index != s.streamIndex) {
                av_packet_unref(s.packet);
                continue;
            }
            if (s.packet->size == 0) {
                // An empty chunk repeats the frame before it.
                av_packet_unref(s.packet);
                // Before any frame has decoded, an empty chunk has nothing to repeat and is passed
                // over.
                if (!s.haveLast) continue;
                picture = s.last;
                return AVIERR_OK;
            }
            result = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            // EAGAIN on sending is tolerated: the loop goes back to receiving.
            if (result < 0 && result != AVERROR(EAGAIN)) return AVIERR_BADFORMAT;
        }
    } catch (const std::bad_alloc&) {
        // Allocation failures in converting or copying the picture come back as a memory error.
        return AVIERR_MEMORY;
    }
}

// ---------------------------------------------------------------------------
// Compressors

const std::vector<TAviCompressor>& availableAviCompressors() {
    // Built once from the present entries, in the same order.
    static const std::vector<TAviCompressor> list = [] {
        std::vector<TAviCompressor> result;
        for (const TCompressorEntry& entry : compressorEntries())
            result.push_back(entry.compressor);
        return result;
    }();
    return list;
}

const TAviCompressor* findAviCompressor(uint32_t fccHandler) {
    const TCompressorEntry* entry = findEntry(fccHandler);
    // The pointer is into a static list, so it stays valid for the rest of the program.
    return entry != nullptr ? &entry->compressor : nullptr;
}

// ---------------------------------------------------------------------------
// Writing

struct TAviFileWriter::TState {
    std::unique_ptr<TSafeFileWriter> file;
    // Set by the callbacks when the writer throws; it is checked after library calls, because the
    // library sees only an error code.
    bool ioFailed = false;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // True from a successful header until finish; writeFrame and finish refuse to run without it.
    bool headerWritten = false;
    int32_t width = 0;
    int32_t height = 0;
    // Frames accepted so far; it is also the timestamp of the next frame.
    int64_t written = 0;
    // The quality value given to each frame; -1 when the compressor has no quality setting.
    int quality = -1;
    // One frame's rows turned top-down, reused by every writeFrame.
    std::vector<uint8_t> topDown;

    // An output context is freed with avformat_free_context, not closed as an input is.
    ~TState() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_free_context(format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        // The temporary file goes unless it replaced the target.
        file.reset();
    }

    // Exceptions must not unwind through the C library, so a failing write becomes EIO and sets
    // the flag.
    static int writeToFile(void* opaque, uint8_t* buffer, int size) {
        auto* state = static_cast<TState*>(opaque);
        try {
            state->file->write(buffer, size_t(std::max(size, 0)));
            return size;
        } catch (const std::exception&) {
            state->ioFailed = true;
            return AVERROR(EIO);
        }
    }

    static int64_t seekInOutput(void* opaque, int64_t offset, int whence) {
        auto* state = static_cast<TState*>(opaque);
        // Size queries are refused with ENOSYS; every other seek returns the writer's resulting
        // position.
        if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
        try {
            return state->file->seek(offset, whence & ~AVSEEK_FORCE);
        } catch (const std::exception&) {
            state->ioFailed = true;
            return AVERROR(EIO);
        }
    }

    // Every packet the compressor has ready goes into the file.
    uint32_t drain() {
        // EAGAIN means the encoder needs more input and end of file means the flush is done; both
        // end draining without error.
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return AVIERR_OK;
            if (result < 0) return AVIERR_COMPRESSOR;
            // Timestamps move from the codec's time base to the stream's, which the muxer may have
            // changed while writing the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int put = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            // The flag is checked even when the write succeeded, because a callback failure can
            // hide behind buffered output.
            if (put < 0 || ioFailed) return AVIERR_FILEWRITE;
        }
    }
};

TAviFileWriter::TAviFileWriter() : FState(std::make_unique<TState>()) {
    quietLibraries();
}

TAviFileWriter::~TAviFileWriter() = default;

int64_t TAviFileWriter::getWrittenFrames() const {
    return FState->written;
}

uint32_t TAviFileWriter::create(const std::string& fileName, int32_t width, int32_t height, int32_t rate,
                                int32_t scale, const TAVICompressOptions& options) {
    // Each create starts a fresh state, so an unfinished earlier file is dropped by the old
    // state's destructor.
    FState = std::make_unique<TState>();
    TState& s = *FState;
    const TCompressorEntry* entry = findEntry(options.fccHandler);
    if (entry == nullptr) return AVIERR_NOCOMPRESSOR;
    const AVCodec* encoder = avcodec_find_encoder(entry->codec);
    if (encoder == nullptr) return AVIERR_NOCOMPRESSOR;
    // The same size limits as reading; rate and scale must be at least 1.
    if (width < 1 || height < 1 || width > TAviFileReader::kMaxSide || height > TAviFileReader::kMaxSide ||
        int64_t(width) * height > TAviFileReader::kMaxPixels || rate < 1 || scale < 1)
        return AVIERR_BADSIZE;
    s.width = width;
    s.height = height;
    const AVPixelFormat input = encoderInput(entry->codec);
    // The video has the frames' own size, odd sides too.
    const int32_t codedWidth = width;
    const int32_t codedHeight = height;

    try {
        s.file = std::make_unique<TSafeFileWriter>(std::filesystem::path(fileName));
    } catch (const std::exception&) {
        return AVIERR_FILEOPEN;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return AVIERR_MEMORY;
    // Write flag 1; the opaque pointer is the state rather than the file, so the callbacks can set
    // ioFailed.
    s.io = avio_alloc_context(buffer, kIoBufferSize, 1, &s, nullptr, &TState::writeToFile,
                              &TState::seekInOutput);
    if (s.io == nullptr) {
        av_free(buffer);
        return AVIERR_MEMORY;
    }
    if (avformat_alloc_output_context2(&s.format, av_guess_format("avi", nullptr, nullptr), nullptr,
                                       nullptr) < 0 ||
        s.format == nullptr)
        return AVIERR_UNSUPPORTED;
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    s.codec = avcodec_alloc_context3(encoder);
    if (s.codec == nullptr) return AVIERR_MEMORY;
    s.codec->width = codedWidth;
    s.codec->height = codedHeight;
    s.codec->pix_fmt = input;
    // With rate 25 and scale 1 each tick lasts 1/25 s, and a frame's timestamp is its number.
    s.codec->time_base = AVRational{scale, rate};
    s.codec->framerate = AVRational{rate, scale};
    s.codec->thread_count = 1;
    // Without B-frames, packets come out in frame order.
    s.codec->max_b_frames = 0;
    // The default flags of 14 include the key-frame bit, but an interval of -1 still gives 12.
    if (entry->compressor.hasKeyFrames)
        s.codec->gop_size =
            (options.dwFlags & TAVICompressOptions::kFlagKeyFrames) && options.dwKeyFrameEvery > 0
                ? options.dwKeyFrameEvery
                : 12;
    if (entry->compressor.hasQuality) {
        // 10000 (best) to 0 as quantiser 1 to 31; the default is a fine one.
        const int32_t quality = options.dwQuality >= 0 ? std::min(options.dwQuality, 10000) : 9000;
        // Quality 9000 gives 1 + 35000/10000 = 4; 10000 gives 1, 5000 gives 16 and 0 gives 31.
        const int scale = 1 + int((int64_t(10000 - quality) * 30 + 5000) / 10000);
        s.codec->flags |= AV_CODEC_FLAG_QSCALE;
        // The quantiser in lambda units, kept so writeFrame can stamp it on every frame.
        s.codec->global_quality = FF_QP2LAMBDA * scale;
        s.quality = s.codec->global_quality;
        // Lets the motion JPEG encoder use the whole quantiser range.
        if (entry->codec == AV_CODEC_ID_MJPEG) {
            s.codec->qmin = 1;
            s.codec->qmax = 31;
        }
    }
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, encoder, nullptr) < 0) return AVIERR_COMPRESSOR;
    s.stream = avformat_new_stream(s.format, nullptr);
    if (s.stream == nullptr) return AVIERR_MEMORY;
    if (avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) return AVIERR_INTERNAL;
    // Set before the header is written; the muxer may still change it, which is why drain
    // rescales.
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = s.codec->framerate;
    // The flag tells a failed write apart from a header the muxer rejected.
    if (avformat_write_header(s.format, nullptr) < 0) return s.ioFailed ? AVIERR_FILEWRITE : AVIERR_BADFORMAT;
    s.headerWritten = true;

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr) return AVIERR_MEMORY;
    s.frame->format = input;
    s.frame->width = codedWidth;
    s.frame->height = codedHeight;
    if (av_frame_get_buffer(s.frame, 0) < 0) return AVIERR_MEMORY;
    // Point sampling at the same size, from the BGR24 rows to the encoder's input format.
    s.scaler = sws_getContext(codedWidth, codedHeight, AV_PIX_FMT_BGR24, codedWidth, codedHeight, input,
                              SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                              nullptr, nullptr);
    if (s.scaler == nullptr) return AVIERR_COMPRESSOR;
    try {
        s.topDown.assign(size_t(codedWidth) * 3 * size_t(codedHeight), 0);
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    return AVIERR_OK;
}

// bits holds bottom-up 24-bit rows; rowBytes may include padding but must cover width*3.
uint32_t TAviFileWriter::writeFrame(const uint8_t* bits, int32_t rowBytes) {
    TState& s = *FState;
    if (!s.headerWritten || s.frame == nullptr || bits == nullptr || rowBytes < s.width * 3)
        return AVIERR_BADHANDLE;
    const int32_t codedWidth = s.frame->width;
    const int32_t codedHeight = s.frame->height;
    const size_t stride = size_t(codedWidth) * 3;
    for (int32_t y = 0; y < codedHeight; ++y)
        std::memcpy(s.topDown.data() + size_t(y) * stride, bits + size_t(s.height - 1 - y) * size_t(rowBytes),
                    stride);
    // The encoder may still hold the previous frame's buffers, so the frame is made writable
    // before it is filled again.
    if (av_frame_make_writable(s.frame) < 0) return AVIERR_MEMORY;
    const uint8_t* planes[4] = {s.topDown.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(stride), 0, 0, 0};
    if (sws_scale(s.scaler, planes, strides, 0, codedHeight, s.frame->data, s.frame->linesize) != codedHeight)
        return AVIERR_CANTCOMPRESS;
    // Frame n gets timestamp n, so it plays at n*scale/rate seconds.
    s.frame->pts = s.written;
    if (s.quality >= 0) s.frame->quality = s.quality;
    if (avcodec_send_frame(s.codec, s.frame) < 0) return AVIERR_CANTCOMPRESS;
    // written grows only after the frame is compressed and its packets are written without error.
    const uint32_t result = s.drain();
    if (result != AVIERR_OK) return result;
    ++s.written;
    return AVIERR_OK;
}

uint32_t TAviFileWriter::finish() {
    TState& s = *FState;
    if (!s.headerWritten || s.codec == nullptr) return AVIERR_BADHANDLE;
    // A null frame tells the encoder to flush the frames it still holds.
    if (avcodec_send_frame(s.codec, nullptr) < 0) return AVIERR_COMPRESSOR;
    const uint32_t drained = s.drain();
    if (drained != AVIERR_OK) return drained;
    // The trailer completes the file.
    if (av_write_trailer(s.format) < 0) return AVIERR_FILEWRITE;
    // Cleared so that a second finish or a later writeFrame is refused.
    s.headerWritten = false;
    // Pushes the last buffered bytes out, then checks for any write failure from the callbacks or
    // the IO context.
    avio_flush(s.io);
    if (s.ioFailed || s.io->error < 0) return AVIERR_FILEWRITE;
    try {
        // Only the commit replaces the target; until then the output stays in the temporary file.
        s.file->commit();
    } catch (const std::exception&) {
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

} // namespace qv

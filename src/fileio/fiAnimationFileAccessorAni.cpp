/*
 * Reads and writes animated cursors by walking the RIFF chunks itself and passing each embedded
 * icon, as bytes in memory, to an icon accessor. readInfo runs for getFileInfo and again at the
 * start of every read. It fills the step order, icon offsets and sizes, display times and header.
 * readFrames uses these to decode each distinct icon once and copy it into every frame that shows
 * it. writePlanes encodes every frame to icon bytes first, so that the list and file lengths are
 * known, then lays out the header, rate and frame list, and writes the buffer in one call.
 */
#include "fileio/fiAnimationFileAccessorAni.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/project/prProject.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiImageFileAccessorIco.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
// Milliseconds of one jiffy as the format's times are converted.
constexpr uint32_t kMsPerJiffy = 16;

// One progress source shared by every cursor read and write; the static local is made on the first
// call, and later calls return the same number.
int32_t aniProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// The translated texts for read failures, files that are not cursors, and write failures.
std::string readError() {
    return getText("STRING_CONST.0037");
}

std::string notACursor() {
    return getText("STRING_CONST.0048");
}

std::string writeError() {
    return getText("STRING_CONST.001F");
}

// True when the four bytes at 'at' equal id; a buffer too short to hold them gives false rather
// than a read past its end, so a truncated chunk header simply matches nothing.
bool idIs(const std::vector<uint8_t>& bytes, size_t at, const char* id) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// An icon accessor set up as a frame of a cursor reads and writes.
std::unique_ptr<TImageFileAccessorIco> iconAccessor(TProject* project) {
    // Each use gets a fresh accessor; reset comes first so that the settings that follow are the
    // only ones in force: 256 colours, dithering and no fixed table.
    auto icon = std::make_unique<TImageFileAccessorIco>();
    icon->reset();
    icon->setQuantizeColorCount(256);
    icon->setQuantizeDither(true);
    icon->setQuantizeUseColorTable(false);
    icon->setProject(project);
    return icon;
}

void appendId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// Reserves four bytes at the end and lets putLe32 fill them, in the byte order that readLe32 reads
// back.
void append32(std::vector<uint8_t>& out, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + 4);
    putLe32(out, at, value);
}

} // namespace

TAnimationFileAccessorAni::TAnimationFileAccessorAni() {
    reset();
}

// The hot spot starts at -1; readFrames passes a hot spot on to the project only when it is 0 or
// more.
void TAnimationFileAccessorAni::reset() {
    TAnimationFileAccessor::reset();
    FHotX = -1;
    FHotY = -1;
}

std::string TAnimationFileAccessorAni::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.ani");
}

// A file that cannot be opened is reported with its name in brackets; otherwise the parse is
// shared with readFrames through readInfo.
std::string TAnimationFileAccessorAni::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return getText("STRING_CONST.001A") + " [" + name + "]";
    return readInfo(TFileByteSource(file.get()), name);
}

std::string TAnimationFileAccessorAni::readInfo(const TFileByteSource& source, const std::string& /*name*/) {
    // Everything a previous file left behind is cleared first, so a failed parse leaves no stale
    // icons or steps for readFrames to use.
    FSeq.clear();
    FIconOfs.clear();
    FIconSizes.clear();
    FRates.clear();
    FrateOfs = 0;
    Fanih = TAniHeader{};
    std::vector<uint8_t> bytes;
    if (!source.read(0, 4, bytes)) return readError();
    // A file that cannot give even four bytes is a read error; one that starts otherwise, or is
    // too short for the form type, is not a cursor.
    if (!idIs(bytes, 0, "RIFF")) return notACursor();
    if (!source.read(0, 12, bytes) || !idIs(bytes, 8, "ACON")) return notACursor();
    const int64_t fileSize = source.size();

    int64_t headerAt = -1;
    uint32_t headerSize = 0;
    int64_t sequenceAt = -1;
    uint32_t sequenceSize = 0;
    uint32_t rateSize = 0;
    bool frameList = false;
    int64_t position = 12;
    // Chunks: an id, a 32-bit length, the data and a pad byte after odd
    // lengths. Every length must stay inside the file.
    while (position + 8 <= fileSize) {
        if (!source.read(position, 8, bytes)) return readError();
        const uint32_t size = readLe32(&bytes[4]);
        const int64_t dataAt = position + 8;
        // Comparing against fileSize - dataAt keeps the sum from overflowing: a length of
        // 0xFFFFFFFF in a 100-byte file is refused here.
        if (int64_t(size) > fileSize - dataAt) return readError();
        // Odd lengths skip their pad byte: a 5-byte chunk at 12 has its data at 20 to 24 and its
        // pad at 25, and the next chunk starts at 26.
        const int64_t next = dataAt + int64_t(size) + (size & 1);
        if (idIs(bytes, 0, "anih")) {
            headerAt = dataAt;
            headerSize = size;
        } else if (idIs(bytes, 0, "rate")) {
            // Kept as the offset of the chunk's length field; the entries are read from four bytes
            // further on. Chunks start at 12 or later, so a nonzero value means a rate chunk was
            // found.
            FrateOfs = position + 4;
            rateSize = size;
        } else if (idIs(bytes, 0, "seq ")) {
            sequenceAt = dataAt;
            sequenceSize = size;
        } else if (idIs(bytes, 0, "LIST") && size >= 4) {
            std::vector<uint8_t> type;
            if (!source.read(dataAt, 4, type)) return readError();
            if (idIs(type, 0, "fram")) {
                frameList = true;
                const int64_t listEnd = dataAt + int64_t(size);
                int64_t at = dataAt + 4;
                // The icons of the list; other chunks in it are passed over.
                while (at + 8 <= listEnd) {
                    if (!source.read(at, 8, bytes)) return readError();
                    const uint32_t iconSize = readLe32(&bytes[4]);
                    if (int64_t(iconSize) > listEnd - (at + 8)) return readError();
                    // Icons beyond kMaxIcons are skipped rather than refused; their lengths have
                    // still been checked.
                    if (idIs(bytes, 0, "icon") && int32_t(FIconOfs.size()) < kMaxIcons) {
                        // An oversize icon is refused before any of its bytes are read.
                        if (iconSize > kMaxIconBytes) return notACursor();
                        FIconOfs.push_back(at + 8);
                        FIconSizes.push_back(iconSize);
                    }
                    at += 8 + int64_t(iconSize) + (iconSize & 1);
                }
            }
        }
        position = next;
    }
    // A cursor needs the fram list, the header and at least one icon; the rate and seq chunks may
    // be absent.
    if (!frameList || headerAt < 0 || FIconOfs.empty()) return notACursor();

    // The header; a shorter one leaves the rest of its fields 0.
    if (!source.read(headerAt, std::min<int64_t>(headerSize, kHeaderSize), bytes)) return readError();
    bytes.resize(kHeaderSize, 0);
    uint32_t* fields[] = {&Fanih.cbSizeOf, &Fanih.cFrames, &Fanih.cSteps, &Fanih.cx,  &Fanih.cy,
                          &Fanih.cBitCount, &Fanih.cPlanes, &Fanih.JifRate, &Fanih.flags};
    for (size_t i = 0; i < 9; ++i)
        *fields[i] = readLe32(&bytes[4 * i]);

    // Display times and step order, never more entries than are kept.
    if (FrateOfs != 0) {
        // Capped at kMaxSteps, and the division drops trailing bytes: a rate chunk of 1030 bytes
        // gives 257 entries.
        const int64_t entries = std::min<int64_t>(rateSize / 4, kMaxSteps);
        if (!source.read(FrateOfs + 4, entries * 4, bytes)) return readError();
        for (int64_t i = 0; i < entries; ++i)
            FRates.push_back(readLe32(&bytes[size_t(4 * i)]));
    }
    if (sequenceAt >= 0) {
        const int64_t entries = std::min<int64_t>(sequenceSize / 4, kMaxSteps);
        if (!source.read(sequenceAt, entries * 4, bytes)) return readError();
        for (int64_t i = 0; i < entries; ++i)
            FSeq.push_back(readLe32(&bytes[size_t(4 * i)]));
    } else {
        // Without seq, the steps show the icons in file order: 0, 1, 2 and so on.
        for (int32_t i = 0; i < int32_t(FIconOfs.size()); ++i)
            FSeq.push_back(uint32_t(i));
    }
    // Every step names an icon the file holds; a step beyond the order is
    // not taken.
    const int32_t steps = int32_t(std::min<uint32_t>(Fanih.cSteps & 0xFFFF, uint32_t(FSeq.size())));
    for (int32_t i = 0; i < steps; ++i)
        if (FSeq[size_t(i)] >= FIconOfs.size()) return notACursor();

    // Size, alpha and transparency of the first icon.
    if (!source.read(FIconOfs[0], FIconSizes[0], bytes)) return readError();
    std::unique_ptr<TImageFileAccessorIco> icon = iconAccessor(nullptr);
    if (!icon->getFileInfoFromMemory(bytes).empty()) return readError();
    FWidth = icon->getWidth();
    FHeight = icon->getHeight();
    FAlphaEnabled = icon->hasAlphaChannel();
    FTransparentColor = icon->getTransparentColor();
    FHotX = icon->hotX;
    FHotY = icon->hotY;
    FColorBitDepth = 8;
    // Frames are steps, not icons: a file of 3 icons shown in 6 steps reports 6 frames.
    FNumberOfFrames = steps;
    return {};
}

std::string TAnimationFileAccessorAni::loadAnimation(TFramePlanes& framePlanes) {
    return readFrames(FFilename, framePlanes);
}

std::string TAnimationFileAccessorAni::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet /*planeTypes*/) {
    return readFrames(fileName, framePlanes);
}

std::string TAnimationFileAccessorAni::readFrames(const std::string& fileName, TFramePlanes& framePlanes) {
    TFileProgressScope progress(aniProgressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return getText("STRING_CONST.001A") + " [" + fileName + "]";
    const TFileByteSource source(file.get());
    // The header is parsed again from this open file, so the offsets used below belong to it even
    // when getFileInfo last ran on another name.
    std::string error = readInfo(source, fileName);
    if (!error.empty()) return error;
    TFrameContainer* colors = framePlanes.getPlane(kColor);
    if (colors == nullptr) return readError();
    TFrameContainer* alphas = framePlanes.getPlane(kAlpha);
    // Example: framesToProcess 0, 6 steps, firstFrame 0 and planes of 4 frames give count min(6, 4
    // - 0) = 4, filling frames 1 to 4.
    int32_t count = FFramesToProcess != 0 ? std::min(FFramesToProcess, FNumberOfFrames) : FNumberOfFrames;
    // Never beyond the frames the caller prepared.
    count = std::min(count, colors->getFrameCount() - FFirstFrame);
    // Nothing to read, or a negative first frame, is not an error; the planes are left as they
    // are.
    if (count < 1 || FFirstFrame < 0) return {};

    // Every icon a step shows, decoded once into frames of the planes' size.
    struct TIconFrames {
        std::unique_ptr<TFrame> color;
        std::unique_ptr<TFrame> alpha;
    };
    // Indexed by icon number, so an icon that several steps show is read and decoded only once.
    std::vector<TIconFrames> icons(FIconOfs.size());
    int32_t firstTransparent = -1;
    int32_t firstHotX = -1;
    int32_t firstHotY = -1;
    std::vector<uint8_t> bytes;
    try {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t number = FSeq[size_t(i)];
            TIconFrames& decoded = icons[number];
            if (!decoded.color) {
                if (!source.read(FIconOfs[number], FIconSizes[number], bytes)) return readError();
                decoded.color = std::make_unique<TFrame>();
                if (!decoded.color->resize(framePlanes.getWidth(), framePlanes.getHeight())) return readError();
                if (alphas != nullptr) {
                    decoded.alpha = std::make_unique<TFrame>();
                    if (!decoded.alpha->resize(framePlanes.getWidth(), framePlanes.getHeight()))
                        return readError();
                    decoded.alpha->setGrayPalette(8);
                    // Made opaque before reading, so an icon without alpha leaves its alpha frame
                    // fully opaque.
                    decoded.alpha->fill(255);
                }
                // The planes view the two new frames, so the icon accessor decodes straight into
                // them.
                std::unique_ptr<TFramePlanes> planes =
                    TFramePlanes::createAround(decoded.color.get(), decoded.alpha.get());
                std::unique_ptr<TImageFileAccessorIco> icon = iconAccessor(FProject);
                TPlaneTypeSet types{kColor};
                if (alphas != nullptr) types.include(kAlpha);
                if (!icon->readFromMemory(bytes, *planes, types).empty()) return readError();
                // Transparency and hot spot come from the icon of the first step; at i == 0 that
                // icon is always newly decoded, so this branch runs exactly once.
                if (i == 0) {
                    firstTransparent = icon->getTransparentColor();
                    firstHotX = icon->hotX;
                    firstHotY = icon->hotY;
                }
            }
            sendProgress(aniProgressSource(), int32_t(int64_t(i + 1) * 100 / count));
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding returns here, before any frame of the caller's
        // planes has changed.
        return getText("STRING_CONST.000D");
    }

    // Decoded whole: now the frames, delays and hot spot take it.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t target = FFirstFrame + 1 + i;
        const TIconFrames& decoded = icons[FSeq[size_t(i)]];
        // assign copies the decoded frame, so a shared icon lands in every frame that shows it.
        colors->getFrame(target)->assign(*decoded.color);
        if (alphas != nullptr) alphas->getFrame(target)->assign(*decoded.alpha);
        if (FProject != nullptr && target < kDelayCount) {
            // A step's own rate entry wins over the header's JifRate. 6 jiffies become 96 ms; 5000
            // jiffies (80000 ms) are held at 65535.
            const uint32_t jiffies = size_t(i) < FRates.size() ? FRates[size_t(i)] : Fanih.JifRate;
            FProject->delays[size_t(target)] = uint16_t(std::min<uint64_t>(uint64_t(jiffies) * kMsPerJiffy, 65535));
        }
    }
    if (FProject != nullptr && firstHotX >= 0) {
        FProject->getProjectSettings().setCursorHotSpotX(firstHotX);
        FProject->getProjectSettings().setCursorHotSpotY(firstHotY);
    }
    FTransparentColor = firstTransparent;
    return {};
}

std::string TAnimationFileAccessorAni::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                   TPlaneTypeSet /*planeTypes*/) {
    // Only 32 x 32 planes are written; any other size gets its own error text before anything is
    // encoded.
    if (framePlanes.getWidth() != kCursorSide || framePlanes.getHeight() != kCursorSide)
        return getText("STRING_CONST.0191");
    const TFrameContainer* colors = framePlanes.getPlane(kColor);
    const TFrameContainer* alphas = framePlanes.getPlane(kAlpha);
    if (colors == nullptr) return writeError();
    const int32_t first = FFirstFrame + 1;
    // Example: firstFrame 0, 10 frames to process and planes of 8 frames write frames 1 to 8, so
    // count is 8.
    const int32_t last = std::min(FFirstFrame + getFrameCountToProcess(framePlanes), colors->getFrameCount());
    if (first < 1 || last < first) return writeError();
    const int32_t count = last - first + 1;
    // More than 256 frames cannot each get an icon, so the write is refused rather than cut short.
    if (count > kMaxIcons) return getText("STRING_CONST.ani.error.tooManyFrames");
    TFileProgressScope progress(aniProgressSource());
    const TDelays delays = getDelays();
    const int32_t hotX = FProject != nullptr ? FProject->getProjectSettings().getCursorHotSpotX() : -1;
    const int32_t hotY = FProject != nullptr ? FProject->getProjectSettings().getCursorHotSpotY() : -1;

    std::vector<uint8_t> out;
    try {
        // Every icon first: their lengths make the list's.
        std::vector<std::vector<uint8_t>> icons(static_cast<size_t>(count));
        for (int32_t f = first; f <= last; ++f) {
            std::unique_ptr<TImageFileAccessorIco> icon = iconAccessor(FProject);
            // Every icon carries the same hot spot, the project's own.
            icon->hotX = hotX;
            icon->hotY = hotY;
            TFrame* alpha = alphas != nullptr ? alphas->getFrame(f) : nullptr;
            // The accessor's transparent colour is passed on only for frames that have no alpha
            // frame.
            if (alpha == nullptr) icon->setTransparentColor(FTransparentColor);
            std::unique_ptr<TFramePlanes> planes = TFramePlanes::createAround(colors->getFrame(f), alpha);
            // An encoding error stops the write with that icon's error text; no file has been
            // touched yet.
            const std::string error = icon->encodeToMemory(*planes, icons[size_t(f - first)]);
            if (!error.empty()) return error;
            sendProgress(aniProgressSource(), int32_t(int64_t(f - first + 1) * 100 / count));
        }
        // 4 bytes for the fram type, then for each icon an 8-byte chunk header, its data and a pad
        // byte when the size is odd: icons of 766 and 2238 bytes give 4 + 774 + 2246 = 3024.
        int64_t listSize = 4;
        for (const auto& icon : icons)
            listSize += 8 + int64_t(icon.size()) + int64_t(icon.size() & 1);

        appendId(out, "RIFF");
        // A placeholder for the RIFF length, patched once the whole buffer exists.
        append32(out, 0);
        appendId(out, "ACON");
        appendId(out, "anih");
        append32(out, kHeaderSize);
        // The nine header words in TAniHeader order. count serves as both the frame and the step
        // count: no seq chunk is written, so the steps follow the icons in order.
        const uint32_t header[] = {kHeaderSize,
                                   uint32_t(count),
                                   uint32_t(count),
                                   uint32_t(std::max(hotX, 0)),
                                   uint32_t(std::max(hotY, 0)),
                                   0,
                                   0,
                                   1,
                                   1};
        for (uint32_t value : header)
            append32(out, value);
        appendId(out, "rate");
        append32(out, uint32_t(count) * 4);
        for (int32_t f = first; f <= last; ++f) {
            // Delays are in ms; 0, or a frame beyond the table, is taken as 20 ms. The division
            // truncates: 100 ms becomes 6 jiffies and 20 ms becomes 1.
            uint32_t delay = f < kDelayCount ? delays[size_t(f)] : 0;
            if (delay == 0) delay = 20;
            append32(out, delay / kMsPerJiffy);
        }
        appendId(out, "LIST");
        append32(out, uint32_t(listSize));
        appendId(out, "fram");
        for (const auto& icon : icons) {
            appendId(out, "icon");
            append32(out, uint32_t(icon.size()));
            out.insert(out.end(), icon.begin(), icon.end());
            if (icon.size() & 1) out.push_back(0);
        }
        // The RIFF length counts everything after the first 8 bytes: a 3100-byte buffer gets 3092.
        putLe32(out, 4, uint32_t(out.size() - 8));
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000D");
    }
    std::string reason;
    // The file is written only once the whole buffer exists, so any earlier failure leaves the
    // target untouched; the reason writeFileSafely gives is appended.
    if (!writeFileSafely(fileName, out, reason)) return writeError() + " [" + fileName + "] (" + reason + ")";
    return {};
}

} // namespace qv

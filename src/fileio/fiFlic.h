#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Fileio.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;
class TFrameContainer;

// Writes the frames of one plane as a standard FLC file (magic 0xAF12, 8 bits,
// aspect 1:1). The first frame is stored whole (a full colour chunk and a
// BYTE_RUN chunk), each later frame as the colour entries and rows that
// changed against the frame before it (a colour chunk and a DELTA_FLC chunk),
// and a ring frame leads from the last frame back to the first. Every frame
// header carries that frame's own delay in milliseconds.
//
// One TFLIC serves one save. Frames are built in memory a chunk at a time and
// every write to the file is checked: a short write fails the save.
class TFLIC {
public:
    // FLC header values.
    static constexpr uint16_t kFliMagic = 0xAF11;
    static constexpr uint16_t kFlcMagic = 0xAF12;
    static constexpr uint16_t kFrameChunkType = 0xF1FA;
    static constexpr int32_t kHeaderSize = 128;
    static constexpr int32_t kFrameHeaderSize = 16;
    static constexpr int32_t kChunkHeaderSize = 6;
    // Frames beyond this are not counted in a header.
    static constexpr int32_t kMaxFrames = 9999;

    // Sub-chunk types.
    static constexpr uint16_t kColor256 = 4;
    static constexpr uint16_t kDeltaFlc = 7;
    static constexpr uint16_t kColor64 = 11;
    static constexpr uint16_t kDeltaFli = 12;
    static constexpr uint16_t kBlack = 13;
    static constexpr uint16_t kByteRun = 15;
    static constexpr uint16_t kFliCopy = 16;

    TFLIC();
    ~TFLIC();
    TFLIC(const TFLIC&) = delete;
    TFLIC& operator=(const TFLIC&) = delete;

    // Writes frames StartFrame..EndFrame of the container, the area between
    // the inclusive corners (x1, y1) and (x2, y2) of each, to the file name;
    // Delays is indexed by frame number. A StartFrame of 0 means 1. Answers
    // an error text, empty on success; a failed save may leave a partial
    // file. Frames or an area outside the container raise
    // std::invalid_argument.
    std::string SaveFrames(const std::string& name, const TFrameContainer& frameContainer,
                           const TDelays& Delays, int32_t StartFrame, int32_t EndFrame, int32_t x1,
                           int32_t y1, int32_t x2, int32_t y2);
    // Reads the file header: the frame count (at most kMaxFrames), the low
    // word of the speed field and the size. An error text, empty on success.
    std::string getInfo(const std::string& name, uint16_t& NumFrames, uint16_t& delay, uint16_t& width,
                        uint16_t& height);

    // Not used by the writer; kept for callers that exchange a palette.
    const TRGBTable8& getRGBTable() const { return FRGBTable; }

private:
    TRGBTable8 FRGBTable{};
    TFile ZFile;
    uint16_t FNumFrames = 0;
    uint16_t FWidth = 0;
    uint16_t FHeight = 0;
    // 1 for FLC, 0 for FLI; set by getInfo.
    int32_t FSubtype = 0;
    // The frame chunk being built.
    std::vector<uint8_t> FChunk;
    // The rows compared, each followed by zero bytes.
    std::vector<uint8_t> FBuffera;
    std::vector<uint8_t> FBufferb;
    int64_t FPosition = 0;
    // Why the last write failed, in words.
    std::string FWriteFailure;

    bool writeBytes(const void* data, int64_t count);
    void put8(uint32_t value) { FChunk.push_back(static_cast<uint8_t>(value)); }
    void put16(uint32_t value);
    void patch16(std::size_t offset, uint32_t value);
    void patch32(std::size_t offset, uint32_t value);
    // Appends a colour chunk with the entries of frame that differ from
    // previous; answers whether one was made.
    bool appendColorChunk(const TRGBTable8& previous, const TFrame& frame);
    void appendFullColorChunk(const TFrame& frame);
    void appendByteRunChunk(const TFrame& frame, int32_t x1, int32_t y1);
    void appendByteRunRow(const uint8_t* row, int32_t width);
    enum class TDeltaResult { drUnchanged, drWritten, drNotEncodable };
    // Appends a DELTA_FLC chunk from previous to current when a pixel of the
    // area changed. A row of odd width whose changes no set of whole words
    // inside the row covers makes no chunk (drNotEncodable).
    TDeltaResult appendDeltaChunk(const TFrame& previous, const TFrame& current, int32_t x1, int32_t y1);
    // One row record; false when the row cannot be covered exactly.
    bool appendDeltaRow(const uint8_t* previousRow, const uint8_t* currentRow);
    // Packets for the changed words at base, base + 2, ... below base + count
    // of the compared rows, the first skip counted from position H; answers
    // where the last packet ends.
    int32_t appendDeltaWords(int32_t base, int32_t count, int32_t H, uint32_t& packets);
    void appendRowSkip(int32_t rows);
};

} // namespace qv

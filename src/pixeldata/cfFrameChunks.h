#pragma once

#include <string>

namespace qv {

class TChunkFileCreator;
class TChunkFileReader;
class TFrame;

// A frame as chunks: chunk `chunkName` holds the run-length packing of the
// frame's whole pixel block (its 8 spare bytes included), then chunk "RGB8"
// holds the 1,024-byte colour table (red, green, blue, unused byte per entry).
// Both answer an error text, empty on success.
std::string writeFrameChunks(TChunkFileCreator& chunkFile, const std::string& chunkName, const TFrame& frame);

// Called when the reader stands after the name of the pixel chunk. The frame
// already has its final size. The colour table is read only from an "RGB8"
// chunk of length 1,032 that follows.
std::string readFrameChunks(TChunkFileReader& chunkFileReader, TFrame& frame);

} // namespace qv

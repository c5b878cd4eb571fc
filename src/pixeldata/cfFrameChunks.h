#pragma once

#include <string>

namespace qv {

class TChunkFileCreator;
class TChunkFileReader;
class TFrame;
class TMemory;

// A frame as chunks: chunk `chunkName` holds the run-length packing of the
// frame's whole pixel block (its 8 spare bytes included), then chunk "RGB8"
// holds the 1,024-byte colour table (red, green, blue, unused byte per entry).
// Both answer an error text, empty on success.
std::string writeFrameChunks(TChunkFileCreator& chunkFile, const std::string& chunkName, const TFrame& frame);

// Called when the reader stands after the name of the pixel chunk. The frame
// already has its final size. The colour table is read only from an "RGB8"
// chunk of length 1,032 that follows.
std::string readFrameChunks(TChunkFileReader& chunkFileReader, TFrame& frame);

// A tile map as one chunk: the run-length packing of the map's whole cell
// block (four bytes per cell: tile index, mirrorX byte, mirrorY byte, then
// the block's 8 spare bytes). An error text, empty on success.
std::string writeTileMapChunk(TChunkFileCreator& chunkFile, const std::string& chunkName,
                              const TMemory& tileMapCells);

// Called when the reader stands after the chunk's name; the block already
// has the map's final size. The cells are unpacked into a buffer of their
// own, each mirror byte made 0 or 1, and copied into the block only when
// the chunk gave every cell: a damaged chunk leaves the map unchanged.
std::string readTileMapChunk(TChunkFileReader& chunkFileReader, TMemory& tileMapCells);

} // namespace qv

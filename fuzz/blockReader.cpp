// Feeds arbitrary bytes to the block-file reader as a file of blocks, reading
// in pieces of varying size, skipping and seeking back, until it fails.
#include "core/suCompressedFileReader.h"
#include "platform/apStreams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the block size, the rest is the file.
    const int32_t blockSize = 1 + (data[0] | data[1] << 8);
    qv::TMemoryStream stream;
    stream.write(data + 2, static_cast<int64_t>(size - 2));
    qv::TCompressedFileReader reader(blockSize);
    reader.attachStream(&stream, true);
    std::vector<uint8_t> piece(70000);
    int64_t want = 1;
    for (int round = 0; round < 64; ++round) {
        const bool ok = round % 5 == 4 ? reader.skip(want) : reader.read(piece.data(), want);
        if (!ok) {
            if (reader.getLatestErrorMessage().empty()) __builtin_trap();
            break;
        }
        want = want * 7 % 69997 + 1;
    }
    if (reader.seek(0)) reader.read(piece.data(), 1000);
    return 0;
}

// Feeds arbitrary bytes to the stencil file reader as a file: a refused file
// must say why and leave the table as it was; a read one must be 256 bytes
// long, and its table must say protected exactly for the non-zero bytes.
#include "colourui/apStencilFileAccessor.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_stencil_XXXXXX", data, size);
    if (written == nullptr) return 0;
    qv::TBoolArray8 table{};
    table[7] = true;
    const qv::TBoolArray8 before = table;
    std::string error;
    qv::TStencilFileAccessor().load(table, *written, error);
    if (error.empty()) {
        if (size != size_t(qv::TStencilFileAccessor::kFileSize)) __builtin_trap();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] != (data[i] != 0)) __builtin_trap();
    } else if (table != before) {
        __builtin_trap();
    }
    return 0;
}

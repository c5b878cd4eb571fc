#include "core/apProcessMemory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

void configureProcessMemory() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        // Blocks up to 32 MB (the allocator's largest threshold; a 4096 x
        // 4096 frame is 16 MB) come from the heap rather than from a mapping
        // of their own, and up to 256 MB of freed heap stay for reuse.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    });
}

} // namespace qv

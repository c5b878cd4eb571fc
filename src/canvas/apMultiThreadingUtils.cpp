#include "canvas/apMultiThreadingUtils.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

namespace qv {

int32_t TMultiThreadingUtils::getNumCpuCores() {
    static const int32_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return std::clamp<int32_t>(n == 0 ? 1 : static_cast<int32_t>(std::min(n, 64u)), 1, 16);
    }();
    return count;
}

void TMultiThreadingUtils::runBands(size_t count, const std::function<void(size_t)>& band) {
#if defined(QV_THREAD_SANITIZER)
    // The thread sanitizer cannot see the hand-over inside the thread pool's
    // uninstrumented library and would report the task objects themselves;
    // its builds run the same bands on threads of their own.
    std::vector<std::exception_ptr> errors(count);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < count; ++k)
        threads.emplace_back([&, k] {
            try {
                band(k);
            } catch (...) {
                errors[k] = std::current_exception();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
#else
    // Isolated: while this thread waits for its bands it runs only those,
    // never an unrelated task of the pool. Bands may be started from inside
    // another band (a floating selection mapped while the layer renderer
    // draws in bands) with a lock held; a waiting thread that picked up a
    // sibling band of the outer run would take that lock a second time.
    oneapi::tbb::this_task_arena::isolate([&] {
        oneapi::tbb::task_group group;
        for (size_t k = 0; k < count; ++k)
            group.run([&band, k] { band(k); });
        group.wait();
    });
#endif
}

} // namespace qv

#pragma once

// Makes writes beyond a file size fail, as on a full disk, while it lives.

#include <sys/resource.h>

#include <csignal>

namespace qvtest {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FPrevious);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = FPrevious;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    struct rlimit FPrevious {};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace qvtest

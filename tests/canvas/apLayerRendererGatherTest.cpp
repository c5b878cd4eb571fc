#include "canvas/apLayerRenderer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Pages of readable memory followed by one that cannot be touched: a row
// placed to end right before it shows every read past its end.
class TGuardedBytes {
public:
    explicit TGuardedBytes(size_t size) {
        FPage = size_t(sysconf(_SC_PAGESIZE));
        FReadable = (size + FPage - 1) / FPage * FPage;
        void* block =
            mmap(nullptr, FReadable + FPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return;
        FBlock = static_cast<uint8_t*>(block);
        if (mprotect(FBlock + FReadable, FPage, PROT_NONE) != 0) {
            munmap(FBlock, FReadable + FPage);
            FBlock = nullptr;
        }
    }
    ~TGuardedBytes() {
        if (FBlock != nullptr) munmap(FBlock, FReadable + FPage);
    }
    TGuardedBytes(const TGuardedBytes&) = delete;
    TGuardedBytes& operator=(const TGuardedBytes&) = delete;
    bool valid() const { return FBlock != nullptr; }
    // size bytes that end where the guard page begins.
    uint8_t* endingAtGuard(size_t size) { return FBlock + FReadable - size; }

private:
    uint8_t* FBlock = nullptr;
    size_t FPage = 0;
    size_t FReadable = 0;
};

// The vector gather and the plain loop against every step-th byte picked
// here, for steps 1 .. 12 and counts around the vector width, with the
// last byte sampled right before an unreadable page.
TEST(TLayerRendererSampledBytes, everyStepAndCountGathersTheSampledBytesAndReadsNoFurther) {
    TGuardedBytes memory(size_t(12) * 700 + 64);
    ASSERT_TRUE(memory.valid());
    std::mt19937 random(4545);
    for (bool vector : {true, false}) {
        qv::TLayerRenderer::setVectorGather(vector);
        for (int32_t step = 1; step <= 12; ++step)
            for (int32_t count : {1, 2, 63, 64, 65, 127, 128, 129, 191, 640, 699}) {
                const size_t rowBytes = size_t(count - 1) * size_t(step) + 1;
                uint8_t* row = memory.endingAtGuard(rowBytes);
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = uint8_t(random());
                std::vector<uint8_t> want(size_t(count) + 64, 0xA5), got(size_t(count) + 64, 0xA5);
                for (int32_t k = 0; k < count; ++k)
                    want[size_t(k)] = row[size_t(k) * size_t(step)];
                qv::TLayerRenderer::gatherSampledBytes(row, step, count, got.data());
                ASSERT_EQ(got, want) << "step " << step << ", count " << count << ", vector " << vector;
            }
    }
    qv::TLayerRenderer::setVectorGather(true);
}

} // namespace

/*
 * Draws a rectangle of one 32-bit surface into a rectangle of another by separable filtering, and
 * supplies the in-memory back end a surface uses by default. draw clips destRect to the
 * destination and sourceRect to the source, then builds one tap table per axis with buildWeights.
 * Each table holds source indices already clamped to the readable area and weights that sum to 1.
 * Nearest neighbour becomes a direct pixel copy. Every other kernel filters each source row
 * horizontally into floats, then sums those rows vertically, using a ring of filtered rows when
 * enlarging or running sums per destination row when shrinking.
 */
#include "pixeldata/apResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

namespace qv {

namespace {

// Pixels in memory of the surface's own.
class TOwnSurfaceBackend final : public TSurface32Backend {
public:
    // A negative size empties the storage and reports failure, so the surface never keeps
    // dimensions that do not match its memory.
    bool initializeSurface(int32_t newWidth, int32_t newHeight, bool clearBuffer) override {
        if (newWidth < 0 || newHeight < 0) {
            clearAll();
            return false;
        }
        const size_t count = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
        try {
            // With clearBuffer false and an unchanged pixel count the old pixels are kept as they
            // are, only reinterpreted under the new width and height.
            if (clearBuffer || count != FPixels.size()) {
                FPixels.assign(count, TPixelARGB());
            }
        } catch (const std::bad_alloc&) {
            clearAll();
            return false;
        }
        FWidth = newWidth;
        FHeight = newHeight;
        return true;
    }
    int32_t getWidth() const override { return FWidth; }
    int32_t getHeight() const override { return FHeight; }
    TPixelARGB* getBits() const override {
        // An empty vector gives null rather than its data pointer, so a 0 x 0 surface is seen as
        // having no pixels and draw returns early.
        return FPixels.empty() ? nullptr : const_cast<TPixelARGB*>(FPixels.data());
    }

private:
    void clearAll() {
        // Swapping with an empty vector releases the memory itself, which clear() would not do.
        std::vector<TPixelARGB>().swap(FPixels);
        FWidth = FHeight = 0;
    }
    std::vector<TPixelARGB> FPixels;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// The source pixels that add to each destination pixel along one axis.
struct TAxisWeights {
    // Taps of destination position k are index[first[k]] .. index[first[k + 1] - 1]; the last
    // element of first closes the final range.
    std::vector<int32_t> first; // per destination position, its range in index/weight (size n + 1)
    std::vector<int32_t> index; // source position, already limited to the readable range
    std::vector<float> weight;
    int32_t maxTaps = 0;
};

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Weights for destination positions visibleFrom .. visibleFrom + visibleCount - 1
// of the destination run (destStart, destSize) drawn from the source run
// (sourceStart, sourceSize), reading only readLo .. readHi.
TAxisWeights buildWeights(TResampleKernel kernel, int32_t destStart, int32_t destSize, int32_t visibleFrom,
                          int32_t visibleCount, int32_t sourceStart, int32_t sourceSize, int32_t readLo,
                          int32_t readHi) {
    TAxisWeights result;
    result.first.reserve(static_cast<size_t>(visibleCount) + 1);
    // Example: 8 source pixels into 4 gives ratio 2 and factor 0.5, so the linear kernel's support
    // widens from 1 to 2 source pixels.
    const double ratio = double(sourceSize) / double(destSize); // source pixels per destination pixel
    const double factor = std::min(1.0, 1.0 / ratio);           // kernel squeeze when shrinking
    const double support = TResampler::kernelRadius(kernel) / factor;
    auto limited = [&](double position) {
        return static_cast<int32_t>(std::clamp(position, double(readLo), double(readHi)));
    };
    for (int32_t k = 0; k < visibleCount; ++k) {
        result.first.push_back(static_cast<int32_t>(result.index.size()));
        // t is the centre of the destination pixel measured from the start of the destination run,
        // which may begin outside the visible part.
        const double t = double(int64_t(visibleFrom) + k - destStart) + 0.5;
        const size_t begin = result.index.size();
        if (kernel == TResampleKernel::rkNearest) {
            result.index.push_back(limited(std::floor(sourceStart + t * ratio)));
            result.weight.push_back(1.0f);
        } else {
            // center is in source index space, where pixel i has its centre at i. Example: 2
            // source pixels into 4 with the linear kernel gives center -0.25 for k = 0. Taps at -1
            // and 0 then weigh 0.25 and 0.75, and -1 is clamped to 0, which repeats the edge
            // pixel.
            const double center = sourceStart + t * ratio - 0.5;
            const double lo = std::ceil(center - support);
            const double hi = std::floor(center + support);
            double sum = 0.0;
            std::vector<double> raw;
            for (double i = lo; i <= hi; i += 1.0) {
                const double w = TResampler::kernelValue(kernel, (i - center) * factor);
                // Zero weights add nothing, so they are dropped to keep the tap lists and maxTaps
                // short.
                if (w == 0.0) continue;
                result.index.push_back(limited(i));
                raw.push_back(w);
                sum += w;
            }
            // When the weights cancel out there is nothing to normalise by, so the position falls
            // back to one tap at the nearest source pixel. Only index needs trimming here, because
            // weights sit in raw until this point.
            if (std::fabs(sum) < 1e-12) {
                result.index.resize(begin);
                result.index.push_back(limited(std::floor(center + 0.5)));
                result.weight.push_back(1.0f);
            } else {
                // Dividing by the sum makes the weights add up to 1, so an area of one flat colour
                // keeps that colour.
                for (double w : raw)
                    result.weight.push_back(static_cast<float>(w / sum));
            }
        }
        result.maxTaps = std::max(result.maxTaps, static_cast<int32_t>(result.index.size() - begin));
    }
    result.first.push_back(static_cast<int32_t>(result.index.size()));
    return result;
}

uint32_t toChannel(float value) {
    // Cubic and Lanczos have negative lobes, so filtered values can fall outside 0..255. They are
    // rounded and then clamped.
    return static_cast<uint32_t>(std::clamp(std::floor(value + 0.5f), 0.0f, 255.0f));
}

} // namespace

TSurface32::TSurface32() : FOwnBackend(std::make_unique<TOwnSurfaceBackend>()), FBackend(FOwnBackend.get()) {}

TSurface32::~TSurface32() = default;

void TSurface32::setBackend(TSurface32Backend* backend) {
    if (backend != nullptr) {
        FBackend = backend;
    } else {
        // Falling back gives a fresh, empty back end of the surface's own, not the pixels it held
        // before.
        FOwnBackend = std::make_unique<TOwnSurfaceBackend>();
        FBackend = FOwnBackend.get();
    }
}

bool TSurface32::setSize(int32_t width, int32_t height) {
    // An unchanged size returns at once without clearing. Otherwise the back end's resulting size
    // is checked against the request as well as its result.
    if (width == getWidth() && height == getHeight()) return true;
    return FBackend->initializeSurface(width, height, true) && width == getWidth() && height == getHeight();
}

TPixelARGB* TSurface32::getScanline(int32_t y) const {
    // The multiplication is done in intptr_t so that large surfaces do not overflow 32-bit int.
    return getBits() + static_cast<intptr_t>(y) * getWidth();
}

double TResampler::kernelRadius(TResampleKernel kernel) {
    switch (kernel) {
    case TResampleKernel::rkNearest:
        return 0.5;
    case TResampleKernel::rkLinear:
        return 1.0;
    case TResampleKernel::rkCubic:
        return 2.0;
    case TResampleKernel::rkLanczos:
        return 3.0;
    }
    // Reached only for a value outside the enumeration.
    return 1.0;
}

double TResampler::kernelValue(TResampleKernel kernel, double x) {
    const double t = std::fabs(x);
    switch (kernel) {
    case TResampleKernel::rkNearest:
        return t < 0.5 ? 1.0 : 0.0;
    case TResampleKernel::rkLinear:
        return t < 1.0 ? 1.0 - t : 0.0;
    case TResampleKernel::rkCubic: {
        // Catmull-Rom: a = -0.5.
        constexpr double a = -0.5;
        // Catmull-Rom is 1 at t = 0 and 0 at t = 1 and t = 2, so it passes through the source
        // samples.
        if (t < 1.0) return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
        if (t < 2.0) return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
        return 0.0;
    }
    case TResampleKernel::rkLanczos:
        return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
    }
    return 0.0;
}

void TResampler::draw(TSurface32& dest, const TRectangle& destRect, const TSurface32& source,
                      const TRectangle& sourceRect, TResampleKernel kernel) {
    if (destRect.isEmpty() || sourceRect.isEmpty()) return;
    // visible and readable are the parts of each rectangle that lie inside their surfaces, and
    // only these are written or read.
    const TRectangle visible = dest.getBoundsRect().getOverlay(destRect);
    const TRectangle readable = source.getBoundsRect().getOverlay(sourceRect);
    if (visible.isEmpty() || readable.isEmpty() || dest.getBits() == nullptr || source.getBits() == nullptr)
        return;

    // Drawing a surface into itself reads from a copy.
    const TSurface32* from = &source;
    TSurface32 copy;
    if (source.getBits() == dest.getBits()) {
        if (!copy.setSize(source.getWidth(), source.getHeight())) return;
        // The copy is byte for byte, four bytes per pixel, with no padding between rows.
        std::memcpy(copy.getBits(), source.getBits(),
                    static_cast<size_t>(source.getWidth()) * static_cast<size_t>(source.getHeight()) * 4);
        from = &copy;
    }

    // Weights exist only for visible destination columns, so horizontal.first[i] belongs to the
    // i-th column from visible.left.
    const TAxisWeights horizontal =
        buildWeights(kernel, destRect.left, destRect.width, visible.left, visible.width, sourceRect.left,
                     sourceRect.width, readable.left, readable.left + readable.width - 1);
    const TAxisWeights vertical =
        buildWeights(kernel, destRect.top, destRect.height, visible.top, visible.height, sourceRect.top,
                     sourceRect.height, readable.top, readable.top + readable.height - 1);

    // Nearest neighbour has one tap per axis: a plain pixel copy.
    if (kernel == TResampleKernel::rkNearest) {
        for (int32_t k = 0; k < visible.height; ++k) {
            const TPixelARGB* in = from->getScanline(vertical.index[vertical.first[k]]);
            TPixelARGB* out = dest.getScanline(visible.top + k) + visible.left;
            for (int32_t i = 0; i < visible.width; ++i)
                out[i] = in[horizontal.index[horizontal.first[i]]];
        }
        return;
    }

    const size_t rowFloats = static_cast<size_t>(visible.width) * 4;
    // Filters one source row horizontally into visible.width groups of four floats in the order a,
    // r, g, b, left unrounded for the vertical pass.
    auto filterRow = [&](int32_t sourceRow, float* row) {
        const TPixelARGB* in = from->getScanline(sourceRow);
        for (int32_t k = 0; k < visible.width; ++k) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int32_t n = horizontal.first[k]; n < horizontal.first[k + 1]; ++n) {
                const uint32_t p = in[horizontal.index[n]].value;
                const float w = horizontal.weight[n];
                a += w * float(p >> 24);
                r += w * float(p >> 16 & 0xFF);
                g += w * float(p >> 8 & 0xFF);
                b += w * float(p & 0xFF);
            }
            float* out = row + static_cast<size_t>(k) * 4;
            out[0] = a;
            out[1] = r;
            out[2] = g;
            out[3] = b;
        }
    };
    auto writeRow = [&](int32_t k, const float* sum) {
        TPixelARGB* out = dest.getScanline(visible.top + k) + visible.left;
        for (int32_t i = 0; i < visible.width; ++i) {
            const float* s = sum + static_cast<size_t>(i) * 4;
            out[i].value =
                toChannel(s[0]) << 24 | toChannel(s[1]) << 16 | toChannel(s[2]) << 8 | toChannel(s[3]);
        }
    };
    // The source rows of destination row k run from windowStart(k) to
    // windowEnd(k); both only grow with k.
    auto windowStart = [&](int32_t k) { return vertical.index[vertical.first[k]]; };
    auto windowEnd = [&](int32_t k) { return vertical.index[vertical.first[k + 1] - 1]; };

    // Two ways with the same sums in the same order. Growing (few taps a
    // row): a ring of the horizontally filtered source rows of one window.
    // Shrinking (many taps a row): each filtered source row is added into the
    // destination rows whose windows hold it, so that only those rows are
    // kept, never a window of source rows as tall as the shrink factor.
    const int32_t ringSize = vertical.maxTaps + 1;
    // maxOpen counts the most destination rows whose source windows can overlap one source row,
    // which is the number of sums the shrinking path must keep at once.
    int32_t maxOpen = 0;
    for (int32_t k = 0, oldest = 0; k < visible.height; ++k) {
        while (windowEnd(oldest) < windowStart(k))
            ++oldest;
        maxOpen = std::max(maxOpen, k - oldest + 1);
    }

    // The running-sum path is taken when it needs fewer stored rows than the ring of maxTaps + 1
    // filtered source rows.
    if (maxOpen + 1 < ringSize) {
        std::vector<float> row(rowFloats);
        std::vector<float> sums(static_cast<size_t>(maxOpen) * rowFloats);
        std::vector<int32_t> nextTap(static_cast<size_t>(maxOpen));
        // Slot k % maxOpen is free again by the time row k opens, because at most maxOpen rows are
        // open together.
        auto sumOf = [&](int32_t k) { return sums.data() + static_cast<size_t>(k % maxOpen) * rowFloats; };
        int32_t opened = 0, oldest = 0;
        for (int32_t sourceRow = windowStart(0); oldest < visible.height; ++sourceRow) {
            // A row opens as soon as the current source row reaches its window. nextTap then
            // tracks which of its taps comes next.
            while (opened < visible.height && windowStart(opened) <= sourceRow) {
                std::fill_n(sumOf(opened), rowFloats, 0.0f);
                nextTap[static_cast<size_t>(opened % maxOpen)] = vertical.first[opened];
                ++opened;
            }
            filterRow(sourceRow, row.data());
            for (int32_t k = oldest; k < opened; ++k) {
                int32_t& n = nextTap[static_cast<size_t>(k % maxOpen)];
                float* sum = sumOf(k);
                // This is a loop rather than a single test because clamped taps at an edge repeat
                // the same source row one after another, and all of them take this one filtered
                // row.
                for (; n < vertical.first[k + 1] && vertical.index[n] == sourceRow; ++n) {
                    const float w = vertical.weight[n];
                    for (size_t i = 0; i < rowFloats; ++i)
                        sum[i] += w * row[i];
                }
            }
            // Rows are written in order once every tap has been added; a later row never finishes
            // before an earlier one.
            while (oldest < opened &&
                   nextTap[static_cast<size_t>(oldest % maxOpen)] == vertical.first[oldest + 1]) {
                writeRow(oldest, sumOf(oldest));
                ++oldest;
            }
        }
        return;
    }

    // The ring of filtered source rows, kept while the vertical window moves
    // down (it never goes back up).
    std::vector<float> ring(static_cast<size_t>(ringSize) * rowFloats);
    // -1 marks a slot that holds no filtered row yet, since clamped source rows are never
    // negative.
    std::vector<int32_t> ringRow(static_cast<size_t>(ringSize), -1);
    auto filteredRow = [&](int32_t sourceRow) -> const float* {
        // A window spans at most maxTaps consecutive rows, so with maxTaps + 1 slots the rows of
        // one window never evict each other. A row shared with the next window is filtered only
        // once.
        const size_t slot = static_cast<size_t>(sourceRow % ringSize);
        float* row = ring.data() + slot * rowFloats;
        if (ringRow[slot] != sourceRow) {
            ringRow[slot] = sourceRow;
            filterRow(sourceRow, row);
        }
        return row;
    };

    std::vector<float> sum(rowFloats);
    for (int32_t k = 0; k < visible.height; ++k) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int32_t n = vertical.first[k]; n < vertical.first[k + 1]; ++n) {
            const float* row = filteredRow(vertical.index[n]);
            const float w = vertical.weight[n];
            for (size_t i = 0; i < rowFloats; ++i)
                sum[i] += w * row[i];
        }
        writeRow(k, sum.data());
    }
}

} // namespace qv

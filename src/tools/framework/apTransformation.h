#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pixeldata/apColorTable.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

class TFrame;
struct TTransformationMapperFrames;

// A stretch: the source column of a target pixel depends only on its column
// and the source row only on its row. A provider of this kind hands the
// nearest-neighbour mapper its two tables, so that no map of the whole
// target has to be built or read.
class ISeparableTransformationProvider {
public:
    virtual ~ISeparableTransformationProvider() = default;
    // The source column of every target column and the source row of every
    // target row (the values the map's entries hold), and a version that
    // changes whenever they do; false when there are none (the map counts).
    virtual bool getSeparableTransformation(const std::vector<float>*& columns,
                                            const std::vector<float>*& rows, uint64_t& version) = 0;
};

// A bend: target row i (column i when vertical) holds source row (column) i
// moved along by whole pixels. Its map (width x height) has, in row i, the
// entries of the columns j from max(0, starts[i]) up to before
// min(width, sourceLength + starts[i]) set to source column j - starts[i]
// and source row i; every other entry is unset. Vertical: the same with
// rows and columns exchanged.
struct TTransformationShifts {
    bool vertical = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sourceLength = 0;
    const std::vector<int64_t>* starts = nullptr;
};

// A provider of this kind hands the nearest-neighbour mapper its shifts, so
// that no map of the whole target has to be built or read.
class IShiftTransformationProvider {
public:
    virtual ~IShiftTransformationProvider() = default;
    // The shifts standing for the map (one start per target row, or per
    // target column when vertical) and a version that changes whenever they
    // do; false when there are none (the map counts).
    virtual bool getShiftTransformation(TTransformationShifts& shifts, uint64_t& version) = 0;
};

// The size of what a provider maps to: its tables' or shifts' (see above)
// or its map's.
// False when there is no transformation (no map or an empty one).
bool getTransformationTargetSize(ITransformationProvider& provider, int32_t& width, int32_t& height);

// The nearest-neighbour mapper reads a map eight entries a step where the
// processor can, and copies the runs of consecutive source pixels its plans
// hold 16 bytes a step; switched off, both go one entry at a time (the tests
// run both).
void setTransformationPlanVectorRows(bool enabled);
// The nearest-neighbour mapper writes large areas in bands of rows on the
// processor's cores (from a prepared plan or entry by entry). rowsPerBand 0 (the default) chooses by the area's size;
// a positive count splits every area into bands of that many rows, a
// negative one never splits (for the tests and the benchmarks).
void setTransformationPlanBandRows(int32_t rowsPerBand);

// Takes for every set map entry the source pixel nearest to its position
// (halves rounded away from zero, clamped into the source). Without a map the
// source is copied, shifted where the target starts left of or above the
// project.
//
// The mapper turns a map into row runs (copies, fills and index lists) once
// per version of the map and source size, and reuses them for every frame
// and every later call while the map stays as it is. A map is prepared at
// its second use (one used once is read entry by entry), or at its first
// with prepareAtFirstUse (for callers that map several frames).
class TNearestNeighbourTransformationMapper : public ITransformationMapper {
public:
    explicit TNearestNeighbourTransformationMapper(bool prepareAtFirstUse = false);
    ~TNearestNeighbourTransformationMapper() override;
    TNearestNeighbourTransformationMapper(const TNearestNeighbourTransformationMapper&) = delete;
    TNearestNeighbourTransformationMapper& operator=(const TNearestNeighbourTransformationMapper&) = delete;

    void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                   TFramePlanes& targetFrames, int32_t targetFrameIndex) override;
    // The same from frames at hand (the colour frame, the alpha frame or
    // null, and the transparent index), without a frame provider's copy of
    // the active frame.
    void transformFrames(ITransformationProvider& transformationProvider, TFrame* source, TFrame* sourceAlpha,
                         int32_t transparent, TFramePlanes& targetFrames, int32_t targetFrameIndex);

    struct TPlan;

private:
    void transformPrepared(ITransformationProvider& transformationProvider,
                           const TTransformationMapperFrames& frames);

    std::unique_ptr<TPlan> FPlan;
    bool FPrepareAtFirstUse;
};

// Blends the four source pixels around each position by their distance
// (weights in single precision) and takes the target palette's nearest
// colour other than the transparent one. A transparent neighbour is replaced
// by an opaque one beside it; alpha is blended as it is. Without a map the
// whole source is copied to the target's top-left.
class TBilinearTransformationMapper : public ITransformationMapper {
public:
    void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                   TFramePlanes& targetFrames, int32_t targetFrameIndex) override;

    struct TNearestSearch;
    TBilinearTransformationMapper();
    ~TBilinearTransformationMapper() override;
    TBilinearTransformationMapper(const TBilinearTransformationMapper&) = delete;
    TBilinearTransformationMapper& operator=(const TBilinearTransformationMapper&) = delete;

private:
    static constexpr size_t kNearestCacheSize = 65536;
    TColorTable FTargetColorTable;
    // The nearest colours found, for the palette and transparent index the
    // search was made for: kept from run to run (frames, preview updates)
    // while those stay.
    std::unique_ptr<TNearestSearch> FSearch;
};

} // namespace qv

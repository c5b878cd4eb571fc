#pragma once

#include <cstdint>
#include <memory>

#include "core/apRectangle.h"

namespace qv {

class IFrameProvider;
class TFramePlanes;

// A number no earlier call returned (process-wide, thread-safe): the
// version of a transformation's contents.
uint64_t newTransformationContentVersion();

// One entry of a transformation map: the fractional source column and row a
// target pixel takes its colour from. An entry whose x is not a number is
// unset (the pixel stays transparent); only x is tested.
struct TTransFormationMapEntry {
    float x;
    float y;
    bool isSet() const { return x == x; }
};
static_assert(sizeof(TTransFormationMapEntry) == 8, "map entries are 8 bytes");

// Per target pixel the source position, row by row from the top: the entry
// of column c in row r sits at index r * width + c.
class TTransFormationMap {
public:
    // The largest map built: the largest object the transformation handles
    // allow (200,000,000 pixels). Larger requests are refused.
    static constexpr int64_t kDefaultMaxEntries = 200000000;

    TTransFormationMap() = default;
    TTransFormationMap(const TTransFormationMap&) = delete;
    TTransFormationMap& operator=(const TTransFormationMap&) = delete;

    // The current size keeps the contents. Another size replaces the block by
    // a new zero-filled one (to be filled by a processor). False, with the
    // map and its contents unchanged, for a negative size, a size above the
    // entry limit or when the memory cannot be had.
    bool setSize(int32_t width, int32_t height);
    bool isEmpty() const { return FWidth <= 0 || FHeight <= 0; }
    // Frees the block; the map becomes 0 x 0.
    void reset();
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    // Writers take this pointer afresh for every fill: handing it out counts
    // as a change of the contents (see getContentVersion).
    TTransFormationMapEntry* getEntries() {
        FContentVersion = newTransformationContentVersion();
        return FMap.get();
    }
    const TTransFormationMapEntry* getEntries() const { return FMap.get(); }
    // Every byte of every entry becomes 0xFF: all entries unset.
    void fillUnset();
    // Process-wide unique, renewed by every change of size or contents (and
    // by every writable access to the entries): a mapper that prepared
    // itself for one version of a map reuses that work while it stays.
    uint64_t getContentVersion() const { return FContentVersion; }

    // The entry limit of setSize, process-wide; tests lower it to see a
    // refused allocation.
    static int64_t getMaxEntries();
    static void setMaxEntries(int64_t value);

private:
    std::unique_ptr<TTransFormationMapEntry[]> FMap;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    uint64_t FContentVersion = newTransformationContentVersion();
};

// A transformation of pixels (scaling, rotation, skewing, bending, ...) as
// the transformation tools set it up: the map from target pixels to source
// positions and where the target lies in the project.
class ITransformationProvider {
public:
    virtual ~ITransformationProvider() = default;
    // The map, or null; an empty map means no transformation (the source is
    // taken as it is).
    virtual TTransFormationMap* getTransFormationMap() = 0;
    // Top-left of the target area in project coordinates.
    virtual TPoint getTargetPosition() = 0;
    // The project rectangle the produced target is limited to; empty when
    // unlimited.
    virtual TRectangle getTargetLimit() = 0;
    // The project area the transformed pixels cover.
    virtual TRectangle getEffectiveTargetArea() = 0;
    // Recomputes the map when needed; true when the target changed.
    virtual bool update(const TRectangle& targetLimit, bool force) = 0;
    // Changes whenever the transformation changes; with ignoreShiftOnly it
    // stays when the transformation is only moved.
    virtual uint32_t getHash(bool ignoreShiftOnly) = 0;
};

// Writes the transformed image of a provider's active frame into frame
// targetFrameIndex of the target planes (colour, and alpha when both sides
// have it).
class ITransformationMapper {
public:
    virtual ~ITransformationMapper() = default;
    virtual void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                           TFramePlanes& targetFrames, int32_t targetFrameIndex) = 0;
};

} // namespace qv

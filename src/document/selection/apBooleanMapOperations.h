#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "core/apBooleanMap.h"

namespace qv {

// The class of a pixel by its 3 x 3 neighbourhood (pixels outside the mask
// count as unset).
enum class TDotType {
    dtOutside,          // unset, no set neighbour
    dtOutsideBorder,    // unset, a set pixel left, right, above or below
    dtOutsideSatellite, // unset, set pixels only diagonally
    dtInsideBorder,     // set, an unset pixel left, right, above or below
    dtInside,           // set, all eight neighbours set
    dtInsideSatellite   // set, unset pixels only diagonally
};

enum class TShapeType { stSquare, stCircle };

class TDotTypeSet {
public:
    TDotTypeSet() = default;
    TDotTypeSet(std::initializer_list<TDotType> types) {
        for (TDotType type : types)
            FBits |= bit(type);
    }
    bool contains(TDotType type) const { return (FBits & bit(type)) != 0; }
    friend bool operator==(const TDotTypeSet&, const TDotTypeSet&) = default;

private:
    static uint8_t bit(TDotType type) { return static_cast<uint8_t>(1u << static_cast<unsigned>(type)); }
    uint8_t FBits = 0;
};

// What a neighbourhood scan does: prepare the result, act at each scanned
// pixel, finish the result.
class TOperation {
public:
    virtual ~TOperation() = default;
    virtual void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) = 0;
    virtual void process(const TBooleanMap& inMap, TBooleanMap& outMap, int32_t x, int32_t y,
                         TDotType dotType) = 0;
    virtual void finalize(const TBooleanMap& inMap, TBooleanMap& outMap) = 0;
    // Replaces a non-empty map with the scan's result in one pass over
    // whole rows; false (map untouched) when the operation has no such form.
    virtual bool processWhole(TBooleanMap& map);
};

// An operation that stamps a brush (a square or a round shape reaching
// size - 1 pixels beyond its centre) at every scanned pixel of certain classes.
class TShapeBasedOperation : public TOperation {
public:
    static constexpr int32_t kMinSize = 1;
    static constexpr int32_t kMaxSize = 256;

    // size is cut into kMinSize .. kMaxSize.
    TShapeBasedOperation(int32_t size, TShapeType shapeType);

    // Builds the brush.
    void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) override;
    // ORs the brush into the result, centred on (x, y), at the classes of FShapeDotTypes.
    void process(const TBooleanMap& inMap, TBooleanMap& outMap, int32_t x, int32_t y,
                 TDotType dotType) override;
    bool processWhole(TBooleanMap& map) override;
    const std::unique_ptr<TBooleanMap>& getShape() const { return FShape; }
    const TDotTypeSet& getShapeDotTypes() const { return FShapeDotTypes; }
    int32_t getSize() const { return FSize; }

protected:
    // How the stamped pixels S end up in the result with the input I.
    enum class TResult {
        rsAdd,        // I or S (the result starts as I)
        rsRemove,     // I and not S (starts inverted, inverted at the end)
        rsInsideOnly, // I and S (starts inverted, ANDed with I at the end)
        rsOutsideOnly // S and not I (starts as I, I taken off at the end)
    };
    // The classes for size 1 and for larger sizes, and what the result is.
    void setKind(TDotTypeSet forSizeOne, TDotTypeSet forLargerSizes, TResult result);
    void buildShape();

    int32_t FSize; // the brush's side: 2 * size - 1
    TShapeType FShapeType;
    std::unique_ptr<TBooleanMap> FShape; // the brush, built by prepare
    TDotTypeSet FShapeDotTypes;          // the classes at which it is stamped
    int32_t FReach;                      // size - 1
    TResult FResult = TResult::rsAdd;
};

// Grows the selection by the brush at unset pixels touching it.
class TOperationGrow : public TShapeBasedOperation {
public:
    TOperationGrow(int32_t size, TShapeType shapeType);
    void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) override;
    void finalize(const TBooleanMap& inMap, TBooleanMap& outMap) override;
};

// Removes a band of the brush's reach along the inside of the border.
class TOperationShrink : public TShapeBasedOperation {
public:
    TOperationShrink(int32_t size, TShapeType shapeType);
    void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) override;
    void finalize(const TBooleanMap& inMap, TBooleanMap& outMap) override;
};

// Keeps only the band that shrinking removes.
class TOperationInsideBorder : public TShapeBasedOperation {
public:
    TOperationInsideBorder(int32_t size, TShapeType shapeType);
    void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) override;
    void finalize(const TBooleanMap& inMap, TBooleanMap& outMap) override;
};

// Keeps only the band that growing adds.
class TOperationOutsideBorder : public TShapeBasedOperation {
public:
    TOperationOutsideBorder(int32_t size, TShapeType shapeType);
    void prepare(const TBooleanMap& inMap, TBooleanMap& outMap) override;
    void finalize(const TBooleanMap& inMap, TBooleanMap& outMap) override;
};

// The neighbourhood scan over a mask.
class TBooleanMapOperations {
public:
    // Replaces the map with the operation's result; nothing for no operation
    // or an empty mask. Uses the operation's whole-row form when it has one.
    void process(TBooleanMap& map, TOperation* operation);
    // The same by the plain scan: the enclosing rectangle of the set bits
    // grown by one pixel is visited pixel by pixel, calling the operation
    // with each pixel's class.
    void processByScan(TBooleanMap& map, TOperation* operation);
};

enum class TSelectionBorderModifcationMode { sbmmGrow, sbmmShrink, sbmmInsideBorder, sbmmOutsideBorder };

// The operation of a border modification mode.
std::unique_ptr<TShapeBasedOperation> createSelectionBorderOperation(TSelectionBorderModifcationMode mode,
                                                                     int32_t size, TShapeType shapeType);

} // namespace qv

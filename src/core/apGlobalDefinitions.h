#pragma once

#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the pixel and colour records assume little-endian bytes");

namespace qv {

// Shared enumerations. Their ordinals are stored in settings and files, so the
// order of the values is fixed.

// What the canvas shows behind the layer stack.
enum class TLayerBackgroundMode { lbmTransparencyPattern, lbmColor, lbmPaletteIndex };

// Which planes of a layer (indexed colour, alpha) an edit touches.
enum class TPlaneEditMode { pemColorAndAlpha, pemColorOnly, pemAlphaOnly };

// Paint mode of the drawing tools.
enum class TPaintMode {
    PMNone,
    PMPaint,
    PMPaintOverrideAlphaByTransparentColor,
    PMHalftone,
    PMFormula,
    PMErase,
    PMFullErase,
    PMBackgroundColor,
    PMBrighten,
    PMTranslucent,
    PMColorMixin,
    PMCycle,
    PMColorize,
    PMHue,
    PMSaturation,
    PMDifference,
    PMHighPass,
    PMLowPass,
    PMBlur,
    PMBlurAdditive,
    PMLightEdgesSE,
    PMLightEdgesNW,
    PMEmboss,
    PMEmboss2,
    PMGray,
    PMRub,
    PMSingleColor,
    PMInvert,
    PMShade,
    PMMultiShade,
    PMReplace,
    PMSmear,
    PMBlend,
    PMSelection
};

// Which frames or layers a command works on.
enum class TFrameLayerSelection { flsAll, flsSelected, flsVisible, flsCurrent, flsUndefined, flsPredefined };

// Palette choice when colours are reduced.
enum class TColorPaletteSelectionMode { cpsCurrent, cpsIndividualOptimized, cpsSingleOptimized };

// Pattern of the spray tool.
enum class TSprayType { stAirBrush, stDots };

// Dithering of the results of a user formula.
enum class TDitherType { dtNone, dtOrdered, dtRandom };

// Where the handle of a brush or object lies.
enum class TBrushHandleType { bhtTopLeft, bhtCenter, bhtBottomRight, bhtCustom, bhtTopRight, bhtBottomLeft };

// Rotation by quarter turns.
enum class TRotationMode { rm90, rm180, rm270 };

enum class TFlipMode { fmHorizontal, fmVertical };

// The button that drives a cursor action.
enum class TExtendedMouseButton { embNone, embLeft, embMiddle, embRight, embExtra1, embExtra2 };

// How the palette grid selects entries.
enum class TColorSelectionMode { csmSingle, csmFloating, csmRectangle };

// What dragging entries in the palette grid does.
enum class TColorTransportMode { ctmRemove, ctmCopy, ctmFloating, ctmSwap, ctmMove };

// What a cursor press means to a tool.
enum class TCursorDrawAction { cdaNone, cdaForeground, cdaBackground, cdaDoubleClick };

// Whether a view redraw includes the pixels or only the overlays.
enum class TViewUpdateMode { vumAll, vumOverlaysOnly };

// The identity of every tool (the lower-case tlline and tlfloodfill are the
// names in use).
enum class TToolIdentifier {
    tlUndefined,
    tlPaintContinuous,
    tlPaintDotted,
    tlOval,
    tlRectangle,
    tlFilledOval,
    tlFilledRectangle,
    tlMagnify,
    tlPipette,
    tlRectangularBrushPickup,
    tlline,
    tlPolygon,
    tlFilledPolygon,
    tlCurve,
    tlfloodfill,
    tlSpray,
    tlResizeBrush,
    tlPolygonalBrushPickup,
    tlBendBrushHorizontal,
    tlBendBrushVertical,
    tlRotateBrush,
    tlSkewBrush,
    tlMoveCanvas,
    tlSetBrushHandle,
    tlSetSymmetryCenter,
    tlMagicWandBrushPickup,
    tlCrop,
    tlTemporarySelectionDrawing,
    tlStencilDefinition,
    tlPreparedShapeFill,
    tlPickLayer,
    tlTileSelection,
    tlRectangleSelection,
    tlOvalSelection,
    tlPolygonSelection,
    tlMagicWandSelection,
    tlFourPointBrushTransformation,
    tlFourPointPixelTransformation,
    tlRotatePixels,
    tlScalePixels,
    tlSkewPixels,
    tlMoveLayer,
    tlMoveSelection
};

// Pen-tablet back end.
enum class TTabletType { ttWinTab, ttWinApi };

// Records.

// A 32-bit pixel: blue, green, red, alpha bytes overlaid by data (0xAARRGGBB).
union TPixel {
    struct {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    };
    uint32_t data = 0;

    static TPixel fromDword(uint32_t value) {
        TPixel pixel;
        pixel.data = value;
        return pixel;
    }
};
static_assert(sizeof(TPixel) == 4);

// One colour-table entry; padder has no meaning.
struct TRGBTableEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t padder = 0;
    friend bool operator==(const TRGBTableEntry&, const TRGBTableEntry&) = default;
};
static_assert(sizeof(TRGBTableEntry) == 4);

// The colour table of an indexed picture (1024 bytes).
using TRGBTable8 = std::array<TRGBTableEntry, 256>;
static_assert(sizeof(TRGBTable8) == 1024);

// One colour in Lab space.
struct TLABTableEntry {
    float l = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    friend bool operator==(const TLABTableEntry&, const TLABTableEntry&) = default;
};

// A run of consecutive index values.
struct TSegment {
    int32_t start = 0;
    int32_t count = 0;
    friend bool operator==(const TSegment&, const TSegment&) = default;
};

// The covered run of one row of a shape: first column and pixel count.
struct TScanlineArea {
    int32_t offset = 0;
    int32_t width = 0;
    friend bool operator==(const TScanlineArea&, const TScanlineArea&) = default;
};

struct TLinePoints {
    TPoint startPosition;
    TPoint endPosition;
    friend bool operator==(const TLinePoints&, const TLinePoints&) = default;
};

struct TCurvePoints {
    TPoint startPosition;
    TPoint endPosition;
    TPoint curvingPosition;
    friend bool operator==(const TCurvePoints&, const TCurvePoints&) = default;
};

// Bits per channel; 8 for each channel is the default.
struct TChannelBitDepthSettings {
    int32_t redBits = 8;
    int32_t greenBits = 8;
    int32_t blueBits = 8;
    int32_t alphaBits = 8;

    void reset() { redBits = greenBits = blueBits = alphaBits = 8; }
    bool isDefault() const { return redBits == 8 && greenBits == 8 && blueBits == 8 && alphaBits == 8; }
    bool equals(const TChannelBitDepthSettings& other) const {
        return redBits == other.redBits && greenBits == other.greenBits && blueBits == other.blueBits &&
               alphaBits == other.alphaBits;
    }
};

// Where an object (a brush, a floating selection) is held.
struct TBrushHandle {
    TPoint customCenterOffset;
    TBrushHandleType handleType = TBrushHandleType::bhtTopLeft;

    // Integer top-left corner of an object held at objectHandlePosition,
    // rounded by TFloatPoint::intPoint(roundUp).
    TPoint getObjectOrigin(const TFloatPoint& objectHandlePosition, int32_t objectWidth, int32_t objectHeight,
                           bool roundUp) const;
    // Position of the handle inside the object.
    TPoint getObjectOffset(int32_t objectWidth, int32_t objectHeight) const;
};

// Common empty base of the frame containers, frame planes and project layers.
class TNoParameterlessContructorObject {};

// Array types.
using TPixelArray = std::vector<TPixel>;
using TFloatArray = std::vector<double>;
using TWordArray = std::vector<uint16_t>;
using TBoolArray = std::vector<bool>;
using TSegmentArray = std::vector<TSegment>;
using TLinePointsArray = std::vector<TLinePoints>;
using TScanlineAreaArray = std::vector<TScanlineArea>;
using TCurvePointsArray = std::vector<TCurvePoints>;
using TBoolArray8 = std::array<bool, 256>;
using TIntArray8 = std::array<int32_t, 256>;
using TByteArray8 = std::array<uint8_t, 256>;
using TByteArray16 = std::array<uint8_t, 65536>;
using TConvolutionMatrix = std::array<double, 11>;
using TDelays = std::array<uint16_t, 10000>;

// The integer point that means "no position".
inline constexpr TPoint gUndefinedPoint{kUndefinedCoordinate, kUndefinedCoordinate};

// The three alpha tables: 256 x 256 bytes, row r and column c at r * 256 + c.
// They are constant; read them only through the accessors below.
using TAlphaTable = std::array<uint8_t, 65536>;
namespace detail {
extern const TAlphaTable gAlphaUnionTable;
extern const TAlphaTable gAlphaMultiplyTable;
extern const TAlphaTable gInverseAlphaUnionTable;
} // namespace detail

namespace apGlobalDefinitions {

// r + c - r * c / 255, rounded half up: joining a base alpha (row) with a
// source alpha (column); the "screen" table S of the blending code. Symmetric.
inline uint8_t alphaUnion(uint8_t row, uint8_t column) {
    return detail::gAlphaUnionTable[row * 256 + column];
}

// r * c / 255, rounded half up: an alpha (row) scaled by an opacity (column);
// the "multiply" table M of the blending code. Symmetric.
inline uint8_t alphaMultiply(uint8_t row, uint8_t column) {
    return detail::gAlphaMultiplyTable[row * 256 + column];
}

// c * (255 - r) / 255, rounded half up: a base alpha (column) with a source
// alpha (row) removed from it; 0 when c = 0 or r = 255. The blending code's
// I(b, a) is inverseAlphaUnion(b, a): base a reduced by the fraction b / 255.
inline uint8_t inverseAlphaUnion(uint8_t row, uint8_t column) {
    return detail::gInverseAlphaUnionTable[row * 256 + column];
}

// Colour helpers over plain 32-bit colour values, byte by byte.

// red in byte 0, green in byte 1, blue in byte 2 (low byte of each taken).
uint32_t makeRgb(uint32_t red, uint32_t green, uint32_t blue);
void splitRgb(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue);
// Bytes 0 and 2 exchanged, byte 1 kept, byte 3 cleared (one operation under
// three names for its directions of use).
uint32_t rgbToBgr(uint32_t color);
uint32_t bgrToRgb(uint32_t color);
uint32_t rgbEntryToBgr(uint32_t color);
uint32_t removeAlpha(uint32_t color);
// Byte 3 set to 1: the palette-index colour reference.
uint32_t toPaletteIndexColor(uint32_t value);
// Bytes 0 to 2 equal (byte 3 ignored).
bool rgbEqual(uint32_t a, uint32_t b);
// All entries agree in red, green and blue (padder ignored).
bool rgbTablesEqual(const TRGBTable8& a, const TRGBTable8& b);
void clearRgbTable(TRGBTable8& table);
// The entries as 256 triplets red, green, blue.
void rgbTableToTriplets(const TRGBTable8& table, std::span<uint8_t, 768> target);
// Entry i gets red = green = blue = intensities[i]; padder untouched.
void grayRgbTable(const TByteArray8& intensities, TRGBTable8& table);
uint8_t clampToByte(int32_t value);
// (low byte) * 100 / 255 in integer division.
int32_t byteToPercent(int32_t value);
// Hexadecimal text to a number: every character shifts by 4 bits, digits and
// the letters a-f (either case) add their value, others add nothing. No
// overflow check; an empty text gives 0.
uint32_t hexTextToInt(std::string_view text);
// Euclidean distance rounded half away from zero.
int32_t getRoundedDistance(const TPoint& a, const TPoint& b);

// Makes the windowing layer choose the cursor shape anew (it moves the mouse
// to where it is). The windowing layer installs the handler; without one this
// does nothing.
using TCursorRefreshHandler = void (*)();
void setCursorRefreshHandler(TCursorRefreshHandler handler);
void refreshMouseCursor();

// Moves the element at first to target, shifting the ones between; nothing
// when either index is invalid or both are equal.
void moveWordArrayItem(TWordArray& items, int32_t first, int32_t target);
void moveByteArrayItem(std::vector<uint8_t>& items, int32_t first, int32_t target);

// The maximal runs of consecutive values (each the previous plus 1), in order.
TSegmentArray getSegments(const std::vector<int32_t>& values);

} // namespace apGlobalDefinitions

} // namespace qv

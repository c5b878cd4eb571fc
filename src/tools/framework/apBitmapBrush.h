#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apPlatformTypes.h"
#include "tools/framework/apBitmapFont.h"
#include "tools/framework/apTextRasterizer.h"

namespace qv {

class TGradient;
class TProject;

// How a brush was made. Only rectangles and ovals are rebuilt when their
// size changes; text, rectangle and oval brushes are single-coloured.
enum class TBrushType { BtText, BtRectangle, BtOval, BtPicture };

enum class TAnimBrushPlaybackMode { abpBackward, abpNone, abpForward, abpPingPong, abpRandom };

// The picture every brush tool stamps: one or more indexed frames with an
// optional alpha plane, a transparent index, a colour, a type, playback
// settings for animated brushes and a handle. A pixel is opaque when its
// alpha is not 0 (with an alpha plane) or its index is not the transparent
// one (without). The brush posts no events; its callers announce changes.
//
// Sizes are kept inside 1 .. kMaxBrushSide per side and 1 .. kMaxFrameCount
// frames: every operation that replaces the planes builds the new ones aside
// and keeps the brush unchanged when they are refused or cannot be made.
//
// User-interface thread only; the scratch rows make it non-reentrant.
class TBitmapBrush {
public:
    static constexpr int32_t kMaxBrushSide = 32767;
    static constexpr int32_t kMaxFrameCount = 9999;
    static constexpr int32_t kScratchRowSize = 33792;

    // 10 x 10, one frame, indexed plane only, transparent index 0, colour
    // 255, handle centred, forward playback with step 1, alpha depth 8.
    TBitmapBrush();
    ~TBitmapBrush();
    TBitmapBrush(const TBitmapBrush&) = delete;
    TBitmapBrush& operator=(const TBitmapBrush&) = delete;

    // Brings a side into 1 .. kMaxBrushSide; sizes coming from settings or
    // pen pressure pass through here.
    static int32_t clampBrushSide(int32_t side);
    // Both sides in 1 .. kMaxBrushSide.
    static bool isValidBrushSize(int32_t width, int32_t height);
    // The outline, shrink and trim work on rows of 32 bytes where the
    // processor has AVX2 (enabled, the default), else on portable rows of 16
    // bytes; the results are the same. Tests switch this to run both.
    static void setWideEditingRows(bool enabled);

    int32_t getWidth() const { return FFramePlanes->getWidth(); }
    int32_t getHeight() const { return FFramePlanes->getHeight(); }
    int32_t getFrameCount() const { return FFramePlanes->getFrameCount(); }
    // The frame with the index wrapped into 1 .. count (0 is the last);
    // null when the plane is absent.
    TFrame* getFrame(TFrameContainerType planeType, int32_t index) const;
    TFrame* getCurrentFrame(TFrameContainerType planeType) const;
    // The opaque mask of frame index into the caller's map (width x height).
    void getFrameTransparency(TBooleanMap& mask, int32_t index);
    bool isAlphaEnabled() const { return FFramePlanes->contains(TFrameContainerType::fctAlpha); }
    // Adds (from the transparent index) or removes the alpha plane; false,
    // brush unchanged, when the plane cannot be made.
    bool enableAlpha(bool enable, int32_t alphaBitDepth);
    void disableAlpha() { enableAlpha(false, 8); }
    bool isAnimBrush() const { return getFrameCount() > 1; }
    bool isCustom() const { return FBrushtype == TBrushType::BtPicture; }

    // Sets the active frame, wrapped into 1 .. count.
    void setCurrentFrameIndex(int32_t NumFrame);
    // Advances the active frame by the playback mode.
    void playAnimBrush() { playAnimBrush(FAnimPlayStep, false); }
    void playAnimBrush(int32_t step, bool resetFirst);

    // New empty planes (frames filled with the transparent index, alpha 0),
    // type picture, frame 1 active, unscaled size taken. The frame count is
    // cut to kMaxFrameCount. False, brush unchanged, for a side outside
    // 1 .. kMaxBrushSide, a count below 1, no colour plane, or missing memory.
    bool resize(int32_t width, int32_t height, int32_t NumFrames, TPlaneTypeSet enabledPlaneTypes);
    // True for sides in 1 .. kMaxBrushSide; otherwise asks for the "brush too
    // big" error box and answers false.
    static bool checkBrushSize(int32_t SizeX, int32_t SizeY);
    // Plain shapes in the foreground colour; sizes are clamped into
    // 1 .. kMaxBrushSide. False, brush unchanged, when the planes cannot be made.
    bool createRectangle(int32_t SizeX, int32_t SizeY);
    bool createCircle(int32_t SizeX, int32_t SizeY);
    // New size keeping the shape (rectangle, oval) or the picture (nearest
    // neighbour); the unscaled size stays. Sizes are clamped into
    // 1 .. kMaxBrushSide. False, brush unchanged, on failure.
    bool scale(int32_t width, int32_t height);
    // Crops every frame to the smallest rectangle that holds every opaque
    // pixel of every frame; the type stays. A brush without an opaque pixel
    // keeps its size, and so does one whose planes cannot be made.
    // (The other picture edits of the brush menu come with that menu.)
    void trim();
    // Surrounds every opaque shape with a one-pixel, four-connected line in
    // color (with alpha: the current opacity, 255 when that is 0); the brush
    // grows by one pixel on every side. deleteOriginal leaves only the line.
    // False, brush unchanged, when the bigger planes cannot be made.
    bool addOutline(uint8_t color, bool deleteOriginal);
    // Recolours the inner border of every shape (opaque pixels on the brush
    // edge or next to a transparent one, four-connected); eraseOthers makes
    // every other pixel transparent.
    void inlineEdges(uint8_t Col, bool eraseOthers);
    // One pixel off every side; a pixel stays opaque only when it and its
    // four neighbours were. Brushes below 3 pixels on a side stay as they
    // are (true); false, brush unchanged, when the planes cannot be made.
    bool shrink();
    // 0: top to bottom, 1: left to right; other values change nothing.
    void mirror(uint8_t direction);
    // Text and picture brushes: every opaque pixel gets the brush colour and
    // the type becomes text. Rectangles and ovals are single-coloured already.
    void turnSingleColored();
    // The two indexes exchange in every colour frame.
    void swapColors(uint8_t Col1, uint8_t Col2);
    // Every colour frame takes the table; its pixels move to the nearest
    // entry of it, the transparent index stays.
    void remapColors(const TRGBTable8& newRgbTable);
    // Pixel p becomes remapTable[p] (-1 keeps it), the transparent index too.
    void remapColors(const TIntArray8& remapTable, const TRGBTable8& newRgbTable);
    // Every pixel but the transparent ones moves to the palette index of the
    // gradient slot nearest to its colour (indexes without one keep theirs).
    void remapColors(const TGradient& gradient, const TRGBTable8& newRgbTable);
    // A text brush from the lines in the bitmap font (with its alpha when
    // the font has one, its transparent colour). An error text, empty on
    // success; the brush stays as it was on failure.
    std::string createText(const std::vector<std::string>& lines, TAlignment textAlign,
                           const TBitmapFont& font);
    // A text brush from lines rasterised in a system font (see
    // ITextRasterizer): ink is the foreground drawing colour, the transparent
    // index its xor 255; trimmed. 0 on success, 2 without memory or
    // rasteriser, 3 for no text, 4 for a text wider or higher than a brush.
    int32_t createText(const std::vector<std::string>& lines, TAlignment textAlign,
                       const TTextFontSpec& fontSpec);
    // Recolours the brush by its type.
    void setColors(uint8_t color, uint8_t transparentColor);
    // Sets the transparent index; pixels stay.
    void setTransColor(uint8_t Col) { FTransparentColor = Col; }
    // The highest index the current frame does not use; 0 when all are used.
    uint8_t findUnusedColor();
    // The highest index no frame uses; 0 when all are used.
    uint8_t findUnusedColorInAllFrames();
    // Every frame to transparent.
    void clearFrames();
    // The brush planes take over a copy of frames; false, brush unchanged,
    // when their size or count is outside the brush limits, they lack the
    // colour plane, or the copy cannot be made.
    bool applyFrames(const TFramePlanes& frames);
    // The brush becomes a copy of an area of the frames (alpha when an alpha
    // frame is given); transparentColor -1 picks an unused index. False,
    // brush unchanged, when the area is outside the limits or memory is short.
    bool pickFromFrames(const TFrame& colorFrame, const TFrame* alphaFrame, const TRectangle& area,
                        int32_t transparentColor);
    // Indexes, type, active frame, alpha depth, tile number and handle.
    void assignSettings(const TBitmapBrush& other);
    // Settings and a copy of the planes; false (planes unchanged, settings
    // copied) when the copy cannot be made or the other's planes are outside
    // the brush limits.
    bool assign(const TBitmapBrush& other);
    std::unique_ptr<TBitmapBrush> clone() const;
    // Puts planes built elsewhere in place as a newly defined picture (they
    // must satisfy the brush limits and hold the colour plane; otherwise
    // false and nothing changes); their size becomes the unscaled size.
    bool replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes);
    // The same for planes whose alpha plane, when they have one, holds
    // alphaBitDepth bits.
    bool replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes, int32_t alphaBitDepth);

    // Placement geometry.
    TFloatPoint getHandlePosition(TPoint brushTopLeft) const;
    TPoint getOrigin(const TFloatPoint& projectPos, bool roundUp) const;
    TRectangle getArea(TPoint brushTopLeft) const;
    TRectangle getArea(const TFloatPoint& handlePosInProject) const;
    TRectangle getSizeAsRectangle() const { return TRectangle::fromValues(0, 0, getWidth(), getHeight()); }
    TPoint getSizeAsPoint() const { return TPoint{getWidth(), getHeight()}; }

    // Properties.
    uint8_t getColor() const { return FColor; }
    uint8_t getTransparentColor() const { return FTransparentColor; }
    void setTransparentColor(uint8_t value) { FTransparentColor = value; }
    TBrushType getBrushType() const { return FBrushtype; }
    void setBrushType(TBrushType value) { FBrushtype = value; }
    int32_t getCurrentFrameIndex() const { return FCurrentFrameIndex; }
    TAnimBrushPlaybackMode getPlaybackMode() const { return FAnimPlayMode; }
    void setPlaybackMode(TAnimBrushPlaybackMode value) { FAnimPlayMode = value; }
    int32_t getPlaybackStep() const { return FAnimPlayStep; }
    void setPlaybackStep(int32_t value) { FAnimPlayStep = value; }
    int32_t getPlaybackDirection() const { return FAnimPlayDir; }
    void setPlaybackDirection(int32_t value) { FAnimPlayDir = value; }
    TFramePlanes& getFramePlanes() const { return *FFramePlanes; }
    int32_t getAlphaBitDepth() const { return FAlphaBitDepth; }
    uint16_t getTileNumber() const { return FTileNumber; }
    void setTileNumber(uint16_t value) { FTileNumber = value; }
    void setProject(TProject* value) { FProject = value; }
    TPoint getUnscaledSize() const { return FUnscaledSize; }

    // The brush's project, or the current project for the current brush.
    TProject* getEffectiveProject() const;

    TBrushHandle handle{TPoint{0, 0}, TBrushHandleType::bhtCenter};

private:
    // The grabs build the new planes aside and put them in place at once.
    friend class TBrushUtils;

    uint8_t FTransparentColor = 0;
    uint8_t FColor = 255;
    TBrushType FBrushtype = TBrushType::BtPicture;
    int32_t FCurrentFrameIndex = 1;
    TAnimBrushPlaybackMode FAnimPlayMode = TAnimBrushPlaybackMode::abpForward;
    int32_t FAnimPlayStep = 1;
    int32_t FAnimPlayDir = 0;
    int32_t FAlphaBitDepth = 8;
    std::unique_ptr<TFramePlanes> FFramePlanes;
    // Scratch rows for row-wise work; no brush row is wider.
    std::vector<uint8_t> barray;
    std::vector<uint8_t> barray1;
    std::vector<uint8_t> barray2;
    std::vector<uint8_t> barray3;
    uint16_t FTileNumber = 0;
    TProject* FProject = nullptr;
    TPoint FUnscaledSize{0, 0};

    // Planes within the limits that hold the colour plane.
    static bool isValidPlanes(const TFramePlanes& planes);
    // The palette a resize gives the new frames.
    TRGBTable8 paletteForResize() const;
    // New planes of the size, each colour frame with the palette and filled
    // with fill, alpha frames grey with 0; null when refused or out of memory.
    // Without fillFrames the pixels are left as allocated (not even cleared),
    // for callers that write every one of them.
    static std::unique_ptr<TFramePlanes> createPlanes(int32_t width, int32_t height, int32_t frameCount,
                                                      TPlaneTypeSet enabledPlaneTypes,
                                                      const TRGBTable8& palette, uint8_t fill,
                                                      bool fillFrames = true);
    // Each row's span becomes color (and 255 in the alpha frame when given).
    static void fillScanlineAreas(TFrame& colorFrame, TFrame* alphaFrame, const TScanlineAreaArray& areas,
                                  uint8_t color);
    // Resamples one row in place from the old width to newWidth.
    static void scaleRow(uint8_t* row, int32_t oldWidth, int32_t newWidth);
    // Wraps an index into 1 .. count.
    int32_t wrapIndex(int32_t index) const;
    // One byte per pixel of frame index: 1 where it is opaque.
    void opacityOf(int32_t index, std::vector<uint8_t>& opaque) const;
    // The alpha that outlines and inner edges get.
    static uint8_t editingOpacity();
};

// The process-wide current brush, made and freed by the brush start and end steps.
void createCurrentBrush();
void freeCurrentBrush();
// Null outside that time.
TBitmapBrush* getCurrentBrush();

} // namespace qv

#pragma once

#include <cstdint>

#include "platform/apPlatformTypes.h"

namespace qv {

// The numbers of the resize-project dialog: the new width and height (in
// pixels, or in whole tiles for a tile-map project), the two percentages of
// the project's size and the kept aspect ratio, with every rule that links
// them. The dialog shows these values and forwards each user change here.
//
// Every field holds 1 .. kMaxFieldValue as its edit box does. Results are
// worked out in 64 bits or double and clamped to that range before they are
// stored, so that a percentage of 100,000,000 or a size derived from a tiny
// aspect ratio cannot overflow; such a size simply disables OK.
class TResizeProjectSizes {
public:
    static constexpr int32_t kMaxFieldValue = 100000000;
    // The largest width or height of a project in pixels.
    static constexpr int32_t kMaxPixelSize = 32768;
    // The single-precision third of the "divide by three" adjustment.
    static constexpr float kOneThird = 0.33333334f;

    // The field that had the input focus when an adjustment was chosen: the
    // size or the percentage field of one dimension, or neither.
    enum class TFocusedDimension { fdNone, fdWidth, fdHeight };
    // What OK does with the present values.
    enum class TOkAction { okKeepOpen, okCancelUnchanged, okResize };

    // A tile size of 1 x 1 (or below) counts as none; tileMapped makes the
    // fields count whole tiles.
    TResizeProjectSizes(int32_t projectWidth, int32_t projectHeight, bool tileMapped = false,
                        TSize tileSize = TSize{1, 1});

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    int32_t getWidthPercent() const { return FWidthPercent; }
    int32_t getHeightPercent() const { return FHeightPercent; }
    double getAspectRatio() const { return FAspectRatio; }
    bool getKeepAspect() const { return FKeepAspect; }
    bool isTileMapped() const { return FTileMapped; }
    TSize getTileSize() const { return FTileSize; }
    // The project's size as the fields count it (whole tiles for a tile map).
    int32_t getProjectWidthUnits() const;
    int32_t getProjectHeightUnits() const;

    // The fields from a size in pixels (divided into whole tiles for a tile
    // map), then the percentages and the aspect ratio from them.
    void setSizeFromPixels(int32_t width, int32_t height);
    // A size typed into its field: with the aspect kept the other size
    // follows, rounded half away from zero; the percentages stay.
    void setWidth(int64_t width);
    void setHeight(int64_t height);
    // A percentage typed into its field: the size becomes that share of the
    // project's size (truncated); with the aspect kept the other size and
    // its percentage follow.
    void setWidthPercent(int64_t percent);
    void setHeightPercent(int64_t percent);
    // Ticking the box takes the present fields' ratio.
    void setKeepAspect(bool keep);

    // Multiplies the focused dimension by the factor (rounded half away from
    // zero); with no field focused and the aspect kept the larger size is
    // multiplied. False, changing nothing, when no dimension can be chosen:
    // the user is to be asked to pick a field.
    bool multiplySize(double factor, TFocusedDimension focus);
    // Grows the width (height) by the pixels, in whole tiles rounded up for a
    // tile map; the aspect link follows.
    void addToWidth(int32_t pixels);
    void addToHeight(int32_t pixels);

    // Both sizes at least 1 and, in pixels, at most kMaxPixelSize.
    bool isOkEnabled() const;
    TOkAction getOkAction() const;
    // The new size in pixels; meaningful while isOkEnabled().
    TSize getSizeInPixels() const;

private:
    static int32_t clampField(double value);
    static int32_t clampField(int64_t value);
    // A size set as by its change handler: the aspect link follows and then
    // the percentages are worked out again; an unchanged size does nothing.
    void applyAdjustedWidth(int64_t width);
    void applyAdjustedHeight(int64_t height);
    void updatePercentages();
    void updateAspectRatio();
    int32_t heightFromWidth(int32_t width) const;
    int32_t widthFromHeight(int32_t height) const;
    int32_t percentOf(int32_t size, int32_t projectUnits) const;

    int32_t FProjectWidth;
    int32_t FProjectHeight;
    bool FTileMapped;
    TSize FTileSize;
    int32_t FWidth = 128;
    int32_t FHeight = 128;
    int32_t FWidthPercent = 1;
    int32_t FHeightPercent = 1;
    bool FKeepAspect = false;
    double FAspectRatio = 1.0;
};

// The insert-frames dialog allows 1 frame up to as many as keep the project
// below 10,000 frames.
bool isInsertFrameCountAllowed(int64_t count, int32_t frameCount);

// The project settings' backup fields: the box is ticked exactly for a count
// above 0, and then shows the count; a count of 0 leaves the field as it is.
// Stored back: the field's count while the box is ticked, else 0.
struct TAutoBackupFields {
    bool enabled = false;
    int32_t count = 1;

    static TAutoBackupFields fromSetting(int32_t autoBackupFiles, int32_t shownCount);
    int32_t toSetting() const { return enabled ? count : 0; }
};

} // namespace qv

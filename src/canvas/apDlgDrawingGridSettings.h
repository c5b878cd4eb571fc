#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/apCanvasTypes.h"
#include "core/apColorTypes.h"

namespace qv {

class TBaseBitmap;
class TBitmapBrush;
class TGridEntry;
class TGridSettings;
class TProject;
class TScreenBitmap;

// The preview of the drawing grid settings dialog as a canvas view: the
// preview picture is canvas and project at once, shown at scale 4.
class TGridPreviewViewInformation : public ICanvasViewInformation {
public:
    static constexpr float cScale = 4.0f;
    static constexpr const char* cCanvasId = "drawingGridSettings";

    TGridPreviewViewInformation(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}

    TRectangle getCanvasArea() const override { return area(); }
    TRectangle getVisibleCanvasArea() const override { return area(); }
    TRectangle getVisibleProjectArea() const override { return area(); }
    TRectangle getViewPortCanvas() const override { return area(); }
    TRectangle getViewPortProject() const override { return area(); }
    float getScale() const override { return cScale; }
    TPoint getPixelSize() const override { return TPoint{1, 1}; }
    std::string getCanvasId() const override { return cCanvasId; }
    bool isCursorCaptured(bool) const override { return false; }
    void captureCursor() override {}
    void releaseCursorCapture() override {}

private:
    TRectangle area() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }
    int32_t FWidth;
    int32_t FHeight;
};

// What the drawing grid settings dialog does to a project's grids, without
// the window. Stateless.
class TDrawingGridSettingsEditing {
public:
    TDrawingGridSettingsEditing() = delete;

    // "Box 16x16; #C0C0C0" or "Pattern X=3; Y=2; #FF0000" (colour red first).
    static std::string getItemText(const TGridEntry& entry);

    // A new entry first in the list (drawn on top of all others): light grey,
    // enabled, a 1 x 1 box grid with both rules, no zoom limits, no offsets.
    // False, nothing changed, when the list is full.
    static bool addEntry(TGridSettings& gridSettings);
    // Removes entry idx; answers the index to select afterwards (the same, or
    // the new last one), or -1 when refused (fewer than two entries, or idx
    // outside the list).
    static int32_t deleteEntry(TGridSettings& gridSettings, int32_t idx);
    // Exchanges entries idx and idx + delta; false when either lies outside.
    static bool moveEntry(TGridSettings& gridSettings, int32_t idx, int32_t delta);

    // Trims the brush, then makes its current frame's indexes the entry's
    // pattern and the entry a pattern grid with its lines computed. False,
    // entry unchanged, for a brush of more cells than a pattern holds.
    static bool takePatternFromBrush(TGridEntry& entry, TBitmapBrush& brush);

    // The preview's backdrop: blue grows to the right, green downwards and
    // red with both, every pixel fully transparent.
    static void fillPreviewBackground(TBaseBitmap& bitmap);
    // Sizes the bitmap, lays the backdrop, switches the project's grids on and
    // draws every enabled entry whatever its zoom range.
    static void renderPreview(TScreenBitmap& bitmap, TProject& project, int32_t width, int32_t height);

    // Every project of the list other than the current one that has no
    // project file gets its own copy of the grids, keeping its own on/off
    // switch.
    static void propagate(const TGridSettings& gridSettings, const TProject* current,
                          const std::vector<TProject*>& projects);
    // The grids are switched off when none of their entries is enabled.
    static void switchOffWithoutEnabledEntries(TGridSettings& gridSettings);
};

} // namespace qv

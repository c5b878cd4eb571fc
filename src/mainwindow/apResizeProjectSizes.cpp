/*
 * Keeps the resize dialog's width, height, percentages and aspect ratio consistent as each field
 * changes. The constructor fixes the project's size and tile size, then sets the fields from that
 * size: a 640 x 480 project with 16-pixel tiles starts at 40 x 30 tiles and 100 percent each.
 * Typed values go through setWidth, setHeight and the percent setters. The multiply and add
 * adjustments go through applyAdjusted*, which also reworks the percentages. Every stored field
 * passes clampField first, and the OK checks turn units back into pixels in 64 bits.
 */
#include "mainwindow/apResizeProjectSizes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/project/prProject.h"

namespace qv {

// Tile sizes below 1 are raised to 1. Without a tile map the size is 1 x 1, so every division by
// it leaves pixels unchanged.
TResizeProjectSizes::TResizeProjectSizes(int32_t projectWidth, int32_t projectHeight, bool tileMapped,
                                         TSize tileSize)
    : FProjectWidth(projectWidth), FProjectHeight(projectHeight), FTileMapped(tileMapped),
      FTileSize(tileMapped ? TSize{std::max(1, tileSize.cx), std::max(1, tileSize.cy)} : TSize{1, 1}) {
    setSizeFromPixels(projectWidth, projectHeight);
}

// Truncates toward zero; every double caller rounds first, so 2.6 arrives as 3.
int32_t TResizeProjectSizes::clampField(double value) {
    // NaN and everything below the range give the smallest value.
    if (!(value >= 1.0)) return 1;
    if (value >= double(kMaxFieldValue)) return kMaxFieldValue;
    return static_cast<int32_t>(value);
}

int32_t TResizeProjectSizes::clampField(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 1, kMaxFieldValue));
}

int32_t TResizeProjectSizes::getProjectWidthUnits() const {
    // Integer division truncates, so 650 pixels with 16-pixel tiles count as 40 units. A project
    // narrower than one tile counts as 1, so percentOf never divides by zero.
    return std::max(1, FProjectWidth / FTileSize.cx);
}

int32_t TResizeProjectSizes::getProjectHeightUnits() const {
    return std::max(1, FProjectHeight / FTileSize.cy);
}

int32_t TResizeProjectSizes::percentOf(int32_t size, int32_t projectUnits) const {
    // For example, 50 of 40 units gives round(125.0) = 125 percent.
    return clampField(std::round(double(size) * 100.0 / double(projectUnits)));
}

int32_t TResizeProjectSizes::heightFromWidth(int32_t width) const {
    // With a ratio of 40/30, a width of 80 gives round(60.0) = 60.
    return clampField(std::round(double(width) / FAspectRatio));
}

int32_t TResizeProjectSizes::widthFromHeight(int32_t height) const {
    return clampField(std::round(double(height) * FAspectRatio));
}

void TResizeProjectSizes::updatePercentages() {
    FWidthPercent = percentOf(FWidth, getProjectWidthUnits());
    FHeightPercent = percentOf(FHeight, getProjectHeightUnits());
}

void TResizeProjectSizes::updateAspectRatio() {
    FAspectRatio = FHeight == 0 ? 1.0 : double(FWidth) / double(FHeight);
}

void TResizeProjectSizes::setSizeFromPixels(int32_t width, int32_t height) {
    FWidth = clampField(int64_t(width / FTileSize.cx));
    FHeight = clampField(int64_t(height / FTileSize.cy));
    updatePercentages();
    updateAspectRatio();
}

void TResizeProjectSizes::setWidth(int64_t width) {
    FWidth = clampField(width);
    // The percentages are left as they were; only applyAdjusted* reworks them after a size change.
    if (FKeepAspect) FHeight = heightFromWidth(FWidth);
}

void TResizeProjectSizes::setHeight(int64_t height) {
    FHeight = clampField(height);
    if (FKeepAspect) FWidth = widthFromHeight(FHeight);
}

void TResizeProjectSizes::setWidthPercent(int64_t percent) {
    FWidthPercent = clampField(percent);
    // Truncated in 64 bits: 33 percent of 40 units gives 1320 / 100 = 13, and the percentage keeps
    // the typed 33.
    FWidth = clampField(int64_t(getProjectWidthUnits()) * FWidthPercent / 100);
    if (FKeepAspect) {
        FHeight = heightFromWidth(FWidth);
        FHeightPercent = percentOf(FHeight, getProjectHeightUnits());
    }
}

void TResizeProjectSizes::setHeightPercent(int64_t percent) {
    FHeightPercent = clampField(percent);
    FHeight = clampField(int64_t(getProjectHeightUnits()) * FHeightPercent / 100);
    if (FKeepAspect) {
        FWidth = widthFromHeight(FHeight);
        FWidthPercent = percentOf(FWidth, getProjectWidthUnits());
    }
}

void TResizeProjectSizes::setKeepAspect(bool keep) {
    FKeepAspect = keep;
    // Unticking keeps the old ratio stored; the ratio is only taken again on the next tick.
    if (keep) updateAspectRatio();
}

void TResizeProjectSizes::applyAdjustedWidth(int64_t width) {
    const int32_t value = clampField(width);
    // An unchanged size returns before setWidth, so the percentages are not recomputed.
    if (value == FWidth) return;
    setWidth(value);
    updatePercentages();
}

void TResizeProjectSizes::applyAdjustedHeight(int64_t height) {
    const int32_t value = clampField(height);
    if (value == FHeight) return;
    setHeight(value);
    updatePercentages();
}

bool TResizeProjectSizes::multiplySize(double factor, TFocusedDimension focus) {
    if (focus == TFocusedDimension::fdNone) {
        if (!FKeepAspect) return false;
        // Ties go to the height: 30 x 40 and 40 x 40 multiply the height, while 40 x 30 multiplies
        // the width.
        focus = FHeight < FWidth ? TFocusedDimension::fdWidth : TFocusedDimension::fdHeight;
    }
    if (focus == TFocusedDimension::fdWidth)
        applyAdjustedWidth(clampField(std::round(double(FWidth) * factor)));
    else
        applyAdjustedHeight(clampField(std::round(double(FHeight) * factor)));
    return true;
}

void TResizeProjectSizes::addToWidth(int32_t pixels) {
    // With 16-pixel tiles, 20 pixels round up to 2 tiles, and -10 pixels gives ceil(-0.625) = 0,
    // which changes nothing.
    const int64_t units =
        FTileMapped ? int64_t(std::ceil(double(pixels) / double(FTileSize.cx))) : int64_t(pixels);
    applyAdjustedWidth(int64_t(FWidth) + units);
}

void TResizeProjectSizes::addToHeight(int32_t pixels) {
    const int64_t units =
        FTileMapped ? int64_t(std::ceil(double(pixels) / double(FTileSize.cy))) : int64_t(pixels);
    applyAdjustedHeight(int64_t(FHeight) + units);
}

bool TResizeProjectSizes::isOkEnabled() const {
    // The products are worked out in 64 bits, since a field of 100,000,000 times a tile width can
    // pass INT32_MAX.
    return FWidth >= 1 && FHeight >= 1 && int64_t(FWidth) * FTileSize.cx <= kMaxPixelSize &&
           int64_t(FHeight) * FTileSize.cy <= kMaxPixelSize;
}

TResizeProjectSizes::TOkAction TResizeProjectSizes::getOkAction() const {
    if (!isOkEnabled()) return TOkAction::okKeepOpen;
    // The comparison is in units, so with a 650-pixel width and 16-pixel tiles a field of 40
    // reports unchanged.
    if (FWidth == getProjectWidthUnits() && FHeight == getProjectHeightUnits())
        return TOkAction::okCancelUnchanged;
    return TOkAction::okResize;
}

TSize TResizeProjectSizes::getSizeInPixels() const {
    // Clamped so that even a size OK refuses has a defined value.
    const auto pixels = [](int32_t units, int32_t tile) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t(units) * tile, INT32_MAX));
    };
    return TSize{pixels(FWidth, FTileSize.cx), pixels(FHeight, FTileSize.cy)};
}

bool isInsertFrameCountAllowed(int64_t count, int32_t frameCount) {
    // Worked in 64 bits; once frameCount reaches TProject::kMaxFrameCount the upper bound falls
    // below 1 and no count passes.
    return count >= 1 && count <= int64_t(TProject::kMaxFrameCount) - frameCount;
}

TAutoBackupFields TAutoBackupFields::fromSetting(int32_t autoBackupFiles, int32_t shownCount) {
    TAutoBackupFields fields;
    // Zero or a negative setting unticks the box and keeps the shown count in the field.
    fields.enabled = autoBackupFiles > 0;
    fields.count = fields.enabled ? autoBackupFiles : shownCount;
    return fields;
}

} // namespace qv

#pragma once

// Bringing the colours a foreign picture (a brush, an imported frame) uses
// into the project's palette: every foreign colour the project already
// holds is placed on its matching entry, the rest are placed by the user
// (entry by entry) or automatically on unused entries, and the result is a
// final palette plus a map from foreign to project indexes.

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/suBitmapStatistics.h"

namespace qv {

class TProject;

// Usage of the project's palette entries: the tile library's frames are not
// reachable here, so a tile-map project is counted like any other: all layers
// when they share one palette, else the active layer (all its frames when
// they share one table, otherwise its active frame).
TBitmapStatistics projectPaletteStatistics(const TProject& project);

class TColorImportMapping {
public:
    // The project's palette and usage, and its transparent index (-1: none).
    TColorImportMapping(const TRGBTable8& projectTable, const TBitmapStatistics& projectStatistics,
                        int32_t projectTransparentIndex);

    // The foreign palette and the usage of its pixels (with the foreign
    // transparent index, -1 for none); then reset.
    void prepare(const TRGBTable8& foreignTable, const TBitmapStatistics& foreignStatistics);
    // Nothing placed; then the matching colours are placed.
    void reset();
    // Places a missing colour on project entry p; force for a user's click
    // (it may replace a used entry's colour), false for the automatic passes.
    // False when nothing was placed.
    bool place(int32_t p, bool force);
    // Takes the placed colour off entry p; false when it held none.
    bool remove(int32_t p);
    // Places the matching colours on their entries.
    void autoMatch();
    // Reset, matching, then the rest on the project's unused entries, the
    // longest run of them first.
    void autoPlace();
    // The final palette for the project; with remap, every used foreign
    // colour still missing is mapped to its nearest entry of that palette.
    void finishForImport(bool remap);

    const TRGBTable8& finalTable() const { return FFinalRgbTable; }
    const TIntArray8& importToProjectMap() const { return FImportToProjectColorMap; }
    const TIntArray8& projectToImportMap() const { return FProjectToImportColorMap; }
    const std::vector<int32_t>& missingColors() const { return FMissingColors; }
    const TBoolArray8& matchingProjectColors() const { return FMatchingProjectColors; }
    const TRGBTable8& projectTable() const { return FRGBTableProject; }
    const TRGBTable8& foreignTable() const { return FRGBTableToImport; }
    bool isProjectEntryUsed(int32_t p) const;
    int32_t requiredColors() const { return FRequiredColors; }
    int32_t presentColors() const { return FPresentColors; }
    int32_t addedColors() const { return FAddedColors; }
    int32_t foreignTransparentIndex() const { return FForeignTransparent; }
    int32_t projectTransparentIndex() const { return FProjectTransparent; }

private:
    bool isForeignUsed(int32_t i) const;
    void rebuildMissing();
    void clearPlacements();

    TRGBTable8 FRGBTableProject{};
    TBitmapStatistics FProjectStatistics;
    int32_t FProjectTransparent = -1;
    TRGBTable8 FRGBTableToImport{};
    TBitmapStatistics FImportStatistics;
    int32_t FForeignTransparent = -1;
    TBoolArray8 FMatchingProjectColors{};
    std::vector<int32_t> FMissingColors;
    TIntArray8 FImportToProjectColorMap{};
    TIntArray8 FProjectToImportColorMap{};
    int32_t FRequiredColors = 0;
    int32_t FPresentColors = 0;
    int32_t FAddedColors = 0;
    TRGBTable8 FFinalRgbTable{};
};

} // namespace qv

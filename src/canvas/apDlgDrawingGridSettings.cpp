/*
 * Implements the drawing grid settings dialog's editing actions as static functions on a
 * TGridSettings list and its entries, apart from any window. New entries go to the front of grids,
 * deletion always leaves at least one entry, and moving swaps two positions. A brush can become an
 * entry's pattern. The preview is a TGridRenderer pass over a coloured backdrop. propagate copies
 * the settings into other projects that have no project file.
 */
#include "canvas/apDlgDrawingGridSettings.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "canvas/apGridRenderer.h"
#include "canvas/apScreenBitmap.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace {

constexpr TColorBGR cNewEntryColor{0xC0C0C0};

bool isIndexInList(const TGridSettings& gridSettings, int32_t idx) {
    return idx >= 0 && idx < static_cast<int32_t>(gridSettings.grids.size());
}

} // namespace

std::string TDrawingGridSettingsEditing::getItemText(const TGridEntry& entry) {
    std::string text;
    if (entry.mode == TGridEntryMode::grPattern)
        text = getText("STRING_CONST.drawGrid.mode.pattern") + " X=" + std::to_string(entry.patternWidth) +
               "; Y=" + std::to_string(entry.patternHeight);
    else
        text = getText("STRING_CONST.drawGrid.mode.box") + " " + std::to_string(entry.boxWidth) + "x" +
               std::to_string(entry.boxHeight);
    char hex[8];
    // The colour is converted to RGB and masked to 24 bits, then printed as six uppercase hex
    // digits, which fit the buffer with the terminator.
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(toColorRGB(entry.color).value & 0xFFFFFFu));
    return text + "; #" + hex;
}

bool TDrawingGridSettingsEditing::addEntry(TGridSettings& gridSettings) {
    if (static_cast<int32_t>(gridSettings.grids.size()) >= TGridSettings::kMaxGridCount) return false;
    auto entry = std::make_unique<TGridEntry>();
    entry->color = cNewEntryColor;
    entry->enabled = true;
    entry->mode = TGridEntryMode::grBox;
    entry->boxWidth = 1;
    entry->boxHeight = 1;
    entry->horizontalRule = true;
    entry->verticalRule = true;
    // Inserting at the front puts the new entry first in the list.
    gridSettings.grids.insert(gridSettings.grids.begin(), std::move(entry));
    return true;
}

int32_t TDrawingGridSettingsEditing::deleteEntry(TGridSettings& gridSettings, int32_t idx) {
    // Refuses to delete the last remaining entry, so the list never becomes empty here.
    if (gridSettings.grids.size() < 2 || !isIndexInList(gridSettings, idx)) return -1;
    gridSettings.grids.erase(gridSettings.grids.begin() + idx);
    // With three entries, deleting index 2 selects min(2, 1) = 1; deleting index 0 selects 0.
    return std::min(idx, static_cast<int32_t>(gridSettings.grids.size()) - 1);
}

bool TDrawingGridSettingsEditing::moveEntry(TGridSettings& gridSettings, int32_t idx, int32_t delta) {
    // delta may exceed 1; zero is refused.
    if (!isIndexInList(gridSettings, idx) || !isIndexInList(gridSettings, idx + delta) || delta == 0)
        return false;
    std::swap(gridSettings.grids[static_cast<size_t>(idx)],
              gridSettings.grids[static_cast<size_t>(idx + delta)]);
    return true;
}

bool TDrawingGridSettingsEditing::takePatternFromBrush(TGridEntry& entry, TBitmapBrush& brush) {
    // Trimming first keeps empty borders out of the size check.
    brush.trim();
    const int32_t width = brush.getWidth(), height = brush.getHeight();
    // The size and frame are checked before any write, so a refused brush leaves the entry as it
    // was.
    if (!TGridEntry::isValidPatternSize(width, height)) return false;
    const TFrame* frame = brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    if (frame == nullptr) return false;
    entry.patternWidth = width;
    entry.patternHeight = height;
    // Pattern cells are stored row by row at y * width + x.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            entry.pattern[static_cast<size_t>(y * width + x)] = frame->getPixel(x, y);
    entry.mode = TGridEntryMode::grPattern;
    // The grid lines are recomputed because the pattern has changed.
    entry.calculateGridLines();
    return true;
}

void TDrawingGridSettingsEditing::fillPreviewBackground(TBaseBitmap& bitmap) {
    const int64_t w = bitmap.getWidth(), h = bitmap.getHeight();
    if (w <= 0 || h <= 0) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(w));
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = TPixelARGB::fromChannels(
                0, static_cast<int32_t>(255 * x * y / (w * h)), static_cast<int32_t>(255 * y / h),
                static_cast<int32_t>(255 * x / w));
        bitmap.setPixels(0, static_cast<int32_t>(y), static_cast<int32_t>(w), row.data());
    }
}

void TDrawingGridSettingsEditing::renderPreview(TScreenBitmap& bitmap, TProject& project, int32_t width,
                                                int32_t height) {
    // Nothing is drawn when resizing fails or the project has no grid settings.
    if (!bitmap.resize(width, height) || !project.gridSettings) return;
    fillPreviewBackground(bitmap);
    // This switches on the grids of the project passed in, not a copy.
    project.gridSettings->enabled = true;
    const TRectangle area = TRectangle::fromValues(0, 0, width, height);
    const TGridPreviewViewInformation view(width, height);
    // The whole bitmap serves as both areas.
    TGridRenderer(&project).render(bitmap, area, area, view, false);
}

void TDrawingGridSettingsEditing::propagate(const TGridSettings& gridSettings, const TProject* current,
                                            const std::vector<TProject*>& projects) {
    for (TProject* project : projects) {
        // Skips null entries, the current project, projects with a project file and projects
        // without grids.
        if (project == nullptr || project == current || project->hasProjectFile() || !project->gridSettings)
            continue;
        // Each project's own on/off switch is saved around the copy and then restored.
        const bool enabled = project->gridSettings->enabled;
        project->gridSettings->assign(gridSettings);
        project->gridSettings->enabled = enabled;
    }
}

void TDrawingGridSettingsEditing::switchOffWithoutEnabledEntries(TGridSettings& gridSettings) {
    if (gridSettings.getEnabledGridCount() == 0) gridSettings.enabled = false;
}

} // namespace qv

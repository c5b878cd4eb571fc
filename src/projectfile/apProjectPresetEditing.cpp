/*
 * Converts between a project preset and the values of its edit dialog's controls, and carries out
 * the management dialog's duplicate and delete on a TProjectConfigurations list. showPreset ticks
 * an option only where the preset sets it (a nonzero size, non-empty text or a defined mode), and
 * storePreset writes the choices back. storePreset uses optionStates to decide whether the tile
 * values still apply to the chosen type. duplicatePresets and deletePresets change the list only
 * through addPreset and remove, and currentAfterDelete then picks the row to select. Nothing here
 * saves a file.
 */
#include "projectfile/apProjectPresetEditing.h"

#include <algorithm>
#include <memory>

#include "core/apFileUtils.h"
#include "projectfile/apProjectConfigurations.h"

namespace qv {

TPresetEditChoices TProjectPresetEditing::showPreset(const TProjectPreset& preset) {
    TPresetEditChoices c;
    c.title = preset.title;
    c.projectType = preset.projectType;
    // Both sizes must be nonzero; with only one set, the box stays unticked and the choice
    // defaults (64 x 64) show.
    if (preset.canvasWidth != 0 && preset.canvasHeight != 0) {
        c.canvasTicked = true;
        c.canvasWidth = preset.canvasWidth;
        c.canvasHeight = preset.canvasHeight;
    }
    if (preset.frameCount != 0) {
        c.frameTicked = true;
        c.frameCount = preset.frameCount;
    }
    // Tile values of a preset whose type is not tile map are ignored, so the tile box shows its
    // defaults.
    if (preset.projectType == TProjectType::ptTileMap && preset.tileWidth != 0 && preset.tileHeight != 0) {
        c.tileTicked = true;
        c.tileWidth = preset.tileWidth;
        c.tileHeight = preset.tileHeight;
        c.tileMirrorX = preset.tileMirrorX;
        c.tileMirrorY = preset.tileMirrorY;
    }
    // Only the tick is derived; the file and folder names stay in the preset and are not copied
    // into the choices.
    if (!preset.paletteFile.empty()) {
        c.paletteTicked = true;
        c.paletteFileChosen = true;
    }
    c.channelsTicked = preset.channelBitDepthDefined;
    // The mode an unticked box shows; a defined mode other than the four listed ticks the box but
    // still shows bpmNoBackground.
    c.backgroundMode = TBackgroundPresetMode::bpmNoBackground;
    if (preset.backgroundPresetMode != TBackgroundPresetMode::bpbUndefined) {
        c.backgroundTicked = true;
        switch (preset.backgroundPresetMode) {
        case TBackgroundPresetMode::bpmBlack:
        case TBackgroundPresetMode::bpmWhite:
        case TBackgroundPresetMode::bpmGivenIndex:
        case TBackgroundPresetMode::bpmColor:
            c.backgroundMode = preset.backgroundPresetMode;
            break;
        default:
            break;
        }
    }
    c.transparencyMode = TTransparencyPresetMode::tpmAutomatic;
    if (preset.transparencyPresetMode != TTransparencyPresetMode::tpmUndefined) {
        c.transparencyTicked = true;
        c.transparencyMode = preset.transparencyPresetMode;
    }
    // The tick depends on the width alone; the height is copied as it is, even if zero.
    if (preset.drawingGridSize.x != 0) {
        c.drawingGridTicked = true;
        c.drawingGridWidth = preset.drawingGridSize.x;
        c.drawingGridHeight = preset.drawingGridSize.y;
        c.showDrawingGrid = preset.showDrawingGrid;
    }
    if (preset.lockGridSize.x != 0) {
        c.lockGridTicked = true;
        c.lockGridWidth = preset.lockGridSize.x;
        c.lockGridHeight = preset.lockGridSize.y;
        c.enableLockGrid = preset.enableLockGrid;
    }
    if (!preset.imageFileType.empty()) {
        c.imageFileTypeTicked = true;
        c.imageFileType = preset.imageFileType;
    }
    if (!preset.animationFileType.empty()) {
        c.animationFileTypeTicked = true;
        c.animationFileType = preset.animationFileType;
    }
    if (preset.pixelSize.x != 0) {
        c.pixelSizeTicked = true;
        c.pixelWidth = preset.pixelSize.x;
        c.pixelHeight = preset.pixelSize.y;
    }
    c.notes = preset.notes;
    c.gradientsTicked = !preset.gradients.isEmpty();
    c.colorConstraintsTicked = !preset.colorConstraints.isEmpty();
    return c;
}

// The tile state comes from the chosen type, so tile values ticked under another type are dropped
// here.
void TProjectPresetEditing::storePreset(const TPresetEditChoices& c, TProjectPreset& preset) {
    const TPresetEditOptionStates states = optionStates(c);
    preset.title = c.title;
    preset.projectType = c.projectType;
    preset.canvasWidth = c.canvasTicked ? c.canvasWidth : 0;
    preset.canvasHeight = c.canvasTicked ? c.canvasHeight : 0;
    // A frame count ticked before the type became bitmap font is kept.
    preset.frameCount = c.frameTicked ? c.frameCount : 0;
    preset.tileWidth = 0;
    preset.tileHeight = 0;
    // When unticked, only the sizes are zeroed; the mirror flags keep their former values.
    if (states.tileBox && c.tileTicked) {
        preset.tileWidth = c.tileWidth;
        preset.tileHeight = c.tileHeight;
        preset.tileMirrorX = c.tileMirrorX;
        preset.tileMirrorY = c.tileMirrorY;
    }
    // Palette names are only ever cleared here, never set, so a ticked and chosen palette keeps
    // the preset's current file and folder.
    if (!c.paletteTicked || !c.paletteFileChosen) {
        preset.paletteFile.clear();
        preset.paletteFolder.clear();
    }
    preset.channelBitDepthDefined = c.channelsTicked;
    preset.backgroundPresetMode = c.backgroundTicked ? c.backgroundMode : TBackgroundPresetMode::bpbUndefined;
    preset.transparencyPresetMode =
        c.transparencyTicked ? c.transparencyMode : TTransparencyPresetMode::tpmUndefined;
    preset.drawingGridSize = c.drawingGridTicked ? TPoint{c.drawingGridWidth, c.drawingGridHeight} : TPoint{};
    // An unticked grid zeroes the size but leaves the show flag as it was; the lock grid's enable
    // flag at 258 follows the same rule.
    if (c.drawingGridTicked) preset.showDrawingGrid = c.showDrawingGrid;
    preset.lockGridSize = c.lockGridTicked ? TPoint{c.lockGridWidth, c.lockGridHeight} : TPoint{};
    if (c.lockGridTicked) preset.enableLockGrid = c.enableLockGrid;
    preset.imageFileType = c.imageFileTypeTicked ? c.imageFileType : std::string();
    preset.animationFileType = c.animationFileTypeTicked ? c.animationFileType : std::string();
    preset.pixelSize = c.pixelSizeTicked ? TPoint{c.pixelWidth, c.pixelHeight} : TPoint{};
    // Line breaks are single CR characters.
    std::string notes;
    // CR LF becomes one CR, a lone LF becomes CR, and a lone CR stays; for example "a\r\nb\nc"
    // gives "a\rb\rc".
    for (size_t i = 0; i < c.notes.size(); ++i) {
        if (c.notes[i] == '\r' && i + 1 < c.notes.size() && c.notes[i + 1] == '\n') continue;
        notes += c.notes[i] == '\n' ? '\r' : c.notes[i];
    }
    preset.notes = notes;
    if (!c.gradientsTicked) preset.gradients.clear();
    // Gradients and constraints are only cleared when unticked; ticked ones keep whatever the
    // preset already holds.
    if (!c.colorConstraintsTicked) preset.colorConstraints.reset();
}

TPresetEditOptionStates TProjectPresetEditing::optionStates(const TPresetEditChoices& c) {
    TPresetEditOptionStates s;
    s.frameBox = c.projectType != TProjectType::ptBitmapFont;
    s.tileBox = c.projectType == TProjectType::ptTileMap;
    s.canvasValues = c.canvasTicked;
    s.frameValues = s.frameBox && c.frameTicked;
    s.tileValues = s.tileBox && c.tileTicked;
    s.paletteValues = c.paletteTicked;
    s.channelValues = c.channelsTicked;
    s.backgroundValues = c.backgroundTicked;
    s.transparencyValues = c.transparencyTicked;
    s.drawingGridValues = c.drawingGridTicked;
    s.lockGridValues = c.lockGridTicked;
    s.imageFileTypeValues = c.imageFileTypeTicked;
    s.animationFileTypeValues = c.animationFileTypeTicked;
    s.pixelSizeValues = c.pixelSizeTicked;
    s.gradientValues = c.gradientsTicked;
    s.colorConstraintValues = c.colorConstraintsTicked;
    return s;
}

std::vector<TProjectPreset*>
TProjectPresetEditing::duplicatePresets(TProjectConfigurations& configurations,
                                        const std::vector<TProjectPreset*>& presets) {
    std::vector<TProjectPreset*> made;
    for (TProjectPreset* preset : presets) {
        // Null entries are skipped, so the result can be shorter than the input.
        if (preset == nullptr) continue;
        // The copy constructor gives the copy an id of its own.
        auto copy = std::make_unique<TProjectPreset>(*preset);
        // A title "Sprites" becomes "Sprites'"; duplicating that copy gives "Sprites''".
        copy->title += "'";
        // The raw pointer is taken before the move; it stays valid because the preset lives on the
        // heap under its unique_ptr, not inside the vector.
        made.push_back(copy.get());
        configurations.addPreset(std::move(copy));
    }
    return made;
}

int32_t TProjectPresetEditing::deletePresets(TProjectConfigurations& configurations,
                                             const std::vector<TProjectPreset*>& presets) {
    int32_t removed = 0;
    for (TProjectPreset* preset : presets) {
        // The preset with kUndeletablePresetId is passed over and does not count toward the
        // result.
        if (preset == nullptr || preset->id == kUndeletablePresetId) continue;
        // The count comes from the list's change in size, so it reflects exactly what remove took
        // out.
        const size_t before = configurations.getPresets().size();
        configurations.remove(preset);
        removed += int32_t(before - configurations.getPresets().size());
    }
    return removed;
}

int32_t TProjectPresetEditing::currentAfterDelete(int32_t formerPosition, int32_t count) {
    // For a zero or negative count there is no row to select.
    if (count <= 0) return -1;
    // For example, position 5 in a list now of 3 gives 2, and a negative position gives 0.
    return std::clamp(formerPosition, 0, count - 1);
}

std::string TProjectPresetEditing::exportFileName(const std::string& chosenName) {
    return replaceExtension(chosenName, "cfg");
}

} // namespace qv

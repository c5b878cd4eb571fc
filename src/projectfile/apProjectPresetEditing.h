#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/project/apProjectPresetTypes.h"

namespace qv {

class TProjectConfigurations;
class TProjectPreset;

// The preset edit dialog's controls as values: one tick per option of a
// preset and the values behind it. Only ticked options become part of the
// preset; the values of an unticked option are kept for the user.
struct TPresetEditChoices {
    std::string title;
    TProjectType projectType = TProjectType::ptUnspecified;
    bool canvasTicked = false;
    int32_t canvasWidth = 64;
    int32_t canvasHeight = 64;
    bool frameTicked = false;
    int32_t frameCount = 1;
    bool tileTicked = false;
    int32_t tileWidth = 16;
    int32_t tileHeight = 16;
    bool tileMirrorX = false;
    bool tileMirrorY = false;
    bool paletteTicked = false;
    // The palette list shows its file entry (else the default palette).
    bool paletteFileChosen = false;
    bool channelsTicked = false;
    bool backgroundTicked = false;
    TBackgroundPresetMode backgroundMode = TBackgroundPresetMode::bpmNoBackground;
    bool transparencyTicked = false;
    TTransparencyPresetMode transparencyMode = TTransparencyPresetMode::tpmAutomatic;
    bool drawingGridTicked = false;
    int32_t drawingGridWidth = 16;
    int32_t drawingGridHeight = 16;
    bool showDrawingGrid = false;
    bool lockGridTicked = false;
    int32_t lockGridWidth = 16;
    int32_t lockGridHeight = 16;
    bool enableLockGrid = false;
    bool imageFileTypeTicked = false;
    std::string imageFileType = "png";
    bool animationFileTypeTicked = false;
    std::string animationFileType = "flc";
    bool pixelSizeTicked = false;
    int32_t pixelWidth = 1;
    int32_t pixelHeight = 1;
    std::string notes;
    bool gradientsTicked = false;
    bool colorConstraintsTicked = false;
};

// Which option boxes and value controls of the edit dialog are enabled.
struct TPresetEditOptionStates {
    bool frameBox = true;
    bool tileBox = false;
    bool canvasValues = false;
    bool frameValues = false;
    bool tileValues = false;
    bool paletteValues = false;
    bool channelValues = false;
    bool backgroundValues = false;
    bool transparencyValues = false;
    bool drawingGridValues = false;
    bool lockGridValues = false;
    bool imageFileTypeValues = false;
    bool animationFileTypeValues = false;
    bool pixelSizeValues = false;
    bool gradientValues = false;
    bool colorConstraintValues = false;
};

// What the preset edit and preset management dialogs decide without a
// window.
class TProjectPresetEditing {
public:
    // The id of the built-in preset that is never deleted.
    static constexpr const char* kUndeletablePresetId = "preset_default_1";

    // The controls for a preset, ticked where the preset sets the option.
    static TPresetEditChoices showPreset(const TProjectPreset& preset);
    // The ticked options into the preset; an unticked option leaves its
    // property unset. Palette data, gradients (unless unticked) and the id
    // stay.
    static void storePreset(const TPresetEditChoices& choices, TProjectPreset& preset);
    // The tile box only for tile maps, the frame box not for bitmap fonts; a
    // value control only when its box is enabled and ticked.
    static TPresetEditOptionStates optionStates(const TPresetEditChoices& choices);

    // For every preset in the given order a copy with a new id and an
    // apostrophe after its title, appended to the configurations.
    static std::vector<TProjectPreset*> duplicatePresets(TProjectConfigurations& configurations,
                                                         const std::vector<TProjectPreset*>& presets);
    // Removes the presets, all but kUndeletablePresetId; answers how many went.
    static int32_t deletePresets(TProjectConfigurations& configurations,
                                 const std::vector<TProjectPreset*>& presets);
    // The list position that becomes current after a delete: the former one,
    // or the last when the list became shorter; -1 for an empty list.
    static int32_t currentAfterDelete(int32_t formerPosition, int32_t count);
    // The export file name with the extension "cfg".
    static std::string exportFileName(const std::string& chosenName);
};

} // namespace qv

#pragma once

#include <cstdint>

namespace qv {

class TColorTable;
class TProject;
class TProjectPreset;
class TProjectSettings;

// The set-up of projects that do not come from a project file: a sized
// empty project and the full configuration from a project preset, with the
// tile-map and bitmap-font variants. The project manager's createNewProject
// and configure run these on the projects of its list.
class TProjectSetup {
public:
    // New projects get this delay for every frame.
    static constexpr uint16_t kNewProjectDelay = 40;
    // A project configured from a preset gets this delay in every slot.
    static constexpr uint16_t kPresetProjectDelay = 80;

    // width x height x (frames + 1) bytes, twice that with alpha, fit into
    // the memory the system has free.
    static bool isEnoughMemoryAvailable(int32_t width, int32_t height, int32_t frames, bool alpha);

    // Sizes a project fresh from the project manager: alpha plane as asked,
    // width x height with numFrames cleared frames of delay 40, zoom from the
    // preferences, playback over all frames, no unsaved changes. False when
    // a size is out of range or the memory cannot be had.
    static bool sizeNewProject(TProject& project, int32_t width, int32_t height, int32_t numFrames,
                               bool alpha);

    // Sets up a project fresh from the project manager (not yet sized) from
    // the preset: size, alpha plane, delays, settings (the given settings
    // object takes the preset's bit depths and is copied into the project),
    // background and transparency, palette, project type, grids, pixel
    // size, gradients and colour constraints. The preset is not changed.
    // False, without a message, when memory, sizing or the alpha plane failed.
    static bool configure(TProject& project, const TProjectPreset& projectPreset, TProjectSettings& settings);

    // Turns the project into a tile-map project of the preset's tile size:
    // project type, lock grid and a grey box grid of the tile size (added
    // only when no such grid is there yet), and the tile-map engine with the
    // preset's tile size and mirrors, whose maps are rebuilt from the canvas
    // (turnCanvasIntoMaps) or rendered onto it. False, the project as it was,
    // when the canvas is not whole tiles or holds more different blocks than
    // the library takes (reported).
    static bool initTileMapProject(TProject& project, const TProjectPreset& projectPreset,
                                   bool turnCanvasIntoMaps);

    // Marks a bitmap-font project: pixel (0, 0) of frame 1 becomes the entry
    // nearest to white (and opaque with the alpha plane).
    static void initBitmapFontProject(TProject& project, TColorTable& colorTable);
};

} // namespace qv

#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TGradient;
class TProject;

// What the shared commands ask the user. The main window answers with its
// dialogs; tests answer without a window. Each answer is false for Cancel.
class IProcessingDialogs {
public:
    virtual ~IProcessingDialogs() = default;

    struct TFrameRangeRequest {
        TProject* project = nullptr;
        int32_t firstFrame = 0;
        int32_t lastFrame = 0;
        TFrameLayerSelection layerSelection = TFrameLayerSelection::flsUndefined;
        bool allowLayerSelectionChange = false;
        bool allowFrameRangeSelectionChange = true;
        bool autoSelectRange = true;
        bool preferCurrentFrame = false;
        // The key under which the dialog remembers its last choice.
        std::string registryClassifier;
    };
    virtual bool askFrameRange(TFrameRangeRequest& request) = 0;

    struct TReduceColorsRequest {
        TFrameLayerSelection layerSelection = TFrameLayerSelection::flsAll;
        bool allowLayerSelectionChange = true;
        bool allowFrameRangeChange = true;
        bool allowIndividualPalettes = true;
        int32_t firstFrame = 0;
        int32_t lastFrame = 0;
        // Results.
        int32_t numColorsToReduceTo = 256;
        bool dither = false;
        TColorPaletteSelectionMode colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsSingleOptimized;
    };
    virtual bool askReduceColors(TReduceColorsRequest& request) = 0;

    // The number of rows of a sprite sheet of frameCount frames; only a
    // number that divides the frame count is answered.
    virtual bool askSpriteSheetRows(int32_t frameCount, int32_t& rows) = 0;

    // Makes the project the current one of the main window.
    virtual void switchToProject(TProject& project) = 0;
};

// The main window installs its dialogs at start; tests install their own.
// Answers the former ones.
IProcessingDialogs* setProcessingDialogs(IProcessingDialogs* dialogs);
IProcessingDialogs* getProcessingDialogs();

// The project commands that the menus, the palette window and the layers
// window share, so that each behaves the same wherever it is started.

// Maps the pixels of a range of frames and layers (asked for) to the
// current palette, through the gradient when given, dithered when asked. In
// a tile-map project the tile library is remapped instead.
void remapFrameColors(TProject& project, bool dither, const TGradient* gradient);
// Asks for the reduction and reduces the colours of the current project;
// tells once per program run when the layers end with one shared palette.
void reduceColorsWithDialog(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame,
                            bool allowLayerSelectionChange, bool allowFrameRangeChange,
                            bool allowIndividualPalettes);
// Arranges every frame of the current project (visible layers flattened,
// effects included) as a grid in the one frame of a new project and makes
// that project current. False, no project left behind, on every refusal.
bool createSpriteSheet();
// Switches the alpha plane on or off after the user agreed that this
// erases the undo history.
void toggleAlphaChannel(TProject& project);
// Copies the active frame of the active layer into the spare frame.
void storeActiveFrameInSpareFrame(TProject& project);
// Swaps the active frame of the active layer with the spare frame; a swap
// repeated on the same frame and layer undoes the first instead.
void swapActiveFrameWithSpareFrame(TProject& project);

// The widest (and highest) picture a project can have.
inline constexpr int32_t kMaxProjectCanvasSize = 32768;

} // namespace qv

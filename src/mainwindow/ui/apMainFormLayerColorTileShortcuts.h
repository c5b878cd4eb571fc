#pragma once

namespace qv {

class TMainForm;

// The hidden keys of the layer stack, the colour navigation and tile mapping
// (the groups shortCutsLayers, shortCutsColorNavigation, shortCutsTileMapping
// and shortCutsPaletteEditorCommon of the hidden shortcut menu). Keys whose
// action is a menu command elsewhere run that command; keys that belong to
// tool windows (palette, brush container, tile set, layers window) and to
// the object tools are taken by those and get no command here.
void installLayerColorTileShortcuts(TMainForm& form);

// The swap of foreground and background drawing colours: the background
// takes the old foreground and the foreground the old background colour,
// neither marked as transparent; the brush takes the new foreground.
void swapForegroundBackgroundDrawingColors();

} // namespace qv

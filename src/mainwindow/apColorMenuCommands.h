#pragma once

// The Colors menu's commands that change palettes, the brush's colours or
// the constraint indicator, without widgets: the menu entries forward here
// (after any dialog), and tests call these routines directly.

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;

// Replaces the colour table of the active layer's active frame (of every
// layer while all layers share one) as one undo step joined with the commit
// of a floating selection; marks the project changed. False without a layer
// with frames.
bool replaceProjectPalette(TProject& project, const TRGBTable8& palette);
// The program's default palette, and the palette of the brush's frame.
bool resetPaletteToDefault(TProject& project);
bool takePaletteFromBrush(TProject& project);

// The distinct colours used in a range of frames and layers asked for
// through the frame-range dialog ("countColors"; the selected layers
// preselected when more than one is selected, else the current one); -1
// when the dialog was cancelled.
int32_t countColorsUsed(TProject& project);

// The brush's pixels take the nearest colours of the project's active
// frame's table, or (toGradient) the nearest colours of the selected
// gradient; then the brush-modification event.
void remapBrushColors(TProject& project, bool toGradient);
// The brush swaps the colour plane's foreground and background colours.
void swapBrushColors();
// The pixels of the colour plane's foreground and background colours trade
// places in the selected frames of the selected layers (a running tool is
// finished first, in the same undo step); one undo step, the project marked
// changed. False when nothing was swapped.
bool swapForegroundBackgroundColorPixels(TProject& project);

// Reads a palette from the file: first through an image reader that can
// deliver one, then through a palette reader. On success the palette is
// applied to the active frame (one undo step) and the text is empty; else
// the text says why and nothing changed.
std::string loadPaletteFromFile(TProject& project, const std::string& fileName);
// Writes the active frame's palette through the palette writer at the
// position in the registry's palette list. The file name takes the writer's
// extension (it is changed in place); the writer's type becomes the
// preferred one. Empty on success, else the writer's error.
std::string savePaletteToFile(TProject& project, std::string& fileName, int32_t writerIndex);
// The file name with its extension replaced (or added).
std::string withPaletteExtension(const std::string& fileName, const std::string& extension);

// The colour-constraint indicator: hides it when shown; otherwise checks the
// active frame against the project's constraints and shows the violating
// pixels (hidden again when nothing violates).
enum class TConstraintIndication { ciHidden, ciNoSettings, ciViolations, ciPassed, ciNotAvailable };
TConstraintIndication toggleColorConstraintIndication(TProject& project);

} // namespace qv

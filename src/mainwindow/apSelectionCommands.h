#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "document/project/apStereoDrawSettings.h"

namespace qv {

class TProject;

// The commands of the Selection and Processing menus, without windows: the
// main window asks for file names and shows the texts these return.
//
// Each selection command is one undo step (joined with the commit of a
// floating selection), recorded before the selection changes; a record that
// cannot be written changes nothing. A new selection clears the stencil and
// keeps the backup the selection tools compare against; a selection whose
// mask ends up empty is switched off.

// What a command reports: empty when it did what it was asked (or had
// nothing to do), else the text of an error box.
using TCommandError = std::string;

TCommandError selectAllPixels(TProject& project);
// The pixels of the selected colour frame whose index is colorIndex.
TCommandError selectPixelsOfColor(TProject& project, int32_t colorIndex);
// The pixels of the active layer with frames (its active frame) that are not
// transparent: alpha above 0 with an alpha plane, else an index other than
// the layer's transparent colour; a layer with neither has no transparent
// pixel, so every pixel is selected.
TCommandError selectNonTransparentPixels(TProject& project);
// Commits a floating selection and, with an active selection, records the
// area it covers and switches it off.
TCommandError clearPixelSelection(TProject& project);
// Only with an active selection.
TCommandError invertPixelSelection(TProject& project);

// The name a selection is saved under: the extension replaced by "sel".
std::filesystem::path selectionFileName(const std::filesystem::path& chosen);
// Writes the active selection's mask (nothing without one).
TCommandError savePixelSelection(const TProject& project, const std::filesystem::path& fileName);
// Reads a 1-bit mask and makes it the selection, cut to the project, as one
// undo step; every failure leaves the selection as it was.
TCommandError loadPixelSelection(TProject& project, const std::filesystem::path& fileName);

// The pattern drawing switch: refused for tile-map projects and while stereo
// drawing is on; otherwise one undo step.
TCommandError setPatternDrawing(TProject& project, bool enable);
// Whether the stereo drawing modes may be chosen (not with pattern drawing).
TCommandError checkStereoDrawingAllowed(const TProject& project);

// The mode a choice leads to: choosing the active mode again (other than
// none) with toggle switches it off.
TStereoDrawMode nextStereoDrawMode(TStereoDrawMode current, TStereoDrawMode chosen, bool toggle);
TStereoDraw3dDisplayMode next3DViewMode(TStereoDraw3dDisplayMode current, TStereoDraw3dDisplayMode chosen,
                                        bool toggle);
// Stores the mode in the project's stereo settings (the other settings stay).
void setProjectStereoDrawMode(TProject& project, TStereoDrawMode mode);
void setProjectStereo3DViewMode(TProject& project, TStereoDraw3dDisplayMode mode);
TStereoDrawMode getProjectStereoDrawMode(const TProject& project);
TStereoDraw3dDisplayMode getProjectStereo3DViewMode(const TProject& project);

} // namespace qv

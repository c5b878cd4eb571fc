#pragma once

// The paint-mode selection and the colour controls of the upper tool bar,
// without widgets: the main window's menu entries and controls forward here,
// and tests call these routines directly.

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;

// The menu entry that stands for a paint mode; nullptr for the modes that
// have none (none, paint over alpha by the transparent colour, full erase,
// background colour, colour mix-in and additive blur). Asking for the colour
// cycle restarts the cycle of the current project's selected gradient.
const char* getPaintModeMenuItem(TPaintMode mode);

// The paint mode's entry without restarting anything (for labels).
const char* paintModeMenuItemName(TPaintMode mode);

// Whether the mode has an amount in the tool bar (brighten, translucent,
// hue and saturation).
bool paintModeHasScale(TPaintMode mode);

// The paint-mode selection of the menu. Choosing the current mode again
// returns to the one before it (when one is remembered); otherwise the
// current mode is remembered and the new one becomes current. Multi-shade
// needs a gradient enabled for it: without one the error is shown and
// nothing changes (false). The colour cycle restarts at the selected
// gradient's first slot. The UI updates before and after are processed.
bool selectPaintMode(TPaintMode mode);
// The remembered mode (PMNone when none) and forgetting it (tests, start).
TPaintMode getPreviousPaintMode();
void resetPaintModeSelection();

// The tool bar's amount of the adjustable modes goes to the setting of the
// current mode.
void setPaintModeScale(int32_t value);
// The scale shown for the current mode (0 when it has none).
int32_t getPaintModeScale();
// Drawing opacity in percent (clamped to 1..100) and its switch.
void setDrawingOpacity(int32_t percent);
void setUseDrawingOpacity(bool use);
void setMixPaintOnAlpha(bool mix);

// The foreground colour as the main window sets it: the index of the edited
// plane, forced transparency off, the colour-changed event processed. With
// takeBrush the brush paints in the new colour.
void setMainForegroundColor(int32_t index, bool takeBrush);
void setMainBackgroundColor(int32_t index);

// The default colours: foreground the palette entry nearest to white,
// background the one nearest to black (the first of equals wins); the brush
// takes the foreground.
void applyDefaultColors();

// The gradient strip: the position under x of a strip width pixels wide
// (clamped into the gradient), -1 without a selected gradient that has
// slots. pickGradientColor sets the foreground (and the cycle index) or, with
// foreground false, the background; false when nothing was picked.
int32_t gradientStripPosition(TProject* project, int32_t x, int32_t width);
bool pickGradientColor(TProject* project, int32_t x, int32_t width, bool foreground);

// The gradient buttons, each change one undo step that marks the project
// changed. Cycling needs a range gradient: otherwise the error is shown and
// false returned (the button goes up again).
bool setGradientCycling(TProject* project, bool enabled);
void setGradientMultiShade(TProject* project, bool enabled);

} // namespace qv

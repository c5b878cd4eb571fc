#pragma once

namespace qv {

class TDlgBrushContainer;
class TMainForm;
class TMenu;

// The Options menu entry that shows and hides the brush container window
// ("miShowBrushContainer", checked while the window is shown). Without the
// window it has no command and stays disabled.
void addBrushContainerWindowMenuItems(TMenu& menu);
void installBrushContainerWindow(TMainForm& form, TDlgBrushContainer& window);

} // namespace qv

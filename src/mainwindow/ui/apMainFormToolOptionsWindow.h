#pragma once

namespace qv {

class TDlgToolOptions;
class TMainForm;
class TMenu;

// The Options menu entry that shows and hides the tool options window
// ("miShowToolOptions", checked while the window is shown). Without the
// window it has no command and stays disabled.
void addToolOptionsWindowMenuItems(TMenu& menu);
void installToolOptionsWindow(TMainForm& form, TDlgToolOptions& window);

} // namespace qv

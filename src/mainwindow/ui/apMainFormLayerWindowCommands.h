#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Options menu entry that shows and hides the layers window
// ("miShowLayerWindow", checked while the window is shown) and the key that
// opens the light-table settings of the current project.
void addLayerWindowMenuItems(TMenu& menu);
void installLayerWindowCommands(TMainForm& form);

} // namespace qv

#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Colors menu's command that redefines the colours of a project's frames
// ("miReduceColors"): the reduction dialog, then the reduction.
void addColorMenuItems(TMenu& menu);
// Installs the command and the reduction dialog that lower code asks through
// askColorReductionChoice.
void installColorCommands(TMainForm& form);
void reduceColorsCommand(TMainForm& form);

} // namespace qv

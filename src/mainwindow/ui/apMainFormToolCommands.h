#pragma once

namespace qv {

class TMainForm;
class TMenu;

// The keys of the tools (the hidden group "shortCutsTools"): a key of a
// toolbox group selects the group's variant with that key (the same key
// again steps on to the next variant that has it); a key of a single tool
// activates it, or, for the tools that toggle, goes back to the tool used
// before when it is active already. Only the keys of tools that exist get
// a command: the others stay without one and do nothing.
void installToolCommands(TMainForm& form);

// The built tools of the toolbox groups that have no default key get their
// item in the hidden tool group all the same, so that the user can give
// them a key. Before the menu bar is built and the default keys are read.
void addToolMenuItems(TMenu& menu);

} // namespace qv

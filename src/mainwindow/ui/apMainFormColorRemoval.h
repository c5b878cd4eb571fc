#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The four commands of Colors > Remove Colors that free palette entries of
// the current project: unused or duplicate entries, blackened in place or
// squeezed out of the palette with the pixels renumbered. Each is one undo step.
void addColorRemovalMenuItems(TMenu& menu);
void installColorRemovalCommands(TMainForm& form);

} // namespace qv

#pragma once

namespace qv {

class TProject;

// Stops the active tool before a command changes the project: the tool
// manager lives above the model, so the main window installs the stopper at
// start-up; while none is installed no tool can be active.
using TActiveToolStopper = void (*)(bool resetToDefaultTool);
void setActiveToolStopper(TActiveToolStopper stopper);

// Ends every tool interaction on the project: stops the active tool (back to
// the default tool when asked, or after a transformation tool) and, unless it
// is to stay, commits a floating selection, in a combined operation that is
// left open when startCombinedOperation asks for it.
void cancelProjectTooling(TProject* project, bool startCombinedOperation, bool resetToDefaultTool,
                          bool keepFloatingSelection);

} // namespace qv

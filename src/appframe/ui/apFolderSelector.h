#pragma once

namespace qv {

// Installs the folder choice of the file helpers: the toolkit's folder
// dialog over the active window, starting at the given folder.
void installFolderSelector();

} // namespace qv

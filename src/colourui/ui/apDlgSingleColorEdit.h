#pragma once

#include <string>

#include "core/apColorTypes.h"

namespace qv {

// Seam: the single-colour editor of the palette windows, with the least its
// callers need until it is built: the toolkit's colour dialog on the colour.
// Answers the edited colour after OK, else the given one. The pick list
// that remembers recent colours is the editor's own and not kept here.
TColorBGR editColor(TColorBGR color, const std::string& pickListName);

} // namespace qv

#pragma once

#include <string>

#include "core/apColorTypes.h"

class QWidget;

namespace qv {

// The modal single-colour editor: answers the edited colour on OK, else the
// given one. pickListName names the remembered list of picked colours.
//
// Seam: until the colour windows bring their own editor (with its pick
// list), this shows the toolkit's colour dialog and keeps no pick list.
TColorBGR editColor(TColorBGR color, const std::string& pickListName, QWidget* owner = nullptr);

} // namespace qv

#include "colourui/ui/apDlgSingleColorEdit.h"

#include <QColorDialog>

namespace qv {

TColorBGR editColor(TColorBGR color, const std::string& /*pickListName*/) {
    const QColor chosen = QColorDialog::getColor(QColor(color.red(), color.green(), color.blue()));
    if (!chosen.isValid()) return color;
    return TColorBGR::fromChannels(chosen.red(), chosen.green(), chosen.blue());
}

} // namespace qv

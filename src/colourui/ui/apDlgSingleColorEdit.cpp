#include "colourui/ui/apDlgSingleColorEdit.h"

#include <QColorDialog>

namespace qv {

TColorBGR editColor(TColorBGR color, const std::string& /*pickListName*/, QWidget* owner) {
    QColorDialog dialog(QColor(color.red(), color.green(), color.blue()), owner);
    dialog.setObjectName(QStringLiteral("DlgSingleColorEdit"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return color;
    const QColor picked = dialog.currentColor();
    if (!picked.isValid()) return color;
    return TColorBGR::fromChannels(picked.red(), picked.green(), picked.blue());
}

} // namespace qv

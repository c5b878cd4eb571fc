#include "colourui/ui/apDlgBasicColorPalette.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

namespace {
constexpr int cCellSize = 14;
constexpr int cColumns = 16;
} // namespace

TDlgBasicColorPalette::TDlgBasicColorPalette(QWidget* owner)
    : TBaseForm(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setBorderStyle(TFormBorderStyle::bsNone);
    setFixedSize(cColumns * cCellSize + 1, cColumns * cCellSize + 1);
    FormCreate();
}

QRect TDlgBasicColorPalette::cellRect(int32_t index) const {
    return QRect((index % cColumns) * cCellSize, (index / cColumns) * cCellSize, cCellSize, cCellSize);
}

void TDlgBasicColorPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (int32_t index = 0; index < 256; ++index) {
        const TRGBTableEntry& entry = palette[size_t(index)];
        painter.fillRect(cellRect(index).adjusted(1, 1, 0, 0), QColor(entry.red, entry.green, entry.blue));
    }
}

void TDlgBasicColorPalette::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at)) {
        setModalResult(mrCancel);
        return;
    }
    const int32_t index =
        std::min(at.y() / cCellSize, cColumns - 1) * cColumns + std::min(at.x() / cCellSize, cColumns - 1);
    colorIndex = index;
    setModalResult(mrOk);
}

} // namespace qv

/*
 * Shows a palette as a pop-up grid of 16 by 16 cells, each 16 pixels square, with a label
 * underneath naming the entry under the mouse. pickPaletteEntry builds the pop-up on the stack,
 * copies the table and the starting index into it, places it below the control and runs it
 * modally. The caller's index changes only when the result is OK and the index is within 0 to 255.
 * While shown, the pop-up grabs the mouse so that moves and releases anywhere on screen reach it,
 * and closing releases the grab.
 */
#include "colourui/ui/apDlgBasicColorPalette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "core/apStringUtils.h"

namespace qv {

TDlgBasicColorPalette::TDlgBasicColorPalette(QWidget* owner)
    : TBaseForm(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("DlgBasicColorPalette"));
    setBorderStyle(TFormBorderStyle::bsNone);
    LabelColorIdx = new QLabel(QStringLiteral("---"), this);
    LabelColorIdx->setObjectName(QStringLiteral("LabelColorIdx"));
    LabelColorIdx->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label sits 2 pixels below the 256-pixel grid, at y 258. The form height of 260 plus the
    // label height leaves a 2-pixel margin under it.
    const int labelHeight = LabelColorIdx->sizeHint().height();
    LabelColorIdx->setGeometry(2, cGridSize + 2, cGridSize - 4, labelHeight);
    setFixedSize(cGridSize, labelHeight + 260);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    FormCreate();
}

QRect TDlgBasicColorPalette::cellRect(int32_t index) const {
    // Row-major with 16 cells per row: index 17 is column 1, row 1, so its cell is the 16 by 16
    // square at (16,16).
    return QRect((index % 16) * cCellSize, (index / 16) * cCellSize, cCellSize, cCellSize);
}

int32_t TDlgBasicColorPalette::indexAt(QPoint at) {
    // The explicit bounds test is needed because integer division truncates toward zero. Without
    // it, a point such as (-5, 3) would land in cell 0 instead of outside the grid.
    if (at.x() < 0 || at.y() < 0 || at.x() >= cGridSize || at.y() >= cGridSize) return -1;
    // For example, the point (40, 20) is in row 1 and column 2, giving index 18. A coordinate of
    // 256 or more has already been rejected above.
    return (at.y() / cCellSize) * 16 + at.x() / cCellSize;
}

void TDlgBasicColorPalette::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // A click anywhere on the screen comes here.
    grabMouse();
}

void TDlgBasicColorPalette::closeEvent(QCloseEvent* event) {
    releaseMouse();
    TBaseForm::closeEvent(event);
}

void TDlgBasicColorPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Clears the whole form, including the strip under the grid where the label sits.
    painter.fillRect(rect(), QWidget::palette().color(QPalette::Window));
    for (int32_t index = 0; index < 256; ++index) {
        const TRGBTableEntry& entry = palette[size_t(index)];
        painter.fillRect(cellRect(index), QColor(entry.red, entry.green, entry.blue));
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The pen covers the pixel at the given corner, so a width of cGridSize - 1 keeps the outline
    // on the grid's last row and column.
    painter.drawRect(0, 0, cGridSize - 1, cGridSize - 1);
}

void TDlgBasicColorPalette::mouseMoveEvent(QMouseEvent* event) {
    // Because of the grab, moves also arrive from outside the grid; those reset the label to
    // "---".
    const int32_t index = indexAt(event->position().toPoint());
    if (index < 0) {
        LabelColorIdx->setText(QStringLiteral("---"));
        return;
    }
    const TRGBTableEntry& entry = palette[size_t(index)];
    LabelColorIdx->setText(
        QString::fromStdString(getColorInfoText(index, entry.red, entry.green, entry.blue, false, -1)));
}

void TDlgBasicColorPalette::mousePressEvent(QMouseEvent* event) {
    // The choice is made on release; a press outside must not close the
    // pop-up before that.
    event->accept();
}

void TDlgBasicColorPalette::mouseReleaseEvent(QMouseEvent* event) {
    const int32_t index = indexAt(event->position().toPoint());
    if (index < 0) {
        setModalResult(mrCancel);
        return;
    }
    // colorIndex is overwritten only on a hit, so a cancel leaves the caller's starting index in
    // place.
    colorIndex = index;
    setModalResult(mrOk);
}

bool pickPaletteEntry(const TRGBTable8& palette, int32_t& colorIndex, QWidget* control) {
    TDlgBasicColorPalette popup(control);
    popup.palette = palette;
    popup.colorIndex = colorIndex;
    if (control) popup.move(control->mapToGlobal(QPoint(0, control->height())));
    // The range check still applies after OK, so any index outside 0 to 255 is treated as no
    // choice.
    if (popup.showModal() != mrOk || popup.colorIndex < 0 || popup.colorIndex > 255) return false;
    colorIndex = popup.colorIndex;
    return true;
}

} // namespace qv

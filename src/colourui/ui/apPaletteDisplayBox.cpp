/*
 * Paints the palette display's bitmap unscaled at the top-left corner, then lets the owner draw
 * over it. Resizes, presses, moves, double clicks and leaving go to the owner's optional
 * callbacks; an event whose callback is unset is ignored.
 */
#include "colourui/ui/apPaletteDisplayBox.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "colourui/suPaletteEditDisplay.h"

namespace qv {

TPaletteDisplayBox::TPaletteDisplayBox(const TPaletteEditDisplay& display, QWidget* parent)
    : QWidget(parent), FDisplay(display) {
    setObjectName(QStringLiteral("PaintboxPalette"));
    // Moves are reported with no button held too, so onMove can follow hovering.
    setMouseTracking(true);
}

void TPaletteDisplayBox::paintEvent(QPaintEvent* /*event*/) {
    const TBaseBitmap& bitmap = FDisplay.bitmap();
    if (bitmap.getWidth() <= 0 || bitmap.getHeight() <= 0) return;
    const QImage picture(bitmap.getMemory()->getPointer(), bitmap.getWidth(), bitmap.getHeight(),
                         bitmap.getWidth() * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
    if (onPaintOver) onPaintOver(painter);
}

void TPaletteDisplayBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResized) onResized();
}

void TPaletteDisplayBox::mousePressEvent(QMouseEvent* event) {
    // A press hands on the one button that changed; a move hands on every button held.
    if (onPress) onPress(event->button(), event->modifiers(), event->position().toPoint());
}

void TPaletteDisplayBox::mouseMoveEvent(QMouseEvent* event) {
    if (onMove) onMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TPaletteDisplayBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDoubleClick) onDoubleClick(event->button(), event->position().toPoint());
}

void TPaletteDisplayBox::leaveEvent(QEvent* /*event*/) {
    if (onLeave) onLeave();
}

} // namespace qv

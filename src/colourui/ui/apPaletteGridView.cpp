/*
 * Shows a TPaletteEditDisplay's bitmap in a widget. A resize sizes the display to the widget and
 * renders it. A paint copies the bitmap to the origin and fills any uncovered strips with the
 * window colour. A press is turned into an entry index by the display and handed to the host's
 * callback.
 */
#include "colourui/ui/apPaletteGridView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "colourui/suPaletteEditDisplay.h"
#include "core/apMemory.h"

namespace qv {

TPaletteGridView::TPaletteGridView(TPaletteEditDisplay& display, QWidget* parent)
    : QWidget(parent), FDisplay(display) {
    setObjectName(QStringLiteral("PaintboxPalette"));
    // Every pixel is painted in paintEvent, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(48, 48);
}

void TPaletteGridView::refresh() {
    FDisplay.render();
    update();
}

void TPaletteGridView::paintEvent(QPaintEvent*) {
    const TBaseBitmap& bitmap = FDisplay.bitmap();
    const TMemory* memory = bitmap.getMemory();
    QPainter painter(this);
    if (memory == nullptr || memory->getPointer() == nullptr || bitmap.getWidth() <= 0 ||
        bitmap.getHeight() <= 0) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // The bitmap's rows as they are: opaque 0xAARRGGBB pixels.
    const QImage image(memory->getPointer(), bitmap.getWidth(), bitmap.getHeight(),
                       bitmap.getScanlineByteSize(), QImage::Format_RGB32);
    painter.drawImage(QPoint(0, 0), image);
    if (bitmap.getWidth() < width())
        painter.fillRect(bitmap.getWidth(), 0, width(), height(), palette().window());
    if (bitmap.getHeight() < height())
        painter.fillRect(0, bitmap.getHeight(), width(), height(), palette().window());
}

void TPaletteGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At least 1 x 1, even for a widget of zero size.
    FDisplay.resize(uint32_t(std::max(1, width())), uint32_t(std::max(1, height())));
    FDisplay.render();
}

void TPaletteGridView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (FOnEntryPressed)
        FOnEntryPressed(FDisplay.getColorIndex(at.x(), at.y(), true), event->button(), event->modifiers());
}

} // namespace qv

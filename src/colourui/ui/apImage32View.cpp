/*
 * Paints an owned TImage32's bitmap stretched over the whole widget without smoothing. It keeps
 * the picture's control size equal to the widget's size at construction and after each resize.
 */
#include "colourui/ui/apImage32View.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>

namespace qv {

TImage32View::TImage32View(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncControlSize();
}

void TImage32View::syncControlSize() {
    FImage.controlWidth = width();
    FImage.controlHeight = height();
}

void TImage32View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncControlSize();
}

void TImage32View::paintEvent(QPaintEvent*) {
    const int width = FImage.bitmap.getWidth();
    const int height = FImage.bitmap.getHeight();
    if (width <= 0 || height <= 0) return;
    // Wraps the bitmap memory without copying it; each row is width * 4 bytes.
    const QImage picture(FImage.bitmap.getMemory()->getPointer(), width, height, width * 4,
                         QImage::Format_RGB32);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), picture);
}

} // namespace qv

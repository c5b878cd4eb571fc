/*
 * Paints the panels of a TCoordinateDisplay side by side, each as left-aligned text with a
 * separator line at its right edge. The display measures its texts through a callback that uses
 * this widget's font. Its change callback raises the minimum width to the display's frame width
 * and schedules a repaint.
 */
#include "canvas/ui/apFrameCoordinateDisplay.h"

#include <QFontMetrics>
#include <QPainter>

#include "canvas/apCoordinateDisplay.h"

namespace qv {

namespace {
// Shared inset: the display gets it for its layout, and paintEvent shifts each text right by it.
constexpr int32_t cLabelLeft = 6;
}

TFrameCoordinateDisplay::TFrameCoordinateDisplay(QWidget* parent) : QWidget(parent) {
    FDisplay = std::make_unique<TCoordinateDisplay>(
        [this](const std::string& text) {
            return int32_t(QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text)));
        },
        cLabelLeft);
    FDisplay->onChanged = [this] {
        setMinimumWidth(FDisplay->getFrameWidth());
        update();
    };
}

TFrameCoordinateDisplay::~TFrameCoordinateDisplay() {
    FDisplay->tearDown();
}

void TFrameCoordinateDisplay::initialize() {
    FDisplay->initialize();
}

void TFrameCoordinateDisplay::tearDown() {
    FDisplay->tearDown();
}

QSize TFrameCoordinateDisplay::sizeHint() const {
    return QSize(FDisplay->getFrameWidth(), QFontMetrics(font()).height() + 6);
}

void TFrameCoordinateDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor separator = palette().color(QPalette::Mid);
    for (int32_t i = 0; i < TCoordinateDisplay::cpPanelCount; ++i) {
        const TCoordinateDisplay::TPanel& panel = FDisplay->getPanel(i);
        // Hidden panels are skipped, so neither text nor separator is drawn for them.
        if (!panel.visible) continue;
        const QRect area(panel.left, 0, panel.width, height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area.adjusted(cLabelLeft, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(panel.text));
        painter.setPen(separator);
        painter.drawLine(area.right(), 2, area.right(), height() - 3);
    }
}

} // namespace qv

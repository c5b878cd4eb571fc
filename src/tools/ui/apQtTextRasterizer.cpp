#include "tools/ui/apQtTextRasterizer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace qv {

namespace {

QFont toQFont(const TTextFontSpec& spec) {
    QFont font(QString::fromStdString(spec.family));
    font.setPointSize(spec.pointSize > 0 ? spec.pointSize : 12);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    // Hard edges: every non-zero byte becomes ink.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Where a line's ink lies against its pen start: from `left` (0 or less,
// for a first character that reaches back) to `right` (at least the
// advance, for a last character that reaches out past it, as italics and a
// T's bar do). The brush's picture spans both, so no ink is cut off.
struct TLineInkExtent {
    int left = 0;
    int right = 0;
};

TLineInkExtent lineInkExtent(const QFont& font, const QString& line) {
    const QFontMetrics metrics(font);
    const QRect ink = metrics.boundingRect(line);
    TLineInkExtent extent;
    extent.left = std::min(0, ink.left());
    extent.right = std::max(metrics.horizontalAdvance(line), ink.right() + 1);
    return extent;
}

} // namespace

int32_t TQtTextRasterizer::getLineHeight(const TTextFontSpec& font) {
    return QFontMetrics(toQFont(font)).size(0, QStringLiteral("-qrtoT")).height();
}

int32_t TQtTextRasterizer::getTextWidth(const TTextFontSpec& font, const std::string& line) {
    if (line.empty()) return 0;
    const TLineInkExtent extent = lineInkExtent(toQFont(font), QString::fromStdString(line));
    return extent.right - extent.left;
}

bool TQtTextRasterizer::drawLine(const TTextFontSpec& font, const std::string& line, int32_t x, int32_t y,
                                 int32_t width, int32_t height, uint8_t* pixels) {
    if (width < 1 || height < 1 || pixels == nullptr) return false;
    if (line.empty()) return true;
    QImage image(pixels, width, height, width, QImage::Format_Grayscale8);
    if (image.isNull()) return false;
    QPainter painter(&image);
    if (!painter.isActive()) return false;
    const QFont qFont = toQFont(font);
    painter.setFont(qFont);
    painter.setPen(Qt::white);
    const QString text = QString::fromStdString(line);
    painter.drawText(x - lineInkExtent(qFont, text).left, y + QFontMetrics(qFont).ascent(), text);
    return painter.end();
}

void installQtTextRasterizer() {
    static TQtTextRasterizer rasterizer;
    setTextRasterizer(&rasterizer);
}

} // namespace qv

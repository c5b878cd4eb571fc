#include "tools/ui/apQtTextRasterizer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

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

} // namespace

int32_t TQtTextRasterizer::getLineHeight(const TTextFontSpec& font) {
    return QFontMetrics(toQFont(font)).size(0, QStringLiteral("-qrtoT")).height();
}

int32_t TQtTextRasterizer::getTextWidth(const TTextFontSpec& font, const std::string& line) {
    if (line.empty()) return 0;
    return QFontMetrics(toQFont(font)).horizontalAdvance(QString::fromStdString(line));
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
    painter.drawText(x, y + QFontMetrics(qFont).ascent(), QString::fromStdString(line));
    return painter.end();
}

void installQtTextRasterizer() {
    static TQtTextRasterizer rasterizer;
    setTextRasterizer(&rasterizer);
}

} // namespace qv

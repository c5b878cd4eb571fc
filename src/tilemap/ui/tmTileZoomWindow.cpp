/*
 * Builds the floating enlarged view of one tile: a frameless, always-on-top tool window that does
 * not take focus, with a dark background and a row of labels below the picture. showTile renders
 * the tile into an off-screen screen bitmap scaled by zoom and pixel size, lays the transparency
 * pattern under it, fills the labels and resizes the window to fit. paintEvent then copies that
 * bitmap into the window, one pixel in from the top-left corner.
 */
#include "tilemap/ui/tmTileZoomWindow.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>

#include "appframe/apSystemPresets.h"
#include "core/apColorTypes.h"
#include "pixeldata/apBaseBitmap.h"
#include "tilemap/tmTile.h"

namespace qv {

namespace tileZoomWindowDetail {

// Turns a preference colour stored as a BGR integer into an opaque ARGB pixel for the pattern.
TPixelARGB zoomPatternColourOf(int32_t bgr) {
    return toPixelARGB(toColorRGB(TColorBGR(uint32_t(bgr))), 255);
}

QLabel* makeZoomLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // White text keeps the labels readable on the window's dark background.
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

} // namespace tileZoomWindowDetail

using namespace tileZoomWindowDetail;

TTileZoomWindow::TTileZoomWindow(QWidget* owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("TileZoomWindow"));
    // Together with WindowDoesNotAcceptFocus, this keeps the window from taking focus from the
    // window under the cursor when it appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(48, 48, 48));
    setPalette(colours);

    panelBottom = new QWidget(this);
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    lblTileIndex = makeZoomLabel(panelBottom, "lblTileIndex");
    lblTileCode = makeZoomLabel(panelBottom, "lblTileCode");
    lblTileCodeHex = makeZoomLabel(panelBottom, "lblTileCodeHex");
    lblHasDuplicate = makeZoomLabel(panelBottom, "lblHasDuplicate");
    lblHasDuplicate->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblHasDuplicate->setText(QStringLiteral("Duplicate!"));
    lblHasDuplicate->setVisible(false);
    auto* row = new QHBoxLayout(panelBottom);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(lblTileIndex);
    row->addWidget(lblTileCode);
    row->addWidget(lblTileCodeHex);
    row->addWidget(lblHasDuplicate);
    row->addStretch(1);

    // The pattern colours are read from the preferences once, at construction, so later preference
    // changes do not reach an existing window.
    screenBitmap.setTransparencyColor1(zoomPatternColourOf(preferences.transparencyPatternColor1));
    screenBitmap.setTransparencyColor2(zoomPatternColourOf(preferences.transparencyPatternColor2));
}

void TTileZoomWindow::showTile(const TTile& tile, int32_t index, const TBaseBitmap& bitmap, int32_t zoom,
                               TPoint pixelSize) {
    // Each tile pixel becomes zoom × pixel size screen pixels per axis; for example, an 8×8 tile
    // with pixel size 2×1 and zoom 4 gives a 64×32 picture. Sizes below 1 are raised to 1. If the
    // resize fails, the previous picture and labels stay.
    const int32_t px = std::max(1, pixelSize.x);
    const int32_t py = std::max(1, pixelSize.y);
    const int32_t w = std::max(1, bitmap.getWidth()) * px;
    const int32_t h = std::max(1, bitmap.getHeight()) * py;
    if (!screenBitmap.resize(w * zoom, h * zoom)) return;
    screenBitmap.setPixels(0, 0, zoom * px, zoom * py, bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight());
    screenBitmap.applyTransparencyPattern(screenBitmap.getSizeAsRectangle(), 0, 0);

    lblTileIndex->setText(QStringLiteral("# %1").arg(index));
    lblTileCode->setText(QStringLiteral("~ %1").arg(tile.getCode()));
    char hex[8];
    // Four upper-case hex digits with leading zeros, e.g. code 300 gives "012C". The buffer holds
    // those four digits plus the terminator.
    std::snprintf(hex, sizeof hex, "%04X", unsigned(tile.getCode()));
    lblTileCodeHex->setText(QStringLiteral("~$") + QString::fromLatin1(hex));
    lblHasDuplicate->setVisible(tile.getHasDuplicate());
    panelBottom->adjustSize();
    const int32_t panelHeight = panelBottom->sizeHint().height();
    // The window is as wide as the wider of the label row and the picture plus a one-pixel border
    // on each side. The label row sits just below the picture's bottom border.
    const int32_t width = std::max(screenBitmap.getWidth() + 2, panelBottom->sizeHint().width());
    setFixedSize(width, screenBitmap.getHeight() + panelHeight + 2);
    panelBottom->setGeometry(0, screenBitmap.getHeight() + 2, width, panelHeight);
    update();
}

void TTileZoomWindow::paintEvent(QPaintEvent* event) {
    TBaseForm::paintEvent(event);
    if (screenBitmap.getWidth() <= 0 || screenBitmap.getHeight() <= 0) return;
    QPainter painter(this);
    // The QImage wraps the bitmap's memory without copying. It reads from row 0 onward at width ×
    // 4 bytes per row and lives only within this call.
    const QImage image(reinterpret_cast<const uchar*>(screenBitmap.getRow(0)), screenBitmap.getWidth(),
                       screenBitmap.getHeight(), screenBitmap.getWidth() * 4, QImage::Format_RGB32);
    painter.drawImage(QRect(1, 1, screenBitmap.getWidth(), screenBitmap.getHeight()), image);
}

} // namespace qv

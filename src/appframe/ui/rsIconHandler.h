#pragma once

// An icon list of the program: its own copy of a strip's images, rescaled to
// the screen when made, and the ways its images reach buttons, labels, tabs,
// menu items and bitmaps. On a multi strip an icon is four images: normal,
// hot (under the mouse), disabled and pressed; callers pass the normal one.

#include <QIcon>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qv {

class TBaseBitmap;

class TIconHandler {
public:
    // The images are copied as they are when the factor is within 0.1 of 1,
    // else each is rescaled to its size times the factor (truncated).
    // devicePixelRatio is the screen's ratio of device pixels to the
    // toolkit's logical pixels: the images are made for the device pixels
    // (scaling x ratio), so that the toolkit shows them pixel for pixel and
    // never smooths them. Pixel art grows by whole factors pixel for pixel;
    // only a fractional factor resamples with the cubic kernel.
    TIconHandler(const std::vector<QImage>& imageList, double scaling, double devicePixelRatio = 1.0);

    int32_t getCount() const { return static_cast<int32_t>(FImageList.size()); }
    // The size the images take on screen, in logical pixels; 0 x 0 for an empty list.
    QSize getImageSize() const { return FImageSize; }
    // The size of the images themselves, in device pixels.
    QSize getDeviceImageSize() const { return FDeviceImageSize; }
    double getScaling() const { return FScaling; }
    double getDevicePixelRatio() const { return FDevicePixelRatio; }
    // Image index (32-bit, alpha kept, in device pixels); a null image when there is none.
    QImage getImage(int32_t index) const;

    // A speed button: image index, index+1 under the mouse, index+2 when
    // disabled, index+3 while pressed and while checked.
    void assignIcon(QToolButton* speedButton, int32_t index) const;
    // A push button shows image index in every state.
    void assignIcon(QPushButton* bitBtn, int32_t index) const;
    // A picture label shows image index.
    void assignIcon(QLabel* picture, int32_t index) const;
    // The bitmap becomes the list's image size, transparent black, with image
    // index drawn on it.
    void assignIcon(QImage& bitmap32, int32_t index) const;
    void assignIcon(TBaseBitmap& bitmap, int32_t index) const;
    // A flat button without glyph: active baseIndex, hot +1, disabled +2, down +3.
    void assignTransparentIcon(QAbstractButton* transparentButton, int32_t baseIndex) const;
    // The tab's page shows image index on its tab.
    void assignIcon(QTabWidget* pageControl, int tabIndex, int32_t index) const;
    // The menu item shows image index.
    void assignIcon(QAction* menuItem, int32_t index) const;

    // The four-state icon starting at index, as the speed buttons get it.
    QIcon getStateIcon(int32_t index) const;
    // Image index as a one-colour glyph for a coloured surface such as a
    // title bar: its dark ink takes the given colour, its light outline is
    // left out. Disabled, the glyph is faint; under the mouse, pressed and
    // checked, the multi strip's hot and pressed images (index + 1, + 3) show.
    QIcon getTintedIcon(int32_t index, const QColor& ink) const;

private:
    QPixmap pixmapOf(int32_t index) const;
    void assignStateIcon(QAbstractButton* button, int32_t index) const;

    std::vector<QImage> FImageList;
    double FScaling;
    double FDevicePixelRatio = 1.0;
    QSize FImageSize;
    QSize FDeviceImageSize;
};

} // namespace qv

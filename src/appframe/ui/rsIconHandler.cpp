/*
 * Turns a strip of design-size icon images into images sized for the screen and hands them out as
 * pixmaps and icons for buttons, labels, tabs, menu items and bitmaps. The constructor takes one
 * of three paths from scaling × device pixel ratio: keep the images, enlarge by a whole factor
 * pixel for pixel, or resample through TIconImages::scaleIcon on the work bitmap. The image at
 * index+1 serves as the hot look, index+2 as the disabled look and index+3 as the pressed look of
 * the image at index. Pixmaps carry the device pixel ratio, so they draw at FImageSize logical
 * pixels.
 */
#include "appframe/ui/rsIconHandler.h"

#include "appframe/rsIconHandler.h"
#include "pixeldata/apBaseBitmap.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Work bitmap pixels and QImage::Format_ARGB32 share the layout 0xAARRGGBB.
void toBitmap(const QImage& image, TBaseBitmap& bitmap) {
    // The conversion guarantees that each scanline has the TPixelARGB layout before rows are
    // copied across.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // If the resize fails, nothing is copied.
    if (!bitmap.resize(argb.width(), argb.height())) return;
    for (int y = 0; y < argb.height(); ++y)
        bitmap.setPixels(0, y, argb.width(), reinterpret_cast<const TPixelARGB*>(argb.constScanLine(y)));
}

QImage toImage(const TBaseBitmap& bitmap) {
    QImage image(bitmap.getWidth(), bitmap.getHeight(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        bitmap.getPixels(0, y, image.width(), reinterpret_cast<TPixelARGB*>(image.scanLine(y)));
    return image;
}

// Shows the pressed image while the left mouse button holds the button down.
class TPressedIconSwitch : public QObject {
public:
    // Parented to the button, so it is deleted with it. The object name lets assignStateIcon find
    // and replace it.
    TPressedIconSwitch(QAbstractButton* button, QIcon stateIcon, QIcon pressedIcon)
        : QObject(button), FStateIcon(std::move(stateIcon)), FPressedIcon(std::move(pressedIcon)) {
        setObjectName("PressedIconSwitch");
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While the button is being destroyed it is no longer a button.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button) return false;
        // Only a left press on an enabled button swaps the icon. Any release restores the state
        // icon, including a press that ends off the button.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && button->isEnabled())
            button->setIcon(FPressedIcon);
        else if (event->type() == QEvent::MouseButtonRelease)
            button->setIcon(FStateIcon);
        // Returning false lets the button still handle every event itself.
        return false;
    }

private:
    QIcon FStateIcon;
    QIcon FPressedIcon;
};

} // namespace

TIconHandler::TIconHandler(const std::vector<QImage>& imageList, double scaling, double devicePixelRatio)
    : FScaling(scaling) {
    // A NaN, zero or negative ratio keeps the member's initial value.
    if (std::isfinite(devicePixelRatio) && devicePixelRatio > 0.0) FDevicePixelRatio = devicePixelRatio;
    if (imageList.empty()) return;
    // Sizes come from the first image only; the resampling path scales every image to this size.
    const QSize designSize = imageList.front().size();
    const double factor = scaling * FDevicePixelRatio;
    auto setSizes = [&](QSize deviceSize) {
        FDeviceImageSize = deviceSize;
        // Example: design 16×16 with a whole factor of 3 gives a device size of 48×48. At ratio 2
        // that is a logical size of 24×24.
        FImageSize = QSize(int(std::lround(deviceSize.width() / FDevicePixelRatio)),
                           int(std::lround(deviceSize.height() / FDevicePixelRatio)));
    };
    if (TIconImages::keepsDesignSize(factor)) {
        FImageList = imageList;
        setSizes(designSize);
        return;
    }
    const int32_t whole = TIconImages::getWholeFactor(factor);
    if (whole > 1) {
        // Pixel for pixel: every design pixel becomes a whole block.
        setSizes(designSize * whole);
        for (const QImage& image : imageList)
            FImageList.push_back(
                image.convertToFormat(QImage::Format_ARGB32)
                    .scaled(image.size() * whole, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        return;
    }
    const TSize size = TIconImages::getScaledSize(designSize.width(), designSize.height(), factor);
    setSizes(QSize(size.cx, size.cy));
    for (const QImage& image : imageList) {
        // Drawn onto transparent black first, as every list image is drawn.
        QImage source(image.size(), QImage::Format_ARGB32);
        // Drawing onto a transparent ARGB32 canvas gives every source the same format, with
        // uncovered areas transparent black.
        source.fill(Qt::transparent);
        {
            QPainter painter(&source);
            painter.drawImage(0, 0, image);
        }
        TBaseBitmap sourceBitmap;
        TBaseBitmap scaled;
        toBitmap(source, sourceBitmap);
        TIconImages::scaleIcon(sourceBitmap, scaled, size.cx, size.cy);
        FImageList.push_back(toImage(scaled));
    }
}

QImage TIconHandler::getImage(int32_t index) const {
    // An out-of-range index gives a null image, which every caller treats as "no image".
    if (index < 0 || index >= getCount()) return QImage();
    return FImageList[static_cast<size_t>(index)];
}

QPixmap TIconHandler::pixmapOf(int32_t index) const {
    const QImage image = getImage(index);
    if (image.isNull()) return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Example: a 48-pixel device image at ratio 2 draws as 24 logical pixels.
    pixmap.setDevicePixelRatio(FDevicePixelRatio);
    return pixmap;
}

QIcon TIconHandler::getTintedIcon(int32_t index, const QColor& ink) const {
    const QImage image = getImage(index);
    if (image.isNull()) return QIcon();
    QImage glyph(image.size(), QImage::Format_ARGB32);
    QImage faint(image.size(), QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    faint.fill(Qt::transparent);
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            // The ink is what is darker than mid grey; the outline is light.
            if (qAlpha(pixel) == 0 || qGray(pixel) >= 128) continue;
            glyph.setPixel(x, y, qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(pixel)));
            // The disabled look keeps 2/5 of the alpha: 255 becomes 102.
            faint.setPixel(x, y, qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(pixel) * 2 / 5));
        }
    QPixmap glyphPixmap = QPixmap::fromImage(glyph);
    QPixmap faintPixmap = QPixmap::fromImage(faint);
    glyphPixmap.setDevicePixelRatio(FDevicePixelRatio);
    faintPixmap.setDevicePixelRatio(FDevicePixelRatio);
    QIcon icon;
    icon.addPixmap(glyphPixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(glyphPixmap, QIcon::Selected, QIcon::Off);
    icon.addPixmap(faintPixmap, QIcon::Disabled, QIcon::Off);
    icon.addPixmap(faintPixmap, QIcon::Disabled, QIcon::On);
    // Under the mouse and pressed (or checked) the strip's own hot and pressed
    // images show: they bring their own background, on which their ink reads.
    const QPixmap hot = pixmapOf(index + 1);
    const QPixmap pressed = pixmapOf(index + 3);
    icon.addPixmap(hot.isNull() ? glyphPixmap : hot, QIcon::Active, QIcon::Off);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
        icon.addPixmap(pressed.isNull() ? glyphPixmap : pressed, mode, QIcon::On);
    return icon;
}

QIcon TIconHandler::getStateIcon(int32_t index) const {
    QIcon icon;
    const QPixmap normal = pixmapOf(index);
    const QPixmap pressed = pixmapOf(index + 3);
    if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    if (const QPixmap hot = pixmapOf(index + 1); !hot.isNull())
        icon.addPixmap(hot, QIcon::Active, QIcon::Off);
    if (const QPixmap disabled = pixmapOf(index + 2); !disabled.isNull()) {
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::On);
    }
    if (!pressed.isNull())
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
            icon.addPixmap(pressed, mode, QIcon::On);
    // The pressed image also stands for the selected, unchecked look.
    if (!pressed.isNull()) icon.addPixmap(pressed, QIcon::Selected, QIcon::Off);
    return icon;
}

void TIconHandler::assignStateIcon(QAbstractButton* button, int32_t index) const {
    if (!button) return;
    const QIcon stateIcon = getStateIcon(index);
    QIcon pressedIcon;
    if (const QPixmap pressed = pixmapOf(index + 3); !pressed.isNull()) {
        pressedIcon.addPixmap(pressed, QIcon::Normal);
        pressedIcon.addPixmap(pressed, QIcon::Active);
    }
    button->setIcon(stateIcon);
    // Only when a size was computed; otherwise the button keeps its own icon size.
    if (FImageSize.isValid()) button->setIconSize(FImageSize);
    // One switch per button: a new assignment replaces the earlier one.
    delete button->findChild<QObject*>("PressedIconSwitch", Qt::FindDirectChildrenOnly);
    // Without a pressed image, the switch swaps in the state icon itself, so a press shows no
    // change.
    new TPressedIconSwitch(button, stateIcon, pressedIcon.isNull() ? stateIcon : pressedIcon);
}

void TIconHandler::assignIcon(QToolButton* speedButton, int32_t index) const {
    assignStateIcon(speedButton, index);
}

void TIconHandler::assignTransparentIcon(QAbstractButton* transparentButton, int32_t baseIndex) const {
    assignStateIcon(transparentButton, baseIndex);
}

void TIconHandler::assignIcon(QPushButton* bitBtn, int32_t index) const {
    if (!bitBtn) return;
    QIcon icon;
    const QPixmap pixmap = pixmapOf(index);
    if (!pixmap.isNull())
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled, QIcon::Selected})
            for (QIcon::State state : {QIcon::Off, QIcon::On})
                icon.addPixmap(pixmap, mode, state);
    bitBtn->setIcon(icon);
    if (FImageSize.isValid()) bitBtn->setIconSize(FImageSize);
}

void TIconHandler::assignIcon(QLabel* picture, int32_t index) const {
    if (picture) picture->setPixmap(pixmapOf(index));
}

void TIconHandler::assignIcon(QImage& bitmap32, int32_t index) const {
    // Without a valid device size the image is 0×0 and null, so the check below returns after the
    // fill with an empty image.
    bitmap32 = QImage(FDeviceImageSize.isValid() ? FDeviceImageSize : QSize(0, 0), QImage::Format_ARGB32);
    bitmap32.fill(Qt::transparent);
    const QImage image = getImage(index);
    if (image.isNull() || bitmap32.isNull()) return;
    QPainter painter(&bitmap32);
    painter.drawImage(0, 0, image);
}

void TIconHandler::assignIcon(TBaseBitmap& bitmap, int32_t index) const {
    QImage bitmap32;
    assignIcon(bitmap32, index);
    toBitmap(bitmap32, bitmap);
}

void TIconHandler::assignIcon(QTabWidget* pageControl, int tabIndex, int32_t index) const {
    if (!pageControl) return;
    // The tab gets a plain icon without hot, disabled or pressed variants. An out-of-range index
    // gives an empty icon.
    pageControl->setTabIcon(tabIndex, QIcon(pixmapOf(index)));
    if (FImageSize.isValid()) pageControl->setIconSize(FImageSize);
}

void TIconHandler::assignIcon(QAction* menuItem, int32_t index) const {
    if (menuItem) menuItem->setIcon(QIcon(pixmapOf(index)));
}

} // namespace qv

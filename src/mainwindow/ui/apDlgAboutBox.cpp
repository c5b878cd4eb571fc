/*
 * Builds the about window from three indexed PNG pictures read from one folder: a background, a
 * grey picture whose levels weight the text inside the scroll window, and a tall credits picture
 * whose index-0 pixels are see-through. The constructor reads them, checks that the scroll window
 * fits inside the background, falls back to a plain grey window when any step set an error, and
 * cuts the window's shape by the see-through colour. showEvent sets the version text, draws the
 * first step and starts the timer. Each tick of scrollTimerTimer rebuilds the scroll window from
 * FBackground into FShown one text row further down, until the last row or a close.
 */
#include "mainwindow/ui/apDlgAboutBox.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "appframe/apSystemUtils.h"
#include "appframe/apUpdateChecker.h"
#include "core/apFileUtils.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// A window of this size shows the error when the pictures are missing.
constexpr int kPlainWidth = 420;
constexpr int kPlainHeight = 160;

// Blends top over bottom per channel by level out of 255, rounded to nearest: level 0 gives
// bottom, 255 gives top; e.g. bottom 0, top 255, level 128 gives (0 + 32640 + 127) / 255 = 128.
QRgb mixColours(QRgb bottom, QRgb top, int level) {
    auto mix = [level](int b, int t) { return (b * (255 - level) + t * level + 127) / 255; };
    return qRgb(mix(qRed(bottom), qRed(top)), mix(qGreen(bottom), qGreen(top)),
                mix(qBlue(bottom), qBlue(top)));
}

} // namespace

TDlgAboutBox::TDlgAboutBox(QWidget* owner, const std::filesystem::path& folder)
    : TBaseForm(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("DlgAboutBox"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsNone);
    setMouseTracking(true);

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setMouseTracking(true);
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    labelVersion = new QLabel(this);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setAttribute(Qt::WA_TransparentForMouseEvents);
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #a00000;"));

    scrollTimer = new QTimer(this);
    scrollTimer->setObjectName(QStringLiteral("scrollTimer"));
    scrollTimer->setInterval(kFirstScrollDelay);
    connect(scrollTimer, &QTimer::timeout, this, &TDlgAboutBox::scrollTimerTimer);

    // Large screens show everything twice as large.
    if (const QScreen* screen = QGuiApplication::primaryScreen();
        screen && screen->geometry().height() > 1060)
        FScale = 2;

    // An empty folder argument means the program folder.
    const std::filesystem::path base = folder.empty() ? programFolder() : folder;
    // The background's grey levels are not used, but readPicture still needs a vector to fill.
    std::vector<uint8_t> unused;
    QImage screenColours;
    // Order matters: readPicture only stores the first error, so the background's error shows
    // before the others'.
    readPicture(base / kBackgroundFile, FBackground, unused, false);
    // Only the size and the red channel (into FScreenAlpha) of this picture are used; its colours
    // are dropped.
    readPicture(base / kScreenAlphaFile, screenColours, FScreenAlpha, false);
    readPicture(base / kScrollTextFile, FText, FTextAlpha, true);
    // The screen-alpha picture alone fixes the scroll window's size; when it failed to read, this
    // size is empty and ErrorLabel already holds its error.
    FScrollSize = screenColours.size();
    // The scroll window lies inside the background.
    if (ErrorLabel->text().isEmpty() && !QRect(QPoint(0, 0), FBackground.size())
                                             .contains(QRect(QPoint(kScrollLeft, kScrollTop), FScrollSize)))
        ErrorLabel->setText(QStringLiteral("The scroll window lies outside the background picture."));

    QFont versionFont = labelVersion->font();
    // The version text grows with the rest of the window, e.g. twice its point size on large
    // screens.
    if (FScale > 1) versionFont.setPointSizeF(versionFont.pointSizeF() * FScale);
    labelVersion->setFont(versionFont);
    // With any error the picture becomes a plain 420 x 160 one; the empty FScrollSize and null
    // FText make drawScrollStep return at once.
    if (!ErrorLabel->text().isEmpty() || FBackground.isNull()) {
        // No picture: a plain window with the version and the error.
        FBackground = QImage(kPlainWidth, kPlainHeight, QImage::Format_RGB32);
        FBackground.fill(QColor(240, 240, 240));
        FScrollSize = QSize();
        FText = QImage();
    }
    // FShown is drawn on while FBackground stays untouched, so each step can rebuild the scroll
    // rows from the clean background.
    FShown = FBackground.copy();
    // Widget size is picture size times FScale; labels and mask below are scaled by the same
    // factor.
    const QSize size = FBackground.size() * FScale;
    setFixedSize(size);
    Image->setGeometry(0, 0, size.width(), size.height());
    labelVersion->setGeometry(20 * FScale, 10 * FScale, 300 * FScale, 24 * FScale);
    ErrorLabel->setGeometry(20 * FScale, 40 * FScale, size.width() - 40 * FScale,
                            size.height() - 50 * FScale);
    // The see-through colour cuts the window's shape.
    setMask(
        QBitmap::fromImage(FBackground.scaled(size).createMaskFromColor(kTransparentColor, Qt::MaskInColor)));
    // Shows the unscrolled picture before the form's creation handling runs.
    showPicture();
    TBaseForm::FormCreate();
}

// Goes header, memory, pixels, frame; each step runs only when the ones before gave no error. On
// failure it returns false, leaves colours and levels untouched, and adds its message to
// ErrorLabel only when that is still empty.
bool TDlgAboutBox::readPicture(const std::filesystem::path& file, QImage& colours,
                               std::vector<uint8_t>& levels, bool levelsFromIndexZero) {
    TImageFileAccessorPng png;
    std::string error = png.getFileInfo(file.string());
    TFramePlanes planes(false);
    if (error.empty() && !planes.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor},
                                               png.getWidth(), png.getHeight(), 1))
        error = "Not enough memory for the picture.";
    if (error.empty()) {
        png.setFilename(file.string());
        error = png.loadImage(planes);
    }
    // The indexed-colour plane is fetched only after a load without error.
    const TFrame* frame = error.empty() ? planes.getFrame(TFrameContainerType::fctIndexedColor, 1) : nullptr;
    if (frame == nullptr) {
        if (error.empty()) error = "The picture could not be read.";
        // The reader's text names the file; where it does not, the name follows.
        if (error.find(file.string()) == std::string::npos) error += "\n" + file.string();
        // The first error stays; later ones are dropped.
        if (ErrorLabel->text().isEmpty()) ErrorLabel->setText(QString::fromStdString(error));
        return false;
    }
    const int width = frame->getWidth(), height = frame->getHeight();
    colours = QImage(width, height, QImage::Format_RGB32);
    // One level byte per pixel, row by row: pixel (x, y) sits at y * width + x.
    levels.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = frame->getPixel(x, y);
            // Colours come from the palette entry of each pixel's index.
            const TRGBTableEntry e = frame->getRgbTableEntry(index);
            colours.setPixel(x, y, qRgb(e.red, e.green, e.blue));
            // Text pixels of index 0 are see-through; a mask's level is its grey.
            levels[size_t(y) * size_t(width) + size_t(x)] =
                levelsFromIndexZero ? (index == 0 ? 0 : 255) : e.red;
        }
    return true;
}

// The prefix test (rfind at position 0) and a non-empty host must both pass; otherwise the empty
// result disables the link in mouseMoveEvent and mouseReleaseEvent.
QString TDlgAboutBox::linkAddress() {
    const std::string server = getUpdateServer();
    if (server.rfind("https://", 0) != 0 || getUrlHost(server).empty()) return {};
    return QString::fromStdString(server);
}

// E.g. text 600 rows high and a window 100 rows high give 499, the scrollY at which the timer
// stops.
int TDlgAboutBox::lastScrollY() const {
    return FText.height() - FScrollSize.height() - 1;
}

// Window row y shows text row scrollY + y; rows outside the text and columns beyond its width keep
// the background. The level is text alpha times screen alpha / 255, e.g. 255 and 128 give 128,
// about a half blend.
void TDlgAboutBox::drawScrollStep() {
    if (FScrollSize.isEmpty() || FText.isNull()) return;
    const int textWidth = FText.width();
    for (int y = 0; y < FScrollSize.height(); ++y) {
        const int textY = scrollY + y;
        // Direct scan-line writes rely on FShown and FBackground being 32-bit RGB, and the
        // constructor's containment check keeps kScrollTop + y and kScrollLeft + x inside them.
        auto* row = reinterpret_cast<QRgb*>(FShown.scanLine(kScrollTop + y));
        const auto* background = reinterpret_cast<const QRgb*>(FBackground.constScanLine(kScrollTop + y));
        for (int x = 0; x < FScrollSize.width(); ++x) {
            QRgb colour = background[kScrollLeft + x];
            if (textY >= 0 && textY < FText.height() && x < textWidth) {
                const int level = FTextAlpha[size_t(textY) * size_t(textWidth) + size_t(x)] *
                                  FScreenAlpha[size_t(y) * size_t(FScrollSize.width()) + size_t(x)] / 255;
                colour = mixColours(colour, FText.pixel(x, textY), level);
            }
            // The alpha byte is forced opaque so every written pixel is a full RGB32 value.
            row[kScrollLeft + x] = colour | 0xFF000000u;
        }
    }
    showPicture();
}

void TDlgAboutBox::showPicture() {
    // Scaling uses Qt's default fast transformation, so each picture pixel becomes an FScale by
    // FScale block.
    Image->setPixmap(QPixmap::fromImage(FScale > 1 ? FShown.scaled(FShown.size() * FScale) : FShown));
}

// The first tick, after kFirstScrollDelay, switches the timer to kScrollInterval, or stops it for
// good when an error is shown. Every tick then draws one step and moves scrollY down one row.
void TDlgAboutBox::scrollTimerTimer() {
    if (!FScrolling) {
        scrollTimer->stop();
        if (!ErrorLabel->text().isEmpty()) return;
        FScrolling = true;
        scrollTimer->setInterval(kScrollInterval);
        scrollTimer->start();
    }
    if (closeRequested) {
        scrollTimer->stop();
        return;
    }
    drawScrollStep();
    // The row at lastScrollY is drawn before the timer stops, so scrollY never passes it.
    if (scrollY >= lastScrollY()) {
        scrollTimer->stop();
        return;
    }
    ++scrollY;
}

void TDlgAboutBox::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Only show events from the program itself run this, not ones the window system sends.
    if (event->spontaneous()) return;
    labelVersion->setText(
        QStringLiteral("Version ") +
        QString::fromStdString(getFileVersion(QCoreApplication::applicationFilePath().toStdString())));
    drawScrollStep();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    // Once scrolling has begun, showing the window again does not restart the first delay.
    if (!FScrolling) {
        scrollTimer->setInterval(kFirstScrollDelay);
        scrollTimer->start();
    }
}

QPoint TDlgAboutBox::toPicture(QPoint widgetPosition) const {
    // Turns widget coordinates into picture coordinates by dividing by FScale; e.g. (40, 960) at
    // scale 2 gives (20, 480), the link's top-left corner.
    return widgetPosition / FScale;
}

void TDlgAboutBox::mouseMoveEvent(QMouseEvent* event) {
    const bool overLink =
        linkRect().contains(toPicture(event->position().toPoint())) && !linkAddress().isEmpty();
    // The hand cursor shows only when the link also has an address.
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    TBaseForm::mouseMoveEvent(event);
}

void TDlgAboutBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release on the link never closes the window, even when the address is empty.
    if (linkRect().contains(toPicture(event->position().toPoint()))) {
        // Only the fixed https address of the maker's server is opened.
        const QString address = linkAddress();
        if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
        return;
    }
    // closeRequested makes any tick still queued stop without drawing.
    closeRequested = true;
    scrollTimer->stop();
    setModalResult(mrOk);
}

} // namespace qv

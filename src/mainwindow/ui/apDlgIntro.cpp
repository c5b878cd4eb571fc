/*
 * Draws the splash logo once into FLogo and keeps a second image, FMasked, that starts all
 * magenta. Each FFadeTimer tick runs one fadeStep, which copies strips of the logo into FMasked
 * (reveal) or paints them magenta again (hide). After each step applyMask turns the non-magenta
 * pixels into the window mask, scaled to the window, and paintEvent stretches FMasked over the
 * window. When the reveal ends, HideTimer polls FReady; once it answers true the hide wipe runs
 * and ends in close(), which frees the widget through WA_DeleteOnClose. A click or any close stops
 * both timers.
 */
#include "mainwindow/ui/apDlgIntro.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTransform>

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace introWindow {

// Pixels are compared with their alpha forced to opaque, so only the colour counts.
const QRgb kMagenta = qRgb(255, 0, 255);

// The logo: the product name on black.
QImage drawIntroLogo() {
    QImage logo(TDlgIntro::kLogoWidth, TDlgIntro::kLogoHeight, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(5, 172, 234));
    painter.drawText(QRect(0, 4, logo.width(), 52), Qt::AlignCenter,
                     QString::fromStdString(getText("STRING_CONST.100C")));
    font.setPixelSize(13);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(QRect(0, 56, logo.width(), 24), Qt::AlignCenter, QStringLiteral("Version 8"));
    painter.end();
    // Magenta is the see-through colour: the logo never holds it.
    for (int y = 0; y < logo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(logo.scanLine(y));
        for (int x = 0; x < logo.width(); ++x)
            if ((line[x] | 0xFF000000u) == kMagenta) line[x] = qRgb(254, 0, 255);
    }
    return logo;
}

} // namespace introWindow

TDlgIntro::TDlgIntro(QWidget* owner, int screenWidth)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("DlgIntro"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (screenWidth < 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen the width is 0, which gives the logo's own size.
        screenWidth = screen ? screen->geometry().width() : 0;
    }
    setFixedSize(windowSizeForScreen(screenWidth));
    // Off screen until started.
    move(-2 * width(), -2 * height());
    FLogo = introWindow::drawIntroLogo();
    FMasked = QImage(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    FMasked.fill(introWindow::kMagenta);
    // The default check reads mainWindowIdleReached; setReadyCheck replaces it.
    FReady = [] { return mainWindowIdleReached; };
    FFadeTimer = new QTimer(this);
    FFadeTimer->setObjectName(QStringLiteral("FadeTimer"));
    FFadeTimer->setInterval(kStepMs);
    connect(FFadeTimer, &QTimer::timeout, this, [this] { fadeStep(); });
    HideTimer = new QTimer(this);
    HideTimer->setObjectName(QStringLiteral("HideTimer"));
    HideTimer->setInterval(kHidePollMs);
    connect(HideTimer, &QTimer::timeout, this, &TDlgIntro::hideTimerTimer);
}

QSize TDlgIntro::windowSizeForScreen(int screenWidth) {
    // Example: a 1,920-pixel screen gives 960 by 172; a 1,280-pixel one gives 480 by 86.
    const int factor = screenWidth > 1280 ? 2 : 1;
    return {kLogoWidth * factor, kLogoHeight * factor};
}

int TDlgIntro::fadeStepCount(int controlWidth) {
    // Example for 480: (495 / 16) + 16 = 46 pixels of travel, and (46 + 2) / 3 = 16 steps; for 960
    // it is 76 and 26 steps.
    const int limit = (controlWidth + 15) / kStripWidth + 16;
    return (limit + kStepPixels - 1) / kStepPixels;
}

void TDlgIntro::start() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // Refilled so that a repeated start begins with nothing revealed.
    FMasked.fill(introWindow::kMagenta);
    applyMask();
    show();
    startFade(TFade::in);
}

void TDlgIntro::startFade(TFade fade) {
    FFade = fade;
    FStep = 0;
    FFadeTimer->start();
}

bool TDlgIntro::fadeStep() {
    if (FFade == TFade::none) return false;
    // The wipe front moves kStepPixels to the right each step.
    const int offset = FStep * kStepPixels;
    const int strips = (FMasked.width() + 15) / kStripWidth + 1;
    QPainter painter(&FMasked);
    for (int k = 1; k <= strips; ++k) {
        // Strip k covers logo columns 16(k-1) to 16k and starts k-1 pixels of travel after strip
        // 1, growing leftward from its right edge by d pixels up to 16. Example at offset 6: strip
        // 1 covers columns 10 to 15, strip 3 covers 44 to 47, strip 7 has d 0 and is skipped.
        const int d = offset - (k - 1);
        if (d <= 0) continue;
        const int right = std::min(kStripWidth * k, FMasked.width());
        const int left = kStripWidth * k - std::min(d, kStripWidth);
        if (left >= right) continue;
        const QRect strip(left, 0, right - left, FMasked.height());
        if (FFade == TFade::in)
            painter.drawImage(strip.topLeft(), FLogo, strip);
        else
            painter.fillRect(strip, QColor::fromRgb(introWindow::kMagenta));
    }
    painter.end();
    ++FStep;
    applyMask();
    update();
    // FStep is counted after the step, so the last step both draws and ends the wipe.
    if (FStep < fadeStepCount(width())) return true;
    const TFade ended = FFade;
    FFade = TFade::none;
    FFadeTimer->stop();
    // The end of the reveal starts waiting for the main window; the end of the hide closes the
    // window.
    if (ended == TFade::in)
        HideTimer->start();
    else
        close();
    return false;
}

void TDlgIntro::hideTimerTimer() {
    // With no check set, or a check that answers false, the timer keeps polling.
    if (!FReady || !FReady()) return;
    HideTimer->stop();
    startFade(TFade::out);
}

QRegion TDlgIntro::revealedRegion() const {
    // Runs of pixels that are not magenta, row by row.
    QRegion region;
    for (int y = 0; y < FMasked.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(FMasked.constScanLine(y));
        int x = 0;
        while (x < FMasked.width()) {
            // Skips the magenta run, then collects the following run of logo pixels as one
            // 1-pixel-high rectangle.
            while (x < FMasked.width() && (line[x] | 0xFF000000u) == introWindow::kMagenta)
                ++x;
            const int start = x;
            while (x < FMasked.width() && (line[x] | 0xFF000000u) != introWindow::kMagenta)
                ++x;
            if (x > start) region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void TDlgIntro::applyMask() {
    QRegion region = revealedRegion();
    const qreal factor = qreal(width()) / kLogoWidth;
    // At factor 2, for instance, each logo row becomes two window rows, matching paintEvent's
    // stretching.
    if (factor != 1) region = QTransform::fromScale(factor, factor).map(region);
    // An empty mask would show the whole window: nothing shown is a region
    // outside it.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

void TDlgIntro::mousePressEvent(QMouseEvent*) {
    // Ends a running wipe and closes; the window goes once control is back
    // in the event loop.
    FFade = TFade::none;
    FFadeTimer->stop();
    HideTimer->stop();
    close();
}

void TDlgIntro::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // No smoothing, so the doubled logo keeps hard edges that line up with the scaled mask.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), FMasked);
}

void TDlgIntro::closeEvent(QCloseEvent* event) {
    // Any close, by a click or from outside, stops both timers, so no step or poll reaches the
    // widget after it has closed.
    FFade = TFade::none;
    FFadeTimer->stop();
    HideTimer->stop();
    event->accept();
}

void TDlgIntro::changeEvent(QEvent* event) {
    // It stays above the main window while it exists.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) raise();
    QWidget::changeEvent(event);
}

} // namespace qv

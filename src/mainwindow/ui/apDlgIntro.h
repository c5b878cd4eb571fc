#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>

class QTimer;

namespace qv {

// The splash window shown while the program starts, when the preferences ask
// for it: a borderless logo, revealed strip by strip in a diagonal wipe from
// left to right, hidden the same way once the main window has reached its
// first idle moment, then closed (it frees itself). The parts not yet
// revealed are magenta, which a window mask leaves out, so the window works
// without a compositor. On screens wider than 1,280 pixels it is shown at
// twice the logo's size.
//
// Both wipes run from a timer, one step per tick, so nothing nests: a click
// on the logo stops a wipe and closes the window, which is deleted once
// control is back in the event loop.
class TDlgIntro : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogoWidth = 480;
    static constexpr int kLogoHeight = 86;
    static constexpr int kStripWidth = 16;
    static constexpr int kStepPixels = 3;
    static constexpr int kStepMs = 40;
    static constexpr int kHidePollMs = 100;

    // screenWidth < 0: the primary screen's.
    explicit TDlgIntro(QWidget* owner = nullptr, int screenWidth = -1);

    // The window's size on a screen of that width.
    static QSize windowSizeForScreen(int screenWidth);
    // The number of wipe steps for a logo control of that width.
    static int fadeStepCount(int controlWidth);

    // Centres the window, masks everything, shows it and starts the wipe
    // that reveals the logo; then waits for the main window.
    void start();
    // One step of the running wipe; false when no wipe runs (any more).
    bool fadeStep();
    bool isFading() const { return FFade != TFade::none; }
    int getFadeStepsDone() const { return FStep; }
    // The part of the logo bitmap (logo pixels, not window pixels) shown now.
    QRegion revealedRegion() const;
    const QImage& getMaskedImage() const { return FMasked; }
    const QImage& getLogo() const { return FLogo; }
    QTimer* getFadeTimer() const { return FFadeTimer; }
    QTimer* getHideTimer() const { return HideTimer; }
    // Whether the main window is ready (its first idle moment); by default
    // the main window's flag.
    void setReadyCheck(std::function<bool()> ready) { FReady = std::move(ready); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class TFade { none, in, out };
    void startFade(TFade fade);
    void hideTimerTimer();
    void applyMask();

    QImage FLogo;
    QImage FMasked;
    QTimer* FFadeTimer = nullptr;
    QTimer* HideTimer = nullptr;
    TFade FFade = TFade::none;
    int FStep = 0;
    std::function<bool()> FReady;
};

} // namespace qv

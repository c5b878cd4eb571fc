#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QTimer;
class QWidget;

namespace qv {

// Opens a pop-up menu when a button is held down: armed on the button's
// press, disarmed on its release; when the press lasts 200 ms the menu opens
// at the button's top right corner (the button first gets a release, so that
// it leaves its pressed look) and the menu runs until it closes. A click
// shorter than that does the button's own job.
class TDelayedSubMenuHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int cOpenDelayMs = 200;

    explicit TDelayedSubMenuHandler(QObject* parent = nullptr);
    ~TDelayedSubMenuHandler() override;

    void enableSubMenuDelayedOpen(QWidget* initiatingControl, QMenu* menuToUse);
    // Nothing while the menu is open (its own loop runs inside the timer's
    // tick); otherwise stops the timer and forgets control and menu.
    void disableSubMenuDelayedOpen();

    bool isArmed() const;
    bool isMenuOpeningInProgress() const { return FMenuOpeningInProgess; }
    // Where the menu opens for the control, in screen coordinates.
    static QPoint popupPoint(const QWidget& control);

private:
    void subMenuOpenTimerTimer();

    QTimer* FSubMenuOpenTimer = nullptr;
    QPointer<QMenu> FSubMenuToOpenDelayed;
    QPointer<QWidget> FSubMenuOpeningControl;
    bool FMenuOpeningInProgess = false;
};

} // namespace qv

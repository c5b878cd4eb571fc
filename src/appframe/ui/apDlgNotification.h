#pragma once

#include <cstdint>
#include <string>

#include "appframe/apDlgNotification.h"
#include "appframe/ui/suBaseForm.h"
#include "events/apAppEventQueue.h"

class QFrame;
class QLabel;
class QTimer;

namespace qv {

// Shows every notification event as a banner.
class TNotificationDisplayEventHandler : public TAppEventHandler {
public:
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;
};

// A timed banner at the top of the screen, without a border: information,
// warning or error. It closes itself when its time is up, on Escape or its
// "X", and for good (with an identifier) on Enter or its got-it link. A
// closed banner frees itself.
class TDlgNotification : public TBaseForm {
    Q_OBJECT
public:
    TDlgNotification(const std::string& text, TNotificationKind kind, bool oncePerSession,
                     const std::string& moreInfoPage, const std::string& regId, int32_t closeTimeMs);
    ~TDlgNotification() override;

    // Shows the banner, or frees it without showing it when it is suppressed (shown
    // before in this run while once per session, or dismissed for good).
    // Hides QWidget::show on purpose: a banner is only shown through this.
    void show();

    static bool isDismissedPermanently(const std::string& regId);
    static void setDismissedPermanently(const std::string& regId, int32_t value);

    // The got-it link: remembers the dismissal, then closes.
    void gotIt();

    QFrame* panelBorder;
    QFrame* panelContent;
    QLabel* textArea;
    QLabel* labelGotIt;
    QLabel* labelMoreInfo;
    QLabel* Label1;
    QTimer* closeTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyKindColors();
    void layOut();

    std::string FText;
    TNotificationKind FKind;
    std::string FMoreInfoPage;
    std::string FRegId;
    bool FOncePerSession;
};

// Creates a banner with these values and shows it.
void showNotification(const std::string& text, TNotificationKind kind, bool oncePerSession,
                      const std::string& regId, const std::string& moreInfoPage, int32_t closeTimeMs);

// Start step: the set of shown identifiers, and the event handler registered
// with the application event queue (which owns it). End step: frees the set.
void createNotificationDisplay();
void freeNotificationDisplay();

} // namespace qv

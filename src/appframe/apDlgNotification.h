#pragma once

#include <cstdint>
#include <string>

#include "core/apColorTypes.h"
#include "events/apAppEventQueue.h"

namespace qv {

// The parts of the notification banner that need no window: its kinds, the
// event that model code raises to show one, the identifiers shown in this
// run, the remembered dismissals and the colours of each kind.

enum class TNotificationKind { nkInfo, nkWarning, nkError };

// Asks the windows to show a notification banner.
class TNotificationDisplayEvent : public TAppEvent {
public:
    TNotificationDisplayEvent(TNotificationKind kind, std::string text, int32_t closeTimeMs);

    TNotificationKind getKind() const { return FKind; }
    const std::string& getText() const { return FText; }
    int32_t getCloseTimeMs() const { return FCloseTimeMs; }
    bool getOncePerSession() const { return FOncePerSession; }
    void setOncePerSession(bool oncePerSession) { FOncePerSession = oncePerSession; }
    const std::string& getRegId() const { return FRegId; }
    void setRegId(const std::string& regId) { FRegId = regId; }

    // A newer notification with the same text and kind replaces a queued one.
    bool canDismiss(const TAppEvent& other) const override;

private:
    TNotificationKind FKind;
    std::string FText;
    int32_t FCloseTimeMs;
    bool FOncePerSession = false;
    std::string FRegId;
};

// The set of notification identifiers shown (or suppressed as dismissed) in
// this run: made by the notification start step (or on first use), freed by
// its end step.
void createShownNotificationIds();
void freeShownNotificationIds();
bool isNotificationIdShown(const std::string& regId);

// Whether a notification may be shown: false when its identifier was shown
// before in this run and it is once per session, or when the user dismissed
// it for good. An identifier that is looked at is entered into the set.
// Without an identifier every notification is shown.
bool admitNotification(const std::string& regId, bool oncePerSession);

// The dismissal remembered in the section Hints (0 when missing); false
// and nothing written for an empty identifier.
bool isNotificationDismissedPermanently(const std::string& regId);
void setNotificationDismissedPermanently(const std::string& regId, int32_t value);

// The colours of a banner. Information banners keep the designed colours
// (silver border, white content, the default text colours).
struct TNotificationColors {
    bool designed = true;
    TColorRGB border;
    TColorRGB content;
    TColorRGB text;
    TColorRGB links;
};
TNotificationColors getNotificationColors(TNotificationKind kind);

} // namespace qv

#include "appframe/apDlgNotification.h"

#include <map>
#include <memory>
#include <utility>

#include "appframe/apSystemPresets.h"

namespace qv {

namespace {

// Identifier -> 1 for every notification looked at in this run.
std::unique_ptr<std::map<std::string, int32_t>> gShownIds;

const char* const cHintsSection = "Hints";

} // namespace

TNotificationDisplayEvent::TNotificationDisplayEvent(TNotificationKind kind, std::string text,
                                                     int32_t closeTimeMs)
    : FKind(kind), FText(std::move(text)), FCloseTimeMs(closeTimeMs) {}

// Only another notification display event with the same text and kind counts as a duplicate. The
// close time is not compared.
bool TNotificationDisplayEvent::canDismiss(const TAppEvent& other) const {
    const auto* notification = dynamic_cast<const TNotificationDisplayEvent*>(&other);
    return notification && notification->FText == FText && notification->FKind == FKind;
}

void createShownNotificationIds() {
    gShownIds = std::make_unique<std::map<std::string, int32_t>>();
}

void freeShownNotificationIds() {
    gShownIds.reset();
}

// Returns false both before the map is made and after it is freed.
bool isNotificationIdShown(const std::string& regId) {
    return gShownIds && gShownIds->contains(regId);
}

bool admitNotification(const std::string& regId, bool oncePerSession) {
    // An empty identifier is always admitted and never recorded, so it can never be refused as a
    // repeat.
    if (regId.empty()) return true;
    // This check runs before the mark. With oncePerSession, the first call for an identifier
    // passes and the second call returns false.
    if (oncePerSession && isNotificationIdShown(regId)) return false;
    // A program part that shows notifications before (or without) the start
    // step still counts each identifier once.
    if (!gShownIds) createShownNotificationIds();
    (*gShownIds)[regId] = 1;
    // The mark is made even for an identifier that is dismissed for good. That identifier then
    // reads as shown, although it was refused.
    return !isNotificationDismissedPermanently(regId);
}

bool isNotificationDismissedPermanently(const std::string& regId) {
    if (regId.empty()) return false;
    return readSettingsInteger(cHintsSection, regId, 0) != 0;
}

void setNotificationDismissedPermanently(const std::string& regId, int32_t value) {
    if (regId.empty()) return;
    writeSettingsInteger(cHintsSection, regId, value);
}

TNotificationColors getNotificationColors(TNotificationKind kind) {
    TNotificationColors colors;
    switch (kind) {
    // Info sets only the border and content colours. Its designed flag, text colour and link
    // colour stay at the defaults of TNotificationColors.
    case TNotificationKind::nkInfo:
        colors.border = TColorRGB(0xC0C0C0);
        colors.content = TColorRGB(0xFFFFFF);
        break;
    case TNotificationKind::nkWarning:
        colors.designed = false;
        colors.content = TColorRGB::fromChannels(255, 255, 144);
        colors.border = TColorRGB::fromChannels(255, 169, 56);
        colors.text = colors.links = TColorRGB::fromChannels(104, 72, 0);
        break;
    case TNotificationKind::nkError:
        colors.designed = false;
        colors.content = TColorRGB::fromChannels(255, 192, 192);
        colors.border = TColorRGB::fromChannels(255, 0, 0);
        colors.text = TColorRGB::fromChannels(255, 0, 0);
        colors.links = TColorRGB::fromChannels(0, 0, 0);
        break;
    }
    return colors;
}

} // namespace qv

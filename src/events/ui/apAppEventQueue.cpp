/*
 * Turns message popup events into modal Qt message boxes and registers the handler with the
 * application event queue. showMessagePopup picks an icon for the message kind, adds buttons
 * through addMessageBoxButtons, runs the box and maps the clicked button back to a result. The
 * handler writes that result into the event. A file-level pointer records the registered handler,
 * so a second register call adds nothing and unregister can name the handler to the queue.
 */
#include "events/ui/apAppEventQueue.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "appframe/ui/suMessageBoxButtons.h"

namespace qv {

namespace {

// The registered handler; the queue owns it.
TMessagePopupEventHandler* gMessagePopupHandler = nullptr;

QMessageBox::Icon iconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom, and any value outside the listed kinds, gets no icon.
    return QMessageBox::NoIcon;
}

} // namespace

QString messageBoxTitle() {
    const std::string product = getText("STRING_CONST.100C");
    // A lookup that returns nothing, or returns its own key, counts as untranslated, and a fixed
    // name is used instead.
    return QString::fromStdString(product.empty() || product == "STRING_CONST.100C" ? "Quillavine" : product);
}

int32_t showMessagePopup(const std::string& text, TMsgDlgType msgDlgType, TMsgDlgButtons msgDlgButtons) {
    QMessageBox box(iconOf(msgDlgType), messageBoxTitle(), QString::fromStdString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessagePopup"));
    const TMessageBoxButtonResults results = addMessageBoxButtons(box, msgDlgButtons);
    box.exec();
    return clickedButtonResult(box, results);
}

bool TMessagePopupEventHandler::canProcess(const TAppEvent& event) {
    // Only an exact type match is taken, so a class derived from TMessagePopupEvent is not
    // processed here.
    return typeid(event) == typeid(TMessagePopupEvent);
}

void TMessagePopupEventHandler::process(TAppEvent& event) {
    // The static_cast depends on canProcess having checked the exact type first.
    auto& popup = static_cast<TMessagePopupEvent&>(event);
    popup.setMsgDlgResult(showMessagePopup(popup.getText(), popup.getMsgDlgType(), popup.getMsgDlgButtons()));
}

void registerMessagePopupHandler() {
    TAppEventQueue* queue = getAppEventQueue();
    if (!queue || gMessagePopupHandler) return;
    auto handler = std::make_unique<TMessagePopupEventHandler>();
    // The raw pointer is saved before the unique_ptr moves into the queue, which owns the handler
    // from then on.
    gMessagePopupHandler = handler.get();
    queue->addHandler(std::move(handler));
}

void unregisterMessagePopupHandler() {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(gMessagePopupHandler);
    // Cleared even when there is no queue, so a later register call can add a new handler.
    gMessagePopupHandler = nullptr;
}

} // namespace qv

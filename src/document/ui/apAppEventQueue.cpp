/*
 * Shows the message popups of the application event queue as toolkit message boxes.
 * showMessagePopup builds a box with the icon and caption of the dialog type, adds the requested
 * buttons in the table's order, runs it modally and maps the clicked button back to a modal
 * result. TMessagePopupEventHandler takes only events whose exact dynamic type is
 * TMessagePopupEvent and writes that result back into the event. The register and unregister
 * functions keep at most one such handler on the queue, remembered in a file-level pointer so that
 * it can be removed again.
 */
#include "document/ui/apAppEventQueue.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "appframe/ui/suBaseForm.h"

namespace qv {

namespace {

// The registered handler; the queue owns it.
TMessagePopupEventHandler* gMessagePopupHandler = nullptr;

// Ties each dialog button to the message box button that shows it and to the modal result returned
// when it is clicked.
struct TButtonInfo {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    int32_t modalResult;
};

// The buttons in the class library's order, with their results. "All" has no
// standard button of its own.
const TButtonInfo cButtons[] = {
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
    {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
    {TMsgDlgBtn::mbAll, QMessageBox::NoButton, mrAll},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp},
    {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose},
};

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
    return QMessageBox::NoIcon;
}

// A custom dialog has no caption of its own and takes the application's display name.
QString captionOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
        break;
    }
    return QApplication::applicationDisplayName();
}

} // namespace

// Buttons appear in the order of cButtons, whatever order the set lists them in. When the box
// closes without one of the added buttons being clicked, the result is mrCancel.
int32_t showMessagePopup(const std::string& text, TMsgDlgType msgDlgType, TMsgDlgButtons msgDlgButtons) {
    QMessageBox box(iconOf(msgDlgType), captionOf(msgDlgType), QString::fromStdString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessagePopup"));
    std::vector<std::pair<QAbstractButton*, int32_t>> results;
    for (const TButtonInfo& info : cButtons) {
        if (!msgDlgButtons.contains(info.button)) continue;
        // "All" has no standard button, so it becomes a text button with the accept role.
        QAbstractButton* button = info.standard != QMessageBox::NoButton
                                      ? static_cast<QAbstractButton*>(box.addButton(info.standard))
                                      : box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
        results.emplace_back(button, info.modalResult);
    }
    // An empty button set still gets one OK button, so that the box can be closed and answers
    // mrOk.
    if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
    box.exec();
    for (const auto& [button, modalResult] : results)
        if (box.clickedButton() == button) return modalResult;
    return mrCancel;
}

bool TMessagePopupEventHandler::canProcess(const TAppEvent& event) {
    // The match is exact, so a type derived from TMessagePopupEvent is not taken; the static_cast
    // in process relies on this test.
    return typeid(event) == typeid(TMessagePopupEvent);
}

void TMessagePopupEventHandler::process(TAppEvent& event) {
    auto& popup = static_cast<TMessagePopupEvent&>(event);
    popup.setMsgDlgResult(showMessagePopup(popup.getText(), popup.getMsgDlgType(), popup.getMsgDlgButtons()));
}

void registerMessagePopupHandler() {
    TAppEventQueue* queue = getAppEventQueue();
    // With no queue or a handler already registered nothing happens, so repeated calls never add a
    // second handler.
    if (!queue || gMessagePopupHandler) return;
    auto handler = std::make_unique<TMessagePopupEventHandler>();
    // The raw pointer is kept before ownership moves to the queue; unregistering needs it.
    gMessagePopupHandler = handler.get();
    queue->addHandler(std::move(handler));
}

void unregisterMessagePopupHandler() {
    // The pointer is reset even when there is no queue, so a later register can add the handler
    // again.
    if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(gMessagePopupHandler);
    gMessagePopupHandler = nullptr;
}

} // namespace qv

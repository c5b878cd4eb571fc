/*
 * Maps the program's message-dialog button set onto QMessageBox buttons and back.
 * addMessageBoxButtons walks cButtons in order, adds each chosen button and records its pointer
 * with its modal result. After exec, clickedButtonResult looks the box's clicked button up in that
 * list. The list is only meaningful while the box and its buttons exist.
 */
#include "appframe/ui/suMessageBoxButtons.h"

#include <QMessageBox>
#include <QPushButton>

#include "appframe/ui/suBaseForm.h"

namespace qv {

namespace {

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

} // namespace

TMessageBoxButtonResults addMessageBoxButtons(QMessageBox& box, TMsgDlgButtons buttons) {
    TMessageBoxButtonResults results;
    for (const TButtonInfo& info : cButtons) {
        if (!buttons.contains(info.button)) continue;
        QAbstractButton* button = info.standard != QMessageBox::NoButton
                                      ? static_cast<QAbstractButton*>(box.addButton(info.standard))
                                      : box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
        results.emplace_back(button, info.modalResult);
    }
    // An empty button set still gets an OK button, so the box can be ended by a button; the
    // results are then just OK mapped to mrOk.
    if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
    return results;
}

int32_t clickedButtonResult(const QMessageBox& box, const TMessageBoxButtonResults& results) {
    for (const auto& [button, modalResult] : results)
        if (box.clickedButton() == button) return modalResult;
    // A null clicked button, or one added to the box elsewhere, answers mrCancel.
    return mrCancel;
}

} // namespace qv

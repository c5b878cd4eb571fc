/*
 * Holds the state of one hold-to-use mode between its key's press and release. activate stores the
 * key, the rollback method and its data, then starts the check interval. checkTimerTimer marks the
 * press as long. processKeyUp decides whether to roll back and then clears the state. A second
 * activate replaces the first mode without rolling it back.
 */
#include "mainwindow/ui/apKeyboardProcessing.h"

#include <QTimer>

namespace qv {

TTemporaryShortcutProcessor::TTemporaryShortcutProcessor(QObject* parent) : QObject(parent) {
    FCheckTimer = new QTimer(this);
    FCheckTimer->setInterval(cCheckIntervalMs);
    connect(FCheckTimer, &QTimer::timeout, this, &TTemporaryShortcutProcessor::checkTimerTimer);
}

TTemporaryShortcutProcessor::~TTemporaryShortcutProcessor() {
    FCheckTimer->stop();
}

void TTemporaryShortcutProcessor::activate(TShortCut shortcut, TShortcutRollbackMethod rollbackMethod,
                                           bool allowToggle, std::any dataToPass) {
    FShortcut = shortcut;
    FRollbackMethod = std::move(rollbackMethod);
    FAllowToggle = allowToggle;
    FDataToPass = std::move(dataToPass);
    // Every new press starts as a short one.
    FShortcutOnlyTemporary = false;
    FCheckTimer->start();
}

void TTemporaryShortcutProcessor::checkTimerTimer() {
    FShortcutOnlyTemporary = true;
    // Stopping the timer makes it fire at most once per activate.
    FCheckTimer->stop();
}

bool TTemporaryShortcutProcessor::isCheckTimerActive() const {
    return FCheckTimer->isActive();
}

void TTemporaryShortcutProcessor::processKeyUp() {
    FCheckTimer->stop();
    // The method is taken first: it may start another mode.
    TShortcutRollbackMethod rollback = std::move(FRollbackMethod);
    FRollbackMethod = nullptr;
    std::any data = std::move(FDataToPass);
    FDataToPass.reset();
    // With toggling allowed, a release after 100 ms leaves the mode on; a release after 400 ms
    // rolls it back.
    const bool rollBack = FShortcutOnlyTemporary || !FAllowToggle;
    FShortcutOnlyTemporary = false;
    FShortcut = 0;
    // All state is cleared before the call, so the rollback may call activate again.
    if (rollback && rollBack) rollback(data);
}

void TTemporaryShortcutProcessor::processFocusLoss() {
    // The release goes elsewhere: the mode ends as if the key went up now.
    if (FRollbackMethod || FShortcut != 0) processKeyUp();
}

} // namespace qv

/*
 * Records the enabled state of each action in the given menus, optionally disabling them, and
 * later puts the recorded states back. A map keyed by action holds the states, and an action is
 * dropped from it when destroyed. Restoring touches only actions that have a recorded state, so
 * actions added after storing keep theirs.
 */
#include "mainwindow/ui/apMenuStateController.h"

#include <QAction>
#include <QMenu>

namespace qv {

void TMenuStateController::putValue(QAction* entry, bool enabled) {
    // Checked before the map write so the destroyed handler is connected once per action; storing
    // again only overwrites the value.
    const bool known = FMenuStates.count(entry) > 0;
    FMenuStates[entry] = enabled;
    // A deleted entry's address may come back for another one.
    if (!known) connect(entry, &QObject::destroyed, this, [this, entry] { FMenuStates.erase(entry); });
}

bool TMenuStateController::getValue(QAction* entry) const {
    auto it = FMenuStates.find(entry);
    // An action never stored reads as disabled.
    return it != FMenuStates.end() && it->second;
}

void TMenuStateController::store(const std::vector<QMenu*>& menus, bool disable) {
    for (QMenu* menu : menus) {
        if (!menu) continue;
        for (QAction* entry : menu->actions()) {
            putValue(entry, entry->isEnabled());
            // The state is recorded before disabling, so restoring brings back the earlier state,
            // not false.
            if (disable) entry->setEnabled(false);
        }
    }
}

void TMenuStateController::storeSubMenuEntryStates(const std::vector<QMenu*>& menus) {
    store(menus, false);
}

void TMenuStateController::storeSubMenuEntryStatesAndDisable(const std::vector<QMenu*>& menus) {
    store(menus, true);
}

void TMenuStateController::restoreSubMenuEntryStates(const std::vector<QMenu*>& menus) {
    for (QMenu* menu : menus) {
        if (!menu) continue;
        for (QAction* entry : menu->actions()) {
            auto it = FMenuStates.find(entry);
            if (it != FMenuStates.end()) entry->setEnabled(it->second);
        }
    }
}

} // namespace qv

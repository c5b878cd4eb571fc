#pragma once

#include <QObject>

#include <unordered_map>
#include <vector>

class QAction;
class QMenu;

namespace qv {

// Remembers the enabled state of the entries of menus, to lock them for a
// while and give each entry back the state it had. A later store overwrites
// an entry's remembered state; the memory is never emptied (an entry that is
// deleted is forgotten).
class TMenuStateController : public QObject {
    Q_OBJECT
public:
    explicit TMenuStateController(QObject* parent = nullptr) : QObject(parent) {}

    // The direct entries of each menu, in order.
    void storeSubMenuEntryStates(const std::vector<QMenu*>& menus);
    void storeSubMenuEntryStatesAndDisable(const std::vector<QMenu*>& menus);
    // Each direct entry with a remembered state gets it back; the others keep theirs.
    void restoreSubMenuEntryStates(const std::vector<QMenu*>& menus);

    // The remembered state; false for an entry never stored.
    bool getValue(QAction* entry) const;
    bool isEmpty() const { return FMenuStates.empty(); }

private:
    void putValue(QAction* entry, bool enabled);
    void store(const std::vector<QMenu*>& menus, bool disable);

    std::unordered_map<QAction*, bool> FMenuStates;
};

} // namespace qv

#pragma once

#include <QObject>

#include <any>
#include <functional>

#include "appframe/apMenuModel.h"

class QTimer;

namespace qv {

// A mode that a key switches on while it is held (hold-to-use). A press
// shorter than 300 ms leaves the mode on when toggling is allowed; a longer
// press, or any press when toggling is not allowed, switches it back when the
// key goes up. While the key is held its repeated presses are no shortcut
// (the dispatch asks getShortcut).
//
// Flow: activate (on the key's press) -> the check timer marks the key as
// held after 300 ms -> processKeyUp (every key release the application sees)
// rolls back as above and forgets the mode. processFocusLoss does the same
// when the application loses the keyboard, since the release then goes to
// another program and never comes here.
class TTemporaryShortcutProcessor : public QObject {
    Q_OBJECT
public:
    using TShortcutRollbackMethod = std::function<void(std::any& dataToPass)>;
    static constexpr int cCheckIntervalMs = 300;

    explicit TTemporaryShortcutProcessor(QObject* parent = nullptr);
    ~TTemporaryShortcutProcessor() override;

    void activate(TShortCut shortcut, TShortcutRollbackMethod rollbackMethod, bool allowToggle,
                  std::any dataToPass = {});
    void processKeyUp();
    void processFocusLoss();

    // The key of the mode while it waits for its release; 0 when none.
    TShortCut getShortcut() const { return FShortcut; }
    // The key has been held for the check interval.
    bool isShortcutOnlyTemporary() const { return FShortcutOnlyTemporary; }
    bool isCheckTimerActive() const;

private:
    void checkTimerTimer();

    QTimer* FCheckTimer = nullptr;
    bool FAllowToggle = false;
    bool FShortcutOnlyTemporary = false;
    TShortCut FShortcut = 0;
    TShortcutRollbackMethod FRollbackMethod;
    std::any FDataToPass;
};

} // namespace qv

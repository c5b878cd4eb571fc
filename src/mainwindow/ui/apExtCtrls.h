#pragma once

#include <functional>

#include <QLineEdit>

#include "appframe/apMenuModel.h"

class QKeyEvent;

namespace qv {

// The shortcut value of a key press: the key's virtual-key code with the
// held modifiers. Shift, Ctrl or Alt pressed alone give the generic code of
// that key with its own flag (Ctrl alone is 0x4011). 0 for a key without a
// virtual-key code.
TShortCut shortCutOfKeyEvent(const QKeyEvent& event);

// A hot-key input control: a key pressed while it has the focus, with the
// held modifiers, becomes its hot key, the space bar included. Tab, Enter and
// Escape keep their meaning in the dialog, and modifiers alone change nothing.
class THotkey : public QLineEdit {
    Q_OBJECT
public:
    explicit THotkey(QWidget* parent = nullptr);

    TShortCut getHotKey() const { return FHotKey; }
    // Shows the value; the change handler is not called.
    void setHotKey(TShortCut hotKey);
    // Called after a key press changed the hot key.
    void setOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void takeKey(TShortCut hotKey);

    TShortCut FHotKey = 0;
    std::function<void()> FOnChange;
};

} // namespace qv

#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace qv {

class TMainForm;

// The main window's keyboard shortcut dispatch as an application event
// filter, so that a key reaches its command before any widget keeps it (the
// canvas keeps every key it hands to the drawing framework). Key presses
// for the main window and the tool windows go to TMainForm::IsShortCut; a
// press it takes is consumed. The toolkit's own shortcut handling is told
// that the dispatch wants the keys of our commands, so that it never runs
// anything behind it. Every key release goes to the hold-to-use processor,
// and so does the loss of the keyboard to another program. The help key
// opens the help page of the form it is pressed in, modal dialogs included.
class TShortcutDispatchFilter : public QObject {
    Q_OBJECT
public:
    explicit TShortcutDispatchFilter(TMainForm& form);
    ~TShortcutDispatchFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForOurWindows(QObject* watched) const;
    // The window whose help the key opens; null when it is not the help
    // key or the window does not take it.
    QWidget* helpKeyWindow(QObject* watched, const QKeyEvent& key) const;
    TMainForm& FForm;
};

} // namespace qv

/*
 * Puts the Edit menu's entries into the menu model and binds the clipboard entries to TMainForm
 * handlers. Those handlers forward to TClipboardCommands with the current project or brush and the
 * frame clipboard. When the Edit menu opens, miEditClick asks TClipboardCommands for the menu
 * state and uses it to enable the paste, brush, empty, undo and redo entries. When the menu
 * closes, every listed entry is enabled again, so its keyboard shortcut works. An entry is enabled
 * only if the form has a command for it and the projects do not hold it under a lock; each handler
 * returns quietly when the project, brush or clipboard is missing.
 */
#include "mainwindow/ui/apMainFormEditCommands.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QString>

#include <string>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "core/apRectangle.h"
#include "document/project/prProject.h"
#include "document/selection/apFrameClipboard.h"
#include "mainwindow/apClipboardCommands.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace editcommands {

// The entries of the Edit menu in their order, the undo and redo entries first.
constexpr const char* kEditEntries[] = {"miUndo",
                                        "miRedo",
                                        "miCutSelectionToClipboard",
                                        "miCutMerged",
                                        "miCopySelectionToClipboard",
                                        "miCopyMerged",
                                        "miPasteToFloatingSelectionFromClipboard",
                                        "miPasteToNewLayersFromClipboard",
                                        "miCopyBrush",
                                        "miGetBrushfromClipboard",
                                        "miEmptyClipboard"};

// The part of the project the active drawing area shows (the whole project
// without one).
TRectangle visibleProjectArea(const TProject& project) {
    // The visible part of the active drawing area is used; a missing framework or a missing active
    // area falls back to the full project rectangle, which is where pastes land.
    if (TDrawingFramework* framework = getDrawingFramework())
        if (IDrawingAreaView* view = framework->getActiveDrawingArea()) return view->getVisibleProjectArea();
    return project.getSizeAsRectangle();
}

void enableEntry(TMainForm& form, const char* name, bool enabled) {
    // The requested state is ANDed with two conditions: the name has a command and it is not held
    // by a lock. A disabled QAction's shortcut does not fire, so this governs the keys as well as
    // the menu.
    if (QAction* action = form.findAction(name))
        action->setEnabled(enabled && form.hasCommand(name) && !form.getProjects().isEntryHeldByLock(name));
}

} // namespace editcommands

void addEditMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* edit = root.find("miEdit");
    // Edit is created at the top level when the model lacks it.
    if (edit == nullptr) edit = &root.add("miEdit", "miEdit");
    // Each entry is searched in the whole tree and appended only if absent, so an entry placed
    // elsewhere keeps its place, and only the added entries follow the order of kEditEntries.
    for (const char* name : editcommands::kEditEntries)
        if (root.find(name) == nullptr) edit->add(name, name);
}

void installEditCommands(TMainForm& form) {
    form.setCommand("miCopySelectionToClipboard", [&form] { form.miCopySelectionToClipboardClick(); });
    form.setCommand("miCopyMerged", [&form] { form.miCopyMergedClick(); });
    form.setCommand("miCutSelectionToClipboard", [&form] { form.miCutSelectionToClipboardClick(); });
    form.setCommand("miCutMerged", [&form] { form.miCutMergedClick(); });
    form.setCommand("miPasteToFloatingSelectionFromClipboard",
                    [&form] { form.miPasteToFloatingSelectionFromClipboardClick(); });
    form.setCommand("miPasteToNewLayersFromClipboard",
                    [&form] { form.miPasteToNewLayersFromClipboardClick(); });
    form.setCommand("miCopyBrush", [&form] { form.miCopyBrushClick(); });
    form.setCommand("miGetBrushfromClipboard", [&form] { form.miGetBrushfromClipboardClick(); });
    form.setCommand("miEmptyClipboard", [&form] { form.miEmptyClipboardClick(); });
    // Without a menu bar or an Edit QMenu no hooks are installed, and the actions keep whatever
    // enabled state they had.
    if (QMenu* menu =
            form.mainMenuBar ? form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miEdit")) : nullptr) {
        // miEditClick runs on every opening, so the state is read anew each time.
        QObject::connect(menu, &QMenu::aboutToShow, &form, [&form] { form.miEditClick(); });
        // The keys follow the entries' state: once the menu closes every
        // entry with a command takes keys again (each command checks for
        // itself whether it has anything to do).
        QObject::connect(menu, &QMenu::aboutToHide, &form, [&form] {
            for (const char* name : editcommands::kEditEntries)
                editcommands::enableEntry(form, name, true);
        });
    }
}

void TMainForm::miCopySelectionToClipboardClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    // The merged variant below differs only in passing true; with no project or no clipboard
    // nothing is copied.
    if (project != nullptr && clipboard != nullptr) TClipboardCommands::copy(*project, *clipboard, false);
}

void TMainForm::miCopyMergedClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    if (project != nullptr && clipboard != nullptr) TClipboardCommands::copy(*project, *clipboard, true);
}

void TMainForm::miCutSelectionToClipboardClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    // The cut variants follow the same pattern: false here, true for the merged cut.
    if (project != nullptr && clipboard != nullptr) TClipboardCommands::cut(*project, *clipboard, false);
}

void TMainForm::miCutMergedClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    if (project != nullptr && clipboard != nullptr) TClipboardCommands::cut(*project, *clipboard, true);
}

void TMainForm::miPasteToFloatingSelectionFromClipboardClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    // The paste target is the area currently shown, and the final flag separates a floating
    // selection (false) from new layers (true).
    if (project != nullptr && clipboard != nullptr)
        TClipboardCommands::paste(*project, *clipboard, editcommands::visibleProjectArea(*project), false);
}

void TMainForm::miPasteToNewLayersFromClipboardClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    if (project != nullptr && clipboard != nullptr)
        TClipboardCommands::paste(*project, *clipboard, editcommands::visibleProjectArea(*project), true);
}

void TMainForm::miCopyBrushClick() {
    TBitmapBrush* brush = getCurrentBrush();
    TFrameClipboard* clipboard = getFrameClipboard();
    if (brush == nullptr || clipboard == nullptr) return;
    // A wait cursor is shown for the brush copy; the single restoreOverrideCursor pairs with the
    // single setOverrideCursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TClipboardCommands::copyBrush(*brush, *clipboard);
    QApplication::restoreOverrideCursor();
}

void TMainForm::miGetBrushfromClipboardClick() {
    TBitmapBrush* brush = getCurrentBrush();
    TFrameClipboard* clipboard = getFrameClipboard();
    // The brush and the clipboard are required, while the current project is passed as a pointer
    // and may be null.
    if (brush != nullptr && clipboard != nullptr)
        TClipboardCommands::getBrushFromClipboard(*clipboard, *brush, getCurrentProject());
}

void TMainForm::miEmptyClipboardClick() {
    // Without a clipboard this does nothing.
    if (TFrameClipboard* clipboard = getFrameClipboard()) clipboard->clear();
}

void TMainForm::miEditClick() {
    TProject* project = getCurrentProject();
    TFrameClipboard* clipboard = getFrameClipboard();
    // Without a project or a clipboard the entries keep their previous state, which is enabled
    // after a previous close of the menu.
    if (project == nullptr || clipboard == nullptr) return;
    const TClipboardCommands::TEditMenuState state =
        TClipboardCommands::getEditMenuState(*project, *clipboard);
    // Cut and copy entries are not touched here; only paste, brush, empty, undo and redo follow
    // the state.
    editcommands::enableEntry(*this, "miPasteToFloatingSelectionFromClipboard", state.paste);
    editcommands::enableEntry(*this, "miPasteToNewLayersFromClipboard", state.pasteToNewLayers);
    editcommands::enableEntry(*this, "miGetBrushfromClipboard", state.getBrushFromClipboard);
    editcommands::enableEntry(*this, "miEmptyClipboard", state.emptyClipboard);
    editcommands::enableEntry(*this, "miUndo", state.undo);
    editcommands::enableEntry(*this, "miRedo", state.redo);
}

} // namespace qv

/*
 * Adds menu entries for four selection border reshaping modes, the drawing grid settings, printing
 * and the about window, and binds each entry to a handler that opens its dialog. The four
 * reshaping entries share one table and one handler, which differ only in the mode handed to the
 * dialog. An aboutToShow hook on their sub-menu enables them only while the current project's
 * pixel selection is active. Every adding step checks first for an existing entry, so a repeated
 * call leaves the menu model as it was.
 */
#include "mainwindow/ui/apMainFormDialogCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDlgDrawingGridSettings.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/ui/apDlgSelectionBorderModification.h"
#include "mainwindow/ui/apDlgAboutBox.h"
#include "mainwindow/ui/apDlgPrint.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace {

// One reshaping entry: its menu and command name and the mode the border dialog is opened with.
struct TModifySelectionItem {
    const char* name;
    TSelectionBorderModifcationMode mode;
};

constexpr TModifySelectionItem kModifySelectionItems[] = {
    {"miGrowSelection", TSelectionBorderModifcationMode::sbmmGrow},
    {"miShrinkSelection", TSelectionBorderModifcationMode::sbmmShrink},
    {"miSelectionInsideBorder", TSelectionBorderModifcationMode::sbmmInsideBorder},
    {"miSelectionOutsideBorder", TSelectionBorderModifcationMode::sbmmOutsideBorder},
};

bool isSelectionActive(const TProject* project) {
    // A null project counts as having no active selection.
    return project != nullptr && project->getPixelSelection().getActive();
}

// The shared handler of the four reshaping items.
void modifySelection(TMainForm& form, TSelectionBorderModifcationMode mode) {
    TProject* project = getCurrentProject();
    // The handler checks the selection again itself instead of relying only on the menu's
    // enabling.
    if (!isSelectionActive(project)) return;
    TDlgSelectionBorderModification dialog(&form);
    dialog.modificationMode = mode;
    dialog.project = project;
    dialog.showModal();
}

void adjustDrawingGrids(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    {
        TDlgDrawingGridSettings dialog(&form);
        dialog.showModal();
    }
    // After the dialog closes, the checkable Show grid action mirrors the project's grid enabled
    // flag; it is skipped when the action is missing, is not checkable or the project has no grid
    // settings.
    if (QAction* show = form.findAction("miShowZoomGrid");
        show && show->isCheckable() && project->gridSettings)
        show->setChecked(project->gridSettings->enabled);
    // Only the overlays are redrawn, since only the grid changed.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

// The print dialog lives as long as the main window once it was opened:
// its settings and the chosen printer stay for the next print.
void printFrames(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // An earlier dialog is found as a direct child of the form with the object name DlgPrint;
    // otherwise a new one is made with the form as parent, which keeps it alive.
    auto* dialog = form.findChild<TDlgPrint*>(QStringLiteral("DlgPrint"), Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) dialog = new TDlgPrint(&form);
    dialog->project = project;
    // The dialog is shown only when ensureSelectedPaper succeeds; the project pointer is cleared
    // afterwards, so the kept dialog holds no project between prints.
    if (dialog->ensureSelectedPaper()) dialog->showModal();
    dialog->project = nullptr;
}

void showAboutBox(TMainForm& form) {
    TDlgAboutBox dialog(&form);
    dialog.showModal();
}

} // namespace

void addDialogMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    if (TMenuItem* selection = root.find("miSelection"); selection && !selection->find("miModifySelection")) {
        TMenuItem& modify = selection->add("miModifySelection", "miModifySelection");
        for (const TModifySelectionItem& item : kModifySelectionItems)
            modify.add(item.name, item.name);
    }
    // Grid settings go into the parent of Show grid, or into Options when Show grid is absent;
    // with neither, the entry is not added.
    if (!root.find("miAdjustZoomgrid")) {
        TMenuItem* show = root.find("miShowZoomGrid");
        TMenuItem* parent = show != nullptr ? show->getParent() : root.find("miOptions");
        if (parent != nullptr) parent->add("miAdjustZoomgrid", "miAdjustZoomgrid");
    }
    // Print just above the entry that ends the program.
    if (TMenuItem* file = root.find("miFile"); file && !file->find("miPrint")) {
        std::unique_ptr<TMenuItem> exit;
        // Exit is taken out only when it is a direct child of File and is then appended after
        // Print, so that [Open, Save, Exit] becomes [Open, Save, Print, Exit].
        if (TMenuItem* item = file->find("miExit"); item && item->getParent() == file)
            exit = file->extract(item);
        file->add("miPrint", "miPrint");
        if (exit) file->add(std::move(exit));
    }
    if (TMenuItem* help = root.find("miHelp"); help && !help->find("miAboutProgram"))
        help->add("miAboutProgram", "miAboutProgram");
}

void installDialogCommands(TMainForm& form) {
    for (const TModifySelectionItem& item : kModifySelectionItems) {
        const TSelectionBorderModifcationMode mode = item.mode;
        // The mode is copied into each command; the form is captured by reference, so the commands
        // rely on the main window staying alive.
        form.setCommand(item.name, [&form, mode] { modifySelection(form, mode); });
    }
    form.setCommand("miAdjustZoomgrid", [&form] { adjustDrawingGrids(form); });
    form.setCommand("miPrint", [&form] { printFrames(form); });
    form.setCommand("miAboutProgram", [&form] { showAboutBox(form); });
    // Without a built Modify Selection sub-menu no enabling hook is installed.
    if (auto* modify = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miModifySelection")))
        QObject::connect(modify, &QMenu::aboutToShow, &form, [&form] {
            const bool active = isSelectionActive(getCurrentProject());
            for (const TModifySelectionItem& item : kModifySelectionItems)
                if (QAction* action = form.findAction(item.name)) action->setEnabled(active);
        });
}

} // namespace qv

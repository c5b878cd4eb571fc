/*
 * Registers the Colors menu's gradient list, halftone pattern and palette commands, and provides
 * the editor and chooser used by the tool bar's gradient strip. Each project command fetches the
 * current project, returns when there is none, and stops that project's playback before opening
 * its modal dialog. After the gradient and palette dialogs close, gradientCommandsUpdate posts a
 * UI update event and repaints every view. addGradientMenuItems reshapes the Colors menu, while
 * installGradientCommands binds three of those item names to actions on the form.
 */
#include "mainwindow/ui/apMainFormGradientCommands.h"

#include <QLabel>
#include <QPoint>

#include <memory>
#include <vector>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgGradientSelect.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

namespace {

// The event is built on the stack and passed by address, so it lives only for this call. Each step
// is skipped when its global (event queue or drawing framework) is absent.
void gradientCommandsUpdate(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TUiUpdateEvent update(elements);
        queue->process(&update, false);
    }
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

// The palettes are refreshed whatever the dialog returned, because the gradient list may have
// changed before Cancel.
void editGradientsCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    form.getProjects().stopPlayback(*project);
    TDlgGradients dialog(&form, *project);
    dialog.showModal();
    gradientCommandsUpdate(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
}

// This command works without a project and does not stop playback; it acts only on the global
// paint mode settings.
void halftonePatternsCommand(TMainForm& form) {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    // As the halftone paint mode's options pick it: repeating patterns only.
    TDlgHalftonePatternManagement dialog(&form);
    dialog.patternTypes = {TPatternType::ptRepeating};
    dialog.selectedHalftonePattern = settings->halftonePattern.get();
    // Nothing changes on Cancel, on an empty choice, or when the dialog still points at the
    // settings' own pattern, which would otherwise be assigned to itself.
    if (dialog.showModal() != mrOk || dialog.selectedHalftonePattern == nullptr ||
        dialog.selectedHalftonePattern == settings->halftonePattern.get())
        return;
    // The chosen pattern is assigned into the existing pattern object, so the settings keep
    // holding the same object.
    settings->halftonePattern->assign(dialog.selectedHalftonePattern);
}

void editColorPaletteCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    form.getProjects().stopPlayback(*project);
    TDlgColorPalette dialog(&form, project);
    // The palette dialog opens in edit-only mode, and palettes are refreshed after it closes
    // whatever the result.
    dialog.editOnlyMode = true;
    dialog.showModal();
    gradientCommandsUpdate(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
}

} // namespace

// Adds each of the three items only if miColors lacks it, then empties miColors and re-adds its
// children in their old order, placing the two window items right after miEditGradients. For
// example, [A, miEditGradients, B, miHalftonePatterns, miEditColorPalette] becomes [A,
// miEditGradients, miHalftonePatterns, miEditColorPalette, B]. The whole call does nothing when
// there is no miColors item.
void addGradientMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* colors = root.find("miColors");
    if (colors == nullptr) return;
    for (const char* name : {"miEditGradients", "miHalftonePatterns", "miEditColorPalette"})
        if (!colors->find(name)) colors->add(name, name);
    // The pattern and palette windows follow the gradients at the top.
    std::vector<std::unique_ptr<TMenuItem>> items;
    while (colors->getCount() > 0)
        items.push_back(colors->extract(colors->getItem(0)));
    std::vector<std::unique_ptr<TMenuItem>> windows;
    for (auto& item : items)
        if (item->getName() == "miHalftonePatterns" || item->getName() == "miEditColorPalette")
            windows.push_back(std::move(item));
    for (auto& item : items) {
        // Slots whose item was moved into windows are null now and are skipped.
        if (!item) continue;
        const bool gradients = item->getName() == "miEditGradients";
        colors->add(std::move(item));
        if (gradients)
            for (auto& window : windows)
                colors->add(std::move(window));
    }
    // Window items that were not placed after the gradients item are appended at the end, so no
    // extracted item is lost.
    for (auto& window : windows)
        if (window) colors->add(std::move(window));
}

// Does nothing without a project or without a selected gradient in that project's collection.
void openGradientEditor(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TGradient* gradient = project->getGradients().getSelectedGradient();
    if (gradient == nullptr) return;
    form.getProjects().stopPlayback(*project);
    bool ok = false;
    {
        TDlgEditGradient dialog(&form, project, true);
        dialog.setGradient(gradient);
        ok = dialog.showModal() == mrOk;
    }
    // Only OK redraws the gradient strip, but the wider UI refresh below runs on Cancel too.
    if (ok) form.updateGradientDisplay();
    gradientCommandsUpdate(TUiUpdateElementsSet{
        TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueForegroundColorSelector,
        TUiUpdateElements::ueBackgroundColorSelector, TUiUpdateElements::ueColorPalettes,
        TUiUpdateElements::ueTileLibrary});
}

// Needs both a project and the gradient strip widget, because the chooser opens at the strip's
// top-left corner in global screen coordinates.
void selectGradientCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr || form.ImageGradient == nullptr) return;
    form.getProjects().stopPlayback(*project);
    bool ok = false;
    bool gotoManager = false;
    TGradient* chosen = nullptr;
    {
        TDlgGradientSelect dialog(&form);
        const QPoint corner = form.ImageGradient->mapToGlobal(QPoint(0, 0));
        ok = dialog.showModal(corner.x(), corner.y()) == mrOk;
        chosen = dialog.selectedGradient;
        // The dialog's results are copied out before the dialog is destroyed at the end of this
        // scope.
        gotoManager = dialog.gotoGradientEditor;
    }
    // The choice is applied to the indexed-colour plane's gradient collection, whichever plane is
    // being edited.
    TGradientCollection& gradients = project->getGradients(TFrameContainerType::fctIndexedColor);
    if (ok) {
        // The chosen gradient's position in that collection becomes the selected index.
        gradients.setGradientIndex(gradients.getGradientPosition(chosen));
        form.updateGradientDisplay();
    } else if (gotoManager) {
        // The gradient manager opens through the form's command table, so it takes the same path
        // as the menu item.
        form.executeCommand("miEditGradients");
    }
}

void installGradientCommands(TMainForm& form) {
    // The lambdas capture the form by reference, so the form must outlive the commands registered
    // on it.
    form.setCommand("miEditGradients", [&form] { editGradientsCommand(form); });
    form.setCommand("miHalftonePatterns", [&form] { halftonePatternsCommand(form); });
    form.setCommand("miEditColorPalette", [&form] { editColorPaletteCommand(form); });
}

} // namespace qv

#include "mainwindow/ui/apMainFormColorCommands.h"

#include <QApplication>
#include <QCursor>

#include <exception>
#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFramework.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apColorReductionChoice.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/ui/apDlgReduceColors.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"

namespace qv {

void addColorMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    if (TMenuItem* colors = root.find("miColors"); colors && !root.find("miReduceColors"))
        colors->add("miReduceColors", "miReduceColors");
}

void installColorCommands(TMainForm& form) {
    installColorReductionDialog(&form);
    form.setCommand("miReduceColors", [&form] { reduceColorsCommand(form); });
}

void reduceColorsCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    form.getProjects().stopPlayback(*project);
    try {
        // The shared command asks, reduces and tells once per run when the
        // layers end with one palette.
        reduceColorsWithDialog(TFrameLayerSelection::flsAll, 0, 0, true, true, true);
    } catch (const std::exception& error) {
        log(std::string("colour reduction failed: ") + error.what(), true);
        showMessagePopup(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    project->backupActiveFrameData();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

} // namespace qv

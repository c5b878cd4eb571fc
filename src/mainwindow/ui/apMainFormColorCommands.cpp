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
    TColorReductionChoice choice;
    if (!askColorReductionChoice(*project, choice)) return;
    // In a tile-map project the tiles share one palette: never dither there.
    if (project->isTileMappingEnabled()) choice.dither = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        project->reduceColors(choice.layerSelection, choice.firstFrame, choice.lastFrame,
                              choice.colorPaletteSelectionMode, choice.dither, choice.numColorsToReduceTo);
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        log(std::string("colour reduction failed: ") + error.what(), true);
        showMessagePopup(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    QApplication::restoreOverrideCursor();
    project->backupActiveFrameData();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

} // namespace qv

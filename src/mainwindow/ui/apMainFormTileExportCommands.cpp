/*
 * Wires the tile import, tile export and tile-map data export commands. Each command gets its
 * project from currentTileMapProjectForExchange, which shows an error and returns null unless tile
 * mapping is on and an engine exists. It then cancels any tooling, runs its modal dialog and
 * announces UI updates. Import also requires sync mode and a chosen file, and broadcasts only
 * after OK; both exports announce a project-attribute update whatever the dialog returns.
 */
#include "mainwindow/ui/apMainFormTileExportCommands.h"

#include <QFileDialog>

#include <filesystem>
#include <string>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgExportTileLibrary.h"
#include "tilemap/ui/tmDlgImportTileLibrary.h"
#include "tilemap/ui/tmDlgTileMappingDataExport.h"

namespace qv {

namespace tileExportCommandsDetail {

// The current tile-map project, or null after telling the user why not.
TProject* currentTileMapProjectForExchange() {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled() || project->getTileMapEngine() == nullptr) {
        showMessagePopup(getText("STRING_CONST.tileMapping.error.tileMapProjectRequired"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return nullptr;
    }
    return project;
}

void uiUpdateAfterTileExchange(TUiUpdateElementsSet elements) {
    // Without an event queue the update is dropped.
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

} // namespace tileExportCommandsDetail

void installTileExportCommands(TMainForm& form) {
    form.setCommand("miImportTiles", [&form] { importTilesCommand(form); });
    form.setCommand("miExportTiles", [&form] { exportTilesCommand(form); });
    form.setCommand("miTileMapDataExport", [&form] { tileMapDataExportCommand(form); });
}

void importTilesCommand(TMainForm& form) {
    using namespace tileExportCommandsDetail;
    TProject* project = currentTileMapProjectForExchange();
    TFileAccessorManager* registry = getFileAccessorManager();
    // A missing file-accessor manager ends the command silently.
    if (project == nullptr || registry == nullptr) return;
    // Importing is refused unless the tile-map engine is in sync mode.
    if (!project->getTileMapEngine()->getSyncModeEnabled()) {
        showMessagePopup(getText("STRING_CONST.tileMapping.error.syncModeRequired"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    // Tooling is cancelled before the file dialog, so it stays cancelled even if the user cancels.
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    std::string fileName;
    {
        QFileDialog dialog(&form, QStringLiteral("Import Tiles"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The file filter comes from the tile-library read formats known to the file-accessor
        // manager.
        dialog.setNameFilters(TDialogUtil::fileDialogNameFilters(registry->tileLibraryReadFileFilter()));
        // The dialog starts in the export destination folder, if one is set.
        const std::string folder = project->getTileMapEngine()->getExportSettings().destinationDirectory;
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        fileName = dialog.selectedFiles().front().toStdString();
    }
    bool imported = false;
    {
        TDlgImportTileLibrary dialog(&form);
        dialog.project = project;
        dialog.fileName = fileName;
        // The import dialog does the work itself; OK is taken to mean the tiles were imported.
        imported = dialog.showModal() == mrOk;
    }
    if (!imported) return;
    // Marks the active frame as modified before announcing the pixel, palette, library and
    // attribute updates.
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    uiUpdateAfterTileExchange(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                                   TUiUpdateElements::ueColorPalettes, TUiUpdateElements::ueTileLibrary,
                                                   TUiUpdateElements::ueProjectAttributes});
}

void exportTilesCommand(TMainForm& form) {
    using namespace tileExportCommandsDetail;
    TProject* project = currentTileMapProjectForExchange();
    if (project == nullptr) return;
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    {
        TDlgExportTileLibrary dialog(&form);
        dialog.project = project;
        dialog.showModal();
    }
    // Sent whether the export dialog was confirmed or cancelled.
    uiUpdateAfterTileExchange(TUiUpdateElementsSet{TUiUpdateElements::ueProjectAttributes});
}

void tileMapDataExportCommand(TMainForm& form) {
    using namespace tileExportCommandsDetail;
    TProject* project = currentTileMapProjectForExchange();
    if (project == nullptr) return;
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    {
        TDlgTileMappingDataExport dialog(&form);
        dialog.project = project;
        dialog.showModal();
    }
    // As with tile export, this update is sent regardless of the dialog's result.
    uiUpdateAfterTileExchange(TUiUpdateElementsSet{TUiUpdateElements::ueProjectAttributes});
}

} // namespace qv

/*
 * Builds a modal dialog and runs the tile library export when Export is pressed. The dialog holds
 * the settings frame above a bottom panel with Export and Cancel. The frame is initialised from
 * project on each show the program itself makes. btnExportClick reads the frame's settings and
 * asks for a file in a save dialog whose filters come from the file accessor manager's tile
 * library writers. It stores the chosen file and type in the engine's export settings, marks the
 * project changed and calls the engine's export. An empty error string closes the dialog with OK;
 * any other string is shown and the dialog stays open.
 */
#include "tilemap/ui/tmDlgExportTileLibrary.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <filesystem>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmFrameExportTileLibrarySettings.h"

namespace qv {

TDlgExportTileLibrary::TDlgExportTileLibrary(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgExportTileLibrary"));
    setWindowTitle(QStringLiteral("Export Tile Set"));
    setModal(true);
    frameExportTileLibrarySettings = new TFrameExportTileLibrarySettings(this);
    panelBottom = new QFrame(this);
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    auto* bevel2 = new QFrame(panelBottom);
    bevel2->setObjectName(QStringLiteral("bevel2"));
    bevel2->setFrameShape(QFrame::HLine);
    bevel2->setFrameShadow(QFrame::Sunken);
    btnExport = new QPushButton(QStringLiteral("Export..."), panelBottom);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panelBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);
    auto* bottom = new QVBoxLayout(panelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(bevel2);
    bottom->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->addWidget(frameExportTileLibrarySettings);
    root->addWidget(panelBottom);

    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
    resize(380, sizeHint().height());
}

TDlgExportTileLibrary::~TDlgExportTileLibrary() = default;

void TDlgExportTileLibrary::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window.
    // Skipping them means those do not reset what the user changed in the frame.
    if (!event->spontaneous()) frameExportTileLibrarySettings->initialize(project);
}

void TDlgExportTileLibrary::keyPressEvent(QKeyEvent* event) {
    // A key that clickOnEnter handles as a click on btnExport is not passed on to the base class.
    if (clickOnEnter(event, btnExport)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgExportTileLibrary::btnExportClick() {
    namespace fs = std::filesystem;
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    TFileAccessorManager* registry = getFileAccessorManager();
    // Without an engine or an accessor manager the click does nothing and the dialog stays open.
    if (engine == nullptr || registry == nullptr) return;
    TExportSettings settings = frameExportTileLibrarySettings->getSettings();
    // An empty type is taken as "png" before the filter lookup below.
    if (settings.tileLibraryFileType.empty()) settings.tileLibraryFileType = "png";
    const std::vector<TImageFileAccessor*>& writers = registry->tileLibraryWriteFileAccessors();
    // With no writers there is nothing to index at writers[chosen], so the click ends here.
    if (writers.empty()) return;

    QFileDialog dialog(this, QStringLiteral("Export Tile Set"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The overwrite question is asked below instead, after the extension is replaced, because the
    // typed name may not be the file that gets written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const fs::path last(settings.tileLibraryFileName);
    std::string folder = last.parent_path().string();
    // The folder of the last exported file comes first, then the destination directory of the
    // settings; if both are empty the dialog keeps its default folder.
    if (folder.empty()) folder = settings.destinationDirectory;
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    const QStringList filters = TDialogUtil::fileDialogNameFilters(registry->tileLibraryWriteFileFilter());
    dialog.setNameFilters(filters);
    const int32_t typeIndex = TFileAccessorManager::getImageFilterIndex(writers, settings.tileLibraryFileType);
    // Filter i and writers[i] are treated as the same format. An index of -1 for an unknown type
    // leaves the dialog's default filter.
    if (typeIndex >= 0 && typeIndex < filters.size()) dialog.selectNameFilter(filters[typeIndex]);
    // Only the stem is offered: a last file of "/maps/tiles.png" proposes "tiles".
    dialog.selectFile(QString::fromStdString(last.stem().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

    int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
    // If the selected filter is not found or has no writer, the writer comes from the settings'
    // type, or is writer 0 when that type was not found (typeIndex -1).
    if (chosen < 0 || chosen >= int(writers.size())) chosen = std::max(0, typeIndex);
    TImageFileAccessor* writer = writers[size_t(chosen)];
    fs::path file(dialog.selectedFiles().front().toStdString());
    // The extension always follows the writer: "tiles.bmp" with a writer whose extension is "png"
    // becomes "tiles.png".
    file.replace_extension("." + writer->getFileExtension());
    std::error_code ec;
    // With an error code, exists does not throw; an error counts as no file, so no question is
    // asked.
    if (fs::exists(file, ec) &&
        showMessagePopup(file.string() + getText("STRING_CONST.0148") + "\n" + getText("STRING_CONST.0149"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;

    settings.tileLibraryFileType = writer->getFileTypeId();
    settings.tileLibraryFileName = file.string();
    // The settings are stored and the project is marked changed before the export, so they remain
    // even when the export fails.
    engine->setExportSettings(settings);
    project->setUnsavedChanges(true);
    // A non-empty result is the error text. The dialog stays open so the user can try again.
    const std::string error = engine->exportTileLibrary(file.string(), nullptr);
    if (!error.empty()) {
        showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    setModalResult(mrOk);
}

} // namespace qv

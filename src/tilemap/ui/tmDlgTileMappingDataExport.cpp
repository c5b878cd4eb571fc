/*
 * A modal dialog that sets up and runs the export of a tile-map project's library and maps. The
 * constructor builds the widgets and embeds a TFrameExportTileLibrarySettings frame in a panel for
 * the library layout options. FormShow loads the engine's stored export settings into the
 * controls. btnExportClick checks the entries, builds a TExportSettings from the frame plus the
 * dialog's own controls, stores it in the engine and runs exportAll. Both FormShow and Export need
 * `project` to have a tile-map engine and a file accessor registry to exist; otherwise they stop
 * early. The combo box indexes are mapped to and from the registry's accessor lists by position,
 * so both methods rely on the same order.
 */
#include "tilemap/ui/tmDlgTileMappingDataExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <filesystem>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmFrameExportTileLibrarySettings.h"

namespace qv {

namespace tileDataExportDetail {

// Strips only spaces and tabs at both ends, and a string made only of them yields empty. For
// example, "  out\t" gives "out".
std::string trimmedText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    // For " ab ", first is 1 and last is 2, so the substring has length 2 - 1 + 1 = 2.
    return text.substr(first, last - first + 1);
}

} // namespace tileDataExportDetail

TDlgTileMappingDataExport::TDlgTileMappingDataExport(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgTileMappingDataExport"));
    setWindowTitle(QStringLiteral("Export Tile Map Data"));
    setModal(true);

    // Only sets the object name; the returned pointer is not used by the calls below.
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    Label1 = new QLabel(QStringLiteral("Tile set file type:"), this);
    named(Label1, "Label1");
    comboboxTileLibraryFileType = new QComboBox(this);
    named(comboboxTileLibraryFileType, "comboboxTileLibraryFileType");
    panelTileLibrarySettings = new QFrame(this);
    named(panelTileLibrarySettings, "panelTileLibrarySettings");
    Label2 = new QLabel(QStringLiteral("Tile map file type:"), this);
    named(Label2, "Label2");
    comboboxTileMapFileType = new QComboBox(this);
    named(comboboxTileMapFileType, "comboboxTileMapFileType");
    checkBoxExportConnectedProjects = new QCheckBox(QStringLiteral("Export maps of connected projects"), this);
    named(checkBoxExportConnectedProjects, "checkBoxExportConnectedProjects");
    Label3 = new QLabel(QStringLiteral("Destination folder:"), this);
    named(Label3, "Label3");
    editDestinationDirectory = new QLineEdit(this);
    named(editDestinationDirectory, "editDestinationDirectory");
    btnSelectExportFolder = new QPushButton(QStringLiteral("Browse..."), this);
    named(btnSelectExportFolder, "btnSelectExportFolder");
    labelCaptionBaseFileName = new QLabel(QStringLiteral("Base file name:"), this);
    named(labelCaptionBaseFileName, "labelCaptionBaseFileName");
    editBaseFileName = new QLineEdit(this);
    named(editBaseFileName, "editBaseFileName");
    checkBoxEnablePostProcessor = new QCheckBox(QStringLiteral("Run a program after the export:"), this);
    named(checkBoxEnablePostProcessor, "checkBoxEnablePostProcessor");
    editPostProcessorPath = new QLineEdit(this);
    named(editPostProcessorPath, "editPostProcessorPath");
    // The path edit and its browse button start disabled, and only
    // checkBoxEnablePostProcessorClick enables them.
    editPostProcessorPath->setEnabled(false);
    btnSelectPostProcessor = new QPushButton(QStringLiteral("Browse..."), this);
    named(btnSelectPostProcessor, "btnSelectPostProcessor");
    btnSelectPostProcessor->setEnabled(false);
    auto* Bevel1 = new QFrame(this);
    named(Bevel1, "Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    named(btnExport, "btnExport");
    btnExport->setDefault(true);
    Button4 = new QPushButton(QStringLiteral("Cancel"), this);
    named(Button4, "Button4");

    // The library settings frame fills the panel with no margins and is pinned to the top.
    FFrameExportTileLibrarySettings = new TFrameExportTileLibrarySettings(panelTileLibrarySettings);
    auto* panelLayout = new QVBoxLayout(panelTileLibrarySettings);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(FFrameExportTileLibrarySettings);
    panelLayout->setAlignment(FFrameExportTileLibrarySettings, Qt::AlignTop);

    auto* grid = new QGridLayout();
    grid->setColumnStretch(0, 1);
    int row = 0;
    // Most rows span both columns. Column 0 stretches, and the two browse buttons sit in column 1
    // next to their edits.
    grid->addWidget(Label1, row++, 0, 1, 2);
    grid->addWidget(comboboxTileLibraryFileType, row++, 0, 1, 2);
    grid->addWidget(panelTileLibrarySettings, row++, 0, 1, 2);
    grid->addWidget(Label2, row++, 0, 1, 2);
    grid->addWidget(comboboxTileMapFileType, row++, 0, 1, 2);
    grid->addWidget(checkBoxExportConnectedProjects, row++, 0, 1, 2);
    grid->addWidget(Label3, row++, 0, 1, 2);
    grid->addWidget(editDestinationDirectory, row, 0);
    grid->addWidget(btnSelectExportFolder, row++, 1);
    grid->addWidget(labelCaptionBaseFileName, row++, 0, 1, 2);
    grid->addWidget(editBaseFileName, row++, 0);
    grid->addWidget(checkBoxEnablePostProcessor, row++, 0, 1, 2);
    grid->addWidget(editPostProcessorPath, row, 0);
    grid->addWidget(btnSelectPostProcessor, row++, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(Button4);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addWidget(Bevel1);
    root->addLayout(buttons);

    // Tab order as the form has it.
    setTabOrder(comboboxTileLibraryFileType, comboboxTileMapFileType);
    setTabOrder(comboboxTileMapFileType, checkBoxExportConnectedProjects);
    setTabOrder(checkBoxExportConnectedProjects, editDestinationDirectory);
    setTabOrder(editDestinationDirectory, btnSelectExportFolder);
    setTabOrder(btnSelectExportFolder, checkBoxEnablePostProcessor);
    setTabOrder(checkBoxEnablePostProcessor, editPostProcessorPath);
    setTabOrder(editPostProcessorPath, btnSelectPostProcessor);
    setTabOrder(btnSelectPostProcessor, btnExport);
    setTabOrder(btnExport, Button4);
    // After Cancel, the tab chain continues into the library settings frame and ends at the base
    // file name.
    setTabOrder(Button4, FFrameExportTileLibrarySettings);
    setTabOrder(FFrameExportTileLibrarySettings, editBaseFileName);

    connect(checkBoxEnablePostProcessor, &QCheckBox::clicked, this, [this] { checkBoxEnablePostProcessorClick(); });
    connect(btnSelectExportFolder, &QPushButton::clicked, this, [this] { btnSelectExportFolderClick(); });
    connect(btnSelectPostProcessor, &QPushButton::clicked, this, [this] { btnSelectPostProcessorClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
    // The width is fixed at 422 while the height follows the layout's size hint.
    resize(422, sizeHint().height());
}

TDlgTileMappingDataExport::~TDlgTileMappingDataExport() = default;

void TDlgTileMappingDataExport::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous shows, which come from the window system, skip FormShow so that edits made so
    // far are kept.
    if (!event->spontaneous()) FormShow();
}

void TDlgTileMappingDataExport::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter reports it handled the key, the event goes no further; otherwise the base
    // form handles it.
    if (clickOnEnter(event, btnExport)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgTileMappingDataExport::FormShow() {
    // The frame is initialised even when `project` is null or has no engine, before the early
    // return below.
    FFrameExportTileLibrarySettings->initialize(project);
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    TFileAccessorManager* registry = getFileAccessorManager();
    // Without an engine or registry, the combo boxes keep whatever items they had.
    if (engine == nullptr || registry == nullptr) return;
    const TExportSettings settings = engine->getExportSettings();

    comboboxTileLibraryFileType->clear();
    comboboxTileLibraryFileType->addItems(TDialogUtil::fileDialogNameFilters(registry->tileLibraryWriteFileFilter()));
    // A negative index (file type not offered) falls back to the first entry.
    const int32_t libraryIndex =
        TFileAccessorManager::getImageFilterIndex(registry->tileLibraryWriteFileAccessors(), settings.tileLibraryFileType);
    comboboxTileLibraryFileType->setCurrentIndex(libraryIndex >= 0 ? libraryIndex : 0);
    checkBoxExportConnectedProjects->setChecked(settings.exportConnectedProjectMaps);

    comboboxTileMapFileType->clear();
    comboboxTileMapFileType->addItems(TDialogUtil::fileDialogNameFilters(registry->tileMapFileFilter()));
    // A map type that matches no accessor also selects the first entry.
    int mapIndex = 0;
    const std::vector<TTileMapFileAccessor*>& formats = registry->tileMapFileAccessors();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i]->getFileTypeId() == settings.tileMapFileType) {
            mapIndex = int(i);
            break;
        }
    comboboxTileMapFileType->setCurrentIndex(mapIndex);

    editDestinationDirectory->setText(QString::fromStdString(settings.destinationDirectory));
    editBaseFileName->setText(QString::fromStdString(settings.baseFileName));
    checkBoxEnablePostProcessor->setChecked(settings.executePostProcessor);
    // Called directly because setChecked does not emit `clicked`, so the enabled state of the path
    // controls must be synced by hand.
    checkBoxEnablePostProcessorClick();
    editPostProcessorPath->setText(QString::fromStdString(settings.postProcessorFile));
    comboboxTileLibraryFileType->setFocus();
}

void TDlgTileMappingDataExport::checkBoxEnablePostProcessorClick() {
    editPostProcessorPath->setEnabled(checkBoxEnablePostProcessor->isChecked());
    btnSelectPostProcessor->setEnabled(editPostProcessorPath->isEnabled());
}

void TDlgTileMappingDataExport::btnSelectExportFolderClick() {
    std::string folder = editDestinationDirectory->text().toStdString();
    // The folder label's text serves as the picker's caption. The edit changes only when
    // selectFolder returns true.
    if (selectFolder(Label3->text().toStdString(), folder))
        editDestinationDirectory->setText(QString::fromStdString(folder));
}

void TDlgTileMappingDataExport::btnSelectPostProcessorClick() {
    QFileDialog dialog(this, QStringLiteral("Program to run after the export"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Programs and scripts (*)")});
    const std::string current = editPostProcessorPath->text().toStdString();
    // Preselects the current path so the dialog opens at it; with an empty edit, the dialog's
    // default location is used.
    if (!current.empty()) dialog.selectFile(QString::fromStdString(current));
    // Needs both acceptance and at least one file; only the first selected file is used.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        editPostProcessorPath->setText(dialog.selectedFiles().front());
}

void TDlgTileMappingDataExport::refuse(const char* key, QWidget* control) {
    // Returns nothing, so callers write `return refuse(...)` to show the error and leave in one
    // statement.
    showMessagePopup(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    control->setFocus();
}

void TDlgTileMappingDataExport::btnExportClick() {
    using namespace tileDataExportDetail;
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    TFileAccessorManager* registry = getFileAccessorManager();
    if (engine == nullptr || registry == nullptr) return;
    // Starts from the frame's settings, so the library layout options come from it while the
    // fields below overwrite the rest.
    TExportSettings settings = FFrameExportTileLibrarySettings->getSettings();

    // Text made only of blanks counts as empty here.
    if (trimmedText(editDestinationDirectory->text().toStdString()).empty())
        return refuse("STRING_CONST.tileMapping.error.export.destinationFolderMissing", editDestinationDirectory);
    if (trimmedText(editBaseFileName->text().toStdString()).empty())
        return refuse("STRING_CONST.tileMapping.error.export.baseFileNameMissing", editBaseFileName);
    // Loading is only checked when connected maps are to be exported.
    if (checkBoxExportConnectedProjects->isChecked() && !engine->isAllConnectedProjectsLoaded(false))
        return refuse("STRING_CONST.tileMapping.error.export.connectedProjectsNotLoaded",
                      checkBoxExportConnectedProjects);
    if (checkBoxEnablePostProcessor->isChecked()) {
        // The error_code overloads keep filesystem failures from throwing. A failing exists()
        // returns false, so an unreadable path is refused like a missing one.
        std::error_code ec;
        const std::filesystem::path program(editPostProcessorPath->text().toStdString());
        // The program must be a non-empty path to an existing entry that is not a directory.
        if (program.empty() || !std::filesystem::exists(program, ec) || std::filesystem::is_directory(program, ec))
            return refuse("STRING_CONST.tileMapping.error.export.postProcessorMissing", editPostProcessorPath);
    }

    const std::vector<TImageFileAccessor*>& libraryWriters = registry->tileLibraryWriteFileAccessors();
    const int libraryIndex = comboboxTileLibraryFileType->currentIndex();
    // An out-of-range combo index leaves the library file type as the frame reported it; the map
    // type below follows the same rule.
    if (libraryIndex >= 0 && libraryIndex < int(libraryWriters.size()))
        settings.tileLibraryFileType = libraryWriters[size_t(libraryIndex)]->getFileTypeId();
    settings.exportConnectedProjectMaps = checkBoxExportConnectedProjects->isChecked();
    const std::vector<TTileMapFileAccessor*>& formats = registry->tileMapFileAccessors();
    const int mapIndex = comboboxTileMapFileType->currentIndex();
    if (mapIndex >= 0 && mapIndex < int(formats.size()))
        settings.tileMapFileType = formats[size_t(mapIndex)]->getFileTypeId();
    settings.destinationDirectory = editDestinationDirectory->text().toStdString();
    settings.baseFileName = editBaseFileName->text().toStdString();
    settings.executePostProcessor = checkBoxEnablePostProcessor->isChecked();
    settings.postProcessorFile = editPostProcessorPath->text().toStdString();

    // Changed settings are part of the project; unchanged ones leave its mark alone.
    if (!settings.equals(engine->getExportSettings())) project->setUnsavedChanges(true);
    // Settings are stored and forwarded before exportAll, so they stay in the engine even when the
    // export then fails.
    engine->setExportSettings(settings);
    engine->forwardExportSettings();
    const std::string error = engine->exportAll();
    // A failed export shows its message and leaves the dialog open for another try.
    if (!error.empty()) {
        showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    setModalResult(mrOk);
}

} // namespace qv

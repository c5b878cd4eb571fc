/*
 * Implements the dialog that lists, changes and picks project presets held by a
 * TProjectConfigurations the dialog does not own. Each list item stores a raw pointer to its
 * preset, so after any add, delete, duplicate or import the list is rebuilt from the
 * configurations through refreshPresetList. Every change then runs savePresets, which writes the
 * presets file and shows an error if it fails. listBoxPresetsClick is the single place that syncs
 * button enabling and the notes view with the selection. projectConfigurations and
 * preselectedPreset must be set before the first show, because showEvent fills the list only once.
 */
#include "mainwindow/ui/apDlgProjectPresetManagement.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/ui/apDlgProjectPresetEdit.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/apProjectPresetEditing.h"

namespace qv {

namespace presetManagementDialog {

// Turns autoDefault off so a side button with focus does not take over the Enter key; btnSelect is
// created without this helper and stays the default button.
QPushButton* managementButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// One filter is shared by the import and export file dialogs; export also appends .cfg when no
// suffix is typed.
const QString kPresetFilter = QStringLiteral("Project Presets (*.cfg)");

// The result is shown with setPlainText. Each CR becomes an LF so CR-only line ends still break
// lines; for example "a\r\nb" becomes "a\n\nb", which shows an empty line between the two.
QString notesAsHtml(const std::string& notes) {
    QString text = QString::fromStdString(notes);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace presetManagementDialog

TDlgProjectPresetManagement::TDlgProjectPresetManagement(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgProjectPresetManagement"));
    setWindowTitle(QStringLiteral("Project Presets"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    listBoxPresets = new QListWidget(this);
    listBoxPresets->setObjectName(QStringLiteral("listBoxPresets"));
    // Several rows can be selected at once. Duplicate, delete and export act on every selected
    // row, while edit and notes follow only the current row.
    listBoxPresets->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnAdd = presetManagementDialog::managementButton(this, "btnAdd", QStringLiteral("Add..."));
    btnEdit = presetManagementDialog::managementButton(this, "btnEdit", QStringLiteral("Edit..."));
    btnDuplicate =
        presetManagementDialog::managementButton(this, "btnDuplicate", QStringLiteral("Duplicate"));
    btnDelete = presetManagementDialog::managementButton(this, "btnDelete", QStringLiteral("Delete"));
    btnImport = presetManagementDialog::managementButton(this, "btnImport", QStringLiteral("Import..."));
    btnExport = presetManagementDialog::managementButton(this, "btnExport", QStringLiteral("Export..."));
    editNotes = new QTextBrowser(this);
    editNotes->setObjectName(QStringLiteral("editNotes"));
    // The browser must not navigate by itself; clicked links go to the anchorClicked handler
    // below, which opens only schemes accepted by isOpenableLink.
    editNotes->setOpenLinks(false);
    editNotes->setFixedHeight(80);
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefault(true);
    CancelBtn = presetManagementDialog::managementButton(this, "CancelBtn", QStringLiteral("Close"));

    auto* side = new QVBoxLayout();
    for (QPushButton* b : {btnAdd, btnEdit, btnDuplicate, btnDelete, btnImport, btnExport})
        side->addWidget(b);
    side->addStretch(1);
    auto* top = new QHBoxLayout();
    top->addWidget(listBoxPresets, 1);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnSelect);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addWidget(editNotes);
    root->addLayout(buttons);

    // Both signals run the same update, because getSelectedPreset depends on the current item and
    // on its selection state, and either can change alone.
    connect(listBoxPresets, &QListWidget::itemSelectionChanged, this, [this] { listBoxPresetsClick(); });
    connect(listBoxPresets, &QListWidget::currentRowChanged, this, [this] { listBoxPresetsClick(); });
    connect(listBoxPresets, &QListWidget::itemDoubleClicked, this, [this] { btnEditClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDuplicate, &QPushButton::clicked, this, [this] { btnDuplicateClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    // The lambda captures nothing, since isOpenableLink is static and the desktop service opens
    // the URL outside the dialog.
    connect(editNotes, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (isOpenableLink(url)) QDesktopServices::openUrl(url);
    });
    // Select closes with mrOk; the caller then reads getSelectedPreset, which is still valid
    // because the widgets outlive setModalResult.
    connect(btnSelect, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    resize(460, 380);
}

// The scheme is lowercased first, so "HTTPS" is accepted, and schemes such as file are refused. An
// invalid URL is refused even when its scheme matches.
bool TDlgProjectPresetManagement::isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. They and every show after the first are ignored, so the list is filled and the window
// placed only once.
void TDlgProjectPresetManagement::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (event->spontaneous() || FShown) return;
    FShown = true;
    refreshPresetList();
    if (preselectedPreset) selectPresetInList(preselectedPreset);
    // This is called here as well because refreshPresetList returns early when
    // projectConfigurations is null; the explicit call still disables the preset buttons and
    // clears the notes.
    listBoxPresetsClick();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
}

// A ctrl-click can deselect the current row while other rows stay selected. In that case this
// returns null and the single-preset buttons are disabled.
TProjectPreset* TDlgProjectPresetManagement::getSelectedPreset() const {
    QListWidgetItem* item = listBoxPresets->currentItem();
    if (item == nullptr || !item->isSelected()) return nullptr;
    // The pointer stays usable only while the preset is still in projectConfigurations, which is
    // why every removal is followed by a refresh.
    return static_cast<TProjectPreset*>(item->data(Qt::UserRole).value<void*>());
}

std::vector<TProjectPreset*> TDlgProjectPresetManagement::getSelectedPresets() const {
    std::vector<TProjectPreset*> presets;
    for (int row = 0; row < listBoxPresets->count(); ++row)
        if (QListWidgetItem* item = listBoxPresets->item(row); item->isSelected())
            presets.push_back(static_cast<TProjectPreset*>(item->data(Qt::UserRole).value<void*>()));
    return presets;
}

// The configurations are sorted first so the list shows them in sorted order. The selection is
// remembered before the items are cleared, and the rebuild is done with signals blocked so
// listBoxPresetsClick never sees a half-built list. Afterwards the selection is restored and the
// controls are updated once.
void TDlgProjectPresetManagement::refreshPresetList() {
    if (projectConfigurations == nullptr) return;
    projectConfigurations->sort();
    // The remembered pointer is only compared by address in selectPresetInList and is never
    // dereferenced.
    TProjectPreset* remembered = getSelectedPreset();
    {
        const QSignalBlocker blocker(listBoxPresets);
        listBoxPresets->clear();
        for (const std::unique_ptr<TProjectPreset>& preset : projectConfigurations->getPresets()) {
            auto* item = new QListWidgetItem(QString::fromStdString(preset->title), listBoxPresets);
            // The item stores a raw pointer only; the unique_ptr in projectConfigurations keeps
            // ownership.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(preset.get())));
        }
    }
    if (remembered) selectPresetInList(remembered);
    listBoxPresetsClick();
}

// Searches rows by address. ClearAndSelect drops any other selected rows, and when nothing matches
// the selection is left as it was.
void TDlgProjectPresetManagement::selectPresetInList(TProjectPreset* preset) {
    for (int row = 0; row < listBoxPresets->count(); ++row)
        if (listBoxPresets->item(row)->data(Qt::UserRole).value<void*>() == preset) {
            listBoxPresets->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
}

// The edit, delete, duplicate and export buttons are enabled only when a current, selected preset
// exists.
void TDlgProjectPresetManagement::listBoxPresetsClick() {
    TProjectPreset* preset = getSelectedPreset();
    for (QPushButton* b : {btnEdit, btnDelete, btnDuplicate, btnExport})
        b->setEnabled(preset != nullptr);
    if (preset)
        editNotes->setPlainText(presetManagementDialog::notesAsHtml(preset->notes));
    else
        editNotes->clear();
}

void TDlgProjectPresetManagement::savePresets() {
    // A presets file that cannot be written is reported: the change then
    // lives only until the dialog closes.
    if (projectConfigurations == nullptr) return;
    const std::string error = projectConfigurations->savePresets();
    if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// A fresh editor starts from an empty preset. Only after OK is a new preset created from the
// edited copy and handed to projectConfigurations; the new preset is then saved, listed and
// selected.
void TDlgProjectPresetManagement::btnAddClick() {
    if (projectConfigurations == nullptr) return;
    TDlgProjectPresetEdit dialog(this);
    if (dialog.showModal() != mrOk) return;
    auto preset = std::make_unique<TProjectPreset>();
    preset->assign(dialog.getSelectedPreset());
    // The address is taken before the move, because the unique_ptr is empty afterwards and only
    // the address is needed for reselecting.
    TProjectPreset* added = preset.get();
    projectConfigurations->addPreset(std::move(preset));
    savePresets();
    refreshPresetList();
    selectPresetInList(added);
}

void TDlgProjectPresetManagement::btnEditClick() {
    TProjectPreset* preset = getSelectedPreset();
    if (preset == nullptr) return;
    TDlgProjectPresetEdit dialog(this);
    // The editor works on a copy, so Cancel leaves the stored preset untouched; the id is copied
    // explicitly after assign so the copy carries the same id.
    dialog.getSelectedPreset().assign(*preset);
    dialog.getSelectedPreset().id = preset->id;
    if (dialog.showModal() != mrOk) return;
    // The edits are assigned into the same object, so the pointers stored in the list items stay
    // valid until the refresh.
    preset->assign(dialog.getSelectedPreset());
    savePresets();
    refreshPresetList();
}

void TDlgProjectPresetManagement::btnDuplicateClick() {
    // The guard needs a current, selected row, but the duplication covers every selected row.
    if (projectConfigurations == nullptr || getSelectedPreset() == nullptr) return;
    TProjectPresetEditing::duplicatePresets(*projectConfigurations, getSelectedPresets());
    savePresets();
    refreshPresetList();
}

void TDlgProjectPresetManagement::btnDeleteClick() {
    if (projectConfigurations == nullptr || getSelectedPreset() == nullptr) return;
    if (showMessagePopup(getText("STRING_CONST.presetManagement.warning.deletePreset"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // The current row is read before deletion because the refresh rebuilds the list;
    // currentAfterDelete maps it and the new row count to a row to select, and a negative result
    // leaves nothing selected.
    const int former = listBoxPresets->currentRow();
    TProjectPresetEditing::deletePresets(*projectConfigurations, getSelectedPresets());
    savePresets();
    refreshPresetList();
    const int current = TProjectPresetEditing::currentAfterDelete(former, listBoxPresets->count());
    if (current >= 0) listBoxPresets->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
}

void TDlgProjectPresetManagement::btnImportClick() {
    QFileDialog dialog(this, QStringLiteral("Import Project Presets"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(presetManagementDialog::kPresetFilter);
    // Both file dialogs open in the application data folder.
    dialog.setDirectory(QString::fromStdString(getApplicationDataFolder().string()));
    // The dialog does nothing if it is cancelled or no file is chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    importFrom(dialog.selectedFiles().front().toStdString());
}

void TDlgProjectPresetManagement::importFrom(const std::string& fileName) {
    if (projectConfigurations == nullptr) return;
    const std::string error = projectConfigurations->importFromFile(fileName);
    // After an error is shown, the presets are still saved and the list refreshed, so whatever the
    // configurations now hold is written and displayed.
    if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    savePresets();
    refreshPresetList();
}

void TDlgProjectPresetManagement::btnExportClick() {
    if (getSelectedPreset() == nullptr) return;
    QFileDialog dialog(this, QStringLiteral("Export Project Presets"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The file dialog does not confirm overwrites because exportTo asks for confirmation itself,
    // after exportFileName has produced the final name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(presetManagementDialog::kPresetFilter);
    dialog.setDefaultSuffix(QStringLiteral("cfg"));
    dialog.setDirectory(QString::fromStdString(getApplicationDataFolder().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().front().toStdString());
}

void TDlgProjectPresetManagement::exportTo(const std::string& chosenName) {
    if (projectConfigurations == nullptr) return;
    const std::string fileName = TProjectPresetEditing::exportFileName(chosenName);
    // If confirmOverwrite returns false, nothing is written.
    if (!confirmOverwrite(fileName)) return;
    // Every selected preset goes into the one file, not just the current one.
    const std::string error = projectConfigurations->exportToFile(getSelectedPresets(), fileName);
    if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

} // namespace qv

/*
 * Dialog that stores the captured window positions as a named workspace layout in the window
 * layout manager. process gives up without a manager, otherwise copies positions, current name and
 * project into the dialog, calls FormShow to list the stored names and preselect the current one,
 * then runs it modally. Every edit of the name re-derives the three check boxes from what already
 * uses that name. OK trims the name, asks before overwriting another layout, keeps to the layout
 * limit, applies the name and assignments, and saves, putting the manager back from a copy when
 * saving fails.
 */
#include "mainwindow/ui/apDlgAddWindowLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"

namespace qv {

namespace addWindowLayoutDialog {

// Removes spaces and tabs at both ends; e.g. "  Work \t" gives "Work", and an all-blank text gives
// an empty string.
std::string trimmedBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Applies only to new names; an existing layout can still be replaced when the limit is reached.
constexpr size_t kMaxLayouts = 10;

} // namespace addWindowLayoutDialog

using namespace addWindowLayoutDialog;

TDlgAddWindowLayout::TDlgAddWindowLayout(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgAddWindowLayout"));
    setWindowTitle(QStringLiteral("Save Workspace As"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    comboBoxLayouts = new QComboBox(this);
    comboBoxLayouts->setObjectName(QStringLiteral("comboBoxLayouts"));
    // Editable without insertion: a typed name is not added to the list, and OK reads it from
    // currentText.
    comboBoxLayouts->setEditable(true);
    comboBoxLayouts->setInsertPolicy(QComboBox::NoInsert);
    comboBoxLayouts->setMinimumWidth(260);
    checkBoxAssignToCurrentProject = new QCheckBox(QStringLiteral("Use for the current project"), this);
    checkBoxAssignToCurrentProject->setObjectName(QStringLiteral("checkBoxAssignToCurrentProject"));
    checkBoxAssignToTileMapProjects = new QCheckBox(QStringLiteral("Use for tile-map projects"), this);
    checkBoxAssignToTileMapProjects->setObjectName(QStringLiteral("checkBoxAssignToTileMapProjects"));
    checkBoxAssignToFontProjects = new QCheckBox(QStringLiteral("Use for bitmap-font projects"), this);
    checkBoxAssignToFontProjects->setObjectName(QStringLiteral("checkBoxAssignToFontProjects"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* root = new QVBoxLayout(this);
    auto* name = new QFormLayout();
    name->addRow(QStringLiteral("Workspace name:"), comboBoxLayouts);
    root->addLayout(name);
    root->addWidget(checkBoxAssignToCurrentProject);
    root->addWidget(checkBoxAssignToTileMapProjects);
    root->addWidget(checkBoxAssignToFontProjects);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    // Each change of the name, typed or set by code, re-syncs the check boxes.
    connect(comboBoxLayouts, &QComboBox::editTextChanged, this, [this] { comboBoxLayoutsChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();
}

bool TDlgAddWindowLayout::process(const TAppWindowPositions& newWindowPositions,
                                  const std::string& currentLayout, TProject* currentProject,
                                  QWidget* owner) {
    // Without a manager no dialog is shown and the result is false.
    if (getWindowLayoutManager() == nullptr) return false;
    TDlgAddWindowLayout dialog(owner);
    dialog.FNewPositions = newWindowPositions;
    dialog.FCurrentLayout = currentLayout;
    dialog.FCurrentProject = currentProject;
    // FormShow is called by hand, after the fields above are set, so the list and boxes use them.
    dialog.FormShow();
    return dialog.showModal() == mrOk;
}

void TDlgAddWindowLayout::FormShow() {
    const TWindowLayoutManager& manager = *getWindowLayoutManager();
    comboBoxLayouts->clear();
    for (const TWindowLayout& layout : manager.getLayouts())
        comboBoxLayouts->addItem(QString::fromStdString(layout.name));
    // An exact match selects that entry; setEditText then puts the name in even when it is not
    // stored yet.
    const int index = comboBoxLayouts->findText(QString::fromStdString(FCurrentLayout), Qt::MatchExactly);
    if (index >= 0) comboBoxLayouts->setCurrentIndex(index);
    comboBoxLayouts->setEditText(QString::fromStdString(FCurrentLayout));
    // Without a project its box is disabled, and btnOKClick ignores its state.
    checkBoxAssignToCurrentProject->setEnabled(FCurrentProject != nullptr);
    // Called directly so the boxes match the name even when setting the text raised no change.
    comboBoxLayoutsChange();
}

// Each box is checked only when its owner already uses the typed name, untrimmed; typing another
// name unchecks them all.
void TDlgAddWindowLayout::comboBoxLayoutsChange() {
    const TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    const std::string text = comboBoxLayouts->currentText().toStdString();
    checkBoxAssignToCurrentProject->setChecked(FCurrentProject != nullptr &&
                                               FCurrentProject->getWindowLayoutName() == text);
    checkBoxAssignToTileMapProjects->setChecked(manager->getTileMapProjectLayoutName() == text);
    checkBoxAssignToFontProjects->setChecked(manager->getFontProjectLayoutName() == text);
}

void TDlgAddWindowLayout::btnOKClick() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    const std::string name = trimmedBlanks(comboBoxLayouts->currentText().toStdString());
    // Asks only when the name is not the current layout and already exists; answering No keeps the
    // dialog open.
    if (name != FCurrentLayout && manager->exists(name) &&
        showMessagePopup(getTextWithArguments("STRING_CONST.dlgAddWindowLayout.confirm.overwrite", {name}),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // A new name past the limit is refused with an error and the dialog stays open.
    if (!manager->exists(name) && manager->getLayouts().size() >= kMaxLayouts) {
        showMessagePopup(getText("STRING_CONST.dlgAddWindowLayout.error.tooManyEntries"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // What a failed write must leave as it was.
    TWindowLayoutManager before;
    // A full copy of the manager, so a failed save can restore names, selection and assignments.
    before.assign(*manager);
    const std::string projectLayoutBefore =
        FCurrentProject ? FCurrentProject->getWindowLayoutName() : std::string();
    // Captured before any change so the project is touched only after a save that succeeds.
    const bool assignToProject = FCurrentProject != nullptr && checkBoxAssignToCurrentProject->isChecked();
    manager->add(name, FNewPositions);
    manager->setSelectedLayoutName(name);
    // Unchecked boxes leave existing assignments as they are; they never clear them.
    if (checkBoxAssignToTileMapProjects->isChecked()) manager->setTileMapProjectLayoutName(name);
    if (checkBoxAssignToFontProjects->isChecked()) manager->setFontProjectLayoutName(name);
    // An empty string means success.
    const std::string error = manager->save(name);
    if (!error.empty()) {
        // The copy undoes add, selection and assignments, so nothing of the failed attempt stays
        // in memory.
        manager->assign(before);
        log(error, true);
        showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // The project is marked unsaved only when its layout name actually changes.
    if (assignToProject && projectLayoutBefore != name) {
        FCurrentProject->setWindowLayoutName(name);
        FCurrentProject->setUnsavedChanges(true);
    }
    setModalResult(mrOk);
}

} // namespace qv

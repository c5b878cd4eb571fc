/*
 * Builds the Manage Workspaces dialog, which edits a private copy of the window layout manager.
 * The user can reorder layouts by dragging, rename or delete them, and choose the layouts for the
 * current project, tile-map projects and bitmap-font projects. start copies the global manager and
 * the project's layout name into the dialog, and refreshLists fills the list and combo boxes from
 * the copy. Each edit changes the copy and rebuilds the widgets through refreshLists, which sets
 * FRefreshing so that the signals its own changes fire are ignored. Only btnOKClick copies the
 * result into the global manager and saves it, undoing the copy when saving fails.
 */
#include "mainwindow/ui/apDlgWindowLayoutSettings.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"

namespace qv {

TDlgWindowLayoutSettings::TDlgWindowLayoutSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FWindowLayoutManager(std::make_unique<TWindowLayoutManager>()) {
    setObjectName(QStringLiteral("DlgWindowLayoutSettings"));
    setWindowTitle(QStringLiteral("Manage Workspaces"));
    setModal(true);
    listBoxLayouts = new QListWidget(this);
    listBoxLayouts->setObjectName(QStringLiteral("listBoxLayouts"));
    // InternalMove lets rows be dragged within the list only. The model reports each move through
    // rowsMoved, connected below.
    listBoxLayouts->setDragDropMode(QAbstractItemView::InternalMove);
    listBoxLayouts->setDefaultDropAction(Qt::MoveAction);
    listBoxLayouts->setMinimumHeight(160);
    editName = new QLineEdit(this);
    editName->setObjectName(QStringLiteral("editName"));
    btnRename = new QPushButton(QStringLiteral("Rename"), this);
    btnRename->setObjectName(QStringLiteral("btnRename"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    labelCurrentProject = new QLabel(QStringLiteral("Current project:"), this);
    labelCurrentProject->setObjectName(QStringLiteral("labelCurrentProject"));
    comboBoxLayoutOfCurrentProject = new QComboBox(this);
    comboBoxLayoutOfCurrentProject->setObjectName(QStringLiteral("comboBoxLayoutOfCurrentProject"));
    comboBoxLayoutForTileMapProjects = new QComboBox(this);
    comboBoxLayoutForTileMapProjects->setObjectName(QStringLiteral("comboBoxLayoutForTileMapProjects"));
    comboBoxLayoutForFontProjects = new QComboBox(this);
    comboBoxLayoutForFontProjects->setObjectName(QStringLiteral("comboBoxLayoutForFontProjects"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Workspaces (drag to reorder):"), this));
    root->addWidget(listBoxLayouts, 1);
    auto* edit = new QHBoxLayout();
    edit->addWidget(editName, 1);
    edit->addWidget(btnRename);
    edit->addWidget(btnDelete);
    root->addLayout(edit);
    auto* assigned = new QFormLayout();
    assigned->addRow(labelCurrentProject, comboBoxLayoutOfCurrentProject);
    assigned->addRow(QStringLiteral("Tile-map projects:"), comboBoxLayoutForTileMapProjects);
    assigned->addRow(QStringLiteral("Bitmap-font projects:"), comboBoxLayoutForFontProjects);
    root->addLayout(assigned);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(listBoxLayouts, &QListWidget::currentRowChanged, this, [this] {
        // While refreshLists rebuilds the list, row changes are not treated as user clicks.
        // refreshLists calls listBoxLayoutsClick itself at the end.
        if (!FRefreshing) listBoxLayoutsClick();
    });
    connect(listBoxLayouts->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // row is the place before which the entry went, counted before the move.
                layoutMoved(start, row > start ? row - 1 : row);
            });
    connect(editName, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnRename->setEnabled(text.toStdString() != selectedName()); });
    connect(btnRename, &QPushButton::clicked, this, [this] { btnRenameClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Each box maps its index to a name. Index 0 is the blank entry and becomes an empty string,
    // meaning no assignment.
    const auto onCombo = [this](QComboBox* box, auto assign) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, assign](int index) {
            if (FRefreshing) return;
            assign(index <= 0 ? std::string() : box->itemText(index).toStdString());
        });
    };
    // The project's choice is held in FProjectWindowLayout and reaches the project only in
    // btnOKClick.
    onCombo(comboBoxLayoutOfCurrentProject, [this](const std::string& name) { FProjectWindowLayout = name; });
    onCombo(comboBoxLayoutForTileMapProjects,
            [this](const std::string& name) { FWindowLayoutManager->setTileMapProjectLayoutName(name); });
    onCombo(comboBoxLayoutForFontProjects,
            [this](const std::string& name) { FWindowLayoutManager->setFontProjectLayoutName(name); });
    TBaseForm::FormCreate();
}

TDlgWindowLayoutSettings::~TDlgWindowLayoutSettings() = default;

bool TDlgWindowLayoutSettings::start(TProject* project, QWidget* owner) {
    TWindowLayoutManager* global = getWindowLayoutManager();
    // Without a global manager nothing is shown and false is returned.
    if (global == nullptr) return false;
    TDlgWindowLayoutSettings dialog(owner);
    dialog.FProject = project;
    dialog.FWindowLayoutManager->assign(*global);
    dialog.FProjectWindowLayout = project ? project->getWindowLayoutName() : std::string();
    dialog.refreshLists();
    // true only when OK saved successfully, because btnOKClick sets mrOk only then.
    return dialog.showModal() == mrOk;
}

std::string TDlgWindowLayoutSettings::selectedName() const {
    const QListWidgetItem* item = listBoxLayouts->currentItem();
    // An empty string when no row is current.
    return item ? item->text().toStdString() : std::string();
}

void TDlgWindowLayoutSettings::fillComboBox(QComboBox* box, const std::string& assigned) {
    box->clear();
    // The blank first entry at index 0 stands for "no assignment".
    box->addItem(QString());
    for (const TWindowLayout& layout : FWindowLayoutManager->getLayouts())
        box->addItem(QString::fromStdString(layout.name));
    // An assignment naming no layout becomes the default layout.
    int index = assigned.empty() ? 0 : box->findText(QString::fromStdString(assigned), Qt::MatchExactly);
    if (index < 0)
        index = box->findText(QString::fromStdString(TWindowLayoutManager::getDefaultLayoutName()),
                              Qt::MatchExactly);
    box->setCurrentIndex(std::max(0, index));
}

void TDlgWindowLayoutSettings::refreshLists() {
    // Kept true while the widgets are cleared and refilled, so neither the list handler nor the
    // combo handlers write back half-built state.
    FRefreshing = true;
    listBoxLayouts->clear();
    int selected = -1;
    const std::string selectedLayout = FWindowLayoutManager->getSelectedLayoutName();
    for (const TWindowLayout& layout : FWindowLayoutManager->getLayouts()) {
        // count() before addItem is the row this layout is about to take.
        if (layout.name == selectedLayout) selected = listBoxLayouts->count();
        listBoxLayouts->addItem(QString::fromStdString(layout.name));
    }
    // A row requested by rename or move takes precedence over the manager's selected layout. It is
    // reset so it applies to this refresh only.
    if (FRowToSelect >= 0 && FRowToSelect < listBoxLayouts->count()) selected = FRowToSelect;
    FRowToSelect = -1;
    // A selected value of -1 leaves no row current.
    listBoxLayouts->setCurrentRow(selected);
    fillComboBox(comboBoxLayoutOfCurrentProject, FProjectWindowLayout);
    fillComboBox(comboBoxLayoutForTileMapProjects, FWindowLayoutManager->getTileMapProjectLayoutName());
    fillComboBox(comboBoxLayoutForFontProjects, FWindowLayoutManager->getFontProjectLayoutName());
    FRefreshing = false;
    // The boxes' choices stand as shown (a missing assignment became the default).
    const auto chosen = [](QComboBox* box) {
        return box->currentIndex() <= 0 ? std::string() : box->currentText().toStdString();
    };
    // Writing the shown choices back turns fallbacks into real assignments. For example, after a
    // delete, a box that named the removed layout now shows the default, and the copy stores the
    // default's name. The project's choice is only written back when there is a project.
    if (FProject) FProjectWindowLayout = chosen(comboBoxLayoutOfCurrentProject);
    FWindowLayoutManager->setTileMapProjectLayoutName(chosen(comboBoxLayoutForTileMapProjects));
    FWindowLayoutManager->setFontProjectLayoutName(chosen(comboBoxLayoutForFontProjects));
    labelCurrentProject->setEnabled(FProject != nullptr);
    comboBoxLayoutOfCurrentProject->setEnabled(FProject != nullptr);
    // Called directly because the row change during the refresh was ignored.
    listBoxLayoutsClick();
}

void TDlgWindowLayoutSettings::listBoxLayoutsClick() {
    const std::string name = selectedName();
    const bool any = listBoxLayouts->currentItem() != nullptr;
    btnDelete->setEnabled(any);
    {
        // The blocker keeps setText from firing textChanged, so showing a name does not count as
        // an edit.
        const QSignalBlocker blocker(editName);
        editName->setText(QString::fromStdString(name));
    }
    // The rename button is reset here because the blocked setText fired no textChanged. Typing a
    // different name enables it again.
    btnRename->setEnabled(false);
    // The default layout keeps its name.
    editName->setEnabled(any && name != TWindowLayoutManager::getDefaultLayoutName());
}

void TDlgWindowLayoutSettings::btnRenameClick() {
    const std::string oldName = selectedName();
    const std::string newName = editName->text().toStdString();
    // Does nothing when no row is selected or the name is unchanged.
    if (oldName.empty() || newName == oldName) return;
    // A name already in use is refused with an error, and nothing changes.
    if (FWindowLayoutManager->exists(newName)) {
        showMessagePopup(getText("STRING_CONST.dlgWindowLayoutSettings.error.rename.alreadyExists"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    const int row = listBoxLayouts->currentRow();
    FWindowLayoutManager->update(oldName, newName);
    // The project's assignment follows the renamed layout.
    if (FProjectWindowLayout == oldName) FProjectWindowLayout = newName;
    // The renamed entry stays the one chosen in the list.
    FRowToSelect = row;
    refreshLists();
}

void TDlgWindowLayoutSettings::btnDeleteClick() {
    const std::string name = selectedName();
    // Nothing to delete when no row is current.
    if (listBoxLayouts->currentItem() == nullptr) return;
    if (name == TWindowLayoutManager::getDefaultLayoutName()) {
        showMessagePopup(getText("STRING_CONST.dlgWindowLayoutSettings.error.delete.default"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // After the removal, refreshLists moves any box that named this layout to the default layout.
    FWindowLayoutManager->remove(name);
    refreshLists();
}

void TDlgWindowLayoutSettings::layoutMoved(int from, int to) {
    // Nothing further happens when the manager refuses the move.
    if (!FWindowLayoutManager->move(from, to)) return;
    FRowToSelect = to;
    // Rebuilt after the list has finished its own move.
    QMetaObject::invokeMethod(
        this, [this] { refreshLists(); }, Qt::QueuedConnection);
}

void TDlgWindowLayoutSettings::btnOKClick() {
    TWindowLayoutManager* global = getWindowLayoutManager();
    if (global == nullptr) return;
    // A snapshot of the global manager, so a failed save can restore it.
    TWindowLayoutManager before;
    before.assign(*global);
    global->assign(*FWindowLayoutManager);
    // saveAll returns an error text, which is empty on success.
    const std::string error = global->saveAll();
    if (!error.empty()) {
        // Not stored: the workspaces stay as they were and the dialog stays open.
        global->assign(before);
        log(error, true);
        showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    if (FProject) {
        FProject->setWindowLayoutName(FProjectWindowLayout);
        // The project is marked as changed whenever OK saves, even when its layout name stays the
        // same.
        FProject->setUnsavedChanges(true);
    }
    setModalResult(mrOk);
}

} // namespace qv

/*
 * Edits the list of projects connected to a host tile-map project. On show, the engine's connected
 * projects are reloaded and copied into two TConnectedMapProjects objects: one kept as first
 * loaded, one that is edited. Adding from the combo box, adding a new project, removing and
 * reordering by drag change only the edited copy. Each of these ends with fillLists, which
 * rebuilds the list and the combo box from that copy. OK hands the edited copy to the engine only
 * when every project in the old and edited lists is open. FFilling marks a rebuild, so the drag
 * handler ignores model changes it makes.
 */
#include "tilemap/ui/tmDlgTileMapConnectedProjects.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgCreateNewConnectedTileMapProject.h"

namespace qv {

namespace {

// The open project an entry names: by uid, else by its file name.
TProject* openProjectOf(TProjectManager* manager, const TConnectedMapProjectEntry& entry) {
    // A null manager finds nothing.
    if (manager == nullptr) return nullptr;
    // The uid is tried first. The file name is only a fallback when it is not empty, so an entry
    // without a file name never matches a project by name.
    if (TProject* project = manager->findByUid(entry.projectId)) return project;
    return entry.projectFilename.empty() ? nullptr : manager->findByFilename(entry.projectFilename);
}

} // namespace

// Both lists exist from construction, so fillLists and candidates can dereference them before the
// first show fills them.
TDlgTileMapConnectedProjects::TDlgTileMapConnectedProjects(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FInitialConnectedMapProjectSettings(std::make_unique<TConnectedMapProjects>()),
      FConnectedMapProjectSettings(std::make_unique<TConnectedMapProjects>()) {
    setObjectName(QStringLiteral("DlgTileMapConnectedProjects"));
    setWindowTitle(QStringLiteral("Connected Tile Map Projects"));
    setModal(true);

    auto* panelConnectedProjects = new QFrame(this);
    panelConnectedProjects->setObjectName(QStringLiteral("panelConnectedProjects"));
    auto* label1 = new QLabel(
        QStringLiteral("Connected projects share their settings and their tile set. Only projects with the "
                       "same tile size and transparency can be connected."),
        panelConnectedProjects);
    label1->setObjectName(QStringLiteral("label1"));
    label1->setWordWrap(true);
    ListBoxConnectedProjects = new QListWidget(panelConnectedProjects);
    ListBoxConnectedProjects->setObjectName(QStringLiteral("ListBoxConnectedProjects"));
    // Qt moves the row itself during an internal move; the rowsMoved handler below repeats the
    // same move in the settings list.
    ListBoxConnectedProjects->setDragDropMode(QAbstractItemView::InternalMove);
    ListBoxConnectedProjects->setDefaultDropAction(Qt::MoveAction);
    btnDeleteProject = new QPushButton(QStringLiteral("Remove"), panelConnectedProjects);
    btnDeleteProject->setObjectName(QStringLiteral("btnDeleteProject"));
    btnDeleteProject->setEnabled(false);
    ComboBoxProjectsToAdd = new QComboBox(panelConnectedProjects);
    ComboBoxProjectsToAdd->setObjectName(QStringLiteral("ComboBoxProjectsToAdd"));
    BtnAddProject = new QPushButton(QStringLiteral("Add"), panelConnectedProjects);
    BtnAddProject->setObjectName(QStringLiteral("BtnAddProject"));
    btnAddNewProject = new QPushButton(QStringLiteral("Add New Project..."), panelConnectedProjects);
    btnAddNewProject->setObjectName(QStringLiteral("btnAddNewProject"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* listRow = new QHBoxLayout();
    listRow->addWidget(ListBoxConnectedProjects, 1);
    auto* listButtons = new QVBoxLayout();
    listButtons->addWidget(btnDeleteProject);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    auto* addRow = new QHBoxLayout();
    addRow->addWidget(ComboBoxProjectsToAdd, 1);
    addRow->addWidget(BtnAddProject);
    addRow->addWidget(btnAddNewProject);
    auto* panel = new QVBoxLayout(panelConnectedProjects);
    panel->addWidget(label1);
    panel->addLayout(listRow, 1);
    panel->addLayout(addRow);
    auto* Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(panelConnectedProjects, 1);
    root->addWidget(Bevel1);
    root->addLayout(buttons);

    connect(ListBoxConnectedProjects, &QListWidget::itemSelectionChanged, this,
            [this] { btnDeleteProject->setEnabled(!ListBoxConnectedProjects->selectedItems().isEmpty()); });
    // A drop inside the list moves the entry: below the last line is the end.
    connect(ListBoxConnectedProjects->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // While FFilling is set, the change comes from fillLists rather than a drag, and
                // the settings list is left as is.
                if (FFilling) return;
                // Qt gives the destination row as counted before the moved row is removed, so a
                // downward move is one too high. In a list of three, dragging row 0 below the last
                // gives row 3 and to = 2. Dragging row 2 to the top gives row 0 and to = 0.
                const int32_t to = row > start ? row - 1 : row;
                // moveEntry rebuilds the widget from the settings, so the shown order always
                // matches the edited copy.
                moveEntry(start, to);
            });
    connect(BtnAddProject, &QPushButton::clicked, this, [this] { BtnAddProjectClick(); });
    connect(btnAddNewProject, &QPushButton::clicked, this, [this] { btnAddNewProjectClick(); });
    connect(btnDeleteProject, &QPushButton::clicked, this, [this] { btnDeleteProjectClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    resize(520, 340);
}

TDlgTileMapConnectedProjects::~TDlgTileMapConnectedProjects() = default;

TProjectManager* TDlgTileMapConnectedProjects::manager() const {
    // A set projectManager wins; otherwise the program's own manager is used.
    return projectManager != nullptr ? projectManager : getProjectManager();
}

void TDlgTileMapConnectedProjects::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgTileMapConnectedProjects::FormShow() {
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    // The engine's list is reloaded before copying, so both copies start from what the engine
    // holds now.
    engine->loadConnectedProjects();
    FInitialConnectedMapProjectSettings->setHostProject(project);
    FConnectedMapProjectSettings->setHostProject(project);
    // Both copies come from the same source. Later edits touch only FConnectedMapProjectSettings.
    FInitialConnectedMapProjectSettings->apply(engine->getConnectedMapProjects());
    FConnectedMapProjectSettings->apply(engine->getConnectedMapProjects());
    fillLists();
}

std::vector<TProject*> TDlgTileMapConnectedProjects::candidates() const {
    std::vector<TProject*> result;
    TProjectManager* projects = manager();
    const TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (projects == nullptr || engine == nullptr) return result;
    for (int32_t i = 0; i < projects->getCount(); ++i) {
        // The host and projects already in the edited list (matched by uid or file name) are
        // skipped. Projects without tile mapping or an engine, and those whose tile width, tile
        // height or alpha setting differs from the host, are skipped too.
        TProject* other = projects->getProject(i);
        if (other == project || FConnectedMapProjectSettings->indexOf(other->getUid(), other->getFileName()) >= 0)
            continue;
        const TTileMapEngine* otherEngine = other->getTileMapEngine();
        if (!other->isTileMappingEnabled() || otherEngine == nullptr) continue;
        if (otherEngine->getTileWidth() != engine->getTileWidth() ||
            otherEngine->getTileHeight() != engine->getTileHeight() ||
            other->isAlphaEnabled() != project->isAlphaEnabled())
            continue;
        // A project whose own connected list has two or more entries is left out; with zero or one
        // entry it can be offered.
        if (otherEngine->getConnectedMapProjects().getCount() >= 2) continue;
        result.push_back(other);
    }
    return result;
}

void TDlgTileMapConnectedProjects::fillLists() {
    FFilling = true;
    ListBoxConnectedProjects->clear();
    const QFontMetrics metrics(ListBoxConnectedProjects->font());
    // Entries are elided to the viewport width less 32 pixels, but never below 80 pixels. For
    // example, a 60-pixel viewport still gives 80.
    const int width = std::max(80, ListBoxConnectedProjects->viewport()->width() - 32);
    for (const auto& entry : FConnectedMapProjectSettings->projects()) {
        QString text = metrics.elidedText(QString::fromStdString(entry->projectFilename), Qt::ElideMiddle, width);
        TProjectManager* projects = manager();
        // Only the uid is checked here, unlike openProjectOf. An entry that is open but matches
        // only by file name still gets the not-loaded mark.
        if (projects == nullptr || projects->findByUid(entry->projectId) == nullptr)
            text += QStringLiteral(" (") + QString::fromStdString(getText("STRING_CONST.tileMapping.projectNotLoaded")) +
                    QStringLiteral(")");
        ListBoxConnectedProjects->addItem(text);
    }
    // The rebuilt list has no selection, so Remove stays disabled until the user selects again.
    btnDeleteProject->setEnabled(false);
    ComboBoxProjectsToAdd->clear();
    const QFontMetrics comboMetrics(ComboBoxProjectsToAdd->font());
    // The item text is elided and cannot identify the project, so the uid is stored as item data
    // for BtnAddProjectClick to look up.
    for (TProject* candidate : candidates())
        ComboBoxProjectsToAdd->addItem(comboMetrics.elidedText(QString::fromStdString(candidate->getFileName()),
                                                               Qt::ElideMiddle, ComboBoxProjectsToAdd->width()),
                                       QString::fromStdString(candidate->getUid()));
    // An empty combo box disables both itself and Add.
    const bool any = ComboBoxProjectsToAdd->count() > 0;
    ComboBoxProjectsToAdd->setEnabled(any);
    BtnAddProject->setEnabled(any);
    FFilling = false;
}

void TDlgTileMapConnectedProjects::moveEntry(int32_t fromIndex, int32_t toIndex) {
    // A move to the same index changes nothing and skips the rebuild.
    if (fromIndex == toIndex) return;
    FConnectedMapProjectSettings->move(fromIndex, toIndex);
    fillLists();
}

void TDlgTileMapConnectedProjects::BtnAddProjectClick() {
    TProjectManager* projects = manager();
    // Nothing happens when there is no manager or no combo entry is current.
    if (projects == nullptr || ComboBoxProjectsToAdd->currentIndex() < 0) return;
    TProject* chosen = projects->findByUid(ComboBoxProjectsToAdd->currentData().toString().toStdString());
    // A uid that is no longer found, for example because the project was closed after the last
    // fill, makes the click do nothing.
    if (chosen == nullptr || chosen->getTileMapEngine() == nullptr) return;
    // Joining replaces its tiles by the group's: its own go.
    if (chosen->getTileMapEngine()->getTileLibrary().getTileCount() > 1 &&
        showMessagePopup(getText("STRING_CONST.tileMapping.confirm.addConnectedProjectThatHasTiles"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // Only the edited copy changes; the engine sees the addition on OK.
    FConnectedMapProjectSettings->add(chosen->getUid(), chosen->getFileName());
    fillLists();
}

void TDlgTileMapConnectedProjects::btnAddNewProjectClick() {
    TDlgCreateNewConnectedTileMapProject dialog(nullptr);
    dialog.baseProject = project;
    // The field is passed as is, not manager(); a null here leaves the choice of manager to the
    // create dialog.
    dialog.projectManager = projectManager;
    // A cancel, or OK without a created project, leaves the list unchanged.
    if (dialog.showModal() != mrOk || dialog.newProject == nullptr) return;
    FConnectedMapProjectSettings->add(dialog.newProject->getUid(), dialog.newProject->getFileName());
    fillLists();
}

void TDlgTileMapConnectedProjects::btnDeleteProjectClick() {
    const QList<QListWidgetItem*> selected = ListBoxConnectedProjects->selectedItems();
    // Only the first selected item counts.
    const int row = selected.isEmpty() ? -1 : ListBoxConnectedProjects->row(selected.front());
    // The widget rows line up with the settings entries by index because fillLists adds one item
    // per entry in order. A row outside the settings list does nothing.
    if (row < 0 || row >= FConnectedMapProjectSettings->getCount()) return;
    // The host project cannot be removed; it is matched by uid only.
    if (project != nullptr && FConnectedMapProjectSettings->getEntry(row).projectId == project->getUid()) {
        showMessagePopup(getText("STRING_CONST.tileMapping.error.cantRemoveCurrentProjectFromConnectedOnes"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    FConnectedMapProjectSettings->remove(row);
    fillLists();
}

void TDlgTileMapConnectedProjects::OkBtnClick() {
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) {
        setModalResult(mrCancel);
        return;
    }
    engine->removeOrphanConnectedProjects();
    // Every project of the old and of the edited list must be open: joining
    // and leaving change their libraries and pixels.
    bool loaded = engine->isAllConnectedProjectsLoaded(false);
    // Unlike the not-loaded mark in fillLists, this check also finds projects that are open only
    // by file name.
    for (const auto& entry : FConnectedMapProjectSettings->projects())
        if (openProjectOf(manager(), *entry) == nullptr) loaded = false;
    if (!loaded) {
        showMessagePopup(getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    // This is the only place the engine receives the edited list. Cancel leaves the engine with
    // the list FormShow reloaded.
    engine->setConnectedProjects(*FConnectedMapProjectSettings, true);
    project->setUnsavedChanges(true);
    setModalResult(mrOk);
}

void TDlgTileMapConnectedProjects::keyPressEvent(QKeyEvent* event) {
    // A key that clickOnEnter handles as a click on OkBtn is not passed on to the base class.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

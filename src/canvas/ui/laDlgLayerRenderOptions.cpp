/*
 * Edits a layer's effect stack in a modal dialog, applying each change to the layer at once and
 * redrawing all views. The list shows the stack's renderers in stack order; each item holds its
 * renderer's pointer and a check box for enabled. The combo picks a kind to add, and the group box
 * shows a settings pane for the selected renderer. initialize snapshots the layer's settings
 * before any edit, and done either restores that snapshot or records one undoable settings change.
 * Signal blockers keep the list's handlers quiet while the code itself changes the list.
 */
#include "canvas/ui/laDlgLayerRenderOptions.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/laFrameEffectRendererOptions.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/project/prProject.h"

namespace qv {

namespace {

// The kinds of the add list, in its order.
const char* const cEffectIdentifiers[] = {
    TStrokeEffectRenderer::kTypeIdentifier, TExternalProjectEffectRenderer::kTypeIdentifier,
    TIndexAddEffectRenderer::kTypeIdentifier, TDropShadowEffectRenderer::kTypeIdentifier};
// Captions of the add list, parallel to cEffectIdentifiers. The combo is filled from this array
// and btnAddClick uses the combo index into the other, so both arrays must keep the same order and
// length.
const char* const cEffectCaptionKeys[] = {
    "STRING_CONST.layers.effectRenderer.caption.strokeEffectRenderer",
    "STRING_CONST.layers.effectRenderer.caption.externalProjectEffectRenderer",
    "STRING_CONST.layers.effectRenderer.caption.indexAddEffectRenderer",
    "STRING_CONST.layers.effectRenderer.caption.dropShadowEffectRenderer"};

// Reads back the renderer pointer that rebuildList stored as a quintptr under Qt::UserRole; a null
// item gives null. The pointer is valid only while the stack still owns that renderer.
TLayerEffectRenderer* itemRenderer(const QListWidgetItem* item) {
    return item ? reinterpret_cast<TLayerEffectRenderer*>(item->data(Qt::UserRole).value<quintptr>())
                : nullptr;
}

} // namespace

// --- The list ---

TEffectCheckListBox::TEffectCheckListBox(QWidget* parent) : QListWidget(parent) {
    // One current row at a time, so there is one settings pane and one remove target.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // A copy action: the view never takes the dragged item out by itself.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

void TEffectCheckListBox::mousePressEvent(QMouseEvent* event) {
    // The press point is handed out before the base class starts any drag, so the dialog can later
    // find the dragged row from it.
    if (onMouseDown) onMouseDown(event->position().toPoint());
    QListWidget::mousePressEvent(event);
}

void TEffectCheckListBox::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags from this list itself are accepted, so the list can only reorder.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TEffectCheckListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The base dropEvent is not called, so Qt inserts or removes nothing. The reorder is left to
// onDragDrop, which moves the renderer in the stack and then the item.
void TEffectCheckListBox::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onDragDrop) onDragDrop(event->position().toPoint());
}

// --- The editor ---

TDlgLayerRenderOptions::TDlgLayerRenderOptions(QWidget* owner) : TBaseForm(owner) {
    setWindowTitle(QStringLiteral("Layer effects"));
    panelOverall = new QFrame(this);
    panelOverall->setObjectName(QStringLiteral("panelOverall"));
    checkListBoxEffects = new TEffectCheckListBox(panelOverall);
    checkListBoxEffects->setObjectName(QStringLiteral("checkListBoxEffects"));
    groupBoxEffectSettings = new QGroupBox(QStringLiteral("Settings"), panelOverall);
    groupBoxEffectSettings->setObjectName(QStringLiteral("groupBoxEffectSettings"));
    settingsScrollbox = new QScrollArea(groupBoxEffectSettings);
    settingsScrollbox->setObjectName(QStringLiteral("settingsScrollbox"));
    settingsScrollbox->setWidgetResizable(true);
    settingsScrollbox->setFrameShape(QFrame::NoFrame);
    // Panes narrow down to the box; only their height scrolls.
    settingsScrollbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds the placeholder label and, inserted above it at index 0, the settings pane of the
    // selected renderer.
    FSettingsHost = new QWidget;
    FSettingsHost->setObjectName(QStringLiteral("settingsHost"));
    auto* hostLayout = new QVBoxLayout(FSettingsHost);
    labelNoEffectsYet = new QLabel(
        QStringLiteral("This layer has no effects yet.\nChoose one below and click Add."), FSettingsHost);
    labelNoEffectsYet->setObjectName(QStringLiteral("labelNoEffectsYet"));
    labelNoEffectsYet->setAlignment(Qt::AlignCenter);
    hostLayout->addWidget(labelNoEffectsYet, 1);
    settingsScrollbox->setWidget(FSettingsHost);
    auto* groupLayout = new QVBoxLayout(groupBoxEffectSettings);
    groupLayout->addWidget(settingsScrollbox);

    ComboBoxEffects = new QComboBox(panelOverall);
    ComboBoxEffects->setObjectName(QStringLiteral("ComboBoxEffects"));
    // Combo row i stands for cEffectIdentifiers[i], since the captions are added in that array's
    // order.
    for (const char* key : cEffectCaptionKeys)
        ComboBoxEffects->addItem(QString::fromStdString(getText(key)));
    ComboBoxEffects->setCurrentIndex(0);
    ComboBoxEffects->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxEffects->setMinimumContentsLength(10);
    btnAdd = new QPushButton(QStringLiteral("Add"), panelOverall);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), panelOverall);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    Bevel1 = new QFrame(panelOverall);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    OKBtn = new QPushButton(QStringLiteral("OK"), panelOverall);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), panelOverall);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(btnAdd);
    addRow->addWidget(btnRemove);
    auto* left = new QVBoxLayout;
    left->addWidget(checkListBoxEffects, 1);
    left->addWidget(ComboBoxEffects);
    left->addLayout(addRow);
    // The settings side is wide enough for the widest pane.
    groupBoxEffectSettings->setMinimumWidth(340);
    auto* top = new QHBoxLayout;
    // The left side and the settings side share the width 2 to 3.
    top->addLayout(left, 2);
    top->addWidget(groupBoxEffectSettings, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BtnCancel);
    auto* overall = new QVBoxLayout(panelOverall);
    overall->addLayout(top, 1);
    overall->addWidget(Bevel1);
    overall->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelOverall);
    resize(595, 469);
    setMinimumSize(200, 100);

    // Remembered for checkListBoxEffectsDragDrop, which finds the dragged row at this point.
    checkListBoxEffects->onMouseDown = [this](QPoint at) { FDragStartPoint = at; };
    checkListBoxEffects->onDragDrop = [this](QPoint at) { checkListBoxEffectsDragDrop(at); };
    // itemChanged fires for the code's own item changes too, which is why rebuildList and the
    // other list edits block the list's signals.
    connect(checkListBoxEffects, &QListWidget::itemChanged, this,
            [this] { checkListBoxEffectsClickCheck(); });
    connect(checkListBoxEffects, &QListWidget::currentRowChanged, this, [this](int row) { selectItem(row); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

TDlgLayerRenderOptions::~TDlgLayerRenderOptions() {
    // The pane goes before the list and the renderers it edits.
    FCurrentSettingsFrame.reset();
}

// Runs the dialog modally; returns true only when it ends with the OK result.
bool TDlgLayerRenderOptions::execute(TProject& project, TProjectLayer& layer) {
    TDlgLayerRenderOptions dialog;
    dialog.initialize(&project, &layer);
    return dialog.showModal() == mrOk;
}

// Drops any pane and snapshot first. A missing layer or effect stack leaves FEditing false, so
// done neither commits nor reverts. The snapshot takes the layer's settings before any edit, and
// FEditing turns true last.
void TDlgLayerRenderOptions::initialize(TProject* project, TProjectLayer* layerEntry) {
    FProject = project;
    FLayerEntry = layerEntry;
    freeSettingsFrame();
    layerCopyFromStartup.reset();
    FEditing = false;
    if (!FLayerEntry || !FLayerEntry->getEffectStack()) return;
    layerCopyFromStartup = std::make_unique<TProjectLayer>(nullptr, FLayerEntry->getLayerType());
    checkListBoxEffects->setSelectionMode(QAbstractItemView::SingleSelection);
    rebuildList();
    layerCopyFromStartup->assignSettings(*FLayerEntry, true);
    FEditing = true;
}

// The saved position is restored on every show and saved again in done.
void TDlgLayerRenderOptions::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    loadPosition();
}

void TDlgLayerRenderOptions::redrawViews() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

// Clearing FSelectedRenderer as well makes the next selectItem build a new pane, even for the same
// renderer.
void TDlgLayerRenderOptions::freeSettingsFrame() {
    FCurrentSettingsFrame.reset();
    FSelectedRenderer = nullptr;
}

void TDlgLayerRenderOptions::rebuildList() {
    TLayerEffectStack* stack = FLayerEntry ? FLayerEntry->getEffectStack() : nullptr;
    if (!stack) return;
    // The current renderer is only compared by pointer, never dereferenced, so it may already be
    // gone from the stack. Example: with rows A, B, C and B current, reselect is 1 after the
    // rebuild; if B is gone, row 0 is selected.
    const TLayerEffectRenderer* remembered = itemRenderer(checkListBoxEffects->currentItem());
    int32_t reselect = 0;
    {
        // Blocked so that clearing and refilling fire neither itemChanged nor currentRowChanged
        // for the half-built list.
        const QSignalBlocker blocker(checkListBoxEffects);
        checkListBoxEffects->clear();
        const auto& renderers = stack->getEffectRenderers();
        for (size_t i = 0; i < renderers.size(); ++i) {
            TLayerEffectRenderer* renderer = renderers[i].get();
            auto* item = new QListWidgetItem(QString::fromStdString(renderer->getCaption()));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                           Qt::ItemIsDragEnabled);
            item->setData(Qt::UserRole, QVariant::fromValue(quintptr(renderer)));
            item->setCheckState(renderer->isEnabled() ? Qt::Checked : Qt::Unchecked);
            checkListBoxEffects->addItem(item);
            if (renderer == remembered) reselect = int32_t(i);
        }
    }
    const int32_t count = checkListBoxEffects->count();
    labelNoEffectsYet->setVisible(count == 0);
    // At kMaxEffects renderers Add is disabled; btnAddClick also checks the limit itself.
    btnAdd->setEnabled(count < kMaxEffects);
    // An empty list selects -1, which frees the pane.
    selectItem(count > 0 ? reselect : -1);
}

void TDlgLayerRenderOptions::selectItem(int32_t index) {
    // Any index outside the list only frees the pane.
    if (index < 0 || index >= checkListBoxEffects->count()) {
        freeSettingsFrame();
        return;
    }
    TLayerEffectRenderer* renderer = itemRenderer(checkListBoxEffects->item(index));
    {
        const QSignalBlocker blocker(checkListBoxEffects);
        // Blocked so that setCurrentRow does not call selectItem again through currentRowChanged.
        checkListBoxEffects->setCurrentRow(index);
    }
    // Reselecting the renderer whose pane is shown keeps that pane instead of rebuilding it.
    if (renderer == FSelectedRenderer && FCurrentSettingsFrame) return;
    freeSettingsFrame();
    if (!renderer) return;
    // createSettingsFrame may give no pane. FSelectedRenderer is still set then, but the check
    // above also needs a pane, so a later selection tries again.
    FCurrentSettingsFrame = createSettingsFrame(*renderer, FSettingsHost);
    FSelectedRenderer = renderer;
    if (FCurrentSettingsFrame) {
        FCurrentSettingsFrame->initialize(renderer);
        // Index 0 puts the pane above the placeholder label in the host layout.
        static_cast<QVBoxLayout*>(FSettingsHost->layout())->insertWidget(0, FCurrentSettingsFrame.get());
        FCurrentSettingsFrame->show();
    }
}

void TDlgLayerRenderOptions::btnAddClick() {
    TLayerEffectStack* stack = FLayerEntry ? FLayerEntry->getEffectStack() : nullptr;
    if (!stack || int32_t(stack->getEffectRenderers().size()) >= kMaxEffects) return;
    const int index = ComboBoxEffects->currentIndex();
    if (index < 0 || index >= int(std::size(cEffectIdentifiers))) return;
    TLayerEffectRenderer* renderer =
        stack->addEffectRenderer(cEffectIdentifiers[index], FProject, FLayerEntry);
    if (!renderer) return;
    // Both the new renderer and the stack's effects are switched on, so the addition shows at
    // once.
    renderer->setEnabled(true);
    stack->setEnableEffects(true);
    rebuildList();
    selectItem(checkListBoxEffects->count() - 1);
    redrawViews();
}

void TDlgLayerRenderOptions::btnRemoveClick() {
    TLayerEffectStack* stack = FLayerEntry ? FLayerEntry->getEffectStack() : nullptr;
    // The list row serves as the stack index. This holds because rebuildList fills the list in
    // stack order and a drag moves both the same way.
    const int32_t row = checkListBoxEffects->currentRow();
    if (!stack || row < 0) return;
    // The pane goes before the renderer it edits.
    freeSettingsFrame();
    {
        const QSignalBlocker blocker(checkListBoxEffects);
        // The item is taken out under a blocker, so the shift in rows does not open a pane for a
        // neighbour.
        delete checkListBoxEffects->takeItem(row);
    }
    stack->removeEffectRenderer(row);
    rebuildList();
    redrawViews();
}

void TDlgLayerRenderOptions::checkListBoxEffectsClickCheck() {
    // Every renderer's enabled state is copied from its check box, not only the state that
    // changed.
    for (int32_t i = 0; i < checkListBoxEffects->count(); ++i)
        if (TLayerEffectRenderer* renderer = itemRenderer(checkListBoxEffects->item(i)))
            renderer->setEnabled(checkListBoxEffects->item(i)->checkState() == Qt::Checked);
    redrawViews();
}

void TDlgLayerRenderOptions::checkListBoxEffectsDragDrop(QPoint dropPoint) {
    TLayerEffectStack* stack = FLayerEntry ? FLayerEntry->getEffectStack() : nullptr;
    const int32_t count = checkListBoxEffects->count();
    if (!stack || count == 0) return;
    // The dragged row is the one under the press point. A drop below the last item moves to the
    // end: with three items, dragging row 0 onto empty space gives target 2. A drop onto its own
    // row does nothing.
    const int32_t source = checkListBoxEffects->row(checkListBoxEffects->itemAt(FDragStartPoint));
    int32_t target = checkListBoxEffects->row(checkListBoxEffects->itemAt(dropPoint));
    if (target < 0) target = count - 1;
    if (source < 0 || source == target) return;
    // The list item is moved only when the stack accepted the move, which keeps both orders equal.
    if (!stack->moveEffectRenderer(source, target)) return;
    {
        const QSignalBlocker blocker(checkListBoxEffects);
        QListWidgetItem* item = checkListBoxEffects->takeItem(source);
        checkListBoxEffects->insertItem(target, item);
    }
    selectItem(target);
    redrawViews();
}

// The history entry is built while the layer holds its startup settings. The edited settings are
// parked in a scratch layer and the snapshot is put back. The operation is appended only when
// store succeeds, and then the edited settings return to the layer.
void TDlgLayerRenderOptions::OKBtnClick() {
    if (!FLayerEntry || !layerCopyFromStartup || !FProject) return;
    redrawViews();
    // Settings are swapped below; the renderers they hold are made anew.
    freeSettingsFrame();
    auto edited = std::make_unique<TProjectLayer>(nullptr, TProjectLayer::TLayerType::ltMultiFrame);
    edited->assignSettings(*FLayerEntry, true);
    FLayerEntry->assignSettings(*layerCopyFromStartup, true);
    auto operation = std::make_unique<TLayerOperation>(&FProject->getOperationHistory(), "", FLayerEntry,
                                                       TLayerOperationType::lotChangeSettings);
    if (operation->store()) FProject->getOperationHistory().append(std::move(operation));
    FLayerEntry->assignSettings(*edited, true);
}

// Puts the startup settings back on the layer and redraws, undoing every edit made since
// initialize.
void TDlgLayerRenderOptions::BtnCancelClick() {
    if (!FLayerEntry || !layerCopyFromStartup) return;
    freeSettingsFrame();
    FLayerEntry->assignSettings(*layerCopyFromStartup, true);
    redrawViews();
}

void TDlgLayerRenderOptions::done(int result) {
    // FEditing is cleared before the commit or revert, so each runs at most once per initialize;
    // mrOk commits and any other result reverts.
    if (FEditing) {
        FEditing = false;
        if (result == mrOk)
            OKBtnClick();
        else
            BtnCancelClick();
    }
    freeSettingsFrame();
    {
        // The list is emptied under a blocker, so no handler sees its items go.
        const QSignalBlocker blocker(checkListBoxEffects);
        checkListBoxEffects->clear();
    }
    savePosition();
    TBaseForm::done(result);
}

void TDlgLayerRenderOptions::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter takes the key, the base form never sees it.
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void installLayerEffectsDialog() {
    // Hands execute to TLayerUtils as its layer-effects dialog.
    TLayerUtils::setLayerEffectsDialog(&TDlgLayerRenderOptions::execute);
}

} // namespace qv

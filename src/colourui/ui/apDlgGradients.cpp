/*
 * Manages a gradient collection in a dialog built around the shared gradient list frame. It works
 * either for a project, whose history takes the undo steps and whose playback can cycle colours,
 * or for a bare collection with an RGB table and an optional history. The list's callbacks send
 * row changes to gradientChanged, double clicks to btnEditClick and selection to selectionUpdate,
 * which drives the bottom controls. Add and Duplicate insert a gradient first and let
 * editNewGradient keep or discard it, while Remove stores its delete step around the removal.
 * Closing stops colour cycling, may store the selection and detaches the list.
 */
#include "colourui/ui/apDlgGradients.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/apGradientListChanges.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apFrameGradientList.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineForwarding.h"
#include "toolwindows/apProjectPlayback.h"

namespace qv {

namespace {

// Shows an error message by its language key through the app event queue; without a queue nothing
// is shown.
void gradientsDialogErrorBox(const char* key) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// Auto-default is off, so a focused button does not become the Enter target; Enter is handled in
// keyPressEvent for OKBtn.
QPushButton* gradientsDialogButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The project form: undo steps go into the project's history, the editors get the project, and the
// play and Select buttons are shown.
TDlgGradients::TDlgGradients(QWidget* owner, TProject& project)
    : TBaseForm(owner), FOperationHistory(&project.getOperationHistory()),
      FGradients(project.getGradients(TFrameContainerType::fctIndexedColor)), FProject(&project) {
    build();
}

// The form for a bare collection: editors get the RGB table, a null history means no undo steps
// are recorded, and without a project the Select and play buttons stay hidden.
TDlgGradients::TDlgGradients(QWidget* owner, TGradientCollection& gradients, const TRGBTable8& rgbTable,
                             TOperationHistory* operationHistory)
    : TBaseForm(owner), FOperationHistory(operationHistory), FGradients(gradients), FRGBTable(rgbTable) {
    build();
}

void TDlgGradients::build() {
    setObjectName(QStringLiteral("DlgGradients"));
    setWindowTitle(tr("Gradients"));
    resize(506, 525);
    panelGradientList = new QWidget(this);
    panelGradientList->setObjectName(QStringLiteral("panelGradientList"));
    panelBottom = new QWidget(this);
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    btnAddGradient = gradientsDialogButton(panelBottom, "btnAddGradient", tr("Add"));
    btnEdit = gradientsDialogButton(panelBottom, "btnEdit", tr("Edit"));
    btnDuplicate = gradientsDialogButton(panelBottom, "btnDuplicate", tr("Duplicate"));
    btnRemove = gradientsDialogButton(panelBottom, "btnRemove", tr("Remove"));
    Label1 = new QLabel(tr("Cycle speed:"), panelBottom);
    Label1->setObjectName(QStringLiteral("Label1"));
    labelCycleSpeed = new QLabel(QStringLiteral("0"), panelBottom);
    labelCycleSpeed->setObjectName(QStringLiteral("labelCycleSpeed"));
    speedScrollbar = new QScrollBar(Qt::Horizontal, panelBottom);
    speedScrollbar->setObjectName(QStringLiteral("speedScrollbar"));
    speedScrollbar->setRange(0, 100);
    // One change per release or step, so that a drag is one undo step.
    speedScrollbar->setTracking(false);
    GradPlayBtn = new QToolButton(panelBottom);
    GradPlayBtn->setObjectName(QStringLiteral("GradPlayBtn"));
    GradPlayBtn->setText(QStringLiteral("\u25B6"));
    GradPlayBtn->setToolTip(tr("Hold to cycle the colours of the gradients"));
    GradPlayBtn->setFixedSize(20, 20);
    // The play button acts while it is held, so its press and release are caught in eventFilter
    // rather than through a click.
    GradPlayBtn->installEventFilter(this);
    OKBtn = gradientsDialogButton(panelBottom, "OKBtn", tr("Select"));
    OKBtn->setDefault(true);
    BitBtn2 = gradientsDialogButton(panelBottom, "BitBtn2", tr("Close"));

    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(btnAddGradient, &QPushButton::clicked, this, [this] { btnAddGradientClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDuplicate, &QPushButton::clicked, this, [this] { btnDuplicateClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(speedScrollbar, &QScrollBar::valueChanged, this,
            [this](int position) { speedScrollbarChange(position); });
    // With tracking off, valueChanged fires only on release or a step, so sliderMoved keeps the
    // label current during the drag.
    connect(speedScrollbar, &QScrollBar::sliderMoved, this,
            [this](int position) { labelCycleSpeed->setText(QString::number(position)); });

    // The shared list frame is reparented into the panel, sized in resizeEvent and showEvent, and
    // handed back by releaseList.
    frameGradientList = TFrameGradientList::getInstance();
    frameGradientList->setParent(panelGradientList);
    frameGradientList->onGradientChangeCallback = [this](const TGradientListChange& change) {
        gradientChanged(change);
    };
    frameGradientList->onGradientDoubleClickCallback = [this](TGradient*) { btnEditClick(); };
    frameGradientList->onGradientSelectCallback = [this](TGradient* gradient) { selectionUpdate(gradient); };
    frameGradientList->initialize(&FGradients);
    FormCreate();
}

TDlgGradients::~TDlgGradients() {
    releaseList();
}

void TDlgGradients::releaseList() {
    if (!frameGradientList) return;
    frameGradientList->detachFromHost();
    frameGradientList = nullptr;
}

TGradient* TDlgGradients::getSelectedGradient() const {
    return frameGradientList ? frameGradientList->getSelectedGradient() : nullptr;
}

// The bottom strip is a fixed 84 pixels and the list takes the rest; Select and Close keep to the
// right edge, so at width 506 Select starts at 306 and Close at 406.
void TDlgGradients::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    const int w = width();
    const int h = height();
    panelGradientList->setGeometry(0, 0, w, h - 84);
    if (frameGradientList) frameGradientList->setGeometry(panelGradientList->rect());
    panelBottom->setGeometry(0, h - 84, w, 84);
    btnAddGradient->setGeometry(8, 8, 84, 28);
    btnEdit->setGeometry(98, 8, 84, 28);
    btnDuplicate->setGeometry(188, 8, 84, 28);
    btnRemove->setGeometry(278, 8, 84, 28);
    Label1->setGeometry(8, 48, 80, 24);
    speedScrollbar->setGeometry(92, 51, 150, 18);
    labelCycleSpeed->setGeometry(248, 48, 36, 24);
    GradPlayBtn->move(290, 50);
    OKBtn->setGeometry(w - 200, 46, 92, 30);
    BitBtn2->setGeometry(w - 100, 46, 92, 30);
}

// On show, the list and the bottom controls follow the collection's own selected gradient.
void TDlgGradients::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!frameGradientList) return;
    frameGradientList->setGeometry(panelGradientList->rect());
    frameGradientList->show();
    frameGradientList->redrawList();
    frameGradientList->setSelectedGradient(FGradients.getSelectedGradient());
    selectionUpdate(FGradients.getSelectedGradient());
    frameGradientList->updateEntryVisualizations();
    frameGradientList->scrollToActiveGradient();
    GradPlayBtn->setVisible(FProject != nullptr);
    OKBtn->setVisible(FProject != nullptr);
}

void TDlgGradients::keyPressEvent(QKeyEvent* event) {
    // Enter goes to Select only while it is visible, that is, in the project form.
    if (OKBtn->isVisible() && clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgGradients::wheelEvent(QWheelEvent* event) {
    if (frameGradientList) {
        const int notches = event->angleDelta().y();
        if (notches < 0) frameGradientList->scrollUpGradients(1);
        if (notches > 0) frameGradientList->scrollDownGradients(1);
    }
    event->accept();
}

bool TDlgGradients::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GradPlayBtn && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        gradPlayBtnDown();
    if (watched == GradPlayBtn && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        gradPlayBtnUp();
    // Both checks only watch the events; the result comes from the base filter.
    return TBaseForm::eventFilter(watched, event);
}

// Edit, Duplicate, Remove and the speed controls are enabled only when there is a gradient; the
// label reads the value back from the bar, so a speed outside 0..100 shows clamped to the bar's
// range.
void TDlgGradients::selectionUpdate(TGradient* gradient) {
    for (QWidget* control : {static_cast<QWidget*>(btnEdit), static_cast<QWidget*>(btnDuplicate),
                             static_cast<QWidget*>(btnRemove), static_cast<QWidget*>(speedScrollbar),
                             static_cast<QWidget*>(labelCycleSpeed)})
        control->setEnabled(gradient != nullptr);
    if (!gradient) return;
    setScrollBarPositionSilently(speedScrollbar, gradient->speed);
    labelCycleSpeed->setText(QString::number(speedScrollbar->value()));
}

// applyGradientListChange decides whether anything changed; only then are the rows redrawn and the
// palette displays refreshed.
void TDlgGradients::gradientChanged(const TGradientListChange& change) {
    // With a project one undo step, which marks it changed.
    if (!applyGradientListChange(FGradients, change, FProject)) return;
    if (frameGradientList) frameGradientList->updateEntryVisualizations();
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TUiUpdateEvent update(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
        queue->process(&update, false);
    }
}

// Gradients are forwarded only for a project with tile mapping enabled and an engine.
void TDlgGradients::forwardGradientsToConnectedProjects() {
    if (FProject && FProject->isTileMappingEnabled() && FProject->getTileMapEngine())
        forwardGradients(*FProject->getTileMapEngine());
}

void TDlgGradients::showListWith(TGradient* gradient) {
    if (!frameGradientList) return;
    frameGradientList->redrawList();
    frameGradientList->setSelectedGradient(gradient);
    frameGradientList->updateEntryVisualizations();
    frameGradientList->scrollToActiveGradient();
}

// The gradient is already in the collection. If the editor is cancelled, it is removed and the
// list keeps its former selection. On OK an add step is stored after the editing and appended only
// when it holds changes, and then the new gradient is shown selected and forwarded.
void TDlgGradients::editNewGradient(TGradient* gradient, bool selectionUpdateAfter) {
    bool ok = false;
    {
        // The editor is destroyed at the end of this block, before its result is acted on.
        std::unique_ptr<TDlgEditGradient> editor =
            FProject ? std::make_unique<TDlgEditGradient>(this, FProject, false)
                     : std::make_unique<TDlgEditGradient>(this, FRGBTable);
        editor->setGradient(gradient);
        ok = editor->showModal() == mrOk;
    }
    if (!ok) {
        FGradients.removeGradient(gradient);
        showListWith(frameGradientList ? frameGradientList->getSelectedGradient() : nullptr);
        return;
    }
    if (FOperationHistory) {
        auto operation =
            std::make_unique<TGradientOperation>(FOperationHistory, "", gradient->getId(),
                                                 FGradients.getPlaneType(), TGradientOperationType::gopAdd);
        operation->store();
        if (operation->getContainsChanges()) FOperationHistory->append(std::move(operation));
    }
    showListWith(gradient);
    if (selectionUpdateAfter) selectionUpdate(gradient);
    forwardGradientsToConnectedProjects();
}

void TDlgGradients::btnAddGradientClick() {
    // The limit is checked before adding, so Add cannot take the collection past kMaxGradients.
    if (FGradients.getCount() >= kMaxGradients) {
        gradientsDialogErrorBox("STRING_CONST.gradient.maxReached");
        return;
    }
    TGradient* gradient = FGradients.addGradient();
    editNewGradient(gradient, true);
}

void TDlgGradients::btnDuplicateClick() {
    if (FGradients.getCount() >= kMaxGradients) {
        gradientsDialogErrorBox("STRING_CONST.gradient.maxReached");
        return;
    }
    // Duplicate needs a selection. The copy takes the source's settings and a title with an
    // apostrophe appended, so Sunset becomes Sunset', and it goes through the same keep-or-discard
    // path without a selection update.
    TGradient* selected = getSelectedGradient();
    if (!selected) return;
    TGradient* gradient = FGradients.addGradient();
    // The copy keeps its own new id.
    gradient->assign(*selected);
    gradient->title += "'";
    editNewGradient(gradient, false);
}

void TDlgGradients::btnEditClick() {
    TGradient* gradient = getSelectedGradient();
    if (!gradient) return;
    // Edits the selected gradient in place; on OK the list is redrawn and the speed controls
    // reloaded, and on cancel nothing is touched here.
    bool ok = false;
    {
        std::unique_ptr<TDlgEditGradient> editor =
            FProject ? std::make_unique<TDlgEditGradient>(this, FProject, true)
                     : std::make_unique<TDlgEditGradient>(this, FRGBTable);
        editor->setGradient(gradient);
        ok = editor->showModal() == mrOk;
    }
    if (ok && frameGradientList) {
        frameGradientList->redrawList();
        selectionUpdate(gradient);
    }
}

void TDlgGradients::btnRemoveClick() {
    // The last gradient cannot be removed.
    if (FGradients.getCount() == 1) {
        gradientsDialogErrorBox("STRING_CONST.gradient.atLeastOneGradientRequired");
        return;
    }
    TGradient* gradient = getSelectedGradient();
    if (!gradient) return;
    std::unique_ptr<TGradientOperation> operation;
    if (FOperationHistory) {
        // Keeps the gradient and its place before it goes.
        operation = std::make_unique<TGradientOperation>(FOperationHistory, "", gradient->getId(),
                                                         FGradients.getPlaneType(),
                                                         TGradientOperationType::gopDelete);
        operation->store();
    }
    // The gradient is made the collection's selection before it is removed; afterwards the list
    // and controls follow whatever the collection selects, and the delete step is appended only
    // after the removal and only if it holds changes.
    FGradients.setSelectedGradient(gradient);
    FGradients.removeGradient(gradient);
    if (operation && operation->getContainsChanges()) FOperationHistory->append(std::move(operation));
    showListWith(FGradients.getSelectedGradient());
    selectionUpdate(FGradients.getSelectedGradient());
    forwardGradientsToConnectedProjects();
}

void TDlgGradients::speedScrollbarChange(int position) {
    TGradient* gradient = getSelectedGradient();
    if (!gradient) return;
    // Cycle speed applies only to range gradients; for any other gradient an error is shown and
    // the bar and label return to the stored speed.
    if (!gradient->isRangeGradient()) {
        gradientsDialogErrorBox("STRING_CONST.gradient.colorCyclingRequiresRangeGradient");
        setScrollBarPositionSilently(speedScrollbar, gradient->speed);
        labelCycleSpeed->setText(QString::number(gradient->speed));
        return;
    }
    labelCycleSpeed->setText(QString::number(position));
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcSpeed;
    change.gradient = gradient;
    change.speed = position;
    // The speed goes through gradientChanged, so with a project each release or step of the bar is
    // one undo step.
    gradientChanged(change);
}

// Holding play first turns colour cycling on, as a change through gradientChanged, for a range
// gradient that has it off; playback itself runs only in the project form with a playback object.
void TDlgGradients::gradPlayBtnDown() {
    TGradient* gradient = getSelectedGradient();
    if (!gradient) return;
    if (!gradient->cycleEnabled) {
        if (!gradient->isRangeGradient()) {
            gradientsDialogErrorBox("STRING_CONST.gradient.colorCyclingRequiresRangeGradient");
            return;
        }
        TGradientListChange change;
        change.kind = TGradientListChange::TKind::gcColorCycling;
        change.gradient = gradient;
        change.value = true;
        gradientChanged(change);
    }
    if (!FProject || !FProject->getPlayback()) return;
    // FPlayPressed is checked again in the deferred call, so a release handled before that call
    // runs cancels the start.
    FPlayPressed = true;
    // The cycling loop waits for the release inside it: started after the
    // press has been handled.
    QTimer::singleShot(0, this, [this] {
        if (!FPlayPressed || !FProject || !FProject->getPlayback()) return;
        FProject->getPlayback()->playColorCycling();
    });
}

// Does nothing unless a press set FPlayPressed; otherwise it stops playback and redraws every
// view.
void TDlgGradients::gradPlayBtnUp() {
    if (!FPlayPressed) return;
    FPlayPressed = false;
    if (FProject && FProject->getPlayback()) FProject->getPlayback()->stopPlayBack(false);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

void TDlgGradients::done(int result) {
    // Playback started by a held play button is stopped first.
    gradPlayBtnUp();
    // Only OK in the project form writes the list's selection back to the collection.
    if (result == mrOk && FProject)
        if (TGradient* gradient = getSelectedGradient()) FGradients.setSelectedGradient(gradient);
    releaseList();
    savePosition();
    TBaseForm::done(result);
}

} // namespace qv

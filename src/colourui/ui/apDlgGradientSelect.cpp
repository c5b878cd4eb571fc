/*
 * Pops up a chooser over the current project's indexed-colour gradients, with the shared gradient
 * list frame as its body and Add and Gradient Manager buttons below. Once the window is shown,
 * pressing a row calls pick, which stores selectedGradient and closes with OK; Enter and Escape
 * also close it. Toggles made in the rows go through applyGradientListChange and then refresh the
 * palette displays. Add creates and edits a new gradient and closes on success, while the manager
 * button closes with cancel and sets gotoGradientEditor. The list frame is detached again in done
 * and in the destructor.
 */
#include "colourui/ui/apDlgGradientSelect.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "colourui/apGradientListChanges.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apFrameGradientList.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

namespace {

// Asks the app event queue, when there is one, to refresh the colour palette displays; it runs
// after each row change and after Add, whether the new gradient was kept or dropped.
void gradientSelectUpdatePalettes() {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TUiUpdateEvent update(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
        queue->process(&update, false);
    }
}

} // namespace

TDlgGradientSelect::TDlgGradientSelect(QWidget* owner) : TToolingForm(owner, TFormBorderStyle::bsSizeable) {
    setObjectName(QStringLiteral("DlgGradientSelect"));
    setWindowTitle(tr("Select Gradient"));
    resize(377, 600);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panelGradients = new QWidget(clientArea());
    panelGradients->setObjectName(QStringLiteral("panelGradients"));
    layout->addWidget(panelGradients, 1);
    panelBottom = new QWidget(clientArea());
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    auto* bottom = new QHBoxLayout(panelBottom);
    bottom->setContentsMargins(6, 6, 6, 6);
    btnAdd = new QPushButton(tr("Add..."), panelBottom);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setAutoDefault(false);
    btnGradientManager = new QPushButton(tr("Gradient Manager..."), panelBottom);
    btnGradientManager->setObjectName(QStringLiteral("btnGradientManager"));
    btnGradientManager->setAutoDefault(false);
    bottom->addWidget(btnAdd);
    bottom->addStretch(1);
    bottom->addWidget(btnGradientManager);
    layout->addWidget(panelBottom);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // The flag is set before the cancel, so a caller that sees the cancel result can tell this
    // button apart from Escape and open the manager.
    connect(btnGradientManager, &QPushButton::clicked, this, [this] {
        gotoGradientEditor = true;
        setModalResult(mrCancel);
    });

    auto* listLayout = new QVBoxLayout(panelGradients);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The list frame comes from getInstance and is handed back through releaseList in done and the
    // destructor; here it fills panelGradients.
    frameGradientList = TFrameGradientList::getInstance();
    listLayout->addWidget(frameGradientList);
    TProject* project = getCurrentProject();
    // Without a current project FGradients stays null, so row changes and Add do nothing and the
    // list is initialised with null.
    FGradients = project ? &project->getGradients(TFrameContainerType::fctIndexedColor) : nullptr;
    // Toggles in the rows are undo steps of the project, as in the manager.
    frameGradientList->onGradientChangeCallback = [this](const TGradientListChange& change) {
        if (!FGradients || !applyGradientListChange(*FGradients, change, getCurrentProject())) return;
        if (frameGradientList) frameGradientList->updateEntryVisualizations();
        gradientSelectUpdatePalettes();
    };
    // No selection callback is set here; the one that closes the window is set in showEvent after
    // the list has been given the collection's selection, so setting up the list cannot pick a
    // gradient.
    frameGradientList->onGradientDoubleClickCallback = nullptr;
    frameGradientList->onGradientSelectCallback = nullptr;
    frameGradientList->initialize(FGradients);
    gotoGradientEditor = false;
    FormCreate();
}

TDlgGradientSelect::~TDlgGradientSelect() {
    releaseList();
}

void TDlgGradientSelect::releaseList() {
    if (!frameGradientList) return;
    frameGradientList->detachFromHost();
    frameGradientList = nullptr;
}

// loadPosition runs first, so the requested corner overrides the stored position.
int TDlgGradientSelect::showModal(int left, int top) {
    loadPosition();
    move(left, top);
    return TBaseForm::showModal();
}

void TDlgGradientSelect::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    setCaption(windowTitle());
    if (!frameGradientList) return;
    frameGradientList->show();
    frameGradientList->redrawList();
    frameGradientList->setSelectedGradient(FGradients ? FGradients->getSelectedGradient() : nullptr);
    frameGradientList->updateEntryVisualizations();
    frameGradientList->onGradientSelectCallback = [this](TGradient* gradient) { pick(gradient); };
    frameGradientList->scrollToActiveGradient();
}

void TDlgGradientSelect::changeEvent(QEvent* event) {
    TToolingForm::changeEvent(event);
    // After a move to another screen the visible list is drawn again.
    if (event->type() == QEvent::ScreenChangeInternal && isVisible() && frameGradientList)
        frameGradientList->redrawList();
}

void TDlgGradientSelect::pick(TGradient* gradient) {
    if (!gradient) return;
    selectedGradient = gradient;
    setModalResult(mrOk);
}

void TDlgGradientSelect::keyPressEvent(QKeyEvent* event) {
    // Enter on the main keys or the keypad with no other modifier closes with OK; if no row was
    // picked, the list's selection is taken, and the result can still be null.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter takes the gradient selected in the list.
        if (!selectedGradient && frameGradientList)
            selectedGradient = frameGradientList->getSelectedGradient();
        setModalResult(mrOk);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        setModalResult(mrCancel);
        event->accept();
        return;
    }
    TToolingForm::keyPressEvent(event);
}

// A negative wheel delta calls scrollUpGradients and a positive one scrollDownGradients, one step
// per event whatever the delta; the event is always accepted.
void TDlgGradientSelect::wheelEvent(QWheelEvent* event) {
    if (frameGradientList) {
        const int notches = event->angleDelta().y();
        if (notches < 0) frameGradientList->scrollUpGradients(1);
        if (notches > 0) frameGradientList->scrollDownGradients(1);
    }
    event->accept();
}

// The new gradient is added to the collection first and edited in place. On OK an add step is
// stored and appended to the project history if it holds changes, the gradient is selected and the
// window closes with OK. On cancel the gradient is removed again and the list redrawn.
void TDlgGradientSelect::btnAddClick() {
    TProject* project = getCurrentProject();
    if (!project || !FGradients) return;
    if (FGradients->getCount() >= TDlgGradients::kMaxGradients) {
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(getText("STRING_CONST.gradient.maxReached"), TMsgDlgType::mtError,
                                   {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
        return;
    }
    TGradient* gradient = FGradients->addGradient();
    bool ok = false;
    {
        // The editor lives only in this block, so it is gone before the outcome is acted on.
        TDlgEditGradient editor(this, project, false);
        editor.setGradient(gradient);
        ok = editor.showModal() == mrOk;
    }
    if (ok) {
        TOperationHistory& history = project->getOperationHistory();
        auto operation = std::make_unique<TGradientOperation>(
            &history, "", gradient->getId(), FGradients->getPlaneType(), TGradientOperationType::gopAdd);
        operation->store();
        if (operation->getContainsChanges()) history.append(std::move(operation));
        selectedGradient = gradient;
        if (project->isTileMappingEnabled() && project->getTileMapEngine())
            forwardGradients(*project->getTileMapEngine());
    } else {
        FGradients->removeGradient(gradient);
        if (frameGradientList) frameGradientList->redrawList();
    }
    gradientSelectUpdatePalettes();
    if (ok) setModalResult(mrOk);
}

// The list is released before the base done, so it is detached whatever the result.
void TDlgGradientSelect::done(int result) {
    releaseList();
    savePosition();
    TToolingForm::done(result);
}

} // namespace qv

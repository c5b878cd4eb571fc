/*
 * Asks for the width and shape of a change to the pixel selection border (grow, shrink, inside or
 * outside border), and titles itself by modificationMode. On each show that does not come from the
 * window system, FormShow sets the title, loads the stored values, places the dialog and focuses
 * the width. OKBtnClick stores the values, puts down a floating selection and runs the border
 * operation on the selection mask inside one combined history step. It then clears the stencil and
 * asks for the canvas and selection display to update. With a null project, OK only closes the
 * dialog.
 */
#include "document/ui/apDlgSelectionBorderModification.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"

namespace qv {

namespace {

// A mode not listed falls back to the title for growing.
const char* titleKey(TSelectionBorderModifcationMode mode) {
    switch (mode) {
    case TSelectionBorderModifcationMode::sbmmGrow:
        return "STRING_CONST.dlgSelectionBorderModification.title.grow";
    case TSelectionBorderModifcationMode::sbmmShrink:
        return "STRING_CONST.dlgSelectionBorderModification.title.shrink";
    case TSelectionBorderModifcationMode::sbmmInsideBorder:
        return "STRING_CONST.dlgSelectionBorderModification.title.insideBorder";
    case TSelectionBorderModifcationMode::sbmmOutsideBorder:
        return "STRING_CONST.dlgSelectionBorderModification.title.outsideBorder";
    }
    return "STRING_CONST.dlgSelectionBorderModification.title.grow";
}

} // namespace

TDlgSelectionBorderModification::TDlgSelectionBorderModification(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgSelectionBorderModification"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    labelSize = new QLabel(QStringLiteral("Width in pixels:"), this);
    labelSize->setObjectName(QStringLiteral("labelSize"));
    spinEditSize = new QSpinBox(this);
    spinEditSize->setObjectName(QStringLiteral("spinEditSize"));
    // The range comes from the shape operation's limits; 1 is the value before any stored one is
    // loaded.
    spinEditSize->setRange(TShapeBasedOperation::kMinSize, TShapeBasedOperation::kMaxSize);
    spinEditSize->setValue(1);
    spinEditSize->setMinimumWidth(70);
    labelSize->setBuddy(spinEditSize);
    radioButtonRoundShape = new QRadioButton(QStringLiteral("Round"), this);
    radioButtonRoundShape->setObjectName(QStringLiteral("radioButtonRoundShape"));
    radioButtonRoundShape->setChecked(true);
    radioButtonSquareShape = new QRadioButton(QStringLiteral("Square"), this);
    radioButtonSquareShape->setObjectName(QStringLiteral("radioButtonSquareShape"));

    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    Bevel1 = new QFrame(panelButtons);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    OKBtn = new QPushButton(QStringLiteral("OK"), panelButtons);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* values = new QGridLayout();
    values->addWidget(labelSize, 0, 0);
    values->addWidget(spinEditSize, 0, 1);
    values->addWidget(radioButtonRoundShape, 1, 1);
    values->addWidget(radioButtonSquareShape, 2, 1);
    values->setColumnStretch(2, 1);

    auto* buttons = new QVBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(Bevel1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(OKBtn);
    row->addWidget(BitBtn2);
    buttons->addLayout(row);

    auto* root = new QVBoxLayout(this);
    root->addLayout(values);
    root->addStretch(1);
    root->addWidget(panelButtons);

    connect(OKBtn, &QPushButton::clicked, this, &TDlgSelectionBorderModification::OKBtnClick);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    resize(300, 150);
    // The size is fixed at the 300 × 150 just set, so the dialog cannot be resized.
    setFixedSize(size());
}

TShapeType TDlgSelectionBorderModification::getShapeType() const {
    // Anything but the square button gives a circle; Round is checked at start.
    return radioButtonSquareShape->isChecked() ? TShapeType::stSquare : TShapeType::stCircle;
}

void TDlgSelectionBorderModification::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Shows from the window system, such as a restore, skip FormShow, so typed values and the
    // position stay as they are.
    if (!event->spontaneous()) FormShow();
}

void TDlgSelectionBorderModification::FormShow() {
    setWindowTitle(QString::fromStdString(getText(titleKey(modificationMode))));
    loadFromRegistry("");
    // The default position centres on the main window.
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    spinEditSize->setFocus();
    // The width is selected so that typing replaces it.
    spinEditSize->selectAll();
}

void TDlgSelectionBorderModification::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgSelectionBorderModification::OKBtnClick() {
    // A value typed but not yet confirmed counts.
    spinEditSize->interpretText();
    storeToRegistry("");
    // A selection counts as floating only when the project has a floating pixel definition and it
    // is active.
    const bool floating = project != nullptr && project->getFloatingPixelDefinition() != nullptr &&
                          project->getFloatingPixelDefinition()->isActive();
    // With neither a floating selection nor a selection mask, nothing is changed, but the dialog
    // still closes with mrOk.
    if (project != nullptr && (floating || project->getPixelSelection().getMap() != nullptr)) {
        if (project->getPixelSelection().getMap() != nullptr) project->backupPixelSelection();
        // A floating selection is put down first, its mask staying as the
        // selection to change; the put-down opens a combined step that the
        // mask change joins, so that OK is one undo step.
        TProcessingUtil::cancelAnyTooling(project, true, false, true);
        if (floating) TFloatingSelectionUtils::fixate(*project, true, true);
        TOperationHistory& history = project->getOperationHistory();
        // Putting the floating selection down replaces the selection mask:
        // only the one there now may be used.
        if (TBooleanMap* map = project->getPixelSelection().getMap()) {
            std::unique_ptr<TShapeBasedOperation> operation =
                createSelectionBorderOperation(modificationMode, spinEditSize->value(), getShapeType());
            TBooleanMapOperations().process(*map, operation.get());
            TOperationUtil::savePixelSelectionData(project, true, false);
        }
        // The combined step is closed even when the put-down left no mask to change.
        history.closeCombinedOperation();
        project->backupPixelSelection();
        // The stencil is cleared after the selection changes.
        project->getStencil().clear();
        // The update covers the canvas overlays, the changed selection and turning the selection
        // display on.
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
                TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged,
                TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    }
    setModalResult(mrOk);
}

} // namespace qv

/*
 * Builds and runs the layer settings dialog, which edits the layer directly while it is open. Name
 * and opacity edits are written at once, and colour changes come from the palette popup, Guess or
 * Opaque. Each change restarts a 100 ms timer whose tick backs up the active frame and asks for a
 * redraw. The first show takes a copy of the layer's settings, and done() ends the session once:
 * OKBtnClick records one history step holding the settings of before, and BtnCancelClick puts the
 * copy back. FEditing links showEvent to done, so a later show does not take a new copy.
 */
#include "document/ui/apDlgLayerSettings.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// The swatch is a label coloured by a style sheet, with a grey 1-pixel border so that a white
// colour still shows its edge.
void paintSwatch(QLabel* swatch, int red, int green, int blue) {
    swatch->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid #808080;")
                              .arg(red)
                              .arg(green)
                              .arg(blue));
}

// Asks for an update of the active frame's pixel display only, which is the part a layer setting
// changes.
void sendActiveFrameRedraw() {
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay}));
}

} // namespace

// Widgets and connections are all made before FormCreate. The track bar attached to the opacity
// edit at the end is detached again in the destructor.
TDlgLayerSettings::TDlgLayerSettings(QWidget* owner, TProject* project)
    : TBaseForm(owner), FProject(project) {
    setWindowTitle(QStringLiteral("Layer settings"));
    setBorderStyle(TFormBorderStyle::bsDialog);

    Label3 = new QLabel(QStringLiteral("Name:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    editLayerName = new QLineEdit(this);
    editLayerName->setObjectName(QStringLiteral("editLayerName"));
    editLayerName->setMaxLength(100);
    editLayerName->setToolTip(QStringLiteral("The name shown in the layers list"));
    Label2 = new QLabel(QStringLiteral("Opacity (%):"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SpinEditOpacity = new QSpinBox(this);
    SpinEditOpacity->setObjectName(QStringLiteral("SpinEditOpacity"));
    // The edit takes a typed minus sign (4 characters at most); the change
    // handler puts any negative value back to 0.
    SpinEditOpacity->setRange(-999, 100);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    panelTransparentColor = new QFrame(this);
    panelTransparentColor->setObjectName(QStringLiteral("panelTransparentColor"));
    BevelTransparentColor = new QFrame(panelTransparentColor);
    BevelTransparentColor->setObjectName(QStringLiteral("BevelTransparentColor"));
    BevelTransparentColor->setFrameShape(QFrame::StyledPanel);
    lblTransparentColor = new QLabel(QStringLiteral("Transparent color:"), panelTransparentColor);
    lblTransparentColor->setObjectName(QStringLiteral("lblTransparentColor"));
    ShapeTransparentColor = new QLabel(panelTransparentColor);
    ShapeTransparentColor->setObjectName(QStringLiteral("ShapeTransparentColor"));
    ShapeTransparentColor->setFixedSize(16, 16);
    ShapeTransparentColor->setCursor(Qt::PointingHandCursor);
    ShapeTransparentColor->setToolTip(QStringLiteral("The color that is fully invisible on this layer"));
    // A label gives no click signal, so eventFilter turns the mouse release on the swatch into
    // ShapeTransparentColorMouseUp.
    ShapeTransparentColor->installEventFilter(this);
    labelTransparentColorIndex = new QLabel(QStringLiteral("-"), panelTransparentColor);
    labelTransparentColorIndex->setObjectName(QStringLiteral("labelTransparentColorIndex"));
    labelTransparentColorIndex->setMinimumWidth(24);
    BtnGuess = new QPushButton(QStringLiteral("Guess"), panelTransparentColor);
    BtnGuess->setObjectName(QStringLiteral("BtnGuess"));
    BtnGuess->setToolTip(QStringLiteral("Take the color that all corner pixels of all frames share"));
    BtnOpaque = new QPushButton(QStringLiteral("Opaque"), panelTransparentColor);
    BtnOpaque->setObjectName(QStringLiteral("BtnOpaque"));
    BtnOpaque->setToolTip(QStringLiteral("No transparency"));
    auto* transparentRow = new QHBoxLayout(BevelTransparentColor);
    transparentRow->addWidget(lblTransparentColor);
    transparentRow->addWidget(ShapeTransparentColor);
    transparentRow->addWidget(labelTransparentColorIndex);
    transparentRow->addStretch(1);
    transparentRow->addWidget(BtnGuess);
    transparentRow->addWidget(BtnOpaque);
    auto* panelLayout = new QVBoxLayout(panelTransparentColor);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(BevelTransparentColor);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    // The timer repeats and is not single-shot. Each change restarts it, and its first tick stops
    // it, so a burst of edits less than 100 ms apart gives a single backup and redraw.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(100);

    auto* fields = new QGridLayout;
    fields->addWidget(Label3, 0, 0);
    fields->addWidget(editLayerName, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(SpinEditOpacity, 1, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(panelTransparentColor);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);
    resize(360, 170);

    connect(editLayerName, &QLineEdit::textEdited, this, [this] { editLayerNameChange(); });
    connect(SpinEditOpacity, &QSpinBox::valueChanged, this, [this] { SpinEditOpacityChange(); });
    connect(BtnGuess, &QPushButton::clicked, this, [this] { BtnGuessClick(); });
    connect(BtnOpaque, &QPushButton::clicked, this, [this] { BtnOpaqueClick(); });
    connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });
    // OK and Cancel only set the modal result; done() then applies or restores the settings.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });

    FormCreate();
    attachSpinEditTrackBar(SpinEditOpacity);
}

TDlgLayerSettings::~TDlgLayerSettings() {
    detachSpinEditTrackBar(SpinEditOpacity);
}

bool TDlgLayerSettings::execute(TProject& project, TProjectLayer& layer) {
    // The layer must be set before showModal, because FormShow does nothing without a layer and no
    // copy is taken.
    TDlgLayerSettings dialog(nullptr, &project);
    dialog.layer = &layer;
    return dialog.showModal() == mrOk;
}

TProject& TDlgLayerSettings::project() const {
    return FProject ? *FProject : *getCurrentProject();
}

void TDlgLayerSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // A show event can come more than once for one dialog. Only the first one, before FEditing is
    // set, runs FormShow and takes the copy of before.
    if (!FEditing) FormShow();
}

void TDlgLayerSettings::FormShow() {
    if (layer == nullptr) return;
    FEditing = true;
    // The copy is a layer without owner, of the same layer type, that only holds settings for a
    // possible restore or history step.
    layerCopyFromStartup = std::make_unique<TProjectLayer>(nullptr, layer->getLayerType());
    layerCopyFromStartup->assignSettings(*layer, true);
    // The values are set silently, so the change handlers do not write them back into the layer.
    setEditTextSilently(editLayerName, QString::fromStdString(layer->getCaption()));
    setSpinEditValueSilently(SpinEditOpacity, layer->getOpacity());
    updateTransparentColorDisplay();
    // Only layers with frames show the transparent colour row.
    panelTransparentColor->setVisible(layer->hasFrames());
    // Guess and Opaque are offered only when the project has neither alpha nor tile mapping.
    const bool guessing = !project().isAlphaEnabled() && !project().isTileMappingEnabled();
    BtnGuess->setVisible(guessing);
    BtnOpaque->setVisible(guessing);
}

void TDlgLayerSettings::editLayerNameChange() {
    if (layer) layer->setCaption(editLayerName->text().toStdString());
}

void TDlgLayerSettings::SpinEditOpacityChange() {
    // A typed negative value is put back to 0 before it reaches the layer; for example, -5 becomes
    // 0 and the layer's opacity is set to 0.
    if (SpinEditOpacity->value() < 0) setSpinEditValueSilently(SpinEditOpacity, 0);
    if (layer) layer->setOpacity(SpinEditOpacity->value());
    UpdateTimer->start();
}

void TDlgLayerSettings::ShapeTransparentColorMouseUp() {
    if (layer == nullptr || !layer->hasFrames()) return;
    // With tile mapping and more than one layer, a per-layer transparent colour is refused with an
    // error popup and the layer is left unchanged.
    if (project().isTileMappingEnabled() && project().getLayerStack().getCount() > 1) {
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(getText("STRING_CONST.tileMapping.error.noTransparencySettingPerLayer"),
                                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
        return;
    }
    // The popup lists the palette of the active frame's indexed-colour plane when there is one,
    // and opens just below the swatch. Only an OK with a colour index of 0 or more changes the
    // layer.
    TDlgBasicColorPalette popup(this);
    if (const TFrame* frame =
            project().getFramePlane(project().getActiveFrameIndex(), TFrameContainerType::fctIndexedColor))
        popup.palette = *frame->getRgbTablePtr();
    popup.move(ShapeTransparentColor->mapToGlobal(QPoint(0, ShapeTransparentColor->height())));
    if (popup.showModal() == mrOk && popup.colorIndex >= 0) layer->setTransparentColor(popup.colorIndex);
    updateTransparentColorDisplay();
    UpdateTimer->start();
}

void TDlgLayerSettings::BtnGuessClick() {
    if (layer == nullptr) return;
    layer->guessTransparentColor(true);
    updateTransparentColorDisplay();
    UpdateTimer->start();
}

void TDlgLayerSettings::BtnOpaqueClick() {
    if (layer == nullptr) return;
    layer->setTransparentColor(-1);
    updateTransparentColorDisplay();
    UpdateTimer->start();
}

void TDlgLayerSettings::UpdateTimerTimer() {
    // The timer is stopped first, so the tick runs once per burst of edits.
    UpdateTimer->stop();
    project().backupActiveFrameData();
    sendActiveFrameRedraw();
}

void TDlgLayerSettings::updateTransparentColorDisplay() {
    // Without a layer, with no transparent colour (a negative index) or without an indexed frame,
    // the swatch is white and the index reads "-".
    const int32_t index = layer ? layer->getTransparentColor() : -1;
    const TFrame* frame =
        project().getFramePlane(project().getActiveFrameIndex(), TFrameContainerType::fctIndexedColor);
    if (index < 0 || frame == nullptr) {
        paintSwatch(ShapeTransparentColor, 255, 255, 255);
        labelTransparentColorIndex->setText(QStringLiteral("-"));
        return;
    }
    // For example, index 3 paints the swatch in table entry 3's colour and shows "3".
    const TRGBTableEntry& entry = (*frame->getRgbTablePtr())[size_t(index)];
    paintSwatch(ShapeTransparentColor, entry.red, entry.green, entry.blue);
    labelTransparentColorIndex->setText(QString::number(index));
}

void TDlgLayerSettings::BtnCancelClick() {
    // The redraw is sent even when nothing was restored, so the canvas matches the layer again.
    if (layer && layerCopyFromStartup) layer->assignSettings(*layerCopyFromStartup, true);
    sendActiveFrameRedraw();
}

void TDlgLayerSettings::OKBtnClick() {
    // Without the copy taken in FormShow there is no state of before, so nothing is recorded.
    if (layer == nullptr || !layerCopyFromStartup) return;
    TProject& owner = project();
    const bool alpha = owner.isAlphaEnabled();
    // The edited settings are set aside and the layer is put back to its settings of before. The
    // operation is built and stored from that state, and only then are the edited settings applied
    // again.
    auto edited = std::make_unique<TProjectLayer>(nullptr, layer->getLayerType());
    edited->assignSettings(*layer, true);
    layer->assignSettings(*layerCopyFromStartup, true);
    // With alpha, the step keeps a complete backup because the recolouring below changes pixels.
    // Without alpha only the settings are kept.
    auto operation = std::make_unique<TLayerOperation>(&owner.getOperationHistory(), "", layer,
                                                       alpha ? TLayerOperationType::lotCompleteBackup
                                                             : TLayerOperationType::lotChangeSettings);
    // A backup whose pixels could not be written keeps nothing; the edit is
    // then not made, so that no change escapes the history.
    if (!operation->store()) return;
    layer->assignSettings(*edited, true);
    edited.reset();
    // Pixels without alpha take the transparent colour, when there is one:
    // a layer without a transparent colour keeps its indexes.
    if (alpha && layer->hasFrames() && layer->getTransparentColor() >= 0)
        layer->getFramePlanes()->setColorForZeroAlpha(uint8_t(layer->getTransparentColor()));
    // The step ends with the recolouring.
    owner.getOperationHistory().append(std::move(operation));
}

void TDlgLayerSettings::done(int result) {
    // Every way out reaches done. FEditing makes the apply or restore happen once, and stopping
    // the timer keeps a pending tick from running after the dialog has ended.
    if (FEditing) {
        FEditing = false;
        UpdateTimer->stop();
        if (result == mrOk)
            OKBtnClick();
        else
            BtnCancelClick();
    }
    TBaseForm::done(result);
}

void TDlgLayerSettings::keyPressEvent(QKeyEvent* event) {
    // Enter activates the OK button.
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

bool TDlgLayerSettings::eventFilter(QObject* watched, QEvent* event) {
    // The release on the swatch is used up here and does not reach the label.
    if (watched == ShapeTransparentColor && event->type() == QEvent::MouseButtonRelease) {
        ShapeTransparentColorMouseUp();
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void installLayerSettingsDialog() {
    TLayerUtils::setLayerSettingsDialog(&TDlgLayerSettings::execute);
}

} // namespace qv

/*
 * Builds two channel bit-depth dialogs from shared layout helpers and the four spin edits in
 * TChannelBitDepthControls. TDlgModifyColorChannel owns a TChannelBitDepthChange for the project
 * for its whole life. On show it loads that change's starting depths, and each spin change or
 * preview toggle passes the current values to preview and requests a palette redraw. OK commits
 * the change, while any other result, or destruction without a close, restores the project.
 * TDlgColorChannels copies channelBitDepthSettings into the spins on show and writes them back
 * only on OK.
 */
#include "colourui/ui/apDlgChannelBitDepth.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/apChannelBitDepthChange.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

// The explaining label, the four spin edits with their labels and the two
// buttons, laid out in the form.
void buildChannelDepthControls(TBaseForm& form, TChannelBitDepthControls& controls, QVBoxLayout* top) {
    controls.LabelExplain = new QLabel(QObject::tr("Choose the number of bits per channel (1 to 8)."), &form);
    controls.LabelExplain->setObjectName(QStringLiteral("LabelExplain"));
    controls.LabelExplain->setWordWrap(true);
    top->addWidget(controls.LabelExplain);
    auto* grid = new QGridLayout;
    controls.RedBitSpin = createNamedSpinBox(&form, "RedBitSpin", 1, 8, 8);
    controls.GreenBitSpin = createNamedSpinBox(&form, "GreenBitSpin", 1, 8, 8);
    controls.BlueBitSpin = createNamedSpinBox(&form, "BlueBitSpin", 1, 8, 8);
    controls.AlphaBitSpin = createNamedSpinBox(&form, "AlphaBitSpin", 1, 8, 8);
    controls.lblAlphaChannel = new QLabel(QObject::tr("Alpha"), &form);
    controls.lblAlphaChannel->setObjectName(QStringLiteral("lblAlphaChannel"));
    // Only the alpha label is kept as a member, so that FormShow can disable it together with the
    // alpha spin edit. The other three labels are owned by the form and not referenced again.
    QLabel* labels[] = {new QLabel(QObject::tr("Red"), &form), new QLabel(QObject::tr("Green"), &form),
                        new QLabel(QObject::tr("Blue"), &form), controls.lblAlphaChannel};
    QSpinBox* spins[] = {controls.RedBitSpin, controls.GreenBitSpin, controls.BlueBitSpin,
                         controls.AlphaBitSpin};
    // Row i pairs a label with its spin edit: red, green, blue and alpha, from top to bottom.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(spins[i], i, 1);
    }
    top->addLayout(grid);
}

void addChannelDepthButtons(TBaseForm& form, TChannelBitDepthControls& controls, QVBoxLayout* top) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    controls.BtnOk = new QPushButton(QObject::tr("OK"), &form);
    controls.BtnOk->setObjectName(QStringLiteral("BtnOk"));
    controls.BtnOk->setDefault(true);
    controls.BtnCancel = new QPushButton(QObject::tr("Cancel"), &form);
    controls.BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    controls.BtnCancel->setAutoDefault(false);
    buttons->addWidget(controls.BtnOk);
    buttons->addWidget(controls.BtnCancel);
    top->addLayout(buttons);
    // Only Cancel is wired here. Each dialog connects OK itself because the two handlers differ.
    // Capturing the form by reference holds because the button is the form's child and cannot
    // outlive it.
    QObject::connect(controls.BtnCancel, &QPushButton::clicked, &form,
                     [&form] { form.setModalResult(mrCancel); });
}

} // namespace

TChannelBitDepthSettings TChannelBitDepthControls::values() const {
    TChannelBitDepthSettings depths;
    depths.redBits = RedBitSpin->value();
    depths.greenBits = GreenBitSpin->value();
    depths.blueBits = BlueBitSpin->value();
    depths.alphaBits = AlphaBitSpin->value();
    return depths;
}

void TChannelBitDepthControls::setValuesSilently(const TChannelBitDepthSettings& depths) {
    // The depths pass through clampedChannelDepths before they reach the spin edits.
    const TChannelBitDepthSettings bits = clampedChannelDepths(depths);
    setSpinEditValueSilently(RedBitSpin, bits.redBits);
    setSpinEditValueSilently(GreenBitSpin, bits.greenBits);
    setSpinEditValueSilently(BlueBitSpin, bits.blueBits);
    setSpinEditValueSilently(AlphaBitSpin, bits.alphaBits);
}

// ---------------------------------------------------------------------------

TDlgModifyColorChannel::TDlgModifyColorChannel(QWidget* owner, TProject& project)
    : TBaseForm(owner), FProject(project), FChange(std::make_unique<TChannelBitDepthChange>(project)) {
    setObjectName(QStringLiteral("DlgModifyColorChannel"));
    setWindowTitle(tr("Colour channel bit depths"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    auto* top = new QVBoxLayout(this);
    // The dialog is passed twice, once as the form that owns the widgets and once as its
    // TChannelBitDepthControls base that receives the pointers.
    buildChannelDepthControls(*this, *this, top);
    CheckBoxAutoUpdate = new QCheckBox(tr("Preview"), this);
    CheckBoxAutoUpdate->setObjectName(QStringLiteral("CheckBoxAutoUpdate"));
    CheckBoxAutoUpdate->setChecked(true);
    top->addWidget(CheckBoxAutoUpdate);
    addChannelDepthButtons(*this, *this, top);
    // Every spin change goes through preview, which ignores changes while initPhase is set or the
    // preview box is unticked.
    for (QSpinBox* spin : {RedBitSpin, GreenBitSpin, BlueBitSpin, AlphaBitSpin})
        connect(spin, &QSpinBox::valueChanged, this, [this] { preview(); });
    connect(CheckBoxAutoUpdate, &QCheckBox::toggled, this, [this] { preview(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    resize(281, 229);
    FormCreate();
}

TDlgModifyColorChannel::~TDlgModifyColorChannel() {
    // A dialog that never ran to its end leaves the project as it found it.
    if (!FClosed && FChange) FChange->restore();
}

void TDlgModifyColorChannel::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgModifyColorChannel::FormShow() {
    // loadDialogControlValues can toggle the preview box, which fires preview. initPhase blocks
    // that until the depths are loaded.
    initPhase = true;
    // Only the preview box keeps a stored value: the depths are the project's.
    loadDialogControlValues(this, nullptr, "");
    // Loaded after the stored control values, so the spins always start from the change's starting
    // depths.
    setValuesSilently(FChange->startDepths());
    const bool alpha = FProject.isAlphaEnabled();
    lblAlphaChannel->setEnabled(alpha);
    AlphaBitSpin->setEnabled(alpha);
    initPhase = false;
    // Track bars are attached only after the values are set, and done detaches them again.
    for (QSpinBox* spin : {RedBitSpin, GreenBitSpin, BlueBitSpin, AlphaBitSpin})
        attachSpinEditTrackBar(spin);
    RedBitSpin->setFocus();
    // One preview at show brings the palettes in line with the starting depths whenever the
    // restored preview box is ticked.
    if (CheckBoxAutoUpdate->isChecked()) preview();
}

void TDlgModifyColorChannel::preview() {
    // Unticking the box does not restore anything: the project keeps the depths it was last
    // previewed with until OK or a restore.
    if (initPhase || !CheckBoxAutoUpdate->isChecked()) return;
    FChange->preview(values());
    // Without an event queue the preview is still applied, but no palette redraw is requested.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
}

void TDlgModifyColorChannel::BtnOkClick() {
    // FClosed is set after the commit so that the destructor will not restore the committed
    // depths.
    FChange->commit(values());
    FClosed = true;
    setModalResult(mrOk);
}

void TDlgModifyColorChannel::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, BtnOk)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgModifyColorChannel::done(int result) {
    saveDialogControlValues(this, nullptr, "");
    // Any result other than mrOk undoes the preview and asks for the palettes to be redrawn from
    // the restored state.
    if (result != mrOk && FChange) {
        FChange->restore();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(
                std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
    }
    // Set for every result, so the destructor never runs a second restore after done.
    FClosed = true;
    for (QSpinBox* spin : {RedBitSpin, GreenBitSpin, BlueBitSpin, AlphaBitSpin})
        detachSpinEditTrackBar(spin);
    TBaseForm::done(result);
}

// ---------------------------------------------------------------------------

TDlgColorChannels::TDlgColorChannels(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgColorChannels"));
    setWindowTitle(tr("Colour channel bit depths"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    auto* top = new QVBoxLayout(this);
    buildChannelDepthControls(*this, *this, top);
    addChannelDepthButtons(*this, *this, top);
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    resize(278, 201);
    FormCreate();
}

void TDlgColorChannels::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgColorChannels::FormShow() {
    // Works on a copy: a depth outside 1 to 8, such as 0 or 12, is shown as 8, while the record
    // stays unchanged until OK.
    TChannelBitDepthSettings shown = channelBitDepthSettings;
    for (int32_t* bits : {&shown.redBits, &shown.greenBits, &shown.blueBits, &shown.alphaBits})
        if (*bits < 1 || *bits > 8) *bits = 8;
    setValuesSilently(shown);
    RedBitSpin->setFocus();
}

void TDlgColorChannels::BtnOkClick() {
    // The record is written only here, so Cancel leaves the caller's settings as they were.
    channelBitDepthSettings = values();
    setModalResult(mrOk);
}

void TDlgColorChannels::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, BtnOk)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

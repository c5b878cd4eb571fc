/*
 * Lets the user pick one palette index, 0 to 255, as a frame's transparent colour. The index can
 * be set with a horizontal scroll bar, a guess from the frame, or a popup palette opened from the
 * colour swatch. The caller sets colorIndex and frame before showing the dialog, and FormShow
 * copies colorIndex into the scroll bar. Every later change lands in ColScrollChange, which
 * redraws the info line and swatch from the frame's RGB table. Only OK writes the scroll value
 * back into colorIndex, so Cancel leaves colorIndex as the caller set it.
 */
#include "colourui/ui/apDlgTransparentColor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "colourui/ui/apDlgBasicColorPalette.h"
#include "core/apStringUtils.h"
#include "pixeldata/apFrame.h"

namespace qv {

TDlgTransparentColor::TDlgTransparentColor(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgTransparentColor"));
    setWindowTitle(tr("Transparent colour"));
    auto* top = new QVBoxLayout(this);
    LabelDescr = new QLabel(tr("Current: index / R,G,B web"), this);
    LabelDescr->setObjectName(QStringLiteral("LabelDescr"));
    top->addWidget(LabelDescr);
    auto* row = new QHBoxLayout;
    ColScroll = new QScrollBar(Qt::Horizontal, this);
    ColScroll->setObjectName(QStringLiteral("ColScroll"));
    // The range matches the uint8_t colorIndex and bounds the index used on the RGB table in
    // ColScrollChange.
    ColScroll->setRange(0, 255);
    ColScroll->setMinimumWidth(180);
    row->addWidget(ColScroll);
    ShapeTransparentColor = new QFrame(this);
    ShapeTransparentColor->setObjectName(QStringLiteral("ShapeTransparentColor"));
    ShapeTransparentColor->setFrameStyle(QFrame::Box | QFrame::Plain);
    ShapeTransparentColor->setFixedSize(32, 32);
    ShapeTransparentColor->setCursor(Qt::PointingHandCursor);
    // A plain QFrame has no click signal, so its mouse release is caught in eventFilter instead.
    ShapeTransparentColor->installEventFilter(this);
    row->addWidget(ShapeTransparentColor);
    top->addLayout(row);
    LabelColorInfo = new QLabel(QStringLiteral("---"), this);
    LabelColorInfo->setObjectName(QStringLiteral("LabelColorInfo"));
    top->addWidget(LabelColorInfo);
    auto* buttons = new QHBoxLayout;
    BtnGuess = new QPushButton(tr("Guess"), this);
    BtnGuess->setObjectName(QStringLiteral("BtnGuess"));
    BtnGuess->setToolTip(tr("Pick the colour of the four corners"));
    // Only OK is the default button, so Enter does not land on Guess or Cancel.
    BtnGuess->setAutoDefault(false);
    buttons->addWidget(BtnGuess);
    buttons->addStretch();
    OkBtn = new QPushButton(tr("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    // Changes from dragging, Guess, the popup and FormShow all arrive here, so the label and
    // swatch always follow the scroll bar.
    connect(ColScroll, &QScrollBar::valueChanged, this, [this] { ColScrollChange(); });
    connect(BtnGuess, &QPushButton::clicked, this, [this] { BtnGuessClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgTransparentColor::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events come from the window system, for example un-minimising. Only the
    // application's own show reloads colorIndex, so an unconfirmed choice is not lost.
    if (!event->spontaneous()) FormShow();
}

void TDlgTransparentColor::FormShow() {
    ColScroll->setValue(colorIndex);
    // Guessing reads the frame, so the button is hidden when there is none.
    BtnGuess->setVisible(frame != nullptr);
    // setValue emits no valueChanged when the value is unchanged, so the display is refreshed
    // explicitly.
    ColScrollChange();
}

void TDlgTransparentColor::ColScrollChange() {
    const int32_t index = ColScroll->value();
    QPalette palette = ShapeTransparentColor->palette();
    if (frame == nullptr) {
        LabelColorInfo->setText(QStringLiteral("---"));
        // With auto-fill off, the Window colour is not painted and the swatch shows empty.
        ShapeTransparentColor->setAutoFillBackground(false);
        ShapeTransparentColor->update();
        return;
    }
    // The scroll range keeps index within 0..255.
    const TRGBTableEntry& entry = (*frame->getRgbTablePtr())[size_t(index)];
    LabelColorInfo->setText(
        QString::fromStdString(getColorInfoText(index, entry.red, entry.green, entry.blue, false, -1)));
    palette.setColor(QPalette::Window, QColor(entry.red, entry.green, entry.blue));
    ShapeTransparentColor->setPalette(palette);
    ShapeTransparentColor->setAutoFillBackground(true);
    ShapeTransparentColor->update();
}

void TDlgTransparentColor::BtnGuessClick() {
    if (frame == nullptr) return;
    const int32_t index = frame->guessBackgroundColor();
    // Any result outside 0..255, such as -1, leaves the current choice unchanged.
    if (index >= 0 && index <= 255) ColScroll->setValue(index);
}

void TDlgTransparentColor::ShapeTransparentColorMouseUp() {
    if (frame == nullptr) return;
    TDlgBasicColorPalette popup(this);
    popup.palette = *frame->getRgbTablePtr();
    popup.colorIndex = ColScroll->value();
    // The popup opens just under the swatch, at the global position of the swatch's bottom-left
    // corner.
    popup.move(ShapeTransparentColor->mapToGlobal(QPoint(0, ShapeTransparentColor->height())));
    // Only an OK with an in-range index changes the selection, and setValue then refreshes the
    // display through ColScrollChange.
    if (popup.showModal() == mrOk && popup.colorIndex >= 0 && popup.colorIndex <= 255)
        ColScroll->setValue(popup.colorIndex);
}

void TDlgTransparentColor::OkBtnClick() {
    // The scroll range 0..255 keeps the value unchanged by the cast.
    colorIndex = uint8_t(ColScroll->value());
    setModalResult(mrOk);
}

void TDlgTransparentColor::keyPressEvent(QKeyEvent* event) {
    // A key that clickOnEnter handles does not reach the base form.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

bool TDlgTransparentColor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ShapeTransparentColor && event->type() == QEvent::MouseButtonRelease) {
        ShapeTransparentColorMouseUp();
        // This fires on the release of any mouse button. Returning true consumes the event.
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

} // namespace qv

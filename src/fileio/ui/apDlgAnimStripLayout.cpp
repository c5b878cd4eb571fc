/*
 * A modal dialog that asks how many rows the frames of a sprite sheet are laid out in. The caller
 * sets frameCount and frameRows before showing it. A non-spontaneous show positions the dialog and
 * runs FormShow, which loads the spin box and refreshes the layout label. Every spin change
 * recomputes the columns through TBaseSpriteSheet::columnsForRows and recolours the label. OK or
 * Enter writes frameRows back and sets mrOk only when the rows divide frameCount.
 */
#include "fileio/ui/apDlgAnimStripLayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/apBaseSpriteSheet.h"

namespace qv {

TDlgAnimStripLayout::TDlgAnimStripLayout(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgAnimStripLayout"));
    setWindowTitle(QStringLiteral("Sprite Sheet Layout"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    LabelInfo = new QLabel(QStringLiteral("Choose the number of rows the frames are arranged in.\n"
                                          "The rows must divide the number of frames."),
                           this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    SpinEditRows = new QSpinBox(this);
    SpinEditRows->setObjectName(QStringLiteral("SpinEditRows"));
    SpinEditRows->setRange(1, kMaxRows);
    SpinEditRows->setMinimumWidth(90);
    LabelRows = new QLabel(QStringLiteral("rows"), this);
    LabelRows->setBuddy(SpinEditRows);
    LabelAnimStripLayout = new QLabel(this);
    LabelAnimStripLayout->setObjectName(QStringLiteral("LabelAnimStripLayout"));
    QFont bold = LabelAnimStripLayout->font();
    bold.setBold(true);
    LabelAnimStripLayout->setFont(bold);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* value = new QHBoxLayout();
    value->addWidget(SpinEditRows);
    value->addWidget(LabelRows);
    value->addSpacing(16);
    value->addWidget(LabelAnimStripLayout);
    value->addStretch(1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(LabelInfo);
    root->addLayout(value);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    // Every change of the rows redraws the "<columns> x <rows>" label and its colour.
    connect(SpinEditRows, &QSpinBox::valueChanged, this, [this] { SpinEditRowsChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    adjustSize();
    // The size is fixed once the layout has set it, so the dialog cannot be resized.
    setFixedSize(size());
}

void TDlgAnimStripLayout::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Shows that come from the window system keep the current position and the rows already
    // entered.
    if (event->spontaneous()) return;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    FormShow();
}

void TDlgAnimStripLayout::FormShow() {
    SpinEditRows->setValue(frameRows >= 1 && frameRows <= kMaxRows ? frameRows : 1);
    // Called directly because setValue emits valueChanged only when the value actually changes,
    // and the label must be filled on every show.
    SpinEditRowsChange();
    SpinEditRows->setFocus();
    SpinEditRows->selectAll();
}

void TDlgAnimStripLayout::SpinEditRowsChange() {
    const int32_t rows = SpinEditRows->value();
    const int32_t columns = TBaseSpriteSheet::columnsForRows(frameCount, rows);
    LabelAnimStripLayout->setText(QStringLiteral("%1 x %2").arg(columns).arg(rows));
    // Example: 12 frames with 5 rows is red and with 4 rows is green; rows > 0 keeps the modulo
    // from dividing by zero.
    const bool fits = rows > 0 && frameCount % rows == 0;
    LabelAnimStripLayout->setStyleSheet(fits ? QStringLiteral("color: #008000;")
                                             : QStringLiteral("color: #ff0000;"));
}

void TDlgAnimStripLayout::OkBtnClick() {
    // Commits text typed into the spin box but not yet taken as its value, so the check sees what
    // is on screen.
    SpinEditRows->interpretText();
    SpinEditRowsChange();
    const int32_t rows = SpinEditRows->value();
    // With frameCount 0, every row count passes.
    if (rows < 1 || frameCount % rows != 0) {
        showMessagePopup(getText("STRING_CONST.general.error.animStripRowsDontMatch"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    frameRows = rows;
    setModalResult(mrOk);
}

void TDlgAnimStripLayout::keyPressEvent(QKeyEvent* event) {
    // Enter goes through the same check as the OK button and is accepted, so the base form does
    // not handle it again.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        OkBtnClick();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

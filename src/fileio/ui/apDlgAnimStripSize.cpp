/*
 * A modal dialog that divides a sprite sheet of animStripWidth x animStripHeight pixels into
 * frames. It has two linked pairs of spin boxes: columns and rows, and frame width and frame
 * height. Editing one pair recomputes the other by integer division, with signals blocked so the
 * updates do not bounce back. checkLayout then sets FValid, the frame count label and the error
 * label. OK writes frameWidth and frameHeight and sets mrOk only when FValid holds.
 */
#include "fileio/ui/apDlgAnimStripSize.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "events/ui/apAppEventQueue.h"

namespace qv {

namespace {

// Every size spin box accepts only 1 .. kMaxValue, so each divisor used later is at least 1.
QSpinBox* sizeSpin(QWidget* parent, const char* name) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(1, TDlgAnimStripSize::kMaxValue);
    spin->setMinimumWidth(80);
    return spin;
}

QLabel* boldLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TDlgAnimStripSize::TDlgAnimStripSize(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgAnimStripSize"));
    setWindowTitle(QStringLiteral("Sprite Sheet Size"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    LabelInfo = new QLabel(QStringLiteral("The picture has no sprite sheet details.\n"
                                          "Choose how it is divided into frames."),
                           this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    auto* sizeCaption = new QLabel(QStringLiteral("Size of the sprite sheet:"), this);
    LabelAnimStripSize = boldLabel(this, "LabelAnimStripSize");
    SpinEditColumns = sizeSpin(this, "SpinEditColumns");
    SpinEditRows = sizeSpin(this, "SpinEditRows");
    SpinEditFrameWidth = sizeSpin(this, "SpinEditFrameWidth");
    SpinEditFrameHeight = sizeSpin(this, "SpinEditFrameHeight");
    auto* framesCaption = new QLabel(QStringLiteral("Number of frames:"), this);
    lblNumFrames = boldLabel(this, "lblNumFrames");
    labelError = boldLabel(this, "labelError");
    labelError->setText(QStringLiteral("The frames do not divide the sprite sheet evenly."));
    labelError->setStyleSheet(QStringLiteral("color: #ff0000;"));
    labelError->hide();
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* sheetSize = new QHBoxLayout();
    sheetSize->addWidget(sizeCaption);
    sheetSize->addWidget(LabelAnimStripSize);
    sheetSize->addStretch(1);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Columns:"), this), 0, 0);
    grid->addWidget(SpinEditColumns, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rows:"), this), 1, 0);
    grid->addWidget(SpinEditRows, 1, 1);
    grid->setColumnMinimumWidth(2, 24);
    grid->addWidget(new QLabel(QStringLiteral("Frame width:"), this), 0, 3);
    grid->addWidget(SpinEditFrameWidth, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Frame height:"), this), 1, 3);
    grid->addWidget(SpinEditFrameHeight, 1, 4);
    auto* frames = new QHBoxLayout();
    frames->addWidget(framesCaption);
    frames->addWidget(lblNumFrames);
    frames->addStretch(1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(LabelInfo);
    root->addLayout(sheetSize);
    root->addLayout(grid);
    root->addLayout(frames);
    root->addWidget(labelError);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    connect(SpinEditColumns, &QSpinBox::valueChanged, this, [this] { layoutChanged(); });
    connect(SpinEditRows, &QSpinBox::valueChanged, this, [this] { layoutChanged(); });
    connect(SpinEditFrameWidth, &QSpinBox::valueChanged, this, [this] { frameSizeChanged(); });
    connect(SpinEditFrameHeight, &QSpinBox::valueChanged, this, [this] { frameSizeChanged(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    // Room for the error label, which shows and hides without resizing.
    labelError->show();
    adjustSize();
    setFixedSize(size());
    labelError->hide();
}

void TDlgAnimStripSize::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Shows that come from the window system keep the position and the values already entered.
    if (event->spontaneous()) return;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    FormShow();
}

// The blocker keeps valueChanged from re-entering layoutChanged or frameSizeChanged while one pair
// is derived from the other. The clamp turns a quotient of 0 into 1. Example: width 100 with frame
// width 300 gives 0, so columns become 1.
void TDlgAnimStripSize::setQuietly(QSpinBox* spin, int32_t value) {
    const QSignalBlocker blocker(spin);
    spin->setValue(std::clamp(value, 1, kMaxValue));
}

void TDlgAnimStripSize::FormShow() {
    LabelAnimStripSize->setText(QStringLiteral("%1x%2").arg(animStripWidth).arg(animStripHeight));
    // Starting from 1 x 1 makes the first proposal a single frame as large as the whole sheet.
    setQuietly(SpinEditRows, 1);
    setQuietly(SpinEditColumns, 1);
    layoutChanged();
    SpinEditColumns->setFocus();
    SpinEditColumns->selectAll();
}

void TDlgAnimStripSize::layoutChanged() {
    // Example: a sheet 256 wide with 4 columns gives frames 64 wide; with 3 columns it gives 85,
    // which checkLayout rejects because 85 x 3 = 255.
    setQuietly(SpinEditFrameWidth, animStripWidth / std::max(SpinEditColumns->value(), 1));
    setQuietly(SpinEditFrameHeight, animStripHeight / std::max(SpinEditRows->value(), 1));
    checkLayout();
}

void TDlgAnimStripSize::frameSizeChanged() {
    // Example: a frame width of 60 on a 256-wide sheet gives 4 columns, which is invalid because
    // 60 x 4 = 240.
    setQuietly(SpinEditColumns, animStripWidth / std::max(SpinEditFrameWidth->value(), 1));
    setQuietly(SpinEditRows, animStripHeight / std::max(SpinEditFrameHeight->value(), 1));
    checkLayout();
}

void TDlgAnimStripSize::checkLayout() {
    const int64_t columns = SpinEditColumns->value();
    const int64_t rows = SpinEditRows->value();
    // Computed in 64 bits so the products cannot overflow. Both pairs must tile the sheet exactly,
    // because either pair may have been rounded by the integer division.
    FValid = animStripWidth % columns == 0 && animStripHeight % rows == 0 &&
             SpinEditFrameWidth->value() * columns == animStripWidth &&
             SpinEditFrameHeight->value() * rows == animStripHeight;
    if (FValid)
        lblNumFrames->setText(QString::number(columns * rows));
    else
        lblNumFrames->setText(QString::fromStdString(getText("STRING_CONST.102d")));
    labelError->setVisible(!FValid);
}

void TDlgAnimStripSize::OkBtnClick() {
    for (QSpinBox* spin : {SpinEditColumns, SpinEditRows, SpinEditFrameWidth, SpinEditFrameHeight})
        spin->interpretText();
    if (!FValid) {
        showMessagePopup(getText("STRING_CONST.DlgAnimStripSize.error.sizeMismatch"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    frameWidth = SpinEditFrameWidth->value();
    frameHeight = SpinEditFrameHeight->value();
    setModalResult(mrOk);
}

void TDlgAnimStripSize::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Enter goes through the same validation as the OK button and is accepted, so the base
        // form does not handle it.
        OkBtnClick();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

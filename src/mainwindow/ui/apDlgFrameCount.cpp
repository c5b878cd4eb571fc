/*
 * A modal dialog asking for a frame count. The spin box accepts any non-negative int, and
 * updateOkButton enables OK only when the text currently typed parses to a number from
 * kMinFrameCount to kMaxFrameCount. The check is rerun on value changes, on every edit of the
 * inner line edit, on show and in setFrameCount. OK and Enter first confirm the typed text with
 * interpretText and check again, so a count out of range does not close the dialog with mrOk.
 */
#include "mainwindow/ui/apDlgFrameCount.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace qv {

TDlgFrameCount::TDlgFrameCount(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgFrameCount"));
    setWindowTitle(QStringLiteral("Frame Count"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    auto* label = new QLabel(QStringLiteral("Number of frames:"), this);
    FrameSpin = new QSpinBox(this);
    FrameSpin->setObjectName(QStringLiteral("FrameSpin"));
    // The spin edit has no limits of its own: OK says what is allowed.
    FrameSpin->setRange(0, std::numeric_limits<int>::max());
    FrameSpin->setValue(1);
    FrameSpin->setMinimumWidth(90);
    label->setBuddy(FrameSpin);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* value = new QHBoxLayout();
    value->addWidget(label);
    value->addWidget(FrameSpin);
    value->addStretch(1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BitBtn2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(value);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    connect(FrameSpin, &QSpinBox::valueChanged, this, [this] { updateOkButton(); });
    // textEdited also covers typing that gives no valid value yet, such as an empty box, which
    // valueChanged does not report.
    connect(FrameSpin->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this] { updateOkButton(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        FrameSpin->interpretText();
        updateOkButton();
        if (OKBtn->isEnabled()) setModalResult(mrOk);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    // Sized after FormCreate and then fixed, so the dialog cannot be resized.
    resize(280, 110);
    setFixedSize(size());
    updateOkButton();
}

void TDlgFrameCount::setFrameCount(int32_t count) {
    FrameSpin->setValue(count);
    updateOkButton();
}

int32_t TDlgFrameCount::getFrameCount() const {
    return FrameSpin->value();
}

void TDlgFrameCount::updateOkButton() {
    // What is typed counts before it is confirmed.
    bool number = false;
    // cleanText drops any prefix and suffix; empty or non-numeric text leaves number false.
    // Example: typing 10000 gives a value above 9999, so OK is disabled even though the spin's
    // range admits it.
    const int value = FrameSpin->cleanText().toInt(&number);
    OKBtn->setEnabled(number && value >= kMinFrameCount && value <= kMaxFrameCount);
}

void TDlgFrameCount::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Only a show started by the program repositions the dialog, focuses the spin and selects its
    // text; a spontaneous show from the window system leaves them as they are.
    if (event->spontaneous()) return;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    FrameSpin->setFocus();
    FrameSpin->selectAll();
    updateOkButton();
}

void TDlgFrameCount::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FrameSpin->interpretText();
        updateOkButton();
        // Enter presses OK only while it is enabled.
        if (!OKBtn->isEnabled()) {
            event->accept();
            return;
        }
    }
    // Any Enter that gets this far finds OK enabled, so it may click OK.
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

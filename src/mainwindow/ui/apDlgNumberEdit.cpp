/*
 * A small modal dialog with one spin box and an OK button, for entering a whole number within
 * limits the caller sets. The spin box reads the dialog's limit fields by reference, so setLimits
 * affects its arrows at once, while its own range stays near the full int32 span so any number can
 * be typed. SpinEditChange checks the value against the limits after each change and enables OK
 * only in range. OkBtnClick, reached from both the button and Enter, commits typed text and checks
 * again before closing with mrOk.
 */
#include "mainwindow/ui/apDlgNumberEdit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qv {

namespace numberEditDialog {

// Any whole number may be typed; the arrows step only inside the limits.
class TLimitedSpinBox : public QSpinBox {
public:
    // The references point at fields of the dialog, so later setLimits calls are seen without
    // telling the spin box.
    TLimitedSpinBox(QWidget* parent, const int32_t& minimum, const int32_t& maximum)
        : QSpinBox(parent), FMinimum(minimum), FMaximum(maximum) {}

    void stepBy(int steps) override {
        // The sum is taken in 64 bits so that stepping past INT_MAX cannot overflow, then it is
        // clamped into the limits. Example: with limits 0..100 and a typed 150, one step down
        // gives 149, which is clamped to 100.
        const int64_t next = std::clamp<int64_t>(int64_t(value()) + steps, FMinimum, FMaximum);
        setValue(int32_t(next));
        // Selecting the text lets the next typed digits replace the stepped value.
        selectAll();
    }

protected:
    StepEnabled stepEnabled() const override {
        StepEnabled enabled = StepNone;
        // Up is offered only below the maximum and down only above the minimum, so a value outside
        // the limits can only step back toward them.
        if (value() < FMaximum) enabled |= StepUpEnabled;
        if (value() > FMinimum) enabled |= StepDownEnabled;
        return enabled;
    }

private:
    const int32_t& FMinimum;
    const int32_t& FMaximum;
};

} // namespace numberEditDialog

TDlgNumberEdit::TDlgNumberEdit(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgNumberEdit"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    SpinEdit = new numberEditDialog::TLimitedSpinBox(this, FMinValue, FMaxValue);
    SpinEdit->setObjectName(QStringLiteral("SpinEdit"));
    // The box itself accepts nearly every int32; the limits are enforced through OK's enabled
    // state, not through this range.
    SpinEdit->setRange(INT_MIN + 1, INT_MAX);
    SpinEdit->setMinimumWidth(90);
    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    OkBtn = new QPushButton(QStringLiteral("OK"), panelButtons);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    auto* root = new QHBoxLayout(this);
    root->addWidget(SpinEdit, 1);
    root->addWidget(panelButtons);

    connect(SpinEdit, &QSpinBox::valueChanged, this, &TDlgNumberEdit::SpinEditChange);
    connect(OkBtn, &QPushButton::clicked, this, &TDlgNumberEdit::OkBtnClick);

    TBaseForm::FormCreate();
    adjustSize();
    // The size fitted to the contents is frozen, so the dialog cannot be resized.
    setFixedSize(size());
}

void TDlgNumberEdit::setLimits(int32_t minimum, int32_t maximum) {
    // Reversed limits are swapped: setLimits(10, 3) gives 3..10. OK is then checked again against
    // the new limits.
    FMinValue = std::min(minimum, maximum);
    FMaxValue = std::max(minimum, maximum);
    SpinEditChange();
}

void TDlgNumberEdit::setValue(int32_t value) {
    SpinEdit->setValue(value);
    SpinEditChange();
}

int32_t TDlgNumberEdit::getValue() const {
    return SpinEdit->value();
}

void TDlgNumberEdit::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgNumberEdit::FormShow() {
    // Focus and a full selection let the user type a new number straight over the old one.
    SpinEdit->setFocus();
    SpinEdit->selectAll();
    SpinEditChange();
}

void TDlgNumberEdit::SpinEditChange() {
    const int32_t value = SpinEdit->value();
    OkBtn->setEnabled(value >= FMinValue && value <= FMaxValue);
}

void TDlgNumberEdit::OkBtnClick() {
    // interpretText commits text still being typed into the value before the check, so a number
    // typed and confirmed at once is judged, rather than the last committed one.
    SpinEdit->interpretText();
    SpinEditChange();
    if (OkBtn->isEnabled()) setModalResult(mrOk);
}

void TDlgNumberEdit::keyPressEvent(QKeyEvent* event) {
    // Enter runs OK's check even while OK is disabled, and so never closes
    // the dialog with a value outside the limits.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        OkBtnClick();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

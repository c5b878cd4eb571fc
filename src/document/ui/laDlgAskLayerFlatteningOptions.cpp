/*
 * Shows a modal question with two radio buttons and OK/Cancel about how colours are mapped in a
 * merge. OK copies the checked button into selectedOption before the modal result is set, so the
 * static execute can read the choice once showModal returns. execute builds a fresh dialog for
 * each call and writes the choice out only on OK. registerDialog hands execute to the layer
 * processing, which then asks through this dialog.
 */
#include "document/ui/laDlgAskLayerFlatteningOptions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/layers/laProjectLayerProcessing.h"

namespace qv {

TDlgAskLayerFlatteningOptions::TDlgAskLayerFlatteningOptions(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgAskLayerFlatteningOptions"));
    setWindowTitle(QStringLiteral("Layer flattening"));
    setBorderStyle(TFormBorderStyle::bsDialog);

    labelQuestion = new QLabel(
        QStringLiteral(
            "This operation may produce colors that are not in the palette.\nHow do you want to proceed?"),
        this);
    labelQuestion->setObjectName(QStringLiteral("labelQuestion"));
    labelQuestion->setWordWrap(true);
    radioUseDestinationLayerPalette =
        new QRadioButton(QStringLiteral("Use existing colors (best match)"), this);
    radioUseDestinationLayerPalette->setObjectName(QStringLiteral("radioUseDestinationLayerPalette"));
    // The best-match button starts checked, which matches the default of selectedOption, so OK
    // with no change picks best match.
    radioUseDestinationLayerPalette->setChecked(true);
    radioUseOptimizedPalette = new QRadioButton(QStringLiteral("Generate a new palette if needed"), this);
    radioUseOptimizedPalette->setObjectName(QStringLiteral("radioUseOptimizedPalette"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelQuestion);
    layout->addWidget(radioUseDestinationLayerPalette);
    layout->addWidget(radioUseOptimizedPalette);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, [this] {
        // The choice is stored before the modal result is set, so execute finds it already in
        // selectedOption once showModal returns mrOk.
        OkBtnClick();
        setModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgAskLayerFlatteningOptions::OkBtnClick() {
    selectedOption = radioUseDestinationLayerPalette->isChecked()
                         ? TLayerFlatteningOption::lfoUseDestinationLayerPalette
                         : TLayerFlatteningOption::lfoUseOptimizedPalette;
}

void TDlgAskLayerFlatteningOptions::FormKeyPress(QKeyEvent* event) {
    // When clickOnEnter has acted on the key, the base handler does not get it; every other key
    // goes on to the base form.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgAskLayerFlatteningOptions::keyPressEvent(QKeyEvent* event) {
    FormKeyPress(event);
}

bool TDlgAskLayerFlatteningOptions::execute(TLayerFlatteningOption& selected) {
    // A local dialog, so no state from an earlier call carries over, and it is destroyed when
    // execute returns.
    TDlgAskLayerFlatteningOptions dialog;
    if (dialog.showModal() != mrOk) return false;
    // Only on OK is selected written; on Cancel the caller's value stays as it was.
    selected = dialog.selectedOption;
    return true;
}

void TDlgAskLayerFlatteningOptions::registerDialog() {
    // After this call, the merge code reaches this dialog through the stored function pointer.
    TProjectLayerProcessing::setFlatteningOptionsDialog(&TDlgAskLayerFlatteningOptions::execute);
}

} // namespace qv

#include "colourui/ui/apDlgPaletteManagement.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TDlgPaletteManagement::TDlgPaletteManagement(QWidget* owner) : TBaseForm(owner) {
    setWindowTitle(QStringLiteral("Palettes"));
    editFileName = new QLineEdit(this);
    editFileName->setObjectName(QStringLiteral("editFileName"));
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(editFileName, 1);
    fileRow->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
    resize(420, 90);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, windowTitle(), editFileName->text());
        if (!file.isEmpty()) editFileName->setText(file);
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgPaletteManagement::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    editFileName->setText(QString::fromStdString(selectedPaletteFile));
}

void TDlgPaletteManagement::done(int result) {
    if (result == mrOk) selectedPaletteFile = editFileName->text().toStdString();
    TBaseForm::done(result);
}

} // namespace qv

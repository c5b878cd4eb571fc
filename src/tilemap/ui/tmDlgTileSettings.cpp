/*
 * Runs the modal dialog that edits the code of one tile. On each show, FormShow loads the tile's
 * code (0 when no tile is set) into the spin box, refreshes the hexadecimal label and selects the
 * text so typing replaces it. Every value change updates the label again. OK writes the value into
 * the tile through applyTileCode and ends with mrOk. Cancel ends with mrCancel without touching
 * the tile.
 */
#include "tilemap/ui/tmDlgTileSettings.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "mainwindow/apTileMapEngineSettings.h"
#include "tilemap/tmTile.h"

namespace qv {

TDlgTileSettings::TDlgTileSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgTileSettings"));
    setWindowTitle(QStringLiteral("Tile Settings"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    Label1 = new QLabel(QStringLiteral("Tile code:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    spinEditCode = new QSpinBox(this);
    spinEditCode->setObjectName(QStringLiteral("spinEditCode"));
    // The range 0..65535 keeps any entered code within 16 bits.
    spinEditCode->setRange(0, 65535);
    spinEditCode->setMinimumWidth(80);
    Label1->setBuddy(spinEditCode);
    lblHexCode = new QLabel(QStringLiteral("$0"), this);
    lblHexCode->setObjectName(QStringLiteral("lblHexCode"));
    lblHexCode->setMinimumWidth(50);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* code = new QHBoxLayout();
    code->addWidget(Label1);
    code->addWidget(spinEditCode);
    code->addWidget(lblHexCode);
    code->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(code);
    root->addWidget(Bevel1);
    root->addLayout(buttons);

    connect(spinEditCode, &QSpinBox::valueChanged, this, &TDlgTileSettings::spinEditCodeChange);
    connect(btnOk, &QPushButton::clicked, this, &TDlgTileSettings::btnOkClick);
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

void TDlgTileSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    FormShow();
}

void TDlgTileSettings::FormShow() {
    // setValue emits valueChanged only when the value differs. The explicit call below therefore
    // refreshes the label even when the loaded code equals the current value, e.g. code 0 on the
    // first showing.
    spinEditCode->setValue(tile != nullptr ? tile->getCode() : 0);
    spinEditCodeChange();
    // Focus and selection are set last, after the value, so the selection covers the newly loaded
    // number.
    spinEditCode->setFocus();
    spinEditCode->selectAll();
}

void TDlgTileSettings::spinEditCodeChange() {
    lblHexCode->setText(QString::fromStdString(tileCodeHexText(spinEditCode->value())));
}

void TDlgTileSettings::btnOkClick() {
    // With no tile set, OK still closes with mrOk but writes nothing.
    if (tile != nullptr) applyTileCode(*tile, spinEditCode->value());
    setModalResult(mrOk);
}

void TDlgTileSettings::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are routed through the OK button's click, so the code is written exactly as
    // with a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->click();
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

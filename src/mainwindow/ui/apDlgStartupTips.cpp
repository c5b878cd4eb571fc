/*
 * Builds the start-up tips dialog: a bold header, a panel in tooltip colours with an information
 * icon and the tip text, a show-at-start check box, and the Next tip and Close buttons. The
 * constructor loads every tip text once, in the user's language, through tipKeys and getText. The
 * first show picks a random tip, Next tip moves to the following one, and showTip turns any
 * out-of-range index into 0. Every close that passes through done copies the check box into
 * preferences.showStartupTips.
 */
#include "mainwindow/ui/apDlgStartupTips.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"

namespace qv {

TDlgStartupTips::TDlgStartupTips(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("DlgStartupTips"));
    setWindowTitle(QStringLiteral("Tips"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    Header = new QLabel(QStringLiteral("Did you know..."), this);
    Header->setObjectName(QStringLiteral("Header"));
    QFont font = Header->font();
    font.setBold(true);
    // The header font is 1.3 times the label's normal point size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    Header->setFont(font);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette info = Panel1->palette();
    // The tooltip colours set the panel apart from the dialog background.
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    Panel1->setPalette(info);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    LabelText = new QLabel(Panel1);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setWordWrap(true);
    LabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addWidget(Image1);
    panelLayout->addWidget(LabelText, 1);
    CheckBoxShowAtStart = new QCheckBox(QStringLiteral("Show tips at start"), this);
    CheckBoxShowAtStart->setObjectName(QStringLiteral("CheckBoxShowAtStart"));
    CheckBoxShowAtStart->setChecked(true);
    BtnNextTip = new QPushButton(QStringLiteral("Next tip"), this);
    BtnNextTip->setObjectName(QStringLiteral("BtnNextTip"));
    BtnNextTip->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxShowAtStart);
    buttons->addStretch(1);
    buttons->addWidget(BtnNextTip);
    buttons->addWidget(CloseBtn);
    auto* root = new QVBoxLayout(this);
    root->addWidget(Header);
    root->addWidget(Panel1, 1);
    root->addLayout(buttons);

    connect(BtnNextTip, &QPushButton::clicked, this, &TDlgStartupTips::BtnNextTipClick);
    // accept goes through done, which records the check box.
    connect(CloseBtn, &QPushButton::clicked, this, &TDlgStartupTips::accept);

    // The texts in the user's language.
    for (const std::string& key : tipKeys())
        tips.push_back(getText(key));
    TBaseForm::FormCreate();
    // The dialog is fixed at 458 by 249, so long tips wrap inside the label instead of growing the
    // window.
    setFixedSize(458, 249);
}

std::vector<std::string> TDlgStartupTips::tipKeys() {
    // Tip 32 is not shown.
    std::vector<std::string> keys;
    // Numbers 1 to 51 without 32 give 50 keys. Index 31 therefore holds tip33.
    for (int i = 1; i <= 51; ++i)
        if (i != 32) keys.push_back("STRING_CONST.tips.tip" + std::to_string(i));
    return keys;
}

void TDlgStartupTips::showTip(int index) {
    // This wraps the list. With 50 tips, Next on index 49 asks for 50, which becomes 0. A negative
    // index also becomes 0.
    tipIdx = index >= 0 && size_t(index) < tips.size() ? index : 0;
    // With no tips the label is empty and tipIdx stays 0.
    LabelText->setText(tips.empty() ? QString() : QString::fromStdString(tips[size_t(tipIdx)]));
}

void TDlgStartupTips::BtnNextTipClick() {
    showTip(tipIdx + 1);
}

void TDlgStartupTips::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Later shows keep the current tip. With an empty list, bounded would be asked for a range of
    // 0, so no random tip is drawn.
    if (FShownOnce || tips.empty()) return;
    FShownOnce = true;
    // bounded(n) returns a value from 0 to n-1, which is always a valid index here.
    showTip(int(QRandomGenerator::global()->bounded(quint32(tips.size()))));
}

void TDlgStartupTips::done(int result) {
    // Written with the other settings at shut-down.
    preferences.showStartupTips = CheckBoxShowAtStart->isChecked();
    TBaseForm::done(result);
}

} // namespace qv

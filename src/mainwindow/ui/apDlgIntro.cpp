#include "mainwindow/ui/apDlgIntro.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "appframe/laLanguageManagement.h"

namespace qv {

TDlgIntro::TDlgIntro(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("DlgIntro"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 180);
    FCloseTimer = new QTimer(this);
    FCloseTimer->setSingleShot(true);
    connect(FCloseTimer, &QTimer::timeout, this, &QWidget::close);
}

void TDlgIntro::start(int showMs) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    FCloseTimer->start(showMs);
}

void TDlgIntro::mousePressEvent(QMouseEvent*) {
    close();
}

void TDlgIntro::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 28, 40));
    painter.setPen(QColor(5, 172, 234));
    QFont font = painter.font();
    font.setPointSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(rect().adjusted(0, 0, 0, -30), Qt::AlignCenter,
                     QString::fromStdString(getText("STRING_CONST.100C")));
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(rect().adjusted(0, 60, 0, 0), Qt::AlignCenter, QStringLiteral("Version 8"));
}

} // namespace qv

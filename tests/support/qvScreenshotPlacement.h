#pragma once

// Placement of the windows that a screenshot shows: every window lies wholly
// on the screen, so that a picture never lacks a part of a window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>

namespace qvtest {

inline QRect screenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

// Moves a shown window as near to wanted (its frame's top-left) as the
// screen allows with the whole frame on it.
inline void placeOnScreen(QWidget& window, QPoint wanted) {
    const QRect screen = screenArea();
    const QRect frame = window.frameGeometry();
    const QPoint frameOffset = window.pos() - frame.topLeft();
    const int x = std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - frame.width()));
    const int y = std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - frame.height()));
    window.move(QPoint(x, y) + frameOffset);
}

// Puts a shown window right of another, 20 pixels apart, when it fits there;
// otherwise as near to that as the screen allows.
inline void placeBeside(QWidget& window, const QWidget& left) {
    placeOnScreen(window, QPoint(left.frameGeometry().right() + 20, left.frameGeometry().top()));
}

// Every visible window (menus and tool tips aside) lies wholly on the screen.
inline void expectAllWindowsOnScreen() {
    const QRect screen = screenArea();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << "window \"" << window->windowTitle().toStdString() << "\" ("
            << window->metaObject()->className() << ") at " << frame.x() << "," << frame.y() << " size "
            << frame.width() << "x" << frame.height() << " leaves the screen of " << screen.width() << "x"
            << screen.height();
    }
}

} // namespace qvtest

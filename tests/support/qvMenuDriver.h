#pragma once
// Driving the main window's menus and the modal windows they open, as a user
// does: clicks on the menu bar and the entries, and answers given to a window
// once it shows.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/qvUiWait.h"

namespace qvtest {

// Chooses a menu entry: a click on the menu bar, then on each sub-menu on the
// way, then on the entry. False when a menu does not open or an entry on the
// way is missing or disabled.
inline bool chooseMenuEntry(QMenuBar* bar, const std::vector<std::string>& path) {
    auto* menu = bar->findChild<QMenu*>(QString::fromStdString(path.front()));
    if (!menu) return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    if (!waitUntil([&] { return menu->isVisible(); }, 5000)) return false;
    for (size_t i = 1; i < path.size(); ++i) {
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName().toStdString() == path[i] ||
                (action->menu() && action->menu()->objectName().toStdString() == path[i]))
                entry = action;
        if (!entry || !entry->isEnabled()) {
            menu->close();
            return false;
        }
        const QPoint at = menu->actionGeometry(entry).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        if (QMenu* sub = entry->menu()) {
            if (!waitUntil([&] { return sub->isVisible(); }, 5000)) return false;
            menu = sub;
            continue;
        }
        return true;
    }
    return false;
}

// Hands the window that find() returns to answer once it is shown (once;
// gives up after two minutes, so that a loaded machine does not leave a
// dialog open for ever).
inline void answerWhenShown(QObject* owner, std::function<QWidget*()> find,
                            std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(owner);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, end, find, answer] {
        QWidget* window = find();
        if (std::chrono::steady_clock::now() > end || (window && window->isVisible())) {
            poll->stop();
            poll->deleteLater();
            if (window && window->isVisible()) answer(window);
        }
    });
    poll->start(50);
}

} // namespace qvtest

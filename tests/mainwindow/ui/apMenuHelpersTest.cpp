// The menu helpers of the main window: the remembered enabled state of menu
// entries, and the pop-up menu that opens when a button is held.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <random>
#include <vector>

#include "mainwindow/ui/apDelayedSubMenuHandler.h"
#include "mainwindow/ui/apMenuStateController.h"
#include "support/qvUiWait.h"

using namespace qv;

// File-local names of their own: test files compile in batches.
namespace menuhelperstest {

namespace {

std::vector<bool> states(const QMenu& menu) {
    std::vector<bool> result;
    for (const QAction* action : menu.actions())
        result.push_back(action->isEnabled());
    return result;
}

// Whatever the entries' states, storing (with or without disabling) and
// restoring gives every entry the state it had when last stored; entries
// never stored keep theirs.
TEST(TMenuStateController, restoreGivesBackTheLastStoredStates) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        QMenu first, second;
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            first.addAction(QStringLiteral("a"))->setEnabled(random() % 2);
            second.addAction(QStringLiteral("b"))->setEnabled(random() % 2);
        }
        TMenuStateController controller;
        EXPECT_TRUE(controller.isEmpty());
        const std::vector<bool> before1 = states(first), before2 = states(second);
        const bool disable = random() % 2;
        if (disable)
            controller.storeSubMenuEntryStatesAndDisable({&first, &second});
        else
            controller.storeSubMenuEntryStates({&first, &second});
        if (disable) {
            for (const QMenu* menu : {&first, &second})
                for (const QAction* action : menu->actions())
                    EXPECT_FALSE(action->isEnabled());
        }
        // Meanwhile the states change and a new entry comes.
        for (QAction* action : first.actions())
            action->setEnabled(random() % 2);
        QAction* added = first.addAction(QStringLiteral("new"));
        const bool addedState = random() % 2;
        added->setEnabled(addedState);
        EXPECT_FALSE(controller.getValue(added));
        controller.restoreSubMenuEntryStates({&first, &second});
        std::vector<bool> expected1 = before1;
        expected1.push_back(addedState);
        EXPECT_EQ(states(first), expected1);
        EXPECT_EQ(states(second), before2);
    }
}

TEST(TMenuStateController, aLaterStoreOverwritesAndADeletedEntryIsForgotten) {
    QMenu menu;
    QAction* kept = menu.addAction(QStringLiteral("kept"));
    auto* gone = new QAction(QStringLiteral("gone"), &menu);
    menu.addAction(gone);
    TMenuStateController controller;
    controller.storeSubMenuEntryStatesAndDisable({&menu});
    EXPECT_TRUE(controller.getValue(kept));
    kept->setEnabled(false);
    controller.storeSubMenuEntryStates({&menu});
    EXPECT_FALSE(controller.getValue(kept));
    kept->setEnabled(true);
    controller.restoreSubMenuEntryStates({&menu});
    EXPECT_FALSE(kept->isEnabled());
    delete gone;
    controller.restoreSubMenuEntryStates({&menu, nullptr});
    EXPECT_FALSE(controller.isEmpty());
}

class TDelayedSubMenuHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(300, 200);
        FButton = new QPushButton(QStringLiteral("Tips"), FWindow.get());
        FButton->setGeometry(40, 50, 60, 30);
        FMenu = new QMenu(FWindow.get());
        FMenu->addAction(QStringLiteral("one"));
        FMenu->addAction(QStringLiteral("two"));
        // The way the owners arm it: on the button's press, off on its release.
        QObject::connect(FButton, &QPushButton::pressed,
                         [this] { FHandler.enableSubMenuDelayedOpen(FButton, FMenu); });
        QObject::connect(FButton, &QPushButton::released, [this] { FHandler.disableSubMenuDelayedOpen(); });
        QObject::connect(FButton, &QPushButton::clicked, [this] { ++FClicks; });
        FWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    std::unique_ptr<QWidget> FWindow;
    QPushButton* FButton = nullptr;
    QMenu* FMenu = nullptr;
    TDelayedSubMenuHandler FHandler;
    int FClicks = 0;
};

// Held for 200 ms: the menu opens at the button's top right corner, the
// button comes up without a click, and the handler is disarmed once the
// menu has closed.
TEST_F(TDelayedSubMenuHandlerTest, aHeldButtonOpensTheMenuAtItsTopRightCorner) {
    QPoint shownAt;
    bool wasDown = true;
    FMenu->connect(FMenu, &QMenu::aboutToShow, [&] {
        QTimer::singleShot(50, [&] {
            shownAt = FMenu->pos();
            wasDown = FButton->isDown();
            EXPECT_TRUE(FHandler.isMenuOpeningInProgress());
            // A release meanwhile does not disarm the open menu's handler.
            FHandler.disableSubMenuDelayedOpen();
            FMenu->close();
        });
    });
    QTest::mousePress(FButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(FHandler.isArmed());
    ASSERT_TRUE(qvtest::waitUntil([&] { return !shownAt.isNull(); }, 2000));
    EXPECT_EQ(shownAt, FButton->mapToGlobal(QPoint(FButton->width(), 0)));
    EXPECT_EQ(shownAt, TDelayedSubMenuHandler::popupPoint(*FButton));
    EXPECT_FALSE(wasDown);
    qvtest::waitFor(30);
    EXPECT_FALSE(FHandler.isArmed());
    EXPECT_FALSE(FHandler.isMenuOpeningInProgress());
    QTest::mouseRelease(FButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(FClicks, 0);
}

// Released before 200 ms: a click, no menu.
TEST_F(TDelayedSubMenuHandlerTest, aShortClickOpensNoMenu) {
    bool shown = false;
    FMenu->connect(FMenu, &QMenu::aboutToShow, [&] {
        shown = true;
        FMenu->close();
    });
    QTest::mouseClick(FButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(FHandler.isArmed());
    qvtest::waitFor(TDelayedSubMenuHandler::cOpenDelayMs + 150);
    EXPECT_FALSE(shown);
    EXPECT_EQ(FClicks, 1);
}

} // namespace

} // namespace menuhelperstest

#include "appframe/apDlgNotification.h"

#include <gtest/gtest.h>

#include "support/qvSettingsFolderTest.h"

namespace qv {
namespace {

class TShownNotificationIdsTest : public qvtest::TSettingsFolderTest {
protected:
    void TearDown() override {
        freeShownNotificationIds();
        qvtest::TSettingsFolderTest::TearDown();
    }
};

// Notifications raised before the start step made the set (or in a program
// part that never runs it) are still shown once per session.
TEST_F(TShownNotificationIdsTest, theSetIsMadeOnFirstUse) {
    freeShownNotificationIds();
    EXPECT_FALSE(isNotificationIdShown("hint.early"));
    EXPECT_TRUE(admitNotification("hint.early", true));
    EXPECT_TRUE(isNotificationIdShown("hint.early"));
    EXPECT_FALSE(admitNotification("hint.early", true));
    // Not once per session: shown every time, and still entered.
    EXPECT_TRUE(admitNotification("hint.early", false));
    EXPECT_TRUE(admitNotification("", true));
    EXPECT_TRUE(admitNotification("", true));
}

TEST_F(TShownNotificationIdsTest, aNewSessionForgetsAndADismissalHolds) {
    createShownNotificationIds();
    EXPECT_TRUE(admitNotification("hint.run", true));
    EXPECT_FALSE(admitNotification("hint.run", true));
    freeShownNotificationIds();
    createShownNotificationIds();
    EXPECT_TRUE(admitNotification("hint.run", true));

    setNotificationDismissedPermanently("hint.gone", 1);
    EXPECT_FALSE(admitNotification("hint.gone", false));
    EXPECT_TRUE(isNotificationIdShown("hint.gone"));
}

} // namespace
} // namespace qv

/*
 * Tests the notification banners shown through showNotification and through the app event queue,
 * finding them among the visible top-level widgets. Each test starts with a fresh event queue and
 * notification display, and tear-down closes every visible banner, flushes deferred deletes, then
 * frees the display and the queue in the reverse of set-up. Freeing and recreating the display
 * stands for a new run: once-per-session suppression resets then, while a got-it dismissal
 * persists in the settings under the Hints section. The tests also cover key and mouse dismissal,
 * the time-out, wrapping and placement of long text, and which queued notification a newer one
 * replaces.
 */
#include "appframe/ui/apDlgNotification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include "appframe/apSystemPresets.h"
#include "settingsFolderFixture.h"

namespace qv {
namespace {

// Only visible banners count, so a banner that has been closed drops out at once, even before its
// deletion has run.
std::vector<TDlgNotification*> shownBanners() {
    std::vector<TDlgNotification*> banners;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* banner = qobject_cast<TDlgNotification*>(widget); banner && banner->isVisible())
            banners.push_back(banner);
    return banners;
}

// Lets the freed banners go.
void settle() {
    // A direct processEvents call may leave deferred deletes pending, so they are sent explicitly
    // first; processEvents then handles whatever else is queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class TDlgNotificationTest : public TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createNotificationDisplay();
    }
    void TearDown() override {
        for (TDlgNotification* banner : shownBanners())
            banner->close();
        // Closed banners are flushed while the display still exists, so the next test starts with
        // no leftover top-level banner.
        settle();
        freeNotificationDisplay();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
};

TEST_F(TDlgNotificationTest, oncePerSessionNotificationShowsOnce) {
    // The third argument asks for once-per-session display, the fourth is the identifier that
    // suppression and dismissal are tracked under, and the last is the display time in
    // milliseconds; 20000 keeps the banner up for the whole test.
    showNotification("Saved as a copy", TNotificationKind::nkInfo, true, "hint.savedCopy", "", 20000);
    ASSERT_EQ(shownBanners().size(), 1u);
    // A repeat while the first banner is still shown adds no second banner.
    showNotification("Saved as a copy", TNotificationKind::nkInfo, true, "hint.savedCopy", "", 20000);
    settle();
    EXPECT_EQ(shownBanners().size(), 1u);
    // Closed without the got-it link: still not shown again in this run.
    shownBanners()[0]->close();
    settle();
    showNotification("Saved as a copy", TNotificationKind::nkInfo, true, "hint.savedCopy", "", 20000);
    settle();
    EXPECT_TRUE(shownBanners().empty());
    // A new run shows it again.
    freeNotificationDisplay();
    createNotificationDisplay();
    showNotification("Saved as a copy", TNotificationKind::nkInfo, true, "hint.savedCopy", "", 20000);
    EXPECT_EQ(shownBanners().size(), 1u);
}

// Suppression needs both the flag and a non-empty identifier: the first pair has an identifier
// without the flag, the second has the flag with an empty identifier, so all four show.
TEST_F(TDlgNotificationTest, withoutOncePerSessionOrIdentifierEveryNotificationShows) {
    showNotification("One", TNotificationKind::nkInfo, false, "hint.repeat", "", 20000);
    showNotification("One", TNotificationKind::nkInfo, false, "hint.repeat", "", 20000);
    showNotification("Two", TNotificationKind::nkError, true, "", "", 20000);
    showNotification("Two", TNotificationKind::nkError, true, "", "", 20000);
    EXPECT_EQ(shownBanners().size(), 4u);
}

TEST_F(TDlgNotificationTest, gotItDismissesForGoodAcrossRuns) {
    showNotification("Tip", TNotificationKind::nkInfo, false, "hint.tip", "", 20000);
    ASSERT_EQ(shownBanners().size(), 1u);
    QTest::mouseClick(shownBanners()[0]->labelGotIt, Qt::LeftButton);
    settle();
    EXPECT_TRUE(shownBanners().empty());
    EXPECT_TRUE(TDlgNotification::isDismissedPermanently("hint.tip"));
    // The dismissal is stored as 1 under the identifier; the default 0 passed here would come back
    // if nothing had been written.
    EXPECT_EQ(readSettingsInteger("Hints", "hint.tip", 0), 1);
    freeNotificationDisplay();
    createNotificationDisplay();
    // Unlike once-per-session suppression, this survives recreating the display and holds even
    // though the flag is false.
    showNotification("Tip", TNotificationKind::nkInfo, false, "hint.tip", "", 20000);
    settle();
    EXPECT_TRUE(shownBanners().empty());
    // An empty identifier is never dismissed and writes nothing.
    TDlgNotification::setDismissedPermanently("", 1);
    EXPECT_FALSE(TDlgNotification::isDismissedPermanently(""));
}

TEST_F(TDlgNotificationTest, keysAndTheCloseMarkClose) {
    showNotification("Escape me", TNotificationKind::nkInfo, false, "hint.keys", "", 20000);
    // Escape closes without a permanent dismissal, so the same identifier shows again below.
    QTest::keyClick(shownBanners()[0], Qt::Key_Escape);
    settle();
    EXPECT_TRUE(shownBanners().empty());
    EXPECT_FALSE(TDlgNotification::isDismissedPermanently("hint.keys"));

    showNotification("Close me", TNotificationKind::nkInfo, false, "hint.keys", "", 20000);
    // A click on Label1 closes the banner the same way, again without dismissing the identifier.
    QTest::mouseClick(shownBanners()[0]->Label1, Qt::LeftButton);
    settle();
    EXPECT_TRUE(shownBanners().empty());

    showNotification("Enter means got it", TNotificationKind::nkInfo, false, "hint.keys", "", 20000);
    // Return acts like the got-it link and records the permanent dismissal.
    QTest::keyClick(shownBanners()[0], Qt::Key_Return);
    settle();
    EXPECT_TRUE(TDlgNotification::isDismissedPermanently("hint.keys"));
}

TEST_F(TDlgNotificationTest, closesItselfWhenItsTimeIsUp) {
    // The banner gets 50 ms; QTRY polls for up to 5000 ms, so a slow event loop is tolerated while
    // the banner's own timer must still close it.
    showNotification("Short", TNotificationKind::nkInfo, false, "", "", 50);
    ASSERT_EQ(shownBanners().size(), 1u);
    QTRY_VERIFY_WITH_TIMEOUT(shownBanners().empty(), 5000);
}

TEST_F(TDlgNotificationTest, warningWrapsAtSixHundredPixelsAtTheTopCentre) {
    // Sixty copies of a 55-character sentence give 3300 characters, enough to force many wrapped
    // lines.
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "The palette holds colours that the frame does not use. ";
    showNotification(longText, TNotificationKind::nkWarning, false, "", "", 20000);
    ASSERT_EQ(shownBanners().size(), 1u);
    TDlgNotification* banner = shownBanners()[0];
    EXPECT_LE(banner->textArea->width(), 600);
    // More than three lines' height shows the text wrapped instead of being cut to one line.
    EXPECT_GT(banner->textArea->height(), 3 * banner->textArea->fontMetrics().height());
    // The banner's size follows from the text area: 20 px past its right edge and 30 px below its
    // bottom, e.g. a text area at x 50 and 600 wide gives a banner 670 wide.
    EXPECT_EQ(banner->width(), banner->textArea->x() + banner->textArea->width() + 20);
    EXPECT_EQ(banner->height(), banner->textArea->y() + banner->textArea->height() + 30);
    const QRect area = banner->screen()->availableGeometry();
    // The banner sits flush with the top of the available screen area, horizontally centred to
    // within 2 px to allow for rounding.
    EXPECT_EQ(banner->frameGeometry().top(), area.top());
    EXPECT_LE(std::abs(banner->frameGeometry().center().x() - area.center().x()), 2);
    EXPECT_EQ(banner->textArea->palette().color(QPalette::WindowText), QColor(104, 72, 0));
    EXPECT_EQ(banner->panelContent->palette().color(QPalette::Window), QColor(255, 255, 144));
    EXPECT_TRUE(banner->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Every line of the banner's text as the label lays it out fits its width.
bool textFitsItsLabel(const QLabel* label) {
    // Lays the label's text out again with word wrap at the label's width; a line that cannot
    // break narrower reports a natural width beyond that width and fails the check.
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    bool fits = true;
    // createLine returns an invalid line once all the text is placed, which ends the loop; every
    // line is still laid out after one fails.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        fits = fits && line.naturalTextWidth() <= label->width();
    }
    layout.endLayout();
    return fits;
}

// A long path with no spaces must wrap within 600 px without losing characters, while a
// 400-character word must lose its middle.
TEST_F(TDlgNotificationTest, longWordsWrapOrLoseTheirMiddleNotTheirEnd) {
    std::string folder = "/home/artist";
    for (int i = 0; i < 12; ++i)
        folder += "/a-rather-long-folder-name-" + std::to_string(i);
    const std::string path = folder + "/sprites-final.qvp";
    const std::string word(400, 'W');
    showNotification("Could not save " + path + " because " + word + "_END is in the way",
                     TNotificationKind::nkError, false, "", "", 20000);
    ASSERT_EQ(shownBanners().size(), 1u);
    const QLabel* text = shownBanners()[0]->textArea;
    EXPECT_LE(text->width(), 600);
    EXPECT_TRUE(textFitsItsLabel(text));
    QString shown = text->text();
    // The shown text may carry zero-width spaces as break points; they are stripped so the path
    // compares character for character.
    shown.remove(QChar(0x200B));
    // The path keeps every character; the one unbreakable word keeps its ends.
    EXPECT_TRUE(shown.contains(QString::fromStdString(path)));
    EXPECT_TRUE(shown.contains("_END is in the way"));
    // The ellipsis U+2026 between runs of W marks the elided middle of the long word.
    EXPECT_TRUE(shown.contains(QString::fromUtf8("WWW\u2026WWW")));
    EXPECT_TRUE(shown.startsWith("Could not save /home/artist/"));
}

TEST_F(TDlgNotificationTest, noDisplayTimeMeansTheUsualTime) {
    // Zero and a negative time both fall back to the 20000 ms timer.
    for (int32_t time : {0, -5}) {
        showNotification("Stays a while", TNotificationKind::nkInfo, false, "", "", time);
        ASSERT_FALSE(shownBanners().empty());
        QPointer<TDlgNotification> banner = shownBanners().back();
        EXPECT_EQ(banner->closeTimer->interval(), 20000);
        // After 50 ms and a flush of deferred deletes the banner must still be up; the QPointer
        // turns null if the banner was deleted.
        QTest::qWait(50);
        settle();
        ASSERT_TRUE(banner);
        EXPECT_TRUE(banner->isVisible());
        // Closing each banner before the next round leaves only the new one visible, so back()
        // finds it.
        banner->close();
        settle();
    }
}

TEST_F(TDlgNotificationTest, notificationEventsShowBanners) {
    // Events through the queue take the same path; setRegId and setOncePerSession stand for the
    // identifier and the flag.
    auto event = std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, "Disk full", 20000);
    event->setRegId("hint.disk");
    event->setOncePerSession(true);
    getAppEventQueue()->process(std::move(event));
    ASSERT_EQ(shownBanners().size(), 1u);
    EXPECT_EQ(shownBanners()[0]->textArea->text(), "Disk full");
    // This event sets no identifier, so the once-per-session flag of the first has nothing to
    // match.
    getAppEventQueue()->process(
        std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, "Disk full", 20000));
    EXPECT_EQ(shownBanners().size(), 2u); // no identifier: shown again
}

TEST(TNotificationDisplayEvent, anIdenticalNewerNotificationReplacesAQueuedOne) {
    // canDismiss holds only when kind and text both match; the display time (1000 against 5000)
    // does not count, and a plain TAppEvent is never matched.
    const TNotificationDisplayEvent warning(TNotificationKind::nkWarning, "Low memory", 1000);
    const TNotificationDisplayEvent same(TNotificationKind::nkWarning, "Low memory", 5000);
    const TNotificationDisplayEvent error(TNotificationKind::nkError, "Low memory", 1000);
    const TNotificationDisplayEvent other(TNotificationKind::nkWarning, "Disk full", 1000);
    const TAppEvent plain;
    EXPECT_TRUE(same.canDismiss(warning));
    EXPECT_FALSE(error.canDismiss(warning));
    EXPECT_FALSE(other.canDismiss(warning));
    EXPECT_FALSE(warning.canDismiss(plain));
}

} // namespace
} // namespace qv

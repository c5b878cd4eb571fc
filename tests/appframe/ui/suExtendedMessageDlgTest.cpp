/*
 * Tests for showMessageWithDontShowAgain and TAdvMsgBox, which show a message box with a "do not
 * show again" check box and keep the answer as a <name>Check and <name>Result pair under a
 * settings key. Each test either stores such a pair in TSettingsStore or lets a timer answer the
 * box from inside its modal loop. It then checks the returned modal result, how many boxes
 * appeared, and which values were written. Only a pair with a ticked box and two number values
 * skips the box. Closing a box, or refusing one when forgetting on refusal, leaves the settings as
 * they were. A last test checks that a failed text lookup is reported in an error box.
 */
#include "appframe/ui/suExtendedMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "platform/apSettingsStore.h"
#include "settingsFolderFixture.h"

namespace qv {
namespace {

// Answers the next message box that opens: ticks its check box as asked and
// presses the button. Counts the boxes it saw.
class TBoxAnswerer {
public:
    // The call under test blocks in the box's modal loop, so the box is answered from a 5 ms timer
    // whose handler runs inside that loop. The timer keeps running after a click, so one answerer
    // also answers a second box in the same test; this is why tests that ask twice expect shown to
    // be 2.
    void answer(QMessageBox::StandardButton button, bool tick) {
        FButton = button;
        FTick = tick;
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Before a box opens, or between two boxes, there is no modal widget; the tick does
            // nothing and the next tick tries again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            ++shown;
            // The caption is recorded before the box is ticked and clicked, so the test can check
            // the check box's text after the box has closed.
            caption = box->checkBox() ? box->checkBox()->text().toStdString() : "";
            if (box->checkBox()) box->checkBox()->setChecked(FTick);
            box->button(FButton)->click();
        });
        FTimer.start();
    }
    // Read by the tests after the call returns; each box the timer answers adds one.
    int shown = 0;
    std::string caption;

private:
    QTimer FTimer;
    QMessageBox::StandardButton FButton = QMessageBox::Ok;
    bool FTick = false;
};

// The settings key that the tests write to and read back; each dialog name adds "Check" and
// "Result" to it.
const std::string cHints = "\\Software\\Brantel\\Quillavine 8\\Hints";

using TAdvMsgBoxTest = TSettingsFolderTest;

// With the box ticked and OK pressed, the answer is stored and returned again without a second
// box, even though the answerer is still polling.
TEST_F(TAdvMsgBoxTest, rememberedAnswerSkipsTheBox) {
    TBoxAnswerer answerer;
    answerer.answer(QMessageBox::Ok, true);
    EXPECT_EQ(
        showMessageWithDontShowAgain(nullptr, "Title", "Message", "askSample", {TMsgDlgBtn::mbOK}, false),
        mrOk);
    EXPECT_EQ(answerer.shown, 1);
    EXPECT_EQ(answerer.caption, "Do not show this message again");
    // Stored as numbers under Hints.
    const auto check = TSettingsStore::global().readValue(cHints, "askSampleCheck");
    // Both values are required; the Check value of 1 records the ticked box.
    const auto result = TSettingsStore::global().readValue(cHints, "askSampleResult");
    ASSERT_TRUE(check && result);
    EXPECT_EQ(check->kind, TSettingsValue::TKind::svNumber);
    EXPECT_EQ(check->number, 1u);
    EXPECT_EQ(result->number, uint32_t(mrOk));

    // The next call answers from the settings without showing anything.
    EXPECT_EQ(
        showMessageWithDontShowAgain(nullptr, "Title", "Message", "askSample", {TMsgDlgBtn::mbOK}, false),
        mrOk);
    // shown is still 1, so the second call opened no box.
    EXPECT_EQ(answerer.shown, 1);
}

// Unticked: the Result is still written, but the box appears again on the next call.
TEST_F(TAdvMsgBoxTest, untickedAnswerIsStoredButAskedAgain) {
    TBoxAnswerer answerer;
    answerer.answer(QMessageBox::Yes, false);
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askTwice", yesNo, false), mrYes);
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askTwice", yesNo, false), mrYes);
    EXPECT_EQ(answerer.shown, 2);
    EXPECT_TRUE(TSettingsStore::global().readValue(cHints, "askTwiceResult").has_value());
}

// The last argument asks to forget a refusal: No, even with the box ticked, writes neither value,
// so the second call asks again.
TEST_F(TAdvMsgBoxTest, forgetOnRefusalAsksAgainAfterNo) {
    TBoxAnswerer answerer;
    answerer.answer(QMessageBox::No, true);
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askRefused", yesNo, true), mrNo);
    EXPECT_FALSE(TSettingsStore::global().readValue(cHints, "askRefusedCheck").has_value());
    EXPECT_FALSE(TSettingsStore::global().readValue(cHints, "askRefusedResult").has_value());
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askRefused", yesNo, true), mrNo);
    EXPECT_EQ(answerer.shown, 2);
}

// Closes the next message box by its close box after ticking its check box.
void closeNextBoxByItsCloseBox(int& shown) {
    QTimer::singleShot(5, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++shown;
        if (box->checkBox()) box->checkBox()->setChecked(true);
        // close() leaves the box through its close box instead of a button; on a Yes/No box the
        // tests expect mrCancel from this.
        box->close();
    });
}

// A ticked box closed by its close box returns mrCancel and writes nothing. A pair stored earlier
// with an unticked box (Check 0) still shows the box and is left unchanged afterwards.
TEST_F(TAdvMsgBoxTest, closingAYesNoBoxAnswersCancelAndRemembersNothing) {
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    int shown = 0;
    closeNextBoxByItsCloseBox(shown);
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askClosed", yesNo, false), mrCancel);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(TSettingsStore::global().readValue(cHints, "askClosedCheck").has_value());
    EXPECT_FALSE(TSettingsStore::global().readValue(cHints, "askClosedResult").has_value());

    // An answer remembered before stays as it was.
    TSettingsStore::global().writeNumber(cHints, "askKeptCheck", 0);
    TSettingsStore::global().writeNumber(cHints, "askKeptResult", mrYes);
    // Uses TAdvMsgBox directly: the buttons and the key and name are set before Execute.
    TAdvMsgBox box;
    box.setButtons(yesNo);
    box.setRegKey(cHints, "askKept");
    closeNextBoxByItsCloseBox(shown);
    EXPECT_EQ(box.Execute(), mrCancel);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(box.getCBoxChecked());
    EXPECT_EQ(TSettingsStore::global().readValue(cHints, "askKeptCheck")->number, 0u);
    EXPECT_EQ(TSettingsStore::global().readValue(cHints, "askKeptResult")->number, uint32_t(mrYes));
}

// askHalf has only its Check value, and askText has its Result stored as text; neither counts as
// remembered, so both boxes appear.
TEST_F(TAdvMsgBoxTest, halfARememberedPairOrATextValueCountsAsNothing) {
    TSettingsStore::global().writeNumber(cHints, "askHalfCheck", 1);
    TSettingsStore::global().writeNumber(cHints, "askTextCheck", 1);
    TSettingsStore::global().writeText(cHints, "askTextResult", "1");
    TBoxAnswerer answerer;
    answerer.answer(QMessageBox::Cancel, false);
    const TMsgDlgButtons okCancel{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askHalf", okCancel, false), mrCancel);
    EXPECT_EQ(showMessageWithDontShowAgain(nullptr, "T", "M", "askText", okCancel, false), mrCancel);
    EXPECT_EQ(answerer.shown, 2);
}

// With amShowChecked and a stored Check of 0, the box reports itself unticked and returns the
// stored mrIgnore. No timer is set to answer a box here, so Execute must return without showing
// one. After DeleteRegEntries the box falls back to ticked with result 0, and the Check value is
// gone.
TEST_F(TAdvMsgBoxTest, showCheckedBehaviourIsSuppressedByAnUntickedBox) {
    TSettingsStore::global().writeNumber(cHints, "boxCheck", 0);
    TSettingsStore::global().writeNumber(cHints, "boxResult", mrIgnore);
    TAdvMsgBox box;
    box.setBehavior(TAMBehavior::amShowChecked);
    box.setRegKey(cHints, "box");
    EXPECT_FALSE(box.getCBoxChecked());
    EXPECT_EQ(box.getResult(), mrIgnore);
    EXPECT_EQ(box.Execute(), mrIgnore);
    box.DeleteRegEntries();
    EXPECT_TRUE(box.getCBoxChecked());
    EXPECT_EQ(box.getResult(), 0);
    EXPECT_FALSE(TSettingsStore::global().readValue(cHints, "boxCheck").has_value());
}

// installTextErrorMessageBox sends failed getText lookups to a modal box. The poll records that
// box's text and presses Ok, and getText still returns its fallback string.
TEST(TextErrorMessageBox, missingTextsAreShownInAnErrorBox) {
    installTextErrorMessageBox();
    std::string shownText;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownText = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    EXPECT_EQ(getText("STRING_CONST.no.such.text"), "** Could not get Text **");
    // Clears the error sink so that later failed lookups open no box.
    setTextErrorSink({});
    EXPECT_NE(shownText.find("STRING_CONST.no.such.text"), std::string::npos);
}

} // namespace
} // namespace qv

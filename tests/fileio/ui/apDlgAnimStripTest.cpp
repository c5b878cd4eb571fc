// The sprite-sheet dialogs driven with keys and clicks: the rows dialog
// shows the layout the rows give and accepts only rows that divide the
// frames; the size dialog keeps the grid and the frame size in step and
// refuses a grid that does not divide the picture. Pictures of both on a
// real X display (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>

#include "appframe/laLanguageManagement.h"
#include "fileio/ui/apDlgAnimStripLayout.h"
#include "fileio/ui/apDlgAnimStripSize.h"
#include "support/qvMenuDriver.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"

namespace animStripDialogsTest {

using namespace qv;

// Clicks OK on the next message box and keeps its text.
void answerNextBox(QObject* owner, std::string* text) {
    // The handler is registered before the action that opens the box, keeps its text when asked
    // to, and clicks the box's first button.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [text](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            if (text != nullptr) *text = box->text().toStdString();
            QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        });
}

void typeValue(QSpinBox* spin, int value) {
    // Selecting all first makes the typed digits replace the value instead of being added to it.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
}

bool isRed(const QLabel* label) {
    // The red warning is detected through the label's stylesheet colour, not through its palette.
    return label->styleSheet().contains(QStringLiteral("#ff0000"));
}

class TAnimStripDialogs : public qvtest::TSettingsFolderTest {};

TEST_F(TAnimStripDialogs, theRowsDialogShowsTheLayoutAndAcceptsOnlyRowsThatDivideTheFrames) {
    TDlgAnimStripLayout dialog;
    dialog.frameCount = 10;
    dialog.frameRows = 3;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The proposal shows first: 3 rows of 10 frames is 4 x 3, in red.
    EXPECT_EQ(dialog.SpinEditRows->value(), 3);
    EXPECT_EQ(dialog.LabelAnimStripLayout->text(), QStringLiteral("4 x 3"));
    EXPECT_TRUE(isRed(dialog.LabelAnimStripLayout));
    std::string shown;
    answerNextBox(&dialog, &shown);
    // OK with a layout that does not fit shows the error box and leaves the dialog open.
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(shown, getText("STRING_CONST.general.error.animStripRowsDontMatch"));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_NE(dialog.getModalResult(), mrOk);

    // With 2 rows, 5 x 2 holds exactly 10 frames. Return then accepts as OK does and stores the
    // rows in frameRows.
    typeValue(dialog.SpinEditRows, 2);
    EXPECT_EQ(dialog.LabelAnimStripLayout->text(), QStringLiteral("5 x 2"));
    EXPECT_FALSE(isRed(dialog.LabelAnimStripLayout));
    QTest::keyClick(dialog.SpinEditRows, Qt::Key_Return);
    EXPECT_EQ(dialog.getModalResult(), mrOk);
    EXPECT_EQ(dialog.frameRows, 2);
}

TEST_F(TAnimStripDialogs, theRowsDialogStartsWithOneRowAndCancels) {
    TDlgAnimStripLayout dialog;
    dialog.frameCount = 7;
    // A row count of 0 shows as 1 row, holding all 7 frames.
    dialog.frameRows = 0;
    int result = -1;
    // The condition returns the dialog itself, so the checks run once showModal has it up.
    // showModal blocks until Cancel is clicked.
    qvtest::answerWhenShown(
        &dialog, [&dialog]() -> QWidget* { return &dialog; },
        [&dialog](QWidget*) {
            EXPECT_EQ(dialog.SpinEditRows->value(), 1);
            EXPECT_EQ(dialog.LabelAnimStripLayout->text(), QStringLiteral("7 x 1"));
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        });
    result = dialog.showModal();
    EXPECT_EQ(result, mrCancel);
    // Cancelling leaves frameRows as it was set.
    EXPECT_EQ(dialog.frameRows, 0);
}

TEST_F(TAnimStripDialogs, theSizeDialogKeepsGridAndFrameSizeInStep) {
    TDlgAnimStripSize dialog;
    // With one column and one row, a frame is the whole 256 x 64 picture.
    dialog.animStripWidth = 256;
    dialog.animStripHeight = 64;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.LabelAnimStripSize->text(), QStringLiteral("256x64"));
    EXPECT_EQ(dialog.SpinEditFrameWidth->value(), 256);
    EXPECT_EQ(dialog.lblNumFrames->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.labelError->isHidden());

    // 4 columns and 1 row: frames of 64 x 64, 4 of them.
    typeValue(dialog.SpinEditColumns, 4);
    // 4 columns give 256 / 4 = 64 wide frames, and one row keeps the height at 64.
    EXPECT_EQ(dialog.SpinEditFrameWidth->value(), 64);
    EXPECT_EQ(dialog.SpinEditFrameHeight->value(), 64);
    EXPECT_EQ(dialog.lblNumFrames->text(), QStringLiteral("4"));
    EXPECT_TRUE(dialog.labelError->isHidden());

    // A frame width of 100 gives 2 columns that do not fill the picture.
    typeValue(dialog.SpinEditFrameWidth, 100);
    // 256 / 100 rounds down to 2 columns, and 2 x 100 = 200 falls short of 256, so the error label
    // shows.
    EXPECT_EQ(dialog.SpinEditColumns->value(), 2);
    EXPECT_FALSE(dialog.labelError->isHidden());
    EXPECT_EQ(dialog.lblNumFrames->text().toStdString(), getText("STRING_CONST.102d"));
    std::string shown;
    answerNextBox(&dialog, &shown);
    // Return tries to accept the dialog, which is refused with a message box.
    QTest::keyClick(dialog.SpinEditFrameWidth, Qt::Key_Return);
    EXPECT_EQ(shown, getText("STRING_CONST.DlgAnimStripSize.error.sizeMismatch"));
    EXPECT_TRUE(dialog.isVisible());

    // 32 x 16 cells: 8 columns, 4 rows.
    typeValue(dialog.SpinEditFrameWidth, 32);
    typeValue(dialog.SpinEditFrameHeight, 16);
    // 256 / 32 gives 8 columns and 64 / 16 gives 4 rows, so 8 x 4 = 32 frames.
    EXPECT_EQ(dialog.SpinEditColumns->value(), 8);
    EXPECT_EQ(dialog.SpinEditRows->value(), 4);
    EXPECT_EQ(dialog.lblNumFrames->text(), QStringLiteral("32"));
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.getModalResult(), mrOk);
    EXPECT_EQ(dialog.frameWidth, 32);
    EXPECT_EQ(dialog.frameHeight, 16);
}

QString screenshotFile(const QString& name) {
    // Pictures go to QV_SCREENSHOT_DIR when it is set, else to the current folder, and the folder
    // is created if missing.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

class TScreenshotAnimStripDialogs : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        // The skip comes before the base SetUp, so no settings folder is prepared on other
        // platforms.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
    }
    static void picture(QWidget& dialog, const char* name) {
        // The dialog is placed at 40, 40 and given 150 ms to draw. After checking every window
        // lies on screen, its grab is saved.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        qvtest::placeOnScreen(dialog, QPoint(40, 40));
        QTest::qWait(150);
        qvtest::expectAllWindowsOnScreen();
        EXPECT_TRUE(dialog.grab().save(screenshotFile(name)));
    }
};

TEST_F(TScreenshotAnimStripDialogs, layoutAndSizeDialogs) {
    {
        TDlgAnimStripLayout dialog;
        dialog.frameCount = 12;
        dialog.frameRows = 3;
        dialog.show();
        picture(dialog, "dialog-anim-strip-layout.png");
        dialog.hide();
    }
    {
        TDlgAnimStripSize dialog;
        dialog.animStripWidth = 256;
        dialog.animStripHeight = 64;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A frame width of 100 makes the size picture show the error state.
        typeValue(dialog.SpinEditFrameWidth, 100);
        picture(dialog, "dialog-anim-strip-size.png");
        dialog.hide();
    }
}

} // namespace animStripDialogsTest

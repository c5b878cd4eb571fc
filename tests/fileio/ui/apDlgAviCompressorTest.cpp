// The AVI compression dialog driven with keys and clicks: it lists the
// compressors of the linked libraries, shows the proposal, offers the quality
// and the key-frame interval only where the compressor has them, and hands
// back the choice on OK (or Enter) and nothing on Cancel. A picture of it on
// a real X display (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "fileio/ui/apDlgAviCompressor.h"
#include "platform/apAviFile.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"

namespace aviCompressorDialogTest {

using namespace qv;

// Looks up the combo row whose item data holds the four-character code as an unsigned number, and
// returns -1 when no linked library offers that compressor; the tests compare the result with the
// current index or skip on a negative one.
int indexOf(const TDlgAviCompressor& dialog, uint32_t code) {
    return dialog.ComboBoxCompressor->findData(QVariant(uint(code)));
}

// Takes its set-up and tear-down unchanged from the settings-folder fixture, so each dialog test
// runs against that fixture's settings folder.
class TAviCompressorDialog : public qvtest::TSettingsFolderTest {};

TEST_F(TAviCompressorDialog, listsTheCompressorsAndShowsTheProposal) {
    TDlgAviCompressor dialog;
    // The proposal is written into the options before show(), and the checks below find it
    // selected once the window is exposed.
    dialog.options.fccHandler = aviFourCC('M', 'J', 'P', 'G');
    dialog.options.dwQuality = 7000;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto& compressors = availableAviCompressors();
    // One combo row per available compressor, with the uncompressed entry first; the later test
    // relies on that first row to mean a stored code of 0.
    ASSERT_EQ(dialog.ComboBoxCompressor->count(), int(compressors.size()));
    EXPECT_EQ(dialog.ComboBoxCompressor->itemText(0), QStringLiteral("Full Frames (Uncompressed)"));
    EXPECT_GE(indexOf(dialog, aviFourCC('M', 'J', 'P', 'G')), 0);
    EXPECT_EQ(dialog.ComboBoxCompressor->currentIndex(), indexOf(dialog, aviFourCC('M', 'J', 'P', 'G')));
    // The slider shows the quality in hundredths: 7000 in dwQuality reads as 70 here, and the
    // second test sets 40 to get 4000 back.
    EXPECT_EQ(dialog.SliderQuality->value(), 70);
    EXPECT_TRUE(dialog.SliderQuality->isEnabled());
    // MJPG has a quality but no key-frame interval, so only the slider is enabled.
    EXPECT_FALSE(dialog.CheckBoxKeyFrames->isEnabled());
    // Full frames have no quality.
    dialog.ComboBoxCompressor->setCurrentIndex(0);
    EXPECT_FALSE(dialog.SliderQuality->isEnabled());
    EXPECT_TRUE(dialog.LabelKind->text().startsWith(QStringLiteral("Lossless")));
    // A real click on Cancel, not a direct call, so the button's own handling sets the modal
    // result.
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.getModalResult(), mrCancel);
    // Cancel hands back nothing.
    EXPECT_EQ(dialog.options.fccHandler, aviFourCC('M', 'J', 'P', 'G'));
}

TEST_F(TAviCompressorDialog, okTakesTheCompressorQualityAndKeyFrames) {
    TDlgAviCompressor dialog;
    dialog.options = TAVICompressOptions{};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A stored code of 0 means full frames.
    EXPECT_EQ(dialog.ComboBoxCompressor->currentIndex(), 0);
    // FMP4 comes from an optional library, so the rest of the test is skipped rather than failed
    // when the combo has no such row.
    const int index = indexOf(dialog, aviFourCC('F', 'M', 'P', '4'));
    if (index < 0) GTEST_SKIP() << "no MPEG-4 compressor in the linked libraries";
    dialog.ComboBoxCompressor->setCurrentIndex(index);
    // With key frames offered, the check box is enabled but the interval field stays off until the
    // box is ticked.
    EXPECT_TRUE(dialog.CheckBoxKeyFrames->isEnabled());
    EXPECT_FALSE(dialog.SpinEditKeyFrames->isEnabled());
    QTest::mouseClick(dialog.CheckBoxKeyFrames, Qt::LeftButton);
    EXPECT_TRUE(dialog.SpinEditKeyFrames->isEnabled());
    dialog.SpinEditKeyFrames->setFocus();
    // Selecting all first makes the typed "25" replace the field's value instead of being added to
    // it.
    dialog.SpinEditKeyFrames->selectAll();
    QTest::keyClicks(dialog.SpinEditKeyFrames, QStringLiteral("25"));
    dialog.SliderQuality->setValue(40);
    // Return sent to the dialog itself takes the same path as clicking OK.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.getModalResult(), mrOk);
    EXPECT_EQ(dialog.options.fccHandler, aviFourCC('F', 'M', 'P', '4'));
    EXPECT_EQ(dialog.options.dwQuality, 4000);
    EXPECT_EQ(dialog.options.dwKeyFrameEvery, 25);
    // Ticking the box is recorded as the key-frame flag in dwFlags, next to the interval itself.
    EXPECT_NE(dialog.options.dwFlags & TAVICompressOptions::kFlagKeyFrames, 0u);
}

// Pictures go to the folder named by QV_SCREENSHOT_DIR when that variable is set, and to the
// working directory otherwise.
QString screenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    return QDir(folder).filePath(name);
}

class TScreenshotAviCompressorDialog : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        // Skips before the base fixture's SetUp runs, so no settings folder is prepared on other
        // platforms such as offscreen.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
    }
};

TEST_F(TScreenshotAviCompressorDialog, compressionDialog) {
    TDlgAviCompressor dialog;
    dialog.options.fccHandler = aviFourCC('M', 'J', 'P', 'G');
    dialog.options.dwQuality = 8500;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog is moved to a fixed point, and the short wait lets pending window events run
    // before the on-screen check and the grab.
    qvtest::placeOnScreen(dialog, QPoint(40, 40));
    QTest::qWait(150);
    qvtest::expectAllWindowsOnScreen();
    // grab() renders the widget into a pixmap, and the test fails if the PNG cannot be written.
    EXPECT_TRUE(dialog.grab().save(screenshotFile(QStringLiteral("avi-compressor.png"))));
}

} // namespace aviCompressorDialogTest

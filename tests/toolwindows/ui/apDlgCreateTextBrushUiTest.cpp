// The text-brush dialog on its own: the bitmap-font list from the fonts
// folder, the presets of each font, the preview, the memo's size limit and
// the refusal of an empty text; and its picture under Xvfb.

#include "toolwindows/ui/apDlgCreateTextBrush.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "tools/framework/apBitmapFont.h"
#include "tools/framework/foFontManager.h"

using namespace qv;
namespace fs = std::filesystem;

namespace createTextBrushUiTest {

// Radio buttons and check boxes take the click on their indicator.
void clickIndicator(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// A glyph strip for the codes 33 .. 33 + count - 1, each glyph 3 wide and
// 4 high in a pattern of its own (ink 2 .. 6, transparent 0, marker 1),
// with the colours of `colours`.
QImage fontPicture(int count, const QList<QRgb>& colours) {
    QImage picture(1 + count * 4, 5, QImage::Format_Indexed8);
    picture.setColorTable(colours);
    picture.fill(0);
    picture.setPixel(0, 0, 1);
    for (int g = 0; g < count; ++g) {
        const int left = 1 + g * 4;
        picture.setPixel(left + 3, 0, 1);
        for (int y = 1; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if ((x * 7 + y * 3 + g) % 3 != 0) picture.setPixel(left + x, y, uint(2 + (g + x) % 5));
    }
    return picture;
}

QList<QRgb> greyColours() {
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
    return colours;
}

class TDlgCreateTextBrushTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FDocs.set((FFolder / "docs").string());
        createTranslationMap();
        createAppEventQueue();
        createFileAccessorManager();
        FFonts = getFontsFolder();
    }
    void TearDown() override {
        freeFontManager();
        freeFileAccessorManager();
        freeAppEventQueue();
        freeTranslationMap();
        TSettingsFolderTest::TearDown();
    }
    void addFont(const std::string& name, int glyphs, const QList<QRgb>& colours = greyColours()) {
        fs::create_directories((FFonts / name).parent_path());
        ASSERT_TRUE(
            fontPicture(glyphs, colours).save(QString::fromStdString((FFonts / name).string()), "PNG"));
    }
    static QStringList listed(const TDlgCreateTextBrush& dialog) {
        QStringList names;
        for (int i = 0; i < dialog.comboBoxBitmapFonts->count(); ++i)
            names << dialog.comboBoxBitmapFonts->itemText(i);
        return names;
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    fs::path FFonts;
};

// Without fonts the bitmap-font choice is off; fonts that come later are
// read on the next showing, since none was found before.
TEST_F(TDlgCreateTextBrushTest, withoutFontsTheBitmapFontChoiceIsDisabled) {
    createFontManager();
    TDlgCreateTextBrush dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.radioButtonBitmapFont->isEnabled());
    EXPECT_TRUE(dialog.radioButtonSystemFont->isChecked());
    EXPECT_FALSE(dialog.panelBitmapFontPreview->isVisible());
    EXPECT_TRUE(dialog.comboBoxTrueTypeFonts->isEnabled());
    dialog.hide();

    addFont("first.png", 10);
    addFont("more/second.png", 10);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.radioButtonBitmapFont->isEnabled());
    EXPECT_EQ(listed(dialog), (QStringList{"first.png", "more/second.png"}));
    clickIndicator(dialog.radioButtonBitmapFont);
    EXPECT_TRUE(dialog.panelBitmapFontPreview->isVisible());
    EXPECT_FALSE(dialog.comboBoxTrueTypeFonts->isEnabled());
    EXPECT_FALSE(dialog.spinEditFontSize->isEnabled());
    EXPECT_TRUE(dialog.comboBoxBitmapFonts->isEnabled());
    dialog.hide();
}

// Each font shows 2 and 4 until the user changes them; the values come back
// the next time that font is chosen, also in a new dialog.
TEST_F(TDlgCreateTextBrushTest, spaceAndLineGapAreKeptPerFont) {
    addFont("a.png", 10);
    addFont("b.png", 10);
    createFontManager();
    {
        TDlgCreateTextBrush dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        clickIndicator(dialog.radioButtonBitmapFont);
        ASSERT_EQ(dialog.comboBoxBitmapFonts->currentText(), "a.png");
        EXPECT_EQ(dialog.spinEditBitmapFontSpaceSize->value(), 2);
        EXPECT_EQ(dialog.spinEditBitmapFontLineDistance->value(), 4);
        // Typed and left.
        dialog.spinEditBitmapFontSpaceSize->setFocus();
        dialog.spinEditBitmapFontSpaceSize->selectAll();
        QTest::keyClicks(dialog.spinEditBitmapFontSpaceSize, "7");
        QTest::keyClick(dialog.spinEditBitmapFontSpaceSize, Qt::Key_Tab);
        EXPECT_EQ(dialog.getListedFont(0)->getSpaceWidth(), 7);
        dialog.comboBoxBitmapFonts->setCurrentIndex(1);
        EXPECT_EQ(dialog.spinEditBitmapFontSpaceSize->value(), 2);
        EXPECT_EQ(dialog.spinEditBitmapFontLineDistance->value(), 4);
        dialog.comboBoxBitmapFonts->setCurrentIndex(0);
        EXPECT_EQ(dialog.spinEditBitmapFontSpaceSize->value(), 7);
        EXPECT_EQ(dialog.spinEditBitmapFontLineDistance->value(), 4);
        dialog.hide();
    }
    TDlgCreateTextBrush again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // The radio button and the list entry were stored when the dialog closed.
    EXPECT_TRUE(again.radioButtonBitmapFont->isChecked());
    EXPECT_EQ(again.comboBoxBitmapFonts->currentText(), "a.png");
    EXPECT_EQ(again.spinEditBitmapFontSpaceSize->value(), 7);
    again.hide();
}

// The preview is the renderer's picture of the memo's lines in the chosen
// font, on the colour of the font's transparent index; typing redraws it
// once, 200 ms after the last key.
TEST_F(TDlgCreateTextBrushTest, thePreviewFollowsTheTypingOnce) {
    addFont("a.png", 40);
    createFontManager();
    TDlgCreateTextBrush dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    clickIndicator(dialog.radioButtonBitmapFont);
    QTest::keyClicks(dialog.memoInputText, "AB!");
    EXPECT_TRUE(dialog.previewTimer->isActive());
    QTest::qWait(350);
    EXPECT_FALSE(dialog.previewTimer->isActive());

    const TBitmapFont& font = *dialog.getListedFont(0);
    TBaseBitmap expected;
    ASSERT_TRUE(expected.resize(dialog.getPreviewBitmap().getWidth(), dialog.getPreviewBitmap().getHeight()));
    const QRgb background = greyColours()[0];
    expected.fill(TPixelARGB(0xFF000000u | background));
    TBitmapFontRenderer::renderText(font, expected, 4, {"AB!"}, TAlignment::taLeftJustify);
    int differing = 0, ink = 0;
    for (int32_t y = 0; y < expected.getHeight(); ++y)
        for (int32_t x = 0; x < expected.getWidth(); ++x) {
            TPixelARGB a, b;
            expected.getPixel(x, y, a);
            dialog.getPreviewBitmap().getPixel(x, y, b);
            differing += a.value != b.value;
            ink += a.value != (0xFF000000u | background);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ink, 10);
    dialog.hide();
}

// With the limit on and size 6 the memo shows 10-point text, and OK sets
// the memo's font back to 6. A text of only blanks is refused.
TEST_F(TDlgCreateTextBrushTest, theMemoSizeLimitAndTheBlankTextRefusal) {
    createFontManager();
    TDlgCreateTextBrush dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.spinEditFontSize->setValue(6);
    // On its box, at the left end of the row.
    QTest::mouseClick(dialog.checkBoxLimitPreviewFontSize, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, dialog.checkBoxLimitPreviewFontSize->height() / 2));
    ASSERT_TRUE(dialog.checkBoxLimitPreviewFontSize->isChecked());
    EXPECT_EQ(dialog.memoInputText->font().pointSize(), 10);

    std::vector<std::string> boxes;
    const auto answerBox = [&] {
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->accept();
            }
        });
    };
    QTest::keyClicks(dialog.memoInputText, "   ");
    answerBox();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(boxes, std::vector<std::string>{getText("STRING_CONST.dlgCreateTextBrush.error.noTextGiven")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), mrOk);

    QTest::keyClicks(dialog.memoInputText, "Hi");
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.memoInputText->font().pointSize(), 6);
    EXPECT_EQ(dialog.getTextFontSpec().pointSize, 6);
    EXPECT_EQ(dialog.selectedBitmapFont, nullptr);
    EXPECT_EQ(dialog.getTextLines(), (std::vector<std::string>{"   Hi"}));
}

// ---------------------------------------------------------------------------

class TScreenshotTextBrush : public TDlgCreateTextBrushTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QV_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "no QV_SCREENSHOT_DIR";
        TDlgCreateTextBrushTest::SetUp();
    }
};

TEST_F(TScreenshotTextBrush, dialogWithSystemAndBitmapFont) {
    // Dark ink on a light paper, so that the preview reads.
    QList<QRgb> colours(256, qRgb(40, 40, 90));
    colours[0] = qRgb(240, 236, 220);
    addFont("pixel-font.png", 60, colours);
    createFontManager();
    TDlgCreateTextBrush dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.memoInputText, "HELLO!");
    QTest::qWait(300);
    dialog.grab().save(
        QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("text-brush-system-font.png"));
    clickIndicator(dialog.radioButtonBitmapFont);
    QTest::mouseClick(dialog.btnCenter, Qt::LeftButton);
    QTest::keyClick(dialog.memoInputText, Qt::Key_Return);
    QTest::keyClicks(dialog.memoInputText, "ABC");
    QTest::qWait(300);
    dialog.grab().save(
        QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("text-brush-bitmap-font.png"));
    dialog.hide();
}

} // namespace createTextBrushUiTest

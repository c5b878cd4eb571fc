// The text brush from the real main window: the toolbox's text button opens
// the dialog, the typed text in a bitmap font of the user's fonts folder and
// in a system font becomes the brush, and the brush stamps those pixels.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgCreateTextBrush.h"

using namespace qv;

namespace qvtest_text_brush_ui {

namespace fs = std::filesystem;
using qvtest::waitFor;
using qvtest::waitUntil;

// Size of the blank picture that is opened and stamped on.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Glyph cell size in the bitmap font picture.
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 4;

// 256 entries (i, 255 - i, 7i & 255), so every index used below has its own colour.
QList<QRgb> pictureColours() {
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
    return colours;
}

// The ink of glyph g (code 33 + g) at (x, y): 0 is transparent.
int glyphInk(int g, int x, int y) {
    // Index 0 where (7x + 3(y + 1) + g) % 3 is 0, otherwise an ink of 2..6, so ink never uses
    // index 1. For glyph 0, (0, 0) is transparent, and (1, 0) gives (7 + 3) % 3 = 1, so its ink is
    // 2 + 1 = 3.
    return (x * 7 + (y + 1) * 3 + g) % 3 != 0 ? 2 + (g + x) % 5 : 0;
}

// A font picture of the codes 33 .. 33 + count - 1 drawn by glyphInk.
QImage fontPicture(int count) {
    // One marker row over four glyph rows: the picture is 1 + 4 * count wide and 5 tall. With 60
    // glyphs it is 241 wide.
    QImage picture(1 + count * (kGlyphWidth + 1), kGlyphHeight + 1, QImage::Format_Indexed8);
    picture.setColorTable(pictureColours());
    picture.fill(0);
    // Index 1 in row 0 marks the left edge of the first glyph and, below, the column just right of
    // each glyph.
    picture.setPixel(0, 0, 1);
    for (int g = 0; g < count; ++g) {
        // Glyph g covers columns 1 + 4g through 3 + 4g. Glyph 0 takes columns 1..3, with its
        // marker at column 4.
        const int left = 1 + g * (kGlyphWidth + 1);
        picture.setPixel(left + kGlyphWidth, 0, 1);
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                picture.setPixel(left + x, y + 1, uint(glyphInk(g, x, y)));
    }
    return picture;
}

// The selected indexed frame, row by row, one byte per pixel, so pixel (x, y) is at y * width + x.
std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// The brush's colour frame as rows of indexes.
std::vector<std::vector<int>> brushRows(const TBitmapBrush& brush) {
    // A missing frame gives no rows.
    const TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, 1);
    std::vector<std::vector<int>> rows;
    for (int32_t y = 0; frame && y < frame->getHeight(); ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < frame->getWidth(); ++x)
            rows.back().push_back(frame->getPixel(x, y));
    }
    return rows;
}

// What one stamp changed: the rows of the smallest area holding every
// changed pixel, each pixel the new index or -1 where it stayed.
std::vector<std::vector<int>> changedArea(const std::vector<uint8_t>& before,
                                          const std::vector<uint8_t>& after, int width) {
    // Starting the box inverted means that with no changed pixel top exceeds bottom and the result
    // is empty. Index i maps to x = i % width and y = i / width: with width 96, index 200 is (8,
    // 2).
    int left = width, right = -1, top = INT32_MAX, bottom = -1;
    // Only the overlap of the two vectors is compared.
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (before[i] != after[i]) {
            const int x = int(i) % width, y = int(i) / width;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    std::vector<std::vector<int>> rows;
    for (int y = top; y <= bottom; ++y) {
        rows.emplace_back();
        for (int x = left; x <= right; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            rows.back().push_back(before[i] != after[i] ? after[i] : -1);
        }
    }
    return rows;
}

// The brush rows with the transparent index as -1, trimmed to the ink.
std::vector<std::vector<int>> inkOnly(const std::vector<std::vector<int>>& rows, int transparent) {
    // Same inverted start: a brush of nothing but the transparent index gives an empty result.
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[size_t(y)].size()); ++x)
            if (rows[size_t(y)][size_t(x)] != transparent) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::vector<std::vector<int>> result;
    for (int y = top; y <= bottom; ++y) {
        result.emplace_back();
        for (int x = left; x <= right; ++x) {
            const int pixel = rows[size_t(y)][size_t(x)];
            result.back().push_back(pixel == transparent ? -1 : pixel);
        }
    }
    return result;
}

// The text drawn by QPainter in the font, white on black without smoothing,
// with room on every side, trimmed to its ink: 1 ink, 0 not.
std::vector<std::vector<int>> painterMask(const TTextFontSpec& fontSpec, const std::string& text) {
    QFont font(QString::fromStdString(fontSpec.family));
    font.setPointSize(fontSpec.pointSize);
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    // Without smoothing each pixel is either inked or untouched, so a simple nonzero test
    // separates ink from background.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    // The margin keeps overhangs such as italics or an underline inside the image, so the trimmed
    // box holds all of the ink.
    constexpr int kMargin = 16;
    QImage image(metrics.horizontalAdvance(QString::fromStdString(text)) + 2 * kMargin,
                 metrics.height() + 2 * kMargin, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The baseline is ascent below the margin, which puts the top of the text line at the
        // margin.
        painter.drawText(kMargin, kMargin + metrics.ascent(), QString::fromStdString(text));
    }
    // No ink at all leaves left greater than right, and the mask comes back empty. The test
    // asserts that it does not.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.constScanLine(y)[x] != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::vector<std::vector<int>> rows;
    for (int y = top; y <= bottom; ++y) {
        rows.emplace_back();
        for (int x = left; x <= right; ++x)
            rows.back().push_back(image.constScanLine(y)[x] != 0 ? 1 : 0);
    }
    return rows;
}

// The press lands 8 pixels from the left edge at half height, near the radio indicator rather than
// at the widget's centre.
void clickIndicator(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

class TMainWindowTextBrushTest : public qvtest::TScratchFolderTest {
protected:
    TMainWindowTextBrushTest() : TScratchFolderTest("qv_textbrush") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        // Documents and configuration live under the scratch folder through the two environment
        // variables, away from the user's own settings.
        fs::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // Reset after the variables are set, so that the preference writes below go to a fresh
        // global store.
        TSettingsStore::resetGlobal();
        // Splash, tips, update check and a new project at startup are turned off, so that only the
        // picture's project opens.
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        writeSettingsInteger("Preferences", "NewOnStartup", 0);
        FOptions.socketPath = FFolder / "instance.socket";
        // A blank picture of index 0, so every pixel a stamp inks with a nonzero index shows up in
        // changedArea.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        picture.setColorTable(pictureColours());
        picture.fill(0);
        FPicture = (FFolder / "sprite.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // The user's own font, in the fonts folder of the user data.
        ASSERT_TRUE(
            fontPicture(60).save(QString::fromStdString((getFontsFolder() / "tiny.png").string()), "PNG"));
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        // The body is deferred with a zero-delay timer so that it runs from the event loop after
        // the window is shown. It waits up to 20 s for post-startup work and a current project,
        // then 100 ms more.
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                if (waitUntil([&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; },
                              20000)) {
                    waitFor(100);
                    body(form, *getCurrentProject());
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                // The exit is reached on both paths, so runProgram always returns, and the test
                // expects it to return 0.
                QApplication::exit(0);
            });
        };
        // The lambdas capture body by reference, which holds because they run inside this
        // runProgram call.
        return runProgram({FPicture}, FOptions);
    }

    // Drives the next text-brush dialog that opens.
    static void answerDialog(QObject* owner, std::function<void(TDlgCreateTextBrush&)> steps, int& shown) {
        auto* poll = new QTimer(owner);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, steps, &shown] {
            auto* dialog = qobject_cast<TDlgCreateTextBrush*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            ++shown;
            steps(*dialog);
        });
        poll->start(20);
    }

    // The project pixel's centre (x + 0.5, y + 0.5) is mapped to canvas coordinates. The mouse
    // moves there before the click, then the test waits 150 ms for the stamp.
    static void stampAt(TMainForm& form, int32_t x, int32_t y) {
        TDrawingAreaFrame* view = form.getProjects().getWorkView();
        const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
        QWidget* box = view->getPaintBox();
        QTest::mouseMove(box, QPoint(c.x, c.y));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
        waitFor(150);
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
};

TEST_F(TMainWindowTextBrushTest, typedTextInABitmapFontAndASystemFontBecomesTheBrushAndStamps) {
    int shown = 0;
    bool cancelledByKey = false;
    QStringList fontNames;
    TToolIdentifier toolAfterBitmap = TToolIdentifier::tlUndefined,
                    toolAfterSystem = TToolIdentifier::tlUndefined;
    std::vector<std::vector<int>> bitmapBrush, bitmapStamp, systemBrush, systemStamp, expectedMask;
    TBrushType bitmapType = TBrushType::BtRectangle, systemType = TBrushType::BtRectangle;
    int bitmapTransparent = -1, systemTransparent = -1, ink = -1;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  ASSERT_TRUE(toolbox->button(TToolboxButton::btnTextBrush)->isEnabled());

                  // T opens the dialog too; Cancel leaves the brush alone.
                  const int32_t widthBefore = getCurrentBrush()->getWidth();
                  answerDialog(
                      &form,
                      [](TDlgCreateTextBrush& dialog) {
                          QTest::keyClicks(dialog.memoInputText, "XY");
                          QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
                      },
                      shown);
                  QTest::keyClick(&form, Qt::Key_T);
                  waitFor(50);
                  // shown equal to 1 shows that the T key alone opened the dialog.
                  cancelledByKey = shown == 1 && getCurrentBrush()->getWidth() == widthBefore;

                  // A bitmap font from the user's fonts folder.
                  answerDialog(
                      &form,
                      [&](TDlgCreateTextBrush& dialog) {
                          // The names are kept for the failure message if tiny.png is absent.
                          for (int i = 0; i < dialog.comboBoxBitmapFonts->count(); ++i)
                              fontNames << dialog.comboBoxBitmapFonts->itemText(i);
                          // The text of the cancelled showing is still there.
                          QTest::mouseClick(dialog.btnClearText, Qt::LeftButton);
                          QTest::keyClicks(dialog.memoInputText, "HI");
                          clickIndicator(dialog.radioButtonBitmapFont);
                          // If tiny.png were absent, findText would give -1, which clears the
                          // selection.
                          dialog.comboBoxBitmapFonts->setCurrentIndex(
                              dialog.comboBoxBitmapFonts->findText("tiny.png"));
                          QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
                      },
                      shown);
                  QTest::mouseClick(toolbox->button(TToolboxButton::btnTextBrush), Qt::LeftButton);
                  waitFor(50);
                  // A reference to the current brush, read again after the system-font showing, so
                  // that showing must update this same brush object.
                  const TBitmapBrush& brush = *getCurrentBrush();
                  bitmapBrush = brushRows(brush);
                  bitmapType = brush.getBrushType();
                  bitmapTransparent = brush.getTransparentColor();
                  toolAfterBitmap = getToolManager()->getActiveTool(true)->getId();
                  std::vector<uint8_t> before = pixelsOf(project);
                  // Stamps at (24, 16), in the top left quarter, clear of the second stamp.
                  stampAt(form, kWidth / 4, kHeight / 4);
                  bitmapStamp = changedArea(before, pixelsOf(project), kWidth);

                  // A system font, 20 points.
                  answerDialog(
                      &form,
                      [&](TDlgCreateTextBrush& dialog) {
                          QTest::mouseClick(dialog.btnClearText, Qt::LeftButton);
                          QTest::keyClicks(dialog.memoInputText, "T");
                          clickIndicator(dialog.radioButtonSystemFont);
                          // The size is typed after a select-all, then Tab commits it before
                          // getTextFontSpec reads the spin box.
                          dialog.spinEditFontSize->setFocus();
                          dialog.spinEditFontSize->selectAll();
                          QTest::keyClicks(dialog.spinEditFontSize, "20");
                          QTest::keyClick(dialog.spinEditFontSize, Qt::Key_Tab);
                          // The expected mask comes from the dialog's own font spec, read before
                          // OK, so it uses the same family, size and style as the brush.
                          expectedMask = painterMask(dialog.getTextFontSpec(), "T");
                          QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
                      },
                      shown);
                  QTest::mouseClick(toolbox->button(TToolboxButton::btnTextBrush), Qt::LeftButton);
                  waitFor(50);
                  systemBrush = brushRows(brush);
                  systemType = brush.getBrushType();
                  systemTransparent = brush.getTransparentColor();
                  // The foreground index is the ink the system-font brush is expected to use.
                  ink = getSharedGlobalUIValues()->getForegroundDrawingColor();
                  toolAfterSystem = getToolManager()->getActiveTool(true)->getId();
                  before = pixelsOf(project);
                  // Stamps at (72, 32), in the right half, away from the first stamp.
                  stampAt(form, 3 * kWidth / 4, kHeight / 2);
                  systemStamp = changedArea(before, pixelsOf(project), kWidth);
              }),
              0);
    // Three showings: one from the T key and one from each toolbox click.
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(cancelledByKey);
    EXPECT_TRUE(fontNames.contains("tiny.png")) << fontNames.join(",").toStdString();

    // "HI" in the bitmap font: glyph H then glyph I, side by side.
    std::vector<std::vector<int>> expected(kGlyphHeight);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (char c : {'H', 'I'})
            for (int x = 0; x < kGlyphWidth; ++x)
                expected[size_t(y)].push_back(glyphInk(c - 33, x, y));
    EXPECT_EQ(bitmapBrush, expected);
    EXPECT_EQ(bitmapType, TBrushType::BtPicture);
    // Index 0 is transparent, as in glyphInk.
    EXPECT_EQ(bitmapTransparent, 0);
    EXPECT_EQ(toolAfterBitmap, TToolIdentifier::tlPaintDotted);
    // The stamp put exactly the brush's ink on the picture.
    EXPECT_EQ(bitmapStamp, inkOnly(expected, 0));

    // "T" in the system font: QPainter's ink in the foreground colour.
    ASSERT_GT(ink, 0);
    EXPECT_EQ(systemType, TBrushType::BtText);
    // Flipping all eight bits keeps the transparent index different from the ink. Ink 5, for
    // example, gives 250.
    EXPECT_EQ(systemTransparent, ink ^ 255);
    ASSERT_FALSE(expectedMask.empty());
    // Brush pixels equal to the ink become 1 and every other pixel 0, to compare with QPainter's
    // mask.
    std::vector<std::vector<int>> brushMask = systemBrush;
    for (auto& row : brushMask)
        for (int& pixel : row)
            pixel = pixel == ink ? 1 : 0;
    EXPECT_EQ(brushMask, expectedMask);
    // In the expected stamp the mask's ink becomes the foreground index and the rest -1. Because
    // the picture starts at 0 and the ink is above 0, every inked pixel counts as changed.
    std::vector<std::vector<int>> stampMask = expectedMask;
    for (auto& row : stampMask)
        for (int& pixel : row)
            pixel = pixel != 0 ? ink : -1;
    EXPECT_EQ(systemStamp, stampMask);
    EXPECT_EQ(toolAfterSystem, TToolIdentifier::tlPaintDotted);
}

} // namespace qvtest_text_brush_ui

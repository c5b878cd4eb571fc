// Sprite sheets in the whole program: an animation saved through File >
// Save Animation As in the "PNG - Sprite Sheet PNG" type (the rows asked in
// the layout dialog) is a picture of its frames with a side file, and File >
// Load Animation opens it again as the same frames, delays and key frame. A
// plain picture opened through File > Load Animation asks for its grid in
// the size dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "fileio/ui/apDlgAnimStripLayout.h"
#include "fileio/ui/apDlgAnimStripSize.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace spriteSheetProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Probe for the responders: it yields the active modal widget only when it is a visible
// QFileDialog, and null otherwise, so a responder fires only once such a dialog is actually up.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Fills in a file dialog as a user would. It does nothing when the widget is not a QFileDialog or
// when it has no line edit named fileNameEdit. An empty typeDescription keeps whatever filter the
// dialog already selected.
void answerFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // A filter matches when its text starts with the description plus " (", so "PNG - Sprite Sheet
    // PNG" picks "PNG - Sprite Sheet PNG (…)" but not a longer description that only shares its
    // start; if several match, the last one stays selected.
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription + QStringLiteral(" ("))) dialog->selectNameFilter(filter);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    // Return in the name field accepts the dialog with the typed name, as a user would.
    QTest::keyClick(name, Qt::Key_Return);
}

// The probe here is only a cast of the active modal widget to T, and the answer gets the widget as
// T&, so each dialog type needs its own registration before the menu entry that opens it is
// chosen.
template <typename T> void answerDialog(QObject* owner, std::function<void(T&)> answer) {
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
        [answer](QWidget* window) { answer(*static_cast<T*>(window)); });
}

// Each frame's colours, the delays and the key frames' titles.
struct TSeenAnimation {
    // Taken from the project as a whole, not from any single frame.
    int32_t width = 0, height = 0;
    // One entry per frame, in frame order; each holds colourAt values row by row, so pixel (x, y)
    // is at index y * width + x.
    std::vector<std::vector<uint32_t>> frames;
    // Delays in frame order, read through frame numbers that start at 1.
    std::vector<int32_t> delays;
    // "key:" plus the title for a frame with a key frame, an empty string for a frame without one.
    std::vector<std::string> keyFrames;
};

// Snapshot of the active layer's indexed-colour frames, 1 through getFrameCount(), used to compare
// the saved and reopened animations.
TSeenAnimation seen(TProject& project) {
    TSeenAnimation result;
    result.width = project.getWidth();
    result.height = project.getHeight();
    const TProjectLayer& layer = *project.getLayerStack().getActiveLayer();
    for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
        const TFrame& frame = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
        std::vector<uint32_t> colours;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                colours.push_back(qvtest::colourAt(frame, x, y));
        result.frames.push_back(colours);
        // project.delays is indexed by frame number, so frame 1 is delays[1].
        result.delays.push_back(project.delays[size_t(f)]);
        // Asked with false, the lookup can return null, which becomes an empty entry; the test
        // itself uses true to put a key frame on frame 3.
        const TTimeLineKeyFrame* key = project.getTimeLine().getKeyFrame(f, false);
        result.keyFrames.push_back(key != nullptr ? "key:" + key->title : "");
    }
    return result;
}

class TSpriteSheetInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TSpriteSheetInTheProgram() : TMainWindowProgramTest("qv_sheet") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8 x 6 indexed picture with 16 distinct colours. Columns 0..3 use index 1 + y % 3, so
        // rows cycle through 1, 2, 3; columns 4..7 alternate 7 and 8. Index 1, for example, is
        // (16, 243, 71).
        QImage start(8, 6, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 16; ++i)
            table.push_back(qRgb(i * 16, 255 - i * 12, (i * 71) & 255));
        start.setColorTable(table);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                start.setPixel(x, y, uint(x < 4 ? 1 + y % 3 : 7 + x % 2));
        // FPicture is the base fixture's picture, which runWithPicture opens.
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

TEST_F(TSpriteSheetInTheProgram, anAnimationSavedAsASpriteSheetOpensAgainFromTheMenus) {
    TSeenAnimation original;
    TSeenAnimation reopened;
    TSeenAnimation cut;
    bool saved = false;
    // Counting the showings lets the test prove that each dialog appeared exactly once.
    int rowsDialogs = 0;
    int sizeDialogs = 0;
    const std::string sheetFile = path("walk.png");
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_NE(project, nullptr);
            // Four frames from the Frame menu, each drawn a little differently.
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miInsertFrame"}));
            // Three inserts plus the picture's own frame give four frames.
            ASSERT_TRUE(qvtest::waitUntil([&] { return project->getFrameCount() == 4; }, 5000));
            TFramePlanes& planes = *project->getLayerStack().getActiveLayer()->getFramePlanes();
            for (int32_t f = 1; f <= 4; ++f) {
                // Each frame gets index 10 + f at (f, f), so frame 2 has index 12 at (2, 2), and
                // the delays are 43, 83, 123 and 163.
                planes.getFrame(TFrameContainerType::fctIndexedColor, f)->setPixel(f, f, uint8_t(10 + f));
                project->delays[size_t(f)] = uint16_t(40 * f + 3);
            }
            // With true the key frame is created on frame 3, so original.keyFrames has "key:jump"
            // at index 2.
            project->getTimeLine().getKeyFrame(3, true)->title = "jump";
            project->backupActiveFrameData();
            original = seen(*project);

            // Saved as a sprite sheet in two rows.
            qvtest::answerWhenShown(&form, shownFileDialog, [sheetFile](QWidget* dialog) {
                answerFileDialog(dialog, sheetFile, QStringLiteral("PNG - Sprite Sheet PNG"));
            });
            answerDialog<TDlgFrameExportSettings>(
                &form, [](TDlgFrameExportSettings& dialog) { QTest::mouseClick(dialog.OkBtn, Qt::LeftButton); });
            answerDialog<TDlgAnimStripLayout>(&form, [&rowsDialogs](TDlgAnimStripLayout& dialog) {
                ++rowsDialogs;
                // Two rows for four frames gives two cells per row, so the 8 x 6 frames make a 16
                // x 12 sheet.
                dialog.SpinEditRows->setValue(2);
                QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveAnimationAs"}));
            // The side file walk.asd.json, named after walk.png, appearing marks the save as done.
            // The wait is up to 20 s, then 200 ms more.
            saved = qvtest::waitUntil([&] { return fs::exists(path("walk.asd.json")); }, 20000);
            qvtest::waitFor(200);

            // Opened again.
            const int32_t before = getProjectManager()->getCount();
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [sheetFile](QWidget* dialog) { answerFileDialog(dialog, sheetFile); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            // Leaving the body early keeps reopened empty, so the size check after the run fails
            // instead of comparing stale data.
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000)) return;
            qvtest::waitFor(200);
            reopened = seen(*getCurrentProject());

            // The start picture has no side file: the size dialog asks for its grid.
            const int32_t count = getProjectManager()->getCount();
            // Copied so that the responder captures the path by value.
            const std::string plain = FPicture;
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [plain](QWidget* dialog) { answerFileDialog(dialog, plain); });
            answerDialog<TDlgAnimStripSize>(&form, [&sizeDialogs](TDlgAnimStripSize& dialog) {
                ++sizeDialogs;
                // Two columns on the 8-wide picture cut it into two 4 x 6 frames.
                dialog.SpinEditColumns->setValue(2);
                QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == count + 1; }, 20000)) return;
            qvtest::waitFor(200);
            cut = seen(*getCurrentProject());
        }),
        0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(rowsDialogs, 1);
    // Two rows of two frames of 8 x 6.
    QImage sheet(QString::fromStdString(sheetFile));
    // Sheet cell k sits at column k % 2 and row k / 2. Cell 3, for example, starts at (8, 6).
    EXPECT_EQ(sheet.width(), 16);
    EXPECT_EQ(sheet.height(), 12);
    ASSERT_EQ(original.frames.size(), 4u);
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(sheet.pixel((k % 2) * 8 + x, (k / 2) * 6 + y) & 0xFFFFFF,
                          original.frames[size_t(k)][size_t(y * 8 + x)])
                    << "cell " << k << " at " << x << "," << y;

    ASSERT_EQ(reopened.frames.size(), 4u);
    EXPECT_EQ(reopened.width, 8);
    EXPECT_EQ(reopened.height, 6);
    // The frames, delays and key frames all have to come back unchanged from the sheet and its
    // side file.
    EXPECT_EQ(reopened.frames, original.frames);
    EXPECT_EQ(reopened.delays, original.delays);
    EXPECT_EQ(reopened.keyFrames, original.keyFrames);

    EXPECT_EQ(sizeDialogs, 1);
    ASSERT_EQ(cut.frames.size(), 2u);
    EXPECT_EQ(cut.width, 4);
    EXPECT_EQ(cut.height, 6);
    const QImage plain(QString::fromStdString(FPicture));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Frame 0 is the left half of the picture and frame 1 the right half, offset by 4
            // columns.
            EXPECT_EQ(cut.frames[0][size_t(y * 4 + x)], plain.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(cut.frames[1][size_t(y * 4 + x)], plain.pixel(x + 4, y) & 0xFFFFFF);
        }
    // Each frame cut from the plain picture is given a delay of 80.
    EXPECT_EQ(cut.delays, (std::vector<int32_t>{80, 80}));
}

} // namespace spriteSheetProgramTest

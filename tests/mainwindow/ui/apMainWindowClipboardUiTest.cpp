// The Edit menu's clipboard in the whole program, through Qt's real
// clipboard: what a copy offers other programs (read back with Qt's own
// image readers, as another program would), pictures that another program
// (PIL) made pasted with keys, and the entries the Edit menu enables.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apSystemClipboard.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvUiWait.h"

namespace clipboardProgramTest {

using namespace qv;

// Size of the project picture that SetUp writes; the copy test expects PNG and BMP images of
// exactly this size.
constexpr int kWidth = 16;
constexpr int kHeight = 12;
// The eight colours serve both as the project picture's palette and as the colour list handed to
// the peer script.
constexpr QRgb kColours[] = {qRgb(0, 0, 0),     qRgb(250, 20, 20), qRgb(20, 240, 30), qRgb(30, 40, 230),
                             qRgb(250, 250, 0), qRgb(0, 200, 200), qRgb(180, 0, 190), qRgb(255, 255, 255)};
// Must equal the number of entries in kColours, since colour indices are taken modulo it.
constexpr int kColourCount = 8;

// The picture another program makes: colour k at (x, y) where k = (3x + y)
// mod 8, as true colour (PNG) or over a reversed palette (8-bit BMP).
QRgb foreignColour(int x, int y) {
    // Example: (2, 1) gives (6 + 1) % 8 = 7, white; (1, 0) gives 3, the blue entry.
    return kColours[(3 * x + y) % kColourCount];
}
// Arguments are the output file, the kind, the colours as "r,g,b;r,g,b;...", the width and the
// height. The BMP branch stores index n-1-k over the reversed palette, and palette entry n-1-k is
// colours[k], so both kinds show the same colours through different indices. The palette is padded
// with zeros to 768 bytes, 256 entries of three.
constexpr const char* kPeerScript = R"(
import sys
from PIL import Image
out, kind = sys.argv[1], sys.argv[2]
colours = [tuple(int(v) for v in c.split(',')) for c in sys.argv[3].split(';')]
w, h = int(sys.argv[4]), int(sys.argv[5])
n = len(colours)
if kind == 'png':
    im = Image.new('RGB', (w, h))
    im.putdata([colours[(3 * x + y) % n] for y in range(h) for x in range(w)])
    im.save(out, 'PNG')
else:
    im = Image.new('P', (w, h))
    pal = []
    for c in reversed(colours):
        pal.extend(c)
    im.putpalette(pal + [0] * (768 - len(pal)))
    im.putdata([n - 1 - (3 * x + y) % n for y in range(h) for x in range(w)])
    im.save(out, 'BMP')
)";

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// An action that cannot be found counts as disabled.
bool enabled(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isEnabled();
}

// The colour the project shows at a pixel of its first layer: none where
// the pixel has the layer's transparent colour.
std::optional<QRgb> projectColour(TProject& project, int x, int y) {
    // Reads the active frame of the active layer that has frames, and compares the stored index
    // with that layer's transparent colour.
    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    const TFrame& frame = *layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor,
                                                             project.getActiveFrameIndex());
    const uint8_t index = frame.getPixel(x, y);
    if (int32_t(index) == layer->getTransparentColor()) return std::nullopt;
    const TRGBTableEntry e = frame.getRgbTableEntry(index);
    return qRgb(e.red, e.green, e.blue);
}

// The colour of a pixel of the floating selection's first layer.
QRgb floatingColour(TProject& project, int x, int y) {
    // Reads frame 1 of the source planes of the floating data's first layer and converts its
    // palette entry to a colour.
    TFloatingPixelData& data = *project.getFloatingPixelDefinition()->getPixelData();
    const TFrame& frame = *data.getLayers().front()->getFrameProvider()->getSourceFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, 1);
    const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
    return qRgb(e.red, e.green, e.blue);
}

// Checks for a definition first, since the project may have none.
bool floatingActive(TProject& project) {
    return project.getFloatingPixelDefinition() != nullptr &&
           project.getFloatingPixelDefinition()->isActive();
}

class TClipboardInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TClipboardInTheProgram() : TMainWindowProgramTest("qv_clipboard") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (QRgb colour : kColours)
            table.push_back(colour);
        picture.setColorTable(table);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint((x + 2 * y) % kColourCount));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // A picture file PIL writes; empty when PIL is missing.
    QByteArray peerPicture(const std::string& kind, int width, int height) {
        std::string python;
        // The first candidate that can import PIL.Image wins. findProgram may give an empty path,
        // and empty paths are skipped.
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (python.empty() && !candidate.empty() &&
                qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                python = candidate;
        if (python.empty()) return {};
        // Builds a list such as "0,0,0;250,20,20;..." in kColours order, which the script splits
        // on ';' and ','.
        std::string colours;
        for (QRgb colour : kColours) {
            if (!colours.empty()) colours += ";";
            colours += std::to_string(qRed(colour)) + "," + std::to_string(qGreen(colour)) + "," +
                       std::to_string(qBlue(colour));
        }
        // Written into the test's folder as peer.png or peer.bmp; a nonzero exit code or an
        // unreadable file gives an empty result.
        const std::string file = (FFolder / ("peer." + kind)).string();
        if (qvtest::runProgram(python, {"-c", kPeerScript, file, kind, colours, std::to_string(width),
                                        std::to_string(height)}) != 0)
            return {};
        QFile in(QString::fromStdString(file));
        if (!in.open(QIODevice::ReadOnly)) return {};
        return in.readAll();
    }
};

// Select all, Ctrl+C: other programs find a PNG and a BMP of the frame with
// the marker text; Ctrl+V brings the own data back as a floating selection,
// Ctrl+Z takes it away; the Edit menu enables paste while there is something
// to paste, and Empty Clipboard empties Qt's clipboard too.
TEST_F(TClipboardInTheProgram, copyOffersTheFrameToOtherProgramsAndPastesItsOwnDataBack) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  // Cleared so that content left on the system clipboard cannot satisfy the checks
                  // below.
                  clipboard()->clear();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectAll"}));
                  qvtest::waitFor(50);
                  QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
                  qvtest::waitFor(50);

                  const QMimeData* offered = clipboard()->mimeData();
                  ASSERT_NE(offered, nullptr);
                  EXPECT_EQ(offered->text().toStdString(), kClipboardImageMarker);
                  for (const char* format : {"image/png", "image/bmp"}) {
                      SCOPED_TRACE(format);
                      ASSERT_TRUE(offered->hasFormat(QString::fromLatin1(format)));
                      // Decoded with Qt's own image readers, as another program reading the
                      // clipboard would do.
                      const QImage image = QImage::fromData(offered->data(QString::fromLatin1(format)));
                      ASSERT_EQ(image.width(), kWidth);
                      ASSERT_EQ(image.height(), kHeight);
                      for (int y = 0; y < kHeight; ++y)
                          for (int x = 0; x < kWidth; ++x) {
                              const QRgb shown = image.pixel(x, y);
                              const std::optional<QRgb> expected = projectColour(*project, x, y);
                              // Pixels with the layer's transparent index must come out fully
                              // transparent; every other pixel must carry the project's colour.
                              if (!expected) {
                                  ASSERT_EQ(qAlpha(shown), 0) << x << "," << y;
                                  continue;
                              }
                              ASSERT_EQ(shown, *expected | 0xFF000000u) << x << "," << y;
                          }
                  }

                  // The paste must add exactly one history step, and Ctrl+Z must return to this
                  // position.
                  const int32_t position = project->getOperationHistory().getPosition();
                  QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  ASSERT_TRUE(floatingActive(*project));
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position + 1);
                  // Only the width of the floating selection is checked here; the pixel loop below
                  // covers its content.
                  EXPECT_EQ(project->getFloatingPixelDefinition()->getSize().x, kWidth);
                  for (int y = 0; y < kHeight; ++y)
                      for (int x = 0; x < kWidth; ++x)
                          ASSERT_EQ(floatingColour(*project, x, y), projectColour(*project, x, y).value_or(0))
                              << x << "," << y;
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  EXPECT_FALSE(floatingActive(*project));
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position);

                  // The menu shows paste enabled while there is something to paste.
                  QMenu* edit = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miEdit"));
                  ASSERT_NE(edit, nullptr);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miEdit", "miEmptyClipboard"}));
                  qvtest::waitFor(50);
                  const QMimeData* emptied = clipboard()->mimeData();
                  // Either no data at all or data without a PNG counts as emptied.
                  EXPECT_TRUE(emptied == nullptr || !emptied->hasFormat(QStringLiteral("image/png")));
                  // Opens the Edit menu by clicking its title, so the enabled states are read
                  // while the menu is showing.
                  QTest::mouseClick(form.mainMenuBar, Qt::LeftButton, Qt::NoModifier,
                                    form.mainMenuBar->actionGeometry(edit->menuAction()).center());
                  // Waits up to 5000 ms for the menu to appear.
                  ASSERT_TRUE(qvtest::waitUntil([&] { return edit->isVisible(); }, 5000));
                  // With the clipboard empty and the menu open, all three paste entries and Empty
                  // Clipboard must be disabled, while Undo and Redo stay enabled.
                  EXPECT_FALSE(enabled(form, "miPasteToFloatingSelectionFromClipboard"));
                  EXPECT_FALSE(enabled(form, "miPasteToNewLayersFromClipboard"));
                  EXPECT_FALSE(enabled(form, "miGetBrushfromClipboard"));
                  EXPECT_FALSE(enabled(form, "miEmptyClipboard"));
                  EXPECT_TRUE(enabled(form, "miUndo"));
                  EXPECT_TRUE(enabled(form, "miRedo"));
                  edit->close();
                  qvtest::waitFor(50);
                  // Closed, the keys work again (and find nothing to paste).
                  EXPECT_TRUE(enabled(form, "miPasteToFloatingSelectionFromClipboard"));
                  QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  EXPECT_FALSE(floatingActive(*project));
              }),
              0);
}

// Pictures another program put on the clipboard paste as a floating
// selection of their size with their colours; a picture marked as another
// instance's own is not pasted.
TEST_F(TClipboardInTheProgram, picturesOfOtherProgramsPasteAndMarkedOnesDoNot) {
    // Peer pictures are made before the program starts; the test skips when Python with PIL cannot
    // produce either one.
    const QByteArray png = peerPicture("png", 9, 7);
    const QByteArray bmp = peerPicture("bmp", 11, 5);
    if (png.isEmpty() || bmp.isEmpty()) GTEST_SKIP() << "PIL is not installed";
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_NE(project, nullptr);
            struct TCase {
                const char* format;
                const QByteArray* bytes;
                int width;
                int height;
            };
            for (const TCase& each : {TCase{"image/png", &png, 9, 7}, TCase{"image/bmp", &bmp, 11, 5}}) {
                SCOPED_TRACE(each.format);
                // QClipboard::setMimeData takes ownership of the object, so it is not deleted
                // here.
                auto* mime = new QMimeData;
                mime->setData(QString::fromLatin1(each.format), *each.bytes);
                clipboard()->setMimeData(mime);
                QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier);
                qvtest::waitFor(50);
                ASSERT_TRUE(floatingActive(*project));
                EXPECT_EQ(project->getFloatingPixelDefinition()->getSize().x, each.width);
                EXPECT_EQ(project->getFloatingPixelDefinition()->getSize().y, each.height);
                for (int y = 0; y < each.height; ++y)
                    for (int x = 0; x < each.width; ++x)
                        ASSERT_EQ(floatingColour(*project, x, y), foreignColour(x, y)) << x << "," << y;
                QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                qvtest::waitFor(50);
                ASSERT_FALSE(floatingActive(*project));
            }

            // The same PNG bytes, but with the marker text that this program puts on its own
            // copies.
            auto* marked = new QMimeData;
            marked->setData(QStringLiteral("image/png"), png);
            marked->setText(QString::fromLatin1(kClipboardImageMarker));
            clipboard()->setMimeData(marked);
            // The paste must leave the history count unchanged and create no floating selection.
            const int32_t steps = project->getOperationHistory().getCount();
            QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_FALSE(floatingActive(*project));
            EXPECT_EQ(project->getOperationHistory().getCount(), steps);
        }),
        0);
}

} // namespace clipboardProgramTest

// The Edit menu's clipboard commands without a window: cut refusals, paste as
// one undo step, the brush through the clipboard, the brush store and the
// entries the menu enables.

#include "mainwindow/apClipboardCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvClipboardPictures.h"
#include "tools/framework/apBitmapBrush.h"

namespace clipboardCommandsTest {

using qv::TClipboardCommands;
using qv::TFrameClipboard;

// Records the text of every notification display event it is given into a vector the fixture owns,
// so a test can check that a refused command told the user; process uses a static_cast and relies
// on canProcess having accepted the event first.
class TClipboardNotificationLog : public qv::TAppEventHandler {
public:
    explicit TClipboardNotificationLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TNotificationDisplayEvent&>(event).getText());
    }

private:
    // A reference, so the fixture's FNotifications vector must outlive this handler once SetUp has
    // handed it to the event queue.
    std::vector<std::string>& FLog;
};

// Three colour layers on one palette, all selected, each pixel either the
// layer's transparent colour or opaque.
class TClipboardCommandsTest : public qvtest::TUndoOperationTest {
protected:
    // Saves the factory list before registering the floating-selection part so TearDown can put it
    // back, and registers before the base SetUp runs so the part is available from the start.
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        qv::getAppEventQueue()->addHandler(std::make_unique<TClipboardNotificationLog>(FNotifications));
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // Appends multi-frame layers until the stack holds exactly three.
        while (layers().size() < 3)
            ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        const qv::TRGBTable8 table = randomTable();
        // Transparent indexes go 1, 3, 5 across the three layers; opaque pixels are drawn from 10
        // to 200, so they never coincide with any layer's transparent index.
        int32_t transparent = 1;
        for (qv::TProjectLayer* each : layers()) {
            // Without an alpha plane, a pixel's transparency comes only from the layer's
            // transparent colour index.
            each->getFramePlanes()->removePlane(kAlpha);
            each->setTransparentColor(transparent);
            each->setIsSelected(true);
            for (int32_t index = 1; index <= kFrames; ++index) {
                qv::TFrame& f = *frame(each, kColour, index);
                f.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        f.setPixel(x, y,
                                   randomInt(0, 2) == 0 ? uint8_t(transparent) : uint8_t(randomInt(10, 200)));
            }
            transparent += 2;
        }
        // Built last, on top of the system clipboard object, after the project and its layers
        // exist.
        FClipboard = std::make_unique<TFrameClipboard>(&FSystem);
    }
    // Undoes SetUp in reverse: the clipboard goes before the base fixture, and the saved factories
    // are restored last.
    void TearDown() override {
        FClipboard.reset();
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }
    // Marks the area as left, top, width, height: fromValues(2, 2, 5, 5) selects x 2 to 6 and y 2
    // to 6, after clearing any earlier selection.
    void selectRectangle(const qv::TRectangle& area) {
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        selection.setActive(true);
        selection.clear();
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                selection.getMap()->setValue(x, y);
    }

    qv::TProjectPartFactories FSaved;
    // Counts writes and keeps the offered formats, which the tests compare before and after a
    // command.
    qvtest::TFakeSystemClipboard FSystem;
    std::unique_ptr<TFrameClipboard> FClipboard;
    std::vector<std::string> FNotifications;
};

// The copy first fills the clipboard with three layers; once every layer is locked the cut must
// fail with a notification and change no write count, no format, no clipboard content, no history
// step and no pixel.
TEST_F(TClipboardCommandsTest, aCutWithEverySelectedLayerLockedTellsTheUserAndLeavesTheClipboard) {
    selectRectangle(qv::TRectangle::fromValues(2, 2, 5, 5));
    ASSERT_TRUE(TClipboardCommands::copy(*FProject, *FClipboard, false));
    const int writes = FSystem.writes;
    const auto formats = FSystem.formats;
    for (qv::TProjectLayer* each : layers())
        each->setLocked(true);
    const qvtest::TUndoSnapshot before = snapshot();
    const int32_t steps = history()->getCount();
    EXPECT_FALSE(TClipboardCommands::cut(*FProject, *FClipboard, false));
    EXPECT_FALSE(FNotifications.empty());
    EXPECT_EQ(FSystem.writes, writes);
    EXPECT_EQ(FSystem.formats, formats);
    EXPECT_EQ(FClipboard->getDetails().numberOfLayers, 3);
    EXPECT_EQ(history()->getCount(), steps);
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
}

// The area covers x 3 to 9 and y 1 to 6; with layer 1 locked the cut takes only layers 0 and 2, so
// the clipboard reports two layers.
TEST_F(TClipboardCommandsTest, aCutSkipsLockedLayersAndPasteBringsTheRestBackAsOneStep) {
    const qv::TRectangle area = qv::TRectangle::fromValues(3, 1, 7, 6);
    selectRectangle(area);
    layers()[1]->setLocked(true);
    // One byte per pixel of frame 1 of the locked layer, kept to prove the cut never touches it.
    const std::vector<uint8_t> locked(frame(layers()[1], kColour, 1)->Picture.getPointer(),
                                      frame(layers()[1], kColour, 1)->Picture.getPointer() +
                                          kWidth * kHeight);
    ASSERT_TRUE(TClipboardCommands::cut(*FProject, *FClipboard, false));
    EXPECT_EQ(FClipboard->getDetails().numberOfLayers, 2);
    EXPECT_TRUE(
        std::equal(locked.begin(), locked.end(), frame(layers()[1], kColour, 1)->Picture.getPointer()));
    // Cut pixels of an unlocked layer become that layer's transparent index, here 1 for layer 0.
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x)
            ASSERT_EQ(frame(layers()[0], kColour, 1)->getPixel(x, y), layers()[0]->getTransparentColor());

    const int32_t steps = history()->getCount();
    // Pasting must add exactly one history step, producing an active floating selection with the
    // two cut layers and the area's width of 7.
    ASSERT_TRUE(TClipboardCommands::paste(*FProject, *FClipboard, FProject->getSizeAsRectangle(), false));
    EXPECT_EQ(history()->getCount(), steps + 1);
    const qv::TFloatingPixelDefinition* floating = FProject->getFloatingPixelDefinition();
    ASSERT_TRUE(floating != nullptr && floating->isActive());
    EXPECT_EQ(floating->getPixelData()->getLayers().size(), 2u);
    EXPECT_EQ(floating->getSize().x, area.width);
    qv::TProcessedOperationUiConnector connector(FProject.get());
    // Undoing that single step deactivates the floating selection.
    ASSERT_TRUE(history()->undo(&connector));
    EXPECT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
}

// Neither value of the last paste argument pastes from an empty clipboard, and no step is
// recorded.
TEST_F(TClipboardCommandsTest, anEmptyClipboardPastesNothing) {
    const int32_t steps = history()->getCount();
    EXPECT_FALSE(TClipboardCommands::paste(*FProject, *FClipboard, FProject->getSizeAsRectangle(), false));
    EXPECT_FALSE(TClipboardCommands::paste(*FProject, *FClipboard, FProject->getSizeAsRectangle(), true));
    EXPECT_EQ(history()->getCount(), steps);
}

// Only layer 1 stays selected, so the brush gets its frames; the area is 9 by 6 at (4, 3).
TEST_F(TClipboardCommandsTest, theBrushTakesTheCopiedFramesOfOneLayer) {
    layers()[0]->setIsSelected(false);
    layers()[2]->setIsSelected(false);
    selectRectangle(qv::TRectangle::fromValues(4, 3, 9, 6));
    ASSERT_TRUE(TClipboardCommands::copy(*FProject, *FClipboard, false));
    qv::TBitmapBrush brush;
    ASSERT_TRUE(TClipboardCommands::pasteToBrush(*FClipboard, brush));
    EXPECT_EQ(brush.getWidth(), 9);
    EXPECT_EQ(brush.getHeight(), 6);
    // One brush frame per selected timeline frame, and the transparent index is layer 1's, which
    // is 3.
    EXPECT_EQ(brush.getFrameCount(), int32_t(FProject->getTimeLine().getSelectedFrames().size()));
    EXPECT_EQ(brush.getTransparentColor(), layers()[1]->getTransparentColor());
    // Brush frame f maps to selected frame f - 1 of the timeline, offset by the area's origin:
    // brush pixel (0, 0) equals layer pixel (4, 3).
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(
                    brush.getFrame(kColour, f)->getPixel(x, y),
                    frame(layers()[1], kColour, FProject->getTimeLine().getSelectedFrames()[size_t(f - 1)])
                        ->getPixel(x + 4, y + 3));

    // Copying the brush back offers the same frames.
    ASSERT_TRUE(TClipboardCommands::copyBrush(brush, *FClipboard));
    // A second paste after copyBrush must yield frames equal to the first brush's.
    qv::TBitmapBrush again;
    ASSERT_TRUE(TClipboardCommands::pasteToBrush(*FClipboard, again));
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f)
        EXPECT_TRUE(again.getFrame(kColour, f)->equals(*brush.getFrame(kColour, f)));
}

// A 12 by 5 8-bit BMP from another program, with pixels 20 + i % 40 and so values 20 to 59.
TEST_F(TClipboardCommandsTest, theBrushTakesAForeignPictureWithItsTransparentColour) {
    qvtest::TBmpSpec spec;
    spec.width = 12;
    spec.height = 5;
    spec.bits = 8;
    for (int i = 0; i < 256; ++i)
        spec.table.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
    for (int32_t i = 0; i < spec.width * spec.height; ++i)
        spec.pixels.push_back(uint32_t(20 + i % 40));
    // The fourth component marks entry 27, and the brush takes it as its transparent colour even
    // though pixels use index 27.
    spec.table[27][3] = 1;
    FSystem.putForeign(qv::kClipboardBmpFormat, qvtest::writeBmp(spec), "from elsewhere");
    qv::TBitmapBrush brush;
    ASSERT_TRUE(TClipboardCommands::pasteToBrush(*FClipboard, brush));
    EXPECT_EQ(brush.getWidth(), 12);
    EXPECT_EQ(brush.getHeight(), 5);
    EXPECT_EQ(brush.getTransparentColor(), 27);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(brush.getFrame(kColour, 1)->getPixel(x, y), spec.pixels[size_t(y * 12 + x)]);

    // Without a marked entry the brush takes an entry no pixel uses.
    spec.table[27][3] = 0;
    // Re-offered without the marker, the brush must choose a transparent index that no pixel in 20
    // to 59 holds, checked against every pixel.
    FSystem.putForeign(qv::kClipboardBmpFormat, qvtest::writeBmp(spec));
    ASSERT_TRUE(TClipboardCommands::pasteToBrush(*FClipboard, brush));
    const uint8_t transparent = brush.getTransparentColor();
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_NE(brush.getFrame(kColour, 1)->getPixel(x, y), transparent);
}

// A 2 by 2 BMP cut short by two bytes must fail to paste and leave the existing 4 by 3 brush as it
// was.
TEST_F(TClipboardCommandsTest, aFailedPasteLeavesTheBrushAsItWas) {
    qv::TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(4, 3));
    std::vector<uint8_t> cut = qvtest::writeBmp(qvtest::TBmpSpec{2, 2, 8, false, true, {}, {1, 2, 3, 4}, 0});
    cut.resize(cut.size() - 2);
    FSystem.putForeign(qv::kClipboardBmpFormat, cut);
    EXPECT_FALSE(TClipboardCommands::pasteToBrush(*FClipboard, brush));
    EXPECT_EQ(brush.getWidth(), 4);
    EXPECT_EQ(brush.getHeight(), 3);
}

TEST_F(TClipboardCommandsTest, theEditMenuEnablesWhatCanBeDone) {
    // A fresh project with an empty clipboard enables no paste, brush, empty, undo or redo entry.
    TClipboardCommands::TEditMenuState state = TClipboardCommands::getEditMenuState(*FProject, *FClipboard);
    EXPECT_FALSE(state.paste || state.pasteToNewLayers || state.getBrushFromClipboard ||
                 state.emptyClipboard);
    EXPECT_FALSE(state.undo);
    EXPECT_FALSE(state.redo);
    selectRectangle(qv::TRectangle::fromValues(0, 0, 4, 4));
    // After the cut, all paste entries and undo are enabled; undoing that only step swaps undo off
    // and redo on.
    ASSERT_TRUE(TClipboardCommands::cut(*FProject, *FClipboard, false));
    state = TClipboardCommands::getEditMenuState(*FProject, *FClipboard);
    EXPECT_TRUE(state.paste && state.pasteToNewLayers && state.getBrushFromClipboard && state.emptyClipboard);
    EXPECT_TRUE(state.undo);
    EXPECT_FALSE(state.redo);
    qv::TProcessedOperationUiConnector connector(FProject.get());
    ASSERT_TRUE(history()->undo(&connector));
    state = TClipboardCommands::getEditMenuState(*FProject, *FClipboard);
    EXPECT_FALSE(state.undo);
    EXPECT_TRUE(state.redo);
    // A picture of another program alone is something to paste too.
    FClipboard->clear();
    // Three bytes that cannot form a whole PNG still enable paste, so the entry follows the
    // offered format alone, with the own clipboard cleared.
    FSystem.putForeign(qv::kClipboardPngFormat, {1, 2, 3});
    EXPECT_TRUE(TClipboardCommands::getEditMenuState(*FProject, *FClipboard).paste);
}

// Stored brushes are separate copies: resizing the first brush to 9 by 9 leaves its stored width
// at 3, a later store replaces the whole set rather than adding to it, and clearBrushes empties
// the store.
TEST(TBrushStore, keepsCopiesApartFromTheirBrushes) {
    qv::TBitmapBrush first;
    qv::TBitmapBrush second;
    ASSERT_TRUE(first.createRectangle(3, 2));
    ASSERT_TRUE(second.createCircle(5, 5));
    qv::TBrushStore store;
    EXPECT_FALSE(store.hasBrushes());
    ASSERT_TRUE(store.storeBrushes({&first, &second}));
    ASSERT_EQ(store.getStoredBrushes().size(), 2u);
    ASSERT_TRUE(first.createRectangle(9, 9));
    EXPECT_EQ(store.getStoredBrushes()[0]->getWidth(), 3);
    EXPECT_EQ(store.getStoredBrushes()[1]->getWidth(), 5);
    ASSERT_TRUE(store.storeBrushes({&first}));
    EXPECT_EQ(store.getStoredBrushes().size(), 1u);
    store.clearBrushes();
    EXPECT_FALSE(store.hasBrushes());
}

} // namespace clipboardCommandsTest

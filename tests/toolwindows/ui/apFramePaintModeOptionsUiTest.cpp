// The paint-mode tab of the tool options window and the dialogs it and the
// Processing menu open, driven with mouse and key events: the halftone slot
// strip and its level edit (events around every write, the coalesced save
// of the levels), the strip's colours, the pattern taken from the brush, the
// zoom window, the formula list and the formula dialog's checks, the
// pattern-draw and the stereo-draw dialogs.

#include "toolwindows/ui/apFramePaintModeOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/ui/apImage32View.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/suMathLib.h"
#include "toolwindows/apPaintModeOptionsModel.h"
#include "toolwindows/ui/apDlgFormulaSettings.h"
#include "toolwindows/ui/apDlgPatternDrawSettings.h"
#include "toolwindows/ui/apDlgStereoDrawSettings.h"
#include "toolwindows/ui/apHalftonePatternZoomWindow.h"

using namespace qv;

namespace qvtest_paint_mode_frame_ui {

namespace fs = std::filesystem;
using qvtest::waitFor;
using qvtest::waitUntil;
using E = TUiUpdateElements;

// Every UI update event that names a paint-mode element, in order.
class TPaintModeEventLog : public TAppEventHandler {
public:
    // Appends to the fixture's vector by reference, so tests read and clear it directly.
    explicit TPaintModeEventLog(std::vector<E>& log) : FLog(log) {}
    // Accepts every UI update event; the paint-mode filtering happens in process.
    bool canProcess(const TAppEvent& event) override { return dynamic_cast<const TUiUpdateEvent*>(&event); }
    void process(TAppEvent& event) override {
        // Logs "before" ahead of "after" when a single event names both, so the log cannot tell
        // one combined event from two separate ones.
        const auto elements = static_cast<TUiUpdateEvent&>(event).getElements();
        for (E element : {E::ueBeforePaintModeSettingUpdate, E::uePaintModeSettingUpdate})
            if (elements.contains(element)) FLog.push_back(element);
    }

private:
    std::vector<E>& FLog;
};

// Answers the next message box with its default button, remembering its text.
void answerMessageBox(QObject* owner, std::string* text,
                      QMessageBox::StandardButton button = QMessageBox::Ok) {
    // Registers the answer on owner ahead of the call that opens the box. The finder looks for the
    // active modal QMessageBox, and the handler copies its text and then clicks the button whose
    // standard role matches button.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [text, button](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            if (text != nullptr) *text = box->text().toStdString();
            for (QAbstractButton* candidate : box->buttons())
                if (box->standardButton(candidate) == button) {
                    candidate->click();
                    return;
                }
            // When no button has the requested role, the box is closed with result 0 instead, so
            // the test does not hang.
            box->done(0);
        });
}

class PaintModeFrameUi : public qvtest::TPresetsFolderTest {
protected:
    // The shared objects are created before any frame exists, because the frame reads them on
    // initialise.
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createAppEventQueue();
        createFileAccessorManager();
        createSettingsStore();
        createMathLib();
        createSharedColorTable();
        createCurrentBrush();
        // The test stops here rather than skipping when ImageMagick is absent.
        FConvert = qvtest::findProgram("convert");
        ASSERT_FALSE(FConvert.empty()) << "ImageMagick's convert is needed";
        FPatterns = FFolder / "patterns";
        fs::create_directories(FPatterns);
        const fs::path made = FFolder / "made.png";
        // convert writes a 16 x 16 black-to-white gradient outside the pattern folder, and the
        // file is then moved in as Ramp.png before the manager loads the folder.
        ASSERT_EQ(qvtest::runProgram(FConvert, {"-size", "16x16", "gradient:black-white", made.string()}), 0);
        fs::rename(made, FPatterns / "Ramp.png");
        getHalftonePatternManager()->loadPatterns(FPatterns.string());
        ASSERT_FALSE(getHalftonePatternManager()->getPatterns().empty());
        // Slot 0 of the first loaded pattern is made active, so every test starts from the same
        // slot and file.
        getPaintModeSettings()->halftonePattern->assign(
            getHalftonePatternManager()->getPatterns().front().get());
        getPaintModeSettings()->halftonePatternSlot = 0;
        auto log = std::make_unique<TPaintModeEventLog>(FEvents);
        // The log is attached last, so the writes made during set-up leave it empty.
        getAppEventQueue()->addHandler(std::move(log));
    }
    // Frees in the reverse order of SetUp. The current project is cleared before FProject is
    // released.
    void TearDown() override {
        FFrame.reset();
        setCurrentProject(nullptr);
        FProject.reset();
        freeCurrentBrush();
        freeSharedColorTable();
        freeMathLib();
        freeSettingsStore();
        freeFileAccessorManager();
        freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }
    // Creates the frame only on first use, so tests that never call this run without it.
    // EXPECT_TRUE stands in for ASSERT_TRUE because gtest's ASSERT macros need a function
    // returning void.
    TFramePaintModeOptions& frame() {
        if (!FFrame) {
            FFrame = std::make_unique<TFramePaintModeOptions>();
            FFrame->initialize();
            FFrame->resize(520, 200);
            FFrame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
        }
        return *FFrame;
    }
    // Return commits the value, so the frame acts once for the whole text rather than per
    // keystroke.
    static void typeInto(QSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }
    // Typing into a dialog's spin box, digit by digit, without Enter (which
    // would confirm the dialog).
    static void typeDigits(QSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }
    // The file where the frame saves the pattern levels; its existence shows whether a save has
    // happened.
    fs::path settingsFile() const { return FPatterns / ".qv_patterns"; }
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A project of w x h pixels with the pattern and stereo parts.
    void makeProject(int32_t width, int32_t height) {
        const TProjectPartFactories saved = getProjectPartFactories();
        registerPatternDrawProjectPart();
        registerStereoDrawProjectPart();
        FProject = std::make_unique<TProject>();
        setProjectPartFactories(saved);
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, width, height, 1));
        ASSERT_NE(FProject->getPatternDrawProcessor(), nullptr);
        FProject->getPatternDrawProcessor()->updateSettings(
            FProject->getPatternDrawProcessor()->getSettings(), FProject.get());
        setCurrentProject(FProject.get());
    }

    std::string FConvert;
    fs::path FPatterns;
    std::vector<E> FEvents;
    std::unique_ptr<TFramePaintModeOptions> FFrame;
    std::unique_ptr<TProject> FProject;
};

// The strip is 256 px wide and holds 8 slots of 32 px each. x = 100 gives 100 / 32 = 3, so slot 3
// is chosen, the marker sits at 3 * 32 = 96, and the spin box shows that slot's level, 77.
TEST_F(PaintModeFrameUi, aStripClickChoosesTheSlotBetweenOneBeforeAndOneAfterEvent) {
    TFramePaintModeOptions& f = frame();
    TPaintModeSettings& settings = *getPaintModeSettings();
    settings.halftonePattern->levels[3] = 77;
    ASSERT_EQ(f.imageHalftonePatterns->width(), 256);
    FEvents.clear();
    QTest::mouseClick(f.imageHalftonePatterns, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_EQ(settings.halftonePatternSlot, 3);
    EXPECT_EQ(f.shapeDitherSelection->x(), 96);
    EXPECT_EQ(f.spinEditHalftoneScale->value(), 77);
    EXPECT_EQ(FEvents, (std::vector<E>{E::ueBeforePaintModeSettingUpdate, E::uePaintModeSettingUpdate}));
    // The last pixel of the strip is the last slot, the first the first.
    QTest::mouseClick(f.imageHalftonePatterns, Qt::RightButton, Qt::NoModifier, QPoint(255, 10));
    f.popupMenuHalftonePatterns->hide();
    EXPECT_EQ(settings.halftonePatternSlot, 7);
    EXPECT_EQ(f.shapeDitherSelection->x(), 7 * 32);
    QTest::mouseClick(f.imageHalftonePatterns, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    EXPECT_EQ(settings.halftonePatternSlot, 0);

    // Each switch writes between its two events, and the frame reloads from
    // events another window sends.
    for (QCheckBox* box : {f.CheckBoxDither, f.CheckBoxInverseDither, f.checkBoxTransparencyLockEnabled}) {
        FEvents.clear();
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
        EXPECT_EQ(FEvents, (std::vector<E>{E::ueBeforePaintModeSettingUpdate, E::uePaintModeSettingUpdate}));
    }
    EXPECT_TRUE(settings.ditherWhileDrawing);
    EXPECT_TRUE(settings.ditherInverse);
    EXPECT_TRUE(settings.transparencyLockEnabled);
    FEvents.clear();
    // The radio button also writes between its own before and after events.
    QTest::mouseClick(f.radioButtonLockImage, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(settings.transparencyLockType, TTransparencyLockType::tlImage);
    EXPECT_EQ(FEvents.size(), 2u);
    // Writes made directly to the settings reach the controls only through the update event that
    // follows.
    settings.ditherWhileDrawing = false;
    settings.transparencyLockType = TTransparencyLockType::tlTransparent;
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{E::uePaintModeSettingUpdate}));
    EXPECT_FALSE(f.CheckBoxDither->isChecked());
    EXPECT_TRUE(f.radioButtonLockTransparency->isChecked());
    EXPECT_FALSE(f.radioButtonLockImage->isChecked());

    // Resetting the levels sends nothing.
    FEvents.clear();
    // Resetting sets slot i to the middle of its 32-step band, i * 32 + 16, so slot 3 gets 112.
    f.resetHalftonePatternScales();
    EXPECT_TRUE(FEvents.empty());
    EXPECT_EQ(settings.halftonePattern->levels[3], 3 * 32 + 16);
}

TEST_F(PaintModeFrameUi, levelChangesAreSavedOnceASecondAfterTheLastAndASaved256ComesBack) {
    TFramePaintModeOptions& f = frame();
    TPaintModeSettings& settings = *getPaintModeSettings();
    // x = 40 gives 40 / 32 = 1, slot 1.
    QTest::mouseClick(f.imageHalftonePatterns, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    ASSERT_EQ(settings.halftonePatternSlot, 1);
    // The level the slot has already: no event, no save.
    FEvents.clear();
    typeInto(f.spinEditHalftoneScale, QString::number(settings.getActiveHalfToneLevel256()));
    EXPECT_TRUE(FEvents.empty());
    EXPECT_FALSE(f.timerPatternSettingsUpdate->isActive());
    // The file is removed so that the coalesced save below can be seen.
    fs::remove(settingsFile());

    // Three changes within a second: one save, a second after the last.
    for (const char* level : {"200", "230", "256"}) {
        typeInto(f.spinEditHalftoneScale, QString::fromLatin1(level));
        waitFor(150);
    }
    EXPECT_EQ(settings.getActiveHalfToneLevel256(), 256);
    EXPECT_EQ(f.getPatternSettingsSaveCount(), 0);
    EXPECT_FALSE(fs::exists(settingsFile()));
    // The first save arrives within 3 s; 1.3 s more then shows that no second save follows.
    ASSERT_TRUE(waitUntil([&] { return f.getPatternSettingsSaveCount() > 0; }, 3000));
    waitFor(1300);
    EXPECT_EQ(f.getPatternSettingsSaveCount(), 1);
    ASSERT_TRUE(fs::exists(settingsFile()));
    // The library reads the 256 back (not the 32 of an out-of-range level).
    getHalftonePatternManager()->loadPatterns(FPatterns.string());
    TManagedHalftonePattern* read =
        getHalftonePatternManager()->getPatternByFileName(settings.halftonePattern->getFileName());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->levels[1], 256);
}

TEST_F(PaintModeFrameUi, theStripShowsTheDrawingColoursSwappedInInverseModeAndRedrawsOnColourEvents) {
    TFramePaintModeOptions& f = frame();
    TSharedGlobalUIValues& values = *getSharedGlobalUIValues();
    // Without a project the shared colour table is the default palette: two
    // of its entries of different colours become the drawing colours.
    TColorTable* table = getSharedColorTable();
    ASSERT_NE(table, nullptr);
    // Packs a palette entry as 0xRRGGBB, the layout the strip's pixels are compared in after their
    // alpha byte is masked off.
    const auto packed = [&](int32_t index) {
        const TRGBTableEntry entry = getSharedColorTable()->getColorEntry(uint8_t(index));
        return uint32_t(entry.red) << 16 | uint32_t(entry.green) << 8 | entry.blue;
    };
    // Starting from index 1, the first entry whose colour differs from entry 0 becomes the
    // background. The search stops at 255 without checking that entry, and the ASSERT below
    // catches the case where no different colour is found.
    int32_t other = 1;
    while (other < 255 && packed(other) == packed(0))
        ++other;
    const uint32_t foreground = packed(0);
    const uint32_t background = packed(other);
    ASSERT_NE(foreground, background);
    values.setForegroundDrawingColor(0);
    values.setBackgroundDrawingColor(other);
    // The palette event makes the frame redraw the strip with the new drawing colours before the
    // pixels are read.
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{E::ueColorPalettes}));
    // The colours of the strip's pixels, as a set per slot-0 field.
    auto colours = [&] {
        std::vector<uint32_t> found;
        const TBaseBitmap& bitmap = f.imageHalftonePatterns->view->image().bitmap;
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
                TPixelARGB pixel;
                bitmap.getPixel(x, y, pixel);
                // The alpha byte is dropped, so only the RGB parts are compared.
                found.push_back(pixel.value & 0xFFFFFFu);
            }
        return found;
    };
    const std::vector<uint32_t> normal = colours();
    ASSERT_FALSE(normal.empty());
    // The render count is taken before the inverse click, so that click and the two events below
    // should add at least 3 renders.
    const int32_t before = f.getStripRenderCount();
    const int32_t level = f.spinEditHalftoneScale->value();
    QTest::mouseClick(f.CheckBoxInverseDither, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, f.CheckBoxInverseDither->height() / 2));
    const std::vector<uint32_t> inverse = colours();
    ASSERT_EQ(inverse.size(), normal.size());
    size_t swapped = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        if (normal[i] == foreground) {
            EXPECT_EQ(inverse[i], background) << i;
            ++swapped;
        } else if (normal[i] == background) {
            EXPECT_EQ(inverse[i], foreground) << i;
            ++swapped;
        }
    }
    // Every pixel is either the foreground or the background colour, since each one was counted as
    // swapped.
    EXPECT_EQ(swapped, normal.size());
    // Both colours are in the strip (the levels run from light to dark).
    EXPECT_NE(std::find(normal.begin(), normal.end(), foreground), normal.end());
    EXPECT_NE(std::find(normal.begin(), normal.end(), background), normal.end());
    // A foreground colour or drawing colour event redraws; the level stays.
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{E::ueForegroundColorSelector}));
    processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
    EXPECT_GE(f.getStripRenderCount(), before + 3);
    EXPECT_EQ(f.spinEditHalftoneScale->value(), level);
}

TEST_F(PaintModeFrameUi, previewsUseTheProjectsPixelSizeAndOneByOneWithoutProject) {
    // With no project the preview pixel is 1 x 1.
    EXPECT_EQ(getHalftonePreviewPixelSize(), (TPoint{1, 1}));
    makeProject(16, 16);
    FProject->getProjectSettings().setPixelSize(2, 3);
    EXPECT_EQ(getHalftonePreviewPixelSize(), (TPoint{2, 3}));
}

TEST_F(PaintModeFrameUi, aBrushWithoutRepeatingPatternIsRefusedAndTheOldPatternKept) {
    TFramePaintModeOptions& f = frame();
    TPaintModeSettings& settings = *getPaintModeSettings();
    const std::string file = settings.halftonePattern->getFileName();
    // Two tones in halves: a fixed transition, not a repeating pattern.
    TBitmapBrush* brush = getCurrentBrush();
    ASSERT_NE(brush, nullptr);
    // 16 x 16 indexed. Palette entries 0 and 1 are black and white, and columns 0 to 7 use entry 0
    // while columns 8 to 15 use entry 1.
    ASSERT_TRUE(brush->resize(16, 16, 1, TPlaneTypeSet{TFrameContainerType::fctIndexedColor}));
    TFrame* pixels = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    (*pixels->getRgbTablePtr())[0] = TRGBTableEntry{0, 0, 0, 0};
    (*pixels->getRgbTablePtr())[1] = TRGBTableEntry{255, 255, 255, 0};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            pixels->setPixel(x, y, x < 8 ? 0 : 1);
    std::string message;
    FEvents.clear();
    // The refusal shows a message box, which is answered with Ok and its text kept.
    answerMessageBox(&f, &message);
    EXPECT_FALSE(f.useBrushAsPattern());
    EXPECT_FALSE(message.empty());
    // On refusal the previous pattern file stays active and no event is sent.
    EXPECT_EQ(settings.halftonePattern->getFileName(), file);
    EXPECT_TRUE(FEvents.empty());
    // A ramp of greys is a repeating pattern: taken, with only the "after" event.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // x * 16 + y gives each of the 256 pixels its own index from 0 to 255, and its palette
            // entry is set to that grey.
            const auto grey = uint8_t(x * 16 + y);
            (*pixels->getRgbTablePtr())[grey] = TRGBTableEntry{grey, grey, grey, 0};
            pixels->setPixel(x, y, uint8_t(x * 16 + y));
        }
    EXPECT_TRUE(f.useBrushAsPattern());
    // Taking the brush sends only uePaintModeSettingUpdate, with no "before" event.
    EXPECT_EQ(FEvents, (std::vector<E>{E::uePaintModeSettingUpdate}));
    EXPECT_EQ(settings.halftonePattern->getPattern().getWidth(), 16);
}

TEST_F(PaintModeFrameUi, theZoomWindowRedrawsOnlyForANewSlotAndAfreshAfterHiding) {
    TFramePaintModeOptions& f = frame();
    TPaintModeSettings& settings = *getPaintModeSettings();
    // Slots 0 and 1 share level 100 and slot 2 has 180, so moving within the first two slots
    // should not redraw.
    settings.halftonePattern->levels[0] = 100;
    settings.halftonePattern->levels[1] = 100;
    settings.halftonePattern->levels[2] = 180;
    THalftonePatternZoomWindow* zoom = f.getZoomWindow();
    ASSERT_NE(zoom, nullptr);
    // Entering the strip shows the window a second later, just below the slot.
    QTest::mouseMove(f.imageHalftonePatterns, QPoint(5, 10));
    f.stripMouseEnter();
    f.stripMouseMove(5);
    EXPECT_FALSE(zoom->isVisible());
    ASSERT_TRUE(waitUntil([&] { return zoom->isVisible(); }, 3000));
    const QPoint below = f.imageHalftonePatterns->mapToGlobal(QPoint(0, f.imageHalftonePatterns->height()));
    EXPECT_EQ(zoom->pos(), below);
    const int32_t renders = zoom->getRenderCount();
    // Slot 1 has the same level: nothing moves, nothing is drawn.
    f.stripMouseMove(40);
    EXPECT_EQ(zoom->getRenderCount(), renders);
    EXPECT_EQ(zoom->pos(), below);
    // Slot 2 has another level: drawn again below slot 2.
    f.stripMouseMove(70);
    EXPECT_EQ(zoom->getRenderCount(), renders + 1);
    EXPECT_EQ(zoom->pos(),
              f.imageHalftonePatterns->mapToGlobal(QPoint(64, f.imageHalftonePatterns->height())));
    // Leaving hides it a tenth of a second later; shown again, it draws afresh.
    f.stripMouseLeave();
    ASSERT_TRUE(waitUntil([&] { return !zoom->isVisible(); }, 2000));
    // After a hide, moving to the same slot draws again, since hiding clears the last drawn state.
    zoom->show();
    f.stripMouseMove(70);
    EXPECT_EQ(zoom->getRenderCount(), renders + 2);
    zoom->hide();
}

// The formula dialog, opened from the frame's buttons and answered with keys.
void answerFormulaDialog(QObject* owner, const std::function<void(TDlgFormulaSettings&)>& answer) {
    // Same scheme as answerMessageBox, but waits for the modal formula dialog and hands it to
    // answer.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<TDlgFormulaSettings*>(QApplication::activeModalWidget()); },
        [answer](QWidget* window) { answer(*static_cast<TDlgFormulaSettings*>(window)); });
}

TEST_F(PaintModeFrameUi, formulasAreAddedEditedOnlyAfterAPassingCheckAndNeverAllDeleted) {
    TFramePaintModeOptions& f = frame();
    TMathLib& library = *getMathLib();
    const size_t count = library.formulas().size();
    // Add: a new indexed formula.
    answerFormulaDialog(&f, [](TDlgFormulaSettings& dialog) {
        dialog.editTitle->setText(QStringLiteral("Mine"));
        dialog.editFormulaIndexed->setText(QStringLiteral("255 - a"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    // The answer is registered before the click that opens the dialog, because the dialog is modal
    // and the click returns only after it closes.
    QTest::mouseClick(f.btnAddFormula, Qt::LeftButton);
    ASSERT_EQ(library.formulas().size(), count + 1);
    ASSERT_NE(library.getFormula(), nullptr);
    EXPECT_EQ(library.getFormula()->title, "Mine");
    EXPECT_EQ(f.comboBoxFormulas->currentText(), QStringLiteral("Mine"));
    EXPECT_EQ(f.comboBoxFormulas->count(), int(count + 1));

    // Edit: a failed check, then Cancel, leaves the formula as it was.
    const TFormula before = *library.getFormula();
    std::string error;
    // The message box answer is registered inside the dialog's callback with the dialog as owner,
    // so the error box raised by Ok is answered while the dialog stays open.
    answerFormulaDialog(&f, [&error](TDlgFormulaSettings& dialog) {
        dialog.editFormulaIndexed->setText(QStringLiteral("255 - - * a"));
        answerMessageBox(&dialog, &error);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(f.btnEditFormula, Qt::LeftButton);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(*library.getFormula(), before);

    // Delete goes down to one formula and no further.
    while (library.formulas().size() > 1) {
        ASSERT_TRUE(f.btnDeleteFormula->isEnabled());
        answerMessageBox(&f, nullptr, QMessageBox::Yes);
        QTest::mouseClick(f.btnDeleteFormula, Qt::LeftButton);
        ASSERT_EQ(library.getFormula(), library.formulas().front().get());
    }
    EXPECT_FALSE(f.btnDeleteFormula->isEnabled());
    EXPECT_EQ(f.comboBoxFormulas->count(), 1);
    // Choosing an item makes its formula current.
    auto other = std::make_unique<TFormula>();
    other->title = "Other";
    other->formulaIndexed = "a";
    // The formula is added to the library directly, so updateFormulaList must rebuild the combo
    // box before item 1 exists.
    library.formulas().push_back(std::move(other));
    f.updateFormulaList();
    QTest::keyClick(f.comboBoxFormulas, Qt::Key_Down);
    // Emits the combo's activated signal with index 1 directly; the frame makes that item's
    // formula current.
    f.comboBoxFormulas->activated(1);
    EXPECT_EQ(library.getFormula()->title, "Other");
}

class FormulaDialogUi : public PaintModeFrameUi {
protected:
    // Shows the dialog on the formula, runs body while it is open, and answers
    // the dialog's result.
    int run(TFormula& formula, const std::function<void(TDlgFormulaSettings&)>& body) {
        TDlgFormulaSettings dialog;
        dialog.formula = &formula;
        answerFormulaDialog(&dialog, body);
        return dialog.showModal();
    }
};

TEST_F(FormulaDialogUi, requiredFormulasOfThePageAreAskedForWithTheirEditFocused) {
    TFormula rgb;
    rgb.formulaType = TFormulaType::ftRgb;
    rgb.formulaRed = "ar";
    // Empty green and blue: accepted.
    EXPECT_EQ(run(rgb, [](TDlgFormulaSettings& d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); }), mrOk);
    // Empty red: refused with the red edit focused.
    TFormula noRed = rgb;
    noRed.formulaRed.clear();
    std::string message;
    bool redFocused = false;
    EXPECT_EQ(run(noRed,
                  [&](TDlgFormulaSettings& d) {
                      answerMessageBox(&d, &message);
                      QTest::mouseClick(d.btnOk, Qt::LeftButton);
                      // Focus is read after the refused Ok, while the dialog is still open.
                      redFocused = d.focusWidget() == d.editFormulaRed;
                      d.btnCancel->click();
                  }),
              mrCancel);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(redFocused);
    // HSB with hue filled and saturation empty: the saturation edit.
    TFormula hsb;
    hsb.formulaType = TFormulaType::ftHsb;
    hsb.formulaHue = "ah";
    hsb.formulaBrightness = "ab";
    QWidget* focused = nullptr;
    QWidget* saturation = nullptr;
    // On the HSB page the first empty required edit gets the focus, here saturation between hue
    // and brightness.
    run(hsb, [&](TDlgFormulaSettings& d) {
        answerMessageBox(&d, nullptr);
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        focused = d.focusWidget();
        saturation = d.editFormulaSaturation;
        d.btnCancel->click();
    });
    EXPECT_EQ(focused, saturation);
}

TEST_F(FormulaDialogUi, theEvaluatorsErrorKeepsTheDialogOpenAndCancelKeepsTheFormula) {
    TFormula formula;
    formula.title = "Mine";
    formula.formulaIndexed = "a";
    const TFormula original = formula;
    std::string error;
    bool stillOpen = false;
    // A right-button formula with a syntax error, valid left formula.
    EXPECT_EQ(run(formula,
                  [&](TDlgFormulaSettings& d) {
                      // Page 1 holds the right-button formula; the left-button formula "a" is
                      // still valid.
                      d.pageControlIndexed->setCurrentIndex(1);
                      QTest::keyClicks(d.editRightClickFormulaIndexed, QStringLiteral("a +* b"));
                      answerMessageBox(&d, &error);
                      QTest::mouseClick(d.btnOk, Qt::LeftButton);
                      stillOpen = d.isVisible();
                      QTest::mouseClick(d.btnCancel, Qt::LeftButton);
                  }),
              mrCancel);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(formula, original);
    // Hostile texts: the evaluator's error text in the dialog and the formula
    // kept, never a crash or a hang.
    for (const QString& text : {QStringLiteral("nosuchvariable"), QStringLiteral("+*/^-"),
                                QString(TDlgFormulaSettings::kMaxFormulaLength, QLatin1Char('(')),
                                QStringLiteral("a / (b - b) +")}) {
        std::string shown;
        TFormula copy = original;
        // Each text must either show an error or be refused, and if the dialog is still open it is
        // cancelled so showModal returns.
        run(copy, [&](TDlgFormulaSettings& d) {
            d.editFormulaIndexed->setText(text);
            answerMessageBox(&d, &shown);
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            if (d.isVisible()) d.btnCancel->click();
        });
        EXPECT_FALSE(shown.empty()) << text.left(20).toStdString();
        EXPECT_EQ(copy, original);
    }
    // Nesting 500 deep and a division by zero: an answer either way.
    for (const QString& text :
         {QString(500, QLatin1Char('(')) + QStringLiteral("a") + QString(500, QLatin1Char(')')),
          QStringLiteral("a / 0")}) {
        TFormula copy = original;
        const int result = run(copy, [&](TDlgFormulaSettings& d) {
            d.editFormulaIndexed->setText(text);
            answerMessageBox(&d, nullptr);
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            if (d.isVisible()) d.btnCancel->click();
        });
        // Either outcome is allowed, but the result must match: on mrOk the formula holds the
        // text, otherwise the original text is kept.
        EXPECT_EQ(copy.formulaIndexed, result == mrOk ? text.toStdString() : original.formulaIndexed);
    }
    // Without a project the check runs without gradients.
    ASSERT_EQ(getCurrentProject(), nullptr);
    TFormula gradient;
    gradient.formulaType = TFormulaType::ftRgb;
    // gs and ge are accepted with limitToGradient set even though no project supplies a gradient.
    gradient.formulaRed = "gs + ge";
    gradient.limitToGradient = true;
    EXPECT_EQ(run(gradient, [](TDlgFormulaSettings& d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); }),
              mrOk);
}

TEST_F(FormulaDialogUi, aBuiltInFormulaIsNotChanged) {
    TMathLib& library = *getMathLib();
    // The library's first formula is built in; the ASSERT makes the test depend on that.
    TFormula* builtIn = library.formulas().front().get();
    ASSERT_TRUE(builtIn->builtIn);
    const TFormula before = *builtIn;
    std::string message;
    EXPECT_EQ(run(*builtIn,
                  [&](TDlgFormulaSettings& d) {
                      d.editTitle->setText(QStringLiteral("Changed"));
                      answerMessageBox(&d, &message);
                      // Ok on a built-in formula shows a message and ends the dialog with
                      // mrCancel, which leaves the body nothing to close.
                      QTest::mouseClick(d.btnOk, Qt::LeftButton);
                  }),
              mrCancel);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(*builtIn, before);
}

TEST_F(PaintModeFrameUi, thePatternDrawDialogKeepsTheLimitsAndStoresThePresets) {
    makeProject(64, 48);
    {
        TDlgPatternDrawSettings dialog(*FProject);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // On a 64 px wide project the horizontal repeat ends at 62 after typing 100, and 62 * 64 =
        // 3968 is the width shown in the preview label.
        typeDigits(dialog.SpinEditHorizontalRepeat, QStringLiteral("100"));
        EXPECT_EQ(dialog.SpinEditHorizontalRepeat->value(), 62);
        EXPECT_TRUE(dialog.LabelPreviewSize->text().startsWith(QStringLiteral("3968x")))
            << dialog.LabelPreviewSize->text().toStdString();
        // Index 2 is vertical shifting, so the pixel shift is capped at the height minus one, 48 -
        // 1 = 47.
        dialog.ComboBoxShiftMode->setCurrentIndex(2);
        EXPECT_EQ(dialog.SpinEditShiftValue->maximum(), 47);
        EXPECT_TRUE(dialog.ComboBoxShiftDeltaPresets->isEnabled());
        // Choosing a fraction preset stores its divider, 3 for "1/3", sets the pixel shift to 0
        // and disables its spin box.
        dialog.ComboBoxShiftDeltaPresets->setCurrentIndex(2);
        EXPECT_EQ(dialog.ComboBoxShiftDeltaPresets->currentText(), QStringLiteral("1/3"));
        EXPECT_FALSE(dialog.SpinEditShiftValue->isEnabled());
        // The braces end the dialog's life before the stored settings are read.
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.getModalResult(), mrOk);
    }
    const TPatternRepeatSettings stored = FProject->getPatternDrawProcessor()->getSettings();
    EXPECT_EQ(stored.patternRepeatX, 62);
    EXPECT_EQ(stored.shiftMode, TPatternRepeatShiftMode::prsmVertical);
    EXPECT_EQ(stored.shiftDivider, 3);
    EXPECT_EQ(stored.shiftValue, 0);
    // Reopened: "1/3" chosen and the pixel shift disabled.
    TDlgPatternDrawSettings again(*FProject);
    EXPECT_EQ(again.ComboBoxShiftDeltaPresets->currentIndex(), 2);
    EXPECT_FALSE(again.SpinEditShiftValue->isEnabled());
    EXPECT_EQ(again.ComboBoxShiftMode->currentIndex(), 2);
    EXPECT_EQ(again.SpinEditHorizontalRepeat->value(), 62);
}

TEST_F(PaintModeFrameUi, theStereoDialogWritesOffsetsAndRulerAndKeepsTheModes) {
    makeProject(32, 32);
    TStereoDrawProcessor* stereo = FProject->getStereoDrawProcessor();
    ASSERT_NE(stereo, nullptr);
    // The modes are set to non-default values, so the check that the dialog keeps them means
    // something.
    TStereoDrawSettings start = stereo->getSettings();
    start.mode = TStereoDrawMode::tdmClone;
    start.displayMode = TStereoDraw3dDisplayMode::tdd3dDisplay;
    start.baseOffset = 5;
    stereo->setSettings(start);
    {
        TDlgStereoDrawSettings dialog(*FProject);
        EXPECT_EQ(dialog.SpinEditStereoDrawingOffset->value(), 5);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // No Enter is pressed here, because Return on the dialog is what confirms it below.
        typeDigits(dialog.SpinEditStereoDrawingOffset, QStringLiteral("120"));
        typeDigits(dialog.SpinEditTwinOffsetDelta, QStringLiteral("-7"));
        EXPECT_EQ(dialog.checkBoxShowOffsetRuler->isChecked(), start.showRulers);
        QTest::mouseClick(dialog.checkBoxShowOffsetRuler, Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, dialog.checkBoxShowOffsetRuler->height() / 2));
        // The ruler colour is set through the dialog's setter rather than a colour picker.
        dialog.setRulerColor(TColorBGR{0x00FF00});
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.getModalResult(), mrOk);
    }
    const TStereoDrawSettings stored = stereo->getSettings();
    EXPECT_EQ(stored.baseOffset, 120);
    EXPECT_EQ(stored.offsetDelta, -7);
    EXPECT_EQ(stored.showRulers, !start.showRulers);
    EXPECT_EQ(stored.rulerColor.value, 0x00FF00u);
    EXPECT_EQ(stored.mode, TStereoDrawMode::tdmClone);
    EXPECT_EQ(stored.displayMode, TStereoDraw3dDisplayMode::tdd3dDisplay);
    // Cancel changes nothing.
    {
        TDlgStereoDrawSettings dialog(*FProject);
        // A value changed in the dialog is not stored when it closes through Button2.
        dialog.SpinEditStereoDrawingOffset->setValue(1);
        dialog.Button2->click();
    }
    EXPECT_EQ(stereo->getSettings().baseOffset, 120);
}

} // namespace qvtest_paint_mode_frame_ui

// The paint-mode selection and the tool bar's colour controls without the
// window: the toggle back to the previous mode against a model of the rule
// over random choices, the multi-shade refusal, the colour cycle's restart,
// the gradient strip's positions against the plain formula, the picks, the
// cycling refusal, the default colours and the amounts of the modes.

#include "mainwindow/apPaintModeCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"

using namespace qv;

namespace qvtest_paint_mode_commands {

// The plane type used both when SetUp sizes the layer stack and when palette() fetches the RGB
// table, so the two always refer to the same indexed plane.
constexpr TFrameContainerType kPaintModeColour = TFrameContainerType::fctIndexedColor;

// Records the text of every message popup posted to the app event queue into the fixture's FBoxes,
// so a test can count and compare the messages a command shows; canProcess declines any other
// event.
class TPaintModeBoxes : public TAppEventHandler {
public:
    explicit TPaintModeBoxes(std::vector<std::string>& boxes) : FBoxes(boxes) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        FBoxes.push_back(static_cast<TMessagePopupEvent&>(event).getText());
    }

private:
    // A reference, not a copy: the queue owns the handler through the unique_ptr given to
    // addHandler and is freed in TearDown, while FBoxes lives until the fixture itself is
    // destroyed.
    std::vector<std::string>& FBoxes;
};

class TPaintModeCommands : public qvtest::TSettingsFolderTest {
protected:
    // The settings store and event queue come first so the popup recorder is registered before any
    // command can post a message.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TPaintModeBoxes>(FBoxes));
        createDrawingFramework();
        createCurrentBrush();
        // Paint-mode settings may already exist when the fixture starts; only when they are absent
        // are they created here and, through FOwnSettings, freed again in TearDown.
        FOwnSettings = getPaintModeSettings() == nullptr;
        if (FOwnSettings) createPaintModeSettings();
        FProject = std::make_unique<TProject>();
        // A 16 by 16 project with one frame and a single indexed plane; the ASSERT stops SetUp if
        // the stack cannot be sized.
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{kPaintModeColour}, 16, 16, 1));
        setCurrentProject(FProject.get());
        createSharedColorTable();
        getCurrentBrush()->createRectangle(3, 3);
        // Clears the remembered previous mode and then starts in paint mode; the model in the
        // first test assumes exactly this state, with previous as PMNone.
        resetPaintModeSelection();
        getDrawingFramework()->setPaintMode(TPaintMode::PMPaint);
    }
    // Undoes SetUp in reverse order: the colour table is freed and the project stops being current
    // before FProject.reset() destroys it.
    void TearDown() override {
        freeSharedColorTable();
        setCurrentProject(nullptr);
        FProject.reset();
        freeCurrentBrush();
        if (FOwnSettings) freePaintModeSettings();
        freeDrawingFramework();
        freeAppEventQueue();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    static TPaintMode mode() { return getDrawingFramework()->getPaintMode(); }
    // The RGB table of the selected frame's indexed plane, returned by reference so tests can edit
    // the palette in place.
    TRGBTable8& palette() { return *FProject->getSelectedFramePlane(kPaintModeColour)->getRgbTablePtr(); }
    // A gradient of these palette indexes, every slot a key, selected.
    TGradient& selectGradient(const std::vector<int32_t>& indexes) {
        // Each call adds a new gradient to the project's collection and selects it, leaving
        // earlier ones in place; update runs only after every slot is added, and an empty list
        // gives a gradient with no slots.
        TGradient* gradient = FProject->getGradients().addGradient();
        for (int32_t index : indexes) {
            TGradientSlot* slot = gradient->addSlot();
            slot->paletteIndex = index;
            slot->isKeyIndex = true;
        }
        gradient->update(palette());
        FProject->getGradients().setSelectedGradient(gradient);
        return *gradient;
    }

    std::vector<std::string> FBoxes;
    std::unique_ptr<TProject> FProject;
    // True only when this fixture created the paint-mode settings, so TearDown frees nothing it
    // did not make.
    bool FOwnSettings = false;
};

TEST_F(TPaintModeCommands, choosingTheCurrentModeAgainReturnsToTheOneBefore) {
    ASSERT_TRUE(selectPaintMode(TPaintMode::PMErase));
    EXPECT_EQ(mode(), TPaintMode::PMErase);
    ASSERT_TRUE(selectPaintMode(TPaintMode::PMErase));
    EXPECT_EQ(mode(), TPaintMode::PMPaint) << "back to the mode before";
    ASSERT_TRUE(selectPaintMode(TPaintMode::PMErase));
    EXPECT_EQ(mode(), TPaintMode::PMErase) << "and again to erase";

    // Random choices against the rule written out: (current, previous).
    const std::vector<TPaintMode> choices{TPaintMode::PMPaint,    TPaintMode::PMErase, TPaintMode::PMHalftone,
                                          TPaintMode::PMBrighten, TPaintMode::PMShade, TPaintMode::PMSmear};
    // Fixed seed so a failing step reproduces; 20 rounds of 30 random choices each.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        resetPaintModeSelection();
        getDrawingFramework()->setPaintMode(TPaintMode::PMPaint);
        // The model starts from the same state the two lines above put the real selection in.
        TPaintMode current = TPaintMode::PMPaint, previous = TPaintMode::PMNone;
        for (int step = 0; step < 30; ++step) {
            const TPaintMode chosen = choices[random() % choices.size()];
            // The rule being modelled: choosing the current mode while a previous one exists swaps
            // them, otherwise the chosen mode becomes current and the old current becomes
            // previous; for example (Paint, None) then Erase gives (Erase, Paint), and Erase again
            // gives (Paint, Erase), while picking Paint first gives (Paint, Paint).
            if (chosen == current && previous != TPaintMode::PMNone) {
                std::swap(current, previous);
            } else {
                previous = current;
                current = chosen;
            }
            ASSERT_TRUE(selectPaintMode(chosen));
            ASSERT_EQ(mode(), current) << "round " << round << " step " << step;
            ASSERT_EQ(getPreviousPaintMode(), previous);
        }
    }
    // None of these six modes shows a message when chosen.
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(TPaintModeCommands, multiShadeNeedsAGradientEnabledForIt) {
    // With no gradient selected the command returns false, leaves the mode as it is and posts
    // exactly one popup with the translated text.
    EXPECT_FALSE(selectPaintMode(TPaintMode::PMMultiShade));
    EXPECT_EQ(mode(), TPaintMode::PMPaint) << "the mode stays";
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0], getText("STRING_CONST.gradient.noGradientForMultiShadeAvailable"));
    TGradient& gradient = selectGradient({4, 5, 6});
    gradient.multiShadeEnabled = true;
    // Once the selected gradient has multiShadeEnabled the mode is accepted without any further
    // popup.
    EXPECT_TRUE(selectPaintMode(TPaintMode::PMMultiShade));
    EXPECT_EQ(mode(), TPaintMode::PMMultiShade);
    EXPECT_EQ(FBoxes.size(), 1u);
}

TEST_F(TPaintModeCommands, theColourCycleStartsAgainAtTheGradientsFirstSlot) {
    TGradient& gradient = selectGradient({40, 41, 42});
    // The cycle index starts at 2 and the foreground at 7, so both resets below are visible:
    // selecting cycle mode moves the index to 0 and copies slot 0's palette index, 40, into the
    // foreground and the brush.
    gradient.setCycleIndex(2);
    getSharedGlobalUIValues()->setForegroundDrawingColor(7);
    ASSERT_TRUE(selectPaintMode(TPaintMode::PMCycle));
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 0);
    EXPECT_EQ(getSharedGlobalUIValues()->getForegroundDrawingColor(), 40);
    EXPECT_EQ(getCurrentBrush()->getColor(), 40);
    // The modes without an entry: none of the menu's entries.
    for (TPaintMode none :
         {TPaintMode::PMNone, TPaintMode::PMPaintOverrideAlphaByTransparentColor, TPaintMode::PMFullErase,
          TPaintMode::PMBackgroundColor, TPaintMode::PMColorMixin, TPaintMode::PMBlurAdditive})
        EXPECT_EQ(getPaintModeMenuItem(none), nullptr);
    // Soften is the menu entry for PMLowPass.
    EXPECT_STREQ(getPaintModeMenuItem(TPaintMode::PMLowPass), "miPaintModeSoften");
}

TEST_F(TPaintModeCommands, theGradientStripMapsItsWidthOntoTheSlots) {
    FProject->getGradients().clear();
    // After clear() no gradient is selected, and -1 is returned; an empty gradient gives -1 as
    // well.
    EXPECT_EQ(gradientStripPosition(FProject.get(), 10, 256), -1) << "no gradient selected";
    selectGradient({});
    EXPECT_EQ(gradientStripPosition(FProject.get(), 10, 256), -1) << "an empty gradient";
    std::vector<int32_t> sixteen;
    for (int32_t i = 0; i < 16; ++i)
        sixteen.push_back(100 + i);
    selectGradient(sixteen);
    struct TCase {
        int32_t x, expected;
    };
    // Sixteen slots over 256 pixels give 16 pixels per slot: x 15 is slot 0, x 16 slot 1, x 255
    // slot 15; x 256 and 900 lie past the width and give the last slot, and x -3 gives slot 0.
    for (const TCase c : {TCase{0, 0}, TCase{15, 0}, TCase{16, 1}, TCase{255, 15}, TCase{256, 15},
                          TCase{900, 15}, TCase{-3, 0}})
        EXPECT_EQ(gradientStripPosition(FProject.get(), c.x, 256), c.expected) << "x " << c.x;
    // Random lengths and widths against Trunc(x / (width / length)).
    std::mt19937 random(5);
    // Each round uses 1 to 40 slots, a width of 16 to 415 and an x inside [0, width); the expected
    // slot is computed in double and truncated, so 3 slots over width 100 at x 67 give 67 / 33.33
    // = 2.01, slot 2.
    for (int round = 0; round < 200; ++round) {
        std::vector<int32_t> slots(size_t(1 + random() % 40));
        for (auto& slot : slots)
            slot = int32_t(random() % 256);
        selectGradient(slots);
        const int32_t width = int32_t(16 + random() % 400);
        const int32_t x = int32_t(random() % uint32_t(width));
        const int32_t expected = int32_t(double(x) / (double(width) / double(slots.size())));
        ASSERT_EQ(gradientStripPosition(FProject.get(), x, width), expected)
            << "length " << slots.size() << " width " << width << " x " << x;
    }
}

TEST_F(TPaintModeCommands, aPickOnTheStripSetsTheForegroundAndCycleOrTheBackground) {
    TGradient& gradient = selectGradient({30, 31, 32, 33});
    getSharedGlobalUIValues()->setBackgroundDrawingColor(0);
    // Four slots over 256 pixels give 64 pixels each, so x 130 lands in slot 2, palette index 32;
    // a foreground pick also sets the brush colour and the cycle index, and leaves the background
    // at 0.
    ASSERT_TRUE(pickGradientColor(FProject.get(), 130, 256, true));
    EXPECT_EQ(getSharedGlobalUIValues()->getForegroundDrawingColor(), 32);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 2);
    EXPECT_EQ(getCurrentBrush()->getColor(), 32);
    EXPECT_EQ(getSharedGlobalUIValues()->getBackgroundDrawingColor(), 0);
    // x 255 lands in slot 3, index 33; a background pick changes neither the foreground nor the
    // cycle index.
    ASSERT_TRUE(pickGradientColor(FProject.get(), 255, 256, false));
    EXPECT_EQ(getSharedGlobalUIValues()->getBackgroundDrawingColor(), 33);
    EXPECT_EQ(getSharedGlobalUIValues()->getForegroundDrawingColor(), 32) << "the foreground stays";
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 2);
}

TEST_F(TPaintModeCommands, cyclingIsRefusedForAGradientThatIsNoRange) {
    // Indexes 3, 9, 4 do not form a range, so cycling is refused with one popup and cycleEnabled
    // stays false.
    TGradient& scattered = selectGradient({3, 9, 4});
    ASSERT_FALSE(scattered.isRangeGradient());
    EXPECT_FALSE(setGradientCycling(FProject.get(), true));
    EXPECT_FALSE(scattered.cycleEnabled);
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0], getText("STRING_CONST.gradient.colorCyclingRequiresRangeGradient"));
    TGradient& range = selectGradient({20, 21, 22, 23});
    ASSERT_TRUE(range.isRangeGradient());
    // The unsaved flag is cleared and the history position recorded, so the checks below show that
    // the command marks the project changed and adds exactly one undo step.
    FProject->setUnsavedChanges(false);
    const int32_t start = FProject->getOperationHistory().getPosition();
    EXPECT_TRUE(setGradientCycling(FProject.get(), true));
    EXPECT_TRUE(range.cycleEnabled);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    EXPECT_EQ(FProject->getOperationHistory().getPosition(), start + 1) << "one undo step";
    // Undoing that single step turns cycling off again.
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_FALSE(range.cycleEnabled);
    EXPECT_TRUE(setGradientCycling(FProject.get(), true));
    EXPECT_TRUE(setGradientCycling(FProject.get(), false));
    EXPECT_FALSE(range.cycleEnabled);
    // No return value is checked for multi-shade; the final check confirms none of these later
    // calls posted a popup.
    setGradientMultiShade(FProject.get(), true);
    EXPECT_TRUE(range.multiShadeEnabled);
    EXPECT_EQ(FBoxes.size(), 1u);
}

TEST_F(TPaintModeCommands, defaultColoursAreTheFirstNearestWhiteAndBlack) {
    TRGBTable8& table = palette();
    // Fills the palette with red 60 to 159, green 70 to 159 and blue 80 to 159, so no entry is
    // white or black except the ones set below.
    for (int32_t i = 0; i < 256; ++i)
        table[size_t(i)] =
            TRGBTableEntry{uint8_t(60 + i % 100), uint8_t(70 + i % 90), uint8_t(80 + i % 80), 0};
    // Exact white at 9 and 200, near-white 250 at the lower index 5, black at 7 and 3: the
    // foreground must take 9 over both the closer-by-index 5 and the later 200, and the background
    // must take 3, the lower index of the two blacks.
    table[9] = TRGBTableEntry{255, 255, 255, 0};
    table[5] = TRGBTableEntry{250, 250, 250, 0};
    table[200] = TRGBTableEntry{255, 255, 255, 0};
    table[7] = TRGBTableEntry{0, 0, 0, 0};
    table[3] = TRGBTableEntry{0, 0, 0, 0};
    // Both colours start at 1 so that leaving them unchanged fails the checks.
    getSharedGlobalUIValues()->setForegroundDrawingColor(1);
    getSharedGlobalUIValues()->setBackgroundDrawingColor(1);
    applyDefaultColors();
    EXPECT_EQ(getSharedGlobalUIValues()->getForegroundDrawingColor(), 9) << "the first exact white";
    EXPECT_EQ(getSharedGlobalUIValues()->getBackgroundDrawingColor(), 3) << "the first of two blacks";
    EXPECT_EQ(getCurrentBrush()->getColor(), 9);
}

TEST_F(TPaintModeCommands, theAmountGoesToTheSettingOfTheCurrentMode) {
    TPaintModeSettings& settings = *getPaintModeSettings();
    struct TAmounts {
        int32_t brighten, translucent, hue, saturation;
        bool operator==(const TAmounts&) const = default;
    };
    auto amounts = [&settings] {
        return TAmounts{settings.Brighten, settings.Translucent, settings.Hue, settings.Saturation};
    };
    // Snapshot of the four amounts, restored at the end because these settings may not belong to
    // this fixture.
    const TAmounts before = amounts();
    // SetUp left the mode at paint, which has no amount, so a scale of 40 changes none of the four
    // fields.
    setPaintModeScale(40);
    EXPECT_TRUE(amounts() == before) << "paint has no amount";
    struct TCase {
        TPaintMode mode;
        // Pointer to the settings field that this mode's amount is expected to write.
        int32_t TPaintModeSettings::*field;
    };
    for (const TCase c : {TCase{TPaintMode::PMBrighten, &TPaintModeSettings::Brighten},
                          TCase{TPaintMode::PMTranslucent, &TPaintModeSettings::Translucent},
                          TCase{TPaintMode::PMHue, &TPaintModeSettings::Hue},
                          TCase{TPaintMode::PMSaturation, &TPaintModeSettings::Saturation}}) {
        getDrawingFramework()->setPaintMode(c.mode);
        // All four fields are recorded before the change so that the loop below can show that only
        // this mode's field moved.
        std::vector<int32_t> start;
        for (auto field : {&TPaintModeSettings::Brighten, &TPaintModeSettings::Translucent,
                           &TPaintModeSettings::Hue, &TPaintModeSettings::Saturation})
            start.push_back(settings.*field);
        setPaintModeScale(37);
        EXPECT_EQ(settings.*c.field, 37);
        EXPECT_EQ(getPaintModeScale(), 37);
        // i advances for every field, including the skipped one, so start[i] always lines up with
        // the field being checked.
        size_t i = 0;
        for (auto other : {&TPaintModeSettings::Brighten, &TPaintModeSettings::Translucent,
                           &TPaintModeSettings::Hue, &TPaintModeSettings::Saturation})
            if (other != c.field)
                EXPECT_EQ(settings.*other, start[i++]);
            else
                ++i;
        // A scale of 0 is raised to 1.
        setPaintModeScale(0);
        EXPECT_EQ(settings.*c.field, 1) << "at least 1";
    }
    settings.Brighten = before.brighten;
    settings.Translucent = before.translucent;
    settings.Hue = before.hue;
    settings.Saturation = before.saturation;
    // Opacity is kept within 1 to 100: 0 becomes 1 and 250 becomes 100.
    setDrawingOpacity(0);
    EXPECT_EQ(getSharedGlobalUIValues()->opacity100, 1);
    setDrawingOpacity(250);
    EXPECT_EQ(getSharedGlobalUIValues()->opacity100, 100);
    setUseDrawingOpacity(false);
    EXPECT_FALSE(getSharedGlobalUIValues()->useOpacity);
    setUseDrawingOpacity(true);
    EXPECT_TRUE(getSharedGlobalUIValues()->useOpacity);
}

} // namespace qvtest_paint_mode_commands

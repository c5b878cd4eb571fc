// The stereo drawing and pattern repeat settings in project descriptors:
// written as the project holds them, read back, and hostile values kept
// harmless by the processors.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectDescriptor.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_descriptor_stereo {

using qv::TDescriptorContent;
using qv::TMemIniFile;
using qv::TProject;
using qv::TProjectDescriptor;
using qv::TStereoDraw3dDisplayMode;
using qv::TStereoDrawMode;

// Passed to write and read as the descriptor's own file name; every ini here is in memory with an
// empty path, so nothing is stored under this name.
const std::filesystem::path kStereoFile = "/projects/stereo.qvp";

class TProjectDescriptorStereoTest : public qvtest::TSettingsFolderTest {
protected:
    // The global part factories and canvas modification services are saved before the pattern and
    // stereo parts are registered, and TearDown restores them, so the registrations of these tests
    // do not reach other tests.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        qv::registerPatternDrawProjectPart();
        qv::registerStereoDrawProjectPart();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        qv::setCanvasModificationServices(FSavedServices);
        TSettingsFolderTest::TearDown();
    }

    // Writes the descriptor into an in-memory ini and returns its lines, the form in which the
    // tests compare descriptors.
    static std::vector<std::string> descriptorOf(TProject& project) {
        TMemIniFile ini{std::filesystem::path()};
        TProjectDescriptor::write(project, ini, kStereoFile);
        return ini.getStrings();
    }
    // Reads the lines into a fresh default project; a non-empty error text fails the test through
    // EXPECT_EQ, yet the project is still returned for further checks.
    static std::unique_ptr<TProject> readBack(const std::vector<std::string>& lines) {
        TMemIniFile ini{std::filesystem::path()};
        ini.setStrings(lines);
        auto project = std::make_unique<TProject>();
        TDescriptorContent content;
        EXPECT_EQ(TProjectDescriptor::read(*project, ini, kStereoFile, content), "");
        return project;
    }
    // A 200 x 8 project's descriptor with some settings keys replaced.
    static std::vector<std::string>
    withSettings(const std::vector<std::pair<std::string, std::string>>& values) {
        // 200 pixels wide, so its middle is 100 and offsets of 200 and more lie off the canvas.
        TProject project;
        EXPECT_TRUE(project.setSize(200, 8, 1));
        TMemIniFile ini{std::filesystem::path()};
        TProjectDescriptor::write(project, ini, kStereoFile);
        // Each pair overwrites or adds a key in the settings section, after write has filled it.
        for (const auto& [key, value] : values)
            ini.writeString("settings", key, value);
        return ini.getStrings();
    }

    qv::TProjectPartFactories FSavedFactories;
    qv::TCanvasModificationServices FSavedServices;
};

TEST_F(TProjectDescriptorStereoTest, settingsSurviveWritingAndReading) {
    TProject project;
    ASSERT_TRUE(project.setSize(120, 10, 1));
    qv::TStereoDrawSettings stereo = project.getStereoDrawProcessor()->getSettings();
    EXPECT_EQ(stereo.baseOffset, 60); // the middle, once the project has its size
    // offsetDelta is set here but, as checked after reading, not stored.
    stereo.baseOffset = 45;
    stereo.offsetDelta = 7;
    stereo.mode = TStereoDrawMode::tdmSmartCopy;
    stereo.displayMode = TStereoDraw3dDisplayMode::tdd3dDisplay;
    stereo.rulerColor = qv::TColorBGR(0x0000FF);
    stereo.showRulers = false;
    project.getStereoDrawProcessor()->setSettings(stereo);
    qv::TPatternRepeatSettings repeat = project.getPatternDrawProcessor()->getSettings();
    repeat.patternRepeatX = 3;
    repeat.patternRepeatY = 4;
    repeat.shiftValue = -9;
    repeat.shiftDivider = 2;
    repeat.shiftMode = qv::TPatternRepeatShiftMode::prsmHorizontal;
    // The pattern settings go through updateSettings with the project, unlike the stereo settings.
    project.getPatternDrawProcessor()->updateSettings(repeat, &project);

    const std::vector<std::string> lines = descriptorOf(project);
    auto back = readBack(lines);
    const qv::TStereoDrawSettings read = back->getStereoDrawProcessor()->getSettings();
    EXPECT_EQ(read.baseOffset, 45);
    EXPECT_EQ(read.offsetDelta, 0); // not stored
    EXPECT_EQ(read.mode, TStereoDrawMode::tdmSmartCopy);
    EXPECT_EQ(read.displayMode, TStereoDraw3dDisplayMode::tdd3dDisplay);
    EXPECT_EQ(read.rulerColor, qv::TColorBGR(0x0000FF));
    EXPECT_FALSE(read.showRulers);
    // The smart-copy mode set above is what makes this query true.
    EXPECT_TRUE(back->isStereoDrawingSmartCopyEnabled());
    EXPECT_EQ(back->getPatternDrawProcessor()->getSettings(),
              project.getPatternDrawProcessor()->getSettings());
    // Writing the read project again gives the same lines, so no value was changed on the way in.
    EXPECT_EQ(descriptorOf(*back), lines);
}

// A base offset outside the canvas from a file: kept as read, but no copy
// and no 3D view; values of no known kind give the defaults.
TEST_F(TProjectDescriptorStereoTest, hostileStereoValuesSplitNothing) {
    // An offset left of the canvas, far beyond it, exactly at its 200 pixel width, and the
    // smallest int; each is kept as read, drawing stays enabled, yet no split is valid.
    for (const char* offset : {"-10", "10000", "200", "-2147483648"}) {
        auto project = readBack(withSettings({{"stereoDrawing.baseOffset", offset},
                                              {"stereoDrawing.mode", "1"},
                                              {"stereoDrawing.displayMode", "0"}}));
        qv::TStereoDrawProcessor& stereo = *project->getStereoDrawProcessor();
        EXPECT_EQ(stereo.getSettings().baseOffset, std::stoi(offset));
        EXPECT_TRUE(project->isStereoDrawingEnabled());
        EXPECT_FALSE(stereo.hasValidSplit()) << offset;

        qv::TFrame& frame = *project->getSelectedFramePlane(qv::TFrameContainerType::fctIndexedColor);
        for (int32_t x = 0; x < 200; ++x)
            frame.setPixel(x, 3, uint8_t(x));
        // Row 3 holds 0 to 199 before the copy; with no valid split the copy must leave every
        // pixel as it was.
        stereo.applyStereoDrawingAsCopy(&frame, nullptr, nullptr, qv::TRectangle::fromValues(0, 0, 200, 8));
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(frame.getPixel(x, 3), uint8_t(x)) << offset;
        // The required area comes back as given, not grown by a second half.
        EXPECT_EQ(stereo.recalculateRequiredSize(qv::TRectangle::fromValues(5, 0, 4, 4)),
                  qv::TRectangle::fromValues(5, 0, 4, 4));

        qv::TBaseBitmap picture;
        ASSERT_TRUE(picture.resize(200, 8));
        picture.fill(qv::TPixelARGB(0xFF336699u));
        qv::TBaseBitmap canvas;
        ASSERT_TRUE(canvas.resize(200, 8));
        canvas.fill(qv::TPixelARGB(0xFF000001u));
        // The canvas is filled with a marker colour first; at (150, 4), right of the middle, the
        // marker is still there, so no 3D image was drawn.
        stereo.render3dImageToCanvas(picture, picture.getSizeAsRectangle(), canvas, qv::TPoint{0, 0}, 1, 1,
                                     canvas.getSizeAsRectangle(), qv::TPoint{0, 0});
        qv::TPixelARGB pixel;
        canvas.getPixel(150, 4, pixel);
        EXPECT_EQ(pixel.value, 0xFF000001u) << offset;
    }
    auto unknown = readBack(withSettings({{"stereoDrawing.baseOffset", "middle"},
                                          {"stereoDrawing.mode", "9"},
                                          {"stereoDrawing.displayMode", "-1"}}));
    // A base offset that is no number reads as the middle of the 200 pixel width, 100; mode 9 and
    // display mode -1 fall back to none.
    EXPECT_EQ(unknown->getStereoDrawProcessor()->getSettings().baseOffset, 100);
    EXPECT_EQ(unknown->getStereoDrawProcessor()->getSettings().mode, TStereoDrawMode::tdmNone);
    EXPECT_EQ(unknown->getStereoDrawProcessor()->getSettings().displayMode,
              TStereoDraw3dDisplayMode::tddNone);
}

// The largest shift value a file can hold: every pixel still lies in the
// cell computed for it.
TEST_F(TProjectDescriptorStereoTest, aHugePatternShiftValueGivesCellsThatHoldTheirPixels) {
    for (const char* mode : {"1", "2"}) {
        // The largest int as shift, with 7 x 3 repeats, read once for each of shift modes 1 and 2.
        auto project = readBack(withSettings({{"patternrepeat.shiftValue", "2147483647"},
                                              {"patternrepeat.shiftMode", mode},
                                              {"patternrepeat.repeat.x", "7"},
                                              {"patternrepeat.repeat.y", "3"}}));
        qv::TPatternDrawProcessor& pattern = *project->getPatternDrawProcessor();
        EXPECT_EQ(pattern.getSettings().shiftValue, 2147483647);
        qv::TPatternRepeatSettings settings = pattern.getSettings();
        // A 13 x 5 pattern is set after reading, so cells are small and the huge shift is applied
        // many times across the canvas.
        settings.patternWidth = 13;
        settings.patternHeight = 5;
        pattern.setSettings(settings);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                // Every pixel of the 200 x 8 canvas must lie inside the cell returned for it, so
                // the shift arithmetic must not wrap for this value.
                const qv::TRectangle cell = pattern.getPatternArea(x, y);
                ASSERT_TRUE(cell.isInArea(x, y)) << x << "," << y << " mode " << mode;
            }
    }
}

} // namespace qvtest_descriptor_stereo

/*
 * Checks TProjectSetup: sizing a bare new project, applying a preset through configure, and
 * refusing sizes that cannot be allocated. The fixture wraps each test in a settings folder and an
 * app event queue. Its helpers build one reference preset, copy the project's current settings
 * into a scratch TProjectSettings for configure, and reach a frame plane of layer 0. Each test
 * builds a fresh TProject, so no state carries from one test to the next.
 */
#include "projectfile/prProjectSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/apProjectConfigurations.h"
#include "support/qvSettingsFolderTest.h"

namespace {

using qv::TBackgroundPresetMode;
using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectPreset;
using qv::TProjectSettings;
using qv::TProjectSetup;
using qv::TTransparencyPresetMode;

// Each test gets the base fixture's settings folder plus an app event queue that exists for the
// whole test body.
class TProjectSetupTest : public qvtest::TSettingsFolderTest {
protected:
    // The base fixture is set up before the queue is created, and TearDown frees the queue before
    // tearing the base down, so the two steps run in mirrored order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A grey ramp (entry i is i, i, i) with pure red at 200 and a dark blue at 201.
    static std::unique_ptr<TProjectPreset> preset() {
        // A 32 by 24 canvas with 3 frames, so zoom centre and grid expectations below work out to
        // 16, 12 and 320 by 240. Index 0 is black and 255 is white because of the grey ramp.
        auto p = std::make_unique<TProjectPreset>();
        p->title = "Sprite";
        p->canvasWidth = 32;
        p->canvasHeight = 24;
        p->frameCount = 3;
        for (int i = 0; i < 256; ++i)
            p->paletteData[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        p->paletteData[200] = qv::TRGBTableEntry{255, 0, 0, 0};
        p->paletteData[201] = qv::TRGBTableEntry{0, 0, 90, 0};
        p->channelBitDepthSettings = {8, 8, 8, 8};
        return p;
    }

    // The scratch settings start as a copy of the project's own settings and are dropped after the
    // call. sizeSettingsPaletteAndView keeps its copy so it can check what configure wrote into
    // it.
    static bool configure(TProject& project, const TProjectPreset& p) {
        TProjectSettings settings;
        settings.assign(project.getProjectSettings(), false);
        return TProjectSetup::configure(project, p, settings);
    }

    // Assumes layer 0 exists and that the plane holds a frame at index. The tests address frames
    // from 1 up to the frame count.
    static qv::TFrame& frame(TProject& project, int32_t index, TFrameContainerType plane) {
        return *project.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(plane, index);
    }
};

// Runs once without and once with an alpha plane. Each of frames 1 to 3 must get delay 40, index 0
// in its far corner (63, 31) and, with alpha, an opaque alpha value of 255.
TEST_F(TProjectSetupTest, aSizedNewProjectHasClearedFramesOfDelayForty) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        TProject project;
        project.delays[4] = 1234;
        ASSERT_TRUE(TProjectSetup::sizeNewProject(project, 64, 32, 3, alpha));
        EXPECT_EQ(project.getWidth(), 64);
        EXPECT_EQ(project.getHeight(), 32);
        EXPECT_EQ(project.getFrameCount(), 3);
        EXPECT_EQ(project.isAlphaEnabled(), alpha);
        for (int32_t f = 1; f <= 3; ++f) {
            EXPECT_EQ(project.delays[size_t(f)], 40);
            EXPECT_EQ(frame(project, f, TFrameContainerType::fctIndexedColor).getPixel(63, 31), 0);
            if (alpha) {
                EXPECT_EQ(frame(project, f, TFrameContainerType::fctAlpha).getPixel(5, 5), 255);
            }
        }
        EXPECT_EQ(project.getTimeLine().getPlaybackStartFrame(), 1);
        EXPECT_EQ(project.getTimeLine().getPlaybackEndFrame(), 3);
        EXPECT_FALSE(project.getUnsavedChanges());
    }
}

// Covers a zero width, a frame count of 10000 and a 32768 by 32768 by 9999 request with alpha.
// After all three refusals the project still has width 16. A negative width also fails the memory
// check, while a small 64 by 64 single frame passes.
TEST_F(TProjectSetupTest, impossibleSizesAreRefused) {
    TProject project;
    EXPECT_FALSE(TProjectSetup::sizeNewProject(project, 0, 10, 1, false));
    EXPECT_FALSE(TProjectSetup::sizeNewProject(project, 10, 10, 10000, false));
    EXPECT_FALSE(TProjectSetup::sizeNewProject(project, 32768, 32768, 9999, true));
    EXPECT_EQ(project.getWidth(), 16);
    EXPECT_FALSE(TProjectSetup::isEnoughMemoryAvailable(-1, 5, 5, false));
    EXPECT_TRUE(TProjectSetup::isEnoughMemoryAvailable(64, 64, 1, true));
}

// The delays start at 7 so that any slot configure leaves alone shows up. Every slot, up to and
// including index kMaxFrameCount, must read 80, not only the three used frames.
TEST_F(TProjectSetupTest, aPresetGivesDelayEightyInEverySlotUpToTheLastFrame) {
    TProject project;
    project.delays.fill(7);
    ASSERT_TRUE(configure(project, *preset()));
    for (size_t i = 0; i < project.delays.size(); ++i)
        ASSERT_EQ(project.delays[i], 80) << i;
    EXPECT_EQ(project.delays[size_t(TProject::kMaxFrameCount)], 80);
}

// configure must leave the caller's preset untouched, down to its id, background index and palette
// entry 0. Yet the project's entry 0 comes out white while the preset's stays black, so the
// palette change is not written back into the preset.
TEST_F(TProjectSetupTest, theCallersPresetStaysAsItWas) {
    auto p = preset();
    p->transparencyPresetMode = TTransparencyPresetMode::tpmAlpha;
    p->backgroundPresetMode = TBackgroundPresetMode::bpmNoBackground;
    p->backgroundColorIndex = 17;
    TProjectPreset before(*p);
    const std::string id = p->id;
    TProject project;
    ASSERT_TRUE(configure(project, *p));
    EXPECT_TRUE(p->equals(before));
    EXPECT_EQ(p->id, id);
    EXPECT_EQ(p->backgroundColorIndex, 17);
    EXPECT_EQ(p->paletteData[0], (qv::TRGBTableEntry{0, 0, 0, 0}));
    // The project got what the preset asks for.
    EXPECT_TRUE(project.isAlphaEnabled());
    EXPECT_EQ(project.getTransparentColorIndex(), 0);
    EXPECT_EQ(frame(project, 1, TFrameContainerType::fctIndexedColor).getRgbTableEntry(0),
              (qv::TRGBTableEntry{255, 255, 255, 0}));
}

// The channel depths reach both the scratch settings passed in and the project's own settings. The
// file name comes from the title, and the zoom centre is half the 32 by 24 canvas.
TEST_F(TProjectSetupTest, sizeSettingsPaletteAndView) {
    auto p = preset();
    p->channelBitDepthSettings = {5, 6, 5, 8};
    p->pixelSize = qv::TPoint{2, 1};
    p->imageFileType = "png24";
    p->animationFileType = "gif";
    TProject project;
    TProjectSettings settings;
    settings.assign(project.getProjectSettings(), false);
    ASSERT_TRUE(TProjectSetup::configure(project, *p, settings));
    EXPECT_EQ(project.getWidth(), 32);
    EXPECT_EQ(project.getHeight(), 24);
    EXPECT_EQ(project.getFrameCount(), 3);
    EXPECT_TRUE(settings.getChannels().equals(qv::TChannelBitDepthSettings{5, 6, 5, 8}));
    EXPECT_TRUE(project.getProjectSettings().getChannels().equals(qv::TChannelBitDepthSettings{5, 6, 5, 8}));
    EXPECT_EQ(project.getProjectSettings().getPixelSize().x, 2);
    EXPECT_EQ(project.getFileName(), "Sprite");
    EXPECT_EQ(project.animationFileType, "gif");
    EXPECT_EQ(project.getActiveFrameSettings().imageFileType, "png24");
    EXPECT_DOUBLE_EQ(project.zoomCenter.x(), 16.0);
    EXPECT_DOUBLE_EQ(project.zoomCenter.y(), 12.0);
    EXPECT_EQ(project.getTimeLine().getPlaybackEndFrame(), 3);
    EXPECT_FALSE(project.getUnsavedChanges());
    // Every frame shows the preset's palette.
    for (int32_t f = 1; f <= 3; ++f)
        EXPECT_EQ(frame(project, f, TFrameContainerType::fctIndexedColor).getRgbTableEntry(200),
                  (qv::TRGBTableEntry{255, 0, 0, 0}));
}

// One expected outcome per background mode: the layer stack's mode, its colour and index, and
// whether frame export flattens to the background colour.
struct TBackgroundCase {
    TBackgroundPresetMode mode;
    qv::TLayerBackgroundMode stackMode;
    uint32_t color; // 0xRRGGBB
    int32_t index;
    bool flatten;
};

// Black and white resolve to the ramp's ends, 0 and 255. A given index keeps 200 (pure red). A
// colour keeps 0x00005A, which is exactly entry 201. Only the three palette index modes flatten.
TEST_F(TProjectSetupTest, backgroundModes) {
    const TBackgroundCase cases[] = {
        {TBackgroundPresetMode::bpmBlack, qv::TLayerBackgroundMode::lbmPaletteIndex, 0, 0, true},
        {TBackgroundPresetMode::bpmWhite, qv::TLayerBackgroundMode::lbmPaletteIndex, 0xFFFFFF, 255, true},
        {TBackgroundPresetMode::bpmGivenIndex, qv::TLayerBackgroundMode::lbmPaletteIndex, 0xFF0000, 200,
         true},
        // Dark blue asked for: the colour exactly, the index of the nearest entry.
        {TBackgroundPresetMode::bpmColor, qv::TLayerBackgroundMode::lbmColor, 0x00005A, 201, false},
        {TBackgroundPresetMode::bpmNoBackground, qv::TLayerBackgroundMode::lbmTransparencyPattern, 0, 0,
         false},
    };
    for (const TBackgroundCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto p = preset();
        p->backgroundPresetMode = c.mode;
        // Each case sets both a background index and a background colour, so each mode shows which
        // of the two it reads.
        p->backgroundColorIndex = 200;
        p->backgroundColor = qv::apGlobalDefinitions::makeRgb(0, 0, 90);
        TProject project;
        ASSERT_TRUE(configure(project, *p));
        const qv::TProjectLayerStack& stack = project.getLayerStack();
        EXPECT_EQ(stack.backGroundMode, c.stackMode);
        EXPECT_EQ(stack.backgroundColor, c.color);
        EXPECT_EQ(stack.backgroundColorIndex, c.index);
        EXPECT_EQ(project.frameExportSettings.flattenToBackgroundColor, c.flatten);
        // Only a given background index makes a transparent colour here.
        EXPECT_EQ(project.getTransparentColorIndex(),
                  c.mode == TBackgroundPresetMode::bpmGivenIndex ? 200 : 0);
    }
}

// For tile maps the canvas size counts tiles: 20 by 15 tiles of 16 pixels give 320 by 240. A 16 by
// 16 box grid is found enabled and the lock grid is 16 wide. A second initTileMapProject call
// leaves the grid count unchanged, so the grid is not added twice.
TEST_F(TProjectSetupTest, tileMapPresetsCountTilesAndAddTheirGridOnce) {
    auto p = preset();
    p->projectType = qv::TProjectType::ptTileMap;
    p->canvasWidth = 20;
    p->canvasHeight = 15;
    p->tileWidth = 16;
    p->tileHeight = 16;
    TProject project;
    ASSERT_TRUE(configure(project, *p));
    EXPECT_EQ(project.getWidth(), 320);
    EXPECT_EQ(project.getHeight(), 240);
    EXPECT_EQ(project.projectType, qv::TProjectType::ptTileMap);
    EXPECT_EQ(project.getLockGrid().getWidth(), 16);
    const qv::TGridEntry* grid = project.gridSettings->findBoxGrid(16, 16);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->enabled);
    EXPECT_TRUE(project.gridSettings->enabled);
    const size_t count = project.gridSettings->grids.size();
    TProjectSetup::initTileMapProject(project, *p, true);
    EXPECT_EQ(project.gridSettings->grids.size(), count);
}

// Covers a width of 100000, 10000 frames, a tile map of 4000 tiles of 1024 pixels (4,096,000
// pixels wide), and int32 maxima whose product overflows. Each must fail and leave the default
// width of 16.
TEST_F(TProjectSetupTest, hostilePresetSizesAreRefused) {
    const struct {
        int32_t width, height, frames, tile;
        qv::TProjectType type;
    } cases[] = {
        {100000, 10, 1, 16, qv::TProjectType::ptUnspecified},
        {10, 10, 10000, 16, qv::TProjectType::ptUnspecified},
        {4000, 4000, 1, 1024, qv::TProjectType::ptTileMap},
        {2147483647, 2147483647, 1, 2147483647, qv::TProjectType::ptTileMap},
    };
    for (const auto& c : cases) {
        auto p = preset();
        p->canvasWidth = c.width;
        p->canvasHeight = c.height;
        p->frameCount = c.frames;
        p->tileWidth = p->tileHeight = c.tile;
        p->projectType = c.type;
        TProject project;
        EXPECT_FALSE(configure(project, *p));
        EXPECT_EQ(project.getWidth(), 16);
    }
}

// All entries are dark grey except 30 and 77. Pixel (0, 0) must take 77, the lightest entry at
// 250, and its neighbour (1, 0) stays at index 0.
TEST_F(TProjectSetupTest, bitmapFontProjectsMarkTheirFirstPixelWhite) {
    auto p = preset();
    p->projectType = qv::TProjectType::ptBitmapFont;
    p->paletteData.fill(qv::TRGBTableEntry{10, 10, 10, 0});
    p->paletteData[30] = qv::TRGBTableEntry{200, 200, 200, 0};
    p->paletteData[77] = qv::TRGBTableEntry{250, 250, 250, 0};
    TProject project;
    ASSERT_TRUE(configure(project, *p));
    EXPECT_EQ(project.projectType, qv::TProjectType::ptBitmapFont);
    EXPECT_EQ(frame(project, 1, TFrameContainerType::fctIndexedColor).getPixel(0, 0), 77);
    EXPECT_EQ(frame(project, 1, TFrameContainerType::fctIndexedColor).getPixel(1, 0), 0);
}

} // namespace

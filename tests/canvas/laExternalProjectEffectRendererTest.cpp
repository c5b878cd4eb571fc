/*
 * Tests the effect that draws another open project into a layer. Static helpers turn a per-frame
 * step into an offset and pick the other project's frame. Drawing is checked against
 * pixel-by-pixel references for offsets, frame steps and repetition. Further tests cover how the
 * other project is found by id or file name, and that chains of projects showing each other end
 * after one round. Last come option serialization round trips, including under a decimal comma
 * locale. Each fixture test gets a fresh project manager. Projects are painted with the colourOf
 * palette and patternIndex pixels. Hosts are made transparent, so only what the effect draws
 * shows.
 */
#include "canvas/laLayerEffectRenderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "canvas/apLayerRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvScratchFolderTest.h"

namespace qvtest_external_project_effect_renderer {

namespace {

namespace fs = std::filesystem;
using qv::TBaseBitmap;
using qv::TEffectOptionList;
using qv::TExternalProjectEffectRenderer;
using qv::TFrameLayerSelection;
using qv::TPixelARGB;
using qv::TProject;
using qv::TProjectLayer;
using qv::TRectangle;
using TFrameSelection = TExternalProjectEffectRenderer::TExternalProjectFrameSelection;

constexpr auto kColor = qv::TFrameContainerType::fctIndexedColor;
// Its alpha byte is 0x12 while every colourOf result has alpha 0xFF, so a pixel still holding it
// was never drawn.
constexpr uint32_t kUntouched = 0x12345678u;

// The colour a project's palette gives index i: its red byte is the index.
uint32_t colourOf(int32_t i) {
    // The alpha is always 0xFF. For example, i = 4 gives 0xFF04FB94: red 4, green 251, blue 148.
    return 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 37) & 0xFF);
}

// An index that tells frame and position apart, never 0.
uint8_t patternIndex(int32_t x, int32_t y, int32_t frame) {
    // For the non-negative coordinates used, the modulo gives 0..249, so the index is 1..250. For
    // example, (0, 0, frame 1) gives 30.
    return uint8_t(1 + (x * 7 + y * 13 + frame * 29) % 250);
}

uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

TProjectLayer& layerOf(TProject& project) {
    return *project.getLayerStack().getActiveLayerWithFrames();
}

// Gives every frame the palette of colourOf and the pixels of index(x, y, f).
void paint(TProject& project, const std::function<uint8_t(int32_t, int32_t, int32_t)>& index) {
    qv::TFramePlanes& planes = *layerOf(project).getFramePlanes();
    // Frames are numbered from 1 to getFrameCount.
    for (int32_t f = 1; f <= planes.getFrameCount(); ++f) {
        qv::TFrame& frame = *planes.getFrame(kColor, f);
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = colourOf(i);
            (*frame.getRgbTablePtr())[i] =
                qv::TRGBTableEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
        }
        for (int32_t y = 0; y < planes.getHeight(); ++y)
            for (int32_t x = 0; x < planes.getWidth(); ++x)
                frame.setPixel(x, y, index(x, y, f));
    }
}

class TExternalProjectEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with a new manager, and TearDown frees it again.
        qv::createProjectManager();
        FManager = qv::getProjectManager();
    }
    void TearDown() override { qv::freeProjectManager(); }

    TProject* makeProject(int32_t width, int32_t height, int32_t frames, const std::string& fileName) {
        TProject* project = FManager->createNewProject(width, height, frames, false, false);
        EXPECT_NE(project, nullptr);
        // The file name is what setProjectFile and updateDependentProjectFileName match against.
        project->setFileName(fileName);
        paint(*project, patternIndex);
        return project;
    }
    // A host whose one layer is transparent everywhere (index 0), so that
    // what the effect draws shows.
    TProject* makeHost(int32_t width, int32_t height, int32_t frames) {
        TProject* host = makeProject(width, height, frames, "/projects/host.qvp");
        // Transparent colour 0 together with an all-0 paint leaves the host showing nothing of its
        // own.
        layerOf(*host).setTransparentColor(0);
        paint(*host, [](int32_t, int32_t, int32_t) { return uint8_t(0); });
        return host;
    }
    static TExternalProjectEffectRenderer& addEffect(TProject& project) {
        TProjectLayer& layer = layerOf(project);
        auto* effect =
            dynamic_cast<TExternalProjectEffectRenderer*>(layer.getEffectStack()->addEffectRenderer(
                TExternalProjectEffectRenderer::kTypeIdentifier, &project, &layer));
        EXPECT_NE(effect, nullptr);
        // Both the effect and the stack's effects must be switched on for the effect to draw.
        effect->setEnabled(true);
        layer.getEffectStack()->setEnableEffects(true);
        return *effect;
    }
    // The effect drawn straight into a bitmap of the area's size.
    static void applyTo(TBaseBitmap& bitmap, TExternalProjectEffectRenderer& effect, const TRectangle& area,
                        int32_t frame) {
        ASSERT_TRUE(bitmap.resize(area.width, area.height));
        // The sentinel fill is what marks pixels the effect leaves alone.
        bitmap.fill(TPixelARGB(kUntouched));
        effect.applyEffect(bitmap, 0, 0, area, frame, true, 0);
    }
    static void renderProject(TProject& project, TBaseBitmap& bitmap, int32_t frame, bool bands = false) {
        ASSERT_TRUE(bitmap.resize(project.getWidth(), project.getHeight()));
        qv::TLayerRenderer renderer(&project);
        renderer.frameIndex = frame;
        // With bands on, the renderer runs multithreaded over four cores, so the area is split;
        // comparing against a single-threaded render checks the split.
        renderer.enableMultiThreading = bands;
        renderer.coreCount = bands ? 4 : 1;
        renderer.render(bitmap, project.getSizeAsRectangle(), 0, 0);
    }

    qv::TProjectManager* FManager = nullptr;
};

// ---------------------------------------------------------------------------
// Frames and offsets

TEST(TExternalProjectFrameStep, roundsHalvesAwayFromZero) {
    struct TCase {
        double perFrame;
        std::vector<int32_t> offsets; // frames 1, 2, 3, ...
    };
    // Frame n moves by perFrame * (n - 1), rounded with halves away from zero. With 0.5: frame 2
    // gets 0.5 → 1, frame 3 gets 1.0 → 1, frame 4 gets 1.5 → 2. With 2.5: frame 4 gets 7.5 → 8.
    // With 0.1, frame 6 reaches 0.5 → 1.
    for (const TCase& c : {TCase{0.5, {0, 1, 1, 2, 2}}, TCase{-0.5, {0, -1, -1, -2, -2}},
                           TCase{2.5, {0, 3, 5, 8}}, TCase{-2.5, {0, -3, -5, -8}},
                           TCase{0.25, {0, 0, 1, 1, 1, 1, 2}}, TCase{-0.25, {0, 0, -1, -1, -1, -1, -2}},
                           TCase{0.0, {0, 0, 0}}, TCase{3.0, {0, 3, 6, 9}}, TCase{0.1, {0, 0, 0, 0, 0, 1}}}) {
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(TExternalProjectEffectRenderer::calculateFrameStepOffset(c.perFrame, int32_t(i + 1)),
                      c.offsets[i])
                << c.perFrame << " frame " << i + 1;
    }
    // Nothing that is no number moves the picture, and nothing overflows.
    EXPECT_EQ(TExternalProjectEffectRenderer::calculateFrameStepOffset(std::nan(""), 5), 0);
    EXPECT_EQ(TExternalProjectEffectRenderer::calculateFrameStepOffset(HUGE_VAL, 5), 0);
    // A finite huge step still gives a large positive offset rather than a wrapped or negative
    // one.
    EXPECT_GT(TExternalProjectEffectRenderer::calculateFrameStepOffset(1e300, 9999), 1 << 20);
}

TEST(TExternalProjectSourceFrame, wrapsIntoTheOtherProjectsFramesBothWays) {
    struct TCase {
        TFrameSelection selection;
        int32_t value, frame, frameCount, expected;
    };
    // In offset mode the result is ((frame - 1 + value) mod frameCount) + 1, taken as a
    // non-negative remainder. For example, value -1 at frame 1 of 4 gives 4, and value -9 at frame
    // 2 gives 1. Single-frame mode ignores the frame. There, values below 1 give frame 1 and
    // larger ones wrap: 6 of 4 gives 2, 9 gives 1.
    constexpr auto kOffset = TFrameSelection::epfsOffset;
    constexpr auto kSingle = TFrameSelection::epfsSingleFrame;
    for (const TCase& c : {
             TCase{kOffset, 0, 1, 4, 1},
             TCase{kOffset, 0, 3, 4, 3},
             TCase{kOffset, 2, 1, 4, 3},
             TCase{kOffset, -1, 1, 4, 4}, // value 0 gives the last frame
             TCase{kOffset, 0, 5, 4, 1},  // one past the last frame gives the first
             TCase{kOffset, 3, 4, 4, 3},
             TCase{kOffset, -9, 2, 4, 1},
             TCase{kOffset, 11, 1, 4, 4},
             TCase{kOffset, 5, 7, 1, 1},
             TCase{kSingle, 0, 3, 4, 1},
             TCase{kSingle, -7, 3, 4, 1},
             TCase{kSingle, 2, 3, 4, 2},
             TCase{kSingle, 4, 1, 4, 4},
             TCase{kSingle, 6, 1, 4, 2},
             TCase{kSingle, 9, 2, 4, 1},
             TCase{kOffset, 2147483647, 9999, 7, int32_t((2147483647LL + 9998) % 7 + 1)},
             TCase{kOffset, -2147483647 - 1, 1, 3, int32_t(((-2147483648LL) % 3 + 3) % 3 + 1)},
         }) {
        EXPECT_EQ(
            TExternalProjectEffectRenderer::calculateSourceFrame(c.selection, c.value, c.frame, c.frameCount),
            c.expected)
            << int(c.selection) << " " << c.value << " " << c.frame << " " << c.frameCount;
    }
}

// The other project's frame that the chosen rule names is the one drawn.
TEST_F(TExternalProjectEffectTest, drawsTheChosenFrameOfTheOtherProject) {
    TProject* other = makeProject(6, 5, 4, "/projects/other.qvp");
    TProject* host = makeHost(6, 5, 3);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile(other->getFileName());
    struct TCase {
        TFrameSelection selection;
        int32_t value, frame, shown;
    };
    // With 4 source frames: offset 1 at frame 3 gives 4, offset 2 at frame 3 wraps to 1, single
    // frame 0 gives 1, and single frame 7 gives (6 mod 4) + 1 = 3.
    for (const TCase& c :
         {TCase{TFrameSelection::epfsOffset, -1, 1, 4}, TCase{TFrameSelection::epfsOffset, 1, 3, 4},
          TCase{TFrameSelection::epfsOffset, 2, 3, 1}, TCase{TFrameSelection::epfsSingleFrame, 0, 2, 1},
          TCase{TFrameSelection::epfsSingleFrame, 7, 1, 3}}) {
        effect.frameSelection = c.selection;
        effect.frameSelectionValue = c.value;
        TBaseBitmap bitmap;
        applyTo(bitmap, effect, TRectangle::fromValues(0, 0, 6, 5), c.frame);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(pixelAt(bitmap, x, y), colourOf(patternIndex(x, y, c.shown)))
                    << c.value << " frame " << c.frame << " at " << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Placement

// Cuts and repetition against a reference that asks, pixel by pixel, which
// pixel of the other project lies there: without repetition one copy with
// its origin at the offset, with repetition copies side by side.
TEST_F(TExternalProjectEffectTest, placesOneCopyOrTilesAtTheOffsetOverRandomSettings) {
    // A fixed seed makes every run draw the same 300 settings, so a failing round can be repeated.
    std::mt19937 random(20261213);
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int round = 0; round < 300; ++round) {
        const int32_t ew = pick(1, 9), eh = pick(1, 9), frames = pick(1, 3);
        TProject* other = makeProject(ew, eh, frames, "/projects/other" + std::to_string(round) + ".qvp");
        const int32_t hw = pick(1, 24), hh = pick(1, 24);
        TProject* host = makeHost(hw, hh, 5);
        TExternalProjectEffectRenderer& effect = addEffect(*host);
        effect.setProjectFile(other->getFileName());
        effect.displayOffset = {pick(-30, 30), pick(-30, 30)};
        effect.frameMultipliedOffset = {pick(-8, 8) * 0.25, pick(-8, 8) * 0.25};
        effect.repeatX = pick(0, 1) == 1;
        effect.repeatY = pick(0, 1) == 1;
        const int32_t frame = pick(1, 5);
        const int32_t left = pick(0, hw - 1), top = pick(0, hh - 1);
        // The area starts inside the host and is at least 1 x 1, never reaching past its right or
        // bottom edge.
        const TRectangle area = TRectangle::fromValues(left, top, pick(1, hw - left), pick(1, hh - top));
        TBaseBitmap bitmap;
        applyTo(bitmap, effect, area, frame);

        // The default frame selection is offset 0, so the host frame simply wraps into the other
        // project's frames.
        const int32_t shown = (frame - 1) % frames + 1;
        const int64_t originX =
            effect.displayOffset.x + std::llround(effect.frameMultipliedOffset.Fx * (frame - 1));
        const int64_t originY =
            effect.displayOffset.y + std::llround(effect.frameMultipliedOffset.Fy * (frame - 1));
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x) {
                int64_t ex = area.left + x - originX, ey = area.top + y - originY;
                // The remainder is made non-negative, so positions left of or above the origin map
                // into the tile from its far side.
                if (effect.repeatX) ex = ((ex % ew) + ew) % ew;
                if (effect.repeatY) ey = ((ey % eh) + eh) % eh;
                const bool inside = ex >= 0 && ex < ew && ey >= 0 && ey < eh;
                const uint32_t expected =
                    inside ? colourOf(patternIndex(int32_t(ex), int32_t(ey), shown)) : kUntouched;
                ASSERT_EQ(pixelAt(bitmap, x, y), expected)
                    << "round " << round << " at " << x << "," << y << " offset " << effect.displayOffset.x
                    << "," << effect.displayOffset.y << " repeat " << effect.repeatX << effect.repeatY;
            }
        // Both projects are deleted each round, and the file names differ per round, so no earlier
        // project is found.
        FManager->deleteProject(host);
        FManager->deleteProject(other);
    }
}

TEST_F(TExternalProjectEffectTest, aNegativeOffsetCutsTheFirstColumnsOrContinuesWithThemWhenRepeated) {
    TProject* other = makeProject(8, 3, 1, "/projects/other.qvp");
    TProject* host = makeHost(12, 3, 1);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile(other->getFileName());
    // The 8-wide picture starts 5 columns left of the host, so columns 0..2 show its columns 5..7.
    effect.displayOffset = {-5, 0};
    const TRectangle all = TRectangle::fromValues(0, 0, 12, 3);
    TBaseBitmap once, repeated;
    applyTo(once, effect, all, 1);
    effect.repeatX = true;
    applyTo(repeated, effect, all, 1);
    for (int32_t x = 0; x < 12; ++x) {
        // Columns 5..7 of the picture start at the left edge; nothing follows them.
        EXPECT_EQ(pixelAt(once, x, 1), x < 3 ? colourOf(patternIndex(x + 5, 1, 1)) : kUntouched) << x;
        EXPECT_EQ(pixelAt(repeated, x, 1), colourOf(patternIndex((x + 5) % 8, 1, 1))) << x;
    }
}

TEST_F(TExternalProjectEffectTest, thePictureMovesWithTheFrameStep) {
    TProject* other = makeProject(4, 2, 1, "/projects/other.qvp");
    TProject* host = makeHost(16, 2, 6);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile(other->getFileName());
    effect.frameMultipliedOffset = {0.5, 0.0};
    // round(0.5 * (frame - 1)) for frames 1..6: 0, 0.5 → 1, 1, 1.5 → 2, 2, 2.5 → 3.
    const std::vector<int32_t> moved = {0, 1, 1, 2, 2, 3};
    for (int32_t frame = 1; frame <= 6; ++frame) {
        TBaseBitmap bitmap;
        applyTo(bitmap, effect, TRectangle::fromValues(0, 0, 16, 2), frame);
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t ex = x - moved[size_t(frame - 1)];
            EXPECT_EQ(pixelAt(bitmap, x, 0),
                      ex >= 0 && ex < 4 ? colourOf(patternIndex(ex, 0, 1)) : kUntouched)
                << "frame " << frame << " x " << x;
        }
    }
}

TEST_F(TExternalProjectEffectTest, anOffsetThatMovesThePictureOutsideDrawsNothing) {
    TProject* other = makeProject(5, 5, 1, "/projects/other.qvp");
    TProject* host = makeHost(10, 10, 1);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile(other->getFileName());
    // Each offset puts the 5 x 5 picture wholly outside the 10 x 10 host. For example, (10, 0)
    // starts at the right edge, and (-5, 0) ends just before the left edge.
    for (const qv::TPoint offset : {qv::TPoint{10, 0}, qv::TPoint{-5, 0}, qv::TPoint{0, 10},
                                    qv::TPoint{0, -5}, qv::TPoint{-100, -100}}) {
        effect.displayOffset = offset;
        TBaseBitmap bitmap;
        applyTo(bitmap, effect, TRectangle::fromValues(0, 0, 10, 10), 1);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(pixelAt(bitmap, x, y), kUntouched) << offset.x << "," << offset.y;
    }
}

// ---------------------------------------------------------------------------
// Looking the other project up

TEST_F(TExternalProjectEffectTest, findsTheProjectByIdThenByNameButNeverItsOwnByName) {
    TProject* other = makeProject(4, 4, 1, "/projects/other.qvp");
    TProject* host = makeHost(4, 4, 1);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    // With neither a file name nor an id set, nothing is found and nothing asks for a load.
    EXPECT_EQ(effect.getExternalProject(), nullptr);
    EXPECT_FALSE(effect.requiresOtherProjectToLoad());

    effect.setProjectFile("/projects/other.qvp");
    EXPECT_EQ(effect.getExternalProject(), other);
    // A project found by name also stores its id.
    EXPECT_EQ(effect.getProjectId(), other->integerId);
    EXPECT_FALSE(effect.requiresOtherProjectToLoad());

    // Names compare as exact text.
    effect.setProjectId(-1);
    effect.setProjectFile("/projects/OTHER.qvp");
    EXPECT_EQ(effect.getExternalProject(), nullptr);
    EXPECT_TRUE(effect.requiresOtherProjectToLoad());

    // The host's own file name never finds the host.
    effect.setProjectFile(host->getFileName());
    EXPECT_EQ(effect.getExternalProject(), nullptr);
    // Chosen by id (as the settings pane does), the own project is found.
    effect.setProjectId(host->integerId);
    EXPECT_EQ(effect.getExternalProject(), host);

    // A closed project is not drawn.
    effect.setProjectFile("/projects/other.qvp");
    effect.setProjectId(other->integerId);
    // The id and name point at a project that is deleted, so the lookup yields nothing and nothing
    // is drawn.
    FManager->deleteProject(other);
    EXPECT_EQ(effect.getExternalProject(), nullptr);
    TBaseBitmap bitmap;
    applyTo(bitmap, effect, TRectangle::fromValues(0, 0, 4, 4), 1);
    EXPECT_EQ(pixelAt(bitmap, 1, 1), kUntouched);
}

TEST_F(TExternalProjectEffectTest, aRenamedFileMovesTheReferenceAndAnUnknownNameChangesNothing) {
    TProject* other = makeProject(4, 4, 1, "/elsewhere/other.qvp");
    TProject* host = makeHost(4, 4, 1);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile("/projects/other.qvp");
    effect.setProjectId(-1);

    // Only an entry whose old name equals the current file changes it. The id is then set from the
    // project open under the new name, or -1 when none is.
    effect.updateDependentProjectFileName({{"/projects/unknown.qvp", "/elsewhere/other.qvp"}});
    EXPECT_EQ(effect.getProjectFile(), "/projects/other.qvp");
    EXPECT_EQ(effect.getProjectId(), -1);

    effect.updateDependentProjectFileName({{"/projects/other.qvp", "/elsewhere/other.qvp"}});
    EXPECT_EQ(effect.getProjectFile(), "/elsewhere/other.qvp");
    EXPECT_EQ(effect.getProjectId(), other->integerId);

    effect.updateDependentProjectFileName({{"/elsewhere/other.qvp", "/gone/other.qvp"}});
    EXPECT_EQ(effect.getProjectFile(), "/gone/other.qvp");
    EXPECT_EQ(effect.getProjectId(), -1);
}

TEST_F(TExternalProjectEffectTest, thePreselectedLayerIsTheOtherProjectsButNeverTheEffectsOwn) {
    TProject* other = makeProject(4, 4, 1, "/projects/other.qvp");
    TProject* host = makeHost(4, 4, 1);
    TExternalProjectEffectRenderer& effect = addEffect(*host);
    effect.setProjectFile(other->getFileName());
    // Layer ids come from getId, and the effect looks them up in the other project.
    effect.preselectedLayerId = layerOf(*other).getId();
    EXPECT_EQ(effect.getPreselectedLayer(), &layerOf(*other));
    effect.preselectedLayerId = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_EQ(effect.getPreselectedLayer(), nullptr);
    // The own project chosen: its own layer is never drawn into itself alone.
    effect.setProjectId(host->integerId);
    effect.preselectedLayerId = layerOf(*host).getId();
    EXPECT_EQ(effect.getPreselectedLayer(), nullptr);
}

// ---------------------------------------------------------------------------
// Projects that show each other

// The colour a project layer shows at (x, y), or 0 where it is transparent
// or outside.
uint32_t shownColour(TProject& project, int64_t x, int64_t y) {
    // Positions outside the project count as transparent.
    if (x < 0 || y < 0 || x >= project.getWidth() || y >= project.getHeight()) return 0;
    const int32_t index =
        layerOf(project).getFramePlanes()->getFrame(kColor, 1)->getPixel(int32_t(x), int32_t(y));
    return index == layerOf(project).getTransparentColor() ? 0 : colourOf(index);
}

// A sparse picture: index 0 (transparent) but on a few pixels.
uint8_t sparseIndex(int32_t x, int32_t y, int32_t seed) {
    // For a fixed row, x * 3 runs through every remainder mod 4, so one pixel in four along each
    // row is painted.
    return (x * 3 + y * 5 + seed) % 4 == 0 ? patternIndex(x, y, seed) : 0;
}

TEST_F(TExternalProjectEffectTest, aProjectShowingItselfShowsItsOtherLayersOnceAndEnds) {
    TProject* project = makeProject(12, 10, 1, "/projects/self.qvp");
    layerOf(*project).setTransparentColor(0);
    paint(*project, [](int32_t x, int32_t y, int32_t) { return sparseIndex(x, y, 1); });
    TExternalProjectEffectRenderer& effect = addEffect(*project);
    // Chosen by id, because the own file name never finds the own project.
    effect.setProjectId(project->integerId);
    effect.displayOffset = {1, 2};

    TBaseBitmap first, second;
    renderProject(*project, first, 1);
    // A second render of the same frame must match the first, so drawing leaves no state behind
    // that changes it.
    renderProject(*project, second, 1);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // The layer over one copy of itself moved by the offset; the copy
            // has no further copy inside it.
            uint32_t expected = shownColour(*project, x, y);
            if (expected == 0) expected = shownColour(*project, x - 1, y - 2);
            // Where no layer or copy draws, the renderer leaves 0x00FFFFFF.
            if (expected == 0) expected = 0x00FFFFFFu;
            ASSERT_EQ(pixelAt(first, x, y), expected) << x << "," << y;
            ASSERT_EQ(pixelAt(second, x, y), expected) << x << "," << y;
        }
    // Drawing changes nothing of the document: the effect stays on.
    EXPECT_TRUE(effect.isEnabled());
}

TEST_F(TExternalProjectEffectTest, twoProjectsShowingEachOtherStopAfterOneRound) {
    TProject* a = makeProject(12, 10, 1, "/projects/a.qvp");
    TProject* b = makeProject(12, 10, 1, "/projects/b.qvp");
    layerOf(*a).setTransparentColor(0);
    layerOf(*b).setTransparentColor(0);
    paint(*a, [](int32_t x, int32_t y, int32_t) { return sparseIndex(x, y, 1); });
    paint(*b, [](int32_t x, int32_t y, int32_t) { return sparseIndex(x, y, 2); });
    TExternalProjectEffectRenderer& showB = addEffect(*a);
    showB.setProjectFile(b->getFileName());
    showB.displayOffset = {1, 0};
    TExternalProjectEffectRenderer& showA = addEffect(*b);
    showA.setProjectFile(a->getFileName());
    showA.displayOffset = {0, 1};

    for (const bool bands : {false, true}) {
        TBaseBitmap bitmap;
        renderProject(*a, bitmap, 1, bands);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // A over B moved by (1, 0) over A moved by (1, 1), and no further.
                uint32_t expected = shownColour(*a, x, y);
                if (expected == 0) expected = shownColour(*b, x - 1, y);
                // A's effect on B's picture adds B's own offset (0, 1) to (1, 0), so the inner
                // copy of A sits at (1, 1).
                if (expected == 0) expected = shownColour(*a, x - 1, y - 1);
                if (expected == 0) expected = 0x00FFFFFFu;
                ASSERT_EQ(pixelAt(bitmap, x, y), expected) << x << "," << y << " bands " << bands;
            }
    }
    EXPECT_TRUE(showA.isEnabled());
    EXPECT_TRUE(showB.isEnabled());
}

// Many effects in a ring of projects, on areas large enough to be split into
// bands: every chain ends once it comes back to a project it is drawing, so
// the number of nested drawings stays small and the render ends at once.
TEST_F(TExternalProjectEffectTest, aRingOfProjectsWithManyEffectsEachEnds) {
    std::vector<TProject*> ring;
    for (int i = 0; i < 3; ++i) {
        ring.push_back(makeProject(200, 200, 1, "/projects/ring" + std::to_string(i) + ".qvp"));
        layerOf(*ring.back()).setTransparentColor(0);
        paint(*ring.back(), [i](int32_t x, int32_t y, int32_t) { return sparseIndex(x, y, i + 1); });
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 10; ++k) {
            TExternalProjectEffectRenderer& effect = addEffect(*ring[size_t(i)]);
            // Every project shows the next one and itself, several times.
            effect.setProjectId(ring[size_t(k % 2 == 0 ? (i + 1) % 3 : i)]->integerId);
            effect.displayOffset = {k, -k};
            effect.repeatX = true;
        }
    TBaseBitmap single, banded;
    renderProject(*ring[0], single, 1, false);
    // Single and banded renders must match pixel for pixel.
    renderProject(*ring[0], banded, 1, true);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(pixelAt(single, x, y), pixelAt(banded, x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Options

// Sets LC_NUMERIC to a locale whose decimal separator is ',': an installed
// one, else one made with localedef in a scratch folder.
class TCommaLocale {
public:
    explicit TCommaLocale(const fs::path& scratch) {
        // The current name is copied because the pointer setlocale returns may be overwritten by
        // the next call.
        FOld = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) != nullptr && hasComma()) return;
        const fs::path made = scratch / "locales";
        fs::create_directories(made);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (made / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // If localedef fails, the locale stays as it was, and the test using this skips because
        // hasComma is false.
        if (std::system(command.c_str()) != 0) return;
        // The old LOCPATH is kept, so the destructor can restore it or unset it when there was
        // none.
        FOldLocpath = std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "";
        setenv("LOCPATH", made.c_str(), 1);
        FLocpathSet = true;
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    ~TCommaLocale() {
        std::setlocale(LC_NUMERIC, FOld.c_str());
        if (FLocpathSet) {
            if (FOldLocpath.empty())
                unsetenv("LOCPATH");
            else
                setenv("LOCPATH", FOldLocpath.c_str(), 1);
        }
    }
    static bool hasComma() {
        char text[32];
        // Checks the C library's own formatting under the current LC_NUMERIC.
        std::snprintf(text, sizeof(text), "%.1f", 0.5);
        return std::string(text) == "0,5";
    }

private:
    std::string FOld;
    std::string FOldLocpath;
    bool FLocpathSet = false;
};

class TExternalProjectOptionsTest : public qvtest::TScratchFolderTest {
protected:
    TExternalProjectOptionsTest() : TScratchFolderTest("qv_external_options") {}
};

void setEveryOption(TExternalProjectEffectRenderer& effect, double fx, double fy) {
    effect.setEnabled(true);
    effect.setTopLevel(true);
    effect.setRenderOnFlatten(true);
    // A space, a non-ASCII letter and '=' check that the file name is written and read back
    // unchanged.
    effect.setProjectFile("/projects/with space/und Ümlaut=1.qvp");
    effect.displayOffset = {-17, 2049};
    effect.frameMultipliedOffset = {fx, fy};
    effect.repeatX = true;
    effect.repeatY = false;
    effect.frameSelection = TFrameSelection::epfsSingleFrame;
    effect.frameSelectionValue = -3;
    effect.layerSelection = TFrameLayerSelection::flsPredefined;
    effect.preselectedLayerId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
}

void expectSameOptions(const TExternalProjectEffectRenderer& a, const TExternalProjectEffectRenderer& b) {
    EXPECT_EQ(a.isEnabled(), b.isEnabled());
    EXPECT_EQ(a.isTopLevel(), b.isTopLevel());
    EXPECT_EQ(a.isRenderOnFlatten(), b.isRenderOnFlatten());
    EXPECT_EQ(a.getProjectFile(), b.getProjectFile());
    EXPECT_EQ(a.displayOffset.x, b.displayOffset.x);
    EXPECT_EQ(a.displayOffset.y, b.displayOffset.y);
    EXPECT_EQ(a.frameMultipliedOffset.Fx, b.frameMultipliedOffset.Fx);
    EXPECT_EQ(a.frameMultipliedOffset.Fy, b.frameMultipliedOffset.Fy);
    EXPECT_EQ(a.repeatX, b.repeatX);
    EXPECT_EQ(a.repeatY, b.repeatY);
    EXPECT_EQ(a.frameSelection, b.frameSelection);
    EXPECT_EQ(a.frameSelectionValue, b.frameSelectionValue);
    EXPECT_EQ(a.layerSelection, b.layerSelection);
    EXPECT_EQ(a.preselectedLayerId, b.preselectedLayerId);
}

void expectRoundTrip() {
    // Long fractions, tiny and large magnitudes must read back as the exact same doubles, since
    // expectSameOptions compares them with EXPECT_EQ.
    for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{
             {0.5, -0.5}, {0.1, -2.75}, {1e-7, 123456.789012345}, {-0.333333333333333, 3.0}, {0.0, -1e9}}) {
        TExternalProjectEffectRenderer written(nullptr, nullptr), read(nullptr, nullptr);
        setEveryOption(written, fx, fy);
        TEffectOptionList options;
        written.writeSerializedOptions(options, "layer0.effects1.settings.");
        // Under any locale the written numbers use a point, never a comma.
        for (const char* key : {"frameMultipliedOffset.x", "frameMultipliedOffset.y"})
            EXPECT_EQ(options.getValue(std::string("layer0.effects1.settings.") + key).find(','),
                      std::string::npos)
                << options.getValue(std::string("layer0.effects1.settings.") + key);
        read.readSerializedOptions(options, "layer0.effects1.settings.");
        expectSameOptions(written, read);
    }
}

TEST_F(TExternalProjectOptionsTest, writtenOptionsReadBackTheSame) {
    expectRoundTrip();
    TExternalProjectEffectRenderer effect(nullptr, nullptr);
    setEveryOption(effect, 0.5, -0.25);
    TEffectOptionList options;
    effect.writeSerializedOptions(options, "k.");
    EXPECT_EQ(options.getValue("k.projectFile"), "/projects/with space/und Ümlaut=1.qvp");
    EXPECT_EQ(options.getValue("k.frameMultipliedOffset.x"), "0.5");
    EXPECT_EQ(options.getValue("k.frameMultipliedOffset.y"), "-0.25");
    // The repeat flags are written as "-1" and "0", while the enabled flags are written as "True"
    // and "False".
    EXPECT_EQ(options.getValue("k.repeatX"), "-1");
    EXPECT_EQ(options.getValue("k.repeatY"), "0");
    EXPECT_EQ(options.getValue("k.frameSelection"), "singleFrame");
    // flsPredefined is written as its number, 5.
    EXPECT_EQ(options.getValue("k.layerSelection"), "5");
    EXPECT_EQ(options.getValue("k.enabled"), "True");
    EXPECT_EQ(options.getValue("k.skipLayerRendering"), "False");
}

TEST_F(TExternalProjectOptionsTest, writtenOptionsReadBackTheSameUnderADecimalCommaLocale) {
    const TCommaLocale locale(FFolder);
    // If neither an installed nor a built locale gives a comma, the test is skipped.
    if (!TCommaLocale::hasComma()) GTEST_SKIP() << "no locale with a decimal comma can be had";
    expectRoundTrip();
    // Texts written with a comma by other programs read as well.
    TEffectOptionList options{{"frameSelection", "offset"},
                              {"frameMultipliedOffset.x", "0,75"},
                              {"frameMultipliedOffset.y", "-1,5e1"}};
    TExternalProjectEffectRenderer effect(nullptr, nullptr);
    effect.readSerializedOptions(options, "");
    EXPECT_EQ(effect.frameMultipliedOffset.Fx, 0.75);
    EXPECT_EQ(effect.frameMultipliedOffset.Fy, -15.0);
}

TEST(TExternalProjectOptions, unreadableValuesFallBackToTheirDefaults) {
    TEffectOptionList options{{"frameSelection", "SINGLEFRAME"},
                              {"enabled", "True"},
                              {"projectFile", "/p.qvp"},
                              {"displayOffset.x", "1.5"},
                              {"displayOffset.y", "99999999999"},
                              {"frameMultipliedOffset.x", "nan"},
                              {"frameMultipliedOffset.y", "1,2,3"},
                              {"repeatX", "maybe"},
                              {"repeatY", "True"},
                              {"frameSelectionValue", "x"},
                              {"layerSelection", "6"}};
    TExternalProjectEffectRenderer effect(nullptr, nullptr);
    effect.readSerializedOptions(options, "");
    EXPECT_TRUE(effect.isEnabled());
    EXPECT_EQ(effect.getProjectFile(), "/p.qvp");
    // "1.5" is not an integer and 99999999999 is past the 32-bit range, so both offsets read as 0.
    EXPECT_EQ(effect.displayOffset.x, 0);
    EXPECT_EQ(effect.displayOffset.y, 0);
    EXPECT_EQ(effect.frameMultipliedOffset.Fx, 0.0);
    EXPECT_EQ(effect.frameMultipliedOffset.Fy, 0.0);
    // "maybe" reads as false; "True" is accepted for a repeat flag as well as "-1".
    EXPECT_FALSE(effect.repeatX);
    EXPECT_TRUE(effect.repeatY);
    // Only the exact text chooses a single frame.
    EXPECT_EQ(effect.frameSelection, TFrameSelection::epfsOffset);
    EXPECT_EQ(effect.frameSelectionValue, 0);
    // An unknown number gives flsAll here, not the flsVisible the constructor sets.
    EXPECT_EQ(effect.layerSelection, TFrameLayerSelection::flsAll);
    // Infinities, hex, empty or blank text, and numbers cut short or with extra signs or points
    // give back the fallback.
    for (const char* text : {"inf", "-infinity", "0x10", "", " ", ".", "1e", "e5", "1.5.2", "--1"})
        EXPECT_EQ(TExternalProjectEffectRenderer::readFloat(text, 7.0), 7.0) << text;
    // A comma or a point, surrounding spaces, a plus sign and either exponent case are all
    // accepted.
    for (const auto& [text, value] : std::vector<std::pair<const char*, double>>{
             {"2", 2.0}, {" -0,5 ", -0.5}, {"+1.25", 1.25}, {"1e-05", 1e-5}, {"3,5E2", 350.0}})
        EXPECT_EQ(TExternalProjectEffectRenderer::readFloat(text, 7.0), value) << text;
}

// Without frameSelection, every option keeps the constructor's value, however readable it is.
TEST(TExternalProjectOptions, withoutTheFrameSelectionKeyNothingIsRead) {
    TEffectOptionList options{{"enabled", "True"},
                              {"projectFile", "/p.qvp"},
                              {"displayOffset.x", "4"},
                              {"repeatX", "-1"},
                              {"layerSelection", "0"}};
    TExternalProjectEffectRenderer effect(nullptr, nullptr);
    effect.readSerializedOptions(options, "");
    EXPECT_FALSE(effect.isEnabled());
    EXPECT_EQ(effect.getProjectFile(), "");
    EXPECT_EQ(effect.displayOffset.x, 0);
    EXPECT_FALSE(effect.repeatX);
    EXPECT_EQ(effect.layerSelection, TFrameLayerSelection::flsVisible);
}

TEST(TExternalProjectOptions, assignSettingsCopiesEveryOptionAndTheId) {
    TExternalProjectEffectRenderer source(nullptr, nullptr), copy(nullptr, nullptr);
    setEveryOption(source, 0.125, -7.5);
    source.setProjectId(42);
    // assignSettings copies the project id as well as the serialized options.
    copy.assignSettings(&source);
    expectSameOptions(source, copy);
    EXPECT_EQ(copy.getProjectId(), 42);
    EXPECT_FALSE(copy.isSkipLayerRendering());
}

TEST(TExternalProjectOptions, constructorDefaults) {
    TExternalProjectEffectRenderer effect(nullptr, nullptr);
    EXPECT_EQ(effect.getTypeIdentifier(), "externalProjectEffectRenderer");
    EXPECT_FALSE(effect.isEnabled());
    EXPECT_FALSE(effect.isTopLevel());
    EXPECT_FALSE(effect.isRenderOnFlatten());
    EXPECT_FALSE(effect.isSkipLayerRendering());
    EXPECT_FALSE(effect.mayExceedBaseArea());
    EXPECT_EQ(effect.getProjectId(), -1);
    EXPECT_EQ(effect.layerSelection, TFrameLayerSelection::flsVisible);
    EXPECT_EQ(effect.frameSelection, TFrameSelection::epfsOffset);
}

} // namespace

} // namespace qvtest_external_project_effect_renderer

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apTileIndexCanvasOverlay.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasView.h"
#include "tilemap/tmTileIndexRenderer.h"
#include "tilemap/tmTileIndexSource.h"
#include "tools/framework/apBrushEvents.h"

namespace qvtest_tile_index_canvas_overlay {

using namespace qv;
using qvtest::TTestCanvasView;

namespace {

TPixelARGB rgb(int r, int g, int b) {
    return TPixelARGB::fromChannels(255, r, g, b);
}

TPixelARGB pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel;
}

// A tile mapping with 8 x 8 tiles whose font draws every character as a
// solid 3 x 5 block, 2 pixels apart.
class TFakeTileIndexSource : public ITileIndexSource {
public:
    static constexpr int32_t kGlyphWidth = 3;
    static constexpr int32_t kGlyphHeight = 5;

    TTileIndexDisplayMode mode = TTileIndexDisplayMode::tidmAll;
    bool sync = true;
    std::map<std::pair<int32_t, int32_t>, TTileIndexEntry> entries;
    std::vector<uint32_t> tileHashes = std::vector<uint32_t>(40, 1u);
    std::set<int32_t> duplicates;
    std::vector<int32_t> brushTiles;
    int32_t brushTileNumber = 0;
    // A floating map of floatingSize cells (empty where not listed).
    std::map<std::pair<int32_t, int32_t>, TTileIndexEntry> floatingEntries;
    TSize floatingSize{0, 0};
    TPoint floatingOrigin{0, 0};
    mutable int32_t brushLookups = 0;

    TTileIndexDisplayMode getDisplayMode() const override { return mode; }
    bool isSyncModeEnabled() const override { return sync; }
    TSize getTileSize() const override { return TSize{8, 8}; }
    bool hasTileMap() const override { return true; }
    bool getEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
        const auto found = entries.find({x, y});
        if (found == entries.end()) return false;
        entry = found->second;
        return true;
    }
    bool hasFloatingTileMap() const override { return !floatingEntries.empty(); }
    TPoint getFloatingTileOrigin() const override { return floatingOrigin; }
    bool getFloatingEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
        if (x < 0 || y < 0 || x >= floatingSize.cx || y >= floatingSize.cy) return false;
        const auto found = floatingEntries.find({x, y});
        entry = found != floatingEntries.end() ? found->second : TTileIndexEntry{};
        return true;
    }
    int32_t getTileCount() const override { return int32_t(tileHashes.size()); }
    uint32_t getTileHash(int32_t tileIndex) const override { return tileHashes[size_t(tileIndex)]; }
    bool getTileHasDuplicate(int32_t tileIndex, bool& hasDuplicate) const override {
        if (tileIndex < 0 || tileIndex >= getTileCount()) return false;
        hasDuplicate = duplicates.count(tileIndex) != 0;
        return true;
    }
    std::vector<int32_t> findBrushTileIndices() const override {
        ++brushLookups;
        return brushTiles;
    }
    int32_t getBrushTileNumber() const override { return brushTileNumber; }
    int32_t getFontHeight() const override { return kGlyphHeight; }
    int32_t getTextWidth(const std::string& text) const override {
        return text.empty() ? 0 : int32_t(text.size()) * (kGlyphWidth + 2) - 2;
    }
    void renderText(TBaseBitmap& bitmap, int32_t x, int32_t y, const std::string& text,
                    TPixelARGB color) const override {
        for (size_t c = 0; c < text.size(); ++c)
            bitmap.fill(
                TRectangle::fromValues(x + int32_t(c) * (kGlyphWidth + 2), y, kGlyphWidth, kGlyphHeight),
                color);
    }
};

void fillCanvas(TBaseBitmap& bitmap, const TTestCanvasView& view) {
    bitmap.resize(view.canvasArea.width, view.canvasArea.height);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            bitmap.setPixel(x, y, TPixelARGB::fromChannels(254, x & 0xFF, y & 0xFF, 77));
}

// The label of a text expected at canvas (x, y): the glyph blocks two
// pixels in, each canvas pixel next to (or diagonal to) a glyph pixel black,
// everything cut after the text width + 2 columns.
std::map<std::pair<int32_t, int32_t>, TPixelARGB> expectedLabel(int32_t x, int32_t y, const std::string& text,
                                                                TPixelARGB color) {
    const TFakeTileIndexSource font;
    std::set<std::pair<int32_t, int32_t>> glyph;
    for (size_t c = 0; c < text.size(); ++c)
        for (int32_t gy = 0; gy < TFakeTileIndexSource::kGlyphHeight; ++gy)
            for (int32_t gx = 0; gx < TFakeTileIndexSource::kGlyphWidth; ++gx)
                glyph.insert({x + 2 + int32_t(c) * 5 + gx, y + 2 + gy});
    const int32_t columns = font.getTextWidth(text) + 2;
    std::map<std::pair<int32_t, int32_t>, TPixelARGB> label;
    for (int32_t ly = 0; ly < TFakeTileIndexSource::kGlyphHeight + 4; ++ly)
        for (int32_t lx = 0; lx < columns; ++lx) {
            const std::pair<int32_t, int32_t> p{x + lx, y + ly};
            if (glyph.count(p)) {
                label[p] = color;
                continue;
            }
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (glyph.count({p.first + dx, p.second + dy})) label[p] = rgb(0, 0, 0);
        }
    return label;
}

// Every canvas pixel is the label's where it has one and unchanged elsewhere.
void expectLabels(const TBaseBitmap& before, const TBaseBitmap& after,
                  const std::map<std::pair<int32_t, int32_t>, TPixelARGB>& labels) {
    int32_t wrong = 0;
    for (int32_t y = 0; y < after.getHeight(); ++y)
        for (int32_t x = 0; x < after.getWidth(); ++x) {
            const auto found = labels.find({x, y});
            const TPixelARGB expected = found != labels.end() ? found->second : pixelAt(before, x, y);
            if (!(pixelAt(after, x, y) == expected) && ++wrong <= 5)
                ADD_FAILURE() << "canvas " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

void addLabel(std::map<std::pair<int32_t, int32_t>, TPixelARGB>& labels,
              const std::map<std::pair<int32_t, int32_t>, TPixelARGB>& label) {
    for (const auto& [p, c] : label)
        labels[p] = c;
}

} // namespace

// Labels sit one canvas pixel inside the top-left corner of their cell,
// outlined in black; empty tiles and cells without an entry get none.
TEST(TTileIndexRenderer, labelsInTheCellCornersOutlinedInBlack) {
    TFakeTileIndexSource source;
    source.entries[{1, 2}] = TTileIndexEntry{7, false};
    source.entries[{3, 0}] = TTileIndexEntry{23, false};
    source.entries[{0, 0}] = TTileIndexEntry{0, false};
    TTileIndexRenderer renderer(nullptr);
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 48, 40);
    TBaseBitmap before, after;
    fillCanvas(before, view);
    fillCanvas(after, view);
    renderer.render(source, TRectangle::fromValues(0, 0, 48, 40), after, view);
    std::map<std::pair<int32_t, int32_t>, TPixelARGB> labels;
    addLabel(labels, expectedLabel(50 + 16 + 1, 50 + 32 + 1, "7", rgb(150, 150, 150)));
    addLabel(labels, expectedLabel(50 + 48 + 1, 50 + 1, "23", rgb(150, 150, 150)));
    expectLabels(before, after, labels);
}

// The view's scrolled viewport moves the labels with the cells.
TEST(TTileIndexRenderer, labelsFollowTheViewport) {
    TFakeTileIndexSource source;
    source.entries[{2, 3}] = TTileIndexEntry{5, false};
    TTileIndexRenderer renderer(nullptr);
    TTestCanvasView view = TTestCanvasView::zoomed(3.0f, 30, 30);
    view.viewPortProject = TRectangle::fromValues(10, 20, 30, 30);
    TBaseBitmap before, after;
    fillCanvas(before, view);
    fillCanvas(after, view);
    renderer.render(source, TRectangle::fromValues(10, 20, 30, 30), after, view);
    // Cell (2, 3) starts at project (16, 24): canvas 50 + 6 x 3 + 1, 50 + 4 x 3 + 1.
    expectLabels(before, after, expectedLabel(69, 63, "5", rgb(150, 150, 150)));
}

// Floating tiles cover the layer's where their map lies, also with the
// empty tile; beyond the floating map the layer's entries show.
TEST(TTileIndexRenderer, floatingTilesCoverTheLayersTiles) {
    TFakeTileIndexSource source;
    for (int32_t x = 0; x < 5; ++x)
        source.entries[{x, 1}] = TTileIndexEntry{x + 1, false};
    source.floatingOrigin = TPoint{1, 1};
    source.floatingSize = TSize{2, 1};
    source.floatingEntries[{0, 0}] = TTileIndexEntry{9, false};
    // Floating cell (1, 0) is listed as nothing: the empty tile, no label.
    TTileIndexRenderer renderer(nullptr);
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 40, 16);
    TBaseBitmap before, after;
    fillCanvas(before, view);
    fillCanvas(after, view);
    renderer.render(source, TRectangle::fromValues(0, 0, 40, 16), after, view);
    std::map<std::pair<int32_t, int32_t>, TPixelARGB> labels;
    const TPixelARGB gray = rgb(150, 150, 150);
    addLabel(labels, expectedLabel(51, 67, "1", gray));
    addLabel(labels, expectedLabel(67, 67, "9", gray));
    addLabel(labels, expectedLabel(99, 67, "4", gray));
    addLabel(labels, expectedLabel(115, 67, "5", gray));
    expectLabels(before, after, labels);
}

// The colour tells brush tiles, duplicates and mirrored entries apart, in
// that order of precedence; the display modes choose the cells.
TEST(TTileIndexRenderer, coloursAndDisplayModes) {
    EXPECT_EQ(TTileIndexRenderer::labelColor(true, true, true), rgb(255, 0, 255));
    EXPECT_EQ(TTileIndexRenderer::labelColor(false, true, true), rgb(255, 0, 0));
    EXPECT_EQ(TTileIndexRenderer::labelColor(false, false, true), rgb(255, 200, 15));
    EXPECT_EQ(TTileIndexRenderer::labelColor(false, false, false), rgb(150, 150, 150));

    // Tile 1 plain, 2 with a duplicate, 3 mirrored, 4 in the brush (by
    // match), 5 the brush's own tile number, 99 not in the library.
    struct Row {
        TTileIndexDisplayMode mode;
        std::set<int32_t> shown;
    };
    const Row rows[] = {
        {TTileIndexDisplayMode::tidmNone, {}},           {TTileIndexDisplayMode::tidmAll, {1, 2, 3, 4, 5, 9}},
        {TTileIndexDisplayMode::tidmDuplicates, {2, 9}}, {TTileIndexDisplayMode::tidmBrush, {4, 5}},
        {TTileIndexDisplayMode::tidmMirrored, {3}},
    };
    const std::map<int32_t, TPixelARGB> colours = {{1, rgb(150, 150, 150)}, {2, rgb(255, 0, 0)},
                                                   {3, rgb(255, 200, 15)},  {4, rgb(255, 0, 255)},
                                                   {5, rgb(255, 0, 255)},   {9, rgb(150, 150, 150)}};
    for (const Row& row : rows) {
        TFakeTileIndexSource source;
        source.tileHashes.resize(9);
        source.mode = row.mode;
        source.duplicates = {2};
        source.brushTiles = {4};
        source.brushTileNumber = 5;
        for (int32_t index : {1, 2, 3, 4, 5})
            source.entries[{index - 1, 0}] = TTileIndexEntry{index, index == 3};
        source.entries[{5, 0}] = TTileIndexEntry{9, false}; // not in the library
        TTileIndexRenderer renderer(nullptr);
        const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 48, 8);
        TBaseBitmap before, after;
        fillCanvas(before, view);
        fillCanvas(after, view);
        renderer.render(source, TRectangle::fromValues(0, 0, 48, 8), after, view);
        std::map<std::pair<int32_t, int32_t>, TPixelARGB> labels;
        for (int32_t cell = 0; cell < 6; ++cell) {
            const int32_t index = source.entries[{cell, 0}].tileIndex;
            if (row.shown.count(index))
                addLabel(labels,
                         expectedLabel(50 + cell * 16 + 1, 51, std::to_string(index), colours.at(index)));
        }
        SCOPED_TRACE(int(row.mode));
        expectLabels(before, after, labels);
    }
}

// A label wider than its cell minus 4 pixels is left out; at a zoom where
// the font and 4 pixels exceed the cell height no label is drawn at all.
TEST(TTileIndexRenderer, labelsThatDoNotFitAreLeftOut) {
    TFakeTileIndexSource source;
    source.tileHashes.resize(400);
    source.entries[{0, 0}] = TTileIndexEntry{7, false};   // 3 wide: fits 16 - 4
    source.entries[{1, 0}] = TTileIndexEntry{12, false};  // 8 wide: fits
    source.entries[{2, 0}] = TTileIndexEntry{123, false}; // 13 wide: does not
    TTileIndexRenderer renderer(nullptr);
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 24, 8);
    TBaseBitmap before, after;
    fillCanvas(before, view);
    fillCanvas(after, view);
    renderer.render(source, TRectangle::fromValues(0, 0, 24, 8), after, view);
    std::map<std::pair<int32_t, int32_t>, TPixelARGB> labels;
    addLabel(labels, expectedLabel(51, 51, "7", rgb(150, 150, 150)));
    addLabel(labels, expectedLabel(67, 51, "12", rgb(150, 150, 150)));
    expectLabels(before, after, labels);

    // Zoom 1: cells 8 pixels high, font 5 + 4 = 9.
    const TTestCanvasView small = TTestCanvasView::zoomed(1.0f, 24, 8);
    fillCanvas(before, small);
    fillCanvas(after, small);
    renderer.render(source, TRectangle::fromValues(0, 0, 24, 8), after, small);
    expectLabels(before, after, {});
}

// The brush's tiles are looked up again only when the library changes.
TEST(TTileIndexRenderer, brushTilesFollowTheLibraryHash) {
    TFakeTileIndexSource source;
    source.brushTiles = {4};
    source.entries[{0, 0}] = TTileIndexEntry{4, false};
    TTileIndexRenderer renderer(nullptr);
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 16, 16);
    TBaseBitmap bitmap;
    fillCanvas(bitmap, view);
    renderer.render(source, TRectangle::fromValues(0, 0, 16, 16), bitmap, view);
    renderer.render(source, TRectangle::fromValues(0, 0, 16, 16), bitmap, view);
    EXPECT_EQ(source.brushLookups, 1);
    EXPECT_TRUE(renderer.isBrushTile(4));
    source.brushTiles = {6};
    source.tileHashes[3] = 12345;
    renderer.render(source, TRectangle::fromValues(0, 0, 16, 16), bitmap, view);
    EXPECT_EQ(source.brushLookups, 2);
    EXPECT_FALSE(renderer.isBrushTile(4));
    EXPECT_TRUE(renderer.isBrushTile(6));
    renderer.resetBrushTiles();
    EXPECT_FALSE(renderer.isBrushTile(6));
    renderer.render(source, TRectangle::fromValues(0, 0, 16, 16), bitmap, view);
    EXPECT_EQ(source.brushLookups, 3);
}

// The library hash weighs each tile's hash by its position, wrapping at 32 bits.
TEST(TTileIndexRenderer, libraryHashWeighsTilesByPosition) {
    TFakeTileIndexSource source;
    source.tileHashes = {5, 7, 0xFFFFFFFFu};
    EXPECT_EQ(TTileIndexRenderer::libraryHash(source), 5u + 2u * 7u + 3u * 0xFFFFFFFFu);
    std::swap(source.tileHashes[0], source.tileHashes[1]);
    EXPECT_NE(TTileIndexRenderer::libraryHash(source), 5u + 2u * 7u + 3u * 0xFFFFFFFFu);
}

namespace {

// A tile-map project with one visible layer whose tile indexes come from a
// fake source installed for it.
class TTileIndexOverlayTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        project = std::make_unique<TProject>();
        ASSERT_TRUE(project->getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 48, 40, 1));
        project->projectType = TProjectType::ptTileMap;
        project->getLayerStack().getActiveLayer()->setIsVisible(true);
        source = std::make_shared<TFakeTileIndexSource>();
        source->entries[{0, 0}] = TTileIndexEntry{3, false};
        source->entries[{4, 4}] = TTileIndexEntry{8, false};
        setTileIndexSourceFactory([this](const TProject& p) -> std::unique_ptr<ITileIndexSource> {
            if (&p != project.get()) return nullptr;
            return std::make_unique<TSharedSource>(source);
        });
        FSavedPreview = appPresets.showTileIndicesInPreviewWindow;
    }
    void TearDown() override {
        appPresets.showTileIndicesInPreviewWindow = FSavedPreview;
        setTileIndexSourceFactory(nullptr);
        project.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Forwards to the test's source, so the test can change it between renders.
    class TSharedSource : public ITileIndexSource {
    public:
        explicit TSharedSource(std::shared_ptr<TFakeTileIndexSource> s) : FSource(std::move(s)) {}
        TTileIndexDisplayMode getDisplayMode() const override { return FSource->getDisplayMode(); }
        bool isSyncModeEnabled() const override { return FSource->isSyncModeEnabled(); }
        TSize getTileSize() const override { return FSource->getTileSize(); }
        bool hasTileMap() const override { return FSource->hasTileMap(); }
        bool getEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
            return FSource->getEntry(x, y, entry);
        }
        bool hasFloatingTileMap() const override { return FSource->hasFloatingTileMap(); }
        TPoint getFloatingTileOrigin() const override { return FSource->getFloatingTileOrigin(); }
        bool getFloatingEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
            return FSource->getFloatingEntry(x, y, entry);
        }
        int32_t getTileCount() const override { return FSource->getTileCount(); }
        uint32_t getTileHash(int32_t i) const override { return FSource->getTileHash(i); }
        bool getTileHasDuplicate(int32_t i, bool& d) const override {
            return FSource->getTileHasDuplicate(i, d);
        }
        std::vector<int32_t> findBrushTileIndices() const override { return FSource->findBrushTileIndices(); }
        int32_t getBrushTileNumber() const override { return FSource->getBrushTileNumber(); }
        int32_t getFontHeight() const override { return FSource->getFontHeight(); }
        int32_t getTextWidth(const std::string& t) const override { return FSource->getTextWidth(t); }
        void renderText(TBaseBitmap& b, int32_t x, int32_t y, const std::string& t,
                        TPixelARGB c) const override {
            FSource->renderText(b, x, y, t, c);
        }

    private:
        std::shared_ptr<TFakeTileIndexSource> FSource;
    };

    // Whether the overlay drew the label of cell (0, 0) and of cell (4, 4)
    // when asked to repaint only the project area of cell (0, 0).
    std::pair<bool, bool> drawsCells(TTileIndexCanvasOverlay& overlay, const TTestCanvasView& view) {
        TBaseBitmap before, after;
        fillCanvas(before, view);
        fillCanvas(after, view);
        overlay.render(TRectangle::fromValues(0, 0, 8, 8), after, &view);
        // The glyph's first pixel lies 3 canvas pixels inside the cell.
        return {!(pixelAt(after, 53, 53) == pixelAt(before, 53, 53)),
                !(pixelAt(after, 50 + 64 + 3, 50 + 64 + 3) == pixelAt(before, 50 + 64 + 3, 50 + 64 + 3))};
    }

    std::unique_ptr<TProject> project;
    std::shared_ptr<TFakeTileIndexSource> source;

private:
    bool FSavedPreview = false;
};

} // namespace

// Only the repainted cells get labels, until the brush changes: then the
// next repaint labels the whole project once.
TEST_F(TTileIndexOverlayTest, aBrushChangeRedrawsTheWholeProjectOnce) {
    TTileIndexCanvasOverlay overlay("tiles", 600, project.get());
    EXPECT_TRUE(overlay.getVisible());
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 48, 40);
    EXPECT_EQ(drawsCells(overlay, view), std::make_pair(true, false));
    getAppEventQueue()->process(std::make_unique<TBrushModificationEvent>(nullptr, false));
    EXPECT_TRUE(overlay.getBrushTilesRedrawRequired());
    EXPECT_EQ(drawsCells(overlay, view), std::make_pair(true, true));
    EXPECT_FALSE(overlay.getBrushTilesRedrawRequired());
    EXPECT_EQ(drawsCells(overlay, view), std::make_pair(true, false));
    getAppEventQueue()->process(std::make_unique<TBrushRedefinitionEvent>(nullptr));
    EXPECT_TRUE(overlay.getBrushTilesRedrawRequired());
    drawsCells(overlay, view);
    getAppEventQueue()->process(std::make_unique<TBrushActiveFrameChangedEvent>(nullptr));
    EXPECT_TRUE(overlay.getBrushTilesRedrawRequired());
}

// Nothing is drawn without tile mapping, without sync mode, with the
// display mode off or with the active layer hidden.
TEST_F(TTileIndexOverlayTest, drawnOnlyWhileTheTileMappingShowsIndexes) {
    TTileIndexCanvasOverlay overlay("tiles", 600, project.get());
    const TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 48, 40);
    const std::pair<bool, bool> none{false, false};
    project->projectType = TProjectType::ptUnspecified;
    EXPECT_EQ(drawsCells(overlay, view), none);
    project->projectType = TProjectType::ptTileMap;
    source->sync = false;
    EXPECT_EQ(drawsCells(overlay, view), none);
    source->sync = true;
    source->mode = TTileIndexDisplayMode::tidmNone;
    EXPECT_EQ(drawsCells(overlay, view), none);
    source->mode = TTileIndexDisplayMode::tidmAll;
    project->getLayerStack().getActiveLayer()->setIsVisible(false);
    EXPECT_EQ(drawsCells(overlay, view), none);
    project->getLayerStack().getActiveLayer()->setIsVisible(true);
    EXPECT_EQ(drawsCells(overlay, view), std::make_pair(true, false));
    // Without a source for the project (no tile-map engine) nothing either.
    setTileIndexSourceFactory(nullptr);
    EXPECT_EQ(drawsCells(overlay, view), none);
}

// The preview window shows the indexes only when the presets say so; the
// other views always.
TEST_F(TTileIndexOverlayTest, previewWindowAsThePresetsSay) {
    TTileIndexCanvasOverlay overlay("tiles", 600, project.get());
    appPresets.showTileIndicesInPreviewWindow = false;
    EXPECT_FALSE(overlay.isShownOnCanvas(cCanvasIdPreviewWindow));
    EXPECT_TRUE(overlay.isShownOnCanvas(cCanvasIdWorkWindow));
    EXPECT_TRUE(overlay.isShownOnCanvas(cCanvasIdFullScreenWindow));
    appPresets.showTileIndicesInPreviewWindow = true;
    EXPECT_TRUE(overlay.isShownOnCanvas(cCanvasIdPreviewWindow));
}

// The overlay's event handler leaves the queue with the overlay.
TEST_F(TTileIndexOverlayTest, theHandlerGoesWithTheOverlay) {
    const int32_t handlers = getAppEventQueue()->getHandlerCount();
    {
        TTileIndexCanvasOverlay overlay("tiles", 600, project.get());
        EXPECT_EQ(getAppEventQueue()->getHandlerCount(), handlers + 1);
    }
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), handlers);
    getAppEventQueue()->process(std::make_unique<TBrushModificationEvent>(nullptr, false));
}

} // namespace qvtest_tile_index_canvas_overlay

/*
 * Tests the magic wand selection and brush pickup tools on a 37×29 indexed frame through the tool
 * test driver. Expected results come from referenceWandArea, an independent colour match or
 * 4-connected breadth-first fill. Helpers take complements, unions and bounding rectangles of the
 * flat byte masks it returns. TWandFixture owns the shortcut sets, menu and driver. It is mixed
 * into gtest fixtures and is also built directly by a test that first loads a settings file.
 * MagicWandSelection resets the global wand and pickup settings around each test. The tests check
 * the selection mask, undo and cancel in the history, the picked brush's size, pixels and handle,
 * the tool in use after a pickup, and the clamping of out-of-range stored settings.
 */
#include "tools/apMagicWandTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "platform/apRegistryTools.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvToolTestDriver.h"
#include "tools/apSelectionToolsExtraBehavior.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace magicwandtest {

namespace {

constexpr int32_t kWandW = 37;
constexpr int32_t kWandH = 29;
constexpr TFrameContainerType kWandColor = TFrameContainerType::fctIndexedColor;
using B = TExtendedMouseButton;

// Returns the centre of pixel (x, y), so clicks land clearly inside it.
TFloatPoint wandCentre(int32_t x, int32_t y) {
    return TFloatPoint::from(x + 0.5, y + 0.5);
}

using TWandBits = std::vector<uint8_t>;

// The area a wand click selects, written from what the wand promises: the
// pixels of the active layer's frame whose colour matches the clicked one
// (the same index, or with a tolerance a palette colour whose mean channel
// distance is within it), only the 4-connected ones when isolated.
TWandBits referenceWandArea(const TFrame& frame, TPoint start, int32_t tolerance, bool isolated) {
    const TRGBTable8& table = *frame.getRgbTablePtr();
    const int32_t startIndex = frame.getPixel(start.x, start.y);
    const TRGBTableEntry s = table[size_t(startIndex)];
    auto matches = [&](int32_t x, int32_t y) {
        const int32_t c = frame.getPixel(x, y);
        if (c == startIndex) return true;
        // A tolerance of zero or less matches only the clicked index itself.
        if (tolerance < 1) return false;
        const TRGBTableEntry e = table[size_t(c)];
        // Mean channel distance with truncating division. For (10,20,30) against (16,14,30), the
        // sum is 6 + 6 + 0 = 12, giving 4, so a tolerance of 4 or more matches.
        const int32_t distance = (std::abs(int(s.red) - int(e.red)) + std::abs(int(s.green) - int(e.green)) +
                                  std::abs(int(s.blue) - int(e.blue))) /
                                 3;
        return distance <= tolerance;
    };
    TWandBits area(size_t(kWandW) * kWandH, 0);
    // Without isolation, every matching pixel of the frame counts, connected or not.
    if (!isolated) {
        for (int32_t y = 0; y < kWandH; ++y)
            for (int32_t x = 0; x < kWandW; ++x)
                area[size_t(y) * kWandW + size_t(x)] = matches(x, y);
        return area;
    }
    std::deque<TPoint> queue{start};
    // The start pixel is marked before the loop; it always matches its own index.
    area[size_t(start.y) * kWandW + size_t(start.x)] = 1;
    while (!queue.empty()) {
        const TPoint p = queue.front();
        queue.pop_front();
        const TPoint next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const TPoint& n : next) {
            if (n.x < 0 || n.y < 0 || n.x >= kWandW || n.y >= kWandH) continue;
            uint8_t& bit = area[size_t(n.y) * kWandW + size_t(n.x)];
            // A marked pixel is never queued twice, so the fill ends after at most one visit per
            // pixel.
            if (bit != 0 || !matches(n.x, n.y)) continue;
            bit = 1;
            queue.push_back(n);
        }
    }
    return area;
}

TWandBits wandComplement(const TWandBits& bits) {
    TWandBits result(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        result[i] = bits[i] != 0 ? 0 : 1;
    return result;
}

TWandBits wandUnion(const TWandBits& a, const TWandBits& b) {
    TWandBits result(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        result[i] = (a[i] != 0 || b[i] != 0) ? 1 : 0;
    return result;
}

TRectangle wandBounds(const TWandBits& bits) {
    // Starts from the empty rectangle and grows by a 1×1 cell per set bit, so an all-zero mask
    // gives the empty rectangle back.
    TRectangle bounds = TRectangle::emptyRectangle();
    for (int32_t y = 0; y < kWandH; ++y)
        for (int32_t x = 0; x < kWandW; ++x)
            if (bits[size_t(y) * kWandW + size_t(x)] != 0) bounds.include(TRectangle::fromValues(x, y, 1, 1));
    return bounds;
}

// A plain class rather than a gtest fixture, so a test can build one after writing its settings
// file. Construction and destruction set up and tear down the shortcuts and driver in the same
// order as the line tool tests.
class TWandFixture {
public:
    TWandFixture() {
        createShortcutSets();
        // The menu is kept as a member for the fixture's whole lifetime, not only while its
        // shortcuts are loaded.
        FMenu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*FMenu);
        FDriver = std::make_unique<TToolTestDriver>(kWandW, kWandH);
        preferences.SingleDot = false;
        // The constructor sets the transparent colour to −1; blobPicture and the stored-settings
        // test later set it to 0.
        layer().setTransparentColor(-1);
    }
    ~TWandFixture() {
        FDriver.reset();
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TProjectLayer& layer() { return *project().getLayerStack().getActiveLayer(); }
    // Frame 1 of the active layer's indexed plane, the plane the wand reads.
    TFrame& frame() { return *layer().getFramePlanes()->getFrame(kWandColor, 1); }
    // The shortcut's low byte is the key code passed to the driver's key calls.
    uint8_t keyOf(const char* name) { return uint8_t(activeShortcuts().findByName(name).shortCut & 0xFF); }

    // Every pixel one of the first `colours` indexes, at random.
    void randomPicture(std::mt19937& random, int32_t colours) {
        std::uniform_int_distribution<int32_t> index(0, colours - 1);
        for (int32_t y = 0; y < kWandH; ++y)
            for (int32_t x = 0; x < kWandW; ++x)
                frame().setPixel(x, y, uint8_t(index(random)));
        // The new picture becomes the undo baseline for the clicks that follow.
        project().backupActiveFrameData();
    }
    void randomPalette(std::mt19937& random) {
        std::uniform_int_distribution<int32_t> channel(0, 255);
        TRGBTable8& table = *frame().getRgbTablePtr();
        // Every palette entry gets three random channels and a zero fourth field, so tolerance
        // matches differ from one iteration to the next.
        for (TRGBTableEntry& entry : table)
            entry = TRGBTableEntry{uint8_t(channel(random)), uint8_t(channel(random)),
                                   uint8_t(channel(random)), 0};
    }

    TWandBits selectionBits() {
        TWandBits bits(size_t(kWandW) * kWandH, 0);
        // A disabled selection reads as all zeros whatever its map holds.
        if (!project().isPixelSelectionEnabled()) return bits;
        const TBooleanMap& map = *project().getPixelSelection().getMap();
        for (int32_t y = 0; y < kWandH; ++y)
            for (int32_t x = 0; x < kWandW; ++x)
                bits[size_t(y) * kWandW + size_t(x)] = map.getValue(x, y) ? 1 : 0;
        return bits;
    }
    void setSelection(const TWandBits& bits) {
        // A failed ASSERT here returns only from this helper; the calling test carries on.
        ASSERT_TRUE(project().enablePixelSelection(true));
        TBooleanMap& map = *project().getPixelSelection().getMap();
        map.clear();
        for (int32_t y = 0; y < kWandH; ++y)
            for (int32_t x = 0; x < kWandW; ++x)
                if (bits[size_t(y) * kWandW + size_t(x)] != 0) map.setValue(x, y);
        // The selection is backed up after it is written, so a later undo can return to exactly
        // this mask.
        project().backupPixelSelection();
    }

    void click(TToolIdentifier tool, TPoint at, B button = B::embLeft, uint8_t heldKey = 0) {
        FDriver->select(tool);
        // The key is held down before the move and the click and released after them, so it is
        // down for the whole gesture.
        if (heldKey != 0) FDriver->keyDown(heldKey);
        FDriver->move(wandCentre(at.x, at.y));
        FDriver->click(wandCentre(at.x, at.y), button);
        if (heldKey != 0) FDriver->keyUp(heldKey);
    }

    std::unique_ptr<TMenu> FMenu;
    std::unique_ptr<TToolTestDriver> FDriver;
};

// Both bases are built before SetUp runs, so TWandFixture's driver already exists when the
// settings are reset.
class MagicWandSelection : public ::testing::Test, public TWandFixture {
protected:
    void SetUp() override {
        magicWandSelection = TMagicWandSelectionSettings{};
        magicWandBrushPickup = TMagicWandBrushPickupSettings{};
        brushPickup = TBrushPickupSettings{};
    }
    void TearDown() override {
        magicWandSelection = TMagicWandSelectionSettings{};
        magicWandBrushPickup = TMagicWandBrushPickupSettings{};
        brushPickup = TBrushPickupSettings{};
    }
};

} // namespace

// Random pictures, a second layer of other colours on top, random clicks,
// tolerances and the isolated switch: the selection equals the independent
// flood fill of the active layer, and one undo switches it off again.
TEST_F(MagicWandSelection, selectsTheMatchingAreaOfTheActiveLayerAsAnIndependentFloodFillDoes) {
    TProjectLayerStack& stack = project().getLayerStack();
    TProjectLayer* bottom = stack.getActiveLayer();
    TProjectLayer* top = stack.insertLayer(bottom, TProjectLayer::TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    std::mt19937 random(6121);
    for (int32_t y = 0; y < kWandH; ++y)
        for (int32_t x = 0; x < kWandW; ++x)
            top->getFramePlanes()->getFrame(kWandColor, 1)->setPixel(x, y, uint8_t(7 + (x * y) % 5));
    stack.setActiveLayer(bottom, false);
    std::uniform_int_distribution<int32_t> xs(0, kWandW - 1), ys(0, kWandH - 1), coin(0, 1),
        tolerances(1, 90);
    for (int iteration = 0; iteration < 40; ++iteration) {
        // Every third iteration uses six colours and a tolerance of 1…90; the others use three
        // colours and tolerance zero.
        const bool withTolerance = iteration % 3 == 2;
        randomPalette(random);
        randomPicture(random, withTolerance ? 6 : 3);
        magicWandSelection.isolated = uint8_t(coin(random));
        magicWandSelection.tolerance = withTolerance ? tolerances(random) : 0;
        const TPoint at{xs(random), ys(random)};
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        const int32_t position = history().getPosition();
        click(TToolIdentifier::tlMagicWandSelection, at);
        ASSERT_TRUE(project().isPixelSelectionEnabled());
        EXPECT_EQ(selectionBits(), referenceWandArea(frame(), at, magicWandSelection.tolerance,
                                                     magicWandSelection.isolated != 0));
        EXPECT_EQ(history().getPosition(), position + 1);
        // No selection existed before the click, so undoing it must switch the selection off.
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_FALSE(project().isPixelSelectionEnabled());
    }
}

TEST_F(MagicWandSelection, subtractingWithoutASelectionSelectsEverythingButTheArea) {
    std::mt19937 random(77);
    randomPicture(random, 3);
    magicWandSelection.isolated = 1;
    const TPoint at{12, 9};
    const TWandBits area = referenceWandArea(frame(), at, 0, true);
    const uint8_t deselect = TSelectionToolsExtraBehavior::getDeselectExtraKey();
    const struct {
        const char* name;
        B button;
        uint8_t key;
    } cases[] = {{"right click", B::embRight, 0}, {"deselect key", B::embLeft, deselect}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the selection cleared and disabled, so subtracting begins from
        // nothing and leaves everything but the area.
        if (project().isPixelSelectionEnabled()) project().getPixelSelection().clear();
        project().enablePixelSelection(false);
        click(TToolIdentifier::tlMagicWandSelection, at, c.button, c.key);
        ASSERT_TRUE(project().isPixelSelectionEnabled());
        EXPECT_EQ(selectionBits(), wandComplement(area));
        // The complement is built inside a single operation, which must be closed when the click
        // ends.
        EXPECT_FALSE(history().isCombinedOperationOpen());
    }
}

TEST_F(MagicWandSelection, shiftAddsAPlainClickReplacesAndOneUndoBringsTheOldSelectionBack) {
    std::mt19937 random(4242);
    randomPicture(random, 3);
    magicWandSelection.isolated = 1;
    TWandBits old(size_t(kWandW) * kWandH, 0);
    // The old selection is the block x = 25…34, y = 2…7, away from the clicked area.
    for (int32_t y = 2; y < 8; ++y)
        for (int32_t x = 25; x < 35; ++x)
            old[size_t(y) * kWandW + size_t(x)] = 1;
    const TPoint at{6, 20};
    const TWandBits area = referenceWandArea(frame(), at, 0, true);
    struct TCase {
        const char* name;
        uint8_t key;
        TWandBits expected;
    };
    // With Shift the result is the old block plus the area; a plain click replaces the old block
    // with the area.
    const TCase cases[] = {{"Shift", vk::Shift, wandUnion(old, area)}, {"plain", 0, area}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        setSelection(old);
        const int32_t position = history().getPosition();
        click(TToolIdentifier::tlMagicWandSelection, at, B::embLeft, c.key);
        EXPECT_EQ(selectionBits(), c.expected);
        EXPECT_EQ(history().getPosition(), position + 1);
        EXPECT_FALSE(history().isCombinedOperationOpen());
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(selectionBits(), old);
        EXPECT_TRUE(project().isPixelSelectionEnabled());
    }

    // Cancelled between press and release: the old selection, no step left.
    setSelection(old);
    const int32_t position = history().getPosition();
    FDriver->select(TToolIdentifier::tlMagicWandSelection);
    FDriver->move(wandCentre(at.x, at.y));
    FDriver->press(wandCentre(at.x, at.y));
    // The area is already selected at the press, before any release.
    EXPECT_EQ(selectionBits(), area);
    FDriver->tap(keyOf("shortCutCancelOperation"));
    FDriver->release(wandCentre(at.x, at.y));
    EXPECT_EQ(selectionBits(), old);
    // No redo step is left that would clear the selection again.
    EXPECT_EQ(history().getPosition(), position);
    EXPECT_EQ(history().getCount(), position + 1);
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

// ---------------------------------------------------------------------------
// The pickup wand

namespace {

class MagicWandPickup : public MagicWandSelection {
protected:
    // Transparent colour 0 everywhere but a block of colours 3, 4 and 5 at
    // [10, 17] x [6, 12], with colour 3 in its left column.
    void blobPicture() {
        // Index 0 becomes the transparent colour, which limit type 2 stops at.
        layer().setTransparentColor(0);
        // A fixed seed gives the same mix of colours 4 and 5 inside the block every time.
        std::mt19937 random(99);
        std::uniform_int_distribution<int32_t> index(4, 5);
        for (int32_t y = 0; y < kWandH; ++y)
            for (int32_t x = 0; x < kWandW; ++x)
                frame().setPixel(x, y, 0);
        for (int32_t y = 6; y <= 12; ++y)
            for (int32_t x = 10; x <= 17; ++x)
                frame().setPixel(x, y, x == 10 ? 3 : uint8_t(index(random)));
        project().backupActiveFrameData();
    }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    // The brush shows the picture over the area where the bits are set.
    void expectBrushShows(const TRectangle& area, const TWandBits& bits) {
        // The brush size must equal the rectangle; pixels are then compared only where the mask is
        // set, since the others need not come from the picture.
        ASSERT_EQ(brush().getWidth(), area.width);
        ASSERT_EQ(brush().getHeight(), area.height);
        const TFrame* picked = brush().getFrame(kWandColor, 1);
        ASSERT_NE(picked, nullptr);
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x)
                if (bits[size_t(area.top + y) * kWandW + size_t(area.left + x)] != 0) {
                    EXPECT_EQ(picked->getPixel(x, y), frame().getPixel(area.left + x, area.top + y))
                        << x << "," << y;
                }
    }
};

} // namespace

TEST_F(MagicWandPickup, theLimitTypeBoundsTheAreaAndTheNewBrushHasItsHandleInTheCentre) {
    blobPicture();
    TWandBits block(size_t(kWandW) * kWandH, 0);
    for (int32_t y = 6; y <= 12; ++y)
        for (int32_t x = 10; x <= 17; ++x)
            block[size_t(y) * kWandW + size_t(x)] = 1;
    // The handle is set to custom first so that the switch to the centre handle can be seen.
    brush().handle.handleType = TBrushHandleType::bhtCustom;
    // Limit type 2 (the default): everything up to the transparent colour.
    click(TToolIdentifier::tlMagicWandBrushPickup, {10, 8});
    // The whole block, 8×7 at (10, 6), is picked.
    expectBrushShows(TRectangle::fromValues(10, 6, 8, 7), block);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
    // After a successful pickup the continuous paint tool is the one in use.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);

    // Limit type 0: only the clicked colour, the left column.
    magicWandBrushPickup.limitType = 0;
    // Colour 3 fills only the left column, so the pick is 1×7 at (10, 6).
    click(TToolIdentifier::tlMagicWandBrushPickup, {10, 8});
    const TWandBits column = referenceWandArea(frame(), {10, 8}, 0, true);
    EXPECT_EQ(wandBounds(column), TRectangle::fromValues(10, 6, 1, 7));
    expectBrushShows(TRectangle::fromValues(10, 6, 1, 7), column);

    // With a selection only selected pixels are picked.
    magicWandBrushPickup.limitType = 2;
    TWandBits selected(size_t(kWandW) * kWandH, 0);
    for (int32_t y = 0; y < kWandH; ++y)
        for (int32_t x = 0; x < 14; ++x)
            selected[size_t(y) * kWandW + size_t(x)] = 1;
    setSelection(selected);
    // The selection covers x < 14, which cuts the block to x = 10…13, a rectangle 4 wide.
    click(TToolIdentifier::tlMagicWandBrushPickup, {11, 8});
    expectBrushShows(TRectangle::fromValues(10, 6, 4, 7), block);
}

TEST_F(MagicWandPickup, aClickThatDetectsNothingKeepsTheOldBrushAndReturnsToDrawing) {
    blobPicture();
    // This first pickup gives an 8×7 brush, the reference the later checks compare against.
    click(TToolIdentifier::tlMagicWandBrushPickup, {12, 8});
    ASSERT_EQ(brush().getWidth(), 8);
    // The transparent colour itself is the stop colour: nothing matches.
    FDriver->select(TToolIdentifier::tlPaintDotted);
    // Pixel (2, 2) holds the transparent colour, so nothing is picked.
    click(TToolIdentifier::tlMagicWandBrushPickup, {2, 2});
    EXPECT_EQ(brush().getWidth(), 8);
    EXPECT_EQ(brush().getHeight(), 7);
    // The failed pickup returns to the tool that was in use before it, here the dotted paint tool.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintDotted);
}

namespace {

// The settings file's values as read at start.
class MagicWandStoredSettings : public qvtest::TPresetsFolderTest {};

} // namespace

TEST_F(MagicWandStoredSettings, aLimitTypeOrToleranceOutOfRangeInTheSettingsFileActsAsItsLimit) {
    writeSettingsString("Presets", "magicWandBrushPickup.limitType", "7");
    writeSettingsString("Presets", "magicWandBrushPickup.tolerance", "-3");
    writeSettingsString("Presets", "magicWandSelection.tolerance", "-3");
    // The store is created after the strings are written, so it reads the out-of-range values and
    // clamps them: 7 becomes 2 and −3 becomes 0.
    createSettingsStore();
    EXPECT_EQ(magicWandBrushPickup.limitType, 2);
    EXPECT_EQ(magicWandBrushPickup.tolerance, 0);
    EXPECT_EQ(magicWandSelection.tolerance, 0);
    // The fixture is built only after the settings store, so its tools start from the clamped
    // values.
    TWandFixture wand;
    // Limit type 2: the block up to the transparent colour; tolerance 0.
    wand.layer().setTransparentColor(0);
    for (int32_t y = 0; y < kWandH; ++y)
        for (int32_t x = 0; x < kWandW; ++x)
            wand.frame().setPixel(x, y, (x >= 5 && x < 9 && y >= 3 && y < 6) ? uint8_t(1 + (x % 2)) : 0);
    *wand.frame().getRgbTablePtr() = TRGBTable8{};
    (*wand.frame().getRgbTablePtr())[2] = TRGBTableEntry{1, 1, 1, 0};
    wand.project().backupActiveFrameData();
    // Limit type 2 picks the whole block up to the transparent colour, so the brush is 4×3.
    wand.click(TToolIdentifier::tlMagicWandBrushPickup, {5, 3});
    EXPECT_EQ(getCurrentBrush()->getWidth(), 4);
    EXPECT_EQ(getCurrentBrush()->getHeight(), 3);
    // Tolerance 0 keeps colours 1 and 2 apart although they differ by one step.
    wand.click(TToolIdentifier::tlMagicWandSelection, {5, 3});
    const TWandBits selected = wand.selectionBits();
    // Only the clicked column x = 5 holds colour 2 connected to the start. Columns 6 and 8 hold
    // colour 1, which tolerance 0 rejects, and they cut column 7 off.
    EXPECT_EQ(wandBounds(selected), TRectangle::fromValues(5, 3, 1, 3));
}

} // namespace magicwandtest

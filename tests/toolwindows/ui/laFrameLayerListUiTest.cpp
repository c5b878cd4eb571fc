// The layer list driven with mouse events: selection by modifier keys,
// dragging with its threshold, copies with Alt, refused drops, the eye's
// modifier modes against set algebra on the masks, solo mode, folding and
// the rows' recycling and info text.

#include "toolwindows/ui/laFrameLayerList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "mainwindow/prProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

using namespace qv;

namespace qvtest_frame_layer_list {

using TLayerType = TProjectLayer::TLayerType;
using qvtest::TBytes;
using qvtest::TUndoSnapshot;

// The fixture's two animation layers, then a group G holding a layer a and
// a group H with a layer b, and a still-image layer at the bottom:
// 0 L0, 1 L1, 2 G, 3 a(G), 4 H(G), 5 b(H), 6 still.
class TFrameLayerListUi : public qvtest::TUndoOperationTest {
protected:
    // Each group member is given its parent right after it is appended, and the structure is
    // checked before the list is built. The list is shown and exposed before it is initialized and
    // drawn.
    void SetUp() override {
        TUndoOperationTest::SetUp();
        TProjectLayerStack& stack = FProject->getLayerStack();
        g = stack.appendLayer(TLayerType::ltGroup);
        a = stack.appendLayer(TLayerType::ltMultiFrame);
        a->setParentId(g->getId());
        h = stack.appendLayer(TLayerType::ltGroup);
        h->setParentId(g->getId());
        b = stack.appendLayer(TLayerType::ltMultiFrame);
        b->setParentId(h->getId());
        still = stack.appendLayer(TLayerType::ltSingleFrame);
        int n = 0;
        for (const auto& layer : stack.getLayers())
            layer->setCaption("layer" + std::to_string(n++));
        // The tests below rely on this nesting; an invalid structure would make their position
        // checks meaningless.
        ASSERT_TRUE(stack.isGroupStructureValid());
        stack.setActiveLayer(stack.getLayer(0), true);
        setCurrentProject(FProject.get());
        list = std::make_unique<TFrameLayerList>();
        list->resize(320, 400);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        list->initialize(FProject.get());
        list->redrawList();
    }
    void TearDown() override {
        list.reset();
        setCurrentProject(nullptr);
        TUndoOperationTest::TearDown();
    }
    TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    // Returns the list row widget that shows the layer.
    TFrameLayerListEntry* row(const TProjectLayer* layer) { return list->findEntry(layer); }
    TProjectLayer* at(int32_t position) { return stack().getLayer(position); }
    // Height 14 is the middle of a 28-pixel row, since rows start 28 pixels apart.
    void click(const TProjectLayer* layer, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(row(layer), button, modifiers, QPoint(150, 14));
    }
    // Returns the stack positions of the selected layers, from top to bottom.
    std::vector<int32_t> selected() {
        std::vector<int32_t> result;
        for (int32_t i = 0; i < stack().getCount(); ++i)
            if (at(i)->isSelected()) result.push_back(i);
        return result;
    }
    // Drags the row's layer from its middle to height y of the target row.
    void drag(const TProjectLayer* from, const TProjectLayer* onto, int y,
              Qt::KeyboardModifiers modifiers = {}) {
        TFrameLayerListEntry* source = row(from);
        QTest::mousePress(source, Qt::LeftButton, modifiers, QPoint(150, 14));
        // The 8-pixel move goes past the drag threshold of more than seven pixels.
        QTest::mouseMove(source, QPoint(150, 14 + 8));
        // Events stay with the source row, so the target point, given in the target row's
        // coordinates, is mapped into the source row's coordinates. For example, y 10 is an upper
        // half and y 20 a lower half.
        const QPoint target = source->mapFromGlobal(row(onto)->mapToGlobal(QPoint(150, y)));
        QTest::mouseMove(source, target);
        QTest::mouseRelease(source, Qt::LeftButton, modifiers, target);
    }
    std::vector<TProjectLayer*> order() {
        std::vector<TProjectLayer*> result;
        for (const auto& layer : stack().getLayers())
            result.push_back(layer.get());
        return result;
    }
    // Returns the selection as kWidth by kHeight values in row order, all zero when the selection
    // is inactive or has no map.
    TBytes mask() {
        TBytes bytes(size_t(kWidth) * size_t(kHeight), 0);
        const TPixelSelection& selection = FProject->getPixelSelection();
        if (!selection.getActive() || selection.getMap() == nullptr) return bytes;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                bytes[size_t(y * kWidth + x)] = selection.getMap()->getValue(x, y);
        return bytes;
    }
    // Writes the mask pixel by pixel and then backs up the selection. The tests take their undo
    // snapshot only after this.
    void setMask(const TBytes& bytes) {
        ASSERT_TRUE(FProject->enablePixelSelection(true));
        TBooleanMap& map = *FProject->getPixelSelection().getMap();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                map.fill(TRectangle::fromValues(x, y, 1, 1), bytes[size_t(y * kWidth + x)] != 0);
        FProject->backupPixelSelection();
    }

    std::unique_ptr<TFrameLayerList> list;
    TProjectLayer* g = nullptr;
    TProjectLayer* a = nullptr;
    TProjectLayer* h = nullptr;
    TProjectLayer* b = nullptr;
    TProjectLayer* still = nullptr;
};

// The positions are 0 L0, 1 L1, 2 G, 3 a, 4 H, 5 b, 6 still.
TEST_F(TFrameLayerListUi, selectionByClicksAndModifiers) {
    // Ctrl toggles without changing the active layer.
    click(at(0));
    EXPECT_EQ(stack().getActiveLayer(), at(0));
    click(at(1), Qt::ControlModifier);
    click(a, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(stack().getActiveLayer(), at(0));
    click(at(1), Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 3}));
    // Right click on a selected layer keeps the selection; on another one
    // selects it alone.
    click(a, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 3}));
    click(h, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(selected(), (std::vector<int32_t>{4}));
    // A plain click on a selected layer of a multi-selection: it alone, active.
    click(at(0), Qt::ControlModifier);
    click(a, Qt::ControlModifier);
    ASSERT_EQ(selected(), (std::vector<int32_t>{0, 3, 4}));
    click(a);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3}));
    EXPECT_EQ(stack().getActiveLayer(), a);
    // Shift: the range from the focused layer.
    click(b, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(stack().getActiveLayer(), a);
    // The active row is drawn bold.
    EXPECT_TRUE(row(a)->labelTitle->font().bold());
    EXPECT_FALSE(row(b)->labelTitle->font().bold());
}

// The press is at height 10. Moves to 17 and to 3 are each exactly 7 pixels away and do not start
// a drag; 18 is 8 pixels away and does.
TEST_F(TFrameLayerListUi, aDragStartsAfterMoreThanSevenPixels) {
    click(at(0));
    TFrameLayerListEntry* source = row(at(1));
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTest::mouseMove(source, QPoint(150, 17));
    EXPECT_FALSE(list->isDragging());
    QTest::mouseMove(source, QPoint(150, 3));
    EXPECT_FALSE(list->isDragging());
    QTest::mouseMove(source, QPoint(150, 18));
    EXPECT_TRUE(list->isDragging());
    // The unselected dragged layer became the selection first.
    EXPECT_EQ(selected(), (std::vector<int32_t>{1}));
    // Escape cancels the drag, and the release after it ends the gesture with the drop indicator
    // hidden.
    QTest::keyClick(source, Qt::Key_Escape);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 18));
    EXPECT_FALSE(list->isDragging());
    EXPECT_FALSE(list->panelDropIndicator->isVisible());
}

TEST_F(TFrameLayerListUi, dropsFollowTheTableAndUndoAsOneStep) {
    // L1 is selected and active, so it is the layer dragged.
    click(at(1));
    const qvtest::TStackState before = qvtest::stackState(stack());
    const int32_t position = history()->getPosition();
    // The second layer onto the lower half of group H: H's first child.
    drag(at(1), h, 20);
    // The moved layer is found through the active layer's id.
    TProjectLayer* moved = stack().getLayerById(stack().getActiveLayer()->getId());
    EXPECT_EQ(moved->getParentId(), h->getId());
    // After the move the order is L0, G, a, H, L1, b, still, so L1 sits right after H at position
    // 4.
    EXPECT_EQ(stack().getLayerPosition(moved), stack().getLayerPosition(h) + 1);
    EXPECT_EQ(history()->getPosition(), position + 1);
    EXPECT_TRUE(stack().isGroupStructureValid());
    // The list row at the new position must already show the moved layer.
    EXPECT_EQ(list->entries()[size_t(stack().getLayerPosition(moved))]->getLayer(), moved);
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(qvtest::differences(qvtest::stackState(stack()), before), "");
}

TEST_F(TFrameLayerListUi, aGroupDroppedIntoItselfIsRefusedWithNothingRecorded) {
    click(g);
    const std::vector<TProjectLayer*> was = order();
    const int32_t count = history()->getCount();
    // All three targets are inside g itself, and each drop is refused.
    drag(g, b, 20); // its last member's lower half
    drag(g, g, 20); // its own lower half
    drag(g, a, 10); // a member's upper half
    EXPECT_EQ(order(), was);
    EXPECT_EQ(history()->getCount(), count);
    EXPECT_TRUE(stack().isGroupStructureValid());
    // The grouping level must still equal the number of ancestors for every layer.
    for (const auto& layer : stack().getLayers())
        EXPECT_EQ(layer->getGroupingLevel(), int(layer->getAncestors().size()));
}

TEST_F(TFrameLayerListUi, altDragMovesCopiesAndOneUndoRemovesCopiesAndMove) {
    click(at(0));
    const qvtest::TStackState before = qvtest::stackState(stack());
    const TBytes firstPixels = framePixels(*frame(at(0), kColour, 1));
    const int32_t count = stack().getCount();
    // y 25 is near the bottom of a 28-pixel row, so the copy lands below the still image at the
    // very end of the stack.
    drag(at(0), still, 25, Qt::AltModifier); // the lowest pixels of the last row: the bottom
    ASSERT_EQ(stack().getCount(), count + 1);
    EXPECT_EQ(at(0)->getCaption(), "layer0") << "the original stays";
    // The copy takes the last position, count, with the original still at the top.
    TProjectLayer* copy = at(count);
    EXPECT_NE(copy->getId(), at(0)->getId());
    EXPECT_FALSE(copy->hasParent());
    // The copy carries the same pixels as the original's first colour frame.
    EXPECT_EQ(framePixels(*frame(copy, kColour, 1)), firstPixels);
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(stack().getCount(), count);
    EXPECT_EQ(qvtest::differences(qvtest::stackState(stack()), before), "");
}

// Ctrl on an eye: replace, add (Shift), subtract (Alt), intersect (Shift+Alt)
// with the layer's opaque pixels, checked as set algebra against the mask a
// plain replace gives; the visibility never changes and undo brings back the
// selection and the stencil.
TEST_F(TFrameLayerListUi, ctrlOnTheEyeCombinesTheOpaquePixelsIntoTheSelection) {
    TProjectLayer* layer = at(1);
    click(at(0));
    // A plain Ctrl click gives L1's opaque pixels as a new selection. This is the reference mask;
    // it is undone at once.
    QTest::mouseClick(row(layer)->btnToggleVisibility, Qt::LeftButton, Qt::ControlModifier);
    const TBytes opaque = mask();
    ASSERT_TRUE(FProject->getPixelSelection().getActive());
    ASSERT_TRUE(history()->undo(nullptr));
    // A fixed seed makes the random start masks the same on every run.
    std::mt19937 random(67);
    struct TMode {
        Qt::KeyboardModifiers modifiers;
        int kind; // 0 replace, 1 add, 2 subtract, 3 intersect
    };
    const TMode modes[] = {{Qt::ControlModifier, 0},
                           {Qt::ControlModifier | Qt::ShiftModifier, 1},
                           {Qt::ControlModifier | Qt::AltModifier, 2},
                           {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 3}};
    for (const TMode& mode : modes) {
        TBytes start(opaque.size());
        for (auto& value : start)
            value = uint8_t(random() % 2);
        setMask(start);
        // Stencil 7 is set before the snapshot, so the test can see the click clear it and the
        // undo restore it.
        FProject->getStencil().setStencil(uint8_t(7));
        const TUndoSnapshot before = snapshot();
        const bool visible = layer->isVisible();
        QTest::mouseClick(row(layer)->btnToggleVisibility, Qt::LeftButton, mode.modifiers);
        EXPECT_EQ(layer->isVisible(), visible);
        EXPECT_EQ(row(layer)->btnToggleVisibility->isChecked(), visible);
        TBytes expected(opaque.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = mode.kind == 0   ? opaque[i]
                          : mode.kind == 1 ? (start[i] | opaque[i])
                          : mode.kind == 2 ? (start[i] & !opaque[i])
                                           : (start[i] & opaque[i]);
        EXPECT_EQ(mask(), expected) << "mode " << mode.kind;
        EXPECT_FALSE(FProject->getStencil().getStencil(uint8_t(7))) << "the stencil is cleared";
        ASSERT_TRUE(history()->undo(nullptr));
        // Undo must restore both the selection and the stencil to the snapshot taken before the
        // click.
        EXPECT_EQ(qvtest::differences(snapshot(), before), "") << "mode " << mode.kind;
    }
}

// On a group's eye: the opaque pixels of its visible members with frames,
// at any depth, the same as adding each member's own.
TEST_F(TFrameLayerListUi, ctrlOnAGroupsEyeSelectsItsVisibleMembersAndUndoBringsBackSelectionAndStencil) {
    click(at(0));
    // The Ctrl clicks start from an empty selection that has been backed up.
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    FProject->getPixelSelection().getMap()->clear();
    FProject->backupPixelSelection();
    // Each layer's own mask is taken with a Ctrl click and undone straight away, so the masks do
    // not add up.
    const auto maskOf = [this](const TProjectLayer* layer) {
        QTest::mouseClick(row(layer)->btnToggleVisibility, Qt::LeftButton, Qt::ControlModifier);
        const TBytes result = mask();
        EXPECT_TRUE(history()->undo(nullptr));
        return result;
    };
    for (TProjectLayer* member : {a, b})
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Index 0 is transparent. At x 0, y 0, a gets index 0 (transparent) and b gets 5
                // mod 4 = 1 (opaque), so the two masks differ.
                const uint8_t index = uint8_t((x * 7 + y * 3 + (member == a ? 0 : 5)) % 4);
                frame(member, kColour, 1)->setPixel(x, y, index);
                // The members carry alpha planes: their alpha decides what is opaque.
                if (TFrame* alpha = frame(member, kAlpha, 1)) alpha->setPixel(x, y, index == 0 ? 0 : 255);
            }
    a->setTransparentColor(0);
    b->setTransparentColor(0);
    // The active frame data is backed up after the direct pixel writes.
    FProject->backupActiveFrameData();
    const TBytes maskA = maskOf(a);
    const TBytes maskB = maskOf(b);
    // The masks must differ, or the union check below could not tell the two members apart.
    ASSERT_NE(maskA, maskB);
    FProject->getStencil().setStencil(uint8_t(3));
    const TUndoSnapshot before = snapshot();
    // b sits two levels down, inside H, and its pixels still count toward g's mask.
    QTest::mouseClick(row(g)->btnToggleVisibility, Qt::LeftButton, Qt::ControlModifier);
    TBytes both(maskA.size());
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = maskA[i] | maskB[i];
    EXPECT_EQ(mask(), both);
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    // A hidden member does not count.
    b->setIsVisible(false);
    QTest::mouseClick(row(g)->btnToggleVisibility, Qt::LeftButton, Qt::ControlModifier);
    // With b hidden, only a's pixels are selected.
    EXPECT_EQ(mask(), maskA);
}

TEST_F(TFrameLayerListUi, altOnTheEyeShowsTheLayerAloneThenRestores) {
    // L1 starts hidden so the test can see that the restore brings back a mixed state and does not
    // show everything.
    at(1)->setIsVisible(false);
    list->updateEntryVisualizations();
    std::vector<bool> visibility;
    for (const auto& layer : stack().getLayers())
        visibility.push_back(layer->isVisible());
    QTest::mouseClick(row(a)->btnToggleVisibility, Qt::LeftButton, Qt::AltModifier);
    for (const auto& layer : stack().getLayers()) {
        // Only a and its group g stay visible, since a member is shown only through its ancestors.
        const bool related = layer.get() == a || layer.get() == g;
        EXPECT_EQ(layer->isEffectivelyVisible(), related) << layer->getCaption();
    }
    QTest::mouseClick(row(a)->btnToggleVisibility, Qt::LeftButton, Qt::AltModifier);
    std::vector<bool> after;
    for (const auto& layer : stack().getLayers())
        after.push_back(layer->isVisible());
    // A second Alt click returns every layer to its earlier visibility, L1 still hidden.
    EXPECT_EQ(after, visibility);
    // A plain click toggles it; Ctrl+right click removes the selection.
    QTest::mouseClick(row(a)->btnToggleVisibility, Qt::LeftButton);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(row(a)->btnToggleVisibility->isChecked());
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    // The Ctrl right click only drops the selection; a stays hidden.
    QTest::mouseClick(row(a)->btnToggleVisibility, Qt::RightButton, Qt::ControlModifier);
    EXPECT_FALSE(FProject->getPixelSelection().getActive());
    EXPECT_FALSE(a->isVisible());
}

TEST_F(TFrameLayerListUi, foldingHidesEveryRowInsideWithoutGaps) {
    const auto shownTops = [this] {
        std::vector<int> tops;
        for (TFrameLayerListEntry* entry : list->entries())
            if (entry->isVisible()) tops.push_back(entry->y());
        return tops;
    };
    const auto shown = [this](const TProjectLayer* layer) { return row(layer)->isVisible(); };
    // Seven rows 28 pixels apart, one per layer.
    EXPECT_EQ(shownTops(), (std::vector<int>{0, 28, 56, 84, 112, 140, 168}));
    QTest::mouseClick(row(h)->btnGroup, Qt::LeftButton);
    EXPECT_FALSE(shown(b));
    // With H folded, the rows below it close up, so six rows remain with no gap.
    EXPECT_EQ(shownTops(), (std::vector<int>{0, 28, 56, 84, 112, 140}));
    QTest::mouseClick(row(g)->btnGroup, Qt::LeftButton);
    EXPECT_FALSE(shown(a));
    EXPECT_FALSE(shown(h));
    EXPECT_FALSE(shown(b));
    // Folding G hides a, H and b. The still image moves up to sit under L0, L1 and G.
    EXPECT_EQ(row(still)->y(), 3 * 28);
    QTest::mouseClick(row(g)->btnGroup, Qt::LeftButton);
    // G is unfolded first while H is still folded, then H. After both, every row is back at its
    // stack position times 28.
    QTest::mouseClick(row(h)->btnGroup, Qt::LeftButton);
    EXPECT_EQ(shownTops(), (std::vector<int>{0, 28, 56, 84, 112, 140, 168}));
    for (int32_t i = 0; i < stack().getCount(); ++i)
        EXPECT_EQ(row(at(i))->y(), i * 28);
}

TEST_F(TFrameLayerListUi, rowsAreRecycledAndShowTheirLayers) {
    // The count of rows made so far is taken before a layer is added.
    const int32_t created = list->createdEntryCount();
    TLayerUtils::addLayer(*FProject, TLayerType::ltMultiFrame);
    list->redrawList();
    EXPECT_EQ(list->createdEntryCount(), created + 1);
    stack().selectNone();
    stack().setActiveLayer(at(0), true);
    TLayerUtils::deleteSelectedLayers(*FProject);
    list->redrawList();
    // The row of the deleted layer is kept in the cache instead of being destroyed.
    EXPECT_EQ(list->cachedEntryCount(), 1);
    TLayerUtils::addLayer(*FProject, TLayerType::ltMultiFrame);
    list->redrawList();
    // The next new layer reuses the cached row, so no new row is made.
    EXPECT_EQ(list->createdEntryCount(), created + 1) << "the cached row served";
    ASSERT_EQ(int32_t(list->entries().size()), stack().getCount());
    for (int32_t i = 0; i < stack().getCount(); ++i) {
        EXPECT_EQ(list->entries()[size_t(i)]->getLayer(), at(i));
        EXPECT_EQ(list->entries()[size_t(i)]->labelTitle->text().toStdString(), at(i)->getCaption());
    }
    // Indents: 25 pixels and 22 more per level; a group's title one level in.
    EXPECT_EQ(row(at(1))->labelTitle->x(), 25);
    EXPECT_EQ(row(g)->labelTitle->x(), 25 + 22);
    EXPECT_EQ(row(g)->btnGroup->x(), 25);
    EXPECT_EQ(row(b)->labelTitle->x(), 25 + 2 * 22);
    EXPECT_EQ(row(h)->btnGroup->x(), 25 + 22);
    // Only layers with frames carry the palette, light-table and effect buttons.
    EXPECT_FALSE(row(g)->btnGlobalPalette->isVisibleTo(row(g)));
    EXPECT_TRUE(row(a)->btnGlobalPalette->isVisibleTo(row(a)));
    // A hidden group shows its members' inactive eyes.
    g->setIsVisible(false);
    list->updateEntryVisualizations();
    // Under a hidden group, the inactive eye takes the normal eye's place.
    EXPECT_TRUE(row(b)->btnToggleVisibilityInactive->isVisibleTo(row(b)));
    EXPECT_FALSE(row(b)->btnToggleVisibility->isVisibleTo(row(b)));
}

// Answers every colour reduction with Cancel and keeps the request.
class TCancellingReduction : public IProcessingDialogs {
public:
    bool askFrameRange(TFrameRangeRequest&) override { return false; }
    bool askReduceColors(TReduceColorsRequest& request) override {
        requests.push_back(request);
        return false;
    }
    bool askSpriteSheetRows(int32_t, int32_t&) override { return false; }
    void switchToProject(TProject&) override {}
    std::vector<TReduceColorsRequest> requests;
};

TEST_F(TFrameLayerListUi, paletteButtonOffersTheReductionAndStaysUpWhenItIsCancelled) {
    TProjectLayer* layer = at(1);
    // A random palette on frame 2 makes L1's frames stop sharing one table.
    frame(layer, kColour, 2)->setPalette(randomTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    layer->setIndexedColorTablesEqual(false);
    // The stack's mark follows its scan after the click; it starts as the scan says.
    stack().setLayerColorPalettesEqual(stack().scanIfLayerColorPalettesEqual());
    stack().setActiveLayer(layer, true);
    list->updateEntryVisualizations();
    ASSERT_FALSE(row(layer)->btnGlobalPalette->isChecked());
    TCancellingReduction dialogs;
    // The cancelling dialogs are installed only around the click and put back before any assertion
    // can end the test.
    IProcessingDialogs* saved = setProcessingDialogs(&dialogs);
    const TUndoSnapshot before = snapshot();
    QTest::mouseClick(row(layer)->btnGlobalPalette, Qt::LeftButton);
    setProcessingDialogs(saved);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The offer covers the current layer only, and its layer choice is locked.
    EXPECT_EQ(dialogs.requests[0].layerSelection, TFrameLayerSelection::flsCurrent);
    EXPECT_FALSE(dialogs.requests[0].allowLayerSelectionChange);
    EXPECT_FALSE(row(layer)->btnGlobalPalette->isChecked());
    EXPECT_FALSE(layer->isIndexedColorTablesEqual());
    // Cancelling leaves the button up, the layer's flag off and the project unchanged.
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    // Marked as sharing one palette, a click clears the mark for good.
    layer->setIndexedColorTablesEqual(true);
    list->updateEntryVisualizations();
    // With the mark set, a click clears it on the layer and on the stack, and no reduction is
    // offered.
    QTest::mouseClick(row(layer)->btnGlobalPalette, Qt::LeftButton);
    EXPECT_FALSE(layer->isIndexedColorTablesEqual());
    EXPECT_FALSE(stack().isLayerColorPalettesEqual());
}

TEST(TFrameLayerListEntryInfo, additionalInfoText) {
    // The project's first layer starts at the default opacity and mode, so its info text is empty.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* layer = stack.getLayer(0);
    EXPECT_EQ(TFrameLayerListEntry::getAdditionalInfoText(*layer), "");
    layer->setOpacity(50);
    layer->setBlendModeId("multiply");
    // The opacity percent comes first, then the mode name.
    EXPECT_EQ(TFrameLayerListEntry::getAdditionalInfoText(*layer), "50% Multiply");
    TProjectLayer* image = stack.appendLayer(TLayerType::ltSingleFrame);
    // Still image alone has nothing before it. Once a mode or opacity shows, " - " separates them
    // from Still image, as in "7% Screen - Still image".
    EXPECT_EQ(TFrameLayerListEntry::getAdditionalInfoText(*image), "Still image");
    image->setBlendModeId("screen");
    EXPECT_EQ(TFrameLayerListEntry::getAdditionalInfoText(*image), "Screen - Still image");
    image->setOpacity(7);
    EXPECT_EQ(TFrameLayerListEntry::getAdditionalInfoText(*image), "7% Screen - Still image");
}

} // namespace qvtest_frame_layer_list

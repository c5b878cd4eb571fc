// The shared gradient list driven with QTest mouse events: selection, the
// drag threshold, drops, the drag scroll rate, the two toggles and the reuse
// of rows; in the gradient manager a reorder is one undo step of the project.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../qvPaletteProjectTest.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apFrameGradientList.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace gradientListUiTest {

using namespace qv;

std::vector<TGradient*> collectionOrder(const TGradientCollection& gradients) {
    std::vector<TGradient*> order;
    for (const auto& gradient : gradients.getGradients())
        order.push_back(gradient.get());
    return order;
}

std::vector<TGradient*> rowOrder(const TFrameGradientList& list) {
    std::vector<TGradient*> order;
    for (const TFrameGradientListEntry* entry : list.getEntries())
        if (entry->getGradient() && !entry->isHidden()) order.push_back(entry->getGradient());
    return order;
}

// A point of one widget in the coordinates of another: the mouse events of a
// drag go to the row it started on, wherever the mouse is.
QPoint seenFrom(QWidget* row, QWidget* over, QPoint at) {
    return row->mapFromGlobal(over->mapToGlobal(at));
}

class TGradientList : public qvtest::TPaletteProjectTest {
protected:
    void SetUp() override {
        TPaletteProjectTest::SetUp();
        registerMessagePopupHandler();
        FHost = std::make_unique<QWidget>();
        FHost->resize(380, 300);
        FList = TFrameGradientList::getInstance();
        FList->setParent(FHost.get());
        FList->setGeometry(FHost->rect());
        FHost->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FHost.get()));
    }
    void TearDown() override {
        TFrameGradientList::releaseInstance();
        FHost.reset();
        unregisterMessagePopupHandler();
        TPaletteProjectTest::TearDown();
    }
    // Range gradients of four entries each, titled G0, G1, ...
    static void fill(TGradientCollection& gradients, int count) {
        for (int i = 0; i < count; ++i) {
            TGradient* gradient = gradients.addGradient();
            gradient->setRange(4 * i, 4 * i + 3);
            gradient->title = "G" + std::to_string(i);
        }
    }
    void show(TGradientCollection& gradients) {
        FList->initialize(&gradients);
        FList->redrawList();
    }
    TFrameGradientListEntry* row(int index) const { return FList->getEntries()[size_t(index)]; }

    std::unique_ptr<QWidget> FHost;
    TFrameGradientList* FList = nullptr;
};

// Each of the two callbacks appends to events in the order it fires, so the order of the last
// entries shows what the double click did.
TEST_F(TGradientList, clickSelectsAndDoubleClickSelectsFirst) {
    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    fill(gradients, 4);
    show(gradients);
    std::vector<std::string> events;
    FList->onGradientSelectCallback = [&](TGradient* g) { events.push_back("select " + g->title); };
    FList->onGradientDoubleClickCallback = [&](TGradient* g) { events.push_back("open " + g->title); };
    // A single click at y 30 inside row 2 selects that row's gradient and marks the row as
    // selected.
    QTest::mouseClick(row(2), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(FList->getSelectedGradient(), gradients.getGradient(2));
    EXPECT_TRUE(row(2)->getSelected());
    // The double click on row 1 moves the selection there, and row 2 loses its selected state.
    QTest::mouseDClick(row(1), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(FList->getSelectedGradient(), gradients.getGradient(1));
    EXPECT_FALSE(row(2)->getSelected());
    // The single click gives one select and the double click at least a select and an open, hence
    // three or more. Only the last two entries are checked because the double click's press may
    // also report a select.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "select G1");
    EXPECT_EQ(events.back(), "open G1");
    // A wheel notch moves the list by 60 pixels.
    TGradientCollection many(TFrameContainerType::fctIndexedColor);
    fill(many, 20);
    show(many);
    QWidget* viewport = FList->ScrollBoxGradients->viewport();
    // An angle delta of -120 is one wheel notch towards the user, which scrolls the list down.
    QWheelEvent down(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(FList->getScrollPosition(), 60);
}

// The collection order is taken before any drag, so every step can be compared with it.
TEST_F(TGradientList, dragStartsAfterMoreThanSevenPixelsAndDropsMoveTheGradient) {
    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    fill(gradients, 5);
    show(gradients);
    const std::vector<TGradient*> before = collectionOrder(gradients);
    // Seven pixels either way: no drag.
    QTest::mousePress(row(0), Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseMove(row(0), QPoint(100, 27));
    EXPECT_FALSE(row(0)->isDragging());
    QTest::mouseMove(row(0), QPoint(100, 13));
    EXPECT_FALSE(row(0)->isDragging());
    QTest::mouseRelease(row(0), Qt::LeftButton, {}, QPoint(100, 13));
    EXPECT_EQ(collectionOrder(gradients), before);
    // Eight pixels start a drag; dropped on itself nothing changes.
    QTest::mousePress(row(1), Qt::LeftButton, {}, QPoint(100, 20));
    // Moving to y 28 is eight pixels below the press at y 20, which is one past the threshold.
    QTest::mouseMove(row(1), QPoint(100, 28));
    EXPECT_TRUE(row(1)->isDragging());
    // The release is still inside row 1, so the gradient is dropped on its own row.
    QTest::mouseRelease(row(1), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(collectionOrder(gradients), before);
    // Dropped on another row: the gradient takes that row's place.
    TFrameGradientListEntry* source = row(0);
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(100, 20));
    // A move ten pixels up also starts a drag, so the threshold holds in both directions.
    QTest::mouseMove(source, QPoint(100, 10));
    ASSERT_TRUE(source->isDragging());
    TFrameGradientListEntry* target = row(3);
    QTest::mouseMove(source, seenFrom(source, target, QPoint(100, 30)));
    QTest::mouseRelease(source, Qt::LeftButton, {}, seenFrom(source, target, QPoint(100, 30)));
    // G0 leaves index 0 and takes the index of the target row (3), and the others move up:
    // {1,2,3,0,4}.
    const std::vector<TGradient*> expected = {before[1], before[2], before[3], before[0], before[4]};
    EXPECT_EQ(collectionOrder(gradients), expected);
    EXPECT_EQ(rowOrder(*FList), expected);
    // After the reorder the rows are laid out again with no gaps, with row i at i * kDesignHeight.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row(i)->y(), i * TFrameGradientListEntry::kDesignHeight) << i;
}

TEST_F(TGradientList, draggingOverTheEdgeScrollsAtMostOneStepPerInterval) {
    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    // Thirty gradients are far more than the viewport shows, so the list has room to scroll down.
    fill(gradients, 30);
    show(gradients);
    TFrameGradientListEntry* source = row(1);
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(100, 20));
    // The move is twenty pixels below the press, well past the drag threshold.
    QTest::mouseMove(source, QPoint(100, 40));
    ASSERT_TRUE(source->isDragging());
    QWidget* viewport = FList->ScrollBoxGradients->viewport();
    QElapsedTimer clock;
    clock.start();
    int moves = 0;
    // For about 450 ms the mouse is held 10 pixels above the viewport's bottom edge, with a move
    // roughly every 5 ms. This gives far more move events than scroll intervals.
    while (clock.elapsed() < 450) {
        QTest::mouseMove(source, seenFrom(source, viewport, QPoint(100, viewport->height() - 10)));
        ++moves;
        QTest::qWait(5);
    }
    const qint64 elapsed = clock.elapsed();
    const int scrolled = FList->getScrollPosition();
    // Over 20 moves shows that the time limit, not a lack of events, is what bounds the scrolling.
    EXPECT_GT(moves, 20);
    EXPECT_GT(scrolled, 0);
    // Scrolling happens only in whole steps of kScrollStep.
    EXPECT_EQ(scrolled % TFrameGradientList::kScrollStep, 0);
    // At most one step fits in each interval, plus one for the start. For example, an interval of
    // 100 ms over 450 ms allows at most 450 / 100 + 1 = 5 steps.
    EXPECT_LE(scrolled,
              TFrameGradientList::kScrollStep * (elapsed / TFrameGradientList::kDragScrollInterval + 1));
    // And back towards the top over the upper edge row.
    const int lowest = scrolled;
    // The clock is restarted so that the second loop's 250 ms is counted from here.
    clock.restart();
    while (clock.elapsed() < 250) {
        // A point 10 pixels below the viewport's top edge drags towards the top, so the scroll
        // position must fall.
        QTest::mouseMove(source, seenFrom(source, viewport, QPoint(100, 10)));
        QTest::qWait(5);
    }
    EXPECT_LT(FList->getScrollPosition(), lowest);
    // The release ends the drag that is still running, so the row does not stay in the dragging
    // state.
    QTest::mouseRelease(source, Qt::LeftButton, {}, seenFrom(source, viewport, QPoint(100, 10)));
}

TEST_F(TGradientList, togglesFollowThePlaneAndCyclingNeedsARangeGradient) {
    // On the alpha plane both toggles of a row are disabled, whatever kind of gradient the row
    // shows.
    TGradientCollection alpha(TFrameContainerType::fctAlpha);
    fill(alpha, 2);
    show(alpha);
    EXPECT_FALSE(row(0)->btnGradientColorCyclingEnabled->isEnabled());
    EXPECT_FALSE(row(0)->btnGradientEnabledForMultiShade->isEnabled());

    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    fill(gradients, 2);
    // The second one has an automatic slot: no range gradient.
    TGradient* keys = gradients.getGradient(1);
    keys->clear();
    for (int value : {10, -1, 30}) {
        TGradientSlot* slot = keys->addSlot();
        slot->isKeyIndex = value >= 0;
        slot->paletteIndex = value;
    }
    keys->moveSlot(keys->getSlot(0), 0);
    // This checks the precondition of the test: a gradient with an automatic slot is not a range
    // gradient.
    ASSERT_FALSE(keys->isRangeGradient());
    show(gradients);
    EXPECT_TRUE(row(0)->btnGradientColorCyclingEnabled->isEnabled());
    QString refusal;
    // The handler is set up before the click because the refusal comes as a modal message box. The
    // handler keeps the box's text and accepts the box, so the click can return.
    qvtest::answerWhenShown(
        FHost.get(), [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            refusal = box->text();
            box->accept();
        });
    // The refused toggle leaves the button unchecked and cycleEnabled false.
    QTest::mouseClick(row(1)->btnGradientColorCyclingEnabled, Qt::LeftButton);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_FALSE(row(1)->btnGradientColorCyclingEnabled->isChecked());
    EXPECT_FALSE(keys->cycleEnabled);
    // A range gradient takes it; multi-shade needs no range.
    QTest::mouseClick(row(0)->btnGradientColorCyclingEnabled, Qt::LeftButton);
    EXPECT_TRUE(gradients.getGradient(0)->cycleEnabled);
    // Multi-shade is switched on and off again on the gradient that is not a range gradient, to
    // show it has no such requirement.
    QTest::mouseClick(row(1)->btnGradientEnabledForMultiShade, Qt::LeftButton);
    EXPECT_TRUE(keys->multiShadeEnabled);
    QTest::mouseClick(row(1)->btnGradientEnabledForMultiShade, Qt::LeftButton);
    EXPECT_FALSE(keys->multiShadeEnabled);
}

TEST_F(TGradientList, surplusRowsAreHiddenAndReused) {
    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    fill(gradients, 6);
    show(gradients);
    // The row pointers are copied so that later checks can compare widget identity after the
    // redraws.
    const std::vector<TFrameGradientListEntry*> rows = FList->getEntries();
    ASSERT_EQ(rows.size(), 6u);
    // Index 4 is removed before index 1. Removing 1 first would shift G5 to index 4.
    gradients.removeGradient(gradients.getGradient(4));
    gradients.removeGradient(gradients.getGradient(1));
    FList->redrawList();
    // Rows are never deleted. Four stay in use and the two surplus rows are hidden, taken off
    // their parent and cleared of their gradient.
    ASSERT_EQ(FList->getEntries().size(), 6u);
    EXPECT_EQ(rowOrder(*FList), collectionOrder(gradients));
    for (int i = 4; i < 6; ++i) {
        EXPECT_TRUE(row(i)->isHidden()) << i;
        EXPECT_EQ(row(i)->parentWidget(), nullptr) << i;
        EXPECT_EQ(row(i)->getGradient(), nullptr) << i;
    }
    // Rows that showed a gradient still show it.
    EXPECT_EQ(row(0), rows[0]);
    // fill starts again at i = 0, so the two new gradients are again titled G0 and G1, with ranges
    // 0..3 and 4..7. The six gradients again fill all six rows, and each of them must be one of
    // the original widgets.
    fill(gradients, 2);
    FList->redrawList();
    EXPECT_EQ(FList->getEntries().size(), 6u);
    EXPECT_EQ(rowOrder(*FList), collectionOrder(gradients));
    for (TFrameGradientListEntry* entry : FList->getEntries())
        EXPECT_NE(std::find(rows.begin(), rows.end(), entry), rows.end());
    // Released, every row is hidden and forgets its gradient.
    FList->release();
    for (TFrameGradientListEntry* entry : FList->getEntries()) {
        EXPECT_TRUE(entry->isHidden());
        EXPECT_EQ(entry->getGradient(), nullptr);
    }
}

TEST_F(TGradientList, reorderInTheManagerIsOneUndoStepThatMarksTheProject) {
    // The fixture's list is released so that the dialog sets up the shared list for the project's
    // gradients. The getInstance call below returns that list.
    TFrameGradientList::releaseInstance();
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    fill(gradients, 4);
    // The unsaved flag is cleared so that the check after the drop shows the reorder set it.
    FProject->setUnsavedChanges(false);
    const std::vector<TGradient*> before = collectionOrder(gradients);
    const int32_t steps = FProject->getOperationHistory().getCount();
    TDlgGradients dialog(nullptr, *FProject);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TFrameGradientList* list = TFrameGradientList::getInstance();
    ASSERT_EQ(rowOrder(*list), before);
    TFrameGradientListEntry* source = list->getEntries()[0];
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(100, 20));
    // A ten-pixel move is past the threshold and starts the drag.
    QTest::mouseMove(source, QPoint(100, 30));
    TFrameGradientListEntry* target = list->getEntries()[2];
    QTest::mouseMove(source, seenFrom(source, target, QPoint(100, 20)));
    QTest::mouseRelease(source, Qt::LeftButton, {}, seenFrom(source, target, QPoint(100, 20)));
    // G0 is removed from the front and inserted at index 2, the target row: {1,2,0,3}.
    std::vector<TGradient*> moved = before;
    moved.erase(moved.begin());
    moved.insert(moved.begin() + 2, before[0]);
    EXPECT_EQ(collectionOrder(gradients), moved);
    // The whole drag and drop adds exactly one entry to the operation history.
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    // The cycling toggle is a step of its own.
    QTest::mouseClick(list->getEntries()[3]->btnGradientColorCyclingEnabled, Qt::LeftButton);
    EXPECT_TRUE(before[3]->cycleEnabled);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 2);
    // OK selects the clicked gradient in the project.
    QTest::mouseClick(list->getEntries()[1], Qt::LeftButton, {}, QPoint(100, 30));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(gradients.getSelectedGradient(), before[2]);
    // The list was given back.
    EXPECT_EQ(list->parentWidget(), nullptr);
    // The undos run in reverse order: the first reverts the cycling toggle and the second the
    // reorder. The order is then compared by id.
    ASSERT_TRUE(undo());
    EXPECT_FALSE(before[3]->cycleEnabled);
    ASSERT_TRUE(undo());
    std::vector<std::string> ids, original;
    for (TGradient* g : collectionOrder(gradients))
        ids.push_back(g->getId());
    for (TGradient* g : before)
        original.push_back(g->getId());
    EXPECT_EQ(ids, original);
}

} // namespace gradientListUiTest

/*
 * Tests the track bar pop-up attached to a spin box: a click in the spin box's line edit opens a
 * slider form on the spin box's window, a second click or opening another spin box's pop-up closes
 * it, and the two controls keep the same value. Each test builds a Window with two spin boxes
 * ranged 0 to 100 on a shown 400 by 300 root, and its destructor detaches every track bar. Further
 * tests cover placement near the bottom edge, the hide timer, detaching, freeing the spin box
 * first, and a spin box on no form.
 */
#include "appframe/ui/apSpinEditTrackBarDecorator.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// A spin box that can tell how many receivers its change signal has.
class ProbeSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Counts connections to the valueChanged(int) signature, so a test can check that attaching
    // adds a connection and detaching removes exactly what it added.
    int changeReceivers() const { return receivers(SIGNAL(valueChanged(int))); }
    // The centre of the step-up arrow.
    QPoint upArrowCentre() const {
        // The current style says where the up arrow lies, so the click hits the arrow under any
        // style.
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).center();
    }
};

struct Window {
    // Declared first, so it exists before the spin boxes that take it as parent; the destructor
    // body detaches before members are destroyed, and root frees the spin boxes last.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    ProbeSpinBox* first = new ProbeSpinBox(root.get());
    ProbeSpinBox* second = new ProbeSpinBox(root.get());

    Window() {
        root->resize(400, 300);
        first->setGeometry(10, 10, 60, 20);
        second->setGeometry(100, 10, 60, 20);
        for (QSpinBox* box : {static_cast<QSpinBox*>(first), static_cast<QSpinBox*>(second)})
            box->setRange(0, 100);
        root->show();
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    ~Window() { detachAllSpinEditTrackBars(); }
};

void click(QSpinBox* box) {
    // The inner line edit is the part whose click toggles the pop-up; clicks on the step arrows do
    // not.
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
}

} // namespace

TEST(TSpinEditTrackBarDecorator, clickOpensBelowAndASecondClickCloses) {
    Window w;
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(w.first);
    EXPECT_EQ(findSpinEditTrackBar(w.first), decorator);
    click(w.first);
    ASSERT_TRUE(isSpinEditTrackBarShown(w.first));
    EXPECT_EQ(decorator->getTrackBarForm()->parentWidget(), w.root.get());
    // The form opens right under the spin box: x 10 as the box, y 30 = 10 + its 20 height, in a
    // 154 by 24 form.
    EXPECT_EQ(decorator->getTrackBarForm()->geometry(), QRect(10, 30, 154, 24));
    EXPECT_EQ(decorator->getTrackBar()->minimum(), 0);
    EXPECT_EQ(decorator->getTrackBar()->maximum(), 100);
    click(w.first);
    EXPECT_FALSE(isSpinEditTrackBarShown(w.first));
    // Closing removes the form from the window rather than only hiding it.
    EXPECT_EQ(w.root->findChild<QWidget*>("TrackBarForm"), nullptr);
}

TEST(TSpinEditTrackBarDecorator, openingAnotherClosesTheFirst) {
    Window w;
    attachSpinEditTrackBar(w.first);
    attachSpinEditTrackBar(w.second);
    click(w.first);
    click(w.second);
    EXPECT_FALSE(isSpinEditTrackBarShown(w.first));
    EXPECT_TRUE(isSpinEditTrackBarShown(w.second));
    hideAllSpinEditTrackBars();
    EXPECT_FALSE(isSpinEditTrackBarShown(w.second));
}

TEST(TSpinEditTrackBarDecorator, trackBarAndSpinBoxFollowEachOther) {
    Window w;
    int changes = 0;
    QObject::connect(w.first, &QSpinBox::valueChanged, [&] { ++changes; });
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(w.first);
    // Set before opening, so the track bar shows this value once it opens.
    w.first->setValue(20);
    click(w.first);
    TSpinEditTrackBar* trackBar = decorator->getTrackBar();
    ASSERT_NE(trackBar, nullptr);
    EXPECT_EQ(trackBar->value(), 20);
    changes = 0;
    for (int step = 1; step <= 3; ++step)
        trackBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.first->value(), 23);
    EXPECT_EQ(changes, 3);

    QSignalSpy trackBarChanges(trackBar, &QSlider::valueChanged);
    w.first->setValue(70);
    EXPECT_EQ(trackBar->value(), 70);
    // The slider follows the spin box without emitting its own valueChanged.
    EXPECT_EQ(trackBarChanges.count(), 0);
}

TEST(TSpinEditTrackBarDecorator, nearTheBottomItOpensBeside) {
    Window w;
    // At y 270 in a 300-high root there is no room below (270 + 20 + 24 > 300), so the form opens
    // beside the box.
    w.first->setGeometry(10, 270, 60, 20);
    w.second->setGeometry(330, 270, 60, 20);
    TSpinEditTrackBarDecorator* left = attachSpinEditTrackBar(w.first);
    TSpinEditTrackBarDecorator* right = attachSpinEditTrackBar(w.second);
    click(w.first);
    // Left box: x 70 = 10 + 60, its right edge; y 268 = 270 − 2.
    EXPECT_EQ(left->getTrackBarForm()->pos(), QPoint(70, 268));
    click(w.second);
    // Right box: its right side lacks room (390 + 154 > 400), so the form opens to its left at 176
    // = 330 − 154.
    EXPECT_EQ(right->getTrackBarForm()->pos(), QPoint(176, 268));
}

TEST(TSpinEditTrackBarDecorator, leavingStartsTheHideTimer) {
    Window w;
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(w.first);
    click(w.first);
    ASSERT_TRUE(decorator->isTrackBarVisible());
    // The spin box keeps its click: leaving the track bar does not close it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(decorator->getTrackBar(), &leave);
    EXPECT_FALSE(decorator->getHideTimer()->isActive());
    // Once the spin box has lost the focus, leaving closes it after 500 ms,
    // unless the mouse comes back.
    QFocusEvent lost(QEvent::FocusOut, Qt::MouseFocusReason);
    // A FocusOut sent straight to the spin box stands for it losing focus without moving focus
    // anywhere else.
    QApplication::sendEvent(w.first, &lost);
    EXPECT_TRUE(decorator->getHideTimer()->isActive());
    EXPECT_EQ(decorator->getHideTimer()->interval(), 500);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(decorator->getTrackBar(), &enter);
    EXPECT_FALSE(decorator->getHideTimer()->isActive());
    QApplication::sendEvent(decorator->getTrackBar(), &leave);
    EXPECT_TRUE(decorator->getHideTimer()->isActive());
    // 700 ms outlasts the 500 ms timer.
    QTest::qWait(700);
    EXPECT_FALSE(decorator->isTrackBarVisible());
    // A resized window closes it after 200 ms.
    click(w.first);
    ASSERT_TRUE(decorator->isTrackBarVisible());
    w.root->resize(420, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(decorator->getHideTimer()->isActive());
    EXPECT_EQ(decorator->getHideTimer()->interval(), 200);
}

TEST(TSpinEditTrackBarDecorator, detachingRestoresTheSpinBoxAsItWas) {
    Window w;
    int changes = 0;
    QObject::connect(w.first, &QSpinBox::valueChanged, [&] { ++changes; });
    const int receiversBefore = w.first->changeReceivers();
    attachSpinEditTrackBar(w.first);
    // Attaching connects to valueChanged; after detaching the count must return exactly to what it
    // was.
    EXPECT_GT(w.first->changeReceivers(), receiversBefore);
    click(w.first);
    ASSERT_TRUE(isSpinEditTrackBarShown(w.first));

    detachSpinEditTrackBar(w.first);
    EXPECT_EQ(findSpinEditTrackBar(w.first), nullptr);
    EXPECT_EQ(w.first->changeReceivers(), receiversBefore);
    EXPECT_EQ(w.root->findChild<QWidget*>("TrackBarForm"), nullptr);
    // The spin box and its window behave as before: clicks open nothing,
    // the old change handler runs once per change, resizing starts nothing.
    click(w.first);
    EXPECT_EQ(w.root->findChild<QWidget*>("TrackBarForm"), nullptr);
    changes = 0;
    w.first->setValue(5);
    EXPECT_EQ(changes, 1);
    w.root->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.root->size(), QSize(300, 200));
}

TEST(TSpinEditTrackBarDecorator, aSpinBoxFreedFirstLeavesNothingDangling) {
    Window w;
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(w.first);
    click(w.first);
    // Freeing the spin box while its pop-up is open makes the decorator hide the pop-up and clear
    // its spin box pointer.
    delete w.first;
    w.first = nullptr;
    EXPECT_FALSE(decorator->isTrackBarVisible());
    EXPECT_EQ(decorator->getSpinEdit(), nullptr);
    detachAllSpinEditTrackBars();
    EXPECT_EQ(findSpinEditTrackBar(w.second), nullptr);
}

TEST(TSpinEditTrackBarDecorator, stepArrowsStepWithoutOpeningOrClosingThePopup) {
    Window w;
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(w.first);
    // A click on the up arrow steps 0 to 1 and leaves the pop-up closed; with the pop-up open, a
    // second arrow click steps to 2, keeps it open and moves the track bar too.
    QTest::mouseClick(w.first, Qt::LeftButton, {}, w.first->upArrowCentre());
    EXPECT_EQ(w.first->value(), 1);
    EXPECT_FALSE(decorator->isTrackBarVisible());
    click(w.first);
    ASSERT_TRUE(decorator->isTrackBarVisible());
    QTest::mouseClick(w.first, Qt::LeftButton, {}, w.first->upArrowCentre());
    EXPECT_EQ(w.first->value(), 2);
    EXPECT_TRUE(decorator->isTrackBarVisible());
    EXPECT_EQ(decorator->getTrackBar()->value(), 2);
}

// A spin box shown as a window of its own lies on no form: a press on it opens
// nothing, least of all a pop-up inside the spin box itself.
TEST(TSpinEditTrackBarDecorator, aSpinBoxOnNoFormOpensNothing) {
    ProbeSpinBox lone;
    lone.setRange(0, 100);
    lone.resize(80, 24);
    lone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lone));
    TSpinEditTrackBarDecorator* decorator = attachSpinEditTrackBar(&lone);
    click(&lone);
    EXPECT_FALSE(decorator->isTrackBarVisible());
    EXPECT_FALSE(isSpinEditTrackBarShown(&lone));
    // No slider was created inside the spin box itself.
    EXPECT_EQ(lone.findChild<QSlider*>(), nullptr);
    detachAllSpinEditTrackBars();
}

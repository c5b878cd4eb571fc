/*
 * Tests two application-wide Qt event filters and the key-code mapping beneath them. Tablet events
 * sent to a widget pass the tablet filter, which updates the drawing-tablet back end, the shared
 * drawing values and the pen pressure translator. Each test rebuilds these globals, so none
 * carries state into the next. Key, mouse and activation events pass a key-state filter that feeds
 * a tracker the test installs, and the results are read back through TInputUtils. The last test
 * checks the plain conversions from Qt keys, modifiers, native codes and buttons to virtual-key
 * codes.
 */
#include "platform/ui/apTabletEventFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "appframe/apSharedGlobalUIValues.h"
#include "platform/apKeyState.h"
#include "platform/ui/apKeyStateEventFilter.h"
#include "platform/ui/apVirtualKeyMap.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPenPressureTranslator.h"

using qv::TInputUtils;
using qv::TPenButton;
namespace vk = qv::vk;

namespace {

// A widget, a fresh pen back end, the shared drawing values and the pressure
// translator, with the tablet filter installed on the application.
class TabletEventFilter : public ::testing::Test {
protected:
    void SetUp() override {
        qv::createSharedGlobalUIValues();
        qv::createPenPressureTranslator();
        TInputUtils::createDrawingTablet();
        // The filter is installed only after every global it writes to exists, and TearDown
        // removes it before freeing them, so no event reaches a freed back end.
        qApp->installEventFilter(&FFilter);
        FWidget.resize(100, 100);
    }
    void TearDown() override {
        qApp->removeEventFilter(&FFilter);
        TInputUtils::freeDrawingTablet();
        qv::freePenPressureTranslator();
        qv::freeSharedGlobalUIValues();
    }
    // Sends a tablet event of the given pointer kind to the widget.
    void send(QEvent::Type type, QPointingDevice& device, double pressure, Qt::MouseButtons buttons) {
        // The local position (10, 20) and the global position (110, 220) differ, so a test can
        // tell which one the filter reports. The changed button is always left, while buttons says
        // which are still held.
        QTabletEvent event(type, &device, QPointF(10, 20), QPointF(110, 220), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton, buttons);
        QApplication::sendEvent(&FWidget, &event);
    }

    qv::TTabletEventFilter FFilter;
    QWidget FWidget;
    // The pen and the eraser differ only in name, id and pointer type, so any difference in the
    // results comes from the pointer type.
    QPointingDevice FPen{"test pen",
                         901,
                         QInputDevice::DeviceType::Stylus,
                         QPointingDevice::PointerType::Pen,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                         1,
                         3};
    QPointingDevice FEraser{"test eraser",
                            902,
                            QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Eraser,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                            1,
                            3};
};

} // namespace

TEST_F(TabletEventFilter, penPressReportsPressure) {
    qv::TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    // Each test starts with a fresh back end that has seen no tablet event.
    EXPECT_FALSE(tablet->isTabletPresent());
    send(QEvent::TabletPress, FPen, 0.5, Qt::LeftButton);
    EXPECT_TRUE(tablet->isTabletPresent());
    EXPECT_TRUE(tablet->getPenOnSurface());
    EXPECT_DOUBLE_EQ(tablet->getPenPressure(), 0.5);
    EXPECT_TRUE(tablet->getButtonState().contains(TPenButton::pbTip));
    EXPECT_FALSE(tablet->getButtonState().contains(TPenButton::pbEraser));
    // The screen position is the event's global point, not the widget-local one.
    EXPECT_EQ(tablet->getScreenPosition(), (qv::TPoint{110, 220}));
    // The report reached the shared drawing values and the translator.
    EXPECT_DOUBLE_EQ(qv::getSharedGlobalUIValues()->getPressure(), 0.5);
    EXPECT_DOUBLE_EQ(qv::getPenPressureTranslator()->getPressure(), 0.5);

    // A release with zero pressure and no buttons held clears the pressure, the tip button and the
    // translator's pen-down state together.
    send(QEvent::TabletRelease, FPen, 0.0, Qt::NoButton);
    EXPECT_DOUBLE_EQ(tablet->getPenPressure(), 0.0);
    EXPECT_FALSE(tablet->getButtonState().contains(TPenButton::pbTip));
    EXPECT_FALSE(qv::getPenPressureTranslator()->getPenDown());
}

TEST_F(TabletEventFilter, eraserEndSetsTheEraserFlag) {
    send(QEvent::TabletPress, FEraser, 0.5, Qt::LeftButton);
    qv::TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    EXPECT_DOUBLE_EQ(tablet->getPenPressure(), 0.5);
    EXPECT_TRUE(tablet->getButtonState().contains(TPenButton::pbEraser));
    EXPECT_TRUE(qv::getPenPressureTranslator()->isEraserInUse());
    // The eraser flag follows the pointer type of each event: a move from the pen end clears it.
    send(QEvent::TabletMove, FPen, 0.5, Qt::LeftButton);
    EXPECT_FALSE(tablet->getButtonState().contains(TPenButton::pbEraser));
}

TEST_F(TabletEventFilter, proximityEvents) {
    qv::TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    // Proximity events go to the application object rather than a widget, and the filter on qApp
    // sees them there.
    QTabletEvent enter(QEvent::TabletEnterProximity, &FPen, QPointF(), QPointF(), 0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QApplication::sendEvent(qApp, &enter);
    // Entering proximity alone already counts as on the surface, with no press.
    EXPECT_TRUE(tablet->getPenOnSurface());
    send(QEvent::TabletMove, FPen, 0.75, Qt::LeftButton);
    QTabletEvent leave(QEvent::TabletLeaveProximity, &FPen, QPointF(), QPointF(), 0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QApplication::sendEvent(qApp, &leave);
    EXPECT_FALSE(tablet->getPenOnSurface());
    // Leaving proximity drops the pressure to zero even though the last move reported 0.75.
    EXPECT_DOUBLE_EQ(tablet->getPenPressure(), 0.0);
}

TEST_F(TabletEventFilter, outOfRangePressureIsClamped) {
    send(QEvent::TabletPress, FPen, 1.7, Qt::LeftButton);
    // A pressure of 1.7 lies above the range and comes back as 1.0.
    EXPECT_DOUBLE_EQ(TInputUtils::getDrawingTablet()->getPenPressure(), 1.0);
}

namespace {

// A tracker of the test's own fed by a key-state filter on the application.
class KeyStateEventFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // The tracker belongs to the fixture. It is handed over before the filter can feed it, and
        // it is unhooked with nullptr only after the filter is gone.
        qv::installKeyStateTracker(&FKeys);
        qApp->installEventFilter(&FFilter);
    }
    void TearDown() override {
        qApp->removeEventFilter(&FFilter);
        qv::installKeyStateTracker(nullptr);
    }
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, qtKey, modifiers);
        QApplication::sendEvent(&FWidget, &event);
    }

    qv::TKeyStateTracker FKeys;
    qv::TKeyStateEventFilter FFilter{nullptr};
    QWidget FWidget;
};

} // namespace

TEST_F(KeyStateEventFilter, keysOfTheApplicationReachTheTests) {
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // 0x5A is the virtual key of Z (see the map test below), and 0x4000 is the bit that a held
    // Control adds to the shortcut code.
    EXPECT_TRUE(TInputUtils::isShortCutDown(0x4000 | 0x5A));
    // With Z also down, Control is not the only key.
    EXPECT_FALSE(TInputUtils::isOnlyKeyDown(vk::Control));
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(TInputUtils::isShortCutDown(0x4000 | 0x5A));
    // Holding Shift as well adds the bit 0x2000, so plain Ctrl+Z no longer matches while 0x6000 |
    // 0x5A does.
    EXPECT_TRUE(TInputUtils::isShortCutDown(0x6000 | 0x5A));
    key(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier);
    // Releasing Z and then Control leaves Shift as the only key down.
    EXPECT_TRUE(TInputUtils::isOnlyKeyDown(vk::Shift));
    // A key event without Shift among its modifiers releases a Shift whose
    // release was lost.
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(TInputUtils::isShiftDown());
    // 0x41 is the virtual key of A.
    EXPECT_TRUE(TInputUtils::isKeyDown(0x41));
    // Leaving the application releases everything.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // The deactivation goes to the application object and clears every key, A included.
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(TInputUtils::isKeyDown(0x41));
}

TEST_F(KeyStateEventFilter, mouseButtons) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton,
                      Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&FWidget, &press);
    EXPECT_TRUE(TInputUtils::isMiddleMouseButtonDown());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&FWidget, &release);
    // After the release no button at all is reported.
    EXPECT_FALSE(TInputUtils::isAnyMouseButtonDown());
}

// A window of the application that gains the keyboard forgets the keys held
// before (their release may have gone elsewhere); the mouse buttons stay.
TEST_F(KeyStateEventFilter, aWindowGainingTheKeyboardForgetsKeysHeldBefore) {
    key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&FWidget, &press);
    // Both Escape and the left button must be down before the activation, or the checks below
    // prove nothing.
    ASSERT_TRUE(TInputUtils::isEscapeDown());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&FWidget, &activate);
    EXPECT_FALSE(TInputUtils::isEscapeDown());
    EXPECT_TRUE(TInputUtils::isAnyMouseButtonDown());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&FWidget, &release);
}

// Each case gives the Qt key, the modifiers, the native code (0 where none is given) and the
// expected virtual key.
TEST(VirtualKeyMap, toolkitKeys) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
        uint8_t expected;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0, 0x41},          {Qt::Key_Z, Qt::ShiftModifier, 0, 0x5A},
        {Qt::Key_5, Qt::NoModifier, 0, 0x35},          {Qt::Key_Percent, Qt::ShiftModifier, 0, 0x35},
        {Qt::Key_5, Qt::KeypadModifier, 0, 0x65},      {Qt::Key_Plus, Qt::KeypadModifier, 0, 0x6B},
        {Qt::Key_Plus, Qt::ShiftModifier, 0, 0xBB},    {Qt::Key_F1, Qt::NoModifier, 0, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0, 0x7B},        {Qt::Key_Escape, Qt::NoModifier, 0, 0x1B},
        {Qt::Key_Space, Qt::NoModifier, 0, 0x20},      {Qt::Key_Left, Qt::NoModifier, 0, 0x25},
        {Qt::Key_Delete, Qt::NoModifier, 0, 0x2E},     {Qt::Key_Shift, Qt::NoModifier, 0, 0xA0},
        {Qt::Key_Shift, Qt::NoModifier, 0xffe2, 0xA1}, {Qt::Key_Control, Qt::NoModifier, 0xffe4, 0xA3},
        {Qt::Key_Alt, Qt::NoModifier, 0, 0xA4},        {Qt::Key_Meta, Qt::NoModifier, 0, 0x5B},
        {Qt::Key_Menu, Qt::NoModifier, 0, 0x5D},       {Qt::Key_unknown, Qt::NoModifier, 0, 0},
    };
    // Traced cases: Key_Percent with Shift gives 0x35 like Key_5, while keypad 5 gives 0x65.
    // Key_Shift gives 0xA0 with no native code but 0xA1 with 0xffe2. The key is printed in hex to
    // name the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(qv::qtKeyToVirtualKey(c.key, c.modifiers, c.native), c.expected) << std::hex << c.key;
    // Alt pressed with Shift held comes as Meta on X keymaps; the Windows
    // keys come as Super.
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Meta, Qt::ShiftModifier, 0xffe7), 0xA4);
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Meta, Qt::ShiftModifier, 0xffe8), 0xA5);
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Super_L, Qt::NoModifier, 0xffeb), 0x5B);
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Super_R, Qt::NoModifier, 0xffec), 0x5C);
    // The extra key of ISO keyboards (X keycode 94) is 0xE2 whatever symbol
    // the layout gives it; the comma key keeps its own code.
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Less, Qt::NoModifier, 0x3c, 94), 0xE2);
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Bar, Qt::ShiftModifier, 0x7c, 94), 0xE2);
    EXPECT_EQ(qv::qtKeyToVirtualKey(Qt::Key_Less, Qt::ShiftModifier, 0x3c, 59), 0xBC);
    // Key messages carry the plain modifier codes.
    for (uint8_t code = 0; code < 0xFF; ++code) {
        // The six codes from 0xA0 to 0xA5 fold in pairs onto 0x10, 0x11 and 0x12. Every other code
        // must pass through unchanged. The loop stops at 0xFE because an 8-bit counter can never
        // exceed 0xFF, so a test of <= 0xFF would never end.
        const uint8_t plain = code == 0xA0 || code == 0xA1   ? 0x10
                              : code == 0xA2 || code == 0xA3 ? 0x11
                              : code == 0xA4 || code == 0xA5 ? 0x12
                                                             : code;
        EXPECT_EQ(qv::toMessageVirtualKey(code), plain) << int(code);
    }
    // Back and forward get their own codes, 0x05 and 0x06, after left, right and middle.
    EXPECT_EQ(qv::qtButtonToVirtualKey(Qt::LeftButton), 0x01);
    EXPECT_EQ(qv::qtButtonToVirtualKey(Qt::RightButton), 0x02);
    EXPECT_EQ(qv::qtButtonToVirtualKey(Qt::MiddleButton), 0x04);
    EXPECT_EQ(qv::qtButtonToVirtualKey(Qt::BackButton), 0x05);
    EXPECT_EQ(qv::qtButtonToVirtualKey(Qt::ForwardButton), 0x06);
}

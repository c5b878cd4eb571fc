/*
 * Checks that the tool test driver delivers cursor and key input to the selected tool the way the
 * program does. A probe tool logs each call it receives, along with what the global input
 * utilities report at that moment. So each log entry shows whether the driver updated the button
 * or key tracker before or after it called the tool. Each test drives a single driver, selects the
 * probe by its identifier, and compares the log with the expected order of calls.
 */
#include "support/qvToolTestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/apKeyState.h"
#include "tools/framework/apInputUtils.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// Writes what reaches it together with what the input utilities say at that moment.
class TInputProbeTool : public TCanvasTool {
public:
    // One entry per call, in arrival order, as the call kind followed by the position or key code
    // and the held state seen at that moment.
    std::vector<std::string> log;
    // Only this key is reported as handled, which lets a test tell the tool's answer apart in the
    // driver's keyDown and keyUp results.
    uint16_t consumedKey = 0;

    TToolIdentifier getId() const override { return TToolIdentifier::tlMagnify; }
    void cursorStartDraw(TCursorDrawAction action, const TFloatPoint& pos) override {
        // The action is stored in the base class field so the tool counts as drawing between the
        // start and the end call; cursorEndDraw sets it back to cdaNone.
        FActiveDrawAction = action;
        // The action is logged as its numeric value, so the right-button drag below shows up as
        // start2.
        log.push_back("start" + std::to_string(int(action)) + held(pos));
    }
    void cursorMove(const TFloatPoint& pos) override { log.push_back("move" + held(pos)); }
    void cursorEndDraw(const TFloatPoint& pos) override {
        FActiveDrawAction = TCursorDrawAction::cdaNone;
        log.push_back("end" + held(pos));
    }
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override {
        // A key is logged as its code (17 for vk::Control, 65 for 'A'), with held or free as the
        // tracker sees it and ctrl when the shift state carries it.
        log.push_back(std::string(down ? "down " : "up ") + std::to_string(key) +
                      (TInputUtils::isKeyDown(uint8_t(key)) ? " held" : " free") +
                      (extraKeys.contains(TShiftStateItem::ssCtrl) ? " ctrl" : ""));
        return key == consumedKey;
    }

private:
    static std::string held(const TFloatPoint& pos) {
        std::string buttons;
        // These are read from the tracker and not passed in by the caller, so an entry shows
        // whether the driver pressed the button before this call.
        if (TInputUtils::isKeyDown(vk::LButton)) buttons += "L";
        if (TInputUtils::isKeyDown(vk::RButton)) buttons += "R";
        return " " + std::to_string(pos.Fx) + "," + std::to_string(pos.Fy) +
               (buttons.empty() ? "" : " " + buttons);
    }
};

} // namespace

TEST(TToolTestDriver, cursorInputReachesTheActiveToolAtItsProjectPositionWithTheButtonsHeld) {
    TToolTestDriver driver;
    TInputProbeTool& tool = driver.addTool(std::make_unique<TInputProbeTool>());
    driver.select(TToolIdentifier::tlMagnify);
    // A move with no button held is forwarded on its own, with no start or end call.
    driver.move(TFloatPoint::from(2.5, -1.2));
    driver.drag({TFloatPoint::from(3, 4), TFloatPoint::from(60.7, 63.9)}, TExtendedMouseButton::embRight);
    // The drag presses at the first point, moves to the second and releases there. The end entry
    // lists no button because the tracker has already let go of it when the tool is told.
    EXPECT_EQ(tool.log, (std::vector<std::string>{"move 2.500000,-1.200000", "start2 3.000000,4.000000 R",
                                                  "move 60.700000,63.900000 R", "end 60.700000,63.900000"}));
    EXPECT_FALSE(TInputUtils::isAnyMouseButtonDown());
}

TEST(TToolTestDriver, keysReachTheToolWhileTheTrackerHoldsThem) {
    TToolTestDriver driver;
    TInputProbeTool& tool = driver.addTool(std::make_unique<TInputProbeTool>());
    driver.select(TToolIdentifier::tlMagnify);
    tool.consumedKey = 'A';
    driver.keyDown(vk::Control);
    // True because consumedKey is 'A'; 'B' below is not consumed, so its keyDown gives false.
    EXPECT_TRUE(driver.keyDown('A'));
    EXPECT_TRUE(TInputUtils::isCtrlDown());
    EXPECT_TRUE(driver.keyUp('A'));
    EXPECT_FALSE(driver.keyDown('B'));
    driver.keyUp('B');
    driver.keyUp(vk::Control);
    EXPECT_FALSE(TInputUtils::isCtrlDown());
    // Key releases refresh the cursor; only the keys matter here.
    std::vector<std::string> keys;
    for (const std::string& entry : tool.log)
        if (entry.rfind("down", 0) == 0 || entry.rfind("up", 0) == 0) keys.push_back(entry);
    // Down entries say held and up entries say free, so the tracker changes before the tool is
    // called. Ctrl rides along until the Control key itself is released, whose own up entry no
    // longer has it.
    EXPECT_EQ(keys, (std::vector<std::string>{"down 17 held ctrl", "down 65 held ctrl", "up 65 free ctrl",
                                              "down 66 held ctrl", "up 66 free ctrl", "up 17 free"}));
}

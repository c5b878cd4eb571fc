// The lock grid frame driven with keys and the mouse: it follows project
// switches silently and is disabled without a project, writes the current
// project's grid at once and announces a series of edits once, keeps dotted
// lines and inbound snapping apart, and takes the brush's size.

#include "toolwindows/ui/apFrameLockGridSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_lock_grid_frame_ui {

using qvtest::waitFor;

// Counts the lock grid announcements.
class TGridEventCount : public TAppEventHandler {
public:
    // Holds a reference to the fixture's FEvents rather than a copy, so the test reads the count
    // that the queue's calls produce.
    explicit TGridEventCount(int& count) : FCount(count) {}
    bool canProcess(const TAppEvent& event) override {
        // Only UI update events whose element set includes ueSnapGridSettings count. Project
        // events and updates that name other elements fall through, so switching projects alone
        // leaves the count at zero.
        const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
        return update != nullptr && update->getElements().contains(TUiUpdateElements::ueSnapGridSettings);
    }
    // Counts one per event, however many other elements the event also names.
    void process(TAppEvent&) override { ++FCount; }

private:
    int& FCount;
};

class LockGridFrameUi : public qvtest::TPresetsFolderTest {
protected:
    // Order matters here. The event queue exists before the handler is added and before the frame
    // is initialised, and the brush exists before the frame so FromBrush has one to read. No
    // project is made current, so the frame starts disabled.
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createAppEventQueue();
        createCurrentBrush();
        // Both projects get a 32 x 32 indexed layer stack; the first keeps its default lock grid.
        for (auto* project : {&FFirst, &FSecond}) {
            *project = std::make_unique<TProject>();
            ASSERT_TRUE((*project)->getLayerStack().setDimensions(
                TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 32, 32, 1));
        }
        // The second grid differs from the defaults in every field, including a negative left
        // alignment, so loading it shows in each control. Dotted lines on with inbound off also
        // keeps to the rule the third test checks.
        TSnapGrid& second = FSecond->getLockGrid();
        second.setWidth(24);
        second.setHeight(12);
        second.setAlignLeft(-3);
        second.setAlignTop(5);
        second.dotLines = true;
        second.setInbound(false);
        second.showGrid = true;
        // Added before the frame is built, so an announcement made while the frame initialises
        // would be counted too.
        getAppEventQueue()->addHandler(std::make_unique<TGridEventCount>(FEvents));
        FFrame = std::make_unique<TFrameLockGridSettings>();
        FFrame->initialize();
        FFrame->resize(300, 160);
        FFrame->show();
        // Keys and clicks are sent only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    }
    void TearDown() override {
        // The frame goes first. The current project is cleared before the projects it may point at
        // are freed, and the queue is freed after them.
        FFrame.reset();
        setCurrentProject(nullptr);
        FFirst.reset();
        FSecond.reset();
        freeCurrentBrush();
        freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }
    // The project-changed event is processed at once, so the frame has reloaded by the time this
    // returns; nullptr leaves no current project.
    void switchTo(TProject* project) {
        setCurrentProject(project);
        processAppEventNow(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peProjectChanged}, project));
    }
    // Selecting all first makes the typed text replace the old value. No Enter is pressed, so the
    // frame must react to the value changing as each key lands.
    static void typeInto(QSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    std::unique_ptr<TProject> FFirst, FSecond;
    std::unique_ptr<TFrameLockGridSettings> FFrame;
    int FEvents = 0;
};

TEST_F(LockGridFrameUi, followsProjectSwitchesSilentlyAndIsDisabledWithoutAProject) {
    TFrameLockGridSettings& f = *FFrame;
    EXPECT_FALSE(f.isEnabled());
    switchTo(FSecond.get());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.spinEditWidth->value(), 24);
    EXPECT_EQ(f.spinEditHeight->value(), 12);
    EXPECT_EQ(f.ALeft->value(), -3);
    EXPECT_EQ(f.ATop->value(), 5);
    EXPECT_TRUE(f.CheckBoxDotLines->isChecked());
    EXPECT_FALSE(f.checkBoxInbound->isChecked());
    EXPECT_TRUE(f.checkBoxShowGrid->isChecked());
    switchTo(FFirst.get());
    EXPECT_EQ(f.spinEditWidth->value(), FFirst->getLockGrid().getWidth());
    EXPECT_EQ(f.ALeft->value(), 0);
    EXPECT_FALSE(f.CheckBoxDotLines->isChecked());
    EXPECT_TRUE(f.checkBoxInbound->isChecked());
    // Gives any delayed announcement time to arrive before the count is checked.
    waitFor(120);
    // Loading announced nothing and changed neither project.
    EXPECT_EQ(FEvents, 0);
    EXPECT_EQ(FSecond->getLockGrid().getWidth(), 24);
    EXPECT_TRUE(FSecond->getLockGrid().dotLines);
    switchTo(nullptr);
    EXPECT_FALSE(f.isEnabled());
    // The last values stay shown.
    EXPECT_EQ(f.spinEditWidth->value(), FFirst->getLockGrid().getWidth());
}

TEST_F(LockGridFrameUi, aSeriesOfEditsWritesTheGridAndIsAnnouncedOnce) {
    TFrameLockGridSettings& f = *FFrame;
    switchTo(FFirst.get());
    // The grid is written while typing, which is why the checks below run without waiting.
    typeInto(f.spinEditWidth, QStringLiteral("8"));
    typeInto(f.spinEditHeight, QStringLiteral("6"));
    typeInto(f.ALeft, QStringLiteral("-2"));
    typeInto(f.ATop, QStringLiteral("3"));
    const TSnapGrid& grid = FFirst->getLockGrid();
    EXPECT_EQ(grid.getWidth(), 8);
    EXPECT_EQ(grid.getHeight(), 6);
    EXPECT_EQ(grid.getAlignLeft(), -2);
    EXPECT_EQ(grid.getAlignTop(), 3);
    // The announcement is delayed: the test waits up to 1 s for it, then 150 ms more to show that
    // the four edits produced only one.
    EXPECT_TRUE(qvtest::waitUntil([&] { return FEvents > 0; }, 1000));
    waitFor(150);
    EXPECT_EQ(FEvents, 1);
    EXPECT_EQ(f.getAnnouncementCount(), 1);
    // Another sender's notice reloads the frame.
    FFirst->getLockGrid().setWidth(40);
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueSnapGridSettings}));
    EXPECT_EQ(f.spinEditWidth->value(), 40);
    // The brush's size, through the edits.
    getCurrentBrush()->createRectangle(5, 7);
    FEvents = 0;
    QTest::mouseClick(f.FromBrush, Qt::LeftButton);
    EXPECT_EQ(grid.getWidth(), 5);
    EXPECT_EQ(grid.getHeight(), 7);
    EXPECT_EQ(f.spinEditWidth->value(), 5);
    EXPECT_TRUE(qvtest::waitUntil([&] { return FEvents > 0; }, 1000));
}

TEST_F(LockGridFrameUi, dottedLinesAndInboundSnappingExcludeEachOther) {
    TFrameLockGridSettings& f = *FFrame;
    switchTo(FFirst.get());
    const TSnapGrid& grid = FFirst->getLockGrid();
    ASSERT_TRUE(f.checkBoxInbound->isChecked());
    // Clicks 6 px from the left edge at mid-height, on the check indicator, so each click toggles
    // the box.
    const auto click = [](QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    };
    // Turning dotted lines on clears inbound in the grid and greys out its box. Turning them off
    // enables the box again but leaves inbound off.
    click(f.CheckBoxDotLines);
    EXPECT_TRUE(grid.dotLines);
    EXPECT_FALSE(grid.getInbound());
    EXPECT_FALSE(f.checkBoxInbound->isChecked());
    EXPECT_FALSE(f.checkBoxInbound->isEnabled());
    click(f.CheckBoxDotLines);
    EXPECT_FALSE(grid.dotLines);
    EXPECT_TRUE(f.checkBoxInbound->isEnabled());
    // The rule runs both ways: turning inbound on disables the dotted-lines box.
    click(f.checkBoxInbound);
    EXPECT_TRUE(grid.getInbound());
    EXPECT_FALSE(f.CheckBoxDotLines->isEnabled());
    // Show grid is independent of the other two settings.
    click(f.checkBoxShowGrid);
    EXPECT_TRUE(grid.showGrid);
}

} // namespace qvtest_lock_grid_frame_ui

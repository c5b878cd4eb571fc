// The symmetry frame driven with keys and the mouse: project switches shown
// silently, disabled without a project, centres typed and rounded, the type
// choosing whether the dots edit is enabled, and each edit announced.

#include "toolwindows/ui/apFrameSymmetrySettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "appframe/apSystemPresets.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvPresetsFolderTest.h"

using namespace qv;

namespace qvtest_symmetry_frame_ui {

// Counts only the UI update events that carry the symmetry-settings element. The counter is an int
// owned by the fixture and held here by reference, so it must stay alive until the event queue is
// freed; TearDown frees the queue while the fixture still exists.
class TSymmetryEventCount : public TAppEventHandler {
public:
    explicit TSymmetryEventCount(int& count) : FCount(count) {}
    // Any other event, and any update event without ueSymmetrySettings, returns false here, so
    // process never sees it and the count stays exact.
    bool canProcess(const TAppEvent& event) override {
        const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
        return update != nullptr && update->getElements().contains(TUiUpdateElements::ueSymmetrySettings);
    }
    void process(TAppEvent&) override { ++FCount; }

private:
    int& FCount;
};

// Builds two 32×32 one-frame indexed projects. The second gets centre 10.5, 7, nine dots and the
// cyclic multi-dot type, and the first keeps its defaults. No project is made current, so the
// frame starts with nothing to show.
class SymmetryFrameUi : public qvtest::TPresetsFolderTest {
protected:
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createAppEventQueue();
        // Loops over pointers to both unique_ptr members, so both projects get the same layer
        // stack.
        for (auto* project : {&FFirst, &FSecond}) {
            *project = std::make_unique<TProject>();
            ASSERT_TRUE((*project)->getLayerStack().setDimensions(
                TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 32, 32, 1));
        }
        TSymmetry& second = FSecond->getSymmetry();
        second.setCenter(TFloatPoint{10.5, 7.0});
        second.setNumDots(9);
        second.setSymmetryType(TSymmetryType::stMultiDotCyclic);
        getAppEventQueue()->addHandler(std::make_unique<TSymmetryEventCount>(FEvents));
        FFrame = std::make_unique<TFrameSymmetrySettings>();
        FFrame->initialize();
        FFrame->resize(300, 140);
        FFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    }
    void TearDown() override {
        FFrame.reset();
        // The current project is cleared before the projects are freed, so it never points at a
        // freed project.
        setCurrentProject(nullptr);
        FFirst.reset();
        FSecond.reset();
        freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }
    // Sets the current project, then sends peProjectChanged so the frame reloads from it; passing
    // nullptr stands for having no project at all.
    void switchTo(TProject* project) {
        setCurrentProject(project);
        processAppEventNow(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peProjectChanged}, project));
    }
    // Steps with arrow keys so each index change goes through the combo's own key handling, one
    // change per step. The target index must lie within the combo's items, or the Down loop cannot
    // reach it.
    static void chooseType(QComboBox* combo, int index) {
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    std::unique_ptr<TProject> FFirst, FSecond;
    std::unique_ptr<TFrameSymmetrySettings> FFrame;
    int FEvents = 0;
};

TEST_F(SymmetryFrameUi, projectSwitchesShowTheirSymmetryWithoutAnnouncingAnything) {
    TFrameSymmetrySettings& f = *FFrame;
    EXPECT_FALSE(f.isEnabled());
    EXPECT_EQ(f.ComboBoxMode->count(), 5);
    switchTo(FSecond.get());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.editSymmetryX->text(), QStringLiteral("10.5"));
    EXPECT_EQ(f.editSymmetryY->text(), QStringLiteral("7"));
    EXPECT_EQ(f.NumSymmetryDotsSpin->value(), 9);
    EXPECT_EQ(f.ComboBoxMode->currentIndex(), 4);
    EXPECT_TRUE(f.NumSymmetryDotsSpin->isEnabled());
    switchTo(FFirst.get());
    EXPECT_EQ(f.ComboBoxMode->currentIndex(), 0);
    EXPECT_FALSE(f.NumSymmetryDotsSpin->isEnabled());
    // Only loading values into the widgets happened, so no symmetry update may have been sent.
    EXPECT_EQ(FEvents, 0);
    EXPECT_EQ(FSecond->getSymmetry().getSymmetryType(), TSymmetryType::stMultiDotCyclic);
    switchTo(nullptr);
    EXPECT_FALSE(f.isEnabled());
}

TEST_F(SymmetryFrameUi, typedCentresTypeAndDotsGoIntoTheProjectAndAreAnnounced) {
    TFrameSymmetrySettings& f = *FFrame;
    switchTo(FFirst.get());
    TSymmetry& symmetry = FFirst->getSymmetry();
    symmetry.setCenter(TFloatPoint{4.0, 6.0});
    f.editSymmetryX->setFocus();
    f.editSymmetryX->selectAll();
    QTest::keyClicks(f.editSymmetryX, QStringLiteral("12.3"));
    // The typed text is not stored as is: "12.3" lands as 12.5 and, below, "-3.7" as -3.0, while
    // Fy stays untouched.
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fx, 12.5);
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fy, 6.0);
    // The edit keeps the text as typed.
    EXPECT_EQ(f.editSymmetryX->text(), QStringLiteral("12.3"));
    f.editSymmetryY->setFocus();
    f.editSymmetryY->selectAll();
    QTest::keyClicks(f.editSymmetryY, QStringLiteral("-3.7"));
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fy, -3.0);
    // Letters leave the centre, and are announced all the same.
    FEvents = 0;
    f.editSymmetryX->selectAll();
    QTest::keyClicks(f.editSymmetryX, QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fx, 12.5);
    // At least one event, because every keystroke is an edit of its own.
    EXPECT_GE(FEvents, 1);

    FEvents = 0;
    chooseType(f.ComboBoxMode, 3);
    EXPECT_EQ(symmetry.getSymmetryType(), TSymmetryType::stMultiDotMirror);
    EXPECT_TRUE(f.NumSymmetryDotsSpin->isEnabled());
    chooseType(f.ComboBoxMode, 0);
    EXPECT_EQ(symmetry.getSymmetryType(), TSymmetryType::stXMirror);
    EXPECT_FALSE(f.NumSymmetryDotsSpin->isEnabled());
    // Six events: three Down steps from index 0 to 3, then three Up steps back to 0.
    EXPECT_EQ(FEvents, 6);
    chooseType(f.ComboBoxMode, 4);
    FEvents = 0;
    f.NumSymmetryDotsSpin->setFocus();
    f.NumSymmetryDotsSpin->selectAll();
    QTest::keyClicks(f.NumSymmetryDotsSpin, QStringLiteral("12"));
    EXPECT_EQ(symmetry.getNumDots(), 12);
    EXPECT_GE(FEvents, 1);

    // The presets are global, so the flag is saved here and put back after the click to keep other
    // tests unaffected.
    const bool axes = appPresets.showSymmetryAxis;
    QTest::mouseClick(f.checkBoxShowRulerOnCanvas, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, f.checkBoxShowRulerOnCanvas->height() / 2));
    EXPECT_NE(appPresets.showSymmetryAxis, axes);
    appPresets.showSymmetryAxis = axes;
}

} // namespace qvtest_symmetry_frame_ui

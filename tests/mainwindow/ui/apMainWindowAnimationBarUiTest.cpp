// The Frame and Animation menus and the animation bar in the real main
// window: frame navigation by key and button, the number of frames, the
// playback range buttons, the delay edit (one edit, one undo step; its undo
// key), the all-delay button, the insert and delete buttons, the spare
// frame and the animation from colour cycling.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apAnimationBar.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apDlgFrameCount.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apDlgNumberEdit.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

using namespace qv;

namespace qvtest_animation_bar_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// A 12 x 8 picture, so a frame's pixel vector has 96 entries, as in the all-9 check near the end.
constexpr int kAbWidth = 12;
constexpr int kAbHeight = 8;

// Flattens the indexed-colour plane of the active layer's frame row by row, so that whole frames
// can be compared for equality. Frames are numbered from 1.
std::vector<uint8_t> abPixels(const TProject& project, int32_t frame) {
    const TFrame& plane = *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, frame);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < plane.getHeight(); ++y)
        for (int32_t x = 0; x < plane.getWidth(); ++x)
            bytes.push_back(plane.getPixel(x, y));
    return bytes;
}

// A key typed on the canvas; a key of two commands is kept by keeper.
void abKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const std::string& keeper = "") {
    // Polls every 20 ms while the key is sent. When the duplicate-shortcut dialog is the active
    // modal widget, it checks the radio button whose text matches the keeper's full caption,
    // otherwise the second one, and then clicks OK. The answered flag makes it act only once per
    // key.
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
    // Gives the key's command 100 ms to finish before the timer stops, so a dialog shown late is
    // still answered.
    waitFor(100);
    watch.stop();
}

// The focus for a widget of the main window, which becomes active first
// (a closed dialog may have left no window active).
void abFocus(QWidget* widget) {
    widget->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    widget->setFocus();
    // The short pause lets the focus change reach the widget before keys are sent.
    waitFor(20);
}

// Answers every message box shown from now until stop with the button;
// collects their texts.
class TAbBoxAnswerer {
public:
    // The timer has the owner as its parent and polls every 30 ms.
    TAbBoxAnswerer(QObject* owner, QMessageBox::StandardButton button) : FTimer(owner) {
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The property marks a box that has already been answered, so a box that is still
            // modal just after the click is neither clicked nor recorded twice.
            if (box == nullptr || !box->isVisible() || box->property("qvAbAnswered").toBool()) return;
            box->setProperty("qvAbAnswered", true);
            texts.push_back(box->text().toStdString());
            QAbstractButton* choice = box->button(button);
            // When the box has no button of the asked-for kind, its first button is clicked
            // instead.
            if (choice == nullptr) choice = box->buttons().front();
            QTest::mouseClick(choice, Qt::LeftButton);
        });
        FTimer.start(30);
    }
    // The texts of the answered boxes, in the order they appeared. Callers wait on its size.
    std::vector<std::string> texts;

private:
    QTimer FTimer;
};

class TAnimationBarProgram : public qvtest::TMainWindowProgramTest {
protected:
    TAnimationBarProgram() : TMainWindowProgramTest("qv_animbar") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kAbWidth, kAbHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        // The background is index 3. Every cell with (x + y) % 3 == 0 gets index 40 + x, for
        // example (0, 0) = 40 and (11, 1) = 51. This gives frames distinct content, and the
        // indices 40..49 fall inside the colour-cycling ranges of the second test.
        picture.fill(3);
        for (int y = 0; y < kAbHeight; ++y)
            for (int x = 0; x < kAbWidth; ++x)
                if ((x + y) % 3 == 0) picture.setPixel(x, y, uint(40 + x));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TAnimationBarProgram, framesAndDelaysAreDrivenFromTheBarTheMenusAndTheKeys) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject& project = *getCurrentProject();
            TOperationHistory& history = project.getOperationHistory();
            // The bar is found by type among the form's children; its buttons and edits are used
            // directly below.
            auto* bar = form.findChild<TAnimationBar*>();
            // Edits keep their keys only in the active window.
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            ASSERT_NE(bar, nullptr);
            QWidget* box = form.getProjects().getWorkView()->getPaintBox();
            // A freshly opened picture is one frame, so the frame label and the playback start
            // both read 1.
            EXPECT_TRUE(form.PanelAnimationControl->isEnabled());
            EXPECT_EQ(form.LabelFrameNumber->text(), QStringLiteral("1"));
            EXPECT_EQ(bar->StartBtn->text(), QStringLiteral("1"));

            // The next-frame button of a one-frame project does nothing.
            QTest::mouseClick(bar->NextBtn, Qt::LeftButton);
            EXPECT_EQ(project.getActiveFrameIndex(), 1);

            // Number of frames: 6, asked for in its dialog.
            const std::vector<uint8_t> first = abPixels(project, 1);
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgFrameCount*>(QApplication::activeModalWidget()); },
                [](QWidget* window) {
                    auto* dialog = static_cast<TDlgFrameCount*>(window);
                    dialog->FrameSpin->setValue(6);
                    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                });
            // Changing the number of frames must add exactly one history step.
            int32_t position = history.getPosition();
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miNumberOfFrames"}));
            ASSERT_TRUE(waitUntil([&] { return project.getFrameCount() == 6; }, 5000));
            EXPECT_EQ(history.getPosition(), position + 1);
            // The playback end follows the new frame count.
            EXPECT_EQ(bar->EndBtn->text(), QStringLiteral("6"));
            EXPECT_EQ(abPixels(project, 1), first);

            // Keys 2 and 1 step, going round.
            abKey(box, Qt::Key_2);
            EXPECT_EQ(project.getActiveFrameIndex(), 2);
            EXPECT_EQ(form.LabelFrameNumber->text(), QStringLiteral("2"));
            // From frame 2, the first Key_1 goes to frame 1 and the second wraps round to frame 6.
            // NextBtn then wraps from 6 back to 1.
            abKey(box, Qt::Key_1);
            abKey(box, Qt::Key_1);
            EXPECT_EQ(project.getActiveFrameIndex(), 6);
            QTest::mouseClick(bar->NextBtn, Qt::LeftButton);
            EXPECT_EQ(project.getActiveFrameIndex(), 1);

            // Right click on the end button: the active frame, no undo step.
            project.setActiveFrameIndex(3);
            position = history.getPosition();
            QTest::mouseClick(bar->EndBtn, Qt::RightButton);
            // The right click takes the active frame 3 as the playback end without a history step.
            EXPECT_EQ(project.getTimeLine().getPlaybackEndFrame(), 3);
            EXPECT_EQ(bar->EndBtn->text(), QStringLiteral("3"));
            EXPECT_EQ(history.getPosition(), position);
            // A left click asks for the start: one undo step.
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgNumberEdit*>(QApplication::activeModalWidget()); },
                [](QWidget* window) {
                    auto* dialog = static_cast<TDlgNumberEdit*>(window);
                    dialog->SpinEdit->setValue(2);
                    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                });
            // The left click opens the number dialog, which is answered with 2, and the change is
            // recorded as one step.
            QTest::mouseClick(bar->StartBtn, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return project.getTimeLine().getPlaybackStartFrame() == 2; }, 5000));
            EXPECT_EQ(history.getPosition(), position + 1);
            EXPECT_EQ(bar->StartBtn->text(), QStringLiteral("2"));
            // Shift+1 goes to the playback start, not to frame 1.
            project.setActiveFrameIndex(5);
            // With the range 2..3, Shift+1 goes to the start (2) and Shift+2 to the end (3),
            // whatever frame is active.
            abKey(box, Qt::Key_1, Qt::ShiftModifier);
            EXPECT_EQ(project.getActiveFrameIndex(), 2);
            abKey(box, Qt::Key_2, Qt::ShiftModifier);
            EXPECT_EQ(project.getActiveFrameIndex(), 3);

            // The delay edit: a typed delay is one step when the edit is left.
            project.delays.fill(100);
            // The direct change to the delays is not shown until the bar is updated, so the spin
            // box reads 100 before typing.
            bar->UpdateAnimationControls();
            QSpinBox* delay = bar->spinEditFrameDelay;
            // Keys go to the spin box's inner line edit, which holds the text.
            QLineEdit* line = delay->findChild<QLineEdit*>();
            ASSERT_NE(line, nullptr);
            position = history.getPosition();
            abFocus(delay);
            box->setFocus();
            waitFor(30);
            // Entering and leaving the edit without typing must record nothing.
            EXPECT_EQ(history.getPosition(), position) << "left without a change";
            abFocus(delay);
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("250"));
            // Typing writes the delay of active frame 3 at once, but the history step is only
            // added when focus leaves.
            EXPECT_EQ(project.delays[3], 250);
            box->setFocus();
            waitFor(30);
            EXPECT_EQ(history.getPosition(), position + 1);
            EXPECT_EQ(project.delays[3], 250);
            // The undo key inside the edit puts the delay back, the history stays.
            abFocus(delay);
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("700"));
            EXPECT_EQ(project.delays[3], 700);
            // Ctrl+Z inside the edit goes back to the value from when the edit was entered (250),
            // both in the project and in the spin box, and adds or removes no history step.
            QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(project.delays[3], 250);
            EXPECT_EQ(delay->value(), 250);
            box->setFocus();
            waitFor(30);
            EXPECT_EQ(history.getPosition(), position + 1);
            // Ctrl+Z on the canvas undoes the edit's step.
            abKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(project.delays[3], 100);
            EXPECT_EQ(history.getPosition(), position);

            // Frames per second: 25 typed stores 40 ms.
            project.getProjectSettings().setUseFps(true);
            // The settings event makes the bar switch to frames per second. 100 ms shows as 10,
            // and 25 typed is stored as 1000 / 25 = 40 ms.
            processAppEventNow(std::make_unique<TUiUpdateEvent>(
                TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
            EXPECT_EQ(bar->DelayBtn->text(), QStringLiteral("fps"));
            EXPECT_EQ(delay->value(), 10);
            EXPECT_EQ(delay->maximum(), 100);
            abFocus(delay);
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("25"));
            box->setFocus();
            waitFor(30);
            EXPECT_EQ(project.delays[3], 40);

            // The all-delay button copies to the playback range (2 .. 3).
            project.setActiveFrameIndex(3);
            position = history.getPosition();
            QTest::mouseClick(bar->AllDelayBtn, Qt::LeftButton);
            EXPECT_EQ(project.delays[2], 40);
            EXPECT_EQ(project.delays[1], 100);
            EXPECT_EQ(project.delays[4], 100);
            EXPECT_EQ(history.getPosition(), position + 1);

            // Insert and delete buttons.
            QTest::mouseClick(bar->InsertFrameBtn, Qt::LeftButton);
            EXPECT_EQ(project.getFrameCount(), 7);
            EXPECT_EQ(project.getActiveFrameIndex(), 4);
            EXPECT_EQ(abPixels(project, 4), abPixels(project, 3)) << "a copy of the frame before";
            // A plain click deletes one frame, bringing the count back to 6.
            QTest::mouseClick(bar->DeleteFrameBtn, Qt::LeftButton);
            EXPECT_EQ(project.getFrameCount(), 6);
            // With Ctrl the range dialog asks; it offers the playback range.
            int32_t rangeFirst = 0, rangeLast = 0;
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgFrameRange*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgFrameRange*>(window);
                    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                    rangeFirst = dialog->firstFrame;
                    rangeLast = dialog->lastFrame;
                });
            // All six frames are kept, so the undo of the range delete can be checked frame by
            // frame.
            std::vector<std::vector<uint8_t>> framesBefore;
            for (int32_t f = 1; f <= 6; ++f)
                framesBefore.push_back(abPixels(project, f));
            QTest::mouseClick(bar->DeleteFrameBtn, Qt::LeftButton, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([&] { return project.getFrameCount() < 6; }, 5000));
            EXPECT_EQ(rangeFirst, 2);
            EXPECT_EQ(rangeLast, 3);
            // Deleting frames 2..3 leaves 4 frames, and the old frame 4 (framesBefore[3]) moves to
            // position 2.
            ASSERT_EQ(project.getFrameCount(), 4);
            EXPECT_EQ(abPixels(project, 2), framesBefore[3]);
            // One undo restores both deleted frames in place.
            abKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(project.getFrameCount(), 6);
            for (int32_t f = 1; f <= 6; ++f)
                EXPECT_EQ(abPixels(project, f), framesBefore[size_t(f - 1)]) << "frame " << f;

            // Number of frames 6 -> 2 and back by undo.
            const std::vector<uint8_t> sixth = abPixels(project, 6);
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgFrameCount*>(QApplication::activeModalWidget()); },
                [](QWidget* window) {
                    auto* dialog = static_cast<TDlgFrameCount*>(window);
                    dialog->FrameSpin->setValue(2);
                    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miNumberOfFrames"}));
            ASSERT_TRUE(waitUntil([&] { return project.getFrameCount() == 2; }, 5000));
            abKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(project.getFrameCount(), 6);
            EXPECT_EQ(abPixels(project, 6), sixth);

            // The spare frame: stored with Ctrl+J, copied back with Alt+J,
            // deleted from its sub-menu.
            project.setActiveFrameIndex(1);
            // The active frame was set directly, so the UI is updated before the key acts on frame
            // 1.
            processAppEventNow(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
            // Ctrl+J stores frame 1 as the spare frame.
            abKey(box, Qt::Key_J, Qt::ControlModifier);
            ASSERT_TRUE(project.isSpareFrameEnabled());
            project.setActiveFrameIndex(5);
            // Frame 5 is filled with 9 outside the history. The backup call follows, so the undo
            // after Alt+J returns to the all-9 frame.
            project.getLayerStack()
                .getActiveLayerWithFrames()
                ->getFramePlanes()
                ->getFrame(TFrameContainerType::fctIndexedColor, 5)
                ->fill(9);
            project.backupActiveFrameData();
            position = history.getPosition();
            // Alt+J copies the spare frame (frame 1) over frame 5 as one history step.
            abKey(box, Qt::Key_J, Qt::AltModifier);
            EXPECT_EQ(abPixels(project, 5), abPixels(project, 1));
            EXPECT_EQ(history.getPosition(), position + 1);
            abKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(abPixels(project, 5), std::vector<uint8_t>(kAbWidth * kAbHeight, 9));
            ASSERT_TRUE(
                qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miSpareFrame", "miDeleteSpareFrame"}));
            // The menu command is given 50 ms before the spare frame is checked as gone.
            waitFor(50);
            EXPECT_FALSE(project.isSpareFrameEnabled());
        }),
        0);
}

TEST_F(TAnimationBarProgram, colorCyclingBecomesANewAnimationAndTheHistoryAnimationIsRefusedUnsaved) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TGradientCollection& gradients = project.getGradients(TFrameContainerType::fctIndexedColor);
                  // Only the two gradients added here cycle.
                  gradients.clear();
                  // Indices 40..43 cycle at speed 2 and 44..49 at speed 3. The test expects 12
                  // frames of 166 ms from them.
                  TGradient* slow = gradients.addGradient();
                  slow->setRange(40, 43);
                  slow->speed = 2;
                  slow->cycleEnabled = true;
                  TGradient* quick = gradients.addGradient();
                  quick->setRange(44, 49);
                  quick->speed = 3;
                  quick->cycleEnabled = true;
                  {
                      // Scoped to this block, so its timer stops before the next part sets up its
                      // own answerer. It answers Yes to every box.
                      TAbBoxAnswerer yes(&form, QMessageBox::Yes);
                      ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                          {"miAnimation", "miCreateFromColorCycling"}));
                      // The animation opens as a new project, which becomes the current one.
                      ASSERT_TRUE(waitUntil([&] { return getCurrentProject() != &project; }, 8000));
                      waitFor(100);
                  }
                  TProject& animation = *getCurrentProject();
                  EXPECT_EQ(animation.getFrameCount(), 12);
                  EXPECT_EQ(animation.delays[1], 166);
                  EXPECT_EQ(animation.delays[12], 166);
                  // Frame 7 keeps the original pixel indices, while the palette changes between
                  // frames, as the palette comparison of frames 1 and 3 shows.
                  EXPECT_EQ(abPixels(animation, 7), abPixels(project, 1));
                  EXPECT_FALSE(*animation.getLayerStack()
                                    .getActiveLayerWithFrames()
                                    ->getFramePlanes()
                                    ->getFrame(TFrameContainerType::fctIndexedColor, 1)
                                    ->getRgbTablePtr() ==
                               *animation.getLayerStack()
                                    .getActiveLayerWithFrames()
                                    ->getFramePlanes()
                                    ->getFrame(TFrameContainerType::fctIndexedColor, 3)
                                    ->getRgbTablePtr())
                      << "the palette moved on by the third frame";

                  // Speeds whose product passes 2^31: the frame-count message, nothing made.
                  form.getProjects().getProjectTabs().switchProject(&project, false);
                  slow->speed = 46337;
                  quick->speed = 46339;
                  const size_t projects = form.getProjects().getProjectTabs().getTabs().getCount();
                  // Not scoped: it stays alive to the end of the lambda and also answers the boxes
                  // of the undo-history part.
                  TAbBoxAnswerer answers(&form, QMessageBox::Yes);
                  ASSERT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miCreateFromColorCycling"}));
                  // Waits for at least two boxes and checks that the last one carries the
                  // frame-count message.
                  ASSERT_TRUE(waitUntil([&] { return answers.texts.size() >= 2; }, 5000));
                  waitFor(100);
                  EXPECT_NE(answers.texts.back().find(getText("STRING_CONST.01CE")), std::string::npos);
                  // Neither a new current project nor a new tab is created.
                  EXPECT_EQ(getCurrentProject(), &project);
                  EXPECT_EQ(size_t(form.getProjects().getProjectTabs().getTabs().getCount()), projects);

                  // The animation from the undo history wants the changes saved.
                  project.setUnsavedChanges(true);
                  // Insert and Ctrl+Delete are each tied to two commands. The keeper names pick
                  // insert frame and delete frame in the shortcut dialog, adding history steps
                  // first.
                  abKey(form.getProjects().getWorkView()->getPaintBox(), Qt::Key_Insert, Qt::NoModifier,
                        "miInsertFrame");
                  abKey(form.getProjects().getWorkView()->getPaintBox(), Qt::Key_Delete, Qt::ControlModifier,
                        "miDeleteFrame");
                  // The count before, so only a box shown by the next command is read.
                  const size_t before = answers.texts.size();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miAnimation", "miCreateAnimationFromUndoHistory"}));
                  ASSERT_TRUE(waitUntil([&] { return answers.texts.size() > before; }, 5000));
                  EXPECT_EQ(answers.texts.back(),
                            getText("STRING_CONST.error.createFromModificationHistory.unsavedChanges"));
              }),
              0);
}

} // namespace qvtest_animation_bar_ui

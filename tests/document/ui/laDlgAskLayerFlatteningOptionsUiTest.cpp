/*
 * Tests the flattening options dialog: its starting choice, what execute returns and writes back
 * for OK and for each way of cancelling, its own Enter handler, its use by a layer merge, and
 * whether its texts fit. execute runs the dialog modally and does not return until it closes, so
 * each test makes a TDialogDriver first. The driver's timer fires inside that modal loop and runs
 * the test's action on the dialog.
 */
#include "document/ui/laDlgAskLayerFlatteningOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTextsWhole.h"

namespace qv {
namespace {

// Acts on the options dialog as soon as it is shown modally.
class TDialogDriver {
public:
    // Polls every 5 ms for an active modal widget of the dialog's type; other modal widgets and
    // empty polls are skipped and polling goes on.
    explicit TDialogDriver(std::function<void(TDlgAskLayerFlatteningOptions&)> action) {
        FTimer.setInterval(5);
        // The lambda captures this, so the driver has to outlive the execute call it drives; each
        // test declares it just before that call in the same scope.
        QObject::connect(&FTimer, &QTimer::timeout, [this, action] {
            auto* dialog = qobject_cast<TDlgAskLayerFlatteningOptions*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            // Stopping before the action means it runs once, even if it spins the event loop while
            // closing the dialog, so shown ends at 1.
            FTimer.stop();
            ++shown;
            action(*dialog);
        });
        FTimer.start();
    }
    int shown = 0;

private:
    QTimer FTimer;
};

class TDlgAskLayerFlatteningOptionsTest : public qvtest::TSettingsFolderTest {};

TEST_F(TDlgAskLayerFlatteningOptionsTest, startsWithTheExistingColoursChosen) {
    TDlgAskLayerFlatteningOptions dialog;
    EXPECT_TRUE(dialog.radioUseDestinationLayerPalette->isChecked());
    EXPECT_FALSE(dialog.radioUseOptimizedPalette->isChecked());
    EXPECT_TRUE(dialog.OkBtn->isDefault());
}

// Each row starts option at the value it does not expect, so a pass proves that OK wrote the
// checked radio button into option.
TEST_F(TDlgAskLayerFlatteningOptionsTest, okGivesTheChosenOption) {
    struct TRow {
        bool optimized;
        TLayerFlatteningOption expected;
    } rows[] = {{false, TLayerFlatteningOption::lfoUseDestinationLayerPalette},
                {true, TLayerFlatteningOption::lfoUseOptimizedPalette}};
    for (const TRow& row : rows) {
        TDialogDriver driver([&](TDlgAskLayerFlatteningOptions& dialog) {
            (row.optimized ? dialog.radioUseOptimizedPalette : dialog.radioUseDestinationLayerPalette)
                ->setChecked(true);
            dialog.OkBtn->click();
        });
        // Starts from the other value, so that only the dialog can set it.
        TLayerFlatteningOption option = row.optimized ? TLayerFlatteningOption::lfoUseDestinationLayerPalette
                                                      : TLayerFlatteningOption::lfoUseOptimizedPalette;
        // execute returns true on OK and writes the chosen option into its argument.
        EXPECT_TRUE(TDlgAskLayerFlatteningOptions::execute(option));
        EXPECT_EQ(driver.shown, 1);
        EXPECT_EQ(option, row.expected);
    }
}

TEST_F(TDlgAskLayerFlatteningOptionsTest, enterClicksOk) {
    // Both the main Return key and the keypad Enter key must close the dialog as OK.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        TDialogDriver driver([&](TDlgAskLayerFlatteningOptions& dialog) {
            dialog.radioUseOptimizedPalette->setChecked(true);
            // Focus sits on a radio button, not on OK, so the key press reaches OK only through
            // the dialog's Enter handling.
            dialog.radioUseOptimizedPalette->setFocus();
            QTest::keyClick(&dialog, key);
        });
        TLayerFlatteningOption option = TLayerFlatteningOption::lfoUseDestinationLayerPalette;
        EXPECT_TRUE(TDlgAskLayerFlatteningOptions::execute(option));
        EXPECT_EQ(option, TLayerFlatteningOption::lfoUseOptimizedPalette);
    }
}

// The key handler itself, without the default button's own Enter handling.
TEST_F(TDlgAskLayerFlatteningOptionsTest, keyPressClicksOkOnEnterOnly) {
    TDlgAskLayerFlatteningOptions dialog;
    dialog.radioUseOptimizedPalette->setChecked(true);
    QSignalSpy clicks(dialog.OkBtn, &QPushButton::clicked);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    dialog.FormKeyPress(&other);
    EXPECT_EQ(clicks.count(), 0);
    // Checking the radio button alone does not change selectedOption; it follows the radio buttons
    // only once OK is clicked.
    EXPECT_EQ(dialog.selectedOption, TLayerFlatteningOption::lfoUseDestinationLayerPalette);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    dialog.FormKeyPress(&enter);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(dialog.selectedOption, TLayerFlatteningOption::lfoUseOptimizedPalette);
}

// The Cancel button, Escape and a plain close must each make execute return false.
TEST_F(TDlgAskLayerFlatteningOptionsTest, cancelEscapeAndTheCloseBoxCancel) {
    const std::function<void(TDlgAskLayerFlatteningOptions&)> ways[] = {
        [](TDlgAskLayerFlatteningOptions& dialog) { dialog.btnCancel->click(); },
        [](TDlgAskLayerFlatteningOptions& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](TDlgAskLayerFlatteningOptions& dialog) { dialog.close(); },
    };
    for (const auto& way : ways) {
        TDialogDriver driver([&](TDlgAskLayerFlatteningOptions& dialog) {
            dialog.radioUseOptimizedPalette->setChecked(true);
            way(dialog);
        });
        TLayerFlatteningOption option = TLayerFlatteningOption::lfoUseDestinationLayerPalette;
        EXPECT_FALSE(TDlgAskLayerFlatteningOptions::execute(option));
        EXPECT_EQ(driver.shown, 1);
        // A cancelled dialog leaves the caller's option unchanged, even though the optimized radio
        // button was checked first.
        EXPECT_EQ(option, TLayerFlatteningOption::lfoUseDestinationLayerPalette);
    }
}

// The merge asks through the dialog; closing it leaves the layers alone.
TEST_F(TDlgAskLayerFlatteningOptionsTest, closingTheDialogCancelsTheMerge) {
    // The event queue is created before the project and freed only after the project's scope ends,
    // so the project never outlives it.
    createAppEventQueue();
    TDlgAskLayerFlatteningOptions::registerDialog();
    {
        TProject project;
        TProjectLayerStack& stack = project.getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 8, 8, 1));
        TProjectLayer* top = stack.getLayer(0);
        TProjectLayer* bottom = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        ASSERT_NE(bottom, nullptr);
        top->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)->setPixel(1, 1, 7);
        top->setOpacity(50);
        // Records the history count, so the test can show that a cancelled merge adds no step and
        // a finished one adds exactly one.
        const int32_t steps = project.getOperationHistory().getCount();

        TDialogDriver closer([](TDlgAskLayerFlatteningOptions& dialog) { dialog.close(); });
        TLayerUtils::mergeDown(project, top);
        EXPECT_EQ(closer.shown, 1);
        // Closing the dialog leaves both layers, so top is still valid for the second merge.
        EXPECT_EQ(stack.getCount(), 2);
        EXPECT_EQ(project.getOperationHistory().getCount(), steps);

        TDialogDriver okay([](TDlgAskLayerFlatteningOptions& dialog) { dialog.OkBtn->click(); });
        TLayerUtils::mergeDown(project, top);
        EXPECT_EQ(okay.shown, 1);
        EXPECT_EQ(stack.getCount(), 1);
        EXPECT_EQ(project.getOperationHistory().getCount(), steps + 1);
    }
    TProjectLayerProcessing::setFlatteningOptionsDialog(nullptr);
    freeAppEventQueue();
}

TEST_F(TDlgAskLayerFlatteningOptionsTest, everyTextShowsWhole) {
    TDlgAskLayerFlatteningOptions dialog;
    dialog.show();
    // Waits until the window is exposed and pending events are processed, so the layout is done
    // before the texts are measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    qvtest::expectTextsWhole(&dialog, &dialog);
    dialog.btnCancel->click();
}

} // namespace
} // namespace qv

/*
 * Tests the main form itself. It covers the menu bar built from the menu model with its default
 * shortcuts, and the start-up sequence: the window is enabled at the first idle moment, the post
 * start-up steps run once and wait for the splash window, and a new project is offered only when
 * no file is given. It also covers dropped files, which queue in order and wait while Escape is
 * held, the progress panel, the event timer, the work view slot, the hidden resource form and the
 * starting brush. The fixture creates only some globals. makeForm replaces the file openers, so
 * "opening" an image just records its name in FOpened.
 */
#include "mainwindow/ui/apMainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/rsVisualResources.h"
#include "core/apProgress.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apDlgCreateProject.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

using qvtest::waitUntil;

// Each test builds its own form through makeForm; tests that need the brush or the shared UI
// values create them before that.
class TMainFormTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        applicationClosing = false;
        mainWindowIdleReached = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
    }
    // The brush and shared UI values are freed here because some tests create them. The
    // preferences a test may set are reset for the next one.
    void TearDown() override {
        FForm.reset();
        freeCurrentBrush();
        freeSharedGlobalUIValues();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        TSettingsFolderTest::TearDown();
    }

    // Only three openers are replaced. matchesAnimation is false and matchesImage is true, so
    // every queued name reaches openImage, which records it and reports success. Calling makeForm
    // again destroys the previous form.
    TMainForm& makeForm(const std::vector<std::string>& parameters = {}) {
        FForm = std::make_unique<TMainForm>(parameters);
        TPendingFileOpeners openers = FForm->getFileOpeners();
        openers.matchesAnimation = [](const std::string&, bool, std::string&) { return false; };
        openers.matchesImage = [](const std::string&, std::string&) { return true; };
        openers.openImage = [this](const std::string& name) {
            FOpened.push_back(name);
            return true;
        };
        FForm->setFileOpeners(openers);
        return *FForm;
    }

    std::unique_ptr<TMainForm> FForm;
    std::vector<std::string> FOpened;
};

} // namespace

TEST_F(TMainFormTest, menusComeFromTheMenuModelWithTheirDefaultShortcuts) {
    TMainForm& form = makeForm();
    QStringList menus;
    // The texts of the menu bar's top-level entries, in order.
    for (QAction* action : form.mainMenuBar->actions())
        menus << action->text();
    EXPECT_EQ(menus.first(), "File");
    EXPECT_TRUE(menus.contains("Tile Mapping"));
    // The keys without a visible command stay out of the menu bar.
    for (const QString& menu : menus)
        EXPECT_FALSE(menu.contains("Other")) << menu.toStdString();
    QAction* create = form.findAction("miCreateProject");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->text(), "Create Project\tCtrl+N");
    EXPECT_EQ(form.findAction("miSaveModifiedProjects")->text(), "Save Modified Projects\tShift+Ctrl+S");
    // The entry opens the new-project dialog, inside File > New.
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(form.hasCommand("miCreateProject"));
    auto* fileMenu = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miFile"));
    ASSERT_NE(fileMenu, nullptr);
    auto* newMenu = fileMenu->findChild<QMenu*>(QStringLiteral("miNewProject"));
    ASSERT_NE(newMenu, nullptr);
    EXPECT_TRUE(newMenu->actions().contains(create));
    // The design's shortcuts are the default set.
    EXPECT_EQ(defaultShortcuts().findByName("miCreateProject").shortCut, 0x4000 | 'N');
}

TEST_F(TMainFormTest, theFirstIdleMomentEnablesTheWindowAndTheStartUpStepsRunOnce) {
    TMainForm& form = makeForm();
    // The form stays disabled until it is shown and the first idle moment arrives.
    EXPECT_FALSE(form.isEnabled());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(mainWindowIdleReached);
    // The start-up steps write the state version into the test's settings folder.
    EXPECT_EQ(readSettingsInteger("Misc", "appStateVersion", 0), 1);
    EXPECT_FALSE(form.isNewProjectRequestedAtStart());
}

TEST_F(TMainFormTest, aNewProjectAtStartOnlyWhenNoFileWaits) {
    preferences.NewOnStartup = true;
    // The start-up step opens the new-project dialog; it is cancelled here.
    bool dialogShown = false;
    // Every 20 ms the timer looks through the top-level windows for a visible create-project
    // dialog and cancels it, so the dialog cannot block the wait. It starts before the form exists
    // so it is ready at start-up.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&dialogShown] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TDlgCreateProject*>(window); dialog && dialog->isVisible()) {
                dialogShown = true;
                dialog->CancelBtn->click();
            }
    });
    poll.start();
    {
        TMainForm& form = makeForm();
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
        EXPECT_TRUE(form.isNewProjectRequestedAtStart());
        EXPECT_TRUE(dialogShown);
    }
    // The first form is destroyed before the second is made, so the two never coexist and the
    // first block's reference is not used again.
    FForm.reset();
    dialogShown = false;
    {
        // A start parameter is a file to open; opening it replaces the new-project request.
        TMainForm& form = makeForm({"/pics/start.png"});
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone() && !FOpened.empty(); }));
        EXPECT_FALSE(form.isNewProjectRequestedAtStart());
        EXPECT_EQ(FOpened, std::vector<std::string>{"/pics/start.png"});
        EXPECT_FALSE(dialogShown);
    }
}

TEST_F(TMainFormTest, theStartUpStepsWaitForTheSplashWindow) {
    bool splash = true;
    TMainForm& form = makeForm();
    // While this callback returns true, the post start-up steps are held back.
    form.setSplashWindowPresent([&splash] { return splash; });
    form.show();
    // A predicate that is never true makes waitUntil just run events for the given time, here 200
    // ms.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.isPostStartUpDone());
    splash = false;
    // Something happens (the splash closing) and the next idle moment arms the steps.
    QTimer::singleShot(0, [] {});
    EXPECT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
}

TEST_F(TMainFormTest, droppedFilesKeepTheirWholeNamesAndOpenInTheShellsOrder) {
    TMainForm& form = makeForm();
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
    // 1 + 299 characters, a 300-character path, which must reach the queue whole.
    const QString longName = "/" + QString(299, QLatin1Char('d'));
    QMimeData data;
    // The https URL is not a local file and is left out, so 3 of the 4 URLs are queued, in the
    // order given.
    data.setUrls({QUrl::fromLocalFile("/drop/one.png"), QUrl("https://example.org/not-a-file.png"),
                  QUrl::fromLocalFile(longName), QUrl::fromLocalFile("/drop/three.png")});
    form.queueDroppedFiles(TMainForm::droppedFileNames(data));
    // The queue is copied right after queueing, before the idle handler opens any of the files.
    const std::deque<std::string> queued = form.getFilesToLoad().getFiles();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[1].size(), 300u);
    ASSERT_TRUE(waitUntil([&] { return FOpened.size() == 3; }));
    EXPECT_EQ(FOpened,
              (std::vector<std::string>{"/drop/one.png", longName.toStdString(), "/drop/three.png"}));
}

// An Escape whose release went elsewhere does not hold the waiting files
// back: the held keys are brought up to date before the queue asks.
TEST_F(TMainFormTest, aStaleEscapeDoesNotHoldTheFilesBack) {
    TMainForm& form = makeForm();
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
    TKeyStateTracker keys;
    // The tracker is installed for the form to consult. It is removed before the checks, because
    // it lives only in this test.
    installKeyStateTracker(&keys);
    // Escape is marked down 5 seconds ago with no repeat since, which the queue must treat as
    // stale.
    keys.setKeyDown(vk::Escape, true, TKeyStateTracker::TClock::now() - std::chrono::seconds(5));
    form.queueDroppedFiles({"/drop/after escape.png"});
    const bool opened = waitUntil([&] { return FOpened.size() == 1; });
    installKeyStateTracker(nullptr);
    EXPECT_TRUE(opened);
    // Bringing the held keys up to date also cleared the stale Escape.
    EXPECT_FALSE(keys.isKeyDown(vk::Escape));
}

// While Escape is really held (its presses repeat) the files wait.
TEST_F(TMainFormTest, aHeldEscapeHoldsTheFilesBackUntilReleased) {
    TMainForm& form = makeForm();
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
    TKeyStateTracker keys;
    installKeyStateTracker(&keys);
    QTimer repeat;
    // The timer marks Escape down again every 30 ms, as key auto-repeat would, so the press never
    // goes stale.
    QObject::connect(&repeat, &QTimer::timeout, [&keys] { keys.setKeyDown(vk::Escape, true); });
    keys.setKeyDown(vk::Escape, true);
    repeat.start(30);
    form.queueDroppedFiles({"/drop/while held.png"});
    // Nothing may open during these 1.5 s while Escape keeps repeating.
    waitUntil([] { return false; }, 1500);
    const size_t whileHeld = FOpened.size();
    repeat.stop();
    keys.setKeyDown(vk::Escape, false);
    // After the release, a posted event brings the next idle moment, where the queue is asked
    // again.
    QTimer::singleShot(0, [] {});
    const bool opened = waitUntil([&] { return FOpened.size() == 1; });
    installKeyStateTracker(nullptr);
    EXPECT_EQ(whileHeld, 0u);
    EXPECT_TRUE(opened);
}

TEST_F(TMainFormTest, theProgressPanelShowsWhileAnySourceRuns) {
    TMainForm& form = makeForm();
    form.show();
    // Two independent progress sources; the panel shows while either has a task running.
    const int32_t load = newProgressSource();
    const int32_t save = newProgressSource();
    EXPECT_FALSE(form.progressPannel->isVisible());
    sendProgress(load, 1);
    EXPECT_TRUE(form.progressPannel->isVisible());
    EXPECT_FALSE(form.StatusLabel->isVisible());
    sendProgress(save, 50);
    // Load has ended, but save is still at 50, so the idle call keeps the panel up.
    sendProgress(load, 100); // 100 ends a task like -1
    form.appOnIdle();
    EXPECT_TRUE(form.progressPannel->isVisible());
    sendProgress(save, -1);
    // Still shown until the next idle call.
    EXPECT_TRUE(form.progressPannel->isVisible());
    // Once every source has ended, the next idle call hides the panel, shows the status label
    // again and leaves no override cursor.
    form.appOnIdle();
    EXPECT_FALSE(form.progressPannel->isVisible());
    EXPECT_TRUE(form.StatusLabel->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TMainFormTest, queuedEventsAreProcessedByTheEventTimer) {
    // The handler counts only UI update events; count points at the test's counter.
    struct TCounter : TAppEventHandler {
        int* count;
        explicit TCounter(int* c) : count(c) {}
        bool canProcess(const TAppEvent& event) override {
            return dynamic_cast<const TUiUpdateEvent*>(&event);
        }
        void process(TAppEvent&) override { ++*count; }
    };
    int processed = 0;
    getAppEventQueue()->addHandler(std::make_unique<TCounter>(&processed));
    TMainForm& form = makeForm();
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isPostStartUpDone(); }));
    getAppEventQueue()->enqueue(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueLayers}));
    // enqueue does not run handlers at once; the form's event timer processes the event later and
    // empties the queue.
    EXPECT_EQ(processed, 0);
    EXPECT_TRUE(waitUntil([&] { return processed == 1; }));
    EXPECT_EQ(getAppEventQueue()->queuedEventCount(), 0);
}

TEST_F(TMainFormTest, theWorkspaceShowsTheWorkViewItIsGiven) {
    // Without the home tab no project tab shows while no project is open.
    appOptions.homeScreenEnabled = false;
    TMainForm& form = makeForm();
    form.show();
    auto* view = new QLabel("view");
    // setWorkView returns the view it replaces, null the first time, and parents the new one to
    // the work space panel.
    EXPECT_EQ(form.setWorkView(view), nullptr);
    EXPECT_EQ(form.getWorkView(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->parentWidget(), form.panelAppWorkSpace);
    // Setting null hands the label back, and the test deletes it itself.
    EXPECT_EQ(form.setWorkView(nullptr), view);
    delete view;
    EXPECT_FALSE(form.TabSetProjects->isVisible());
}

TEST_F(TMainFormTest, theWindowMakesTheHiddenResourceFormWithIconsAndCursors) {
    TMainForm& form = makeForm();
    form.show();
    ASSERT_NE(DlgVisualResources, nullptr);
    // The resource form is a hidden child of the main form; destroying the form resets the global
    // pointer to null.
    EXPECT_EQ(DlgVisualResources->parent(), &form);
    EXPECT_FALSE(DlgVisualResources->isVisible());
    EXPECT_FALSE(DlgVisualResources->imagesMulti32x32.empty());
    EXPECT_TRUE(hasScreenCursor(1));
    FForm.reset();
    EXPECT_EQ(DlgVisualResources, nullptr);
}

// The window starts with the circular 1-pixel tip in the foreground colour:
// the brush made before it is all transparent and would paint nothing.
TEST_F(TMainFormTest, theWindowStartsWithTheOnePixelRoundTipInTheForegroundColour) {
    // The shared values and the brush exist before the form, so the form sets the brush up as it
    // is built. TearDown frees both.
    createSharedGlobalUIValues();
    createCurrentBrush();
    makeForm();
    const TBitmapBrush& brush = *getCurrentBrush();
    EXPECT_EQ(brush.getWidth(), 1);
    EXPECT_EQ(brush.getHeight(), 1);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    ASSERT_NE(getSharedGlobalUIValues(), nullptr);
    // The brush colour is the foreground colour cut to a byte. It must differ from the transparent
    // colour, or the tip would paint nothing.
    EXPECT_EQ(brush.getColor(), uint8_t(getSharedGlobalUIValues()->getForegroundDrawingColor()));
    EXPECT_NE(brush.getColor(), brush.getTransparentColor());
    const TFrame* frame = brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getPixel(0, 0), brush.getColor());
}

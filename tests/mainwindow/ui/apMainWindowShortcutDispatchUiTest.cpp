// Keyboard shortcuts in the real main window: key events sent as the user
// types them reach their menu commands in the dispatch order (edit fields,
// buttons in the tab order, a held mouse button, keys of two commands), the
// hold-to-use processor ends its modes on the key's release or when the
// application loses the keyboard, and the start-up set-up and the one-use
// reset change the current keys as they should.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apKeyboardShortcutRules.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apDlgShortcutChangedInfo.h"
#include "mainwindow/ui/apKeyboardProcessing.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "platform/apSettingsStore.h"
#include "platform/ui/apKeyStateEventFilter.h"
#include "projectfile/prProjectManager.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;

// File-local names of their own: test files compile in batches.
namespace shortcutdispatchtest {

namespace {

using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;
constexpr uint8_t kPaper = 1;
constexpr uint8_t kInk = 9;
constexpr TShortCut kCtrlW = 16471;

using TPixels = std::vector<uint8_t>;

class TShortcutDispatchTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedFactories = getProjectPartFactories();
        FHome = appOptions.homeScreenEnabled;
        FRedefine = appPresets.redefineAltKeyUsage;
        FAltPick = appPresets.altPickColorMode;
        appOptions.homeScreenEnabled = false;
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        registerBlendModes();
        registerCanvasProjectParts();
        registerFloatingSelectionProjectPart();
        createCurrentBrush();
        createProjectManager();
        createDrawingFramework();
        createToolManager();
        // The program feeds the key state from every event, before the
        // main window exists.
        installKeyStateTracker(&FKeys);
        FKeyFilter = TKeyStateEventFilter::installOnApplication();
        applicationClosing = false;
        mainWindowIdleReached = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        beforeStart();
        FForm = std::make_unique<TMainForm>(std::vector<std::string>{});
        FForm->resize(1000, 650);
        FForm->show();
        ASSERT_TRUE(waitUntil([&] { return FForm->isPostStartUpDone(); }));
        projects().onAskSaveChanges = [](const std::string&) { return TDialogAnswer::daNo; };
    }
    void TearDown() override {
        FForm.reset();
        delete FKeyFilter;
        installKeyStateTracker(nullptr);
        setCurrentProject(nullptr);
        freeToolManager();
        freeDrawingFramework();
        freeProjectManager();
        freeCurrentBrush();
        freeBlendModes();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        appOptions.homeScreenEnabled = FHome;
        appPresets.redefineAltKeyUsage = FRedefine;
        appPresets.altPickColorMode = FAltPick;
        setProjectPartFactories(FSavedFactories);
        TSettingsFolderTest::TearDown();
    }
    virtual void beforeStart() {}

    TMainFormProjects& projects() const { return FForm->getProjects(); }
    int32_t projectCount() const { return getProjectManager()->getCount(); }

    // A new project shown as the current one, paper all over.
    TProject* openProject() {
        TProject* project = getProjectManager()->createNewProject(kWidth, kHeight, 1, false, false);
        EXPECT_NE(project, nullptr);
        if (!project) return nullptr;
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        layer->setTransparentColor(-1);
        layer->setIsSelected(true);
        frameOf(*project).fill(kPaper);
        project->backupActiveFrameData();
        projects().getProjectTabs().switchProject(project, false);
        EXPECT_TRUE(waitUntil([&] { return getCurrentProject() == project && view()->isVisible(); }));
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        waitFor(30);
        return project;
    }
    static TFrame& frameOf(TProject& project) {
        return *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
            TFrameContainerType::fctIndexedColor, 1);
    }
    static TPixels pixelsOf(TProject& project) {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frameOf(project).getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    TDrawingAreaFrame* view() const { return projects().getWorkView(); }
    QWidget* box() const { return view()->getPaintBox(); }
    QPoint boxPoint(int32_t x, int32_t y) const {
        const TPoint canvas = view()->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
        return QPoint(canvas.x, canvas.y);
    }

    // The user gives a command a key (as the shortcut dialog does): the key
    // is taken from the commands of its group, stored to the menu and handed out.
    void giveKey(const std::string& name, TShortCut key) {
        TKeyboardShortcuts& active = activeShortcuts();
        const TKeyboardShortcut entry = active.findByName(name);
        ASSERT_GE(entry.index, 0) << name;
        active.redefine(entry.index, key);
        active.storeToMenu(FForm->getMainMenu());
        FForm->applyKeyboardShortcuts();
    }
    // Two commands hold one key (as an older settings file can leave them).
    void shareKey(const std::string& first, const std::string& second, TShortCut key) {
        giveKey(first, key);
        TKeyboardShortcuts& active = activeShortcuts();
        active.setShortCut(active.findByName(second).index, key);
        active.storeToMenu(FForm->getMainMenu());
        FForm->applyKeyboardShortcuts();
        ASSERT_TRUE(active.hasDuplicate(key));
    }

    static void sendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                        bool autoRepeat = false, const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &event);
    }

    TKeyStateTracker FKeys;
    TKeyStateEventFilter* FKeyFilter = nullptr;
    std::unique_ptr<TMainForm> FForm;
    TProjectPartFactories FSavedFactories;
    bool FHome = false;
    bool FRedefine = false;
    bool FAltPick = false;
};

// The shortcut value of a key event: virtual key, 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt; a modifier pressed alone counts as held.
TEST(TShortcutKeyValues, keyEventsGiveTheStoredValues) {
    struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        TShortCut expected;
    } const cases[] = {
        {Qt::Key_W, Qt::ControlModifier, 0, 16471},
        {Qt::Key_Control, Qt::NoModifier, 0, 16401},
        {Qt::Key_Control, Qt::ControlModifier, 0, 16401},
        {Qt::Key_Alt, Qt::NoModifier, 0, 32786},
        {Qt::Key_Alt, Qt::AltModifier, 0, 32786},
        {Qt::Key_Shift, Qt::ShiftModifier, 0, 0x2010},
        {Qt::Key_F24, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 0, 57479},
        {Qt::Key_Comma, Qt::NoModifier, 0, 188},
        {Qt::Key_Plus, Qt::ShiftModifier, 0, 8379},
        {Qt::Key_Equal, Qt::NoModifier, 0, 187},
        {Qt::Key_Semicolon, Qt::NoModifier, 0, 186},
        {Qt::Key_QuoteLeft, Qt::NoModifier, 0, 192},
        {Qt::Key_BracketLeft, Qt::NoModifier, 0, 219},
        {Qt::Key_Apostrophe, Qt::NoModifier, 0, 222},
        {Qt::Key_Less, Qt::NoModifier, 94, 226},
        {Qt::Key_Greater, Qt::ShiftModifier, 94, 0x2000 | 226},
        {Qt::Key_5, Qt::KeypadModifier, 0, 0x65},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, 0x6B},
        {Qt::Key_Space, Qt::NoModifier, 0, 32},
        {Qt::Key_Left, Qt::ShiftModifier, 0, 0x2025},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        EXPECT_EQ(TMainForm::shortCutOfKeyEvent(event), c.expected) << "Qt key 0x" << std::hex << c.key;
    }
    // Letters, digits and F1 to F24 with any modifiers, against the codes
    // written out: A-Z 0x41.., 0-9 0x30.., F1 0x70...
    std::mt19937 random(48);
    for (int i = 0; i < 400; ++i) {
        const int kind = int(random() % 3);
        int key = 0;
        TShortCut code = 0;
        if (kind == 0) {
            const int n = int(random() % 26);
            key = Qt::Key_A + n;
            code = TShortCut(0x41 + n);
        } else if (kind == 1) {
            const int n = int(random() % 10);
            key = Qt::Key_0 + n;
            code = TShortCut(0x30 + n);
        } else {
            const int n = int(random() % 24);
            key = Qt::Key_F1 + n;
            code = TShortCut(0x70 + n);
        }
        const unsigned bits = unsigned(random() % 8);
        Qt::KeyboardModifiers modifiers;
        if (bits & 1) {
            modifiers |= Qt::ShiftModifier;
            code |= 0x2000;
        }
        if (bits & 2) {
            modifiers |= Qt::ControlModifier;
            code |= 0x4000;
        }
        if (bits & 4) {
            modifiers |= Qt::AltModifier;
            code |= 0x8000;
        }
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        ASSERT_EQ(TMainForm::shortCutOfKeyEvent(event), code) << "Qt key 0x" << std::hex << key;
    }
}

// Ctrl+W closes the current tab; Ctrl+Z and Ctrl+Y take a stroke back and
// bring it again, pixel for pixel, whether the canvas or the window has the keys.
TEST_F(TShortcutDispatchTest, keysRunTheirMenuCommands) {
    TProject* project = openProject();
    ASSERT_NE(project, nullptr);
    const TPixels before = pixelsOf(*project);
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(4, 4));
    QTest::mouseMove(box(), boxPoint(20, 9));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(20, 9));
    waitFor(20);
    const TPixels stroke = pixelsOf(*project);
    ASSERT_NE(stroke, before) << "the stroke did not draw";
    for (QWidget* target : {box(), static_cast<QWidget*>(FForm.get())}) {
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pixelsOf(*project), before);
        QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(pixelsOf(*project), stroke);
    }
    EXPECT_EQ(FForm->getLatestShortCutUsed(), TShortCut(0x4000 | 'Y'));

    ASSERT_NE(openProject(), nullptr);
    ASSERT_EQ(projectCount(), 2);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 1);
    EXPECT_EQ(FForm->getLatestShortCutUsed(), kCtrlW);
    EXPECT_EQ(getCurrentProject(), project);
    QTest::keyClick(FForm.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 0);
}

// The menus show the keys; the toolkit itself runs no command on them (the
// key event is what runs it, once).
TEST_F(TShortcutDispatchTest, menusShowKeysThatOnlyTheDispatchRuns) {
    QAction* close = FForm->findAction("miCloseProject");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->text().endsWith(QString::fromStdString("\t" + shortCutToDisplayText(kCtrlW))));
    QList<QAction*> commands = FForm->mainMenuBar->findChildren<QAction*>();
    commands += projects().getTabMenu()->actions();
    for (QAction* action : commands)
        EXPECT_TRUE(action->shortcuts().isEmpty()) << action->objectName().toStdString();
    // The tab menu's close command shows the key of its menu item.
    auto* tabClose = projects().findChild<QAction*>(QStringLiteral("actionCloseProject"));
    ASSERT_NE(tabClose, nullptr);
    EXPECT_TRUE(tabClose->text().endsWith(QString::fromStdString("\t" + shortCutToDisplayText(kCtrlW))));
    giveKey("miCloseProject", 0x4000 | 'K');
    EXPECT_TRUE(close->text().endsWith(QString::fromStdString("\t" + shortCutToDisplayText(0x4000 | 'K'))));
    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 2) << "Ctrl+W no longer closes";
    QTest::keyClick(box(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 1);
}

// Ctrl held down repeats its press: only the first press is a shortcut.
TEST_F(TShortcutDispatchTest, anAutoRepeatedModifierRunsNothing) {
    giveKey("miCloseProject", shortCutCtrlOnly);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openProject(), nullptr);
    FForm->setFocus();
    for (int i = 0; i < 5; ++i)
        sendKey(FForm.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, true);
    EXPECT_EQ(projectCount(), 3);
    sendKey(FForm.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, false);
    EXPECT_EQ(projectCount(), 2);
    // A repeated letter is a shortcut each time.
    giveKey("miCloseProject", 'Q');
    sendKey(FForm.get(), QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, true, QStringLiteral("q"));
    EXPECT_EQ(projectCount(), 1);
}

// Edit fields and spin boxes keep every key: the digit is typed, the
// command on that key does not run.
TEST_F(TShortcutDispatchTest, editFieldsKeepTheirKeys) {
    giveKey("miCloseProject", '7');
    ASSERT_NE(openProject(), nullptr);
    QSpinBox* size = FForm->spinEditBrushSize;
    size->setFocus();
    ASSERT_TRUE(waitUntil([&] { return size->hasFocus(); }));
    size->selectAll();
    QLineEdit* edit = size->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_7, Qt::NoModifier);
    EXPECT_EQ(projectCount(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    QTest::keyClick(size, Qt::Key_Backspace);
    QTest::keyClick(size, Qt::Key_7);
    EXPECT_EQ(projectCount(), 1);
    EXPECT_EQ(size->text(), QStringLiteral("7"));
    // A key of two commands typed there asks nothing: the box keeps it.
    const TShortCut copyKey = 0x4000 | 0x2000 | 'C';
    ASSERT_TRUE(activeShortcuts().hasDuplicate(copyKey));
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* chooser =
                qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget())) {
            asked = true;
            chooser->reject();
        }
    });
    watch.start(20);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    watch.stop();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(activeShortcuts().hasDuplicate(copyKey));
    // Away from the box the key is the command's again.
    box()->setFocus();
    QTest::keyClick(box(), Qt::Key_7);
    EXPECT_EQ(projectCount(), 0);
}

// Space on a focused button in the tab order presses the button; the Space
// command runs only where no such control has the focus.
TEST_F(TShortcutDispatchTest, spaceOnAFocusedButtonPressesTheButton) {
    giveKey("miCloseProject", 0x20);
    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    auto* button = FForm->findChild<QPushButton*>(QStringLiteral("btnAllProjects"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->focusPolicy() & Qt::TabFocus);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    button->setFocus();
    ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(projectCount(), 2);
    if (QMenu* list = projects().getAllProjectsMenu()) list->hide();
    waitFor(20);
    // The canvas is no such control for Space here: the command runs.
    FForm->setFocus();
    QTest::keyClick(FForm.get(), Qt::Key_Space);
    EXPECT_EQ(projectCount(), 1);
}

// While a mouse button is held only the keys of the commands allowed then
// go on: Ctrl+W waits for the button's release.
TEST_F(TShortcutDispatchTest, aHeldMouseButtonLetsOnlyTheAllowedKeysThrough) {
    // The allowed keys are those of the 35 commands, in their order.
    const std::vector<TShortCut> allowed = FForm->getAllowedShortcutsWhenMouseDown();
    ASSERT_EQ(allowed.size(), 35u);
    const TKeyboardShortcuts& active = activeShortcuts();
    EXPECT_EQ(allowed[2], active.findByName("shortCutIncreaseBrushSize").shortCut);
    EXPECT_EQ(allowed[2], TShortCut(0x2000 | 0xBB));
    EXPECT_EQ(allowed[24], active.findByName("shortCutCancelOperation").shortCut);
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), TShortCut(0x4000 | 'N')), 0);
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), kCtrlW), 0);

    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(3, 3));
    ASSERT_TRUE(FKeys.isKeyDown(vk::LButton));
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 2);
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(3, 3));
    ASSERT_FALSE(FKeys.isKeyDown(vk::LButton));
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 1);
    // The list follows the keys.
    giveKey("shortCutIncreaseBrushSize", 0x4000 | 0xBB);
    EXPECT_EQ(FForm->getAllowedShortcutsWhenMouseDown()[2], TShortCut(0x4000 | 0xBB));
}

// A key that two commands hold asks which keeps it; the chosen one runs at
// once, exactly once, and the other loses the key, in the stored settings too.
TEST_F(TShortcutDispatchTest, aKeyOfTwoCommandsAsksAndThenRunsTheChosenOne) {
    // The defaults give Ctrl+Shift+C to copy merged and to copy brush.
    const TShortCut copyKey = 0x4000 | 0x2000 | 'C';
    ASSERT_TRUE(activeShortcuts().hasDuplicate(copyKey));
    // The dialog is answered by the command's caption.
    auto answer = [](std::string keeper, bool ok, std::string* first = nullptr,
                     std::string* second = nullptr) {
        QTimer::singleShot(0, [=] {
            ASSERT_TRUE(waitUntil([] {
                return qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
            }));
            auto* dialog =
                qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
            if (first) *first = dialog->radioButtonShortCut1->text().toStdString();
            if (second) *second = dialog->radioButtonShortCut2->text().toStdString();
            const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
            ASSERT_FALSE(caption.empty());
            (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                           : dialog->radioButtonShortCut2)
                ->setChecked(true);
            QTest::mouseClick(ok ? dialog->btnOk : dialog->btnCancel, Qt::LeftButton);
        });
    };
    std::string first, second;
    answer("miCopyBrush", true, &first, &second);
    QTest::keyClick(FForm.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    waitFor(30);
    TKeyboardShortcuts& active = activeShortcuts();
    EXPECT_EQ(first, active.findByName("miCopyMerged").fullHierarchyCaption);
    EXPECT_EQ(second, active.findByName("miCopyBrush").fullHierarchyCaption);
    EXPECT_FALSE(active.hasDuplicate(copyKey));
    EXPECT_EQ(active.findByName("miCopyMerged").shortCut, 0);
    EXPECT_EQ(active.findByName("miCopyBrush").shortCut, copyKey);
    {
        TRegistryIniFile stored(getSettingsRegistryKey());
        EXPECT_EQ(stored.readInteger("ShortCuts", "miCopyMerged", -1), 0);
        EXPECT_EQ(stored.readInteger("ShortCuts", "miCopyBrush", -1), copyKey);
    }
    EXPECT_EQ(FForm->getMainMenu().getItems().find("miCopyMerged")->getShortCut(), 0);

    // With a command behind the key: Cancel runs nothing and changes
    // nothing; a choice runs the chosen command once without another press.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openProject(), nullptr);
    shareKey("miCloseAllProjects", "miCloseProject", kCtrlW);
    answer("miCloseAllProjects", false);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    waitFor(30);
    EXPECT_EQ(projectCount(), 3);
    EXPECT_TRUE(active.hasDuplicate(kCtrlW));
    answer("miCloseProject", true);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return projectCount() != 3; }));
    waitFor(50);
    EXPECT_EQ(projectCount(), 2) << "the close command ran once";
    EXPECT_EQ(active.findByName("miCloseProject").shortCut, kCtrlW);
    EXPECT_EQ(active.findByName("miCloseAllProjects").shortCut, 0);
}

// Hold-to-use modes: a short press leaves a toggling mode on, a press of
// 300 ms or more switches it back at the release; a mode that may not
// toggle always goes back; so does any mode whose key goes up while another
// program has the keyboard. While the key is held it is no shortcut.
TEST_F(TShortcutDispatchTest, holdToUseModesEndAsTheirKeyGoesUp) {
    // The tile-mapping edit modes use the processor; they are not built, so
    // the mode here counts its rollbacks.
    TTemporaryShortcutProcessor& processor = FForm->getTemporaryShortcutProcessor();
    int rollbacks = 0;
    int passed = 0;
    auto rollback = [&](std::any& data) {
        ++rollbacks;
        passed = std::any_cast<int>(data);
    };
    struct {
        bool allowToggle;
        int holdMs;
        bool focusLost;
        bool rolledBack;
    } const cases[] = {{true, 0, false, false},   {true, 600, false, true}, {false, 0, false, true},
                       {false, 600, false, true}, {true, 600, true, true},  {false, 0, true, true}};
    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "toggle " << c.allowToggle << ", held " << c.holdMs << " ms"
                                          << (c.focusLost ? ", released elsewhere" : ""));
        rollbacks = 0;
        processor.activate(kCtrlW, rollback, c.allowToggle, ++n);
        // The held key repeats: no shortcut, the tab stays.
        sendKey(box(), QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, true);
        EXPECT_EQ(projectCount(), 2);
        if (c.holdMs) waitFor(c.holdMs);
        if (c.focusLost) {
            QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
            QApplication::sendEvent(qApp, &inactive);
        } else {
            sendKey(box(), QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
        }
        EXPECT_EQ(rollbacks, c.rolledBack ? 1 : 0);
        if (c.rolledBack) {
            EXPECT_EQ(passed, n);
        }
        EXPECT_EQ(processor.getShortcut(), 0);
        // A later release finds nothing to do.
        sendKey(box(), QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
        EXPECT_LE(rollbacks, 1);
    }
    // Once the mode has ended the key is a shortcut again.
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 1);
}

// A key given for one use is gone again a second later; others keep theirs.
TEST_F(TShortcutDispatchTest, aOneUseKeyIsResetASecondLater) {
    TKeyboardShortcuts& active = activeShortcuts();
    const TShortCut oneUse = 57479;
    const TShortCut keyOfSecond = active.getShortcut(1).shortCut;
    active.setShortCut(0, oneUse);
    active.storeToMenu(FForm->getMainMenu());
    FForm->scheduleShortcutReset(0);
    EXPECT_EQ(FForm->getShortcutIndexToReset(), 0);
    EXPECT_EQ(active.getShortcut(0).shortCut, oneUse);
    ASSERT_TRUE(waitUntil([&] { return active.getShortcut(0).shortCut == 0; }, 3000));
    EXPECT_EQ(FForm->getShortcutIndexToReset(), -1);
    EXPECT_EQ(active.getShortcut(1).shortCut, keyOfSecond);
    const std::string name = active.getShortcut(0).name;
    EXPECT_EQ(FForm->getMainMenu().getItems().find(name)->getShortCut(), 0) << name;
}

// A tool lent out while its key is held ends with any key it does not use
// itself; a key it uses keeps it.
TEST_F(TShortcutDispatchTest, aKeyTheTemporaryToolDoesNotUseReleasesIt) {
    ASSERT_NE(openProject(), nullptr);
    const bool animPainting = globalMiscToolSettings.animPainting;
    globalMiscToolSettings.animPainting = true; // the dotted tool then uses Alt alone
    TToolManager* manager = getToolManager();
    manager->setTemporaryTool(TToolIdentifier::tlPaintDotted, nullptr, false);
    ASSERT_TRUE(manager->isTemporaryToolActive());
    QTest::keyClick(box(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(manager->isTemporaryToolActive());
    QTest::keyClick(box(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(manager->isTemporaryToolActive());
    globalMiscToolSettings.animPainting = animPainting;
}

// A mouse button set to stand for a key (the preferences' key stroke) runs
// that key's command through the dispatch, though the button is held.
TEST_F(TShortcutDispatchTest, aMouseButtonsKeyStrokeRunsItsCommand) {
    const TMouseButtonsSettings saved = preferences.mouseButtonSettings;
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbKeyStroke;
    preferences.mouseButtonSettings.middle.keyStroke = kCtrlW;
    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    QTest::mousePress(box(), Qt::MiddleButton, Qt::NoModifier, boxPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return projectCount() == 1; }, 2000));
    QTest::mouseRelease(box(), Qt::MiddleButton, Qt::NoModifier, boxPoint(5, 5));
    waitFor(30);
    EXPECT_EQ(projectCount(), 1) << "one press, one command";
    // Ctrl+W typed while the middle button is held is another key: refused.
    preferences.mouseButtonSettings.middle.keyStroke = 0x4000 | 'K';
    ASSERT_NE(openProject(), nullptr);
    QTest::mousePress(box(), Qt::MiddleButton, Qt::NoModifier, boxPoint(5, 5));
    waitFor(30);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 2);
    QTest::mouseRelease(box(), Qt::MiddleButton, Qt::NoModifier, boxPoint(5, 5));
    waitFor(30);
    preferences.mouseButtonSettings = saved;
}

class TShortcutChangedDefaultsTest : public TShortcutDispatchTest {
protected:
    void beforeStart() override {
        // The last start had Ctrl+Q as the close command's default and the
        // user kept it; Ctrl+U was the undo default, and the user chose Ctrl+J.
        TRegistryIniFile settings(getSettingsRegistryKey());
        settings.writeInteger("ShortCuts", "D_miCloseProject", 0x4000 | 'Q');
        settings.writeInteger("ShortCuts", "miCloseProject", 0x4000 | 'Q');
        settings.writeInteger("ShortCuts", "D_miUndo", 0x4000 | 'U');
        settings.writeInteger("ShortCuts", "miUndo", 0x4000 | 'J');
        settings.updateFile();
        // The notice is answered once it shows (the start-up step waits for it).
        FWatch = std::make_unique<QTimer>();
        FWatch->setInterval(20);
        QObject::connect(FWatch.get(), &QTimer::timeout, [this] {
            auto* notice = qobject_cast<TDlgShortcutChangedInfo*>(QApplication::activeModalWidget());
            if (!notice || !notice->isVisible()) return;
            FWatch->stop();
            FNotice = notice->memoModifiedDefaultShortcuts->toPlainText().toStdString();
            QTest::mouseClick(notice->OKBtn, Qt::LeftButton);
        });
        FWatch->start();
    }
    std::unique_ptr<QTimer> FWatch;
    std::string FNotice;
};

// A start after new defaults: the notice lists the commands whose default
// changed while the user kept the old one (operation, before, new); those
// take the new key, stored; a key the user chose stays.
TEST_F(TShortcutChangedDefaultsTest, theNoticeListsNewDefaultsThatTheUnchangedCommandsTake) {
    TKeyboardShortcuts& active = activeShortcuts();
    const std::string caption = active.findByName("miCloseProject").fullHierarchyCaption;
    const std::string expected = caption + "\n    before: " + shortCutToDisplayText(0x4000 | 'Q') +
                                 "\n    new: " + shortCutToDisplayText(kCtrlW);
    EXPECT_EQ(FNotice, expected);
    EXPECT_EQ(active.findByName("miCloseProject").shortCut, kCtrlW);
    EXPECT_EQ(active.findByName("miUndo").shortCut, TShortCut(0x4000 | 'J'));
    TRegistryIniFile stored(getSettingsRegistryKey());
    EXPECT_EQ(stored.readInteger("ShortCuts", "miCloseProject", -1), kCtrlW);
    EXPECT_EQ(stored.readInteger("ShortCuts", "miUndo", -1), 0x4000 | 'J');
    EXPECT_EQ(stored.readInteger("ShortCuts", "D_miCloseProject", -1), kCtrlW);
    // The keys work as shown.
    ASSERT_NE(openProject(), nullptr);
    QTest::keyClick(box(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(projectCount(), 0);
}

// The notice's template: each placeholder wherever it stands, a caption
// that holds placeholder text kept as it is, no key shown as "(none)".
TEST(TDlgShortcutChangedInfo, formatEntryFillsTheThreePlaceholders) {
    const TModifiedDefaultShortcut entry{"miX", "File > <new> things", 0x4000 | 'Q', 0};
    EXPECT_EQ(TDlgShortcutChangedInfo::formatEntry("<new>|<operation>|<before>|<operation>", entry),
              "(none)|File > <new> things|" + shortCutToDisplayText(0x4000 | 'Q') + "|File > <new> things");
    EXPECT_EQ(TDlgShortcutChangedInfo::formatEntry("no placeholder <operatio", entry),
              "no placeholder <operatio");
}

class TShortcutAltKeyUsageTest : public TShortcutDispatchTest, public ::testing::WithParamInterface<bool> {
protected:
    void beforeStart() override {
        appPresets.redefineAltKeyUsage = true;
        appPresets.altPickColorMode = GetParam();
    }
};

// The Alt redefinition at start puts the pipette and the layer mover on Ctrl
// alone and Alt alone (Alt for the pipette in the Alt pick-colour mode),
// stores the choice and is done.
TEST_P(TShortcutAltKeyUsageTest, startPutsThePipetteAndTheLayerMoverOnCtrlAndAlt) {
    const bool altPick = GetParam();
    const TShortCut pipette = altPick ? shortCutAltOnly : shortCutCtrlOnly;
    const TShortCut mover = altPick ? shortCutCtrlOnly : shortCutAltOnly;
    TKeyboardShortcuts& active = activeShortcuts();
    EXPECT_EQ(active.findByName("shortCutTemporaryPipette").shortCut, pipette);
    EXPECT_EQ(active.findByName("shortCutTemporaryLayerMover").shortCut, mover);
    EXPECT_FALSE(appPresets.redefineAltKeyUsage);
    TRegistryIniFile stored(getSettingsRegistryKey());
    EXPECT_EQ(stored.readInteger("ShortCuts", "shortCutTemporaryPipette", -1), pipette);
    EXPECT_EQ(stored.readInteger("ShortCuts", "shortCutTemporaryLayerMover", -1), mover);
    // The defaults of this start are stored, so that the next one can tell new ones.
    EXPECT_EQ(stored.readInteger("ShortCuts", "D_miCloseProject", -1), kCtrlW);
}

INSTANTIATE_TEST_SUITE_P(AltPickColorMode, TShortcutAltKeyUsageTest, ::testing::Bool());

} // namespace

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Real key presses on an X display (xdotool's synthetic input through the X
// server), under Xvfb: scripts/screenshots.sh runs them, or
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/qv_mainwindow_ui_tests --gtest_filter='TRealKeys*'
// Skipped on the off-screen platform.
class TRealKeysTest : public TShortcutDispatchTest {
protected:
    void SetUp() override {
        if (!onX11()) GTEST_SKIP() << "needs an X display";
        for (const char* tool : {"xdotool", "xkbcomp"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        TShortcutDispatchTest::SetUp();
        FForm->activateWindow();
        FForm->raise();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    void TearDown() override {
        if (!FForm) return;
        TShortcutDispatchTest::TearDown();
    }
    // The virtual X server's keymap has no F24: the F24 key is given one,
    // as keyboards with that key have, through the X keyboard compiler.
    static void addF24ToTheKeymap() {
        const QString display = qEnvironmentVariable("DISPLAY");
        const QString folder =
            QDir::temp().filePath(QStringLiteral("qv-keymap-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(folder);
        const QString dumped = QDir(folder).filePath(QStringLiteral("current.xkb"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), display, dumped}), 0);
        QFile file(dumped);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString keymap = QString::fromUtf8(file.readAll());
        file.close();
        const qsizetype symbols = keymap.indexOf(QStringLiteral("xkb_symbols"));
        ASSERT_GE(symbols, 0);
        const qsizetype open = keymap.indexOf(QLatin1Char('{'), symbols);
        keymap.insert(open + 1, QStringLiteral("\n    key <FK24> { [ F24 ] };\n"));
        const QString changed = QDir(folder).filePath(QStringLiteral("changed.xkb"));
        QFile out(changed);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write(keymap.toUtf8()), 0);
        out.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("xkbcomp"), {QStringLiteral("-w0"), changed, display}), 0);
        QDir(folder).removeRecursively();
        waitFor(300);
    }
    // The keys as xdotool names them, pressed and released.
    static void type(const QString& keys) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
        waitFor(150);
    }
};

TEST_F(TRealKeysTest, keysGiveTheirValuesAndCtrlWClosesTheTab) {
    ASSERT_NE(openProject(), nullptr);
    ASSERT_NE(openProject(), nullptr);
    FForm->activateWindow();
    waitFor(100);
    type(QStringLiteral("ctrl+w"));
    EXPECT_EQ(FForm->getLatestShortCutUsed(), kCtrlW);
    EXPECT_EQ(projectCount(), 1);
    type(QStringLiteral("ctrl+w"));
    EXPECT_EQ(projectCount(), 0);

    // Without a project no canvas key stands in the way: each key reaches
    // the dispatch with its value.
    addF24ToTheKeymap();
    struct {
        const char* keys;
        TShortCut expected;
    } const cases[] = {{"Control_L", 16401}, {"Alt_L", 32786},      {"ctrl+shift+alt+F24", 57479},
                       {"comma", 188},       {"shift+equal", 8379}, {"ctrl+w", kCtrlW}};
    for (const auto& c : cases) {
        ASSERT_FALSE(activeShortcuts().hasDuplicate(c.expected)) << c.keys;
        FForm->activateWindow();
        type(QString::fromLatin1(c.keys));
        EXPECT_EQ(FForm->getLatestShortCutUsed(), c.expected) << c.keys;
    }
}

// Pictures of the shortcut dialogs on an X display (scripts/screenshots.sh).
class TScreenshotShortcutChooser : public TShortcutDispatchTest {
protected:
    void SetUp() override {
        if (!onX11()) GTEST_SKIP() << "needs an X display";
        TShortcutDispatchTest::SetUp();
    }
    void TearDown() override {
        if (!FForm) return;
        TShortcutDispatchTest::TearDown();
    }
    static QString outputFile(const QString& name) {
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }
};

TEST_F(TScreenshotShortcutChooser, duplicateChooser) {
    const TShortCut copyKey = 0x4000 | 0x2000 | 'C';
    ASSERT_TRUE(activeShortcuts().hasDuplicate(copyKey));
    TDlgChooseDuplicatedKeyboardShortcut dialog(FForm.get());
    dialog.setup(activeShortcuts(), copyKey);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    waitFor(200);
    EXPECT_FALSE(dialog.radioButtonShortCut1->text().isEmpty());
    EXPECT_FALSE(dialog.radioButtonShortCut2->text().isEmpty());
    qvtest::expectAllWindowsOnScreen();
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(outputFile(QStringLiteral("shortcut-duplicate-chooser.png"))));
    dialog.close();
}

} // namespace

} // namespace shortcutdispatchtest

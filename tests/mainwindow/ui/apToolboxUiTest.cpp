// The toolbox as a widget over the process-wide tool manager (with stand-in
// tools for the tools not built yet), and the toolbox of the real main
// window driven with mouse events.

#include "mainwindow/ui/apToolbox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QAbstractButton>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apSymmetry.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgCreateTextBrush.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_toolbox_ui {

namespace fs = std::filesystem;
using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// A tool that is nothing but its identity.
class TStandInTool : public TCanvasTool {
public:
    // Holds only the identifier the tool manager reads back through getId().
    explicit TStandInTool(TToolIdentifier id) : FId(id) {}
    TToolIdentifier getId() const override { return FId; }

private:
    TToolIdentifier FId;
};

T activeTool() {
    // getActiveTool(true) may return null, and that case maps to tlUndefined, so the comparisons
    // in the tests still work.
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

// Records the tool events the toolbox sends.
class TToolEventLog : public TAppEventHandler {
public:
    explicit TToolEventLog(std::vector<std::pair<TToolEventElementsSet, T>>& log) : FLog(log) {}
    // Only TToolEvent objects pass; the pointer from dynamic_cast turns into true or false.
    bool canProcess(const TAppEvent& event) override { return dynamic_cast<const TToolEvent*>(&event); }
    void process(TAppEvent& event) override {
        // The static_cast is sound only for events that canProcess() accepted.
        auto& tool = static_cast<TToolEvent&>(event);
        FLog.emplace_back(tool.getElements(), tool.getToolIdentifier());
    }

private:
    // Refers to the fixture's vector, which must outlive the handler. TearDown frees the event
    // queue that owns the handler while the fixture, and so the vector, still exists.
    std::vector<std::pair<TToolEventElementsSet, T>>& FLog;
};

// Answers the next message box that opens (with reject, which is neither
// Yes nor OK for a question) and keeps its text.
void answerNextMessageBox(QObject* owner, std::vector<std::string>& texts, bool yes = false) {
    // The message box runs its own modal loop inside the click that opens it, so it can't be
    // answered after that click returns. Instead, a timer owned by owner polls for it every 20 ms.
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &texts, yes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before a visible box return at once and leave the timer polling.
        if (!box || !box->isVisible()) return;
        texts.push_back(box->text().toStdString());
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (yes && box->buttonRole(button) == QMessageBox::YesRole) answer = button;
        if (answer)
            answer->click();
        else
            box->reject();
        // Each call answers only one box: the timer stops and deletes itself. If no box ever
        // opens, it polls until owner is destroyed, so texts must live at least as long as owner.
        poll->stop();
        poll->deleteLater();
    });
    poll->start(20);
}

class TToolboxWidgetTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The order matters. The translation map comes first for the texts, the event queue comes
        // before the handler added to it, and the default shortcut set is filled from the default
        // main menu before activeShortcuts copies it.
        createTranslationMap();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TToolEventLog>(FToolEvents));
        createShortcutSets();
        FMenu = createDefaultMainMenu();
        defaultShortcuts().loadFromMenu(*FMenu);
        activeShortcuts().assign(defaultShortcuts());
        createToolManager();
        // The tools are added before the toolbox is built, so initialize() finds them. The hint
        // test expects buttons and items without a tool to be disabled.
        for (T id : {T::tlRectangleSelection, T::tlOvalSelection, T::tlPolygonSelection, T::tlfloodfill,
                     T::tlPickLayer})
            getToolManager()->addTool(std::make_unique<TStandInTool>(id));
        FToolbox = std::make_unique<TToolbox>();
        // 700 rows leaves room for the whole strip, so the scroll arrows start hidden, as
        // aShortStripScrollsWithItsArrows checks.
        FToolbox->resize(40, 700);
        FToolbox->initialize();
        FToolbox->show();
        // Clicks sent by QTest need the window exposed on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FToolbox.get()));
    }
    void TearDown() override {
        // Freed in the reverse order of SetUp, the toolbox first, because it uses the tool
        // manager, the shortcuts and the event queue.
        FToolbox.reset();
        freeToolManager();
        freeShortcutSets();
        freeAppEventQueue();
        freeTranslationMap();
        TSettingsFolderTest::TearDown();
    }

    QToolButton* button(B which) const { return FToolbox->button(which); }
    QAction* item(B group, const char* name) const {
        // Pop-up items are found by object name among the children of the group's pop-up.
        return FToolbox->popupOf(group)->findChild<QAction*>(QString::fromLatin1(name));
    }
    QString hint(const char* key, const char* command) const {
        // Builds the expected tooltip: the text for key, together with the key now bound to
        // command.
        return QString::fromStdString(
            getTextWithShortCut(key, activeShortcuts().findByName(command).shortCut));
    }

    std::unique_ptr<TMenu> FMenu;
    std::unique_ptr<TToolbox> FToolbox;
    // Filled by TToolEventLog. Each entry holds the event's elements and the tool the event names.
    std::vector<std::pair<TToolEventElementsSet, T>> FToolEvents;
};

// Both selection tools are on M by default: from the painting tool, M
// brings the rectangular selection; M again the oval one, and M once more
// the rectangular one. Back from another tool, M brings the one used last.
// The group button shows the variant in use.
TEST_F(TToolboxWidgetTest, theKeyOfTwoSelectionToolsTakesTurnsAndRemembersTheLastOne) {
    const TShortCut m = activeShortcuts().findByName("shortCutRectangularSelection").shortCut;
    ASSERT_EQ(m, 'M');
    ASSERT_EQ(activeShortcuts().findByName("shortCutOvalSelection").shortCut, m);
    // Right after SetUp the continuous painting tool is active, and the sequence of M presses
    // starts from it.
    ASSERT_EQ(activeTool(), T::tlPaintContinuous);

    FToolbox->selectActiveSelectionTool(true, m);
    EXPECT_EQ(activeTool(), T::tlRectangleSelection);
    FToolbox->selectActiveSelectionTool(true, m);
    EXPECT_EQ(activeTool(), T::tlOvalSelection);
    // The selection group button goes down, and the freehand button comes up.
    EXPECT_TRUE(button(B::btnSelectionTools)->isChecked());
    EXPECT_FALSE(button(B::btnFreehandPaintTools)->isChecked());
    EXPECT_TRUE(item(B::btnSelectionTools, "menuItemOvalSelection")->isChecked());
    EXPECT_FALSE(item(B::btnSelectionTools, "menuItemRectangularSelection")->isChecked());
    // The group's tooltip follows the variant in use: it shows the oval hint with the oval key.
    EXPECT_EQ(button(B::btnSelectionTools)->toolTip(),
              hint("STRING_CONST.tool.ovalSelection.toolbox.hint", "shortCutOvalSelection"));
    FToolbox->selectActiveSelectionTool(true, m);
    EXPECT_EQ(activeTool(), T::tlRectangleSelection);
    FToolbox->selectActiveSelectionTool(true, m);
    EXPECT_EQ(activeTool(), T::tlOvalSelection);

    // The painting tool by a click on its button, then M again.
    QTest::mouseClick(button(B::btnFreehandPaintTools), Qt::LeftButton);
    EXPECT_EQ(activeTool(), T::tlPaintContinuous);
    EXPECT_TRUE(button(B::btnFreehandPaintTools)->isChecked());
    EXPECT_FALSE(button(B::btnSelectionTools)->isChecked());
    // After a click on the freehand button, M goes back to the oval selection, the variant used
    // last.
    FToolbox->selectActiveSelectionTool(true, m);
    EXPECT_EQ(activeTool(), T::tlOvalSelection);
    // A click on the group button brings the variant it shows.
    QTest::mouseClick(button(B::btnFreehandPaintTools), Qt::LeftButton);
    QTest::mouseClick(button(B::btnSelectionTools), Qt::LeftButton);
    // The group button holds on to the oval variant, so a plain click on it selects oval.
    EXPECT_EQ(activeTool(), T::tlOvalSelection);
}

// A tool without a button (the layer picker) leaves the pressed button down.
TEST_F(TToolboxWidgetTest, aToolWithoutAButtonLeavesThePressedButtonDown) {
    // The fill button is clicked first, so one button of group 1 is down.
    QTest::mouseClick(button(B::btnFillTool), Qt::LeftButton);
    ASSERT_EQ(activeTool(), T::tlfloodfill);
    ASSERT_TRUE(button(B::btnFillTool)->isChecked());
    // The layer picker has no button, and it is set through the tool manager, not the toolbox.
    getToolManager()->setActiveTool(T::tlPickLayer);
    ASSERT_EQ(activeTool(), T::tlPickLayer);
    EXPECT_TRUE(button(B::btnFillTool)->isChecked());
    // Counts the checked buttons whose groupIndex is 1. Exactly one, the fill button, may be down.
    int down = 0;
    for (const TToolboxButtonInfo& info : toolboxButtons())
        if (info.groupIndex == 1 && button(info.button)->isChecked()) ++down;
    EXPECT_EQ(down, 1);
    // A tool with a button takes over through the tool manager's event.
    getToolManager()->setActiveTool(T::tlPolygonSelection);
    EXPECT_TRUE(button(B::btnSelectionTools)->isChecked());
    EXPECT_FALSE(button(B::btnFillTool)->isChecked());
    EXPECT_TRUE(item(B::btnSelectionTools, "menuItemPolygonSelection")->isChecked());
}

// Held for 200 ms a group button opens its pop-up at its top right corner;
// released earlier it opens nothing and selects the variant it shows.
TEST_F(TToolboxWidgetTest, holdingAGroupButtonOpensItsPopupAtTheTopRightCorner) {
    QToolButton* group = button(B::btnSelectionTools);
    QMenu* popup = FToolbox->popupOf(B::btnSelectionTools);
    QTest::mousePress(group, Qt::LeftButton);
    // 120 ms is shorter than the 200 ms hold, so the release comes before any pop-up.
    waitFor(120);
    QTest::mouseRelease(group, Qt::LeftButton);
    // Waiting 300 ms gives a pop-up that the press should not have started time to appear, if it
    // were going to.
    waitFor(300);
    EXPECT_FALSE(popup->isVisible());
    // The short press selects the variant the group shows, rectangular at the start.
    EXPECT_EQ(activeTool(), T::tlRectangleSelection);

    QTest::mousePress(group, Qt::LeftButton);
    // The button is held without a release, and the pop-up must appear within 2 s.
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 2000));
    // The pop-up's top left corner sits on the button's top right corner, mapped to global
    // coordinates.
    EXPECT_EQ(popup->pos(), group->mapToGlobal(QPoint(group->width(), 0)));
    // Once the pop-up is open, the button no longer looks pressed.
    EXPECT_FALSE(group->isDown());
    // A variant chosen from the pop-up becomes the tool.
    QAction* oval = item(B::btnSelectionTools, "menuItemOvalSelection");
    // A click at the centre of the action's geometry chooses that action.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(oval).center());
    ASSERT_TRUE(waitUntil([&] { return !popup->isVisible(); }, 2000));
    EXPECT_EQ(activeTool(), T::tlOvalSelection);
    EXPECT_TRUE(oval->isChecked());
    EXPECT_TRUE(group->isChecked());
}

// A right click on a group button selects its variant and asks for the
// tool's settings; a right click on the grid snap button switches it on and
// asks for the grid settings.
TEST_F(TToolboxWidgetTest, aRightClickAsksForTheToolsSettings) {
    // The right click selects the shown rectangular variant. The last tool event carries
    // teToolSettingsRequested for that tool.
    QTest::mouseClick(button(B::btnSelectionTools), Qt::RightButton);
    EXPECT_EQ(activeTool(), T::tlRectangleSelection);
    ASSERT_FALSE(FToolEvents.empty());
    EXPECT_TRUE(FToolEvents.back().first.contains(TToolEventElements::teToolSettingsRequested));
    EXPECT_EQ(FToolEvents.back().second, T::tlRectangleSelection);
    // 300 ms takes the test past the hold time: a right click must not open the pop-up.
    waitFor(300);
    EXPECT_FALSE(FToolbox->popupOf(B::btnSelectionTools)->isVisible());
    // Cleared so the next check sees only the events of the double click.
    FToolEvents.clear();
    // A double click on the fill button also ends with a settings request.
    QTest::mouseDClick(button(B::btnFillTool), Qt::LeftButton);
    ASSERT_FALSE(FToolEvents.empty());
    EXPECT_TRUE(FToolEvents.back().first.contains(TToolEventElements::teToolSettingsRequested));
}

// The hints show the current keys, and follow a changed key; a variant
// whose tool is not built is disabled in its pop-up, and a button whose
// tools are all missing is disabled.
TEST_F(TToolboxWidgetTest, hintsShowTheCurrentKeysAndMissingToolsAreDisabled) {
    EXPECT_EQ(button(B::btnFillTool)->toolTip(),
              hint("STRING_CONST.tool.fill.toolbox.hint", "shortCutFloodFill"));
    EXPECT_EQ(button(B::btnSnapGrid)->toolTip(),
              hint("STRING_CONST.tool.lockGrid.toolbox.hint", "shortCutGridSnap"));
    // With the default keys, the grid snap tooltip contains (G).
    EXPECT_TRUE(button(B::btnSnapGrid)->toolTip().contains(QStringLiteral("(G)")));
    const TKeyboardShortcut fill = activeShortcuts().findByName("shortCutFloodFill");
    // New keys for fill and oval selection. The tooltips change only once updateHints() is called.
    activeShortcuts().setShortCut(fill.index, TShortCut(0x4000 | 'K'));
    const TKeyboardShortcut oval = activeShortcuts().findByName("shortCutOvalSelection");
    activeShortcuts().setShortCut(oval.index, TShortCut('J'));
    FToolbox->updateHints();
    EXPECT_TRUE(button(B::btnFillTool)
                    ->toolTip()
                    .contains(QString::fromStdString(shortCutToDisplayText(TShortCut(0x4000 | 'K')))));
    // Item 1 of the selection group is the oval variant, and its stored key follows the change to
    // J.
    EXPECT_EQ(FToolbox->groupOf(B::btnSelectionTools)->getItem(1).shortCut, TShortCut('J'));
    // A menu item shows the text after a tab in its key column, so the text must end with a tab
    // and J.
    EXPECT_TRUE(item(B::btnSelectionTools, "menuItemOvalSelection")->text().endsWith(QStringLiteral("\tJ")));
    // M now only has the rectangular selection: it stays on it.
    FToolbox->selectActiveSelectionTool(true, 'M');
    FToolbox->selectActiveSelectionTool(true, 'M');
    EXPECT_EQ(activeTool(), T::tlRectangleSelection);
    FToolbox->selectActiveSelectionTool(true, 'J');
    EXPECT_EQ(activeTool(), T::tlOvalSelection);

    // The line group has its line, curve, polygon and filled polygon; the
    // rectangle and circle groups have their outline and filled tools.
    EXPECT_TRUE(button(B::btnLineTools)->isEnabled());
    EXPECT_TRUE(item(B::btnLineTools, "miLine")->isEnabled());
    EXPECT_TRUE(item(B::btnLineTools, "miPolygon")->isEnabled());
    EXPECT_TRUE(item(B::btnLineTools, "miCurve")->isEnabled());
    EXPECT_TRUE(item(B::btnLineTools, "miFilledPolygon")->isEnabled());
    EXPECT_TRUE(button(B::btnRectangleTools)->isEnabled());
    EXPECT_TRUE(item(B::btnRectangleTools, "miRectangle")->isEnabled());
    EXPECT_TRUE(item(B::btnRectangleTools, "miFilledRectangle")->isEnabled());
    EXPECT_TRUE(button(B::btnCircleTools)->isEnabled());
    EXPECT_TRUE(item(B::btnCircleTools, "miCircle")->isEnabled());
    EXPECT_TRUE(item(B::btnCircleTools, "miFilledCircle")->isEnabled());
    // The magnify and tile selection tools and the text brush are built.
    EXPECT_TRUE(button(B::btnMagnifyTool)->isEnabled());
    EXPECT_TRUE(button(B::btnTextBrush)->isEnabled());
    EXPECT_TRUE(button(B::btnFillTool)->isEnabled());
    EXPECT_TRUE(button(B::btnFreehandPaintTools)->isEnabled());
    EXPECT_TRUE(item(B::btnFreehandPaintTools, "miPaintDotted")->isEnabled());
    EXPECT_TRUE(item(B::btnFreehandPaintTools, "miAirbrush")->isEnabled());
    EXPECT_TRUE(item(B::btnSelectionTools, "menuItemTileSelectionTool")->isEnabled());
    // The clear button is hidden in the toolbox.
    EXPECT_FALSE(button(B::btnClear)->isVisible());
}

// A strip taller than its room scrolls with arrows above and below it;
// with room enough the arrows are gone.
TEST_F(TToolboxWidgetTest, aShortStripScrollsWithItsArrows) {
    // The scroll arrows are found by their object names.
    auto* up = FToolbox->findChild<QToolButton*>(QStringLiteral("pageScrollerUp"));
    auto* down = FToolbox->findChild<QToolButton*>(QStringLiteral("pageScrollerDown"));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_FALSE(up->isVisible());
    EXPECT_FALSE(down->isVisible());
    // At 300 rows the strip no longer fits, so both arrows show, and the up arrow is disabled at
    // the top.
    FToolbox->resize(40, 300);
    // waitFor() lets the layout run after the resize before the arrows are checked.
    waitFor(50);
    ASSERT_TRUE(down->isVisible());
    EXPECT_TRUE(up->isVisible());
    EXPECT_FALSE(up->isEnabled());
    QToolButton* redo = button(B::btnRedo);
    const auto shown = [&] {
        // The redo button counts as shown when it lies wholly between the upper arrow, taken to be
        // as tall as the lower one, and the top of the lower arrow.
        const QPoint top = redo->mapTo(FToolbox.get(), QPoint(0, 0));
        return top.y() >= down->height() && top.y() + redo->height() <= down->y();
    };
    EXPECT_FALSE(shown());
    // At most 20 clicks, stopping as soon as the down arrow disables at the end of the strip.
    for (int i = 0; i < 20 && down->isEnabled(); ++i)
        QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(up->isEnabled());
    // Back at 700 rows the arrows hide again.
    FToolbox->resize(40, 700);
    waitFor(50);
    EXPECT_FALSE(down->isVisible());
}

// With the anti-aliasing of strokes there, the switch turns the program-wide
// flag on and off; the flag starts off.
TEST_F(TToolboxWidgetTest, antiAliasingSwitchesTheFlagOnceStrokesCanBeSmoothed) {
    // The services and appPresets.antiAlias are process-wide, so both are put back at the end.
    // Otherwise they would carry into later tests.
    const TCanvasModificationServices saved = getCanvasModificationServices();
    // This ASSERT returns before anything is changed, and all later checks are EXPECTs, so the
    // restore at the end is reached.
    ASSERT_FALSE(appPresets.antiAlias);
    // The program's smoothing is installed with the model services.
    EXPECT_TRUE(button(B::btnAntiAliasing)->isEnabled());
    TCanvasModificationServices without = saved;
    without.antiAliasFrameArea = nullptr;
    setCanvasModificationServices(without);
    {
        // A new toolbox is needed: the fixture's toolbox was set up while smoothing was installed
        // and keeps its button enabled.
        TToolbox bare;
        bare.initialize();
        EXPECT_FALSE(bare.button(B::btnAntiAliasing)->isEnabled());
        QTest::mouseClick(bare.button(B::btnAntiAliasing), Qt::LeftButton);
        EXPECT_FALSE(appPresets.antiAlias) << "without smoothing the switch changes nothing";
    }
    TCanvasModificationServices services = saved;
    // A service that changes nothing and returns the area as it is already enables the switch.
    services.antiAliasFrameArea = [](TFrame*, TFrame*, const TFrame*, const TFrame*, TBooleanMap*,
                                     const TBooleanMap*, const TRectangle& area) { return area; };
    setCanvasModificationServices(services);
    TToolbox toolbox;
    toolbox.initialize();
    EXPECT_TRUE(toolbox.button(B::btnAntiAliasing)->isEnabled());
    EXPECT_FALSE(toolbox.button(B::btnAntiAliasing)->isChecked());
    // Shown so that the mouse click reaches the button.
    toolbox.show();
    QTest::mouseClick(toolbox.button(B::btnAntiAliasing), Qt::LeftButton);
    EXPECT_TRUE(appPresets.antiAlias);
    EXPECT_TRUE(toolbox.button(B::btnAntiAliasing)->isChecked());
    // toggleAntiAliasing() turns both the flag and the button off again.
    toolbox.toggleAntiAliasing();
    EXPECT_FALSE(appPresets.antiAlias);
    EXPECT_FALSE(toolbox.button(B::btnAntiAliasing)->isChecked());
    setCanvasModificationServices(saved);
    appPresets.antiAlias = false;
}

// ---------------------------------------------------------------------------
// The real main window

constexpr int kWidth = 48;
// The size of the picture the main window opens. pixelsOf() returns 48 × 32 = 1536 bytes.
constexpr int kHeight = 32;

std::vector<uint8_t> pixelsOf(const TProject& project) {
    // Reads the selected frame's indexed-colour plane row by row, so pixel (x, y) is at y × width
    // + x.
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    // Adding 0.5 aims at the centre of the pixel rather than its edge.
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// A drag along the row with a cursor event every step pixels.
void stroke(TDrawingAreaFrame* view, int32_t y, int32_t x1, int32_t x2, int32_t step = 1) {
    // The mouse events go to the paint box of the view.
    QWidget* box = view->getPaintBox();
    // The move comes first, so the press starts on the cursor position of x1.
    QTest::mouseMove(box, canvasPoint(view, x1, y));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, x1, y));
    // With step 6 from 4 to 40, the moves land on 10, 16, 22, 28, 34 and 40. If x2 does not fall
    // on a step, the release still goes to x2.
    for (int32_t x = x1 + step; x <= x2; x += step)
        QTest::mouseMove(box, canvasPoint(view, x, y));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, x2, y));
    // 100 ms lets the program finish the stroke before its pixels are read.
    waitFor(100);
}

class TToolboxMainWindowTest : public qvtest::TScratchFolderTest {
protected:
    TToolboxMainWindowTest() : TScratchFolderTest("qv_toolbox") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        // The documents folder and the XDG config folder both point into the scratch folder.
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // The settings store is reset after the config folder has moved and before the settings
        // below are written.
        TSettingsStore::resetGlobal();
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        writeSettingsInteger("Preferences", "NewOnStartup", 0);
        FOptions.socketPath = FFolder / "instance.socket";
        // A 48 x 32 indexed picture, all index 0. Its red channel i makes every palette entry a
        // distinct colour.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(0);
        FPicture = (FFolder / "sprite.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        // The body is queued with a zero-delay single shot on form, so it runs inside the
        // program's event loop after the window has been shown.
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                // Waits up to 20 s for the post-start-up work and for the picture's project.
                if (waitUntil([&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; },
                              20000)) {
                    waitFor(100);
                    body(form, *getCurrentProject());
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                // exit(0) ends the loop whether the body passed, failed or returned early from an
                // ASSERT, so runProgram returns and the test can't hang.
                QApplication::exit(0);
            });
        };
        // The picture path is passed as the program's argument, and the exit code is returned; the
        // tests expect 0.
        return runProgram({FPicture}, FOptions);
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
};

// The toolbox sits in the main window's tool panel: the undo button takes
// back a stroke and the redo button brings it again; a dotted tool chosen
// from the held freehand button paints dots.
TEST_F(TToolboxMainWindowTest, undoRedoAndTheFreehandPopupWorkFromTheToolbox) {
    // The results are copied out of the body and checked after runProgram has returned.
    std::vector<uint8_t> before, drawn, undone, redone, beforeDots, dots;
    T chosen = T::tlUndefined;
    bool inPanel = false, pressedOnStart = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  // The toolbox must sit in form.panelToolBox and be visible.
                  inPanel = toolbox->parentWidget() == form.panelToolBox && toolbox->isVisible();
                  pressedOnStart = toolbox->button(B::btnFreehandPaintTools)->isChecked();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  before = pixelsOf(project);
                  // A continuous stroke on row 8 from column 5 to 30.
                  stroke(view, 8, 5, 30);
                  drawn = pixelsOf(project);
                  QTest::mouseClick(toolbox->button(B::btnUndo), Qt::LeftButton);
                  waitFor(50);
                  undone = pixelsOf(project);
                  QTest::mouseClick(toolbox->button(B::btnRedo), Qt::LeftButton);
                  waitFor(50);
                  redone = pixelsOf(project);

                  QToolButton* freehand = toolbox->button(B::btnFreehandPaintTools);
                  QMenu* popup = toolbox->popupOf(B::btnFreehandPaintTools);
                  QTest::mousePress(freehand, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 3000));
                  // The dotted variant is found by its object name in the freehand pop-up.
                  QAction* dotted = popup->findChild<QAction*>(QStringLiteral("miPaintDotted"));
                  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                                    popup->actionGeometry(dotted).center());
                  waitUntil([&] { return !popup->isVisible(); }, 3000);
                  chosen = activeTool();
                  // The dotted tool leaves gaps where the cursor jumped; the continuous one would not.
                  beforeDots = pixelsOf(project);
                  // Row 20, from 4 to 40, with a cursor event every 6 pixels.
                  stroke(view, 20, 4, 40, 6);
                  dots = pixelsOf(project);
              }),
              0);
    ASSERT_EQ(dots.size(), beforeDots.size());
    // Only the columns where (x - 4) % 6 == 0, that is 4, 10, … 40, must change, and the columns
    // between them must stay as they were.
    for (int x = 4; x <= 40; ++x) {
        const size_t at = size_t(20) * kWidth + size_t(x);
        if ((x - 4) % 6 == 0)
            EXPECT_NE(dots[at], beforeDots[at]) << x;
        else
            EXPECT_EQ(dots[at], beforeDots[at]) << x;
    }
    EXPECT_TRUE(inPanel);
    EXPECT_TRUE(pressedOnStart);
    ASSERT_EQ(before.size(), size_t(kWidth) * kHeight);
    for (int x = 5; x <= 30; ++x)
        EXPECT_NE(drawn[size_t(8) * kWidth + x], before[size_t(8) * kWidth + x]) << x;
    // Undo must give back the exact bytes from before the stroke, and redo the exact bytes of the
    // stroke.
    EXPECT_EQ(undone, before);
    EXPECT_EQ(redone, drawn);
    EXPECT_EQ(chosen, T::tlPaintDotted);
}

// The airbrush chosen from the held freehand button sprays on the canvas:
// only pixels within the spray radius of the path change, and one Ctrl+Z
// gives back every byte.
TEST_F(TToolboxMainWindowTest, theAirbrushFromTheFreehandPopupSpraysAndOneUndoTakesItBack) {
    constexpr int32_t kRadius = 5;
    // Written before runProgram, so the spray settings are in place when the program starts.
    writeSettingsInteger("Presets", "BrushSprayType", int32_t(TSprayType::stAirBrush));
    writeSettingsInteger("Presets", "BrushSprayRadius", kRadius);
    writeSettingsInteger("Presets", "BrushSprayPressure", 100);
    std::vector<uint8_t> before, sprayed, undone;
    T chosen = T::tlUndefined;
    bool enabled = false;
    int32_t steps = 0, stepsAfter = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  QToolButton* freehand = toolbox->button(B::btnFreehandPaintTools);
                  QMenu* popup = toolbox->popupOf(B::btnFreehandPaintTools);
                  QTest::mousePress(freehand, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 3000));
                  QAction* airbrush = popup->findChild<QAction*>(QStringLiteral("miAirbrush"));
                  ASSERT_NE(airbrush, nullptr);
                  // Read before the click, while the pop-up is open.
                  enabled = airbrush->isEnabled();
                  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                                    popup->actionGeometry(airbrush).center());
                  waitUntil([&] { return !popup->isVisible(); }, 3000);
                  chosen = activeTool();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  before = pixelsOf(project);
                  // The history count before the stroke, used to check that the whole stroke is
                  // one step.
                  steps = project.getOperationHistory().getCount();
                  // A stroke along row 14 from column 12 to 30, every 3 pixels.
                  stroke(view, 14, 12, 30, 3);
                  sprayed = pixelsOf(project);
                  stepsAfter = project.getOperationHistory().getCount();
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(100);
                  undone = pixelsOf(project);
              }),
              0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(chosen, T::tlSpray);
    ASSERT_EQ(before.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(sprayed.size(), before.size());
    // Pixel (20, 14) lies on the path and must change.
    EXPECT_NE(sprayed[size_t(14) * kWidth + 20], before[size_t(14) * kWidth + 20]);
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (sprayed[size_t(y) * kWidth + size_t(x)] == before[size_t(y) * kWidth + size_t(x)]) continue;
            ++changed;
            // The squares around the sprayed row from column 12 to 30.
            EXPECT_TRUE(y >= 14 - kRadius && y < 14 + kRadius && x >= 12 - kRadius && x < 30 + kRadius)
                << x << "," << y;
        }
    EXPECT_GT(changed, 0);
    // The whole spray stroke adds exactly one history step, so a single Ctrl+Z undoes it.
    EXPECT_EQ(stepsAfter, steps + 1);
    EXPECT_EQ(undone, before);
}

// Grid snap and symmetry refuse each other with a message, both states
// unchanged; the fixed background of a group layer is refused with a
// message that says why; the selection switch asks before an empty
// selection.
TEST_F(TToolboxMainWindowTest, theTogglesChangeTheProjectAndRefuseWithAReason) {
    std::vector<std::string> boxes;
    // Each flag starts opposite to the value expected at the end, so a body that never runs fails
    // every check.
    bool snapOn = false, symmetryAfterClash = true, snapButtonAfterClash = false,
         symmetryButtonAfterClash = true;
    bool symmetryOn = false, snapAfterClash = true, snapButtonAfterSecondClash = true;
    bool groupFixed = true, groupButtonDown = true, layerFixed = false, layerButtonDown = false;
    bool selectionAfterNo = true, selectionButtonAfterNo = true, antiAliasOn = true, antiAliasEnabled = false,
         antiAliasAfterClick = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  QTest::mouseClick(toolbox->button(B::btnSnapGrid), Qt::LeftButton);
                  snapOn = project.getLockGrid().Enabled && toolbox->button(B::btnSnapGrid)->isChecked();
                  // Armed before the click that raises the box. With snap on, the symmetry click
                  // clashes.
                  answerNextMessageBox(&form, boxes);
                  QTest::mouseClick(toolbox->button(B::btnSymmetry), Qt::LeftButton);
                  symmetryAfterClash = project.getSymmetry().getEnabled();
                  symmetryButtonAfterClash = toolbox->button(B::btnSymmetry)->isChecked();
                  snapButtonAfterClash =
                      toolbox->button(B::btnSnapGrid)->isChecked() && project.getLockGrid().Enabled;
                  // Snap is switched off first, so the next symmetry click succeeds.
                  QTest::mouseClick(toolbox->button(B::btnSnapGrid), Qt::LeftButton);
                  QTest::mouseClick(toolbox->button(B::btnSymmetry), Qt::LeftButton);
                  symmetryOn =
                      project.getSymmetry().getEnabled() && toolbox->button(B::btnSymmetry)->isChecked();
                  // The second clash comes the other way round: snap is refused while symmetry is
                  // on.
                  answerNextMessageBox(&form, boxes);
                  QTest::mouseClick(toolbox->button(B::btnSnapGrid), Qt::LeftButton);
                  snapAfterClash = project.getLockGrid().Enabled;
                  snapButtonAfterSecondClash = toolbox->button(B::btnSnapGrid)->isChecked();

                  // A group layer is made the active layer.
                  TProjectLayerStack& stack = project.getLayerStack();
                  TProjectLayer* image = stack.getActiveLayer();
                  TProjectLayer* group = stack.appendLayer(TProjectLayer::TLayerType::ltGroup);
                  ASSERT_NE(group, nullptr);
                  // The group layer becomes the active layer before the fixed-background click.
                  stack.setActiveLayer(group, true);
                  // Fixing the background of a group layer is refused with a message, and both the
                  // flag and the button stay off.
                  answerNextMessageBox(&form, boxes);
                  QTest::mouseClick(toolbox->button(B::btnFixBackground), Qt::LeftButton);
                  groupFixed = project.isBackgroundFixed();
                  groupButtonDown = toolbox->button(B::btnFixBackground)->isChecked();
                  // Back on the image layer, fixing the background works without a message.
                  stack.setActiveLayer(image, true);
                  QTest::mouseClick(toolbox->button(B::btnFixBackground), Qt::LeftButton);
                  layerFixed = project.isBackgroundFixed();
                  layerButtonDown = toolbox->button(B::btnFixBackground)->isChecked();

                  // The selection switch asks first, and the box is rejected, so the selection
                  // stays inactive and its button stays up.
                  answerNextMessageBox(&form, boxes);
                  QTest::mouseClick(toolbox->button(B::btnSelectionState), Qt::LeftButton);
                  selectionAfterNo = project.getPixelSelection().getActive();
                  selectionButtonAfterNo = toolbox->button(B::btnSelectionState)->isChecked();

                  // The anti-aliasing switch: on with a click, off again with its toggle.
                  antiAliasEnabled = toolbox->button(B::btnAntiAliasing)->isEnabled();
                  QTest::mouseClick(toolbox->button(B::btnAntiAliasing), Qt::LeftButton);
                  antiAliasAfterClick =
                      appPresets.antiAlias && toolbox->button(B::btnAntiAliasing)->isChecked();
                  toolbox->toggleAntiAliasing();
                  // Uses ||, so the check fails if either the flag or the button is still on.
                  antiAliasOn = appPresets.antiAlias || toolbox->button(B::btnAntiAliasing)->isChecked();
              }),
              0);
    EXPECT_TRUE(snapOn);
    EXPECT_FALSE(symmetryAfterClash);
    EXPECT_FALSE(symmetryButtonAfterClash);
    EXPECT_TRUE(snapButtonAfterClash);
    EXPECT_TRUE(symmetryOn);
    EXPECT_FALSE(snapAfterClash);
    EXPECT_FALSE(snapButtonAfterSecondClash);
    EXPECT_FALSE(groupFixed);
    EXPECT_FALSE(groupButtonDown);
    EXPECT_TRUE(layerFixed);
    EXPECT_TRUE(layerButtonDown);
    EXPECT_FALSE(selectionAfterNo);
    EXPECT_FALSE(selectionButtonAfterNo);
    EXPECT_TRUE(antiAliasEnabled);
    EXPECT_TRUE(antiAliasAfterClick);
    EXPECT_FALSE(antiAliasOn);
    const std::string clash = getText("STRING_CONST.tool.clash.lockgrid.symmetry");
    // Four messages in order: the two clashes, the refusal for the group layer and the selection
    // question.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], clash);
    EXPECT_EQ(boxes[1], clash);
    EXPECT_EQ(boxes[2], getText("STRING_CONST.tool.fixBackground.error.noFrames"));
    EXPECT_NE(boxes[2], getText("STRING_CONST.000D"));
    EXPECT_EQ(boxes[3], getText("STRING_CONST.general.confirmation.pixelSelectionWouldBeEmpty"));
}

// Pictures of the toolbox with each group's pop-up open, on a real X
// display (scripts/screenshots.sh).
class TScreenshotToolbox : public TToolboxMainWindowTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        TToolboxMainWindowTest::SetUp();
    }
};

TEST_F(TScreenshotToolbox, eachGroupPopupOpen) {
    // Pictures go to QV_SCREENSHOT_DIR when it is set, and otherwise to the working folder.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    std::vector<std::string> saved;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  for (B group : {B::btnSelectionTools, B::btnFreehandPaintTools, B::btnLineTools,
                                  B::btnRectangleTools, B::btnCircleTools, B::btnBrushPickTools}) {
                      // Each of the six groups is opened in turn, from the same toolbox.
                      QToolButton* button = toolbox->button(group);
                      QMenu* popup = toolbox->popupOf(group);
                      // Held when it can be; a disabled button's pop-up is shown as the hold would.
                      if (button->isEnabled())
                          QTest::mousePress(button, Qt::LeftButton);
                      else
                          popup->popup(button->mapToGlobal(QPoint(button->width(), 0)));
                      ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 3000));
                      waitFor(200);
                      // The left 420 pixels of the form over its full height, in global
                      // coordinates.
                      const QRect area = QRect(form.mapToGlobal(QPoint(0, 0)), QSize(420, form.height()));
                      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                      // The grab is in device pixels, so the area is scaled by the screen's
                      // devicePixelRatio.
                      const QImage picture = screen.copy(QRect(area.topLeft() * screen.devicePixelRatio(),
                                                               area.size() * screen.devicePixelRatio()));
                      const QString name =
                          QStringLiteral("toolbox-") + popup->objectName() + QStringLiteral(".png");
                      // Only pictures that saved are counted.
                      if (picture.save(QDir(folder).filePath(name))) saved.push_back(name.toStdString());
                      popup->close();
                      // The pop-up is closed and the held button released before the next group is
                      // opened.
                      if (button->isEnabled()) QTest::mouseRelease(button, Qt::LeftButton);
                      waitFor(100);
                  }
              }),
              0);
    // One saved picture for each of the six groups.
    EXPECT_EQ(saved.size(), 6u);
}

// The project's switches and undo and redo are for a project: without one
// they are up and disabled, and they come back with the next project.
TEST_F(TToolboxMainWindowTest, theProjectSwitchesFollowTheCurrentProject) {
    std::vector<bool> withProject, withoutProject, again;
    const std::vector<B> switches = {B::btnSnapGrid,       B::btnSymmetry, B::btnFixBackground,
                                     B::btnSelectionState, B::btnUndo,     B::btnRedo};
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  // A grid flag set directly reaches the toolbox only through the project event
                  // sent next.
                  project.getLockGrid().Enabled = true;
                  processAppEventNow(std::make_unique<TProjectEvent>(
                      TProjectEventElementsSet{TProjectEventElements::peProjectChanged}, &project));
                  // The snap button's checked state comes first and then six enabled flags: seven
                  // entries in all.
                  withProject.push_back(toolbox->button(B::btnSnapGrid)->isChecked());
                  for (B which : switches)
                      withProject.push_back(toolbox->button(which)->isEnabled());
                  // After closing every project there is no current project.
                  form.getProjects().getProjectTabs().closeAllProjects();
                  ASSERT_EQ(getCurrentProject(), nullptr);
                  withoutProject.push_back(toolbox->button(B::btnSnapGrid)->isChecked());
                  for (B which : switches)
                      withoutProject.push_back(toolbox->button(which)->isEnabled());
                  // A project comes back through the first recent-file command.
                  form.executeCommand("miRecentFile1");
                  ASSERT_NE(getCurrentProject(), nullptr);
                  for (B which : switches)
                      again.push_back(toolbox->button(which)->isEnabled());
              }),
              0);
    EXPECT_EQ(withProject, std::vector<bool>(7, true));
    EXPECT_EQ(withoutProject, std::vector<bool>(7, false));
    // Only the six enabled flags are recorded here.
    EXPECT_EQ(again, std::vector<bool>(6, true));
}

// The clear requester (Shift+K) asks for the frames and layers (with more
// than one frame) and clears them to the background colour as one undo
// step; Cancel clears nothing. The
// text brush opens its dialog, and Cancel there leaves the brush as it was.
// The hints show the keys of the running program.
TEST_F(TToolboxMainWindowTest, theClearRequesterClearsTheChosenFramesAndTheTextBrushCancels) {
    std::vector<std::string> boxes;
    std::vector<uint8_t> before, cancelled, cleared, undone;
    // The initial values are chosen so that a body that never runs fails: background stays below
    // 0, and brushBefore -1 differs from brushAfter -2.
    int32_t background = -1;
    int shown = 0, textShown = 0;
    int32_t brushBefore = -1, brushAfter = -2;
    QString snapHint;
    // Polls every 20 ms for a visible TDlgFrameRange, counts it in shown, and answers it with OK
    // or Cancel.
    auto answerRange = [&](QObject* owner, bool ok) {
        auto* poll = new QTimer(owner);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, ok, &shown] {
            auto* dialog = qobject_cast<TDlgFrameRange*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++shown;
            QTest::mouseClick(ok ? dialog->OkBtn : dialog->btnCancel, Qt::LeftButton);
            poll->stop();
            poll->deleteLater();
        });
        poll->start(20);
    };
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  snapHint = toolbox->button(B::btnSnapGrid)->toolTip();
                  TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  for (int32_t y = 0; y < frame.getHeight(); ++y)
                      for (int32_t x = 0; x < frame.getWidth(); ++x)
                          frame.setPixel(x, y, uint8_t(1 + (x * 3 + y) % 7));
                  // Called after the pixels have been written directly into the frame.
                  project.backupActiveFrameData();
                  background = getSharedGlobalUIValues()->getBackgroundColor();
                  before = pixelsOf(project);

                  // With a second frame the requester asks which frames.
                  QTest::keyClick(&form, Qt::Key_Insert);
                  waitFor(50);
                  ASSERT_EQ(project.getFrameCount(), 2);
                  // The bytes are read again after the frame was added.
                  before = pixelsOf(project);
                  answerRange(&form, false);
                  QTest::keyClick(&form, Qt::Key_K, Qt::ShiftModifier);
                  // Waits up to 120 s until no modal widget is left.
                  waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  // Cancel must leave every byte as it was.
                  cancelled = pixelsOf(project);

                  answerRange(&form, true);
                  QTest::keyClick(&form, Qt::Key_K, Qt::ShiftModifier);
                  waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  waitFor(50);
                  // OK clears every pixel of the frame to the background colour.
                  cleared = pixelsOf(project);
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(50);
                  undone = pixelsOf(project);

                  // Catches any message box the text brush might raise; none may appear.
                  answerNextMessageBox(&form, boxes);
                  brushBefore = getCurrentBrush()->getWidth();
                  auto* textPoll = new QTimer(&form);
                  // Polls for the text brush dialog and answers it with Cancel.
                  QObject::connect(textPoll, &QTimer::timeout, textPoll, [textPoll, &textShown] {
                      auto* dialog = qobject_cast<TDlgCreateTextBrush*>(QApplication::activeModalWidget());
                      if (!dialog || !dialog->isVisible()) return;
                      ++textShown;
                      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                      textPoll->stop();
                      textPoll->deleteLater();
                  });
                  textPoll->start(20);
                  // The mouse-up handler is called directly, without a click on the button.
                  toolbox->btnTextBrushMouseUp(Qt::LeftButton);
                  brushAfter = getCurrentBrush()->getWidth();
              }),
              0);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(cancelled, before);
    ASSERT_GE(background, 0);
    EXPECT_EQ(cleared, std::vector<uint8_t>(before.size(), uint8_t(background)));
    EXPECT_EQ(undone, before);
    EXPECT_EQ(textShown, 1);
    EXPECT_EQ(brushAfter, brushBefore);
    EXPECT_TRUE(boxes.empty());
    // The hint shows G, the snap key of the running program.
    EXPECT_EQ(snapHint.toStdString(), getTextWithShortCut("STRING_CONST.tool.lockGrid.toolbox.hint", 'G'));
}

} // namespace qvtest_toolbox_ui

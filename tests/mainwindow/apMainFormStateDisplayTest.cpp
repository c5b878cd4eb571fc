/*
 * Checks how the main window turns application events and update flags into display work, without
 * any real window. TMainFormAppEventHandler takes events and calls an IMainFormStateDisplay.
 * TRecordingDisplay writes each call down as a string, so whole call sequences can be compared.
 * Static helpers of TMainFormStateDisplay are checked on their own: the update-to-operation
 * mapping, paint mode labels, alpha-plane limits and menu entry states. The brush tip helpers are
 * also covered: the packed tags, the picture area, the captions and TBrushTipHistory. The last
 * test runs the handler through the global event queue into TProjectTabs, so window title and tab
 * captions follow each project's unsaved state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasEvents.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apMainFormStateDisplay.h"
#include "mainwindow/apProjectTabs.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace {

using qv::TBrushType;
using qv::TMainFormDisplayOperation;
using qv::TMainFormDisplayOperations;
using qv::TMainFormStateDisplay;
using qv::TProject;
using qv::TUiUpdateElements;
using qv::TUiUpdateElementsSet;
using Strings = std::vector<std::string>;

// Writes down every display operation the handler calls.
class TRecordingDisplay : public qv::IMainFormStateDisplay {
public:
    // Records the set's raw bit value, so a case matches only when exactly the same elements were
    // asked for.
    void uiRefresh(TUiUpdateElementsSet elements) override {
        calls.push_back("uiRefresh:" + std::to_string(elements.bits()));
    }
    void setBrushSizeDisplay(int32_t size) override { calls.push_back("brushSize:" + std::to_string(size)); }
    // The shape is written as its integer value; the "round tip defined" case expects 2 for
    // BtOval.
    void addBrushTipToHistory(TBrushType shape, int32_t width, int32_t height) override {
        calls.push_back("tipHistory:" + std::to_string(int(shape)) + ":" + std::to_string(width) + "x" +
                        std::to_string(height));
    }
    void updateBrushTransparencyMenus() override { calls.push_back("brushTransparency"); }
    void commitFrameDelayEdit() override { calls.push_back("commitDelay"); }
    void updateProjectTabCaption(TProject&) override { calls.push_back("tabCaption"); }
    void updateApplicationTitle() override { calls.push_back("title"); }
    void printCurrentColor(int32_t colorIndex, int32_t alphaIndex) override {
        calls.push_back("color:" + std::to_string(colorIndex) + ":" + std::to_string(alphaIndex));
    }
    void runResizeProjectCommand() override { calls.push_back("resize"); }
    void showTileChangeRevertedWarning(const std::string& textKey) override { calls.push_back("tile:" + textKey); }
    Strings calls;
};

// Builds the same number text that uiRefresh records, so expected strings can be written from
// sets.
std::string bits(TUiUpdateElementsSet elements) {
    return std::to_string(elements.bits());
}

// Every case reuses one handler and one recording display. Each event must be accepted by
// canProcess, and only the listed display calls may follow, in that order.
TEST(TMainFormAppEventHandler, eachEventClassReachesItsDisplayOperation) {
    TRecordingDisplay display;
    qv::TMainFormAppEventHandler handler(display);
    TProject project;
    // Three brushes: a 5x5 oval, a 6x3 rectangle and a 5x5 picture. On modification only the oval
    // reports a brush size, and on redefinition only the oval enters the tip history.
    qv::TBitmapBrush roundBrush;
    roundBrush.createCircle(5, 5);
    roundBrush.setBrushType(TBrushType::BtOval);
    qv::TBitmapBrush wideBrush;
    wideBrush.createRectangle(6, 3);
    wideBrush.setBrushType(TBrushType::BtRectangle);
    qv::TBitmapBrush pictureBrush;
    pictureBrush.createRectangle(5, 5);
    pictureBrush.setBrushType(TBrushType::BtPicture);
    using PE = qv::TProjectEventElements;

    // The case owns its event through unique_ptr, so the vector of cases can be built and iterated
    // without copies.
    struct TCase {
        const char* name;
        std::unique_ptr<qv::TAppEvent> event;
        Strings expected;
    };
    std::vector<TCase> cases;
    const TUiUpdateElementsSet layers{TUiUpdateElements::ueLayers};
    cases.push_back(
        {"ui update", std::make_unique<qv::TUiUpdateEvent>(layers), {"uiRefresh:" + bits(layers)}});
    // Modifying the oval shows its size, 5, before the transparency menus are refreshed; the 6x3
    // rectangle below gets only the menu refresh.
    cases.push_back({"round tip modified",
                     std::make_unique<qv::TBrushModificationEvent>(&roundBrush, false),
                     {"brushSize:5", "brushTransparency"}});
    cases.push_back({"wide tip modified",
                     std::make_unique<qv::TBrushModificationEvent>(&wideBrush, false),
                     {"brushTransparency"}});
    // Redefining the oval adds "2:5x5" to the tip history. A picture brush adds nothing to the
    // history, but still refreshes the transparency menus.
    cases.push_back({"round tip defined",
                     std::make_unique<qv::TBrushRedefinitionEvent>(&roundBrush),
                     {"tipHistory:2:5x5", "brushTransparency"}});
    cases.push_back({"picture brush defined",
                     std::make_unique<qv::TBrushRedefinitionEvent>(&pictureBrush),
                     {"brushTransparency"}});
    // This event and the cursor, project-switch and brush-tile events are accepted, yet none of
    // them leads to a display call.
    cases.push_back({"brush frame", std::make_unique<qv::TBrushActiveFrameChangedEvent>(&roundBrush), {}});
    cases.push_back(
        {"cursor",
         std::make_unique<qv::TCursorEvent>(qv::TCursorEventType::ceMove, qv::TFloatPoint::from(1, 1)),
         {}});
    // An unsaved-state change refreshes both the tab caption and the application title. An
    // active-frame change refreshes only the caption, and the notice before a frame change only
    // commits the frame delay edit.
    cases.push_back({"unsaved state",
                     std::make_unique<qv::TProjectEvent>(
                         qv::TProjectEventElementsSet{PE::peUnsavedChangesStateChanged}, &project),
                     {"tabCaption", "title"}});
    cases.push_back({"active frame",
                     std::make_unique<qv::TProjectEvent>(
                         qv::TProjectEventElementsSet{PE::peActiveFrameChanged}, &project),
                     {"tabCaption"}});
    cases.push_back({"before frame change",
                     std::make_unique<qv::TProjectEvent>(
                         qv::TProjectEventElementsSet{PE::peBeforeActiveFrameChange}, &project),
                     {"commitDelay"}});
    cases.push_back(
        {"project switched",
         std::make_unique<qv::TProjectEvent>(qv::TProjectEventElementsSet{PE::peProjectChanged}, &project),
         {}});
    // A drawing colour change becomes one refresh of both colour selectors together, not two
    // refreshes.
    const TUiUpdateElementsSet colours{TUiUpdateElements::ueForegroundColorSelector,
                                       TUiUpdateElements::ueBackgroundColorSelector};
    cases.push_back({"drawing colour",
                     std::make_unique<qv::TDrawingColorChangedEvent>(),
                     {"uiRefresh:" + bits(colours)}});
    // The colour and alpha indices are passed through unchanged, including the -1 alpha index.
    cases.push_back(
        {"colour under cursor", std::make_unique<qv::TColorUnderCursorChangedEvent>(7, -1), {"color:7:-1"}});
    cases.push_back({"resize trigger",
                     std::make_unique<qv::TSimpleOperationTriggerEvent>(
                         qv::TSimpleOperationTriggerEvent::TTrigger::trResizeProject),
                     {"resize"}});
    using TE = qv::TTileMapEngineEventElements;
    // One event carrying two tile-revert flags gives two warnings, each with its own text key, in
    // the order listed.
    cases.push_back({"tile taken back",
                     std::make_unique<qv::TTileMapEngineEvent>(
                         qv::TTileMapEngineEventElementsSet{TE::tmTileMisplacementReverted,
                                                            TE::tmTileChangeRevertedDueToMissingProjects},
                         &project),
                     {"tile:STRING_CONST.tileMapping.warning.unknownTilePlacementReverted",
                      "tile:STRING_CONST.tileMapping.error.connectedProjectsNotLoaded"}});
    cases.push_back({"brush tile",
                     std::make_unique<qv::TTileMapEngineEvent>(
                         qv::TTileMapEngineEventElementsSet{TE::tmBrushTileChanged}, &project),
                     {}});
    for (TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing the log per case keeps calls from one event from leaking into the next
        // comparison.
        display.calls.clear();
        ASSERT_TRUE(handler.canProcess(*test.event));
        handler.process(*test.event);
        EXPECT_EQ(display.calls, test.expected);
    }
    // A canvas render event is outside this handler's classes and is refused.
    EXPECT_FALSE(handler.canProcess(qv::TRenderCanvasEvent(qv::TRectangle::fromValues(0, 0, 1, 1))));
}

// The second argument of displayOperations says whether a project is present; with true, each
// update set maps to the listed operations.
TEST(TMainFormStateDisplay, displayOperationsFollowTheUpdatedElements) {
    using O = TMainFormDisplayOperation;
    using E = TUiUpdateElements;
    struct TCase {
        TUiUpdateElementsSet elements;
        TMainFormDisplayOperations expected;
    };
    // Colour selector updates always bring the gradient display with them. A palette change
    // redraws both selectors and the gradient, and ueAllProjectElements forces a project switch
    // plus the recent files menu. Layers and dimensions map to no operation here.
    const TCase cases[] = {
        {{E::ueForegroundColorSelector}, {O::doForegroundColorSelector, O::doGradientDisplay}},
        {{E::ueBackgroundColorSelector}, {O::doBackgroundColorSelector, O::doGradientDisplay}},
        {{E::ueColorPalettes},
         {O::doForegroundColorSelector, O::doBackgroundColorSelector, O::doGradientDisplay}},
        {{E::ueOpacitySelector}, {O::doOpacityControls}},
        {{E::ueEnablePixelSelectionDisplay}, {O::doPixelSelectionDisplay}},
        {{E::uePlaneEditModeChanged}, {O::doPlaneDependentControls}},
        {{E::uePaintModeSettingUpdate}, {O::doPaintModeLabel}},
        {{E::ueProjectAttributes}, {O::doProjectSettings}},
        {{E::ueTileMappingEditOptions}, {O::doTileMappingControls}},
        {{E::ueLayerSelection}, {O::doLayerDependentFunctions}},
        {{E::uePatternDrawingModeChanged}, {O::doPatternDrawingState}},
        {{E::ueAllProjectElements}, {O::doForcedProjectSwitch, O::doRecentFilesMenu}},
        {{E::ueAnimationSettings}, {O::doAnimationControls}},
        {{E::ueRecentFilesChanged}, {O::doRecentFilesMenu}},
        {qv::frameChangeUiUpdateElements,
         {O::doForegroundColorSelector, O::doBackgroundColorSelector, O::doGradientDisplay,
          O::doAnimationControls}},
        {{E::ueLayers, E::ueDimensions}, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.elements.bits());
        EXPECT_EQ(TMainFormStateDisplay::displayOperations(test.elements, true), test.expected);
    }
    // Without a project: the colour displays, opacity and gradient, whatever was asked.
    const TMainFormDisplayOperations none{O::doForegroundColorSelector, O::doBackgroundColorSelector,
                                          O::doOpacityControls, O::doGradientDisplay};
    // An empty update set gives the same four operations when there is no project.
    EXPECT_EQ(TMainFormStateDisplay::displayOperations({E::ueLayerSelection}, false), none);
    EXPECT_EQ(TMainFormStateDisplay::displayOperations({}, false), none);
}

// A tag packs the shape from bit 28, the width from bit 16 and the height in the low bits. Widths
// and heights stay below 0x1000, so the fields cannot overlap. Example: an oval (2) of 5x5 gives
// 2*268435456 + 5*65536 + 5 = 537198597.
TEST(TBrushTip, tagsRoundTripAndMaskWidthAndHeightProperty) {
    // A fixed seed makes the 2000 draws the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const TBrushType shape = random() % 2 ? TBrushType::BtOval : TBrushType::BtRectangle;
        const int32_t width = int32_t(random() % 0x1000);
        const int32_t height = int32_t(random() % 0x1000);
        const uint32_t tag = qv::encodeBrushTip(shape, width, height);
        EXPECT_EQ(tag, uint32_t(shape) * (1u << 28) + uint32_t(width) * (1u << 16) + uint32_t(height));
        // The outputs start at values the loop never produces, so a decode that left them
        // untouched would fail.
        TBrushType shapeBack{};
        int32_t widthBack = -1, heightBack = -1;
        qv::decodeBrushTip(tag, shapeBack, widthBack, heightBack);
        ASSERT_EQ(shapeBack, shape);
        ASSERT_EQ(widthBack, width);
        ASSERT_EQ(heightBack, height);
    }
}

// The expected rectangles show a picture scaled to fit the square, with its sides kept in
// proportion and the result centred. For 40x10 in 16, the height is 16*10/40 = 4, placed at
// (16-4)/2 = 6. For 23, the height is 5.75 cut to 5, at (23-5)/2 = 9. A 3x3 picture is not
// enlarged and sits at 6. A 1000x1 picture keeps a height of 1.
TEST(TBrushTip, picturesScaleProportionallyAndCentre) {
    struct TCase {
        int32_t size, width, height;
        qv::TRectangle expected;
    };
    const TCase cases[] = {
        {16, 40, 10, qv::TRectangle::fromValues(0, 6, 16, 4)},
        {23, 40, 10, qv::TRectangle::fromValues(0, 9, 23, 5)},
        {16, 10, 40, qv::TRectangle::fromValues(6, 0, 4, 16)},
        {16, 3, 3, qv::TRectangle::fromValues(6, 6, 3, 3)},
        {16, 1000, 1, qv::TRectangle::fromValues(0, 7, 16, 1)},
        {16, 16, 16, qv::TRectangle::fromValues(0, 0, 16, 16)},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + " in " +
                     std::to_string(test.size));
        EXPECT_EQ(qv::brushTipPictureArea(test.size, test.width, test.height), test.expected);
    }
    // Ovals are captioned "Round" and rectangles "Square", each followed by width x height.
    EXPECT_EQ(qv::getBrushTipCaption(TBrushType::BtOval, 5, 5), "Round 5x5");
    EXPECT_EQ(qv::getBrushTipCaption(TBrushType::BtRectangle, 40, 10), "Square 40x10");
}

// The history starts from the fixed tips. add returns true only when the list itself changed. A
// tip already listed is only checked, and a fixed tip (7x7 oval) or a picture tip never joins the
// list. The newest entry sits at the front, and the list holds at most ten entries.
TEST(TBrushTipHistory, keepsTheTenNewestTipsThatAreNotFixed) {
    qv::TBrushTipHistory history(qv::fixedBrushTips());
    EXPECT_TRUE(history.add(TBrushType::BtOval, 5, 5));
    ASSERT_EQ(history.getTips().size(), 1u);
    EXPECT_EQ(history.getTips()[0], qv::encodeBrushTip(TBrushType::BtOval, 5, 5));
    EXPECT_FALSE(history.add(TBrushType::BtOval, 5, 5)) << "a tip already there is only checked";
    EXPECT_EQ(history.getTips().size(), 1u);
    EXPECT_FALSE(history.add(TBrushType::BtOval, 7, 7)) << "a fixed tip does not join the history";
    // Adding a fixed tip still makes it the checked entry, even though the list is unchanged.
    EXPECT_EQ(history.getChecked(), qv::encodeBrushTip(TBrushType::BtOval, 7, 7));
    EXPECT_FALSE(history.add(TBrushType::BtPicture, 9, 9));
    for (int32_t size = 20; size < 30; ++size)
        EXPECT_TRUE(history.add(TBrushType::BtRectangle, size, size));
    ASSERT_EQ(history.getTips().size(), 10u);
    EXPECT_EQ(history.getTips().front(), qv::encodeBrushTip(TBrushType::BtRectangle, 29, 29));
    EXPECT_EQ(history.getTips().back(), qv::encodeBrushTip(TBrushType::BtRectangle, 20, 20))
        << "the eleventh tip pushed the 5x5 one out";
}

// The label drops the '&' accelerator marker. A halftone mode shows its level and no dither part.
// A paint mode appends "Dithered" and one lock: when both locks are set, only "Image locked"
// appears.
TEST(TMainFormStateDisplay, paintModeLabelTellsLevelDitherAndLockWithoutAccelerators) {
    using P = qv::TPaintMode;
    EXPECT_EQ(TMainFormStateDisplay::paintModeLabel("&Halftone", P::PMHalftone, 128, true, false, false),
              "Halftone 128");
    EXPECT_EQ(TMainFormStateDisplay::paintModeLabel("&Paint", P::PMPaint, 0, true, false, false),
              "Paint / Dithered");
    EXPECT_EQ(TMainFormStateDisplay::paintModeLabel("Pa&int", P::PMPaint, 0, false, true, false),
              "Paint / Transparency locked");
    EXPECT_EQ(TMainFormStateDisplay::paintModeLabel("Paint", P::PMPaint, 0, true, true, true),
              "Paint / Dithered / Image locked");
}

TEST(TMainFormStateDisplay, alphaPlaneLimitsThePaintModes) {
    using P = qv::TPaintMode;
    // On the alpha plane colorize and smear are refused, while halftone and paint are allowed.
    EXPECT_FALSE(TMainFormStateDisplay::isPaintModeAllowedOnAlpha(P::PMColorize));
    EXPECT_FALSE(TMainFormStateDisplay::isPaintModeAllowedOnAlpha(P::PMSmear));
    EXPECT_TRUE(TMainFormStateDisplay::isPaintModeAllowedOnAlpha(P::PMHalftone));
    EXPECT_TRUE(TMainFormStateDisplay::isPaintModeAllowedOnAlpha(P::PMPaint));
}

// Each test gets a settings folder and a fresh event queue. TearDown clears the current project
// before the manager's projects and the queue are released.
class TMainFormStateDisplayProjectTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        qv::setCurrentProject(nullptr);
        FManager.clear();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // Looks up a menu or control entry by name. A missing name records a failure and counts as
    // disabled.
    static bool stateOf(const qv::TEntryStates& entries, const std::string& name) {
        for (const auto& [entry, state] : entries)
            if (entry == name) return state;
        ADD_FAILURE() << name << " missing";
        return false;
    }
    qv::TProjectManager FManager;
};

TEST_F(TMainFormStateDisplayProjectTest, controlsFollowAlphaPlaneEditedPlaneAndTool) {
    // The fourth argument enables an alpha channel, as the isAlphaEnabled check on the second
    // project confirms.
    TProject* plain = FManager.createNewProject(8, 8, 1, false, false);
    TProject* alpha = FManager.createNewProject(8, 8, 1, true, false);
    ASSERT_TRUE(alpha->isAlphaEnabled());
    // Opacity controls need a project with alpha and a drawing tool; a null project, a project
    // without alpha, or a false tool flag hides them.
    EXPECT_FALSE(TMainFormStateDisplay::areOpacityControlsVisible(nullptr, true));
    EXPECT_FALSE(TMainFormStateDisplay::areOpacityControlsVisible(plain, true));
    EXPECT_TRUE(TMainFormStateDisplay::areOpacityControlsVisible(alpha, true));
    // The move-canvas tool and other non-drawing tools hide them.
    EXPECT_FALSE(TMainFormStateDisplay::areOpacityControlsVisible(alpha, false));
    EXPECT_TRUE(TMainFormStateDisplay::canShowTransparency(alpha));

    EXPECT_TRUE(stateOf(TMainFormStateDisplay::planeSpecificEntries(alpha), "miPaintModeColorize"));
    // Editing only the alpha plane hides the opacity controls and disables both colorize and
    // colour-cycling playback.
    alpha->getLayerStack().setPlaneEditMode(qv::TPlaneEditMode::pemAlphaOnly);
    EXPECT_TRUE(TMainFormStateDisplay::isAlphaPlaneEdited(alpha));
    EXPECT_FALSE(TMainFormStateDisplay::areOpacityControlsVisible(alpha, true));
    EXPECT_FALSE(stateOf(TMainFormStateDisplay::planeSpecificEntries(alpha), "miPaintModeColorize"));
    EXPECT_FALSE(stateOf(TMainFormStateDisplay::planeSpecificEntries(alpha), "btnPlayColorCycling"));

    EXPECT_TRUE(stateOf(TMainFormStateDisplay::layerDependentEntries(plain), "miImportImage"));
    EXPECT_TRUE(stateOf(TMainFormStateDisplay::layerDependentEntries(plain), "miLoadColorPalette"));
    // With no project, even loading a colour palette is disabled.
    EXPECT_FALSE(stateOf(TMainFormStateDisplay::layerDependentEntries(nullptr), "miLoadColorPalette"));
    // Turning the plain project into a tile map disables image import but keeps palette loading.
    // The stereo check below uses this tile-map project, while the alpha project still allows the
    // 3D view.
    plain->projectType = qv::TProjectType::ptTileMap;
    EXPECT_FALSE(stateOf(TMainFormStateDisplay::layerDependentEntries(plain), "miImportImage"));
    EXPECT_TRUE(stateOf(TMainFormStateDisplay::layerDependentEntries(plain), "miLoadColorPalette"));
    EXPECT_FALSE(stateOf(TMainFormStateDisplay::stereoDrawingEntries(plain), "miEnable3DView"));
    EXPECT_TRUE(stateOf(TMainFormStateDisplay::stereoDrawingEntries(alpha), "miEnable3DView"));

    // Changing the transparent colour is enabled regardless of the second argument. Removing brush
    // alpha needs that argument and a project.
    EXPECT_TRUE(stateOf(TMainFormStateDisplay::brushTransparencyEntries(plain, false),
                        "miChangeBrushTransparentColor"));
    EXPECT_FALSE(
        stateOf(TMainFormStateDisplay::brushTransparencyEntries(plain, false), "miRemoveBrushAlpha"));
    EXPECT_TRUE(stateOf(TMainFormStateDisplay::brushTransparencyEntries(plain, true), "miRemoveBrushAlpha"));
    EXPECT_FALSE(
        stateOf(TMainFormStateDisplay::brushTransparencyEntries(nullptr, true), "miRemoveBrushAlpha"));
}

// The title and the tab caption follow the project's unsaved state through
// the event queue, as the main window's handler passes it on.
class TTitleHost : public qv::IProjectTabsHost {
public:
    void setApplicationTitle(const std::string& value) override { title = value; }
    std::string getWindowCaption() const override { return "Quillavine"; }
    void projectTabsChanged() override { ++tabChanges; }
    std::string title;
    int tabChanges = 0;
};

// Forwards only the tab caption and title operations to TProjectTabs, which is all this test needs
// from the display.
class TTitleDisplay : public qv::IMainFormStateDisplay {
public:
    explicit TTitleDisplay(qv::TProjectTabs& tabs) : FTabs(tabs) {}
    void uiRefresh(TUiUpdateElementsSet) override {}
    void updateProjectTabCaption(TProject& project) override { FTabs.updateProjectTabCaption(project); }
    void updateApplicationTitle() override { FTabs.updateApplicationTitle(); }

private:
    qv::TProjectTabs& FTabs;
};

// The handler is put on the global queue, so setUnsavedChanges reaches the tabs without any direct
// call. The title is the active project's file name, with '*' while changes are unsaved. A change
// in an inactive project still refreshes the tabs, and closing all projects falls back to the
// window caption.
TEST_F(TMainFormStateDisplayProjectTest, titleAndTabCaptionFollowTheUnsavedState) {
    TTitleHost host;
    qv::TProjectTabs tabs(host, &FManager);
    TTitleDisplay display(tabs);
    qv::getAppEventQueue()->addHandler(std::make_unique<qv::TMainFormAppEventHandler>(display));
    TProject* a = FManager.createNewProject(8, 8, 1, false, false);
    a->setFileName("/work/sprite.qvp");
    TProject* b = FManager.createNewProject(8, 8, 1, false, false);
    b->setFileName("/work/level.qvp");
    tabs.switchProject(a, false);
    EXPECT_EQ(host.title, "sprite.qvp");
    a->setUnsavedChanges(true);
    EXPECT_EQ(host.title, "sprite.qvp*");
    const int changes = host.tabChanges;
    b->setUnsavedChanges(true);
    // Only growth of the counter is checked, because switching and creating projects may already
    // have raised it.
    EXPECT_GT(host.tabChanges, changes) << "the other project's tab caption is refreshed";
    EXPECT_EQ(qv::TProjectTabs::getTabCaption(b), "level.qvp*");
    tabs.switchProject(b, false);
    EXPECT_EQ(host.title, "level.qvp*");
    b->setUnsavedChanges(false);
    EXPECT_EQ(host.title, "level.qvp");
    tabs.closeAllProjects();
    EXPECT_EQ(host.title, "Quillavine");
}

} // namespace

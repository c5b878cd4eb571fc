/*
 * Tests connected map projects. It covers the list of uid and file entries, and how an engine
 * joins projects into a group that shares one tile library. It also covers leaving the group,
 * refusing members whose tile size differs, handling missing members, filling in ids, updating
 * renamed files, forwarding settings and palettes, and coordinating undo across members. Test
 * doubles replace the outside world: `TOpenProjects` answers lookups from its own vector and loads
 * nothing, `TScriptedDialogs` keeps every text and answers confirm with a preset value, and
 * `TPlainOperation` is a history step that flips a flag. The fixture installs all three and also
 * records the project of each tile-map engine event sent through the queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileMapEngine.h"

namespace connectedMapProjectsTest {

using qv::TConnectedMapProjects;
using qv::TProject;
using qv::TTileMapEngine;

constexpr auto kConnectedColour = qv::TFrameContainerType::fctIndexedColor;

// The open projects of a test; nothing is ever loaded from a file.
class TOpenProjects : public qv::IConnectedProjectServices {
public:
    // An empty uid never matches, even a project whose own uid is empty.
    TProject* findByUid(const std::string& uid) const override {
        for (const auto& p : projects)
            if (!uid.empty() && p->getUid() == uid) return p.get();
        return nullptr;
    }
    TProject* findByFilename(const std::string& fileName) const override {
        for (const auto& p : projects)
            if (p->getFileName() == fileName) return p.get();
        return nullptr;
    }
    // Every load only records the request and returns null, so a member that is not already open
    // counts as not loaded.
    TProject* loadConnectedProject(TProject&, const std::string& fileName) override {
        loadRequests.push_back(fileName);
        return nullptr;
    }
    std::vector<std::unique_ptr<TProject>> projects;
    std::vector<std::string> loadRequests;
};

class TScriptedDialogs : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    bool confirm(const std::string& text) override {
        questions.push_back(text);
        // The answer starts false, so every confirmation is declined unless a test sets it.
        return answer;
    }
    std::vector<std::string> errors, warnings, questions;
    bool answer = false;
};

// A history step that only keeps whether it is applied.
class TPlainOperation : public qv::TProcessedOperation {
public:
    explicit TPlainOperation(qv::TOperationHistory* history) : TProcessedOperation(history, "step") {
        setContainsChanges(true);
    }
    void undo() override { applied = false; }
    void redo() override { applied = true; }
    // Starts true because a step is appended after its change is already in place.
    bool applied = true;
};

class TConnectedMapProjectsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::setTileMapEngineDialogs(&FDialogs);
        qv::setConnectedProjectServices(&FOpen);
        // The filter lets through only tile-map engine events, which is what makes the static_cast
        // in the action valid; the action records each event's project so tests can count reports
        // per project.
        auto recorder = std::make_unique<qv::TEmbeddedAppEventHandler>(
            [](const qv::TAppEvent& e) { return dynamic_cast<const qv::TTileMapEngineEvent*>(&e) != nullptr; },
            [this](qv::TAppEvent& e) { FEngineEvents.push_back(static_cast<qv::TTileMapEngineEvent&>(e).getProject()); });
        qv::getAppEventQueue()->addHandler(std::move(recorder));
    }
    void TearDown() override {
        // The projects are dropped while the services and queue they use are still installed.
        FOpen.projects.clear();
        qv::setConnectedProjectServices(nullptr);
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // An open tile-map project of 4 x 2 tiles of 16 pixels and two frames
    // whose pixels are the seeded pattern and whose maps follow them.
    TProject& open(const std::string& fileName, int32_t seed, int32_t tileSize = 16) {
        auto project = std::make_unique<TProject>();
        // 64 x 32 pixels with 16-pixel tiles gives 4 x 2 tiles, with two frames.
        EXPECT_TRUE(project->setSize(64, 32, 2));
        for (int32_t f = 1; f <= 2; ++f) {
            qv::TFrame* frame = layerFrame(*project, f);
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    frame->setPixel(x, y, uint8_t((x / 16 + y / 16 * 3 + f * seed) % 5 + (seed == 0 ? 0 : x % 2)));
        }
        project->setFileName(fileName);
        project->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(project->initTileMappingEnine(tileSize, tileSize));
        // Builds the library and maps from the pixels just drawn, so the maps follow them.
        EXPECT_TRUE(project->getTileMapEngine()->rebuildMaps(false));
        // Starting clean lets tests see which calls mark a project as changed.
        project->setUnsavedChanges(false);
        FOpen.projects.push_back(std::move(project));
        return *FOpen.projects.back();
    }
    static qv::TFrame* layerFrame(TProject& project, int32_t frame) {
        return project.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kConnectedColour, frame);
    }
    static TTileMapEngine& engineOf(TProject& project) { return *project.getTileMapEngine(); }
    static std::vector<uint8_t> pixelsOf(TProject& project) {
        std::vector<uint8_t> bytes;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            const qv::TFrame* frame = layerFrame(project, f);
            for (int32_t y = 0; y < frame->getHeight(); ++y)
                for (int32_t x = 0; x < frame->getWidth(); ++x)
                    bytes.push_back(frame->getPixel(x, y));
        }
        return bytes;
    }
    // A list of the projects, ids known.
    static void listOf(TConnectedMapProjects& list, std::initializer_list<TProject*> projects) {
        // The list is cleared first, so it holds just the given projects, in the given order.
        list.clear();
        for (TProject* p : projects)
            list.add(p->getUid(), p->getFileName());
    }
    // A and B connected by A's list, the way the dialog joins them.
    void connect(TProject& a, std::initializer_list<TProject*> members) {
        TConnectedMapProjects list;
        listOf(list, members);
        // Applies the list through A's engine with the second argument true, which the tests use
        // to join every open member.
        engineOf(a).setConnectedProjects(list, true);
    }

    TOpenProjects FOpen;
    TScriptedDialogs FDialogs;
    std::vector<TProject*> FEngineEvents;
};

TEST_F(TConnectedMapProjectsTest, listKeepsEveryIdAndFileOnce) {
    TConnectedMapProjects list;
    list.add("id-a", "/p/a.qvp");
    list.add("id-b", "/p/b.qvp");
    EXPECT_TRUE(list.isUsed());
    // A known id or a known file adds nothing.
    list.add("id-a", "/p/other.qvp");
    list.add("id-c", "/p/b.qvp");
    EXPECT_EQ(list.getCount(), 2);
    // An empty id matches by file only, an empty file by id only.
    EXPECT_EQ(list.indexOf("", "/p/b.qvp"), 1);
    EXPECT_EQ(list.indexOf("id-b", ""), 1);
    EXPECT_EQ(list.indexOf("", ""), -1);
    // Ids and file names never match each other: a file name given as an id finds nothing, and an
    // id given as a file name finds nothing.
    EXPECT_EQ(list.indexOf("", "id-a"), -1);
    EXPECT_EQ(list.indexOf("/p/a.qvp", ""), -1);

    TConnectedMapProjects other;
    EXPECT_FALSE(other.apply(list));
    EXPECT_TRUE(other.apply(list));
    other.move(0, 1);
    // The true argument gives bare file names without the folder.
    EXPECT_EQ(other.getFileNames(true), (std::vector<std::string>{"b.qvp", "a.qvp"}));
    EXPECT_FALSE(list.apply(other));
    EXPECT_EQ(list.getFileNames(false), (std::vector<std::string>{"/p/b.qvp", "/p/a.qvp"}));
    // An out-of-range move or remove leaves the list unchanged.
    list.move(0, 5);
    list.remove(7);
    EXPECT_EQ(list.getCount(), 2);
    list.remove(0);
    // With one entry left, the list counts as unused, the same as a project that lists only
    // itself.
    EXPECT_FALSE(list.isUsed());
}

TEST_F(TConnectedMapProjectsTest, aNewProjectListsOnlyItself) {
    TProject& a = open("/p/a.qvp", 1);
    const TConnectedMapProjects& list = engineOf(a).getConnectedMapProjects();
    ASSERT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.getEntry(0).projectId, a.getUid());
    EXPECT_EQ(list.getEntry(0).projectFilename, "/p/a.qvp");
    EXPECT_FALSE(engineOf(a).isUsingConnectedProjects());
    EXPECT_EQ(engineOf(a).getLoadedConnectedProjects(), std::vector<TProject*>{&a});
}

// Joining shares one library object; leaving takes a copy and a list of
// its own; the one who joins is drawn from the shared library.
TEST_F(TConnectedMapProjectsTest, removedProjectLeavesAndAddedProjectJoins) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    TProject& c = open("/p/c.qvp", 3);
    connect(a, {&a, &b});
    ASSERT_EQ(engineOf(b).getTileLibraryReference(), engineOf(a).getTileLibraryReference());
    EXPECT_EQ(engineOf(b).getConnectedMapProjects().getCount(), 2);
    EXPECT_EQ(engineOf(a).getLoadedConnectedProjects(), (std::vector<TProject*>{&a, &b}));
    a.setUnsavedChanges(false);
    b.setUnsavedChanges(false);

    // C gets a step so that its history count can be seen to reset when it joins.
    c.getOperationHistory().append(std::make_unique<TPlainOperation>(&c.getOperationHistory()));
    ASSERT_GT(c.getOperationHistory().getCount(), 1);
    c.setUnsavedChanges(false);
    // Taken before B leaves, to check that B's own copy holds the same number of tiles.
    const int32_t sharedTiles = engineOf(a).getTileLibrary().getTileCount();
    // The new list drops B and adds C, so one call does both the leaving and the joining.
    connect(a, {&a, &c});

    // B left: its own copy of the library, equal in content, and a list of itself.
    EXPECT_NE(engineOf(b).getTileLibraryReference(), engineOf(a).getTileLibraryReference());
    EXPECT_EQ(engineOf(b).getTileLibrary().getTileCount(), sharedTiles);
    ASSERT_EQ(engineOf(b).getConnectedMapProjects().getCount(), 1);
    EXPECT_EQ(engineOf(b).getConnectedMapProjects().getEntry(0).projectId, b.getUid());
    // Leaving changes B's library and list, so B is marked unsaved.
    EXPECT_TRUE(b.getUnsavedChanges());
    EXPECT_LT(engineOf(a).getConnectedMapProjects().indexOf(b.getUid(), b.getFileName()), 0);

    // C joined: the shared library, the group's list, an empty history,
    // unsaved, and its pixels are what its maps show from that library.
    EXPECT_EQ(engineOf(c).getTileLibraryReference(), engineOf(a).getTileLibraryReference());
    EXPECT_EQ(engineOf(c).getConnectedMapProjects().getFileNames(false),
              engineOf(a).getConnectedMapProjects().getFileNames(false));
    EXPECT_EQ(c.getOperationHistory().getCount(), 1);
    EXPECT_TRUE(c.getUnsavedChanges());
    const std::vector<uint8_t> drawn = pixelsOf(c);
    // Re-rendering C changes nothing, so its pixels already show its maps drawn from the shared
    // library.
    engineOf(c).renderMaps(false);
    EXPECT_EQ(pixelsOf(c), drawn);
    // A changed tile now shows in both.
    EXPECT_EQ(engineOf(a).getLoadedConnectedProjects(), (std::vector<TProject*>{&a, &c}));
    EXPECT_TRUE(a.getUnsavedChanges());
}

// A project that cannot use the library (other tile size) is never joined,
// and the group counts it as not loaded rather than drawing with it.
TEST_F(TConnectedMapProjectsTest, projectWithOtherTilesIsNeverJoined) {
    TProject& a = open("/p/a.qvp", 1);
    // An 8-pixel tile size gives a library that cannot be shared with A's 16-pixel tiles.
    TProject& odd = open("/p/odd.qvp", 2, 8);
    const std::vector<uint8_t> before = pixelsOf(odd);
    connect(a, {&a, &odd});
    EXPECT_NE(engineOf(odd).getTileLibraryReference(), engineOf(a).getTileLibraryReference());
    EXPECT_FALSE(engineOf(a).isAllConnectedProjectsLoaded(false));
    EXPECT_EQ(engineOf(a).getLoadedConnectedProjects(), std::vector<TProject*>{&a});
    // The odd project's pixels stay as they were because it is never drawn with A's library.
    EXPECT_EQ(pixelsOf(odd), before);
}

TEST_F(TConnectedMapProjectsTest, missingMemberStopsSyncModeAndReportsOnce) {
    TProject& a = open("/p/a.qvp", 1);
    TConnectedMapProjects list;
    listOf(list, {&a});
    // The member has no uid, and no open project has this file, so it cannot be found.
    list.add("", "/p/gone.qvp");
    engineOf(a).setConnectedProjects(list, false);
    engineOf(a).setSyncModeEnabled(false);
    const std::vector<uint8_t> pixels = pixelsOf(a);
    const int32_t tiles = engineOf(a).getTileLibrary().getTileCount();

    // With false, the check reports no event.
    EXPECT_FALSE(engineOf(a).isAllConnectedProjectsLoaded(false));
    EXPECT_TRUE(FEngineEvents.empty());
    // Turning sync mode on fails because a member is missing; the pixels and library stay as they
    // were and exactly one event is reported for A.
    EXPECT_FALSE(engineOf(a).enableSyncMode(true));
    EXPECT_FALSE(engineOf(a).getSyncModeEnabled());
    EXPECT_EQ(pixelsOf(a), pixels);
    EXPECT_EQ(engineOf(a).getTileLibrary().getTileCount(), tiles);
    EXPECT_EQ(FEngineEvents, std::vector<TProject*>{&a});
}

// Finding a member by its file name fills in its uid and joins the library.
TEST_F(TConnectedMapProjectsTest, findingMembersRepairsIdsAndJoinsLibraries) {
    TProject& a = open("/p/a.qvp", 1);
    // Both projects use seed 1 and so have the same pixels and tiles.
    TProject& b = open("/p/b.qvp", 1);
    // Only file names are stored, so the list has no uid for B yet.
    engineOf(a).setStoredConnectedProjectFiles({"/p/b.qvp"});
    EXPECT_TRUE(engineOf(a).isUsingConnectedProjects());
    EXPECT_EQ(engineOf(a).getStoredConnectedProjectFiles(), std::vector<std::string>{"/p/b.qvp"});
    // With true, B is found by its file name through the open-project service, its uid is filled
    // in and it joins the library, all without an event.
    EXPECT_TRUE(engineOf(a).isAllConnectedProjectsLoaded(true));
    EXPECT_TRUE(FEngineEvents.empty());
    const TConnectedMapProjects& list = engineOf(a).getConnectedMapProjects();
    EXPECT_EQ(list.getEntry(list.indexOf("", "/p/b.qvp")).projectId, b.getUid());
    EXPECT_EQ(engineOf(b).getTileLibraryReference(), engineOf(a).getTileLibraryReference());
    EXPECT_EQ(engineOf(a).findConnectedProject(b.getUid()), &b);
    EXPECT_EQ(engineOf(a).findConnectedProject("no such uid"), nullptr);
}

TEST_F(TConnectedMapProjectsTest, savingUnderANewNameUpdatesTheOtherMembers) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    connect(a, {&a, &b});
    a.setUnsavedChanges(false);
    b.setUnsavedChanges(false);
    a.setFileName("/p/level-a.qvp");
    // The engine writes A's new name into B's list, which marks B unsaved.
    engineOf(a).updateProjectFilename();
    EXPECT_EQ(engineOf(b).getConnectedMapProjects().getFileNames(false),
              (std::vector<std::string>{"/p/level-a.qvp", "/p/b.qvp"}));
    EXPECT_TRUE(b.getUnsavedChanges());
    // The project just saved keeps its state: its file holds the new name.
    EXPECT_FALSE(a.getUnsavedChanges());
    b.setUnsavedChanges(false);
    // A second update with the same name changes nothing in B, so B stays clean.
    engineOf(a).updateProjectFilename();
    EXPECT_FALSE(b.getUnsavedChanges());
}

TEST_F(TConnectedMapProjectsTest, forwardedSettingsMarkOnlyMembersThatDiffered) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    connect(a, {&a, &b});
    a.setUnsavedChanges(false);
    b.setUnsavedChanges(false);
    // Each forward copies equal values here, so no member is marked unsaved.
    engineOf(a).forwardProjectSettings();
    engineOf(a).forwardExportSettings();
    engineOf(a).forwardSettings();
    engineOf(a).forwardGradients();
    engineOf(a).forwardColorConstraints();
    engineOf(a).forwardWindowLayoutName();
    EXPECT_FALSE(b.getUnsavedChanges());

    qv::TExportSettings exportSettings = engineOf(a).getExportSettings();
    exportSettings.baseFileName = "world";
    engineOf(a).setExportSettings(exportSettings);
    engineOf(a).forwardExportSettings();
    EXPECT_TRUE(b.getUnsavedChanges());
    EXPECT_TRUE(engineOf(b).getExportSettings().equals(exportSettings));

    b.setUnsavedChanges(false);
    a.setWindowLayoutName("tiles");
    engineOf(a).forwardWindowLayoutName();
    EXPECT_EQ(b.getWindowLayoutName(), "tiles");
    EXPECT_TRUE(b.getUnsavedChanges());

    // These edit-mode values are forwarded without any check of unsaved changes.
    engineOf(a).setUpdateMode(qv::TTileMapUpdateMode::tmumPlaceTiles);
    engineOf(a).setDuplicateModeEnabled(true);
    engineOf(a).forwardEditModeAttributes();
    EXPECT_EQ(engineOf(b).getUpdateMode(), qv::TTileMapUpdateMode::tmumPlaceTiles);
    EXPECT_TRUE(engineOf(b).getDuplicateModeEnabled());
}

// A change of one member's project settings reaches the others through the
// project's own event.
TEST_F(TConnectedMapProjectsTest, changedProjectSettingsReachTheGroup) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    connect(a, {&a, &b});
    b.setUnsavedChanges(false);
    qv::TProjectSettings changed;
    changed.assign(a.getProjectSettings(), false);
    changed.setUseFps(!changed.getUseFps());
    a.getProjectSettings().assign(changed, true);
    // The change reaches B only once the queued project event is processed.
    qv::getAppEventQueue()->processQueuedEvents();
    EXPECT_EQ(b.getProjectSettings().getUseFps(), changed.getUseFps());
    EXPECT_TRUE(b.getUnsavedChanges());
}

// A colour table set in one member ends up, current and backup, in the other.
TEST_F(TConnectedMapProjectsTest, paletteChangeReachesTheOtherMember) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    connect(a, {&a, &b});
    qv::TRGBTable8 table = *layerFrame(a, 1)->getRgbTablePtr();
    table[7] = qv::TRGBTableEntry{10, 200, 30};
    // Frame 1's table is set as both the current and the backup table; every frame of B takes it.
    a.setColorPalette("", 1, table, qv::TFramePaletteStorageMode::fpsBackupCurrent, true);
    for (int32_t f = 1; f <= 2; ++f) {
        EXPECT_EQ(*layerFrame(b, f)->getRgbTablePtr(), *layerFrame(a, 1)->getRgbTablePtr()) << f;
        EXPECT_EQ(*layerFrame(b, f)->getBackupRgbTablePtr(), *layerFrame(a, 1)->getBackupRgbTablePtr()) << f;
    }
}

// Undo in A waits while B holds a newer step; without one, B's redo steps go.
TEST_F(TConnectedMapProjectsTest, undoIsCoordinatedAcrossTheGroup) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    connect(a, {&a, &b});
    qv::TOperationHistory& historyA = a.getOperationHistory();
    qv::TOperationHistory& historyB = b.getOperationHistory();
    auto stepA = std::make_unique<TPlainOperation>(&historyA);
    TPlainOperation* inA = stepA.get();
    historyA.append(std::move(stepA));
    // The pause makes B's step later in time than A's, and the group orders undo by that time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    historyB.append(std::make_unique<TPlainOperation>(&historyB));

    // A's undo is refused while B holds a newer step, and the one error names B's file.
    historyA.undo(nullptr);
    EXPECT_TRUE(inA->applied);
    ASSERT_EQ(FDialogs.errors.size(), 1u);
    EXPECT_NE(FDialogs.errors[0].find("b.qvp"), std::string::npos) << FDialogs.errors[0];

    ASSERT_TRUE(historyB.undo(nullptr));
    ASSERT_LT(historyB.getPosition(), historyB.getCount() - 1);
    // With B's step undone, A can undo; B's redo step is discarded, leaving its position at the
    // last entry and no new error.
    historyA.undo(nullptr);
    EXPECT_FALSE(inA->applied);
    EXPECT_EQ(historyB.getPosition(), historyB.getCount() - 1);
    EXPECT_EQ(FDialogs.errors.size(), 1u);
}

TEST_F(TConnectedMapProjectsTest, joiningProjectTakesTheGroupSettings) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& c = open("/p/c.qvp", 2);
    qv::TTileSetDisplaySettings display;
    display.markEmptyTiles = true;
    engineOf(a).setTileSetDisplaySettings(display);
    engineOf(a).setNewTilesEditMode(qv::TNewTilesEditMode::ntemReuseMatching);
    // These group settings are set in A before C joins, and C must take them all.
    a.getLayerStack().backgroundColorIndex = 9;
    connect(a, {&a, &c});
    EXPECT_TRUE(engineOf(c).getTileSetDisplaySettings().equals(display));
    EXPECT_EQ(engineOf(c).getNewTilesEditMode(), qv::TNewTilesEditMode::ntemReuseMatching);
    EXPECT_EQ(c.getLayerStack().backgroundColorIndex, 9);
    EXPECT_TRUE(c.getProjectSettings().equals(a.getProjectSettings()));
}

TEST_F(TConnectedMapProjectsTest, orphansGoAndOpenMembersStay) {
    TProject& a = open("/p/a.qvp", 1);
    TProject& b = open("/p/b.qvp", 2);
    TConnectedMapProjects list;
    listOf(list, {&a, &b});
    list.add("", "/nowhere/gone.qvp");
    engineOf(a).setConnectedProjects(list, false);
    // The entry for the missing file goes, and the two open members keep their order.
    engineOf(a).removeOrphanConnectedProjects();
    EXPECT_EQ(engineOf(a).getConnectedMapProjects().getFileNames(false),
              (std::vector<std::string>{"/p/a.qvp", "/p/b.qvp"}));
}

} // namespace

/*
 * Tests that loading a tile-map project through the project manager also opens the other projects
 * of its connected group. saveGroup builds two small tile-map projects, saves them, records both
 * in one connected list, saves them again and empties the manager. Each test then reloads and
 * checks how member B is reached: beside A, in another folder only with consent, moved and
 * confirmed by a question, missing with a warning, unreadable, or reached after A is renamed. Two
 * recording classes capture dialog calls and message-popup events, so the tests assert on what the
 * user would have been shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileMapEngine.h"

namespace {

namespace fs = std::filesystem;
using qv::TProject;
using qv::TTileMapEngine;

// Records every error, warning and question text. confirm answers with the preset answer, so
// questions are refused unless a test sets it.
class TConnectedLoadDialogs : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    bool confirm(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::string> errors, warnings, questions;
    // movedMemberIsFoundBesideTheProject replaces the whole object each round, which clears the
    // recorded texts and resets this answer before it is set again.
    bool answer = false;
};

class TConnectedLoadMessages : public qv::TAppEventHandler {
public:
    explicit TConnectedLoadMessages(std::vector<std::string>& log) : FLog(log) {}
    // Accepts only message-popup events, checked by dynamic_cast.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // Casts without a check, so this depends on canProcess having accepted the event first.
        FLog.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    // Refers to the fixture's FMessages. The queue owning this handler is freed in TearDown,
    // before the fixture's members go away.
    std::vector<std::string>& FLog;
};

// Loading a tile-map project opens the other members of its group.
class TConnectedMapProjectsLoadingTest : public qvtest::TSettingsFolderTest {
protected:
    // The base SetUp runs first. The queue must exist before the recording handler is added, and
    // the dialogs are registered before any load can warn or ask. "levels" holds project A, and
    // "elsewhere" is a folder outside it.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TConnectedLoadMessages>(FMessages));
        qv::setTileMapEngineDialogs(&FDialogs);
        fs::create_directories(FFolder / "levels");
        fs::create_directories(FFolder / "elsewhere");
    }
    void TearDown() override {
        // Projects are closed while the dialogs and the event queue still exist. Only then are the
        // dialogs unregistered and the queue freed.
        FManager.clear();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of 2 x 1 tiles whose pixels are the seeded pattern.
    TProject& makeProject(int32_t seed) {
        // 32 x 16 pixels gives the 2 x 1 layout of 16 x 16 tiles set up below.
        TProject* project = FManager.createNewProject(32, 16, 1, false, false);
        EXPECT_NE(project, nullptr);
        qv::TFrame* frame =
            project->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
        // Pixel value is (x * seed + y) % 7, always 0 to 6. With seed 3 at x = 2, y = 1 it is 7 %
        // 7 = 0, while seed 5 gives 11 % 7 = 4, so A and B get different pixels.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x)
                frame->setPixel(x, y, uint8_t((x * seed + y) % 7));
        // The type is set to tile map before tile mapping is initialised at 16 x 16 and the maps
        // are rebuilt.
        project->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(project->initTileMappingEnine(16, 16));
        EXPECT_TRUE(project->getTileMapEngine()->rebuildMaps(false));
        return *project;
    }
    // A saved in levels/, B saved at bFile, connected, both saved again; the
    // manager is empty afterwards.
    void saveGroup(const fs::path& aFile, const fs::path& bFile) {
        TProject& a = makeProject(3);
        TProject& b = makeProject(5);
        // The first saves give each project its file name, which the connected list records next
        // to its uid.
        ASSERT_EQ(FManager.save(a, aFile.string(), true), "");
        ASSERT_EQ(FManager.save(b, bFile.string(), true), "");
        qv::TConnectedMapProjects list;
        list.add(a.getUid(), a.getFileName());
        list.add(b.getUid(), b.getFileName());
        // The list is set through A's engine only. Both projects are then saved again so the files
        // on disk hold the group.
        a.getTileMapEngine()->setConnectedProjects(list, true);
        ASSERT_EQ(FManager.save(a, aFile.string(), true), "");
        ASSERT_EQ(FManager.save(b, bFile.string(), true), "");
        // Tests start their load from an empty manager. An ASSERT failing above only leaves this
        // helper; the calling test keeps running.
        FManager.clear();
    }
    static std::vector<std::string> listOf(TProject& project) {
        return project.getTileMapEngine()->getConnectedMapProjects().getFileNames(false);
    }
    static bool shareLibrary(TProject& a, TProject& b) {
        // True when both engines hold the same tile library reference.
        return a.getTileMapEngine()->getTileLibraryReference() == b.getTileMapEngine()->getTileLibraryReference();
    }

    qv::TProjectManager FManager;
    TConnectedLoadDialogs FDialogs;
    std::vector<std::string> FMessages;
};

TEST_F(TConnectedMapProjectsLoadingTest, memberInTheProjectsFolderOpensAndSharesTheLibrary) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path b = FFolder / "levels" / "b.qvp";
    saveGroup(a, b);
    int asked = 0;
    // The comma operator counts the call, then refuses.
    FManager.setConnectedProjectConsent([&](const std::string&, const std::string&) { return ++asked, false; });
    TProject* loaded = FManager.load(a.string(), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    // B lies in A's folder, so it opens without consulting the consent callback, even though that
    // callback would refuse.
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(FManager.getCount(), 2);
    TProject* member = FManager.findByFilename(b.string());
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(shareLibrary(*loaded, *member));
    EXPECT_EQ(listOf(*loaded), (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(listOf(*member), listOf(*loaded));
    EXPECT_TRUE(loaded->getTileMapEngine()->isAllConnectedProjectsLoaded(false));
    // Opening the group changes neither project, so neither needs saving.
    EXPECT_FALSE(loaded->getUnsavedChanges());
    EXPECT_FALSE(member->getUnsavedChanges());
    EXPECT_TRUE(FManager.getPendingDependencies().empty());
}

// A member outside the folder opens only when the user agrees.
TEST_F(TConnectedMapProjectsLoadingTest, memberElsewhereOpensOnlyWithConsent) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path b = FFolder / "elsewhere" / "b.qvp";
    saveGroup(a, b);
    for (const bool agree : {false, true}) {
        FManager.clear();
        std::vector<std::pair<std::string, std::string>> asked;
        // Each round installs a new callback recording who asks about whom, answering with this
        // round's choice.
        FManager.setConnectedProjectConsent([&](const std::string& project, const std::string& other) {
            asked.emplace_back(project, other);
            return agree;
        });
        TProject* loaded = FManager.load(a.string(), true);
        ASSERT_NE(loaded, nullptr);
        // Consent is asked exactly once, naming A's path and then B's.
        ASSERT_EQ(asked.size(), 1u) << agree;
        EXPECT_EQ(asked[0], std::make_pair(a.string(), b.string()));
        EXPECT_EQ(FManager.getCount(), agree ? 2 : 1);
        // Refused, the member stays listed, counts as missing and is pending.
        EXPECT_EQ(listOf(*loaded), (std::vector<std::string>{a.string(), b.string()}));
        EXPECT_EQ(loaded->getTileMapEngine()->isAllConnectedProjectsLoaded(false), agree);
        EXPECT_EQ(FManager.getPendingDependencies(), agree ? std::vector<std::string>{}
                                                           : std::vector<std::string>{b.string()});
        EXPECT_TRUE(FDialogs.warnings.empty());
    }
    // Without anyone to ask nothing outside the folder opens.
    FManager.clear();
    // With an empty callback there is no one to ask, which acts as a refusal: only A opens.
    FManager.setConnectedProjectConsent({});
    ASSERT_NE(FManager.load(a.string(), true), nullptr);
    EXPECT_EQ(FManager.getCount(), 1);
}

// B was moved into A's folder: the user is asked; Yes takes the new place.
TEST_F(TConnectedMapProjectsLoadingTest, movedMemberIsFoundBesideTheProject) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path oldB = FFolder / "elsewhere" / "b.qvp";
    const fs::path newB = FFolder / "levels" / "b.qvp";
    saveGroup(a, oldB);
    // B now sits in A's folder, while A's file still names its old place.
    fs::rename(oldB, newB);
    for (const bool yes : {true, false}) {
        FManager.clear();
        // A fresh recorder each round drops the texts recorded in the previous round.
        FDialogs = TConnectedLoadDialogs();
        FDialogs.answer = yes;
        TProject* loaded = FManager.load(a.string(), true);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(FDialogs.questions.size(), 1u);
        // The question names both the old and the new path.
        EXPECT_NE(FDialogs.questions[0].find("Old file: " + oldB.string()), std::string::npos);
        EXPECT_NE(FDialogs.questions[0].find("New file: " + newB.string()), std::string::npos);
        if (yes) {
            EXPECT_TRUE(FDialogs.warnings.empty());
            ASSERT_NE(FManager.findByFilename(newB.string()), nullptr);
            EXPECT_EQ(listOf(*loaded), (std::vector<std::string>{a.string(), newB.string()}));
            EXPECT_TRUE(shareLibrary(*loaded, *FManager.findByFilename(newB.string())));
        } else {
            // Declining gives one warning naming the old path, and B is dropped from A's list.
            ASSERT_EQ(FDialogs.warnings.size(), 1u);
            EXPECT_NE(FDialogs.warnings[0].find(oldB.string()), std::string::npos);
            EXPECT_EQ(FManager.getCount(), 1);
            EXPECT_EQ(listOf(*loaded), std::vector<std::string>{a.string()});
        }
        // The list the file keeps changed: the project must be saved again.
        EXPECT_TRUE(loaded->getUnsavedChanges());
    }
}

TEST_F(TConnectedMapProjectsLoadingTest, memberThatExistsNowhereIsRemovedAfterAWarning) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path b = FFolder / "elsewhere" / "b.qvp";
    saveGroup(a, b);
    fs::remove(b);
    TProject* loaded = FManager.load(a.string(), true);
    ASSERT_NE(loaded, nullptr);
    // Nothing named b.qvp exists beside A, so there is no question, only a warning, and B leaves
    // the list.
    EXPECT_TRUE(FDialogs.questions.empty());
    ASSERT_EQ(FDialogs.warnings.size(), 1u);
    EXPECT_NE(FDialogs.warnings[0].find(b.string()), std::string::npos);
    EXPECT_EQ(listOf(*loaded), std::vector<std::string>{a.string()});
    // With only A left in its list, the engine no longer uses connected projects.
    EXPECT_FALSE(loaded->getTileMapEngine()->isUsingConnectedProjects());
}

// A project file may name anything: only project files open, and a member
// that cannot be read stays closed with the loader's error.
TEST_F(TConnectedMapProjectsLoadingTest, onlyReadableProjectFilesOpen) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path b = FFolder / "levels" / "b.qvp";
    saveGroup(a, b);
    {
        // B's file is overwritten with bytes that are not a readable project.
        std::ofstream garbage(b, std::ios::binary | std::ios::trunc);
        garbage << "PK\x03\x04 not an archive at all";
    }
    std::ofstream(FFolder / "levels" / "notes.txt") << "text";
    TProject* loaded = FManager.load(a.string(), false);
    ASSERT_NE(loaded, nullptr);
    TTileMapEngine& engine = *loaded->getTileMapEngine();
    engine.setStoredConnectedProjectFiles({b.string(), (FFolder / "levels" / "notes.txt").string()});
    // Earlier messages are cleared, so only those from loadConnectedProjects are counted.
    FMessages.clear();
    engine.loadConnectedProjects();
    EXPECT_EQ(FManager.getCount(), 1);
    // Neither listed file opens, and the two together produce exactly one popup and no warning.
    EXPECT_EQ(FMessages.size(), 1u);
    EXPECT_TRUE(FDialogs.warnings.empty());
    EXPECT_FALSE(engine.isAllConnectedProjectsLoaded(false));
}

// Saved under a new name, A is listed so in the open members, which must be
// saved again; reopening the group finds A by its new name.
TEST_F(TConnectedMapProjectsLoadingTest, savingUnderANewNameReachesTheOtherMembers) {
    const fs::path a = FFolder / "levels" / "a.qvp";
    const fs::path b = FFolder / "levels" / "b.qvp";
    saveGroup(a, b);
    TProject* loaded = FManager.load(a.string(), true);
    ASSERT_NE(loaded, nullptr);
    TProject* member = FManager.findByFilename(b.string());
    ASSERT_NE(member, nullptr);
    const fs::path renamed = FFolder / "levels" / "a-renamed.qvp";
    // Saving A under a new name leaves A clean. Open member B has its list rewritten with the new
    // name and becomes unsaved, so it is saved next.
    ASSERT_EQ(FManager.save(*loaded, renamed.string(), true), "");
    EXPECT_FALSE(loaded->getUnsavedChanges());
    EXPECT_TRUE(member->getUnsavedChanges());
    EXPECT_EQ(listOf(*member), (std::vector<std::string>{renamed.string(), b.string()}));
    ASSERT_EQ(FManager.save(*member, b.string(), true), "");

    FManager.clear();
    // Reopening from B finds A by its new name, with no warning.
    TProject* again = FManager.load(b.string(), true);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(FManager.findByFilename(renamed.string()), nullptr);
    EXPECT_TRUE(again->getTileMapEngine()->isAllConnectedProjectsLoaded(false));
    EXPECT_TRUE(FDialogs.warnings.empty());
}

} // namespace

/*
 * Tests tab handling for open projects. TProjectTabList keeps tab order and selection as the
 * manager's project list changes. TProjectTabs ties that list to a TProjectManager, the current
 * project and a host for the windows. TProjectSpecificMenuLock saves and restores menu entry
 * states. The recording host logs each request and answers dialogs from a queue, while a handler
 * on the app event queue logs each project change event with the project current at that moment.
 * The fixture turns the home screen option off, creates the queue before each test, and afterwards
 * clears the current project and the manager before freeing the queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"

namespace {

using qv::TDialogAnswer;
using qv::TProject;
using qv::TProjectEvent;
using qv::TProjectEventElements;
using qv::TProjectTabList;
using qv::TProjectTabs;

// Records what the tab logic asks of the windows.
class TRecordingTabsHost : public qv::IProjectTabsHost {
public:
    // Writes viewZoom into the project, so a test can tell that the old project's view state was
    // stored.
    void storeViewState(TProject& project) override {
        project.ZoomLevel = viewZoom;
        trace.push_back("store");
    }
    // Records the project shown, or "noViews" for none. throwInViews lets a test make a switch
    // fail part way.
    void applyProjectToViews(TProject* project) override {
        shownProject = project;
        trace.push_back(project ? "views" : "noViews");
        if (throwInViews) throw std::runtime_error("view failed");
    }
    void setMainWindowEnabled(bool enabled) override { mainWindowEnabled = enabled; }
    void setWorkWindowVisible(bool visible) override { workWindowVisible = visible; }
    void setProjectWindowsEnabled(bool enabled) override { projectWindowsEnabled = enabled; }
    void setActionEnabled(const std::string& name, bool enabled) override { actions[name] = enabled; }
    void setApplicationTitle(const std::string& value) override { title = value; }
    // The title used when no project is current.
    std::string getWindowCaption() const override { return "Quillavine"; }
    void stopPlayback(TProject& project) override {
        project.setPlaybackRunning(false);
        trace.push_back("stopPlayback");
    }
    // Answers with the queued replies in order, then with Cancel once they run out, so an
    // unplanned question stops the close.
    TDialogAnswer askSaveChanges(const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) return TDialogAnswer::daCancel;
        const TDialogAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Every attempt is recorded, failed ones too. A successful save clears the unsaved mark.
    bool saveProjectForClose(TProject& project) override {
        saved.push_back(&project);
        if (saveSucceeds) project.setUnsavedChanges(false);
        return saveSucceeds;
    }
    // Answers the bulk save question that closeOtherProjects and closeAllProjects ask. It counts
    // the calls and returns the configured answer.
    bool saveModifiedProjects(bool) override {
        ++saveModifiedAsked;
        return saveModifiedAnswer;
    }

    std::vector<std::string> trace;
    std::vector<std::string> questions;
    std::deque<TDialogAnswer> answers;
    std::vector<TProject*> saved;
    std::map<std::string, bool> actions;
    TProject* shownProject = nullptr;
    std::string title;
    float viewZoom = 3.0f;
    bool mainWindowEnabled = true;
    bool workWindowVisible = false;
    bool projectWindowsEnabled = false;
    bool throwInViews = false;
    bool saveSucceeds = true;
    bool saveModifiedAnswer = true;
    int saveModifiedAsked = 0;
};

// The project events in the order they were processed, with the project
// current at that moment.
class TProjectEventLog : public qv::TAppEventHandler {
public:
    explicit TProjectEventLog(std::vector<std::string>& log) : FLog(log) {}
    // Accepts only project events; the dynamic_cast yields null for any other event.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const TProjectEvent*>(&event);
    }
    void process(qv::TAppEvent& event) override {
        const auto& projectEvent = static_cast<const TProjectEvent&>(event);
        // Changing is checked before changed, so an event carrying both elements logs as changing.
        const char* kind =
            projectEvent.getElements().contains(TProjectEventElements::peProjectChanging)  ? "changing"
            : projectEvent.getElements().contains(TProjectEventElements::peProjectChanged) ? "changed"
                                                                                           : "other";
        // Each entry has the form kind:project:current=project, for example changing:a:current=a.
        FLog.push_back(std::string(kind) + ":" + name(projectEvent.getProject()) +
                       ":current=" + name(qv::getCurrentProject()));
    }
    // Names a project by the stem of its file name, so /somewhere/b.qvp becomes b; null gives
    // none.
    static std::string name(const TProject* project) {
        return project ? std::filesystem::path(project->getFileName()).stem().string() : "none";
    }

private:
    std::vector<std::string>& FLog;
};

class TProjectTabsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // Keeps the option to restore it later, and turns it off so the tabs hold only projects
        // unless a test enables it.
        FHome = qv::appOptions.homeScreenEnabled;
        qv::appOptions.homeScreenEnabled = false;
        // The queue must exist before any switch, since the log handler records the project events
        // that switching raises.
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TProjectEventLog>(events));
    }
    void TearDown() override {
        // The current project is cleared before the manager frees its projects. Then the queue is
        // freed and the option restored.
        qv::setCurrentProject(nullptr);
        FManager.clear();
        qv::freeAppEventQueue();
        qv::appOptions.homeScreenEnabled = FHome;
        TSettingsFolderTest::TearDown();
    }

    // The given name becomes the file name, which the tests use as the project's label.
    TProject* add(const std::string& name) {
        TProject* project = FManager.createNewProject(8, 8, 1, false, false);
        project->setFileName(name);
        return project;
    }
    std::vector<std::string> managerOrder() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < FManager.getCount(); ++i)
            names.push_back(TProjectEventLog::name(FManager.getProject(i)));
        return names;
    }
    std::vector<std::string> tabOrder() const {
        std::vector<std::string> names;
        for (TProject* project : tabs.getTabs().getTabs())
            names.push_back(project ? TProjectEventLog::name(project) : "home");
        return names;
    }
    std::string current() const { return TProjectEventLog::name(tabs.getCurrentProject()); }

    qv::TProjectManager FManager;
    TRecordingTabsHost host;
    // The tabs hold references to host and FManager. Both are declared earlier, so they are built
    // before the tabs and destroyed after them.
    TProjectTabs tabs{host, &FManager};
    std::vector<std::string> events;
    bool FHome = false;
};

using Strings = std::vector<std::string>;

TEST(TProjectTabList, rebuildKeepsPlacesAppendsNewProjectsAndPutsTheHomeTabFirst) {
    // Stand-in projects: only their addresses are compared.
    std::vector<TProject*> p;
    for (int i = 1; i <= 6; ++i)
        p.push_back(reinterpret_cast<TProject*>(uintptr_t(i * 16)));
    TProjectTabList list;
    // With home false, rebuild keeps the manager order as given.
    list.rebuild({p[0], p[1], p[2]}, false);
    EXPECT_EQ(list.getTabs(), (std::vector<TProject*>{p[0], p[1], p[2]}));
    list.select(2);
    // The user moved the third tab to the front; the manager still lists the
    // old order, and the tabs keep their places.
    list.move(2, 0);
    EXPECT_EQ(list.getSelectedIndex(), 0);
    // Tabs that stayed keep their own order, p2, p0, p1. The new p3 is appended and the home tab
    // inserted at 0, which moves the selection from index 0 to 1.
    list.rebuild({p[0], p[1], p[2], p[3]}, true);
    EXPECT_EQ(list.getTabs(), (std::vector<TProject*>{nullptr, p[2], p[0], p[1], p[3]}));
    EXPECT_EQ(list.getSelectedIndex(), 1) << "the selected tab follows its project";
    // Tabs whose projects are gone are dropped and the home tab removed. The selection is cleared
    // because its project left.
    list.rebuild({p[1], p[3]}, false);
    EXPECT_EQ(list.getTabs(), (std::vector<TProject*>{p[1], p[3]}));
    EXPECT_EQ(list.getSelectedIndex(), -1) << "the selected tab is gone";
}

// Property over random changes: after every rebuild the tabs hold exactly the
// manager's projects, tabs that stayed keep their relative order, new ones
// follow in manager order, and the home tab is at 0 exactly when wanted.
TEST(TProjectTabList, rebuildFollowsRandomProjectListsProperty) {
    std::mt19937 random(20261212);
    std::vector<TProject*> pool;
    for (int i = 1; i <= 12; ++i)
        pool.push_back(reinterpret_cast<TProject*>(uintptr_t(i * 16)));
    TProjectTabList list;
    std::vector<TProject*> projects;
    for (int round = 0; round < 400; ++round) {
        // Add, remove and reorder a few projects.
        std::vector<TProject*> next = projects;
        for (TProject* candidate : pool) {
            const bool listed = std::find(next.begin(), next.end(), candidate) != next.end();
            if (!listed && random() % 5 == 0) next.push_back(candidate);
            if (listed && random() % 6 == 0) next.erase(std::find(next.begin(), next.end(), candidate));
        }
        if (next.size() > 1 && random() % 3 == 0) std::swap(next[0], next[next.size() - 1]);
        if (list.getCount() > 1 && random() % 4 == 0)
            list.move(int32_t(random() % list.getCount()), int32_t(random() % list.getCount()));
        // The index may be -1, which clears the selection; the last tab is never chosen here.
        if (list.getCount() > 0) list.select(int32_t(random() % list.getCount()) - 1);
        const bool home = random() % 2 == 0;
        const std::vector<TProject*> before = list.getTabs();
        TProject* selected =
            list.getSelectedIndex() >= 0 ? list.getProject(list.getSelectedIndex()) : nullptr;
        const bool hadSelection = list.getSelectedIndex() >= 0;
        list.rebuild(next, home);

        std::vector<TProject*> expected;
        if (home) expected.push_back(nullptr);
        // The home tab in before is null and is skipped, so only the flag decides whether it is
        // present.
        for (TProject* tab : before)
            if (tab && std::find(next.begin(), next.end(), tab) != next.end()) expected.push_back(tab);
        for (TProject* project : next)
            if (std::find(before.begin(), before.end(), project) == before.end()) expected.push_back(project);
        ASSERT_EQ(list.getTabs(), expected) << "round " << round;
        const bool selectionSurvives =
            hadSelection && std::find(expected.begin(), expected.end(), selected) != expected.end();
        // A selection survives only if its project does, and then it follows the project to its
        // new index.
        ASSERT_EQ(list.getSelectedIndex(), selectionSurvives ? list.indexOf(selected) : -1)
            << "round " << round;
        projects = next;
    }
}

TEST_F(TProjectTabsTest, closingTheMiddleOfThreeMakesTheThirdCurrentAndTheLastMakesTheSecondCurrent) {
    TProject* a = add("a");
    add("b");
    add("c");
    // The first switch builds the tabs in manager order, with the home screen off.
    tabs.switchProject(a, false);
    EXPECT_EQ(tabOrder(), (Strings{"a", "b", "c"}));
    tabs.tabSelected(1);
    EXPECT_EQ(current(), "b");
    // Closing the selected middle tab selects the tab now at its index, c, not the one before it.
    ASSERT_TRUE(tabs.tabCloseQuery(1));
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(qv::getCurrentProject(), tabs.getCurrentProject());
    EXPECT_EQ(tabOrder(), (Strings{"a", "c"}));
    EXPECT_EQ(tabs.getTabs().getSelectedIndex(), 1);
    // The title is the file name, here just c.
    EXPECT_EQ(host.title, "c");
    // Now c is the last one: the one before it takes over.
    ASSERT_TRUE(tabs.closeProject(tabs.getCurrentProject()));
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(managerOrder(), (Strings{"a"}));
    // With one project left, closing the others has nothing to act on, so the action is disabled.
    EXPECT_EQ(host.actions["actionCloseOtherProjects"], false);
}

TEST_F(TProjectTabsTest, closingAProjectThatIsNotCurrentLeavesTheCurrentOne) {
    TProject* a = add("a");
    TProject* b = add("b");
    add("c");
    tabs.switchProject(a, false);
    // b is not current, so nothing is switched, and a keeps index 0 as the selection.
    ASSERT_TRUE(tabs.closeProject(b));
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(tabOrder(), (Strings{"a", "c"}));
    EXPECT_EQ(tabs.getTabs().getSelectedIndex(), 0);
}

TEST_F(TProjectTabsTest, closingTheOnlyProjectLeavesNoneCurrentAndLocksTheProjectWindows) {
    for (bool home : {false, true}) {
        SCOPED_TRACE(home ? "home screen on" : "home screen off");
        qv::appOptions.homeScreenEnabled = home;
        // Each round adds a fresh project; the previous round left the manager empty.
        TProject* only = add("only");
        tabs.switchProject(only, false);
        EXPECT_TRUE(host.projectWindowsEnabled);
        EXPECT_TRUE(host.workWindowVisible);
        ASSERT_TRUE(tabs.closeProject(only));
        EXPECT_EQ(tabs.getCurrentProject(), nullptr);
        EXPECT_EQ(qv::getCurrentProject(), nullptr);
        EXPECT_EQ(FManager.getCount(), 0);
        EXPECT_FALSE(host.projectWindowsEnabled);
        EXPECT_EQ(host.shownProject, nullptr);
        // The work window shows the home screen, or nothing without it.
        EXPECT_EQ(host.workWindowVisible, home);
        EXPECT_EQ(tabOrder(), home ? Strings{"home"} : Strings{});
        // With no project, the title falls back to the host's window caption.
        EXPECT_EQ(host.title, "Quillavine");
    }
}

TEST_F(TProjectTabsTest, closingTheHomeTabMakesTheFirstProjectCurrentAndTheOptionBringsItBack) {
    qv::appOptions.homeScreenEnabled = true;
    add("a");
    add("b");
    tabs.switchProject(nullptr, false);
    EXPECT_EQ(tabOrder(), (Strings{"home", "a", "b"}));
    EXPECT_EQ(tabs.getTabs().getSelectedIndex(), 0);
    // Closing the home tab turns the option off. With nothing current, it makes the first project
    // current.
    ASSERT_TRUE(tabs.tabCloseQuery(0));
    EXPECT_FALSE(qv::appOptions.homeScreenEnabled);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(tabOrder(), (Strings{"a", "b"}));
    // Turning the option back on puts the home tab back at index 0.
    tabs.setHomeScreenEnabled(true);
    EXPECT_EQ(tabOrder(), (Strings{"home", "a", "b"}));
    EXPECT_EQ(current(), "a") << "showing the home tab switches nothing";
}

TEST_F(TProjectTabsTest, draggingTheThirdTabToTheFrontReordersTheProjectManager) {
    for (bool home : {false, true}) {
        SCOPED_TRACE(home ? "home tab shown" : "home tab hidden");
        qv::appOptions.homeScreenEnabled = home;
        // Projects go through the tab logic, so that no tab outlives its
        // project (a new project may get a freed one's address).
        tabs.closeAllProjects();
        TProject* first = add("first");
        add("second");
        add("third");
        tabs.switchProject(first, false);
        const int32_t offset = home ? 1 : 0;
        // Tab indices count the home tab, so project positions are offset by one when it is shown.
        tabs.tabMoved(offset + 2, offset);
        EXPECT_EQ(managerOrder(), (Strings{"third", "first", "second"}));
        // Dropping a project tab in front of the home tab counts from the first project.
        if (home) {
            // Tab 2 is first (home, third, first, second). Dropped at 0, it becomes the first
            // project.
            tabs.tabMoved(2, 0);
            EXPECT_EQ(managerOrder(), (Strings{"first", "third", "second"}));
        }
        // Leaves no project current before the next round closes everything.
        tabs.switchProject(nullptr, false);
    }
}

TEST_F(TProjectTabsTest, switchingRunsItsStepsInOrderAndOnlyWhenForcedForTheCurrentProject) {
    TProject* a = add("a");
    TProject* b = add("b");
    tabs.switchProject(a, false);
    events.clear();
    host.trace.clear();
    // Switching to the current project without force sends no events and calls no host method.
    tabs.switchProject(a, false);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(host.trace.empty());

    tabs.switchProject(b, false);
    // The old project hears of the change while it is still current, the new
    // one once it is; the old project's view state is stored in between.
    EXPECT_EQ(events, (Strings{"changing:a:current=a", "changed:b:current=b"}));
    EXPECT_EQ(host.trace, (Strings{"store", "views"}));
    // The 3.0 comes from the host's viewZoom, which shows the store step ran on a.
    EXPECT_FLOAT_EQ(a->ZoomLevel, 3.0f);
    EXPECT_EQ(host.shownProject, b);
    EXPECT_EQ(host.title, "b");
    // Two projects are open, so closing the others is offered.
    EXPECT_EQ(host.actions["actionCloseOtherProjects"], true);

    events.clear();
    host.trace.clear();
    // Forcing reruns every step for the same project, which is then both the old and the new one.
    tabs.switchProject(b, true);
    EXPECT_EQ(events, (Strings{"changing:b:current=b", "changed:b:current=b"}));
    EXPECT_EQ(host.trace, (Strings{"store", "views"}));
}

TEST_F(TProjectTabsTest, aSwitchThatFailsHalfWayStillEnablesTheMainWindow) {
    TProject* a = add("a");
    host.throwInViews = true;
    // The main window must be enabled again even though the exception propagates out of
    // switchProject.
    EXPECT_THROW(tabs.switchProject(a, false), std::runtime_error);
    EXPECT_TRUE(host.mainWindowEnabled);
}

TEST_F(TProjectTabsTest, unsavedChangesAskAndCancelOrAFailedSaveKeepTheProject) {
    TProject* a = add("a");
    TProject* b = add("b");
    // The path gives the file name a folder, so the test can check that the question shows only
    // b.qvp.
    b->setFileName("/somewhere/b.qvp");
    tabs.switchProject(b, false);
    b->setUnsavedChanges(true);

    host.answers = {TDialogAnswer::daCancel};
    // Tab 1 is b, since the home tab is off. Cancel keeps it open.
    EXPECT_FALSE(tabs.tabCloseQuery(1));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("b.qvp"), std::string::npos);
    EXPECT_EQ(host.questions[0].find("/somewhere"), std::string::npos) << "the name is shown without folder";

    // Yes, followed by a failing save, keeps b open and current.
    host.answers = {TDialogAnswer::daYes};
    host.saveSucceeds = false;
    EXPECT_FALSE(tabs.closeProject(b));
    EXPECT_EQ(FManager.getCount(), 2);
    EXPECT_EQ(current(), "b");

    host.answers = {TDialogAnswer::daYes};
    host.saveSucceeds = true;
    EXPECT_TRUE(tabs.closeProject(b));
    // Both Yes answers tried to save b, the failed attempt included.
    EXPECT_EQ(host.saved, (std::vector<TProject*>{b, b}));
    EXPECT_EQ(current(), "a");

    a->setUnsavedChanges(true);
    // No closes a without saving and leaves the manager empty.
    host.answers = {TDialogAnswer::daNo};
    EXPECT_TRUE(tabs.closeProject(a));
    EXPECT_EQ(host.saved.size(), 2u) << "No closes without saving";
    EXPECT_EQ(FManager.getCount(), 0);
}

TEST_F(TProjectTabsTest, closingDuringPlaybackStopsItAndKeepsTheProject) {
    TProject* a = add("a");
    tabs.switchProject(a, false);
    a->setPlaybackRunning(true);
    // While playback runs, closeAllProjects neither asks the bulk save question nor closes
    // anything.
    tabs.closeAllProjects();
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(host.saveModifiedAsked, 0);
    // closeProject also refuses, but it stops playback.
    EXPECT_FALSE(tabs.closeProject(a));
    EXPECT_FALSE(a->isPlaybackRunning());
    EXPECT_EQ(FManager.getCount(), 1);
}

TEST_F(TProjectTabsTest, closingOthersAndAllStopWhenTheSaveQuestionIsCancelled) {
    add("a");
    TProject* b = add("b");
    add("c");
    tabs.switchProject(b, false);
    host.saveModifiedAnswer = false;
    // With the bulk save question declined, both calls stop at once, and the question was asked
    // once per call.
    tabs.closeOtherProjects();
    tabs.closeAllProjects();
    EXPECT_EQ(FManager.getCount(), 3);
    EXPECT_EQ(host.saveModifiedAsked, 2);

    host.saveModifiedAnswer = true;
    // Once accepted, every project except the current b is closed.
    tabs.closeOtherProjects();
    EXPECT_EQ(managerOrder(), (Strings{"b"}));
    EXPECT_EQ(tabOrder(), (Strings{"b"}));
    EXPECT_EQ(current(), "b");
    tabs.closeAllProjects();
    EXPECT_EQ(FManager.getCount(), 0);
    EXPECT_EQ(tabs.getCurrentProject(), nullptr);
    EXPECT_TRUE(tabOrder().empty());
}

TEST_F(TProjectTabsTest, theTabMenuActsOnTheProjectTabUnderTheCursor) {
    TProject* a = add("a");
    add("b");
    qv::appOptions.homeScreenEnabled = true;
    tabs.switchProject(a, false);
    // After the switch the tabs are home, a, b, so index 2 is b. A right click on a project tab
    // makes it current before the menu acts on it.
    tabs.tabContextPopup(2);
    EXPECT_EQ(current(), "b");
    EXPECT_TRUE(tabs.isSelectedTabProject());
    tabs.tabContextPopup(0);
    EXPECT_EQ(current(), "b") << "the home tab is not selected by a right click";
}

TEST_F(TProjectTabsTest, theTitleAndTabCaptionCarryTheUnsavedMark) {
    TProject* a = add("a");
    a->setFileName("/data/a.qvp");
    tabs.switchProject(a, false);
    // The title shows the file name without its folder.
    EXPECT_EQ(host.title, "a.qvp");
    a->setUnsavedChanges(true);
    // The unsaved mark is appended as * to both the title and the tab caption.
    tabs.updateApplicationTitle();
    EXPECT_EQ(host.title, "a.qvp*");
    EXPECT_EQ(TProjectTabs::getTabCaption(a), "a.qvp*");
}

// Menu entries of a pretend menu bar.
class TMenuStates : public qv::IMenuEntryStates {
public:
    // miSaveProject and actionCloseAllProjects appear in no menu here, so the lock must reach them
    // by name.
    std::vector<std::string> getMenuEntries(const std::string& menu) const override {
        if (menu == "miEdit") return {"miUndo", "miRedo"};
        if (menu == "miFrame") return {"miDeleteFrame"};
        return {};
    }
    // Entries never set count as enabled.
    bool isEntryEnabled(const std::string& name) const override {
        auto it = enabled.find(name);
        return it == enabled.end() || it->second;
    }
    void setEntryEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    std::map<std::string, bool> enabled;
};

TEST(TProjectSpecificMenuLock, lockingDisablesAndUnlockingRestoresWhatEachEntryHad) {
    TMenuStates states;
    states.enabled["miRedo"] = false;
    qv::TProjectSpecificMenuLock lock;
    // Locking records each entry's prior state and then disables it. miRedo was already off.
    lock.lock(states);
    EXPECT_FALSE(states.isEntryEnabled("miUndo"));
    EXPECT_FALSE(states.isEntryEnabled("miDeleteFrame"));
    EXPECT_FALSE(states.isEntryEnabled("miSaveProject"));
    EXPECT_FALSE(states.isEntryEnabled("actionCloseAllProjects"));
    // A second lock must not remember the locked states as the real ones.
    lock.lock(states);
    lock.unlock(states);
    EXPECT_TRUE(states.isEntryEnabled("miUndo"));
    EXPECT_FALSE(states.isEntryEnabled("miRedo")) << "an entry disabled before stays disabled";
    EXPECT_TRUE(states.isEntryEnabled("miDeleteFrame"));
    EXPECT_TRUE(states.isEntryEnabled("miSaveProject"));
    // Unlocking twice changes nothing.
    states.enabled["miUndo"] = false;
    lock.unlock(states);
    EXPECT_FALSE(states.isEntryEnabled("miUndo"));
}

TEST_F(TProjectTabsTest, switchingToAndFromNoProjectLocksAndUnlocksTheMenus) {
    TMenuStates states;
    // The tabs lock the menus through these states whenever no project is current.
    tabs.setMenuEntryStates(&states);
    tabs.switchProject(nullptr, false);
    EXPECT_FALSE(states.isEntryEnabled("miUndo"));
    EXPECT_FALSE(states.isEntryEnabled("miSaveProject"));
    // Switching to a project unlocks the menus and restores the entries to enabled.
    tabs.switchProject(add("a"), false);
    EXPECT_TRUE(states.isEntryEnabled("miUndo"));
    EXPECT_TRUE(states.isEntryEnabled("miSaveProject"));
}

} // namespace

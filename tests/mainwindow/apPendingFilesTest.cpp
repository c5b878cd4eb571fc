/*
 * Drives the queue of pending file names through openPendingFiles with callbacks from a fake
 * world, checking which readers examine each file, in what order, and which one opens it. The fake
 * records every examination as "kind:name" and every load as "open kind:name" in one list, so a
 * test can compare the exact sequence of calls. Error texts go to a list through showError, escape
 * and modal flags decide whether the queue keeps draining, and a hook run inside each load can
 * change those flags or call back into the queue partway through a load. After each call, the
 * tests check what is left in the queue.
 */
#include "mainwindow/apPendingFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"

using namespace qv;

namespace {

// A world of files: what each reader says of a name, and what happened.
struct TFakeWorld {
    // The names each reader accepts: strictAnimations answers the forced animation check and
    // relaxedAnimations the unforced one.
    std::set<std::string> strictAnimations, images, relaxedAnimations, projects;
    std::set<std::string> failingLoads;
    std::map<std::string, std::string> examinationErrors; // name -> text each test adds
    std::vector<std::string> calls;
    std::vector<std::string> errors;
    bool escape = false;
    bool modal = false;
    // Counts how often the queue asks for the window to be brought to the front.
    int bringToFront = 0;
    std::function<void()> duringOpen;

    TPendingFileOpeners openers() {
        TPendingFileOpeners o;
        // Shared by the three examiners: records the call, copies any error registered for the
        // name into the out parameter even when the reader accepts the file, and accepts only
        // names in the given set.
        auto examine = [this](const std::string& what, const std::string& name, std::string& error,
                              const std::set<std::string>& takes) {
            calls.push_back(what + ":" + name);
            if (auto it = examinationErrors.find(name); it != examinationErrors.end()) error = it->second;
            return takes.count(name) > 0;
        };
        // force picks both the "animation!" label and the strict set, so the strict and relaxed
        // passes can be told apart in calls.
        o.matchesAnimation = [this, examine](const std::string& name, bool force, std::string& error) {
            return examine(force ? "animation!" : "animation", name, error,
                           force ? strictAnimations : relaxedAnimations);
        };
        o.matchesImage = [this, examine](const std::string& name, std::string& error) {
            return examine("image", name, error, images);
        };
        o.matchesProject = [this, examine](const std::string& name, std::string& error) {
            return examine("project", name, error, projects);
        };
        // Builds each opener: it records the load, runs duringOpen while the load is still in
        // progress, and succeeds unless the name is listed in failingLoads.
        auto open = [this](const std::string& what) {
            return [this, what](const std::string& name) {
                calls.push_back("open " + what + ":" + name);
                if (duringOpen) duringOpen();
                return failingLoads.count(name) == 0;
            };
        };
        o.openAnimation = open("animation");
        o.openImage = open("image");
        o.openProject = open("project");
        o.showError = [this](const std::string& text) { errors.push_back(text); };
        o.isEscapeDown = [this] { return escape; };
        o.isModalDialogOpen = [this] { return modal; };
        o.bringToFront = [this] { ++bringToFront; };
        return o;
    }
};

class TPendingFilesTest : public ::testing::Test {
protected:
    // The translation map is needed because error texts are compared against getText results.
    void SetUp() override { createTranslationMap(); }
    void TearDown() override { freeTranslationMap(); }
};

} // namespace

TEST_F(TPendingFilesTest, triesEachFileAsStrictAnimationImageRelaxedAnimationThenProject) {
    TFakeWorld world;
    world.projects = {"p.qvp"};
    TPendingFiles files;
    files.add("p.qvp");
    files.openPendingFiles(world.openers());
    // A project file is first examined by the three earlier readers, none of which accepts it;
    // bringToFront is called once in this run.
    const std::vector<std::string> expected = {"animation!:p.qvp", "image:p.qvp", "animation:p.qvp",
                                               "project:p.qvp", "open project:p.qvp"};
    EXPECT_EQ(world.calls, expected);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(world.errors.empty());
    EXPECT_EQ(world.bringToFront, 1);
}

TEST_F(TPendingFilesTest, theFirstReaderThatTakesTheFileOpensIt) {
    struct TCase {
        std::set<std::string> TFakeWorld::*set;
        const char* lastCall;
    };
    // The strict and relaxed animation readers both end in "open animation:f"; the count of
    // "project:f" shows that the project reader is never asked.
    const TCase cases[] = {
        {&TFakeWorld::strictAnimations, "open animation:f"},
        {&TFakeWorld::images, "open image:f"},
        {&TFakeWorld::relaxedAnimations, "open animation:f"},
    };
    for (const TCase& c : cases) {
        TFakeWorld world;
        (world.*c.set).insert("f");
        // Later readers would take it too; they are never asked.
        world.projects.insert("f");
        TPendingFiles files;
        files.add("f");
        files.openPendingFiles(world.openers());
        EXPECT_EQ(world.calls.back(), c.lastCall);
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), std::string("project:f")), 0);
    }
}

TEST_F(TPendingFilesTest, opensEveryQueuedFileInArrivalOrderInOneCall) {
    TFakeWorld world;
    world.images = {"a.png", "b.png", "c.png"};
    TPendingFiles files;
    for (const char* name : {"a.png", "b.png", "c.png"})
        files.add(name);
    files.openPendingFiles(world.openers());
    std::vector<std::string> opened;
    for (const std::string& call : world.calls)
        if (call.starts_with("open ")) opened.push_back(call);
    // A single call drains the whole queue, opening files in the order they were added.
    EXPECT_EQ(opened, (std::vector<std::string>{"open image:a.png", "open image:b.png", "open image:c.png"}));
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(TPendingFilesTest, anUnknownFileIsReportedAndTheNextOneStillOpens) {
    TFakeWorld world;
    world.images = {"good.png"};
    TPendingFiles files;
    files.add("junk.xyz");
    files.add("good.png");
    files.openPendingFiles(world.openers());
    ASSERT_EQ(world.errors.size(), 1u);
    // The report for an unknown file carries the translated text and the name in parentheses, and
    // the next file still opens.
    EXPECT_NE(world.errors[0].find(getText("STRING_CONST.01A0")), std::string::npos);
    EXPECT_NE(world.errors[0].find("(junk.xyz)"), std::string::npos);
    EXPECT_EQ(world.calls.back(), "open image:good.png");
}

TEST_F(TPendingFilesTest, examinationErrorsAreShownOnlyForFilesThatDidNotOpen) {
    TFakeWorld world;
    // An earlier reader could not examine the file, a later one opened it.
    world.relaxedAnimations = {"odd.gif"};
    world.examinationErrors["odd.gif"] = "cannot read header";
    world.examinationErrors["bad.gif"] = "cannot read header";
    TPendingFiles files;
    files.add("odd.gif");
    files.add("bad.gif");
    files.openPendingFiles(world.openers());
    ASSERT_EQ(world.errors.size(), 1u);
    // The file that did not open gets its examination error, once, and the unknown-type note.
    EXPECT_EQ(world.errors[0].find("cannot read header"), 0u);
    EXPECT_EQ(world.errors[0].find("cannot read header", 1), std::string::npos);
    EXPECT_NE(world.errors[0].find("(bad.gif)"), std::string::npos);
}

TEST_F(TPendingFilesTest, aFailedLoadShowsTheExaminationError) {
    TFakeWorld world;
    world.images = {"x.png"};
    world.failingLoads = {"x.png"};
    world.examinationErrors["x.png"] = "odd chunk";
    TPendingFiles files;
    files.add("x.png");
    files.openPendingFiles(world.openers());
    // A reader accepts the file but the load fails: the shown error is exactly the examination
    // text, and the file still leaves the queue.
    EXPECT_EQ(world.errors, std::vector<std::string>{"odd chunk"});
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(TPendingFilesTest, namesAreKeptWholeAndEmptyNamesAreDropped) {
    TFakeWorld world;
    // 300 characters in total, counting the leading slash.
    const std::string longName = "/" + std::string(299, 'n');
    world.images = {longName};
    TPendingFiles files;
    files.add("");
    files.add(longName);
    EXPECT_EQ(files.getFiles().back().size(), 300u);
    files.openPendingFiles(world.openers());
    EXPECT_EQ(world.calls.back(), "open image:" + longName);
    // The empty name never reaches any reader, so it produces no error message either.
    EXPECT_TRUE(world.errors.empty());
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(TPendingFilesTest, filesWaitWhileAModalDialogIsOpen) {
    TFakeWorld world;
    world.images = {"a.png"};
    world.modal = true;
    TPendingFiles files;
    files.add("a.png");
    files.openPendingFiles(world.openers());
    // While a modal dialog is open, nothing is examined, the window is not raised and the file
    // stays queued; a later call opens it.
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(world.bringToFront, 0);
    EXPECT_EQ(files.getFiles().size(), 1u);
    world.modal = false;
    files.openPendingFiles(world.openers());
    EXPECT_EQ(world.calls.back(), "open image:a.png");
}

TEST_F(TPendingFilesTest, aDialogOfALoaderHoldsTheRestBack) {
    TFakeWorld world;
    world.images = {"a.png", "b.png"};
    // The first load opens a dialog, so a.png completes and b.png waits in the queue.
    world.duringOpen = [&world] { world.modal = true; };
    TPendingFiles files;
    files.add("a.png");
    files.add("b.png");
    files.openPendingFiles(world.openers());
    EXPECT_EQ(files.getFiles(), std::deque<std::string>{"b.png"});
}

TEST_F(TPendingFilesTest, escapeStopsAfterTheCurrentFileAndTheRestWait) {
    TFakeWorld world;
    world.images = {"a.png", "b.png", "c.png"};
    TPendingFiles files;
    for (const char* name : {"a.png", "b.png", "c.png"})
        files.add(name);
    // Escape pressed during the first load lets that file finish; the other two wait for a later
    // call.
    world.duringOpen = [&world] { world.escape = true; };
    files.openPendingFiles(world.openers());
    EXPECT_EQ(files.getFiles().size(), 2u);
    world.escape = false;
    world.duringOpen = nullptr;
    files.openPendingFiles(world.openers());
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(TPendingFilesTest, anOpeningFurtherUpTheStackIsNotEntered) {
    TFakeWorld world;
    world.images = {"a.png", "b.png"};
    TPendingFiles files;
    files.add("a.png");
    files.add("b.png");
    int nestedCalls = 0;
    // Declared before the hook so the hook can capture it by reference and pass the same callbacks
    // to the nested call; it is filled in only after the hook is set.
    TPendingFileOpeners openers;
    world.duringOpen = [&] {
        // A loader that pumps messages makes the idle handler run inside.
        EXPECT_TRUE(files.isOpening());
        const size_t before = files.getFiles().size();
        // The nested call happens while the queue is still opening, so it must leave the queue as
        // it was.
        files.openPendingFiles(openers);
        EXPECT_EQ(files.getFiles().size(), before);
        ++nestedCalls;
    };
    openers = world.openers();
    files.openPendingFiles(openers);
    // The hook runs once per file, twice in all, and the opening state is cleared once the outer
    // call returns.
    EXPECT_EQ(nestedCalls, 2);
    EXPECT_FALSE(files.isOpening());
    EXPECT_TRUE(files.isEmpty());
}

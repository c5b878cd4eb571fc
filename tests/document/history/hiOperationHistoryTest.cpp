/*
 * Exercises the undo history by appending operations to a TOperationHistory and moving through
 * them with undo, redo and jumpTo, and by grouping, trimming, removing, extracting and merging
 * them. Each test then checks the position, the count, the applied flags, the order of undo and
 * redo calls and the undo data files on disk. TLoggedOperation records each step in a shared
 * string log, THistoryEventLog sits in the app event queue to record history events and refuse
 * chosen before-events, and TListPostProcessor records what the history hands to a post processor.
 * The main fixture creates the event queue in SetUp and frees the history before the queue in
 * TearDown. A second fixture hosts the history in a TProject to check the unsaved flag against the
 * saved position, and the last tests check the event order of combined operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/apFileUtils.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "support/qvSettingsFolderTest.h"

namespace {

using qv::TAbstractOperationPostProcessor;
using qv::TCombinedOperation;
using qv::TOperationEventType;
using qv::TOperationHistory;
using qv::TOperationHistoryEvent;
using qv::TProcessedOperation;
namespace fs = std::filesystem;

// An operation that writes its data file when made, logs its steps and
// keeps whether it is applied.
class TLoggedOperation : public TProcessedOperation {
public:
    // Writes its own name into a fresh data file unless writeFile is false, so tests can check
    // that the file exists and what it holds; marking it as containing changes keeps trim() from
    // dropping it as an empty newest entry.
    TLoggedOperation(TOperationHistory* history, std::string name, std::vector<std::string>& log,
                     bool writeFile = true, bool modification = true)
        : TProcessedOperation(history, name), FName(std::move(name)), FLog(log), FModification(modification) {
        if (writeFile) {
            auto file = createDataFile();
            EXPECT_NE(file, nullptr);
            if (file) std::fputs(FName.c_str(), file.get());
        }
        setContainsChanges(true);
    }
    // The expectation catches the history undoing an operation that is not applied, for example
    // undoing it twice; the log entry is what tests compare to see the order of undo calls.
    void undo() override {
        EXPECT_TRUE(applied) << FName;
        applied = false;
        FLog.push_back("undo " + FName);
    }
    // Mirrors undo: redoing an operation that is already applied fails the test, and the log
    // records the order of redo calls.
    void redo() override {
        EXPECT_FALSE(applied) << FName;
        applied = true;
        FLog.push_back("redo " + FName);
    }
    // Returns the constructor flag, so the unsaved tests can build steps that change no project
    // data.
    bool isProjectModification() const override { return FModification; }

    // Starts true because an operation goes into the history in its applied state; the random test
    // compares it with the history position.
    bool applied = true;

private:
    std::string FName;
    // Refers to the test's log, which must outlive the operation.
    std::vector<std::string>& FLog;
    bool FModification;
};

// A separate subclass, so class tests such as classTest, trimTo and removeFrom can tell it apart
// from plain logged operations.
class TOtherOperation : public TLoggedOperation {
public:
    using TLoggedOperation::TLoggedOperation;
};

// Records the history events; refuses the before-events it is told to.
class THistoryEventLog : public qv::TAppEventHandler {
public:
    // One recorded event: its type and the operation it names, kept as a raw pointer that is valid
    // only while the history holds that operation.
    struct TEntry {
        TOperationEventType type;
        TProcessedOperation* operation;
    };
    explicit THistoryEventLog(std::vector<TEntry>& log) : FLog(log) {}
    // Accepts only history events, which is what makes the static_cast in process valid.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        auto& historyEvent = static_cast<TOperationHistoryEvent&>(event);
        FLog.push_back({historyEvent.operationEventType, historyEvent.operation});
        // Setting abortOperation on a before-event is how a handler stops that step; the tests
        // check that a jump ends there.
        if (refuse && refuse(historyEvent)) historyEvent.abortOperation = true;
    }
    // Empty by default, which refuses nothing; tests set it to refuse one operation's before-undo
    // or before-redo event.
    std::function<bool(const TOperationHistoryEvent&)> refuse;

private:
    std::vector<TEntry>& FLog;
};

// Records what the history passes to it: each processEvents call becomes an (operation, asUndo)
// pair in steps, and each processed list becomes an entry in lists, with a single operation stored
// as a one-item list.
class TListPostProcessor : public TAbstractOperationPostProcessor {
public:
    void processEvents(TProcessedOperation* operation, bool asUndo) override {
        steps.push_back({operation, asUndo});
    }
    void process(const std::vector<TProcessedOperation*>& operations) override {
        lists.push_back(operations);
    }
    void process(TProcessedOperation* operation) override { lists.push_back({operation}); }

    std::vector<std::pair<TProcessedOperation*, bool>> steps;
    std::vector<std::vector<TProcessedOperation*>> lists;
};

// Collects every file in the temp folder whose name starts with qv_undo_, the prefix of the
// operations' data files; rfind from position 0 matches only at the start of the name.
std::set<fs::path> undoFilesOnDisk() {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(qv::getTempFolder()))
        if (entry.path().filename().string().rfind("qv_undo_", 0) == 0) files.insert(entry.path());
    return files;
}

class TOperationHistoryTest : public ::testing::Test {
protected:
    // Every test gets a fresh event queue holding a THistoryEventLog.
    void SetUp() override {
        qv::createAppEventQueue();
        // FHandler keeps a raw pointer after ownership moves to the queue, so tests can set refuse
        // later; it stays valid until freeAppEventQueue.
        auto handler = std::make_unique<THistoryEventLog>(FEvents);
        FHandler = handler.get();
        qv::getAppEventQueue()->addHandler(std::move(handler));
    }
    void TearDown() override {
        // The history, and with it its data files, is freed while the queue still exists.
        FHistory.reset();
        qv::freeAppEventQueue();
    }

    // Appends a logged operation and returns a raw pointer to it, valid only while the history
    // keeps that operation.
    TLoggedOperation* add(const std::string& name) {
        auto operation = std::make_unique<TLoggedOperation>(FHistory.get(), name, FLog);
        TLoggedOperation* raw = operation.get();
        FHistory->append(std::move(operation));
        return raw;
    }
    std::vector<TOperationEventType> eventTypes() const {
        std::vector<TOperationEventType> types;
        for (const auto& entry : FEvents)
            types.push_back(entry.type);
        return types;
    }

    std::vector<std::string> FLog;
    std::vector<THistoryEventLog::TEntry> FEvents;
    THistoryEventLog* FHandler = nullptr;
    // A history with no project; the member initialiser runs when the fixture is built, before
    // SetUp creates the queue.
    std::unique_ptr<TOperationHistory> FHistory = std::make_unique<TOperationHistory>(nullptr);
};

// Entry 0 is a null placeholder for the state before any operation, so a new history has count 1
// and position 0. Out-of-range moves and appending null change nothing and send no events.
TEST_F(TOperationHistoryTest, newHistoryHasOneEmptyEntryAtPositionZero) {
    EXPECT_EQ(FHistory->getCount(), 1);
    EXPECT_EQ(FHistory->getPosition(), 0);
    EXPECT_EQ(FHistory->getOperation(0), nullptr);
    EXPECT_EQ(FHistory->getOperation(1), nullptr);
    EXPECT_EQ(FHistory->getSaveDirectory(), qv::getTempFolder());
    EXPECT_FALSE(FHistory->getUniqueId().empty());
    // Each history draws its own id, so two histories never share one.
    EXPECT_NE(FHistory->getUniqueId(), TOperationHistory(nullptr).getUniqueId());
    EXPECT_FALSE(FHistory->isCombinedOperationOpen());
    TListPostProcessor post;
    FHistory->undo(&post);
    FHistory->redo(&post);
    // With a count of 1, both -1 and 1 are outside the valid range 0..0.
    FHistory->jumpTo(-1, &post);
    FHistory->jumpTo(1, &post);
    EXPECT_EQ(FHistory->getPosition(), 0);
    EXPECT_TRUE(post.lists.empty());
    EXPECT_TRUE(FEvents.empty());
    FHistory->append(nullptr);
    EXPECT_EQ(FHistory->getCount(), 1);
}

TEST_F(TOperationHistoryTest, dataFilesAreNumberedOneAfterAnotherAndLiveWithTheirOperation) {
    // Lets the test predict file names: if this returns 5, a's file is qv_undo_5.$$$ and b's is
    // qv_undo_6.$$$ in the temp folder.
    const uint64_t next = TProcessedOperation::peekNextDataFileNumber();
    TLoggedOperation* first = add("a");
    TLoggedOperation* second = add("b");
    EXPECT_EQ(first->getDataFileName(), qv::getTempFolder() / ("qv_undo_" + std::to_string(next) + ".$$$"));
    EXPECT_EQ(second->getDataFileName(),
              qv::getTempFolder() / ("qv_undo_" + std::to_string(next + 1) + ".$$$"));
    const fs::path firstFile = first->getDataFileName();
    ASSERT_TRUE(fs::exists(firstFile));
    // Only the owner may read and write the data file; all other permission bits are clear.
    EXPECT_EQ(fs::status(firstFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Writing again replaces the operation's own file.
    {
        // The inner scope closes the file handle, flushing "again", before the file is read back.
        auto file = first->createDataFile();
        ASSERT_NE(file, nullptr);
        std::fputs("again", file.get());
    }
    std::ifstream in(firstFile);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "again");
    // Destroying the history deletes the data files of its operations.
    FHistory.reset();
    EXPECT_FALSE(fs::exists(firstFile));
}

TEST_F(TOperationHistoryTest, appendingAfterAnUndoFreesTheRedoTailAndItsFiles) {
    TLoggedOperation* a = add("a");
    TLoggedOperation* b = add("b");
    TLoggedOperation* c = add("c");
    const fs::path fileA = a->getDataFileName(), fileB = b->getDataFileName(), fileC = c->getDataFileName();
    // Three appends give position 3; two undos bring it to 1, leaving b and c as the redo tail.
    FHistory->undo(nullptr);
    FHistory->undo(nullptr);
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_EQ(FLog, (std::vector<std::string>{"undo c", "undo b"}));
    FEvents.clear();
    TLoggedOperation* d = add("d");
    // Adding d dropped b and c, so the entries are the placeholder, a and d, with d applied at 2.
    EXPECT_EQ(FHistory->getCount(), 3);
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(FHistory->getOperation(1), a);
    EXPECT_EQ(FHistory->getOperation(2), d);
    EXPECT_TRUE(fs::exists(fileA));
    EXPECT_FALSE(fs::exists(fileB));
    EXPECT_FALSE(fs::exists(fileC));
    // Without a hosted project no removal is announced; the new one is.
    EXPECT_EQ(eventTypes(), std::vector<TOperationEventType>{TOperationEventType::oetAdded});
}

TEST_F(TOperationHistoryTest, removalIsAnnouncedNewestFirstWhileAProjectIsHosted) {
    // The variable is set only for this test's scope and points the configuration home at a path
    // that does not exist while the project is built.
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    qv::TProject project;
    TOperationHistory& history = project.getOperationHistory();
    std::vector<TLoggedOperation*> ops;
    for (const char* name : {"a", "b", "c"}) {
        auto operation = std::make_unique<TLoggedOperation>(&history, name, FLog);
        ops.push_back(operation.get());
        history.append(std::move(operation));
    }
    // Jumping to 1 leaves a applied and b and c undone; the removal must announce c before b.
    history.jumpTo(1, nullptr);
    FEvents.clear();
    history.removeRedoOperations();
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].type, TOperationEventType::oetRemoved);
    EXPECT_EQ(FEvents[0].operation, ops[2]);
    EXPECT_EQ(FEvents[1].operation, ops[1]);
    // Only the placeholder and a remain.
    EXPECT_EQ(history.getCount(), 2);
}

TEST_F(TOperationHistoryTest, threeOperationsInACombinedOperationAreOneStep) {
    add("before");
    // Opening appends a combined entry at 2 that collects the following appends until it is
    // closed; a second open while one is already open returns false.
    ASSERT_TRUE(FHistory->openCombinedOperation());
    EXPECT_FALSE(FHistory->openCombinedOperation());
    auto* combined = dynamic_cast<TCombinedOperation*>(FHistory->getOperation(2));
    ASSERT_NE(combined, nullptr);
    add("a");
    add("b");
    add("c");
    EXPECT_TRUE(FHistory->isCombinedOperationOpen());
    FHistory->closeCombinedOperation();
    EXPECT_FALSE(FHistory->isCombinedOperationOpen());
    // The three parts count as one entry: placeholder, "before" and the combined operation.
    EXPECT_EQ(FHistory->getCount(), 3);
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(combined->getCount(), 3);
    const fs::path partFile = combined->getOperation(1)->getDataFileName();
    // A single undo takes back all three parts, newest first; the redo below runs them oldest
    // first.
    FHistory->undo(nullptr);
    EXPECT_EQ(FLog, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
    EXPECT_EQ(FHistory->getPosition(), 1);
    FLog.clear();
    FHistory->redo(nullptr);
    EXPECT_EQ(FLog, (std::vector<std::string>{"redo a", "redo b", "redo c"}));
    // Freeing the combined operation frees its parts and their files.
    FHistory->undo(nullptr);
    // The undo above put the combined entry into the redo tail, so this frees it together with its
    // parts.
    FHistory->removeRedoOperations();
    EXPECT_FALSE(fs::exists(partFile));
}

TEST_F(TOperationHistoryTest, anEmptyCombinedOperationLeavesNothing) {
    add("a");
    const auto filesBefore = undoFilesOnDisk();
    // Opening adds the combined entry at once, giving count 3.
    ASSERT_TRUE(FHistory->openCombinedOperation());
    EXPECT_EQ(FHistory->getCount(), 3);
    // Closing it with no parts removes it again, so the count returns to 2 without touching a or
    // any file.
    FHistory->closeCombinedOperation();
    EXPECT_EQ(FHistory->getCount(), 2);
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_FALSE(FHistory->isCombinedOperationOpen());
    EXPECT_TRUE(FLog.empty()); // "a" itself was not touched
    EXPECT_EQ(undoFilesOnDisk(), filesBefore);
    // A rolled-back combined operation undoes what went into it.
    ASSERT_TRUE(FHistory->openCombinedOperation());
    add("b");
    // Rolling back undoes b and drops the combined entry, so the count and position are as they
    // were before the open.
    FHistory->rollbackCombinedOperation();
    EXPECT_EQ(FLog, std::vector<std::string>{"undo b"});
    EXPECT_EQ(FHistory->getCount(), 2);
    EXPECT_EQ(FHistory->getPosition(), 1);
}

TEST_F(TOperationHistoryTest, aRefusedStepEndsTheJumpOnTheLastAppliedOperation) {
    TLoggedOperation* a = add("a");
    TLoggedOperation* b = add("b");
    TLoggedOperation* c = add("c");
    TListPostProcessor post;

    // The first undo refused: nothing moves and the list is empty.
    FHandler->refuse = [&](const TOperationHistoryEvent& e) {
        return e.operationEventType == TOperationEventType::oetBeforeUndo && e.operation == c;
    };
    // From position 3, jumpTo(0) asks for c's undo first; refusing it leaves position 3 and still
    // hands the post processor one list, which is empty.
    FHistory->jumpTo(0, &post);
    EXPECT_EQ(FHistory->getPosition(), 3);
    ASSERT_EQ(post.lists.size(), 1u);
    EXPECT_TRUE(post.lists[0].empty());
    EXPECT_TRUE(FLog.empty());

    // Refusing b's undo stops after c.
    FHandler->refuse = [&](const TOperationHistoryEvent& e) {
        return e.operationEventType == TOperationEventType::oetBeforeUndo && e.operation == b;
    };
    // c's undo goes through and b's is refused, so the jump stops at 2 and the list holds only c.
    FHistory->jumpTo(0, &post);
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(FLog, std::vector<std::string>{"undo c"});
    EXPECT_EQ(post.lists.back(), std::vector<TProcessedOperation*>{c});

    FHandler->refuse = nullptr;
    // With nothing refused, the jump finishes at 0.
    FHistory->jumpTo(0, &post);
    EXPECT_EQ(FHistory->getPosition(), 0);

    // Refusing the second of three redo steps leaves the first one redone,
    // and the next redo starts with the refused one.
    FHandler->refuse = [&](const TOperationHistoryEvent& e) {
        return e.operationEventType == TOperationEventType::oetBeforeRedo && e.operation == b;
    };
    FLog.clear();
    post.steps.clear();
    // Jumping to 3 redoes a, then b's before-redo is refused, so the position is 1 and only a
    // reached processEvents, as a redo (asUndo false).
    FHistory->jumpTo(3, &post);
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_EQ(FLog, std::vector<std::string>{"redo a"});
    EXPECT_EQ(post.steps, (std::vector<std::pair<TProcessedOperation*, bool>>{{a, false}}));
    FHandler->refuse = nullptr;
    FEvents.clear();
    // The next redo starts with b: a before-redo event followed by a redone event.
    FHistory->redo(&post);
    EXPECT_EQ(FLog.back(), "redo b");
    EXPECT_EQ(eventTypes(), (std::vector<TOperationEventType>{TOperationEventType::oetBeforeRedo,
                                                              TOperationEventType::oetRedone}));
}

// An operation whose steps fail while told to, leaving things as they were.
class TFailingOperation : public TLoggedOperation {
public:
    using TLoggedOperation::TLoggedOperation;
    // The throw comes before the base step, so applied and the log stay unchanged and the step
    // counts as not done.
    void undo() override {
        if (fail) throw qv::EOperationStepFailed("undo failed");
        TLoggedOperation::undo();
    }
    void redo() override {
        if (fail) throw qv::EOperationStepFailed("redo failed");
        TLoggedOperation::redo();
    }
    bool fail = false;
};

TEST_F(TOperationHistoryTest, aFailedStepEndsTheJumpAfterTellingThePostProcessor) {
    TLoggedOperation* a = add("a");
    auto failing = std::make_unique<TFailingOperation>(FHistory.get(), "b", FLog);
    TFailingOperation* b = failing.get();
    FHistory->append(std::move(failing));
    TLoggedOperation* c = add("c");
    TListPostProcessor post;

    // Undo from the end fails at b: c stays undone, b and a applied.
    b->fail = true;
    // jumpTo returns false when it cannot reach the target.
    EXPECT_FALSE(FHistory->jumpTo(0, &post));
    // c was undone and the jump stopped below b, at position 2.
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(FLog, std::vector<std::string>{"undo c"});
    ASSERT_EQ(post.lists.size(), 1u);
    EXPECT_EQ(post.lists[0], std::vector<TProcessedOperation*>{c});
    EXPECT_TRUE(a->applied);

    b->fail = false;
    FHistory->jumpTo(0, &post);
    EXPECT_EQ(FHistory->getPosition(), 0);

    // Redo fails at b: a redone, the position on it.
    b->fail = true;
    FLog.clear();
    // From 0, the jump redoes a and fails at b, so it ends at 1 and the post processor gets only
    // a.
    EXPECT_FALSE(FHistory->jumpTo(3, &post));
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_EQ(FLog, std::vector<std::string>{"redo a"});
    EXPECT_EQ(post.lists.back(), std::vector<TProcessedOperation*>{a});
    b->fail = false;
    // Once b works again, a plain redo takes up the jump where it stopped.
    FHistory->redo(&post);
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(FLog.back(), "redo b");
}

// A step that raises anything ends the jump at the step before it, inside
// the history: nothing reaches the caller, the user hears of it once (from
// the operation itself for a failed step, else from the history), and the
// steps done so far reach the post processor.
class TRaisingOperation : public TLoggedOperation {
public:
    // The kinds cover the history's own step exception, two standard library exceptions, bad_alloc
    // and a thrown int that is no exception class at all.
    enum class TKind { stepFailed, runtimeError, outOfRange, badAlloc, notAnException };
    using TLoggedOperation::TLoggedOperation;
    void undo() override {
        raise();
        TLoggedOperation::undo();
    }
    void redo() override {
        raise();
        TLoggedOperation::redo();
    }
    bool fail = false;
    TKind kind = TKind::stepFailed;

private:
    // Throws the chosen kind only while fail is set; the base step runs only when nothing is
    // thrown.
    void raise() const {
        if (!fail) return;
        switch (kind) {
        case TKind::stepFailed:
            throw qv::EOperationStepFailed("told already");
        case TKind::runtimeError:
            throw std::runtime_error("disk trouble");
        case TKind::outOfRange:
            throw std::out_of_range("no such frame");
        case TKind::badAlloc:
            throw std::bad_alloc();
        case TKind::notAnException:
            // An int, derived from no exception class, checks that the history catches anything at
            // all.
            throw 42;
        }
    }
};

TEST_F(TOperationHistoryTest, aStepThatRaisesAnythingEndsTheJumpInsideTheHistory) {
    using TKind = TRaisingOperation::TKind;
    // Each case pairs a kind with text the history's popup must contain; for stepFailed the text
    // is null, so no popup from the history is expected.
    const struct {
        TKind kind;
        const char* detail; // in the message; null: no message from the history
    } cases[] = {{TKind::stepFailed, nullptr},
                 {TKind::runtimeError, "disk trouble"},
                 {TKind::outOfRange, "no such frame"},
                 {TKind::badAlloc, "memory"},
                 {TKind::notAnException, "could not be restored"}};
    std::vector<std::string> popups;
    // Collects the text of every message popup event, so both their count and their contents can
    // be checked.
    qv::getAppEventQueue()->addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const qv::TAppEvent& e) { return dynamic_cast<const qv::TMessagePopupEvent*>(&e) != nullptr; },
        [&](qv::TAppEvent& e) { popups.push_back(static_cast<qv::TMessagePopupEvent&>(e).getText()); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Every case starts with a fresh history, so positions and data files start as in a new
        // test.
        FHistory = std::make_unique<TOperationHistory>(nullptr);
        FLog.clear();
        TLoggedOperation* a = add("a");
        auto raising = std::make_unique<TRaisingOperation>(FHistory.get(), "b", FLog);
        TRaisingOperation* b = raising.get();
        b->kind = c.kind;
        FHistory->append(std::move(raising));
        TLoggedOperation* d = add("d");
        TListPostProcessor post;
        // One popup per failed step for every kind except stepFailed, which expects none.
        const size_t messages = c.detail ? 1u : 0u;

        // Undo from the end: d undone, b raises, so b and a stay applied.
        b->fail = true;
        popups.clear();
        // Starts true, so the EXPECT_FALSE below can pass only if jumpTo actually returned false.
        bool reached = true;
        EXPECT_NO_THROW(reached = FHistory->jumpTo(0, &post));
        EXPECT_FALSE(reached);
        EXPECT_EQ(FHistory->getPosition(), 2);
        EXPECT_EQ(FLog, std::vector<std::string>{"undo d"});
        ASSERT_EQ(post.lists.size(), 1u);
        EXPECT_EQ(post.lists[0], std::vector<TProcessedOperation*>{d});
        EXPECT_TRUE(a->applied);
        ASSERT_EQ(popups.size(), messages);
        if (c.detail) {
            EXPECT_NE(popups[0].find(c.detail), std::string::npos) << popups[0];
        }

        // The single step back fails the same way and says so again.
        EXPECT_NO_THROW(reached = FHistory->undo(&post));
        EXPECT_FALSE(reached);
        EXPECT_EQ(FHistory->getPosition(), 2);
        EXPECT_EQ(popups.size(), 2 * messages);

        // Once the step works, the jump goes on from where it stopped.
        b->fail = false;
        // With b working, the jump runs on from 2 down to 0 and returns true.
        EXPECT_TRUE(FHistory->jumpTo(0, &post));
        EXPECT_EQ(FHistory->getPosition(), 0);

        // Redo: a redone, b raises, the position stays on a.
        b->fail = true;
        FLog.clear();
        popups.clear();
        // From 0, a is redone and b raises, so the jump ends at 1 and d is never redone.
        EXPECT_NO_THROW(reached = FHistory->jumpTo(3, &post));
        EXPECT_FALSE(reached);
        EXPECT_EQ(FHistory->getPosition(), 1);
        EXPECT_EQ(FLog, std::vector<std::string>{"redo a"});
        EXPECT_EQ(post.lists.back(), std::vector<TProcessedOperation*>{a});
        EXPECT_FALSE(d->applied);
        EXPECT_EQ(popups.size(), messages);
        // Redo retries b first and fails the same way, leaving the position at 1.
        EXPECT_NO_THROW(reached = FHistory->redo(&post));
        EXPECT_FALSE(reached);
        EXPECT_EQ(FHistory->getPosition(), 1);
        b->fail = false;
        // Two working redos reach 3; a third returns false because nothing is left to redo.
        EXPECT_TRUE(FHistory->redo(&post));
        EXPECT_TRUE(FHistory->redo(&post));
        EXPECT_EQ(FHistory->getPosition(), 3);
        EXPECT_FALSE(FHistory->redo(&post));
    }
}

TEST_F(TOperationHistoryTest, theDefaultPostProcessorAsksForAFullUpdate) {
    int updates = 0;
    // Counts only UI update events that ask for every element.
    qv::getAppEventQueue()->addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const qv::TAppEvent& e) {
            auto* update = dynamic_cast<const qv::TUiUpdateEvent*>(&e);
            return update && update->getElements() == qv::fullUiUpdateElements;
        },
        [&](qv::TAppEvent&) { ++updates; }));
    add("a");
    // A null post processor makes the history ask for exactly one full UI update after the undo.
    FHistory->undo(nullptr);
    EXPECT_EQ(updates, 1);
}

TEST_F(TOperationHistoryTest, trimToFreesTheNewestWithoutEvents) {
    std::vector<TLoggedOperation*> ops;
    for (const char* name : {"a", "b", "c", "d", "e"})
        ops.push_back(add(name));
    ASSERT_EQ(FHistory->getCount(), 6);
    const fs::path fileD = ops[3]->getDataFileName(), fileE = ops[4]->getDataFileName();
    FEvents.clear();
    // trimTo(3) keeps entries 0 to 3 and frees d and e with their files, without undoing anything
    // or sending events.
    FHistory->trimTo(3);
    EXPECT_TRUE(FEvents.empty());
    EXPECT_TRUE(FLog.empty());
    EXPECT_EQ(FHistory->getCount(), 4);
    EXPECT_EQ(FHistory->getPosition(), 3);
    EXPECT_FALSE(fs::exists(fileD));
    EXPECT_FALSE(fs::exists(fileE));
    EXPECT_TRUE(fs::exists(ops[2]->getDataFileName()));

    // By class: the last operation of that class, looking into combined ones.
    auto other = std::make_unique<TOtherOperation>(FHistory.get(), "x", FLog);
    TOtherOperation* otherRaw = other.get();
    // x goes into a combined entry at 4, and f follows at 5.
    FHistory->openCombinedOperation();
    FHistory->append(std::move(other));
    FHistory->closeCombinedOperation();
    add("f");
    // The search looks inside combined operations, so the TOtherOperation part is found at its
    // combined entry 4, as is the combined class itself.
    EXPECT_EQ(FHistory->findLastPosition(TProcessedOperation::classTest<TOtherOperation>()), 4);
    EXPECT_EQ(FHistory->findLastPosition(TProcessedOperation::classTest<TCombinedOperation>()), 4);
    EXPECT_TRUE(FHistory->getOperation(4)->isOperation(TProcessedOperation::classTest<TOtherOperation>()));
    // Trims to the last TOtherOperation entry, keeping 0 to 4 and freeing f; it returns true
    // because such an entry was found.
    EXPECT_TRUE(FHistory->trimTo(TProcessedOperation::classTest<TOtherOperation>()));
    EXPECT_EQ(FHistory->getCount(), 5);
    // The combined operation, its part and "f" were added; nothing was announced as removed.
    EXPECT_EQ(eventTypes(), std::vector<TOperationEventType>(3, TOperationEventType::oetAdded));
    EXPECT_EQ(FHistory->getOperation(4)->isOperation(TProcessedOperation::classTest<TOtherOperation>()),
              true);
    // Trimming frees entries without undoing the kept ones.
    EXPECT_TRUE(otherRaw->applied);
    // Only the placeholder is left, so the class is not found: trimTo returns false and the search
    // gives -1.
    FHistory->trimTo(0);
    EXPECT_FALSE(FHistory->trimTo(TProcessedOperation::classTest<TOtherOperation>()));
    EXPECT_EQ(FHistory->findLastPosition(TProcessedOperation::classTest<TOtherOperation>()), -1);
}

TEST_F(TOperationHistoryTest, removingAnAppliedEntryMovesThePositionDown) {
    add("a");
    add("b");
    add("c");
    // Removing the applied newest entry: the position names c no more.
    FHistory->remove(3);
    EXPECT_EQ(FHistory->getPosition(), 2);
    EXPECT_EQ(FHistory->getCount(), 3);
    // Removing a moves the position from 2 to 1, leaving the placeholder and b.
    FHistory->remove(1);
    EXPECT_EQ(FHistory->getPosition(), 1);
    // Entry 0 and entries beyond the end stay.
    FHistory->remove(0);
    FHistory->remove(7);
    EXPECT_EQ(FHistory->getCount(), 2);
    // Removing the applied entry below an unapplied one: the position must
    // not come to name the unapplied one.
    add("x");
    add("y");
    // The entries are now placeholder, b, x and y; undoing y leaves the position at 2, on x.
    FHistory->undo(nullptr);
    ASSERT_EQ(FHistory->getPosition(), 2);
    // With x removed, the undone y moves down to 2, so the position must drop to 1 (b).
    FHistory->remove(2);
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_EQ(FHistory->getCount(), 3);
    // Drops the undone y, leaving placeholder and b.
    FHistory->removeRedoOperations();
    // An entry above the position leaves the position alone.
    add("d");
    // The entries are placeholder, b and d, with d undone; removing d leaves the position at 1.
    FHistory->undo(nullptr);
    FHistory->remove(2);
    EXPECT_EQ(FHistory->getPosition(), 1);
    EXPECT_EQ(FHistory->getCount(), 2);
}

TEST_F(TOperationHistoryTest, removeFromByClassAndExtract) {
    add("a");
    FHistory->append(std::make_unique<TOtherOperation>(FHistory.get(), "x", FLog));
    add("b");
    FHistory->append(std::make_unique<TOtherOperation>(FHistory.get(), "y", FLog));
    // The entries are placeholder, a, x, b, y. Only TOtherOperation entries from index 1 on go, so
    // x and y leave a and b with b applied at 2.
    FHistory->removeFrom(1, TProcessedOperation::classTest<TOtherOperation>());
    ASSERT_EQ(FHistory->getCount(), 3);
    EXPECT_EQ(FHistory->getPosition(), 2);
    // Takes b out and returns it as an owned list; the position must stay inside the shortened
    // history.
    auto extracted = FHistory->extractFrom(2);
    EXPECT_EQ(extracted.size(), 1u);
    EXPECT_EQ(FHistory->getCount(), 2);
    EXPECT_LE(FHistory->getPosition(), FHistory->getCount() - 1);
    // Puts the extracted operations back at the end.
    FHistory->appendAll(std::move(extracted));
    EXPECT_EQ(FHistory->getCount(), 3);
    // With no class given, everything from index 1 on is removed, leaving only the placeholder.
    FHistory->removeFrom(1);
    EXPECT_EQ(FHistory->getCount(), 1);
    EXPECT_EQ(FHistory->getPosition(), 0);
}

TEST_F(TOperationHistoryTest, mergingJoinsTheLastTwoAppliedOperations) {
    add("a");
    // With one operation there is nothing to merge it into, so the count stays 2.
    FHistory->mergeLastOperation();
    EXPECT_EQ(FHistory->getCount(), 2);
    add("b");
    FEvents.clear();
    // Merging b into a sends no events, and afterwards a single undo runs b and then a.
    FHistory->mergeLastOperation();
    EXPECT_TRUE(FEvents.empty());
    EXPECT_EQ(FHistory->getCount(), 2);
    EXPECT_EQ(FHistory->getPosition(), 1);
    FHistory->undo(nullptr);
    EXPECT_EQ(FLog, (std::vector<std::string>{"undo b", "undo a"}));
}

TEST_F(TOperationHistoryTest, trimDropsANewestOperationWithoutChanges) {
    add("a");
    // Writes no data file and is then marked as holding no changes.
    auto empty = std::make_unique<TLoggedOperation>(FHistory.get(), "empty", FLog, false);
    empty->setContainsChanges(false);
    FHistory->append(std::move(empty));
    // The first trim drops the empty newest entry; the second finds a, which holds changes, and
    // keeps it.
    FHistory->trim();
    EXPECT_EQ(FHistory->getCount(), 2);
    FHistory->trim();
    EXPECT_EQ(FHistory->getCount(), 2);
}

TEST_F(TOperationHistoryTest, newerActiveOperations) {
    TLoggedOperation* a = add("a");
    // hasNewerActive(t) is true only when an applied operation was created after t: a's own time
    // is not later, one tick earlier is, and after the undo nothing applied remains.
    EXPECT_FALSE(FHistory->hasNewerActive(a->getCreationTime()));
    EXPECT_TRUE(FHistory->hasNewerActive(a->getCreationTime() - 1));
    FHistory->undo(nullptr);
    EXPECT_FALSE(FHistory->hasNewerActive(a->getCreationTime() - 1));
}

// The unsaved flag follows the position at which the project was saved.
class TOperationHistoryUnsavedTest : public qvtest::TSettingsFolderTest {
protected:
    // A settings-folder fixture with a real project; its add makes operations without data files
    // and with a chosen modification flag.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        // The project is created after the queue and freed before it in TearDown.
        FProject = std::make_unique<qv::TProject>();
    }
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    void add(const std::string& name, bool modification = true) {
        TOperationHistory& history = FProject->getOperationHistory();
        history.append(std::make_unique<TLoggedOperation>(&history, name, FLog, false, modification));
    }
    bool unsaved() const { return FProject->getUnsavedChanges(); }

    std::vector<std::string> FLog;
    std::unique_ptr<qv::TProject> FProject;
};

TEST_F(TOperationHistoryUnsavedTest, theSavedPositionDecides) {
    TOperationHistory& history = FProject->getOperationHistory();
    EXPECT_FALSE(unsaved());
    // A step that is not a project modification leaves a new project saved.
    add("view change", false);
    EXPECT_FALSE(unsaved());
    history.clear();
    add("a");
    EXPECT_TRUE(unsaved());
    // Position 0 of a freshly created project counts as saved.
    history.jumpTo(0, nullptr);
    EXPECT_FALSE(unsaved()); // the state the project was created in
    history.jumpTo(1, nullptr);
    add("b");
    // Saved at step 2.
    FProject->setUnsavedChanges(false);
    EXPECT_EQ(history.getSavedPosition(), 2);
    history.undo(nullptr);
    EXPECT_TRUE(unsaved());
    history.jumpTo(0, nullptr);
    // After saving at 2, position 0 no longer matches the saved position.
    EXPECT_TRUE(unsaved()); // back at the start is not the saved state
    history.jumpTo(2, nullptr);
    EXPECT_FALSE(unsaved());
    // Once the saved entry is gone no position is the saved one.
    history.undo(nullptr);
    // Undoing to 1 and then appending c drops entry 2, the saved one, so the saved position
    // becomes -1 and every position is unsaved.
    add("c");
    EXPECT_EQ(history.getSavedPosition(), -1);
    history.undo(nullptr);
    EXPECT_TRUE(unsaved());
    history.redo(nullptr);
    EXPECT_TRUE(unsaved());
    // Entries trimmed below the saved one keep it reachable.
    FProject->setUnsavedChanges(false);
    add("d");
    // After saving at 2 and adding d, removing a below the saved entry shifts the saved position
    // from 2 to 1, so undoing to 1 is saved again.
    history.remove(1);
    EXPECT_EQ(history.getSavedPosition(), 1);
    history.undo(nullptr);
    EXPECT_FALSE(unsaved());
    history.redo(nullptr);
    // Trimming to 0 frees the saved entry, so the saved position is lost.
    history.trimTo(0);
    EXPECT_EQ(history.getSavedPosition(), -1);
}

// Steps that change no project data keep the saved state in both
// directions; a modifying step between the saved position and the current
// one makes the project unsaved.
TEST_F(TOperationHistoryUnsavedTest, stepsWithoutProjectChangesKeepTheSavedState) {
    TOperationHistory& history = FProject->getOperationHistory();
    // Two steps that change no project data keep a new project saved whichever way the history
    // moves.
    add("geometry 1", false);
    add("geometry 2", false);
    EXPECT_FALSE(unsaved());
    history.undo(nullptr);
    EXPECT_FALSE(unsaved());
    history.redo(nullptr);
    EXPECT_FALSE(unsaved());
    history.jumpTo(0, nullptr);
    EXPECT_FALSE(unsaved());
    history.jumpTo(2, nullptr);
    EXPECT_FALSE(unsaved());
    add("pixels");
    add("geometry 3", false);
    // "pixels" at 3 is a modification lying between saved position 0 and current position 4.
    EXPECT_TRUE(unsaved());
    // The saved position is now 4.
    FProject->setUnsavedChanges(false);
    // Undoing the geometry step only: still the saved picture.
    history.undo(nullptr);
    // Only the non-modifying step at 4 lies between positions 3 and 4.
    EXPECT_FALSE(unsaved());
    // Undoing the pixel step too: unsaved, also on the way back over geometry.
    history.undo(nullptr);
    // At 2, "pixels" lies between the current position and the saved one.
    EXPECT_TRUE(unsaved());
    history.undo(nullptr);
    // At 1, "pixels" still lies between, even though only a non-modifying step was undone.
    EXPECT_TRUE(unsaved());
    history.redo(nullptr);
    history.redo(nullptr);
    // Back at 3 and then 4, only non-modifying steps separate the current position from the saved
    // one.
    EXPECT_FALSE(unsaved());
    history.redo(nullptr);
    EXPECT_FALSE(unsaved());
}

TEST_F(TOperationHistoryUnsavedTest, maskSwitchingOperations) {
    TOperationHistory& history = FProject->getOperationHistory();
    // The selection state is set by hand to match the state after each operation, before that
    // operation is appended.
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    history.append(std::make_unique<qv::TSimpleOperation>(&history, "", "", 1, 1,
                                                          qv::TSimpleOperationType::sotEnableMask));
    // Undoing sotEnableMask turns the pixel selection off and redoing turns it back on;
    // sotDisableMask below does the reverse.
    history.undo(nullptr);
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
    history.redo(nullptr);
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    FProject->enablePixelSelection(false);
    history.append(std::make_unique<qv::TSimpleOperation>(&history, "", "", 1, 1,
                                                          qv::TSimpleOperationType::sotDisableMask));
    history.undo(nullptr);
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    history.redo(nullptr);
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
}

// Random appends, undos, redos, trims, removals and combined operations keep
// the position within the list, every operation applied exactly up to the
// position, and the undo files on disk equal to the live operations' files.
TEST_F(TOperationHistoryTest, randomSequencesKeepPositionAppliedStateAndFilesInStep) {
    // A fixed seed makes every failure reproducible from the printed run and step.
    std::mt19937 random(20261212);
    for (int run = 0; run < 20; ++run) {
        FHistory = std::make_unique<TOperationHistory>(nullptr);
        // Each run starts with no undo files in the temp folder, so the files on disk must equal
        // the live set exactly.
        ASSERT_TRUE(undoFilesOnDisk().empty());
        int counter = 0;
        for (int step = 0; step < 200; ++step) {
            // Appends take three of the ten actions, so the history keeps growing.
            const int action = int(random() % 10);
            TListPostProcessor post;
            switch (action) {
            case 0:
            case 1:
            case 2:
                add("op" + std::to_string(counter++));
                break;
            case 3:
                FHistory->undo(&post);
                break;
            case 4:
                FHistory->redo(&post);
                break;
            case 5:
                // random() % (count + 2) - 1 ranges from -1 to count, one past each end; with
                // count 4 the target lies in -1..4.
                FHistory->jumpTo(int(random() % uint32_t(FHistory->getCount() + 2)) - 1, &post);
                break;
            case 6:
                // Ranges from 0 to count - 1, always a valid trim target.
                FHistory->trimTo(int(random() % uint32_t(FHistory->getCount())));
                break;
            case 7:
                // Ranges from 0 to count, which includes the placeholder and one past the end.
                FHistory->remove(int(random() % uint32_t(FHistory->getCount() + 1)));
                break;
            case 8:
                if (FHistory->isCombinedOperationOpen())
                    (random() % 2 ? FHistory->closeCombinedOperation()
                                  : FHistory->rollbackCombinedOperation());
                else
                    FHistory->openCombinedOperation();
                break;
            case 9:
                FHistory->mergeLastOperation();
                break;
            }
            // After any action the position must lie in 0..count-1 and entry 0 must stay the null
            // placeholder.
            const int count = FHistory->getCount();
            ASSERT_GE(FHistory->getPosition(), 0);
            ASSERT_LE(FHistory->getPosition(), count - 1);
            ASSERT_EQ(FHistory->getOperation(0), nullptr);

            // Combined operations write no file of their own; every other one does.
            std::set<fs::path> live;
            // Recurses into combined operations, giving each part its entry's applied state, and
            // collects each part's data file as live.
            std::function<void(TProcessedOperation*, bool)> check = [&](TProcessedOperation* operation,
                                                                        bool applied) {
                if (auto* combined = dynamic_cast<TCombinedOperation*>(operation)) {
                    for (int32_t i = 0; i < combined->getCount(); ++i)
                        check(combined->getOperation(i), applied);
                } else {
                    live.insert(operation->getDataFileName());
                    ASSERT_EQ(static_cast<TLoggedOperation*>(operation)->applied, applied)
                        << "run " << run << " step " << step;
                }
            };
            // Entries up to the position must be applied and those above it undone.
            for (int32_t idx = 1; idx < count; ++idx)
                check(FHistory->getOperation(idx), idx <= FHistory->getPosition());
            ASSERT_EQ(undoFilesOnDisk(), live) << "run " << run << " step " << step;
        }
    }
    // Freeing the last history must leave no undo files behind.
    FHistory.reset();
    EXPECT_TRUE(undoFilesOnDisk().empty());
}

} // namespace

namespace {

TEST_F(TOperationHistoryTest, theCommonHandlerLeavesProjectsWithoutTileMapsAlone) {
    // Registers the common handler in this test's queue; with a history that has no project, undo
    // and redo still move the position as usual.
    qv::registerCommonOperationEventHandler();
    add("a");
    FHistory->undo(nullptr);
    EXPECT_EQ(FHistory->getPosition(), 0);
    FHistory->redo(nullptr);
    EXPECT_EQ(FHistory->getPosition(), 1);
}

} // namespace

namespace {

// Reports its events into a shared log.
class TEventOrderOperation : public TProcessedOperation {
public:
    // Takes a null history, so it lives outside any history; its undo and redo do nothing.
    TEventOrderOperation(std::string name, std::vector<std::string>& log, bool modification)
        : TProcessedOperation(nullptr, name), FName(std::move(name)), FLog(log), FModification(modification) {
    }
    void undo() override {}
    void redo() override {}
    // Logs "u" or "r" plus its name on each applyEvents call, so the order across parts can be
    // checked.
    void applyEvents(qv::TAppEventQueue&, bool undo) override {
        FLog.push_back((undo ? "u " : "r ") + FName);
    }
    bool isProjectModification() const override { return FModification; }

private:
    std::string FName;
    std::vector<std::string>& FLog;
    bool FModification;
};

TEST(TCombinedOperation, eventsRunForwardAfterUndoAndBackwardAfterRedo) {
    std::vector<std::string> log;
    TCombinedOperation combined(nullptr, "");
    // A combined operation starts empty, is a project modification only once a part is one, and
    // refuses a null part.
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_FALSE(combined.isProjectModification());
    EXPECT_FALSE(combined.addOperation(nullptr));
    combined.addOperation(std::make_unique<TEventOrderOperation>("a", log, false));
    EXPECT_FALSE(combined.isProjectModification());
    combined.addOperation(std::make_unique<TEventOrderOperation>("b", log, true));
    EXPECT_TRUE(combined.isProjectModification());
    qv::TAppEventQueue queue;
    // Events after undo run the parts oldest first and events after redo newest first, the reverse
    // of the undo and redo order of the steps themselves.
    combined.applyEvents(queue, true);
    combined.applyEvents(queue, false);
    EXPECT_EQ(log, (std::vector<std::string>{"u a", "u b", "r b", "r a"}));
    // The class test on a combined operation matches its parts' classes, and a null test matches
    // nothing.
    EXPECT_TRUE(combined.isOperation(TProcessedOperation::classTest<TEventOrderOperation>()));
    EXPECT_FALSE(combined.isOperation(TProcessedOperation::classTest<TLoggedOperation>()));
    EXPECT_FALSE(combined.isOperation(nullptr));
}

} // namespace

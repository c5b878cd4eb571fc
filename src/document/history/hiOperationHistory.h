#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/apAppEventQueue.h"

namespace qv {

class TOperationHistory;
class TProject;
class TProcessedOperation;

// Raised by an operation's undo or redo that could not be done and left the
// project as it was before the step; the operation has told the user why. It
// ends the history's jump with the position at the last step still applied.
// Any other exception out of a step ends the jump the same way, and the
// history tells the user.
class EOperationStepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows text to the user in an error box (through the application event
// queue, when there is one).
void showOperationError(const std::string& text);
// Shows text in an error box and raises EOperationStepFailed with it: for an
// undo or redo that could not be done and left the project as it was.
[[noreturn]] void raiseOperationStepFailure(const std::string& text);

// A class test over operations, made by TProcessedOperation::classTest<T>().
using TOperationClassTest = bool (*)(const TProcessedOperation&);

// Base of every undoable operation. Each gets a data file name of its own in
// the private temporary folder; the file, when one was written, is deleted
// with the operation.
class TProcessedOperation {
public:
    TProcessedOperation(TOperationHistory* operationHistory, std::string caption);
    virtual ~TProcessedOperation();
    TProcessedOperation(const TProcessedOperation&) = delete;
    TProcessedOperation& operator=(const TProcessedOperation&) = delete;

    virtual void undo() = 0;
    virtual void redo() = 0;
    // The events the windows need after the operation was undone (undo true) or redone.
    virtual void applyEvents(TAppEventQueue& /*queue*/, bool /*undo*/) {}
    // Whether the operation passes the class test; combined operations also ask their parts.
    virtual bool isOperation(TOperationClassTest classType) const { return classType && classType(*this); }
    // Whether appending the operation marks the project as changed.
    virtual bool isProjectModification() const { return true; }

    template <class T> static bool isInstance(const TProcessedOperation& operation) {
        return dynamic_cast<const T*>(&operation) != nullptr;
    }
    template <class T> static constexpr TOperationClassTest classTest() { return &isInstance<T>; }

    const std::string& getCaption() const { return FCaption; }
    void setCaption(const std::string& caption) { FCaption = caption; }
    TOperationHistory* getOperationHistory() const { return FOperationHistory; }
    TProject* getProject() const;
    const std::filesystem::path& getDataFileName() const { return FDataFileName; }
    void setDataFileName(const std::filesystem::path& name) { FDataFileName = name; }
    // Milliseconds of a monotonic clock when the operation was made.
    uint64_t getCreationTime() const { return FCreationTime; }
    bool getContainsChanges() const { return FContainsChanges; }
    void setContainsChanges(bool value) { FContainsChanges = value; }

    // Creates the data file for writing, exclusively and readable by the
    // user alone; a file of the same name left by this operation is replaced.
    // Null when it cannot be made.
    struct TFileCloser {
        void operator()(std::FILE* file) const {
            if (file) std::fclose(file);
        }
    };
    std::unique_ptr<std::FILE, TFileCloser> createDataFile() const;

    // The number the next operation's data file takes; process-wide, from 1.
    static uint64_t peekNextDataFileNumber();

private:
    TOperationHistory* FOperationHistory;
    std::string FCaption;
    std::filesystem::path FDataFileName;
    uint64_t FCreationTime;
    bool FContainsChanges = false;
};

// Several operations undone and redone as one step.
class TCombinedOperation : public TProcessedOperation {
public:
    TCombinedOperation(TOperationHistory* operationHistory, std::string caption);

    bool addOperation(std::unique_ptr<TProcessedOperation> operation);
    bool isEmpty() const { return FOperations.empty(); }
    int32_t getCount() const { return int32_t(FOperations.size()); }
    TProcessedOperation* getOperation(int32_t index) const { return FOperations.at(size_t(index)).get(); }

    // The parts from the last to the first. When a part raises, the parts
    // undone before it are redone and the error passes on.
    void undo() override;
    // The parts from the first to the last; a part that raises has the
    // parts before it undone again.
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    bool isOperation(TOperationClassTest classType) const override;
    bool isProjectModification() const override;

    // The project the step belongs to; the history's project unless set.
    void setProject(TProject* project) { FProject = project; }

private:
    TProject* FProject;
    std::vector<std::unique_ptr<TProcessedOperation>> FOperations;
};

enum class TSimpleOperationType { sotSpareFrameSwap, sotEnableMask, sotDisableMask };

// An operation that keeps nothing but its parameters.
class TSimpleOperation : public TProcessedOperation {
public:
    TSimpleOperation(TOperationHistory* operationHistory, std::string caption, std::string layerId,
                     int32_t firstFrame, int32_t lastFrame, TSimpleOperationType operationType);
    void store() {}
    void undo() override;
    void redo() override;

    const std::string& getLayerId() const { return FLayerId; }
    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getLastFrame() const { return FLastFrame; }
    TSimpleOperationType getOperationType() const { return FOperationType; }

private:
    TProject* FProject;
    int32_t FFirstFrame;
    int32_t FLastFrame;
    std::string FLayerId;
    TSimpleOperationType FOperationType;

    void apply(bool asUndo);
};

enum class TOperationEventType { oetAdded, oetRemoved, oetBeforeUndo, oetUndone, oetBeforeRedo, oetRedone };

// A step of an operation history. Handlers may refuse a step on the
// before-events by setting abortOperation.
class TOperationHistoryEvent : public TAppEvent {
public:
    TOperationHistoryEvent(TProject* project, TOperationHistory* operationHistory,
                           TProcessedOperation* operation, TOperationEventType operationEventType)
        : project(project), operationHistory(operationHistory), operation(operation),
          operationEventType(operationEventType) {}
    bool canDismiss(const TAppEvent& other) const override;

    TProject* project;
    TOperationHistory* operationHistory;
    TProcessedOperation* operation;
    TOperationEventType operationEventType;
    bool abortOperation = false;
};

// Receives finished undo and redo steps.
class TAbstractOperationPostProcessor {
public:
    virtual ~TAbstractOperationPostProcessor() = default;
    // After each single step.
    virtual void processEvents(TProcessedOperation* operation, bool asUndo) = 0;
    // Once after a jump, with the operations in the order they were processed.
    virtual void process(const std::vector<TProcessedOperation*>& operations) = 0;
    virtual void process(TProcessedOperation* operation) = 0;
};

// The history's default: one full UI update after a jump.
class TFullUiUpdateOperationPostProcessor : public TAbstractOperationPostProcessor {
public:
    void processEvents(TProcessedOperation*, bool) override {}
    void process(const std::vector<TProcessedOperation*>& operations) override;
    void process(TProcessedOperation* operation) override;
};

// Refuses undo and redo steps of a tile-map project whose engine keeps
// connected projects in sync while one of them is not loaded. The queue owns it.
class TCommonOperationEventHandler : public TAppEventHandler {
public:
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;
};
// Adds the handler to the application event queue (when there is one).
void registerCommonOperationEventHandler();

// The undoable steps of one project: entry 0 is empty, entries 1 .. count-1
// are operations, oldest first; the position is the last applied one.
//
// The project counts as unsaved while the position differs from the one at
// which it was last saved, and for good once that entry is gone.
//
// Every step ends with the project's active-frame copy (the picture a stroke
// is recorded against) made equal to the active frame: after an operation is
// appended outside a combined operation, after a combined operation is
// closed, and after the steps of an undo, redo or jump, also one that failed
// half way. So a step's change is made before it is appended, or inside a
// combined operation that is closed after it; no operation refreshes the
// copy itself.
class TOperationHistory {
public:
    explicit TOperationHistory(TProject* hostedProject);
    ~TOperationHistory();
    TOperationHistory(const TOperationHistory&) = delete;
    TOperationHistory& operator=(const TOperationHistory&) = delete;

    TProject* getHostedProject() const { return FHostedProject; }
    int32_t getPosition() const { return FPosition; }
    int32_t getCount() const { return int32_t(FOperations.size()); }
    // Null for entry 0 and beyond the end.
    TProcessedOperation* getOperation(int32_t idx) const;
    const std::filesystem::path& getSaveDirectory() const { return FSaveDirectory; }
    const std::string& getUniqueId() const { return FUniqueId; }

    // Null does nothing. Drops the redo tail, then adds the operation (to the
    // open combined operation when there is one).
    void append(std::unique_ptr<TProcessedOperation> operation);
    void appendAll(std::vector<std::unique_ptr<TProcessedOperation>> operations);
    // Entry 0 and indexes beyond the end are left alone. The position moves
    // down with the entries below it, and off an entry that goes.
    void remove(int32_t idx);
    void removeFrom(int32_t idx);
    void removeFrom(int32_t idx, TOperationClassTest clazz);
    // The entries from position (at least 1) on, without events; the
    // position stays within the list.
    std::vector<std::unique_ptr<TProcessedOperation>> extractFrom(int32_t position);

    // Null post processor: the default one. Before-events may stop the jump;
    // a step that raises ends it too: the exception stays here, the user is
    // told (by the operation for EOperationStepFailed, else by the history),
    // the position stays on the last step still applied and the post
    // processor learns of the steps done so far. True when the position was
    // reached; an index outside the list does nothing and gives false.
    bool jumpTo(int32_t position, TAbstractOperationPostProcessor* processedOperationPostProcessor);
    // One step back or on; false when there was none or it did not happen.
    bool undo(TAbstractOperationPostProcessor* processedOperationUiConnector);
    bool redo(TAbstractOperationPostProcessor* processedOperationUiConnector);
    void clear();

    bool openCombinedOperation();
    void closeCombinedOperation();
    void rollbackCombinedOperation();
    bool isCombinedOperationOpen() const { return FCombinedOperation != nullptr; }
    // Joins the last two operations into one while both are applied; no events.
    void mergeLastOperation();
    void removeRedoOperations();
    void trim();
    // Frees the entries after the position, the newest first, without events;
    // the position does not rise above the applied ones.
    void trimTo(int32_t position);
    bool trimTo(TOperationClassTest clazz);
    int32_t findLastPosition(TOperationClassTest clazz) const;
    bool hasNewerActive(uint64_t creationTime) const;

    // The project was saved at the current position.
    void setSavedPosition() { FSavedPosition = FPosition; }
    // -1 once the saved entry is gone.
    int32_t getSavedPosition() const { return FSavedPosition; }
    bool isAtSavedPosition() const { return FSavedPosition >= 0 && FPosition == FSavedPosition; }

private:
    void dispatch(TOperationHistoryEvent& event);
    void sendEvent(TProcessedOperation* operation, TOperationEventType type);
    // Takes an entry out of the list; the caller frees it.
    std::unique_ptr<TProcessedOperation> takeOut(int32_t idx);
    void updateUnsavedFromPosition();
    // The end of a step: the active-frame copy takes the active frame.
    void refreshActiveFrameCopy();
    // The undo or redo steps of a jump, each added to executed once done.
    void walk(int32_t position, TAbstractOperationPostProcessor* postProcessor,
              std::vector<TProcessedOperation*>& executed);

    TProject* FHostedProject;
    std::vector<std::unique_ptr<TProcessedOperation>> FOperations;
    int32_t FPosition = 0;
    int32_t FSavedPosition = 0;
    std::filesystem::path FSaveDirectory;
    std::string FUniqueId;
    TCombinedOperation* FCombinedOperation = nullptr;
    bool FOpeningCombinedOperation = false;
    std::unique_ptr<TFullUiUpdateOperationPostProcessor> FDefaultPostProcessor;
};

} // namespace qv

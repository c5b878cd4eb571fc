/*
 * Keeps a project's undo list. Entry 0 is a null placeholder, FPosition names the last applied
 * entry, and FSavedPosition names the entry at which the project was saved, or holds -1 when that
 * state is unreachable. Each operation owns a data file named from a process-wide counter, and the
 * file is removed when the operation is destroyed. append drops the redo tail and either adds to
 * the open combined operation or pushes a new entry. jumpTo closes any open combined operation,
 * then undoes or redoes one step at a time with events before and after each step, which handlers
 * may use to abort. Afterwards the active frame copy is refreshed, the windows are updated and the
 * unsaved flag is recomputed.
 */
#include "document/history/hiOperationHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "platform/apGuid.h"
#include "platform/apMsgDlgTypes.h"

namespace qv {

void showOperationError(const std::string& text) {
    // Without an app event queue the text is dropped and nothing is shown.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

[[noreturn]] void raiseOperationStepFailure(const std::string& text) {
    // The message is shown before the throw, which is why jumpTo's handler for
    // EOperationStepFailed shows nothing more.
    showOperationError(text);
    throw EOperationStepFailed(text);
}

namespace {

// Shared by every history of the process, so that no two operations of one
// run share a data file name.
std::atomic<uint64_t> gDataFileCounter{0};

// A steady clock is used, so creation times only compare with each other within one run and say
// nothing about wall time.
uint64_t monotonicMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

// ---------------------------------------------------------------------------
// TProcessedOperation

TProcessedOperation::TProcessedOperation(TOperationHistory* operationHistory, std::string caption)
    : FOperationHistory(operationHistory), FCaption(std::move(caption)),
      FCreationTime(monotonicMilliseconds()) {
    // The counter is incremented before use, so the first operation gets number 1;
    // peekNextDataFileNumber relies on this when it returns load() + 1.
    const uint64_t number = ++gDataFileCounter;
    const std::filesystem::path folder =
        operationHistory ? operationHistory->getSaveDirectory() : getTempFolder();
    FDataFileName = folder / ("qv_undo_" + std::to_string(number) + ".$$$");
}

TProcessedOperation::~TProcessedOperation() {
    std::error_code ignored;
    // The error_code overload keeps a missing file, or a failed removal, from throwing out of the
    // destructor.
    std::filesystem::remove(FDataFileName, ignored);
}

TProject* TProcessedOperation::getProject() const {
    return FOperationHistory ? FOperationHistory->getHostedProject() : nullptr;
}

std::unique_ptr<std::FILE, TProcessedOperation::TFileCloser> TProcessedOperation::createDataFile() const {
    // Only this operation uses the name; a file it wrote before is replaced.
    ::unlink(FDataFileName.c_str());
    // O_EXCL makes the open fail if a file appears under the name after the unlink, and O_NOFOLLOW
    // makes it fail if the name is a symbolic link. Mode 0600 leaves the file to its owner alone.
    const int fd = ::open(FDataFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<std::FILE, TFileCloser>(file);
}

uint64_t TProcessedOperation::peekNextDataFileNumber() {
    // This is a prediction only: an operation created in the meantime, on any thread, takes that
    // number.
    return gDataFileCounter.load() + 1;
}

// ---------------------------------------------------------------------------
// TCombinedOperation

TCombinedOperation::TCombinedOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr) {}

bool TCombinedOperation::addOperation(std::unique_ptr<TProcessedOperation> operation) {
    // A null part is refused and false is returned; any other part is kept and true is returned.
    if (!operation) return false;
    FOperations.push_back(std::move(operation));
    return true;
}

// A part that raises leaves the whole step as it was: the parts already
// done are turned back before the error goes on.
void TCombinedOperation::undo() {
    for (auto it = FOperations.rbegin(); it != FOperations.rend(); ++it) {
        try {
            (*it)->undo();
        } catch (...) {
            // it.base() is the element after the failing one in forward order, so exactly the
            // parts already undone are redone. For example, with parts A, B and C, C is undone,
            // then B throws: C is redone, A is never touched, and the error goes on.
            for (auto done = it.base(); done != FOperations.end(); ++done)
                (*done)->redo();
            throw;
        }
    }
}

void TCombinedOperation::redo() {
    for (size_t i = 0; i < FOperations.size(); ++i) {
        try {
            FOperations[i]->redo();
        } catch (...) {
            // The loop runs from i - 1 down to 0. With parts A, B and C and C failing at i = 2, B
            // and then A are undone.
            for (size_t done = i; done-- > 0;)
                FOperations[done]->undo();
            throw;
        }
    }
}

void TCombinedOperation::applyEvents(TAppEventQueue& queue, bool undo) {
    // Events are applied in the order opposite to execution: forward after an undo, which ran the
    // parts backwards, and backward after a redo.
    if (undo) {
        for (auto& operation : FOperations)
            operation->applyEvents(queue, true);
    } else {
        for (auto it = FOperations.rbegin(); it != FOperations.rend(); ++it)
            (*it)->applyEvents(queue, false);
    }
}

bool TCombinedOperation::isOperation(TOperationClassTest classType) const {
    // The combined operation matches if it matches itself or if any of its parts does, checked
    // recursively through nested combined operations.
    if (TProcessedOperation::isOperation(classType)) return true;
    for (const auto& operation : FOperations)
        if (operation->isOperation(classType)) return true;
    return false;
}

bool TCombinedOperation::isProjectModification() const {
    // A combined operation with no parts, or with only parts that change no project data, does not
    // count as a project modification.
    for (const auto& operation : FOperations)
        if (operation->isProjectModification()) return true;
    return false;
}

// ---------------------------------------------------------------------------
// TSimpleOperation

TSimpleOperation::TSimpleOperation(TOperationHistory* operationHistory, std::string caption,
                                   std::string layerId, int32_t firstFrame, int32_t lastFrame,
                                   TSimpleOperationType operationType)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr), FFirstFrame(firstFrame),
      FLastFrame(lastFrame), FLayerId(std::move(layerId)), FOperationType(operationType) {}

void TSimpleOperation::undo() {
    apply(true);
}

void TSimpleOperation::redo() {
    apply(false);
}

void TSimpleOperation::apply(bool asUndo) {
    if (!FProject) return;
    switch (FOperationType) {
    case TSimpleOperationType::sotSpareFrameSwap:
        // The swap is its own inverse.
        FProject->swapFrameWithSpareFrame(FProject->getLayerStack().getLayerById(FLayerId), FLastFrame);
        break;
    // Enable and disable are mirror images: each undo does what the other's redo does.
    case TSimpleOperationType::sotEnableMask:
        if (asUndo)
            FProject->enablePixelSelection(false);
        else
            FProject->restorePixelSelection();
        break;
    case TSimpleOperationType::sotDisableMask:
        if (asUndo)
            FProject->restorePixelSelection();
        else
            FProject->enablePixelSelection(false);
        break;
    }
}

// ---------------------------------------------------------------------------
// Events and post processors

bool TOperationHistoryEvent::canDismiss(const TAppEvent& other) const {
    const auto* event = dynamic_cast<const TOperationHistoryEvent*>(&other);
    // True only for another history event of the same project, operation and event type.
    return event && event->project == project && event->operation == operation &&
           event->operationEventType == operationEventType;
}

void TFullUiUpdateOperationPostProcessor::process(const std::vector<TProcessedOperation*>& /*operations*/) {
    // Both overloads ignore the operations they are given and post one full UI update; without a
    // queue nothing is posted.
    if (auto* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(fullUiUpdateElements));
}

void TFullUiUpdateOperationPostProcessor::process(TProcessedOperation* /*operation*/) {
    if (auto* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(fullUiUpdateElements));
}

bool TCommonOperationEventHandler::canProcess(const TAppEvent& event) {
    // Claims every TOperationHistoryEvent, whatever its type.
    return dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
}

void TCommonOperationEventHandler::process(TAppEvent& event) {
    auto& historyEvent = static_cast<TOperationHistoryEvent&>(event);
    // Added and removed events are never aborted.
    if (historyEvent.operationEventType == TOperationEventType::oetAdded ||
        historyEvent.operationEventType == TOperationEventType::oetRemoved)
        return;
    TProject* project = historyEvent.project;
    if (!project || !project->isTileMappingEnabled() || !project->getTileMapEngine()) return;
    const TProjectPartFactories& parts = getProjectPartFactories();
    if (!parts.isTileMapEngineInSyncMode || !parts.isTileMapEngineInSyncMode(*project->getTileMapEngine()))
        return;
    // An abort is asked for only while the tile-map engine is in sync mode and not all of its
    // connected projects are loaded. If either factory check is missing, the step goes ahead. walk
    // reads the flag only on its before-undo and before-redo events.
    if (parts.areAllConnectedProjectsLoaded &&
        !parts.areAllConnectedProjectsLoaded(*project->getTileMapEngine()))
        historyEvent.abortOperation = true;
}

void registerCommonOperationEventHandler() {
    if (auto* queue = getAppEventQueue()) queue->addHandler(std::make_unique<TCommonOperationEventHandler>());
}

// ---------------------------------------------------------------------------
// TOperationHistory

TOperationHistory::TOperationHistory(TProject* hostedProject)
    : FHostedProject(hostedProject), FSaveDirectory(getTempFolder()), FUniqueId(createGuidText()),
      FDefaultPostProcessor(std::make_unique<TFullUiUpdateOperationPostProcessor>()) {
    // The placeholder lets FPosition 0 mean that nothing is applied; getCount includes it.
    FOperations.emplace_back(); // entry 0: no operation
}

TOperationHistory::~TOperationHistory() {
    // With the project cleared, clear's removals send no oetRemoved events, because remove sends
    // only while a project is set.
    FHostedProject = nullptr; // no removal events while the history goes
    clear();
}

TProcessedOperation* TOperationHistory::getOperation(int32_t idx) const {
    // Out of range gives null, and so does index 0, because the placeholder holds no operation.
    if (idx < 0 || idx >= getCount()) return nullptr;
    return FOperations[size_t(idx)].get();
}

void TOperationHistory::dispatch(TOperationHistoryEvent& event) {
    if (auto* queue = getAppEventQueue()) queue->process(&event, false);
}

void TOperationHistory::sendEvent(TProcessedOperation* operation, TOperationEventType type) {
    TOperationHistoryEvent event(FHostedProject, this, operation, type);
    dispatch(event);
}

void TOperationHistory::append(std::unique_ptr<TProcessedOperation> operation) {
    if (!operation) return;
    removeRedoOperations();
    TProcessedOperation* added = operation.get();
    // This is read before the operation is added. A part added to an open combined operation, or
    // the combined operation while it is being opened, leaves the refresh to
    // closeCombinedOperation.
    const bool endsStep = !FCombinedOperation && !FOpeningCombinedOperation;
    if (FCombinedOperation) {
        FCombinedOperation->addOperation(std::move(operation));
    } else {
        // This is read before ownership moves. Parts added to a combined operation do not set the
        // unsaved flag here.
        const bool modification = added->isProjectModification();
        FOperations.push_back(std::move(operation));
        // Only a top-level entry moves the position; parts of a combined operation leave it where
        // it is.
        FPosition = getCount() - 1;
        if (modification && FHostedProject) FHostedProject->setUnsavedChanges(true);
    }
    // The added event is also sent for parts that go into the combined operation.
    sendEvent(added, TOperationEventType::oetAdded);
    if (endsStep) refreshActiveFrameCopy();
}

void TOperationHistory::appendAll(std::vector<std::unique_ptr<TProcessedOperation>> operations) {
    for (auto& operation : operations)
        append(std::move(operation));
}

std::unique_ptr<TProcessedOperation> TOperationHistory::takeOut(int32_t idx) {
    // No event is sent and no bounds are checked, so the callers must pass an index from 1 to
    // getCount() - 1.
    std::unique_ptr<TProcessedOperation> operation = std::move(FOperations[size_t(idx)]);
    FOperations.erase(FOperations.begin() + idx);
    if (operation.get() == FCombinedOperation) FCombinedOperation = nullptr;
    // The position stays on the same applied state: entries below it move
    // down with it, and a removed applied entry takes the position below it.
    if (idx <= FPosition) --FPosition;
    if (FPosition >= getCount()) FPosition = getCount() - 1;
    if (FPosition < 0) FPosition = 0;
    if (FSavedPosition >= 0) {
        if (idx < FSavedPosition)
            --FSavedPosition;
        else if (idx == FSavedPosition)
            FSavedPosition = -1; // the saved state cannot be reached again
    }
    return operation;
}

void TOperationHistory::remove(int32_t idx) {
    if (idx < 1 || idx >= getCount()) return;
    // The event is sent while the operation is still listed, so handlers can still reach it.
    if (FHostedProject) sendEvent(getOperation(idx), TOperationEventType::oetRemoved);
    // A handler may have changed the list meanwhile.
    if (idx >= getCount()) return;
    takeOut(idx);
}

void TOperationHistory::removeFrom(int32_t idx) {
    if (idx <= 0) return;
    // Removal runs from the end. The loop stops if a removal did not shrink the list, so a handler
    // that blocks one cannot make it loop forever. Entry 0 is never removed.
    while (getCount() > idx) {
        const int32_t before = getCount();
        remove(before - 1);
        if (getCount() == before) break;
    }
}

void TOperationHistory::removeFrom(int32_t idx, TOperationClassTest clazz) {
    if (!clazz) return;
    // Going from the top down keeps the indices below valid; index 0 is never tested.
    for (int32_t i = getCount() - 1; i >= std::max(idx, 1); --i) {
        TProcessedOperation* operation = getOperation(i);
        if (operation && clazz(*operation)) remove(i);
    }
}

// No events are sent, and ownership passes to the caller. An open combined operation among the
// taken entries is no longer treated as open.
std::vector<std::unique_ptr<TProcessedOperation>> TOperationHistory::extractFrom(int32_t position) {
    std::vector<std::unique_ptr<TProcessedOperation>> result;
    if (position < 1) position = 1;
    if (position >= getCount()) return result;
    for (int32_t i = position; i < getCount(); ++i) {
        if (FOperations[size_t(i)].get() == FCombinedOperation) FCombinedOperation = nullptr;
        result.push_back(std::move(FOperations[size_t(i)]));
    }
    FOperations.resize(size_t(position));
    if (FPosition >= getCount()) FPosition = getCount() - 1;
    if (FSavedPosition >= getCount()) FSavedPosition = -1;
    return result;
}

// Unsaved while a step that changes the project lies between the saved
// position and the current one: steps that change no project data (the
// geometry of a transformation being edited) leave the saved state alone.
void TOperationHistory::updateUnsavedFromPosition() {
    if (!FHostedProject) return;
    // Example: saved at 2 and positioned at 5, entries 3 to 5 are checked, and any that changes
    // the project makes it unsaved. If FSavedPosition is -1, the project is unsaved at once.
    bool unsaved = FSavedPosition < 0;
    const int32_t low = std::min(FPosition, FSavedPosition);
    const int32_t high = std::max(FPosition, FSavedPosition);
    for (int32_t idx = low + 1; !unsaved && idx <= high; ++idx) {
        const TProcessedOperation* operation = getOperation(idx);
        unsaved = operation == nullptr || operation->isProjectModification();
    }
    FHostedProject->setUnsavedChanges(unsaved);
}

bool TOperationHistory::jumpTo(int32_t position,
                               TAbstractOperationPostProcessor* processedOperationPostProcessor) {
    // Reaching the current position returns true without closing an open combined operation.
    if (position == FPosition) return true;
    if (position < 0 || position >= getCount()) return false;
    // The open combined operation is closed first, so that it is walked as one finished step.
    closeCombinedOperation();
    // Closing an empty combined operation may have shortened the list.
    if (position == FPosition) return true;
    if (position >= getCount()) return false;
    TAbstractOperationPostProcessor* postProcessor =
        processedOperationPostProcessor ? processedOperationPostProcessor : FDefaultPostProcessor.get();
    std::vector<TProcessedOperation*> executed;
    // A step that fails ends the jump here: the position stays on the last
    // step still applied, and nothing goes on to the caller (from a menu
    // command that would be the toolkit's event loop).
    // A failed step may have changed pixels; a jump refused before its first
    // step changed nothing.
    bool changed = true;
    try {
        walk(position, postProcessor, executed);
        changed = !executed.empty();
    } catch (const EOperationStepFailed&) {
        // The operation has told the user why.
    } catch (const std::bad_alloc&) {
        showOperationError(getText("STRING_CONST.028A"));
    } catch (const std::exception& error) {
        const std::string detail = error.what();
        showOperationError(getText("STRING_CONST.021E") + (detail.empty() ? "" : "\r\n" + detail));
    } catch (...) {
        showOperationError(getText("STRING_CONST.021E"));
    }
    // Also after a failure, whatever the failed step left. After a refusal
    // the copy stays: a tool may still record its open change against it.
    if (changed) refreshActiveFrameCopy();
    // The windows learn of the steps that were done, also after a failure.
    postProcessor->process(executed);
    updateUnsavedFromPosition();
    // False when a handler aborted or a step threw before the target was reached.
    return FPosition == position;
}

void TOperationHistory::walk(int32_t position, TAbstractOperationPostProcessor* postProcessor,
                             std::vector<TProcessedOperation*>& executed) {
    if (position < FPosition) {
        for (int32_t idx = FPosition; idx > position; --idx) {
            TProcessedOperation* operation = getOperation(idx);
            TOperationHistoryEvent before(FHostedProject, this, operation,
                                          TOperationEventType::oetBeforeUndo);
            dispatch(before);
            // An abort leaves this operation untouched, and the position stays on the last step
            // done.
            if (before.abortOperation) break;
            // If undo throws, FPosition is not changed and the operation is not added to executed,
            // so it still counts as applied.
            operation->undo();
            // The position always names the last applied operation, also
            // when a later step raises.
            FPosition = idx - 1;
            executed.push_back(operation);
            sendEvent(operation, TOperationEventType::oetUndone);
            postProcessor->processEvents(operation, true);
        }
    } else {
        for (int32_t idx = FPosition + 1; idx <= position; ++idx) {
            TProcessedOperation* operation = getOperation(idx);
            TOperationHistoryEvent before(FHostedProject, this, operation,
                                          TOperationEventType::oetBeforeRedo);
            dispatch(before);
            if (before.abortOperation) break;
            operation->redo();
            FPosition = idx;
            executed.push_back(operation);
            sendEvent(operation, TOperationEventType::oetRedone);
            postProcessor->processEvents(operation, false);
        }
    }
}

bool TOperationHistory::undo(TAbstractOperationPostProcessor* processedOperationUiConnector) {
    // At position 0 there is nothing to undo, so false is returned without a jump.
    return FPosition > 0 && jumpTo(FPosition - 1, processedOperationUiConnector);
}

bool TOperationHistory::redo(TAbstractOperationPostProcessor* processedOperationUiConnector) {
    // At the last entry there is nothing to redo, so false is returned.
    return FPosition < getCount() - 1 && jumpTo(FPosition + 1, processedOperationUiConnector);
}

void TOperationHistory::clear() {
    while (getCount() > 1) {
        const int32_t before = getCount();
        remove(1);
        // If a handler kept the entry, takeOut removes it without an event, so clear always
        // empties the list.
        if (getCount() == before) takeOut(1);
    }
    FPosition = 0;
    FCombinedOperation = nullptr;
}

bool TOperationHistory::openCombinedOperation() {
    // Only one combined operation can be open at a time; a second open returns false.
    if (FCombinedOperation) return false;
    auto combined = std::make_unique<TCombinedOperation>(this, "");
    TCombinedOperation* raw = combined.get();
    // Nothing has changed yet: the step ends when it is closed.
    FOpeningCombinedOperation = true;
    // append drops the redo tail, and the empty combined operation becomes the newest applied
    // entry.
    append(std::move(combined));
    FOpeningCombinedOperation = false;
    FCombinedOperation = raw;
    return true;
}

void TOperationHistory::closeCombinedOperation() {
    if (!FCombinedOperation) return;
    if (FCombinedOperation->isEmpty()) {
        // An empty combined operation leaves no step behind: it is undone and dropped.
        rollbackCombinedOperation();
        FCombinedOperation = nullptr;
        return;
    }
    FCombinedOperation = nullptr;
    refreshActiveFrameCopy();
}

void TOperationHistory::refreshActiveFrameCopy() {
    if (FHostedProject) FHostedProject->refreshActiveFrameCopy();
}

void TOperationHistory::rollbackCombinedOperation() {
    if (!FCombinedOperation || getCount() <= 0) return;
    // This is cleared first, so the closeCombinedOperation inside jumpTo does not come back here.
    FCombinedOperation = nullptr;
    // This undoes the newest entry. Example: the combined operation at entry 3 of four, with the
    // position on 3, is undone to position 2 and then removed as redo.
    jumpTo(getCount() - 2, nullptr);
    removeRedoOperations();
}

void TOperationHistory::mergeLastOperation() {
    const int32_t count = getCount();
    // Only while both are applied: a merged step half applied could not be
    // undone or redone correctly.
    if (count < 3 || FPosition != count - 1) return;
    auto combined = std::make_unique<TCombinedOperation>(this, "");
    std::unique_ptr<TProcessedOperation> first = std::move(FOperations[size_t(count - 2)]);
    std::unique_ptr<TProcessedOperation> second = std::move(FOperations[size_t(count - 1)]);
    // If either entry is the open combined operation, it stops being open, and later appends go to
    // the list.
    if (first.get() == FCombinedOperation || second.get() == FCombinedOperation) FCombinedOperation = nullptr;
    combined->addOperation(std::move(first));
    combined->addOperation(std::move(second));
    FOperations.pop_back();
    // The pair now takes the slot of the second-to-last entry, and the list is one shorter.
    FOperations.back() = std::move(combined);
    FPosition = count - 2;
    // A save between the two merged steps can no longer be reached; a save after both moves down
    // with the merged entry.
    if (FSavedPosition == count - 2)
        FSavedPosition = -1; // the state between the two is gone
    else if (FSavedPosition == count - 1)
        FSavedPosition = count - 2;
}

void TOperationHistory::removeRedoOperations() {
    // Removal runs from the top down, with a removal event for each entry.
    for (int32_t idx = getCount() - 1; idx > FPosition; --idx)
        remove(idx);
}

void TOperationHistory::trim() {
    TProcessedOperation* newest = getOperation(getCount() - 1);
    // Only the newest entry is checked, applied or not. When just the placeholder is left,
    // getOperation gives null and nothing happens.
    if (newest && !newest->getContainsChanges()) remove(getCount() - 1);
}

void TOperationHistory::trimTo(int32_t position) {
    if (position < 0) return;
    // Unlike remove, the entries are dropped without events.
    while (getCount() - 1 > position) {
        const int32_t idx = getCount() - 1;
        std::unique_ptr<TProcessedOperation> operation = std::move(FOperations[size_t(idx)]);
        FOperations.pop_back();
        if (operation.get() == FCombinedOperation) FCombinedOperation = nullptr;
    }
    // Entries kept above an earlier position stay unapplied.
    FPosition = std::min({FPosition, position, getCount() - 1});
    if (FSavedPosition >= getCount()) FSavedPosition = -1;
}

bool TOperationHistory::trimTo(TOperationClassTest clazz) {
    const int32_t found = findLastPosition(clazz);
    // findLastPosition never returns 0, so this only rejects -1, which means no match.
    if (found <= 0) return false;
    trimTo(found);
    return true;
}

int32_t TOperationHistory::findLastPosition(TOperationClassTest clazz) const {
    // The search runs from the newest entry down; index 0 is skipped, since it holds no operation.
    for (int32_t idx = getCount() - 1; idx >= 1; --idx)
        if (FOperations[size_t(idx)]->isOperation(clazz)) return idx;
    return -1;
}

bool TOperationHistory::hasNewerActive(uint64_t creationTime) const {
    // Only applied entries, 1 to FPosition, are compared. Times are in milliseconds, so an
    // operation created in the same millisecond does not count as newer.
    for (int32_t idx = 1; idx <= FPosition; ++idx)
        if (FOperations[size_t(idx)]->getCreationTime() > creationTime) return true;
    return false;
}

} // namespace qv

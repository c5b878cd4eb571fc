/*
 * Performs undoable layer changes of five kinds, chosen by TLayerOperationType: removing layers,
 * changing settings, a complete backup, and turning layers into single images or into animations.
 * capture records a TLayerData for each layer: its ids, its lower neighbour, its type, and
 * optionally a copy of its settings and its frame contents written to files. restore walks such a
 * list from the bottom up, re-creating missing layers and putting back settings and loaded planes.
 * store, or the execute method of a conversion, captures the undo state once. undoStep and
 * redoStep act per kind and set FLastStepFailed, which undo and redo turn into an
 * EOperationStepFailed exception. A TLayerData deletes its files when it is destroyed.
 */
#include "document/history/layers/hiLayerOperation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "document/history/layers/hiLayerPlaneFiles.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/fiPlaneFileNames.h"
#include "platform/apMsgDlgTypes.h"

namespace qv {

namespace {

using TLayerType = TProjectLayer::TLayerType;

constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Only ASCII digits and the letters a to f, in either case, count as hex digits.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hexadecimal digits.
bool isBracedGuid(const std::string& text) {
    // An 'h' in the pattern accepts any hex digit, and every other character must match exactly.
    // The pattern is 38 characters long without the terminator.
    static constexpr char kShape[] = "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";
    if (text.size() != sizeof(kShape) - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char expected = kShape[i];
        if (expected == 'h' ? !isHexDigit(text[i]) : text[i] != expected) return false;
    }
    return true;
}

void removeFile(const std::string& name) {
    std::error_code ignored;
    // The error_code overload is used, so a missing file or a failed removal is ignored and
    // nothing is thrown.
    std::filesystem::remove(name, ignored);
}

bool isRegularFile(const std::string& name) {
    std::error_code ignored;
    // Any error reading the file's status counts as not a regular file.
    return std::filesystem::is_regular_file(name, ignored);
}

// Writes every frame of the layer's planes; the names of the files written
// go into files. On failure nothing is left on disk.
std::string writeContents(TFramePlanes& planes, const std::string& fileName,
                          std::vector<std::string>& files) {
    // The alpha file's name is worked out before writing, so that a failed write can remove that
    // file too.
    const std::string alphaName = planeFileName(fileName, kAlpha, {});
    std::string error;
    try {
        // Exceptions from making or using the accessor are turned into error text, so the caller
        // only sees a string.
        const std::unique_ptr<ILayerPlaneFileAccessor> accessorPtr = createLayerPlaneFileAccessor();
        ILayerPlaneFileAccessor& accessor = *accessorPtr;
        accessor.setFilename(fileName);
        error = accessor.writeAnimation(planes);
    } catch (const std::exception& e) {
        error = getText("STRING_CONST.001F") + " (" + e.what() + ")";
    }
    if (!error.empty()) {
        // Both names are removed whether or not they were written, and removing a missing file
        // does nothing.
        removeFile(fileName);
        removeFile(alphaName);
        return error;
    }
    files.push_back(fileName);
    // The alpha file is listed only when the planes have an alpha plane, since only then is it
    // expected on disk.
    if (planes.contains(kAlpha)) files.push_back(alphaName);
    return {};
}

} // namespace

// TLayerData

TLayerData::~TLayerData() {
    // Destroying the data deletes its files, so clearing a list of them also cleans up the disk.
    removeContentsFiles();
}

void TLayerData::removeContentsFiles() {
    // Without recorded files there is nothing to delete.
    if (!layerContentsFiles) return;
    for (const std::string& name : *layerContentsFiles)
        removeFile(name);
    // Resetting makes a second call, for example from the destructor, do nothing.
    layerContentsFiles.reset();
}

// TLayerOperation

namespace {

// Only the first occurrence of each id is kept, in its original order. For example, [a, b, a]
// gives [a, b].
std::vector<std::string> uniqueIds(std::vector<std::string> ids) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> result;
    for (std::string& id : ids)
        if (seen.insert(id).second) result.push_back(std::move(id));
    return result;
}

std::vector<std::string> idsOf(const std::vector<TProjectLayer*>& layers) {
    std::vector<std::string> ids;
    // Null layers are skipped.
    for (const TProjectLayer* layer : layers)
        if (layer) ids.push_back(layer->getId());
    return ids;
}

} // namespace

TLayerOperation::TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                 TLayerOperationType operationType, std::vector<std::string> layerIds)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FOperationType(operationType), FLayerIds(uniqueIds(std::move(layerIds))) {}

TLayerOperation::TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                 const TLayerList& layers, TLayerOperationType operationType)
    : TLayerOperation(operationHistory, std::move(caption), operationType, idsOf(layers)) {}

TLayerOperation::TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                 TProjectLayer* layer, TLayerOperationType operationType)
    : TLayerOperation(operationHistory, std::move(caption), operationType,
                      layer ? std::vector<std::string>{layer->getId()} : std::vector<std::string>{}) {}

TLayerOperation::~TLayerOperation() = default;

std::string TLayerOperation::fileSeparationIdFor(const std::string& layerId, size_t entryIndex) {
    // A braced GUID is used unchanged as the file name part.
    if (isBracedGuid(layerId)) return layerId;
    // FNV-1a over the id, and the entry's place so that two ids of equal
    // hash still get files of their own.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : layerId) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // "_x", 16 hex digits, "_" and at most 20 decimal digits for the index, plus the terminator,
    // fit into 40 characters. For example, index 2 gives "_x" plus 16 hex digits plus "_2".
    char text[48];
    std::snprintf(text, sizeof(text), "_x%016llx_%zu", static_cast<unsigned long long>(hash), entryIndex);
    return text;
}

void TLayerOperation::reportError(const std::string& text) {
    // An empty text is replaced by the generic error string, so the user always sees some message.
    FLatestError = text.empty() ? getText("STRING_CONST.001F") : text;
    showOperationError(FLatestError);
}

// Returns false only when writing contents fails, since that is the only failure inside. In that
// case the list is empty and the error has been shown. Without a project it succeeds with an empty
// list.
bool TLayerOperation::capture(TLayerDataList& list, bool withSettings, bool withContents, bool forRedo) {
    list.clear();
    if (!FProject) return true;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    // Restoring runs from the bottom up, so that a layer's lower neighbour
    // is back before the layer: the ids go in stack order, top first.
    std::stable_sort(FLayerIds.begin(), FLayerIds.end(),
                     [&stack](const std::string& x, const std::string& y) {
                         const auto rank = [&stack](const std::string& id) {
                             const int32_t position = stack.getLayerPosition(id);
                             // Ids no longer in the stack sort last, and the stable sort keeps
                             // their relative order.
                             return position < 0 ? INT32_MAX : position;
                         };
                         return rank(x) < rank(y);
                     });
    const std::string base = getDataFileName().string();
    for (size_t k = 0; k < FLayerIds.size(); ++k) {
        const std::string& id = FLayerIds[k];
        TProjectLayer* layer = stack.getLayerById(id);
        // A missing layer is skipped, but k still counts it, so the index in a separation id is
        // the id's place in the sorted list.
        if (!layer) continue;
        auto data = std::make_unique<TLayerData>();
        data->layerId = layer->getId();
        data->parentLayerId = layer->getParentId();
        data->layerType = layer->getLayerType();
        data->fileSeparationId = fileSeparationIdFor(id, k);
        // restore reinserts a re-created layer relative to this neighbour.
        data->nextLayerId = stack.getNextLayerId(id, TLayerTypeSet{});
        if (withContents && layer->hasFrames()) {
            std::vector<std::string> files;
            // The suffix keeps the redo capture's files apart from the undo capture's files for
            // the same layer.
            const std::string fileName = base + data->fileSeparationId + (forRedo ? "-redo" : "");
            const std::string error = writeContents(*layer->getFramePlanes(), fileName, files);
            if (!error.empty()) {
                // Clearing the list destroys the data already captured, and with it the files
                // written for earlier layers.
                list.clear();
                reportError(error);
                return false;
            }
            data->layerContentsFiles = std::move(files);
        }
        if (withSettings) {
            // A separate layer object of the same type holds the copied settings, which restore
            // assigns back later.
            data->layerEntry = std::make_unique<TProjectLayer>(nullptr, layer->getLayerType());
            data->layerEntry->assignSettings(*layer, true);
        }
        list.push_back(std::move(data));
    }
    return true;
}

bool TLayerOperation::loadContents(const TLayerDataList& list,
                                   std::vector<std::unique_ptr<TFramePlanes>>& loaded) {
    // loaded is sized to match list, so entry i belongs to list entry i. Entries without files
    // stay null.
    loaded.clear();
    loaded.resize(list.size());
    // Without a project it succeeds and every entry stays null.
    if (!FProject) return true;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    for (size_t i = 0; i < list.size(); ++i) {
        const TLayerData& data = *list[i];
        if (!data.layerContentsFiles || data.layerContentsFiles->empty()) continue;
        const std::vector<std::string>& files = *data.layerContentsFiles;
        // All of an entry's files are checked for existence before any of them is read.
        for (const std::string& name : files)
            if (!isRegularFile(name)) {
                reportError(getText("STRING_CONST.001A") + " [" + name + "]");
                return false;
            }
        std::string error;
        try {
            auto planes = std::make_unique<TFramePlanes>(data.layerType == TLayerType::ltSingleFrame);
            // A failure to size the planes goes through the same path as running out of memory.
            if (!planes->setDimensions(stack.getEnabledPlanes(), stack.getWidth(), stack.getHeight(),
                                       stack.getFrameCount()))
                throw std::bad_alloc();
            const std::unique_ptr<ILayerPlaneFileAccessor> accessorPtr = createLayerPlaneFileAccessor();
            ILayerPlaneFileAccessor& accessor = *accessorPtr;
            // The files were written from a layer of the stack's size and
            // frame count; anything else is not ours to read.
            for (auto name = files.rbegin(); name != files.rend() && error.empty(); ++name) {
                error = accessor.getFileInfo(*name);
                if (error.empty() &&
                    (accessor.getWidth() != stack.getWidth() || accessor.getHeight() != stack.getHeight() ||
                     accessor.getNumberOfFrames() != stack.getFrameCount()))
                    error = getText("STRING_CONST.0037") + " [" + *name + "]";
            }
            // Loading starts from the first listed file, the main contents file.
            accessor.setFilename(files.front());
            if (error.empty()) error = accessor.loadAnimation(*planes);
            // The planes are kept only when every check and the load succeeded.
            if (error.empty()) loaded[i] = std::move(planes);
        } catch (const std::bad_alloc&) {
            error = getText("STRING_CONST.0016");
        } catch (const std::exception& e) {
            error = getText("STRING_CONST.0037") + " (" + e.what() + ")";
        }
        if (!error.empty()) {
            // On any failure every loaded entry is discarded, so the caller never gets a partial
            // result.
            loaded.clear();
            reportError(error);
            return false;
        }
    }
    return true;
}

void TLayerOperation::restore(const TLayerDataList& list, bool withContents,
                              std::vector<std::unique_ptr<TFramePlanes>>* loaded) {
    if (!FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    // The list is top first, so it is walked backwards. For example, with [Top, Mid], Mid is back
    // before Top is inserted above its neighbour Mid.
    for (size_t i = list.size(); i-- > 0;) {
        const TLayerData& data = *list[i];
        TProjectLayer* layer = stack.getLayerById(data.layerId);
        // Missing layers are re-created only when contents are restored. A settings-only restore
        // skips them.
        if (!layer && withContents) {
            const TLayerType type = data.layerEntry ? data.layerEntry->getLayerType() : data.layerType;
            // Directly above the layer that was below it, which is where it
            // was, also when that layer is an open group.
            layer = stack.insertLayer(stack.getLayerById(data.nextLayerId), type, false);
            if (!layer) {
                // A layer that cannot be re-created is reported, and the remaining entries are
                // still restored.
                reportError(getText("STRING_CONST.0016"));
                continue;
            }
        }
        if (!layer) continue;
        // Existing layers also get their recorded id and parent back.
        layer->setId(data.layerId);
        layer->setParentId(data.parentLayerId);
        if (data.layerEntry) layer->assignSettings(*data.layerEntry, true);
        // The planes are swapped in only if the layer has frames and its type still matches.
        // Otherwise the loaded planes are left in the vector and freed with it.
        if (withContents && loaded && i < loaded->size() && (*loaded)[i] && layer->hasFrames() &&
            layer->getLayerType() == data.layerType) {
            layer->replaceFramePlanes(std::move((*loaded)[i]));
        }
    }
}

bool TLayerOperation::restoreWithContents(const TLayerDataList& list) {
    std::vector<std::unique_ptr<TFramePlanes>> loaded;
    // Every file is read before any layer is touched, so a read error leaves the stack unchanged.
    if (!loadContents(list, loaded)) return false;
    restore(list, true, &loaded);
    return true;
}

void TLayerOperation::turnToImageLayers(int32_t frameIndex) {
    if (!FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    for (const std::string& id : FLayerIds) {
        TProjectLayer* layer = stack.getLayerById(id);
        // Only layers with frames are converted. Missing ids are skipped.
        if (layer && layer->hasFrames()) layer->turnIntoSingleImage(frameIndex);
    }
}

bool TLayerOperation::turnToAnimationLayers() {
    if (!FProject) return true;
    TProjectLayerStack& stack = FProject->getLayerStack();
    bool complete = true;
    for (const std::string& id : FLayerIds) {
        TProjectLayer* layer = stack.getLayerById(id);
        // A failed conversion does not stop the others. The result reports whether all of them
        // succeeded.
        if (layer && layer->hasFrames() && !layer->turnIntoAnimation()) complete = false;
    }
    return complete;
}

bool TLayerOperation::store() {
    // Capturing happens only once. A repeated call just reports whether an undo capture exists,
    // and without a project it reports false.
    if (FUndoLayerData || !FProject) return FUndoLayerData.has_value();
    TLayerDataList list;
    switch (FOperationType) {
    case TLayerOperationType::lotRemoveLayer: {
        auto structure = std::make_unique<TLayerStructureChangeOperation>(getOperationHistory(), "");
        // The structure snapshot is taken first, but it is kept only if the contents capture
        // succeeds.
        structure->store();
        if (!capture(list, true, true, false)) return false;
        FLayerStructureChangeOperation = std::move(structure);
        break;
    }
    case TLayerOperationType::lotChangeSettings:
        // Without contents, capture cannot fail, so its result is ignored.
        capture(list, true, false, false);
        break;
    case TLayerOperationType::lotCompleteBackup:
        if (!capture(list, true, true, false)) return false;
        break;
    case TLayerOperationType::lotTurnToImageLayer:
    case TLayerOperationType::lotTurnToAnimationLayer:
        // These capture in their execute routines.
        return true;
    }
    FUndoLayerData = std::move(list);
    setContainsChanges(true);
    return true;
}

TLayerOperation* TLayerOperation::executeTurnToImageLayer(int32_t frameIndex) {
    // The frame index is kept for redo, which runs this method again.
    FFrameIndex = frameIndex;
    if (!FUndoLayerData) {
        TLayerDataList list;
        // Only the first call writes the contents. A failure returns null with the layers
        // untouched, and redo reuses the first capture.
        if (!capture(list, false, true, false)) return nullptr;
        FUndoLayerData = std::move(list);
        setContainsChanges(true);
    }
    turnToImageLayers(frameIndex);
    return this;
}

TLayerOperation* TLayerOperation::executeTurnToAnimationLayer() {
    if (!FUndoLayerData) {
        TLayerDataList list;
        if (!capture(list, false, true, false)) return nullptr;
        FUndoLayerData = std::move(list);
        setContainsChanges(true);
    }
    // A failed conversion is reported, but the operation is still returned, because its capture
    // was taken.
    if (!turnToAnimationLayers()) reportError(getText("STRING_CONST.0016"));
    return this;
}

// A step that could not be done has left the layers as they were and told
// the user; it ends the history's jump before it.
void TLayerOperation::undo() {
    // undoStep only records a failure. Throwing here passes it to the history.
    undoStep();
    if (FLastStepFailed) raiseStepFailed();
}

void TLayerOperation::redo() {
    redoStep();
    if (FLastStepFailed) raiseStepFailed();
}

void TLayerOperation::raiseStepFailed() {
    // This makes sure the exception carries a message even if the step recorded no text.
    if (FLatestError.empty()) reportError({});
    throw EOperationStepFailed(FLatestError);
}

void TLayerOperation::undoStep() {
    // The failure state is reset at every step, so an earlier failure does not carry over.
    FLastStepFailed = false;
    FLatestError.clear();
    // If nothing was captured, or there is no project, the step does nothing and does not fail.
    if (!FUndoLayerData || !FProject) return;
    switch (FOperationType) {
    case TLayerOperationType::lotRemoveLayer:
        // The removed layers come back with their contents first. The structure rollback then puts
        // back their order and parents.
        if (!restoreWithContents(*FUndoLayerData)) {
            FLastStepFailed = true;
            return;
        }
        if (FLayerStructureChangeOperation) FLayerStructureChangeOperation->undo();
        break;
    case TLayerOperationType::lotChangeSettings:
        // The first undo captures the current settings as redo data. A settings-only capture
        // cannot fail.
        if (!FRedoLayerData) {
            FRedoLayerData.emplace();
            capture(*FRedoLayerData, true, false, true);
        }
        // Without contents, restore does not re-create missing layers, so only existing layers get
        // their settings back.
        restore(*FUndoLayerData, false, nullptr);
        break;
    case TLayerOperationType::lotCompleteBackup:
        // The present state is captured once, into the "-redo" files, before the backup is put
        // back.
        if (!FRedoLayerData) {
            TLayerDataList list;
            // Without the present state there would be no way back to it.
            if (!capture(list, true, true, true)) {
                FLastStepFailed = true;
                return;
            }
            FRedoLayerData = std::move(list);
        }
        // Because all files are read first, a failure here leaves the layers as they were.
        if (!restoreWithContents(*FUndoLayerData)) FLastStepFailed = true;
        break;
    case TLayerOperationType::lotTurnToImageLayer: {
        // Read first, so that a file that cannot be read leaves the image
        // layer as it is.
        std::vector<std::unique_ptr<TFramePlanes>> loaded;
        if (!loadContents(*FUndoLayerData, loaded)) {
            FLastStepFailed = true;
            return;
        }
        if (!turnToAnimationLayers()) {
            reportError(getText("STRING_CONST.0016"));
            FLastStepFailed = true;
            return;
        }
        // The captured frames replace the copies made by the conversion, since the types now match
        // again.
        restore(*FUndoLayerData, true, &loaded);
        break;
    }
    case TLayerOperationType::lotTurnToAnimationLayer:
        // Every frame still holds a copy of the one picture: frame 1 stays.
        turnToImageLayers(0);
        break;
    }
}

// Each redo re-applies the change from the stored data. Failures are recorded the same way as in
// undoStep.
void TLayerOperation::redoStep() {
    FLastStepFailed = false;
    FLatestError.clear();
    if (!FUndoLayerData || !FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    switch (FOperationType) {
    case TLayerOperationType::lotRemoveLayer:
        // Layers are removed by id. Ids already gone are ignored.
        for (const std::string& id : FLayerIds)
            if (TProjectLayer* layer = stack.getLayerById(id)) stack.removeLayer(layer);
        break;
    case TLayerOperationType::lotChangeSettings:
        // Redo data exists only after an undo, so a redo without one changes nothing.
        if (FRedoLayerData) restore(*FRedoLayerData, false, nullptr);
        break;
    case TLayerOperationType::lotCompleteBackup:
        // The redo capture is restored with its contents. A read failure changes nothing and marks
        // the step as failed.
        if (FRedoLayerData && !restoreWithContents(*FRedoLayerData)) FLastStepFailed = true;
        break;
    case TLayerOperationType::lotTurnToImageLayer:
        // FUndoLayerData is already set, so this only converts the layers again, and its return
        // value is not needed.
        executeTurnToImageLayer(FFrameIndex);
        break;
    case TLayerOperationType::lotTurnToAnimationLayer:
        if (!turnToAnimationLayers()) {
            reportError(getText("STRING_CONST.0016"));
            FLastStepFailed = true;
        }
        break;
    }
}

void TLayerOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The same layer refresh is sent for undo and for redo.
    queue.process(std::make_unique<TUiUpdateEvent>(layerUiUpdateElements));
}

} // namespace qv

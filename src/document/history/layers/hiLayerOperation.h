#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"

namespace qv {

class TFramePlanes;
class TLayerStructureChangeOperation;
class TProjectLayerStack;

enum class TLayerOperationType {
    lotRemoveLayer,
    lotChangeSettings,
    lotCompleteBackup,
    lotTurnToImageLayer,
    lotTurnToAnimationLayer
};

// What one layer operation keeps of one layer: its place in the stack, a
// detached copy of its settings and, where the pixels matter, the names of
// the animation files its planes were written to. The files go with the entry.
class TLayerData {
public:
    TLayerData() = default;
    ~TLayerData();
    TLayerData(const TLayerData&) = delete;
    TLayerData& operator=(const TLayerData&) = delete;

    // Deletes the content files from disk and forgets them.
    void removeContentsFiles();

    // One name per plane written; empty when no pixels were kept.
    std::optional<std::vector<std::string>> layerContentsFiles;
    std::string layerId;
    // The layer directly below at capture time; empty for the bottom layer.
    std::string nextLayerId;
    std::string parentLayerId;
    // Settings and id of the layer, detached from any stack; null when the
    // settings were not kept.
    std::unique_ptr<TProjectLayer> layerEntry;
    // The part of the content file names that tells this layer's files apart.
    std::string fileSeparationId;
    TProjectLayer::TLayerType layerType = TProjectLayer::TLayerType::ltMultiFrame;
};

// The undoable operation for changes that concern whole layers: deleting
// them, changing their settings, a complete backup of settings and pixels,
// and turning a layer into an image layer or back into an animation layer.
// Pixels are kept in FLC animation files in the private temporary folder,
// named after the operation's data file; they are deleted with the operation.
//
// A failure to write or read those files is reported to the user (a message
// box through the event queue) and leaves the layers as they are: a store
// whose pixels could not be written answers false and keeps nothing, so the
// caller must not go on with the change; an undo or redo that cannot read
// them back changes nothing and hasLastStepFailed answers true.
class TLayerOperation : public TProcessedOperation {
public:
    using TLayerList = std::vector<TProjectLayer*>;

    TLayerOperation(TOperationHistory* operationHistory, std::string caption, const TLayerList& layers,
                    TLayerOperationType operationType);
    TLayerOperation(TOperationHistory* operationHistory, std::string caption, TProjectLayer* layer,
                    TLayerOperationType operationType);
    TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                    TLayerOperationType operationType, std::vector<std::string> layerIds);
    ~TLayerOperation() override;

    // Captures the state before the change; a second call does nothing.
    // False, with the message shown and nothing kept, when the layers'
    // pixels could not be written: the change must not be made then.
    [[nodiscard]] bool store();
    // Every layer shows frame frameIndex in every frame (frame 1 for 0 or
    // 1). Null, nothing changed, when the pixels could not be kept first.
    TLayerOperation* executeTurnToImageLayer(int32_t frameIndex);
    // Every frame of every layer gets its own copy of the picture. Null,
    // nothing changed, when the pixels could not be kept first.
    TLayerOperation* executeTurnToAnimationLayer();

    // An undo or redo that cannot restore what it should changes nothing,
    // tells the user and raises EOperationStepFailed.
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    TLayerOperationType getOperationType() const { return FOperationType; }
    const std::vector<std::string>& getLayerIds() const { return FLayerIds; }
    int32_t getFrameIndex() const { return FFrameIndex; }
    const std::vector<std::unique_ptr<TLayerData>>* getUndoLayerData() const {
        return FUndoLayerData ? &*FUndoLayerData : nullptr;
    }
    const std::vector<std::unique_ptr<TLayerData>>* getRedoLayerData() const {
        return FRedoLayerData ? &*FRedoLayerData : nullptr;
    }
    // The latest undo or redo could not restore what it should and changed nothing.
    bool hasLastStepFailed() const { return FLastStepFailed; }
    // The text of the latest failure; empty when there was none.
    const std::string& getLatestError() const { return FLatestError; }

    // The file name part that tells a layer's files apart: a well-formed
    // identifier as it is, any other text (ids read from files may hold
    // anything) as a short encoding that is safe in a file name.
    static std::string fileSeparationIdFor(const std::string& layerId, size_t entryIndex);

private:
    void undoStep();
    void redoStep();
    // Raises EOperationStepFailed with the error the user has been shown.
    [[noreturn]] void raiseStepFailed();
    using TLayerDataList = std::vector<std::unique_ptr<TLayerData>>;

    // Fills the list for every id; false, with the list emptied and its
    // files deleted, when pixels could not be written.
    bool capture(TLayerDataList& list, bool withSettings, bool withContents, bool forRedo);
    // Reads the pixels of every entry that has them into new planes, before
    // the stack changes; false on the first error.
    bool loadContents(const TLayerDataList& list, std::vector<std::unique_ptr<TFramePlanes>>& loaded);
    // Reads the entries back, from the last to the first; with contents the
    // planes come from loadContents and missing layers are made again.
    void restore(const TLayerDataList& list, bool withContents,
                 std::vector<std::unique_ptr<TFramePlanes>>* loaded);
    // Loads, then restores; false, with nothing changed, when loading failed.
    bool restoreWithContents(const TLayerDataList& list);
    void turnToImageLayers(int32_t frameIndex);
    bool turnToAnimationLayers();
    void reportError(const std::string& text);

    TProject* FProject;
    TLayerOperationType FOperationType;
    std::vector<std::string> FLayerIds;
    int32_t FFrameIndex = 0;
    std::optional<TLayerDataList> FUndoLayerData;
    std::optional<TLayerDataList> FRedoLayerData;
    std::unique_ptr<TLayerStructureChangeOperation> FLayerStructureChangeOperation;
    bool FLastStepFailed = false;
    std::string FLatestError;
};

} // namespace qv

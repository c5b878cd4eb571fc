#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "document/hiOperationHistory.h"

namespace qv {

class TBooleanMap;
class TFramePlanes;

enum class TMultiLayerOperationType { mlotDeleteFrame, mlotInsertFrame, mlotResize };

// A change that hits every layer of the project at once.
//
// Seam: the full operation (frames of every layer in temporary animation
// files with delays, timeline, tile maps and playback range) comes with the
// project-wide operations. Until then this keeps a complete in-memory copy
// of the whole project's layers (first frame and frame count -1), size,
// palette flags, pixel selection and zoom centre, which is what a resize
// needs to be undone.
class TMultiLayerOperation : public TProcessedOperation {
public:
    TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption, int32_t firstFrame,
                         int32_t frameCount, TMultiLayerOperationType operationType);
    // A whole-project resize record, the kind the undo connector tells apart
    // from other operations.
    TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption)
        : TMultiLayerOperation(operationHistory, std::move(caption), -1, -1,
                               TMultiLayerOperationType::mlotResize) {}
    ~TMultiLayerOperation() override;

    // Records the project as it is now. False, nothing kept, when the copy
    // cannot be made.
    bool store();
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    TMultiLayerOperationType getOperationType() const { return FOperationType; }
    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getFrameCount() const { return FFrameCount; }

    TProject* FProject;

    struct TLayerState {
        std::string id;
        std::unique_ptr<TFramePlanes> planes;
        int32_t transparentColor = -1;
        bool tablesEqual = true;
    };
    struct TProjectState {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<TLayerState> layers;
        bool layerPalettesEqual = true;
        bool selectionActive = false;
        std::unique_ptr<TBooleanMap> selection;
        TFloatPoint zoomCenter;
        int32_t activeFrame = 1;
    };

private:
    bool capture(TProjectState& state) const;
    void apply(TProjectState& state);

    int32_t FFirstFrame;
    int32_t FFrameCount;
    TMultiLayerOperationType FOperationType;
    std::unique_ptr<TProjectState> FUndoState;
    std::unique_ptr<TProjectState> FRedoState;
};

} // namespace qv

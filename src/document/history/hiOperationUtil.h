#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TProject;

// How commands record the common undoable operations and run the user's
// undo and redo. Stateless.
class TOperationUtil {
public:
    TOperationUtil() = delete;

    // The area (clipped to the project) of the active layer's frame. Only an
    // operation that found a change, and could write it, is appended.
    static void saveBitmapData(TProject* project, int32_t FrameNumber, const TRectangle& area,
                               TPlaneTypeSet planesToStore, bool useBackupData);

    // The colour tables of the layer's frame. Appended when they changed.
    static void savePaletteOperation(TProject* project, const std::string& layerId, int32_t FrameNumber,
                                     bool useBackupData);
    // A whole frame, pixels and colour tables; an empty layer id means the
    // active layer. Not appended when its pixels could not be written.
    static void saveFrameData(TProject* project, const std::string& layerId, int32_t FrameNumber,
                              bool useBackupData);
    // The selection over the whole picture, or over the area, as one undo
    // step; unless keepFloating an active floating selection is dropped
    // first (kept as the selection), inside the same step. False when the
    // record could not be written (nothing was appended for it).
    static bool savePixelSelectionData(TProject* project, bool useBackupData, bool keepFloating);
    static bool savePixelSelectionData(TProject* project, const TRectangle& area, bool useBackupData,
                                       bool keepFloating);

    // One simple operation for the active layer.
    static void saveSimpleOperation(TProject* project, TSimpleOperationType operation, int32_t firstFrame,
                                    int32_t lastFrame);
    // One per layer id in list order, as one undo step.
    static void saveSimpleOperation(TProject* project, TSimpleOperationType operation, int32_t firstFrame,
                                    int32_t lastFrame, const std::vector<std::string>& layerIds);
    // The frame indexes grouped into runs of consecutive indexes (in the
    // order given); one operation per run and layer id, as one undo step.
    static void saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                    const std::vector<int32_t>& frameIndexes,
                                    const std::vector<std::string>& layerIds);

    // The user's undo and redo of one step, with the windows refreshed from
    // what was undone or redone. Nothing without a project.
    static void executeStandardUndo(TProject* project);
    static void executeStandardRedo(TProject* project);
};

} // namespace qv

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TTimeLine;

// Deletes frames from every layer. The pixels of the deleted frames go to the
// operation's data file and, in a tile-map project, their tile maps to a
// second file (the data file name with "_map" appended); undo puts empty
// frames back and fills them from those files.
class TFrameDeleteOperation : public TProcessedOperation {
public:
    explicit TFrameDeleteOperation(TOperationHistory* operationHistory, std::string caption = "");
    ~TFrameDeleteOperation() override;

    // Deletes the frames (ascending numbers; repeats are taken once). Empty
    // on success; otherwise the error text, and nothing was deleted: a list
    // with a frame outside the project or one that names every frame, or
    // undo data that could not be written.
    std::string execute(const std::vector<int32_t>& framesToDelete);
    // A step that cannot be done tells the user, leaves the project as it was
    // and raises EOperationStepFailed.
    void undo() override;
    void redo() override;

    std::filesystem::path getMapFileName() const;
    const std::vector<int32_t>& getFramesToInsert() const { return FFramesToInsert; }

private:
    TProject* FProject;
    // The frames to delete, ascending.
    std::vector<int32_t> FFramesToDelete;
    // For each deleted frame the number it had when it was removed.
    std::vector<int32_t> FFramesToInsert;
    int32_t FInitialActiveFrame = 1;
    std::unique_ptr<TTimeLine> FInitialTimeLine;
    int32_t FInitialPlaybackStart = 1;
    int32_t FInitialPlaybackEnd = 1;
    TDelays FInitialDelays{};
    // The project's export range, which the removal moves too.
    int32_t FInitialExportFirstFrame = -1;
    int32_t FInitialExportLastFrame = -1;
    // The layer-data records written to the data file.
    int64_t FRecordCount = 0;

    std::string performDeletion();
    std::string writeUndoData();
    // Removes the frames at FFramesToInsert, in order: the deletion itself.
    void removeListedFrames(size_t firstEntry);
};

} // namespace qv

/*
 * Deletes a set of frames from the project as an undoable step, saving the pixels of those frames
 * to a file before anything is removed, and in a tile-map project their tile maps to a second
 * file. execute sorts and checks the list. performDeletion then records the timeline, active
 * frame, playback range, export range and delays, writes the undo files, and removes the frames
 * one by one, storing in FFramesToInsert each frame's number at the moment of its removal. undo
 * opens the files, inserts empty frames at those numbers in reverse order, fills them from the
 * files and restores the recorded structure; on any failure it removes the inserted frames again
 * and returns to the state the deletion left. redo repeats performDeletion, which captures the
 * state and rewrites the files anew.
 */
#include "document/history/frames/hiFrameDeleteOperation.h"

#include <algorithm>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apLayerDataSerializer.h"
#include "core/apTileMapDataSerializer.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

// The same block size is given to every compressed writer and reader of the undo files here.
constexpr int32_t kBlockSize = 2000000;

// Checked both when the map file is written and when undo decides whether to open it.
bool hasTileMaps(const TProject& project) {
    return project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr;
}

// Empty text means success to every caller here, so a failure whose component left no message gets
// the localized text for key instead.
std::string orDefault(const std::string& text, const char* key) {
    return text.empty() ? getText(key) : text;
}

// What the deletion changes besides the pixels, so that a failed undo can
// put the project back as it was.
struct TFrameStructureState {
    // Undo builds one before it reinserts any frame, so a failed undo can return to the state the
    // deletion left.
    explicit TFrameStructureState(TProject& project)
        : timeLine(&project), activeFrame(project.getActiveFrameIndex()),
          playbackStart(project.getTimeLine().getPlaybackStartFrame()),
          playbackEnd(project.getTimeLine().getPlaybackEndFrame()), delays(project.delays),
          exportFirst(project.frameExportSettings.firstFrame),
          exportLast(project.frameExportSettings.lastFrame) {
        timeLine.assign(project.getTimeLine());
    }
    TTimeLine timeLine;
    int32_t activeFrame;
    int32_t playbackStart;
    int32_t playbackEnd;
    TDelays delays;
    int32_t exportFirst;
    int32_t exportLast;
};

// The active frame is set only after the timeline and delays are back, and the focus follows the
// index the project reports afterwards, not the requested one.
void restoreStructure(TProject& project, const TTimeLine& timeLine, int32_t activeFrame,
                      int32_t playbackStart, int32_t playbackEnd, const TDelays& delays, int32_t exportFirst,
                      int32_t exportLast) {
    TTimeLine& target = project.getTimeLine();
    target.assign(timeLine);
    target.setPlaybackStartFrame(playbackStart);
    target.setPlaybackEndFrame(playbackEnd);
    project.delays = delays;
    project.frameExportSettings.firstFrame = exportFirst;
    project.frameExportSettings.lastFrame = exportLast;
    project.setActiveFrameIndex(activeFrame);
    target.getSelection().setFocused(project.getActiveFrameIndex());
}

void restoreStructure(TProject& project, const TFrameStructureState& state) {
    restoreStructure(project, state.timeLine, state.activeFrame, state.playbackStart, state.playbackEnd,
                     state.delays, state.exportFirst, state.exportLast);
}

} // namespace

// FInitialTimeLine exists from the start so that performDeletion can assign into it.
TFrameDeleteOperation::TFrameDeleteOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FInitialTimeLine(std::make_unique<TTimeLine>(FProject)) {}

// Only the map file is removed here; the error_code overload keeps a missing file or a failed
// removal from throwing out of the destructor.
TFrameDeleteOperation::~TFrameDeleteOperation() {
    std::error_code ignored;
    std::filesystem::remove(getMapFileName(), ignored);
}

std::filesystem::path TFrameDeleteOperation::getMapFileName() const {
    // For a data file named undo.bin the map file is undo.bin_map.
    std::filesystem::path name = getDataFileName();
    name += "_map";
    return name;
}

std::string TFrameDeleteOperation::execute(const std::vector<int32_t>& framesToDelete) {
    if (!FProject) return getText("STRING_CONST.028D");
    // Works on a sorted copy without repeats, so {5, 2, 2} becomes {2, 5}; performDeletion relies
    // on this ascending order to renumber the later entries.
    std::vector<int32_t> frames = framesToDelete;
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    // With 5 frames, {2, 5} passes, while {1, 2, 3, 4, 5} or any list holding 0 or 6 is refused
    // before anything changes.
    const int32_t frameCount = FProject->getFrameCount();
    // A project keeps at least one frame.
    if (frames.empty() || frames.front() < 1 || frames.back() > frameCount ||
        int64_t(frames.size()) >= int64_t(frameCount))
        return getText("STRING_CONST.0013");
    FFramesToDelete = frames;
    // performDeletion overwrites this with the number each frame has when it is removed.
    FFramesToInsert = frames;
    const std::string error = performDeletion();
    // A failed deletion changed nothing, so it is not recorded as a step.
    setContainsChanges(error.empty());
    return error;
}

std::string TFrameDeleteOperation::performDeletion() {
    TProject& project = *FProject;
    TTimeLine& timeLine = project.getTimeLine();
    // The state is taken before the undo data is written, and taken again on each redo, so a
    // successful undo returns to the structure just before the latest deletion.
    FInitialActiveFrame = project.getActiveFrameIndex();
    FInitialTimeLine->assign(timeLine);
    FInitialPlaybackStart = timeLine.getPlaybackStartFrame();
    FInitialPlaybackEnd = timeLine.getPlaybackEndFrame();
    FInitialDelays = project.delays;
    FInitialExportFirstFrame = project.frameExportSettings.firstFrame;
    FInitialExportLastFrame = project.frameExportSettings.lastFrame;

    // If writing fails, no frame has been removed yet and the project stays as it was.
    const std::string error = writeUndoData();
    if (!error.empty()) return error;

    timeLine.getSelection().clear();
    // Frames are removed one at a time in ascending order, and each removal shifts the later
    // entries down by one: {2, 5} removes frame 2, then the old frame 5 as frame 4, leaving
    // FFramesToInsert as {2, 4}.
    std::vector<int32_t> remaining = FFramesToDelete;
    FFramesToInsert.assign(remaining.size(), 0);
    for (size_t k = 0; k < remaining.size(); ++k) {
        const int32_t entry = remaining[k];
        // The check uses the numbering before this removal; deleting the start frame itself leaves
        // the number unchanged, so the sound then starts on the following frame.
        TAudioSettings& audio = timeLine.getAudio();
        // The sound stays with the picture frame it started on.
        if (audio.hasAudioFile() && entry < audio.startFrame) --audio.startFrame;
        project.removeFrames(entry, 1);
        FFramesToInsert[k] = entry;
        for (size_t m = k + 1; m < remaining.size(); ++m)
            if (remaining[m] > entry) --remaining[m];
    }
    return {};
}

std::string TFrameDeleteOperation::writeUndoData() {
    TProject& project = *FProject;
    TProjectLayerStack& stack = project.getLayerStack();
    const TRectangle area = project.getSizeAsRectangle();
    FRecordCount = 0;
    {
        TCompressedFileWriter writer(kBlockSize);
        if (!writer.openFile(getDataFileName(), true))
            return orDefault(writer.getLatestErrorMessage(), "STRING_CONST.0218");
        TLayerDataSerializer serializer(writer);
        for (const auto& layer : stack.getLayers()) {
            // Layers without frames are skipped here, and undo gives their records no planes to
            // fill.
            if (!layer->hasFrames()) continue;
            // Frames are written under their numbers from before any removal.
            for (int32_t frame : FFramesToDelete) {
                const std::string error = serializer.write(layer->getId(), *layer->getFramePlanes(),
                                                           stack.getEnabledPlanes(), area, frame);
                if (!error.empty()) return orDefault(error, "STRING_CONST.0218");
                // Counted once for each plane that is both enabled in the stack and held by the
                // layer; undo compares this with the number of records it reads back.
                for (TFrameContainerType plane : kAllPlaneTypes)
                    if (stack.getEnabledPlanes().contains(plane) && layer->getFramePlanes()->contains(plane))
                        ++FRecordCount;
            }
        }
        // A failed final flush counts as a failed write, so no frame is removed.
        if (!writer.flush()) return orDefault(writer.getLatestErrorMessage(), "STRING_CONST.0218");
    }
    if (!hasTileMaps(project)) return {};
    TTileMapEngine& engine = *project.getTileMapEngine();
    TCompressedFileWriter writer(kBlockSize);
    if (!writer.openFile(getMapFileName(), true))
        return orDefault(writer.getLatestErrorMessage(), "STRING_CONST.0218");
    TTileMapDataSerializer serializer(writer);
    // The tile area is derived once from the engine and the project size and used for every map
    // record.
    const TRectangle tileArea = getTileArea(engine, area);
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t frame : FFramesToDelete) {
            const std::string error =
                serializer.write(layer->getId(), getTileMap(engine, layer->getId(), frame), tileArea, frame);
            if (!error.empty()) return orDefault(error, "STRING_CONST.0218");
        }
    }
    if (!writer.flush()) return orDefault(writer.getLatestErrorMessage(), "STRING_CONST.0218");
    return {};
}

void TFrameDeleteOperation::removeListedFrames(size_t firstEntry) {
    // Replaying the entries in order repeats the deletion exactly, because each one is the frame's
    // number at its own removal; starting at firstEntry skips entries whose frames were not
    // reinserted.
    for (size_t k = firstEntry; k < FFramesToInsert.size(); ++k)
        FProject->removeFrames(FFramesToInsert[k], 1);
}

void TFrameDeleteOperation::undo() {
    if (!FProject || FFramesToInsert.empty()) return;
    TProject& project = *FProject;
    // Without its data the step is not taken: blank frames in place of the
    // user's would be counted as restored.
    TCompressedFileReader reader(kBlockSize);
    // Both files are opened before the project is touched, so a missing file leaves the project
    // unchanged.
    if (!reader.openFile(getDataFileName()))
        raiseOperationStepFailure(orDefault(reader.getLatestErrorMessage(), "STRING_CONST.0219"));
    std::unique_ptr<TCompressedFileReader> mapReader;
    if (hasTileMaps(project)) {
        mapReader = std::make_unique<TCompressedFileReader>(kBlockSize);
        if (!mapReader->openFile(getMapFileName()))
            raiseOperationStepFailure(orDefault(mapReader->getLatestErrorMessage(), "STRING_CONST.0219"));
    }

    // Taken after the deletion, this is the state a failed undo returns to.
    const TFrameStructureState before(project);
    // From the last entry to the first; each insertion undoes one removal.
    size_t inserted = FFramesToInsert.size();
    // For {2, 4}, an empty frame goes back before 4 first, then before 2, restoring the places of
    // the old frames 5 and 2; inserted ends as the number of entries not yet reinserted.
    while (inserted > 0 && project.insertFrame(FFramesToInsert[inserted - 1], false))
        --inserted;
    std::string error;
    if (inserted > 0) {
        // No pixels are read when any insertion was refused.
        error = getText("STRING_CONST.028D");
    } else {
        TProjectLayerStack& stack = project.getLayerStack();
        TLayerDataDeserializer deserializer(reader);
        int64_t records = 0;
        // Called once per record, also for a layer that no longer exists or has no frames; such a
        // record gets no planes but is still counted.
        error = deserializer.read([&stack, &records](const std::string& layerId) -> TFramePlanes* {
            ++records;
            TProjectLayer* layer = stack.getLayerById(layerId);
            return layer && layer->hasFrames() ? layer->getFramePlanes() : nullptr;
        });
        // A file cut after a whole record reads cleanly: the count tells.
        if (error.empty() && records != FRecordCount) error = getText("STRING_CONST.0219");
        // Tile maps are read only after the pixel data came back complete.
        if (error.empty() && mapReader) {
            TTileMapDataDeserializer mapDeserializer(*mapReader);
            error = mapDeserializer.read(*project.getTileMapEngine());
        }
        if (!error.empty()) error = orDefault(error, "STRING_CONST.0219");
    }
    if (!error.empty()) {
        // The frames go again, and the data stays in the file for a later try.
        removeListedFrames(inserted);
        // Then the timeline, delays, ranges and active frame return to what the deletion left.
        restoreStructure(project, before);
        raiseOperationStepFailure(error);
    }
    // On success the timeline, delays, playback and export range and active frame are set to what
    // performDeletion recorded before removing the frames.
    restoreStructure(project, *FInitialTimeLine, FInitialActiveFrame, FInitialPlaybackStart,
                     FInitialPlaybackEnd, FInitialDelays, FInitialExportFirstFrame, FInitialExportLastFrame);
}

void TFrameDeleteOperation::redo() {
    if (!FProject || FFramesToDelete.empty()) return;
    // Deletes the same original numbers again, rewriting the undo files and recapturing the state
    // before removal.
    const std::string error = performDeletion();
    if (!error.empty()) raiseOperationStepFailure(error);
}

} // namespace qv

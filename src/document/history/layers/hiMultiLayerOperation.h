#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFramePlanes;
class TPixelSelectionOperation;
class TTileMap;
class TTimeLine;

enum class TMultiLayerOperationType { mlotCompleteBackup, mlotDeleteFrame, mlotInsertFrame, mlotResize };

// A change that hits every layer of the project at once: deleting or
// inserting frames, resizing the picture, or a complete backup of a frame
// range. The frames of every layer go into temporary FLC files (one set for
// undo, one for redo) named after the operation's data file and the layer;
// delays, timeline, tile maps, picture size, active frame, playback range
// and the palette-sharing flags are kept beside them. The delays stay out of
// the files: reading a layer back never changes them.
//
//   kind             size  layer files  tile maps  delays     timeline  selection
//   complete backup  both  both         both       -          both      -
//   delete frames    -     undo         undo       for undo   both      -
//   insert frames    -     -            -          for redo   both      -
//   resize           both  both         both       -          -         when on
//
// A resize also keeps the spare frame. Every file is checked when it is read
// back (size and CRC-32 of what was written, then the FLC reader, which takes
// it as hostile input), and every layer is read before the project changes:
// an undo or redo that cannot read its data tells the user, raises
// EOperationStepFailed and leaves the project as it was, so the history
// stays on the step.
class TMultiLayerOperation : public TProcessedOperation {
public:
    // For a resize the range is ignored: every frame (and the spare frame).
    TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption, int32_t firstFrame,
                         int32_t frameCount, TMultiLayerOperationType operationType);
    // A resize record.
    TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption)
        : TMultiLayerOperation(operationHistory, std::move(caption), 1, 0,
                               TMultiLayerOperationType::mlotResize) {}
    // Deletes every file written for undo and redo.
    ~TMultiLayerOperation() override;

    // Captures the undo data; a second call does nothing. False when a file
    // cannot be written or the range lies outside the project: the error is
    // shown, the files written so far are gone, and the caller must not
    // carry out the change (the operation holds nothing to undo).
    [[nodiscard]] bool store();
    void undo() override;
    void redo() override;

    TMultiLayerOperationType getOperationType() const { return FOperationType; }
    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getFrameCount() const { return FFrameCount; }
    bool isUndoDataStored() const { return FUndoDataStored; }
    bool isRedoDataStored() const { return FRedoDataStored; }
    const std::vector<std::string>& getUndoFileNames() const { return FUndoFileNames; }
    const std::vector<std::string>& getRedoFileNames() const { return FRedoFileNames; }
    // The text of the latest failure; empty when the latest step went well.
    const std::string& getLatestError() const { return FLatestError; }
    void setProject(TProject* value) { FProject = value; }

private:
    // One plane file as written: its name, size and CRC-32.
    struct TPlaneFile {
        TFrameContainerType planeType = TFrameContainerType::fctIndexedColor;
        std::string fileName;
        int64_t size = 0;
        uint32_t crc = 0;
    };
    // The files of one layer (or of the spare frame) on one side.
    struct TLayerRecord {
        std::string layerId;
        bool spareFrame = false;
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        std::vector<TPlaneFile> planes;
        // What the FLC files do not carry of a frame's tables: the fourth
        // byte of each entry (255 when absent) and a backup table that
        // differs from the current one. Only frames that need it have one.
        struct TTableExtra {
            // plane slot * frame count + frame - 1
            int32_t key = 0;
            // Empty: all 255; one value: all alike; else one per entry.
            std::vector<uint8_t> padders;
            bool hasBackup = false;
            TRGBTable8 backup{};
        };
        std::vector<TTableExtra> tableExtras;
    };
    // What one side keeps of the project's palette flags.
    struct TPaletteFlags {
        bool layerPalettesEqual = true;
        std::vector<std::pair<std::string, bool>> layerTablesEqual;
    };
    struct TLoadedLayer {
        const TLayerRecord* record = nullptr;
        std::unique_ptr<TFramePlanes> planes;
    };

    bool writesLayers(bool undoSide) const;
    bool keepsTimeLine() const;
    bool isResizeOrBackup() const;
    // Writes every layer with frames (and, for a resize, the spare frame) of
    // one side; false with FLatestError set, the side's files removed.
    bool writeLayers(bool undoSide);
    bool writeRecord(TFramePlanes& planes, int32_t firstFrame, int32_t count, const std::string& token,
                     bool undoSide, TLayerRecord& record);
    void captureTileMaps(std::vector<std::unique_ptr<TTileMap>>& maps);
    void restoreTileMaps(const std::vector<std::unique_ptr<TTileMap>>& maps);
    TPaletteFlags capturePaletteFlags() const;
    void restorePaletteFlags(const TPaletteFlags& flags);
    // Reads every record of one side into planes of their own; throws when
    // one is missing, damaged or does not fit the layer stack.
    std::vector<TLoadedLayer> loadLayers(bool undoSide);
    void loadRecord(const TLayerRecord& record, TLoadedLayer& loaded);
    // Puts what was read into the layers and the spare frame.
    void applyLayers(std::vector<TLoadedLayer>& loaded);
    void captureRedoData();
    void restoreSizedState(bool undoSide, std::vector<TLoadedLayer>& loaded);
    void restoreFramePosition(bool undoSide);
    void removeFiles(std::vector<std::string>& names);
    void reportError(const std::string& text);
    // Ends a failed undo or redo: tells the user (unless the part that failed
    // has told them already) and raises EOperationStepFailed, so that the
    // history stops on the step before.
    [[noreturn]] void fail(const std::string& text, bool userTold = false);

    TProject* FProject;
    // A redone insertion copies the previous frame into the new ones.
    bool FCopyPreviousFrameOnRedoInsert = false;
    std::vector<std::string> FUndoFileNames;
    std::vector<std::string> FRedoFileNames;
    std::vector<TLayerRecord> FUndoLayers;
    std::vector<TLayerRecord> FRedoLayers;
    TPoint FUndoProjectSize{0, 0};
    TPoint FRedoProjectSize{0, 0};
    bool FRedoDataStored = false;
    bool FUndoDataStored = false;
    int32_t FFirstFrame;
    int32_t FFrameCount;
    std::vector<uint16_t> FUndoDelays;
    TMultiLayerOperationType FOperationType;
    int32_t FUndoActiveFrame = 1;
    int32_t FRedoActiveFrame = 1;
    int32_t FUndoStartFrame = 1;
    int32_t FRedoStartFrame = 1;
    int32_t FUndoEndFrame = 1;
    int32_t FRedoEndFrame = 1;
    std::unique_ptr<TTimeLine> FUndoTimeLine;
    std::unique_ptr<TTimeLine> FRedoTimeLine;
    std::vector<std::unique_ptr<TTileMap>> FUndoTileMaps;
    std::vector<std::unique_ptr<TTileMap>> FRedoTileMaps;
    TPaletteFlags FUndoPaletteFlags;
    TPaletteFlags FRedoPaletteFlags;
    std::unique_ptr<TPixelSelectionOperation> FPixelSelectionOperation;
    std::string FLatestError;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>

#include "core/apRectangle.h"
#include "platform/apShiftState.h"

namespace qv {

class TBooleanMap;
class TCombinedOperation;
class TDrawingFramework;
class TFloatingPixelDefinition;
class TFloatingSelectionCreateOperation;
class TFrame;
class TProject;

// What the floating selection needs beyond its model and its undoable
// operations: writing its pixels into the layers, cutting its area out of
// them, mirroring its mask into the pixel selection, and the entry points
// of commands, tools and keys that act on it. Everything that changes
// pixels returns the combined operation recording the change.
class TFloatingSelectionUtils {
public:
    TFloatingSelectionUtils() = delete;

    // Writes the floating pixels into their layers; modifiedArea grows by
    // the area changed. Null when the floating selection is inactive, all
    // its layers are locked, its area lies wholly outside the project, or
    // the work buffers cannot be had, and when the placement could not be
    // recorded: then nothing is placed, the record has told the user and
    // recordFailed (when given) is set.
    static std::unique_ptr<TCombinedOperation> placeToCanvas(TProject& project, TRectangle& modifiedArea,
                                                             bool* recordFailed = nullptr);
    // Removes the definition's area from the layers it came from; layers
    // without a transparent colour take alternativeFillColor. Null when the
    // definition is inactive, and when the cut could not be recorded: then
    // nothing is cut and the record has told the user.
    static std::unique_ptr<TCombinedOperation> cutOff(TProject& project,
                                                      TFloatingPixelDefinition& floatingPixelDefinition,
                                                      uint8_t alternativeFillColor);
    // The pixel selection becomes the floating mask at the floating offset.
    static void applySelectionToProject(TProject& project, bool overrideBackup);

    // Writes the floating pixels into their layers and drops the floating
    // selection, undoably; with keepAsSelection its mask stays as the pixel
    // selection. With startCombinedOperation the combined operation opened
    // for it stays open for the caller's own operation.
    static void fixate(TProject& project, bool startCombinedOperation, bool keepAsSelection);
    // Drops the floating selection undoably.
    static void remove(TProject& project, bool keepAsSelection);
    // A floating selection from the pixel selection, not yet in the history;
    // null when nothing was lifted.
    static std::unique_ptr<TFloatingSelectionCreateOperation> createFromSelection(TProject& project, bool cut,
                                                                                  bool activateOverlay);
    // Takes back everything since the floating selection was made and
    // forgets it: nothing of it can be redone.
    static void abort(TProject& project);
    // The keys acting on an active floating selection (cancel, remove,
    // finish, moves); true when the key was handled. The drawing framework
    // may be null (then no view is queued for repainting).
    static bool processKeyToggle(TProject* project, TDrawingFramework* drawingFramework, uint16_t key,
                                 TShiftState extraKeys, bool down);
    // Moves the floating selection by (dx, dy) as one undo step, snapped
    // to the tile grid in tile-placing projects.
    static void moveBy(TProject& project, TDrawingFramework* drawingFramework, int32_t dx, int32_t dy);
};

// Small helpers of the pixel selection.
class TPixelSelectionUtil {
public:
    TPixelSelectionUtil() = delete;

    // Resets, enables and backs up the project's pixel selection; with
    // fillIfEmpty an empty mask becomes full.
    static void ensurePixelSelection(TProject& project, bool fillIfEmpty);
    // Every mask bit of the frame's rows := the pixel equals colorIndex.
    static void applyPixelsToSelection(const TFrame& frame, int32_t colorIndex, TBooleanMap& mask);
    // Clears the selected pixels (or everything without a selection) of the
    // selected unlocked layers over the selected frames. Null, with nothing
    // cleared, when the change could not be recorded (the record has told
    // the user).
    static std::unique_ptr<TCombinedOperation> cutSelection(TProject& project,
                                                            TRectangle& overallAffectedArea);
};

} // namespace qv

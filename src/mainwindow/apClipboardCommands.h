#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apRectangle.h"

namespace qv {

class TBitmapBrush;
class TFrameClipboard;
class TProject;

// What the Edit menu's clipboard commands do, without a window: copy, cut
// and paste of pixels, the brush through the clipboard, and which entries
// the menu enables when it opens. Each command reports whether it changed
// anything; refusals tell the user why.
class TClipboardCommands {
public:
    TClipboardCommands() = delete;

    // A running pixel transformation takes the copy itself; otherwise the
    // selected pixels (or the floating selection) are copied.
    static bool copy(TProject& project, TFrameClipboard& clipboard, bool merge);
    // As copy, after the guards of every change; with every selected layer
    // locked the user is told and nothing is copied or cut.
    static bool cut(TProject& project, TFrameClipboard& clipboard, bool merge);
    // Puts the clipboard down as a floating selection (or as new layers),
    // centred on the visible area when it has no place of its own, as one
    // undo step after the tooling in progress is finished.
    static bool paste(TProject& project, TFrameClipboard& clipboard, const TRectangle& visibleProjectArea,
                      bool toNewLayers);
    // Every frame of the brush.
    static bool copyBrush(TBitmapBrush& brush, TFrameClipboard& clipboard);
    // The brush becomes the clipboard's content: a picture of another program
    // into its first frame, or the internal data's frames (several layers
    // flattened). A brush without a transparent colour from the clipboard
    // takes an unused palette entry. False, the brush as it was, when there is
    // nothing to paste or the brush cannot take the size.
    static bool pasteToBrush(TFrameClipboard& clipboard, TBitmapBrush& brush);
    // Whether the brush's colours (red, green and blue of all 256 entries)
    // differ from those of the project's active layer.
    static bool brushColorsDiffer(const TBitmapBrush& brush, const TProject& project);
    // The current brush from the clipboard, with the hint about importing
    // its colours when they differ from the project's.
    static bool getBrushFromClipboard(TFrameClipboard& clipboard, TBitmapBrush& brush,
                                      const TProject* project);

    // The running canvas transformation copies (or cuts) its result; false
    // when no pixel transformation tool is working on the canvas.
    static bool copyCanvasTransformationToolDataToClipboard(TFrameClipboard& clipboard, bool merge);
    static bool cutCanvasTransformationToolDataToClipboard(TFrameClipboard& clipboard, bool merge);

    // The entries the Edit menu enables when it opens.
    struct TEditMenuState {
        bool paste = false;
        bool pasteToNewLayers = false;
        bool getBrushFromClipboard = false;
        bool emptyClipboard = false;
        bool undo = false;
        bool redo = false;
    };
    static TEditMenuState getEditMenuState(const TProject& project, TFrameClipboard& clipboard);
};

// Whole brushes kept apart from the clipboard's pixels (the brush container
// copies and pastes them).
class TBrushStore {
public:
    TBrushStore();
    ~TBrushStore();
    TBrushStore(const TBrushStore&) = delete;
    TBrushStore& operator=(const TBrushStore&) = delete;

    // Replaces the store with copies; false when a copy cannot be made (the
    // copies made so far stay).
    bool storeBrushes(const std::vector<const TBitmapBrush*>& brushes);
    const std::vector<std::unique_ptr<TBitmapBrush>>& getStoredBrushes() const { return FBrushes; }
    bool hasBrushes() const { return !FBrushes.empty(); }
    void clearBrushes() { FBrushes.clear(); }

private:
    std::vector<std::unique_ptr<TBitmapBrush>> FBrushes;
};

} // namespace qv

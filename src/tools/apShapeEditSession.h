#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/apHandleEditSteps.h"

namespace qv {

class TAppEvent;
class TBoundingRectangleDefinition;
class TCanvasTool;
class TOperationHistory;
class TProject;

// The geometry and the extended edit mode that the outline and the filled
// shape tools share. While a shape is dragged its size, centre and turn come
// from the bounding rectangle; after the release, in the extended mode,
// four-point handles resize the shape orthogonally and turn it around its
// centre, each handle drag being one undo step. The history position at the
// start of the extended mode is kept (-1 for none), so that undo stops there
// and the handle steps can be taken out of the history when the shape ends.
class TShapeEditSession {
public:
    enum class TModificationMode : uint8_t { mmInitialAreaSelection, mmExtended };

    TShapeEditSession();
    ~TShapeEditSession();
    TShapeEditSession(const TShapeEditSession&) = delete;
    TShapeEditSession& operator=(const TShapeEditSession&) = delete;

    TFourPointTransformationHandler& handler() { return *FHandler; }
    const TFourPointTransformationHandler& handler() const { return *FHandler; }
    TModificationMode getMode() const { return FMode; }
    bool isExtended() const { return FMode == TModificationMode::mmExtended; }
    int32_t getUndoHistoryBookmark() const { return FBookmark.getPosition(); }

    int32_t getShapeWidth(const TBoundingRectangleDefinition& definition) const;
    int32_t getShapeHeight(const TBoundingRectangleDefinition& definition) const;
    TFloatPoint getShapeCenter(const TBoundingRectangleDefinition& definition) const;
    // Moved 1 to the right when it meets the centre.
    TFloatPoint getShapeRotationTarget(const TBoundingRectangleDefinition& definition) const;
    float getShapeAngle(const TBoundingRectangleDefinition& definition) const;

    // Shows the handles around the rectangle; false (nothing changed) when
    // the project has no canvas element stack.
    bool enter(TProject& project, const TRectangle& rectangle);
    // Handles down; the handle steps after the bookmark leave the history.
    void leave(TProject* project);
    // An undo would step back past the start of the extended mode.
    bool refusesUndo(const TOperationHistory& history) const;
    // The hint of the extended mode: the handler's, or how to finish.
    std::string getHint() const;

    // What a shape tool does with its preview while the extended mode
    // answers the program's events.
    struct TPreviewHooks {
        std::function<void()> revertAll;      // take the whole preview out of the frame
        std::function<void()> revertModified; // take out the modified area only
        std::function<void()> redraw;         // draw the preview again
        std::function<void()> processPendingViewUpdates;
    };
    // The events both tool families answer the same way in the extended mode:
    // an undo past the start refused; the preview taken out before an undo or
    // redo (the history copies the frame after the step) and drawn again on
    // the cursor refresh that follows (redrawPending carries that between the
    // two); a handle change made separately; a change of the active frame or
    // layer; a paint-mode setting about to change. True when the event was
    // one of these and is done with.
    bool processExtendedModeEvent(TAppEvent& event, bool& redrawPending, const TPreviewHooks& hooks);

private:
    std::unique_ptr<TFourPointTransformationHandler> FHandler;
    TModificationMode FMode = TModificationMode::mmInitialAreaSelection;
    THandleStepBookmark FBookmark;
};

} // namespace qv

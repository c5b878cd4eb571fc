#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/apAbstractPixelTransformationTool.h"
#include "tools/apFourPointTransformationHandler.h"

namespace qv {

// The interactive part of the four-point transformation tools: a handler whose
// handles edit the transformation, a brush source that follows the cursor
// until a click places it, a live preview refreshed on every change, one undo
// step per finished handle drag, stamps (Alt: the active frame, Ctrl: every
// frame) and, on finish, the transformed brush or the transformed pixels
// placed into the layers as one undo step together with the cut.
//
// Flow: prepare -> [tmPlace: cursor moves, click] -> tmTransform: handler
// changes -> refreshPreview; finished drags -> history steps -> finish
// (apply, return to the previous tool) or stop (roll back).
class TAbstractFourPointPixelTransformationTool : public TAbstractPixelTransformationTool {
public:
    TAbstractFourPointPixelTransformationTool(TDrawingFramework* drawingFramework,
                                              TFourPointTransformationHandler::TMode mode);
    ~TAbstractFourPointPixelTransformationTool() override;

    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorEnter(const TFloatPoint& projectPos) override;
    void cursorLeave() override;
    void postProcessAndStoreChanges() override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    void removeAndStop() override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;

    std::shared_ptr<ITransformationProvider> createTransformationProvider() override;
    bool createTransformedBrush(TBitmapBrush& brush) override;
    bool transformFrames(IFrameProvider& source, int32_t firstSourceFrame, TFramePlanes& target) override;
    void refreshProcessing(bool forPreview, bool updateOverlay) override;

    TFourPointTransformationHandler& getHandler() { return *FFourPointTransformationHandler; }

    // The tool's listener: settings, brush, project and transformation-operation events.
    void processAppEvent(TAppEvent& event);

protected:
    void sendObjectInfo();
    void refreshPreview();
    void markPreviewChanged();
    void showPreview();
    void hidePreview();
    void applyHandlesVisibility();
    void showTransformationHandles();
    void returnToPreviousTool();
    bool placeStamp();
    void applyToBrush();
    void applyToCanvas(bool place, bool removeSelection);
    void dockReferencePointToBrushHandle();
    void moveToCursor(const TFloatPoint& projectPos);
    void brushChanged();
    // The transformation changed: rebuild the preview, or, when its map
    // cannot be had, take the transformation back to the last state that was
    // built and tell the user.
    void transformationChanged(TFourPointTransformation& current);

    std::unique_ptr<TFourPointTransformationHandler> FFourPointTransformationHandler;
    // The result finish rendered before it changed anything (canvas source);
    // FPixelsPrepared tells that it was rendered (null: nothing to place).
    std::unique_ptr<TTransformedPixels> FPreparedPixels;
    bool FPixelsPrepared = false;

private:
    void registerEventHandler();
    void unregisterEventHandler();

    TAppEventHandler* FAppEventHandler = nullptr;
    TAppEventQueue* FAppEventHandlerQueue = nullptr;
};

} // namespace qv

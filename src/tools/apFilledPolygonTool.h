#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apPolygon.h"
#include "core/apRectangle.h"
#include "document/project/apShapeFillModeSettings.h"
#include "tools/framework/apDrawTool.h"

namespace qv {

class TMovementLockProcessor;
class TPolygonCanvasSelectionProcessor;

// Fills a polygon whose corners the user places (the point entry of the
// polygon canvas selection processor). The mask is built pixel by pixel, so
// concave outlines fill right; symmetric copies get their own masks and
// mirrored directions, and everything is one undo step. The other button
// closes the polygon; a polygon begun with it fills inversely.
class TAbstractFilledPolygonTool : public TDrawTool {
public:
    explicit TAbstractFilledPolygonTool(TDrawingFramework* drawingFramework = nullptr);
    ~TAbstractFilledPolygonTool() override;

    bool allowsTemporaryPipette() const override;
    bool allowsTemporaryLayerMover() const override;
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;

    virtual bool isAutoCloseEnabled() const = 0;
    virtual bool isInverseOperation() const;

    // Adds the polygon's pixels (limited by the selection) to the
    // modification map and fills them; the filled area.
    TRectangle fillPolygon(const TPolygon2d& polygon, TPaintMode paintMode, TShapeFillMode fillMode,
                           bool inverse, TPoint directionStart, TPoint directionEnd);
    TRectangle fillSymmetricPolygons(TPaintMode paintMode, TShapeFillMode fillMode, bool inverse);
    void applyPolygonFill();

    TPolygonCanvasSelectionProcessor& getPolygonCanvasSelectionProcessor() {
        return *FPolygonCanvasSelectionProcessor;
    }
    bool isPostFillToolRequired() const { return FPostFillToolRequired; }
    TPoint getFillOrientationStart() const { return FFillOrientationStart; }

protected:
    std::unique_ptr<TPolygonCanvasSelectionProcessor> FPolygonCanvasSelectionProcessor;
    TPaintMode FPaintModeToApply = TPaintMode::PMPaint;
    TShapeFillMode FFillTypeToApply = TShapeFillMode::ftPaintMode;
    bool FInverseOperationToApply = false;
    bool FPostFillToolRequired = false;
    TPoint FFillOrientationStart = gUndefinedPoint;
    TPoint FFillOrientationEnd = gUndefinedPoint;
    TMovementLockProcessor* FMovementLockProcessor = nullptr;
};

class TFilledPolygonTool : public TAbstractFilledPolygonTool {
public:
    explicit TFilledPolygonTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlFilledPolygon; }
    TCursor getCursor() const override;
    std::string getHint() const override;
    bool usesPaintMode() const override;
    bool modifiesPixelSelection() const override;
    bool isAutoCloseEnabled() const override;
};

} // namespace qv

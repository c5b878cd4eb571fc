#pragma once

#include <memory>

#include "core/apRectangle.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

class TBitmapBrush;
class TProjectLayer;
class TSymmetry;

// The post-processing a finished stroke of a drawing tool passes through:
// pixels outside the selection put back, pattern drawing, the simple stereo
// copy, tile mapping and anti-aliasing.
inline constexpr TCanvasModificationProcessingOptions kDefaultDrawToolPostProcessingOptions{
    TCanvasModificationProcessingOption::cmpoRestorByPixelSelection,
    TCanvasModificationProcessingOption::cmpoPatternDrawing,
    TCanvasModificationProcessingOption::cmpoSimpleStereoDrawing,
    TCanvasModificationProcessingOption::cmpoTileMapping,
    TCanvasModificationProcessingOption::fmpoAntiAliasing};

// Base of every tool that changes pixels or the pixel selection. The change
// goes to the active layer's frame planes, or to the pixel selection for
// tools that modify it. At the end of a stroke the changed area
// (FModifiedArea) is handed to the project's modification processing, which
// applies the project-wide steps and records exactly one undoable operation.
class TDrawTool : public TCanvasTool {
public:
    explicit TDrawTool(TDrawingFramework* drawingFramework = nullptr);
    ~TDrawTool() override;

    // The brush the tool paints with; recorded with every frame modification.
    virtual TBitmapBrush* getUsedBrush() const { return nullptr; }
    // The layer the tool changes: the active layer.
    virtual TProjectLayer* getTargetLayer() const;
    virtual bool usesPaintMode() const { return false; }
    virtual bool modifiesPixelSelection() const { return false; }

    // Selection tools work on locked layers.
    bool respectLayerLock() const override { return FRespectLayerLock && !modifiesPixelSelection(); }
    // A pixel change also needs a layer with frames.
    bool canApplyOperation() const override;
    bool isDrawTool() const override { return true; }
    bool supportsPressure() const override { return FSupportsPressure; }
    bool supportsAlpha() const { return FSupportsAlpha; }
    bool supportsSmartCopy() const { return FSupportsSmartCopy; }

    // Stereo drawing is on in one of the modes.
    bool isStereoDrawingEnabled(TStereoDrawModeSet modeOneOf) const;
    // Runs at every stroke start: fixes floating pixels and, for selection
    // tools, makes sure a selection exists (a full one for a background stroke).
    void preProcessCanvasChanges();
    // Puts back every pixel the unfinished change touched.
    void revertAllModified();
    void revertArea(const TRectangle& area);
    // Records the change of FModifiedArea as one undo step; the modification
    // map is cleared in every case.
    void storeModifications(bool closeCombined);
    void storeFrameChanges();
    void storePixelSelectionChanges();
    // The same post-processing without recording, for the live picture
    // during a stroke; the affected project area.
    TRectangle processCanvasChanges(const TRectangle& area, TCanvasModificationProcessingOptions options);
    TRectangle processFrameChanges(const TRectangle& area, TCanvasModificationProcessingOptions options);
    TRectangle processPixelSelectionChanges(const TRectangle& area,
                                            TCanvasModificationProcessingOptions options);
    // Queues the view update of the area: overlays only for selection tools.
    void invalidateArea(const TRectangle& area);
    // A copy of the project's symmetry with its points calculated for the point.
    std::unique_ptr<TSymmetry> createSymmetryPoints(const TFloatPoint& referencePoint) const;
    // In the colour-cycle paint mode the gradient's next colour becomes the
    // drawing colour.
    void cycleDrawingColor(bool foregroundOnly);
    void ensurePixelSelection(bool fillIfEmpty);
    void dropEmptyPixelSelection();
    void disableEmptyPixelSelection(bool& changed);

    bool getSupportsAlpha() const { return FSupportsAlpha; }
    void setSupportsPressure(bool value) { FSupportsPressure = value; }
    // The tool draws its own stereo copy in the smart-copy stereo mode.
    bool getSupportsSmartCopy() const { return FSupportsSmartCopy; }
    void setSupportsSmartCopy(bool value) { FSupportsSmartCopy = value; }
    const TCanvasModificationProcessingOptions& getPostProcessingOptions() const {
        return FPostProcessingOptions;
    }

protected:
    bool FSupportsAlpha = false;
    bool FSupportsPressure = false;
    bool FSupportsSmartCopy = false;
    TCanvasModificationProcessingOptions FPostProcessingOptions = kDefaultDrawToolPostProcessingOptions;
};

// The start processor of drawing tools: the checks and records of the canvas
// tool's start processor, then the canvas made ready for the stroke.
class TDrawToolStartProcessor : public TCanvasToolStartProcessor {
public:
    explicit TDrawToolStartProcessor(TDrawTool* drawTool)
        : TCanvasToolStartProcessor(drawTool), FDrawTool(drawTool) {}
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;

    TDrawTool* getDrawTool() const { return FDrawTool; }

private:
    TDrawTool* FDrawTool;
};

} // namespace qv

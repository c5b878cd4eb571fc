#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

class IFrameProvider;
class ILayerDataProvider;
class TAppEventHandler;
class TBitmapBrush;
class TBooleanMap;
class TFloatingPixelDefinition;
class TFloatingPixelsOverlay;
class TFloatingSelectionCreateOperation;
class TFramePlanes;
class TProject;
class TProjectLayer;
class TStandardFrameProvider;

// Writes transformed frames into a project layer as one undo step (the frame
// routines of the main window do it); installed at start-up.
using TTransformationPixelPlacer = TRectangle (*)(TProjectLayer& targetLayer, int32_t targetStartFrameIndex,
                                                  TPoint targetPos, TFramePlanes& sourceFrames,
                                                  const std::vector<int32_t>& sourceFrameIndices,
                                                  int32_t firstSourceFrameIndex, int32_t numFramesToPlace,
                                                  TRectangle sourceArea, int32_t sourceTransparentColor,
                                                  TProject& hostProject);
void setTransformationPixelPlacer(TTransformationPixelPlacer placer);

// Selection masks through a transformation.
class TTransformationUtils {
public:
    TTransformationUtils() = delete;
    // The target becomes the source mask as the provider transforms it, at
    // targetPosition: without a map the mask as it is, else the bit nearest to
    // each set map entry's source position.
    static void apply(ITransformationProvider& transformationProvider, const TBooleanMap& source,
                      TBooleanMap& target, TPoint targetPosition);
};

// Base of the pixel transformation tools. The source is the current brush or
// the floating selection of the project (made from the pixel selection when
// there is none). The tool keeps a layer data provider over the source, a
// transformation provider and a mapper, shows the transformed pixels in the
// project's "pixelTransformation" overlay, places them into the layers on
// request and, when cancelled, takes the project back to where it was when
// the tool started. Undo steps back through the tool's own steps but never
// past its start or the cut that made the floating selection.
//
// Flow: prepare (bookmark, source, providers, overlay) -> the subclass edits
// the transformation -> finish (subclass applies) or stop (roll back) ->
// reset.
class TAbstractPixelTransformationTool : public TCanvasTool {
public:
    enum class TMode : uint8_t { tmNone, tmPlace, tmTransform };
    enum class TSourceType : uint8_t { stNone, stBrush, stCanvas };

    explicit TAbstractPixelTransformationTool(TDrawingFramework* drawingFramework = nullptr);
    ~TAbstractPixelTransformationTool() override;

    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;

    // A new, unattached floating selection holding the transformed pixels and
    // mask (for the clipboard); null when it cannot be built.
    std::unique_ptr<TFloatingPixelDefinition> createFloatingPixelsFromTransformation();

    virtual std::shared_ptr<ITransformationProvider> createTransformationProvider() = 0;
    // Fills the brush with the transformed source; false (brush untouched)
    // when it cannot be built.
    virtual bool createTransformedBrush(TBitmapBrush& brush) = 0;
    // Renders as many source frames as the target has, from firstSourceFrame
    // on; the target takes the size of the transformed frames. False when the
    // target cannot be sized (nothing rendered).
    virtual bool transformFrames(IFrameProvider& source, int32_t firstSourceFrame, TFramePlanes& target) = 0;
    virtual void refreshProcessing(bool forPreview, bool updateOverlay);
    // Ends the tool and discards the transformed pixels.
    virtual void removeAndStop() = 0;

    TMode getMode() const { return FMode; }
    TSourceType getSourceType() const { return FSourceType; }
    int32_t getUndoHistoryBookmark() const { return FUndoHistoryBookmark; }
    const std::shared_ptr<ITransformationProvider>& getTransformationProvider() const {
        return FTransformationProvider;
    }
    const std::shared_ptr<ITransformationMapper>& getTransformationMapper() const {
        return FTransformationMapper;
    }
    const std::shared_ptr<ILayerDataProvider>& getLayerDataProvider() const { return FLayerDataProvider; }

    // The history guard of the tool's event handler.
    void processHistoryEvent(TAppEvent& event);

protected:
    TPoint getSourceSize() const;
    void initializeSource();
    void createLayerDataProvider();
    bool prepareCanvasSource();
    void rollBackToBookmark();
    void restoreFloatingSelection();
    void updateFrameProcessor(bool forPreview);
    std::shared_ptr<ITransformationMapper> createTransformationMapper(bool forPreview);
    bool isPreviewProcessingActive() const;
    TFloatingPixelsOverlay* getPixelTransformationOverlay() const;
    // The transformed source frames of every source layer, rendered before
    // anything is written, so that a placement is all or nothing.
    struct TTransformedPixels {
        // Made and freed where the frame planes are known.
        TTransformedPixels();
        ~TTransformedPixels();
        TTransformedPixels(const TTransformedPixels&) = delete;
        TTransformedPixels& operator=(const TTransformedPixels&) = delete;
        struct TLayerFrames {
            std::string layerId;
            std::unique_ptr<TFramePlanes> planes;
            int32_t transparentColor = -1;
        };
        std::vector<TLayerFrames> layers;
        int32_t firstProjectFrame = 1;
        int32_t count = 0;
        std::vector<int32_t> sourceFrameIndices;
    };
    // Renders what placeTransformedPixels writes (with the final processing).
    // Null when there is nothing to place (no frames overlap), and null with
    // failed set when the frames or their map cannot be had.
    std::unique_ptr<TTransformedPixels> buildTransformedPixels(bool allFrames, bool& failed);
    // Writes rendered frames into the layers; the changed area.
    TRectangle placeTransformedPixels(TPoint targetPosition, const TTransformedPixels& pixels);
    // Both; when the frames cannot be had nothing is written, the user is
    // told and failed (when given) is set. The changed area.
    TRectangle placeTransformedPixels(TPoint targetPosition, bool allFrames, bool* failed = nullptr);
    // The not-enough-memory notification.
    void notifyOutOfMemory();
    void setProjectFloatingSelectionOverlayVisible(bool visible);

    std::shared_ptr<ILayerDataProvider> FLayerDataProvider;
    std::shared_ptr<ITransformationProvider> FTransformationProvider;
    std::shared_ptr<ITransformationMapper> FTransformationMapper;
    // The brush source's frame provider (inside FLayerDataProvider).
    std::shared_ptr<TStandardFrameProvider> FBrushFrameProvider;
    TBitmapBrush* FBrush = nullptr;
    TFloatingPixelDefinition* FFloatingPixelDefinition = nullptr;
    TMode FMode = TMode::tmNone;
    TSourceType FSourceType = TSourceType::stBrush;
    int32_t FUndoHistoryBookmark = -1;
    int32_t FUndoHistoryBookmarkInitialCutOperation = -1;
    // Owned by the history once appended.
    TFloatingSelectionCreateOperation* FFloatingSelectionCreateOperation = nullptr;
    bool FFloatingPixelInitiallyActive = false;
    // The project the bookmark belongs to.
    TProject* FBookmarkedProject = nullptr;

private:
    void registerHistoryGuard();

    TAppEventHandler* FHistoryGuard = nullptr;
    TAppEventQueue* FHistoryGuardQueue = nullptr;
};

} // namespace qv

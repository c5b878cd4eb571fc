/*
 * Chooses the layers an export writes and decides whether they go out as one layer's planes or
 * flattened; it also names each layer's own file and works out the size of the export and renders
 * it. getLayers feeds isSingleLayer, which consults hasEnabledEffect. getExportSize gives the
 * target size for scalePlanes and for the caller's bitmap. renderFlattenedFrame draws one frame
 * through a TLayerFlattener and enlarges it by whole factors into that bitmap. Every method is
 * static, and none keeps state between calls.
 */
#include "fileio/fiFrameExport.h"

#include <algorithm>
#include <vector>

#include "core/apFileUtils.h"
#include "document/compose/laLayerFlattener.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apScaling.h"

namespace qv {

std::vector<TProjectLayer*> TFrameExport::getLayers(const TProject& project, TFrameLayerSelection selection) {
    using TLayerType = TProjectLayer::TLayerType;
    std::vector<TProjectLayer*> layers;
    // Null entries and layers without frames are dropped, so the result can be empty even when the
    // selection is not.
    for (TProjectLayer* layer : project.getLayerStack().getLayers(
             selection, TLayerTypeSet{TLayerType::ltMultiFrame, TLayerType::ltSingleFrame}, {}))
        if (layer != nullptr && layer->hasFrames()) layers.push_back(layer);
    return layers;
}

bool TFrameExport::hasEnabledEffect(const TProjectLayer& layer) {
    const TLayerEffectStack* effects = layer.getEffectStack();
    return effects != nullptr && effects->getEnableEffects() && effects->isAnyEffectEnabled();
}

bool TFrameExport::isSingleLayer(const std::vector<TProjectLayer*>& layers, bool flattenLayers) {
    // Example: one layer whose effects are on, with flattenLayers set, answers false. The frame is
    // then flattened so the effects are rendered; without flattening the layer's planes go out as
    // they are.
    return layers.size() == 1 && !(hasEnabledEffect(*layers.front()) && flattenLayers);
}

std::string TFrameExport::getLayerIdentifier(const TProject& project, const TProjectLayer& layer) {
    const std::string identifier = toValidFileName(layer.getCaption());
    // When the caption yields no usable name, the fallback is the layer's index in the stack's
    // full list, counted from 0. If the layer is not in that list the name is "0".
    if (!identifier.empty()) return identifier;
    const auto& all = project.getLayerStack().getLayers();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == &layer) return std::to_string(i);
    return "0";
}

TSize TFrameExport::getExportSize(const TProject* project, int32_t width, int32_t height) {
    if (project == nullptr) return TSize{width, height};
    const TFrameExportSettings& settings = project->frameExportSettings;
    // A zoom below 1 is no zoom of an export.
    const int64_t factor = std::max(settings.zoomValue, 1);
    int64_t pixelX = 1, pixelY = 1;
    if (settings.scalePixelSize) {
        const TPoint pixel = project->getProjectSettings().getPixelSize();
        pixelX = std::max(pixel.x, 1);
        pixelY = std::max(pixel.y, 1);
    }
    // Sizes beyond the 32-bit range stay out of range; the scaling refuses them.
    const int64_t limit = int64_t(1) << 30;
    // Example: width 100, pixel size 2 and zoom 3 give 600. Each product is capped at 2^30, so the
    // cast to 32 bits cannot wrap.
    return TSize{int32_t(std::min(int64_t(width) * pixelX * factor, limit)),
                 int32_t(std::min(int64_t(height) * pixelY * factor, limit))};
}

std::unique_ptr<TFramePlanes> TFrameExport::scalePlanes(const TProject* project, TFramePlanes& planes,
                                                        int32_t frameIndex) {
    return TScaling::simpleScale(planes, frameIndex,
                                 getExportSize(project, planes.getWidth(), planes.getHeight()));
}

bool TFrameExport::renderFlattenedFrame(TProject& project, const std::vector<TProjectLayer*>& layers,
                                        int32_t frameIndex, bool includeEffects,
                                        bool flattenToBackgroundColor, TBaseBitmap& bitmap) {
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    TLayerFlattener flattener(&project, layers);
    flattener.flattenEffects = includeEffects;
    flattener.renderEffectsOfAllLayers = includeEffects;
    flattener.flattenToBackgroundColor = flattenToBackgroundColor;
    // A bitmap at project size is cleared to transparent and flattened into directly, with no work
    // bitmap.
    if (bitmap.getWidth() == width && bitmap.getHeight() == height) {
        bitmap.fill(TPixelARGB(0));
        flattener.flattenToBitmap(frameIndex, bitmap);
        return true;
    }
    TBaseBitmap frame;
    // The work bitmap at project size holds the flattened frame before it is enlarged.
    if (!frame.resize(width, height)) return false;
    frame.fill(TPixelARGB(0));
    flattener.flattenToBitmap(frameIndex, frame);
    // Every pixel becomes a block of the whole factors; what they leave over
    // on the right and at the bottom stays clear.
    const int32_t factorX = std::max(bitmap.getWidth() / std::max(width, 1), 1);
    const int32_t factorY = std::max(bitmap.getHeight() / std::max(height, 1), 1);
    bitmap.fill(TPixelARGB(0));
    std::vector<TPixelARGB> source(static_cast<size_t>(width));
    std::vector<TPixelARGB> row(static_cast<size_t>(bitmap.getWidth()), TPixelARGB(0));
    // Example: project 100x80, bitmap 250x170 gives factors 2 and 2, 100 columns and 80 rows, so
    // 50 columns on the right and 10 rows at the bottom stay clear. A bitmap smaller than the
    // project gets factor 1 and a cropped copy.
    const int32_t rows = std::min(height, bitmap.getHeight() / factorY);
    const int32_t columns = std::min(width, bitmap.getWidth() / factorX);
    for (int32_t y = 0; y < rows; ++y) {
        frame.getPixels(0, y, width, source.data());
        for (int32_t x = 0; x < columns; ++x)
            std::fill_n(row.begin() + ptrdiff_t(x) * factorX, factorX, source[size_t(x)]);
        // The widened row is written factorY times, once for each row of the block.
        for (int32_t k = 0; k < factorY; ++k)
            bitmap.setPixels(0, y * factorY + k, columns * factorX, row.data());
    }
    return true;
}

} // namespace qv

/*
 * Writes a generated palette into the active layer's active frame and, when asked, adds a gradient
 * for each reported range that holds colours, all inside one combined undo operation. The old
 * palette is recorded before the new one is set, and each gradient add is appended to the history
 * as its own step within the same combined operation. The result counts the gradients added and
 * the non-empty ranges left out once the collection reached its storage limit. It stays unapplied
 * only when the project has no layer with frames.
 */
#include "colourui/apGeneratedPaletteChange.h"

#include <algorithm>
#include <memory>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

TGeneratedPaletteResult applyGeneratedPalette(TProject& project, const TRGBTable8& palette,
                                              const TGradientRangesArray& ranges, int32_t rangeCount,
                                              bool addGradients) {
    TGeneratedPaletteResult result;
    const TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return result;
    const std::string layerId = layer->getId();
    const int32_t frame = project.getActiveFrameIndex();
    TOperationHistory& history = project.getOperationHistory();
    // Closing first keeps these steps out of any combined operation another action left open, so
    // undo takes back only this change.
    history.closeCombinedOperation();
    history.openCombinedOperation();
    // The undo step is recorded while the frame still holds the old palette, so it must come
    // before setColorPalette.
    TOperationUtil::savePaletteOperation(&project, layerId, frame, false);
    project.setColorPalette(layerId, frame, palette, TFramePaletteStorageMode::fpsBackupCurrent, true);
    if (addGradients) {
        TGradientCollection& gradients = project.getGradients();
        // The count is kept within the array, so a negative rangeCount adds nothing and one larger
        // than the array never reads past its end.
        const int32_t count = std::clamp(rangeCount, 0, int32_t(ranges.size()));
        for (int32_t i = 0; i < count; ++i) {
            // A hue run that added no colour has no gradient to give.
            if (ranges[size_t(i)].last < ranges[size_t(i)].first) continue;
            // The gradient list never holds more than it can store.
            if (gradients.getCount() >= TGradientCollection::kMaxStoredGradients) {
                // Only ranges that hold colours are counted as left out. For example, with ranges
                // 4 to 6 remaining and range 5 empty, two are counted.
                for (int32_t rest = i; rest < count; ++rest)
                    if (ranges[size_t(rest)].last >= ranges[size_t(rest)].first) ++result.gradientsLeftOut;
                break;
            }
            TGradient* gradient = gradients.addGradient();
            // The uint8_t casts keep both ends to the low eight bits, a palette index from 0 to
            // 255.
            gradient->setRange(int32_t(uint8_t(ranges[size_t(i)].first)),
                               int32_t(uint8_t(ranges[size_t(i)].last)));
            auto step = std::make_unique<TGradientOperation>(&history, "", gradient->getId(),
                                                             TFrameContainerType::fctIndexedColor,
                                                             TGradientOperationType::gopAdd);
            // The operation captures the newly added gradient before it goes into the history.
            step->store();
            history.append(std::move(step));
            ++result.gradientsAdded;
        }
        // This runs once after all the adds, against the palette that was just set.
        gradients.updateGradients(palette);
    }
    history.closeCombinedOperation();
    project.setUnsavedChanges(true);
    project.backupActiveFrameData();
    result.applied = true;
    return result;
}

} // namespace qv

/*
 * Builds and edits the project's pixel selection mask. Selection by transparency merges per-layer
 * masks from the layers' frame planes into the map. Pattern reduction limits the mask to one
 * pattern cell. Removal writes undo data first and then checks the history to see whether the step
 * was recorded. The two bitmap helpers convert between the mask and 1-bit bitmaps row by row,
 * through the map's packed bit rows.
 */
#include "document/selection/apSelectionUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apPlatformBitmap.h"
#include "document/project/apPatternDrawProcessor.h"

namespace qv {

void TSelectionUtils::selectByTransparency(TPixelSelection& selection,
                                           const std::vector<TTransparencySource>& sources,
                                           TSelectionModificationMode mode) {
    selection.setActive(true);
    if (!selection.getActive()) return;
    TBooleanMap& map = *selection.getMap();
    TBooleanMap work;
    // The work map is sized without keeping bits; when it cannot be sized the selection stays
    // active but unchanged.
    if (!work.resize(map.getWidth(), map.getHeight(), false)) return;
    // Cleared once, so smmSet ends up as the union of all sources; with an empty source list it
    // leaves an active but empty selection.
    if (mode == TSelectionModificationMode::smmSet) map.clear();
    for (const TTransparencySource& source : sources) {
        // A source without planes is skipped, so under smmAnd it does not clear the mask.
        if (source.planes == nullptr) continue;
        // Cleared for each source so bits of an earlier layer do not leak into this one's mask.
        work.clear();
        source.planes->maskTransparentPixels(source.frameIndex, work, source.transparentColor);
        // smmAnd intersects source by source. A pixel set in the mask, kept by the first source
        // but cleared by the second, is gone after the second pass.
        switch (mode) {
        case TSelectionModificationMode::smmRemove:
            map.subtract(0, 0, work);
            break;
        case TSelectionModificationMode::smmAnd:
            map.logicAnd(0, 0, work);
            break;
        case TSelectionModificationMode::smmAdd:
        case TSelectionModificationMode::smmSet:
            map.logicOr(0, 0, work);
            break;
        }
    }
}

void TSelectionUtils::selectByTransparency(TProject& project, const TProjectLayer* layer,
                                           TSelectionModificationMode mode) {
    if (layer == nullptr) return;
    std::vector<const TProjectLayer*> layers;
    // The group itself adds no pixels; hidden or frameless children are left out.
    if (layer->isGroup()) {
        for (const TProjectLayer* member : project.getLayerStack().getChildLayers(layer))
            if (member->hasFrames() && member->isEffectivelyVisible()) layers.push_back(member);
    } else if (layer->hasFrames()) {
        layers.push_back(layer);
    }
    std::vector<TTransparencySource> sources;
    // Each source uses the project's active frame and that layer's own transparent colour.
    for (const TProjectLayer* each : layers)
        sources.push_back(TTransparencySource{each->getFramePlanes(), project.getActiveFrameIndex(),
                                              each->getTransparentColor()});
    selectByTransparency(project.getPixelSelection(), sources, mode);
}

void TSelectionUtils::reduceSelectionToMainPattern(TProject& project,
                                                   const TFloatPoint& screenCenterProjectPos) {
    if (!project.isPatternDrawingEnabled() || !project.isPixelSelectionEnabled()) return;
    if (screenCenterProjectPos.isEmpty()) return;
    TPixelSelection& selection = project.getPixelSelection();
    if (selection.getMap() == nullptr) return;
    const TPoint position = screenCenterProjectPos.intPoint(false);
    selection.getMap()->limit(project.getPatternDrawProcessor()->getPatternArea(position.x, position.y));
    // The backup is updated after the undo data is written, so a later restoreBackup returns the
    // reduced mask.
    TOperationUtil::savePixelSelectionData(&project, true, false);
    selection.backup();
}

void TSelectionUtils::removeSelection(TProject& project) {
    TPixelSelection& selection = project.getPixelSelection();
    if (!selection.getActive() || selection.getMap() == nullptr) return;
    TOperationHistory& history = project.getOperationHistory();
    // Captured before writing so an appended step can be detected below.
    const int32_t count = history.getCount();
    const int32_t position = history.getPosition();
    TOperationUtil::savePixelSelectionData(&project, selection.getMap()->getMinArea(), false, false);
    // The mask stays when its undo data could not be written (the operation
    // reported why and was not appended). Inside a caller's open combined
    // operation the step lands there and the history's length tells nothing.
    if (!history.isCombinedOperationOpen() && history.getCount() == count &&
        history.getPosition() == position)
        return;
    // reset drops both maps, so the next activation starts empty instead of restoring a backup.
    selection.reset();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged}));
}

bool TSelectionUtils::processKeyToggle(TProject* /*project*/, TDrawingFramework* /*drawingFramework*/,
                                       uint16_t /*key*/, TShiftState /*extraKeys*/, bool /*down*/) {
    return false;
}

bool TSelectionUtils::fillSelectionFrom1BppBitmap(TBooleanMap& booleanMap,
                                                  const TPlatformBitmap& bitmap1BitPP) {
    if (bitmap1BitPP.getPixelFormat() != TPixelFormat::pf1bit) return false;
    // Only the overlap of mask and bitmap is copied.
    const int32_t width = std::min(booleanMap.getWidth(), bitmap1BitPP.getWidth());
    const int32_t height = std::min(booleanMap.getHeight(), bitmap1BitPP.getHeight());
    if (width <= 0) return true;
    // For width 13: one whole byte and 5 leftover bits.
    const size_t wholeBytes = static_cast<size_t>(width / 8);
    const int32_t restBits = width % 8;
    // Sized from the internal width so that a full row of getAsBits fits.
    std::vector<uint8_t> row(static_cast<size_t>(booleanMap.getInternalWidth() / 8));
    for (int32_t y = 0; y < height; ++y) {
        // The mask's own row is read first, so bits beyond the overlap are written back unchanged.
        booleanMap.getAsBits(0, y, booleanMap.getWidth(), row.data());
        const uint8_t* source = bitmap1BitPP.getScanline(y);
        std::memcpy(row.data(), source, wholeBytes);
        if (restBits > 0) {
            // With 5 leftover bits, 0xFF00 >> 5 is 0x07F8, truncated to 0xF8. The high five bits
            // come from the bitmap; the low three keep the mask's bits.
            const uint8_t fromBitmap = static_cast<uint8_t>(0xFF00 >> restBits);
            row[wholeBytes] =
                static_cast<uint8_t>((source[wholeBytes] & fromBitmap) | (row[wholeBytes] & ~fromBitmap));
        }
        booleanMap.setAsBits(0, y, booleanMap.getWidth(), row.data());
    }
    return true;
}

std::unique_ptr<TPlatformBitmap> TSelectionUtils::selectionTo1BppBitmap(const TBooleanMap& booleanMap) {
    auto bitmap = std::make_unique<TPlatformBitmap>();
    // Null when the 1-bit format or the size cannot be set.
    if (!bitmap->setPixelFormat(TPixelFormat::pf1bit) ||
        !bitmap->setSize(booleanMap.getWidth(), booleanMap.getHeight()))
        return nullptr;
    // Index 0 black, index 1 white, so set bits show white.
    bitmap->setPalette({TPaletteEntry{0, 0, 0, 0}, TPaletteEntry{255, 255, 255, 0}});
    const int32_t width = booleanMap.getWidth();
    // For width 13 two bytes hold pixels; only the second has unused bits.
    const size_t usedBytes = static_cast<size_t>((width + 7) / 8);
    for (int32_t y = 0; y < booleanMap.getHeight(); ++y) {
        uint8_t* target = bitmap->getScanline(y);
        booleanMap.getAsBits(0, y, width, target);
        // The bits after the last pixel are no pixels of the mask.
        if (width % 8 != 0) target[usedBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    }
    return bitmap;
}

} // namespace qv

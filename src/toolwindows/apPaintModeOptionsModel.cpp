/*
 * Maps positions in the halftone strip to slots and slots back to left edges. Also gathers the two
 * colours and the pixel size used to draw the strip's previews, from the shared UI values, the
 * shared colour table and the current project. Each source falls back to fixed values when it is
 * missing.
 */
#include "toolwindows/apPaintModeOptionsModel.h"

#include <algorithm>
#include <utility>

#include "appframe/apSharedGlobalUIValues.h"
#include "document/project/prProject.h"
#include "pixeldata/apColorTable.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

namespace {

constexpr int32_t kHalftoneStripSlots = TPaintModeSettings::kSlotCount;

TPixelARGB halftoneDrawingColorOf(int32_t index, bool transparent) {
    const TColorTable* table = getSharedColorTable();
    // Without a table, or for an index outside 0..255, the colour is black, still with the alpha
    // chosen by transparency.
    if (table == nullptr || index < 0 || index > 255)
        return TPixelARGB::fromChannels(transparent ? 0 : 255, 0, 0, 0);
    const TRGBTableEntry entry = table->getColorEntry(uint8_t(index));
    return TPixelARGB::fromChannels(transparent ? 0 : 255, entry.red, entry.green, entry.blue);
}

} // namespace

int32_t THalftoneStripGeometry::slotAt(int32_t x, int32_t stripWidth) {
    if (stripWidth <= 0 || x <= 0) return 0;
    const int32_t fieldWidth = stripWidth / kHalftoneStripSlots;
    // With 8 slots: width 83 gives fields of 10, so x 79 is slot 7 and x 82 gives 8, clamped to 7.
    // Width 5 gives fields of 0, so x 3 maps to 3 * 8 / 5 = 4.
    const int64_t slot =
        fieldWidth > 0 ? int64_t(x) / fieldWidth : int64_t(x) * kHalftoneStripSlots / stripWidth;
    return int32_t(std::clamp<int64_t>(slot, 0, kHalftoneStripSlots - 1));
}

int32_t THalftoneStripGeometry::slotLeft(int32_t slot, int32_t stripWidth) {
    const int32_t clamped = std::clamp(slot, 0, kHalftoneStripSlots - 1);
    // A negative width counts as 0, so every slot then starts at 0.
    const int32_t fieldWidth = std::max(stripWidth, 0) / kHalftoneStripSlots;
    return clamped * fieldWidth;
}

THalftonePatternColors getHalftonePatternColors() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    THalftonePatternColors colors;
    if (values != nullptr) {
        colors.color1 = halftoneDrawingColorOf(values->getForegroundDrawingColor(),
                                               values->isForegroundColorTransparent());
        colors.color2 = halftoneDrawingColorOf(values->getBackgroundDrawingColor(),
                                               values->isBackgroundColorTransparent());
    } else {
        // Without shared values the previews use opaque black on opaque white.
        colors.color1 = TPixelARGB::fromChannels(255, 0, 0, 0);
        colors.color2 = TPixelARGB::fromChannels(255, 255, 255, 255);
    }
    const TPaintModeSettings* settings = getPaintModeSettings();
    // The swap comes after both colours are resolved, so the inverse switch exchanges the final
    // colours, transparency included.
    if (settings != nullptr && settings->ditherInverse) std::swap(colors.color1, colors.color2);
    return colors;
}

TPoint getHalftonePreviewPixelSize() {
    const TProject* project = getCurrentProject();
    if (project == nullptr) return TPoint{1, 1};
    const TPoint size = project->getProjectSettings().getPixelSize();
    // Each axis is raised to at least 1 on its own, so 0 x 3 becomes 1 x 3.
    return TPoint{std::max(size.x, 1), std::max(size.y, 1)};
}

} // namespace qv

/*
 * Maps the used colours of a foreign palette onto project palette entries. prepare stores the
 * foreign side, counts its used colours and flags the matching project entries, then resets: every
 * placement is cleared and the matching colours are placed automatically. place and remove keep
 * the two inverse index maps, the final table and the present and added counters in step. Each of
 * them ends with rebuildMissing, so the missing list always follows the maps. prepare must run
 * before the other passes, since they rely on the foreign table and flags it sets.
 */
#include "colourui/apColorImportMapping.h"

#include <algorithm>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Only red, green and blue are compared; any other field of the entries is ignored.
bool importSameRgb(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Every index is checked against 0..255 before it addresses the 256-entry tables and maps.
bool importValidIndex(int32_t i) {
    return i >= 0 && i <= 255;
}

} // namespace

TBitmapStatistics projectPaletteStatistics(const TProject& project) {
    TBitmapStatistics statistics;
    const TProjectLayerStack& stack = project.getLayerStack();
    const auto colours = [](const TProjectLayer& layer) {
        return layer.getFramePlanes() ? layer.getFramePlanes()->getPlane(TFrameContainerType::fctIndexedColor)
                                      : nullptr;
    };
    // With one shared palette, the usage of every layer that has frames is accumulated. Otherwise
    // only the active layer counts, and no such layer gives empty statistics.
    if (stack.isLayerColorPalettesEqual()) {
        for (const auto& layer : stack.getLayers())
            if (layer->hasFrames()) statistics.update(colours(*layer));
        return statistics;
    }
    const TProjectLayer* active = stack.getActiveLayerWithFrames();
    if (active == nullptr) return statistics;
    // When the layer's frames use differing tables, only the active frame counts, and only when
    // its index lies in 1..frame count; any other index leaves the statistics empty.
    if (active->isIndexedColorTablesEqual())
        statistics.update(colours(*active));
    else if (const TFrameContainer* container = colours(*active))
        if (project.getActiveFrameIndex() >= 1 && project.getActiveFrameIndex() <= container->getFrameCount())
            statistics.update(container->getFrame(project.getActiveFrameIndex()));
    return statistics;
}

TColorImportMapping::TColorImportMapping(const TRGBTable8& projectTable,
                                         const TBitmapStatistics& projectStatistics,
                                         int32_t projectTransparentIndex)
    : FRGBTableProject(projectTable), FProjectStatistics(projectStatistics),
      FProjectTransparent(importValidIndex(projectTransparentIndex) ? projectTransparentIndex : -1),
      FFinalRgbTable(projectTable) {
    // -1 in both maps means no pairing; a transparent index outside 0..255 was stored as -1 above.
    FImportToProjectColorMap.fill(-1);
    FProjectToImportColorMap.fill(-1);
}

bool TColorImportMapping::isForeignUsed(int32_t i) const {
    return importValidIndex(i) && FImportStatistics.getUsedColors()[size_t(i)];
}

bool TColorImportMapping::isProjectEntryUsed(int32_t p) const {
    return importValidIndex(p) && FProjectStatistics.getUsedColors()[size_t(p)];
}

void TColorImportMapping::prepare(const TRGBTable8& foreignTable,
                                  const TBitmapStatistics& foreignStatistics) {
    FImportStatistics = foreignStatistics;
    FRGBTableToImport = foreignTable;
    FForeignTransparent = importValidIndex(foreignStatistics.getTransparentColor())
                              ? foreignStatistics.getTransparentColor()
                              : -1;
    // autoPlace later walks the unused blocks of these statistics.
    FProjectStatistics.detectedUnusedBlocks();
    FRequiredColors = 0;
    FMatchingProjectColors.fill(false);
    // Every used foreign colour, the transparent one included, counts as required. Each marks only
    // the lowest project entry with the same RGB: if entries 3 and 9 are both black, a used black
    // marks entry 3 alone.
    for (int32_t i = 0; i < 256; ++i) {
        if (!isForeignUsed(i)) continue;
        ++FRequiredColors;
        // A foreign transparent colour matches only the project's own
        // transparent entry of the same index and colour.
        if (i == FForeignTransparent &&
            (i != FProjectTransparent ||
             !importSameRgb(foreignTable[size_t(i)], FRGBTableProject[size_t(FProjectTransparent)])))
            continue;
        for (int32_t p = 0; p < 256; ++p)
            if (importSameRgb(FRGBTableProject[size_t(p)], foreignTable[size_t(i)])) {
                FMatchingProjectColors[size_t(p)] = true;
                break;
            }
    }
    reset();
}

void TColorImportMapping::clearPlacements() {
    FImportToProjectColorMap.fill(-1);
    FProjectToImportColorMap.fill(-1);
    FPresentColors = 0;
    FAddedColors = 0;
    FFinalRgbTable = FRGBTableProject;
    rebuildMissing();
}

void TColorImportMapping::reset() {
    clearPlacements();
    autoMatch();
}

void TColorImportMapping::rebuildMissing() {
    FMissingColors.clear();
    for (int32_t i = 0; i < 256; ++i)
        if (FImportToProjectColorMap[size_t(i)] == -1 && isForeignUsed(i)) FMissingColors.push_back(i);
    // The transparent colour is placed last.
    if (FMissingColors.size() >= 2) {
        // The search stops before the last element, so a transparent colour that is already last,
        // or absent, leaves the list as it is. Otherwise it is rotated to the end: {2, 5, 7} with
        // transparent 2 becomes {5, 7, 2}, and the front picks of place take it last.
        const auto at = std::find(FMissingColors.begin(), FMissingColors.end() - 1, FForeignTransparent);
        if (at != FMissingColors.end() - 1) std::rotate(at, at + 1, FMissingColors.end());
    }
}

bool TColorImportMapping::place(int32_t p, bool force) {
    // Refused when p is out of range, nothing is missing, or p already holds a placed colour.
    if (!importValidIndex(p) || FMissingColors.empty() || FProjectToImportColorMap[size_t(p)] != -1)
        return false;
    const TRGBTableEntry& projectColour = FRGBTableProject[size_t(p)];
    int32_t c = -1;
    bool match = false;
    // There are three cases. The project's transparent entry takes the foreign transparent colour,
    // counted as a match whatever its RGB. A flagged entry takes a missing colour of equal RGB, or
    // failing that the front of the list. Any other entry takes the front, and it matches only if
    // its RGB happens to be equal.
    if (p == FProjectTransparent && FForeignTransparent >= 0) {
        // Only while the foreign transparent colour still waits.
        if (std::find(FMissingColors.begin(), FMissingColors.end(), FForeignTransparent) ==
            FMissingColors.end())
            return false;
        c = FForeignTransparent;
        match = true;
    } else if (FMatchingProjectColors[size_t(p)]) {
        for (int32_t candidate : FMissingColors)
            if (importSameRgb(FRGBTableToImport[size_t(candidate)], projectColour)) {
                c = candidate;
                match = true;
                break;
            }
        if (c == -1) {
            // No missing colour has this RGB any more; without force, a used entry is not given an
            // unrelated colour.
            if (isProjectEntryUsed(p) && !force) return false;
            c = FMissingColors.front();
        }
    } else {
        c = FMissingColors.front();
        match = importSameRgb(FRGBTableToImport[size_t(c)], projectColour);
    }
    if (!force && isProjectEntryUsed(p) && !match) return false;
    FProjectToImportColorMap[size_t(p)] = c;
    FImportToProjectColorMap[size_t(c)] = p;
    // The transparent entry keeps its project colour in the final table.
    if (p != FProjectTransparent) FFinalRgbTable[size_t(p)] = FRGBTableToImport[size_t(c)];
    ++(match ? FPresentColors : FAddedColors);
    rebuildMissing();
    return true;
}

bool TColorImportMapping::remove(int32_t p) {
    if (!importValidIndex(p)) return false;
    const int32_t c = FProjectToImportColorMap[size_t(p)];
    if (c == -1) return false;
    // The same test that place used decides which counter is decremented, so present and added
    // stay exact.
    const bool match = (p == FProjectTransparent && FForeignTransparent >= 0) ||
                       importSameRgb(FRGBTableProject[size_t(p)], FRGBTableToImport[size_t(c)]);
    FFinalRgbTable[size_t(p)] = FRGBTableProject[size_t(p)];
    FProjectToImportColorMap[size_t(p)] = -1;
    FImportToProjectColorMap[size_t(c)] = -1;
    --(match ? FPresentColors : FAddedColors);
    rebuildMissing();
    return true;
}

void TColorImportMapping::autoMatch() {
    // Visits, in ascending order, the transparent entry and each free flagged entry; place refuses
    // the transparent entry when it is already paired.
    for (int32_t p = 0; p < 256; ++p)
        if (p == FProjectTransparent ||
            (FProjectToImportColorMap[size_t(p)] == -1 && FMatchingProjectColors[size_t(p)]))
            place(p, false);
}

void TColorImportMapping::autoPlace() {
    clearPlacements();
    autoMatch();
    // Blocks are taken in the order getUnusedBlocks returns them, entry by entry, until nothing is
    // missing.
    for (const TRange& block : FProjectStatistics.getUnusedBlocks()) {
        for (int32_t p = block.startIndex; p <= block.endIndex && !FMissingColors.empty(); ++p)
            place(p, false);
        if (FMissingColors.empty()) break;
    }
}

void TColorImportMapping::finishForImport(bool remap) {
    // Nothing happens without remap or when every used colour is placed. The missing list itself
    // is left unchanged; only the map gains the nearest entries.
    if (!remap || FMissingColors.empty()) return;
    TColorTable nearest;
    nearest.setPalette(FFinalRgbTable);
    for (int32_t i = 0; i < 256; ++i)
        if (isForeignUsed(i) && FImportToProjectColorMap[size_t(i)] == -1)
            FImportToProjectColorMap[size_t(i)] = nearest.getNearestColor(FRGBTableToImport[size_t(i)], -1);
}

} // namespace qv

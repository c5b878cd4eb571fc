/*
 * Changes a project's channel bit depths by rewriting palettes from colours recorded when the
 * change object is built. The constructor records one palette operation per layer with frames,
 * plus the channel settings. Both preview and commit call restore first, so each starts from those
 * recorded colours and not from an earlier preview. preview rewrites only the active frame's table
 * of each layer. commit records the depth operation and every palette it changes inside one
 * combined history operation, then applies the new settings.
 */
#include "colourui/apChannelBitDepthChange.h"

#include <algorithm>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/project/hiChannelBitDepthOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Maps a stored depth outside 1..8 to the full 8 bits: 5 stays 5, while 0 and 12 both give 8. This
// differs from clampedChannelDepths, which turns 0 into 1.
int32_t channelDepthOrFull(int32_t bits) {
    return bits >= 1 && bits <= 8 ? bits : 8;
}

TFrame* channelDepthColourFrame(const TProjectLayer& layer, int32_t frame) {
    TFramePlanes* planes = layer.getFramePlanes();
    if (planes == nullptr || frame < 1 || frame > planes->getFrameCount()) return nullptr;
    return planes->getFrame(TFrameContainerType::fctIndexedColor, frame);
}

} // namespace

// Pulls each channel into 1..8: -3 and 0 become 1, 9 becomes 8, 4 stays 4.
TChannelBitDepthSettings clampedChannelDepths(const TChannelBitDepthSettings& depths) {
    TChannelBitDepthSettings result;
    result.redBits = std::clamp(depths.redBits, 1, 8);
    result.greenBits = std::clamp(depths.greenBits, 1, 8);
    result.blueBits = std::clamp(depths.blueBits, 1, 8);
    result.alphaBits = std::clamp(depths.alphaBits, 1, 8);
    return result;
}

// The channel backup is copied from the settings before any change, so restore can put it back
// unchanged.
TChannelBitDepthChange::TChannelBitDepthChange(TProject& project)
    : FProject(project), FChannelBackup(project.getProjectSettings().getChannels()) {
    TProjectLayerStack& stack = project.getLayerStack();
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        // A layer whose frames share one table is recorded at frame 1; otherwise only the frame
        // active at construction is recorded.
        const bool shared = layer->isIndexedColorTablesEqual();
        auto operation = std::make_unique<TPaletteOperation>(
            &project.getOperationHistory(), "", shared ? 1 : project.getActiveFrameIndex(), layer->getId());
        // The operation captures the palette now, before any preview changes it, and is kept only
        // for revert, not put into the history.
        operation->store(false);
        FPaletteBackup.push_back(std::move(operation));
        // Stops after the first shared-table layer when every layer's palette is equal; commit
        // breaks on the same condition.
        if (shared && stack.isLayerColorPalettesEqual()) break;
    }
}

TChannelBitDepthChange::~TChannelBitDepthChange() = default;

// Read from the backup, not the live settings, so a running preview does not change the reported
// start.
TChannelBitDepthSettings TChannelBitDepthChange::startDepths() const {
    TChannelBitDepthSettings result;
    result.redBits = channelDepthOrFull(FChannelBackup.redBits);
    result.greenBits = channelDepthOrFull(FChannelBackup.greenBits);
    result.blueBits = channelDepthOrFull(FChannelBackup.blueBits);
    result.alphaBits = channelDepthOrFull(FChannelBackup.alphaBits);
    return result;
}

// Palettes are reverted before the settings are reset; both come from the constructor's record.
void TChannelBitDepthChange::restore() {
    for (auto& operation : FPaletteBackup)
        operation->revert();
    FProject.getProjectSettings().setChannels(FChannelBackup);
    FProject.setAlphaBitDepth(FChannelBackup.alphaBits);
}

void TChannelBitDepthChange::preview(const TChannelBitDepthSettings& depths) {
    // Without this, previewing 4 bits and then 6 bits would reduce colours already cut to 4 bits,
    // so the 6-bit preview could never regain the lost precision.
    restore();
    const TChannelBitDepthSettings bits = clampedChannelDepths(depths);
    const int32_t active = FProject.getActiveFrameIndex();
    for (const auto& layer : FProject.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        TFrame* frame = channelDepthColourFrame(*layer, active);
        if (frame == nullptr) continue;
        // The table is copied, reduced, and then set back, so the frame's own table is never
        // altered in place.
        TRGBTable8 table = *frame->getRgbTablePtr();
        TColorProcessing::rebitTableChannels(table, bits);
        frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    }
    // The alpha planes change only when the project has alpha; restore resets the depth through
    // the project in either case.
    if (FProject.isAlphaEnabled()) FProject.getLayerStack().setAlphaBitDepth(bits.alphaBits);
}

void TChannelBitDepthChange::commit(const TChannelBitDepthSettings& depths) {
    // Restoring first makes every operation below record the colours and depths as they were
    // taken, which is what undo returns to.
    restore();
    const TChannelBitDepthSettings bits = clampedChannelDepths(depths);
    TOperationHistory& history = FProject.getOperationHistory();
    // Any combined operation already open is closed first, so this change starts a new one instead
    // of joining it.
    history.closeCombinedOperation();
    history.openCombinedOperation();
    auto depthStep = std::make_unique<TChannelBitDepthOperation>(&history, "");
    // Stored after restore and before setChannels below, so it holds the depths as they were
    // taken.
    depthStep->store();
    history.append(std::move(depthStep));
    TProjectLayerStack& stack = FProject.getLayerStack();
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        // A shared-table layer is saved and rewritten only at frame 1, through the project instead
        // of the frame.
        if (layer->isIndexedColorTablesEqual()) {
            TFrame* first = channelDepthColourFrame(*layer, 1);
            if (first == nullptr) continue;
            TOperationUtil::savePaletteOperation(&FProject, layer->getId(), 1, false);
            TRGBTable8 table = *first->getRgbTablePtr();
            TColorProcessing::rebitTableChannels(table, bits);
            FProject.setColorPalette(layer->getId(), 1, table, TFramePaletteStorageMode::fpsOverrideBackup,
                                     true);
            if (stack.isLayerColorPalettesEqual()) break;
            continue;
        }
        // Every other layer has each frame from 1 to the frame count saved to history and then
        // reduced.
        const int32_t frames = layer->getFramePlanes()->getFrameCount();
        for (int32_t f = 1; f <= frames; ++f) {
            TFrame* frame = channelDepthColourFrame(*layer, f);
            if (frame == nullptr) continue;
            TOperationUtil::savePaletteOperation(&FProject, layer->getId(), f, false);
            TRGBTable8 table = *frame->getRgbTablePtr();
            TColorProcessing::rebitTableChannels(table, bits);
            frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        }
    }
    history.closeCombinedOperation();
    // The new settings are applied only after the history step is closed, so the step's own
    // records stay at the old values.
    FProject.getProjectSettings().setChannels(bits);
    FProject.setAlphaBitDepth(bits.alphaBits);
    FProject.setUnsavedChanges(true);
    FProject.backupActiveFrameData();
}

} // namespace qv

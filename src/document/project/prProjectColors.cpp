// The project's palettes, gradients and the colour work over frame ranges.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apTypeUtils.h"
#include "document/history/frames/hiFrameRevertOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
using TLayerType = TProjectLayer::TLayerType;
using TLayerList = TProjectLayerStack::TLayerList;

std::unique_ptr<TColorTable> gSharedColorTable;

int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// The layers with frames a layer selection names, members of selected groups included.
TLayerList chosenLayers(const TProjectLayerStack& stack, TFrameLayerSelection layerSelection) {
    return stack.getLayers(layerSelection, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                           {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
}

// The range operations work on 1 <= first <= last <= frame count; anything
// else is refused before a frame changes.
void checkFrameRange(const TProject& project, int32_t firstFrame, int32_t lastFrame) {
    if (firstFrame < 1 || lastFrame < firstFrame || lastFrame > project.getFrameCount())
        throw std::out_of_range("Frame index out of range");
}

// The frames of the range that the container holds. A single-image layer
// shows one picture in every frame, so it is visited once.
std::vector<int32_t> framesOf(const TFrameContainer& container, int32_t firstFrame, int32_t lastFrame) {
    std::vector<int32_t> frames;
    const int32_t last = std::min(lastFrame, container.getFrameCount());
    for (int32_t i = firstFrame; i <= last; ++i) {
        if (!container.getFrame(i)) continue;
        frames.push_back(i);
        if (container.isSingleFrameInstance()) break;
    }
    return frames;
}

// Reduces one frame to the target table. A layer's transparent index keeps
// its pixels and takes no others, so the layer keeps its transparent colour
// and no shown pixel turns transparent (nor a transparent one shown).
void reduceFrame(TFrame& frame, const TRGBTable8& target, bool dither, int32_t transparentColor) {
    const bool keepTransparent = transparentColor >= 0 && transparentColor <= 255;
    if (!dither) {
        frame.setPalette(target, TFramePaletteStorageMode::fpsBackupCurrent);
        frame.remapColors(keepTransparent ? transparentColor : -1);
        return;
    }
    const size_t count = size_t(frame.getWidth()) * size_t(std::max(frame.getHeight(), 0));
    std::vector<bool> transparent;
    if (keepTransparent) {
        transparent.resize(count);
        for (size_t i = 0; i < count; ++i)
            transparent[i] = frame.Picture.getPointer()[i] == transparentColor;
    }
    ditherFrameToPalette(frame, target, isEscapeKeyDown);
    if (!keepTransparent) return;
    TColorTable table;
    table.setPalette(target);
    const uint8_t substitute = table.getNearestColor(target[size_t(transparentColor)], transparentColor);
    uint8_t* pixels = frame.Picture.getPointer();
    for (size_t i = 0; i < count; ++i)
        if (transparent[i])
            pixels[i] = uint8_t(transparentColor);
        else if (pixels[i] == transparentColor)
            pixels[i] = substitute;
}

bool sameColors(const TRGBTable8& a, const TRGBTable8& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

// A gradient of key slots naming the palette indexes in order.
void addKeySlots(TGradient& gradient, const std::vector<int32_t>& paletteIndexes) {
    for (int32_t index : paletteIndexes) {
        TGradientSlot* slot = gradient.addSlot();
        slot->isKeyIndex = true;
        slot->paletteIndex = index;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Palettes and gradients

void TProject::setColorPalette(const std::string& layerId, int32_t frameIndex, const TRGBTable8& palette,
                               TFramePaletteStorageMode storageMode, bool forwardToDependentProjects) {
    const std::string target =
        FLayerStack->isLayerColorPalettesEqual() ? std::string(TProjectLayerStack::kAllLayersId) : layerId;
    FLayerStack->setColorPalette(target, frameIndex, kColour, palette, storageMode);
    if (forwardToDependentProjects && isTileMappingEnabled() && getTileMapEngine())
        forwardPaletteChange(*getTileMapEngine(), target, frameIndex, palette, storageMode);
    updateGradients(kColour);
}

void TProject::setAlphaPalette(const TRGBTable8& palette) {
    FLayerStack->setColorPalette(TProjectLayerStack::kAllLayersId, 1, kAlpha, palette,
                                 TFramePaletteStorageMode::fpsOverrideBackup);
    getGradients(kAlpha).updateGradients(palette);
}

void TProject::initColorGradients() {
    TGradientCollection& gradients = getGradients(kColour);
    TGradient* gradient = gradients.addGradient();
    gradient->setRange(0, 255);
    gradient->speed = 25;
    gradient->title = "0-255";
    gradients.setSelectedGradient(gradient);
    // The colours come from the project's own active colour table.
    updateGradients(kColour);
}

void TProject::initAlphaGradients() {
    TGradientCollection& gradients = getGradients(kAlpha);
    gradients.clear();
    // A depth outside 1..8 (only damaged settings hold one) is read as 8,
    // so that the ramp never divides by zero.
    int32_t bits = FProjectSettings.getChannels().alphaBits;
    if (bits < 1 || bits > 8) bits = 8;
    const int32_t levels = 1 << bits;
    std::vector<int32_t> allLevels;
    for (int32_t a = 0; a < levels; ++a)
        allLevels.push_back(a * 255 / (levels - 1));
    std::vector<int32_t> sixteenths;
    for (int32_t a = 0; a < 16; ++a)
        sixteenths.push_back(a * 16);
    sixteenths.push_back(255);

    const std::string title = getText("STRING_CONST.gradient.alphaTitle");
    TColorTable grayRamp;
    grayRamp.createGrayRamp(bits);
    for (int32_t n = 1; n <= 4; ++n) {
        TGradient* gradient = gradients.addGradient();
        addKeySlots(*gradient, n % 2 == 1 ? allLevels : sixteenths);
        gradient->title = title + " #" + std::to_string(n);
        if (n <= 2) gradient->flip();
        gradient->update(grayRamp.rgbTable());
        if (n == 1) gradients.setSelectedGradient(gradient);
    }
}

// The gradients of a plane follow the table of that plane's active frame
// (the colour gradients never take the gray table of the alpha plane).
void TProject::updateGradients(TFrameContainerType planeType) {
    if (const TFrame* frame = getSelectedFramePlane(planeType))
        getGradients(planeType).updateGradients(*frame->getRgbTablePtr());
}

// ---------------------------------------------------------------------------
// Colour work over frame ranges

void TProject::reduceColors(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame,
                            TColorPaletteSelectionMode colorPaletteSelectionMode, bool dither,
                            int32_t colorCount) {
    checkFrameRange(*this, firstFrame, lastFrame);
    if (isTileMappingEnabled()) layerSelection = TFrameLayerSelection::flsAll;
    const TLayerList layers = chosenLayers(*FLayerStack, layerSelection);
    std::vector<TFrameContainer*> containers;
    for (TProjectLayer* layer : layers)
        if (TFrameContainer* container = layer->getFramePlanes()->getPlane(kColour))
            containers.push_back(container);
    const int32_t maxColors = colorCount > 0 ? std::min(colorCount, 256) : 256;

    TRGBTable8 target{};
    switch (colorPaletteSelectionMode) {
    case TColorPaletteSelectionMode::cpsCurrent:
        if (const TFrame* active = getSelectedFramePlane(kColour))
            target = *active->getRgbTablePtr();
        else
            return;
        break;
    case TColorPaletteSelectionMode::cpsSingleOptimized:
        buildSharedPalette(containers, firstFrame, lastFrame, maxColors, target);
        break;
    case TColorPaletteSelectionMode::cpsIndividualOptimized:
        break; // built per frame below
    }

    TOperationHistory* history = FOperationHistory.get();
    auto combined = std::make_unique<TCombinedOperation>(history, "");
    // The all-layers palette flag is set anew at the end. A record of one
    // frame's tables, undone last, brings it back also when no frame was
    // reduced and so no table part was kept.
    TPaletteOperation* flagsRecord = nullptr;
    if (TProjectLayer* first = FLayerStack->getFirstAnimationLayer()) {
        auto flags = std::make_unique<TPaletteOperation>(history, "", firstFrame, first->getId());
        flags->store(false);
        flagsRecord = flags.get();
        combined->addOperation(std::move(flags));
    }
    auto frames = std::make_unique<TMultiFrameOperation>(history, "",
                                                         TMultiFrameOperationType::mfotCompleteBackup, true);
    // Every frame keeps its own tables in the undo data. Leaving out the
    // frames of a layer (or project) that shared one table would lose the
    // tables of all but the first frame on redo when only part of the
    // frames were reduced.
    frames->skipGlobalPaletteRecognition = true;
    frames->beginStorage();
    const TRectangle whole = getSizeAsRectangle();
    // Every frame is recorded before it changes; the first record that
    // cannot be written stops the command, and what was changed before it
    // is put back, so that nothing stays changed without its undo data.
    std::vector<TLayerOperation*> settingsRecords;
    bool stored = true;
    for (TProjectLayer* layer : layers) {
        auto settings = std::make_unique<TLayerOperation>(history, "", TLayerOperationType::lotChangeSettings,
                                                          std::vector<std::string>{layer->getId()});
        if (!settings->store()) {
            stored = false;
            break;
        }
        settingsRecords.push_back(settings.get());
        combined->addOperation(std::move(settings));
        TFrameContainer* container = layer->getFramePlanes()->getPlane(kColour);
        if (!container) continue;
        for (int32_t i : framesOf(*container, firstFrame, lastFrame)) {
            TFrame* frame = container->getFrame(i);
            if (colorPaletteSelectionMode == TColorPaletteSelectionMode::cpsIndividualOptimized)
                buildSharedPalette({container}, i, i, maxColors, target);
            if (sameColors(target, *frame->getRgbTablePtr())) continue;
            if (!frames->store(layer->getId(), i, whole, TPlaneTypeSet{kColour})) {
                stored = false;
                break;
            }
            reduceFrame(*frame, target, dither, layer->getTransparentColor());
        }
        if (!stored) break;
        layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
    }
    frames->endStorage();
    if (!stored) {
        // The failed record has told the user. The records already written
        // are read back; a record that cannot be read is reported too.
        (void)frames->revert();
        for (auto it = settingsRecords.rbegin(); it != settingsRecords.rend(); ++it) {
            try {
                (*it)->undo();
            } catch (const EOperationStepFailed&) {
                // Reported by the operation.
            }
        }
        if (flagsRecord) flagsRecord->revert();
        backupActiveFrameData();
        return;
    }
    combined->addOperation(std::move(frames));
    history->append(std::move(combined));
    FLayerStack->updateLayerColorPalettesEqualByScan();
    setUnsavedChanges(true);
}

int32_t TProject::countColors(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame) {
    checkFrameRange(*this, firstFrame, lastFrame);
    THashMap<int32_t, std::string> colors;
    for (TProjectLayer* layer : chosenLayers(*FLayerStack, layerSelection)) {
        TFrameContainer* container = layer->getFramePlanes()->getPlane(kColour);
        if (!container) continue;
        for (int32_t i : framesOf(*container, firstFrame, lastFrame)) {
            TFrame* frame = container->getFrame(i);
            frame->countColorsUsed();
            for (int32_t index = 0; index < 256; ++index) {
                if (frame->RGBCount[size_t(index)] == 0) continue;
                const TRGBTableEntry entry = frame->getRgbTableEntry(index);
                const int32_t key = (int32_t(entry.red) << 16) | (int32_t(entry.green) << 8) | entry.blue;
                if (!colors.containsKey(key)) colors.putValue(key, "ok");
            }
        }
    }
    return int32_t(colors.size());
}

void TProject::remapColors(int32_t firstFrame, int32_t lastFrame, TFrameLayerSelection layerSelection,
                           const TGradient* gradient, bool dither) {
    checkFrameRange(*this, firstFrame, lastFrame);
    TOperationHistory* history = FOperationHistory.get();
    auto combined = std::make_unique<TCombinedOperation>(history, "");
    auto frames =
        std::make_unique<TMultiFrameOperation>(history, "", TMultiFrameOperationType::mfotModification, true);
    frames->beginStorage();
    const TRectangle whole = getSizeAsRectangle();
    const TBooleanMap* mask = FPixelSelection->getActive() ? FPixelSelection->getMap() : nullptr;
    for (TProjectLayer* layer : chosenLayers(*FLayerStack, layerSelection)) {
        TFrameContainer* container = layer->getFramePlanes()->getPlane(kColour);
        if (!container) continue;
        for (int32_t i : framesOf(*container, firstFrame, lastFrame)) {
            TFrame* frame = container->getFrame(i);
            backupFrameData(layer, i, whole);
            if (dither)
                frame->resampleColors(isEscapeKeyDown);
            else if (gradient)
                frame->remapColors(*gradient, mask, layer->getTransparentColor());
            else
                frame->remapColors(layer->getTransparentColor());
            if (!frames->store(layer->getId(), i, whole, TPlaneTypeSet{kColour})) {
                // Nothing stays changed without its undo data: this frame
                // comes back from the backup, the earlier ones from their
                // records. The failed record has told the user.
                restoreFrameData(layer, i, whole);
                frames->endStorage();
                (void)frames->revert();
                backupActiveFrameData();
                return;
            }
        }
    }
    frames->endStorage();
    combined->addOperation(std::move(frames));
    history->append(std::move(combined));
}

void TProject::revertFrames(int32_t firstFrame, int32_t lastFrame, TFrameLayerSelection layerSelection) {
    if (firstFrame == lastFrame) return;
    checkFrameRange(*this, firstFrame, lastFrame);
    std::vector<std::string> layerIds;
    for (TProjectLayer* layer : chosenLayers(*FLayerStack, layerSelection)) {
        layer->getFramePlanes()->revertFrames(firstFrame, lastFrame);
        layerIds.push_back(layer->getId());
    }
    // No step for a selection without layers: nothing was reversed.
    if (layerIds.empty()) return;
    // Delays and timeline entries belong to every layer, so they follow only
    // when every layer with frames was reversed; the operation takes the same
    // view of the stack.
    auto operation = std::make_unique<TFrameRevertOperation>(FOperationHistory.get(), "", std::move(layerIds),
                                                             firstFrame, lastFrame);
    if (operation->getRevertsTimeLine()) revertFrameBookmarksAndDelays(firstFrame, lastFrame);
    FOperationHistory->append(std::move(operation));
}

void TProject::revertFrameBookmarksAndDelays(int32_t firstFrame, int32_t lastFrame) {
    if (firstFrame < 1 || lastFrame < firstFrame || lastFrame > getFrameCount()) return;
    for (int32_t i = 0; i <= (lastFrame - firstFrame) / 2; ++i) {
        std::swap(delays[size_t(firstFrame + i)], delays[size_t(lastFrame - i)]);
        FTimeLine->swap(lastFrame - i, firstFrame + i);
    }
}

void TProject::applyTransparentColorForZeroAlpha(bool storeUndo) {
    if (!isAlphaEnabled()) return;
    std::unique_ptr<TMultiFrameOperation> frames;
    if (storeUndo) {
        frames = std::make_unique<TMultiFrameOperation>(FOperationHistory.get(), "",
                                                        TMultiFrameOperationType::mfotModification, false);
        frames->beginStorage();
    }
    sendProgress(progressSource(), 1);
    const TLayerList layers = FLayerStack->getLayers(
        TFrameLayerSelection::flsAll, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame}, {});
    const TRectangle whole = getSizeAsRectangle();
    int32_t done = 0;
    for (TProjectLayer* layer : layers) {
        ++done;
        // A layer without a transparent colour has no index to give the
        // invisible pixels; its pixels stay as they are.
        const int32_t transparent = layer->getTransparentColor();
        if (transparent < 0 || transparent > 255) continue;
        TFramePlanes* planes = layer->getFramePlanes();
        const TFrameContainer* alpha = planes->getPlane(kAlpha);
        if (!alpha || !planes->getPlane(kColour)) continue;
        for (int32_t i : framesOf(*alpha, 1, alpha->getFrameCount())) {
            backupFrameData(layer, i, whole);
            planes->setColorForZeroAlpha(i, uint8_t(transparent));
            if (frames && !frames->store(layer->getId(), i, whole, TPlaneTypeSet{kColour})) {
                // As in remapColors: nothing stays changed without its undo data.
                restoreFrameData(layer, i, whole);
                frames->endStorage();
                (void)frames->revert();
                sendProgress(progressSource(), -1);
                backupActiveFrameData();
                return;
            }
        }
        sendProgress(progressSource(), std::clamp(done * 100 / int32_t(layers.size()), 1, 99));
    }
    if (frames) {
        frames->endStorage();
        // A project without invisible pixels to change gets no empty step.
        if (frames->getContainsChanges()) FOperationHistory->append(std::move(frames));
    }
    sendProgress(progressSource(), -1);
    backupActiveFrameData();
}

bool TProject::isMainLayerTransparent() const {
    return getTransparentColorIndex() != -1;
}

// ---------------------------------------------------------------------------
// The shared colour table

void createSharedColorTable() {
    gSharedColorTable = std::make_unique<TColorTable>();
}

void freeSharedColorTable() {
    gSharedColorTable.reset();
}

TColorTable* getSharedColorTable() {
    if (!gSharedColorTable) return nullptr;
    const TProject* project = getCurrentProject();
    const TFrame* frame = project ? project->getSelectedFramePlane() : nullptr;
    if (frame) {
        // Gray first: a gray table is taken as it is, not re-bitted.
        gSharedColorTable->setGrayOnly(project->getLayerStack().getMainEditPlane() == kAlpha);
        gSharedColorTable->setPalette(*frame->getRgbTablePtr());
    } else {
        gSharedColorTable->setGrayOnly(false);
        gSharedColorTable->setPalette(getDefaultPalette());
    }
    return gSharedColorTable.get();
}

} // namespace qv

/*
 * Carries out Color menu commands on the project's palette, the current brush and the colour
 * constraint check. Palette changes target the active layer with frames: after tooling is
 * cancelled they record a palette operation for the active frame, set its table and mark the
 * project unsaved. Brush commands change the current brush in place and refresh the cursor. File
 * commands answer with a message string that is empty on success. The constraint toggle shows or
 * hides the indicator layer and reports which case applied.
 */
#include "mainwindow/apColorMenuCommands.h"

#include <filesystem>
#include <memory>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/apIndicatorLayerEvent.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "mainwindow/apFrameUtils.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace {

using E = TUiUpdateElements;

// Posts a UI update for the given elements; silent without an event queue.
void colorMenuUiUpdate(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

void colorMenuCursorRefresh() {
    // Skipped during a drawing action.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

// The palette target: the active layer with frames.
TProjectLayer* paletteTargetLayer(TProject& project) {
    return project.getLayerStack().getActiveLayerWithFrames();
}

// Records the palette step and sets the table of the layer's active frame.
void applyPalette(TProject& project, const TProjectLayer& layer, const TRGBTable8& palette) {
    // The palette operation is saved before the table is set, so the undo step holds the table as
    // it was.
    const int32_t frame = project.getActiveFrameIndex();
    TOperationUtil::savePaletteOperation(&project, layer.getId(), frame, false);
    project.setColorPalette(layer.getId(), frame, palette, TFramePaletteStorageMode::fpsBackupCurrent, true);
    project.setUnsavedChanges(true);
}

// The indexed colour table of the current brush's current frame, or null without a brush or frame.
const TRGBTable8* brushPalette() {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return nullptr;
    const TFrame* frame =
        brush->getFrame(TFrameContainerType::fctIndexedColor, brush->getCurrentFrameIndex());
    return frame != nullptr ? frame->getRgbTablePtr() : nullptr;
}

} // namespace

bool replaceProjectPalette(TProject& project, const TRGBTable8& palette) {
    const TProjectLayer* layer = paletteTargetLayer(project);
    if (layer == nullptr) return false;
    // A floating selection is placed first, in the same undo step.
    TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    applyPalette(project, *layer, palette);
    // Closing here makes the placed selection and the palette change a single undo step.
    project.getOperationHistory().closeCombinedOperation();
    colorMenuUiUpdate(TUiUpdateElementsSet{E::ueColorPalettes});
    return true;
}

bool resetPaletteToDefault(TProject& project) {
    return replaceProjectPalette(project, getDefaultPalette());
}

bool takePaletteFromBrush(TProject& project) {
    const TRGBTable8* palette = brushPalette();
    if (palette == nullptr) return false;
    // replaceProjectPalette works from this copy rather than from the brush's own table.
    const TRGBTable8 copy = *palette;
    return replaceProjectPalette(project, copy);
}

int32_t countColorsUsed(TProject& project) {
    // -1 means nothing was counted: no dialog service, or the user cancelled the range dialog.
    IProcessingDialogs* dialogs = getProcessingDialogs();
    if (dialogs == nullptr) return -1;
    int32_t selected = 0;
    for (const auto& layer : project.getLayerStack().getLayers())
        selected += layer->isSelected() ? 1 : 0;
    IProcessingDialogs::TFrameRangeRequest request;
    request.project = &project;
    request.allowLayerSelectionChange = true;
    // E.g. two selected layers preset flsSelected, one preset the current layer; the user may
    // change it, and the dialog's answer of selection and frame range drives the count.
    request.layerSelection =
        selected > 1 ? TFrameLayerSelection::flsSelected : TFrameLayerSelection::flsCurrent;
    request.registryClassifier = "countColors";
    if (!dialogs->askFrameRange(request)) return -1;
    return project.countColors(request.layerSelection, request.firstFrame, request.lastFrame);
}

void remapBrushColors(TProject& project, bool toGradient) {
    TBitmapBrush* brush = getCurrentBrush();
    const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    if (brush == nullptr || frame == nullptr) return;
    // The brush is remapped against the colours of the project's selected indexed frame; with
    // toGradient the selected gradient is passed too, and a missing or empty gradient leaves the
    // brush untouched with no event.
    const TRGBTable8 palette = *frame->getRgbTablePtr();
    if (toGradient) {
        const TGradient* gradient = project.getGradients().getSelectedGradient();
        if (gradient == nullptr || gradient->isEmpty()) return;
        brush->remapColors(*gradient, palette);
    } else {
        brush->remapColors(palette);
    }
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TBrushModificationEvent>(brush, false));
    colorMenuCursorRefresh();
}

void swapBrushColors() {
    TBitmapBrush* brush = getCurrentBrush();
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (brush == nullptr || values == nullptr) return;
    const int32_t foreground = values->getForegroundColor();
    const int32_t background = values->getBackgroundColor();
    // Either colour outside 0 to 255 leaves the brush unchanged, since the swap takes 8-bit
    // indexes.
    if (foreground < 0 || foreground > 255 || background < 0 || background > 255) return;
    brush->swapColors(uint8_t(foreground), uint8_t(background));
    colorMenuCursorRefresh();
}

bool swapForegroundBackgroundColorPixels(TProject& project) {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr) return false;
    const int32_t foreground = values->getForegroundColor();
    const int32_t background = values->getBackgroundColor();
    if (foreground < 0 || foreground > 255 || background < 0 || background > 255) return false;
    // Cancelling the tooling and closing the combined step around the swap keep it one undo step;
    // the frame event goes out even when nothing was swapped.
    TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    const bool swapped =
        TFrameUtils::swapForegroundBackgroundColors(project, uint8_t(foreground), uint8_t(background));
    project.getOperationHistory().closeCombinedOperation();
    if (swapped) project.setUnsavedChanges(true);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(TFrameModificationEvent::createForActiveFrame(&project));
    return swapped;
}

// Answers empty on success, else the message to show: the reader's file info, the registry's error
// or a reader's last error, falling back to the no-palette text.
std::string loadPaletteFromFile(TProject& project, const std::string& fileName) {
    const TProjectLayer* layer = paletteTargetLayer(project);
    TFileAccessorManager* registry = getFileAccessorManager();
    if (layer == nullptr || registry == nullptr) return getText("STRING_CONST.noPaletteData");
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    std::string error;
    TRGBTable8 palette{};
    // An image that carries a palette comes first.
    if (TImageFileAccessor* reader = registry->getMatchingImageFileAccessor(fileName, error);
        reader != nullptr && reader->canLoadPalette()) {
        reader->setProject(&project);
        reader->reset();
        reader->setFilename(fileName);
        // A non-empty file info is returned as the failure message; the project is detached from
        // the reader before either outcome.
        const std::string info = reader->getFileInfo();
        reader->setProject(nullptr);
        if (!info.empty()) return info;
        if (!reader->isPaletteFilled() || reader->getColorPalette() == nullptr)
            return getText("STRING_CONST.noPaletteData");
        palette = *reader->getColorPalette();
    } else {
        // The image lookup's error is cleared so only the palette lookup's own error can be
        // reported.
        error.clear();
        TPaletteFileAccessor* paletteReader = registry->getMatchingPaletteFileAccessor(fileName, error);
        if (paletteReader == nullptr) return error.empty() ? getText("STRING_CONST.noPaletteData") : error;
        if (!paletteReader->loadFromFile(fileName, palette)) {
            const std::string& why = paletteReader->lastError();
            return why.empty() ? getText("STRING_CONST.noPaletteData") : why;
        }
    }
    // Unlike replaceProjectPalette, this neither closes the combined step nor posts a UI update.
    applyPalette(project, *layer, palette);
    return {};
}

// E.g. "colors.txt" with extension ".pal" gives "colors.pal"; a name without an extension gains
// one.
std::string withPaletteExtension(const std::string& fileName, const std::string& extension) {
    std::filesystem::path path(fileName);
    path.replace_extension(extension);
    return path.string();
}

// fileName is rewritten to carry the chosen writer's extension and handed back through the
// reference; an index outside the registry's palette writers gives the no-palette text.
std::string savePaletteToFile(TProject& project, std::string& fileName, int32_t writerIndex) {
    TFileAccessorManager* registry = getFileAccessorManager();
    const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    if (registry == nullptr || frame == nullptr) return getText("STRING_CONST.noPaletteData");
    const auto& writers = registry->paletteFileAccessors();
    if (writerIndex < 0 || writerIndex >= int32_t(writers.size()))
        return getText("STRING_CONST.noPaletteData");
    TPaletteFileAccessor* writer = writers[size_t(writerIndex)];
    fileName = withPaletteExtension(fileName, writer->getFileExtension());
    // The chosen writer becomes the preset default type even if the save then fails.
    appPresets.defaultPaletteFileType = writer->getFileTypeId();
    if (!writer->saveToFile(fileName, *frame->getRgbTablePtr())) {
        const std::string& why = writer->lastError();
        // A failed save with no reason answers with the file name itself.
        return why.empty() ? fileName : why;
    }
    return {};
}

TConstraintIndication toggleColorConstraintIndication(TProject& project) {
    if (paletteTargetLayer(project) == nullptr) return TConstraintIndication::ciNotAvailable;
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    TConstraintIndication result;
    // An existing indicator layer is switched off; otherwise, with constraint settings, the layer
    // is switched on and the selected frame is checked into it.
    if (project.getIndicatorLayer() != nullptr) {
        project.enableIndicatorLayer(false);
        result = TConstraintIndication::ciHidden;
    } else if (project.getColorConstraintSettings().isEmpty()) {
        return TConstraintIndication::ciNoSettings;
    } else {
        project.enableIndicatorLayer(true);
        TColorConstraintProcessor processor;
        processor.getSettings() = project.getColorConstraintSettings();
        const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
        TFrame* indicator = project.getIndicatorLayer();
        const bool passed =
            frame == nullptr || indicator == nullptr || processor.checkConstraints(*frame, *indicator);
        if (passed) project.enableIndicatorLayer(false);
        result = passed ? TConstraintIndication::ciPassed : TConstraintIndication::ciViolations;
    }
    // The work view shows the indicator layer while the project has one.
    if (TAppEventQueue* queue = getAppEventQueue()) queue->enqueue(std::make_unique<TIndicatorLayerEvent>());
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
    return result;
}

} // namespace qv

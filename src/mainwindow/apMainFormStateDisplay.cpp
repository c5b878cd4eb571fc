/*
 * Turns application events into calls on the main window's display interface, and works out
 * without a window which controls and menu entries should be redrawn, enabled or shown for a
 * project. process tests the event's type branch by branch and forwards what it carries to
 * IMainFormStateDisplay. displayOperations maps the elements of a UI update to display operations,
 * and the static entry functions return name and state pairs. Brush tips are packed into 32-bit
 * tags, so the tip history, the fixed tips and the captions store and compare them as plain
 * integers. TBrushTipHistory records the checked tag whenever a tip is added.
 */
#include "mainwindow/apMainFormStateDisplay.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasEvents.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"

namespace qv {

using E = TUiUpdateElements;
using O = TMainFormDisplayOperation;

// ---------------------------------------------------------------------------
// Event handler

bool TMainFormAppEventHandler::canProcess(const TAppEvent& event) {
    // Each test is a dynamic_cast, so events derived from any listed type are accepted as well.
    return dynamic_cast<const TUiUpdateEvent*>(&event) ||
           dynamic_cast<const TBrushRedefinitionEvent*>(&event) ||
           dynamic_cast<const TBrushModificationEvent*>(&event) ||
           dynamic_cast<const TBrushActiveFrameChangedEvent*>(&event) ||
           dynamic_cast<const TCursorEvent*>(&event) ||
           dynamic_cast<const TDrawingColorChangedEvent*>(&event) ||
           dynamic_cast<const TColorUnderCursorChangedEvent*>(&event) ||
           dynamic_cast<const TSimpleOperationTriggerEvent*>(&event) ||
           dynamic_cast<const TProjectEvent*>(&event) ||
           dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) ||
           dynamic_cast<const TTileMapEngineEvent*>(&event);
}

namespace {

// Only rectangle and oval brushes count as tips. A null brush, a text brush or a picture brush
// gives false, so callers may dereference the brush after a true.
bool isTipBrush(const TBitmapBrush* brush) {
    return brush &&
           (brush->getBrushType() == TBrushType::BtRectangle || brush->getBrushType() == TBrushType::BtOval);
}

} // namespace

// The branches are tried in order and only the first matching one runs, so an event derived from
// two listed types is handled by the earlier branch alone.
void TMainFormAppEventHandler::process(TAppEvent& event) {
    if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
        // The element set of the update is passed on unchanged.
        FDisplay.uiRefresh(update->getElements());
    } else if (auto* modification = dynamic_cast<TBrushModificationEvent*>(&event)) {
        const TBitmapBrush* brush = modification->getBrush();
        // Only a square tip sets the size display. An oval 7x7 shows 7, while an oval 7x5 leaves
        // the last shown size in place.
        if (isTipBrush(brush) && brush->getWidth() == brush->getHeight())
            FDisplay.setBrushSizeDisplay(brush->getWidth());
        // The transparency menus are refreshed on every modification, whether or not the brush is
        // a tip.
        FDisplay.updateBrushTransparencyMenus();
    } else if (auto* redefinition = dynamic_cast<TBrushRedefinitionEvent*>(&event)) {
        const TBitmapBrush* brush = redefinition->getBrush();
        // Every redefined tip goes to the history with both sides, so non-square tips are recorded
        // too. The size display is not touched here.
        if (isTipBrush(brush))
            FDisplay.addBrushTipToHistory(brush->getBrushType(), brush->getWidth(), brush->getHeight());
        FDisplay.updateBrushTransparencyMenus();
    } else if (auto* projectEvent = dynamic_cast<TProjectEvent*>(&event)) {
        // The project elements are tested independently, so one event can commit the delay edit,
        // recaption the tab and retitle the window all at once.
        const TProjectEventElementsSet elements = projectEvent->getElements();
        if (elements.contains(TProjectEventElements::peBeforeActiveFrameChange))
            FDisplay.commitFrameDelayEdit();
        // The tab caption needs a project. An event without one can still update the application
        // title below.
        if (projectEvent->getProject() &&
            (elements.contains(TProjectEventElements::peActiveFrameChanged) ||
             elements.contains(TProjectEventElements::peUnsavedChangesStateChanged)))
            FDisplay.updateProjectTabCaption(*projectEvent->getProject());
        if (elements.contains(TProjectEventElements::peUnsavedChangesStateChanged))
            FDisplay.updateApplicationTitle();
    } else if (dynamic_cast<TDrawingColorChangedEvent*>(&event)) {
        // A colour change becomes a refresh of both colour selectors. Through displayOperations
        // this also redraws the gradient display.
        FDisplay.uiRefresh(TUiUpdateElementsSet{E::ueForegroundColorSelector, E::ueBackgroundColorSelector});
    } else if (auto* colour = dynamic_cast<TColorUnderCursorChangedEvent*>(&event)) {
        // Both the palette index and the alpha index under the cursor are passed on as they come.
        FDisplay.printCurrentColor(colour->getColorIndex(), colour->getAlphaIndex());
    } else if (dynamic_cast<TShortCutDefinitionUpdateEvent*>(&event)) {
        FDisplay.updateShortcutHints();
    } else if (auto* engineEvent = dynamic_cast<TTileMapEngineEvent*>(&event)) {
        const TTileMapEngineEventElementsSet elements = engineEvent->getElements();
        // Both tile-map elements can be set in one event. In that case both warnings are
        // requested, the misplacement one first.
        if (elements.contains(TTileMapEngineEventElements::tmTileMisplacementReverted))
            FDisplay.showTileChangeRevertedWarning("STRING_CONST.tileMapping.warning.unknownTilePlacementReverted");
        if (elements.contains(TTileMapEngineEventElements::tmTileChangeRevertedDueToMissingProjects))
            FDisplay.showTileChangeRevertedWarning("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded");
    } else if (auto* trigger = dynamic_cast<TSimpleOperationTriggerEvent*>(&event)) {
        // Only the project-resize trigger is acted on. Every other simple trigger is accepted and
        // dropped.
        if (trigger->getTrigger() == TSimpleOperationTriggerEvent::TTrigger::trResizeProject)
            FDisplay.runResizeProjectCommand();
    }
    // Brush active-frame and cursor events are taken and cause nothing.
}

// ---------------------------------------------------------------------------
// Display state

TMainFormDisplayOperations TMainFormStateDisplay::displayOperations(TUiUpdateElementsSet elements,
                                                                    bool hasProject) {
    // Without a project both colour displays, the opacity controls and the
    // gradient display are redrawn, whatever was asked.
    if (!hasProject)
        return TMainFormDisplayOperations{O::doForegroundColorSelector, O::doBackgroundColorSelector,
                                          O::doOpacityControls, O::doGradientDisplay};
    // The set starts empty, and each requested element adds its operations.
    TMainFormDisplayOperations operations;
    // A palette change can alter any displayed colour, so {ueColorPalettes} alone yields both
    // selectors plus the gradient display.
    const bool palettes = elements.contains(E::ueColorPalettes);
    if (elements.contains(E::ueForegroundColorSelector) || palettes)
        operations.include(O::doForegroundColorSelector);
    if (elements.contains(E::ueBackgroundColorSelector) || palettes)
        operations.include(O::doBackgroundColorSelector);
    // The gradient display follows either selector. For example, {ueBackgroundColorSelector} gives
    // the background selector and the gradient display.
    if (elements.contains(E::ueForegroundColorSelector) || elements.contains(E::ueBackgroundColorSelector) ||
        palettes)
        operations.include(O::doGradientDisplay);
    if (elements.contains(E::ueOpacitySelector)) operations.include(O::doOpacityControls);
    if (elements.contains(E::ueEnablePixelSelectionDisplay)) operations.include(O::doPixelSelectionDisplay);
    if (elements.contains(E::uePlaneEditModeChanged)) operations.include(O::doPlaneDependentControls);
    if (elements.contains(E::uePaintModeSettingUpdate)) operations.include(O::doPaintModeLabel);
    if (elements.contains(E::ueProjectAttributes)) operations.include(O::doProjectSettings);
    if (elements.contains(E::ueTileMappingEditOptions)) operations.include(O::doTileMappingControls);
    if (elements.contains(E::ueLayerSelection)) operations.include(O::doLayerDependentFunctions);
    if (elements.contains(E::uePatternDrawingModeChanged)) operations.include(O::doPatternDrawingState);
    if (elements.contains(E::ueAnimationSettings)) operations.include(O::doAnimationControls);
    // The recent files follow a forced switch as well.
    if (elements.contains(E::ueRecentFilesChanged) || elements.contains(E::ueAllProjectElements))
        operations.include(O::doRecentFilesMenu);
    // ueAllProjectElements adds only this operation and the recent-files menu. Anything else has
    // to be asked for separately.
    if (elements.contains(E::ueAllProjectElements)) operations.include(O::doForcedProjectSwitch);
    return operations;
}

// A null project counts as not editing alpha, so colour-plane controls stay enabled without a
// project.
bool TMainFormStateDisplay::isAlphaPlaneEdited(const TProject* project) {
    return project && project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctAlpha;
}

// Transparency can be shown through either of two routes: the alpha plane, or a transparent colour
// on the active layer.
bool TMainFormStateDisplay::canShowTransparency(const TProject* project) {
    if (!project) return false;
    const TProjectLayerStack& stack = project->getLayerStack();
    const TPlaneEditMode mode = stack.getPlaneEditMode();
    // The first route needs an edit mode that includes alpha and a project with its alpha plane
    // enabled.
    if ((mode == TPlaneEditMode::pemColorAndAlpha || mode == TPlaneEditMode::pemAlphaOnly) &&
        project->isAlphaEnabled())
        return true;
    // The second route applies when the active layer's transparent colour is any value other than
    // -1.
    const TProjectLayer* layer = stack.getActiveLayer();
    return layer && layer->getTransparentColor() != -1;
}

// All three conditions must hold. Editing the alpha plane hides the controls even for a tool that
// paints alpha.
bool TMainFormStateDisplay::areOpacityControlsVisible(const TProject* project, bool drawToolSupportingAlpha) {
    return project && project->isAlphaEnabled() &&
           project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctIndexedColor &&
           drawToolSupportingAlpha;
}

namespace {

// A null project and a project without an active layer both give false.
bool activeLayerHasFrames(const TProject* project) {
    const TProjectLayer* layer = project ? project->getLayerStack().getActiveLayer() : nullptr;
    return layer && layer->hasFrames();
}

} // namespace

TEntryStates TMainFormStateDisplay::layerDependentEntries(const TProject* project) {
    const bool frames = activeLayerHasFrames(project);
    // project is dereferenced only when frames is true, and frames can only be true for a non-null
    // project.
    const bool framesWithoutTiles = frames && !project->isTileMappingEnabled();
    TEntryStates entries;
    for (const char* name :
         {"miLoadAnimationAsSingleImages", "miImportImage", "miAppedAnimationFile", "miCreate3dAnimation"})
        entries.emplace_back(name, framesWithoutTiles);
    for (const char* name :
         {"shortCutBackgroundFixed", "miEnableSpareFrame", "miResetColorPaletteToDefault",
          "miGetColorPalettefromBrush", "miImportColorsfromBrush", "miToggleColorConstraintsIndication",
          "miGenerateColorPalette", "miLoadColorPalette", "miSaveColorPalette"})
        entries.emplace_back(name, frames);
    // Order: the four tile-sensitive names first, then the nine frame-only names.
    return entries;
}

TEntryStates TMainFormStateDisplay::brushTransparencyEntries(const TProject* project, bool brushHasAlpha) {
    // With a project, exactly one group is enabled. When brushHasAlpha is true only
    // miRemoveBrushAlpha is enabled; when it is false only the two transparent-colour entries are.
    // Without a project all three are disabled.
    return {{"miChangeBrushTransparentColor", project && !brushHasAlpha},
            {"miCurrentBackgroundColorAsBrushTransparentColor", project && !brushHasAlpha},
            {"miRemoveBrushAlpha", project && brushHasAlpha}};
}

TEntryStates TMainFormStateDisplay::stereoDrawingEntries(const TProject* project) {
    // Stereo drawing does not go together with tile mapping.
    const bool enabled = project && !project->isTileMappingEnabled();
    // All four stereo entries share one state.
    return {{"miStereoDrawSettings", enabled},
            {"miEnableStereoDrawingMode", enabled},
            {"miEnable3DView", enabled},
            {"miCreate3dProjectCopy", enabled}};
}

TEntryStates TMainFormStateDisplay::planeSpecificEntries(const TProject* project) {
    // When the alpha plane is edited, all twelve entries below are disabled. With a null project
    // they all come back enabled.
    const bool colour = !isAlphaPlaneEdited(project);
    TEntryStates entries;
    for (const char* name :
         {"miPaintModeShiftHue", "miPaintModeSaturation", "miPaintModeColorize", "miPaintModeGray",
          "miPaintModeErase", "miPaintModeMultiShade", "miPaintModeTranslucent", "miPaintModeSmear",
          "miPaintModeBlend", "btnGradientEnabledForMultiShade", "btnPlayColorCycling",
          "btnGradientColorCyclingEnabled"})
        entries.emplace_back(name, colour);
    return entries;
}

bool TMainFormStateDisplay::isPaintModeAllowedOnAlpha(TPaintMode mode) {
    using P = TPaintMode;
    // 21 modes in all. The list is searched linearly, so its order does not matter.
    static constexpr P allowed[] = {P::PMPaint,           P::PMHalftone, P::PMFormula, P::PMErase,
                                    P::PMBackgroundColor, P::PMBrighten, P::PMCycle,   P::PMDifference,
                                    P::PMHighPass,        P::PMLowPass,  P::PMBlur,    P::PMLightEdgesSE,
                                    P::PMLightEdgesNW,    P::PMEmboss,   P::PMEmboss2, P::PMRub,
                                    P::PMSingleColor,     P::PMInvert,   P::PMShade,   P::PMReplace,
                                    P::PMSelection};
    // Any mode not in the list, including one added to TPaintMode later, gives false.
    return std::find(std::begin(allowed), std::end(allowed), mode) != std::end(allowed);
}

std::string TMainFormStateDisplay::paintModeLabel(const std::string& menuCaption, TPaintMode mode,
                                                  int32_t halftoneLevel, bool ditherWhileDrawing,
                                                  bool transparencyLock, bool imageLock) {
    // For example, "&Halftone" with PMHalftone, level 3 and only transparencyLock set becomes
    // "Halftone 3 / " followed by the transparency-locked text. A halftone mode never gets the
    // dither suffix.
    std::string label = menuCaption;
    if (mode == TPaintMode::PMHalftone)
        label += " " + std::to_string(halftoneLevel);
    else if (ditherWhileDrawing)
        label += " / " + getText("STRING_CONST.paintMode.dither.additionalLabel");
    if (transparencyLock)
        label +=
            " / " + getText(imageLock ? "STRING_CONST.paintMode.transparencyLockEnabled.imageLocked"
                                      : "STRING_CONST.paintMode.transparencyLockEnabled.transparencyLocked");
    // Ampersands are removed after all parts are joined, so one inside a translated text is
    // dropped as well.
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    return label;
}

// ---------------------------------------------------------------------------
// Brush tips

bool isBrushTipCodable(int32_t width, int32_t height) {
    // Both sides must lie in 1 .. kMaxBrushTipCodeSide. Zero, a negative side or 4096 gives false.
    return width >= 1 && height >= 1 && width <= kMaxBrushTipCodeSide && height <= kMaxBrushTipCodeSide;
}

uint32_t encodeBrushTip(TBrushType shape, int32_t width, int32_t height) {
    // Shape is masked to 4 bits and each side to 12 bits. A side above 0xFFF would lose its high
    // bits, which is why add checks isBrushTipCodable first. Width 5 and height 3 give 0x00050003
    // in the low 28 bits.
    return (uint32_t(shape) & 0xFu) << 28 | (uint32_t(width) & 0xFFFu) << 16 | (uint32_t(height) & 0xFFFu);
}

void decodeBrushTip(uint32_t tag, TBrushType& shape, int32_t& width, int32_t& height) {
    // This reverses encodeBrushTip for every codable tip.
    shape = TBrushType(tag >> 28);
    width = int32_t((tag >> 16) & 0xFFFu);
    height = int32_t(tag & 0xFFFu);
}

// Sides below 1 are raised to 1 before any scaling.
TRectangle brushTipPictureArea(int32_t size, int32_t width, int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A tip that fits is drawn at its own size, centred. With size 16, a 5x3 tip lands at (5, 6,
    // 5, 3).
    if (width > size || height > size) {
        // The longer side is scaled to size and the shorter one in proportion. With size 16, a
        // 40x10 tip gives height 10*16/40 = 4 and the area (0, 6, 16, 4). The 64-bit product keeps
        // large sides from overflowing.
        if (width >= height) {
            height = int32_t(int64_t(height) * size / width);
            width = size;
        } else {
            width = int32_t(int64_t(width) * size / height);
            height = size;
        }
        // A thin side can scale to 0 (1x100 into 16 gives a width of 0), so it is raised back to
        // 1.
        width = std::max(width, 1);
        height = std::max(height, 1);
    }
    // Offsets are clamped at 0.
    return TRectangle::fromValues(std::max((size - width) / 2, 0), std::max((size - height) / 2, 0), width,
                                  height);
}

std::string getBrushTipCaption(TBrushType shape, int32_t width, int32_t height) {
    // Every shape other than oval, text and picture types included, gets the square caption.
    return getText(shape == TBrushType::BtOval ? "STRING_CONST.tool.brushTip.round"
                                               : "STRING_CONST.tool.brushTip.square") +
           " " + std::to_string(width) + "x" + std::to_string(height);
}

// Ten tags: round 1, 2, 3, 7 and 15, then square 1, 2, 4, 8 and 16.
std::vector<uint32_t> fixedBrushTips() {
    std::vector<uint32_t> tips;
    for (int32_t size : {1, 2, 3, 7, 15})
        tips.push_back(encodeBrushTip(TBrushType::BtOval, size, size));
    for (int32_t size : {1, 2, 4, 8, 16})
        tips.push_back(encodeBrushTip(TBrushType::BtRectangle, size, size));
    return tips;
}

bool TBrushTipHistory::add(TBrushType shape, int32_t width, int32_t height) {
    // Non-tip shapes return false and leave FChecked untouched. An uncodable size, by contrast,
    // clears it to 0.
    if (shape != TBrushType::BtRectangle && shape != TBrushType::BtOval) return false;
    if (!isBrushTipCodable(width, height)) {
        FChecked = 0;
        return false;
    }
    const uint32_t tag = encodeBrushTip(shape, width, height);
    // FChecked is set before the duplicate test, so adding a fixed tip or a tip already in the
    // history checks it while add returns false.
    FChecked = tag;
    if (std::find(FFixedTips.begin(), FFixedTips.end(), tag) != FFixedTips.end() ||
        std::find(FTips.begin(), FTips.end(), tag) != FTips.end())
        return false;
    // A repeated tip is not moved to the front. Only a new tip is inserted at position 0.
    FTips.insert(FTips.begin(), tag);
    // The eleventh distinct tip pushes the oldest one off the back, keeping at most cCapacity
    // tags.
    if (int32_t(FTips.size()) > cCapacity) FTips.pop_back();
    return true;
}

} // namespace qv

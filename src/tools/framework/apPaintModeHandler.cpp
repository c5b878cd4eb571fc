/*
 * Turns a requested paint mode into the operation a stroke or fill really performs, and applies it
 * to one pixel row at a time under a byte mask where non-zero marks a pixel to change. prepare
 * must run first: it stores the project, lets the pen's eraser rewrite the mode, resolves
 * transparent and tile-mapped cases, binds the edited frames and their backups, and builds the
 * convolution filter or formula the mode needs. The row helpers then read the palette table, the
 * paint mode settings and those frames. TPaintModeFillHandler::apply copies and narrows the mask,
 * picks the colour or alpha row the plane edit mode allows, runs the chosen helper, and finally
 * merges alpha and resets colours under fully transparent pixels.
 */
#include "tools/framework/apPaintModeHandler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apHalftonePattern.h"
#include "tools/framework/apPaintModeDrawHandler.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "tools/framework/suMathLib.h"

namespace qv {

namespace {

// Short names for the two frame planes, the palette index plane and the alpha plane, used when
// asking the project for frames.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// One query shared by every handler; while it is unset, a tile-mapped project always paints in
// replace or full-erase mode.
TPaintModeHandler::TTileMapUpdateModeQuery gTileMapUpdateModeQuery = nullptr;

// Whether the mode is in the set; the set becomes a bit mask at compile time.
constexpr bool isOneOf(TPaintMode mode, std::initializer_list<TPaintMode> modes) {
    // Each listed mode sets the bit at its enum value, so this only works for mode values 0 to 63.
    uint64_t set = 0;
    for (TPaintMode m : modes)
        set |= uint64_t(1) << static_cast<int>(m);
    return (set >> static_cast<int>(mode)) & 1;
}

} // namespace

// Readies the active formula only when a math library with a formula exists; the flag picks which
// formula is used, and prepare passes the inverse flag here.
bool TPaintModeHandler::prepareFormula(bool second) {
    TMathLib* mathLib = getMathLib();
    if (!mathLib || !mathLib->getFormula()) return false;
    mathLib->initActiveFormula(second);
    return true;
}

namespace {

// The selected gradient's first and last index when it is a range gradient, else 0 and 0.
void formulaGradientRange(const TGradientCollection& gradients, int32_t& start, int32_t& end) {
    // Both ends start at 0, so an absent, empty or non-range gradient reports the range 0 to 0.
    start = end = 0;
    if (const TGradient* gradient = gradients.getSelectedGradient();
        gradient && gradient->isRangeGradient() && !gradient->isEmpty()) {
        start = gradient->getFirstSlot()->paletteIndex;
        end = gradient->getLastSlot()->paletteIndex;
    }
}

} // namespace

// Returns false and leaves result untouched when there is no project, math library or formula;
// otherwise the library computes the value from the two inputs, pixel and brush positions, project
// and brush sizes, the gradient range and both drawing colours.
bool TPaintModeHandler::calculateFormula(uint8_t& result, int32_t a, int32_t b, int32_t x, int32_t y,
                                         int32_t bx, int32_t by, int32_t brushWidth, int32_t brushHeight) {
    TMathLib* mathLib = getMathLib();
    // Checked on every call, since the math library and its formula can change between calls.
    if (!FProject || !mathLib || !mathLib->getFormula()) return false;
    int32_t gradientStart = 0, gradientEnd = 0;
    TGradientCollection& gradients = FProject->getGradients();
    formulaGradientRange(gradients, gradientStart, gradientEnd);
    result = mathLib->calculateResult(a, b, x, y, FProject->getWidth(), FProject->getHeight(), bx, by,
                                      brushWidth, brushHeight, gradientStart, gradientEnd, FForegroundColor,
                                      FBackgroundColor, *FColorTable, &gradients);
    return true;
}

// The row form of calculateFormula: the colour row is passed both as input and as the output
// buffer, so each pixel's result replaces its current value in place.
void TPaintModeHandler::calculateFormulaRow(uint8_t* color, const uint8_t* b, const uint8_t* mask,
                                            int32_t count, int32_t x, int32_t y, int32_t bx, int32_t by,
                                            int32_t brushWidth, int32_t brushHeight) {
    TMathLib* mathLib = getMathLib();
    // A missing library or formula, or an empty row, leaves the row unchanged.
    if (!FProject || !mathLib || !mathLib->getFormula() || count <= 0) return;
    int32_t gradientStart = 0, gradientEnd = 0;
    TGradientCollection& gradients = FProject->getGradients();
    formulaGradientRange(gradients, gradientStart, gradientEnd);
    mathLib->calculateRow(count, color, b, mask, x, y, FProject->getWidth(), FProject->getHeight(), bx, by,
                          brushWidth, brushHeight, gradientStart, gradientEnd, FForegroundColor,
                          FBackgroundColor, *FColorTable, &gradients, color);
}

// The colour table is created here and owned by the handler; prepare only replaces its palette.
TPaintModeHandler::TPaintModeHandler() : FColorTable(std::make_unique<TColorTable>()) {}

TPaintModeHandler::~TPaintModeHandler() = default;

// Changes the query for all handlers at once, not only for this instance.
void TPaintModeHandler::setTileMapUpdateModeQuery(TTileMapUpdateModeQuery query) {
    gTileMapUpdateModeQuery = query;
}

// Must run before any row is applied: the row helpers read the mode, inverse flag, frames, palette
// and filter stored here.
void TPaintModeHandler::prepare(TProject* project, const TRGBTable8* rgbTable, TPaintMode mode,
                                bool inverseOperation) {
    FProject = project;
    // Without a table the palette from an earlier prepare stays in use.
    if (rgbTable) FColorTable->setPalette(*rgbTable);
    // The alpha palette is refreshed only when alpha is enabled and an alpha frame is selected;
    // otherwise the previous one is kept.
    if (FProject && FProject->isAlphaEnabled())
        if (TFrame* alpha = FProject->getSelectedFramePlane(kAlpha))
            FAlphaPalette = alpha->getGrayScalePalette();
    // The pen's eraser end changes the mode and the direction of the whole
    // operation: the rows read FInverseOperation (the second colour, darker
    // instead of brighter, erasing outright).
    TPaintMode effectiveMode = mode;
    // The eraser sees the project stored above; with no project it changes nothing.
    bool inverse = inverseOperation;
    applyPenEraser(effectiveMode, inverse);
    FInverseOperation = inverse;
    FPaintMode = getEffectivePaintModeWithoutEraser(effectiveMode, inverse);
    FInitialPaintMode = mode;
    // Reset first, so a project or layer without a transparent index leaves -1, which no palette
    // index equals.
    FProjectTransparentColor = -1;
    if (FProject)
        if (TProjectLayer* layer = FProject->getLayerStack().getActiveLayer())
            FProjectTransparentColor = layer->getTransparentColor();
    // Frames are bound after FProject is set and before the filter, since later steps and every
    // row call use them.
    bindProjectFrames();
    prepareFilter(FPaintMode, FFilter);
    // Only the formula mode needs its formula readied; the inverse flag selects the second
    // formula.
    if (FPaintMode == TPaintMode::PMFormula) prepareFormula(inverse);
}

// Caches the selection map, the selected colour and alpha frames and their backups, which hold the
// pixels as they were when the backup was taken.
void TPaintModeHandler::bindProjectFrames() {
    // Everything is cleared first, so nothing from an earlier project survives when the new
    // project lacks a selection or alpha plane.
    FProjectMask = nullptr;
    FProjectColorFrame = FProjectAlphaFrame = FProjectColorBackupFrame = FProjectAlphaBackupFrame = nullptr;
    if (!FProject) return;
    // The mask map is taken only when pixel selection is on; the alpha frames below only when
    // alpha is enabled.
    if (FProject->isPixelSelectionEnabled()) FProjectMask = FProject->getPixelSelection().getMap();
    FProjectColorFrame = FProject->getSelectedFramePlane(kColor);
    FProjectColorBackupFrame = FProject->getPlaneBackupFrame(kColor);
    if (FProject->isAlphaEnabled()) {
        FProjectAlphaFrame = FProject->getSelectedFramePlane(kAlpha);
        FProjectAlphaBackupFrame = FProject->getPlaneBackupFrame(kAlpha);
    }
}

// Base value; the draw handler overrides it.
int32_t TPaintModeHandler::getEffectiveOpacity255() const {
    return FOpacity255;
}

// One palette step per shade; the draw handler overrides this to scale the step.
double TPaintModeHandler::getShadeStepFactor() const {
    return 1;
}

// The strength of the adjustment modes; 0 when no settings are attached or the mode has no amount.
int32_t TPaintModeHandler::getPaintModeAmount(TPaintMode mode) const {
    if (!FPaintModeSettings) return 0;
    switch (mode) {
    case TPaintMode::PMBrighten:
        return FPaintModeSettings->Brighten;
    case TPaintMode::PMTranslucent:
        return FPaintModeSettings->Translucent;
    case TPaintMode::PMHue:
        return FPaintModeSettings->Hue;
    case TPaintMode::PMSaturation:
        return FPaintModeSettings->Saturation;
    default:
        return 0;
    }
}

// Only when a pen translator exists and its eraser end is in use does it rewrite both the mode and
// the inverse flag, taking into account whether alpha is enabled.
void TPaintModeHandler::applyPenEraser(TPaintMode& mode, bool& inverse) const {
    if (!FProject) return;
    if (const TPenPressureTranslator* translator = getPenPressureTranslator();
        translator && translator->isEraserInUse())
        translator->applyEraserOption(mode, inverse, FProject->isAlphaEnabled());
}

// Works on copies of mode and inverse, so the caller's values stay as given.
TPaintMode TPaintModeHandler::getEffectivePaintMode(TPaintMode mode, bool inverse) const {
    applyPenEraser(mode, inverse);
    return getEffectivePaintModeWithoutEraser(mode, inverse);
}

// Without a project the requested mode is kept as it is.
TPaintMode TPaintModeHandler::getEffectivePaintModeWithoutEraser(TPaintMode mode, bool inverse) const {
    if (!FProject) return mode;
    // A tile-mapped project paints whole values unless the query allows its update mode: the
    // inverse operation becomes full erase, anything else replace.
    if (FProject->isTileMappingEnabled() && !(gTileMapUpdateModeQuery && gTileMapUpdateModeQuery(*FProject)))
        return inverse ? TPaintMode::PMFullErase : TPaintMode::PMReplace;
    const bool colorAndAlpha = getPlaneEditMode() == TPlaneEditMode::pemColorAndAlpha;
    // A drawing colour is transparent when it is the transparent index or
    // the user forced it transparent.
    const int32_t transparent = getTransparentColorIndex();
    const TSharedGlobalUIValues* ui = getSharedGlobalUIValues();
    // Inverse painting draws with the background colour; in colour-and-alpha editing a transparent
    // background erases instead, unless the background is fixed.
    if (inverse && isOneOf(mode, {TPaintMode::PMPaint, TPaintMode::PMCycle, TPaintMode::PMSingleColor,
                                  TPaintMode::PMReplace})) {
        // When only one plane is edited the background colour is always painted.
        if (!colorAndAlpha) return TPaintMode::PMBackgroundColor;
        const bool backgroundTransparent =
            FBackgroundColor == transparent || (ui && ui->getForceBackgroundColorTransparent());
        // Example: in colour-and-alpha editing with background colour 0 and transparent index 0,
        // inverse paint becomes erase, but becomes background colour when the project's background
        // is fixed.
        return backgroundTransparent && !FProject->isBackgroundFixed() ? TPaintMode::PMErase
                                                                       : TPaintMode::PMBackgroundColor;
    }
    // The foreground counts as transparent when it is the transparent index or the user forces it
    // transparent.
    const bool foregroundTransparent =
        FForegroundColor == transparent || (ui && ui->getForceForegroundColorTransparent());
    // Drawing forward with a transparent foreground in colour-and-alpha editing is turned into
    // erase; replace is not in this set and keeps its mode.
    if (!inverse && colorAndAlpha && foregroundTransparent &&
        isOneOf(mode, {TPaintMode::PMPaint, TPaintMode::PMCycle, TPaintMode::PMSingleColor}))
        return TPaintMode::PMErase;
    return mode;
}

// These modes always leave transparent pixels alone, whatever the transparency lock says.
bool TPaintModeHandler::protectsTransparentPixelsByMode(TPaintMode mode) {
    return isOneOf(mode, {TPaintMode::PMColorMixin, TPaintMode::PMLowPass, TPaintMode::PMBlur,
                          TPaintMode::PMBlurAdditive, TPaintMode::PMShade, TPaintMode::PMMultiShade});
}

// True for the protecting modes, or when the transparency lock is on and set to protect
// transparent pixels.
bool TPaintModeHandler::protectsTransparentPixels(TPaintMode mode) const {
    if (protectsTransparentPixelsByMode(mode)) return true;
    return FPaintModeSettings && FPaintModeSettings->transparencyLockEnabled &&
           FPaintModeSettings->transparencyLockType == TTransparencyLockType::tlTransparent;
}

bool TPaintModeHandler::protectsImagePixels() const {
    return FPaintModeSettings && FPaintModeSettings->transparencyLockEnabled &&
           FPaintModeSettings->transparencyLockType == TTransparencyLockType::tlImage;
}

// The active layer's own transparent index wins; without one, index 0 is transparent when alpha is
// enabled, otherwise -1 means no transparent colour.
int32_t TPaintModeHandler::getTransparentColorIndex() const {
    if (!FProject) return -1;
    if (TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
        layer && layer->getTransparentColor() >= 0)
        return layer->getTransparentColor();
    // So with alpha enabled this never returns a negative value.
    return FProject->isAlphaEnabled() ? 0 : -1;
}

// In alpha-only editing the row holds alpha values, and 0 (fully transparent) is the value left
// alone.
int32_t TPaintModeHandler::getColorToSkip() const {
    return getPlaneEditMode() == TPlaneEditMode::pemAlphaOnly ? 0 : getTransparentColorIndex();
}

TPlaneEditMode TPaintModeHandler::getPlaneEditMode() const {
    return FProject ? FProject->getLayerStack().getPlaneEditMode() : TPlaneEditMode::pemColorOnly;
}

bool TPaintModeHandler::hasAlphaPlane() const {
    return FProject && FProject->isAlphaEnabled();
}

// The frame the row operations read and write: the alpha frame in alpha-only editing, else the
// colour frame.
TFrame* TPaintModeHandler::getEditedFrame() const {
    return getPlaneEditMode() == TPlaneEditMode::pemAlphaOnly ? FProjectAlphaFrame : FProjectColorFrame;
}

TFrame* TPaintModeHandler::getEditedBackupFrame() const {
    return getPlaneEditMode() == TPlaneEditMode::pemAlphaOnly ? FProjectAlphaBackupFrame
                                                              : FProjectColorBackupFrame;
}

// Null when no settings or no pattern is attached; callers that get a pattern may rely on the
// settings existing.
THalftonePattern* TPaintModeHandler::getHalftonePattern() const {
    if (!FPaintModeSettings || !FPaintModeSettings->halftonePattern) return nullptr;
    return &FPaintModeSettings->halftonePattern->getPattern();
}

// The level is stored out of 256; for example 128 gives 0.5. Without settings it is 0.
double TPaintModeHandler::getActiveHalftoneLevel() const {
    return FPaintModeSettings ? FPaintModeSettings->getActiveHalfToneLevel256() / 256.0 : 0;
}

// Fills the 3 by 3 kernel for convolution modes; other modes leave the filter as it was.
void TPaintModeHandler::prepareFilter(TPaintMode mode, TConvolutionMatrix& filter) {
    // Nine weights (rows top to bottom), divisor, bias.
    switch (mode) {
    case TPaintMode::PMHighPass:
        // The weights add up to 1 with divisor 1, so flat areas keep their colour and differences
        // to the neighbours are amplified.
        filter = {-1, -1, -1, -1, 9, -1, -1, -1, -1, 1, 0};
        break;
    case TPaintMode::PMLowPass:
        // Averages the centre and its four direct neighbours: a red centre of 100 with four
        // neighbours of 50 gives (100 + 4 * 50) / 5 = 60.
        filter = {0, 1, 0, 1, 1, 1, 0, 1, 0, 5, 0};
        break;
    case TPaintMode::PMBlur:
    case TPaintMode::PMBlurAdditive:
        // Plain average of all nine pixels; the additive blur uses the same kernel but reads
        // pixels already changed.
        filter = {1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 0};
        break;
    case TPaintMode::PMLightEdgesSE:
        // The weights add up to 0, so flat areas become 0 and only edges keep brightness.
        filter = {1, 1, 1, 1, -2, -1, 1, -1, -1, 1, 0};
        break;
    case TPaintMode::PMLightEdgesNW:
        filter = {-1, -1, 1, -1, -2, 1, 1, 1, 1, 1, 0};
        break;
    case TPaintMode::PMEmboss:
        // Same weights as the edge kernel, so a flat area sums to 0 and the bias of 128 turns it
        // to mid grey.
        filter = {1, 1, 1, 1, -2, -1, 1, -1, -1, 1, 128};
        break;
    case TPaintMode::PMEmboss2:
        filter = {-1, -1, 1, -1, -2, 1, 1, 1, 1, 1, 128};
        break;
    default:
        break;
    }
}

// Clears mask bytes of pixels the lock or mode protects, so later steps skip them.
void TPaintModeHandler::protectMask(TPaintMode mode, uint8_t* mask, const uint8_t* targetColor,
                                    const uint8_t* targetAlpha, int32_t count) const {
    const bool keepTransparent = protectsTransparentPixels(mode);
    const bool keepImage = protectsImagePixels();
    if (!keepTransparent && !keepImage) return;
    const bool alpha = hasAlphaPlane() && targetAlpha;
    const int32_t transparent = getTransparentColorIndex();
    // With neither alpha nor a transparent index every pixel counts as image: an image lock clears
    // the whole mask and a transparent lock clears nothing.
    if (!alpha && transparent < 0) {
        // Without a transparent index no pixel is transparent.
        if (keepImage) std::fill(mask, mask + count, uint8_t(0));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // With alpha a pixel is transparent when its alpha is 0; otherwise when its colour equals
        // the transparent index.
        const bool isTransparent = alpha ? targetAlpha[i] == 0 : targetColor[i] == transparent;
        if ((keepTransparent && isTransparent) || (keepImage && !isTransparent)) mask[i] = 0;
    }
}

// Thins the mask with the halftone pattern: pixels whose pattern weight equals the cut value are
// set to value, which the fill handler passes as 0 to drop them.
void TPaintModeHandler::applyDrawingDither(bool inverse, double level, int32_t x, int32_t y, uint8_t value,
                                           uint8_t* mask, int32_t count) const {
    const THalftonePattern* pattern = getHalftonePattern();
    if (!pattern) return;
    // The cut is 1 when exactly one of the operation's inverse flag and the dither-inverse setting
    // is set; both or neither give 0, so the two cancel.
    const int32_t cut = inverse != FPaintModeSettings->ditherInverse ? 1 : 0;
    for (int32_t i = 0; i < count; ++i)
        if (pattern->getWeight(x + i, y, level) == cut) mask[i] = value;
}

// Paints the halftone pattern in two colours: weight 1 gets one colour, anything else the other.
void TPaintModeHandler::applyHalftone(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x,
                                      int32_t y, double level) {
    const THalftonePattern* pattern = getHalftonePattern();
    if (!pattern) return;
    // Either inverse swaps the colours, so the pattern is drawn in background colour on foreground
    // colour.
    const bool inverse = FPaintModeSettings->ditherInverse || FInverseOperation;
    const uint8_t one = inverse ? FBackgroundColor : FForegroundColor;
    const uint8_t zero = inverse ? FForegroundColor : FBackgroundColor;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i]) toModifyColor[i] = pattern->getWeight(x + i, y, level) == 1 ? one : zero;
}

// Writes the same colour to every masked pixel.
void TPaintModeHandler::applyColor(uint8_t* toModifyColor, const uint8_t* mask, uint8_t color,
                                   int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
        if (mask[i]) toModifyColor[i] = color;
}

// A transparent pixel gets the colour outright; any other pixel gets the table's blend of the
// colour and the pixel at the given percentage.
void TPaintModeHandler::applyMix(uint8_t* toModifyColor, const uint8_t* mask, uint8_t color,
                                 int32_t percentage, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        // Compares with the layer's own transparent index, which is -1 when the layer has none, so
        // then every pixel is blended.
        if (toModifyColor[i] == FProjectTransparentColor)
            toModifyColor[i] = color;
        else
            toModifyColor[i] = FColorTable->getTranslucentColor(color, toModifyColor[i], percentage,
                                                                FProjectTransparentColor);
    }
}

// Applies op to each masked pixel that is not the skip colour; a skip of -1 never matches a byte.
template <class TOp>
void TPaintModeHandler::applyColorOperation(uint8_t* toModifyColor, const uint8_t* mask, int32_t count,
                                            int32_t skip, TOp op) {
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] && toModifyColor[i] != skip) toModifyColor[i] = op(toModifyColor[i]);
}

// Moves each masked, non-transparent pixel along the selected gradient; without a project or
// gradient nothing changes.
void TPaintModeHandler::applyShade(uint8_t* toModifyColor, const uint8_t* alphaMask, const uint8_t* mask,
                                   int32_t count) {
    if (!FProject) return;
    const TGradient* gradient = FProject->getGradients().getSelectedGradient();
    if (!gradient) return;
    // One step by default; the inverse operation moves in the other direction.
    int32_t steps = static_cast<int32_t>(getShadeStepFactor());
    if (FInverseOperation) steps = -steps;
    const int32_t transparent = FProjectTransparentColor;
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        // With an alpha row, alpha 0 marks a transparent pixel; otherwise the layer's transparent
        // index does.
        if (alphaMask ? alphaMask[i] == 0 : toModifyColor[i] == transparent) continue;
        toModifyColor[i] = static_cast<uint8_t>(gradient->getNeighbourPaletteIndex(toModifyColor[i], steps));
    }
}

// Like applyShade, but each pixel uses its own gradient: the first multi-shade gradient that holds
// its colour.
void TPaintModeHandler::applyMultiShade(uint8_t* toModifyColor, const uint8_t* alphaMask, const uint8_t* mask,
                                        int32_t count) {
    if (!FProject) return;
    const TGradientCollection& gradients = FProject->getGradients();
    int32_t steps = static_cast<int32_t>(getShadeStepFactor());
    if (FInverseOperation) steps = -steps;
    const int32_t transparent = FProjectTransparentColor;
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        if (alphaMask ? alphaMask[i] == 0 : toModifyColor[i] == transparent) continue;
        // A colour held by no multi-shade gradient stays unchanged.
        if (const TGradient* gradient = gradients.findFirstMultiShadeGradientWithColor(toModifyColor[i]))
            toModifyColor[i] =
                static_cast<uint8_t>(gradient->getNeighbourPaletteIndex(toModifyColor[i], steps));
    }
}

// Paints the background colour, or, when the project's background is fixed, restores the stored
// background pixels.
void TPaintModeHandler::applyBackgroundColor(uint8_t* toModifyColor, uint8_t* toModifyAlpha,
                                             const uint8_t* mask, int32_t count, int32_t x, int32_t y) {
    // Without a fixed background, plain background colour is written to the row.
    if (!FProject || !FProject->isBackgroundFixed()) {
        applyColor(toModifyColor, mask, FBackgroundColor, count);
        return;
    }
    // With an alpha plane, a fixed background is restored only when colour and alpha are edited
    // together; other plane modes leave the row unchanged.
    if (hasAlphaPlane() && getPlaneEditMode() != TPlaneEditMode::pemColorAndAlpha) return;
    FProject->restoreBackground(x, y, count, mask, 0, toModifyColor, toModifyAlpha);
}

// Sets masked pixels to the transparent colour and, when an alpha row is given, to alpha 0.
void TPaintModeHandler::applyFullErase(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                                       int32_t count) const {
    if (hasAlphaPlane() && getPlaneEditMode() != TPlaneEditMode::pemColorAndAlpha) return;
    // A layer without a transparent index erases to the background colour, as
    // the erase mode does; erased alpha is fully transparent.
    const int32_t transparent = getTransparentColorIndex();
    // Without a transparent index the background colour is used, so erasing still gives a defined
    // colour.
    const uint8_t color = transparent >= 0 ? static_cast<uint8_t>(transparent) : FBackgroundColor;
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        toModifyColor[i] = color;
        if (toModifyAlpha) toModifyAlpha[i] = 0;
    }
}

// The amount comes from the settings and turns negative for the inverse operation, so the same
// stroke darkens instead.
void TPaintModeHandler::applyBrighten(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const int32_t skip = getColorToSkip();
    int32_t amount = getPaintModeAmount(TPaintMode::PMBrighten);
    // The hue and saturation shifts below negate their amounts the same way.
    if (FInverseOperation) amount = -amount;
    applyColorOperation(toModifyColor, mask, count, skip,
                        [&](uint8_t c) { return FColorTable->getBrighterColor(c, amount, skip); });
}

void TPaintModeHandler::applyHueShift(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const int32_t skip = getColorToSkip();
    int32_t amount = getPaintModeAmount(TPaintMode::PMHue);
    if (FInverseOperation) amount = -amount;
    applyColorOperation(toModifyColor, mask, count, skip,
                        [&](uint8_t c) { return FColorTable->getHueShiftedColor(c, amount, skip); });
}

void TPaintModeHandler::applySaturationShift(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const int32_t skip = getColorToSkip();
    int32_t amount = getPaintModeAmount(TPaintMode::PMSaturation);
    if (FInverseOperation) amount = -amount;
    applyColorOperation(toModifyColor, mask, count, skip,
                        [&](uint8_t c) { return FColorTable->getSaturationShiftedColor(c, amount, skip); });
}

// Invert and gray take no amount, so the inverse flag has no effect on them.
void TPaintModeHandler::applyInvert(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const int32_t skip = getColorToSkip();
    applyColorOperation(toModifyColor, mask, count, skip,
                        [&](uint8_t c) { return FColorTable->getInvertedColor(c, skip); });
}

void TPaintModeHandler::applyGray(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const int32_t skip = getColorToSkip();
    applyColorOperation(toModifyColor, mask, count, skip,
                        [&](uint8_t c) { return FColorTable->getGrayColor(c, skip); });
}

// Copies pixels from the spare frame into the row; nothing happens without a project or an enabled
// spare frame.
void TPaintModeHandler::applyRubThrough(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                                        int32_t count, int32_t x, int32_t y) const {
    if (!FProject || !FProject->isSpareFrameEnabled()) return;
    const bool alpha = hasAlphaPlane();
    const TPlaneEditMode mode = getPlaneEditMode();
    if (alpha && mode != TPlaneEditMode::pemColorAndAlpha) return;
    // Pixels outside the source frame, and rows outside its height, are left unchanged.
    auto copyFrom = [&](const TFrame* source, uint8_t* target) {
        if (!source || !target || y < 0 || y >= source->getHeight()) return;
        for (int32_t i = 0; i < count; ++i)
            if (mask[i] && x + i >= 0 && x + i < source->getWidth()) target[i] = source->getPixel(x + i, y);
    };
    // With colour-and-alpha editing both planes are copied; the check before returned for any
    // other mode while alpha is enabled.
    if (alpha && mode == TPlaneEditMode::pemColorAndAlpha) {
        copyFrom(FProject->getSpareFrame(kColor), toModifyColor);
        copyFrom(FProject->getSpareFrame(kAlpha), toModifyAlpha);
    } else {
        // Without an alpha plane, the spare frame of the main edit plane is copied into the colour
        // row.
        copyFrom(FProject->getSpareFrame(FProject->getLayerStack().getMainEditPlane()), toModifyColor);
    }
}

// Convolves the row with the prepared 3 by 3 kernel and maps each result back to the nearest
// palette colour.
void TPaintModeHandler::applyFilter(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x,
                                    int32_t y, bool additive) {
    // The normal filters read the backup, so repeated passes in one stroke give the same result;
    // the additive blur reads the current frame and builds on earlier passes.
    const TFrame* source = additive ? getEditedFrame() : getEditedBackupFrame();
    if (!source || count <= 0 || source->getWidth() <= 0 || source->getHeight() <= 0) return;
    const int32_t width = source->getWidth();
    const int32_t height = source->getHeight();
    // Three source rows, one pixel wider on either side; columns outside the
    // frame repeat its edge pixel, rows outside it repeat the edge row.
    const auto span = static_cast<size_t>(count) + 2;
    // Reused per thread, so rows need no allocation after the first call.
    thread_local std::vector<uint8_t> rowBuffer;
    rowBuffer.resize(span * 3);
    std::array<uint8_t*, 3> rows{rowBuffer.data(), rowBuffer.data() + span, rowBuffer.data() + 2 * span};
    for (int32_t r = 0; r < 3; ++r) {
        // Example: for y = 0 the row above is clamped to row 0, so the top row is read twice.
        const int32_t sy = std::clamp(y - 1 + r, 0, height - 1);
        for (size_t k = 0; k < span; ++k) {
            // Buffer column k holds frame column x - 1 + k, so pixel i reads buffer columns i to i
            // + 2.
            const int32_t sx = std::clamp(x - 1 + static_cast<int32_t>(k), 0, width - 1);
            rows[size_t(r)][k] = source->getPixel(sx, sy);
        }
    }
    // The additive blur uses this row's current values as the middle row, so pixels already
    // changed earlier in the stroke feed the blur.
    if (additive) std::copy(toModifyColor, toModifyColor + count, rows[1] + 1);
    const int32_t skip = getColorToSkip();
    const TRGBTable8& table = FColorTable->rgbTable();
    // Slots 9 and 10 of the filter hold the divisor and the bias.
    const double divisor = FFilter[9];
    const double bias = FFilter[10];
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        int64_t red = 0, green = 0, blue = 0;
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                // Zero weights are skipped; the low-pass kernel, for example, reads only five of
                // the nine pixels.
                const auto weight = static_cast<int64_t>(FFilter[size_t(r * 3 + c)]);
                if (weight == 0) continue;
                // Indices are looked up in the palette, so the kernel works on RGB values, not on
                // indices.
                const TRGBTableEntry& entry = table[rows[size_t(r)][size_t(i + c)]];
                red += weight * entry.red;
                green += weight * entry.green;
                blue += weight * entry.blue;
            }
        auto channel = [&](int64_t sum) {
            // A divisor of 0 yields only the bias; the value is then rounded and held within 0 to
            // 255.
            const double value = divisor != 0 ? double(sum) / divisor + bias : bias;
            return static_cast<int32_t>(std::clamp(std::round(value), 0.0, 255.0));
        };
        // The nearest colour never picks the skip colour.
        toModifyColor[i] = FColorTable->getNearestColor(channel(red), channel(green), channel(blue), skip);
    }
}

// Edits the pixel selection instead of pixels: masked positions are added, or removed by the
// inverse operation.
void TPaintModeHandler::applySelection(const uint8_t* mask, int32_t count, int32_t x, int32_t y) const {
    if (!FProject || !FProject->isPixelSelectionEnabled()) return;
    TBooleanMap* map = FProject->getPixelSelection().getMap();
    if (!map) return;
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        // The colour and alpha rows are untouched in this mode.
        if (FInverseOperation)
            map->clearValue(x + i, y);
        else
            map->setValue(x + i, y);
    }
}

// Blends each masked pixel half and half with the pixel that stood there at the backup.
void TPaintModeHandler::applyColorMixin(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x,
                                        int32_t y) {
    const TFrame* backup = getEditedBackupFrame();
    if (!backup || y < 0 || y >= backup->getHeight()) return;
    const int32_t skip = getColorToSkip();
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i] || x + i < 0 || x + i >= backup->getWidth()) continue;
        const uint8_t start = backup->getPixel(x + i, y);
        // Pixels whose backup value is the skip colour keep their current value.
        if (start == skip) continue;
        // The percentage 50 weighs the backup pixel and the current one equally.
        toModifyColor[i] = FColorTable->getTranslucentColor(start, toModifyColor[i], 50, skip);
    }
}

// Gives colour pixels with alpha 0 a neutral value: the stored background when it is fixed,
// otherwise the transparent index.
void TPaintModeHandler::resetFullyTransparentPixels(uint8_t* colorRow, const uint8_t* alphaRow,
                                                    const uint8_t* mask, int32_t count, int32_t x,
                                                    int32_t y) const {
    if (!FProject || !colorRow || !alphaRow) return;
    // With a fixed background only masked pixels with alpha 0 are restored; the alpha row itself
    // is not written.
    if (FProject->isBackgroundFixed()) {
        thread_local std::vector<uint8_t> cleared;
        cleared.assign(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i)
            cleared[size_t(i)] = mask[i] && alphaRow[i] == 0 ? 1 : 0;
        // The mask built just above limits the restore to those pixels.
        FProject->restoreBackground(x, y, count, cleared.data(), 0, colorRow, nullptr);
        return;
    }
    // Nothing is reset when the layer has no transparent index and alpha is disabled.
    const int32_t transparent = getTransparentColorIndex();
    if (transparent < 0) return;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] && alphaRow[i] == 0) colorRow[i] = static_cast<uint8_t>(transparent);
}

// TPaintModeFillHandler

void TPaintModeFillHandler::apply(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                                  int32_t count, int32_t x, int32_t y) {
    // An empty row changes nothing.
    if (count <= 0) return;
    thread_local std::vector<uint8_t> maskBuffer;
    // The caller's mask is copied, because dithering and protection clear bytes of it.
    maskBuffer.assign(mask, mask + count);
    uint8_t* workMask = maskBuffer.data();
    // Dither while drawing thins the mask first; the halftone mode draws its own pattern instead.
    if (FPaintModeSettings && FPaintModeSettings->ditherWhileDrawing && FPaintMode != TPaintMode::PMHalftone)
        applyDrawingDither(FInverseOperation, getActiveHalftoneLevel(), x, y, 0, workMask, count);

    uint8_t* colorRow = toModifyColor;
    uint8_t* alphaRow = toModifyAlpha;
    // The plane edit mode decides which rows the mode may change.
    const TPlaneEditMode planeMode = getPlaneEditMode();
    // Colour-only editing hides the alpha row, so no step writes alpha.
    if (planeMode == TPlaneEditMode::pemColorOnly) {
        alphaRow = nullptr;
    } else if (planeMode == TPlaneEditMode::pemAlphaOnly) {
        // In alpha-only editing the colour operations work on the alpha row, falling back to the
        // colour row when no alpha row is given.
        colorRow = toModifyAlpha ? toModifyAlpha : toModifyColor;
        alphaRow = nullptr;
    }
    // Protection always judges the real colour and alpha rows, not the remapped ones.
    protectMask(FPaintMode, workMask, toModifyColor, hasAlphaPlane() ? toModifyAlpha : nullptr, count);

    switch (FPaintMode) {
    case TPaintMode::PMPaint:
        // Mixing on alpha blends with a percentage from the opacity: opacity 128 gives 128 * 100 /
        // 255 = 50 percent.
        if (alphaRow && FPaintModeSettings && FPaintModeSettings->mixPaintOnAlpha)
            applyMix(colorRow, workMask, getDrawingColor(), getEffectiveOpacity255() * 100 / 255, count);
        else
            applyColor(colorRow, workMask, getDrawingColor(), count);
        break;
    case TPaintMode::PMHalftone:
        applyHalftone(colorRow, workMask, count, x, y, getActiveHalftoneLevel());
        break;
    case TPaintMode::PMFormula:
        applyFormula(colorRow, workMask, count, x, y);
        break;
    case TPaintMode::PMErase:
        applyErase(colorRow, alphaRow, workMask, count);
        break;
    case TPaintMode::PMBackgroundColor:
        applyBackgroundColor(colorRow, alphaRow, workMask, count, x, y);
        break;
    case TPaintMode::PMBrighten:
        applyBrighten(colorRow, workMask, count);
        break;
    case TPaintMode::PMTranslucent:
        applyTranslucence(colorRow, workMask, count);
        break;
    case TPaintMode::PMColorize:
        applyColorize(colorRow, workMask, count);
        break;
    case TPaintMode::PMHue:
        applyHueShift(colorRow, workMask, count);
        break;
    case TPaintMode::PMSaturation:
        applySaturationShift(colorRow, workMask, count);
        break;
    case TPaintMode::PMDifference:
        applyDifference(colorRow, workMask, count);
        break;
    case TPaintMode::PMHighPass:
    case TPaintMode::PMLowPass:
    case TPaintMode::PMBlur:
    case TPaintMode::PMLightEdgesSE:
    case TPaintMode::PMLightEdgesNW:
    case TPaintMode::PMEmboss:
    case TPaintMode::PMEmboss2:
        applyFilter(colorRow, workMask, count, x, y, false);
        break;
    case TPaintMode::PMGray:
        applyGray(colorRow, workMask, count);
        break;
    case TPaintMode::PMRub:
        applyRubThrough(colorRow, alphaRow, workMask, count, x, y);
        break;
    case TPaintMode::PMInvert:
        applyInvert(colorRow, workMask, count);
        break;
    case TPaintMode::PMShade:
        applyShade(colorRow, alphaRow, workMask, count);
        break;
    case TPaintMode::PMMultiShade:
        applyMultiShade(colorRow, toModifyAlpha, workMask, count);
        break;
    case TPaintMode::PMSelection:
        applySelection(workMask, count, x, y);
        break;
    default:
        // Modes without their own branch paint the drawing colour.
        applyColor(colorRow, workMask, getDrawingColor(), count);
        break;
    }

    // Alpha follow-up runs only when the project has an alpha plane.
    if (hasAlphaPlane()) {
        // Erase handles alpha itself, and a restored fixed background keeps its alpha, so both
        // skip the union with full coverage.
        if (planeMode == TPlaneEditMode::pemColorAndAlpha && FPaintMode != TPaintMode::PMErase &&
            !(FPaintMode == TPaintMode::PMBackgroundColor && FProject->isBackgroundFixed()))
            applyFillAlphaUnion(colorRow, alphaRow, workMask, count, false);
        // Runs on the real rows, so colour under alpha 0 ends up transparent or restored in every
        // plane mode.
        resetFullyTransparentPixels(toModifyColor, toModifyAlpha, workMask, count, x, y);
    }
}

// Unites full coverage, scaled by opacity, into the alpha row, or removes it when inverse is set.
void TPaintModeFillHandler::applyFillAlphaUnion(uint8_t* /*colorRow*/, uint8_t* alphaRow, const uint8_t* mask,
                                                int32_t count, bool inverse) const {
    if (!hasAlphaPlane() || !alphaRow) return;
    const int32_t opacity = getEffectiveOpacity255();
    // An opacity below 1 leaves alpha unchanged.
    if (opacity < 1) return;
    // These modes change only existing pixels or the selection, so they add no coverage.
    if (isOneOf(FPaintMode,
                {TPaintMode::PMRub, TPaintMode::PMShade, TPaintMode::PMMultiShade, TPaintMode::PMSelection}))
        return;
    thread_local std::vector<uint8_t> full;
    // Every pixel joins with value 255, and the all-255 map turns that into full level 255, so
    // only the opacity scales the result.
    full.assign(static_cast<size_t>(count), 255);
    TByteArray8 opaque{};
    opaque.fill(255);
    // Opacity above 255 is capped; at 255 a union makes the pixel opaque and an inverse union
    // makes it fully transparent.
    const auto op8 = static_cast<uint8_t>(std::min(opacity, 255));
    // The base side reads the project's alpha palette, so stored alpha values are turned into
    // levels before merging.
    if (inverse)
        TRgbaProcessing::applyInverseAlphaUnion(alphaRow, full.data(), mask, count, op8, FAlphaPalette,
                                                opaque);
    else
        TRgbaProcessing::applyAlphaUnion(alphaRow, full.data(), mask, count, op8, FAlphaPalette, opaque);
}

// The formula gets the foreground colour as second input for every pixel, and the fill treats the
// whole project as the brush area.
void TPaintModeFillHandler::applyFormula(uint8_t* toModifyColor, const uint8_t* mask, int32_t count,
                                         int32_t x, int32_t y) {
    if (!FProject || count <= 0) return;
    // One foreground byte per pixel.
    const std::vector<uint8_t> fillColor(size_t(count), FForegroundColor);
    calculateFormulaRow(toModifyColor, fillColor.data(), mask, count, x, y, x, y, FProject->getWidth(),
                        FProject->getHeight());
}

// Erases colour when there is no alpha plane, or alpha when colour and alpha are edited together.
void TPaintModeFillHandler::applyErase(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                                       int32_t count) {
    // Without alpha, erasing paints the layer's transparent index, or the background colour when
    // it has none.
    if (!hasAlphaPlane()) {
        const int32_t transparent = FProjectTransparentColor;
        applyColor(toModifyColor, mask,
                   transparent >= 0 ? static_cast<uint8_t>(transparent) : FBackgroundColor, count);
        return;
    }
    // With alpha but only one plane edited, erasing changes nothing.
    if (getPlaneEditMode() != TPlaneEditMode::pemColorAndAlpha || !toModifyAlpha) return;
    // The inverse erase clears alpha outright instead of scaling it by opacity.
    if (FInverseOperation) {
        for (int32_t i = 0; i < count; ++i)
            if (mask[i]) toModifyAlpha[i] = 0;
        return;
    }
    // Otherwise alpha is reduced by the opacity; apply then resets the colour of pixels whose
    // alpha reached 0.
    applyFillAlphaUnion(toModifyColor, toModifyAlpha, mask, count, true);
}

// Colours each masked pixel with the drawing colour through the table; -1 means no colour is
// skipped.
void TPaintModeFillHandler::applyColorize(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const uint8_t color = getDrawingColor();
    for (int32_t i = 0; i < count; ++i)
        if (mask[i]) toModifyColor[i] = FColorTable->getColorized(color, toModifyColor[i], -1);
}

// Replaces each masked pixel with the table's difference of the pixel and the drawing colour.
void TPaintModeFillHandler::applyDifference(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    const uint8_t color = getDrawingColor();
    for (int32_t i = 0; i < count; ++i)
        if (mask[i]) toModifyColor[i] = FColorTable->getDifferenceColor(toModifyColor[i], color, -1);
}

// Without settings there is no percentage, so the row stays as it is.
void TPaintModeFillHandler::applyTranslucence(uint8_t* toModifyColor, const uint8_t* mask, int32_t count) {
    if (!FPaintModeSettings) return;
    const uint8_t color = getDrawingColor();
    // The same percentage is used for every pixel; transparent pixels are blended like any other,
    // since -1 skips no colour.
    const int32_t percent = FPaintModeSettings->Translucent;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i])
            toModifyColor[i] = FColorTable->getTranslucentColor(color, toModifyColor[i], percent, -1);
}

} // namespace qv

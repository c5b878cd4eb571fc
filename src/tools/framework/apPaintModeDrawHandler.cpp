/*
 * Lays brush dabs into the project's selected frame planes under a paint mode, row by row, and
 * marks the written pixels in the project's modification map. prepare captures the per-stroke
 * state (brush, alpha palettes, pressure translator, cycle start), prepareStroke builds the smear
 * brush, paintBrush lays each dab through paintDab, and finalizeStroke closes a stroke by
 * resetting the cycle color and capturing a slightly smaller smear brush. paintDab reads brush and
 * picture rows and builds a coverage mask. It narrows that mask by protection, selection and the
 * mode, then unites alpha and writes the planes through it. TRgbaProcessing holds the alpha union
 * and inverse union on palette indexes.
 */
#include "tools/framework/apPaintModeDrawHandler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apHalftonePattern.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
namespace GD = apGlobalDefinitions;

// Whether the mode is in the set; the set becomes a bit mask at compile time.
constexpr bool isOneOf(TPaintMode mode, std::initializer_list<TPaintMode> modes) {
    // Each mode sets its own bit in the set; the shift fits only for mode values below 64.
    uint64_t set = 0;
    for (TPaintMode m : modes)
        set |= uint64_t(1) << static_cast<int>(m);
    return (set >> static_cast<int>(mode)) & 1;
}

// These modes take their input from the current frame, so each dab builds on what earlier dabs of
// the stroke wrote; the other modes read the backup taken before the stroke.
bool readsCurrentPixels(TPaintMode mode) {
    return isOneOf(mode, {TPaintMode::PMBlurAdditive, TPaintMode::PMSmear, TPaintMode::PMBlend});
}

// Row buffers of one dab, grown once and reused by every following dab.
struct TDabRows {
    // One vector per kind of row, each at least as long as the widest row asked for so far; resize
    // never shrinks them.
    std::vector<uint8_t> brushColor, brushAlpha, mask, color, alpha, unionMask;
    void resize(int32_t count) {
        const auto n = static_cast<size_t>(count);
        for (auto* row : {&brushColor, &brushAlpha, &mask, &color, &alpha, &unionMask})
            if (row->size() < n) row->resize(n);
    }
};

// An empty side adds nothing, so uniting with an empty dab keeps the other rectangle.
TRectangle unite(const TRectangle& a, const TRectangle& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    TRectangle result = a;
    result.include(b);
    return result;
}

} // namespace

// TRgbaProcessing

void TRgbaProcessing::applyAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion,
                                      const uint8_t* mask, int32_t count, uint8_t opacity,
                                      const TByteArray8& baseAlphaMap, const TByteArray8& alphaMapToUnion) {
    for (int32_t i = 0; i < count; ++i) {
        // A null mask means every pixel takes part.
        if (mask && !mask[i]) continue;
        const uint8_t a = baseAlphaMap[baseAlphaIndexes[i]];
        // A fully opaque pixel cannot gain alpha.
        if (a == 255) continue;
        const uint8_t b = GD::alphaMultiply(alphaMapToUnion[alphaIndexesToUnion[i]], opacity);
        // A full-strength contribution stores 255 at once; otherwise the two alphas, each read
        // through its palette, are united.
        baseAlphaIndexes[i] = b == 255 ? 255 : GD::alphaUnion(a, b);
    }
}

void TRgbaProcessing::applyAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion,
                                      int32_t count, uint8_t opacity, const TByteArray8& baseAlphaMap,
                                      const TByteArray8& alphaMapToUnion) {
    applyAlphaUnion(baseAlphaIndexes, alphaIndexesToUnion, nullptr, count, opacity, baseAlphaMap,
                    alphaMapToUnion);
}

void TRgbaProcessing::applyInverseAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion,
                                             const uint8_t* mask, int32_t count, uint8_t opacity,
                                             const TByteArray8& baseAlphaMap,
                                             const TByteArray8& alphaMapToUnion) {
    for (int32_t i = 0; i < count; ++i) {
        if (mask && !mask[i]) continue;
        const uint8_t a = baseAlphaMap[baseAlphaIndexes[i]];
        // A fully transparent pixel cannot lose alpha.
        if (a == 0) continue;
        const uint8_t b = GD::alphaMultiply(alphaMapToUnion[alphaIndexesToUnion[i]], opacity);
        // Row b', column a: a reduced by the fraction b' / 255 (strength 0 keeps a).
        baseAlphaIndexes[i] = b == 255 ? 0 : GD::inverseAlphaUnion(b, a);
    }
}

// TPaintModeDrawHandler

TPaintModeDrawHandler::TPaintModeDrawHandler() = default;

TPaintModeDrawHandler::~TPaintModeDrawHandler() = default;

void TPaintModeDrawHandler::prepare(TProject* project, TBitmapBrush* brush, TPoint initialBrushPos,
                                    TPaintMode mode, bool inverseOperation, bool usePressure) {
    // A null brush keeps the previous foreground color.
    if (brush) FForegroundColor = brush->getColor();
    const TFrame* colorFrame = project ? project->getSelectedFramePlane() : nullptr;
    TPaintModeHandler::prepare(project, colorFrame ? colorFrame->getRgbTablePtr() : nullptr, mode,
                               inverseOperation);
    FInitialBrushPos = initialBrushPos;
    // gUndefinedPoint means no dab has been painted yet; captureSmearBrush drops the smear brush
    // for it.
    FBrushPaintPos = gUndefinedPoint;
    FBrush = brush;
    // The brush alpha palette turns brush alpha indexes into alpha values. A brush's own alpha
    // frame supplies its gray palette, and a brush without alpha on an alpha project counts as
    // fully opaque everywhere. Otherwise every entry stays 0.
    FBrushAlphaPalette.fill(0);
    if (brush && brush->isAlphaEnabled()) {
        if (TFrame* alpha = brush->getCurrentFrame(kAlpha)) FBrushAlphaPalette = alpha->getGrayScalePalette();
    } else if (project && project->isAlphaEnabled()) {
        FBrushAlphaPalette.fill(255);
    }
    if (!FPenPressureTranslator) FPenPressureTranslator = getPenPressureTranslator();
    // Pressure counts only when a translator exists, which lets later code dereference
    // FPenPressureTranslator whenever FUsePressure is set.
    FUsePressure = usePressure && FPenPressureTranslator != nullptr;
    FModificationMap = project ? &project->getModificationMap() : nullptr;
    // The cycle index of the selected gradient at the start of the stroke; finalizeStroke takes
    // the cycle color from it.
    FColorCyclingGradientStart = 0;
    if (project)
        if (const TGradient* gradient = project->getGradients().getSelectedGradient())
            FColorCyclingGradientStart = gradient->getCurrentCycleIndex();
}

bool TPaintModeDrawHandler::pressureDrivesOpacity() const {
    return FUsePressure && FPenPressureTranslator->canApplyOpacity();
}

bool TPaintModeDrawHandler::pressureDrivesPaintMode(TPaintMode mode) const {
    return FUsePressure && FPenPressureTranslator->canApplyPaintModeScale(mode);
}

int32_t TPaintModeDrawHandler::getEffectiveOpacity255() const {
    // The preset is mapped to a percent, passed through the translator, clamped and mapped back.
    // FOpacity255 128 gives preset 50, and a translator answer of 80 gives lround(204.0) = 204.
    if (!pressureDrivesOpacity()) return FOpacity255;
    const auto preset100 = static_cast<int32_t>(std::lround(FOpacity255 * 100.0 / 255.0));
    const int32_t percent = std::clamp(FPenPressureTranslator->getOpacityValue(preset100), 0, 100);
    return static_cast<int32_t>(std::lround(percent * 255.0 / 100.0));
}

double TPaintModeDrawHandler::getShadeStepFactor() const {
    // Without pressure control or a project the step stays 1.
    if (!pressureDrivesPaintMode(TPaintMode::PMShade) || !FProject) return 1;
    const TGradient* gradient = FProject->getGradients().getSelectedGradient();
    const int32_t length = gradient ? gradient->getLength() : 0;
    // Scales the gradient length by the pressure percentage, with a floor of 1: scale 50 on a
    // 32-slot gradient gives 16.
    return std::max(1.0, FPenPressureTranslator->getPaintModeScale(TPaintMode::PMShade) / 100.0 * length);
}

int32_t TPaintModeDrawHandler::getPaintModeAmount(TPaintMode mode) const {
    // Pressure replaces the mode's preset amount when the translator can drive this mode.
    if (pressureDrivesPaintMode(mode)) return FPenPressureTranslator->getPaintModeScale(mode);
    return TPaintModeHandler::getPaintModeAmount(mode);
}

void TPaintModeDrawHandler::prepareStroke() {
    // Each stroke starts with an unshrunk smear brush.
    FSmearStep = 0;
    if (FPaintMode == TPaintMode::PMSmear || FPaintMode == TPaintMode::PMBlend)
        captureSmearBrush(FInitialBrushPos);
}

TRectangle TPaintModeDrawHandler::paintBrush(TPoint brushTopLeftPos) {
    if (!FBrush || !FProject) return TRectangle{};
    // Modes other than smear and blend paint with the tool brush itself.
    if (FPaintMode != TPaintMode::PMSmear && FPaintMode != TPaintMode::PMBlend)
        return paintDab(*FBrush, brushTopLeftPos, FPaintMode);
    TRectangle result;
    if (FSmearBrush) {
        // Places the smear brush so that its handle sits where the tool brush's handle would.
        const TPoint smearPos = FSmearBrush->getOrigin(FBrush->getHandlePosition(brushTopLeftPos), true);
        // On an alpha project the override mode carries the captured transparency over; without
        // alpha, a plain paint is enough.
        const TPaintMode dabMode = FProject->isAlphaEnabled()
                                       ? TPaintMode::PMPaintOverrideAlphaByTransparentColor
                                       : TPaintMode::PMPaint;
        result = paintDab(*FSmearBrush, smearPos, dabMode);
        // Blend lays a color-mixin dab over the smeared copy and reports both areas together.
        if (FPaintMode == TPaintMode::PMBlend)
            result = unite(result, paintDab(*FSmearBrush, smearPos, TPaintMode::PMColorMixin));
    }
    // Kept even when nothing was painted, so that the smear starts again
    // once the stroke comes back onto the picture.
    FBrushPaintPos = brushTopLeftPos;
    return result;
}

TRectangle TPaintModeDrawHandler::paintDab(TBitmapBrush& brush, TPoint pos, TPaintMode dabMode) {
    // The dab's brush color becomes the foreground for the mode, and the position is recorded as
    // the last paint position.
    FForegroundColor = brush.getColor();
    FBrushPaintPos = pos;
    // The brush rectangle is clipped to the picture and then to the draw limit, if one is set; an
    // empty result paints nothing.
    const TRectangle brushArea = brush.getArea(pos);
    TRectangle area = brushArea.getOverlay(FProject->getSizeAsRectangle());
    if (area.isEmpty()) return TRectangle{};
    if (!FDrawLimit.isEmpty()) {
        area = area.getOverlay(FDrawLimit);
        if (area.isEmpty()) return TRectangle{};
    }
    const TFrame* brushColorFrame = brush.getCurrentFrame(kColor);
    const TFrame* brushAlphaFrame = brush.isAlphaEnabled() ? brush.getCurrentFrame(kAlpha) : nullptr;
    if (!brushColorFrame) return TRectangle{};
    bindProjectFrames();
    if (!FProjectColorFrame) return TRectangle{};

    // Alpha rows are read and written only when the alpha plane is in use and bound.
    const bool projectAlpha = hasAlphaPlane() && FProjectAlphaFrame;
    // These modes ignore the brush shape: the mask starts as the whole rectangle and the mode
    // itself decides which pixels change.
    const bool respectsShape = !isOneOf(dabMode, {TPaintMode::PMPaintOverrideAlphaByTransparentColor,
                                                  TPaintMode::PMFullErase, TPaintMode::PMReplace});
    const TFrame* colorSource =
        readsCurrentPixels(FPaintMode) ? FProjectColorFrame : FProjectColorBackupFrame;
    // With pressure-driven opacity, alpha is read from the current plane so that overlapping dabs
    // build up; otherwise every dab unites with the alpha from before the stroke.
    const TFrame* alphaSource = pressureDrivesOpacity() ? FProjectAlphaFrame : FProjectAlphaBackupFrame;
    const TPlaneEditMode planeMode = getPlaneEditMode();
    const bool alphaIsMainPlane = FProject->getLayerStack().getMainEditPlane() == kAlpha;
    // Modes that set alpha themselves skip the brush alpha union below; the background color mode
    // counts as one only when the background is fixed.
    const bool setsAlphaItself =
        isOneOf(dabMode, {TPaintMode::PMPaintOverrideAlphaByTransparentColor, TPaintMode::PMErase,
                          TPaintMode::PMFullErase, TPaintMode::PMReplace}) ||
        (dabMode == TPaintMode::PMBackgroundColor && FProject->isBackgroundFixed());
    const uint8_t brushTransparent = brush.getTransparentColor();

    const int32_t count = area.width;
    // thread_local keeps the buffers from one dab to the next without sharing them between
    // threads.
    thread_local TDabRows rows;
    rows.resize(count);
    uint8_t* brushColor = rows.brushColor.data();
    uint8_t* brushAlpha = rows.brushAlpha.data();
    uint8_t* mask = rows.mask.data();
    uint8_t* color = rows.color.data();
    uint8_t* alpha = projectAlpha ? rows.alpha.data() : nullptr;
    // The offset from picture column to brush column: a brush at pos.x -3, clipped to area.left 0,
    // starts reading at brush column 3.
    const int32_t bx = area.left - pos.x;

    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const int32_t by = y - pos.y;
        brushColorFrame->getPixels(bx, by, brushColor, count);
        // A brush with alpha uses its alpha as coverage, so any nonzero alpha counts in the mask.
        if (brushAlphaFrame) {
            brushAlphaFrame->getPixels(bx, by, brushAlpha, count);
            if (respectsShape)
                std::copy(brushAlpha, brushAlpha + count, mask);
            else
                std::fill(mask, mask + count, uint8_t(1));
        } else {
            // Without brush alpha, coverage comes from the transparent color, and covered pixels
            // get alpha 255 for the union.
            for (int32_t i = 0; i < count; ++i) {
                const bool covered = brushColor[i] != brushTransparent;
                brushAlpha[i] = covered ? 255 : 0;
                mask[i] = !respectsShape || covered ? 1 : 0;
            }
        }
        // A null backup source falls back to the current frame.
        if (colorSource)
            colorSource->getPixels(area.left, y, color, count);
        else
            FProjectColorFrame->getPixels(area.left, y, color, count);
        if (alpha) (alphaSource ? alphaSource : FProjectAlphaFrame)->getPixels(area.left, y, alpha, count);

        // Protection runs first and the selection clip second, so the mode only sees pixels it may
        // change; a selection dab is never clipped by the selection it edits.
        protectMask(dabMode, mask, color, alpha, count);
        if (FProjectMask && dabMode != TPaintMode::PMSelection)
            for (int32_t i = 0; i < count; ++i)
                if (mask[i] && !FProjectMask->getValue(area.left + i, y)) mask[i] = 0;

        // The mode may still clear mask bits (dithering, or pixels the brush leaves out), and
        // every later step uses the final mask.
        applyModeToRow(brush, dabMode, color, alpha, brushColor, brushAlpha, mask, count, area.left, y, bx,
                       by);

        // Alpha is united and written only when both planes are edited;
        // resetFullyTransparentPixels then runs on every alpha project where alpha is not the main
        // plane.
        if (alpha && !alphaIsMainPlane) {
            if (planeMode == TPlaneEditMode::pemColorAndAlpha) {
                if (!setsAlphaItself) applyBrushAlphaUnion(alpha, brushAlpha, mask, color, count);
                FProjectAlphaFrame->setPixelsMask(area.left, y, alpha, mask, count);
            }
            resetFullyTransparentPixels(color, alpha, mask, count, area.left, y);
        }
        // Where alpha is the main plane, the dab does not write the color plane.
        if (alphaIsMainPlane) {
            if (alpha) FProjectAlphaFrame->setPixelsMask(area.left, y, alpha, mask, count);
        } else {
            FProjectColorFrame->setPixelsMask(area.left, y, color, mask, count);
        }
        // Only pixels that were written are marked as modified.
        if (FModificationMap) FModificationMap->logicOr(area.left, y, count, mask);
    }
    return area;
}

void TPaintModeDrawHandler::applyBrushAlphaUnion(uint8_t* targetAlpha, const uint8_t* brushAlpha,
                                                 const uint8_t* mask, const uint8_t* targetColor,
                                                 int32_t count) {
    const int32_t opacity = getEffectiveOpacity255();
    // An opacity below 1 leaves alpha as it is.
    if (opacity < 1) return;
    if (isOneOf(FPaintMode,
                {TPaintMode::PMRub, TPaintMode::PMShade, TPaintMode::PMMultiShade, TPaintMode::PMSelection}))
        return;
    thread_local std::vector<uint8_t> unionMask;
    // Works on a copy, so that protecting it under the stroke's mode leaves the caller's mask
    // untouched.
    unionMask.assign(mask, mask + count);
    protectMask(FPaintMode, unionMask.data(), targetColor, targetAlpha, count);
    const auto op8 = static_cast<uint8_t>(std::min(opacity, 255));
    // Erasing takes alpha away by the brush alpha; every other mode adds it.
    if (FPaintMode == TPaintMode::PMErase)
        TRgbaProcessing::applyInverseAlphaUnion(targetAlpha, brushAlpha, unionMask.data(), count, op8,
                                                FAlphaPalette, FBrushAlphaPalette);
    else
        TRgbaProcessing::applyAlphaUnion(targetAlpha, brushAlpha, unionMask.data(), count, op8, FAlphaPalette,
                                         FBrushAlphaPalette);
}

void TPaintModeDrawHandler::applyModeToRow(TBitmapBrush& brush, TPaintMode dabMode, uint8_t* color,
                                           uint8_t* alpha, const uint8_t* brushColor,
                                           const uint8_t* brushAlpha, uint8_t* mask, int32_t count, int32_t x,
                                           int32_t y, int32_t bx, int32_t by) {
    // Dithering thins out the covered pixels.
    if (dabMode != TPaintMode::PMHalftone) {
        // A pressure-driven halftone wins over the setting; its value is divided by 256 to give a
        // fraction.
        if (FUsePressure && FPenPressureTranslator->canApplyHalftone())
            applyDrawingDither(FInverseOperation, FPenPressureTranslator->getHalftoneValue() / 256.0, x, y, 0,
                               mask, count);
        else if (FPaintModeSettings && FPaintModeSettings->ditherWhileDrawing)
            applyDrawingDither(FInverseOperation, getActiveHalftoneLevel(), x, y, 0, mask, count);
    }
    const TPlaneEditMode planeMode = getPlaneEditMode();
    // Color-only editing leaves alpha alone; alpha-only editing runs the mode on the alpha row
    // instead of the color row.
    if (planeMode == TPlaneEditMode::pemColorOnly) {
        alpha = nullptr;
    } else if (planeMode == TPlaneEditMode::pemAlphaOnly) {
        if (alpha) color = alpha;
        alpha = nullptr;
    }
    const uint8_t drawingColor = getDrawingColor();
    const int32_t skip = getColorToSkip();
    // An inverse operation uses the background color where the brush color would go.
    auto brushOrBackground = [&](int32_t i) { return FInverseOperation ? FBackgroundColor : brushColor[i]; };

    switch (dabMode) {
    case TPaintMode::PMPaint: {
        // When pressure drives the gradient color, each pixel takes the gradient slot chosen by
        // the pressure level, dithered when the translator asks for halftone.
        const TGradient* gradient = FUsePressure && FPenPressureTranslator->canApplyGradientColor()
                                        ? FProject->getGradients().getSelectedGradient()
                                        : nullptr;
        if (gradient && !gradient->isEmpty()) {
            const double level = FPenPressureTranslator->getGradientLevel();
            const bool halftone = FPenPressureTranslator->useGradientHalftone();
            const THalftonePattern* pattern = getHalftonePattern();
            for (int32_t i = 0; i < count; ++i)
                if (mask[i])
                    color[i] = static_cast<uint8_t>(
                        halftone ? gradient->getPaletteIndexHalftone(level, x + i, y, pattern)
                                 : gradient->getPaletteIndexScaled(level));
        } else if (alpha && FPaintModeSettings && FPaintModeSettings->mixPaintOnAlpha) {
            // The opacity as an integer percent: 255 gives 100 and 128 gives 50. A pixel holding
            // the transparent color takes the brush color outright.
            const int32_t percent = getEffectiveOpacity255() * 100 / 255;
            for (int32_t i = 0; i < count; ++i) {
                if (!mask[i]) continue;
                color[i] = color[i] == FProjectTransparentColor
                               ? brushColor[i]
                               : FColorTable->getTranslucentColor(brushColor[i], color[i], percent,
                                                                  FProjectTransparentColor);
            }
        } else {
            for (int32_t i = 0; i < count; ++i)
                if (mask[i]) color[i] = brushColor[i];
        }
        break;
    }
    case TPaintMode::PMPaintOverrideAlphaByTransparentColor:
        // The mask covers the whole brush rectangle; pixels the brush leaves
        // out keep what an earlier dab of the stroke painted.
        for (int32_t i = 0; i < count; ++i) {
            if (!mask[i]) continue;
            // Pixels the brush leaves out are dropped from the mask so that they are not written;
            // brush pixels of the transparent color turn transparent on alpha.
            if (brushAlpha[i] == 0) {
                mask[i] = 0;
                continue;
            }
            color[i] = brushColor[i];
            if (alpha) alpha[i] = brushColor[i] == brush.getTransparentColor() ? 0 : brushAlpha[i];
        }
        break;
    case TPaintMode::PMHalftone: {
        // The pressure percentage divided by 100 gives the halftone level; otherwise the active
        // preset level is used.
        const double level = pressureDrivesPaintMode(TPaintMode::PMHalftone)
                                 ? FPenPressureTranslator->getPaintModeScale(TPaintMode::PMHalftone) / 100.0
                                 : getActiveHalftoneLevel();
        applyHalftone(color, mask, count, x, y, level);
        break;
    }
    case TPaintMode::PMFormula:
        calculateFormulaRow(color, brushColor, mask, count, x, y, bx, by, brush.getWidth(),
                            brush.getHeight());
        break;
    case TPaintMode::PMErase:
        // Without an alpha plane, erasing paints the transparent color, or the background color
        // when the project has none (a negative value).
        if (!hasAlphaPlane()) {
            applyColor(color, mask,
                       FProjectTransparentColor >= 0 ? static_cast<uint8_t>(FProjectTransparentColor)
                                                     : FBackgroundColor,
                       count);
        } else if (planeMode == TPlaneEditMode::pemColorAndAlpha && alpha) {
            // An inverse erase clears alpha fully; a plain erase lowers it by the brush alpha and
            // the effective opacity.
            if (FInverseOperation) {
                for (int32_t i = 0; i < count; ++i)
                    if (mask[i]) alpha[i] = 0;
            } else {
                const auto opacity = static_cast<uint8_t>(std::clamp(getEffectiveOpacity255(), 0, 255));
                TRgbaProcessing::applyInverseAlphaUnion(alpha, brushAlpha, mask, count, opacity,
                                                        FAlphaPalette, FBrushAlphaPalette);
            }
        }
        break;
    case TPaintMode::PMFullErase:
        applyFullErase(color, alpha, mask, count);
        break;
    case TPaintMode::PMBackgroundColor:
        applyBackgroundColor(color, alpha, mask, count, x, y);
        break;
    case TPaintMode::PMBrighten:
        applyBrighten(color, mask, count);
        break;
    case TPaintMode::PMHue:
        applyHueShift(color, mask, count);
        break;
    case TPaintMode::PMSaturation:
        applySaturationShift(color, mask, count);
        break;
    case TPaintMode::PMInvert:
        applyInvert(color, mask, count);
        break;
    case TPaintMode::PMGray:
        applyGray(color, mask, count);
        break;
    case TPaintMode::PMTranslucent: {
        if (!FPaintModeSettings) break;
        // Pixels holding the skip color stay unchanged, in this mode and in the colorize and
        // difference modes.
        const int32_t percent = getPaintModeAmount(TPaintMode::PMTranslucent);
        for (int32_t i = 0; i < count; ++i)
            if (mask[i] && color[i] != skip)
                color[i] = FColorTable->getTranslucentColor(brushOrBackground(i), color[i], percent, skip);
        break;
    }
    case TPaintMode::PMColorMixin:
        applyColorMixin(color, mask, count, x, y);
        break;
    case TPaintMode::PMCycle:
    case TPaintMode::PMSingleColor:
        applyColor(color, mask, drawingColor, count);
        break;
    case TPaintMode::PMColorize:
        for (int32_t i = 0; i < count; ++i)
            if (mask[i] && color[i] != skip)
                color[i] = FColorTable->getColorized(brushOrBackground(i), color[i], skip);
        break;
    case TPaintMode::PMDifference:
        for (int32_t i = 0; i < count; ++i)
            if (mask[i] && color[i] != skip)
                color[i] = FColorTable->getDifferenceColor(color[i], brushOrBackground(i), skip);
        break;
    case TPaintMode::PMHighPass:
    case TPaintMode::PMLowPass:
    case TPaintMode::PMBlur:
    case TPaintMode::PMLightEdgesSE:
    case TPaintMode::PMLightEdgesNW:
    case TPaintMode::PMEmboss:
    case TPaintMode::PMEmboss2:
        applyFilter(color, mask, count, x, y, false);
        break;
    case TPaintMode::PMBlurAdditive:
        // The same filter as above; the flag selects the additive variant, which reads the current
        // frame (see readsCurrentPixels).
        applyFilter(color, mask, count, x, y, true);
        break;
    case TPaintMode::PMRub:
        applyRubThrough(color, alpha, mask, count, x, y);
        break;
    case TPaintMode::PMShade:
        applyShade(color, alpha, mask, count);
        break;
    case TPaintMode::PMMultiShade:
        applyMultiShade(color, alpha, mask, count);
        break;
    case TPaintMode::PMReplace:
        for (int32_t i = 0; i < count; ++i) {
            if (!mask[i]) continue;
            color[i] = brushColor[i];
            if (alpha) alpha[i] = brushAlpha[i];
        }
        break;
    case TPaintMode::PMSelection:
        applySelection(mask, count, x, y);
        break;
    // Smear and blend work through the dabs paintBrush lays in other modes, so nothing is left to
    // do here.
    case TPaintMode::PMNone:
    case TPaintMode::PMSmear:
    case TPaintMode::PMBlend:
        break;
    }
}

void TPaintModeDrawHandler::finalizeStroke() {
    if (!FBrush || !FProject) return;
    // After a cycle stroke, the brush color is reset to the gradient color at the cycle index
    // taken in prepare.
    if (FPaintMode == TPaintMode::PMCycle && !FInverseOperation) {
        if (const TGradient* gradient = FProject->getGradients().getSelectedGradient();
            gradient && !gradient->isEmpty())
            FBrush->setColors(static_cast<uint8_t>(gradient->getPaletteIndex(FColorCyclingGradientStart)),
                              FBrush->getTransparentColor());
    }
    if (FPaintMode == TPaintMode::PMSmear || FPaintMode == TPaintMode::PMBlend) {
        // The step grows by 0.15 per call and is truncated when shrinking, so the smear brush
        // loses a pixel about every seventh call.
        FSmearStep += 0.15;
        captureSmearBrush(FBrushPaintPos);
    }
}

void TPaintModeDrawHandler::applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount) {
    // Applies only to cycle strokes of two dots or more; a dotCount of 1 would divide by zero.
    if (!FBrush || !FProject || FPaintMode != TPaintMode::PMCycle || FInverseOperation || dotCount <= 1)
        return;
    const TGradient* gradient = FProject->getGradients().getSelectedGradient();
    if (!gradient || gradient->isEmpty()) return;
    // The dot's position along the stroke as a fraction: dot 2 of 5 gives 0.5, the middle of the
    // gradient.
    const double position = static_cast<double>(dotIdx) / (dotCount - 1);
    FBrush->setColors(static_cast<uint8_t>(gradient->getSlotNormalized(position)->paletteIndex),
                      FBrush->getTransparentColor());
}

void TPaintModeDrawHandler::captureSmearBrush(TPoint brushTopLeft) {
    // With no position yet, or nothing to copy from, there is no smear brush.
    if (brushTopLeft == gUndefinedPoint || !FBrush || !FProject) {
        FSmearBrush.reset();
        return;
    }
    const int32_t width = FBrush->getWidth();
    const int32_t height = FBrush->getHeight();
    const bool projectAlpha = FProject->isAlphaEnabled() && FProjectAlphaBackupFrame;
    if (!FSmearBrush) FSmearBrush = std::make_unique<TBitmapBrush>();
    FSmearBrush->assignSettings(*FBrush);
    TPlaneTypeSet planes{kColor};
    if (projectAlpha) planes.include(kAlpha);
    if (!FSmearBrush->resize(width, height, 1, planes)) {
        FSmearBrush.reset();
        return;
    }
    const auto step = static_cast<int32_t>(FSmearStep);
    int32_t shrunkWidth = 0, shrunkHeight = 0;
    // The longer side shrinks by the step and the other follows in proportion, computed in 64
    // bits: a 20 x 10 brush with step 1 becomes 19 x 9.
    if (height > width) {
        shrunkHeight = height - step;
        shrunkWidth = static_cast<int32_t>(int64_t(width) * shrunkHeight / height);
    } else {
        shrunkWidth = width - step;
        shrunkHeight = static_cast<int32_t>(int64_t(height) * shrunkWidth / width);
    }
    // Once either side reaches 0, the smear ends.
    if (shrunkWidth <= 0 || shrunkHeight <= 0) {
        FSmearBrush.reset();
        return;
    }
    // The shape of the smear is the shape of the brush's current frame.
    TBooleanMap shape;
    if (!shape.resize(width, height, false)) {
        FSmearBrush.reset();
        return;
    }
    FBrush->getFrameTransparency(shape, FBrush->getCurrentFrameIndex());

    const TPoint origin = FSmearBrush->getOrigin(FBrush->getHandlePosition(brushTopLeft), true);
    const TRectangle area = FSmearBrush->getArea(origin).getOverlay(FProject->getSizeAsRectangle());
    if (area.isEmpty()) {
        FSmearBrush.reset();
        return;
    }
    // A color that no brush frame uses marks transparency, so no picture color is mistaken for it.
    const uint8_t smearTransparent = FBrush->findUnusedColorInAllFrames();
    FSmearBrush->setTransparentColor(smearTransparent);
    FSmearBrush->clearFrames();
    TFrame* smearColor = FSmearBrush->getCurrentFrame(kColor);
    TFrame* smearAlpha = projectAlpha ? FSmearBrush->getCurrentFrame(kAlpha) : nullptr;
    // The copied indexes keep the picture's palette.
    if (FProjectColorFrame)
        smearColor->setPalette(*FProjectColorFrame->getRgbTablePtr(),
                               TFramePaletteStorageMode::fpsOverrideBackup);

    std::vector<uint8_t> color(static_cast<size_t>(area.width)), alpha(static_cast<size_t>(area.width));
    // Pixels go to their own place in the brush, also where the picture's
    // edge cuts the brush off on the left or at the top.
    const int32_t dx = area.left - origin.x;
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        // The brush row, together with dx as the brush column, gives each copied pixel its place:
        // origin.x -4 with area.left 0 gives dx 4.
        const int32_t row = y - origin.y;
        // Copies from the backup, which holds the picture as it was before the stroke.
        FProjectColorBackupFrame->getPixels(area.left, y, color.data(), area.width);
        if (smearAlpha) {
            FProjectAlphaBackupFrame->getPixels(area.left, y, alpha.data(), area.width);
            for (int32_t i = 0; i < area.width; ++i) {
                // Outside the shape, alpha is 0. A fully transparent picture pixel inside the
                // shape becomes an opaque pixel of the transparent color, which the override dab
                // turns back into alpha 0.
                if (!shape.getValue(dx + i, row)) {
                    alpha[size_t(i)] = 0;
                } else if (alpha[size_t(i)] == 0) {
                    alpha[size_t(i)] = 255;
                    color[size_t(i)] = smearTransparent;
                }
            }
            smearAlpha->setPixels(dx, row, alpha.data(), area.width);
        } else {
            // Without alpha, pixels outside the shape take the transparent color.
            for (int32_t i = 0; i < area.width; ++i)
                if (!shape.getValue(dx + i, row)) color[size_t(i)] = smearTransparent;
        }
        smearColor->setPixels(dx, row, color.data(), area.width);
    }
    // Shrinks the copy to the size computed above; a failure drops the smear brush.
    if (!FSmearBrush->scale(shrunkWidth, shrunkHeight)) FSmearBrush.reset();
}

} // namespace qv

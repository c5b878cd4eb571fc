/*
 * Draws the spray tool's strokes. startDrawing copies the palette, builds the Gaussian weight
 * table and prepares the paint-mode draw handler. Each sprayTo then walks a pixel line, mirrored
 * by the project's symmetry, from the last position to the new one and dabs at every pixel. The
 * airbrush dab mixes a clipped square row by row into the colour and alpha planes and marks the
 * modification map, while the dots dab stamps the brush at random points from getDotPasses.
 * FModifiedArea gathers the changed area until endDrawing or finish stores it as one undo step and
 * resets the tool.
 */
#include "tools/apSprayTool.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apLine.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeDrawHandler.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apRandomGenerator.h"

namespace qv {

namespace {

using O = TCanvasModificationProcessingOption;

// getCursor shows this only while the base tool reports the default cursor.
constexpr TCursor kSprayFreehandCursor = 8;

// Rows of one airbrush dab, kept per thread between dabs.
struct TSprayRows {
    // Each vector holds one entry per pixel of the dab's clipped width. marked flags the pixels
    // that the masked writes and the modification map take.
    std::vector<uint8_t> color, alpha, newAlpha, marked;
    // Called at every dab with the new width. Because the instance in airbrushAt is thread_local,
    // the storage is kept, and a row only reallocates when a dab is wider than any before it on
    // that thread.
    void resize(int32_t count) {
        const auto n = static_cast<size_t>(count);
        color.resize(n);
        alpha.resize(n);
        newAlpha.resize(n);
        marked.resize(n);
    }
};

} // namespace

TSprayTool::TSprayTool(TDrawingFramework* drawingFramework) : TPaintFreehandTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FShowBrushSymmentry = true;
    FRewindAnimBrushAfterUse = true;
    FSupportsAlpha = true;
    FSupportsDoubleClick = false;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    // No movement lock: the spray follows the cursor as it is.
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this));
}

TSprayTool::~TSprayTool() = default;

std::string TSprayTool::getHint() const {
    return getText("STRING_CONST.tool.spray.usage.hint");
}

TCursor TSprayTool::getCursor() const {
    const TCursor cursor = TPaintFreehandTool::getCursor();
    return cursor == crDefault ? kSprayFreehandCursor : cursor;
}

void TSprayTool::cursorLeave() {
    TPaintFreehandTool::cursorLeave();
}

// True only for the dots spray in selection paint mode; without a framework the answer is false,
// so the airbrush never counts as changing the selection.
bool TSprayTool::modifiesPixelSelection() const {
    const TDrawingFramework* framework = getDrawingFramework();
    return framework != nullptr && framework->getPaintMode() == TPaintMode::PMSelection &&
           appPresets.brushSprayType == TSprayType::stDots;
}

// The clamp keeps the factor in airbrushAt between 0.01 and 1 and gives getDotPasses at least one
// pass.
int32_t TSprayTool::getSprayPressure() {
    return std::clamp(appPresets.brushSprayPressure, 1, 100);
}

int32_t TSprayTool::getSprayRadius() {
    return std::clamp(appPresets.brushSprayRadius, 1, kMaxRadius);
}

void TSprayTool::reset() {
    TBrushDrawTool::reset();
}

// The uncommitted preview pixels come out before reset clears the tool state, so a cancelled
// stroke leaves the frame as it was; the view updates are flushed before the base stop runs.
void TSprayTool::stop(bool toolSwitch) {
    revertAllModified();
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    TPaintFreehandTool::stop(toolSwitch);
}

// With no stroke begun only the state is cleared; otherwise a running stroke is committed before
// the base finish.
void TSprayTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (isDrawing()) postProcessAndStoreChanges();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    TPaintFreehandTool::finish();
}

// The stroke is written as one stored modification before reset clears the tool state.
void TSprayTool::postProcessAndStoreChanges() {
    storeModifications(true);
    reset();
}

// The table is cached by radius. FSprayRadius starts at 0, so the first call always builds it, and
// the whole table is zeroed first so that entries from a larger radius cannot survive a smaller
// one.
void TSprayTool::buildGaussTable(int32_t radius) {
    const int32_t r = std::clamp(radius, 1, kMaxRadius);
    if (r == FSprayRadius) return;
    FSprayRadius = r;
    for (auto& row : FGaussArray)
        row.fill(0.0f);
    // sigma makes exp(-(r/sigma)^2) equal 0.001. For r = 10, ln 0.001 ≈ -6.908 and sigma =
    // sqrt(100 / 6.908) ≈ 3.80. A pixel 5 away then gets exp(-1.73) ≈ 0.18, and every distance
    // above about 8.2 falls under 0.01 and becomes 0.
    const double sigma = std::sqrt(-double(r) * r / std::log(0.001));
    // Only a and b below r are filled. Index r stays 0, and that is the offset of the square's
    // left and top edge in airbrushAt, which walks x - r .. x + r - 1.
    for (int32_t a = 0; a < r; ++a)
        for (int32_t b = 0; b < r; ++b) {
            const double d = std::sqrt(double(a) * a + double(b) * b);
            const auto w = static_cast<float>(std::exp(-(d / sigma) * (d / sigma)));
            FGaussArray[size_t(a)][size_t(b)] = w < 0.01f ? 0.0f : w;
        }
}

// For r = 4 around (10, 10) the square has left 6, top 6 and a size of 8 by 8. In dots mode it
// grows by the brush's width and height to cover the brush dabs.
TRectangle TSprayTool::getSprayArea(TPoint p) const {
    const int32_t r = getSprayRadius();
    TRectangle area = TRectangle::fromValues(p.x - r, p.y - r, 2 * r, 2 * r);
    if (appPresets.brushSprayType == TSprayType::stDots)
        if (const TBitmapBrush* brush = getUsedBrush()) area.increase(brush->getWidth(), brush->getHeight());
    return area;
}

void TSprayTool::startDrawing(const TFloatPoint& projectPos) {
    // Cleared so that the first dab is a single point and not a line from the previous stroke's
    // end.
    FLastStrokePos = TFloatPoint::asEmpty();
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (project == nullptr) return;
    // In selection paint mode the dots spray needs an active selection; if ensurePixelSelection
    // leaves it off, the stroke does not start.
    if (modifiesPixelSelection()) {
        ensurePixelSelection(FActiveDrawAction == TCursorDrawAction::cdaBackground);
        if (!project->isPixelSelectionEnabled()) {
            reset();
            return;
        }
    }
    // The airbrush mixes through this copy of the indexed colour plane's palette, taken once per
    // stroke.
    if (const TFrame* colorFrame = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        FAirbrushColorTable.setPalette(*colorFrame->getRgbTablePtr());
    buildGaussTable(getSprayRadius());
    preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                FActiveDrawAction == TCursorDrawAction::cdaBackground, false,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    // The first dab is drawn at once, without waiting for a move.
    sprayTo(projectPos, false);
    if (framework != nullptr) framework->processPendingViewUpdates();
}

void TSprayTool::continueDrawing(const TFloatPoint& point) {
    // Only the foreground and background actions spray; the cursor position info is sent either
    // way.
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground ||
        FActiveDrawAction == TCursorDrawAction::cdaBackground)
        sprayTo(point, true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(point, false));
}

void TSprayTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // An empty modified area means nothing changed, so no undo step is stored.
    if (!FModifiedArea.isEmpty()) postProcessAndStoreChanges();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TSprayTool::sprayTo(const TFloatPoint& point, bool isMove) {
    TProject* project = getActiveProject();
    if (project == nullptr || point.isEmpty()) return;
    const TPoint p = point.intPoint(false);
    // The area is scrolled into view and the position shown before the same-pixel check, so both
    // happen even when no dab follows.
    ensureAreaVisible(getSprayArea(p));
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(point, false));
    // A move that stays on the same integer pixel does not dab that pixel again.
    if (isMove && !FLastStrokePos.isEmpty() && FLastStrokePos.intPoint(false) == p) return;

    const TFloatPoint from = FLastStrokePos.isEmpty() ? point : FLastStrokePos;
    const bool airbrush = appPresets.brushSprayType == TSprayType::stAirBrush;
    const TBrushToolDrawHandler& handler = *FPaintModeDrawHandler;
    // Any action other than foreground takes the background colour.
    const uint8_t color = FActiveDrawAction == TCursorDrawAction::cdaForeground
                              ? handler.getForegroundColor()
                              : handler.getBackgroundColor();
    // Each line is walked pixel by pixel with one dab per pixel, so a fast move still leaves a
    // continuous spray.
    for (const TLinePoints& linePoints :
         TSymmetryUtils::getSymmetryLines(project->getSymmetry(), from, point)) {
        const TLine line(linePoints.startPosition, linePoints.endPosition);
        line.process([&](int32_t x, int32_t y, const TLine& /*line*/, int32_t /*dot*/) {
            if (airbrush)
                airbrushAt(x, y, color);
            else
                sprayDotsAt(x, y);
        });
        // The processed area spans the spray squares of both line ends, which covers every dab
        // along the straight line between them.
        TRectangle area = getSprayArea(linePoints.startPosition);
        area.include(getSprayArea(linePoints.endPosition));
        FModifiedArea.include(
            processCanvasChanges(area, {O::cmpoRestorByPixelSelection, O::cmpoPatternDrawing,
                                        O::cmpoSimpleStereoDrawing, O::cmpoTileMappingPreview}));
    }
    // Set only after all lines are done, so every mirrored line starts from the same previous
    // point.
    FLastStrokePos = point;
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
}

std::vector<std::vector<TPoint>> TSprayTool::getDotPasses(int32_t x, int32_t y, int32_t radius,
                                                          int32_t pressure, bool flat, int32_t brushWidth,
                                                          int32_t brushHeight, TRandomGenerator& random) {
    const int32_t r = std::clamp(radius, 1, kMaxRadius);
    const int32_t p = std::clamp(pressure, 1, 100);
    // Passes and flat dot count are both r * p / 200 + 1. Radius 20 at pressure 50 gives 6 passes;
    // a non-flat pass holds r + 1 = 21 dots, and a flat pass holds 6.
    const int32_t passes = r * p / 200 + 1;
    const int32_t flatDots = r * p / 200 + 1;
    std::vector<std::vector<TPoint>> result(static_cast<size_t>(passes));
    for (auto& pass : result) {
        const int32_t dots = flat ? flatDots : r + 1;
        pass.reserve(static_cast<size_t>(dots));
        for (int32_t k = 0; k < dots; ++k) {
            // The angle is an integer taken as radians as it stands.
            const int32_t angle = random.nextInt(360);
            // In flat mode every dot draws its distance with the same bound r. Otherwise the bound
            // is the dot's index k, so the early dots of a pass stay near the centre and the spray
            // thins out towards the edge.
            const int32_t distance = random.nextInt(flat ? r : k);
            // Half the brush size is taken off so that the brush is centred on the point. With x =
            // 100, a 5-wide brush and distance 0, integer halving gives qx = 98.
            const double qx = double(x) - brushWidth / 2 + std::cos(double(angle)) * distance;
            const double qy = double(y) - brushHeight / 2 + std::sin(double(angle)) * distance;
            // trunc rounds towards zero, for negative coordinates near the left or top edge as
            // well.
            pass.push_back(
                TPoint{static_cast<int32_t>(std::trunc(qx)), static_cast<int32_t>(std::trunc(qy))});
        }
    }
    return result;
}

void TSprayTool::sprayDotsAt(int32_t x, int32_t y) {
    const TBitmapBrush* brush = getUsedBrush();
    // Without a brush no dots are drawn.
    if (brush == nullptr) return;
    const auto passes = getDotPasses(x, y, getSprayRadius(), getSprayPressure(), appPresets.brushSprayFlat,
                                     brush->getWidth(), brush->getHeight(), getRandomGenerator());
    for (const auto& pass : passes) {
        for (const TPoint& q : pass)
            FPaintModeDrawHandler->paintBrush(q);
        // The colour cycles and the animated brush advances once per pass, not once per dot.
        cycleDrawingColor(true);
        advanceAnimBrush();
    }
}

void TSprayTool::airbrushAt(int32_t x, int32_t y, uint8_t c) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // The radius comes from the table and not from the settings, so the square matches the
    // weights. Before any table is built it is 0 and nothing is drawn.
    const int32_t r = FSprayRadius;
    // The square is clipped to the project, so count is the clipped width and every index stays
    // inside the frame.
    const TRectangle area =
        TRectangle::fromValues(x - r, y - r, 2 * r, 2 * r).getOverlay(project->getSizeAsRectangle());
    if (area.isEmpty() || r <= 0) return;

    const TPaintModeSettings* settings = FPaintModeDrawHandler->getPaintModeSettings();
    const bool lockOn = settings != nullptr && settings->transparencyLockEnabled;
    const bool lockTransparent =
        lockOn && settings->transparencyLockType == TTransparencyLockType::tlTransparent;
    const bool lockImage = lockOn && settings->transparencyLockType == TTransparencyLockType::tlImage;

    const bool alphaEnabled = project->isAlphaEnabled();
    const TPlaneEditMode editMode = project->getLayerStack().getPlaneEditMode();
    // t is the transparent index: 0 in alpha-only editing with alpha on, otherwise the active
    // layer's transparent colour, and -1 without a layer, which turns off the transparent-colour
    // rule below.
    int32_t t = -1;
    if (alphaEnabled && editMode == TPlaneEditMode::pemAlphaOnly)
        t = 0;
    else if (const TProjectLayer* layer = project->getLayerStack().getActiveLayer())
        t = layer->getTransparentColor();
    // The colour plane is written only in the two modes that edit colour; the alpha plane is taken
    // whenever the project has alpha.
    TFrame* colorFrame =
        editMode == TPlaneEditMode::pemColorAndAlpha || editMode == TPlaneEditMode::pemColorOnly
            ? project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)
            : nullptr;
    TFrame* alphaFrame =
        alphaEnabled ? project->getSelectedFramePlane(TFrameContainerType::fctAlpha) : nullptr;

    // When the drawing colour looks different from the transparent colour, a mixed result that
    // looks exactly like it is refused, and that pixel keeps its value.
    bool avoidT = false;
    TColorRGB tRGB{};
    if (t >= 0 && editMode != TPlaneEditMode::pemAlphaOnly) {
        tRGB = FAirbrushColorTable.getWebColor(uint8_t(t));
        avoidT = FAirbrushColorTable.getWebColor(c) != tRGB;
    }
    // Pressure 1..100 becomes a factor of 0.01..1 on the weight. At pressure 50 a weight of 0.18
    // gives s = 0.09, and toAlpha turns that into lround(22.95) = 23.
    const float f = static_cast<float>(getSprayPressure()) / 100.0f;

    TBooleanMap& modificationMap = project->getModificationMap();
    const TBooleanMap* selection =
        project->isPixelSelectionEnabled() ? project->getPixelSelection().getMap() : nullptr;
    TByteArray8 alphaPalette{};
    if (alphaFrame != nullptr) alphaPalette = alphaFrame->getGrayScalePalette();

    const int32_t count = area.width;
    thread_local TSprayRows rows;
    rows.resize(count);
    uint8_t* color = rows.color.data();
    uint8_t* alpha = rows.alpha.data();
    uint8_t* newAlpha = rows.newAlpha.data();
    uint8_t* marked = rows.marked.data();
    // Turns a strength of 0..1 into an alpha byte, capped at 255.
    auto toAlpha = [](float s) {
        return static_cast<uint8_t>(std::min(255L, std::lround(double(s) * 255.0)));
    };

    for (int32_t row = area.top; row < area.top + area.height; ++row) {
        // marked and newAlpha restart at zero on every row, so only the pixels hit in this row are
        // written.
        std::fill(marked, marked + count, uint8_t(0));
        if (alphaFrame != nullptr) std::fill(newAlpha, newAlpha + count, uint8_t(0));
        if (colorFrame != nullptr) colorFrame->getPixels(area.left, row, color, count);
        // dx and dy are at most r because the square reaches r from the centre, so they stay
        // inside the 257-entry table.
        const auto dy = static_cast<size_t>(std::abs(row - y));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t px = area.left + i;
            // Pixels outside an active selection are left alone.
            if (selection != nullptr && !selection->getValue(px, row)) continue;
            const auto dx = static_cast<size_t>(std::abs(px - x));
            const float s = FGaussArray[dx][dy] * f;
            // Zero weights beyond the table's cutoff are skipped; the negated test also skips a
            // NaN.
            if (!(s > 0.0f)) continue;
            if (colorFrame != nullptr) {
                const uint8_t pixel = color[i];
                const uint8_t m = FAirbrushColorTable.getBetweenColor(pixel, c, s, t);
                const bool keepsT = avoidT && FAirbrushColorTable.getWebColor(m) == tRGB;
                // Without an alpha plane the transparency lock compares the pixel with t. With
                // one, it compares the colour index with 0, and the new colour also gets the
                // strength s as alpha.
                if (alphaFrame == nullptr) {
                    if ((lockTransparent && pixel == t) || (lockImage && pixel != t)) continue;
                    if (!keepsT) color[i] = m;
                } else {
                    if ((lockTransparent && pixel == 0) || (lockImage && pixel != 0)) continue;
                    if (!keepsT) {
                        newAlpha[i] = toAlpha(s);
                        color[i] = m;
                    }
                }
            } else {
                // In alpha-only editing only the new alpha is collected.
                newAlpha[i] = toAlpha(s);
            }
            // A pixel left unchanged by keepsT is still marked, so the masked write stores its old
            // value and the modification map records it.
            marked[i] = 1;
        }
        if (alphaFrame != nullptr) {
            alphaFrame->getPixels(area.left, row, alpha, count);
            // New alpha is merged into the current alpha only when the mode edits alpha; in
            // colour-only mode the alpha row is written back as it was read.
            if (editMode == TPlaneEditMode::pemColorAndAlpha || editMode == TPlaneEditMode::pemAlphaOnly)
                TRgbaProcessing::applyAlphaUnion(alpha, newAlpha, marked, count, 255, alphaPalette,
                                                 alphaPalette);
            // This runs after the union, so the colour reset sees the final alpha values.
            if (colorFrame != nullptr)
                FPaintModeDrawHandler->resetFullyTransparentPixels(color, alpha, marked, count, area.left,
                                                                   row);
            // The alpha row is written before the colour row, and both writes touch only the
            // marked pixels.
            alphaFrame->setPixelsMask(area.left, row, alpha, marked, count);
        }
        if (colorFrame != nullptr) colorFrame->setPixelsMask(area.left, row, color, marked, count);
        modificationMap.logicOr(area.left, row, count, marked);
    }
}

} // namespace qv

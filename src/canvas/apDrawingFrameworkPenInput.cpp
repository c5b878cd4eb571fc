/*
 * Passes the framework's pen queries and commands on to process-wide services: the drawing tablet
 * and key state through TInputUtils, and the pen-pressure translator together with the current
 * brush. Each method looks its service up again on every call instead of keeping it. When the
 * tablet, translator or brush is absent, queries answer false or 0.0 and commands do nothing. The
 * brush checks and brush applications need both a translator and a current brush.
 */
#include "canvas/apDrawingFrameworkPenInput.h"

#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

// The tablet is fetched with false on each call. Without a tablet the answer is false, as it is
// for the other tablet queries below.
bool TDrawingFrameworkPenInput::isTabletPresent() const {
    const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet(false);
    return tablet != nullptr && tablet->isTabletPresent();
}

bool TDrawingFrameworkPenInput::isPenOnSurface() const {
    const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet(false);
    return tablet != nullptr && tablet->getPenOnSurface();
}

// Without a tablet the raw pressure reads 0.0, the same value as no pressure at all.
double TDrawingFrameworkPenInput::getTabletPressure() const {
    const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet(false);
    return tablet != nullptr ? tablet->getPenPressure() : 0.0;
}

bool TDrawingFrameworkPenInput::isShortCutDown(TShortCut shortCut) const {
    return TInputUtils::isShortCutDown(shortCut);
}

void TDrawingFrameworkPenInput::setPenDown(bool value) {
    if (TPenPressureTranslator* translator = getPenPressureTranslator()) translator->setPenDown(value);
}

// Returns the translator's processed pressure, not the tablet's raw value. Without a translator it
// is 0.0.
double TDrawingFrameworkPenInput::getPressure() const {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    return translator != nullptr ? translator->getPressure() : 0.0;
}

void TDrawingFrameworkPenInput::setPressure(double value) {
    if (TPenPressureTranslator* translator = getPenPressureTranslator()) translator->setPressure(value);
}

// Without a translator the pressure counts as unlocked.
bool TDrawingFrameworkPenInput::getLockPressure() const {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    return translator != nullptr && translator->getLockPressure();
}

void TDrawingFrameworkPenInput::setLockPressure(bool value) {
    if (TPenPressureTranslator* translator = getPenPressureTranslator()) translator->setLockPressure(value);
}

// False unless both the translator and a current brush exist. The translator then decides, judging
// that brush and requirePenOnCanvas.
bool TDrawingFrameworkPenInput::canApplyBrushSize(bool requirePenOnCanvas) const {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    const TBitmapBrush* brush = getCurrentBrush();
    return translator != nullptr && brush != nullptr &&
           translator->canApplyBrushSize(*brush, requirePenOnCanvas);
}

// The brush is fetched in the if-initializer, so the size is applied only when both the translator
// and a brush are present. Otherwise the brush stays unchanged.
void TDrawingFrameworkPenInput::applyBrushSize() {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    if (TBitmapBrush* brush = getCurrentBrush(); translator != nullptr && brush != nullptr)
        translator->applyBrushSize(*brush);
}

// Unlike the size and anim checks, the translator's scale check does not take the brush, but a
// current brush is still required.
bool TDrawingFrameworkPenInput::canApplyBrushScale(bool requirePenOnCanvas) const {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    return translator != nullptr && getCurrentBrush() != nullptr &&
           translator->canApplyBrushScale(requirePenOnCanvas);
}

void TDrawingFrameworkPenInput::applyBrushScale() {
    TPenPressureTranslator* translator = getPenPressureTranslator();
    if (TBitmapBrush* brush = getCurrentBrush(); translator != nullptr && brush != nullptr)
        translator->applyBrushScale(*brush);
}

bool TDrawingFrameworkPenInput::canApplyAnimBrush(bool requirePenOnCanvas) const {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    const TBitmapBrush* brush = getCurrentBrush();
    return translator != nullptr && brush != nullptr &&
           translator->canApplyAnimBrush(*brush, requirePenOnCanvas);
}

void TDrawingFrameworkPenInput::applyAnimBrush() {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    if (TBitmapBrush* brush = getCurrentBrush(); translator != nullptr && brush != nullptr)
        translator->applyAnimBrush(*brush);
}

} // namespace qv

#pragma once

#include "canvas/apDrawingFrameworkServices.h"

namespace qv {

// The drawing framework's pen input over the process-wide pen back end, key
// state tracker and pen-pressure translator. The current brush does not
// exist yet: input counts as having one, and the brush-changing checks answer
// false until the brush takes over these steps.
class TDrawingFrameworkPenInput : public IDrawingFrameworkPenInput {
public:
    bool hasBrush() const override { return true; }
    bool isTabletPresent() const override;
    bool isPenOnSurface() const override;
    double getTabletPressure() const override;
    bool isShortCutDown(TShortCut shortCut) const override;
    void setPenDown(bool value) override;
    double getPressure() const override;
    void setPressure(double value) override;
    bool getLockPressure() const override;
    void setLockPressure(bool value) override;
    bool canApplyBrushSize(bool) const override { return false; }
    void applyBrushSize() override {}
    bool canApplyBrushScale(bool) const override { return false; }
    void applyBrushScale() override {}
    bool canApplyAnimBrush(bool) const override { return false; }
    void applyAnimBrush() override {}
};

} // namespace qv

#pragma once

#include "canvas/apDrawingFrameworkServices.h"

namespace qv {

// The drawing framework's pen input over the process-wide pen back end, key
// state tracker, pen-pressure translator and current brush. Input counts as
// having a brush; the brush-changing checks answer false without one.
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
    bool canApplyBrushSize(bool requirePenOnCanvas) const override;
    void applyBrushSize() override;
    bool canApplyBrushScale(bool requirePenOnCanvas) const override;
    void applyBrushScale() override;
    bool canApplyAnimBrush(bool requirePenOnCanvas) const override;
    void applyAnimBrush() override;
};

} // namespace qv

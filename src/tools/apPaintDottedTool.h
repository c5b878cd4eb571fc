#pragma once

#include "tools/apPaintFreehandTool.h"

namespace qv {

// Freehand strokes of single brush dots: a new dot is placed once the
// cursor has moved the dot spacing away from the last one (mode 0), or when
// it enters another cell of a grid of brush-sized cells anchored at the
// stroke's first dot (mode 1).
class TPaintDottedTool : public TPaintFreehandTool {
public:
    explicit TPaintDottedTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPaintDottedTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& point) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void cursorLeave() override;
    void refreshOperation() override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    bool usesPaintMode() const override { return true; }

    const TRectangle& getLastDotPaintPos() const { return FLastDotPaintPos; }

private:
    void placeDot(const TFloatPoint& point, bool isMove);

    TRectangle FLastDotPaintPos;
};

} // namespace qv

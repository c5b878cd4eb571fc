#pragma once

#include <memory>
#include <string>

#include "tools/framework/apCanvasTool.h"

namespace qv {

class TProjectLayer;
class TStencil;

// Defines the project's stencil (the protected palette indexes) by clicking
// colours on the canvas: a left drag adds every index the cursor crosses, a
// right drag removes them. The stencil is shown as the pixel selection,
// recomputed over the selected frame after every change. One drag is one
// undo step; cancelling it puts back stencil, mask and the selection's
// on/off state.
class TStencilDefinitionTool : public TCanvasTool {
public:
    explicit TStencilDefinitionTool(TDrawingFramework* drawingFramework = nullptr);
    ~TStencilDefinitionTool() override;

    TToolIdentifier getId() const override { return TToolIdentifier::tlStencilDefinition; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    void postProcessAndStoreChanges() override {}
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& /*projectPos*/) override { finish(); }

    // The layer whose colour is taken, by the pipette's layer setting.
    TProjectLayer* getStencilAccessLayer(TPoint projectPos) const;
    // The index at the position in the main edit plane of that layer.
    int32_t getStencilColorIndexAt(TPoint projectPos) const;

private:
    void applyStencilAt(const TFloatPoint& projectPos);
    void showStencilPage();

    bool FMaskInitiallyActive = false;
    std::unique_ptr<TStencil> FInitialStencil;
};

} // namespace qv

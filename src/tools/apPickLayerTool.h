#pragma once

#include <string>

#include "tools/framework/apCanvasTool.h"

namespace qv {

// A click makes the top-most layer with a visible pixel there (at the active
// frame) the active layer and opens its groups; with Shift the click adds
// the layer to or takes it from the layer selection and the tool stays,
// without Shift the previous tool comes back. The pixel under the cursor is
// marked while the cursor moves.
class TPickLayerTool : public TCanvasTool {
public:
    explicit TPickLayerTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlPickLayer; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool prepare() override;
    void postProcessAndStoreChanges() override { reset(); }
    void stop(bool toolSwitch) override;
    void finish() override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& /*projectPos*/) override { finish(); }

private:
    void showPosition(const TFloatPoint& projectPos);
    void hideDot();
};

} // namespace qv

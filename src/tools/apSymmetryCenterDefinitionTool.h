#pragma once

#include "tools/framework/apCanvasTool.h"

namespace qv {

class TRulerCrossLineCanvasOverlay;

// Lets the user click the new symmetry centre: while the cursor moves the
// candidate (rounded to half pixels) is shown as a dashed cross; the release
// makes it the project's symmetry centre, switches symmetry on when it was
// off, and returns to the previous tool.
class TSymmetryCenterDefinitionTool : public TCanvasTool {
public:
    explicit TSymmetryCenterDefinitionTool(TDrawingFramework* drawingFramework = nullptr);

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlSetSymmetryCenter; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;

    // Each coordinate brought to a multiple of 0.5.
    static TFloatPoint getCandidateCenter(const TFloatPoint& projectPos);

private:
    void showCandidate(const TFloatPoint& projectPos);
    void hideCandidate();
    void pickCenter();
    TRulerCrossLineCanvasOverlay* getDefinitionOverlay() const;
    void processPendingViewUpdates() const;
};

} // namespace qv

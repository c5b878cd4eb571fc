#pragma once

#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

class TMovementLockProcessor;

// Sets the current brush's handle: the brush follows the cursor, the user
// presses where the brush should stay and releases on the pixel that
// becomes the handle; then the last brush-drawing tool comes back.
class TSetBrushHandleTool : public TCanvasTool {
public:
    explicit TSetBrushHandleTool(TDrawingFramework* drawingFramework = nullptr);
    ~TSetBrushHandleTool() override;

    TToolIdentifier getId() const override { return TToolIdentifier::tlSetBrushHandle; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    void postProcessAndStoreChanges() override { reset(); }
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& /*projectPos*/) override { finish(); }

    const TRectangle& getBrushPosition() const { return FBrushPosition; }

private:
    void track(const TFloatPoint& projectPos);
    void hideMarks();

    TRectangle FBrushPosition;
    TPoint FBrushTopLeftStrokeStart;
    std::unique_ptr<TMovementLockProcessor> FBrushMovementLockProcessor;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/apBendTransformationProvider.h"
#include "tools/apBrushDragSupport.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

class TStandardFrameProvider;

// Bends the current brush along a sine arch, horizontally (rows shift
// sideways) or vertically (columns shift up or down). The press puts the
// pointer on the brush's centre; the row (column) under the pointer is where
// the bend is strongest and the drag sets how far it goes. The release
// replaces the brush by the bent one (a picture brush, handle centred); the
// change is not recorded in the project's history.
//
// Flow: prepare (preview of the brush under the cursor) -> press
// (startDrawing) -> moves (continueDrawing: delta, preview) -> release
// (endDrawing -> finish: bent brush, back to the last brush tool) or the
// cancel key (stop: the drag is dropped, the tool stays).
class TBrushBendTool : public TCanvasTool {
public:
    using TBendMode = TBendTransformationProvider::TBendMode;

    explicit TBrushBendTool(TDrawingFramework* drawingFramework = nullptr,
                            TBendMode bendMode = TBendMode::bmHorizontal);

    TToolIdentifier getId() const override {
        return FBendMode == TBendMode::bmVertical ? TToolIdentifier::tlBendBrushVertical
                                                  : TToolIdentifier::tlBendBrushHorizontal;
    }
    TCursor getCursor() const override;
    std::string getHint() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void cursorLeave() override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;

    TBendMode getBendMode() const { return FBendMode; }
    const std::shared_ptr<TBendTransformationProvider>& getTransformationProvider() const {
        return FTransformationProvider;
    }
    TPoint getBendDelta() const { return FBendDelta; }
    TPoint getBentBrushSize() const { return FBentBrushSize; }
    const TBrushDragPointerWarp& getPointerWarp() const { return FPointerWarp; }

private:
    void updateBendDelta(const TFloatPoint& pos);
    void updateBendProvider();
    void sendBendInfo(const TFloatPoint& pos);
    bool hasCursorPositionChanged(const TFloatPoint& pos) const;
    bool isDragging() const { return FInitialDrawAction != TCursorDrawAction::cdaNone; }
    int32_t getDisplacement() const {
        return FBendMode == TBendMode::bmVertical ? FBendDelta.y : FBendDelta.x;
    }

    std::shared_ptr<TBendTransformationProvider> FTransformationProvider;
    std::shared_ptr<TStandardFrameProvider> FBrushFrameProvider;
    TBendMode FBendMode;
    TPoint FOverlayLockPosition{0, 0};
    TPoint FBendDelta{0, 0};
    TPoint FBentBrushSize{0, 0};
    // The bent brush would be larger than a brush may be; the preview stays
    // at the last bend that was allowed, and the release refuses the bend.
    bool FOversized = false;
    TBrushDragPointerWarp FPointerWarp;
    TFloatPoint FEvaluatedPosition = TFloatPoint::asEmpty();
};

} // namespace qv

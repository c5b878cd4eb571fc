#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apBooleanMap.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

// Drags the pixel selection's outline (not the pixels under it) to another
// place; bits dragged off the picture are lost. It is the temporary tool of
// the selection tools: while one of them hovers over a selected pixel the
// cursor belongs to this tool, and leaving the selection, a key or another
// tool's work hands it back.
//
// Flow: startDrawing copies the bounding rectangle of the mask (the portion)
// and makes the first move step; each move step clears the portion's last
// place in the mask and writes it at the new one; endDrawing records the
// change as one undo step against the selection's backup. stop puts the
// mask back from that backup.
class TMoveSelectionTool : public TCanvasTool {
public:
    explicit TMoveSelectionTool(TDrawingFramework* drawingFramework = nullptr);
    ~TMoveSelectionTool() override;

    TToolIdentifier getId() const override { return TToolIdentifier::tlMoveSelection; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& /*projectPos*/) override { finish(); }
    void postProcessAndStoreChanges() override { finish(); }
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;

    // Takes the cursor as the temporary tool when a rectangle, oval, polygon
    // or magic wand selection tool is active and idle, no key is held, no
    // floating pixels exist and the position lies on a selected pixel of the
    // picture (the project's selection); true then. Otherwise a temporary
    // selection mover lets go again and the answer is false.
    bool controlTemporaryMoveTool(TPixelSelection& pixelSelection, const TFloatPoint& position) override;
    bool isTemporary() const;

    // The portion's top-left while a drag runs, the undefined point otherwise.
    TPoint getPortionOffset() const { return FFloatingSelectionPortionInitialOffset; }

private:
    // The portion's place for the cursor at pos: moved by the whole pixels
    // the cursor went since the press, in tile steps while tiles are placed.
    TRectangle getMovedArea(const TFloatPoint& pos) const;
    void moveStep(const TFloatPoint& pos);

    TFloatPoint FFDragStartPosition = TFloatPoint::asEmpty();
    std::unique_ptr<TBooleanMap> FFloatingSelectionPortion;
    TPoint FFloatingSelectionPortionInitialOffset{kUndefinedCoordinate, kUndefinedCoordinate};
    // Where the portion lies in the mask now.
    TRectangle FPortionArea;
    TShortCut FTemporaryActivationShortCut = 0;
};

} // namespace qv

#pragma once

#include <string>

#include "core/apRectangle.h"
#include "tools/framework/apDrawTool.h"

namespace qv {

class TGrid;

// Selects whole cells of the active snap grid: a left drag adds every cell
// the cursor touches to the pixel selection, a right drag removes them.
// Every stroke is one undo step, stored on release.
class TTileSelectionTool : public TDrawTool {
public:
    explicit TTileSelectionTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlTileSelection; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool usesPaintMode() const override { return false; }
    bool modifiesPixelSelection() const override { return true; }
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    void postProcessAndStoreChanges() override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;

    // The grid whose cells are selected: the tile grid while tile mapping
    // is on, else the lock grid when it is enabled. False without one.
    bool getSelectionGrid(TGrid& grid) const;
    const TRectangle& getLatestTileAreaUsed() const { return FLatestTileAreaUsed; }

private:
    void handleCellAt(const TFloatPoint& projectPos, const TGrid& grid);

    TRectangle FLatestTileAreaUsed;
};

} // namespace qv

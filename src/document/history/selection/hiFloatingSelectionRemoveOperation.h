#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/selection/apFloatingDataFile.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TProject;

// Drops the floating selection and keeps its whole pixel data for undo in
// the operation's data file (the floating-data file).
class TFloatingSelectionRemoveOperation : public TProcessedOperation {
public:
    TFloatingSelectionRemoveOperation(TOperationHistory* operationHistory, std::string caption);

    // Null when the floating selection is inactive or its data cannot be
    // written (an error notification says why; the floating selection stays).
    // Otherwise the floating selection is gone. With keepAsSelection its mask
    // stays behind as the pixel selection; with activateOverlay the floating
    // overlay is torn down now and set up again by undo.
    static std::unique_ptr<TFloatingSelectionRemoveOperation> execute(TProject* project, bool keepAsSelection,
                                                                      bool activateOverlay);

    // The same, with the data written but the floating selection still in
    // place: redo drops it. Lets a caller change the layers in between.
    static std::unique_ptr<TFloatingSelectionRemoveOperation> prepare(TProject* project, bool keepAsSelection,
                                                                      bool activateOverlay);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    // The text of the latest failed store or restore; empty when it worked.
    const std::string& getLatestError() const { return FLatestError; }
    TRectangle getArea() const { return FInfo.area; }

private:
    [[nodiscard]] std::string store();
    [[nodiscard]] std::string restore();

    TProject* FProject;
    TFloatingDataFileInfo FInfo;
    bool FPixelSelectionInitiallyActive = false;
    bool FKeepAsSelection = false;
    bool FActivateOverlay = false;
    // The pixel selection a removal without keeping it switched off; undo
    // brings it back. Null when none was active.
    std::unique_ptr<TBooleanMap> FSelectionBefore;
    std::string FLatestError;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "events/apAppEventQueue.h"

namespace qv {

class TProject;

// Refreshes the windows after the user undid or redid steps. After each
// single step it lets the operation send its own events; after the whole
// jump it works out from the classes of the operations which UI parts to
// refresh, which canvas area to draw again and whether the changed frame
// becomes the active one, and sends one UI update and one render event.
// One connector serves one command.
class TProcessedOperationUiConnector : public TAbstractOperationPostProcessor {
public:
    explicit TProcessedOperationUiConnector(TProject* project) : FProject(project) {}

    void processEvents(TProcessedOperation* operation, bool asUndo) override;
    // The operations in the order in which they were undone or redone.
    void process(const std::vector<TProcessedOperation*>& operations) override;
    void process(TProcessedOperation* operation) override;

    // A connector for the operation's project runs process(operation).
    static void buildAndprocess(TProcessedOperation* operation);

    // What the latest process collected and sent.
    const TRectangle& getModifiedCanvasArea() const { return FModifiedCanvasArea; }
    int32_t getLatestModifiedFrameIndex() const { return FLatestModifiedFrameIndex; }
    TUiUpdateElementsSet getUiUpdateElements() const { return FUiUpdateElements; }

private:
    // Takes the first row of the class table that the operation matches.
    void collect(TProcessedOperation* operation);
    void addArea(const TRectangle& area) { FModifiedCanvasArea.include(area); }
    void addElements(TUiUpdateElementsSet elements) { FUiUpdateElements = FUiUpdateElements + elements; }
    void finish();

    TProject* FProject;
    TRectangle FModifiedCanvasArea;
    // The frame to make active afterwards; -1 for none.
    int32_t FLatestModifiedFrameIndex = -1;
    TUiUpdateElementsSet FUiUpdateElements;
};

} // namespace qv

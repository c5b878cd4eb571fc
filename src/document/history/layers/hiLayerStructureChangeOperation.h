#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TProjectLayerStack;

// The group and flag state of one layer.
struct TLayerStructureElement {
    std::string id;
    std::string parentId;
    bool opened = true;
    bool visible = false;
    bool locked = false;
    bool selected = false;

    bool equals(const TLayerStructureElement& other) const {
        return id == other.id && parentId == other.parentId && opened == other.opened &&
               visible == other.visible && locked == other.locked && selected == other.selected;
    }
};

// Order, grouping and per-layer flags of the layer stack, without pixels.
// Layers are named by id, so the operation stays valid when the layers it
// names were destroyed and made again. Applying a state removes and
// destroys the layers it does not name; it cannot bring back a destroyed
// layer, which is why the operations that delete layers keep them elsewhere.
class TLayerStructureChangeOperation : public TProcessedOperation {
public:
    using TStructure = std::vector<TLayerStructureElement>;

    TLayerStructureChangeOperation(TOperationHistory* operationHistory, std::string caption);

    // Records the state before a change; a second call does nothing.
    void store();
    void undo() override;
    void redo() override;
    // The layers list is refreshed.
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    // The stack's structure equals the stored one; false when nothing was stored.
    bool isEmpty() const;

    // One element per layer, top to bottom.
    static TStructure takeSnapshot(const TProjectLayerStack& stack);
    // Gives the named layers the recorded order, parents and flags; layers
    // the structure does not name are destroyed, elements whose layer is
    // gone are skipped. Nothing changes when the result would hold no
    // animation layer.
    static void applySnapshot(TProjectLayerStack& stack, const TStructure& structure);

private:
    TProject* FProject;
    std::string FUndoActiveLayerId;
    std::optional<TStructure> FUndoData;
    std::optional<TStructure> FRedoData;
    std::string FRedoActiveLayerId;
};

} // namespace qv

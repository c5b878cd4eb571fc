#pragma once

#include "document/hiOperationHistory.h"

namespace qv {

// Changes that hit every layer at once (frames deleted or inserted, a
// resize, a complete backup of a frame range).
//
// Waiting for the whole-layer undo operation to be built: until then only
// its class is declared here, so that the undo connector can tell it from
// other operations. Its store, undo and redo come with it.
class TMultiLayerOperation : public TProcessedOperation {
public:
    using TProcessedOperation::TProcessedOperation;
};

} // namespace qv

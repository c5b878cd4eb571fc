#pragma once

#include <memory>

#include "document/hiOperationHistory.h"

namespace qv {

class TProject;

// Drops the floating selection and keeps its pixel data for undo.
//
// Waiting for the floating-selection operations to be built: until then a
// project has no floating selection data to drop, and execute records
// nothing (null).
class TFloatingSelectionRemoveOperation : public TProcessedOperation {
public:
    using TProcessedOperation::TProcessedOperation;

    static std::unique_ptr<TProcessedOperation> execute(TProject* project, bool keepAsSelection,
                                                        bool activateOverlay);
};

} // namespace qv

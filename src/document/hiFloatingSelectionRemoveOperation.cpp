/*
 * Returns null for any arguments, so callers get no operation to record and nothing is dropped.
 */
#include "document/hiFloatingSelectionRemoveOperation.h"

namespace qv {

std::unique_ptr<TProcessedOperation> TFloatingSelectionRemoveOperation::execute(TProject* /*project*/,
                                                                                bool /*keepAsSelection*/,
                                                                                bool /*activateOverlay*/) {
    return nullptr;
}

} // namespace qv

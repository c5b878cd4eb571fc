#include "document/apFloatingSelectionUtils.h"

namespace qv {

void TFloatingSelectionUtils::fixate(TProject& /*project*/, bool /*startCombinedOperation*/,
                                     bool /*keepAsSelection*/) {
    // No floating selection exists until the floating-selection model is built.
}

} // namespace qv

#include "tools/framework/apInputUtils.h"

#include "appframe/apSystemUtils.h"

namespace qv {

bool TInputUtils::isEscapeDown() {
    return isEscapeKeyDown();
}

} // namespace qv

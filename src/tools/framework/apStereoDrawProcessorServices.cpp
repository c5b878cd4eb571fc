#include "tools/framework/apStereoDrawProcessorServices.h"

namespace qv {

void initializeStereoDrawProcessor(TStereoDrawProcessor& /*processor*/, TProject& /*project*/) {}

} // namespace qv

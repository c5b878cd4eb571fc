/*
 * Bodies of the two stereo drawing seams: the processor initialize does nothing, and the settings
 * query always throws std::logic_error.
 */
#include "document/project/apStereoDrawProcessorServices.h"

#include <stdexcept>

namespace qv {

void initializeStereoDrawProcessor(TStereoDrawProcessor& /*processor*/, TProject& /*project*/) {}

TStereoDrawSettings getStereoDrawSettings(const TProject& /*project*/) {
    throw std::logic_error(
        "stereo drawing settings asked for, but the stereo drawing processor is not built");
}

} // namespace qv

#pragma once

#include "document/project/apStereoDrawSettings.h"

namespace qv {

class TProject;
class TStereoDrawProcessor;

// Seam: the stereo drawing processor is not built yet (a project has none
// until its factory is installed). Its initialize, which fits the processor
// to the project's size, does nothing here; the stereo drawing work
// replaces it with the processor's own member.
void initializeStereoDrawProcessor(TStereoDrawProcessor& processor, TProject& project);

// Seam: the project's stereo drawing settings (base offset, offset delta,
// mode) are the stereo drawing processor's, which is not built yet. Until it
// is, no project has stereo drawing on and nothing asks; a call throws
// std::logic_error rather than answer settings that do not exist. The
// stereo drawing work replaces it with the processor's settings.
TStereoDrawSettings getStereoDrawSettings(const TProject& project);

} // namespace qv

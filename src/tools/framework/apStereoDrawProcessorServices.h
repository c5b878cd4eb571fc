#pragma once

namespace qv {

class TProject;
class TStereoDrawProcessor;

// Seam: the stereo drawing processor is not built yet (a project has none
// until its factory is installed). Its initialize, which fits the processor
// to the project's size, does nothing here; the stereo drawing work
// replaces it with the processor's own member.
void initializeStereoDrawProcessor(TStereoDrawProcessor& processor, TProject& project);

} // namespace qv

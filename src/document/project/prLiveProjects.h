#pragma once

#include <cstdint>

namespace qv {

class TProject;

// The project objects alive in the process, each with a number no other
// project object has had: records that outlive their project (another
// project's history holds them) ask whether it is still open. An address
// may be taken again by a later project; the number is not.
void registerLiveProject(const TProject* project);
void unregisterLiveProject(const TProject* project);
// 0 for a project that is not alive.
uint64_t getLiveProjectNumber(const TProject* project);
bool isLiveProject(const TProject* project, uint64_t number);

} // namespace qv

/*
 * Keeps a process-wide map from each live project's address to a number taken from a counter that
 * only grows. A later project reusing a freed address gets a new number, so a stored number never
 * matches it; unknown addresses give 0.
 */
#include "document/project/prLiveProjects.h"

#include <unordered_map>

namespace qv {

namespace {

uint64_t gLiveProjectCounter = 0;

std::unordered_map<const TProject*, uint64_t>& liveProjectNumbers() {
    static std::unordered_map<const TProject*, uint64_t> numbers;
    return numbers;
}

} // namespace

void registerLiveProject(const TProject* project) {
    liveProjectNumbers()[project] = ++gLiveProjectCounter;
}

void unregisterLiveProject(const TProject* project) {
    liveProjectNumbers().erase(project);
}

uint64_t getLiveProjectNumber(const TProject* project) {
    const auto found = liveProjectNumbers().find(project);
    return found != liveProjectNumbers().end() ? found->second : 0;
}

bool isLiveProject(const TProject* project, uint64_t number) {
    // A stored 0 never counts as live, even though getLiveProjectNumber also returns 0 for unknown
    // addresses.
    return number != 0 && getLiveProjectNumber(project) == number;
}

} // namespace qv

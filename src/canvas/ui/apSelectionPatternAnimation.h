#pragma once

namespace qv {

// The process-wide 100 ms timer that moves the marching-ants phase; started
// and stopped with the shared services.
void startSelectionPatternAnimation();
void stopSelectionPatternAnimation();

} // namespace qv

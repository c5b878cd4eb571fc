#pragma once

namespace qv {

// Lets the marching-ants animation run on a Qt timer of the user-interface
// thread; called once before the shared services start.
void installSelectionPatternTimer();

} // namespace qv

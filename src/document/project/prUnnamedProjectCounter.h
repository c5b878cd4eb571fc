#pragma once

#include <cstdint>

namespace qv {

// The running number of unnamed projects behind nextUntitledName (it starts
// at 1 and counts unnamed projects only, so that projects made one after
// the other carry consecutive numbers): the number the next one gets, and
// its advance by one for a caller that shows the name before it knows the
// project will be made.
int32_t getUnnamedProjectCounter();
void advanceUnnamedProjectCounter();

} // namespace qv

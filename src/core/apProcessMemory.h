#pragma once

namespace qv {

// Keeps the blocks of pictures, undo records and decoders that the program
// frees in its own heap for the next allocation of that size, instead of
// handing them back to the system and taking fresh, unmapped pages again
// (every first touch of such a page is a fault, which on some machines costs
// more than copying the page). Idempotent; called on the first frame block
// and by the program's start.
void configureProcessMemory();

} // namespace qv

#pragma once

namespace qv {

// The drawing grids of a project. Only the switch that shows them at all is
// here so far; the grid entries come with the canvas work.
class TGridSettings {
public:
    bool enabled = false;
};

} // namespace qv

#pragma once

// What the symmetry frame computes, without its window: a centre coordinate
// read from its edit, the text an edit shows for one, and which symmetry
// types use the number of dots.

#include <string>

#include "core/apSymmetry.h"

namespace qv {

class TSymmetrySettingsRules {
public:
    TSymmetrySettingsRules() = delete;

    // The edit's text as a coordinate rounded to a multiple of 0.5 (a
    // fraction below 0.25 is dropped, 0.25 up to 0.75 gives .5, from 0.75
    // the next whole number; negative values are truncated toward zero).
    // A text that is no finite number, spaces around it aside, gives old.
    static double readCoordinate(const std::string& text, double old);
    // The shortest decimal text that reads back as the value.
    static std::string coordinateText(double value);
    // The multi-dot types use the number of dots.
    static bool usesNumberOfDots(TSymmetryType type);
};

} // namespace qv

#pragma once

#include <string>

namespace qv {

// A new random identifier in its usual text form, upper-case hexadecimal in
// braces: "{6F9619FF-8B86-D011-B42D-00C04FC964FF}".
std::string createGuidText();

} // namespace qv

/*
 * Parses and formats the symmetry frame's centre coordinates and tells which symmetry types take a
 * number of dots; every member is static and keeps no state.
 */
#include "toolwindows/apSymmetrySettingsModel.h"

#include <charconv>
#include <cmath>

#include "core/apMath.h"

namespace qv {

double TSymmetrySettingsRules::readCoordinate(const std::string& text, double old) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return old;
    const size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // A leading plus is not taken by from_chars.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    double value = 0.0;
    // The fixed format takes no exponent, so "1e3" stops at "e"; that, any other trailing text
    // such as "1.5x", and "+-1" (plus kept) all give old.
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return old;
    return apMath::roundToHalf(value);
}

std::string TSymmetrySettingsRules::coordinateText(double value) {
    char buffer[64];
    // The shortest round-trip form, e.g. 2.5 becomes "2.5" and 3.0 becomes "3"; a failed
    // conversion gives "0".
    const auto [stop, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0";
    return std::string(buffer, stop);
}

bool TSymmetrySettingsRules::usesNumberOfDots(TSymmetryType type) {
    return type == TSymmetryType::stMultiDotMirror || type == TSymmetryType::stMultiDotCyclic;
}

} // namespace qv

#include "platform/apCustomIniFile.h"

#include <charconv>
#include <cmath>

namespace qv {

std::string TCustomIniFile::formatIniFloat(double value) {
    // Infinities and not-a-number have no place in a settings file.
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::optional<double> TCustomIniFile::parseIniFloat(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    std::string number = text.substr(first, last - first + 1);
    // Files written where the decimal separator is a comma hold "1,5"; one
    // separator only, so that "1,5,3" or "1.5,3" stay no numbers.
    const size_t comma = number.find(',');
    if (comma != std::string::npos) {
        if (number.find_first_of(",.", comma + 1) != std::string::npos ||
            number.find('.') != std::string::npos)
            return std::nullopt;
        number[comma] = '.';
    }
    const char* begin = number.data();
    if (*begin == '+') {
        ++begin; // from_chars takes no plus sign
        if (*begin == '-') return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(begin, number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace qv

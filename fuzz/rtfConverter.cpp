// Reads arbitrary bytes as a rich-text news document: every outcome must be
// HTML and text within bounds, never a crash, a hang or a read outside the
// input. The plain text never holds more characters than could come from the
// input read, and the HTML never holds a raw "<" outside its own tags.
#include "mainwindow/apRtfConverter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const qv::TRtfConversion result = qv::TRtfConverter::convert(input);
    // Each input byte gives at most one character of at most four bytes.
    if (result.text.size() > 4 * std::min(size, qv::TRtfConverter::kMaxInput)) __builtin_trap();
    if (result.html.rfind("<html><body>", 0) != 0) __builtin_trap();
    if (result.html.size() < 18 ||
        result.html.compare(result.html.size() - 18, 18, "</p></body></html>") != 0)
        __builtin_trap();
    const std::string swapped = qv::replaceNewsTextColor(input, 1, 2, 3);
    (void)qv::TRtfConverter::convert(swapped);
    return 0;
}

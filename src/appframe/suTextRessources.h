#pragma once

#include <span>

namespace qv {

// One built-in text: the whole key (prefix included) and its text in the
// program's built-in language (English). Texts may hold CR LF and "%1" … "%4".
struct TBuiltInText {
    const char* key;
    const char* text;
};

// Every built-in text, in table order; the translation map starts from these.
std::span<const TBuiltInText> getBuiltInTexts();

} // namespace qv

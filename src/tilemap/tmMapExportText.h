#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv {

// Text helpers of the map export formats.

// The text as XML character data or attribute value: markup characters as
// entities, tab and line breaks as character references (so attribute
// values keep them), other control characters, which XML 1.0 cannot hold,
// as "?".
std::string escapeXmlText(const std::string& text);

// Standard base64 with "=" padding and no line breaks.
std::string encodeBase64(std::span<const uint8_t> bytes);

// A name part taken from project data (a layer caption, a project name) as
// a safe part of a file name: path separators, control characters and the
// characters other systems refuse in names become "_", and "." or ".."
// alone becomes "_" too, so the name stays one file in its folder.
std::string safeFileNamePart(const std::string& text);

} // namespace qv

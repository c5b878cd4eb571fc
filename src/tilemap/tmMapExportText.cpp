/*
 * Three free helpers the map export formats use to turn arbitrary strings and bytes into text.
 * escapeXmlText gives XML-ready text, encodeBase64 gives standard padded base64 of raw bytes, and
 * safeFileNamePart gives a single file-name component. Each builds a new string one input
 * character or byte group at a time and keeps no state between calls.
 */
#include "tilemap/tmMapExportText.h"

namespace qv {

std::string escapeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // The cast makes the range test byte-based; the 0x7F test also matches on signed char
            // because 0x7F is positive. Bytes from 0x80 up pass through unchanged, so UTF-8
            // sequences survive.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += '?';
            else
                out += c;
        }
    }
    return out;
}

std::string encodeBase64(std::span<const uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes gives four characters; for example, 4 bytes reserve (4 +
    // 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // The 0, 1 or 2 bytes left over are padded with zero bits. For example, the single byte 0xFF
    // gives v = 0xFF0000, indexes 63 and 48, and so "/w==".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0u);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string safeFileNamePart(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool refused = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' ||
                             c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        out += refused ? '_' : c;
    }
    // Only the whole name is tested, so "a.." stays as it is, and an empty input returns empty.
    if (out == "." || out == "..") return "_";
    return out;
}

} // namespace qv

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// The text that accompanies every picture this program puts on the system
// clipboard: beside it the program knows the picture as its own.
inline constexpr const char* kClipboardImageMarker = "[Quillavine image data]";
// The picture formats offered to and read from other programs.
inline constexpr const char* kClipboardPngFormat = "image/png";
inline constexpr const char* kClipboardBmpFormat = "image/bmp";
// No clipboard picture larger than this is read (a 32-bit picture at the
// house pixel limit, with room for headers).
inline constexpr size_t kMaxClipboardPictureBytes = (size_t(1) << 30) + 65536;

// The clipboard the desktop shares between programs, as the frame clipboard
// needs it. The user-interface half implements it over the toolkit's
// clipboard; tests give a fake. Every call opens the clipboard anew (other
// programs may change it at any time) and fails when it cannot be opened.
class ISystemClipboard {
public:
    virtual ~ISystemClipboard() = default;

    // Whether the clipboard offers data of that format (a MIME type).
    virtual bool hasFormat(const std::string& format) = 0;
    // The data of that format; false when there is none, it cannot be read or
    // it is larger than maxBytes.
    virtual bool getData(const std::string& format, std::vector<uint8_t>& data, size_t maxBytes) = 0;
    // The plain text the clipboard holds (UTF-8); false when it holds none.
    virtual bool getText(std::string& text) = 0;
    // Replaces the content with these formats and the plain text; false when
    // the clipboard cannot be opened.
    virtual bool setContent(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats,
                            const std::string& text) = 0;
    virtual void clear() = 0;
};

} // namespace qv

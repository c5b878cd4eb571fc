#pragma once

// The desktop clipboard as a test sees it (a fake behind the program's
// interface) and BMP pictures written from the format's description, apart
// from the program's own writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/selection/apSystemClipboard.h"

namespace qvtest {

// The desktop clipboard as a map of formats and a text, as another program
// sees it.
class TFakeSystemClipboard : public qv::ISystemClipboard {
public:
    bool hasFormat(const std::string& format) override { return formats.count(format) != 0; }
    bool getData(const std::string& format, std::vector<uint8_t>& data, size_t maxBytes) override {
        auto it = formats.find(format);
        if (it == formats.end() || it->second.size() > maxBytes) return false;
        data = it->second;
        return true;
    }
    bool getText(std::string& value) override {
        if (!text) return false;
        value = *text;
        return true;
    }
    bool setContent(std::vector<std::pair<std::string, std::vector<uint8_t>>> content,
                    const std::string& value) override {
        formats.clear();
        for (auto& [format, bytes] : content)
            formats[format] = std::move(bytes);
        text = value;
        ++writes;
        return true;
    }
    void clear() override {
        formats.clear();
        text.reset();
    }
    // Another program copies a picture (and perhaps a text).
    void putForeign(const std::string& format, std::vector<uint8_t> bytes,
                    std::optional<std::string> value = std::nullopt) {
        formats.clear();
        formats[format] = std::move(bytes);
        text = std::move(value);
    }

    std::map<std::string, std::vector<uint8_t>> formats;
    std::optional<std::string> text;
    int writes = 0;
};

// A BMP written from the format's description, apart from the program's
// own writer: file header (optional), 40-byte info header, colour table of
// 4-byte entries, rows padded to 4 bytes, bottom-up unless topDown.
struct TBmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    int32_t bits = 8;
    bool topDown = false;
    bool fileHeader = true;
    // Entries as blue, green, red, reserved.
    std::vector<std::array<uint8_t, 4>> table;
    // One value per pixel, top row first: an index, or 0xAARRGGBB / 0xRRGGBB.
    std::vector<uint32_t> pixels;
    uint32_t colorsUsed = 0;
};

inline void putBmp32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
inline void putBmp16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline std::vector<uint8_t> writeBmp(const TBmpSpec& spec) {
    const size_t stride = (size_t(spec.width) * spec.bits + 31) / 32 * 4;
    std::vector<uint8_t> info;
    putBmp32(info, 40);
    putBmp32(info, uint32_t(spec.width));
    putBmp32(info, uint32_t(spec.topDown ? -spec.height : spec.height));
    putBmp16(info, 1);
    putBmp16(info, uint32_t(spec.bits));
    putBmp32(info, 0);
    putBmp32(info, uint32_t(stride * spec.height));
    putBmp32(info, 2835);
    putBmp32(info, 2835);
    putBmp32(info, spec.colorsUsed);
    putBmp32(info, 0);
    for (const auto& entry : spec.table)
        info.insert(info.end(), entry.begin(), entry.end());
    std::vector<uint8_t> rows(stride * size_t(spec.height), 0);
    for (int32_t y = 0; y < spec.height; ++y) {
        uint8_t* row = rows.data() + size_t(spec.topDown ? y : spec.height - 1 - y) * stride;
        for (int32_t x = 0; x < spec.width; ++x) {
            const uint32_t v = spec.pixels[size_t(y) * size_t(spec.width) + size_t(x)];
            switch (spec.bits) {
            case 1:
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= uint8_t(x % 2 == 0 ? (v & 15) << 4 : (v & 15));
                break;
            case 8:
                row[x] = uint8_t(v);
                break;
            case 16: {
                // 5-5-5 from the top bits of each channel.
                const uint32_t r = (v >> 19) & 31, g = (v >> 11) & 31, b = (v >> 3) & 31;
                const uint32_t packed = (r << 10) | (g << 5) | b;
                row[x * 2] = uint8_t(packed);
                row[x * 2 + 1] = uint8_t(packed >> 8);
                break;
            }
            case 24:
                row[x * 3] = uint8_t(v);
                row[x * 3 + 1] = uint8_t(v >> 8);
                row[x * 3 + 2] = uint8_t(v >> 16);
                break;
            default:
                for (int i = 0; i < 4; ++i)
                    row[x * 4 + i] = uint8_t(v >> (8 * i));
            }
        }
    }
    std::vector<uint8_t> out;
    if (spec.fileHeader) {
        out.push_back('B');
        out.push_back('M');
        putBmp32(out, uint32_t(14 + info.size() + rows.size()));
        putBmp32(out, 0);
        putBmp32(out, uint32_t(14 + info.size()));
    }
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

} // namespace qvtest

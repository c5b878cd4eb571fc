#pragma once

// GIF files for the GIF tests, built byte by byte from a description with a
// plain LZW coder of the tests' own (root codes only, a clear code before
// the table would widen the codes, or none at all for a deferred clear), and
// a reference compositor that shows the images of a description in true
// colour as GIF89a says viewers show them. Both are written from the GIF89a
// format alone, independent of the codec under test.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

struct TGifRgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const TGifRgb&, const TGifRgb&) = default;
};

struct TGifControl {
    int disposal = 0;
    int delay = 0;        // hundredths of a second
    int transparent = -1; // -1: no transparency flag
    int indexByte = -1;   // the index byte when there is no flag (-1: 0)
};

struct TGifImage {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> pixels; // row-major, top row first
    std::vector<TGifRgb> local;  // empty: no local table (2, 4, ..., 256 entries)
    bool interlaced = false;
    std::optional<TGifControl> control;
    int codeSize = -1;          // -1: the smallest that holds the table
    bool deferredClear = false; // codes stay 12 bits wide without clears once the table is full
};

struct TGifDescription {
    int width = 1, height = 1, background = 0;
    std::vector<TGifRgb> global; // empty: none
    std::optional<int> loop;
    std::vector<TGifImage> images;
};

inline int gifTableBits(size_t entries) {
    int n = 0;
    while ((size_t(2) << n) < entries)
        ++n;
    return n;
}

class TGifBitSink {
public:
    void put(uint32_t code, int width) {
        FAcc |= uint64_t(code) << FBits;
        FBits += width;
        while (FBits >= 8) {
            FData.push_back(uint8_t(FAcc));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (FBits > 0) FData.push_back(uint8_t(FAcc));
        return FData;
    }

private:
    uint64_t FAcc = 0;
    int FBits = 0;
    std::vector<uint8_t> FData;
};

// Root codes only. The decoder adds an entry for every code after the first,
// so the code width is tracked as a decoder tracks it.
inline std::vector<uint8_t> gifRootCodes(const std::vector<uint8_t>& pixels, int codeSize,
                                         bool deferredClear) {
    const uint32_t clear = 1u << codeSize;
    TGifBitSink sink;
    int width = codeSize + 1;
    uint32_t next = clear + 2;
    bool first = true;
    sink.put(clear, width);
    for (uint8_t p : pixels) {
        if (!deferredClear && !first && next + 1 >= 4096) {
            // Clear before the table fills up.
            sink.put(clear, width);
            width = codeSize + 1;
            next = clear + 2;
            first = true;
        }
        sink.put(p & (clear - 1), width);
        if (!first && next < 4096) {
            ++next;
            if (next == (1u << width) && width < 12) ++width;
        }
        first = false;
    }
    sink.put(clear + 1, width);
    return sink.finish();
}

inline void gifPut16(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void gifPutTable(std::vector<uint8_t>& out, const std::vector<TGifRgb>& table) {
    const size_t n = size_t(2) << gifTableBits(table.size());
    for (size_t i = 0; i < n; ++i) {
        const TGifRgb c = i < table.size() ? table[i] : TGifRgb{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

inline std::vector<int> gifInterlacedRows(int height) {
    std::vector<int> rows;
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

// The image data of one image: code size byte, sub-blocks of 255 bytes, terminator.
inline std::vector<uint8_t> gifImageData(const std::vector<uint8_t>& pixels, int codeSize,
                                         bool deferredClear) {
    std::vector<uint8_t> out{uint8_t(codeSize)};
    const std::vector<uint8_t> data = gifRootCodes(pixels, codeSize, deferredClear);
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

inline std::vector<uint8_t> buildGif(const TGifDescription& d) {
    std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    gifPut16(out, d.width);
    gifPut16(out, d.height);
    out.push_back(uint8_t(d.global.empty() ? 0 : 0x80 | gifTableBits(d.global.size())));
    out.push_back(uint8_t(d.background));
    out.push_back(0);
    if (!d.global.empty()) gifPutTable(out, d.global);
    if (d.loop) {
        const std::string app = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 0x0B});
        out.insert(out.end(), app.begin(), app.end());
        out.insert(out.end(), {0x03, 0x01});
        gifPut16(out, *d.loop);
        out.push_back(0);
    }
    for (const TGifImage& image : d.images) {
        if (image.control) {
            const TGifControl& c = *image.control;
            const int index = c.transparent >= 0 ? c.transparent : std::max(c.indexByte, 0);
            out.insert(out.end(),
                       {0x21, 0xF9, 0x04, uint8_t((c.disposal & 7) << 2 | (c.transparent >= 0 ? 1 : 0))});
            gifPut16(out, c.delay);
            out.insert(out.end(), {uint8_t(index), 0x00});
        }
        out.push_back(0x2C);
        gifPut16(out, image.left);
        gifPut16(out, image.top);
        gifPut16(out, image.width);
        gifPut16(out, image.height);
        const int bits =
            gifTableBits(image.local.empty() ? std::max<size_t>(d.global.size(), 2) : image.local.size());
        out.push_back(uint8_t((image.local.empty() ? 0 : 0x80 | bits) | (image.interlaced ? 0x40 : 0)));
        if (!image.local.empty()) gifPutTable(out, image.local);
        std::vector<uint8_t> stored = image.pixels;
        if (image.interlaced) {
            stored.clear();
            for (int y : gifInterlacedRows(image.height))
                stored.insert(stored.end(), image.pixels.begin() + long(y) * image.width,
                              image.pixels.begin() + long(y + 1) * image.width);
        }
        const int codeSize = image.codeSize >= 0 ? image.codeSize : std::max(2, bits + 1);
        const std::vector<uint8_t> data = gifImageData(stored, codeSize, image.deferredClear);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

// One composed frame: a colour per pixel, nullopt where it is transparent.
using TGifRgbaFrame = std::vector<std::optional<TGifRgb>>;

// The frames a viewer shows: the canvas starts transparent when the file
// has a transparent index (transparentIndex >= 0), else in the background
// colour; before each image the one before is disposed of (2: its area
// cleared the same way, 3: its area restored to what it was before it).
inline std::vector<TGifRgbaFrame> composeGifReference(const TGifDescription& d, int transparentIndex) {
    const auto tableColour = [](const std::vector<TGifRgb>& table, int index) {
        return size_t(index) < table.size() ? table[size_t(index)] : TGifRgb{};
    };
    const std::optional<TGifRgb> cleared =
        transparentIndex >= 0 ? std::nullopt : std::optional<TGifRgb>(tableColour(d.global, d.background));
    TGifRgbaFrame canvas(size_t(d.width) * size_t(d.height), cleared);
    std::vector<TGifRgbaFrame> frames;
    TGifRgbaFrame saved;
    int disposal = 0;
    int pl = 0, pt = 0, pr = 0, pb = 0;
    for (const TGifImage& image : d.images) {
        if (!frames.empty()) {
            for (int y = pt; y < pb; ++y)
                for (int x = pl; x < pr; ++x) {
                    const size_t at = size_t(y) * size_t(d.width) + size_t(x);
                    if (disposal == 2) canvas[at] = cleared;
                    if (disposal == 3) canvas[at] = saved[at];
                }
        }
        saved = canvas;
        const std::vector<TGifRgb>& table = image.local.empty() ? d.global : image.local;
        const int transparent = image.control ? image.control->transparent : -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int fx = image.left + x, fy = image.top + y;
                if (fx >= d.width || fy >= d.height) continue;
                const int p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
                if (p == transparent) continue;
                canvas[size_t(fy) * size_t(d.width) + size_t(fx)] = tableColour(table, p);
            }
        frames.push_back(canvas);
        disposal = image.control ? image.control->disposal : 0;
        pl = std::min(image.left, d.width);
        pt = std::min(image.top, d.height);
        pr = std::min(image.left + image.width, d.width);
        pb = std::min(image.top + image.height, d.height);
    }
    return frames;
}

inline std::vector<TGifRgb> randomGifTable(std::mt19937& random, int entries) {
    std::vector<TGifRgb> table;
    for (int i = 0; i < entries; ++i)
        table.push_back(TGifRgb{uint8_t(random()), uint8_t(random()), uint8_t(random())});
    return table;
}

// A random animation: small tables (so that every frame's colours fit into
// 256 entries), rectangles partly outside the screen, local tables,
// interlace, disposals 0 to 3, and one transparent index for the whole file
// or none.
inline TGifDescription randomGif(std::mt19937& random) {
    TGifDescription d;
    d.width = 1 + int(random() % 40);
    d.height = 1 + int(random() % 30);
    if (random() % 4 != 0) d.global = randomGifTable(random, 2 << (random() % 6));
    d.background = d.global.empty() ? 0 : int(random() % d.global.size());
    const int transparent = random() % 2 == 0 ? int(random() % 4) : -1;
    const int count = 1 + int(random() % 6);
    for (int i = 0; i < count; ++i) {
        TGifImage image;
        image.left = int(random() % uint32_t(d.width + 3));
        image.top = int(random() % uint32_t(d.height + 3));
        image.width = 1 + int(random() % uint32_t(d.width + 4));
        image.height = 1 + int(random() % uint32_t(d.height + 4));
        if (d.global.empty() || random() % 2 == 0) image.local = randomGifTable(random, 2 << (random() % 3));
        const size_t colours = image.local.empty() ? d.global.size() : image.local.size();
        image.interlaced = random() % 3 == 0;
        uint8_t run = 0;
        for (int k = 0; k < image.width * image.height; ++k) {
            if (random() % 3 == 0) run = uint8_t(random() % colours);
            image.pixels.push_back(run);
        }
        if (random() % 5 != 0) {
            TGifControl control;
            control.disposal = int(random() % 4);
            control.delay = int(random() % 300);
            if (transparent >= 0 && random() % 2 == 0) control.transparent = transparent;
            image.control = control;
        }
        d.images.push_back(image);
    }
    return d;
}

} // namespace qvtest

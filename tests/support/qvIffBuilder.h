#pragma once

// Amiga interchange files made by hand for the tests: ILBM and PBM pictures
// and ANIM animations with byte-vertical deltas, built from the layout alone
// (big-endian chunks, ByteRun1 rows, interleaved planes), so that the
// readers are checked against code of their own.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

struct TIffBytes {
    std::vector<uint8_t> bytes;

    void id(const char* text) { bytes.insert(bytes.end(), text, text + 4); }
    void be16(uint32_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void be32(uint32_t v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    }
    void append(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // A chunk with its length and a pad byte after odd data.
    void chunk(const char* name, const std::vector<uint8_t>& data) {
        id(name);
        be32(uint32_t(data.size()));
        append(data);
        if (data.size() & 1) bytes.push_back(0);
    }
    // A FORM of the type around the chunks given as bytes.
    static std::vector<uint8_t> form(const char* type, const std::vector<uint8_t>& body) {
        TIffBytes f;
        f.id("FORM");
        f.be32(uint32_t(body.size() + 4));
        f.id(type);
        f.append(body);
        return f.bytes;
    }
};

// ByteRun1 written the plain way: repeats of three or more equal bytes
// (up to 128), everything else in literals of up to 128 bytes; with
// noOps, a no-op control byte 128 before every run.
inline std::vector<uint8_t> referenceByteRun1(const std::vector<uint8_t>& row, bool noOps = false) {
    std::vector<uint8_t> out;
    size_t t = 0;
    while (t < row.size()) {
        if (noOps) out.push_back(128);
        size_t run = 1;
        while (t + run < row.size() && run < 128 && row[t + run] == row[t])
            ++run;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[t]);
            t += run;
            continue;
        }
        size_t length = 0;
        while (t + length < row.size() && length < 128) {
            size_t same = 1;
            while (t + length + same < row.size() && same < 3 && row[t + length + same] == row[t + length])
                ++same;
            if (same >= 3) break;
            ++length;
        }
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), row.begin() + long(t), row.begin() + long(t + length));
        t += length;
    }
    return out;
}

// Decodes ByteRun1 data into rows of n bytes until it ends; the reference
// for what a writer put into a body.
inline bool referenceUnByteRun1(const std::vector<uint8_t>& data, size_t& at, size_t n, std::vector<uint8_t>& row) {
    row.clear();
    while (row.size() < n) {
        if (at >= data.size()) return false;
        const int c = int8_t(data[at++]);
        if (c == -128) continue;
        if (c < 0) {
            if (at >= data.size()) return false;
            row.insert(row.end(), size_t(1 - c), data[at++]);
        } else {
            if (at + size_t(c) + 1 > data.size()) return false;
            row.insert(row.end(), data.begin() + long(at), data.begin() + long(at + size_t(c) + 1));
            at += size_t(c) + 1;
        }
    }
    // Every run written by a writer of ours ends at the row's end.
    return row.size() == n;
}

// One picture for the builders: indexes row by row and a palette.
struct TIffPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> palette; // red, green, blue per entry
};

inline TIffPicture randomIffPicture(int width, int height, int planes, std::mt19937& random) {
    TIffPicture p;
    p.width = width;
    p.height = height;
    const int colours = 1 << planes;
    p.indexes.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < p.indexes.size(); ++i) {
        // Stretches of equal pixels as well as noise.
        p.indexes[i] = (random() % 3 == 0 && i > 0) ? p.indexes[i - 1] : uint8_t(random() % uint32_t(colours));
    }
    p.palette.resize(size_t(colours) * 3);
    for (auto& b : p.palette)
        b = uint8_t(random());
    return p;
}

inline std::vector<uint8_t> bitmapHeader(int width, int height, int planes, int masking, int compression,
                                         int transparent = 0) {
    TIffBytes h;
    h.be16(uint32_t(width));
    h.be16(uint32_t(height));
    h.be16(0);
    h.be16(0);
    h.bytes.push_back(uint8_t(planes));
    h.bytes.push_back(uint8_t(masking));
    h.bytes.push_back(uint8_t(compression));
    h.bytes.push_back(0);
    h.be16(uint32_t(transparent));
    h.bytes.push_back(10);
    h.bytes.push_back(11);
    h.be16(uint32_t(width));
    h.be16(uint32_t(height));
    return h.bytes;
}

// The rows of a body: interleaved plane rows of ((width + 15) / 16) * 2 bytes
// (plane 0 first, then a mask plane row of alternating bits when masking is
// 1) or chunky rows padded to even, each row ByteRun1 when compressed.
inline std::vector<uint8_t> iffBody(const TIffPicture& p, int planes, bool chunky, int masking, bool compressed,
                                    bool noOps = false) {
    std::vector<uint8_t> body;
    const size_t planeRow = size_t((p.width + 15) / 16 * 2);
    const auto put = [&](const std::vector<uint8_t>& row) {
        const std::vector<uint8_t> encoded = compressed ? referenceByteRun1(row, noOps) : row;
        body.insert(body.end(), encoded.begin(), encoded.end());
    };
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* line = p.indexes.data() + size_t(y) * size_t(p.width);
        if (chunky) {
            std::vector<uint8_t> row(size_t((p.width + 1) & ~1), 0);
            std::memcpy(row.data(), line, size_t(p.width));
            put(row);
            continue;
        }
        for (int plane = 0; plane < planes; ++plane) {
            std::vector<uint8_t> row(planeRow, 0);
            for (int x = 0; x < p.width; ++x)
                if (line[x] & (1 << plane)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            put(row);
        }
        if (masking == 1) put(std::vector<uint8_t>(planeRow, 0x55));
    }
    return body;
}

// A colour range chunk's data: flags as the two bytes given.
inline std::vector<uint8_t> colorRange(uint32_t rate, uint8_t flags0, uint8_t flags1, uint8_t low, uint8_t high) {
    TIffBytes r;
    r.be16(0);
    r.be16(rate);
    r.bytes.push_back(flags0);
    r.bytes.push_back(flags1);
    r.bytes.push_back(low);
    r.bytes.push_back(high);
    return r.bytes;
}

} // namespace qvtest

namespace qvtest {

// An animation for the ANIM builder: pictures of one size, each with its
// palette, and per delta the interleave written, the wait in sixtieths of a
// second and whether it carries its palette.
struct TIffAnimation {
    int width = 0;
    int height = 0;
    int planes = 8;
    bool compressed = true;
    int masking = 0;
    std::vector<TIffPicture> pictures;
    std::vector<int> interleave;  // per picture 1.., 0 means "two back"
    std::vector<uint32_t> jiffies; // per picture 1..
    std::vector<bool> withColors;  // per picture 1..
    // The two deltas that bring a looping animation back to its start.
    bool loop = true;
};

// The byte of plane `plane` at column `column` of row y.
inline uint8_t planeByte(const TIffPicture& p, int plane, int column, int y) {
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const int x = column * 8 + i;
        if (x < p.width && (p.indexes[size_t(y * p.width + x)] & (1 << plane))) value |= uint8_t(0x80 >> i);
    }
    return value;
}

// The byte-vertical delta of one plane from source to target: per column an
// op count and ops (skips over equal rows, runs of one value, unique
// bytes); empty when nothing changes and the plane may be left out.
inline std::vector<uint8_t> planeDelta(const TIffPicture& source, const TIffPicture& target, int plane,
                                       std::mt19937& random) {
    std::vector<uint8_t> out;
    bool changed = false;
    const int columns = (target.width + 15) / 16 * 2;
    for (int c = 0; c < columns; ++c) {
        std::vector<uint8_t> ops;
        int count = 0;
        int y = 0;
        while (y < target.height) {
            int same = 0;
            while (y + same < target.height && same < 127 &&
                   planeByte(source, plane, c, y + same) == planeByte(target, plane, c, y + same))
                ++same;
            // Short stretches of equal rows are sometimes written over.
            if (same > 0 && (same > 2 || random() % 2 == 0)) {
                if (y + same < target.height) {
                    ops.push_back(uint8_t(same));
                    ++count;
                }
                y += same;
                continue;
            }
            const uint8_t v = planeByte(target, plane, c, y);
            int run = 1;
            while (y + run < target.height && run < 255 && planeByte(target, plane, c, y + run) == v)
                ++run;
            changed = true;
            if (run >= 3) {
                ops.insert(ops.end(), {0, uint8_t(run), v});
                ++count;
                y += run;
                continue;
            }
            int n = 0;
            std::vector<uint8_t> values;
            while (y + n < target.height && n < 127) {
                values.push_back(planeByte(target, plane, c, y + n));
                ++n;
                if (random() % 3 == 0) break;
            }
            ops.push_back(uint8_t(128 + n));
            ops.insert(ops.end(), values.begin(), values.end());
            ++count;
            y += n;
        }
        out.push_back(uint8_t(count));
        out.insert(out.end(), ops.begin(), ops.end());
    }
    if (!changed && random() % 2 == 0) return {};
    return out;
}

inline std::vector<uint8_t> animHeader(uint8_t operation, uint32_t jiffies, uint8_t interleave) {
    std::vector<uint8_t> h(40, 0);
    h[0] = operation;
    h[14] = uint8_t(jiffies >> 24);
    h[15] = uint8_t(jiffies >> 16);
    h[16] = uint8_t(jiffies >> 8);
    h[17] = uint8_t(jiffies);
    h[18] = interleave;
    return h;
}

// The file: the first picture whole, then one delta per later picture made
// against the picture `interleave` back (0: two back), and for a looping
// animation the two deltas back to the first two pictures.
inline std::vector<uint8_t> buildAnimation(const TIffAnimation& a, std::mt19937& random) {
    std::vector<const TIffPicture*> shown;
    for (const TIffPicture& p : a.pictures)
        shown.push_back(&p);
    if (a.loop) {
        shown.push_back(&a.pictures[0]);
        shown.push_back(&a.pictures[1]);
    }
    TIffBytes all;
    {
        TIffBytes first;
        first.chunk("BMHD", bitmapHeader(a.width, a.height, a.planes, a.masking, a.compressed ? 1 : 0));
        first.chunk("CMAP", a.pictures[0].palette);
        first.chunk("BODY", iffBody(a.pictures[0], a.planes, false, a.masking, a.compressed));
        all.append(TIffBytes::form("ILBM", first.bytes));
    }
    for (size_t k = 1; k < shown.size(); ++k) {
        const size_t at = k < a.pictures.size() ? k : k - a.pictures.size();
        const int written = k < a.interleave.size() ? a.interleave[k] : 0;
        const int back = written == 0 ? 2 : written;
        const TIffPicture& source = *shown[k >= size_t(back) ? k - size_t(back) : 0];
        const TIffPicture& target = *shown[k];
        TIffBytes delta;
        // 16 plane offsets, then the plane data.
        std::vector<uint8_t> offsets(64, 0);
        std::vector<uint8_t> data;
        for (int plane = 0; plane < a.planes; ++plane) {
            const std::vector<uint8_t> d = planeDelta(source, target, plane, random);
            if (d.empty()) continue;
            const uint32_t offset = uint32_t(64 + data.size());
            for (int i = 0; i < 4; ++i)
                offsets[size_t(4 * plane + i)] = uint8_t(offset >> (24 - 8 * i));
            data.insert(data.end(), d.begin(), d.end());
        }
        offsets.insert(offsets.end(), data.begin(), data.end());
        TIffBytes frame;
        const uint32_t jiffies = k < a.jiffies.size() ? a.jiffies[k] : 5;
        frame.chunk("ANHD", animHeader(5, jiffies, uint8_t(written)));
        frame.chunk("DLTA", offsets);
        if (at < a.withColors.size() && a.withColors[at] && k < a.pictures.size()) frame.chunk("CMAP", target.palette);
        all.append(TIffBytes::form("ILBM", frame.bytes));
    }
    return TIffBytes::form("ANIM", all.bytes);
}

} // namespace qvtest

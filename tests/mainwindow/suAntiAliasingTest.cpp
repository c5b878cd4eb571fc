// The outline smoothing at the end of a stroke, checked against a model
// written from its rules alone: plain arrays, one line at a time, nothing
// shared with the program's routine but the palette's nearest-colour search.

#include "mainwindow/suProcessingUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"

using namespace qv;

namespace {

using TAaBytes = std::vector<uint8_t>;

// A picture as plain rows of bytes.
struct TAaGrid {
    int w = 0;
    int h = 0;
    TAaBytes px;
    // Row-major storage: pixel (x, y) sits at y * w + x, computed in size_t. Callers must keep 0
    // <= x < w and 0 <= y < h, because nothing here checks them.
    uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // The defaulted equality compares w, h and then every byte of px. Two grids holding the same
    // bytes with w and h swapped therefore differ.
    friend bool operator==(const TAaGrid&, const TAaGrid&) = default;
};

// Fills all w * h bytes with value; for example, aaGrid(3, 2, 7) holds six bytes of 7.
TAaGrid aaGrid(int w, int h, uint8_t value = 0) {
    return TAaGrid{w, h, TAaBytes(size_t(w) * size_t(h), value)};
}

// ---------------------------------------------------------------------------
// The model

struct TModelSpan {
    // Inclusive bounds on one line; -1 means no span, and found() looks only at lo.
    int lo = -1;
    int hi = -1;
    bool found() const { return lo != -1; }
};

// One whole case, read by both the model and the program. Whenever alpha is set, the model also
// reads referenceAlpha, so the two must be set together. alphaLevels and referenceAlphaLevels turn
// a stored alpha byte into the level that gets blended. left, top, width and height give the area
// in frame coordinates.
struct TModelInput {
    TAaGrid color;
    std::optional<TAaGrid> alpha;
    TAaGrid referenceColor;
    std::optional<TAaGrid> referenceAlpha;
    TRGBTable8 palette{};
    TRGBTable8 referencePalette{};
    std::array<int, 256> alphaLevels{};
    std::array<int, 256> referenceAlphaLevels{};
    TAaGrid map;                 // 1 = marked
    std::optional<TAaGrid> mask; // 1 = selected
    int left = 0, top = 0, width = 0, height = 0;
};

// Replays the smoothing on plain arrays. run() does a horizontal pass over rows, then a vertical
// pass over columns, and then marks the map. The vertical pass reads the colours the horizontal
// pass wrote, because each pass writes back into in.color. The map is only changed after both
// passes, so both passes see the same marked lines.
class TAntiAliasModel {
public:
    // The nearest-colour table is built from the current palette only; old colours are read
    // through referencePalette directly.
    explicit TAntiAliasModel(TModelInput input) : in(std::move(input)) { table.setPalette(in.palette); }

    void run() {
        for (bool vertical : {false, true}) {
            this->vertical = vertical;
            runPass();
        }
        // The map: every pixel of the area whose index or alpha differs.
        for (int y = in.top; y < in.top + in.height; ++y)
            for (int x = in.left; x < in.left + in.width; ++x) {
                // This runs after both passes, so it catches pixels the stroke changed and pixels
                // the smoothing changed alike. It only covers the area.
                bool differs = in.color.at(x, y) != in.referenceColor.at(x, y);
                if (in.alpha) differs = differs || in.alpha->at(x, y) != in.referenceAlpha->at(x, y);
                if (differs) in.map.at(x, y) = 1;
            }
    }

    // Public so that runAaModel can return the smoothed colours, alpha and map.
    TModelInput in;

private:
    // In the horizontal pass a line is a row of width pixels; in the vertical pass it is a column
    // of height pixels.
    int lineLength() const { return vertical ? in.height : in.width; }
    // Pixel j of line k of the area, as frame coordinates.
    int px(int k, int j) const { return vertical ? in.left + k : in.left + j; }
    int py(int k, int j) const { return vertical ? in.top + j : in.top + k; }
    // Only the line index is checked against the map. A line past the map's last row or column
    // reads as empty, but the line just past the area is read from the map whenever the frame goes
    // on.
    bool lineInsideMap(int k) const { return vertical ? in.left + k < in.map.w : in.top + k < in.map.h; }

    // A position is set when it is both marked and selected; with no mask, every pixel counts as
    // selected.
    TAaBytes markedLine(int k) const {
        TAaBytes line(size_t(lineLength()), 0);
        if (!lineInsideMap(k)) return line;
        for (int j = 0; j < lineLength(); ++j) {
            const bool marked = in.map.at(px(k, j), py(k, j)) != 0;
            const bool selected = !in.mask || in.mask->at(px(k, j), py(k, j)) != 0;
            line[size_t(j)] = marked && selected ? 1 : 0;
        }
        return line;
    }

    void runPass() {
        // Horizontal passes walk height rows; vertical passes walk width columns.
        const int lines = vertical ? in.width : in.height;
        // The line before the first one of the area counts as empty.
        TAaBytes above(size_t(lineLength()), 0);
        for (int k = 0; k < lines; ++k) {
            const TAaBytes current = markedLine(k);
            const TAaBytes below = markedLine(k + 1);
            const size_t n = static_cast<size_t>(lineLength());
            // Per-line copies of colour, old colour and alpha. processLine and ramp read and write
            // only these copies, never the grids.
            TAaBytes colors(n), references(n), alphas(n), referenceAlphas(n);
            for (int j = 0; j < lineLength(); ++j) {
                colors[size_t(j)] = in.color.at(px(k, j), py(k, j));
                references[size_t(j)] = in.referenceColor.at(px(k, j), py(k, j));
                if (in.alpha) {
                    alphas[size_t(j)] = in.alpha->at(px(k, j), py(k, j));
                    referenceAlphas[size_t(j)] = in.referenceAlpha->at(px(k, j), py(k, j));
                }
            }
            // These pointers refer to locals of this iteration. They are valid only for the
            // processLine call that follows.
            lineColors = &colors;
            lineReferences = &references;
            lineAlphas = &alphas;
            lineReferenceAlphas = &referenceAlphas;
            processLine(above, current, below);
            // Writing back skips unselected pixels, so a ramp that spilled past the selection is
            // dropped here. This applies to colour and alpha alike.
            for (int j = 0; j < lineLength(); ++j) {
                if (in.mask && !in.mask->at(px(k, j), py(k, j))) continue;
                in.color.at(px(k, j), py(k, j)) = colors[size_t(j)];
                if (in.alpha) in.alpha->at(px(k, j), py(k, j)) = alphas[size_t(j)];
            }
            // The next line's neighbour above is this line's marking, not its colours, so the
            // smoothing never changes which lines count as stroke.
            above = current;
        }
    }

    // Runs of a line as a list, left to right.
    std::vector<TModelSpan> runsOf(const TAaBytes& line) const {
        std::vector<TModelSpan> runs;
        for (int j = 0; j < int(line.size()); ++j) {
            if (!line[size_t(j)]) continue;
            if (runs.empty() || runs.back().hi != j - 1)
                runs.push_back({j, j});
            else
                runs.back().hi = j;
        }
        return runs;
    }

    // The run of the line holding the first set position at or after from.
    TModelSpan runAtOrAfter(const TAaBytes& line, int from) const {
        // With the runs {1, 2} and {5, 8}: from = 6 gives {6, 8}, from = 3 gives {5, 8}, and from
        // = 9 gives no span.
        for (const TModelSpan& run : runsOf(line)) {
            if (run.hi < from) continue;
            return {std::max(run.lo, from), run.hi};
        }
        return {};
    }

    // The run holding the first set position at or before from, searching down.
    TModelSpan runAtOrBefore(const TAaBytes& line, int from) const {
        // With the runs {1, 2} and {5, 8}: from = 6 gives {5, 6}, from = 4 gives {1, 2}, and from
        // = 0 gives no span.
        const std::vector<TModelSpan> runs = runsOf(line);
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            if (it->lo > from) continue;
            return {it->lo, std::min(it->hi, from)};
        }
        return {};
    }

    TModelSpan stepSpan(const TAaBytes& line, const TAaBytes& stop, int start, int direction,
                        bool allowSingle) const {
        std::vector<int> collected;
        for (int i = start; i >= 0 && i < lineLength(); i += direction) {
            const bool stopSet = stop[size_t(i)] != 0 && i != start;
            if (line[size_t(i)] == 0 || stopSet) break;
            collected.push_back(i);
        }
        if (collected.empty() || (collected.size() == 1 && !allowSingle)) return {};
        auto [lo, hi] = std::minmax_element(collected.begin(), collected.end());
        return {*lo, *hi};
    }

    // Maps position j to length - 1 - j and swaps the ends. On a line of 8, {0, 2} becomes {5, 7}.
    TModelSpan mirrored(TModelSpan span) const {
        if (!span.found()) return span;
        const int k = lineLength() - 1;
        return {k - span.hi, k - span.lo};
    }

    // For each run, the left end is handled first and then the right end. A ramp is made only when
    // exactly one of the lines above and below overhangs that end; if both overhang, or neither
    // does, the end is left alone. The first try needs an overhang of two pixels that includes the
    // run's own end column. The retry starts one step outside the run and accepts a single pixel.
    // n is the other neighbour's run next to the end.
    void processLine(const TAaBytes& above, const TAaBytes& current, const TAaBytes& below) {
        for (const TModelSpan& run : runsOf(current)) {
            const int s = run.lo, e = run.hi;
            TModelSpan a = stepSpan(above, current, s, -1, false);
            TModelSpan b = stepSpan(below, current, s, -1, false);
            if (!a.found() && s >= 1) a = stepSpan(above, current, s - 1, -1, true);
            if (!b.found() && s >= 1) b = stepSpan(below, current, s - 1, -1, true);
            // In the two-row left-end case, row 0 is "..######". Below it gives b = {0, 2}, above
            // gives nothing, and n is none, so ramp({0, 2}, {2, 7}, none).
            if (a.found() && !b.found()) ramp(a, run, runAtOrAfter(below, s));
            if (b.found() && !a.found()) ramp(b, run, runAtOrAfter(above, s));

            a = stepSpan(above, current, e, +1, false);
            b = stepSpan(below, current, e, +1, false);
            // There is no outside pixel to retry from when the run ends at the line's last
            // position.
            if (e + 1 < lineLength()) {
                if (!a.found()) a = stepSpan(above, current, e + 1, +1, true);
                if (!b.found()) b = stepSpan(below, current, e + 1, +1, true);
            }
            if (a.found() && !b.found()) ramp(a, run, runAtOrBefore(below, e));
            if (b.found() && !a.found()) ramp(b, run, runAtOrBefore(above, e));
        }
    }

    // std::nearbyint in the default rounding mode sends halves to the even neighbour: 6.5 becomes
    // 6, 11.5 becomes 12, and 127.5 becomes 128.
    static int halfEven(int64_t numerator, int64_t denominator) {
        return int(std::nearbyint(double(numerator) / double(denominator)));
    }

    // p is the overhang of the neighbour line, c is the current run and n is the other neighbour's
    // run. Right-end ramps are mirrored into left-end form, so the reach is worked out once. The
    // ramp then blends the old pixel towards the run's paint over the open interval (from, to).
    void ramp(TModelSpan p, TModelSpan c, TModelSpan n) {
        bool reversed = false;
        if (c.lo < p.lo || (c.lo == p.lo && c.hi < p.hi)) {
            p = mirrored(p), c = mirrored(c), n = mirrored(n);
            reversed = true;
        }
        // The end is left alone when the other neighbour's run starts where c does and the step is
        // two or more pixels.
        if (n.found() && c.lo == n.lo && c.lo - p.lo >= 2) return;
        const int d = c.lo - p.lo;
        int from = 0, to = 0;
        // A one-pixel step ramps from one pixel before the overhang up to the run's first pixel.
        if (d == 1) {
            from = p.lo - 1;
            to = c.lo;
        } else {
            // Worked example from the left-end case, p = {0, 2} and c = {2, 7}, so d = 2. from = 1
            // - 1 - 0 = 0, and to = min(4, 3) = 3.
            from = (p.lo + c.lo) / 2 - (d < 3 ? 1 : 0) - (c.hi - c.lo == 1 && d == 2 ? 1 : 0);
            to = std::min((c.lo + c.hi) / 2, 2 * c.lo - from - 1);
        }
        if (!n.found()) {
            // With no run on the other side, the ramp reaches as far past c.lo as p.lo lies before
            // it, capped at the run's middle. In the example, to = min(4, 4) = 4.
            to = std::min((c.lo + c.hi) / 2, 2 * c.lo - p.lo);
        } else {
            // Three-row staircase, row 1: p = {0, 2}, c = {2, 7} and n = {4, 7}. Here 7 - 4 > 1,
            // so to = min(5, 3) = 3. With from = 0 that writes 80 and 160.
            if (c.hi - n.lo > 1) to = std::min(2 * c.lo - p.lo + 1, n.lo - 1);
            to = std::max(to, c.lo);
        }
        // In the column pass, a ramp with fewer than two interior pixels is skipped. This is why
        // the two-pixel vertical steps of the hand cases stay as painted.
        if (vertical && to - from <= 2) return;
        if (reversed) {
            // Mirrored by hand: from may be -1, which a span would read as none.
            const int k = lineLength() - 1;
            const int mirroredFrom = k - to;
            to = k - from;
            from = mirroredFrom;
            // c goes back to its positions on the line, so that the clamp of q below lands inside
            // the real run.
            c = mirrored(c);
        }
        // Worked right-end example for the run {0, 5}: mirrored, the ramp is (0, 4); back on the
        // line it is from = 3, to = 7, with span = 4.
        const int span = to - from;
        // Only interior positions are written; from and to keep their pixels.
        for (int pos = from + 1; pos <= to - 1; ++pos) {
            // f = t, or 1 - t reversed, as a fraction over span.
            const int64_t fNum = reversed ? span - (pos - from) : pos - from;
            // A left end takes the run's first pixel for any position before it, and a right end
            // takes the run's last pixel. In the right-end example, pos 6 reads colours[5], which
            // this loop has just set to 9, so the result is (4 * 3 + 9) / 4 = 5.25, which gives 5.
            const int q = reversed ? std::min(pos, c.hi) : std::max(pos, c.lo);
            // The old colour goes through the reference palette, and the painted colour through
            // the current one.
            const TRGBTableEntry o = in.referencePalette[(*lineReferences)[size_t(pos)]];
            const TRGBTableEntry pc = in.palette[(*lineColors)[size_t(q)]];
            // The painted colour gets weight fNum / span. Left-end example, pos 1: (4 * 3 + 14 *
            // 1) / 4 = 6.5, which gives 6.
            auto mix = [&](int before, int painted) {
                return halfEven(int64_t(before) * (span - fNum) + int64_t(painted) * fNum, span);
            };
            (*lineColors)[size_t(pos)] =
                table.getNearestColor(mix(o.red, pc.red), mix(o.green, pc.green), mix(o.blue, pc.blue), -1);
            if (in.alpha) {
                // The two levels are blended and the result is stored directly as the alpha byte.
                const int before = in.referenceAlphaLevels[(*lineReferenceAlphas)[size_t(pos)]];
                const int painted = in.alphaLevels[(*lineAlphas)[size_t(q)]];
                (*lineAlphas)[size_t(pos)] = uint8_t(mix(before, painted));
            }
        }
    }

    // table answers the nearest-colour search over the current palette. The four pointers are
    // reset by runPass for every line.
    TColorTable table;
    bool vertical = false;
    TAaBytes* lineColors = nullptr;
    TAaBytes* lineReferences = nullptr;
    TAaBytes* lineAlphas = nullptr;
    TAaBytes* lineReferenceAlphas = nullptr;
};

// ---------------------------------------------------------------------------
// The same case as program frames and maps

std::unique_ptr<TFrame> aaFrame(const TAaGrid& grid, const TRGBTable8& table) {
    // A program frame of the grid's size, carrying table as its palette, with one pixel index per
    // grid byte.
    auto frame = std::make_unique<TFrame>();
    frame->resize(grid.w, grid.h);
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w; ++x)
            frame->setPixel(x, y, grid.at(x, y));
    return frame;
}

// Reads a frame's indices back into a grid of its size.
TAaGrid aaGridOf(const TFrame& frame) {
    TAaGrid grid = aaGrid(frame.getWidth(), frame.getHeight());
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w; ++x)
            grid.at(x, y) = frame.getPixel(x, y);
    return grid;
}

// A boolean map that is set where the grid byte is non-zero.
std::unique_ptr<TBooleanMap> aaMap(const TAaGrid& grid) {
    auto map = std::make_unique<TBooleanMap>();
    map->resize(grid.w, grid.h, false);
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w; ++x)
            if (grid.at(x, y)) map->setValue(x, y);
    return map;
}

// Reads a boolean map back as 1s and 0s.
TAaGrid aaGridOf(const TBooleanMap& map) {
    TAaGrid grid = aaGrid(map.getWidth(), map.getHeight());
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w; ++x)
            grid.at(x, y) = map.getValue(x, y) ? 1 : 0;
    return grid;
}

// Entry i is a gray whose three channels equal levels[i]. The alpha levels reach the program only
// through these palettes.
TRGBTable8 aaLevelTable(const std::array<int, 256>& levels) {
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(levels[i]), uint8_t(levels[i]), uint8_t(levels[i]), 0};
    return table;
}

// answer is the rectangle that antiAliasFrameArea returns.
struct TAaResult {
    TAaGrid color;
    std::optional<TAaGrid> alpha;
    TAaGrid map;
    TRectangle answer;
};

// Builds program frames and maps from the same case and runs the routine once over the area. It
// then reads colour, alpha and map back as grids. The alpha frames exist only when the case has
// alpha.
TAaResult runAaProgram(const TModelInput& in) {
    auto color = aaFrame(in.color, in.palette);
    auto reference = aaFrame(in.referenceColor, in.referencePalette);
    std::unique_ptr<TFrame> alpha, referenceAlpha;
    if (in.alpha) {
        alpha = aaFrame(*in.alpha, aaLevelTable(in.alphaLevels));
        referenceAlpha = aaFrame(*in.referenceAlpha, aaLevelTable(in.referenceAlphaLevels));
    }
    auto map = aaMap(in.map);
    std::unique_ptr<TBooleanMap> mask;
    if (in.mask) mask = aaMap(*in.mask);
    TAaResult result;
    result.answer =
        antiAliasFrameArea(color.get(), alpha.get(), reference.get(), referenceAlpha.get(), map.get(),
                           mask.get(), TRectangle::fromValues(in.left, in.top, in.width, in.height));
    result.color = aaGridOf(*color);
    if (alpha) result.alpha = aaGridOf(*alpha);
    result.map = aaGridOf(*map);
    return result;
}

// The input is copied into the model, so the caller's case stays unchanged, and the smoothed copy
// is returned.
TModelInput runAaModel(const TModelInput& in) {
    TAntiAliasModel model(in);
    model.run();
    return model.in;
}

// Each row becomes its decimal values separated by spaces, followed by a newline; for example {{4,
// 6}} becomes "4 6\n". This makes failure messages and comparisons readable.
std::string aaPicture(const TAaGrid& grid) {
    std::string text;
    for (int y = 0; y < grid.h; ++y) {
        for (int x = 0; x < grid.w; ++x)
            text += std::to_string(grid.at(x, y)) + (x + 1 < grid.w ? " " : "");
        text += "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Random cases

enum class TAaShape { staircase, circle, blobs };

// A stroke of one colour over random old pixels: the map marks it, the
// colour frame holds it, the reference the picture before.
TModelInput randomAaCase(std::mt19937& random, TAaShape shape, bool withAlpha, bool withMask) {
    // With sizes of at least 16, w / 2 and h / 2 below stay non-zero as divisors.
    std::uniform_int_distribution<int> sizes(16, 64);
    TModelInput in;
    const int w = sizes(random), h = sizes(random);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& entry : in.palette)
        entry = TRGBTableEntry{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)), 0};
    // Usually the frame's palette before and after is the same.
    in.referencePalette = in.palette;
    // In one case in four, a single reference palette entry differs, so old colours must be read
    // through the reference palette.
    if (random() % 4 == 0) in.referencePalette[size_t(byte(random))] = TRGBTableEntry{1, 2, 3, 0};
    in.referenceColor = aaGrid(w, h);
    const int oldColors = 1 + int(random() % 4);
    for (uint8_t& p : in.referenceColor.px)
        p = uint8_t(random() % 256 < 200 ? oldColors : byte(random) % (oldColors + 1));
    in.map = aaGrid(w, h);
    const int cx = int(random() % unsigned(w)), cy = int(random() % unsigned(h));
    const int radius = 3 + int(random() % 20);
    const int stepWidth = 1 + int(random() % 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = false;
            switch (shape) {
            case TAaShape::staircase:
                // The staircase starts radius rows above cy. Its right edge moves stepWidth pixels
                // per row and its left edge half that, less 2 * radius.
                inside = y >= cy - radius && x >= cx + (y - cy) * stepWidth / 2 - 2 * radius &&
                         x <= cx + (y - cy) * stepWidth;
                break;
            case TAaShape::circle:
                inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
                break;
            case TAaShape::blobs:
                // Each pixel is marked with a one-in-three chance, which gives many short runs.
                inside = random() % 3 == 0;
                break;
            }
            in.map.at(x, y) = inside ? 1 : 0;
        }
    // The colour frame is the old picture with every marked pixel set to one paint index.
    in.color = in.referenceColor;
    const uint8_t paint = uint8_t(byte(random));
    for (int i = 0; i < w * h; ++i)
        if (in.map.px[size_t(i)]) in.color.px[size_t(i)] = paint;
    if (withAlpha) {
        for (int i = 0; i < 256; ++i) {
            in.alphaLevels[size_t(i)] = i;
            in.referenceAlphaLevels[size_t(i)] = i;
        }
        // Eight steps of 36; for example, index 100 gives level 3 * 36 = 108.
        if (random() % 2 == 0) // a coarser alpha depth: levels in steps
            for (int i = 0; i < 256; ++i)
                in.alphaLevels[size_t(i)] = in.referenceAlphaLevels[size_t(i)] =
                    (i / 32) * 36 > 255 ? 255 : (i / 32) * 36;
        in.referenceAlpha = aaGrid(w, h);
        for (uint8_t& a : in.referenceAlpha->px)
            a = uint8_t(random() % 2 ? 0 : byte(random));
        in.alpha = in.referenceAlpha;
        const uint8_t paintAlpha = uint8_t(byte(random));
        for (int i = 0; i < w * h; ++i)
            if (in.map.px[size_t(i)]) in.alpha->px[size_t(i)] = paintAlpha;
    }
    if (withMask) {
        in.mask = aaGrid(w, h);
        const int mx = int(random() % unsigned(w)), my = int(random() % unsigned(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                in.mask->at(x, y) = ((x - mx) * (x - mx) + 2 * (y - my) * (y - my) < w * h / 3) ? 1 : 0;
    }
    // The area: usually the whole frame, sometimes a part of it.
    in.left = 0, in.top = 0, in.width = w, in.height = h;
    // In one case in three, the area starts in the first half of the frame and is at least one
    // pixel wide and high, always ending inside the frame.
    if (random() % 3 == 0) {
        in.left = int(random() % unsigned(w / 2));
        in.top = int(random() % unsigned(h / 2));
        in.width = 1 + int(random() % unsigned(w - in.left));
        in.height = 1 + int(random() % unsigned(h - in.top));
    }
    return in;
}

// Checks one case against the model; answers whether any pixel changed
// besides the stroke.
void expectAgreement(const TModelInput& in, const std::string& what) {
    // The first mismatch in row order is located only to name it in the failure message.
    const TModelInput expected = runAaModel(in);
    const TAaResult actual = runAaProgram(in);
    std::string firstDifference;
    for (int y = 0; y < in.color.h && firstDifference.empty(); ++y)
        for (int x = 0; x < in.color.w && firstDifference.empty(); ++x)
            if (actual.color.at(x, y) != expected.color.at(x, y))
                firstDifference = "first difference at " + std::to_string(x) + ", " + std::to_string(y) +
                                  "; area " + std::to_string(in.left) + ", " + std::to_string(in.top) + ", " +
                                  std::to_string(in.width) + " x " + std::to_string(in.height);
    // ASSERT_EQ returns only from this helper, so the caller checks HasFatalFailure itself.
    ASSERT_EQ(actual.color, expected.color) << what << "\n"
                                            << firstDifference << "\nexpected\n"
                                            << aaPicture(expected.color) << "actual\n"
                                            << aaPicture(actual.color) << "map\n"
                                            << aaPicture(in.map) << "before\n"
                                            << aaPicture(in.referenceColor);
    if (in.alpha) {
        ASSERT_EQ(*actual.alpha, *expected.alpha) << what;
    }
    ASSERT_EQ(actual.map, expected.map) << what;
}

TEST(AntiAliasFrameArea, agreesWithTheModelOnRandomStrokes) {
    // A fixed seed; 3 shapes, alpha on and off, mask on and off, and 12 rounds each make 144
    // cases, always in the same sequence.
    std::mt19937 random(5211);
    int changedCases = 0;
    for (TAaShape shape : {TAaShape::staircase, TAaShape::circle, TAaShape::blobs})
        for (bool withAlpha : {false, true})
            for (bool withMask : {false, true})
                for (int round = 0; round < 12; ++round) {
                    const TModelInput in = randomAaCase(random, shape, withAlpha, withMask);
                    const std::string what = "shape " + std::to_string(int(shape)) + ", alpha " +
                                             std::to_string(withAlpha) + ", mask " +
                                             std::to_string(withMask) + ", round " + std::to_string(round);
                    expectAgreement(in, what);
                    if (HasFatalFailure()) return;
                    // A case counts when the model changed some colour index.
                    if (runAaModel(in).color != in.color) ++changedCases;
                }
    // The cases must smooth something, or agreement would say little.
    EXPECT_GT(changedCases, 20);
}

// ---------------------------------------------------------------------------
// Worked by hand on a gray-ramp palette (entry i is gray i, so every blend
// is its own nearest entry).

TRGBTable8 aaGrayRamp() {
    // Entry i is gray i, so every blend rounds to its own index.
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// A '#' in the stroke marks and paints a pixel. The area is the whole frame, with no alpha, no
// mask, and the same palette before and after.
TModelInput handCase(const std::vector<std::string>& stroke, uint8_t paint, uint8_t background) {
    TModelInput in;
    const int h = int(stroke.size()), w = int(stroke[0].size());
    in.palette = in.referencePalette = aaGrayRamp();
    in.referenceColor = aaGrid(w, h, background);
    in.map = aaGrid(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in.map.at(x, y) = stroke[size_t(y)][size_t(x)] == '#' ? 1 : 0;
    in.color = in.referenceColor;
    for (size_t i = 0; i < in.map.px.size(); ++i)
        if (in.map.px[i]) in.color.px[i] = paint;
    in.width = w, in.height = h;
    return in;
}

// rows[y][x] becomes pixel (x, y); all rows must have the length of the first.
TAaGrid aaRows(const std::vector<std::vector<int>>& rows) {
    TAaGrid grid = aaGrid(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w; ++x)
            grid.at(x, y) = uint8_t(rows[size_t(y)][size_t(x)]);
    return grid;
}

struct TAaHandCase {
    const char* name;
    std::vector<std::string> stroke;
    uint8_t paint, background;
    std::vector<std::vector<int>> expectedColor;
    std::vector<std::vector<int>> expectedMap;
};

// Ramps at the left end of a run read the run's first pixel; at the right
// end the run's last pixel, which the ramp itself has just written when it
// reaches past the run. Both vertical steps of these shapes span two pixels
// and are left alone; the halves (6.5, 11.5) go to the even neighbour.
TEST(AntiAliasFrameArea, smoothsHandWorkedStaircases) {
    // In each case the whole picture is marked afterwards, because every ramped pixel lies on the
    // stroke's row and differs from before.
    const std::vector<TAaHandCase> cases = {
        {"two-row step, left end",
         {"..######", "########"},
         14,
         4,
         {{4, 6, 9, 12, 14, 14, 14, 14}, {14, 14, 14, 14, 14, 14, 14, 14}},
         {{0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}}},
        {"two-row step, right end",
         {"######..", "########"},
         14,
         4,
         {{14, 14, 14, 14, 12, 9, 5, 4}, {14, 14, 14, 14, 14, 14, 14, 14}},
         {{1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1}}},
        {"three-row staircase",
         {"....####", "..######", "########"},
         240,
         0,
         {{0, 0, 0, 80, 160, 240, 240, 240},
          {0, 80, 160, 240, 240, 240, 240, 240},
          {240, 240, 240, 240, 240, 240, 240, 240}},
         {{0, 0, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}}},
    };
    for (const TAaHandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TModelInput in = handCase(c.stroke, c.paint, c.background);
        const TAaResult result = runAaProgram(in);
        EXPECT_EQ(aaPicture(result.color), aaPicture(aaRows(c.expectedColor)));
        EXPECT_EQ(aaPicture(result.map), aaPicture(aaRows(c.expectedMap)));
        // The routine reports the whole area as its answer here.
        EXPECT_EQ(result.answer, TRectangle::fromValues(0, 0, in.width, in.height));
        // The model agrees with the hand too.
        EXPECT_EQ(aaPicture(runAaModel(in).color), aaPicture(aaRows(c.expectedColor)));
    }
}

// The same staircase with an alpha plane: the levels ramp like colours.
TEST(AntiAliasFrameArea, rampsAlphaLevelsWithHalvesToEven) {
    // The same stroke as the left-end case, with identity levels. Old alpha is 0 everywhere and
    // the stroke's alpha is 255.
    TModelInput in = handCase({"..######", "########"}, 14, 4);
    for (int i = 0; i < 256; ++i)
        in.alphaLevels[size_t(i)] = in.referenceAlphaLevels[size_t(i)] = i;
    in.referenceAlpha = aaGrid(8, 2, 0);
    in.alpha = in.referenceAlpha;
    for (size_t i = 0; i < in.map.px.size(); ++i)
        if (in.map.px[i]) in.alpha->px[i] = 255;
    const TAaResult result = runAaProgram(in);
    // 255 / 4 = 63.75, 127.5 (to 128), 191.25.
    EXPECT_EQ(aaPicture(*result.alpha), aaPicture(aaRows({{0, 64, 128, 191, 255, 255, 255, 255},
                                                          {255, 255, 255, 255, 255, 255, 255, 255}})));
    // Colour comes out exactly as without alpha.
    EXPECT_EQ(aaPicture(result.color),
              aaPicture(aaRows({{4, 6, 9, 12, 14, 14, 14, 14}, {14, 14, 14, 14, 14, 14, 14, 14}})));
}

TEST(AntiAliasFrameArea, leavesEndsAloneWhereTheShapeGoesOnBothWaysOrNeither) {
    const std::vector<std::vector<std::string>> strokes = {
        // Row 1's left end: the shape goes on above and below.
        {".#####", "..####", ".#####"},
        // A lone run: neither above nor below.
        {"......", "..###.", "......"},
    };
    for (const auto& stroke : strokes) {
        // Whatever the paint and background, there must be no change in colour or map.
        const TModelInput in = handCase(stroke, 200, 10);
        const TAaResult result = runAaProgram(in);
        EXPECT_EQ(aaPicture(result.color), aaPicture(in.color));
        EXPECT_EQ(aaPicture(result.map), aaPicture(in.map));
    }
}

TEST(AntiAliasFrameArea, changesNothingWithoutRuns) {
    std::mt19937 random(77);
    for (int round = 0; round < 6; ++round) {
        // Odd rounds have alpha. The stroke is already painted into in.color in every round, even
        // when the map is cleared afterwards.
        TModelInput in = randomAaCase(random, TAaShape::circle, round % 2 == 1, false);
        // Nothing marked; or everything marked lies outside the selection.
        if (round < 3) {
            std::fill(in.map.px.begin(), in.map.px.end(), uint8_t(0));
        } else {
            // The selection is the exact complement of the stroke, so no marked pixel is selected.
            in.mask = aaGrid(in.map.w, in.map.h);
            for (size_t i = 0; i < in.map.px.size(); ++i)
                in.mask->px[i] = in.map.px[i] ? 0 : 1;
        }
        const TAaResult result = runAaProgram(in);
        EXPECT_EQ(result.color, in.color);
        if (in.alpha) {
            EXPECT_EQ(*result.alpha, *in.alpha);
        }
        // The map gains only the pixels the stroke changed, already marked.
        TAaGrid expectedMap = in.map;
        for (size_t i = 0; i < expectedMap.px.size(); ++i)
            if (in.color.px[i] != in.referenceColor.px[i] ||
                (in.alpha && in.alpha->px[i] != in.referenceAlpha->px[i]))
                if (in.left == 0 && in.top == 0 && in.width == in.map.w && in.height == in.map.h)
                    expectedMap.px[i] = 1;
        // The map is checked only when the area is the whole frame; otherwise pixels outside the
        // area stay unmarked.
        if (in.left == 0 && in.top == 0 && in.width == in.map.w && in.height == in.map.h) {
            EXPECT_EQ(result.map, expectedMap);
        }
    }
}

// No pixel outside the selection changes, in either pass: the vertical
// pass reads and writes through the selection as the horizontal pass does.
TEST(AntiAliasFrameArea, changesNoPixelOutsideTheSelection) {
    std::mt19937 random(4242);
    int smoothedInside = 0;
    for (int round = 0; round < 40; ++round) {
        const TModelInput in =
            randomAaCase(random, round % 2 ? TAaShape::circle : TAaShape::staircase, round % 3 == 0, true);
        const TAaResult result = runAaProgram(in);
        for (int y = 0; y < in.color.h; ++y)
            for (int x = 0; x < in.color.w; ++x) {
                if (in.mask->at(x, y)) {
                    if (result.color.at(x, y) != in.color.at(x, y)) ++smoothedInside;
                    continue;
                }
                ASSERT_EQ(result.color.at(x, y), in.color.at(x, y)) << x << ", " << y << " round " << round;
                if (in.alpha) {
                    ASSERT_EQ(result.alpha->at(x, y), in.alpha->at(x, y));
                }
            }
    }
    // At least one pixel inside a selection must change, or the check above would prove nothing.
    EXPECT_GT(smoothedInside, 0);
}

// A vertical step of three pixels or more is smoothed in the column pass,
// also next to the edge of a selection that covers it.
TEST(AntiAliasFrameArea, smoothsVerticalStepsInsideTheSelectionOnly) {
    // A vertical staircase: each column one pixel higher than the next.
    TModelInput in = handCase(
        {"#.......", "#.......", "##......", "##......", "###.....", "###.....", "####....", "####...."}, 200,
        0);
    // Unmasked, the program matches the model and changes something, so the column pass is really
    // at work.
    const TModelInput unmasked = runAaModel(in);
    const TAaResult plain = runAaProgram(in);
    ASSERT_EQ(plain.color, unmasked.color);
    ASSERT_NE(plain.color, in.color);
    // The selection: the left half of the picture only.
    in.mask = aaGrid(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x)
            in.mask->at(x, y) = 1;
    // Masked to columns 0 and 1, the program still matches the model, and columns 2 to 7 stay as
    // painted.
    const TAaResult masked = runAaProgram(in);
    EXPECT_EQ(masked.color, runAaModel(in).color);
    for (int y = 0; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            EXPECT_EQ(masked.color.at(x, y), in.color.at(x, y)) << x << ", " << y;
}

TEST(AntiAliasFrameArea, takesTheNearestExistingEntriesWithoutIntermediateColours) {
    // The paint is index 1 and the background index 0. Every blend must map to one of these two,
    // never to the red entries.
    TModelInput in = handCase({"....####", "..######", "########"}, 1, 0);
    // Black and white; every other entry a far-away red.
    for (auto& entry : in.palette)
        entry = TRGBTableEntry{255, 0, 0, 0};
    in.palette[0] = TRGBTableEntry{0, 0, 0, 0};
    in.palette[1] = TRGBTableEntry{255, 255, 255, 0};
    in.referencePalette = in.palette;
    const TAaResult result = runAaProgram(in);
    EXPECT_EQ(result.color, runAaModel(in).color);
    for (size_t i = 0; i < result.color.px.size(); ++i)
        EXPECT_TRUE(result.color.px[i] == in.referenceColor.px[i] || result.color.px[i] == 1) << i;
}

// The map afterwards: the stroke plus every pixel of the area whose index or
// alpha differs from before; it is marked in place, with no copy that could
// fail and leave the smoothed pixels out of the undo record.
TEST(AntiAliasFrameArea, marksTheStrokeAndEveryChangedPixelInTheMap) {
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        const TModelInput in = randomAaCase(random, TAaShape::staircase, round % 2 == 0, round % 3 == 0);
        auto color = aaFrame(in.color, in.palette);
        auto reference = aaFrame(in.referenceColor, in.referencePalette);
        std::unique_ptr<TFrame> alpha, referenceAlpha;
        if (in.alpha) {
            alpha = aaFrame(*in.alpha, aaLevelTable(in.alphaLevels));
            referenceAlpha = aaFrame(*in.referenceAlpha, aaLevelTable(in.referenceAlphaLevels));
        }
        auto map = aaMap(in.map);
        std::unique_ptr<TBooleanMap> mask;
        if (in.mask) mask = aaMap(*in.mask);
        // The routine must mark this same map object rather than swap in another.
        const TBooleanMap* const mapBefore = map.get();
        const TRectangle area = TRectangle::fromValues(in.left, in.top, in.width, in.height);
        antiAliasFrameArea(color.get(), alpha.get(), reference.get(), referenceAlpha.get(), map.get(),
                           mask.get(), area);
        ASSERT_EQ(map.get(), mapBefore);
        ASSERT_EQ(map->getWidth(), in.map.w);
        for (int y = 0; y < in.map.h; ++y)
            for (int x = 0; x < in.map.w; ++x) {
                bool expected = in.map.at(x, y) != 0;
                // Only pixels inside the area can gain marks beyond the stroke.
                if (area.isInArea(x, y)) {
                    expected = expected || color->getPixel(x, y) != reference->getPixel(x, y) ||
                               (alpha && alpha->getPixel(x, y) != referenceAlpha->getPixel(x, y));
                }
                ASSERT_EQ(map->getValue(x, y), expected) << x << ", " << y << " round " << round;
            }
    }
}

TEST(AntiAliasFrameArea, isTheSmoothingTheModelServicesInstall) {
    // The services table must point at this very function, so the smoothing it hands out is the
    // one tested here.
    EXPECT_EQ(getCanvasModificationServices().antiAliasFrameArea, &antiAliasFrameArea);
}

} // namespace

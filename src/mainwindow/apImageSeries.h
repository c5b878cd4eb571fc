#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Numbered image series "<prefix><number>.<extension>": the names a series
// is written under and the checks on the parts a project file stores.
class TImageSeriesNames {
public:
    // The start index field holds at most this many characters.
    static constexpr size_t kMaxStartIndexLength = 10;
    // The prefix field holds at most this many characters.
    static constexpr size_t kMaxPrefixLength = 255;

    // The error text when the prefix is not a file-name part: a "/" (or a
    // NUL) in it, "." or ".." as the whole prefix, or longer than its
    // field. Empty when it may be used.
    static std::string checkPrefix(const std::string& prefix);
    // The start index as its field keeps it: the first ten characters.
    static std::string cutStartIndex(const std::string& startIndex);
    // The first number of the series: the start index as a decimal number
    // of digits only (counted in 64 bits), 0 when it is none.
    static int64_t firstNumber(const std::string& startIndex);
    // The number as decimal text, padded on the left with "0" to the width.
    static std::string numberText(int64_t number, size_t width);
    // The count names of a series: the folder joined with prefix and number,
    // the number padded to the length of the start index, and the extension.
    static std::vector<std::string> fileNames(const std::string& folder, const std::string& prefix,
                                              const std::string& startIndex, const std::string& extension,
                                              int32_t count);
    // Whether a file name is a separate alpha file ("walk.alpha.png"): the
    // six characters before a three-letter extension with its dot read
    // ".alpha" (case-sensitive).
    static bool isAlphaSideFile(const std::string& fileName);
};

// The header pass over the images of a series: the size of the frames that
// take them, and what the images carry.
class TImageSeriesHeaderSummary {
public:
    // The largest side a frame of the series may have.
    static constexpr int32_t kMaxSide = 32768;

    // align: the offset at which each image sits in its frame; it counts
    // into the size only for a new project, not when appending.
    TImageSeriesHeaderSummary(int32_t alignX, int32_t alignY, bool append)
        : FAlignX(alignX), FAlignY(alignY), FAppend(append) {}
    void add(int32_t width, int32_t height, bool alpha, bool transparentColor);
    // The largest width and height, each clamped to 1 .. kMaxSide.
    int32_t getWidth() const;
    int32_t getHeight() const;
    bool hasAlpha() const { return FAlpha; }
    // Some image has a transparent colour and none has alpha.
    bool hasTransparentColor() const { return FTransparentColor && !FAlpha; }

private:
    int32_t FAlignX;
    int32_t FAlignY;
    bool FAppend;
    int64_t FWidth = 0;
    int64_t FHeight = 0;
    bool FAlpha = false;
    bool FTransparentColor = false;
};

} // namespace qv

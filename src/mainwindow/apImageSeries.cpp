/*
 * Builds the file names of a numbered image series, checks the name prefix, recognises alpha side
 * files, and sums up image headers. The start index text fixes both the first number and the
 * zero-padded width of every number. The header summary grows its size and flags with each image
 * added.
 */
#include "mainwindow/apImageSeries.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"

namespace qv {

std::string TImageSeriesNames::checkPrefix(const std::string& prefix) {
    // A slash, a NUL, "." or "..", or too many characters makes the prefix invalid. An empty
    // prefix passes.
    if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos || prefix == "." ||
        prefix == ".." || prefix.size() > kMaxPrefixLength)
        return getTextWithArguments("STRING_CONST.imageSeries.error.invalidPrefix", {prefix});
    return {};
}

std::string TImageSeriesNames::cutStartIndex(const std::string& startIndex) {
    // Only the first kMaxStartIndexLength characters count, both for the number and for its width.
    return startIndex.substr(0, std::min(startIndex.size(), kMaxStartIndexLength));
}

int64_t TImageSeriesNames::firstNumber(const std::string& startIndex) {
    const std::string text = cutStartIndex(startIndex);
    if (text.empty()) return 0;
    int64_t number = 0;
    for (char c : text) {
        // Any non-digit makes the first number 0: "007" gives 7, while "0a1" gives 0.
        if (c < '0' || c > '9') return 0;
        // Ten digits stay far below the 64-bit limit.
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string TImageSeriesNames::numberText(int64_t number, size_t width) {
    std::string text = std::to_string(number);
    // Zeros are padded up to the width but never cut: 8 with width 3 gives "008", while 1000 with
    // width 3 stays "1000".
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::vector<std::string> TImageSeriesNames::fileNames(const std::string& folder, const std::string& prefix,
                                                      const std::string& startIndex,
                                                      const std::string& extension, int32_t count) {
    const std::string index = cutStartIndex(startIndex);
    const int64_t first = firstNumber(index);
    std::vector<std::string> names;
    // A count of zero or less yields no names.
    names.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        // Prefix "img", start index "007", extension "png" and count 2 give "img007.png" and
        // "img008.png". An empty start index gives "img0.png" and "img1.png".
        const std::string name = prefix + numberText(first + i, index.size()) + "." + extension;
        names.push_back(folder.empty() ? name : joinPath(folder, name));
    }
    return names;
}

bool TImageSeriesNames::isAlphaSideFile(const std::string& fileName) {
    constexpr size_t kExtension = 4;
    constexpr size_t kMarker = 6;
    if (fileName.size() < kExtension + kMarker) return false;
    // The name must end in ".alpha" followed by exactly four characters. "a.alpha.png" matches at
    // position 11 - 4 - 6 = 1, while "a.alpha.tiff" does not.
    return fileName.compare(fileName.size() - kExtension - kMarker, kMarker, ".alpha") == 0;
}

void TImageSeriesHeaderSummary::add(int32_t width, int32_t height, bool alpha, bool transparentColor) {
    // Sizes are kept as the largest seen so far. Outside append mode, each image is offset by the
    // alignment.
    FWidth = std::max(FWidth, int64_t(width) + (FAppend ? 0 : int64_t(FAlignX)));
    FHeight = std::max(FHeight, int64_t(height) + (FAppend ? 0 : int64_t(FAlignY)));
    FAlpha = FAlpha || alpha;
    FTransparentColor = FTransparentColor || transparentColor;
}

int32_t TImageSeriesHeaderSummary::getWidth() const {
    // The stored size is limited to the range 1 to kMaxSide, so an empty summary still reports 1.
    return int32_t(std::clamp<int64_t>(FWidth, 1, kMaxSide));
}

int32_t TImageSeriesHeaderSummary::getHeight() const {
    return int32_t(std::clamp<int64_t>(FHeight, 1, kMaxSide));
}

} // namespace qv

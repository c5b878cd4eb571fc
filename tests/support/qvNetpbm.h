#pragma once

// Binary netpbm pictures (P6 colour, P5 grey, maximum value 255), the form in
// which peer programs hand their decoding of a picture to the tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

struct TNetpbm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
};

inline TNetpbm readNetpbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    TNetpbm picture;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get(); // the single white-space byte before the samples
    picture.channels = magic == "P6" ? 3 : 1;
    picture.samples.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(maxValue, 255) << path;
    EXPECT_EQ(picture.samples.size(), size_t(picture.width) * picture.height * picture.channels) << path;
    return picture;
}

} // namespace qvtest

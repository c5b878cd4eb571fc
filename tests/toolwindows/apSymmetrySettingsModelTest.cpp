// The symmetry frame's rules without its window: centre coordinates read
// from typed texts (rounded to halves, unreadable texts keeping the old
// value), the texts shown for coordinates, and the types that use dots.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "toolwindows/apSymmetrySettingsModel.h"

using namespace qv;

namespace qvtest_symmetry_settings_model {

using R = TSymmetrySettingsRules;

// The rounding written from its rule: the fraction of the absolute value
// decides for positive values; negative values are truncated toward zero.
double referenceHalf(double v) {
    if (v < 0) return std::trunc(v);
    const double whole = std::floor(v);
    const double fraction = v - whole;
    if (fraction < 0.25) return whole;
    if (fraction < 0.75) return whole + 0.5;
    return whole + 1;
}

TEST(TSymmetrySettingsRules, typedCoordinatesRoundToHalvesAndUnreadableTextsKeepTheOldValue) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"12.3", 12.5},  {"12.2", 12.0},       {"12.8", 13.0}, {"-3.7", -3.0},
                 {"12.25", 12.5}, {"12.75", 13.0},      {"7", 7.0},     {" 4.5 ", 4.5},
                 {"+2.6", 2.5},   {"-99999", -99999.0}, {"0", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(R::readCoordinate(c.text, 77.5), c.expected) << c.text;
    for (const char* text :
         {"", "   ", "abc", "12abc", "1.2.3", "nan", "inf", "-inf", "1e999", "+-3", "--1", "0x10"})
        EXPECT_DOUBLE_EQ(R::readCoordinate(text, 77.5), 77.5) << text;

    std::mt19937 random(136);
    std::uniform_real_distribution<double> value(-5000.0, 5000.0);
    for (int run = 0; run < 5000; ++run) {
        const double v = value(random);
        const std::string text = R::coordinateText(v);
        EXPECT_DOUBLE_EQ(std::stod(text), v) << text;
        EXPECT_DOUBLE_EQ(R::readCoordinate(text, 1e9), referenceHalf(v)) << text;
    }
}

TEST(TSymmetrySettingsRules, coordinatesShowInTheirShortestForm) {
    EXPECT_EQ(R::coordinateText(12.5), "12.5");
    EXPECT_EQ(R::coordinateText(12.0), "12");
    EXPECT_EQ(R::coordinateText(-3.0), "-3");
    EXPECT_EQ(R::coordinateText(0.1), "0.1");
}

TEST(TSymmetrySettingsRules, onlyTheMultiDotTypesUseDots) {
    EXPECT_FALSE(R::usesNumberOfDots(TSymmetryType::stXMirror));
    EXPECT_FALSE(R::usesNumberOfDots(TSymmetryType::stYMirror));
    EXPECT_FALSE(R::usesNumberOfDots(TSymmetryType::stXYMirror));
    EXPECT_TRUE(R::usesNumberOfDots(TSymmetryType::stMultiDotMirror));
    EXPECT_TRUE(R::usesNumberOfDots(TSymmetryType::stMultiDotCyclic));
}

} // namespace qvtest_symmetry_settings_model

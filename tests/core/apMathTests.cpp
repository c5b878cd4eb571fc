/*
 * Tests the scalar helpers of apMath: tolerant truncation, clamping to int64, rounding to halves,
 * tolerance comparisons, divisors and multiples, and sequences. It also covers apTypeUtils' swaps
 * and conditional string append, and two hash-map wrappers. THashMap returns a default value for a
 * missing key, and TObjectHashMap owns its values through unique_ptr, destroying them on replace,
 * erase and its own destruction.
 */
#include "core/apMath.h"
#include "core/apTypeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace qv;

TEST(apMath, truncTolerantForgivesOnlyJustBelowPositiveIntegers) {
    struct Case {
        double value;
        int64_t expected;
    };
    // 2.99999999999995 is forgiven up to 3, but 1e-10 below 3 (2.9999999999) is not. Negative
    // values always truncate toward zero without any tolerance.
    const Case cases[] = {
        {2.99999999999995, 3},
        {-2.99999999999995, -2},
        {2.9999999999, 2},
        {2.7, 2},
        {-2.7, -2},
        {0.0, 0},
        {-0.0, 0},
        {1e-14, 0},
        {5.0, 5},
        {-5.0, -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apMath::truncTolerant(c.value), c.expected) << c.value;
}

TEST(apMath, truncToInt64ClampsWhatDoesNotFit) {
    // Out-of-range values clamp to the int64 limits, and infinity clamps to the maximum. NaN gives
    // 0.
    EXPECT_EQ(apMath::truncToInt64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(apMath::truncToInt64(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(apMath::truncToInt64(std::numeric_limits<double>::infinity()),
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(apMath::truncToInt64(std::nan("")), 0);
    // truncTolerant clamps the same way.
    EXPECT_EQ(apMath::truncTolerant(1e300), std::numeric_limits<int64_t>::max());
}

TEST(apMath, roundToHalfByFraction) {
    struct Case {
        double value;
        double expected;
    };
    // Among positive values, a fraction below 0.25 goes down to the integer, a fraction from 0.25
    // up to 0.75 goes to the .5, and a fraction of 0.75 or more goes up.
    const Case cases[] = {
        {2.0, 2.0},  {2.24, 2.0},  {2.25, 2.5},  {2.5, 2.5},   {2.74, 2.5}, {2.75, 3.0},
        {2.99, 3.0}, {-2.6, -2.0}, {-2.2, -2.0}, {-2.9, -2.0}, {0.3, 0.5},  {-0.3, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(apMath::roundToHalf(c.value), c.expected) << c.value;
}

TEST(apMath, toleranceTests) {
    // The default zero tolerance is 1e-12, and the boundary is inclusive; the same holds for an
    // explicit tolerance such as 1e-6.
    EXPECT_TRUE(apMath::isZero(1e-12));
    EXPECT_FALSE(apMath::isZero(2e-12));
    EXPECT_TRUE(apMath::isZero(-1e-6, 1e-6));
    EXPECT_FALSE(apMath::isZero(1.1e-6, 1e-6));

    // The default precision of sameValue is relative to the smaller magnitude.
    EXPECT_TRUE(apMath::sameValue(1e6, 1e6 + 1e-7));
    // At magnitude 1 the default relative precision is tighter than 1e-9, yet at 1e6 a difference
    // of 1e-7 is accepted.
    EXPECT_FALSE(apMath::sameValue(1.0, 1.0 + 1e-9));
    EXPECT_TRUE(apMath::sameValue(1.0, 1.0 + 1e-7, 1e-6));

    // compareValue returns -1, 0 or 1, treating values within the tolerance as equal.
    EXPECT_EQ(apMath::compareValue(1.0, 1.0000001, 1e-6), 0);
    EXPECT_EQ(apMath::compareValue(1.0, 2.0), -1);
    EXPECT_EQ(apMath::compareValue(2.0, 1.0), 1);

    // Both signed zeros give 0, and even the tiny positive value 1e-300 gives 1.
    EXPECT_EQ(apMath::sign(-0.0), 0);
    EXPECT_EQ(apMath::sign(0.0), 0);
    EXPECT_EQ(apMath::sign(-3.0), -1);
    EXPECT_EQ(apMath::sign(1e-300), 1);
}

TEST(apMath, divisorsAndMultiples) {
    EXPECT_EQ(apMath::gcd(12, 18), 6);
    // With one argument zero, gcd returns the other.
    EXPECT_EQ(apMath::gcd(7, 0), 7);
    EXPECT_EQ(apMath::gcd(0, 7), 7);
    EXPECT_EQ(apMath::gcd(std::numeric_limits<int32_t>::min(), -1), -1);

    // greatestCommonDivisor returns 1 for a zero or negative argument. Consecutive integers such
    // as 2147483647 and 2147483646 are coprime.
    EXPECT_EQ(apMath::greatestCommonDivisor(0, 7), 1);
    EXPECT_EQ(apMath::greatestCommonDivisor(-4, 8), 1);
    EXPECT_EQ(apMath::greatestCommonDivisor(12, 18), 6);
    EXPECT_EQ(apMath::greatestCommonDivisor(1000, 30), 10);
    EXPECT_EQ(apMath::greatestCommonDivisor(2147483647, 2147483646), 1);

    EXPECT_EQ(apMath::leastCommonMultiple(4, 6), 12);
    EXPECT_EQ(apMath::leastCommonMultiple(6, 4), 12);
    EXPECT_EQ(apMath::leastCommonMultiple(5, 5), 5);
    // A zero argument gives the other value back, and two negative arguments give a negative
    // multiple.
    EXPECT_EQ(apMath::leastCommonMultiple(0, 9), 9);
    EXPECT_EQ(apMath::leastCommonMultiple(3, 9), 9);
    EXPECT_EQ(apMath::leastCommonMultiple(-2, -3), -6);
    // Too large for 32 bits: exact, and without a long search.
    EXPECT_EQ(apMath::leastCommonMultiple(2147483647, 2147483646), int64_t{2147483647} * 2147483646);
}

TEST(apMath, createSequence) {
    // The sequence counts up from start: start 5 with count 3 gives 5, 6, 7. A zero or negative
    // count gives an empty vector.
    EXPECT_EQ(apMath::createSequence(5, 3), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_TRUE(apMath::createSequence(5, 0).empty());
    EXPECT_TRUE(apMath::createSequence(5, -2).empty());
}

TEST(apTypeUtils, swapsAndOrdering) {
    int32_t a = 5, b = 3;
    // With the flag set, the values are swapped only when the first is larger: 5, 3 becomes 3, 5,
    // and the second call leaves them alone. Without the flag the swap always happens.
    apTypeUtils::swapIntegers(a, b, true);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);
    apTypeUtils::swapIntegers(a, b, true);
    EXPECT_EQ(a, 3);
    apTypeUtils::swapIntegers(a, b);
    EXPECT_EQ(a, 5);
    apTypeUtils::orderAscending(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);

    float f = 1.5f, g = 2.5f;
    apTypeUtils::swapSingles(f, g);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(g, 1.5f);

    EXPECT_EQ(apTypeUtils::appendIfNotEmpty("name", ".txt"), "name.txt");
    // An empty base stays empty instead of receiving the suffix.
    EXPECT_EQ(apTypeUtils::appendIfNotEmpty("", ".txt"), "");
}

TEST(THashMap, getValueGivesDefaultForMissingKey) {
    THashMap<std::string, std::string> texts;
    EXPECT_TRUE(texts.isEmpty());
    // A missing key yields a default-constructed value: an empty string here and 0 for int32_t
    // below.
    EXPECT_EQ(texts.getValue("absent"), "");
    texts.putValue("a", "1");
    // A second put on the same key overwrites the value, so size stays 1.
    texts.putValue("a", "2");
    EXPECT_EQ(texts.getValue("a"), "2");
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts.containsKey("a"));

    THashMap<uint64_t, int32_t> counters;
    EXPECT_EQ(counters.getValue(42), 0);
}

TEST(TObjectHashMap, ownsItsValues) {
    // Tracked counts live instances through the shared counter, so alive shows exactly which
    // values the map has destroyed.
    struct Tracked {
        explicit Tracked(int& c) : counter(c) { ++counter; }
        ~Tracked() { --counter; }
        int& counter;
    };
    int alive = 0;
    {
        TObjectHashMap<int, Tracked> map;
        // For a missing key, getValue returns nullptr instead of creating an entry.
        EXPECT_EQ(map.getValue(1), nullptr);
        map.putValue(1, std::make_unique<Tracked>(alive));
        map.putValue(2, std::make_unique<Tracked>(alive));
        EXPECT_EQ(alive, 2);
        // Replacing key 1 destroys the old value, so the count stays at 2.
        map.putValue(1, std::make_unique<Tracked>(alive));
        EXPECT_EQ(alive, 2);
        EXPECT_NE(map.getValue(1), nullptr);
        map.erase(2);
        EXPECT_EQ(alive, 1);
    }
    // Leaving the scope destroys the map and, with it, the last value it held.
    EXPECT_EQ(alive, 0);
}

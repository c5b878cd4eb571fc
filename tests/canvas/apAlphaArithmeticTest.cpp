#include "canvas/apAlphaArithmetic.h"

#include <gtest/gtest.h>

#include "core/apGlobalDefinitions.h"

// The arithmetic the renderer's row loops use in place of the alpha
// tables gives the tables' own values for every pair of bytes.
TEST(TAlphaArithmetic, multiplyAndUnionEqualTheAlphaTablesForEveryPair) {
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y) {
            const uint32_t product = qv::multiplyAlphaBytes(x, y);
            ASSERT_EQ(product, qv::apGlobalDefinitions::alphaMultiply(uint8_t(x), uint8_t(y)))
                << x << " " << y;
            ASSERT_EQ(x + y - product, qv::apGlobalDefinitions::alphaUnion(uint8_t(x), uint8_t(y)))
                << x << " " << y;
        }
}

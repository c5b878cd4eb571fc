/*
 * Wraps a 64-bit Mersenne Twister behind uniform integer and double draws. getRandomGenerator
 * keeps one instance as a function-local static, made on the first call, which setRandomSeed
 * reseeds.
 */
#include "tools/framework/apRandomGenerator.h"

namespace qv {

TRandomGenerator::TRandomGenerator() {
    std::random_device device;
    setSeed((uint64_t(device()) << 32) ^ device());
}

void TRandomGenerator::setSeed(uint64_t seed) {
    FEngine.seed(seed);
}

int32_t TRandomGenerator::nextInt(int32_t range) {
    if (range < 2) return 0;
    // Rejection sampling keeps every value equally likely.
    const uint64_t span = uint64_t(range);
    const uint64_t limit = FEngine.max() - FEngine.max() % span;
    uint64_t value;
    do {
        value = FEngine();
    } while (value >= limit);
    return int32_t(value % span);
}

double TRandomGenerator::nextDouble() {
    // The shift keeps 53 bits, as many as a double holds exactly, and the factor maps them below
    // 1.
    return double(FEngine() >> 11) * (1.0 / 9007199254740992.0);
}

TRandomGenerator& getRandomGenerator() {
    static TRandomGenerator generator;
    return generator;
}

void setRandomSeed(uint64_t seed) {
    getRandomGenerator().setSeed(seed);
}

} // namespace qv

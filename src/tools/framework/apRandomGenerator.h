#pragma once

#include <cstdint>
#include <random>

namespace qv {

// A pseudo-random number source that can be seeded, so that random brush
// playback (and other random drawing) can be repeated exactly.
class TRandomGenerator {
public:
    // Seeded from the system's entropy source.
    TRandomGenerator();
    explicit TRandomGenerator(uint64_t seed) { setSeed(seed); }

    void setSeed(uint64_t seed);
    // Uniform in 0 .. range - 1; 0 for a range below 2.
    int32_t nextInt(int32_t range);
    // Uniform in [0, 1).
    double nextDouble();

private:
    std::mt19937_64 FEngine;
};

// The process-wide generator, made on first use and seeded from entropy.
TRandomGenerator& getRandomGenerator();
// Reseeds the process-wide generator (tests, reproducible runs).
void setRandomSeed(uint64_t seed);

} // namespace qv

#pragma once

// Paths of the sample files in tests/fixtures (QV_FIXTURES_DIR, set by the build).

#include <string>

namespace qvtest {

// A sample file by its path below tests/fixtures.
inline std::string fixtureFile(const std::string& name) {
    return std::string(QV_FIXTURES_DIR) + "/" + name;
}

// A sample picture of tests/fixtures/png.
inline std::string pngFixture(const std::string& name) {
    return fixtureFile("png/" + name);
}

} // namespace qvtest

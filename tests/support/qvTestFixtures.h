#pragma once

// Paths of the sample files in tests/fixtures.

#include <string>

namespace qvtest {

// The absolute path of tests/fixtures (set by the build in
// qvFixturesFolder.cpp).
const char* fixturesFolder();
// The folder of the test format plug-ins the build makes (test-plugins in
// the build folder).
const char* testPluginFolder();

// A sample file by its path below tests/fixtures.
inline std::string fixtureFile(const std::string& name) {
    return std::string(fixturesFolder()) + "/" + name;
}

// A sample picture of tests/fixtures/png.
inline std::string pngFixture(const std::string& name) {
    return fixtureFile("png/" + name);
}

} // namespace qvtest

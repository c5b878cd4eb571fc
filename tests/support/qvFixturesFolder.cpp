// The folders the tests read sample files and test plug-ins from. The build
// gives their absolute paths to this file alone, so that no other test file's
// compile depends on where the checkout lies (and the compiler cache serves a
// fresh clone in another folder).

#include "support/qvTestFixtures.h"

namespace qvtest {

const char* fixturesFolder() {
    return QV_FIXTURES_FOLDER_PATH;
}

const char* testPluginFolder() {
    return QV_TEST_PLUGIN_FOLDER_PATH;
}

} // namespace qvtest

#include <gtest/gtest.h>

#include "core/apFileUtils.h"

// Every test program removes the process's private temporary folder when its
// tests have run, as the editor does when it shuts down; otherwise each run of
// the suite would leave one folder per test process behind.
namespace {

class TTempFolderCleanup : public ::testing::Environment {
public:
    void TearDown() override { qv::removeTempFolder(); }
};

[[maybe_unused]] ::testing::Environment* const gTempFolderCleanup =
    ::testing::AddGlobalTestEnvironment(new TTempFolderCleanup);

} // namespace

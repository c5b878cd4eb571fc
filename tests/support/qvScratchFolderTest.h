#pragma once

// A test fixture with a scratch folder of its own for each test (FFolder),
// removed with everything in it at the end of the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/qvTestFolders.h"

namespace qvtest {

class TScratchFolderTest : public ::testing::Test {
protected:
    explicit TScratchFolderTest(const std::string& prefix = "qv_test")
        : FScratch(prefix), FFolder(FScratch.path()) {}

    TScratchFolder FScratch;
    const std::filesystem::path FFolder;
};

} // namespace qvtest

#pragma once

// A test fixture that gives each test a fresh process-wide CIE L*a*b* cache,
// freed again at the end.

#include <gtest/gtest.h>

#include "pixeldata/apColorProcessing.h"

namespace qvtest {

class TCieLabCacheTest : public ::testing::Test {
protected:
    void SetUp() override { qv::createCieLabCache(); }
    void TearDown() override { qv::freeCieLabCache(); }
};

} // namespace qvtest

#pragma once

// The widget tests' name for the shared fixture that points the settings store
// at a fresh folder for each test.

#include "support/qvSettingsFolderTest.h"

namespace qv {

using TSettingsFolderTest = qvtest::TSettingsFolderTest;

} // namespace qv

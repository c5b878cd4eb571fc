#include <gtest/gtest.h>

#include "mainwindow/apModelServices.h"

// Every test program installs the services that model code reaches through
// interfaces of its own room, as the editor does at start-up: a model test
// then runs the same code the editor runs.
namespace {

class TModelServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qv::installModelServices(); }
};

[[maybe_unused]] ::testing::Environment* const gModelServices =
    ::testing::AddGlobalTestEnvironment(new TModelServicesEnvironment);

} // namespace

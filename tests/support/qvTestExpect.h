#pragma once

// Expectations shared by the model tests.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qvtest {

// Expects the action to raise a std::runtime_error (or a kind of it) with exactly this text.
inline void expectRaises(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

} // namespace qvtest

/*
 * Checks that qv::createGuidText gives text of the braced 8-4-4-4-12 form with upper-case
 * hexadecimal digits, that 100 calls give 100 different texts, and that the form check rejects
 * lower-case digits.
 */
#include "platform/apGuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// "{8-4-4-4-12}" upper-case hexadecimal digits.
bool hasGuidForm(const std::string& id) {
    // 38 characters are two braces, 32 digits and four dashes.
    if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = id[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

} // namespace

TEST(createGuidText, givesDistinctBracedUpperCaseIdentifiers) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = qv::createGuidText();
        EXPECT_TRUE(hasGuidForm(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(hasGuidForm("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
}

/*
 * Checks that splitting the recent-file list puts names ending in the project extension, in any
 * case, into projects and the rest into others, each keeping the list's order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/apRecentFileLists.h"

namespace {

TEST(TRecentFileLists, projectFilesByTheirExtensionInAnyCaseInTheListsOrder) {
    // Only a final ".qvp" counts, so "qvp" with no dot, ".qvp.png" and ".qvpx" stay with the
    // others.
    const std::vector<std::string> recent = {"/a/B.QVP", "/a/walk.gif", "/a/c.qvp", "/a/x.QvP", "/a/qvp",
                                             "/a/d.qvp.png", "/a/e.qvpx", "/a/f.png.qvp"};
    const qv::TRecentFileLists lists = qv::splitRecentFiles(recent);
    EXPECT_EQ(lists.projects, (std::vector<std::string>{"/a/B.QVP", "/a/c.qvp", "/a/x.QvP", "/a/f.png.qvp"}));
    EXPECT_EQ(lists.others, (std::vector<std::string>{"/a/walk.gif", "/a/qvp", "/a/d.qvp.png", "/a/e.qvpx"}));
    EXPECT_FALSE(qv::isRecentProjectFileName(".qv"));
    EXPECT_TRUE(qv::isRecentProjectFileName(".QVP"));
}

} // namespace

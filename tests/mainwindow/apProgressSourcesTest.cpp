#include "mainwindow/apProgressSources.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(TProgressSources, keepsSourcesWhileTheirValueLiesFrom1To99) {
    TProgressSources sources;
    setProgressSink(&sources);
    const int32_t load = newProgressSource();
    const int32_t save = newProgressSource();
    EXPECT_FALSE(sources.isAnyRunning());
    EXPECT_FALSE(sources.getStartTime().has_value());

    sendProgress(load, 1);
    const auto started = sources.getStartTime();
    ASSERT_TRUE(started.has_value());
    sendProgress(save, 40);
    sendProgress(load, 99);
    EXPECT_EQ(sources.getPercent(load), 99);
    EXPECT_EQ(sources.getPercent(save), 40);
    EXPECT_EQ(sources.getStartTime(), started); // the first source's start is kept

    sendProgress(load, 100);
    EXPECT_FALSE(sources.getPercent(load).has_value());
    EXPECT_TRUE(sources.isAnyRunning());
    sendProgress(save, 0);
    EXPECT_FALSE(sources.isAnyRunning());
    EXPECT_FALSE(sources.getStartTime().has_value());

    // -1 ends a source; a value for an unknown source that is out of range changes nothing.
    sendProgress(load, 50);
    sendProgress(load, -1);
    sendProgress(save, -1);
    EXPECT_FALSE(sources.isAnyRunning());
    setProgressSink(nullptr);
}

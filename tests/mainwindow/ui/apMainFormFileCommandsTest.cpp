#include "mainwindow/ui/apMainFormFileCommands.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(MainFormFileCommands, filterPairsBecomeQtNameFilters) {
    const QStringList filters =
        qv::toQtNameFilters("All files|*.*|All supported files|*.png;*.flc|PNG|*.png|");
    EXPECT_EQ(filters, (QStringList{QStringLiteral("All files (*.*)"),
                                    QStringLiteral("All supported files (*.png *.flc)"),
                                    QStringLiteral("PNG (*.png)")}));
}

TEST(MainFormFileCommands, anUnpairedOrEmptyFilterGivesNoStrayEntries) {
    EXPECT_TRUE(qv::toQtNameFilters("").isEmpty());
    EXPECT_EQ(qv::toQtNameFilters("Project|*.qvp|dangling"), QStringList{QStringLiteral("Project (*.qvp)")});
}

} // namespace

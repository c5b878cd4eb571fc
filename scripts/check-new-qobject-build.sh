#!/usr/bin/env bash
# Checks that an existing build folder picks up a new Q_OBJECT class: adds a
# widget class under src/appframe/ui/ and a widget test that includes its own
# .moc, builds the widget tests in that folder, runs the new test, and takes
# the files away again (rebuilding once more, so the folder stays usable).
# Usage: scripts/check-new-qobject-build.sh [build folder, default build]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir="$top/${1:-build}"
[ -f "$dir/build.ninja" ] || { echo "no configured build folder at $dir" >&2; exit 1; }
jobs="${QV_JOBS:-3}"
header="$top/src/appframe/ui/qvCheckNewClass.h"
source="$top/src/appframe/ui/qvCheckNewClass.cpp"
test="$top/tests/appframe/ui/qvCheckNewClassTest.cpp"
cleanup() {
  rm -f "$header" "$source" "$test"
  cmake --build "$dir" --parallel "$jobs" --target qv_appframe_ui_tests >/dev/null
}
trap cleanup EXIT
cat >"$header" <<'CODE'
#pragma once
#include <QWidget>
namespace qv {
class TCheckNewClass : public QWidget {
    Q_OBJECT
public:
    explicit TCheckNewClass(QWidget* parent = nullptr) : QWidget(parent) {}
signals:
    void poked();
};
} // namespace qv
CODE
cat >"$source" <<'CODE'
#include "appframe/ui/qvCheckNewClass.h"
CODE
cat >"$test" <<'CODE'
#include "appframe/ui/qvCheckNewClass.h"
#include <gtest/gtest.h>
namespace qv {
class TCheckLocalClass : public QObject {
    Q_OBJECT
signals:
    void pinged();
};
TEST(CheckNewClass, signalsOfANewClassAndOfAClassInTheTestReachTheirSlots) {
    TCheckNewClass widget;
    TCheckLocalClass local;
    int calls = 0;
    QObject::connect(&widget, &TCheckNewClass::poked, [&] { ++calls; });
    QObject::connect(&local, &TCheckLocalClass::pinged, [&] { ++calls; });
    emit widget.poked();
    emit local.pinged();
    EXPECT_EQ(calls, 2);
}
} // namespace qv
#include "qvCheckNewClassTest.moc"
CODE
cmake --build "$dir" --parallel "$jobs" --target qv_appframe_ui_tests
QT_QPA_PLATFORM=offscreen "$dir/qv_appframe_ui_tests" --gtest_filter='CheckNewClass.*'
echo "A new Q_OBJECT class builds in $dir."

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/install-deps.sh"
# Each stage prints its wall time and the processor time of its programs.
TIMEFORMAT='%0R s (processor: %0U s user, %0S s system)'
echo "== Release build"
time "$top/scripts/build.sh" build
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
echo "== Release tests"
# A test that hangs fails after five minutes instead of holding up the whole run.
# A test that fails is run once more and counts as failed only when it fails
# again: one main-window test (the project settings from the File menu) has
# hung now and then under a fully loaded machine and is being looked into (a
# widget test still running after four minutes now fails with a list of the
# open windows, and the stacks of its threads if it does not answer); ctest's
# summary still names every test that needed the second run. In CI the tests
# run a few processes per program: there the second run is that of the whole
# process, and its output names the failing tests.
# Two programs more than there are processors: the widget tests spend much of
# their time waiting for the toolkit's timers (on two processors the widget
# tests took 140 s with two at a time and 99 s with four).
time ctest --output-on-failure --parallel "$(( $(nproc) + 2 ))" --no-tests=error --timeout 300 --repeat until-pass:2

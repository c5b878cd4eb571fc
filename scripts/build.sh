#!/usr/bin/env bash
# Configures and builds one build folder: build.sh <folder> [cmake options...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
source "$top/scripts/ccache-env.sh"
# CI builds (QV_CI_BUILD=1, set by .ci/run) compile the libraries in
# batches, run the model tests a few processes per program and link the
# benchmarks into one program (qv_bench_all); a developer's build compiles
# them file by file, so that touching one file recompiles only that file,
# gives every test a ctest entry of its own and every benchmark file a
# program of its own. Options given on the command line come last and win.
# CI builds put 32 test files in a batch, a developer's build 16 (touching a
# test file recompiles its batch).
ci=OFF
test_batch=16
if [ "${QV_CI_BUILD:-0}" = 1 ]; then ci=ON; test_batch=32; fi
cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_UNITY_SOURCES="$ci" \
  -DQV_TESTS_BY_PROGRAM="$ci" -DQV_BENCH_ONE_PROGRAM="$ci" -DQV_UNITY_BATCH_SIZE="$test_batch" "$@" >/dev/null
cmake --build "$top/$dir" --parallel "${QV_JOBS:-$(nproc)}"

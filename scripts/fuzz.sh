#!/usr/bin/env bash
# Builds one fuzz harness of fuzz/ with clang and libFuzzer and runs it:
#   scripts/fuzz.sh NAME [SECONDS] [libFuzzer options...]
# e.g. scripts/fuzz.sh blockReader 60. The corpus grows in build-fuzz/corpus-NAME.
# QV_JOBS limits the parallel compile jobs (default: every core).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; shift
seconds="${1:-60}"; [ $# -gt 0 ] && shift
"$top/scripts/install-deps.sh"
source "$top/scripts/ccache-env.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
cmake --build "$top/build-fuzz" --parallel "${QV_JOBS:-$(nproc)}" --target "qv_fuzz_$name"
mkdir -p "$top/build-fuzz/corpus-$name"
cd "$top/build-fuzz"
ASAN_OPTIONS=detect_leaks=1 "./qv_fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 "$@" "corpus-$name"

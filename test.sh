#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/install-deps.sh"
start=$SECONDS
"$top/scripts/build.sh" build
echo "Release build: $((SECONDS - start)) s"
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
start=$SECONDS
# A test that hangs fails after five minutes instead of holding up the whole run.
ctest --output-on-failure --parallel "$(nproc)" --no-tests=error --timeout 300
echo "Release tests: $((SECONDS - start)) s"

#!/usr/bin/env bash
# Measures a CI run as a small CI machine sees it: a fresh clone of the
# committed tree, a cold compiler cache, two cores. Prints the time of each
# stage and of the whole run.
#   scripts/measure-ci.sh            cold cache, then the same run once more warm
#   QV_MEASURE_CORES=0-3 scripts/measure-ci.sh   other cores
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cores="${QV_MEASURE_CORES:-0,1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/clone"
cp -r "$top/../shared" "$work/shared" 2>/dev/null || true
export CCACHE_DIR="$work/ccache"
for run in cold warm; do
  rm -rf "$work/clone"/build*
  echo "== $run cache, cores $cores"
  start=$SECONDS
  rc=0
  (cd "$work/clone" && CI=true taskset -c "$cores" bash .ci/run) >"$work/$run.log" 2>&1 || rc=$?
  grep -E '^== |^[0-9]+ s \(processor|tests passed|tests failed' "$work/$run.log" || true
  echo "Whole run ($run): $((SECONDS - start)) s, exit code $rc"
  if [ "$rc" -ne 0 ]; then tail -40 "$work/$run.log"; exit "$rc"; fi
done

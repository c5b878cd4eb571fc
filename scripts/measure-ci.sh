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
# The time the measured cores waited for the host of a virtual machine (steal
# time, in clock ticks): a run that shows much of it was slowed by other
# machines, not by its own work.
steal_ticks() {
  awk -v list="$cores" 'BEGIN {
      n = split(list, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], range, "-") == 2) { for (c = range[1]; c <= range[2]; c++) want["cpu" c] = 1 }
        else want["cpu" parts[i]] = 1
      }
    }
    ($1 in want) { ticks += $9 }
    END { print ticks + 0 }' /proc/stat
}
for run in cold warm; do
  rm -rf "$work/clone"/build*
  echo "== $run cache, cores $cores"
  start=$SECONDS
  steal_before=$(steal_ticks)
  rc=0
  (cd "$work/clone" && CI=true taskset -c "$cores" bash .ci/run) >"$work/$run.log" 2>&1 || rc=$?
  grep -E '^== |^[0-9]+ s \(processor|tests passed|tests failed' "$work/$run.log" || true
  echo "Whole run ($run): $((SECONDS - start)) s, exit code $rc"
  echo "Steal time of the measured cores: $(( ($(steal_ticks) - steal_before) / $(getconf CLK_TCK) )) s"
  if [ "$rc" -ne 0 ]; then tail -40 "$work/$run.log"; exit "$rc"; fi
done

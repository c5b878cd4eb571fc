#!/usr/bin/env bash
# Measures the start-up time of the editor: from starting the process to the
# first paint of its main window, beside a bare Qt window started and timed
# the same way (the baseline). Runs both alternately on one virtual X display
# (Xvfb, started once), after a warm-up run each, and prints every time and
# the medians in milliseconds and their ratio.
# Usage: scripts/measure-startup.sh [runs, default 9] [build folder, default build]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-9}"
build="${2:-$top/build}"
export QV_JOBS="${QV_JOBS:-2}"
if [ -z "${QV_MEASURE_INNER:-}" ]; then
  cmake --build "$build" --parallel "$QV_JOBS" --target qv_startup_bare qv_startup_editor quilvan >/dev/null
  exec env QV_MEASURE_INNER=1 xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" "$0" "$@"
fi

export QT_QPA_PLATFORM=xcb
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
mkdir -p "$scratch/docs" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" QV_DOCS_PATH="$scratch/docs" XDG_RUNTIME_DIR="$scratch/runtime"

# One run: milliseconds from the start of the process to its first paint.
timeRun() {
  local start end
  start=$(date +%s%N)
  end=$("$@" 2>/dev/null | tail -n 1)
  [[ "$end" =~ ^[0-9]+$ ]] || { echo "no paint time from $1" >&2; exit 1; }
  echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm-up: the file cache and the editor's first-start copy of its user data.
timeRun "$build/qv_startup_bare" >/dev/null
timeRun "$build/qv_startup_editor" >/dev/null

bare=()
editor=()
for ((i = 1; i <= runs; i++)); do
  bare+=("$(timeRun "$build/qv_startup_bare")")
  editor+=("$(timeRun "$build/qv_startup_editor")")
done

bareMedian=$(printf '%s\n' "${bare[@]}" | median)
editorMedian=$(printf '%s\n' "${editor[@]}" | median)
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
echo "bare Qt window (ms):  $(for t in "${bare[@]}"; do printf '%s ' "$(ms "$t")"; done)"
echo "editor (ms):          $(for t in "${editor[@]}"; do printf '%s ' "$(ms "$t")"; done)"
echo "median bare:   $(ms "$bareMedian") ms"
echo "median editor: $(ms "$editorMedian") ms"
awk -v e="$editorMedian" -v b="$bareMedian" 'BEGIN { printf "ratio editor / bare: %.2f\n", e / b }'

#!/usr/bin/env bash
# Takes pictures of real windows on a virtual X display (Xvfb): runs the
# screenshot tests of the widget test programs on the xcb platform and leaves
# the PNG files in build/screenshots/ (or the folder given as first argument).
# Usage: scripts/screenshots.sh [output folder]
# QV_SCREEN sets the virtual screen's size at scale 1 (default 1280x800;
# 1366x768 is a small laptop's).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build/screenshots}"
mkdir -p "$out"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" build
export QT_QPA_PLATFORM=xcb
# Once at the toolkit's own size, and once each under a fractional and a
# whole scale factor (pictures in scale-1.5/ and scale-2/). The screen grows
# with the factor, so that every picture has room for the same 1280 x 800
# logical pixels; the tests check that each window lies wholly on it.
for factor in 1 1.5 2; do
  folder="$out"
  [ "$factor" = 1 ] || folder="$out/scale-$factor"
  mkdir -p "$folder"
  base="${QV_SCREEN:-1280x800}"
  size="$(awk -v f="$factor" -v w="${base%x*}" -v h="${base#*x}" 'BEGIN { printf "%dx%d", w * f, h * f }')"
  for program in "$top"/build/qv_*_ui_tests; do
    QV_SCREENSHOT_DIR="$folder" QT_SCALE_FACTOR="$factor" \
      xvfb-run --auto-servernum --server-args="-screen 0 ${size}x24" \
      "$program" --gtest_filter='TScreenshot*.*'
  done
done
# Real key presses through the X server (xdotool), once at scale 1.
for program in "$top"/build/qv_*_ui_tests; do
  xvfb-run --auto-servernum --server-args="-screen 0 ${QV_SCREEN:-1280x800}x24" \
    "$program" --gtest_filter='TRealKeys*.*'
done
echo "Pictures in $out:"
ls -1R "$out"

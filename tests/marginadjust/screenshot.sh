#!/bin/sh
# Renders the margin dialog offscreen into docs/screenshots/marginadjust.png.
#   tests/marginadjust/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target marginadjust_screenshot
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/marginadjust/marginadjust_screenshot" docs/screenshots/marginadjust.png
echo "wrote docs/screenshots/marginadjust.png"

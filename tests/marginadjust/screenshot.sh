#!/bin/sh
# Renders the margin dialog offscreen into docs/screenshots/marginadjust.png (Chinese) and
# docs/screenshots/marginadjust-en.png (English).
#   tests/marginadjust/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target marginadjust_screenshot
mkdir -p docs/screenshots
export QT_QPA_PLATFORM=offscreen
LANG=zh_CN.UTF-8 "$build/tests/marginadjust/marginadjust_screenshot" docs/screenshots/marginadjust.png
LANG=en_US.UTF-8 "$build/tests/marginadjust/marginadjust_screenshot" docs/screenshots/marginadjust-en.png
echo "wrote docs/screenshots/marginadjust.png and docs/screenshots/marginadjust-en.png"

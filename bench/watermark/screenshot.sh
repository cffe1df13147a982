#!/bin/sh
# Renders the watermark window with a preview offscreen into docs/screenshots/watermark.png.
#   bench/watermark/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target watermark_screenshot
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$build/bench/watermark/watermark_screenshot" docs/screenshots/watermark.png
echo "wrote docs/screenshots/watermark.png"

#!/bin/sh
# Renders the watermark window with a preview offscreen into docs/screenshots/watermark.png
# (Chinese) and docs/screenshots/watermark-en.png (English).
#   bench/watermark/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target watermark_screenshot
mkdir -p docs/screenshots
export QT_QPA_PLATFORM=offscreen
LANG=zh_CN.UTF-8 "$build/bench/watermark/watermark_screenshot" docs/screenshots/watermark.png
LANG=en_US.UTF-8 "$build/bench/watermark/watermark_screenshot" docs/screenshots/watermark-en.png
echo "wrote docs/screenshots/watermark.png and docs/screenshots/watermark-en.png"

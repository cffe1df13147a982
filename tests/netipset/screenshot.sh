#!/bin/sh
# Renders the network setup window offscreen into docs/screenshots/netipset.png (printer on
# USB) and docs/screenshots/netipset-network.png (no printer: network queue only), and the
# same in English as netipset-en.png and netipset-network-en.png.
#   tests/netipset/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target netipset_screenshot
mkdir -p docs/screenshots
export QT_QPA_PLATFORM=offscreen
LANG=zh_CN.UTF-8 "$build/tests/netipset/netipset_screenshot" \
  docs/screenshots/netipset.png docs/screenshots/netipset-network.png
LANG=en_US.UTF-8 "$build/tests/netipset/netipset_screenshot" \
  docs/screenshots/netipset-en.png docs/screenshots/netipset-network-en.png
echo "wrote docs/screenshots/netipset{,-network}{,-en}.png"

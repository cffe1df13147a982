#!/bin/sh
# Renders the network setup window offscreen into docs/screenshots/netipset.png (printer on
# USB) and docs/screenshots/netipset-network.png (no printer: network queue only).
#   tests/netipset/screenshot.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target netipset_screenshot
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/netipset/netipset_screenshot" \
  docs/screenshots/netipset.png docs/screenshots/netipset-network.png
echo "wrote docs/screenshots/netipset.png and docs/screenshots/netipset-network.png"

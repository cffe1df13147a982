#!/bin/sh
# `cmake --install` of one settings tool's component (marginadjust or netipset) under a scratch
# DESTDIR: the program under the product's bin folder, its English catalogue beside bin/, and a
# valid desktop entry that starts it.
#   install_test.sh BUILD_DIR VELQOR_BIN PREFIX TOOL
set -eu
build=$1 bin=$2 prefix=$3 tool=$4
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --component "$tool" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -x "$dest$bin/$tool" ] || fail "$bin/$tool missing"
entry=$dest$prefix/share/applications/velqor-$tool.desktop
if [ -f "$entry" ]; then
  grep -qx "Exec=$bin/$tool" "$entry" || fail "$entry does not start $bin/$tool"
  grep -qx "Type=Application" "$entry" || fail "$entry is no application entry"
  desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
else
  fail "$entry missing"
fi
catalogue=$dest${bin%/bin}/translations/${tool}_en.qm
[ -s "$catalogue" ] || fail "$catalogue missing"
[ "$(find "$dest" -type f | wc -l)" -eq 3 ] || fail "installs more than the program, its catalogue and its entry: $(find "$dest" -type f)"
exit "$failures"

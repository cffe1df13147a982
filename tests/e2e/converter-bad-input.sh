#!/bin/bash
# The installed converter given broken raster, as CUPS would start it: it reports a clear
# "ERROR:" line, ends with a failure status (not a crash), and leaves no page files, no
# marker and no hand-off objects behind.
#   converter-bad-input.sh BUILD_DIR E2E_PAGES
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2
e2e_install "$BUILD"
PPD=$E2E_STAGE/usr/share/cups/model/TB7350DN_NET.ppd

# 20 x 30 inches is no paper the printer knows.
: >"$E2E_WORK/empty.ras"
"$PAGES" raster "$E2E_WORK/truncated.ras" --pages 1 --width 4958 --height 7017 --dpi 600 --space rgb --cut 100000
"$PAGES" raster "$E2E_WORK/oversize.ras" --pages 1 --width 4000 --height 6000 --dpi 200 --space k

for case in empty truncated oversize; do
  PPD=$PPD timeout 60 "$E2E_BIN/net/pagepack" 1 user "$case" 1 "" <"$E2E_WORK/$case.ras" \
    >/dev/null 2>"$E2E_WORK/$case.err"
  status=$?
  check "$case: failure status, no crash (got $status)" '[ $status -ne 0 ] && [ $status -lt 124 ]'
  check "$case: ERROR line" 'grep -q "^ERROR: " "$E2E_WORK/$case.err"'
  check "$case: no files in the spool folder" '[ "$(e2e_spool_files printfiles_n)" = 0 ]'
  check "$case: no hand-off objects" '[ "$(e2e_handoff_objects)" = 0 ]'
  [ "$E2E_FAILED" = 0 ] && [ -z "${E2E_VERBOSE:-}" ] || cat "$E2E_WORK/$case.err"
  find "$E2E_BIN/tmp/printfiles_n" -mindepth 1 -delete
  ipcrm -S 102 2>/dev/null; ipcrm -M 102 2>/dev/null
done
e2e_finish

#!/bin/bash
# What the install leaves is what a real CUPS accepts and what its filters (run as lp) need:
# filters and their folders root's and not writable by others, spool folders and print logs
# lp's, the PPDs clean for cupstestppd with the filters in place, the converter links naming
# the installed programs.
#   install-layout.sh BUILD_DIR
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
e2e_install "$1"

owner_mode() { stat -c '%U:%G %a' "$1"; }
as_lp() { runuser -u lp -- "$@"; }

for path in /opt/velqor /opt/velqor/tb7350dn "$E2E_BIN" "$E2E_BIN/usb" "$E2E_BIN/net" "$E2E_BIN/tmp"; do
  check "$path root's, 755" '[ "$(owner_mode "$path")" = "root:root 755" ]'
done
for program in usb/pagefeed net/pagefeed usb/pagepack net/pagepack; do
  check "$program root's, 755" '[ "$(owner_mode "$E2E_BIN/$program")" = "root:root 755" ]'
  check "$program runs for lp, lp cannot change it" 'as_lp test -x "$E2E_BIN/$program" && ! as_lp test -w "$E2E_BIN/$program"'
done
for spool in printfiles printfiles_n; do
  check "$spool lp's, 750" '[ "$(owner_mode "$E2E_BIN/tmp/$spool")" = "lp:lp 750" ]'
  check "lp writes and removes in $spool" 'as_lp touch "$E2E_BIN/tmp/$spool/x.jbg" && as_lp rm "$E2E_BIN/tmp/$spool/x.jbg"'
done
for log in usb/tb7350d_print_log net/tb7350dn_print_log; do
  check "$log lp's, 644, empty" '[ "$(owner_mode "$E2E_BIN/$log")" = "lp:lp 644" ] && [ ! -s "$E2E_BIN/$log" ]'
  check "lp appends to $log" 'as_lp sh -c "echo PageNum=0\; >> $E2E_BIN/$log"'
done
check "lp cannot add files next to the filters" '! as_lp touch "$E2E_BIN/net/x" 2>/dev/null'

check "cupstestppd with the filters installed" \
  'cupstestppd "$E2E_STAGE/usr/share/cups/model/TB7350DN.ppd" "$E2E_STAGE/usr/share/cups/model/TB7350DN_NET.ppd" >"$E2E_WORK/cupstestppd.out"'
for build in usb net; do
  check "converter link of the $build queue" \
    '[ "$(readlink "$E2E_STAGE/usr/lib/cups/filter/velqor-tb7350dn-$build-pagepack")" = "$E2E_BIN/$build/pagepack" ]'
done

# A second install (staged again) keeps what the print logs hold.
echo "PageNum=0;" >>"$E2E_STAGE$E2E_BIN/net/tb7350dn_print_log"
for dir in $E2E_INSTALL_DIRS; do
  DESTDIR=$E2E_STAGE cmake -P "$1/$dir/cmake_install.cmake" >/dev/null 2>&1
done
check "reinstall keeps the print log" 'grep -qx "PageNum=0;" "$E2E_STAGE$E2E_BIN/net/tb7350dn_print_log"'
e2e_finish

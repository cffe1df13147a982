#!/bin/bash
# What the install leaves is what a real CUPS accepts and what its filters (run as lp) need:
# filters and their folders root's and not writable by others; below /var/opt the spool folders
# and print logs lp's, the state files of the tools group lpadmin's with the least modes; the
# first release's places links to them; the PPDs clean for cupstestppd with the filters in
# place, the converter links naming the installed programs.
#   install-layout.sh BUILD_DIR
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
e2e_install "$1"

owner_mode() { stat -c '%U:%G %a' "$1"; }
as_lp() { runuser -u lp -- "$@"; }

for path in /opt/velqor /opt/velqor/tb7350dn "$E2E_BIN" "$E2E_BIN/usb" "$E2E_BIN/net" /var/opt/velqor "$E2E_VAR" \
            "$E2E_VAR/log" "$E2E_VAR/watermark"; do
  check "$path root's, 755" '[ "$(owner_mode "$path")" = "root:root 755" ]'
done
for program in usb/pagefeed net/pagefeed usb/pagepack net/pagepack; do
  check "$program root's, 755" '[ "$(owner_mode "$E2E_BIN/$program")" = "root:root 755" ]'
  check "$program runs for lp, lp cannot change it" 'as_lp test -x "$E2E_BIN/$program" && ! as_lp test -w "$E2E_BIN/$program"'
done
for spool in usb net; do
  check "spool $spool lp's, 750" '[ "$(owner_mode "$E2E_VAR/$spool")" = "lp:lp 750" ]'
  check "lp makes and removes a job folder with a page file in $spool" \
    'as_lp mkdir "$E2E_VAR/$spool/job" && as_lp touch "$E2E_VAR/$spool/job/x.jbg" && as_lp rm -r "$E2E_VAR/$spool/job"'
done
for log in log/tb7350d_print_log log/tb7350dn_print_log; do
  check "$log lp's, 644, empty" '[ "$(owner_mode "$E2E_VAR/$log")" = "lp:lp 644" ] && [ ! -s "$E2E_VAR/$log" ]'
  check "lp appends to $log" 'as_lp sh -c "echo PageNum=0\; >> $E2E_VAR/$log"'
done
check "lp cannot add files next to the filters" '! as_lp touch "$E2E_BIN/net/x" 2>/dev/null'
check "lp cannot add files next to the print logs" '! as_lp touch "$E2E_VAR/log/x" 2>/dev/null'

# Password files hold the default password from the start, so the tools never create folders
# or change modes; the watermark results exist for the tool to rewrite in place.
check "$E2E_VAR/admin root:lpadmin, 750" '[ "$(owner_mode "$E2E_VAR/admin")" = "root:lpadmin 750" ]'
for file in "$E2E_VAR/admin/.ppds_d" "$E2E_VAR/admin/.ppds"; do
  check "$file root:lpadmin, 660, default password" \
    '[ "$(owner_mode "$file")" = "root:lpadmin 660" ] && [ "$(cat "$file")" = NTA5NA== ] && [ "$(wc -c <"$file")" = 8 ]'
done
for result in WaterMarkdA4_d WaterMarkdB5_d WaterMarkd1200A4_d WaterMarkd1200B5_d \
              WaterMarkdA4_dn WaterMarkdB5_dn WaterMarkd1200A4_dn WaterMarkd1200B5_dn; do
  check "$result.bmp root:lpadmin, 664" '[ "$(owner_mode "$E2E_VAR/watermark/$result.bmp")" = "root:lpadmin 664" ]'
done

# The first release's places lead to the new ones, for converters and scripts that name them.
while read -r old new; do
  check "$old leads to $new" '[ -L "$E2E_STAGE$old" ] && [ "$(readlink "$E2E_STAGE$old")" = "$new" ]'
done <<LINKS
$E2E_BIN/tmp/printfiles $E2E_VAR/usb
$E2E_BIN/tmp/printfiles_n $E2E_VAR/net
$E2E_BIN/usb/tb7350d_print_log $E2E_VAR/log/tb7350d_print_log
$E2E_BIN/net/tb7350dn_print_log $E2E_VAR/log/tb7350dn_print_log
$E2E_BIN/usb/.ad $E2E_VAR/admin
/usr/lib/qiro/.ad $E2E_VAR/admin
$E2E_BIN/usb/WaterMarkdA4_d.bmp $E2E_VAR/watermark/WaterMarkdA4_d.bmp
$E2E_BIN/net/WaterMarkd1200B5_dn.bmp $E2E_VAR/watermark/WaterMarkd1200B5_dn.bmp
LINKS
check "lp writes a page file through the old spool path" \
  'as_lp touch "$E2E_BIN/tmp/printfiles_n/old.jbg" && [ -f "$E2E_VAR/net/old.jbg" ] && as_lp rm "$E2E_VAR/net/old.jbg"'

check "cupstestppd with the filters installed" \
  'cupstestppd "$E2E_STAGE/usr/share/cups/model/TB7350DN.ppd" "$E2E_STAGE/usr/share/cups/model/TB7350DN_NET.ppd" >"$E2E_WORK/cupstestppd.out"'
for build in usb net; do
  check "converter link of the $build queue" \
    '[ "$(readlink "$E2E_STAGE/usr/lib/cups/filter/velqor-tb7350dn-$build-pagepack")" = "$E2E_BIN/$build/pagepack" ]'
done

# A second install (staged again) keeps what the print logs and the password file hold.
echo "PageNum=0;" >>"$E2E_STAGE$E2E_VAR/log/tb7350dn_print_log"
printf MTIzNA== >"$E2E_STAGE$E2E_VAR/admin/.ppds_d"
for dir in $E2E_INSTALL_DIRS; do
  DESTDIR=$E2E_STAGE cmake -P "$1/$dir/cmake_install.cmake" >/dev/null 2>&1
done
check "reinstall keeps the print log" 'grep -qx "PageNum=0;" "$E2E_STAGE$E2E_VAR/log/tb7350dn_print_log"'
check "reinstall keeps the password" '[ "$(cat "$E2E_STAGE$E2E_VAR/admin/.ppds_d")" = MTIzNA== ]'
# A staged install by another user sets the modes alone.
scratch=$E2E_WORK/as-user
mkdir "$scratch" && chown nobody "$scratch"
check "velqor-layout as a user" 'runuser -u nobody -- sh "$E2E_BIN/velqor-layout" "$scratch"'
check "as a user: modes set, owners the user's" \
  '[ "$(stat -c "%U %a" "$scratch$E2E_VAR/admin/.ppds_d")" = "nobody 660" ] &&
   [ "$(stat -c "%U %a" "$scratch$E2E_VAR/usb")" = "nobody 750" ] &&
   [ "$(cat "$scratch$E2E_VAR/admin/.ppds")" = NTA5NA== ]'
e2e_finish

# upgrade-check.sh: what an upgrade from the first release must keep (sourced by
# fresh-root-test.sh, in which $root, inroot and fail are defined).
#   upgrade_use_old      with the first release installed: records appended to both print logs,
#                        both password files changed, every watermark result written, a page
#                        file left in a spool folder; what they hold is noted
#   upgrade_check_kept   after the upgrade: every byte of that in its new place under
#                        /var/opt/velqor/tb7350dn, with the layout's owner and mode, the old
#                        places links to it, and nothing below /opt that dpkg does not own
OLD_BIN=/opt/velqor/tb7350dn/bin
NEW_VAR=/var/opt/velqor/tb7350dn
# first-release place | place now | owner and mode now
UPGRADE_STATE="
$OLD_BIN/usb/tb7350d_print_log $NEW_VAR/log/tb7350d_print_log lp:lp_644
$OLD_BIN/net/tb7350dn_print_log $NEW_VAR/log/tb7350dn_print_log lp:lp_644
$OLD_BIN/usb/.ad/.ppds_d $NEW_VAR/admin/.ppds_d root:lpadmin_660
/usr/lib/qiro/.ad/.ppds $NEW_VAR/admin/.ppds root:lpadmin_660
$OLD_BIN/tmp/printfiles_n/outredjbg1.jbg $NEW_VAR/net/outredjbg1.jbg lp:lp_640"
for page in A4 B5 1200A4 1200B5; do
  UPGRADE_STATE="$UPGRADE_STATE
$OLD_BIN/usb/WaterMarkd${page}_d.bmp $NEW_VAR/watermark/WaterMarkd${page}_d.bmp root:lpadmin_664
$OLD_BIN/net/WaterMarkd${page}_dn.bmp $NEW_VAR/watermark/WaterMarkd${page}_dn.bmp root:lpadmin_664"
done

upgrade_use_old() {
  inroot sh -eu -c '
    for log in '"$OLD_BIN"'/usb/tb7350d_print_log '"$OLD_BIN"'/net/tb7350dn_print_log; do
      runuser -u lp -- sh -c "printf \"PageNum=3;\\nPaperSize=A4;\\n==================================\\n\" >>$log"
    done
    printf MTIzNA== >'"$OLD_BIN"'/usb/.ad/.ppds_d
    printf NTY3OA== >/usr/lib/qiro/.ad/.ppds
    for result in '"$OLD_BIN"'/usb/WaterMarkd*_d.bmp '"$OLD_BIN"'/net/WaterMarkd*_dn.bmp; do
      printf "BM result of %s" "${result##*/}" >"$result"
    done
    runuser -u lp -- sh -c "umask 027; printf page >'"$OLD_BIN"'/tmp/printfiles_n/outredjbg1.jbg"'
  echo "$UPGRADE_STATE" | while read -r was _ _; do
    [ -n "$was" ] || continue
    echo "$was $(md5sum <"$root$was")"
  done >"$root/tmp/used"
}

upgrade_check_kept() {
  echo "$UPGRADE_STATE" | while read -r was now owner_mode; do
    [ -n "$was" ] || continue
    sum=$(grep "^$was " "$root/tmp/used" | cut -d' ' -f2-)
    if [ ! -f "$root$now" ] || [ -L "$root$now" ]; then
      echo "FAIL: $now is missing after the upgrade"; continue
    fi
    [ "$(md5sum <"$root$now")" = "$sum" ] || echo "FAIL: $now does not hold what $was held"
    [ "$(inroot stat -c '%U:%G_%a' "$now")" = "$owner_mode" ] \
      || echo "FAIL: $now is $(inroot stat -c '%U:%G_%a' "$now"), not $owner_mode"
    [ "$(inroot readlink -f "$was")" = "$now" ] || echo "FAIL: $was does not lead to $now"
  done >"$root/tmp/kept"
  cat "$root/tmp/kept"
  [ ! -s "$root/tmp/kept" ] || fail "the upgrade lost or changed what the release before held"
  echo "kept after the upgrade: $(grep -c . "$root/tmp/used") files, each checked in its new place"
  inroot sh -c 'find /opt/velqor /usr/lib/qiro ! -type d | sort' >"$root/tmp/on-disk"
  inroot sh -c 'dpkg -L velqor-tb7350dn-driver velqor-tb7350dn-utils | sort -u' >"$root/tmp/owned"
  comm -23 "$root/tmp/on-disk" "$root/tmp/owned" >"$root/tmp/unowned"
  [ ! -s "$root/tmp/unowned" ] || { fail "files below /opt/velqor or /usr/lib/qiro that no package owns:"; cat "$root/tmp/unowned"; }
}

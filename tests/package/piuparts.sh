#!/bin/sh
# Debian's package tester, piuparts, on the built packages, from the bare Debian 12 root of the
# fresh-root test (base-root.sh):
#   piuparts.sh DIST_DIR OLD_DIST_DIR
# - install and purge: DIST_DIR's packages, their dependencies from Debian;
# - install, upgrade, purge: OLD_DIST_DIR's packages (the release before, offered to apt as a
#   local repository) installed with apt-get, upgraded to DIST_DIR's, purged.
# Each must leave no file of ours and take none of the system's. The .deb files the fresh-root
# test downloaded are copied into each chroot, so that little comes from the network.
set -eu
usage="usage: piuparts.sh DIST_DIR OLD_DIST_DIR"
dist=$(cd "${1:?$usage}" && pwd)
old=$(cd "${2:?$usage}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 77; }

. "$here/base-root.sh"
base_root

work=$(mktemp -d /var/tmp/velqor-piuparts.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/repo" "$work/scripts"
cp "$old"/velqor-tb7350dn-driver_*.deb "$old"/velqor-tb7350dn-utils_*.deb "$work/repo/"
(cd "$work/repo" && dpkg-scanpackages --multiversion . /dev/null >Packages 2>/dev/null)
# The chroot keeps the bare root's sources (the fresh-root test's registry) and gets the release
# before as one more; --extra-repo would need piuparts' own sources list.
cat >"$work/scripts/post_chroot_unpack_velqor" <<SCRIPT
#!/bin/sh
echo "deb [trusted=yes] file://$work/repo ./" >>/etc/apt/sources.list
cp "$VELQOR_CACHE"/archives/*.deb /var/cache/apt/archives/ 2>/dev/null || true
SCRIPT
chmod 755 "$work/scripts/post_chroot_unpack_velqor"

status=0
piuparts --basetgz "$base" --distribution bookworm --keep-sources-list \
  --bindmount "$work/repo" \
  --bindmount "$VELQOR_CACHE/archives" --scriptsdir "$work/scripts" --tmpdir /var/tmp \
  "$dist"/velqor-tb7350dn-driver_*.deb "$dist"/velqor-tb7350dn-utils_*.deb >"$work/log" 2>&1 || status=$?
grep -E '(PASS|FAIL|ERROR):' "$work/log" || true
# piuparts skips the upgrade test, and still passes, when apt does not know the packages.
for test in "Installation and purging test" "Installation, upgrade and purging tests"; do
  grep -q "PASS: $test" "$work/log" || { echo "FAIL: no 'PASS: $test'"; status=1; }
done
[ "$status" = 0 ] || tail -n 60 "$work/log"
[ "$status" = 0 ] && echo "PASS: piuparts, install/purge and upgrade from the release before"
exit "$status"

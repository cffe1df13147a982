#!/bin/sh
# Installs the built packages into a fresh minimal Debian 12 root, prints CUPS's test page
# through them to the virtual printer, purges them and checks, right after the purge, that the
# root is as it was before, the way piuparts checks a package. With OLD_DIST_DIR (the packages
# of the release before, scripts/package --from), the same root then gets those, uses them
# (print-log records, a changed password, watermark results), is upgraded to DIST_DIR's, must
# have kept every byte of that in its new place, and is purged and compared again.
# Run as root, from anywhere:
#   fresh-root-test.sh DIST_DIR VPRINTERD [OLD_DIST_DIR]
# The root's dependencies come from Debian (network). The bare root (mmdebstrap, also the
# base of tests/package/piuparts.sh) and the downloaded .deb files are kept in $VELQOR_CACHE
# (default /var/cache/velqor-fresh-root) so that a second run needs little network. Everything runs in its own mount, IPC and PID
# namespaces; cupsd and the printer also in their own network namespace (loopback only), so
# the host's cupsd, port 631 and IPC key 102 are never touched.
set -eu

usage="usage: fresh-root-test.sh DIST_DIR VPRINTERD [OLD_DIST_DIR]"
dist=$(cd "${1:?$usage}" && pwd)
vprinterd=$(readlink -f "${2:?$usage}")
old=""
[ -z "${3:-}" ] || old=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [ "${VELQOR_FRESH_ROOT_INNER:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 77; }
  export VELQOR_FRESH_ROOT_INNER=1
  exec unshare --mount --ipc --pid --fork --propagation private "$0" "$dist" "$vprinterd" $old
fi

t0=$(date +%s)
step() { echo "=== $* [$(( $(date +%s) - t0 )) s]"; }
. "$here/base-root.sh"
base_root
cache=$VELQOR_CACHE

root=$(mktemp -d /var/tmp/velqor-fresh-root.XXXXXX)
before=$root.before
trap 'umount -R "$root" 2>/dev/null || true; rm -rf "$root" "$before" "$before".*' EXIT
mount -t tmpfs -o mode=0755 tmpfs "$root"
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# As in any chroot: no daemon starts from a maintainer script.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/debs" "$root/old"
cp "$dist"/velqor-tb7350dn-driver_*.deb "$dist"/velqor-tb7350dn-utils_*.deb "$root/debs/"
[ -z "$old" ] || cp "$old"/velqor-tb7350dn-driver_*.deb "$old"/velqor-tb7350dn-utils_*.deb "$root/old/"
inroot() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
apt_get() { inroot apt-get -q -y --no-install-recommends -o APT::Keep-Downloaded-Packages=true "$@"; }

# What our packages need, installed first, so that the snapshot below holds everything but ours.
step "apt-get update; apt-get satisfy the packages' dependencies"
apt_get update >/dev/null
deps=$(for deb in "$root"/debs/*.deb "$root"/old/*.deb; do [ ! -e "$deb" ] || dpkg-deb -f "$deb" Depends; done \
  | tr ',' '\n' | grep -v velqor | sed 's/^ *//' | paste -sd, -)
apt_get satisfy "$deps" >/dev/null

snapshot() {   # what a purge must restore: every path, owner and mode; content under /etc, /opt, /var/opt
  inroot sh -c 'find / -xdev \( -path /proc -o -path /dev -o -path /run -o -path /tmp -o -path /debs -o -path /old \
      -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
      -o -path /var/spool/cups -o -path /etc/cups \) -prune -o -printf "%p %y %u:%g %m\n" | sort
    find /etc /opt /var/opt -xdev -type f ! -path "/etc/cups/*" -exec md5sum {} + | sort -k2'
}
snapshot >"$before"

step "apt-get install ./debs/*.deb"
set --
for deb in "$root"/debs/*.deb; do set -- "$@" "/debs/${deb##*/}"; done
apt_get install "$@"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
step "the maintainer scripts again (as on a reinstall): nothing may change"
ls -lR "$root/opt/velqor" "$root/var/opt/velqor" "$root/usr/lib/qiro" >"$root/tmp/layout1"
cp "$root/etc/apparmor.d/local/usr.sbin.cupsd" "$root/tmp/local1"
inroot DPKG_MAINTSCRIPT_PACKAGE=velqor-tb7350dn-driver /var/lib/dpkg/info/velqor-tb7350dn-driver.postinst configure 1.0.0
inroot DPKG_MAINTSCRIPT_PACKAGE=velqor-tb7350dn-utils /var/lib/dpkg/info/velqor-tb7350dn-utils.postinst configure 1.0.0
ls -lR "$root/opt/velqor" "$root/var/opt/velqor" "$root/usr/lib/qiro" >"$root/tmp/layout2"
diff "$root/tmp/layout1" "$root/tmp/layout2" || fail "running postinst again changed the layout"
diff "$root/tmp/local1" "$root/etc/apparmor.d/local/usr.sbin.cupsd" || fail "running postinst again changed local/usr.sbin.cupsd"
[ "$(grep -cxF 'include if exists <abstractions/velqor-tb7350dn-cupsd>' "$root/etc/apparmor.d/local/usr.sbin.cupsd")" = 1 ] \
  || fail "local/usr.sbin.cupsd does not include our rules exactly once"

step "the printer application: its service installed but not enabled; it serves from its state folder"
unit=velqor-tb7350dn-printer-app.service
state=/var/lib/velqor-tb7350dn-printer-app
[ -f "$root/lib/systemd/system/$unit" ] || fail "$unit is not installed"
# deb-systemd-helper answers only as dpkg runs it; it reads the links that enabling makes.
if inroot DPKG_MAINTSCRIPT_PACKAGE=velqor-tb7350dn-driver deb-systemd-helper is-enabled "$unit" || [ -n "$(find "$root/etc/systemd" -name "$unit")" ]; then
  fail "$unit is enabled after the install"
fi
[ ! -e "$root$state" ] || fail "$state exists before the service ever ran"
# What systemd does for the unit (StateDirectory=, then ExecStart=), without systemd in the root.
install -d -m 0755 "$root$state"
unshare --net sh -c "ip link set lo up
  chroot '$root' /opt/velqor/tb7350dn/bin/net/tb7350dn-printer-app 8631 socket://127.0.0.1:9100 $state & app=\$!
  for i in \$(seq 50); do chroot '$root' bash -c 'exec 3<>/dev/tcp/127.0.0.1/8631' 2>/dev/null && break; sleep 0.2; done
  chroot '$root' bash -c 'exec 3<>/dev/tcp/127.0.0.1/8631' 2>/dev/null; up=\$?
  kill -TERM \$app; wait \$app; exit \$up" || fail "the installed printer application did not serve IPP"
[ -n "$(ls -A "$root$state")" ] || fail "the printer application left nothing in $state"

step "cupsd in the root, queue TB7350DN_NET, the test page"
install -m 0755 "$vprinterd" "$root/usr/local/bin/vprinterd"
cp "$here/fresh-root-print.sh" "$root/tmp/print.sh"
unshare --net sh -c "ip link set lo up && exec chroot '$root' sh /tmp/print.sh" || fail "printing in the fresh root"
rm -f "$root/usr/local/bin/vprinterd"

# purged WHAT: right after apt-get purge, the root must be as before the install.
purged() {
  [ ! -e "$root$state" ] || fail "the purge left $state"
  [ ! -e "$root/lib/systemd/system/$unit" ] || fail "the purge left $unit"
  [ -z "$(find "$root/etc/systemd" "$root/var/lib/systemd" -name "*velqor*" 2>/dev/null)" ] \
    || fail "the purge left systemd state of $unit"
  snapshot >"$before.after"
  if ! diff "$before" "$before.after" >"$before.diff"; then
    fail "$1: the purge left the root different from before the install:"
    cat "$before.diff"
  fi
}

step "apt-get purge; the root compared right after it"
for pkg in driver utils; do cp "$root/var/lib/dpkg/info/velqor-tb7350dn-$pkg.postrm" "$root/tmp/$pkg.postrm"; done
apt_get purge velqor-tb7350dn-utils velqor-tb7350dn-driver
purged "install, print, purge"
step "the purge scripts once more: they must cope with a purged system and change nothing"
for pkg in driver utils; do inroot DPKG_MAINTSCRIPT_PACKAGE="velqor-tb7350dn-$pkg" sh "/tmp/$pkg.postrm" purge || fail "$pkg postrm purge failed when run again"; done
purged "postrm purge run again"

if [ -n "$old" ]; then
  . "$here/upgrade-check.sh"
  step "the release before: apt-get install ./old/*.deb, then used"
  set --
  for deb in "$root"/old/*.deb; do set -- "$@" "/old/${deb##*/}"; done
  apt_get install "$@" >/dev/null
  upgrade_use_old
  step "upgrade: apt-get install ./debs/*.deb"
  set --
  for deb in "$root"/debs/*.deb; do set -- "$@" "/debs/${deb##*/}"; done
  apt_get install "$@" >/dev/null || fail "the upgrade failed"
  upgrade_check_kept
  step "apt-get purge after the upgrade"
  apt_get purge velqor-tb7350dn-utils velqor-tb7350dn-driver >/dev/null
  purged "install the release before, upgrade, purge"
fi

step "done"
[ "$failed" = 0 ] && echo "PASS: install, print and purge${old:+, upgrade from the release before} in a fresh Debian 12 root"
exit "$failed"

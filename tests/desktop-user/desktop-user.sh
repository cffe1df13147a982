#!/bin/bash
# The tools as installed, run by desktop users, in a namespace of their own (tmpfs over
# /opt/velqor and /var/opt/velqor, so that the host's install is neither seen nor changed):
#   1. a fresh system without the password folder: root's first login in releaseadmin-lp makes it;
#   2. the product installed (cmake --install, staged, then copied in) and a private cupsd that,
#      as Debian's, lets only lpadmin change queues: a member of lpadmin logs in, changes the
#      password, writes the watermark results, sets a margin and creates the network queue; a
#      user outside the group gets each tool's message, why and what to do (sudo adduser), and
#      changes no file and no queue; a newcomer, added to the group since logging in, is told
#      to log in again and changes no file (CUPS, asking the group database, lets it add the
#      queue).
# The two users exist only in this namespace (copies of /etc/passwd and /etc/group).
#   desktop-user.sh BUILD_DIR TST_DESKTOP_USER TST_DESKTOP_USER_LP
set -u
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root (namespaces, other users)"; exit 77; }
if [ -z "${DESKTOP_USER_ISOLATED:-}" ]; then
  DESKTOP_USER_ISOLATED=1 exec unshare --ipc --mount --propagation private bash "$0" "$@"
fi
build=$1 tst=$2 tst_lp=$3
. "$(dirname "$0")/../support/cupsd/private-cupsd.sh"
bin=/opt/velqor/tb7350dn/bin
var=/var/opt/velqor/tb7350dn
member=4242 outsider=4243 newcomer=4244
lpadmin_gid=$(getent group lpadmin | cut -d: -f3)
[ -n "$lpadmin_gid" ] || { echo "SKIP: no group lpadmin (it comes with CUPS)"; exit 77; }

failed=0
check() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    failed=1
  fi
}
owner_mode() { stat -c '%U:%G %a' "$1"; }

# Everything the test writes lives in a tmpfs that ends with the namespace.
work=$(mktemp -d "${TMPDIR:-/tmp}/desktop-user.XXXXXX") || exit 1
cleanup() {
  pcupsd_stop
  umount -R "$work" 2>/dev/null
  rmdir "$work"
}
trap cleanup EXIT
mount -t tmpfs -o mode=0755 desktop-user "$work" || exit 1
export TMPDIR=$work
for top in /opt /var/opt; do
  if [ -d $top/velqor ]; then
    mount -t tmpfs -o mode=0755 desktop-user-velqor $top/velqor || exit 1
  else
    mount -t tmpfs -o mode=0755 desktop-user-opt $top && mkdir -m 0755 $top/velqor || exit 1
  fi
done
mkdir "$work/bin"
# The test programs where every user may run them.
cp "$tst" "$tst_lp" "$work/bin/" && chmod 755 "$work/bin" "$work"/bin/* || exit 1
tst=$work/bin/$(basename "$tst") tst_lp=$work/bin/$(basename "$tst_lp")

# The users, for CUPS to tell who asks.
cp /etc/passwd /etc/group "$work/" || exit 1
for uid in $member $outsider $newcomer; do
  echo "velqor-$uid:x:$uid:$uid::/nonexistent:/usr/sbin/nologin" >>"$work/passwd"
  echo "velqor-$uid:x:$uid:" >>"$work/group"
done
for uid in $member $newcomer; do
  sed -i "s/^\(lpadmin:[^:]*:[^:]*:\)\(.\+\)$/\1\2,velqor-$uid/; s/^\(lpadmin:[^:]*:[^:]*:\)$/\1velqor-$uid/" "$work/group"
done
mount --bind "$work/passwd" /etc/passwd && mount --bind "$work/group" /etc/group || exit 1

# as ROLE UID [GROUP] -- PROGRAM: the program with the user's own home and the offscreen platform.
as() {
  local role=$1 uid=$2 groups=--clear-groups
  shift 2
  [ "$1" = -- ] || { groups=--groups=$1; shift; }
  shift
  mkdir -p "$work/home-$uid" && chown "$uid:$uid" "$work/home-$uid" && chmod 700 "$work/home-$uid"
  setpriv --reuid="$uid" --regid="$uid" "$groups" \
    env -i PATH=/usr/bin:/bin HOME="$work/home-$uid" XDG_RUNTIME_DIR="$work/home-$uid" \
    CUPS_SERVER="${CUPS_SERVER:-}" QT_QPA_PLATFORM=offscreen VELQOR_DESKTOP_USER="$role" \
    VELQOR_DESKTOP_USER_NAME="velqor-$uid" "$@" >"$work/out" 2>&1
  local status=$?
  [ "$status" = 0 ] || cat "$work/out"; grep Totals "$work/out" >&2
  return "$status"
}

# 1. Fresh system: no password folder, root logs in for the first time.
check "releaseadmin-lp first login without $var" 'as fresh-root 0 -- "$tst_lp"'
check "$var made root's, 755" '[ "$(owner_mode $var)" = "root:root 755" ]'
check "$var/admin made root's, 750" '[ "$(owner_mode $var/admin)" = "root:root 750" ]'
check "password file made root's, 600, default password" \
  '[ "$(owner_mode $var/admin/.ppds)" = "root:root 600" ] && [ "$(cat $var/admin/.ppds)" = NTA5NA== ]'

# 2. The installed product.
rm -rf "$var"
if ! DESTDIR=$work/stage cmake --install "$build" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "FAIL: install"; exit 1
fi
cp -a "$work/stage/opt/velqor/." /opt/velqor/ && cp -a "$work/stage/var/opt/velqor/." /var/opt/velqor/ || exit 1
passwords="$var/admin/.ppds_d $var/admin/.ppds"
results=$(ls "$var"/watermark/WaterMarkd*_d.bmp "$var"/watermark/WaterMarkd*_dn.bmp)
state() {
  local f
  for f in $passwords $results; do printf '%s %s %s\n' "$f" "$(owner_mode "$f")" "$(md5sum <"$f")"; done
}

PCUPSD_ADMIN_GROUP=lpadmin pcupsd_start || exit 1
trap cleanup EXIT
queue_exists() { lpstat -p TB7350DN_NET >/dev/null 2>&1; }

state >"$work/installed"
check "outsider: bulk tools end in their messages" 'as outsider $outsider -- "$tst"'
check "outsider: releaseadmin-lp ends in its message" 'as outsider $outsider -- "$tst_lp"'
check "outsider: no file changed" 'state | diff "$work/installed" -'
check "outsider: no queue" '! queue_exists'
# Listed in lpadmin, but the login's groups are those from before.
check "newcomer: bulk tools end in their messages" 'as newcomer $newcomer -- "$tst"'
check "newcomer: releaseadmin-lp ends in its message" 'as newcomer $newcomer -- "$tst_lp"'
check "newcomer: no file changed" 'state | diff "$work/installed" -'

check "member: bulk tools do their whole job" 'as member $member $lpadmin_gid -- "$tst"'
check "member: releaseadmin-lp does its whole job" 'as member $member $lpadmin_gid -- "$tst_lp"'
check "member: the network queue exists" 'queue_exists'
for f in $passwords; do
  check "member stored the new password in $f, owner and mode kept" \
    '[ "$(cat "$f")" = YWJjZA== ] && [ "$(owner_mode "$f")" = "root:lpadmin 660" ]'
done
for f in $results; do
  check "member wrote $f, owner and mode kept" \
    '[ "$(head -c 2 "$f")" = BM ] && [ "$(owner_mode "$f")" = "root:lpadmin 664" ]'
done
check "the member changed only the results and the password" \
  '[ "$(find "$bin" "$var" -newer "$work/installed" -type f | sort)" = "$(printf "%s\n" $results $passwords | sort)" ]'

[ "$failed" = 0 ] && echo "all checks passed"
exit "$failed"

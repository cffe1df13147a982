#!/bin/sh
# The cupsd profile that Debian ships, with our rules included the way the driver package's
# postinst includes them, must still compile. Parse only: no kernel needed.
#   apparmor-parse.sh APPARMOR_PARSER SNIPPET POSTINST
set -eu
parser=$1 snippet=$2 postinst=$3
profile=/etc/apparmor.d/usr.sbin.cupsd
line='include if exists <abstractions/velqor-tb7350dn-cupsd>'

grep -qF "$line" "$postinst" || { echo "FAIL: $postinst does not add: $line"; exit 1; }
[ -f "$profile" ] || { echo "SKIP: no $profile (cups-daemon not installed)"; exit 77; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/local" "$root/abstractions"
cp "$snippet" "$root/abstractions/"
echo "$line" >"$root/local/usr.sbin.cupsd"

# -I puts our folder before /etc/apparmor.d, so the profile includes this site file.
"$parser" --skip-kernel-load --skip-cache -I "$root" "$profile"
"$parser" --preprocess -I "$root" "$profile" 2>/dev/null >"$root/preprocessed"
grep -q '^/var/opt/velqor/tb7350dn/usb/\*\* rw,$' "$root/preprocessed" \
  || { echo "FAIL: our rules are not in the compiled profile"; exit 1; }
echo "OK: $profile compiles with $snippet included"

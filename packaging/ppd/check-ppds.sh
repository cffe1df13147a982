#!/bin/sh
# Runs cupstestppd on the queue PPDs with every check an error. The filters named by
# *cupsFilter2 are not installed at build time, so they are checked against a scratch root
# that holds executables at their install paths (cupstestppd -R).
#   check-ppds.sh CUPSTESTPPD VELQOR_BIN PPD...
set -eu
cupstestppd=$1 bin=$2
shift 2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for build in usb net; do
  mkdir -p "$root$bin/$build"
  printf '#!/bin/sh\n' > "$root$bin/$build/pagefeed"
  chmod 755 "$root$bin/$build/pagefeed"
done
"$cupstestppd" -R "$root" "$@"

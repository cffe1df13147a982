#!/bin/bash
# The private cupsd finds the shipped queue PPDs by model name, as netipset's lpadmin call
# needs, and leaves the system's CUPS configuration alone.
set -u
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to run cupsd with filters as lp"; exit 77; }
. "$(dirname "$0")/../support/cupsd/private-cupsd.sh"

fail=0
check() { if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi; }
system_conf() { cat /etc/cups/printers.conf /etc/cups/lpoptions 2>/dev/null | md5sum; }

before=$(system_conf)
pcupsd_start || exit 1
for model in TB7350DN_NET TB7350DN; do
  check "lpadmin -m $model.ppd" \
    "lpadmin -p $model -E -m $model.ppd -v socket://192.0.2.7:9100 2>/dev/null"
  check "$model queue uses its PPD" \
    "grep -q '^\*PCFileName:' '$PCUPSD_ROOT/etc/ppd/$model.ppd' && cmp -s '$PCUPSD_ROOT/etc/ppd/$model.ppd' '$PCUPSD_ROOT/share/model/$model.ppd'"
done
check "device URI kept" "lpstat -v TB7350DN_NET | grep -q 'socket://192.0.2.7:9100'"
check "unknown model refused" "! lpadmin -p X -m NOSUCH.ppd -v socket://192.0.2.7:9100 2>/dev/null"
pcupsd_stop
check "system CUPS configuration untouched" '[ "$(system_conf)" = "$before" ]'
exit $fail

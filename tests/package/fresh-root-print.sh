#!/bin/sh
# Runs inside the fresh root (chroot, own network namespace): the installed cupsd prints
# CUPS's test page on the network queue to the virtual printer on loopback.
set -eu
log=/var/opt/velqor/tb7350dn/log/tb7350dn_print_log

/usr/sbin/cupsd
for _ in $(seq 100); do [ -S /run/cups/cups.sock ] && break; sleep 0.1; done
mkdir -p /tmp/pages
vprinterd --port 0 --out /tmp/pages >/tmp/vp.port 2>/tmp/vp.log &
vp=$!
port=""
for _ in $(seq 100); do port=$(head -n1 /tmp/vp.port 2>/dev/null); [ -n "$port" ] && break; sleep 0.1; done

# shellcheck disable=SC2317  # run by the trap
stop() { kill "$vp" 2>/dev/null || true; kill "$(pidof cupsd)" 2>/dev/null || true; }
trap stop EXIT

lpadmin -p TB7350DN_NET -E -m TB7350DN_NET.ppd -v "socket://127.0.0.1:$port/?snmp=false"
job=$(lp -d TB7350DN_NET -o ColorMode=Color /usr/share/cups/data/default-testpage.pdf \
  | sed -n 's/.*request id is \([^ ]*\).*/\1/p')
for _ in $(seq 180); do
  lpstat -o TB7350DN_NET | grep -q "^$job " || break
  sleep 1
done
lpstat -W completed -o TB7350DN_NET
status=0
lpstat -W completed -o TB7350DN_NET | grep -q "^$job " || { echo "FAIL: $job did not complete"; lpstat -l -p TB7350DN_NET; tail -n 30 /var/log/cups/error_log; status=1; }
pages=$(find /tmp/pages -name '*.png' | wc -l)
[ "$pages" -gt 0 ] || { echo "FAIL: no page image"; status=1; }
[ -s "$log" ] || { echo "FAIL: no print-log record"; status=1; }
echo "pages: $pages; print log: $(cat "$log")"
cancel -a TB7350DN_NET 2>/dev/null || true
lpadmin -x TB7350DN_NET
exit $status

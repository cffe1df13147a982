#!/bin/bash
# Runs INSIDE the booted VM as root (mkvm.sh test copies it to SHARE/run.sh). Installs the
# product's .deb files from /mnt/host, starts the system cupsd (confined by Debian's cupsd
# profile, AppArmor enforcing), makes both queues with lpadmin -m pointing at the virtual
# printer on loopback, prints CUPS's test page on each, then purges the packages. The last line
# of the log is the verdict: PASS, or FAIL with what went wrong.
set -u
H=/mnt/host
OUT=$H/out
BIN=/opt/velqor/tb7350dn/bin
VAR=/var/opt/velqor/tb7350dn
DOC=/usr/share/cups/data/default-testpage.pdf
JOB_TIMEOUT=${JOB_TIMEOUT:-400}
mkdir -p "$OUT"
failures=()
say() { printf '\n===== %s  [%s]\n' "$*" "$(date +%T)"; }
check() {   # check WHAT COMMAND...: records a failure unless COMMAND succeeds
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "NOT OK: $what"; failures+=("$what"); fi
}
denials_since() { journalctl -k -b -q --no-pager --since "$1" | grep 'apparmor="DENIED"'; }
# What a denial is about, without time and pid: the same request from the same profile.
signature() { grep -o -E '(operation|profile|name|capname|requested_mask)="[^"]*"' | paste -sd' '; }

say "Kernel and AppArmor"
echo "apparmor enabled: $(cat /sys/module/apparmor/parameters/enabled)  lsm: $(cat /sys/kernel/security/lsm)"
check "AppArmor is enabled" aa-enabled --quiet

say "Baseline: the stock cupsd's denials since boot, its profile reloaded and cupsd restarted"
# Stock cupsd is denied some requests at every boot (capable net_admin); the kernel logs a
# repeated denial again only after the profile is reloaded, which our postinst does. So the
# baseline is every denial of this boot, after a reload and a restart of our own.
apparmor_parser -r -T -W /etc/apparmor.d/usr.sbin.cupsd
systemctl restart cups; sleep 5
journalctl -k -b -q --no-pager | grep 'apparmor="DENIED"' | tee "$OUT/baseline-denials.txt"
[ -s "$OUT/baseline-denials.txt" ] || echo "(no denial)"
sleep 1
start=$(date '+%Y-%m-%d %H:%M:%S')

say "apt-get install the packages (no network: every dependency is in the image)"
check "apt-get install" apt-get install -y --no-install-recommends \
  "$H"/velqor-tb7350dn-driver_*.deb "$H"/velqor-tb7350dn-utils_*.deb
ls -la "$BIN" "$BIN"/tmp "$BIN"/usb "$BIN"/net "$VAR" "$VAR"/* | grep -v 'WaterMark1'
echo "--- /etc/apparmor.d/local/usr.sbin.cupsd"; cat /etc/apparmor.d/local/usr.sbin.cupsd
check "cupsd profile in enforce mode" sh -c "aa-status 2>/dev/null | sed -n '/enforce mode/,/complain mode/p' | grep -qx '   /usr/sbin/cupsd'"

say "System cupsd"
systemctl start cups
cupsctl LogLevel=debug   # cupsd restarts itself to read it
for _ in $(seq 60); do systemctl is-active --quiet cups && pidof cupsd >/dev/null && break; sleep 1; done
check "cupsd active" systemctl is-active --quiet cups
cupsd_label=$(cat /proc/"$(pidof cupsd)"/attr/current 2>/dev/null)
echo "cupsd confinement: $cupsd_label"
check "cupsd runs confined" test "$cupsd_label" = "/usr/sbin/cupsd (enforce)"

start_printer() {   # NAME -> sets PORT_NAME
  local name=$1 port=""
  mkdir -p /tmp/pages-"$name"
  /mnt/host/vprinterd --port 0 --out /tmp/pages-"$name" >/tmp/vp-"$name".port 2>/tmp/vp-"$name".log &
  echo $! >/tmp/vp-"$name".pid
  for _ in $(seq 100); do port=$(head -n1 /tmp/vp-"$name".port 2>/dev/null); [ -n "$port" ] && break; sleep 0.1; done
  printf -v "PORT_$name" %s "$port"
  echo "vprinterd $name on 127.0.0.1:$port"
}
start_printer net
start_printer usb
check "queue TB7350DN_NET" lpadmin -p TB7350DN_NET -E -m TB7350DN_NET.ppd -v "socket://127.0.0.1:$PORT_net/?snmp=false"
check "queue TB7350DN" lpadmin -p TB7350DN -E -m TB7350DN.ppd -v "socket://127.0.0.1:$PORT_usb/?snmp=false"
lpstat -v

print_one() {   # QUEUE LOG PAGES
  local q=$1 log=$2 pages=$3 job t0 loglines
  loglines=$(wc -l <"$log")
  say "lp -d $q -o ColorMode=Color $DOC"
  job=$(lp -d "$q" -o ColorMode=Color -t "vm-$q" "$DOC" | sed -n 's/.*request id is \([^ ]*\).*/\1/p')
  echo "job $job"
  t0=$SECONDS
  while [ $((SECONDS - t0)) -lt "$JOB_TIMEOUT" ]; do
    lpstat -o "$q" | grep -q "^$job " || break
    sleep 2
  done
  echo "waited $((SECONDS - t0)) s"
  lpstat -W completed -o "$q"
  lpstat -l -p "$q"
  check "$job completed" sh -c "lpstat -W completed -o '$q' | grep -q '^$job '"
  echo "--- page images"; ls -l "$pages" | grep '\.png$'
  check "$q: page images" sh -c "ls '$pages' | grep -q '\.png$'"
  echo "--- new print-log lines ($log)"; tail -n +"$((loglines + 1))" "$log"
  check "$q: one print-log record" test "$(wc -l <"$log")" -gt "$loglines"
  [ "$(lpstat -o "$q" | wc -l)" = 0 ] || cancel -a "$q"
}
print_one TB7350DN_NET "$VAR/log/tb7350dn_print_log" /tmp/pages-net
print_one TB7350DN "$VAR/log/tb7350d_print_log" /tmp/pages-usb
for n in net usb; do kill "$(cat /tmp/vp-$n.pid)" 2>/dev/null; done
cp -r /tmp/pages-net /tmp/pages-usb "$OUT"/ 2>/dev/null
cp /var/log/cups/error_log "$OUT"/error_log

say "AppArmor denials in the kernel log since the install"
denials_since "$start" | tee "$OUT/denials.txt"
[ -s "$OUT/denials.txt" ] || echo "(none)"
while read -r line; do echo "$line" | signature; done <"$OUT/baseline-denials.txt" | sort -u >"$OUT/baseline-signatures.txt"
while read -r line; do
  echo "$line" | signature | grep -qxF -f "$OUT/baseline-signatures.txt" || echo "$line"
done <"$OUT/denials.txt" >"$OUT/new-denials.txt"
echo "--- denials the stock cupsd does not also get on its own restart:"; cat "$OUT/new-denials.txt"
check "no apparmor=\"DENIED\" beyond the stock cupsd's own" test ! -s "$OUT/new-denials.txt"

say "apt-get purge"
lpadmin -x TB7350DN_NET; lpadmin -x TB7350DN
check "apt-get purge" apt-get purge -y velqor-tb7350dn-utils velqor-tb7350dn-driver
left=$(ls -d /opt/velqor /var/opt/velqor /usr/lib/qiro /lib/udev/rules.d/60-velqor-tb7350dn.rules \
  /etc/apparmor.d/abstractions/velqor-tb7350dn-cupsd /usr/lib/cups/filter/velqor-* 2>/dev/null)
echo "left: ${left:-(nothing)}"
check "nothing of ours left" test -z "$left"
check "/opt and /var/opt still there" test -d /opt -a -d /var/opt
check "include line gone" sh -c "! grep -q velqor /etc/apparmor.d/local/usr.sbin.cupsd"
check "cupsd still enforced after the purge" sh -c "aa-status 2>/dev/null | sed -n '/enforce mode/,/complain mode/p' | grep -qx '   /usr/sbin/cupsd'"
check "cupsd running after the purge" systemctl is-active --quiet cups

say "Verdict"
if [ ${#failures[@]} = 0 ]; then echo "PASS"; else printf 'FAIL: %s\n' "$(IFS=';'; echo "${failures[*]}")"; fi

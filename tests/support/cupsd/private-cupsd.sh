#!/bin/bash
# private-cupsd.sh: a real Debian cupsd of our own, for tests and the demo.
#
# Everything lives in one fresh temporary folder (ServerRoot, spool, cache, logs, state and the
# listening socket); the system's cupsd, /etc/cups and /run/cups are never read or touched.
# cupsd must be started as root so that it runs filters as user lp, as a real CUPS does.
#
# Use as a command: start, run one command with CUPS_SERVER pointing at the private cupsd,
# stop, and exit with the command's status:
#     tests/support/cupsd/private-cupsd.sh run lpadmin -p Q -m TB7350DN_NET.ppd -v socket://10.0.0.9:9100 -E
#
# Or source it from a bash script:
#     . tests/support/cupsd/private-cupsd.sh
#     pcupsd_start                 # exports CUPS_SERVER, PCUPSD_ROOT, PCUPSD_PORT; stops on exit
#     lpadmin -p Q -E -m TB7350DN_NET.ppd -v "socket://127.0.0.1:$port/?snmp=false"
#     id=$(pcupsd_submit -d Q file.pdf)
#     pcupsd_wait_job "$id" 60 && pcupsd_job_state "$id"     # completed, canceled, aborted ...
#     pcupsd_job_times "$id"       # when CUPS began and ended it
#     pcupsd_printer_status Q      # printer-state=... printer-state-reasons=... printer-state-message=...
# pcupsd_start installs an EXIT trap (and INT/TERM traps that exit) calling pcupsd_stop. A
# script that sets its own EXIT trap afterwards must call pcupsd_stop from it.
#
# Settings, read by pcupsd_start (all optional):
#   PCUPSD_PPDS   PPD files copied into DataDir/model, so `lpadmin -m NAME.ppd` finds them
#                 (default: the product's queue PPDs from packaging/ppd/ of this source tree)
#   PCUPSD_MIME   folder whose *.types/*.convs are copied into ServerRoot (default: packaging/ppd/;
#                 empty: none, for a CUPS whose DataDir/mime already holds the product's files)
#   PCUPSD_FILTER_DIRS  folders whose filters CUPS may run by name (default: /usr/lib/cups/filter;
#                 a staged install adds its own usr/lib/cups/filter, later folders win)
#   PCUPSD_BACKENDS  CUPS backends the queues may use (default: socket; "socket ipp" adds IPP,
#                 for driverless queues); a path is a backend file of the test's own, copied in
#                 under its name with the mode of CUPS's backends (root, 0744: it runs as root)
#   PCUPSD_PASSENV  variables of cupsd's environment passed on to backends and filters
#                 (PassEnv; cupsd drops LD_* ones when it runs as root)
#   PCUPSD_ADMIN_GROUP  group whose members alone may change queues, checked as Debian's cupsd
#                 does (SystemGroup, AuthType Default, peer credentials on the local socket);
#                 default: anyone may
#   PCUPSD_KEEP   1: leave the folder in place after stopping (logs in $PCUPSD_ROOT/log)
#   TMPDIR        where the folder is made (default /tmp)
# By default only CUPS's own socket backend is available, so queues reach printers as
# socket://127.0.0.1:PORT/?snmp=false (the SNMP query would otherwise delay the first job).

PCUPSD_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
PCUPSD_START_TIMEOUT=10   # seconds for cupsd to answer
PCUPSD_STOP_TIMEOUT=10    # seconds for cupsd to end after SIGTERM

pcupsd_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Writes the private tree: configuration, ServerBin with the system's helpers and filters plus
# the socket backend, DataDir with our model folder.
pcupsd_make_tree() {
  local r=$1 d f
  mkdir -p "$r/etc/ppd" "$r/etc/ssl" "$r/spool/tmp" "$r/cache" "$r/log" "$r/run" \
           "$r/bin/filter" "$r/bin/backend" "$r/share/model"
  for d in daemon cgi-bin monitor notifier driver; do
    [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$r/bin/$d"
  done
  for f in ${PCUPSD_BACKENDS-socket}; do
    case $f in
      */*) install -m 744 "$f" "$r/bin/backend/" || return 1 ;;
      *) ln -s "/usr/lib/cups/backend/$f" "$r/bin/backend/$f" ;;
    esac
  done
  for d in ${PCUPSD_FILTER_DIRS-/usr/lib/cups/filter}; do
    for f in "$d"/*; do ln -sf "$f" "$r/bin/filter/"; done
  done
  for d in /usr/share/cups/*; do
    [ "$(basename "$d")" = model ] || ln -s "$d" "$r/share/"
  done
  # shellcheck disable=SC2086
  for f in ${PCUPSD_PPDS-$PCUPSD_SOURCE_DIR/packaging/ppd/*.ppd}; do
    install -m 644 "$f" "$r/share/model/" || return 1
  done
  local mime=${PCUPSD_MIME-$PCUPSD_SOURCE_DIR/packaging/ppd}
  if [ -n "$mime" ]; then
    for f in "$mime"/*.types "$mime"/*.convs; do
      [ -e "$f" ] && install -m 644 "$f" "$r/etc/"
    done
  fi

  cat > "$r/etc/cups-files.conf" <<EOT
User lp
Group lp
SystemGroup ${PCUPSD_ADMIN_GROUP:-root}
AccessLog $r/log/access_log
ErrorLog $r/log/error_log
PageLog $r/log/page_log
CacheDir $r/cache
DataDir $r/share
RequestRoot $r/spool
TempDir $r/spool/tmp
ServerBin $r/bin
ServerRoot $r/etc
StateDir $r/run
Printcap $r/run/printcap
${PCUPSD_PASSENV:+PassEnv $PCUPSD_PASSENV}
EOT
  # abort-job: a failed job must not stop the queue for the jobs after it.
  cat > "$r/etc/cupsd.conf" <<EOT
LogLevel debug
LogTimeFormat usecs
MaxLogSize 0
Listen $r/run/cups.sock
Listen 127.0.0.1:$PCUPSD_PORT
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType $([ -n "${PCUPSD_ADMIN_GROUP:-}" ] && echo Basic || echo None)
ErrorPolicy abort-job
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow from all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
$(pcupsd_admin_limit)
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOT
}

# The administrative operations of Debian's default policy, for PCUPSD_ADMIN_GROUP.
pcupsd_admin_limit() {
  [ -n "${PCUPSD_ADMIN_GROUP:-}" ] || return 0
  cat <<EOT
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
EOT
}

pcupsd_start() {
  umask 022
  PCUPSD_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/pcupsd.XXXXXX") || return 1
  chmod 755 "$PCUPSD_ROOT"   # filters run as lp and read the PPD copy below it
  PCUPSD_PORT=$(pcupsd_free_port) || return 1
  export PCUPSD_ROOT PCUPSD_PORT CUPS_SERVER=$PCUPSD_ROOT/run/cups.sock
  trap pcupsd_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  pcupsd_make_tree "$PCUPSD_ROOT" || { echo "private-cupsd: cannot build $PCUPSD_ROOT" >&2; return 1; }
  cupsd -f -c "$PCUPSD_ROOT/etc/cupsd.conf" -s "$PCUPSD_ROOT/etc/cups-files.conf" \
    >"$PCUPSD_ROOT/log/cupsd.out" 2>&1 &
  PCUPSD_PID=$!
  PCUPSD_OWNER=$BASHPID
  local i
  for ((i = 0; i < PCUPSD_START_TIMEOUT * 10; i++)); do
    [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] && return 0
    kill -0 "$PCUPSD_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "private-cupsd: cupsd did not start; see $PCUPSD_ROOT/log/" >&2
  cat "$PCUPSD_ROOT/log/cupsd.out" >&2
  return 1
}

pcupsd_stop() {
  # Subshells of the caller may run the EXIT trap too; only the shell that started cupsd stops it.
  [ "${PCUPSD_OWNER:-}" = "$BASHPID" ] || return 0
  if [ -n "${PCUPSD_PID:-}" ]; then
    kill -TERM "$PCUPSD_PID" 2>/dev/null
    local i
    for ((i = 0; i < PCUPSD_STOP_TIMEOUT * 20; i++)); do
      kill -0 "$PCUPSD_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$PCUPSD_PID" 2>/dev/null
    wait "$PCUPSD_PID" 2>/dev/null
    PCUPSD_PID=
  fi
  if [ -n "${PCUPSD_ROOT:-}" ] && [ "${PCUPSD_KEEP:-0}" != 1 ]; then
    rm -rf "$PCUPSD_ROOT"
    PCUPSD_ROOT=
  fi
}

# lp's arguments -> the job id on stdout.
pcupsd_submit() {
  lp "$@" | sed -n 's/^request id is .*-\([0-9]*\) .*/\1/p'
}

# ipptool's answer to Get-Job-Attributes for a job, with the given attributes shown.
pcupsd_job_attributes() {
  local id=${1:?job id} t=$PCUPSD_ROOT/run/get-job.test name
  shift
  {
    printf '%s\n' '{' '  OPERATION Get-Job-Attributes' '  GROUP operation-attributes-tag' \
      '  ATTR charset attributes-charset utf-8' '  ATTR naturalLanguage attributes-natural-language en' \
      '  ATTR uri job-uri $uri' '  ATTR name requesting-user-name root'
    for name in "$@"; do echo "  DISPLAY $name"; done
    echo '}'
  } >"$t"
  ipptool -t "ipp://127.0.0.1:$PCUPSD_PORT/jobs/$id" "$t"
}

# IPP job-state of a job: pending, pending-held, processing, processing-stopped, canceled, aborted, completed.
pcupsd_job_state() {
  pcupsd_job_attributes "${1:?job id}" job-state | sed -n 's/.*job-state (enum) = //p'
}

# When CUPS began and ended a job, in its whole seconds: "PROCESSING COMPLETED" (empty while
# it has not).
pcupsd_job_times() {
  local out
  out=$(pcupsd_job_attributes "${1:?job id}" time-at-processing time-at-completed)
  echo "$(sed -n 's/.*time-at-processing (integer) = //p' <<<"$out") $(sed -n 's/.*time-at-completed (integer) = //p' <<<"$out")"
}

# A queue's state as CUPS reports it, on one line:
#   printer-state=processing printer-state-reasons=cover-open printer-state-message=...
pcupsd_printer_status() {
  local t=$PCUPSD_ROOT/run/get-printer.test
  cat > "$t" <<'EOT'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-state,printer-state-reasons,printer-state-message
  DISPLAY printer-state
  DISPLAY printer-state-reasons
  DISPLAY printer-state-message
}
EOT
  ipptool -t "ipp://127.0.0.1:$PCUPSD_PORT/printers/${1:?queue}" "$t" \
    | sed -n 's/^ *\(printer-state[a-z-]*\) ([^)]*) = /\1=/p' | paste -sd ' '
}

# Waits until a job has ended: completed, canceled, aborted, or processing-stopped (what CUPS
# makes of a job whose filter failed); fails after SECONDS (default 60).
pcupsd_wait_job() {
  local id=${1:?job id} secs=${2:-60} i
  for ((i = 0; i < secs * 10; i++)); do
    case $(pcupsd_job_state "$id") in completed|canceled|aborted|processing-stopped) return 0 ;; esac
    sleep 0.1
  done
  return 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ "${1:-}" != run ] || [ $# -lt 2 ]; then
    echo "usage: $0 run COMMAND [ARG...]   (or source it; see its header)" >&2
    exit 2
  fi
  shift
  pcupsd_start || exit 1
  "$@"
  exit $?
fi

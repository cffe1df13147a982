# e2e-lib.sh: isolation and set-up shared by the end-to-end tests (sourced by bash scripts).
#
#   . e2e-lib.sh
#   e2e_isolate "$@"          # re-runs the script in its own IPC and mount namespace, with a
#                             # tmpfs over /opt/velqor and /var/opt/velqor (over /opt, /var/opt
#                             # when those are absent)
#   e2e_setup BUILD_DIR       # e2e_install BUILD_DIR (the chain's install scripts, staged, then
#                             # copied into the tmpfs) and e2e_start_cupsd (private cupsd on what was installed)
#   e2e_start_printer VPRINTERD [ARG...]   # the virtual printer on a free loopback port
#   e2e_wait_for SECONDS 'COMMAND'         # until COMMAND succeeds
#   e2e_add_queue NAME MODEL  # queue on the virtual printer with the installed PPD MODEL
#   check "what" 'shell condition'         # records a failure, goes on
#   e2e_check_testpage LABEL E2E_PAGES PNG PAGE_LINES   # CUPS's test page as printed
#   e2e_finish                # exit status: 0 when every check held
#
# Nothing reaches the host: the product lands in the namespace's tmpfs, CUPS files stay in the
# staged tree, IPC key 102 is the namespace's own, cupsd is private (tests/support/cupsd/).
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$E2E_DIR/../support/cupsd/private-cupsd.sh"

E2E_FAILED=0
E2E_PRINTER_PID=

check() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    E2E_FAILED=1
  fi
}

e2e_finish() {
  [ "$E2E_FAILED" = 0 ] && echo "all checks passed"
  exit "$E2E_FAILED"
}

e2e_isolate() {
  [ "$(id -u)" = 0 ] || { echo "SKIP: needs root (namespaces, cupsd running filters as lp)"; exit 77; }
  if [ -z "${E2E_ISOLATED:-}" ]; then
    E2E_ISOLATED=1 exec unshare --ipc --mount --propagation private bash "$0" "$@"
  fi
  local top
  for top in /opt /var/opt; do
    if [ -d $top/velqor ]; then
      mount -t tmpfs -o mode=0755 e2e-velqor $top/velqor || exit 1
    else
      mount -t tmpfs -o mode=0755 e2e-opt $top || exit 1
      mkdir -m 0755 $top/velqor
    fi
  done
}

e2e_cleanup() {
  local name
  for name in "${!E2E_PRINTER_PIDS[@]}"; do
    kill -TERM "${E2E_PRINTER_PIDS[$name]}" 2>/dev/null && wait "${E2E_PRINTER_PIDS[$name]}" 2>/dev/null
    unset "E2E_PRINTER_PIDS[$name]"
  done
  if [ -n "$E2E_PRINTER_PID" ]; then
    kill -TERM "$E2E_PRINTER_PID" 2>/dev/null
    wait "$E2E_PRINTER_PID" 2>/dev/null
    E2E_PRINTER_PID=
  fi
  pcupsd_stop
  if [ -n "${E2E_WORK:-}" ] && [ "${PCUPSD_KEEP:-0}" != 1 ]; then
    rm -rf "$E2E_WORK"
  fi
}

# Installs the print chain as `cmake --install` does (the install scripts of the filter, the
# converter and the packaging; staged, then the product root copied into the tmpfs). The
# tools' install is not needed here, so their build state does not matter.
E2E_INSTALL_DIRS="filter converter packaging"
e2e_install() {
  local build=$1 dir
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX") && chmod 755 "$E2E_WORK" || exit 1
  trap e2e_cleanup EXIT
  E2E_STAGE=$E2E_WORK/stage
  for dir in $E2E_INSTALL_DIRS; do
    if ! DESTDIR=$E2E_STAGE cmake -P "$build/$dir/cmake_install.cmake" >>"$E2E_WORK/install.log" 2>&1; then
      cat "$E2E_WORK/install.log"
      echo "FAIL: installing $dir"
      exit 1
    fi
  done
  cp -a "$E2E_STAGE/opt/velqor/." /opt/velqor/
  cp -a "$E2E_STAGE/var/opt/velqor/." /var/opt/velqor/
  E2E_BIN=/opt/velqor/tb7350dn/bin
  E2E_VAR=/var/opt/velqor/tb7350dn
}

# The private cupsd on the installed PPDs, MIME files and filter links.
e2e_start_cupsd() {
  PCUPSD_PPDS="$E2E_STAGE/usr/share/cups/model/*.ppd" \
  PCUPSD_MIME="$E2E_STAGE/usr/share/cups/mime" \
  PCUPSD_FILTER_DIRS="/usr/lib/cups/filter $E2E_STAGE/usr/lib/cups/filter" \
    pcupsd_start || exit 1
  trap e2e_cleanup EXIT
}

e2e_setup() {
  e2e_install "$1"
  e2e_start_cupsd
}

# Starts a virtual printer (COMMAND...) with its port and log in E2E_WORK/NAME.port and .log and
# waits for its port: E2E_PORT, and its pid in E2E_LAUNCHED.
e2e_launch_printer() {
  local name=$1 i
  shift
  "$@" >"$E2E_WORK/$name.port" 2>"$E2E_WORK/$name.log" &
  E2E_LAUNCHED=$!
  for ((i = 0; i < 100; i++)); do
    E2E_PORT=$(head -n 1 "$E2E_WORK/$name.port" 2>/dev/null)
    [ -n "$E2E_PORT" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the virtual printer $name did not start"; cat "$E2E_WORK/$name.log"
  exit 1
}

# The virtual printer's TCP front-end: it prints its port on its first output line.
e2e_start_printer() {
  E2E_PRINTER_OUT=$E2E_WORK/printer
  mkdir -p "$E2E_PRINTER_OUT"
  e2e_launch_printer printer "$@"
  E2E_PRINTER_PID=$E2E_LAUNCHED E2E_PRINTER_PORT=$E2E_PORT
}

# More virtual printers, one per NAME, for tests with several queues: the printer's output in
# E2E_PRINTER_OUTS[NAME], its port in E2E_PORT; e2e_cleanup stops them.
declare -A E2E_PRINTER_OUTS E2E_PRINTER_PIDS
e2e_start_named_printer() {
  local name=$1
  shift
  E2E_PRINTER_OUTS[$name]=$E2E_WORK/printer-$name
  mkdir -p "${E2E_PRINTER_OUTS[$name]}"
  e2e_launch_printer "$name" "$@" --port 0 --out "${E2E_PRINTER_OUTS[$name]}"
  E2E_PRINTER_PIDS[$name]=$E2E_LAUNCHED
}

# Waits up to SECONDS for COMMAND (evaluated) to succeed.
e2e_wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    eval "$*" && return 0
    sleep 0.1
  done
  return 1
}

# Pages a named printer has printed, once it lists at least COUNT (or after 10 s): a page is
# written when its job's connection has closed.
e2e_printed_pages() {
  local pages=${E2E_PRINTER_OUTS[$1]}/pages.txt i
  for ((i = 0; i < 100; i++)); do
    [ "$(grep -c '^page ' "$pages" 2>/dev/null)" -ge "$2" ] && break
    sleep 0.1
  done
  grep -c '^page ' "$pages" 2>/dev/null
}

e2e_add_queue() {
  lpadmin -p "$1" -E -m "$2.ppd" -v "socket://127.0.0.1:$E2E_PRINTER_PORT/?snmp=false" 2>/dev/null
}

# The hand-off objects left in this namespace, under any key: the fixed channel's (key 102)
# and the jobs' own private ones.
e2e_handoff_objects() {
  echo $(( $(tail -n +2 /proc/sysvipc/sem | wc -l) + $(tail -n +2 /proc/sysvipc/shm | wc -l) ))
}

# Page files and job folders left in a spool folder (usb or net).
e2e_spool_files() {
  find "$E2E_VAR/$1" -mindepth 1 | wc -l
}

# Lines of the filter's messages for a job from the cupsd log.
e2e_job_log() {
  grep "\[Job $1\]" "$PCUPSD_ROOT/log/error_log"
}

# The command stream the virtual printer received, as a shape: fillers dropped, raster
# packages without their sizes, the user name in HostName= hidden, repeated lines once.
e2e_stream_shape() {
  grep -v '^<filler' "$1" \
    | sed -e 's/\(RasterObject\.[A-Za-z]*Data#\)[0-9]*=.*/\1N=...;/' -e 's/^\(\(NET\.\)\{0,1\}HostName=\).*/\1.../' \
    | uniq
}

# The page header the filter sends for one page (USB form; prefix each line for the network build).
e2e_page_header() {  # RESOLUTION MEDIASIZE WIDTH HEIGHT
  printf '%s\n' "Resolution=$1;" "MediaSize=$2;" "MediaType=plain;" "MediaInputTrayCheck=auto;" "Copies=1;" \
    "PrintMode=TRUE;" "Sides=OneSided;" "Origin.Top=+50;" "Origin.Left=+50;" "RasterObject.Compression=JBIG;"
  [ -n "$3" ] && printf '%s\n' "RasterObject.Width=$3;" "RasterObject.Height=$4;"
  printf '%s\n' "RasterObject.Planes=000000,1P0000;" "RasterObject.BitsPerPixel=1;"
}

# The last record of a print log, its end time hidden: "EndTime:...".
e2e_last_record() {
  awk '/^=+$/ { last = cur $0 "\n"; cur = ""; next } NF { cur = cur $0 "\n" } END { printf "%s", last }' "$1" \
    | sed 's/^EndTime:.*/EndTime:.../'
}

# Marks where the virtual printer's transcript ends, so a test can take one job's commands.
e2e_mark_printer() {
  E2E_MARK=$(cat "$E2E_PRINTER_OUT/transcript.txt" 2>/dev/null | wc -l)
}

e2e_stream_since_mark() {
  tail -n +"$((E2E_MARK + 1))" "$E2E_PRINTER_OUT/transcript.txt"
}

# The page image printed last.
e2e_last_page() {
  ls -v "$E2E_PRINTER_OUT"/page-*.png 2>/dev/null | tail -n 1
}

# CUPS's test page as the printer printed it (PNG, and its lines of pages.txt): each of its
# seven colour circles leaves ink (red on the red plane, the others as black halftone) and no
# pixel is on both planes.
E2E_TESTPAGE_CIRCLES=(  # name | box inside the ring (thousandths of the page) | plane
  "cyan    | 155,330,180,346 | black"
  "magenta | 340,330,365,346 | any"
  "yellow  | 527,330,552,346 | black"
  "black   | 712,330,737,346 | black"
  "red     | 155,462,180,478 | red"
  "green   | 340,462,365,478 | black"
  "blue    | 527,462,552,478 | black"
)
e2e_check_testpage() {
  local label=$1 pages=$2 png=$3 lines=$4 c name box plane inks black red
  check "$label: pages printed" '[ -s "$lines" ]'
  check "$label: no pixel on both planes" '! grep -v "; 0 dots on both planes$" "$lines"'
  for c in "${E2E_TESTPAGE_CIRCLES[@]}"; do
    IFS='|' read -r name box plane <<<"$c"
    read -r name <<<"$name"; read -r box <<<"$box"; read -r plane <<<"$plane"
    inks=$("$pages" inks "$png" --box "$box")
    black=$(sed -n 's/.*black=\([0-9]*\).*/\1/p' <<<"$inks") red=$(sed -n 's/.*red=\([0-9]*\).*/\1/p' <<<"$inks")
    case $plane in
      black) check "$label: $name circle prints black halftone ($inks)" '[ "$black" -gt 0 ] && [ "$red" = 0 ]' ;;
      red) check "$label: $name circle prints red ($inks)" '[ "$red" -gt 0 ]' ;;
      any) check "$label: $name circle leaves ink ($inks)" '[ $((black + red)) -gt 0 ]' ;;
    esac
  done
}

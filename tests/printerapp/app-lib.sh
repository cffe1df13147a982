# app-lib.sh: the printer application in the end-to-end tests (sourced after e2e-lib.sh).
#
#   app_start APP DEVICE_URI      # the application on a free loopback port, state in E2E_WORK
#                                 # (the port is checked to be the application's own listener)
#   app_ipp TESTFILE [ipptool options...]   # ipptool against its printer
#   app_reasons                   # its printer-state-reasons, comma-separated
#   app_attr NAME                 # the value of one of its printer's attributes
#   app_wait_job ID SECONDS       # until the job has ended; prints its job-state
#   app_job_message ID            # its job-state-message
#   app_stop                      # SIGTERM, and wait for it to end
#   app_browse PATH [chromium options...]   # a page of its web interface in headless chromium
#   app_web_form PATH NAME=VALUE...        # submits a form of its web interface, as a browser
APP_PID=

app_start() {
  local app=$1 uri=$2 try
  APP_STATE=$E2E_WORK/app
  # The port is free when picked, but a test running beside this one may take it first; then
  # the probe would reach that test's server, so only our own listener counts.
  for ((try = 0; try < 5; try++)); do
    APP_PORT=$(pcupsd_free_port) || exit 1
    app_launch "$app" "$uri" && return 0
    app_stop
  done
  echo "FAIL: the printer application did not start"; cat "$E2E_WORK/app.out"
  exit 1
}

app_launch() {
  local app=$1 uri=$2 i
  # Leaks are traced through libcups (built without frame pointers) so that PAPPL's own are
  # recognised as PAPPL's.
  LSAN_OPTIONS="suppressions=$APP_LIB_DIR/lsan-pappl.supp:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$app" "$APP_PORT" "$uri" "$APP_STATE" >"$E2E_WORK/app.out" 2>&1 &
  APP_PID=$!
  APP_URI=ipp://127.0.0.1:$APP_PORT/ipp/print
  for ((i = 0; i < 100; i++)); do
    if ss -Hltnp "sport = :$APP_PORT" | grep -q "pid=$APP_PID,"; then
      ipptool -q "$APP_URI" get-printer-attributes.test 2>/dev/null && return 0
    fi
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

app_stop() {
  [ -n "$APP_PID" ] || return 0
  kill -TERM "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
  APP_STATUS=$?
  APP_PID=
}

app_cleanup() {
  app_stop
  e2e_cleanup
}

app_work() {
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/printerapp.XXXXXX") && chmod 755 "$E2E_WORK" || exit 1
  trap app_cleanup EXIT
}

app_ipp() {
  local test=$1
  shift
  ipptool "$@" "$APP_URI" "$test"
}

app_reasons() {
  ipptool -t "$APP_URI" -d ra=printer-state-reasons "$APP_LIB_DIR/get-printer-state.test" \
    | sed -n 's/^ *printer-state-reasons ([^)]*) = //p'
}

app_attr() {
  ipptool -tv "$APP_URI" -d ra="$1" "$APP_LIB_DIR/get-attribute.test" | sed -n "s/^ *$1 ([^)]*) = //p"
}

app_job_state() {
  ipptool -t "$APP_URI" -d job=$1 "$APP_LIB_DIR/get-job-state.test" | sed -n 's/^ *job-state ([^)]*) = //p'
}

app_job_message() {
  ipptool -t "$APP_URI" -d job=$1 "$APP_LIB_DIR/get-job-state.test" | sed -n 's/^ *job-state-message ([^)]*) = //p'
}

app_wait_job() {
  local id=$1 seconds=$2 i state
  for ((i = 0; i < seconds * 10; i++)); do
    state=$(app_job_state "$id")
    case $state in completed|canceled|aborted) break ;; esac
    sleep 0.1
  done
  echo "$state"
}

# Prints a file as app_print does, writing its reasons every 0.1 s to $E2E_WORK/reasons
# while the request lasts; writes the job id.
app_print_watching() {
  local pid i
  app_print "$@" >"$E2E_WORK/print-watched" &
  pid=$!
  : >"$E2E_WORK/reasons"
  for ((i = 0; i < 300; i++)); do
    app_reasons >>"$E2E_WORK/reasons"
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  wait $pid
  cat "$E2E_WORK/print-watched"
}

# Prints a file and writes the job id.
app_print() {
  ipptool -t "$APP_URI" -f "$1" -d format="${2:-image/pwg-raster}" -d mode="${3:-color}" \
    "$APP_LIB_DIR/print-job.test" | sed -n 's/^ *job-id (integer) = //p'
}
# Debian's chromium, headless, with a new empty profile each time and nothing fetched but the
# page (PAPPL's configuration page embeds a map from the internet). Prints what chromium wrote.
app_browse() {
  local path=$1 profile
  shift
  profile=$(mktemp -d "$E2E_WORK/chromium.XXXXXX")
  HOME=$profile timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile/data" \
    --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" "$@" "http://127.0.0.1:$APP_PORT$path" \
    2>>"$E2E_WORK/chromium.log"
  local status=$?
  rm -rf "$profile"
  return $status
}

# A form is valid with the session token of the page that shows it.
app_web_form() {
  local path=$1 session field args=()
  shift
  session=$(curl -s "http://127.0.0.1:$APP_PORT$path" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -n 1)
  [ -n "$session" ] || return 1
  for field in "session=$session" "$@"; do args+=(--data-urlencode "$field"); done
  curl -s -o /dev/null -w '%{http_code}' "${args[@]}" "http://127.0.0.1:$APP_PORT$path" | grep -q '^200$'
}

APP_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

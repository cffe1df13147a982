# usb-cups-lib.sh: the end-to-end set-up of tests/e2e/ with the printer on USB, as a user has
# it: the scripted USB printer (vprinter-usb behind usbprinter.py) on an umockdev bus, and a
# private cupsd whose own usb backend (/usr/lib/cups/backend/usb) finds and drives it.
#
#   . usb-cups-lib.sh
#   USBC_PRINTER_ARGS='--answer Status?=3004*3'   # optional: vprinter-usb's script
#   usbc_on_bus BUILD_DIR VPRINTER_USB "$@"       # isolate, install, run this script again on the bus
#   usbc_start_cupsd                              # (on the bus) private cupsd with the usb backend
#   usbc_unplug / usbc_plug [PRINTER_ARG...]      # pull the printer's cable / plug a fresh one in
#                                                 # (its script: these arguments, else the first's)
#   usbc_add_queue NAME                           # the queue as a desktop makes it: the device
#                                                 # lpinfo lists, the PPD its 1284 device ID finds
#
# The bus lives in run_with_printer.py (tests/support/usb/), which runs the second pass of the
# script under umockdev; cupsd inherits the testbed and passes UMOCKDEV_DIR to its backends.
USBC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$USBC_DIR/../e2e/e2e-lib.sh"
USBC_SUPPORT=$USBC_DIR/../support/usb
USBC_URI='usb://Velqor/TB7350DN?serial=VQ7350A00042'

usbc_on_bus() {
  local build=$1 frontend=$2
  shift 2
  [ -n "${USBC_ON_BUS:-}" ] && return 0
  e2e_isolate "$@"
  e2e_install "$build"
  mkdir -p "$E2E_WORK/printer"
  export E2E_WORK E2E_STAGE E2E_BIN E2E_VAR USBC_ON_BUS=1
  /usr/bin/python3 "$USBC_SUPPORT/run_with_printer.py" --frontend "$frontend" \
    --usb "--out $E2E_WORK/printer ${USBC_PRINTER_ARGS:-}" -- bash "$0" "$@"
  exit $?
}

usbc_start_cupsd() {
  E2E_PRINTER_OUT=$E2E_WORK/printer
  PCUPSD_BACKENDS="socket $USBC_SUPPORT/cups-backend/usb" PCUPSD_PASSENV=UMOCKDEV_DIR e2e_start_cupsd
  trap pcupsd_stop EXIT  # the work folder is the first pass's to remove
}

# Sends the bus SIGNAL and waits until it has been carried out.
usbc_bus() {
  local done i
  done=$(cat "$VPRINTER_USB_EVENTS")
  kill "-$1" "$VPRINTER_USB_HOST"
  for ((i = 0; i < 300; i++)); do
    [ "$(cat "$VPRINTER_USB_EVENTS")" -gt "$done" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the bus did not carry out SIG$1"
  return 1
}

usbc_unplug() { usbc_bus USR1; }
usbc_plug() {
  [ $# = 0 ] || echo "--out $E2E_WORK/printer $*" >"$VPRINTER_USB_NEXT"
  usbc_bus USR2
}

# The device's line of `lpinfo -l -v` for our printer: field=value lines.
usbc_device_info() {
  lpinfo -l -v --include-schemes usb | awk -v uri="$USBC_URI" '
    /^Device: / { mine = ($4 == uri) } mine { sub(/^[ \t]*/, ""); print }'
}

# The PPDs (file names) that the printer's device ID finds, best match first; CUPS adds its
# driverless "everywhere" to any list.
usbc_ppds_for_device() {
  lpinfo --device-id "$(usbc_device_info | sed -n 's/^device-id = //p')" -m | awk '$1 != "everywhere" { print $1 }'
}

usbc_add_queue() {
  local ppd
  ppd=$(usbc_ppds_for_device)
  [ "$ppd" = TB7350DN.ppd ] || { echo "FAIL: the printer's device ID finds '$ppd'"; return 1; }
  lpadmin -p "$1" -E -v "$USBC_URI" -m "$ppd"
}

# Waits until the printer has decoded PAGES pages in all (pages.txt), up to 60 s.
usbc_wait_pages() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ "$(wc -l < "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null || echo 0)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

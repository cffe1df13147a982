#!/bin/bash
# Printer application benchmark: one 10-page colour A4 job at 600 dpi (the bundled sample's
# pages as a PDF), from lp to job completion in a private cupsd, to the virtual printer:
#   app  a driverless queue (-m everywhere): CUPS rasterises to PWG raster, the printer
#        application converts and sends it (network build);
#   ppd  our PPD queue: CUPS rasterises, pagepack converts, pagefeed sends (network build).
# The two run in pairs, alternating which goes first; prints every pair, the median and range
# of each side and the median of the per-pair ratio app / ppd.
#   app-bench.sh BUILD_DIR VPRINTERD [PAIRS] [PAGES]     (defaults 5 and 10)
set -u
. "$(dirname "$0")/../../tests/e2e/e2e-lib.sh"
. "$(dirname "$0")/../../tests/printerapp/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 VPRINTERD=$2 PAIRS=${3:-5} N=${4:-10}
export PCUPSD_BACKENDS="socket ipp"
e2e_setup "$BUILD"
trap app_cleanup EXIT
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
app_start "$BUILD/printerapp/net/tb7350dn-printer-app" "socket://127.0.0.1:$E2E_PRINTER_PORT"
lpadmin -p APP -E -m everywhere -v "$APP_URI" && e2e_add_queue PPD TB7350DN_NET || exit 1

SAMPLE=$(cd "$(dirname "$0")/../.." && pwd)/samples/sample.ps
copies=()
for ((i = 0; i < N / 2; i++)); do copies+=("$SAMPLE"); done
DOC=$E2E_WORK/a4-$N.pdf
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$DOC" "${copies[@]}" || exit 1

run_job() {  # QUEUE -> seconds from lp to the job's end
  local t0 id state
  t0=$(date +%s.%N)
  if [ "$1" = APP ]; then
    id=$(pcupsd_submit -d APP -o print-color-mode=color -o printer-resolution=600dpi -o media=iso_a4_210x297mm "$DOC")
  else
    id=$(pcupsd_submit -d PPD -o ColorMode=Color -o Resolution=600dpi -o PageSize=A4 "$DOC")
  fi
  pcupsd_wait_job "$id" 900 || echo "job $id did not end" >&2
  state=$(pcupsd_job_state "$id")
  [ "$state" = completed ] || echo "$1 job $id ended $state" >&2
  awk -v end="$(date +%s.%N)" -v start="$t0" 'BEGIN { printf "%.3f\n", end - start }' 
}

: >"$E2E_WORK/pairs"
for ((p = 1; p <= PAIRS; p++)); do
  if ((p % 2)); then a=$(run_job APP); b=$(run_job PPD); else b=$(run_job PPD); a=$(run_job APP); fi
  printf 'pair %d: app %.2f s  ppd %.2f s\n' "$p" "$a" "$b"
  echo "$a $b" >>"$E2E_WORK/pairs"
done
python3 - "$E2E_WORK/pairs" "$N" <<'PY'
import statistics, sys
pairs = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
n = int(sys.argv[2])
app = [a for a, _ in pairs]; ppd = [b for _, b in pairs]
ratio = [a / b for a, b in pairs]
for name, xs in (("app", app), ("ppd", ppd)):
    m = statistics.median(xs)
    print(f"{name}: median {m:.2f} s ({n * 60 / m:.1f} pages/min), range {min(xs):.2f}-{max(xs):.2f} s")
print(f"app / ppd per pair: median {statistics.median(ratio):.3f}, range {min(ratio):.3f}-{max(ratio):.3f}")
PY

#!/bin/bash
# Chain benchmark: lp to job completion through the real private cupsd, the installed chain
# (CUPS's pdftopdf and gstoraster, pagepack, pagefeed, socket backend) and the virtual
# printer, for colour A4 pages at 600 dpi: the bundled sample's pages (text, a table, a chart,
# black and red) as a PDF. Splits each job into converter, filter and scheduler
# time from cupsd's microsecond log, and runs the baselines in the same run:
#   - a 1-page job, so (T10 - T1) / 9 is the time a page costs once the job is running;
#   - a raw job (no filters) of as many bytes as the filter sent, to the same printer: what
#     the scheduler and the socket backend cost for the bytes alone.
# Both queue builds are measured: the network build paces the printer with fixed pauses.
#   chain-bench.sh BUILD_DIR VPRINTERD [PAGES]     (PAGES even, default 10)
set -u
. "$(dirname "$0")/../../tests/e2e/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 VPRINTERD=$2 N=${3:-10}
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
e2e_add_queue NET TB7350DN_NET && e2e_add_queue USB TB7350DN && \
  lpadmin -p RAW -E -v "socket://127.0.0.1:$E2E_PRINTER_PORT/?snmp=false" || exit 1

SAMPLE=$(cd "$(dirname "$0")/../.." && pwd)/samples/sample.ps
copies=()
for ((i = 0; i < N / 2; i++)); do copies+=("$SAMPLE"); done
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$E2E_WORK/a4-$N.pdf" "${copies[@]}" || exit 1
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dLastPage=1 -sOutputFile="$E2E_WORK/a4-1.pdf" "$SAMPLE" || exit 1
# One job: prints "queue pages lp_epoch job_id".
run_job() {
  local queue=$1 pages=$2 file=$3 t0 id
  t0=$(date +%s.%N)
  id=$(pcupsd_submit -d "$queue" "$file")
  pcupsd_wait_job "$id" 600 || echo "job $id did not end" >&2
  echo "$queue $pages $t0 $id $(pcupsd_job_state "$id")"
}

# Bytes of the commands received since the mark, raster data counted by its size.
stream_bytes() {
  e2e_stream_since_mark | awk '{ if (match($0, /<[0-9]+ bytes>/)) n += length($0) - RLENGTH + substr($0, RSTART + 1, RLENGTH - 8); else n += length($0) } END { print n + 0 }'
}

{
  for queue in NET USB; do
    for pages in 1 "$N"; do
      e2e_mark_printer
      run_job "$queue" "$pages" "$E2E_WORK/a4-$pages.pdf"
      stream_bytes >"$E2E_WORK/sent.$queue.$pages"
    done
  done
  head -c "$(cat "$E2E_WORK/sent.NET.$N")" /dev/zero >"$E2E_WORK/raw.bin"
  run_job RAW "$N" "$E2E_WORK/raw.bin"
} >"$E2E_WORK/jobs"

python3 - "$PCUPSD_ROOT/log/error_log" "$E2E_WORK/jobs" "$N" <<'PY'
import re, sys, datetime
log, jobs, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = re.compile(r'^\w \[(\d+/\w+/\d+:\d+:\d+:\d+(?:\.\d+)?) [+-]\d{4}\] \[Job (\d+)\] (.*)$')
def when(s):
    fmt = '%d/%b/%Y:%H:%M:%S.%f' if '.' in s else '%d/%b/%Y:%H:%M:%S'
    return datetime.datetime.strptime(s, fmt).replace(tzinfo=datetime.timezone.utc).timestamp()
ev = {}
for line in open(log, errors='replace'):
    m = stamp.match(line)
    if m:
        ev.setdefault(m.group(2), []).append((when(m.group(1)), m.group(3)))
def first(job, pattern):
    for t, text in ev.get(job, []):
        if re.search(pattern, text):
            return t
    return None
rows = {}
print(f"{'queue':5} {'pages':>5} {'total s':>8} {'sched s':>8} {'rip s':>6} {'conv s':>7} {'filter s':>8} {'tail s':>7} {'printer s':>9} {'ppm':>6}  state")
for line in open(jobs):
    queue, pages, t0, job, state = line.split()
    pages, t0 = int(pages), float(t0)
    done = first(job, r'^Job completed|^Job canceled|^Job aborted|^Job stopped')
    started = [t for t, x in ev.get(job, []) if x.startswith('Started ')]
    pp0 = first(job, r'Started filter .*pagepack')
    pf0 = first(job, r'Started filter .*pagefeed')
    pid = lambda name: next((re.search(r'PID (\d+)', x).group(1) for t, x in ev.get(job, []) if re.search(rf'Started filter .*{name}', x)), None)
    end = lambda p: first(job, rf'^PID {p} .*(exited|stopped|crashed)') if p else None
    pp1, pf1 = end(pid('pagepack')), end(pid('pagefeed'))
    backend = next((re.search(r'PID (\d+)', x).group(1) for t, x in ev.get(job, []) if x.startswith('Started backend')), None)
    be1 = end(backend)
    total = done - t0
    first_start = min(started) if started else done
    last_end = max([t for t in (pp1, pf1) if t] or [first_start])
    # The socket backend waits for the printer to close; the virtual printer writes the
    # page pictures first. That is the printer's time, not the scheduler's.
    printer = be1 - last_end if be1 and be1 > last_end else 0.0
    sched = (first_start - t0) + (done - last_end) - printer
    rip0, rip1 = first(job, r'Started filter .*gstoraster'), end(pid('gstoraster'))
    rip = rip1 - rip0 if rip0 and rip1 else 0.0
    conv = pp1 - pp0 if pp0 and pp1 else 0.0
    filt = pf1 - pf0 if pf0 and pf1 else 0.0
    tail = pf1 - pp1 if pf1 and pp1 else 0.0
    rows[(queue, pages)] = total
    print(f"{queue:5} {pages:5d} {total:8.2f} {sched:8.2f} {rip:6.2f} {conv:7.2f} {filt:8.2f} {tail:7.2f} {printer:9.2f} {pages * 60 / total:6.1f}  {state}")
print("\nrip = gstoraster's run (CUPS's rasteriser), conv = pagepack's run, filter = pagefeed's run; the three")
print("run side by side as a pipeline. tail = filter after the converter ended,")
print("printer = last filter's end until the backend ends (the virtual printer writes its PNGs before it closes),")
print("sched = the rest: lp until the first filter starts + backend's end until cupsd marks the job done.")
for queue in ('NET', 'USB'):
    if (queue, 1) in rows and (queue, n) in rows:
        per_page = (rows[(queue, n)] - rows[(queue, 1)]) / (n - 1)
        print(f"{queue}: {per_page:.2f} s per further page -> sustained {60 / per_page:.1f} pages per minute")
if ('RAW', n) in rows and ('NET', n) in rows:
    sent = open(sys.argv[2].replace('jobs', f'sent.NET.{n}')).read().strip()
    print(f"raw copy of the network job's {sent} bytes: {rows[('RAW', n)]:.2f} s; "
          f"chain / raw = {rows[('NET', n)] / rows[('RAW', n)]:.1f}")
PY

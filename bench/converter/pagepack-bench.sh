#!/bin/bash
# pagepack's pages per minute and peak memory on N colour A4 pages at 600 dpi, against
# jbigkit's own encoders (pbmtojbg, and pbmtojbg85 for the T.85 profile pagepack uses)
# encoding exactly the planes pagepack wrote. One run, one machine, one ratio.
# Usage: pagepack-bench.sh MAKE_BENCH_RASTER PAGEPACK [PAGES]
set -euo pipefail
make_raster=$1
pagepack=$2
pages=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/planes" "$work/out"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
seconds() { calc "$2 - $1"; }

"$make_raster" "$work/job.ras" "$pages"

# pagepack as CUPS runs it, in its own IPC and mount namespaces so the host's key 102 and
# /opt/velqor stay untouched; the planes are copied out for the baseline.
unshare --ipc --mount bash -c '
  set -e
  mount -t tmpfs tmpfs /opt
  spool=/opt/velqor/tb7350dn/bin/tmp/printfiles
  mkdir -p "$spool"
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$1/pagepack.rss" "$2" 1 bench bench 1 "" < "$1/job.ras" 2> "$1/pagepack.err"
  end=$(date +%s.%N)
  echo "$start $end" > "$1/pagepack.time"
  cp "$spool"/*.jbg "$1/planes/"
' bench "$work" "$pagepack"
grep -q "INFO: pagepack converted $pages page(s)" "$work/pagepack.err" || { cat "$work/pagepack.err"; exit 1; }
read -r pp_start pp_end < "$work/pagepack.time"
pp_time=$(seconds "$pp_start" "$pp_end")
pp_rss=$(tail -n 1 "$work/pagepack.rss")

for plane in "$work"/planes/*.jbg; do
  jbgtopbm "$plane" "$work/planes/$(basename "$plane" .jbg).pbm"
done

# Each baseline encodes the same 2 x N planes, one process per plane as pagepack's files are.
baseline() {
  local encoder=$1 max_rss=0 start end rss
  start=$(now)
  for pbm in "$work"/planes/*.pbm; do
    /usr/bin/time -f %M -o "$work/base.rss" "$encoder" "${@:2}" "$pbm" "$work/out/$(basename "$pbm").jbg"
    rss=$(tail -n 1 "$work/base.rss")
    (( rss > max_rss )) && max_rss=$rss
  done
  end=$(now)
  echo "$(seconds "$start" "$end") $max_rss"
}
read -r base_time base_rss < <(baseline pbmtojbg -q)
read -r base85_time base85_rss < <(baseline pbmtojbg85)

ppm() { calc "$pages * 60 / $1"; }
printf 'pagepack bench: %d colour A4 pages at 600 dpi (4960x7016 per plane)\n' "$pages"
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pagepack (raster in, 2 planes out)" "$pp_time" "$(ppm "$pp_time")" "$pp_rss"
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pbmtojbg -q (same planes)" "$base_time" "$(ppm "$base_time")" "$base_rss"
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pbmtojbg85 (same planes)" "$base85_time" "$(ppm "$base85_time")" "$base85_rss"
printf '  ratio pagepack/pbmtojbg pages per minute: %.2f   (against pbmtojbg85: %.2f)\n' \
  "$(calc "$base_time / $pp_time")" "$(calc "$base85_time / $pp_time")"
printf '  plane bytes: pagepack %d, pbmtojbg %d\n' \
  "$(cat "$work"/planes/*.jbg | wc -c)" "$(cat "$work"/out/*.jbg | wc -c)"

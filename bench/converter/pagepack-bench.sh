#!/bin/bash
# pagepack's pages per minute and peak memory on N colour A4 pages at 600 dpi, against
# jbigkit's own encoders (pbmtojbg, and pbmtojbg85 for the T.85 profile pagepack uses)
# encoding exactly the planes pagepack wrote. Each side runs RUNS times in the same session
# and its best time counts, which keeps a busy machine's noise out of the ratio.
# Usage: pagepack-bench.sh MAKE_BENCH_RASTER PAGEPACK [PAGES [BUILD_TYPE]]
set -euo pipefail
make_raster=$1
pagepack=$2
pages=${3:-10}
build_type=${4:-unknown}
runs=3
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
  best=
  for ((run = 0; run < $3; run++)); do
    rm -f "$spool"/*
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$1/pagepack.rss" "$2" 1 bench bench 1 "" < "$1/job.ras" 2> "$1/pagepack.err"
    end=$(date +%s.%N)
    took=$(awk "BEGIN { print $end - $start }")
    [ -z "$best" ] || awk "BEGIN { exit !($took < $best) }" && best=$took
  done
  echo "$best" > "$1/pagepack.time"
  cp "$spool"/*.jbg "$1/planes/"
' bench "$work" "$pagepack" "$runs"
grep -q "INFO: pagepack converted $pages page(s)" "$work/pagepack.err" || { cat "$work/pagepack.err"; exit 1; }
pp_time=$(cat "$work/pagepack.time")
pp_rss=$(tail -n 1 "$work/pagepack.rss")

for plane in "$work"/planes/*.jbg; do
  jbgtopbm "$plane" "$work/planes/$(basename "$plane" .jbg).pbm"
done

# Each baseline encodes the same 2 x N planes, one process per plane as pagepack's files are.
baseline() {
  local encoder=$1 max_rss=0 best= start end took rss run
  for ((run = 0; run < runs; run++)); do
    start=$(now)
    for pbm in "$work"/planes/*.pbm; do
      /usr/bin/time -f %M -o "$work/base.rss" "$encoder" "${@:2}" "$pbm" "$work/out/$(basename "$pbm").jbg"
      rss=$(tail -n 1 "$work/base.rss")
      (( rss > max_rss )) && max_rss=$rss
    done
    end=$(now)
    took=$(seconds "$start" "$end")
    [ -z "$best" ] || awk "BEGIN { exit !($took < $best) }" && best=$took
  done
  echo "$best $max_rss"
}
read -r base_time base_rss < <(baseline pbmtojbg -q)
read -r base85_time base85_rss < <(baseline pbmtojbg85)

ppm() { calc "$pages * 60 / $1"; }
printf 'pagepack bench: %d colour A4 pages at 600 dpi (4960x7016 per plane), %s build\n' "$pages" "$build_type"
case $build_type in Release | RelWithDebInfo) ;; *) echo "  (not an optimised build: figures are not representative)" ;; esac
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pagepack (raster in, 2 planes out)" "$pp_time" "$(ppm "$pp_time")" "$pp_rss"
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pbmtojbg -q (same planes)" "$base_time" "$(ppm "$base_time")" "$base_rss"
printf '  %-34s %8.2f s %8.1f pages/min  peak RSS %7d KB\n' "pbmtojbg85 (same planes)" "$base85_time" "$(ppm "$base85_time")" "$base85_rss"
printf '  ratio pagepack/pbmtojbg pages per minute: %.2f   (against pbmtojbg85: %.2f)\n' \
  "$(calc "$base_time / $pp_time")" "$(calc "$base85_time / $pp_time")"
printf '  plane bytes: pagepack %d, pbmtojbg %d\n' \
  "$(cat "$work"/planes/*.jbg | wc -c)" "$(cat "$work"/out/*.jbg | wc -c)"

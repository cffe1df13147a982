#!/bin/sh
# Throughput and peak memory of the USB build of pagefeed against the protocol's floor
# (pagefeed_floor: the same commands and packages, each flushed and drained, the exchanges'
# back-channel reads, nothing else).
#   pagefeed-bench.sh HARNESS FILTER FLOOR PPD        (BENCH_PAIRS=N runs per side, default 5)
# Both run the same job through the same harness: the converter announces pages as they are
# taken, and the virtual printer answers at once, serves each drain as soon as the bytes are
# read and keeps only the count of each raster package (--sink). Runs are paired and alternate
# which side goes first. Throughput is compared over the same window of both runs, from the
# first raster byte to the last "Event=EndOfPage;", leaving out the job's fixed start-up wait
# (1 s for the first page files). Each row: the median of the pairs' ratios (floor time /
# filter time, so 1.00 is the floor's throughput) with their min-max; the same for CPU time
# (floor CPU / filter CPU), which a busy machine disturbs less than the wall-clock window; and
# the median peak RSS of each side.
set -eu
harness=$1 filter=$2 floor=$3 ppd=$4
pairs=${BENCH_PAIRS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/^$1=//p" "$2/result.txt"; }
window() { echo $(( $(field last_page_us "$1") - $(field first_raster_us "$1") )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%5.2f (%4.2f-%5.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

run() {  # SIDE PAGES PLANE OUT
  program=$filter
  [ "$1" = floor ] && program=$floor
  "$harness" "$program" "$ppd" "$4" --pages="$2" --plane="$3" --sink --limit=600000
  [ "$(field exit "$4")" = 0 ] || { echo "$1 run failed: $4"; cat "$4/result.txt"; exit 1; }
}

row() {  # PAGES PLANE [PAIRS]
  pages=$1 plane=$2 n=${3:-$pairs}
  : > "$work/ratios"; : > "$work/cpu"; : > "$work/rss_filter"; : > "$work/rss_floor"; : > "$work/mbps"
  i=0
  while [ $i -lt "$n" ]; do
    order="filter floor"
    [ $((i % 2)) = 1 ] && order="floor filter"
    for side in $order; do
      rm -rf "$work/$side"
      run "$side" "$pages" "$plane" "$work/$side"
      field maxrss_kb "$work/$side" >> "$work/rss_$side"
    done
    f=$(window "$work/filter") c=$(window "$work/floor")
    awk -v f="$f" -v c="$c" 'BEGIN { printf "%.3f\n", c / f }' >> "$work/ratios"
    awk -v f="$f" -v b="$((2 * pages * plane))" 'BEGIN { printf "%.0f\n", b / f }' >> "$work/mbps"
    awk -v f="$(field cpu_us "$work/filter")" -v c="$(field cpu_us "$work/floor")" \
      'BEGIN { printf "%.3f\n", c / (f > 0 ? f : 1) }' >> "$work/cpu"
    i=$((i + 1))
  done
  rf=$(median < "$work/rss_filter") rc=$(median < "$work/rss_floor")
  printf "%5d x %-8d %5s MB/s  %s  %s  %6d kB %6d kB %+5d kB\n" "$pages" "$plane" \
    "$(median < "$work/mbps")" "$(spread "$work/ratios")" "$(spread "$work/cpu")" "$rf" "$rc" "$((rf - rc))"
}

echo "pagefeed against its protocol floor, $pairs paired runs per row"
echo "pages x plane     filter      throughput ratio    CPU ratio           RSS filter floor  diff"
for pages in 1 20 200; do
  for plane in 262144 1048576 4194304; do
    row $pages $plane
  done
done
row 1000 262144 1

# The plain copy of the same bytes, for reference: the protocol's flushes and drains are what
# keep both far below it.
"$harness" "$filter" "$ppd" "$work/job" --pages=20 --plane=1048576 --save-stream --sink --limit=120000
"$harness" "$filter" "$ppd" "$work/copy" --baseline="$work/job/stream.bin" --sink --limit=120000
awk -v f="$(window "$work/job")" -v c="$(window "$work/copy")" \
  'BEGIN { printf "20 x 1 MB, one run: pagefeed / plain copy of its byte stream: %.2f\n", c / f }'

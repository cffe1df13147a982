#!/bin/bash
# pagepack's time and peak memory on real pages against jbigkit's pbmtojbg85 encoding exactly
# the planes pagepack wrote, with the same T.85 options pagepack uses (-s 128 -m 0 -p 8).
#
# Pages: the sample document, CUPS's test page and a grey ramp, each rasterised by Ghostscript
# (gstoraster with the queue's PPD, 8-bit RGB at 600 dpi, A4) as CUPS does for a colour job.
# Runs are paired: each run times pagepack on a document and then pbmtojbg85 on its planes
# (one process per plane, as pagepack's files are), alternating which goes first; the ratio of
# each pair counts, and the median with its range is reported. Time is CPU time (user + system)
# of the processes themselves: on a shared machine the wall clock mostly measures the wait for
# a free core.
# Usage: pagepack-bench.sh PAGEPACK SOURCE_DIR [RUNS [BUILD_TYPE]]
set -euo pipefail
pagepack=$1
src=$2
runs=${3:-7}
build_type=${4:-unknown}
cputime=$(dirname "$0")/cputime
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ppd=$src/packaging/ppd/TB7350DN.ppd
options="Resolution=600dpi ColorMode=Color PageSize=A4"

calc() { awk "BEGIN { print $1 }"; }
median_range() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }

docs=("$src/samples/sample.ps" /usr/share/cups/data/default-testpage.pdf "$src/samples/grey-ramp.ps")
for doc in "${docs[@]}"; do
  name=$(basename "${doc%.*}")
  PPD=$ppd /usr/lib/cups/filter/gstoraster 1 bench bench 1 "$options" "$doc" > "$work/$name.ras" 2> /dev/null
done
# A long job (every page five times over) for the memory check: one raster stream, so the
# sync word of each further stream is left out.
head -c 4 "$work/sample.ras" > "$work/long.ras"
for ((i = 0; i < 5; i++)); do for doc in "${docs[@]}"; do
  tail -c +5 "$work/$(basename "${doc%.*}").ras" >> "$work/long.ras"
done; done

# pagepack as CUPS runs it, in its own IPC and mount namespaces so the host's key 102 and
# /var/opt/velqor stay untouched. "run_pagepack RASTER cpu|rss" prints its CPU seconds or its peak
# RSS in KB; leaves the planes in $work/planes.
run_pagepack() {
  unshare --ipc --mount bash -c '
    set -e
    mount -t tmpfs tmpfs /var/opt
    spool=/var/opt/velqor/tb7350dn/usb
    mkdir -p "$spool"
    if [ "$7" = cpu ]; then measure=("$6" "$1/pagepack.out"); else measure=(/usr/bin/time -f %M -o "$1/pagepack.out"); fi
    PPD="$3" "${measure[@]}" "$2" 1 bench bench 1 "$4" < "$5" 2> "$1/pagepack.err"
    grep -q "INFO: pagepack converted" "$1/pagepack.err" || { cat "$1/pagepack.err" >&2; exit 1; }
    rm -rf "$1/planes"; mkdir "$1/planes"
    cp "$spool"/*.jbg "$1/planes/"
    tail -n 1 "$1/pagepack.out"
  ' bench "$work" "$pagepack" "$ppd" "$options" "$1" "$cputime" "$2"
}

# pbmtojbg85 on the planes (decoded once to PBM): "run_reference cpu|rss" prints the CPU
# seconds of all of them or the largest peak RSS in KB.
run_reference() {
  local total=0 value pbm
  for pbm in "$work"/pbm/*.pbm; do
    if [ "$1" = cpu ]; then
      "$cputime" "$work/ref.out" pbmtojbg85 -s 128 -m 0 -p 8 "$pbm" "$work/ref.jbg"
      total=$(calc "$total + $(cat "$work/ref.out")")
    else
      /usr/bin/time -f %M -o "$work/ref.out" pbmtojbg85 -s 128 -m 0 -p 8 "$pbm" "$work/ref.jbg"
      value=$(tail -n 1 "$work/ref.out")
      (( value > total )) && total=$value
    fi
  done
  echo "$total"
}

printf 'pagepack bench: real pages, 8-bit RGB at 600 dpi (A4 planes 4960x7016), %s build, %d paired runs\n' "$build_type" "$runs"
case $build_type in Release | RelWithDebInfo) ;; *) echo "  (not an optimised build: figures are not representative)" ;; esac
printf '  %-20s %5s %22s %22s %22s %9s %9s %-5s %s\n' document pages "pagepack CPU s" "pbmtojbg85 CPU s" "ratio" "RSS KB" "ref KB" same "reading the raster alone s"
all_ratios=()
for doc in "${docs[@]}"; do
  name=$(basename "${doc%.*}")
  rss=$(run_pagepack "$work/$name.ras" rss)  # also the planes, and a warm cache
  rm -rf "$work/pbm"; mkdir "$work/pbm"
  for plane in "$work"/planes/*.jbg; do jbgtopbm "$plane" "$work/pbm/$(basename "$plane" .jbg).pbm"; done
  same=yes
  for pbm in "$work"/pbm/*.pbm; do
    pbmtojbg85 -s 128 -m 0 -p 8 "$pbm" "$work/ref.jbg"
    cmp -s "$work/ref.jbg" "$work/planes/$(basename "$pbm" .pbm).jbg" || same=no
  done
  pages=$(( $(ls "$work"/planes/*.jbg | wc -l) / 2 ))
  ref_rss=$(run_reference rss)
  : > "$work/pp"; : > "$work/ref"; : > "$work/ratio"
  for ((run = 0; run < runs; run++)); do
    if (( run % 2 == 0 )); then
      pp=$(run_pagepack "$work/$name.ras" cpu); ref=$(run_reference cpu)
    else
      ref=$(run_reference cpu); pp=$(run_pagepack "$work/$name.ras" cpu)
    fi
    echo "$pp" >> "$work/pp"; echo "$ref" >> "$work/ref"; calc "$pp / $ref" >> "$work/ratio"
  done
  all_ratios+=($(cat "$work/ratio"))
  # What reading the raster costs by itself, in pagepack's row-sized reads (cupsBytesPerLine of
  # the first page header, at byte 396 of the stream): a floor no converter of it goes below.
  row_bytes=$(( $(od -An -tu4 -j 396 -N4 "$work/$name.ras") ))
  : > "$work/read"
  for ((run = 0; run < runs; run++)); do
    "$cputime" "$work/read.out" dd if="$work/$name.ras" of=/dev/null bs="$row_bytes" status=none
    cat "$work/read.out" >> "$work/read"
  done
  printf '  %-20s %5d %22s %22s %22s %9d %9d %-5s %s\n' "$name" "$pages" "$(median_range < "$work/pp")" \
    "$(median_range < "$work/ref")" "$(median_range < "$work/ratio")" "$rss" "$ref_rss" "$same" \
    "$(median_range < "$work/read")"
done
printf '  all pairs: ratio pagepack/pbmtojbg85 median %s\n' "$(printf '%s\n' "${all_ratios[@]}" | median_range)"

# Memory stays flat with the page count: one page against the long job.
one_rss=$(run_pagepack "$work/grey-ramp.ras" rss)
long_rss=$(run_pagepack "$work/long.ras" rss)
printf '  peak RSS: 1 page %d KB, %d pages %d KB\n' "$one_rss" "$(( $(ls "$work"/planes/*.jbg | wc -l) / 2 ))" "$long_rss"

#!/bin/sh
# Throughput and memory of the USB build of pagefeed, against a plain copy of the same bytes.
#   pagefeed-bench.sh HARNESS FILTER PPD
# 1. A 20-page job with 1 MB planes through the filter into the harness's virtual printer,
#    which answers at once, serves each drain as soon as the bytes are read, and keeps only the
#    count of each raster package (--sink).
# 2. The byte stream the printer received, copied by a plain process through the same pipe into
#    the same printer.
# Throughput is compared over the same window of both runs, from the first raster byte to the
# last "Event=EndOfPage;", so the job's fixed start-up wait (1 s for the first page files) is left
# out. Peak RSS of the filter is taken at two plane sizes.
set -eu
harness=$1 filter=$2 ppd=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/^$1=//p" "$2/result.txt"; }
window() { echo $(( $(field last_page_us "$1") - $(field first_raster_us "$1") )); }

pages=20 plane=1048576
"$harness" "$filter" "$ppd" "$work/job" --pages=$pages --plane=$plane --save-stream --sink --limit=120000
"$harness" "$filter" "$ppd" "$work/copy" --baseline="$work/job/stream.bin" --sink --limit=120000
[ "$(field exit "$work/job")" = 0 ] || { echo "filter run failed"; exit 1; }

bytes=$(stat -c %s "$work/job/stream.bin")
job_us=$(window "$work/job")
copy_us=$(window "$work/copy")
echo "stream: $bytes bytes ($pages pages, 2 planes of $plane bytes each)"
echo "pagefeed: $job_us us, $(( bytes / (job_us > 0 ? job_us : 1) )) MB/s"
echo "plain copy: $copy_us us, $(( bytes / (copy_us > 0 ? copy_us : 1) )) MB/s"
awk -v f="$job_us" -v c="$copy_us" 'BEGIN { printf "throughput ratio pagefeed / plain copy: %.2f\n", c / f }'

for plane in 262144 4194304; do
  "$harness" "$filter" "$ppd" "$work/rss$plane" --pages=4 --plane=$plane --sink --limit=120000
  echo "peak RSS with $plane-byte planes: $(field maxrss_kb "$work/rss$plane") kB"
done

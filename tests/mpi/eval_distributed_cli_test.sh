#!/usr/bin/env bash
# lorix-cli eval --distributed under mpirun gives the report and the scores of eval in one
# process, but for the times and the thread count.
# Arguments: lorix-cli, mpirun, the FVC sets' folder, the number of ranks. Exit 77: skipped.
set -euo pipefail
cli=$1 mpirun=$2 sets=$3 ranks=$4
set=$sets/fvc2004-db2b
if [[ ! -f $set/101_1.tif ]]; then
  echo "the FVC images are not in $sets"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir images
cp "$set"/10[1-5]_[1-4].tif images/   # 20 images keep the test short
comparable() { grep -v -e '^Set ' -e '^Extraction: ' -e '^Matching: ' ; }
"$cli" eval images --threads 2 --thresholds --scores serial.csv --report serial.html | comparable > serial.txt
"$mpirun" --allow-run-as-root --oversubscribe -np "$ranks" \
  "$cli" eval images --distributed --threads 2 --thresholds --scores distributed.csv --report distributed.html \
  > distributed-full.txt
comparable < distributed-full.txt > distributed.txt
diff serial.txt distributed.txt
cmp serial.csv distributed.csv
# The report's pictures (thumbnails with minutiae and singular points) are the same too.
diff <(grep -o 'data:image/png;base64,[^"]*' serial.html) <(grep -o 'data:image/png;base64,[^"]*' distributed.html)
grep -q '^Matching: 380 comparisons' distributed-full.txt
echo "distributed evaluation on $ranks ranks: as in one process"

#!/usr/bin/env bash
# lorix-cli recognize --distributed under mpirun prints what recognize prints in one process,
# but for the times.
# Arguments: lorix-cli, mpirun, the FVC sets' folder, the number of ranks. Exit 77: skipped.
set -euo pipefail
cli=$1 mpirun=$2 sets=$3 ranks=$4
enrolled=$sets/fvc2002-db1b strangers=$sets/fvc2004-db2b
if [[ ! -f $enrolled/101_1.tif || ! -f $strangers/101_1.tif ]]; then
  echo "the FVC images are not in $sets"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$cli" enroll --db shared.ndb --no-dialogs "$enrolled"/10[1-6]_[23].tif > /dev/null
probes=("$enrolled/101_1.tif" "$enrolled/104_5.tif" "$strangers/101_1.tif")
comparable() { grep -v -e 'time' -e 'rate' ; }
"$cli" recognize --db shared.ndb --no-dialogs --similarity "${probes[@]}" | comparable > serial.txt
"$mpirun" --allow-run-as-root --oversubscribe -np "$ranks" \
  "$cli" recognize --distributed --threads 2 --db shared.ndb --no-dialogs --similarity "${probes[@]}" |
  comparable > distributed.txt
diff serial.txt distributed.txt
grep -q 'Samples in the database:	12.' distributed.txt

# A rank that cannot read the database fails the run with the message.
set +e
"$mpirun" --allow-run-as-root --oversubscribe -np "$ranks" \
  "$cli" recognize --distributed --db missing.ndb --no-dialogs "${probes[0]}" > /dev/null 2> failed.txt
status=$?
set -e
[[ $status -ne 0 ]] && grep -q 'Cannot read the database file' failed.txt
echo "distributed recognition on $ranks ranks: as in one process"

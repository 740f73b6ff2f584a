#!/usr/bin/env bash
# Runs one fuzzer of this folder for a while on its seeds:
#   run.sh FUZZER SECONDS WORKDIR
# Inputs that reach new code are kept in WORKDIR/corpus and picked up again by the next run; an
# input that crashes is saved in WORKDIR and fails the run, with the fuzzer's report. Otherwise the
# one line printed says how many inputs ran.
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
name=$(basename "$fuzzer")
name=${name#fuzz_}
here=$(cd "$(dirname "$0")" && pwd)
seeds=("$here/seeds/$name")
[ "$name" = font ] && seeds+=("$here/../../assets/fonts")  # the shipped font, whole
mkdir -p "$work/corpus"
log=$work/run.log
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "fuzz_$name: failed (status $status) after ${runs:-?} runs; the input is in $work, the log in $log" >&2
  exit 1
fi
echo "fuzz_$name: ${runs:-0} runs in $seconds s, no fault"

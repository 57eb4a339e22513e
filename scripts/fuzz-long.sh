#!/usr/bin/env bash
# A long run of one fuzz harness: ./scripts/fuzz-long.sh NAME SECONDS
# Starts from the committed corpus tests/fuzz/corpus/NAME (the hand-made seeds, and in found/ what earlier
# runs found), and merges what this run found that reaches new code into found/ (libFuzzer -merge=1), so the
# next run of ./test.sh starts where this one ended. Commit the new files of found/ afterwards.
#   FUZZ_FORKS=n        run n fuzzing processes at once (libFuzzer -fork=n; default 1)
#   FUZZ_MINIMISE=1     rebuild found/ as the smallest set with the same coverage (files that add nothing go)
#                       instead of only adding to it
# Uses the build folder of ./test.sh (build-test), building the harness there first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 NAME SECONDS   (NAME: a harness of tests/fuzz, e.g. fuzz_record_reader)" >&2
  exit 2
fi
name=$1
seconds=$2
forks=${FUZZ_FORKS:-1}
build=build-test

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON
fi
cmake --build "$build" --target "$name"
fuzzer=$build/fuzz/$name

committed=tests/fuzz/corpus/$name
found=$committed/found
work=$build/fuzz-long/$name
mkdir -p "$found" "$work/corpus" "$work/artifacts"
options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/")

echo "== fuzzing $name for ${seconds}s from $(find "$committed" -type f | wc -l) committed inputs"
fork=()
[ "$forks" -gt 1 ] && fork=(-fork="$forks" -ignore_crashes=0)
status=0
"$fuzzer" "${options[@]}" "${fork[@]}" -max_total_time="$seconds" "$work/corpus" "$committed" || status=$?

echo "== merging the finds into $found"
if [ "${FUZZ_MINIMISE:-0}" = 1 ]; then
  minimal=$work/minimal
  rm -rf "$minimal"
  mkdir -p "$minimal"
  "$fuzzer" "${options[@]}" -merge=1 "$minimal" "$found" "$work/corpus"
  find "$found" -type f -delete
  cp "$minimal"/* "$found"/ 2>/dev/null || true
else
  "$fuzzer" "${options[@]}" -merge=1 "$found" "$work/corpus"
fi
echo "== $committed: $(find "$committed" -type f | wc -l) inputs, $(du -sb "$committed" | cut -f1) bytes"
if [ "$status" -ne 0 ]; then
  echo "The run stopped on a finding (exit $status); the input is in $work/artifacts/." >&2
fi
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds once with clang, AddressSanitizer and UBSan (the fuzz harnesses from the
# same objects), runs every test headless, then runs each fuzz harness for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
seconds=${FUZZ_SECONDS:-20}
build=build-test

phases=()
phase_start=$SECONDS
current_phase="dependencies"
phase() {
  phases+=("$(printf '%-44s %4d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
  current_phase=${2:-}
}
failed_tests=()
run_tmp=
# The report comes last whatever happened: a phase that stopped the script is timed too.
report() {
  local status=$?
  if [ -n "$current_phase" ]; then
    phase "$current_phase (stopped)"
  fi
  if [ -n "$run_tmp" ]; then
    rm -rf "$run_tmp"
  fi
  echo "== time per phase"
  printf '   %s\n' "${phases[@]}"
  printf '   %-44s %4d s\n' "total" "$SECONDS"
  if [ ${#failed_tests[@]} -gt 0 ]; then
    echo "== failed tests (${#failed_tests[@]})"
    printf '   %s\n' "${failed_tests[@]}"
  fi
  return $status
}
trap report EXIT

./scripts/install-deps.sh
phase "dependencies" "build (tests, programs, harnesses)"

# The first run builds the whole tree (several minutes); ninja shows its progress as [done/total].
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON
cmake --build "$build" -j "$jobs"
phase "build (tests, programs, harnesses)" "default generator (one test program)"

# A plain `cmake -S . -B build-plain && cmake --build build-plain` uses CMake's default generator, which
# makes no output folder that Ninja makes unasked: a fresh configure with it inside the build tree and a
# build of one small test program whose moc output is the tree's own keep that working. Removed when it built.
plain=$build/default-generator
rm -rf "$plain" "$plain.log"
if ! { cmake -S . -B "$plain" -DCALDI_PCH=OFF && cmake --build "$plain" -j "$jobs" --target test_value_groups; } \
     >"$plain.log" 2>&1; then
  tail -n 40 "$plain.log" >&2
  echo "The build with CMake's default generator failed; its output is in $plain.log." >&2
  exit 1
fi
rm -rf "$plain" "$plain.log"
phase "default generator (one test program)" "tests (ctest)"

# The tests and the harnesses get a temporary folder of this run (TMPDIR, the runtime folder Qt asks for and
# the settings folder Qt's own dialogs write to, inside it), removed at the end: they leave nothing behind, and
# a program running beside them keeps its lock, its slot settings and its temporary files.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/caldimorex-test.XXXXXX")
mkdir -m 0700 "$run_tmp/runtime"
export TMPDIR=$run_tmp
export XDG_RUNTIME_DIR=$run_tmp/runtime
export XDG_CONFIG_HOME=$run_tmp/config
export QT_QPA_PLATFORM=offscreen
export CALDIMOREX_NO_DIALOGS=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A failing test does not stop the script: the fuzz runs still come, and the end says which tests failed.
rm -f "$build/Testing/Temporary/LastTestsFailed.log"
tests_status=0
# Most tests wait on a device or a timer most of the time: two per core keep the cores busy.
(cd "$build" && ctest -j $((jobs * 2)) --output-on-failure --timeout 600) || tests_status=$?
if [ "$tests_status" -ne 0 ]; then
  if [ -s "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    # Lines are "number:name".
    mapfile -t failed_tests < <(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log")
  else
    failed_tests=("ctest itself (exit status $tests_status)")
  fi
fi
phase "tests (ctest)" "fuzzing"

# Each harness runs for the same bounded time, up to one per core at once; a new input it finds stays in the
# build folder, the committed corpus is where every run starts.
fuzzers=()
for fuzzer in "$build"/fuzz/*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "No fuzz harness was built." >&2
  exit 1
fi
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"
fuzz_one() {
  local fuzzer=$1 name corpus seeds=()
  name=$(basename "$fuzzer")
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  # One write per harness, so the reports of harnesses ending together do not interleave.
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$logs/$name-" "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1; then
    printf '== fuzzed %s for %ss\n%s\n' "$name" "$seconds" "$(tail -n 12 "$logs/$name.log")"
  else
    printf '== %s FAILED\n%s\n' "$name" "$(tail -n 60 "$logs/$name.log")" >&2
    return 1
  fi
}
fuzzing=0
failed=0
for fuzzer in "${fuzzers[@]}"; do
  if [ "$fuzzing" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    fuzzing=$((fuzzing - 1))
  fi
  fuzz_one "$fuzzer" &
  fuzzing=$((fuzzing + 1))
done
while [ "$fuzzing" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  fuzzing=$((fuzzing - 1))
done
phase "fuzzing (${#fuzzers[@]} harnesses, ${seconds} s each)"
if [ "$failed" -gt 0 ]; then
  echo "$failed fuzz harness(es) failed; their inputs are in $logs/." >&2
fi
if [ "$tests_status" -ne 0 ]; then
  echo "${#failed_tests[@]} test(s) failed; ctest's output above says why." >&2
fi
if [ "$failed" -gt 0 ] || [ "$tests_status" -ne 0 ]; then
  exit 1
fi
echo "All tests and fuzz runs passed."

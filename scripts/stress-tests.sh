#!/usr/bin/env bash
# Runs tests again and again on a busy machine, to show that they hold
# there: BUSY busy loops beside PARALLEL runs side by side, RUNS runs in all
# of each test binary with its filter (each run starts its own Xvfb
# displays).  Prints each failing run's log and a count at the end.
#   usage: scripts/stress-tests.sh RUNS PARALLEL BUSY BINARY FILTER [BINARY FILTER ...]
#   e.g.:  scripts/stress-tests.sh 50 6 8 build/ci/tests/dict_x11_tests '*Maximis*:*Minimis*'
set -uo pipefail
runs=$1 parallel=$2 busy=$3
shift 3
top=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d)
# Most X11 tests start displays of their own; the rest share this one.
source "$top/scripts/private-display.sh"
start_private_display
export HANAKUMO_TEST_DISPLAY="$private_display"
busy_pids=()
for _ in $(seq "$busy"); do (while :; do :; done) & busy_pids+=($!); done
trap 'kill "${busy_pids[@]}" "$xvfb_pid" 2>/dev/null' EXIT
export HANAKUMO_DRIVER=headless ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
one_run() {  # job number, binary, filter
  local log="$logs/$1-$(basename "$2").log"
  if "$2" --gtest_filter="$3" >"$log" 2>&1; then rm -f "$log"; fi
}
export -f one_run
export logs
jobs_list=()
args=("$@")
for _ in $(seq "$runs"); do
  for ((k = 0; k < ${#args[@]}; k += 2)); do jobs_list+=("${#jobs_list[@]} ${args[k]} ${args[k+1]}"); done
done
printf '%s\n' "${jobs_list[@]}" | xargs -P "$parallel" -L 1 bash -c 'one_run "$0" "$1" "$2"'
failed=$(ls "$logs" | wc -l)
for f in "$logs"/*.log; do
  [ -e "$f" ] || continue
  echo "== $f"; grep -E 'Failure|FAILED|Expected|Which is|actual|error' "$f" | head -20
done
echo "stress: ${#jobs_list[@]} runs, $failed failed (logs in $logs)"
[ "$failed" -eq 0 ]

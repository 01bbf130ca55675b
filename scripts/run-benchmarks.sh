#!/usr/bin/env bash
# Runs every benchmark program in <build>/bench (bench_*) and prints its output, ratios
# included. Builds nothing: `make bench` builds first. Extra arguments go to each program
# (for example --benchmark_filter=plain, or --small for a quick run on a small register).
# Fails when a program fails, and a program fails when one of its figures was not measured.
set -uo pipefail

build="${1:-build}"
shift || true
bench_dir="$build/bench"
if [ ! -d "$bench_dir" ]; then
  echo "run-benchmarks: no $bench_dir (is Google Benchmark installed, and was the build configured?)" >&2
  exit 1
fi

shopt -s nullglob
programs=()
for program in "$bench_dir"/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "run-benchmarks: no benchmark programs in $bench_dir" >&2
  exit 1
fi

failed=0
for program in "${programs[@]}"; do
  echo "=== $(basename "$program")"
  if ! QT_QPA_PLATFORM=offscreen "$program" "$@"; then
    echo "run-benchmarks: $(basename "$program") failed" >&2
    failed=1
  fi
  echo
done
exit $failed

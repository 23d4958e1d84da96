#!/bin/sh
# The benchmarks of a build folder (argument: the build folder): every Google Benchmark binary,
# then the program's dam-break table (bench/dambreak.sh; BENCH_QUICK=1 for the short table).
set -e
BUILD=${1:-build}
for b in "$BUILD"/bench/*_bench; do
  if [ -x "$b" ]; then "$b" --benchmark_counters_tabular=true; fi
done
sh "$(dirname "$0")/dambreak.sh" "$BUILD"

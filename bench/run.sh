#!/bin/sh
# Run every benchmark binary of a build folder (argument: the build folder).
set -e
BUILD=${1:-build}
for b in "$BUILD"/bench/*_bench; do
  [ -x "$b" ] && "$b" --benchmark_counters_tabular=true
done

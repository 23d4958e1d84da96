#!/bin/sh
# The dam-break throughput table of the program (see dambreak_table.py for the columns).
#
#     sh bench/dambreak.sh BUILD [--quick] [options of dambreak_table.py]
#
# The full table runs 1e4 to 2e6 cells, quadrilaterals and triangles, first and second order, on
# 1, 2, 4 and 8 threads (some ten minutes on 8 cores).  --quick (or BENCH_QUICK=1) keeps 1e4 and
# 1e5 cells with a smaller step budget (about a minute).  Later options override either set.
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
PROGRAM=$(cd "$BUILD" && pwd)/main/ravlenfv
HERE=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$PROGRAM" ]; then
  echo "No program at $PROGRAM: build first." >&2
  exit 1
fi
QUICK=${BENCH_QUICK:-0}
if [ "${1:-}" = "--quick" ]; then
  QUICK=1
  shift
fi
if [ "$QUICK" = 1 ]; then
  set -- --sizes 1e4,1e5 --budget 1e7 "$@"
fi
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
exec python3 "$HERE/dambreak_table.py" "$PROGRAM" "$@"

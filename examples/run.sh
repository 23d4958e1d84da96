#!/bin/sh
# Runs the estuary example: writes its inputs (make_model.py, Python 3 standard library only),
# runs the program on estuary.fvc, says where the results are and how long the run took, and
# draws pictures of them (plot_results.py, with Debian's python3-matplotlib and python3-netcdf4,
# installed here when they are missing).
#
#     sh examples/run.sh [BUILD]      (BUILD: the build folder, default build)
#
# The program takes one thread per CPU it may use unless OMP_NUM_THREADS says otherwise.
set -e
BUILD=${1:-build}
PROGRAM=$(cd "$BUILD" && pwd)/main/ravlenfv
EXAMPLE=$(cd "$(dirname "$0")/estuary" && pwd)

if [ ! -x "$PROGRAM" ]; then
  echo "No program at $PROGRAM: build first (make build)." >&2
  exit 1
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is needed to write the example's model inputs." >&2
  exit 1
fi

cd "$EXAMPLE"
python3 make_model.py

# Files the run leaves are newer than this mark; older ones are an earlier run's.
mark=$(mktemp)
trap 'rm -f "$mark"' EXIT
start=$(date +%s.%N)
status=0
"$PROGRAM" estuary.fvc || status=$?
end=$(date +%s.%N)
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')

echo
if [ "$status" -ne 0 ]; then
  echo "The estuary example failed (status $status) after $seconds s; see $EXAMPLE/log/estuary.log." >&2
  exit "$status"
fi
# The log says how many threads the run took: those of OMP_NUM_THREADS, else one per CPU the
# process may use (its affinity mask and CPU quota), which need not be every core.
threads=$(sed -n 's/^Number of OpenMP threads=//p' log/estuary.log 2>/dev/null | head -n 1)
echo "The estuary example ran in $seconds s (threads: ${threads:-unknown})."
echo "Results in $EXAMPLE/results:"
for f in estuary.nc estuary.xmdf estuary_POINTS.csv estuary_MASS.csv estuary_H.dat estuary_V.dat \
         estuary_SAL.dat estuary_0001.vtk; do
  if [ -f "results/$f" ] && [ "results/$f" -nt "$mark" ]; then
    echo "  $f   $(wc -c <"results/$f" | tr -d ' ') bytes"
  elif [ -f "results/$f" ]; then
    echo "  $f   (from an earlier run: this one did not write it)"
  elif [ "$f" != estuary.xmdf ]; then
    echo "  $f   (missing)"
  fi
done
echo "  (VTK: $(ls results/estuary_*.vtk 2>/dev/null | wc -l | tr -d ' ') files, one every 3 hours)"
echo "Run log: $EXAMPLE/log/estuary.log"

# Pictures.  Debian's packages are modules of Debian's own interpreter, which need not be the
# first python3 on PATH.
echo
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
if ! "$PY" -c "import matplotlib, netCDF4" >/dev/null 2>&1; then
  echo "Installing python3-matplotlib and python3-netcdf4 to draw the results."
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y --no-install-recommends python3-matplotlib python3-netcdf4 >/dev/null ||
    { $SUDO apt-get update >/dev/null && $SUDO apt-get install -y --no-install-recommends \
        python3-matplotlib python3-netcdf4 >/dev/null; } ||
    echo "Could not install them: no pictures (the results above are complete)." >&2
fi
if "$PY" -c "import matplotlib, netCDF4" >/dev/null 2>&1; then
  "$PY" plot_results.py
fi
echo "How to open the results in QGIS and ParaView: examples/README.md"

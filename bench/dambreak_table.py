#!/usr/bin/env python3
"""Runs the dam-break benchmark and prints its table (Python 3 standard library only).

    dambreak_table.py PROGRAM [--sizes 1e4,1e5,1e6,2e6] [--shapes quad,tri] [--orders 1,2]
                      [--threads 1,2,4,8] [--budget 4e7] [--work DIR] [--repeat 1]

For each mesh size and cell shape the model is generated once (gen_dambreak.py) and run with
each spatial order and thread count.  The number of steps is chosen so that a run does about
BUDGET cell-updates (between 20 and 2000 steps).  The columns:

  cells      cells of the mesh
  threads    OpenMP threads (OMP_PROC_BIND=close, OMP_PLACES=cores unless set)
  steps      time steps the program reports ("Number of timesteps executed")
  loop_s     time-loop seconds the program reports ("Elapsed system_time"): set-up excluded
  Mcu/s      million cell-updates per second: cells * steps / loop_s
  per_core   Mcu/s divided by the threads
  eff        parallel efficiency: per_core over the one-thread per_core of the same case
  setup_s    seconds from the start of the program to its "Entering timestep loop" line
  B/cell     peak resident memory of the run (wait4 rusage) divided by the cells
  cpu_s      user and system CPU seconds of the whole run (set-up included): on a shared machine
             loop_s of a one-thread run can be far above it, which shows the run was starved

With --repeat R each run is repeated R times and the fastest loop time is kept, which filters
out the noise of a shared machine.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_dambreak  # noqa: E402


def run_once(program, folder, control, threads):
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    env.setdefault("OMP_PROC_BIND", "close")
    env.setdefault("OMP_PLACES", "cores")
    start = time.monotonic()
    # Line-buffered output, so the set-up ends when its last line arrives.
    cmd = ["stdbuf", "-oL", program, control] if shutil.which("stdbuf") else [program, control]
    proc = subprocess.Popen(cmd, cwd=folder, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    setup = None
    steps = loop = None
    for line in proc.stdout:
        if setup is None and line.startswith("Entering timestep loop"):
            setup = time.monotonic() - start
        elif line.startswith("Number of timesteps executed ="):
            steps = int(line.split("=")[1])
        elif line.startswith("Elapsed system_time ="):
            loop = float(line.split("=")[1].split()[0])
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or steps is None or loop is None:
        raise RuntimeError("%s in %s failed (status %d):\n%s" % (control, folder, proc.returncode, err))
    return {"steps": steps, "loop": loop, "setup": setup, "rss": usage.ru_maxrss * 1024,
            "cpu": usage.ru_utime + usage.ru_stime}


def floats(text):
    return [float(v) for v in text.split(",") if v]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("program")
    ap.add_argument("--sizes", default="1e4,1e5,1e6,2e6")
    ap.add_argument("--shapes", default="quad,tri")
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--budget", type=float, default=4e7)
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "ravlenfv-dambreak"))
    ap.add_argument("--repeat", type=int, default=1)
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    threads = [int(t) for t in floats(a.threads)]
    print("%-5s %5s %9s %7s %6s %8s %8s %8s %6s %8s %7s %8s" % (
        "shape", "order", "cells", "threads", "steps", "loop_s", "Mcu/s", "per_core", "eff", "setup_s", "B/cell",
        "cpu_s"))
    sys.stdout.flush()
    for size in floats(a.sizes):
        for shape in a.shapes.split(","):
            folder = os.path.join(a.work, "%s_%d" % (shape, int(size)))
            steps = int(min(2000, max(20, a.budget / size)))
            cells = gen_dambreak.write_model(folder, int(size), shape, steps)
            for order in [int(o) for o in floats(a.orders)]:
                base = None
                for t in threads:
                    best = None
                    for _ in range(max(1, a.repeat)):
                        r = run_once(program, folder, "order%d.fvc" % order, t)
                        if best is None or r["loop"] < best["loop"]:
                            best = r
                    rate = cells * best["steps"] / best["loop"]
                    if t == 1:
                        base = rate
                    eff = "%5.0f%%" % (100.0 * rate / t / base) if base else "     -"
                    print("%-5s %5d %9d %7d %6d %8.3f %8.2f %8.2f %6s %8.2f %7.0f %8.2f" % (
                        shape, order, cells, t, best["steps"], best["loop"], rate / 1e6, rate / 1e6 / t, eff,
                        best["setup"] or 0.0, best["rss"] / cells, best["cpu"]))
                    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())

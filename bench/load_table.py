#!/usr/bin/env python3
"""Runs models on an idle machine and under a background load (Python 3 standard library only).

    load_table.py PROGRAM [--idle-sizes 1e4,1e5,1e6] [--shapes tri,quad] [--orders 1,2]
                  [--models channel,dambreak1e5] [--threads 1,4,8] [--loads 0,4,8]
                  [--work DIR] [--repeat 1] [--idle-repeat 7] [--budget 2e7]
                  [--idle-budget 1e8] [--env NAME=VALUE ...]

The first table compares, on the idle machine, the program's default team (which adapts to the
load) with a fixed team (OMP_DYNAMIC=false), both with one thread per CPU the process may use
(OMP_NUM_THREADS is not set): the dam break of gen_dambreak.py for each size, cell shape and
spatial order, each run about --idle-budget cell-updates long (1e8: about 2 s on 8 threads at
first order), default and fixed runs taken in turn (each first in every other pair), the fastest
of --idle-repeat kept and the pairs' ratios' median.  Columns:

  shape, order, cells, steps   the model and the steps it runs
  default_s  time-loop seconds of the default ("Elapsed system_time"), the fastest run
  fixed_s    the same with OMP_DYNAMIC=false
  ratio      default_s over fixed_s (above 1: the default is slower)
  paired     the median over the pairs of the default run's time over the fixed run's next to
             it: the host's speed drifts by 10 to 30 % between minutes, more than the fastest
             runs of either kind settle, and a pair shares its minute
  team       the team that ran most of the default run's steps

The second table runs each model of --models with each thread count, once with no other work on
the machine and once while L busy processes (L from --loads) spin on the cores; the benchmark
starts and stops them itself.  The threads are left to the operating system (no OMP_PROC_BIND),
as a user's run is.  Columns:

  model      the model (channel: a steady river reach of 800 quadrilaterals, 2 km by 20 m, with
             many short steps, so that its barriers dominate; dambreak1e5: the dam break of
             gen_dambreak.py with 1e5 quadrilaterals at first order)
  threads    OpenMP threads (OMP_NUM_THREADS)
  load       busy background processes
  wall_s     wall-clock seconds of the whole run
  loop_s     time-loop seconds the program reports ("Elapsed system_time")
  vs_idle    loop_s over the idle loop_s of the same model and thread count
  vs_1thr    loop_s over the loop_s of one thread under the same load
  team       the team that ran most of the steps (the program adapts its team to the load
             unless OMP_DYNAMIC=false is given with --env)

An empty --idle-sizes or --models leaves out its table.  --env adds environment variables to
every run (for example GOMP_SPINCOUNT=... to compare wait policies); a run without
OMP_WAIT_POLICY and GOMP_SPINCOUNT takes the program's own default.
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_dambreak  # noqa: E402


def write_channel(folder):
    """A steady reach: 200 by 4 cells of 10 m by 5 m on a bed falling 1 in 1000, a discharge in
    at the west end and a fixed level at the east end, run for an hour of model time."""
    nx, ny, dx, dy = 200, 4, 10.0, 5.0
    x0, y0 = 300000.0, 6000000.0
    os.makedirs(folder, exist_ok=True)
    out = ["MESH2D\n"]
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i + 1
            out.append("E4Q %d %d %d %d %d 1\n" % (j * nx + i + 1, a, a + 1, a + nx + 2, a + nx + 1))
    for j in range(ny + 1):
        for i in range(nx + 1):
            out.append("ND %d %.3f %.3f %.4f\n" % (j * (nx + 1) + i + 1, x0 + i * dx, y0 + j * dy, -0.001 * i * dx))
    west = [j * (nx + 1) + 1 for j in range(ny + 1)]
    east = [j * (nx + 1) + nx + 1 for j in range(ny + 1)]
    for k, ids in enumerate((west, east)):
        out.append("NS " + " ".join(str(n) for n in ids[:-1]) + " -%d %d\n" % (ids[-1], k + 1))
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        f.write("".join(out))
    with open(os.path.join(folder, "q.csv"), "w") as f:
        f.write("TIME,Q\n0.0,40.0\n10.0,40.0\n")
    with open(os.path.join(folder, "wl.csv"), "w") as f:
        f.write("TIME,WL\n0.0,0.0\n10.0,0.0\n")
    with open(os.path.join(folder, "run.fvc"), "w") as f:
        f.write("! Steady reach: the load benchmark's small model (written by load_table.py)\n"
                "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 1.0\nTIMESTEP LIMITS == 0.01, 5.0\n"
                "CFL == 0.9\nMODE SPLIT == 0\nINITIAL WATER LEVEL == 2.0\nMATERIAL == 1\nBOTTOM ROUGHNESS == 0.03\nEND MATERIAL\n"
                "BC == Q, 1, q.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n")
    return "run.fvc"


def models(work, names, budget):
    out = []
    for name in names:
        folder = os.path.join(work, name)
        if name == "channel":
            out.append((name, folder, write_channel(folder)))
        elif name.startswith("dambreak"):
            cells = int(float(name[len("dambreak"):]))
            gen_dambreak.write_model(folder, cells, "quad", max(20, int(budget / cells)))
            out.append((name, folder, "order1.fvc"))
        else:
            raise SystemExit("unknown model " + name)
    return out


def run_once(program, folder, control, threads, extra_env):
    env = dict(os.environ)
    env.update(extra_env)
    for name in [k for k, v in env.items() if v is None]:
        del env[name]
    if threads is None:
        env.pop("OMP_NUM_THREADS", None)
    else:
        env["OMP_NUM_THREADS"] = str(threads)
    start = time.monotonic()
    proc = subprocess.run([program, control], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    loop, steps, team = None, None, threads
    for line in proc.stdout.splitlines():
        if line.startswith("Number of OpenMP threads=") and team is None:
            team = line.split("=")[1].strip()
        if line.startswith("Number of timesteps executed ="):
            steps = int(line.split("=")[1])
        if line.startswith("Elapsed system_time ="):
            loop = float(line.split("=")[1].split()[0])
        if line.startswith("OpenMP threads of the time loop:"):
            # "8 threads for 10 steps, 4 threads for 900 steps, ..."
            parts = [p.split() for p in line.split(":", 1)[1].split(",")]
            team = max(parts, key=lambda p: int(p[3]))[0]
    if proc.returncode != 0 or loop is None:
        raise RuntimeError("%s in %s failed (status %d):\n%s" % (control, folder, proc.returncode, proc.stderr))
    return wall, loop, team, steps


def idle_table(program, work, sizes, shapes, orders, repeat, budget, extra_env):
    """The default team against a fixed one on the idle machine, runs taken in turn."""
    fixed_env = dict(extra_env)
    fixed_env["OMP_DYNAMIC"] = "false"
    default_env = dict(extra_env)
    default_env["OMP_DYNAMIC"] = None  # unset: the program's default
    print("%-5s %5s %8s %6s %9s %9s %6s %6s %5s" %
          ("shape", "order", "cells", "steps", "default_s", "fixed_s", "ratio", "paired", "team"))
    sys.stdout.flush()
    for shape in shapes:
        for size in sizes:
            cells = int(float(size))
            folder = os.path.join(work, "idle-%s-%d" % (shape, cells))
            n = gen_dambreak.write_model(folder, cells, shape, max(20, int(budget / cells)))
            for order in orders:
                control = "order%d.fvc" % order
                best, pairs = {}, []
                runs = (("default", default_env), ("fixed", fixed_env))
                for k in range(max(1, repeat)):
                    # the first run of a pair is the slower one (up to 10 % on 1e6 cells here), so
                    # each takes the first place in turn
                    pair = {}
                    for name, env in runs if k % 2 == 0 else runs[::-1]:
                        r = run_once(program, folder, control, None, env)
                        pair[name] = r[1]
                        if name not in best or r[1] < best[name][1]:
                            best[name] = r
                    pairs.append(pair["default"] / pair["fixed"])
                d, f = best["default"], best["fixed"]
                paired = sorted(pairs)[len(pairs) // 2] if len(pairs) % 2 else \
                    0.5 * (sorted(pairs)[len(pairs) // 2 - 1] + sorted(pairs)[len(pairs) // 2])
                print("%-5s %5d %8d %6d %9.3f %9.3f %6.3f %6.3f %5s" %
                      (shape, order, n, d[3], d[1], f[1], d[1] / f[1], paired, d[2]))
                sys.stdout.flush()


def start_load(n):
    # Plain spinning processes: each keeps one core busy, as another model or a build would.
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(n)]


def stop_load(procs):
    for p in procs:
        p.kill()
    for p in procs:
        p.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("program")
    ap.add_argument("--idle-sizes", default="1e4,1e5,1e6")
    ap.add_argument("--shapes", default="tri,quad")
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--idle-repeat", type=int, default=7)
    ap.add_argument("--idle-budget", type=float, default=1e8, help="cell-steps of an idle-table run")
    ap.add_argument("--models", default="channel,dambreak1e5")
    ap.add_argument("--threads", default="1,4,8")
    ap.add_argument("--loads", default="0,4,8")
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "ravlenfv-load"))
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--budget", type=float, default=2e7, help="cell-steps of a dam-break run")
    ap.add_argument("--env", action="append", default=[])
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    extra_env = dict(e.split("=", 1) for e in a.env)
    print("Machine: %d CPUs; extra environment: %s" % (os.cpu_count(), extra_env or "none"))
    sizes = [s for s in a.idle_sizes.split(",") if s]
    if sizes:
        print("\nIdle machine, the default team against a fixed one (OMP_DYNAMIC=false), fastest of %d and the median pair:" % max(1, a.idle_repeat))
        idle_table(program, a.work, sizes, a.shapes.split(","), [int(o) for o in a.orders.split(",")],
                   a.idle_repeat, a.idle_budget, extra_env)
    names = [m for m in a.models.split(",") if m]
    if not names:
        return 0
    threads = [int(t) for t in a.threads.split(",")]
    loads = [int(n) for n in a.loads.split(",")]
    print("\nIdle and under a background load of busy processes:")
    print("%-12s %7s %5s %8s %8s %8s %8s %5s" % ("model", "threads", "load", "wall_s", "loop_s", "vs_idle", "vs_1thr", "team"))
    sys.stdout.flush()
    for name, folder, control in models(a.work, names, a.budget):
        idle, one = {}, {}
        for n in loads:
            procs = start_load(n)
            try:
                time.sleep(0.5 if n else 0.0)
                for t in threads:
                    best = None
                    for _ in range(max(1, a.repeat)):
                        r = run_once(program, folder, control, t, extra_env)
                        if best is None or r[1] < best[1]:
                            best = r
                    if n == 0:
                        idle[t] = best[1]
                    if t == 1:
                        one[n] = best[1]
                    vs_idle = "%8.2f" % (best[1] / idle[t]) if t in idle else "%8s" % "-"
                    vs_one = "%8.2f" % (best[1] / one[n]) if n in one else "%8s" % "-"
                    print("%-12s %7d %5d %8.2f %8.2f %s %s %5s" % (name, t, n, best[0], best[1], vs_idle, vs_one, best[2]))
                    sys.stdout.flush()
            finally:
                stop_load(procs)
    return 0


if __name__ == "__main__":
    sys.exit(main())

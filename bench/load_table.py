#!/usr/bin/env python3
"""Runs models on an idle machine and under a background load (Python 3 standard library only).

    load_table.py PROGRAM [--models channel,dambreak1e5] [--threads 1,4,8] [--loads 0,4,8]
                  [--work DIR] [--repeat 1] [--env NAME=VALUE ...]

Each model is run with each thread count, once with no other work on the machine and once while
L busy processes (L from --loads) spin on the cores; the benchmark starts and stops them itself.
The threads are left to the operating system (no OMP_PROC_BIND), as a user's run is.  Columns:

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

--env adds environment variables to every run (for example GOMP_SPINCOUNT=... to compare wait
policies); a run without OMP_WAIT_POLICY and GOMP_SPINCOUNT takes the program's own default.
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


def models(work, names):
    out = []
    for name in names:
        folder = os.path.join(work, name)
        if name == "channel":
            out.append((name, folder, write_channel(folder)))
        elif name.startswith("dambreak"):
            cells = int(float(name[len("dambreak"):]))
            gen_dambreak.write_model(folder, cells, "quad", max(20, int(2e7 / cells)))
            out.append((name, folder, "order1.fvc"))
        else:
            raise SystemExit("unknown model " + name)
    return out


def run_once(program, folder, control, threads, extra_env):
    env = dict(os.environ)
    env.update(extra_env)
    env["OMP_NUM_THREADS"] = str(threads)
    start = time.monotonic()
    proc = subprocess.run([program, control], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    loop, team = None, threads
    for line in proc.stdout.splitlines():
        if line.startswith("Elapsed system_time ="):
            loop = float(line.split("=")[1].split()[0])
        if line.startswith("OpenMP threads of the time loop:"):
            # "8 threads for 10 steps, 4 threads for 900 steps, ..."
            parts = [p.split() for p in line.split(":", 1)[1].split(",")]
            team = max(parts, key=lambda p: int(p[3]))[0]
    if proc.returncode != 0 or loop is None:
        raise RuntimeError("%s in %s failed (status %d):\n%s" % (control, folder, proc.returncode, proc.stderr))
    return wall, loop, team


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
    ap.add_argument("--models", default="channel,dambreak1e5")
    ap.add_argument("--threads", default="1,4,8")
    ap.add_argument("--loads", default="0,4,8")
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "ravlenfv-load"))
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--env", action="append", default=[])
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    extra_env = dict(e.split("=", 1) for e in a.env)
    threads = [int(t) for t in a.threads.split(",")]
    loads = [int(n) for n in a.loads.split(",")]
    print("Machine: %d CPUs; extra environment: %s" % (os.cpu_count(), extra_env or "none"))
    print("%-12s %7s %5s %8s %8s %8s %8s %5s" % ("model", "threads", "load", "wall_s", "loop_s", "vs_idle", "vs_1thr", "team"))
    sys.stdout.flush()
    for name, folder, control in models(a.work, a.models.split(",")):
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

#!/usr/bin/env python3
"""Thacker's planar oscillation in a paraboloid basin: the error table (Python 3 standard library).

    thacker_table.py RAVLENFV [--quads 100,200] [--tris 71,141] [--alts 71,141] [--orders 1,2]
                     [--threads 4] [--split 0] [--keep DIR] [--extra "KEY == VALUE"]...

The frictionless basin z = -h0 (1 - r^2 / a^2) (side 4 km, a = 1 km, h0 = 10 m) holds a planar
water surface whose wet disc circles the centre at distance p = 500 m with the period
T = 2 pi a / sqrt(2 g h0); the velocity is uniform, (-p w sin wt, p w cos wt).  Each model runs one
period from the exact state at t = 0 and is compared with the exact depth at the cell centroids
at the model time of its last record (EXACT TIMESTEP: the record is written at the first step
that reaches its time, up to a step later): the relative L1 error sum |h - h_exact| A / sum h_exact A.

--quads N: N by N squares; --tris N: N by N squares each cut into two triangles along its
south-west to north-east diagonal (2 N^2 cells); --alts N: the same with the diagonals alternating
from square to square (the union-jack pattern).  Prints one row per shape, resolution and order.
The program writes its results as NetCDF; ncdump reads them.  --split 0 or 1 writes MODE SPLIT
with that value (the default, 0), --split default leaves the key out so the program's own default
applies; cpu_s is the user and system CPU time of the run.
"""
import argparse
import math
import os
import re
import resource
import subprocess
import sys
import tempfile

G = 9.81  # the program's default gravity
SIDE, A, H0, P = 4000.0, 1000.0, 10.0, 500.0
OMEGA = math.sqrt(2.0 * G * H0) / A
PERIOD = 2.0 * math.pi / OMEGA
X0, Y0 = 300000.0, 6000000.0  # projected coordinates, far from anything that looks like degrees


def bed(x, y):
    xr, yr = x - X0 - 0.5 * SIDE, y - Y0 - 0.5 * SIDE
    return -H0 * (1.0 - (xr * xr + yr * yr) / (A * A))


def depth(x, y, t):
    xr, yr = x - X0 - 0.5 * SIDE, y - Y0 - 0.5 * SIDE
    dx, dy = xr - P * math.cos(OMEGA * t), yr - P * math.sin(OMEGA * t)
    return max(0.0, H0 * (1.0 - (dx * dx + dy * dy) / (A * A)))


def cells(n, triangles):
    """Centroid and area of each cell in the mesh's order (triangles: True, or "alt")."""
    h = SIDE / n
    out = []
    for j in range(n):
        for i in range(n):
            xa, ya = X0 + i * h, Y0 + j * h
            if triangles == "alt" and (i + j) % 2 == 1:
                out.append((xa + h / 3.0, ya + h / 3.0, 0.5 * h * h))
                out.append((xa + 2.0 * h / 3.0, ya + 2.0 * h / 3.0, 0.5 * h * h))
            elif triangles:
                out.append((xa + 2.0 * h / 3.0, ya + h / 3.0, 0.5 * h * h))
                out.append((xa + h / 3.0, ya + 2.0 * h / 3.0, 0.5 * h * h))
            else:
                out.append((xa + 0.5 * h, ya + 0.5 * h, h * h))
    return out



def grid_elements(nx, ny, triangles):
    """The 2dm header and element lines of an nx by ny grid of squares (nodes numbered row by row
    from 1), each square cut along its SW-NE diagonal when triangles (along alternating
    diagonals when triangles is "alt")."""
    lines = ["MESH2D\n"]
    eid = 0
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i + 1
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            if triangles == "alt" and (i + j) % 2 == 1:
                lines.append("E3T %d %d %d %d 1\n" % (eid + 1, a, b, d))
                lines.append("E3T %d %d %d %d 1\n" % (eid + 2, b, c, d))
                eid += 2
            elif triangles:
                lines.append("E3T %d %d %d %d 1\n" % (eid + 1, a, b, c))
                lines.append("E3T %d %d %d %d 1\n" % (eid + 2, a, c, d))
                eid += 2
            else:
                eid += 1
                lines.append("E4Q %d %d %d %d %d 1\n" % (eid, a, b, c, d))
    return lines

def write_model(folder, n, triangles, order, extra, split="0"):
    h = SIDE / n
    lines = grid_elements(n, n, triangles)
    for j in range(n + 1):
        for i in range(n + 1):
            x, y = X0 + i * h, Y0 + j * h
            lines.append("ND %d %.10g %.10g %.10g\n" % (j * (n + 1) + i + 1, x, y, bed(x, y)))
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        f.write("".join(lines))
    # the exact state at t = 0: the planar level where the water stands, else a level below the bed
    ic = ["ID,WL,U,V\n"]
    for k, (x, y, _) in enumerate(cells(n, triangles)):
        hx = depth(x, y, 0.0)
        if hx > 0.0:
            ic.append("%d,%.9g,0,%.9g\n" % (k + 1, bed(x, y) + hx, P * OMEGA))
        else:
            ic.append("%d,-1000,0,0\n" % (k + 1))
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("".join(ic))
    keys = [
        "GEOMETRY 2D == mesh.2dm",
        "START TIME == 0.0",
        "END TIME == %.12g" % (PERIOD / 3600.0),
        "TIMESTEP LIMITS == 0.01, 10.0",
    ] + ([] if split == "default" else ["MODE SPLIT == %s" % split]) + [
        "SPATIAL ORDER == %d" % order,
        "INCLUDE BED FRICTION == 0",
        "INITIAL CONDITION 2D == ic.csv",
    ] + list(extra) + [
        "OUTPUT == NETCDF",
        "OUTPUT PARAMETERS == D",
        "OUTPUT INTERVAL == %.12g" % PERIOD,
        "EXACT TIMESTEP == 1",
        "END OUTPUT",
    ]
    with open(os.path.join(folder, "thacker.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")


def ncdump_values(path, var):
    out = subprocess.run(["ncdump", "-v", var, path], capture_output=True, text=True, check=True).stdout
    body = out[out.index("data:"):]
    body = body[body.index(" %s =" % var) + len(var) + 3:]
    body = body[: body.index(";")]
    return [float("nan") if v == "_" else float(v) for v in re.split(r"[,\s]+", body.strip()) if v]


def run_case(exe, n, triangles, order, threads, extra, keep=None, split="0"):
    folder = keep or tempfile.mkdtemp(prefix="thacker_")
    os.makedirs(folder, exist_ok=True)
    write_model(folder, n, triangles, order, extra, split)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run([exe, "thacker.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    if r.returncode != 0:
        sys.exit("run failed in %s:\n%s%s" % (folder, r.stdout[-2000:], r.stderr[-2000:]))
    nc = os.path.join(folder, "thacker.nc")
    d = ncdump_values(nc, "D")
    t = ncdump_values(nc, "ResTime")[-1] * 3600.0
    cs = cells(n, triangles)
    last = d[len(d) - len(cs):]
    err = vol = 0.0
    for (x, y, area), hm in zip(cs, last):
        hx = depth(x, y, t)
        err += abs((0.0 if math.isnan(hm) else hm) - hx) * area
        vol += hx * area
    return err / vol, t, len(cs), cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("--quads", default="100,200")
    ap.add_argument("--tris", default="71,141")
    ap.add_argument("--alts", default="")
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--split", default="0", choices=["0", "1", "default"],
                    help="MODE SPLIT == 0 or 1, or no MODE SPLIT line (the program's default)")
    ap.add_argument("--keep", default=None, help="folder to keep the models in")
    ap.add_argument("--extra", action="append", default=[], help="another control line")
    args = ap.parse_args()
    exe = os.path.abspath(args.exe)
    print("%-5s %7s %8s %5s %9s %9s %8s" % ("shape", "cells", "dx_m", "order", "time_s", "rel_L1", "cpu_s"))
    for shape, sizes in (("quad", args.quads), ("tri", args.tris), ("alt", args.alts)):
        for n in [int(s) for s in sizes.split(",") if s]:
            for order in [int(o) for o in args.orders.split(",")]:
                keep = None if args.keep is None else os.path.join(args.keep, "%s%d_o%d" % (shape, n, order))
                tri = {"quad": False, "tri": True, "alt": "alt"}[shape]
                e, t, nc, cpu = run_case(exe, n, tri, order, args.threads, args.extra, keep, args.split)
                print("%-5s %7d %8.2f %5d %9.2f %9.4f %8.2f" % (shape, nc, SIDE / n, order, t, e, cpu), flush=True)


if __name__ == "__main__":
    main()

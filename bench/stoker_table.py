#!/usr/bin/env python3
"""Stoker's dam break on every diagonal pattern: the error table (Python 3 standard library).

    stoker_table.py RAVLENFV [--dx 2,1] [--orders 1,2] [--shapes quad,single,alternate]
                    [--h0 10] [--h1 1] [--length 1000] [--width 8] [--time 30] [--threads 4]

A frictionless channel LENGTH by WIDTH with still water H0 deep west of its middle and H1 deep
east of it; each run lasts TIME seconds and is compared with Stoker's exact depth (the
rarefaction, the constant state and the bore) at the cell centroids: the relative L1 error
sum |h - h_exact| A / sum h_exact A over the channel (--h1 0: Ritter's rarefaction over a dry
bed).  Shapes: quad, squares of side DX; single, squares cut along their south-west to north-east
diagonal; alternate, squares cut along diagonals that alternate from square to square (the
union-jack pattern of gen_dambreak.py).
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from thacker_table import ncdump_values  # noqa: E402  (the result reader)

G = 9.81  # the program's default gravity


def stoker(h0, h1):
    """The exact solution's depth at x / t = xi (dam at x = 0); Ritter's over a dry bed for h1 0."""
    c0 = math.sqrt(G * h0)
    if h1 <= 0.0:
        return lambda xi: h0 if xi <= -c0 else (2.0 * c0 - xi) ** 2 / (9.0 * G) if xi < 2.0 * c0 else 0.0

    def misfit(h):
        return 2.0 * (c0 - math.sqrt(G * h)) - (h - h1) * math.sqrt(0.5 * G * (h + h1) / (h * h1))

    lo, hi = h1, h0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if misfit(mid) > 0.0:
            lo = mid
        else:
            hi = mid
    h2 = 0.5 * (lo + hi)
    c2 = math.sqrt(G * h2)
    u2 = 2.0 * (c0 - c2)
    s = h2 * u2 / (h2 - h1)

    def depth(xi):
        if xi <= -c0:
            return h0
        if xi <= u2 - c2:
            return (2.0 * c0 - xi) ** 2 / (9.0 * G)
        return h2 if xi < s else h1

    return depth


def mesh(nx, ny, dx, shape):
    """The 2dm text and the (x, y, area) of each cell."""
    lines, cells = ["MESH2D\n"], []
    eid = 0
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i + 1
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            xa, ya = i * dx, j * dx
            if shape == "quad":
                eid += 1
                lines.append("E4Q %d %d %d %d %d 1\n" % (eid, a, b, c, d))
                cells.append((xa + 0.5 * dx, ya + 0.5 * dx, dx * dx))
            elif shape == "single" or (i + j) % 2 == 0:
                lines.append("E3T %d %d %d %d 1\nE3T %d %d %d %d 1\n" % (eid + 1, a, b, c, eid + 2, a, c, d))
                cells += [(xa + 2 * dx / 3, ya + dx / 3, 0.5 * dx * dx), (xa + dx / 3, ya + 2 * dx / 3, 0.5 * dx * dx)]
                eid += 2
            else:
                lines.append("E3T %d %d %d %d 1\nE3T %d %d %d %d 1\n" % (eid + 1, a, b, d, eid + 2, b, c, d))
                cells += [(xa + dx / 3, ya + dx / 3, 0.5 * dx * dx), (xa + 2 * dx / 3, ya + 2 * dx / 3, 0.5 * dx * dx)]
                eid += 2
    for j in range(ny + 1):
        for i in range(nx + 1):
            lines.append("ND %d %.10g %.10g 0\n" % (j * (nx + 1) + i + 1, i * dx, j * dx))
    return "".join(lines), cells


def run_case(exe, a, dx, shape, order):
    folder = tempfile.mkdtemp(prefix="stoker_")
    nx, ny = int(round(a.length / dx)), int(round(a.width / dx))
    text, cells = mesh(nx, ny, dx, shape)
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        f.write(text)
    x_dam = 0.5 * a.length
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("ID,WL,U,V\n")
        for k, (x, _, _) in enumerate(cells):
            f.write("%d,%.9g,0,0\n" % (k + 1, a.h0 if x < x_dam else a.h1))
    keys = ["GEOMETRY 2D == mesh.2dm", "START TIME == 0.0", "END TIME == %.12g" % (a.time / 3600.0),
            "TIMESTEP LIMITS == 0.001, 10.0", "SPATIAL ORDER == %d" % order, "INCLUDE BED FRICTION == 0",
            "INITIAL CONDITION 2D == ic.csv", "OUTPUT == NETCDF", "OUTPUT PARAMETERS == D",
            "OUTPUT INTERVAL == %.12g" % a.time, "END OUTPUT"]
    with open(os.path.join(folder, "stoker.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")
    env = dict(os.environ, OMP_NUM_THREADS=str(a.threads), OMP_WAIT_POLICY="PASSIVE")
    r = subprocess.run([exe, "stoker.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("run failed in %s:\n%s%s" % (folder, r.stdout[-2000:], r.stderr[-2000:]))
    nc = os.path.join(folder, "stoker.nc")
    d = ncdump_values(nc, "D")
    t = ncdump_values(nc, "ResTime")[-1] * 3600.0
    last = d[len(d) - len(cells):]
    exact = stoker(a.h0, a.h1)
    err = vol = 0.0
    for (x, _, area), hm in zip(cells, last):
        hx = exact((x - x_dam) / t)
        err += abs(hm - hx) * area
        vol += hx * area
    return err / vol, len(cells)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("exe")
    p.add_argument("--dx", default="2,1")
    p.add_argument("--orders", default="1,2")
    p.add_argument("--shapes", default="quad,single,alternate")
    p.add_argument("--h0", type=float, default=10.0)
    p.add_argument("--h1", type=float, default=1.0)
    p.add_argument("--length", type=float, default=1000.0)
    p.add_argument("--width", type=float, default=8.0)
    p.add_argument("--time", type=float, default=30.0)
    p.add_argument("--threads", type=int, default=4)
    a = p.parse_args()
    a.exe = os.path.abspath(a.exe)
    print("%-10s %5s %6s %8s %10s" % ("shape", "order", "dx", "cells", "L1"))
    for shape in a.shapes.split(","):
        for order in [int(o) for o in a.orders.split(",")]:
            for dx in [float(v) for v in a.dx.split(",")]:
                err, n = run_case(a.exe, a, dx, shape, order)
                print("%-10s %5d %6g %8d %10.5f" % (shape, order, dx, n, err))
                sys.stdout.flush()


if __name__ == "__main__":
    main()

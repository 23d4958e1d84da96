#!/usr/bin/env python3
"""Steady flow over a bump in a frictionless channel: the error table (Python 3 standard library).

    bump_table.py RAVLENFV [--cases sub,trans,shock] [--dx 0.1,0.05] [--across 5] [--orders 1,2]
                  [--tris | --alts] [--outflow WL|ZG] [--hours H] [--threads 2] [--keep DIR]
                  [--extra "KEY == VALUE"]...

A channel 25 m long and 0.5 m wide with walls at its sides and a bed z = 0.2 - 0.05 (x - 10)^2 for
8 m < x < 12 m (0 elsewhere), fed with a discharge q per unit width at its west end (Goutal and
Maurel's cases, as in the SWASHES collection):

  sub    q = 4.42 m2/s, level 2 m at the east end: subcritical throughout;
  trans  q = 1.53 m2/s, subcritical upstream, critical at the crest, supercritical downstream
         (the east end passes the flow: a level boundary below it, or --outflow ZG);
  shock  q = 0.18 m2/s, level 0.33 m at the east end: supercritical behind the crest up to a
         hydraulic jump.

The exact depth of each cell comes from Bernoulli's equation over the cell's own bed level (the
critical depth at the crest on the transcritical branches) and, for the shock, the jump where the
supercritical branch's conjugate depth (the momentum balance across the jump) meets the
subcritical branch of the downstream level.  Prints per case, mesh and order: the relative L1
error of the depth, the same against Bernoulli's depth over the smooth bed at the centroid
(L1_smooth: the cells' beds, the means of their vertices, lie below the smooth bed by b''dx^2/8,
which first order follows), the largest relative error of the discharge hu, the energy heads at 2 m and
23 m, the crest depth, the jump position (mean over the rows), the largest depth difference
across the channel, the largest cross velocity and the largest difference between the rows
mirrored about the centre line.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import thacker_table  # noqa: E402  (the grid writer)

G = 9.81
LENGTH, WIDTH = 25.0, 0.5
X0, Y0 = float(os.environ.get("BUMP_X0", 300000.0)), float(os.environ.get("BUMP_Y0", 6000000.0))
CASES = {  # q [m2/s], downstream level [m] (None: supercritical outflow), initial level [m]
    "sub": (4.42, 2.0, 2.0),
    "trans": (1.53, None, 0.66),
    "shock": (0.18, 0.33, 0.33),
}


def bed(x):
    return 0.2 - 0.05 * (x - 10.0) ** 2 if 8.0 < x < 12.0 else 0.0


def root(q, e, z, super_):
    """Depth of energy head e over bed z on the sub- or supercritical branch (bisection)."""
    hc = (q * q / G) ** (1.0 / 3.0)
    f = lambda h: h + z + q * q / (2.0 * G * h * h) - e
    if f(hc) >= 0.0:
        return hc
    lo, hi = (1e-6, hc) if super_ else (hc, 50.0)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        # f falls towards hc on the supercritical branch and rises beyond it on the subcritical one
        if (f(mid) > 0.0) == super_:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


class Exact:
    def __init__(self, case):
        self.q, self.hd, _ = CASES[case]
        q = self.q
        hc = (q * q / G) ** (1.0 / 3.0)
        self.e_crit = 1.5 * hc + 0.2  # the head that passes the crest critically
        self.case = case
        self.xs = None
        if case == "sub":
            self.e_down = self.hd + q * q / (2.0 * G * self.hd ** 2)
        elif case == "shock":
            self.e_down = self.hd + q * q / (2.0 * G * self.hd ** 2)
            # jump position: where the supercritical depth's conjugate is the downstream branch's
            def misfit(x):
                h1 = root(q, self.e_crit, bed(x), True)
                fr = q / (h1 * math.sqrt(G * h1))
                h2 = 0.5 * h1 * (math.sqrt(1.0 + 8.0 * fr * fr) - 1.0)
                return h2 - root(q, self.e_down, bed(x), False)
            lo, hi = 10.0, 12.0
            for _ in range(100):
                mid = 0.5 * (lo + hi)
                if misfit(mid) > 0.0:
                    lo = mid
                else:
                    hi = mid
            self.xs = 0.5 * (lo + hi)

    def depth(self, x, z):
        q = self.q
        if self.case == "sub":
            return root(q, self.e_down, z, False)
        if x <= 10.0:
            return root(q, self.e_crit, z, False)
        if self.case == "trans" or x < self.xs:
            return root(q, self.e_crit, z, True)
        return root(q, self.e_down, z, False)


def tri_x(i, j, t, tris):
    """Centroid distance from the west end, in cells, of triangle t of square (i, j), and the
    offsets of its three nodes (0: the square's west side, 1: its east side)."""
    if tris == "alt" and (i + j) % 2 == 1:
        return (i + 1.0 / 3.0, (0, 1, 0)) if t == 0 else (i + 2.0 / 3.0, (1, 1, 0))
    return (i + 2.0 / 3.0, (0, 1, 1)) if t == 0 else (i + 1.0 / 3.0, (0, 1, 0))


def write_model(folder, case, dx, ny, order, tris, outflow, hours, extra, init="rest"):
    q, hd, h_init = CASES[case]
    nx = int(round(LENGTH / dx))
    dy = WIDTH / ny
    lines = thacker_table.grid_elements(nx, ny, tris)
    for j in range(ny + 1):
        for i in range(nx + 1):
            x = i * dx
            lines.append("ND %d %.10g %.10g %.10g\n" % (j * (nx + 1) + i + 1, X0 + x, Y0 + j * dy, bed(x)))
    for i in (0, nx):
        ids = [str(j * (nx + 1) + i + 1) for j in range(ny + 1)]
        ids[-1] = "-" + ids[-1]
        lines.append("NS %s %d\n" % (" ".join(ids), 1 if i == 0 else 2))
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        f.write("".join(lines))
    with open(os.path.join(folder, "q.csv"), "w") as f:
        f.write("TIME,Q\n0.0,%.9g\n1000.0,%.9g\n" % (q * WIDTH, q * WIDTH))
    keys = [
        "GEOMETRY 2D == mesh.2dm",
        "START TIME == 0.0",
        "END TIME == %.12g" % hours,
        "TIMESTEP LIMITS == 0.0001, 1.0",
        "MODE SPLIT == 0",
        "SPATIAL ORDER == %d" % order,
        "INCLUDE BED FRICTION == 0",
    ]
    if init == "exact":
        # the exact steady state over the cell's bed level (the mean of its nodes)
        ex = Exact(case)
        ic = ["ID,WL,U,V\n"]
        for j in range(ny):
            for i in range(nx):
                for t in range(2 if tris else 1):
                    if tris:
                        xc, nodes = tri_x(i, j, t, tris)
                        x = xc * dx
                        zc = sum(bed((i + k) * dx) for k in nodes) / 3.0
                    else:
                        x = (i + 0.5) * dx
                        zc = 0.5 * (bed(i * dx) + bed((i + 1) * dx))
                    h = ex.depth(x, zc)
                    ic.append("%d,%.9g,%.9g,0\n" % (len(ic), zc + h, q / h))
        with open(os.path.join(folder, "ic.csv"), "w") as f:
            f.write("".join(ic))
        keys += ["INITIAL CONDITION 2D == ic.csv"]
    else:
        keys += ["INITIAL WATER LEVEL == %.9g" % h_init]
    keys += [
        "BC == Q, 1, q.csv",
        "END BC",
    ]
    if outflow == "ZG":
        keys += ["BC == ZG, 2", "END BC"]
    else:
        level = hd if hd is not None else 0.0  # a level below the supercritical flow
        with open(os.path.join(folder, "wl.csv"), "w") as f:
            f.write("TIME,WL\n0.0,%.9g\n1000.0,%.9g\n" % (level, level))
        keys += ["BC == WL, 2, wl.csv", "END BC"]
    keys += list(extra) + [
        "OUTPUT == NETCDF",
        "OUTPUT PARAMETERS == D, ZB, V",
        "OUTPUT INTERVAL == %.12g" % (hours * 3600.0 / 10.0),
        "END OUTPUT",
    ]
    with open(os.path.join(folder, "bump.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")
    return nx


def ncdump_values(path, var):
    out = subprocess.run(["ncdump", "-v", var, path], capture_output=True, text=True, check=True).stdout
    body = out[out.index("data:"):]
    body = body[body.index(" %s =" % var) + len(var) + 3:]
    body = body[: body.index(";")]
    return [float("nan") if v == "_" else float(v) for v in re.split(r"[,\s]+", body.strip()) if v]


def run_case(exe, case, dx, ny, order, tris, outflow, hours, threads, extra, keep=None, init="rest"):
    folder = keep or tempfile.mkdtemp(prefix="bump_")
    os.makedirs(folder, exist_ok=True)
    nx = write_model(folder, case, dx, ny, order, tris, outflow, hours, extra, init)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    r = subprocess.run([exe, "bump.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("run failed in %s:\n%s%s" % (folder, r.stdout[-2000:], r.stderr[-2000:]))
    nc = os.path.join(folder, "bump.nc")
    per = 2 if tris else 1
    n = nx * ny * per
    d = ncdump_values(nc, "D")[-n:]
    d_prev = ncdump_values(nc, "D")[-2 * n:-n]
    zb = ncdump_values(nc, "ZB")[-n:]
    vx = ncdump_values(nc, "V_x")[-n:]
    vy = ncdump_values(nc, "V_y")[-n:]
    ex = Exact(case)
    q = ex.q
    dy = WIDTH / ny
    err = vol = errc = 0.0
    qerr = vmax = 0.0
    rows = [[None] * (nx * per) for _ in range(ny)]
    for j in range(ny):
        for i in range(nx):
            for t in range(per):
                k = (j * nx + i) * per + t
                if tris:
                    x = tri_x(i, j, t, tris)[0] * dx
                else:
                    x = (i + 0.5) * dx
                hx = ex.depth(x, zb[k])
                err += abs(d[k] - hx)
                errc += abs(d[k] - ex.depth(x, bed(x)))
                vol += hx
                qerr = max(qerr, abs(d[k] * vx[k] - q) / q)
                vmax = max(vmax, abs(vy[k]))
                rows[j][i * per + t] = (x, d[k], vx[k], zb[k])
    steady = max(abs(a - b) for a, b in zip(d, d_prev))

    def head(x):
        vals = [r[min(range(len(r)), key=lambda m: abs(r[m][0] - x))] for r in rows]
        return sum(v[1] + v[3] + v[2] ** 2 / (2 * G) for v in vals) / len(vals)

    crest = sum(min(rows[j], key=lambda v: abs(v[0] - 10.0))[1] for j in range(ny)) / ny
    spread = max(max(rows[j][m][1] for j in range(ny)) - min(rows[j][m][1] for j in range(ny))
                 for m in range(nx * per))
    mirror = max(abs(rows[j][m][1] - rows[ny - 1 - j][m][1]) for j in range(ny) for m in range(nx * per))
    jump = float("nan")
    if case == "shock":
        xs = []
        for r in rows:
            # the first cell past the crest deeper than the mean of the conjugate depths there
            h1 = root(q, ex.e_crit, bed(ex.xs), True)
            h2 = root(q, ex.e_down, bed(ex.xs), False)
            mid = 0.5 * (h1 + h2)
            for m in range(1, len(r)):
                if r[m][0] > 10.2 and r[m - 1][1] < mid <= r[m][1]:
                    a, b = r[m - 1], r[m]
                    xs.append(a[0] + (mid - a[1]) / (b[1] - a[1]) * (b[0] - a[0]))
                    break
        jump = sum(xs) / len(xs) if xs else float("nan")
    return dict(l1=err / vol, l1c=errc / vol, qerr=qerr, e_up=head(2.0), e_down=head(23.0), crest=crest, jump=jump,
                spread=spread, vmax=vmax, mirror=mirror, steady=steady, n=n)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("--cases", default="sub,trans,shock")
    ap.add_argument("--dx", default="0.1,0.05")
    ap.add_argument("--across", type=int, default=5)
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--tris", action="store_true")
    ap.add_argument("--alts", action="store_true", help="triangles whose diagonals alternate (union jack)")
    ap.add_argument("--outflow", default="WL")
    ap.add_argument("--hours", type=float, default=0.1)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--keep", default=None)
    ap.add_argument("--extra", action="append", default=[])
    ap.add_argument("--init", default="rest", help="rest (the initial level) or exact (the exact steady state)")
    args = ap.parse_args()
    exe = os.path.abspath(args.exe)
    print("%-5s %5s %6s %3s %9s %9s %9s %7s %7s %6s %7s %8s %8s %8s %8s" %
          ("case", "dx", "cells", "ord", "rel_L1", "L1_smooth", "q_err", "E_up", "E_down", "crest", "jump", "spread",
           "v_max", "mirror", "steady"))
    for case in args.cases.split(","):
        for dx in [float(s) for s in args.dx.split(",")]:
            for order in [int(o) for o in args.orders.split(",")]:
                keep = None if args.keep is None else os.path.join(args.keep, "%s_%g_o%d" % (case, dx, order))
                tris = "alt" if args.alts else args.tris
                r = run_case(exe, case, dx, args.across, order, tris, args.outflow, args.hours,
                             args.threads, args.extra, keep, args.init)
                print("%-5s %5.3f %6d %3d %9.2e %9.2e %9.2e %7.4f %7.4f %6.4f %7.3f %8.2e %8.2e %8.2e %8.1e" %
                      (case, dx, r["n"], order, r["l1"], r["l1c"], r["qerr"], r["e_up"], r["e_down"], r["crest"],
                       r["jump"], r["spread"], r["vmax"], r["mirror"], r["steady"]), flush=True)


if __name__ == "__main__":
    main()

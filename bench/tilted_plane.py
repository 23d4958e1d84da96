#!/usr/bin/env python3
"""Rain on a tilted plane against the kinematic wave (Python 3 standard library and ncdump).

    tilted_plane.py RAVLENFV [--shapes quad,tri,alt,irr] [--dx 2,5] [--orders 1,2]
                    [--planes 0.02:0.02,0.02:0.03,0.005:0.02,0.005:0.03] [--jobs 3]
                    [--extra "KEY == VALUE"]... [--keep DIR] [--end-min 40]

A plane 100 m long (x) and 20 m wide falls at slope S towards its east side, where a QN
boundary at the bed slope lets the water out; the other sides are walls.  Rain of 50 mm/h falls
on every cell (BC == PRECIP, sub-type 1) for 30 minutes onto the dry bed, then stops.  Manning's
n on every cell; every other setting is the program's default (mode splitting included) unless
--extra says otherwise.

The reference is the kinematic wave, alpha = sqrt(S)/n, m = 5/3: at equilibrium the sheet is
h(x) = (i x / alpha)^0.6 (x from the divide), the outflow i L per metre, reached at
t_e = (L i^(1 - m) / alpha)^(1/m); the outflow reaches 95 % of it at 0.95^0.6 t_e.

Shapes: quad (squares), tri (squares cut along one diagonal), alt (diagonals alternating from
square to square), irr (an irregular Delaunay mesh of jittered points, written here).  Each row
gives, at the last record before the rain stops:
  vol     stored volume over the kinematic storage
  hmid    mean depth of the cells within dx of mid-slope over (i 50 / alpha)^0.6
  spread  largest less smallest depth over the kinematic depth of the cells at 20-90 m
  t95     the time the outflow first reaches 95 % of i L W, over the kinematic one
  swing   largest less smallest outflow from 1.3 t_e to the end of the rain, over i L W
  peak    largest outflow over i L W
  umax    largest speed of any record during the rain over the kinematic speed at the outlet
  bal     (rain - outflow - stored at the end) over the rain, from the FLUX and MASS records of
          every step
"""
import argparse
import concurrent.futures
import math
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from thacker_table import ncdump_values  # noqa: E402

LX, LY = 100.0, 20.0
RAIN_MM_H = 50.0
RAIN_MIN = 30.0
I = RAIN_MM_H / 1000.0 / 3600.0  # m/s
X0, Y0 = 300000.0, 6000000.0


def kinematic(S, n, I=I):
    alpha = math.sqrt(S) / n
    m = 5.0 / 3.0
    te = (LX * I ** (1.0 - m) / alpha) ** (1.0 / m)
    h = lambda x: (I * max(x, 0.0) / alpha) ** 0.6
    storage = (I / alpha) ** 0.6 * LX ** 1.6 / 1.6 * LY
    return alpha, te, h, storage


# --- meshes --------------------------------------------------------------------------------


def grid_mesh(dx, shape, lx=LX, ly=LY, x0=0.0):
    """nx by ny squares of side dx from (x0, 0): quad, or cut along one diagonal (tri) or along
    alternating ones (alt)."""
    nx, ny = int(round(lx / dx)), int(round(ly / dx))
    nodes = [(x0 + i * dx, j * dx) for j in range(ny + 1) for i in range(nx + 1)]
    cells = []
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            if shape == "quad":
                cells.append((a, b, c, d))
            elif shape == "alt" and (i + j) % 2 == 1:
                cells += [(a, b, d), (b, c, d)]
            else:
                cells += [(a, b, c), (a, c, d)]
    return nodes, cells


def circumcircle(p, q, r):
    ax, ay = p
    bx, by = q
    cx, cy = r
    d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
    if abs(d) < 1e-12:
        return (0.0, 0.0, float("inf"))
    ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d
    uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d
    return (ux, uy, (ax - ux) ** 2 + (ay - uy) ** 2)


def delaunay(points):
    """Bowyer-Watson triangulation of the points (indices into points), anticlockwise."""
    big = 10.0 * max(LX, LY)
    pts = list(points) + [(-big, -big), (3.0 * big, -big), (-big, 3.0 * big)]
    s = len(points)
    tris = {(s, s + 1, s + 2): circumcircle(pts[s], pts[s + 1], pts[s + 2])}
    for k in range(s):
        x, y = pts[k]
        bad = [t for t, (ux, uy, r2) in tris.items() if (x - ux) ** 2 + (y - uy) ** 2 < r2 * (1.0 - 1e-12)]
        edges = {}
        for t in bad:
            for e in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                key = (min(e), max(e))
                edges[key] = None if key in edges else e
            del tris[t]
        for e in edges.values():
            if e is not None:
                t = (e[0], e[1], k)
                tris[t] = circumcircle(pts[t[0]], pts[t[1]], pts[t[2]])
    out = []
    for t in tris:
        if max(t) >= s:
            continue
        (ax, ay), (bx, by), (cx, cy) = (pts[v] for v in t)
        area = 0.5 * ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay))
        if abs(area) < 1e-9:
            continue
        out.append(t if area > 0 else (t[0], t[2], t[1]))
    return out


def irregular_mesh(dx, seed=59, lx=LX, ly=LY, x0=0.0, lines=()):
    """Jittered points of spacing dx over lx by ly from (x0, 0), the boundary's points evenly
    spaced on it; lines: x positions of lines across the mesh whose points are evenly spaced too
    (a channel's banks), the jittered points kept 0.3 dx away from them."""
    rng = random.Random(seed)
    nx, ny = int(round(lx / dx)), int(round(ly / dx))
    pts = []
    for i in range(nx + 1):
        pts += [(x0 + i * dx, 0.0), (x0 + i * dx, ly)]
    for j in range(1, ny):
        pts += [(x0, j * dx), (x0 + lx, j * dx)] + [(xl, j * dx) for xl in lines]
    for xl in lines:
        pts += [p for p in ((xl, 0.0), (xl, ly)) if p not in pts]
    for j in range(1, ny):
        for i in range(1, nx):
            off = 0.5 * dx if j % 2 else 0.0
            x = i * dx + off - 0.25 * dx + rng.uniform(-0.3, 0.3) * dx
            y = j * dx * 1.0 + rng.uniform(-0.3, 0.3) * dx
            if 0.3 * dx < x < lx - 0.3 * dx and all(abs(x0 + x - xl) > 0.3 * dx for xl in lines):
                pts.append((x0 + x, y))
    if (lx, ly, x0, lines) == (LX, LY, 0.0, ()):
        cells = delaunay(pts)
    else:
        from scipy.spatial import Delaunay  # Debian's python3-scipy: the pure-Python one is too slow here

        cells = []
        cuts = [x0] + sorted(lines) + [x0 + lx]
        for a, b in zip(cuts[:-1], cuts[1:]):  # each strip between the lines on its own
            ids = [k for k, (x, _) in enumerate(pts) if a - 1e-9 <= x <= b + 1e-9]
            for t in Delaunay([pts[k] for k in ids]).simplices:
                t = tuple(ids[int(v)] for v in t)
                area = cell_area(pts, t)
                if abs(area) > 1e-9 * dx * dx:
                    cells.append(t if area > 0 else (t[0], t[2], t[1]))
    area = sum(cell_area(pts, c) for c in cells)
    if abs(area - lx * ly) > 1e-6 * lx * ly:
        raise SystemExit("irregular mesh covers %.3f m2 of %.3f" % (area, lx * ly))
    return pts, cells


def cell_area(nodes, c):
    a = 0.0
    for k in range(len(c)):
        (x1, y1), (x2, y2) = nodes[c[k]], nodes[c[(k + 1) % len(c)]]
        a += x1 * y2 - x2 * y1
    return 0.5 * a


def centroid(nodes, c):
    a = cx = cy = 0.0
    for k in range(len(c)):
        (x1, y1), (x2, y2) = nodes[c[k]], nodes[c[(k + 1) % len(c)]]
        w = x1 * y2 - x2 * y1
        a += w
        cx += (x1 + x2) * w
        cy += (y1 + y2) * w
    return cx / (3.0 * a), cy / (3.0 * a)


def make_mesh(shape, dx):
    return irregular_mesh(dx) if shape == "irr" else grid_mesh(dx, shape)


def write_2dm(path, nodes, cells, S):
    lines = ["MESH2D\n"]
    for k, c in enumerate(cells):
        card = "E4Q" if len(c) == 4 else "E3T"
        lines.append("%s %d %s 1\n" % (card, k + 1, " ".join(str(v + 1) for v in c)))
    for k, (x, y) in enumerate(nodes):
        lines.append("ND %d %.10g %.10g %.10g\n" % (k + 1, X0 + x, Y0 + y, S * (LX - x)))
    east = sorted((y, k) for k, (x, y) in enumerate(nodes) if abs(x - LX) < 1e-9)
    ids = [str(k + 1) for _, k in east]
    ids[-1] = "-" + ids[-1]
    lines.append("NS " + " ".join(ids) + " 1\n")
    with open(path, "w") as f:
        f.write("".join(lines))


# --- runs ----------------------------------------------------------------------------------


def read_series(path):
    """(time [s], value) rows of a FLUX or MASS file."""
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            v = line.split(",")
            try:
                rows.append((float(v[0]) * 3600.0, float(v[1])))
            except ValueError:
                pass
    return rows


def outflow_volume(flux):
    """The volume a FLUX series of every step passes: a row holds the flow over the step that
    starts at its time, and the last row repeats the last step's."""
    return sum(q0 * (t1 - t0) for (t0, q0), (t1, _) in zip(flux[:-1], flux[1:]))


def run_case(exe, shape, dx, order, S, n, extra, end_min, keep, threads, rain_mm_h=RAIN_MM_H, rain_min=RAIN_MIN):
    """One plane; rain_mm_h and rain_min set the storm (the table's by default)."""
    I = rain_mm_h / 1000.0 / 3600.0
    folder = keep or tempfile.mkdtemp(prefix="plane_")
    os.makedirs(folder, exist_ok=True)
    nodes, cells = make_mesh(shape, dx)
    write_2dm(os.path.join(folder, "mesh.2dm"), nodes, cells, S)
    with open(os.path.join(folder, "rain.csv"), "w") as f:
        day = rain_mm_h * 24.0 / 1000.0
        f.write("TIME,PRECIP\n0,%g\n%g,%g\n%g,0\n100,0\n" % (day, rain_min / 60.0, day, rain_min / 60.0))
    keys = [
        "GEOMETRY 2D == mesh.2dm",
        "START TIME == 0.0",
        "END TIME == %.12g" % (end_min / 60.0),
        "SPATIAL ORDER == %d" % order,
        "GLOBAL BOTTOM ROUGHNESS == %g" % n,
        "INITIAL WATER LEVEL == -10",
        "BC == PRECIP, rain.csv",
        "SUB-TYPE == 1",
        "END BC",
        "BC == QN, 1, %g" % S,
        "END BC",
    ] + list(extra) + [
        "OUTPUT == NETCDF",
        "OUTPUT PARAMETERS == D, V",
        "OUTPUT INTERVAL == 60",
        "EXACT TIMESTEP == 1",
        "END OUTPUT",
        # every step: the outflow swings from step to step, so records at an interval alias it
        # and their integral misses the outflow by several per cent of the rain
        "OUTPUT == FLUX",
        "OUTPUT INTERVAL == 0",
        "EXACT TIMESTEP == 1",
        "END OUTPUT",
        "OUTPUT == MASS",
        "OUTPUT INTERVAL == 0",
        "EXACT TIMESTEP == 1",
        "END OUTPUT",
    ]
    with open(os.path.join(folder, "plane.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    r = subprocess.run([exe, "plane.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    row = dict(shape=shape, dx=dx, order=order, S=S, n=n, cells=len(cells))
    if r.returncode != 0:
        msg = (r.stdout + r.stderr).strip().splitlines()
        row["fail"] = next((l for l in reversed(msg) if "rror" in l or "peed" in l), msg[-1] if msg else "?")[:90]
        return row
    alpha, te, hk, storage = kinematic(S, n, I)
    qe = I * LX * LY
    flux = read_series(os.path.join(folder, "plane_FLUX.csv"))
    volume = read_series(os.path.join(folder, "plane_MASS.csv"))
    if sum(q for _, q in flux) < 0.0:  # the sign follows the nodestring's direction
        flux = [(t, -q) for t, q in flux]
    nc = os.path.join(folder, "plane.nc")
    times = [t * 3600.0 for t in ncdump_values(nc, "ResTime")]
    D = ncdump_values(nc, "D")
    Vx, Vy = ncdump_values(nc, "V_x"), ncdump_values(nc, "V_y")
    nc_ = len(cells)
    cen = [centroid(nodes, c) for c in cells]
    area = [cell_area(nodes, c) for c in cells]
    rain_end = rain_min * 60.0
    rec = max(k for k, t in enumerate(times) if t <= rain_end - 1.0)
    d = [0.0 if math.isnan(v) else v for v in D[rec * nc_:(rec + 1) * nc_]]
    row["vol"] = sum(h * a for h, a in zip(d, area)) / storage
    band = [h for h, (x, y) in zip(d, cen) if abs(x - 50.0) <= dx]
    row["hmid"] = sum(band) / len(band) / hk(50.0)
    ratios = [h / hk(x) for h, (x, y) in zip(d, cen) if 20.0 <= x <= 90.0]
    row["spread"] = max(ratios) - min(ratios)
    t95 = next((t for t, q in flux if q >= 0.95 * qe), float("nan"))
    row["t95"] = t95 / (0.95 ** 0.6 * te)
    steady = [q for t, q in flux if 1.3 * te <= t <= rain_end - 5.0]
    row["swing"] = (max(steady) - min(steady)) / qe if steady else float("nan")
    row["peak"] = max(q for _, q in flux) / qe
    umax = 0.0
    for k, t in enumerate(times):
        if 0.0 < t <= rain_end:
            for j in range(nc_):
                u, v = Vx[k * nc_ + j], Vy[k * nc_ + j]
                if not (math.isnan(u) or math.isnan(v)):
                    umax = max(umax, math.hypot(u, v))
    row["umax"] = umax / (qe / LY / hk(LX))
    # volume balance at the end from the model's own records of every step: the outflow of each
    # step, and the stored volume of the MASS file.  What remains is the rain the forcing's hold
    # delivers in the step that crosses the rain's end (at most one step of rain: up to 3e-3 of
    # it with the 7 s steps of 5 m cells)
    out = outflow_volume(flux)
    stored = volume[-1][1]
    rain = qe * rain_end
    row["bal"] = (rain - out - stored) / rain
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("--shapes", default="quad,tri,alt,irr")
    ap.add_argument("--dx", default="2,5")
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--planes", default="0.02:0.02,0.02:0.03,0.005:0.02,0.005:0.03", help="S:n pairs")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--end-min", type=float, default=40.0)
    ap.add_argument("--keep", default=None)
    ap.add_argument("--extra", action="append", default=[])
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    jobs = []
    for shape in a.shapes.split(","):
        for dx in [float(v) for v in a.dx.split(",")]:
            for order in [int(v) for v in a.orders.split(",")]:
                for p in a.planes.split(","):
                    S, n = (float(v) for v in p.split(":"))
                    keep = None if a.keep is None else os.path.join(a.keep, "%s%g_o%d_S%g_n%g" % (shape, dx, order, S, n))
                    jobs.append((exe, shape, dx, order, S, n, a.extra, a.end_min, keep, a.threads))
    print("%-5s %3s %1s %6s %5s %5s | %6s %6s %6s %6s %6s %6s %6s %8s" %
          ("shape", "dx", "o", "S", "n", "cells", "vol", "hmid", "spread", "t95", "swing", "peak", "umax", "bal"), flush=True)
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for r in ex.map(lambda j: run_case(*j), jobs):
            head = "%-5s %3g %1d %6g %5g %5d |" % (r["shape"], r["dx"], r["order"], r["S"], r["n"], r["cells"])
            if "fail" in r:
                print(head, "FAILED:", r["fail"], flush=True)
            else:
                print(head, "%6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.2f %8.1e" %
                      (r["vol"], r["hmid"], r["spread"], r["t95"], r["swing"], r["peak"], r["umax"], r["bal"]), flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Rain on the tilted V-catchment (Di Giammarco et al. 1996) against the kinematic wave (Python 3
standard library and ncdump).

    v_catchment.py RAVLENFV [--shapes quad,tri,alt,irr] [--dx 20,10] [--orders 1,2] [--jobs 2]
                   [--threads 2] [--end-min 120] [--keep DIR] [--extra "KEY == VALUE"]... [--bank D]

Two planes 800 m wide and 1000 m long fall at 0.05 towards a channel 20 m wide between them and
at 0.02 along it (n 0.015 on the planes, 0.15 in the channel); a QN boundary at 0.02 lets the
channel out at its lower end, every other side is a wall.  The channel's bed is level with the
planes' lower edges, so its normal depth at rain x area (0.44 m) spills over the first metres of
each plane; --bank D sinks its nodes D metres below those edges instead.  10.8 mm/h falls on every cell for 90
minutes onto the dry bed.  Every other setting is the program's default unless --extra says
otherwise.  On the planes the kinematic sheet at equilibrium is h = (i d sqrt(1 + 0.4^2) / alpha)^0.6
at d metres from the divide, alpha = sqrt(0.05^2 + 0.02^2)^0.5 / n (the flow runs down the
planes' steepest slope); at 90 minutes the outlet passes nearly all the rain, i A = 4.86 m3/s.
Shapes as in tilted_plane.py: quad, tri, alt, and irr (jittered points, the channel's banks lines
of the mesh).
Each row gives:
  q90     the outflow at 90 minutes over i A
  qmax    the largest outflow over i A
  h200, h400, h600  the planes' mean depth at 60 minutes over the kinematic depth, at 200, 400 and
          600 m from the divide (cells within half a cell of that distance, 200-800 m along the channel)
  umax    the largest speed on the planes (m/s) in any record
  uin     the same more than 20 m from the channel's banks and 40 m from the lower wall, which the
          kinematic sheet's speed at the planes' foot, 0.48 m/s, bounds.  Nearer, faster water is
          the flow's: the channel's normal depth, 0.44 m, spills onto the first 9 m of each plane,
          where n 0.015 lets it run at 1-2 m/s along the 0.02 fall, and the lower wall stops the
          sheet's fall along the channel, so that it runs along the wall to the channel in a gutter
          that gathers up to 0.4 m3/s (about 1.4 m/s in a 10 m strip)
  bal     (rain - outflow - stored at the end) over the rain, from the FLUX and MASS records of
          every step
"""
import argparse
import concurrent.futures
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tilted_plane import centroid, grid_mesh, irregular_mesh, ncdump_values, outflow_volume, read_series  # noqa: E402

W_PLANE, W_CH, L = 800.0, 20.0, 1000.0
S_X, S_Y, N_PLANE, N_CH = 0.05, 0.02, 0.015, 0.15
RAIN_MM_H, RAIN_MIN = 10.8, 90.0
I = RAIN_MM_H / 1000.0 / 3600.0
X0, Y0 = 300000.0, 6000000.0
XW = W_PLANE + 0.5 * W_CH  # the catchment spans -XW..XW across, 0..L along
BANK, WALL = 20.0, 40.0  # m from the channel's banks and from the lower wall for uin


def bed(x, y, bank=0.0):
    """The bed; with bank > 0 the channel's nodes lie that far below the planes' lower edges."""
    if bank > 0.0 and abs(x) <= 0.5 * W_CH + 1e-9:
        return S_Y * y - bank
    return S_X * max(abs(x) - 0.5 * W_CH, 0.0) + S_Y * y


def kinematic_depth(d):
    s = math.hypot(S_X, S_Y)
    alpha = math.sqrt(s) / N_PLANE
    return (I * d * math.hypot(1.0, S_Y / S_X) / alpha) ** 0.6


def run_case(exe, shape, dx, order, extra, end_min, keep, threads, bank=0.0):
    folder = keep or tempfile.mkdtemp(prefix="vcatch_")
    os.makedirs(folder, exist_ok=True)
    if shape == "irr":  # the channel's banks are lines of the mesh
        nodes, cells = irregular_mesh(dx, lx=2.0 * XW, ly=L, x0=-XW, lines=(-0.5 * W_CH, 0.5 * W_CH))
    else:
        nodes, cells = grid_mesh(dx, shape, 2.0 * XW, L, -XW)
    cen = [centroid(nodes, c) for c in cells]
    channel = [abs(x) < 0.5 * W_CH for x, _ in cen]
    lines = ["MESH2D\n"]
    for k, c in enumerate(cells):
        card = "E4Q" if len(c) == 4 else "E3T"
        lines.append("%s %d %s %d\n" % (card, k + 1, " ".join(str(v + 1) for v in c), 2 if channel[k] else 1))
    for k, (x, y) in enumerate(nodes):
        lines.append("ND %d %.10g %.10g %.10g\n" % (k + 1, X0 + x, Y0 + y, bed(x, y, bank)))
    outlet = sorted((x, k) for k, (x, y) in enumerate(nodes) if y == 0.0 and abs(x) <= 0.5 * W_CH + 1e-9)
    ids = [str(k + 1) for _, k in outlet]
    ids[-1] = "-" + ids[-1]
    lines.append("NS " + " ".join(ids) + " 1\n")
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        f.write("".join(lines))
    with open(os.path.join(folder, "rain.csv"), "w") as f:
        day = RAIN_MM_H * 24.0 / 1000.0
        f.write("TIME,PRECIP\n0,%g\n%g,%g\n%g,0\n100,0\n" % (day, RAIN_MIN / 60.0, day, RAIN_MIN / 60.0))
    keys = [
        "GEOMETRY 2D == mesh.2dm",
        "START TIME == 0.0",
        "END TIME == %.12g" % (end_min / 60.0),
        "SPATIAL ORDER == %d" % order,
        "INITIAL WATER LEVEL == -10",
        "MATERIAL == 1", "BOTTOM ROUGHNESS == %g" % N_PLANE, "END MATERIAL",
        "MATERIAL == 2", "BOTTOM ROUGHNESS == %g" % N_CH, "END MATERIAL",
        "BC == PRECIP, rain.csv", "SUB-TYPE == 1", "END BC",
        "BC == QN, 1, %g" % S_Y, "END BC",
    ] + list(extra) + [
        "OUTPUT == NETCDF", "OUTPUT PARAMETERS == D, V", "OUTPUT INTERVAL == 600", "EXACT TIMESTEP == 1",
        "END OUTPUT",
        # every step, so that the outflow's integral and the stored volume close the balance
        "OUTPUT == FLUX", "OUTPUT INTERVAL == 0", "EXACT TIMESTEP == 1", "END OUTPUT",
        "OUTPUT == MASS", "OUTPUT INTERVAL == 0", "EXACT TIMESTEP == 1", "END OUTPUT",
    ]
    with open(os.path.join(folder, "v.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    r = subprocess.run([exe, "v.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    row = dict(shape=shape, dx=dx, order=order, cells=len(cells))
    if r.returncode != 0:
        msg = (r.stdout + r.stderr).strip().splitlines()
        row["fail"] = next((l for l in reversed(msg) if "rror" in l or "peed" in l), msg[-1] if msg else "?")[:90]
        return row
    qe = I * 2.0 * XW * L
    flux = read_series(os.path.join(folder, "v_FLUX.csv"))
    if sum(q for _, q in flux) < 0.0:
        flux = [(t, -q) for t, q in flux]
    row["q90"] = min(flux, key=lambda p: abs(p[0] - RAIN_MIN * 60.0))[1] / qe
    row["qmax"] = max(q for _, q in flux) / qe
    nc = os.path.join(folder, "v.nc")
    times = [t * 3600.0 for t in ncdump_values(nc, "ResTime")]
    D = ncdump_values(nc, "D")
    Vx, Vy = ncdump_values(nc, "V_x"), ncdump_values(nc, "V_y")
    m = len(cells)
    rec = min(range(len(times)), key=lambda k: abs(times[k] - 3600.0))
    d = [0.0 if math.isnan(v) else v for v in D[rec * m:(rec + 1) * m]]
    for dist in (200.0, 400.0, 600.0):
        band = [h for h, (x, y) in zip(d, cen)
                if abs(XW - abs(x) - dist) <= 0.5 * dx and 200.0 <= y <= 800.0]
        row["h%d" % dist] = sum(band) / len(band) / kinematic_depth(dist)
    umax = uin = 0.0
    inner = [abs(x) - 0.5 * W_CH > BANK and y > WALL for x, y in cen]
    for k in range(len(times)):
        for j in range(m):
            if not channel[j]:
                u, v = Vx[k * m + j], Vy[k * m + j]
                if not (math.isnan(u) or math.isnan(v)):
                    umax = max(umax, math.hypot(u, v))
                    if inner[j]:
                        uin = max(uin, math.hypot(u, v))
    row["umax"] = umax
    row["uin"] = uin
    stored = read_series(os.path.join(folder, "v_MASS.csv"))[-1][1]
    rain = qe * RAIN_MIN * 60.0
    row["bal"] = (rain - outflow_volume(flux) - stored) / rain
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("--shapes", default="quad,tri")
    ap.add_argument("--dx", default="20,10")
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--end-min", type=float, default=120.0)
    ap.add_argument("--keep", default=None)
    ap.add_argument("--extra", action="append", default=[])
    ap.add_argument("--bank", type=float, default=0.0,
                    help="sink the channel's nodes this far (m) below the planes' lower edges (default 0: "
                         "the channel's bed is level with them, and its normal depth, 0.44 m, spills onto the "
                         "first metres of the planes)")
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    jobs = []
    for shape in a.shapes.split(","):
        for dx in [float(v) for v in a.dx.split(",")]:
            for order in [int(v) for v in a.orders.split(",")]:
                keep = None if a.keep is None else os.path.join(a.keep, "%s%g_o%d" % (shape, dx, order))
                jobs.append((exe, shape, dx, order, a.extra, a.end_min, keep, a.threads, a.bank))
    print("%-5s %3s %1s %6s | %6s %6s %6s %6s %6s %6s %6s %8s" %
          ("shape", "dx", "o", "cells", "q90", "qmax", "h200", "h400", "h600", "umax", "uin", "bal"), flush=True)
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for r in ex.map(lambda j: run_case(*j), jobs):
            head = "%-5s %3g %1d %6d |" % (r["shape"], r["dx"], r["order"], r["cells"])
            if "fail" in r:
                print(head, "FAILED:", r["fail"], flush=True)
            else:
                print(head, "%6.3f %6.3f %6.3f %6.3f %6.3f %6.2f %6.2f %8.1e" %
                      (r["q90"], r["qmax"], r["h200"], r["h400"], r["h600"], r["umax"], r["uin"], r["bal"]),
                      flush=True)


if __name__ == "__main__":
    main()

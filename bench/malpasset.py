#!/usr/bin/env python3
"""The Malpasset dam break against the field survey and its energy bounds (Python 3 standard
library and ncdump).

    malpasset.py RAVLENFV [--case DIR] [--orders 1,2] [--threads 4] [--end 4000] [--keep DIR]
                 [--extra "KEY == VALUE"]... [--reuse] [--refine] [--points DT]

DIR holds the published mesh (malpasset.2dm), the reservoir's initial level (ic_reservoir.csv),
the survey points (points.csv) and the observed maxima (observed.csv); by default the shared
case folder beside the repository.  Manning n 0.033, closed walls, MODE SPLIT == 0, the sea and
the land below it at level 0.  Each order prints:
  the MAE of the maximum level at the police marks P1-P17 (without P13, P14 and P17, which lie
  below this mesh's bed) and at the laboratory gauges S6-S14, with the published model's MAE on
  the same points for comparison;
  the number of cells whose largest speed exceeds Ritter's front speed for the whole fall from
  the reservoir, 2 sqrt(g (100 - z_b)), the worst ratio and its cell;
  the number of cells whose highest level exceeds 100.01 m, and the highest level;
  then each point's maximum level, survey and published model.
--refine runs the mesh with every cell split into four (a triangle at its sides' midpoints, a
quadrilateral at its sides' midpoints and its centre; a new node's bed the mean of the nodes it
lies between), the reservoir's cells' parts at the reservoir's level: half the cell size, to tell
what the mesh resolves from what the scheme makes.  --points DT adds a POINTS output every DT
seconds at the survey points and prints, for each gauge, the time of its largest level and the
height of that crest above the level's mean over the 200 s round it.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tilted_plane import ncdump_values  # noqa: E402

G = 9.81
HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = {"P13", "P14", "P17"}


def read_2dm(path, materials=None):
    nodes, cells = {}, []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "ND":
                nodes[int(w[1])] = (float(w[2]), float(w[3]), float(w[4]))
            elif w[0] in ("E3T", "E4Q"):
                k = 3 if w[0] == "E3T" else 4
                cells.append((int(w[1]), [int(v) for v in w[2:2 + k]]))
                if materials is not None:
                    materials.append(w[2 + k] if len(w) > 2 + k else "1")
    return nodes, cells


def refine(case, folder):
    """Write the case's mesh with every cell split into four, and the reservoir's initial level on
    the parts of its cells, into folder; return the new mesh's nodes and cells."""
    materials = []
    nodes, cells = read_2dm(os.path.join(case, "malpasset.2dm"), materials)
    nodes = dict(nodes)
    nid = max(nodes) + 1
    mid = {}

    def new_node(key, parents):
        nonlocal nid
        if key not in mid:
            nodes[nid] = tuple(sum(nodes[p][c] for p in parents) / len(parents) for c in range(3))
            mid[key] = nid
            nid += 1
        return mid[key]

    with open(os.path.join(case, "ic_reservoir.csv")) as f:
        header = next(f)
        levels = {int(line.split(",")[0]): line.split(",", 1)[1] for line in f if line.strip()}
    fine, ic = [], []
    for (eid, vs), mat in zip(cells, materials):
        n = len(vs)
        m = [new_node(tuple(sorted((vs[j], vs[(j + 1) % n]))), (vs[j], vs[(j + 1) % n])) for j in range(n)]
        if n == 3:
            parts = [[vs[0], m[0], m[2]], [m[0], vs[1], m[1]], [m[2], m[1], vs[2]], [m[0], m[1], m[2]]]
        else:
            c = new_node(("centre", eid), vs)
            parts = [[vs[0], m[0], c, m[3]], [m[0], vs[1], m[1], c], [c, m[1], vs[2], m[2]], [m[3], c, m[2], vs[3]]]
        for p in parts:
            fine.append((len(fine) + 1, p, mat))
            if eid in levels:
                ic.append("%d,%s" % (len(fine), levels[eid]))
    with open(os.path.join(folder, "malpasset.2dm"), "w") as f:
        f.write("MESH2D\n")
        for eid, vs, mat in fine:
            f.write("%s %d %s %s\n" % ("E3T" if len(vs) == 3 else "E4Q", eid, " ".join(map(str, vs)), mat))
        for k in sorted(nodes):
            f.write("ND %d %.4f %.4f %.6f\n" % ((k,) + nodes[k]))
    with open(os.path.join(folder, "ic_reservoir.csv"), "w") as f:
        f.write(header + "".join(ic))
    return nodes, [(eid, vs) for eid, vs, _ in fine]


def inside(poly, x, y):
    s = 0
    for k in range(len(poly)):
        (x1, y1), (x2, y2) = poly[k], poly[(k + 1) % len(poly)]
        c = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)
        if c != 0.0:
            if s == 0:
                s = 1 if c > 0 else -1
            elif (c > 0) != (s > 0):
                return False
    return True


def run(exe, case, mesh, order, threads, end, extra, keep, reuse, points):
    folder = keep or tempfile.mkdtemp(prefix="malpasset_")
    os.makedirs(folder, exist_ok=True)
    for name in ("malpasset.2dm", "ic_reservoir.csv"):
        dst = os.path.join(folder, name)
        if not os.path.exists(dst):
            os.symlink(os.path.join(mesh, name), dst)
    keys = [
        "GEOMETRY 2D == malpasset.2dm",
        "START TIME == 0.0",
        "END TIME == %.12g" % (end / 3600.0),
        "MODE SPLIT == 0",
        "SPATIAL ORDER == %d" % order,
        "GLOBAL BOTTOM ROUGHNESS == 0.033",
        "INITIAL WATER LEVEL == 0.0",
        "INITIAL CONDITION 2D == ic_reservoir.csv",
    ] + list(extra) + [
        "OUTPUT == NETCDF",
        "OUTPUT PARAMETERS == H, VMAG",
        "OUTPUT INTERVAL == %g" % end,
        "OUTPUT STATISTICS == MAX",
        "END OUTPUT",
    ]
    if points:
        keys += [
            "DISABLE VPC OUTPUT == 1",
            "OUTPUT == POINTS",
            "OUTPUT POINTS FILE == %s" % os.path.abspath(os.path.join(case, "points.csv")),
            "OUTPUT PARAMETERS == H, D, V",
            "OUTPUT INTERVAL == %g" % points,
            "END OUTPUT",
        ]
    with open(os.path.join(folder, "malpasset.fvc"), "w") as f:
        f.write("\n".join(keys) + "\n")
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    stats = os.path.join(folder, "malpasset_STATS.nc")
    r = subprocess.CompletedProcess([], 0) if reuse and os.path.exists(stats) else \
        subprocess.run([exe, "malpasset.fvc"], cwd=folder, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("order %d failed in %s:\n%s" % (order, folder, (r.stdout + r.stderr)[-1500:]))
    out = subprocess.run(["ncdump", "-h", stats], capture_output=True, text=True, check=True).stdout
    names = re.findall(r"float (\w+)\(", out)
    hname = next(n for n in names if n.lower() in ("max_h", "h_max"))
    vname = next(n for n in names if n.lower() in ("max_vmag", "vmag_max"))
    return ncdump_values(stats, hname), ncdump_values(stats, vname), os.path.join(folder, "malpasset_POINTS.csv")


def gauge_swings(path, labels):
    """Each label's largest level at the points, its time, and its height above the level's mean
    over the 200 s round that time."""
    with open(path) as f:
        head = [h.strip() for h in next(f).split(",")]
        rows = [[float(v) for v in line.split(",")] for line in f if line.strip()]
    out = []
    for label in labels:
        k = head.index("%s_H [m]" % label)
        series = [(r[0] * 3600.0, r[k]) for r in rows]
        t_max, h_max = max(series, key=lambda p: p[1])
        near = [h for t, h in series if abs(t - t_max) <= 100.0]
        out.append((label, h_max, t_max, h_max - sum(near) / len(near)))
    return out


def survey(case, nodes, cells):
    """The cells' beds (the means of their nodes) and, for each survey point with an observed
    maximum, the observed maxima and the cell (index) that holds the point."""
    zb = []
    polys = []
    for _, vs in cells:
        polys.append([(nodes[v][0], nodes[v][1]) for v in vs])
        zb.append(sum(nodes[v][2] for v in vs) / len(vs))
    points = {}
    with open(os.path.join(case, "points.csv")) as f:
        next(f)
        for line in f:
            x, y, _, _, _, label = line.strip().split(",")
            points[label] = (float(x), float(y))
    observed = {}
    with open(os.path.join(case, "observed.csv")) as f:
        next(f)
        for line in f:
            w = line.strip().split(",")
            observed[w[0]] = (float(w[1]), float(w[3]))
    where = {}
    for label, (x, y) in points.items():
        if label not in observed:
            continue
        for k, poly in enumerate(polys):
            xs, ys = [p[0] for p in poly], [p[1] for p in poly]
            if min(xs) <= x <= max(xs) and min(ys) <= y <= max(ys) and inside(poly, x, y):
                where[label] = k
                break
    return zb, where, observed


def figures(hmax, vmax, zb, where, observed):
    """The run's bounds and errors from its largest levels and speeds: cells above Ritter's bound
    (fast), the worst ratio and its cell, cells above 100.01 m (high), the highest level, and the
    MAE of the maxima at the police marks (P) and gauges (S) with the published model's (P_pub,
    S_pub) and the number of points (P_n, S_n)."""
    out = dict(fast=0, worst=0.0, worst_k=-1, high=0, top=-1e30)
    for k in range(len(zb)):
        v, h = vmax[k], hmax[k]
        if not math.isnan(v) and zb[k] < 100.0:
            ratio = v / (2.0 * math.sqrt(G * (100.0 - zb[k])))
            if ratio > 1.0:
                out["fast"] += 1
            if ratio > out["worst"]:
                out["worst"], out["worst_k"] = ratio, k
        if not math.isnan(h):
            out["top"] = max(out["top"], h)
            if h > 100.01:
                out["high"] += 1
    for group in ("P", "S"):
        err = pub = 0.0
        n = 0
        for label, k in where.items():
            if label[0] != group or label in SKIP:
                continue
            h = hmax[k]
            h = zb[k] if math.isnan(h) else h
            err += abs(h - observed[label][0])
            pub += abs(observed[label][1] - observed[label][0])
            n += 1
        out[group], out[group + "_pub"], out[group + "_n"] = err / n, pub / n, n
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe")
    ap.add_argument("--case", default=os.path.normpath(os.path.join(HERE, "..", "..", "shared", "cases", "malpasset")))
    ap.add_argument("--orders", default="1,2")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--end", type=float, default=4000.0)
    ap.add_argument("--keep", default=None)
    ap.add_argument("--extra", action="append", default=[])
    ap.add_argument("--reuse", action="store_true", help="read the results a run left in --keep")
    ap.add_argument("--refine", action="store_true", help="every cell split into four")
    ap.add_argument("--points", type=float, default=0.0, help="interval of a POINTS output [s]")
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    mesh = a.case
    if a.refine:
        mesh = os.path.join(a.keep, "mesh") if a.keep else tempfile.mkdtemp(prefix="malpasset_mesh_")
        os.makedirs(mesh, exist_ok=True)
        nodes, cells = refine(a.case, mesh)
    else:
        nodes, cells = read_2dm(os.path.join(a.case, "malpasset.2dm"))
    zb, where, observed = survey(a.case, nodes, cells)
    for order in [int(o) for o in a.orders.split(",")]:
        keep = None if a.keep is None else os.path.join(a.keep, "o%d" % order)
        hmax, vmax, points_csv = run(exe, a.case, mesh, order, a.threads, a.end, a.extra, keep, a.reuse, a.points)
        f = figures(hmax, vmax, zb, where, observed)
        k = f["worst_k"]
        print("order %d: %d cells above Ritter's bound (worst %.2f of it, cell id %d, bed %.1f m, %.1f m/s); "
              "%d cells above 100.01 m (highest %.2f m)" %
              (order, f["fast"], f["worst"], cells[k][0], zb[k], vmax[k], f["high"], f["top"]))
        for group in ("P", "S"):
            print("  %s: MAE %.2f m over %d points (published model %.2f m)" %
                  (group, f[group], f[group + "_n"], f[group + "_pub"]))
        print("  " + " ".join("%s %.1f/%.1f" % (l, hmax[k] if not math.isnan(hmax[k]) else zb[k], observed[l][0])
                              for l, k in sorted(where.items(), key=lambda t: (t[0][0], int(t[0][1:])))), flush=True)
        if a.points:
            gauges = sorted((l for l in where if l[0] == "S"), key=lambda l: int(l[1:]))
            print("  at the points (largest level, its time, its height above the mean of the 200 s round it): " +
                  " ".join("%s %.1f m %.0f s %.2f m" % g for g in gauge_swings(points_csv, gauges)), flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The table of water over a sloping bed: every figure of the depth-averaged solver's thin-water
invariants against its threshold (Debian's Python 3 with python3-netcdf4, python3-numpy and
python3-scipy; valgrind for the cost group).

    slope_table.py [RAVLENFV] [--build DIR] [--scratch DIR] [--jobs 4] [--threads 2]
                   [--only GROUP[,GROUP]] [--quick] [--detail] [--reuse]

RAVLENFV is the built program (build/main/ravlenfv by default); --build the build folder whose
CTest tests the table runs by name (the folder above the program's).  Every model is written under --scratch
(a new temporary folder by default, kept), one folder a case; --jobs cases run at once, each on
--threads threads (the callgrind runs on one).  Every model is at the program's default settings
but for what its set-up names.  Shapes: quad (squares), tri (squares cut along their south-west
to north-east diagonal), alt (diagonals alternating from square to square), irr (an irregular
Delaunay mesh of jittered points); orders 1 and 2.

Groups (--only):
  rest   lake at rest.  The Malpasset sea (the shared case's mesh, INITIAL WATER LEVEL == 0, no
         reservoir, Manning 0.033, 1 h; --quick 300 s) with closed walls and no nodestring, with
         the nodestring of the mesh's boundary nodes below -1 m (19 nodes) and walls, and with a
         WL boundary at 0 m on it; a synthetic sea 2-20 m deep on 200 m cells of every shape whose
         nodes' beds lie within half the local depth of it (a cell's bed relief up to its depth),
         nodestrings on its west and east sides, walls and WL boundaries at 0 m.  Figures: the
         largest speed of any record (every 300 s), the largest departure of a wet cell's level
         from 0 at the end, the volume through the boundary (FLUX of every step) against the
         volume of 1e-5 m over the wet area.  Then the CTest still-water tests (the basin table
         and every LakeAtRest).
  pools  pools drain.  The egg-box pool of the shared case (8.954 m, 0.13 m above its sill;
         3 h) on the case's quads and on the same bed meshed as tri, alt and irr: its level
         (the deepest pool cell's) falls by 5 cm or more, its level spread over its cells deeper
         than 5 cm (the water drawn down towards the sill left out) is within 1 cm, no cell
         deeper than 1 cm runs faster than 0.1 m/s up its surface's slope
         (the level's gradient fitted over the cell and its wet neighbours); the same pool at
         8.78 m, below its sill, stays at rest for 3 h (speed, level within 1e-5); and the EA
         2013 test 2 set-up (20 m3/s for 80 min through the west wall at 1900 < y < 2000, 48 h):
         every pool that filled to within 5 mm of its sill (its spill level: the highest cell
         bed on the lowest way from its lowest cell out of its 500 m block) ends within 2 cm of it, its cells deeper than 5 cm
         slower than 0.01 m/s.  --quick: the EA test on quads only.
  rain   tilted_plane.py's table at 0.1 % (n 0.015), 0.5 % (n 0.02, 0.03), 2 % (n 0.02, 0.03) and
         10 % (n 0.05: no roll waves), 2 m and 5 m cells, the default wet depth and CELL WET/DRY DEPTHS == 1e-4,
         1e-3 (storage and mid-slope depth within 5 %, t95 within 10 %, swing below 0.05, spread
         below 0.1, largest speed below 1.5 times the kinematic one: the worst row of each shape
         and order); 150 mm/h for 15 min on the same planes at the default wet depth (largest
         outflow at most 1.03 of the rain); v_catchment.py on 20 m cells (largest outflow at most
         1.03 of rain x area, within 3 % of it at 90 min, balance within 5e-3).  --quick: the
         plane table at 5 m and the default wet depth only.
  today  what holds today.  thacker_table.py at second order on 71 and 141 squares a side, one
         diagonal and alternating (L1 at most 0.0084 and 0.0033, the finer below the coarser);
         bump_table.py's subcritical bump from its exact state on quad, tri, alt at 0.2 m and
         0.1 m (over the smooth bed second order at least as accurate as first; its discharge
         within 1e-5 at 0.1 m); stoker_table.py's Stoker (h1 1 m) and Ritter (dry) dam breaks at
         2 m and 1 m (alternating at most 1.05 times one diagonal); the normal depth of a 1e-3
         slope at second order on quad, tri, alt of 100, 50 and 25 m (within 1e-4 m of 1 m);
         malpasset.py at both orders (no cell above its Ritter bound, none above 100.01 m, the
         MAE of the maxima within 0.1 m of 3.18 / 3.13 m at the police marks and 2.87 / 3.04 m at
         the gauges); the valley dam break of main/tests/verify_thin_film_test.cpp on every
         shape (no cell faster than Ritter's front down its slope, no level above 20.01 m); and
         the CTest tests of the draining shelf, the hydraulic jump, the lock exchange, the
         thread-count bit identity and the CPU/GPU tables.  --quick: Thacker at 71, Stoker and
         Ritter at 2 m, no Malpasset.
  cost   callgrind instructions of a step, one thread: gen_dambreak.py's 10,010-triangle dam
         break (DIR 10010 tri 100) at both orders and the Malpasset dam break (malpasset.py's
         set-up, 20 s) at both orders.  A step's count is the time loop's inclusive count
         (valgrind --tool=callgrind --toggle-collect='fvdomain_mod::fvdomain_run_timestep*': the
         steps, without the set-up and the final outputs) over the steps the program reports
         ("Number of timesteps executed"); the threshold is 1.1 times main 88bb6ff's figure on
         the host of bench/README.md (the issue's 677.5 M and 1,603.4 M for the dam break's 78
         and 79 steps were counted before the AVX2 passes: 452.5 M and 1,003.9 M now).

Prints one table: group, row, figure, value, threshold, pass or fail; rows that aggregate
several runs give the worst and its case.  --detail prints every run's figures as well (they
are always written to SCRATCH/detail.txt).  --reuse reads again what the driver's own runs
(rest, pools, the valley, the normal depth) left in --scratch, for a changed measure; the other
scripts' cases run again.  Exits 1 when a row fails.
"""
import argparse
import concurrent.futures
import heapq
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from types import SimpleNamespace

import numpy as np
from netCDF4 import Dataset

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bump_table  # noqa: E402
import gen_dambreak  # noqa: E402
import malpasset  # noqa: E402
import stoker_table  # noqa: E402
import thacker_table  # noqa: E402
import tilted_plane  # noqa: E402
import v_catchment  # noqa: E402



def shared_cases():
    """The shared cases beside the repository (or beside the folder holding its work tree)."""
    d = os.path.dirname(HERE)
    while os.path.dirname(d) != d:
        d = os.path.dirname(d)
        if os.path.isdir(os.path.join(d, "shared", "cases")):
            return os.path.join(d, "shared", "cases")
    return os.path.normpath(os.path.join(HERE, "..", "..", "shared", "cases"))


CASES = shared_cases()
SHAPES = ("quad", "tri", "alt", "irr")
ORDERS = (1, 2)
G = 9.81
SMALL_WET = "CELL WET/DRY DEPTHS == 1e-4, 1e-3"


# --- the table ---------------------------------------------------------------------------------


class Row:
    """One figure against its threshold: value op limit (op '<=' or '>='); value None for a run
    that failed (text says why)."""

    def __init__(self, group, row, figure, value, op, limit, fmt="%.3g", text=None):
        self.group, self.row, self.figure, self.value = group, row, figure, value
        self.op, self.limit, self.fmt, self.text = op, limit, fmt, text

    def ok(self):
        if self.value is None or (isinstance(self.value, float) and math.isnan(self.value)):
            return False
        return self.value <= self.limit if self.op == "<=" else self.value >= self.limit

    def cells(self):
        value = self.text if self.value is None else (self.fmt % self.value) + (" " + self.text if self.text else "")
        return [self.group, self.row, self.figure, value, "%s %s" % (self.op, self.fmt % self.limit),
                "pass" if self.ok() else "FAIL"]


def worst(group, row, figure, cases, op, limit, fmt="%.3g", measure=None):
    """A row of the worst of several cases: cases is a list of (label, value or None, why)."""
    failed = [(label, why) for label, v, why in cases if v is None]
    if failed:
        return Row(group, row, figure, None, op, limit, fmt,
                   "%d of %d runs failed (%s: %s)" % (len(failed), len(cases), failed[0][0], failed[0][1]))
    if not cases:
        return Row(group, row, figure, None, op, limit, fmt, "no run")
    key = measure or (lambda v: v if op == "<=" else -v)
    label, v, _ = max(cases, key=lambda c: key(c[1]))
    return Row(group, row, figure, v, op, limit, fmt, "(%s)" % label if len(cases) > 1 else None)


def print_table(rows, out=sys.stdout):
    head = ["group", "row", "figure", "value", "threshold", "result"]
    table = [head] + [r.cells() for r in rows]
    width = [max(len(t[k]) for t in table) for k in range(len(head) - 1)]
    for t in table:
        out.write("  ".join(c.ljust(w) for c, w in zip(t, width)) + "  " + t[-1] + "\n")
    out.flush()


# --- models ------------------------------------------------------------------------------------


def run_model(folder, control, threads, timeout=None):
    """Runs the program on folder/control; returns (status, stdout, stderr).  With --reuse a run
    whose log says it ended well is not run again."""
    log = os.path.join(folder, os.path.splitext(control)[0] + ".log")
    if REUSE and os.path.exists(log):
        with open(log) as f:
            if "Run Successful." in f.read():
                return 0, "", ""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    r = subprocess.run([EXE, control], cwd=folder, env=env, capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout, r.stderr


REUSE = False


def why_failed(out, err):
    lines = (out + err).strip().splitlines()
    return next((l for l in reversed(lines) if "rror" in l or "peed" in l), lines[-1] if lines else "?").strip()[:100]


NC_LOCK = threading.Lock()  # one reader at a time: the HDF5 library beneath may not be thread-safe


def quiet_hdf5():
    """Turns off HDF5's own error print in this thread (the netCDF library turns it off in the
    thread that loads it; in the others every probe for an absent attribute prints a trace)."""
    try:
        import ctypes.util

        lib = ctypes.CDLL(next(p for p in (ctypes.util.find_library("hdf5_serial"), ctypes.util.find_library("hdf5"))
                               if p))
        lib.H5Eset_auto2(ctypes.c_int64(0), None, None)  # H5E_DEFAULT
    except Exception:  # noqa: BLE001  (only the noise is lost)
        pass


def nc_read(path, *names):
    with NC_LOCK:
        quiet_hdf5()
    with NC_LOCK, Dataset(path) as d:
        return [np.ma.filled(np.asarray(d[n][:], dtype=float), np.nan) if np.ma.isMaskedArray(d[n][:])
                else np.asarray(d[n][:], dtype=float) for n in names]


def flux_series(path):
    """Times [s] and the flow of each nodestring (columns) of a FLUX file."""
    t, q = [], []
    with open(path) as f:
        next(f)
        for line in f:
            v = line.split(",")
            try:
                t.append(float(v[0]) * 3600.0)
                q.append([float(x) for x in v[1:] if x.strip()])
            except ValueError:
                pass
    return np.array(t), np.array(q)


def flux_volume(path):
    """The volume each nodestring passed: a row holds the flow over the step that starts at its
    time (tilted_plane.outflow_volume)."""
    t, q = flux_series(path)
    if len(t) < 2:
        return np.zeros(q.shape[1] if q.ndim == 2 else 0)
    return (q[:-1] * np.diff(t)[:, None]).sum(axis=0)


def write_2dm(path, nodes, cells, zb, strings=(), materials=None):
    """nodes (x, y), cells of node indices (from 0), zb(x, y) or a list of node beds; strings:
    lists of node indices, numbered from 1."""
    out = ["MESH2D\n"]
    for k, c in enumerate(cells):
        out.append("%s %d %s %d\n" % ("E4Q" if len(c) == 4 else "E3T", k + 1, " ".join(str(v + 1) for v in c),
                                      materials[k] if materials else 1))
    for k, (x, y) in enumerate(nodes):
        z = zb[k] if isinstance(zb, (list, tuple, np.ndarray)) else zb(x, y)
        out.append("ND %d %.10g %.10g %.10g\n" % (k + 1, x, y, z))
    for s, ids in enumerate(strings):
        ids = [str(v + 1) for v in ids]
        ids[-1] = "-" + ids[-1]
        out.append("NS %s %d\n" % (" ".join(ids), s + 1))
    with open(path, "w") as f:
        f.write("".join(out))


def make_mesh(shape, dx, lx, ly):
    """The plan mesh of a shape over 0..lx by 0..ly."""
    if shape == "irr":
        return tilted_plane.irregular_mesh(dx, lx=lx, ly=ly)
    return tilted_plane.grid_mesh(dx, shape, lx, ly)


def side_nodes(nodes, x):
    """The nodes on the line x = const, south to north."""
    return [k for _, k in sorted((p[1], k) for k, p in enumerate(nodes) if abs(p[0] - x) < 1e-6)]


def geometry(nodes, cells):
    cen = np.array([tilted_plane.centroid(nodes, c) for c in cells])
    area = np.array([tilted_plane.cell_area(nodes, c) for c in cells])
    return cen, area


def face_neighbours(cells):
    """For each cell the cells sharing a side with it."""
    owner = {}
    nb = [[] for _ in cells]
    for k, c in enumerate(cells):
        for j in range(len(c)):
            e = (min(c[j], c[(j + 1) % len(c)]), max(c[j], c[(j + 1) % len(c)]))
            if e in owner:
                nb[k].append(owner[e])
                nb[owner[e]].append(k)
            else:
                owner[e] = k
    return nb


def node_neighbours(cells):
    """For each cell the cells sharing a node with it."""
    at = {}
    for k, c in enumerate(cells):
        for v in c:
            at.setdefault(v, []).append(k)
    return [sorted({j for v in c for j in at[v] if j != k}) for k, c in enumerate(cells)]


def output_block(params, interval, extra=()):
    return ["OUTPUT == NETCDF", "OUTPUT PARAMETERS == %s" % params, "OUTPUT INTERVAL == %g" % interval] + \
        list(extra) + ["END OUTPUT"]


EVERY_STEP_FLUX = ["OUTPUT == FLUX", "OUTPUT INTERVAL == 0", "EXACT TIMESTEP == 1", "END OUTPUT"]


def write_control(folder, name, keys):
    with open(os.path.join(folder, name), "w") as f:
        f.write("\n".join(keys) + "\n")


# --- rest: lake at rest ------------------------------------------------------------------------


def malpasset_sea_string(nodes, cells):
    """The mesh's boundary nodes below -1 m in order along its boundary (anticlockwise)."""
    edges = {}
    for _, vs in cells:
        for j in range(len(vs)):
            a, b = vs[j], vs[(j + 1) % len(vs)]
            key = (min(a, b), max(a, b))
            edges[key] = None if key in edges else (a, b)
    nxt = {e[0]: e[1] for e in edges.values() if e is not None}
    low = {v for v in nxt if nodes[v][2] < -1.0}
    start = next(v for v in low if not any(nxt.get(u) == v for u in low))  # the run's first node
    run = [start]
    while nxt[run[-1]] in low:
        run.append(nxt[run[-1]])
    if len(run) != len(low):
        raise SystemExit("the boundary nodes below -1 m are not one run: %d of %d" % (len(run), len(low)))
    return run


def rest_case(folder, order, end_s, bc, threads):
    """Runs still water at level 0 in folder (mesh.2dm with nodestrings written there); bc: None
    (walls) or 'WL' (every nodestring at 0 m).  Returns the figures."""
    keys = ["GEOMETRY 2D == mesh.2dm", "START TIME == 0.0", "END TIME == %.12g" % (end_s / 3600.0),
            "SPATIAL ORDER == %d" % order, "GLOBAL BOTTOM ROUGHNESS == 0.033", "INITIAL WATER LEVEL == 0.0"]
    with open(os.path.join(folder, "mesh.2dm")) as f:
        strings = sum(1 for line in f if line.startswith("NS "))
    if bc == "WL":
        with open(os.path.join(folder, "wl.csv"), "w") as f:
            f.write("TIME,WL\n0.0,0.0\n1000.0,0.0\n")
        for s in range(strings):
            keys += ["BC == WL, %d, wl.csv" % (s + 1), "END BC"]
    keys += output_block("H, D, V", min(300.0, end_s))
    if strings:
        keys += EVERY_STEP_FLUX
    write_control(folder, "sea.fvc", keys)
    status, out, err = run_model(folder, "sea.fvc", threads)
    if status != 0:
        return dict(fail=why_failed(out, err))
    H, D, U, V = nc_read(os.path.join(folder, "sea.nc"), "H", "D", "V_x", "V_y")
    # wet: deeper than 0.1 mm (a dry cell's depth may read as its level less its bed in single
    # precision, 1e-7 m at 100 m)
    wet0 = np.isfinite(D[0]) & (D[0] > 1e-4)
    speed = np.hypot(U[1:], V[1:])
    level = np.where(np.isfinite(D[-1]) & (D[-1] > 1e-4), np.abs(H[-1]), 0.0)
    r = dict(umax=float(np.nanmax(speed)) if np.isfinite(speed).any() else 0.0, level=float(level.max()),
             wet=int(wet0.sum()))
    if strings:
        r["through"] = float(np.abs(flux_volume(os.path.join(folder, "sea_FLUX.csv"))).sum())
    return r


def rest_jobs(a):
    jobs = {}
    case = os.path.join(CASES, "malpasset")
    nodes, cells = malpasset.read_2dm(os.path.join(case, "malpasset.2dm"))
    run = malpasset_sea_string(nodes, cells)
    with open(os.path.join(case, "malpasset.2dm")) as f:
        text = f.read()
    cut = text.index("BEGPARAMDEF") if "BEGPARAMDEF" in text else len(text)
    head, tail = text[:cut], text[cut:]
    ns = [str(v) for v in run]
    ns[-1] = "-" + ns[-1]
    end = 300.0 if a.quick else 3600.0
    # the sea's area, for the volume a level of 1e-5 m holds
    zb = [sum(nodes[v][2] for v in vs) / len(vs) for _, vs in cells]
    sea_area = sum(abs(tilted_plane.cell_area([nodes[v][:2] for v in vs], list(range(len(vs)))))
                   for (_, vs), z in zip(cells, zb) if z < 0.0)
    for variant, string, bc in (("walls", False, None), ("walls+ns", True, None), ("WL", True, "WL")):
        for order in ORDERS:
            def job(variant=variant, string=string, bc=bc, order=order):
                folder = scratch("rest", "malpasset_%s_o%d" % (variant.replace("+", "_"), order))
                with open(os.path.join(folder, "mesh.2dm"), "w") as f:  # the nodestring before the 2dm's
                    f.write(head + ("NS %s 1\n" % " ".join(ns) if string else "") + tail)  # parameter blocks
                r = rest_case(folder, order, end, bc, a.threads)
                r["area"] = sea_area
                return r
            jobs[("malpasset", variant, order)] = (30.0, job)
    for variant in ("walls", "WL"):
        for shape in SHAPES:
            for order in ORDERS:
                def job(variant=variant, shape=shape, order=order):
                    folder = scratch("rest", "sea_%s_%s_o%d" % (variant, shape, order))
                    lx, ly, dx = 4000.0, 2000.0, 200.0
                    nodes, cells = make_mesh(shape, dx, lx, ly)
                    rng = np.random.default_rng(91)
                    depth = 2.0 + 18.0 * np.array([p[0] for p in nodes]) / lx  # 2 m at the west, 20 m at the east
                    z = -depth * (1.0 + 0.5 * rng.uniform(-1.0, 1.0, len(nodes)))
                    write_2dm(os.path.join(folder, "mesh.2dm"), nodes, cells, list(z),
                              [side_nodes(nodes, 0.0), side_nodes(nodes, lx)])
                    r = rest_case(folder, order, 3600.0, None if variant == "walls" else "WL", a.threads)
                    r["area"] = lx * ly
                    return r
                jobs[("sea", variant, shape, order)] = (1.0, job)
    jobs[("ctest", "still water")] = (20.0, lambda: ctest(r"^Cells/BasinTable\.|LakeAtRest", a.threads))
    return jobs


def rest_rows(a, res):
    rows = []
    g = "rest"
    for variant in ("walls", "walls+ns", "WL"):
        for order in ORDERS:
            r = res[("malpasset", variant, order)]
            name = "Malpasset sea, %s, order %d" % ({"walls": "walls, no nodestring", "walls+ns":
                                                     "walls, 19-node nodestring", "WL": "WL 0 m"}[variant], order)
            rows += one_rest(g, name, r)
    for variant in ("walls", "WL"):
        for order in ORDERS:
            runs = [(s, res[("sea", variant, s, order)]) for s in SHAPES]
            name = "sea 2-20 m, 200 m cells, %s, order %d" % ("walls" if variant == "walls" else "WL 0 m", order)
            for fig, key, lim, fmt in (("largest speed [m/s]", "umax", 1e-5, "%.2e"),
                                       ("level departure [m]", "level", 1e-5, "%.2e")):
                rows.append(worst(g, name, fig, [(s, r.get(key), r.get("fail")) for s, r in runs], "<=", lim, fmt))
            if variant == "WL":
                rows.append(worst(g, name, "volume through the WL / (1e-5 m x area)",
                                  [(s, r["through"] / (1e-5 * r["area"]) if "through" in r else None, r.get("fail"))
                                   for s, r in runs], "<=", 1.0, "%.3g"))
    rows.append(ctest_row(g, "CTest basin table and LakeAtRest tests", res[("ctest", "still water")]))
    return rows


def one_rest(g, name, r):
    if "fail" in r:
        return [Row(g, name, "ran to the end", None, "<=", 0, text=r["fail"])]
    rows = [Row(g, name, "largest speed [m/s]", r["umax"], "<=", 1e-5, "%.2e"),
            Row(g, name, "level departure [m]", r["level"], "<=", 1e-5, "%.2e")]
    if "through" in r:
        rows.append(Row(g, name, "volume through the boundary [m3]", r["through"], "<=", 1e-5 * r["area"], "%.3g"))
    return rows


# --- pools: the egg-box ------------------------------------------------------------------------

EGG = 2000.0
POOL_LEVEL, BELOW_SILL = 8.954, 8.78
POOL_BLOCK = (500.0, 1000.0, 1500.0, 2000.0)


def egg_bed(x, y):
    return 10.0 - 0.0005 * x - 0.0003 * (EGG - y) - 0.6 * (math.sin(math.pi * x / 500.0) ** 2 +
                                                          math.sin(math.pi * y / 500.0) ** 2)


def egg_mesh(folder, shape):
    """Writes folder/mesh.2dm: the case's quads or the same bed as another shape, nodestring 1 on
    the west side at 1900 <= y <= 2000.  Returns (nodes, cells)."""
    if shape == "quad":
        shutil.copy(os.path.join(CASES, "eggbox", "eggbox.2dm"), os.path.join(folder, "mesh.2dm"))
        nd, cl = malpasset.read_2dm(os.path.join(folder, "mesh.2dm"))
        ids = sorted(nd)
        index = {v: k for k, v in enumerate(ids)}
        return [nd[v][:2] for v in ids], [[index[v] for v in vs] for _, vs in cl]
    nodes, cells = make_mesh(shape, 20.0, EGG, EGG)
    west = [k for k in side_nodes(nodes, 0.0) if nodes[k][1] >= 1900.0 - 1e-6]
    write_2dm(os.path.join(folder, "mesh.2dm"), nodes, cells, egg_bed, [west])
    return nodes, cells


def in_block(cen, block=POOL_BLOCK):
    x0, x1, y0, y1 = block
    return (cen[:, 0] > x0) & (cen[:, 0] < x1) & (cen[:, 1] > y0) & (cen[:, 1] < y1)


def uphill_speed(H, D, U, V, cen, nbs, cells_of, wet_depth):
    """The largest speed component up the level's gradient over the given cells deeper than
    wet_depth; the gradient a least-squares plane through the cell's level and its wet
    neighbours' (those sharing a node)."""
    top = 0.0
    for k in cells_of:
        if not (D[k] > wet_depth):
            continue
        ks = [j for j in nbs[k] if D[j] > wet_depth] + [k]
        if len(ks) < 3:
            continue
        A = np.c_[cen[ks, 0] - cen[k, 0], cen[ks, 1] - cen[k, 1], np.ones(len(ks))]
        (gx, gy, _), *_ = np.linalg.lstsq(A, H[ks], rcond=None)
        gn = math.hypot(gx, gy)
        if gn < 1e-7:
            continue
        top = max(top, (U[k] * gx + V[k] * gy) / gn)
    return top


def egg_run(folder, name, hours, order, keys, interval, threads):
    """Runs folder/name.fvc on the egg-box bed (dry but for what keys add); returns its records:
    H, D, U, V (record by cell) and the cells' beds zb, or a failure."""
    keys = ["GEOMETRY 2D == mesh.2dm", "START TIME == 0.0", "END TIME == %g" % hours, "SPATIAL ORDER == %d" % order,
            "GLOBAL BOTTOM ROUGHNESS == 0.03", "INITIAL WATER LEVEL == -100.0"] + keys
    write_control(folder, name + ".fvc", keys + output_block("H, D, V, ZB", interval))
    status, out, err = run_model(folder, name + ".fvc", threads)
    if status != 0:
        return dict(fail=why_failed(out, err))
    H, D, U, V, Z = nc_read(os.path.join(folder, name + ".nc"), "H", "D", "V_x", "V_y", "ZB")
    return dict(H=H, D=D, U=U, V=V, zb=Z[0] if Z.ndim == 2 else Z)


def egg_pool(a, shape, order, level, hours, tag):
    folder = scratch("pools", "%s_%s_o%d" % (tag, shape, order))
    nodes, cells = egg_mesh(folder, shape)
    cen, _ = geometry(nodes, cells)
    block = np.nonzero(in_block(cen))[0]
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("ID,WL,U,V\n" + "".join("%d,%.6g,0,0\n" % (k + 1, level) for k in block))
    got = egg_run(folder, "egg", hours, order, ["INITIAL CONDITION 2D == ic.csv"], 1800.0, a.threads)
    if "fail" in got:
        return got
    H, D, U, V, zb = got["H"], got["D"], got["U"], got["V"], got["zb"]
    pool = [k for k in block if zb[k] < level]
    bottom = min(pool, key=lambda k: zb[k])
    h, d = H[-1], np.nan_to_num(D[-1])
    wet = [k for k in pool if d[k] > 0.05]  # the water drawn down towards the sill left out
    r = dict(level=float(h[bottom]), drop=float(level - h[bottom]) if np.isfinite(h[bottom]) else float("nan"),
             spread=float(max(h[k] for k in wet) - min(h[k] for k in wet)) if wet else 0.0,
             against=uphill_speed(h, d, np.nan_to_num(U[-1]), np.nan_to_num(V[-1]), cen, node_neighbours(cells),
                                  block, 0.01))
    speed = np.hypot(U[1:], V[1:])
    r["umax"] = float(np.nanmax(speed)) if np.isfinite(speed).any() else 0.0
    deep = np.isfinite(D) & (D > 0.0)
    r["move"] = float(np.nanmax(np.where(deep, np.abs(H - level), 0.0)[:, pool]))
    return r


def spill_levels(zb, nbs, bottoms, inside):
    """The level at which each pool (its lowest cell) spills: a flood from the cell over the
    cells' beds in rising order; the highest bed it has crossed when it first takes a cell
    outside the pool's block (inside[k] tells the block's cells).  (A triangle's bed can stand
    below its three neighbours' within the pool: no spill there.)"""
    out = []
    for b, mine in zip(bottoms, inside):
        seen = {b}
        heap = [(zb[b], b)]
        top = zb[b]
        while heap:
            z, k = heapq.heappop(heap)
            top = max(top, z)
            if not mine[k]:
                break
            for j in nbs[k]:
                if j not in seen:
                    seen.add(j)
                    heapq.heappush(heap, (zb[j], j))
        out.append(top)
    return out


def ea_test2(a, shape, order):
    folder = scratch("pools", "ea2_%s_o%d" % (shape, order))
    nodes, cells = egg_mesh(folder, shape)
    cen, _ = geometry(nodes, cells)
    with open(os.path.join(folder, "q.csv"), "w") as f:
        f.write("TIME,Q\n0.0,20\n%.9f,20\n%.9f,0\n1000.0,0\n" % (80.0 / 60.0, 80.0 / 60.0 + 1e-6))
    got = egg_run(folder, "ea2", 48.0, order, ["BC == Q, 1, q.csv", "END BC"], 3600.0, a.threads)
    if "fail" in got:
        return got
    H, D, U, V, zb = got["H"], got["D"], got["U"], got["V"], got["zb"]
    nbs = face_neighbours(cells)
    blocks = [(500.0 * i, 500.0 * (i + 1), 500.0 * j, 500.0 * (j + 1)) for j in range(4) for i in range(4)]
    inside = [in_block(cen, b) for b in blocks]
    members = [np.nonzero(m)[0] for m in inside]
    bottoms = [min(m, key=lambda k: zb[k]) for m in members]
    sills = spill_levels(zb, nbs, bottoms, inside)
    pools = []
    speed = np.nan_to_num(np.hypot(U[-1], V[-1]))
    for b, m, k, s in zip(blocks, members, bottoms, sills):
        levels = np.where(np.nan_to_num(D[:, k]) > 1e-4, H[:, k], -1e30)  # a dry cell's level is its bed
        if not (levels.max() >= s - 0.005):
            continue  # never filled
        deep = [j for j in m if np.nan_to_num(D[-1, j]) > 0.05]
        pools.append(dict(at="%g,%g" % (b[0], b[2]), sill=s, level=float(H[-1, k]),
                          excess=float(abs(H[-1, k] - s)) if np.isfinite(H[-1, k]) else float("inf"),
                          speed=float(max((speed[j] for j in deep), default=0.0))))
    return dict(pools=pools)


def pools_jobs(a):
    jobs = {}
    for shape in SHAPES:
        for order in ORDERS:
            jobs[("drain", shape, order)] = (3.0, lambda s=shape, o=order: egg_pool(a, s, o, POOL_LEVEL, 3.0, "drain"))
            jobs[("below", shape, order)] = (3.0, lambda s=shape, o=order: egg_pool(a, s, o, BELOW_SILL, 3.0, "below"))
            if shape == "quad" or not a.quick:
                jobs[("ea2", shape, order)] = (200.0, lambda s=shape, o=order: ea_test2(a, s, o))
    return jobs


def pools_rows(a, res):
    g = "pools"
    rows = []
    for order in ORDERS:
        name = "egg-box pool 0.13 m over its sill, 3 h, order %d" % order
        runs = [(s, res[("drain", s, order)]) for s in SHAPES]
        rows.append(worst(g, name, "level drop [m]", [(s, r.get("drop"), r.get("fail")) for s, r in runs], ">=", 0.05,
                          "%.3f"))
        rows.append(worst(g, name, "level spread [m]", [(s, r.get("spread"), r.get("fail")) for s, r in runs], "<=",
                          0.01, "%.4f"))
        rows.append(worst(g, name, "speed up the surface's slope [m/s]",
                          [(s, r.get("against"), r.get("fail")) for s, r in runs], "<=", 0.1, "%.3f"))
    for order in ORDERS:
        name = "egg-box pool below its sill, 3 h, order %d" % order
        runs = [(s, res[("below", s, order)]) for s in SHAPES]
        rows.append(worst(g, name, "largest speed [m/s]", [(s, r.get("umax"), r.get("fail")) for s, r in runs], "<=",
                          1e-5, "%.2e"))
        rows.append(worst(g, name, "level departure [m]", [(s, r.get("move"), r.get("fail")) for s, r in runs], "<=",
                          1e-5, "%.2e"))
    for order in ORDERS:
        name = "EA test 2, 48 h, order %d" % order
        runs = [(s, res[("ea2", s, order)]) for s in SHAPES if ("ea2", s, order) in res]
        cases_e, cases_u = [], []
        for s, r in runs:
            if "fail" in r:
                cases_e.append((s, None, r["fail"]))
                cases_u.append((s, None, r["fail"]))
                continue
            p = max(r["pools"], key=lambda p: p["excess"], default=None)
            cases_e.append(("%s, %d full pools, worst at %s" % (s, len(r["pools"]), p["at"]) if p else s,
                            p["excess"] if p else 0.0, None))
            p = max(r["pools"], key=lambda p: p["speed"], default=None)
            cases_u.append(("%s, at %s" % (s, p["at"]) if p else s, p["speed"] if p else 0.0, None))
        rows.append(worst(g, name, "full pool's level from its sill [m]", cases_e, "<=", 0.02, "%.3f"))
        rows.append(worst(g, name, "full pool's speed, cells > 5 cm [m/s]", cases_u, "<=", 0.01, "%.4f"))
    return rows


# --- rain --------------------------------------------------------------------------------------

# S, n.  The 10 % plane takes n 0.05: with n 0.02 its sheet's Froude number is 2.0 at the outlet,
# beyond Manning's roll-wave limit of 1.5, and the kinematic wave is no reference for the rolls
# the water then forms (0.9 with n 0.05; 1.0 under the storm).
PLANES = ((0.001, 0.015), (0.005, 0.02), (0.005, 0.03), (0.02, 0.02), (0.02, 0.03), (0.1, 0.05))
STORM_PLANES = PLANES


def rain_jobs(a):
    jobs = {}
    dxs = (5.0,) if a.quick else (2.0, 5.0)
    wets = ("default",) if a.quick else ("default", "small")
    for shape in SHAPES:
        for order in ORDERS:
            for dx in dxs:
                for S, n in PLANES:
                    for wet in wets:
                        key = ("plane", shape, order, dx, S, n, wet)
                        folder = scratch("rain", "plane_%s%g_o%d_S%g_n%g_%s" % (shape, dx, order, S, n, wet))
                        extra = [SMALL_WET] if wet == "small" else []
                        jobs[key] = (0.3 if dx == 5.0 else 1.0, lambda s=shape, d=dx, o=order, S=S, n=n, e=extra,
                                     f=folder: tilted_plane.run_case(EXE, s, d, o, S, n, e, 40.0, f, a.threads))
                for S, n in STORM_PLANES:
                    for dx in (2.0, 5.0):
                        folder = scratch("rain", "storm_%s%g_o%d_S%g_n%g" % (shape, dx, order, S, n))
                        jobs[("storm", shape, order, dx, S, n)] = (
                            0.5, lambda s=shape, d=dx, o=order, S=S, n=n, f=folder:
                            tilted_plane.run_case(EXE, s, d, o, S, n, [], 25.0, f, a.threads, 150.0, 15.0))
            folder = scratch("rain", "vcatch_%s_o%d" % (shape, order))
            jobs[("v", shape, order)] = (10.0, lambda s=shape, o=order, f=folder:
                                         v_catchment.run_case(EXE, s, 20.0, o, [], 120.0, f, a.threads))
    return jobs


def rain_rows(a, res):
    g = "rain"
    rows = []
    figs = (("storage / kinematic - 1", "vol", 0.05, True), ("mid-slope depth / kinematic - 1", "hmid", 0.05, True),
            ("t95 / kinematic - 1", "t95", 0.10, True), ("swing / rain", "swing", 0.05, False),
            ("spread", "spread", 0.1, False), ("largest speed / kinematic", "umax", 1.5, False))
    for shape in SHAPES:
        for order in ORDERS:
            runs = [(k, r) for k, r in res.items() if k[0] == "plane" and k[1] == shape and k[2] == order]
            name = "tilted plane, %s, order %d" % (shape, order)
            for fig, key, lim, rel in figs:
                cases = []
                for k, r in runs:
                    label = "%gm S%g n%g %s" % (k[3], k[4], k[5], k[6])
                    v = r.get(key)
                    cases.append((label, None if v is None else abs(v - 1.0) if rel else v, r.get("fail")))
                rows.append(worst(g, name, fig, cases, "<=", lim, "%.3f"))
    for shape in SHAPES:
        for order in ORDERS:
            runs = [(k, r) for k, r in res.items() if k[0] == "storm" and k[1] == shape and k[2] == order]
            rows.append(worst(g, "150 mm/h for 15 min, %s, order %d" % (shape, order), "largest outflow / rain",
                              [("%gm S%g n%g" % k[3:6], r.get("peak"), r.get("fail")) for k, r in runs], "<=", 1.03,
                              "%.3f"))
    for shape in SHAPES:
        for order in ORDERS:
            r = res[("v", shape, order)]
            name = "V-catchment 20 m, %s, order %d" % (shape, order)
            if "fail" in r:
                rows.append(Row(g, name, "ran to the end", None, "<=", 0, text=r["fail"]))
                continue
            rows += [Row(g, name, "largest outflow / rain x area", r["qmax"], "<=", 1.03, "%.3f"),
                     Row(g, name, "|outflow at 90 min / rain x area - 1|", abs(r["q90"] - 1.0), "<=", 0.03, "%.3f"),
                     Row(g, name, "|balance| / rain", abs(r["bal"]), "<=", 5e-3, "%.1e")]
    return rows


# --- today: what holds today -------------------------------------------------------------------


def guarded(fn):
    """Runs fn, turning the exit of a bench script's failed run into a failure row."""
    try:
        return fn()
    except (SystemExit, Exception) as e:  # the scripts exit on a failed run
        return dict(fail=str(e).strip().splitlines()[0][:100] if str(e).strip() else type(e).__name__)


def normal_depth(a, shape, dx, order):
    """thin wrapper of main/tests/verify_flow_test.cpp's uniform flow down a 1e-3 slope: the mean
    depth of the middle half of a 6 km channel two cells wide after an hour, against 1 m."""
    slope, n, hn, length = 0.001, 0.025, 1.0, 6000.0
    q = hn ** (5.0 / 3.0) * math.sqrt(slope) / n
    folder = scratch("today", "normal_%s%g_o%d" % (shape, dx, order))
    nodes, cells = tilted_plane.grid_mesh(dx, shape, length, 2 * dx)
    cen, _ = geometry(nodes, cells)
    write_2dm(os.path.join(folder, "mesh.2dm"), nodes, cells, lambda x, y: 8.0 - slope * x,
              [side_nodes(nodes, 0.0), side_nodes(nodes, length)])
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("ID,WL,U,V\n" + "".join("%d,%.9g,%.9g,0\n" % (k + 1, 8.0 - slope * x + hn, q / hn)
                                        for k, (x, _) in enumerate(cen)))
    with open(os.path.join(folder, "q.csv"), "w") as f:
        f.write("TIME,Q\n0.0,%.9g\n10.0,%.9g\n" % (q * 2 * dx, q * 2 * dx))
    with open(os.path.join(folder, "wl.csv"), "w") as f:
        f.write("TIME,WL\n0.0,%.9g\n10.0,%.9g\n" % (8.0 - slope * length + hn, 8.0 - slope * length + hn))
    keys = ["GEOMETRY 2D == mesh.2dm", "START TIME == 0.0", "END TIME == 1.0", "SPATIAL ORDER == %d" % order,
            "INITIAL CONDITION 2D == ic.csv", "GLOBAL BOTTOM ROUGHNESS == %g" % n, "BC == Q, 1, q.csv", "END BC",
            "BC == WL, 2, wl.csv", "END BC"] + output_block("D", 3600.0)
    write_control(folder, "channel.fvc", keys)
    status, out, err = run_model(folder, "channel.fvc", a.threads)
    if status != 0:
        return dict(fail=why_failed(out, err))
    (D,) = nc_read(os.path.join(folder, "channel.nc"), "D")
    mid = (cen[:, 0] >= 0.25 * length) & (cen[:, 0] <= 0.75 * length)
    return dict(err=float(abs(D[-1][mid].mean() - hn)))


VALLEY_L, VALLEY_W, VALLEY_DX, VALLEY_LEVEL, VALLEY_DAM, VALLEY_T = 400.0, 100.0, 5.0, 20.0, 100.0, 40.0


def valley_bed(x, y):
    return -0.02 * x + 0.6 * abs(y - 0.5 * VALLEY_W) + 2.0 * math.sin(x / 37.0) * math.cos(y / 23.0)


def valley(a, shape, order):
    """main/tests/verify_thin_film_test.cpp's dam break down a valley with steep dry banks: the
    largest speed of any step over Ritter's front down the slope, the highest level."""
    folder = scratch("today", "valley_%s_o%d" % (shape, order))
    nodes, cells = make_mesh(shape, VALLEY_DX, VALLEY_L, VALLEY_W)
    cen, _ = geometry(nodes, cells)
    write_2dm(os.path.join(folder, "mesh.2dm"), nodes, cells, valley_bed)
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("ID,WL,U,V\n")
        for k, c in enumerate(cells):
            zb = sum(valley_bed(*nodes[v]) for v in c) / len(c)
            f.write("%d,%.9g,0,0\n" % (k + 1, VALLEY_LEVEL if cen[k, 0] < VALLEY_DAM else zb - 1.0))
    keys = ["GEOMETRY 2D == mesh.2dm", "START TIME == 0.0", "END TIME == %.12g" % (VALLEY_T / 3600.0),
            "TIMESTEP LIMITS == 0.001, 5.0", "SPATIAL ORDER == %d" % order, "INITIAL CONDITION 2D == ic.csv",
            "GLOBAL BOTTOM ROUGHNESS == 0.033"] + output_block("H, VMAG", VALLEY_T, ["OUTPUT STATISTICS == MAX"])
    write_control(folder, "valley.fvc", keys)
    status, out, err = run_model(folder, "valley.fvc", a.threads)
    if status != 0:
        return dict(fail=why_failed(out, err))
    stats = stats_file(folder, "valley")
    hmax, vmax = nc_read(stats, stats_name(stats, "H"), stats_name(stats, "VMAG"))
    h0 = VALLEY_LEVEL - valley_bed(VALLEY_DAM, 0.5 * VALLEY_W)
    bound = 2.0 * math.sqrt(G * h0) + G * 0.02 * VALLEY_T
    return dict(ratio=float(np.nanmax(vmax)) / bound, top=float(np.nanmax(hmax)))


def stats_file(folder, stem):
    for name in (stem + "_STATS.nc", stem + ".nc"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with NC_LOCK, Dataset(path) as d:
                if any(v.lower().startswith("max_") or v.lower().endswith("_max") for v in d.variables):
                    return path
    raise RuntimeError("no statistics in %s" % folder)


def stats_name(path, var):
    with NC_LOCK, Dataset(path) as d:
        return next(v for v in d.variables if v.lower() in ("max_" + var.lower(), var.lower() + "_max"))


def today_jobs(a):
    jobs = {}
    for n in ((71,) if a.quick else (71, 141)):
        for tri in (True, "alt"):
            folder = scratch("today", "thacker_%s%d" % ("alt" if tri == "alt" else "tri", n))
            jobs[("thacker", n, tri)] = (0.5 * (n / 71.0) ** 3, lambda n=n, t=tri, f=folder: guarded(
                lambda: dict(zip(("l1", "t", "cells", "cpu"),
                                 thacker_table.run_case(EXE, n, t, 2, a.threads, [], f, "0")))))
    for tris in (False, True, "alt"):
        for dx in (0.2, 0.1):
            for order in ORDERS:
                folder = scratch("today", "bump_%s%g_o%d" % ({False: "quad", True: "tri", "alt": "alt"}[tris], dx, order))
                jobs[("bump", tris, dx, order)] = (0.5, lambda t=tris, d=dx, o=order, f=folder: guarded(
                    lambda: bump_table.run_case(EXE, "sub", d, 2, o, t, "WL", 72.0 / 3600.0, a.threads, [], f,
                                                "exact")))
    for h1 in (1.0, 0.0):
        for dx in ((2.0,) if a.quick else (2.0, 1.0)):
            for shape in ("single", "alternate"):
                for order in ORDERS:
                    args = SimpleNamespace(length=1000.0, width=8.0, h0=10.0, h1=h1, time=30.0, threads=a.threads,
                                           exe=EXE)
                    jobs[("stoker", h1, dx, shape, order)] = (1.0 / dx, lambda g=args, d=dx, s=shape, o=order: guarded(
                        lambda: dict(l1=stoker_table.run_case(EXE, g, d, s, o)[0])))
    for shape in ("quad", "tri", "alt"):
        for dx in (100.0, 50.0, 25.0):
            jobs[("normal", shape, dx)] = (0.3, lambda s=shape, d=dx: normal_depth(a, s, d, 2))
    if not a.quick:
        case = os.path.join(CASES, "malpasset")
        for order in ORDERS:
            def job(order=order):
                nodes, cells = malpasset.read_2dm(os.path.join(case, "malpasset.2dm"))
                zb, where, observed = malpasset.survey(case, nodes, cells)
                hmax, vmax, _ = malpasset.run(EXE, case, case, order, a.threads, 4000.0, [],
                                              scratch("today", "malpasset_o%d" % order), False, 0)
                return malpasset.figures(hmax, vmax, zb, where, observed)
            jobs[("malpasset", order)] = (60.0 * order, lambda j=job: guarded(j))
    for shape in SHAPES:
        for order in ORDERS:
            jobs[("valley", shape, order)] = (1.0, lambda s=shape, o=order: valley(a, s, o))
    for name, regex in CTESTS:
        jobs[("ctest", name)] = (10.0, lambda r=regex: ctest(r, a.threads))
    return jobs


CTESTS = (("draining shelf", r"^Reservoir/Draining(Shelf|Shore)\."),
          ("hydraulic jump", r"^Bump/HydraulicJump\."),
          ("lock exchange", r"^Runs/LockExchange\."),
          ("thread-count bit identity",
           r"OneAndEightThreads|^Setups/ThreadCount\.|OnOneThreadAndOnMany|OnOneAndManyThreads|"
           r"DoNotDependOnTheNumberOfThreads|WhateverTheThreadCount"),
          ("CPU/GPU tables", r"^Rows/GpuTable\.|^Gpucpu"))

MALPASSET_TODAY = {1: (3.18, 2.87), 2: (3.13, 3.04)}  # MAE at the police marks, the gauges (m)


def today_rows(a, res):
    g = "today"
    rows = []
    for n, lim in (((71, 0.0084),) if a.quick else ((71, 0.0084), (141, 0.0033))):
        for tri in (True, "alt"):
            r = res[("thacker", n, tri)]
            name = "Thacker, order 2, %d triangles, %s" % (2 * n * n, "one diagonal" if tri is True else "alternating")
            rows.append(Row(g, name, "rel. L1", r.get("l1"), "<=", lim, "%.4f", r.get("fail")))
    if not a.quick:
        for tri in (True, "alt"):
            c, f = res[("thacker", 71, tri)], res[("thacker", 141, tri)]
            rows.append(Row(g, "Thacker, order 2, %s" % ("one diagonal" if tri is True else "alternating"),
                            "L1 at 141 / L1 at 71", f["l1"] / c["l1"] if "l1" in f and "l1" in c else None, "<=", 1.0,
                            "%.3f", None if "l1" in f and "l1" in c else "failed"))
    for tris in (False, True, "alt"):
        shape = {False: "quad", True: "tri", "alt": "alt"}[tris]
        for dx in (0.2, 0.1):
            r1, r2 = res[("bump", tris, dx, 1)], res[("bump", tris, dx, 2)]
            name = "bump, subcritical, %s %g m" % (shape, dx)
            ok = "l1c" in r1 and "l1c" in r2
            rows.append(Row(g, name, "L1 over the smooth bed, order 2 / order 1",
                            r2["l1c"] / r1["l1c"] if ok else None, "<=", 1.0, "%.3f",
                            None if ok else (r1.get("fail") or r2.get("fail"))))
            if dx == 0.1:
                rows.append(Row(g, name, "order 2's discharge error", r2.get("qerr"), "<=", 1e-5, "%.2e",
                                r2.get("fail")))
    for h1 in (1.0, 0.0):
        for dx in ((2.0,) if a.quick else (2.0, 1.0)):
            for order in ORDERS:
                s, t = res[("stoker", h1, dx, "single", order)], res[("stoker", h1, dx, "alternate", order)]
                ok = "l1" in s and "l1" in t
                rows.append(Row(g, "%s, %g m, order %d" % ("Stoker" if h1 > 0 else "Ritter", dx, order),
                                "L1 alternating / one diagonal", t["l1"] / s["l1"] if ok else None, "<=", 1.05, "%.3f",
                                "(%.5f / %.5f)" % (t["l1"], s["l1"]) if ok else (s.get("fail") or t.get("fail"))))
    for shape in ("quad", "tri", "alt"):
        rows.append(worst(g, "normal depth on a 1e-3 slope, order 2, %s" % shape, "|depth - normal depth| [m]",
                          [("%g m" % dx, res[("normal", shape, dx)].get("err"), res[("normal", shape, dx)].get("fail"))
                           for dx in (100.0, 50.0, 25.0)], "<=", 1e-4, "%.2e"))
    if not a.quick:
        for order in ORDERS:
            r = res[("malpasset", order)]
            name = "Malpasset, order %d" % order
            if "fail" in r:
                rows.append(Row(g, name, "ran to the end", None, "<=", 0, text=r["fail"]))
                continue
            p, s = MALPASSET_TODAY[order]
            rows += [Row(g, name, "cells above Ritter's bound", r["fast"], "<=", 0, "%d",
                         "(worst %.2f of it)" % r["worst"]),
                     Row(g, name, "highest level [m]", r["top"], "<=", 100.01, "%.2f"),
                     Row(g, name, "MAE at the police marks [m]", r["P"], "<=", p + 0.1, "%.2f"),
                     Row(g, name, "MAE at the gauges [m]", r["S"], "<=", s + 0.1, "%.2f")]
    for order in ORDERS:
        runs = [(s, res[("valley", s, order)]) for s in SHAPES]
        name = "valley dam break, order %d" % order
        rows.append(worst(g, name, "largest speed / Ritter's front", [(s, r.get("ratio"), r.get("fail"))
                                                                      for s, r in runs], "<=", 1.0, "%.3f"))
        rows.append(worst(g, name, "highest level [m]", [(s, r.get("top"), r.get("fail")) for s, r in runs], "<=",
                          20.01, "%.3f"))
    for name, _ in CTESTS:
        rows.append(ctest_row(g, "CTest " + name, res[("ctest", name)]))
    return rows


# --- CTest by name -----------------------------------------------------------------------------


def ctest(regex, jobs):
    if not os.path.exists(os.path.join(BUILD, "CTestTestfile.cmake")):
        return dict(fail="no CTest tests in %s (--build)" % BUILD)
    r = subprocess.run(["ctest", "-R", regex, "-j", str(jobs), "--timeout", "900"], cwd=BUILD, capture_output=True,
                       text=True)
    m = re.search(r"(\d+)% tests passed, (\d+) tests? failed out of (\d+)", r.stdout)
    if not m:
        return dict(fail=(r.stdout + r.stderr).strip().splitlines()[-1][:100] if (r.stdout + r.stderr).strip()
                    else "no tests")
    failed = re.findall(r"^\s*\d+ - (\S+) \(Failed\)", r.stdout, re.M)
    return dict(total=int(m.group(3)), failed=int(m.group(2)), names=failed)


def ctest_row(g, name, r):
    if "fail" in r:
        return Row(g, name, "tests failed", None, "<=", 0, "%d", r["fail"])
    return Row(g, name, "tests failed", r["failed"], "<=", 0, "%d",
               "of %d%s" % (r["total"], (" (%s)" % ", ".join(r["names"][:3])) if r["names"] else ""))


# --- cost --------------------------------------------------------------------------------------

# main 88bb6ff's instructions a step, measured by this table on the AMD EPYC host of
# bench/README.md (the program takes its AVX2 passes there; on a processor without AVX2 the
# counts are others): the dam break 452.5 M over 78 steps and 1,003.9 M over 79, Malpasset
# 6,298.4 M over 368 and 12,044.3 M over 369.
COST_TODAY = {("dambreak", 1): 452495045 / 78, ("dambreak", 2): 1003893468 / 79,
              ("malpasset", 1): 6298421956 / 368, ("malpasset", 2): 12044273612 / 369}


def callgrind(folder, control):
    out = os.path.join(folder, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", "--toggle-collect=fvdomain_mod::fvdomain_run_timestep*",
           "--callgrind-out-file=" + out, EXE, control]
    env = dict(os.environ, OMP_NUM_THREADS="1")
    r = subprocess.run(cmd, cwd=folder, env=env, capture_output=True, text=True)
    steps = re.search(r"Number of timesteps executed\s*=\s*(\d+)", r.stdout)
    if r.returncode != 0 or not steps:
        return dict(fail=why_failed(r.stdout, r.stderr))
    with open(out) as f:
        total = next(int(line.split()[1]) for line in f if line.startswith(("summary:", "totals:")))
    return dict(total=total, steps=int(steps.group(1)), per_step=total / int(steps.group(1)))


def cost_jobs(a):
    jobs = {}
    for order in ORDERS:
        def dam(order=order):
            folder = scratch("cost", "dambreak_o%d" % order)
            gen_dambreak.write_model(folder, 10010, "tri", 100)
            return callgrind(folder, "order%d.fvc" % order)

        def mal(order=order):
            folder = scratch("cost", "malpasset_o%d" % order)
            case = os.path.join(CASES, "malpasset")
            for name in ("malpasset.2dm", "ic_reservoir.csv"):
                shutil.copy(os.path.join(case, name), folder)
            keys = ["GEOMETRY 2D == malpasset.2dm", "START TIME == 0.0", "END TIME == %.12g" % (20.0 / 3600.0),
                    "MODE SPLIT == 0", "SPATIAL ORDER == %d" % order, "GLOBAL BOTTOM ROUGHNESS == 0.033",
                    "INITIAL WATER LEVEL == 0.0", "INITIAL CONDITION 2D == ic_reservoir.csv", "DISPLAY DT == 1000000"]
            write_control(folder, "malpasset.fvc", keys)
            return callgrind(folder, "malpasset.fvc")
        jobs[("dambreak", order)] = (40.0 * order, dam)
        jobs[("malpasset", order)] = (60.0 * order, mal)
    return jobs


def cost_rows(a, res):
    rows = []
    for (model, order), ref in COST_TODAY.items():
        r = res[(model, order)]
        name = "%s, order %d" % ("dam break 10,010 triangles" if model == "dambreak" else "Malpasset 22,186 cells", order)
        if "fail" in r:
            rows.append(Row("cost", name, "ran to the end", None, "<=", 0, text=r["fail"]))
            continue
        text = "(%.1f M over %d steps)" % (r["total"] / 1e6, r["steps"])
        rows.append(Row("cost", name, "M instructions a step", r["per_step"] / 1e6, "<=", 1.1 * ref / 1e6, "%.2f",
                        text))
    return rows


# --- driver ------------------------------------------------------------------------------------

GROUPS = {"rest": (rest_jobs, rest_rows), "pools": (pools_jobs, pools_rows), "rain": (rain_jobs, rain_rows),
          "today": (today_jobs, today_rows), "cost": (cost_jobs, cost_rows)}


def scratch(*parts):
    folder = os.path.join(SCRATCH, *parts)
    os.makedirs(folder, exist_ok=True)
    return folder


def main():
    global EXE, BUILD, SCRATCH, REUSE
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("exe", nargs="?", default=os.path.join(HERE, "..", "build", "main", "ravlenfv"))
    ap.add_argument("--build", default=None, help="the build folder for the CTest rows (the one above the program's)")
    ap.add_argument("--scratch", default=None, help="folder for the models (a new temporary one by default)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--only", default=",".join(GROUPS))
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--detail", action="store_true", help="print every run's figures too")
    ap.add_argument("--reuse", action="store_true",
                    help="read what the runs of rest, pools, the valley and the normal depth left in --scratch "
                         "instead of running them again (the other scripts' cases run again)")
    a = ap.parse_args()
    EXE = os.path.abspath(a.exe)
    REUSE = a.reuse
    BUILD = os.path.abspath(a.build or os.path.join(os.path.dirname(EXE), ".."))
    SCRATCH = os.path.abspath(a.scratch) if a.scratch else tempfile.mkdtemp(prefix="slope_table_")
    os.makedirs(SCRATCH, exist_ok=True)
    groups = [g.strip() for g in a.only.split(",") if g.strip()]
    for g in groups:
        if g not in GROUPS:
            ap.error("unknown group %s (of %s)" % (g, ", ".join(GROUPS)))
    sys.stderr.write("slope_table: %s, models in %s\n" % (EXE, SCRATCH))
    jobs = {}
    for g in groups:
        for key, (weight, fn) in GROUPS[g][0](a).items():
            jobs[(g,) + key] = (weight, fn)
    results = {}
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max(1, a.jobs)) as ex:
        futures = {}
        for key, (weight, fn) in sorted(jobs.items(), key=lambda kv: -kv[1][0]):  # the longest first
            futures[ex.submit(guarded, fn)] = key
        for k, fut in enumerate(concurrent.futures.as_completed(futures)):
            key = futures[fut]
            results[key] = fut.result()
            sys.stderr.write("[%d/%d %.0f s] %s%s\n" % (k + 1, len(futures), time.monotonic() - start,
                                                      " ".join(str(v) for v in key),
                                                      ": " + results[key]["fail"] if "fail" in results[key] else ""))
    with open(os.path.join(SCRATCH, "detail.txt"), "w") as f:
        for key in sorted(results, key=str):
            line = "%s: %s\n" % (" ".join(str(v) for v in key), results[key])
            f.write(line)
            if a.detail:
                sys.stdout.write(line)
    rows = []
    for g in groups:
        mine = {k[1:]: v for k, v in results.items() if k[0] == g}
        rows += GROUPS[g][1](a, mine)
    print_table(rows)
    bad = sum(not r.ok() for r in rows)
    print("rows: %d pass, %d fail (%.0f s; models in %s)" % (len(rows) - bad, bad, time.monotonic() - start, SCRATCH))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

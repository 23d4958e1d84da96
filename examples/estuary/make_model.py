#!/usr/bin/env python3
"""Writes the inputs of the estuary example into model/ beside this script.

    python3 make_model.py

Python 3 standard library only.  Everything the control file estuary.fvc reads is made here:

  model/estuary.2dm   the mesh: about 2000 triangles along a meandering estuary 8 km long that
                      widens from 0.6 km at the river to 1.4 km at the sea; a channel with a
                      deepening thalweg runs down its middle between floodplains and, near the
                      mouth, tidal flats.  Material 1 is the channel, 2 the floodplain.
                      Nodestring 1 crosses the channel at the river end (the inflow), nodestring
                      2 the whole mouth (the tide).
  model/river_q.csv   the river inflow: a base flow with a flood in the first tide, fresh water
                      that carries tracer 1 at concentration 1 (so TRACE_1 is the fraction of
                      river water)
  model/tide_wl.csv   the sea level at the mouth: a semi-diurnal tide with a quarter-diurnal
                      overtide, sea water of salinity 34 without tracer
  model/wind.csv      the wind at 10 m: a breeze that strengthens and veers as a front passes
  model/points.csv    the output points (X, Y, ID, VERT_MIN, VERT_MAX, LABEL): gauges on the
                      channel's centre line from the river to the mouth and one on the
                      floodplain, for the points CSV

Change the parameters below and rerun `make example` (or this script and the program).
"""
import math
import os
import random

# ---- parameters ------------------------------------------------------------------------------
LENGTH = 8000.0          # estuary length along x [m]
MEANDER_AMPLITUDE = 350.0
MEANDER_WAVELENGTH = 4000.0
N_ALONG = 70             # cells along the estuary
N_CHANNEL = 4            # cells across the channel
N_FLOOD = 5              # cells across each floodplain
JITTER = 0.2             # node displacement as a fraction of the local spacing (0: regular)
X0, Y0 = 350000.0, 5800000.0  # projected coordinates of the river end [m]

BASE_FLOW = 80.0         # river flow [m3/s]
FLOOD_PEAK = 320.0       # extra flow at the flood peak [m3/s]
FLOOD_TIME = 9.0         # hour of the flood peak
TIDE_AMPLITUDE = 1.1     # M2 amplitude [m]
TIDE_PERIOD = 12.42      # [h]
OVERTIDE_AMPLITUDE = 0.15
SEA_SALINITY = 34.0
HOURS = 26               # length of the boundary series [h] (the run ends at 25 h)
# output points: (label, distance down the estuary [m], offset from the centre line [m])
GAUGES = (("RIVER", 600.0, 0.0), ("UPPER", 2500.0, 0.0), ("MIDDLE", 4500.0, 0.0),
          ("LOWER", 6500.0, 0.0), ("MOUTH", 7700.0, 0.0), ("PLAIN", 4500.0, -250.0))
# -------------------------------------------------------------------------------------------------


def half_width(x):
    """Half-width of the estuary [m]: 300 m at the river, 700 m at the sea."""
    return 300.0 + 400.0 * (x / LENGTH) ** 2


def channel_half_width(x):
    return 60.0 + 90.0 * (x / LENGTH)


def centre(x):
    """Point of the meandering centre line and its unit normal."""
    k = 2.0 * math.pi / MEANDER_WAVELENGTH
    y = MEANDER_AMPLITUDE * math.sin(k * x)
    dy = MEANDER_AMPLITUDE * k * math.cos(k * x)
    norm = math.hypot(1.0, dy)
    return (x, y), (-dy / norm, 1.0 / norm)


def lateral(j, x):
    """Offset of node row j from the centre line [m]: the rows are denser in the channel."""
    w, b = half_width(x), channel_half_width(x)
    if j <= N_FLOOD:
        return -w + (w - b) * j / N_FLOOD
    if j <= N_FLOOD + N_CHANNEL:
        return -b + 2.0 * b * (j - N_FLOOD) / N_CHANNEL
    return b + (w - b) * (j - N_FLOOD - N_CHANNEL) / N_FLOOD


def bed(x, eta):
    """Bed level [m] at distance x down the estuary and offset eta from the centre line."""
    f = x / LENGTH
    thalweg = -2.0 - 5.0 * f
    bank = 0.8
    b, w = channel_half_width(x), half_width(x)
    a = abs(eta)
    if a <= b:
        return thalweg + (bank - thalweg) * (a / b) ** 2
    r = (a - b) / (w - b)
    plain = bank + 1.2 * r ** 1.5 + 0.3 * math.sin(2.0 * math.pi * x / 900.0) * math.sin(math.pi * r)
    return plain - 1.4 * f ** 3  # tidal flats near the mouth


def write_mesh(path):
    rng = random.Random(16)
    nn = 2 * N_FLOOD + N_CHANNEL
    dx = LENGTH / N_ALONG
    nodes = {}  # (i, j) -> (id, x, y, z, eta)
    for i in range(N_ALONG + 1):
        for j in range(nn + 1):
            x = i * dx
            eta = lateral(j, x)
            if 0 < i < N_ALONG and 0 < j < nn and JITTER > 0.0:
                spacing = lateral(j + 1, x) - lateral(j - 1, x)
                x += JITTER * dx * (rng.random() - 0.5)
                eta += JITTER * 0.5 * spacing * (rng.random() - 0.5)
            (cx, cy), (nx, ny) = centre(x)
            nodes[(i, j)] = (i * (nn + 1) + j + 1, X0 + cx + eta * nx, Y0 + cy + eta * ny, bed(x, eta), eta, x)
    cells = []
    for i in range(N_ALONG):
        for j in range(nn):
            a, b, c, d = nodes[(i, j)], nodes[(i + 1, j)], nodes[(i + 1, j + 1)], nodes[(i, j + 1)]
            # split along the shorter diagonal: better triangles where the quadrilateral is skewed
            if math.hypot(a[1] - c[1], a[2] - c[2]) <= math.hypot(b[1] - d[1], b[2] - d[2]):
                tris = ((a, b, c), (a, c, d))
            else:
                tris = ((a, b, d), (b, c, d))
            for t in tris:
                eta = sum(p[4] for p in t) / 3.0
                x = sum(p[5] for p in t) / 3.0
                mat = 1 if abs(eta) < channel_half_width(x) else 2
                cells.append((t[0][0], t[1][0], t[2][0], mat))
    with open(path, "w") as f:
        f.write("MESH2D\n")
        for k, (p, q, r, mat) in enumerate(cells, start=1):
            f.write("E3T %d %d %d %d %d\n" % (k, p, q, r, mat))
        for key in sorted(nodes, key=lambda k: nodes[k][0]):
            nid, x, y, z, _, _ = nodes[key]
            f.write("ND %d %.3f %.3f %.3f\n" % (nid, x, y, z))
        river = [nodes[(0, j)][0] for j in range(N_FLOOD, N_FLOOD + N_CHANNEL + 1)]
        sea = [nodes[(N_ALONG, j)][0] for j in range(nn + 1)]
        for ns_id, ids in ((1, river), (2, sea)):
            f.write("NS " + " ".join(str(n) for n in ids[:-1]) + " -%d %d\n" % (ids[-1], ns_id))
    return len(cells)


def write_points(path):
    """The gauges in the mesh's coordinates; each lies inside the estuary."""
    with open(path, "w") as f:
        # VERT_MIN and VERT_MAX bound the part of a 3D column a point averages over; 0 and 0 take
        # the output block's limits (the run is depth-averaged: they have no effect here).
        f.write("X,Y,ID,VERT_MIN,VERT_MAX,LABEL\n")
        for k, (label, x, eta) in enumerate(GAUGES, start=1):
            (cx, cy), (nx, ny) = centre(x)
            f.write("%.3f,%.3f,%d,0,0,%s\n" % (X0 + cx + eta * nx, Y0 + cy + eta * ny, k, label))


def write_series(path, header, rows):
    with open(path, "w") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join("%.4f" % v for v in r) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "model")
    os.makedirs(out, exist_ok=True)
    n = write_mesh(os.path.join(out, "estuary.2dm"))
    hours = [k * 0.25 for k in range(HOURS * 4 + 1)]
    write_series(os.path.join(out, "river_q.csv"), ["TIME", "Q", "SAL", "TRACE_1"],
                 [(t, BASE_FLOW + FLOOD_PEAK * math.exp(-((t - FLOOD_TIME) / 3.0) ** 2), 0.0, 1.0)
                  for t in hours])
    w = 2.0 * math.pi / TIDE_PERIOD
    write_series(os.path.join(out, "tide_wl.csv"), ["TIME", "WL", "SAL", "TRACE_1"],
                 [(t, TIDE_AMPLITUDE * math.sin(w * t) + OVERTIDE_AMPLITUDE * math.sin(2.0 * w * t),
                   SEA_SALINITY, 0.0) for t in hours])
    wind = []
    for t in range(HOURS + 1):
        speed = 4.0 + 10.0 * math.exp(-((t - 14.0) / 4.0) ** 2)  # a front passes at 14 h
        direction = math.radians(225.0 + 90.0 / (1.0 + math.exp(-(t - 14.0))))  # from SW, veering to NW
        wind.append((float(t), -speed * math.sin(direction), -speed * math.cos(direction)))
    write_series(os.path.join(out, "wind.csv"), ["TIME", "W10_X", "W10_Y"], wind)
    write_points(os.path.join(out, "points.csv"))
    print("Wrote %s: %d cells, river flow, tide and wind series, %d output points." % (out, n, len(GAUGES)))


if __name__ == "__main__":
    main()

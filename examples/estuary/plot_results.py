#!/usr/bin/env python3
"""Draws the estuary example's results into PNG files in results/ beside this script.

    python3 plot_results.py

Needs Debian's python3-matplotlib and python3-netcdf4 (examples/run.sh installs them when they
are missing).  It writes:

  results/estuary_final.png    the last record of results/estuary.nc over the mesh: water depth,
                               current speed with arrows of the current, and salinity; cells the
                               status variable "stat" marks dry are left blank
  results/estuary_gauges.png   the time series of results/estuary_POINTS.csv at each gauge: water
                               level, current speed and salinity

and prints the names of the files it wrote.
"""
import csv
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import PolyCollection  # noqa: E402
from netCDF4 import Dataset  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(HERE, "results")


def read_map(path):
    """Cell polygons and the last record's fields of a cell-centred result file."""
    with Dataset(path) as nc:
        x = nc["node_X"][:].astype(float)
        y = nc["node_Y"][:].astype(float)
        nvert = nc["cell_Nvert"][:]
        nodes = nc["cell_node"][:]  # 1-based node numbers, one row per cell
        polys = [np.column_stack((x[nodes[c, :n] - 1], y[nodes[c, :n] - 1])) for c, n in enumerate(nvert)]
        last = -1
        fields = {
            "time": float(nc["ResTime"][last]),
            "depth": np.ma.filled(nc["D"][last].astype(float), np.nan),
            "u": np.ma.filled(nc["V_x"][last].astype(float), np.nan),
            "v": np.ma.filled(nc["V_y"][last].astype(float), np.nan),
            "salinity": np.ma.filled(nc["SAL"][last].astype(float), np.nan),
            "wet": nc["stat"][last] != 0,  # -1 wet, 0 dry
            "cx": nc["cell_X"][:].astype(float),
            "cy": nc["cell_Y"][:].astype(float),
        }
    return polys, fields


def map_panel(ax, polys, values, wet, label, cmap, x0, y0, vmax=None):
    """Wet cells coloured by value; dry cells grey.  A value above vmax takes the top colour."""
    shift = [p - (x0, y0) for p in polys]
    dry = PolyCollection([p for p, w in zip(shift, wet) if not w], facecolor="#e4e2dc", edgecolor="#c9c5ba",
                         linewidth=0.3)
    ax.add_collection(dry)
    coll = PolyCollection([p for p, w in zip(shift, wet) if w], array=values[wet], cmap=cmap, edgecolor="face",
                          linewidth=0.2)
    if vmax is not None:
        coll.set_clim(np.nanmin(values[wet]), vmax)
    ax.add_collection(coll)
    ax.autoscale_view()
    ax.set_aspect("equal")
    ax.set_ylabel("y [m]")
    cb = ax.figure.colorbar(coll, ax=ax, shrink=0.9, pad=0.01, extend="max" if vmax is not None else "neither")
    cb.set_label(label)
    return coll


def truncated(name, low):
    """A colour map without its palest part, so that shallow water does not look like dry land."""
    base = plt.get_cmap(name)
    return matplotlib.colors.LinearSegmentedColormap.from_list(name + "_deep", base(np.linspace(low, 1.0, 256)))


def draw_final(path_nc, path_png):
    polys, f = read_map(path_nc)
    wet = np.asarray(f["wet"], dtype=bool)
    x0 = min(p[:, 0].min() for p in polys)
    y0 = min(p[:, 1].min() for p in polys)
    speed = np.hypot(f["u"], f["v"])
    fig, axes = plt.subplots(3, 1, figsize=(11, 9.5), sharex=True, constrained_layout=True)
    map_panel(axes[0], polys, f["depth"], wet, "water depth [m]", truncated("Blues", 0.25), x0, y0)
    # The scale ends at the 98th percentile: a few fast cells at the river inlet would darken the rest.
    top = float(np.nanpercentile(speed[wet], 98.0))
    map_panel(axes[1], polys, speed, wet, "current speed [m/s]", "viridis", x0, y0, vmax=top)
    # Arrows of the current on a thinned set of wet cells, the 98th-percentile speed a quarter inch
    # long and none longer.
    keep = np.flatnonzero(wet)[::4]
    cut = np.minimum(1.0, top / np.maximum(speed[keep], 1e-12))
    axes[1].quiver(f["cx"][keep] - x0, f["cy"][keep] - y0, f["u"][keep] * cut, f["v"][keep] * cut, color="white",
                   width=0.0018, headwidth=4.0, scale=top / 0.25, scale_units="inches")
    map_panel(axes[2], polys, f["salinity"], wet, "salinity [psu]", "RdYlBu_r", x0, y0)
    axes[2].set_xlabel("x [m] from the south-west corner of the mesh")
    fig.suptitle("Estuary at hour %.1f, the end of the run (grey cells are dry)" % f["time"])
    fig.savefig(path_png, dpi=110)
    plt.close(fig)


def read_points(path):
    """Columns of the points CSV: the times, and per gauge label a dict of its series."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    head, body = rows[0], rows[1:]
    times = [float(r[0]) for r in body]
    gauges = {}
    for k, name in enumerate(head[1:], start=1):
        key = name.split(" ")[0]  # "RIVER_H [m]" -> "RIVER_H"
        label, _, quantity = key.partition("_")
        gauges.setdefault(label, {})[quantity] = [float(r[k]) for r in body]
    return times, gauges


def draw_gauges(path_csv, path_png, dry_depth):
    times, gauges = read_points(path_csv)
    fig, axes = plt.subplots(3, 1, figsize=(10, 8), sharex=True, constrained_layout=True)
    for label, s in gauges.items():
        # A gauge that has fallen dry has no water level, current or salinity to show.
        wet = [d > dry_depth for d in s["D"]]
        shown = lambda values: [v if w else math.nan for v, w in zip(values, wet)]  # noqa: E731
        axes[0].plot(times, shown(s["H"]), label=label)
        axes[1].plot(times, shown([math.hypot(u, v) for u, v in zip(s["VX"], s["VY"])]), label=label)
        axes[2].plot(times, shown(s["SAL"]), label=label)
    axes[0].set_ylabel("water level [m]")
    axes[1].set_ylabel("current speed [m/s]")
    axes[2].set_ylabel("salinity [psu]")
    axes[2].set_xlabel("time [h]")
    for ax in axes:
        ax.grid(True, linewidth=0.3)
    axes[0].legend(ncol=len(gauges), loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False)
    fig.suptitle("Gauges from the river (RIVER) to the mouth (MOUTH) and on the floodplain (PLAIN); "
                 "gaps: the gauge is dry")
    fig.savefig(path_png, dpi=110, bbox_inches="tight")
    plt.close(fig)


def main():
    nc = os.path.join(RESULTS, "estuary.nc")
    points = os.path.join(RESULTS, "estuary_POINTS.csv")
    for source in (nc, points):
        if not os.path.exists(source):
            print("No %s: run the example first." % source, file=sys.stderr)
            return 1
    with Dataset(nc) as f:
        dry_depth = float(f.getncattr("Dry depth"))  # the depth below which the model takes a cell as dry
    written = [os.path.join(RESULTS, "estuary_final.png"), os.path.join(RESULTS, "estuary_gauges.png")]
    draw_final(nc, written[0])
    draw_gauges(points, written[1], dry_depth)
    for w in written:
        print("Wrote " + w)
    return 0


if __name__ == "__main__":
    sys.exit(main())

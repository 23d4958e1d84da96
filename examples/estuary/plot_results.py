#!/usr/bin/env python3
"""Draws the estuary example's results into PNG files in results/ beside this script.

    python3 plot_results.py

Needs Debian's python3-matplotlib and python3-netcdf4 (examples/run.sh installs them when they
are missing).  It draws what the last run wrote (its log, log/estuary.log, says which outputs it
wrote), and writes:

  results/estuary_final.png      the last record of results/estuary.nc over the mesh: water depth,
                                 current speed with arrows of the current, salinity and the share
                                 of river water (tracer 1); dry cells (the status variable "stat")
                                 are grey; the gauges and the river and sea boundaries are marked
  results/estuary_low_water.png  the water depth at low and at high water of the second tide: the
                                 tidal flats near the mouth fall dry and flood again
  results/estuary_gauges.png     the time series of results/estuary_POINTS.csv at each gauge: water
                                 level, current speed, salinity and the share of river water

and prints the names of the files it wrote.  A run that wrote no NetCDF results (OUTPUT == XMDF
in estuary.fvc) gets no maps: an estuary.nc left by an earlier run is not drawn.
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
MODEL = os.path.join(HERE, "model")
LOG = os.path.join(HERE, "log", "estuary.log")

SPIN_UP_HOURS = 6.0  # the run starts from still water at level 0 and 20 psu everywhere
DRY = "#d9d5cc"      # dry cells
RIVER, SEA = "#d62728", "#1a1a1a"  # the two boundaries


def written_by_last_run(kind):
    """Whether the last run's log says it wrote output of this kind ("NETCDF", "point")."""
    try:
        with open(LOG) as f:
            return any(line.lstrip().startswith("Writing " + kind) for line in f)
    except OSError:
        return False


def read_mesh_lines():
    """The nodestrings of the mesh as lists of (x, y): {1: river, 2: sea}."""
    nodes, strings, current = {}, {}, []
    with open(os.path.join(MODEL, "estuary.2dm")) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "ND":
                nodes[int(w[1])] = (float(w[2]), float(w[3]))
            elif w[0] == "NS":
                for v in w[1:]:
                    n = int(v)
                    if n < 0:  # the last node of the string; its id follows
                        current.append(-n)
                        strings[int(w[-1])] = current
                        current = []
                        break
                    current.append(n)
    return {k: [nodes[n] for n in ids] for k, ids in strings.items()}


def read_gauges():
    """(label, x, y) of each output point."""
    with open(os.path.join(MODEL, "points.csv"), newline="") as f:
        return [(r["LABEL"], float(r["X"]), float(r["Y"])) for r in csv.DictReader(f)]


def read_map(path):
    """Cell polygons, centroids and every record's fields of a cell-centred result file."""
    with Dataset(path) as nc:
        x = nc["node_X"][:].astype(float)
        y = nc["node_Y"][:].astype(float)
        nvert = nc["cell_Nvert"][:]
        nodes = nc["cell_node"][:]  # 1-based node numbers, one row per cell
        polys = [np.column_stack((x[nodes[c, :n] - 1], y[nodes[c, :n] - 1])) for c, n in enumerate(nvert)]

        def field(name):
            return np.ma.filled(nc[name][:].astype(float), np.nan)

        f = {
            "time": nc["ResTime"][:].astype(float),
            "level": field("H"),
            "depth": field("D"),
            "u": field("V_x"),
            "v": field("V_y"),
            "salinity": field("SAL"),
            "river": field("TRACE_1"),
            "wet": nc["stat"][:] != 0,  # -1 wet, 0 dry
            "cx": nc["cell_X"][:].astype(float),
            "cy": nc["cell_Y"][:].astype(float),
        }
    return polys, f


class Frame:
    """The plan of the maps: the mesh, the boundaries and the gauges, shifted to the mesh's corner."""

    def __init__(self, polys):
        self.x0 = min(p[:, 0].min() for p in polys)
        self.y0 = min(p[:, 1].min() for p in polys)
        self.polys = [p - (self.x0, self.y0) for p in polys]
        self.lines = read_mesh_lines()
        self.gauges = read_gauges()

    def panel(self, ax, values, wet, label, cmap, vmin=None, vmax=None, extend="neither"):
        """Wet cells coloured by value, dry cells grey, with the boundaries and the gauges."""
        ax.add_collection(PolyCollection([p for p, w in zip(self.polys, wet) if not w], facecolor=DRY,
                                         edgecolor="#c4bfb3", linewidth=0.3))
        coll = PolyCollection([p for p, w in zip(self.polys, wet) if w], array=values[wet], cmap=cmap,
                              edgecolor="face", linewidth=0.2)
        coll.set_clim(np.nanmin(values[wet]) if vmin is None else vmin,
                      np.nanmax(values[wet]) if vmax is None else vmax)
        ax.add_collection(coll)
        for k, colour, name in ((1, RIVER, "river inflow"), (2, SEA, "sea: tide")):
            pts = np.array(self.lines.get(k, [])) - (self.x0, self.y0)
            if len(pts):
                ax.plot(pts[:, 0], pts[:, 1], color=colour, linewidth=3.0, solid_capstyle="round", label=name)
        gx = [g[1] - self.x0 for g in self.gauges]
        gy = [g[2] - self.y0 for g in self.gauges]
        ax.scatter(gx, gy, s=30, facecolor="white", edgecolor="black", linewidth=1.0, zorder=5, label="gauges")
        ax.autoscale_view()
        ax.set_aspect("equal")
        ax.set_ylabel("y [m]")
        cb = ax.figure.colorbar(coll, ax=ax, shrink=0.9, pad=0.01, extend=extend)
        cb.set_label(label)
        return coll

    def name_gauges(self, ax):
        for label, x, y in self.gauges:
            ax.annotate(label, (x - self.x0, y - self.y0), xytext=(5, 6), textcoords="offset points", fontsize=8,
                        bbox=dict(boxstyle="round,pad=0.15", facecolor="white", edgecolor="none", alpha=0.8))
        ax.legend(loc="lower left", fontsize=8, framealpha=0.9)


def truncated(name, low):
    """A colour map without its palest part, so that shallow water does not look like dry land."""
    base = plt.get_cmap(name)
    return matplotlib.colors.LinearSegmentedColormap.from_list(name + "_deep", base(np.linspace(low, 1.0, 256)))


def draw_final(polys, f, frame, path_png):
    last = -1
    wet = np.asarray(f["wet"][last], dtype=bool)
    u, v = f["u"][last], f["v"][last]
    speed = np.hypot(u, v)
    fig, axes = plt.subplots(4, 1, figsize=(11, 12.5), sharex=True, constrained_layout=True)
    frame.panel(axes[0], f["depth"][last], wet, "water depth [m]", truncated("Blues", 0.25))
    frame.name_gauges(axes[0])
    # The colour scale ends at the 98th percentile: a few fast cells at the river inlet would
    # darken the rest.  Arrows (black edged with white, so that they show on every colour) on a
    # thinned set of wet cells grow with the speed up to that percentile, a quarter inch long,
    # and no further; the key gives their scale.
    top = float(np.nanpercentile(speed[wet], 98.0))
    frame.panel(axes[1], speed, wet, "current speed [m/s]", "viridis", vmin=0.0, vmax=top, extend="max")
    keep = np.flatnonzero(wet)[::4]
    cut = np.minimum(1.0, top / np.maximum(speed[keep], 1e-12))
    q = axes[1].quiver(f["cx"][keep] - frame.x0, f["cy"][keep] - frame.y0, u[keep] * cut, v[keep] * cut,
                       color="black", edgecolor="white", linewidth=0.4, width=0.0022, headwidth=4.0,
                       scale=top / 0.25, scale_units="inches", zorder=4)
    key = float("%.1g" % top)
    axes[1].quiverkey(q, 0.66, 1.05, key, "%g m/s (faster currents drawn at %.2f m/s)" % (key, top), labelpos="E",
                      coordinates="axes", fontproperties={"size": 8})
    frame.panel(axes[2], f["salinity"][last], wet, "salinity [psu]", truncated("GnBu", 0.2), vmin=0.0, vmax=34.0)
    frame.panel(axes[3], f["river"][last], wet, "river water (tracer 1) [fraction]", truncated("Oranges", 0.15),
                vmin=0.0, vmax=1.0)
    axes[3].set_xlabel("x [m] from the south-west corner of the mesh")
    fig.suptitle("Estuary at hour %.1f, the end of the run (grey cells are dry)" % f["time"][last])
    fig.savefig(path_png, dpi=110)
    plt.close(fig)


def draw_tide(polys, f, frame, path_png):
    """Depth at the lowest and the highest water at the mouth gauge after the spin-up (in a run shorter than
    that, over the whole run)."""
    mouth = next((g for g in frame.gauges if g[0] == "MOUTH"), frame.gauges[-1])
    cell = int(np.argmin(np.hypot(f["cx"] - mouth[1], f["cy"] - mouth[2])))
    after = np.flatnonzero(f["time"] >= SPIN_UP_HOURS)
    if len(after) == 0:  # a run shorter than the spin-up
        after = np.arange(len(f["time"]))
    low = after[np.nanargmin(f["level"][after, cell])]
    high = after[np.nanargmax(f["level"][after, cell])]
    fig, axes = plt.subplots(2, 1, figsize=(11, 6.8), sharex=True, constrained_layout=True)
    deepest = float(np.nanmax(f["depth"]))
    for ax, r, what in ((axes[0], low, "low"), (axes[1], high, "high")):
        wet = np.asarray(f["wet"][r], dtype=bool)
        frame.panel(ax, f["depth"][r], wet, "water depth [m]", truncated("Blues", 0.25), vmin=0.0, vmax=deepest)
        ax.set_title("%s water, hour %.1f: level %.2f m at the mouth, %d of %d cells dry"
                     % (what, f["time"][r], f["level"][r, cell], int((~wet).sum()), wet.size), fontsize=10)
    frame.name_gauges(axes[0])
    axes[1].set_xlabel("x [m] from the south-west corner of the mesh")
    fig.suptitle("The tidal flats near the mouth fall dry at low water (grey cells are dry)")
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
    fig, axes = plt.subplots(4, 1, figsize=(10, 10), sharex=True, constrained_layout=True)
    for label, s in gauges.items():
        # A gauge that has fallen dry has no water level, current, salinity or river water to show.
        wet = [d > dry_depth for d in s["D"]]
        shown = lambda values: [v if w else math.nan for v, w in zip(values, wet)]  # noqa: E731
        axes[0].plot(times, shown(s["H"]), label=label)
        axes[1].plot(times, shown([math.hypot(u, v) for u, v in zip(s["VX"], s["VY"])]), label=label)
        axes[2].plot(times, shown(s["SAL"]), label=label)
        axes[3].plot(times, shown(s["TRACE"] if "TRACE" in s else s["TRACE_1"]), label=label)
    axes[0].set_ylabel("water level [m]")
    axes[1].set_ylabel("current speed [m/s]")
    axes[2].set_ylabel("salinity [psu]")
    axes[3].set_ylabel("river water [fraction]")
    axes[3].set_xlabel("time [h]")
    for ax in axes:
        ax.grid(True, linewidth=0.3)
        ax.axvspan(0.0, SPIN_UP_HOURS, color="#eeeeee", zorder=0)
    axes[0].legend(ncol=len(gauges), loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False)
    fig.suptitle("Gauges from the river (RIVER) to the mouth (MOUTH) and on the floodplain (PLAIN), marked on "
                 "the maps; gaps: the gauge is dry\nGrey band: spin-up, the first %g hours, of a run that starts "
                 "from still water at level 0 and 20 psu everywhere" % SPIN_UP_HOURS)
    fig.savefig(path_png, dpi=110, bbox_inches="tight")
    plt.close(fig)


def main():
    nc = os.path.join(RESULTS, "estuary.nc")
    points = os.path.join(RESULTS, "estuary_POINTS.csv")
    if not os.path.exists(LOG):
        print("No %s: run the example first." % LOG, file=sys.stderr)
        return 1
    maps = written_by_last_run("NETCDF") and os.path.exists(nc)
    series = written_by_last_run("point") and os.path.exists(points)
    if not maps:
        print("The last run wrote no NetCDF results (estuary.fvc has no OUTPUT == NETCDF block): no maps to "
              "draw%s." % (" (results/estuary.nc is an earlier run's)" if os.path.exists(nc) else ""))
    if not series:
        print("The last run wrote no gauge series (results/estuary_POINTS.csv): no gauge plot.")
    written = []
    if maps:
        polys, f = read_map(nc)
        frame = Frame(polys)
        written += [os.path.join(RESULTS, "estuary_final.png"), os.path.join(RESULTS, "estuary_low_water.png")]
        draw_final(polys, f, frame, written[-2])
        draw_tide(polys, f, frame, written[-1])
    if series:
        dry_depth = 0.01
        if maps:
            with Dataset(nc) as f:
                dry_depth = float(f.getncattr("Dry depth"))  # the depth below which the model takes a cell as dry
        written.append(os.path.join(RESULTS, "estuary_gauges.png"))
        draw_gauges(points, written[-1], dry_depth)
    for w in written:
        print("Wrote " + w)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes a dam-break model of about N cells for the benchmark (Python 3 standard library only).

    gen_dambreak.py DIR N {quad|tri} STEPS

A closed rectangular basin four times as long as it is wide over a flat bed, 2 m deep west of
the dam (x < L/2) and 1 m deep east of it, so every cell stays wet and takes part in every step.
The cells are squares (quad) or squares cut along alternating diagonals (tri).  The end time is
chosen so that the run takes about STEPS CFL-limited steps; the program reports the real count.
Writes DIR/mesh.2dm, DIR/ic.csv and one control file for each spatial order, DIR/order1.fvc and
DIR/order2.fvc, and prints the number of cells.
"""
import math
import os
import sys


def grid(n_cells, shape):
    """Columns and rows of squares for about n_cells cells, four times as many columns as rows."""
    squares = n_cells / (2.0 if shape == "tri" else 1.0)
    ny = max(2, int(round(math.sqrt(squares / 4.0))))
    nx = max(2, int(round(squares / ny)))
    return nx, ny


def write_model(folder, n_cells, shape, steps):
    nx, ny = grid(n_cells, shape)
    dx = 1.0
    x0, y0 = 300000.0, 6000000.0  # projected coordinates, far from anything that looks like degrees
    os.makedirs(folder, exist_ok=True)
    west = []  # cells west of the dam, which start at the higher level
    cid = 0
    with open(os.path.join(folder, "mesh.2dm"), "w") as f:
        out = ["MESH2D\n"]
        for j in range(ny):
            for i in range(nx):
                a = j * (nx + 1) + i + 1
                b, c, d = a + 1, a + nx + 2, a + nx + 1
                upstream = 2 * i + 1 < nx
                if shape == "quad":
                    cid += 1
                    out.append("E4Q %d %d %d %d %d 1\n" % (cid, a, b, c, d))
                    if upstream:
                        west.append(cid)
                elif (i + j) % 2 == 0:
                    out.append("E3T %d %d %d %d 1\n" % (cid + 1, a, b, c))
                    out.append("E3T %d %d %d %d 1\n" % (cid + 2, a, c, d))
                    cid += 2
                    if upstream:
                        west.extend((cid - 1, cid))
                else:
                    out.append("E3T %d %d %d %d 1\n" % (cid + 1, a, b, d))
                    out.append("E3T %d %d %d %d 1\n" % (cid + 2, b, c, d))
                    cid += 2
                    if upstream:
                        west.extend((cid - 1, cid))
            if len(out) > 50000:
                f.write("".join(out))
                out = []
        for j in range(ny + 1):
            for i in range(nx + 1):
                out.append("ND %d %.3f %.3f 0.0\n" % (j * (nx + 1) + i + 1, x0 + i * dx, y0 + j * dx))
            if len(out) > 50000:
                f.write("".join(out))
                out = []
        f.write("".join(out))
    with open(os.path.join(folder, "ic.csv"), "w") as f:
        f.write("ID,WL,U,V\n")
        f.write("".join("%d,2.0,0,0\n" % c for c in west))
    # The default Courant number, stable at both orders on every cell shape (docs/solver.md).
    # The CFL length, area over half the perimeter, is dx / 2 on the squares and dx / (2 + sqrt 2)
    # on the right triangles; the fastest wave (the bore speed sqrt(g h) plus the flow speed)
    # stays below 6.5 m/s here.
    length = dx / 2.0 if shape == "quad" else dx / (2.0 + math.sqrt(2.0))
    for order in (1, 2):
        cfl = 1.0
        end_hours = steps * cfl * length / 6.5 / 3600.0
        with open(os.path.join(folder, "order%d.fvc" % order), "w") as f:
            f.write(
                "! Dam break on a wet bed: the benchmark model (written by gen_dambreak.py)\n"
                "GEOMETRY 2D == mesh.2dm\n"
                "START TIME == 0.0\n"
                "END TIME == %.9f\n"
                "TIMESTEP LIMITS == 0.0001, 10.0\n"
                "CFL == %.2f\n"
                "MODE SPLIT == 0\n"
                "SPATIAL ORDER == %d, %d\n"
                "DISPLAY DT == 1000000\n"
                "INITIAL WATER LEVEL == 1.0\n"
                "INITIAL CONDITION 2D == ic.csv\n"
                "MATERIAL == 1\n"
                "BOTTOM ROUGHNESS == 0.02\n"
                "END MATERIAL\n" % (end_hours, cfl, order, order)
            )
    return cid


def main(argv):
    if len(argv) != 5 or argv[3] not in ("quad", "tri"):
        sys.stderr.write(__doc__)
        return 2
    cells = write_model(argv[1], int(float(argv[2])), argv[3], int(argv[4]))
    print(cells)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

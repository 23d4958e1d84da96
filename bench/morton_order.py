#!/usr/bin/env python3
"""A .2dm mesh with its elements renumbered in the Morton order of their centroids.

    python3 bench/morton_order.py IN.2dm OUT.2dm [--ids IN.csv OUT.csv ...]

The elements (E3T, E4Q) are sorted by the Morton (Z-order) key of their centroids and numbered
1, 2, ... in that order; nodes, nodestrings and every other card are written as they stand, so
that boundaries and structures that name nodes or nodestrings still find them.  Each --ids pair
copies a CSV with an ID column of element ids (an INITIAL CONDITION 2D file) with the ids mapped
to the new numbers (an empty ID, which repeats the row before's, written out as that id) and the
rows in their order.  A mesh numbered so that neighbours have
near numbers runs faster (docs/mesh-files.md, "Element order and speed").
"""
import argparse
import csv
import sys


def spread(v):
    """The 16 bits of v in the even bits of the result."""
    v &= 0xFFFF
    v = (v | (v << 8)) & 0x00FF00FF
    v = (v | (v << 4)) & 0x0F0F0F0F
    v = (v | (v << 2)) & 0x33333333
    return (v | (v << 1)) & 0x55555555


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mesh_in")
    ap.add_argument("mesh_out")
    ap.add_argument("--ids", nargs=2, action="append", default=[], metavar=("IN_CSV", "OUT_CSV"))
    a = ap.parse_args()

    nodes, elems, lines = {}, [], []
    ended = False  # (nothing after BEGPARAMDEF is the mesh's)
    try:
        f = open(a.mesh_in)
    except OSError as err:
        sys.exit("%s: %s" % (a.mesh_in, err.strerror))
    with f:
        for n, line in enumerate(f, 1):
            p = [] if ended else line.split()
            ended = ended or (bool(p) and p[0].upper() == "BEGPARAMDEF")
            card = p[0].upper() if p else ""
            try:
                if card == "ND":
                    nodes[int(p[1])] = (float(p[2]), float(p[3]))
                elif card in ("E3T", "E4Q"):
                    k = 3 if card == "E3T" else 4
                    # its id, its k node ids and a material id
                    if len(p) < 3 + k:
                        raise IndexError
                    for v in p[1:2 + k]:
                        int(v)
            except (IndexError, ValueError):
                sys.exit("%s, line %d: cannot read %r" % (a.mesh_in, n, line.strip()))
            if card in ("E3T", "E4Q"):
                elems.append((n, p))
                lines.append(None)  # the elements' place: written together where the first stood
            else:
                lines.append(line)
    if not elems:
        sys.exit("%s: no E3T or E4Q elements" % a.mesh_in)
    seen = {}
    for n, p in elems:
        if int(p[1]) in seen:
            sys.exit("%s, line %d: element id %s again (line %d)" % (a.mesh_in, n, p[1], seen[int(p[1])]))
        seen[int(p[1])] = n
    xs = [x for x, _ in nodes.values()]
    ys = [y for _, y in nodes.values()]
    if not xs:
        sys.exit("%s: no ND nodes" % a.mesh_in)
    x0, y0 = min(xs), min(ys)
    wx, wy = (max(xs) - x0) or 1.0, (max(ys) - y0) or 1.0

    def key(e):
        n, p = e
        k = 3 if p[0].upper() == "E3T" else 4
        try:
            vs = [nodes[int(v)] for v in p[2:2 + k]]
        except KeyError as err:
            sys.exit("%s, line %d: element %s names node %s, which no ND card gives" % (a.mesh_in, n, p[1], err))
        cx = sum(x for x, _ in vs) / k
        cy = sum(y for _, y in vs) / k
        return spread(int((cx - x0) / wx * 65535)) | (spread(int((cy - y0) / wy * 65535)) << 1)

    elems.sort(key=key)
    new_id = {}
    with open(a.mesh_out, "w") as f:
        written = False
        for line in lines:
            if line is not None:
                f.write(line)
                continue
            if written:
                continue
            for i, (_, p) in enumerate(elems, 1):
                new_id[int(p[1])] = i
                f.write(" ".join([p[0], str(i)] + p[2:]) + "\n")
            written = True

    for src, dst in a.ids:
        try:
            with open(src, newline="", encoding="utf-8-sig") as f:
                rows = list(csv.reader(f))
        except OSError as err:
            sys.exit("%s: %s" % (src, err.strerror))
        if not rows:
            sys.exit("%s: empty, no header line" % src)
        head, body = rows[0], rows[1:]
        names = [h.strip().upper() for h in head]
        if "ID" not in names:
            sys.exit("%s: no ID column in its header line %r" % (src, ",".join(head)))
        col = names.index("ID")
        out, last = [], None
        for n, r in enumerate(body, 2):
            if not any(v.strip() for v in r):
                continue
            v = r[col].strip() if col < len(r) else ""
            if v == "":
                # an empty ID repeats the row before's
                if last is None:
                    sys.exit("%s, line %d: an empty ID with no row before" % (src, n))
                new = last
            else:
                try:
                    old = int(v)
                except ValueError:
                    sys.exit("%s, line %d: %r is no cell id" % (src, n, v))
                if old not in new_id:
                    sys.exit("%s, line %d: cell id %d is no element of %s" % (src, n, old, a.mesh_in))
                new = new_id[old]
            last = new
            row = list(r) + [""] * (col + 1 - len(r))
            row[col] = str(new)
            out.append((new, row))
        out.sort(key=lambda t: t[0])
        with open(dst, "w", newline="") as f:
            w = csv.writer(f, lineterminator="\n")
            w.writerow(head)
            w.writerows(r for _, r in out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A mutant sweep of the program's inputs: small models that read every kind of input (control
and include files, a mesh, CSV boundaries and initial conditions, a restart, sediment, particle
and water-quality control files, a NetCDF wind grid), each run again with one input changed as
a careless edit, a bad copy or a hostile hand would change it.  Every run is judged:

  crash      a status other than 0, 1 or 143, or a sanitizer report on the error output
  hang       killed at the time limit
  memory     more resident memory than the limit
  absurd     "Run Successful" with a non-finite or absurd level, speed or mass in its outputs
  unplaced   a refusal whose error and first boxed log line name neither the changed file (its
             name or, for the main control file, a line) nor another file of the model with
             its line or row

and the refusals are listed, one per distinct message, for reading.  A tool, not a test:

  scripts/mutant_sweep.py --exe build-sanitize/main/ravlenfv --out /tmp/sweep --count 500
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys

SPECIALS = ["NaN", "-nan", "nan", "inf", "-inf", "Infinity", "-Infinity", "1e308", "-1e308", "1e39",
            "1e30", "-1e30", "0", "-0", "-1", "-1000", "1e-40", "2147483648", "-2147483648",
            "99999999999999999999", "0x10", "1.5.2", "", ",", "1,2,3,4,5,6,7,8,9,10,11,12", "/", "'", "\"",
            "1d5", "5*", "2*3"]
NUMBER = re.compile(r"(?<![A-Za-z_])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?")


def mesh(nx=8, ny=4, h=10.0, x0=1000.0, y0=2000.0):
    """Quads with a column of triangles, a bed rising eastwards, nodestrings west (1) and east (2)."""
    lines, eid = ["MESH2D"], 0
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i + 1
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            if i == 3:
                eid += 1
                lines.append(f"E3T {eid} {a} {b} {c} 1")
                eid += 1
                lines.append(f"E3T {eid} {a} {c} {d} 1")
            else:
                eid += 1
                lines.append(f"E4Q {eid} {a} {b} {c} {d} {1 if i < 5 else 2}")
    for j in range(ny + 1):
        for i in range(nx + 1):
            lines.append(f"ND {j * (nx + 1) + i + 1} {x0 + i * h:.1f} {y0 + j * h:.1f} {-2.0 + 0.1 * i:.3f}")
    west = " ".join(str(j * (nx + 1) + 1) for j in range(ny)) + f" -{ny * (nx + 1) + 1}"
    east = " ".join(str(j * (nx + 1) + nx + 1) for j in range(ny)) + f" -{ny * (nx + 1) + nx + 1}"
    lines += [f"NS {west} 1", f"NS {east} 2"]
    return "\n".join(lines) + "\n", eid


def wind_cdl():
    vals = ", ".join(["4.0"] * (2 * 6 * 13))
    return ("netcdf wind {\ndimensions: time = UNLIMITED; y = 6; x = 13;\nvariables: double time(time); "
            "time:units = \"hours\"; float W10_X(time, y, x); float W10_Y(time, y, x);\n"
            f"data: time = 0, 1; W10_X = {vals}; W10_Y = {vals};\n}}\n")


def hydro_model(d, ncells):
    """Model A: hydrodynamics, include, CSV boundaries and initial condition, sediment, particles,
    a NetCDF wind grid, NetCDF and mass outputs, restarts."""
    os.makedirs(d, exist_ok=True)
    text, _ = mesh()
    files = {
        "mesh.2dm": text,
        "common.fvc": "MOMENTUM MIXING MODEL == SMAGORINSKY\nGLOBAL HORIZONTAL EDDY VISCOSITY == 0.2\n"
                      "GLOBAL BOTTOM ROUGHNESS == 0.025\nMATERIAL == 2\nBOTTOM ROUGHNESS == 0.03\nEND MATERIAL\n",
        "wl.csv": "TIME,WL\n0.0,0.5\n0.01,0.55\n1.0,0.6\n",
        "q.csv": "TIME,Q,SED_1\n0.0,0.0,0\n0.01,0.5,20\n1.0,0.5,20\n",
        "ic.csv": "ID,WL,U,V\n" + "".join(f"{k},0.5,0,0\n" for k in range(1, ncells + 1)),
        "run.fvsed": "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
                     "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n  Settling Model == CONSTANT\n"
                     "  Settling Parameters == 0.0005\n  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
                     "  Deposition Model == WS0\nEnd Fraction\nMaterial == Default\n  Layer == 1\n"
                     "    Dry Density == 500\n    Mass == 10\n  End Layer\nEnd Material\n",
        "run.fvptm": "Lagrangian Timestep == 0\nOutput Dir == out\nBed Roughness Parameters == 0.01, 0.01\n"
                     "Group == TRACER\n  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
                     "  Horizontal Dispersion Model == CONSTANT\n  Horizontal Dispersion Parameters == 0.5\n"
                     "  Vertical Dispersion Model == PARABOLIC\n  Vertical Dispersion Parameters == 0.41\n"
                     "End Group\nSeed Particles == POINT, 1030, 2020, 0.5\n  Particle Groups == TRACER\n"
                     "  Group Mass == 20\n  Vertical Coordinate Type == SIGMA\nEnd Seed\n"
                     "Output == PTM_NETCDF\n  Output Parameters == mass, age, water_depth\n  Output Interval == 36\n"
                     "End Output\n",
        "run.fvc": "INCLUDE == common.fvc\nGEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 0.02\n"
                   "TIMESTEP LIMITS == 0.01, 5.0\nCFL == 0.9\nINITIAL CONDITION 2D == ic.csv\n"
                   "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n"
                   "PARTICLE TRACKING CONTROL FILE == run.fvptm\nINCLUDE WIND == 1\n"
                   "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\n"
                   "END GRID\nBC == W10_GRID, met, wind.nc\nEND BC\nBC == WL, 1, wl.csv\nEND BC\n"
                   "BC == Q, 2, q.csv\nEND BC\nWRITE RESTART DT == 0.01\nOUTPUT DIR == out\nMKDIR == 1\n"
                   "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, SED_1\nOUTPUT INTERVAL == 36\nEND OUTPUT\n"
                   "OUTPUT == MASS\nOUTPUT INTERVAL == 36\nEND OUTPUT\n",
        "wind.cdl": wind_cdl(),
    }
    for name, t in files.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(t)
    subprocess.run(["ncgen", "-o", os.path.join(d, "wind.nc"), os.path.join(d, "wind.cdl")], check=True)


def wq_model(d):
    """Model B: the program's water quality (class ORGANICS, a phytoplankton group)."""
    os.makedirs(d, exist_ok=True)
    text, _ = mesh(4, 2, 100.0)
    ic = "8.0, 1.0, 0.05, 0.05, 0.01, 5.0, 0.5, 0.5, 0.1, 0.05, 0.01, 5.0, 0.05, 0.01"
    files = {
        "mesh.2dm": text,
        "met.csv": "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n0.0,300,350,20,80\n10.0,300,350,20,80\n",
        "wq.fvc": "SIMULATION CLASS == ORGANICS\nWQ DT == 600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
                  "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
                  "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
                  "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
                  "ORGANIC MATTER MODEL == LABILE\nMINERALISATION == 0.2, 1.0, 1.07, 0.5, 0\n"
                  "END ORGANIC MATTER MODEL\nPHYTO MODEL == ADVANCED, cyano\n  PRIMARY PRODUCTIVITY == 1.5, 1.06\n"
                  "END PHYTO MODEL\n",
        "run.fvc": "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 0.5\nTIMESTEP LIMITS == 0.01, 30.0\n"
                   "CFL == 0.9\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINCLUDE TEMPERATURE == 1, 0\n"
                   "INCLUDE HEAT == 1\nINITIAL SALINITY == 1\nINITIAL TEMPERATURE == 20\n"
                   "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
                   "BC == REL_HUM, met.csv\nEND BC\nWATER QUALITY MODEL == RAVLEN\nWQ CONTROL FILE == wq.fvc\n"
                   f"INITIAL WQ CONCENTRATION == {ic}\nOUTPUT DIR == out\nMKDIR == 1\n"
                   "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, WQ_ALL\nOUTPUT INTERVAL == 600\nEND OUTPUT\n"
                   "OUTPUT == MASS\nOUTPUT INTERVAL == 600\nEND OUTPUT\n",
    }
    for name, t in files.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(t)


# Mutations --------------------------------------------------------------------------------------

def mutate_text(text, rng):
    """One edit of a text file, and what it was."""
    lines = text.split("\n")
    body = [k for k, l in enumerate(lines) if l.strip()]
    k = rng.choice(body) if body else 0
    op = rng.choice(["value", "value", "value", "value", "delete", "duplicate", "swap", "truncate", "flip",
                     "garbage", "typo", "no_eq", "extra", "fewer", "huge_line", "binary"])
    if op == "value":
        nums = list(NUMBER.finditer(lines[k]))
        if nums:
            m = rng.choice(nums)
            new = rng.choice(SPECIALS)
            lines[k] = lines[k][:m.start()] + new + lines[k][m.end():]
            return "\n".join(lines), f"line {k + 1}: number -> {new!r}"
        op = "typo"
    if op == "delete":
        del lines[k]
        return "\n".join(lines), f"line {k + 1} deleted"
    if op == "duplicate":
        lines.insert(k, lines[k])
        return "\n".join(lines), f"line {k + 1} twice"
    if op == "swap":
        j = rng.choice(body) if body else 0
        lines[k], lines[j] = lines[j], lines[k]
        return "\n".join(lines), f"lines {k + 1} and {j + 1} swapped"
    if op == "truncate":
        n = rng.randrange(0, max(len(text), 1))
        return text[:n], f"cut at byte {n}"
    if op == "flip":
        b = bytearray(text.encode("latin-1", "replace"))
        if b:
            i = rng.randrange(len(b))
            b[i] ^= 1 << rng.randrange(8)
            return b.decode("latin-1"), f"bit flipped at byte {i}"
        return text, "empty"
    if op == "garbage":
        g = rng.choice(["\x00\x00\x00", "\xff\xfe", "==", ",,,,", "\t\t", "!!", "END", "\r", "\xc3\xa4\xe2\x82\xac"])
        i = rng.randrange(len(lines[k]) + 1)
        lines[k] = lines[k][:i] + g + lines[k][i:]
        return "\n".join(lines), f"line {k + 1}: {g!r} inserted"
    if op == "typo":
        l = lines[k]
        letters = [i for i, c in enumerate(l) if c.isalpha()]
        if letters:
            i = rng.choice(letters)
            lines[k] = l[:i] + rng.choice("QXZqxz") + l[i + 1:]
        return "\n".join(lines), f"line {k + 1}: typo"
    if op == "no_eq":
        lines[k] = lines[k].replace("==", " ", 1)
        return "\n".join(lines), f"line {k + 1}: no =="
    if op == "extra":
        lines[k] = lines[k] + ", " + rng.choice(["1", "NaN", "x", "1e30"])
        return "\n".join(lines), f"line {k + 1}: a value more"
    if op == "fewer":
        l = lines[k]
        c = l.rfind(",")
        lines[k] = l[:c] if c > 0 else l
        return "\n".join(lines), f"line {k + 1}: a value less"
    if op == "huge_line":
        lines[k] = lines[k] + " " + "9" * rng.choice([300, 5000, 200000])
        return "\n".join(lines), f"line {k + 1}: a long value"
    b = bytes(rng.randrange(256) for _ in range(rng.choice([8, 200])))
    return text + b.decode("latin-1"), "binary bytes appended"


def mutate_binary(data, rng):
    b = bytearray(data)
    op = rng.choice(["flip", "flip", "truncate", "float", "float", "zero", "int", "append"])
    if op == "flip" and b:
        i = rng.randrange(len(b))
        b[i] ^= 1 << rng.randrange(8)
        return bytes(b), f"bit flipped at byte {i}"
    if op == "truncate":
        n = rng.randrange(0, max(len(b), 1))
        return bytes(b[:n]), f"cut to {n} of {len(b)} bytes"
    if op == "float" and len(b) >= 8:
        i = rng.randrange(0, len(b) - 4) & ~3
        v = rng.choice([float("nan"), float("inf"), -float("inf"), 1e30, -1e30, 3.4e38, 1e-40])
        fmt = rng.choice(["<f", ">f"])
        b[i:i + 4] = struct.pack(fmt, v)
        return bytes(b), f"4 bytes at {i} -> {v} ({fmt})"
    if op == "int" and len(b) >= 8:
        i = rng.randrange(0, len(b) - 4) & ~3
        v = rng.choice([0, -1, 2 ** 31 - 1, -2 ** 31, 10 ** 9])
        b[i:i + 4] = struct.pack(rng.choice(["<i", ">i"]), v)
        return bytes(b), f"int at {i} -> {v}"
    if op == "zero" and b:
        i = rng.randrange(len(b))
        n = rng.choice([4, 64, 1024])
        b[i:i + n] = bytes(min(n, len(b) - i))
        return bytes(b), f"{n} bytes zeroed at {i}"
    return bytes(b) + bytes(rng.randrange(256) for _ in range(64)), "64 bytes appended"


# Runs -------------------------------------------------------------------------------------------

def nc_values(path, var):
    try:
        out = subprocess.run(["ncdump", "-v", var, path], capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return None
    at = out.find(f" {var} =", out.find("data:"))
    if at < 0:
        return None
    body = out[at + len(var) + 3:out.find(";", at)].replace(",", " ").split()
    vals = []
    for t in body:
        if t == "_":
            continue
        try:
            vals.append(float(t))
        except ValueError:
            return None
    return vals


def absurd_state(d):
    """Why a successful run's outputs are absurd, or None."""
    # the map output where the control file puts it (a changed OUTPUT DIR moves it); a control
    # file that asks for none (cut before its OUTPUT blocks) leaves nothing to judge
    found = [os.path.join(r, "run.nc") for r, _, fs in os.walk(d) if "run.nc" in fs]
    control = open(os.path.join(d, "run.fvc"), encoding="latin-1").read().upper()
    if not found and re.search(r"^\s*OUTPUT\s*==\s*NETCDF", control, re.M):
        return "no NetCDF output"
    for nc in found:
        h = nc_values(nc, "H")
        if h is None:
            return "NetCDF output unreadable"
        if any(v != v or abs(v) > 1.0e4 for v in h):
            return f"water level out of bounds: {max(h, key=lambda v: abs(v) if v == v else 1e99)}"
        for var in ("V_x", "V_y"):
            v = nc_values(nc, var)
            if v is not None and any(x != x or abs(x) > 50.0 for x in v):
                return f"speed out of bounds ({var})"
        # concentrations (mg/L): a sediment of a kilogram a litre, or a negative one, is absurd
        for var in ("SED_1", "WQ_DISS_OXYGEN_MG_L", "WQ_NITRATE_MG_L", "WQ_DOC_MG_L"):
            v = nc_values(nc, var)
            if v is not None and any(x != x or x < -1e-3 or x > 1.0e6 for x in v):
                return f"{var} out of bounds"
    for mass in [os.path.join(r, "run_MASS.csv") for r, _, fs in os.walk(d) if "run_MASS.csv" in fs]:
        for row in open(mass).read().split("\n")[1:]:
            for c in row.split(",")[1:]:
                try:
                    x = float(c)
                except ValueError:
                    continue
                if x != x or abs(x) > 1.0e12:
                    return f"mass file holds {c}"
    return None


def first_box(out):
    """The message of the first boxed line report of the log (the line after a row of stars)."""
    lines = out.split("\n")
    for i in range(len(lines) - 1):
        if lines[i] == "*" * 70 and lines[i + 1] and lines[i + 1] != "*" * 70:
            return lines[i + 1] + " | " + (lines[i + 2] if i + 2 < len(lines) else "")
    return ""


def run_one(job):
    ident, base, kind, target, exe, out_root, seed, limit_s, mem_mb = job
    rng = random.Random(seed)
    d = os.path.join(out_root, f"m{ident:04d}")
    shutil.rmtree(d, ignore_errors=True)
    shutil.copytree(base, d)
    path = os.path.join(d, target)
    if kind in ("restart", "netcdf"):
        with open(path, "rb") as f:
            data = f.read()
        new, what = mutate_binary(data, rng)
        with open(path, "wb") as f:
            f.write(new)
    else:
        with open(path, "r", encoding="latin-1") as f:
            text = f.read()
        new, what = mutate_text(text, rng)
        with open(path, "w", encoding="latin-1") as f:
            f.write(new)
    env = dict(os.environ, OMP_NUM_THREADS="2", OMP_WAIT_POLICY="PASSIVE",
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
    cmd = ["/usr/bin/time", "-f", "MAXRSS %M", "timeout", "-k", "5", str(limit_s), exe, "run.fvc"]
    p = subprocess.run(cmd, cwd=d, capture_output=True, text=True, errors="replace", env=env, stdin=subprocess.DEVNULL)
    err, out = p.stderr, p.stdout
    rss = 0
    m = re.search(r"MAXRSS (\d+)", err)
    if m:
        rss = int(m.group(1)) // 1024
    status = p.returncode
    sanitizer = re.search(r"(AddressSanitizer|LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer)", err)
    error = next((l[7:] for l in err.split("\n") if l.startswith("ERROR: ")), "")
    verdict = "ok"
    if sanitizer or status not in (0, 1, 124, 143):
        verdict = "crash"
    elif status == 124:
        verdict = "hang"
    elif rss > mem_mb:
        verdict = "memory"
    elif status == 0:
        why = absurd_state(d)
        verdict = "absurd" if why else "ok"
        error = why or ""
    else:
        box = first_box(out)
        text = error + " " + box
        name = os.path.basename(target)
        # a file a line names that cannot be opened is named itself (the NetCDF library's open
        # failure names it after "File:")
        named_file = re.search(r"(Unable to open file|cannot find RAVLEN FV WQ Module control file): \S"
                               r"|nf90_open\. .* File: \S", error)
        placed = name in text or (target == "run.fvc" and "line" in text) or "line" in box or bool(named_file)
        if target == "run.fvc" and not placed:
            placed = "run.fvc" in text
        # a change of one file that another file's line no longer fits (a mesh element deleted
        # that an initial-condition row names): placed when that file and its line are named
        if not placed and re.search(r"\b(line|row) \d+", text):
            placed = any(f in text for f in os.listdir(d) if os.path.isfile(os.path.join(d, f)))
        verdict = "refused" if placed else "unplaced"
        error = error + ("  [log: " + box + "]" if box else "")
    return {"id": ident, "kind": kind, "file": target, "what": what, "status": status, "rss_mb": rss,
            "verdict": verdict, "error": error.strip(), "sanitizer": sanitizer.group(0) if sanitizer else "",
            "dir": d}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--out", default="/tmp/ravlen_sweep")
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--seed", type=int, default=93)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--time-limit", type=int, default=120)
    ap.add_argument("--memory-mb", type=int, default=3000)
    ap.add_argument("--keep", action="store_true", help="keep the folders of the runs judged ok")
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    os.makedirs(a.out, exist_ok=True)
    base_a, base_b, base_c = (os.path.join(a.out, n) for n in ("base_hydro", "base_wq", "base_restart"))
    for b in (base_a, base_b, base_c):
        shutil.rmtree(b, ignore_errors=True)
    _, ncells = mesh()
    hydro_model(base_a, ncells)
    wq_model(base_b)
    for b in (base_a, base_b):
        p = subprocess.run([exe, "run.fvc"], cwd=b, capture_output=True, text=True, env=dict(os.environ, OMP_NUM_THREADS="2"))
        if p.returncode != 0:
            sys.exit(f"the base model {b} does not run: {p.stderr[-2000:]}")
    # Model C: model A from the restart model A wrote at its end.
    shutil.copytree(base_a, base_c)
    control = open(os.path.join(base_c, "run.fvc")).read().replace("END TIME == 0.02", "END TIME == 0.04")
    with open(os.path.join(base_c, "run.fvc"), "w") as f:
        f.write(control + "RESTART FILE == run.rst\n")
    with open(os.path.join(base_c, "run.fvsed"), "a") as f:  # the bed continues from its restart too
        f.write("Bed Restart File == run_bed.rst\n")
    p = subprocess.run([exe, "run.fvc"], cwd=base_c, capture_output=True, text=True, env=dict(os.environ, OMP_NUM_THREADS="2"))
    if p.returncode != 0:
        sys.exit(f"the restart model does not run: {p.stderr[-2000:]}")
    for b in (base_a, base_b, base_c):
        shutil.rmtree(os.path.join(b, "out"), ignore_errors=True)
    targets = [("control", base_a, "run.fvc", 50), ("include", base_a, "common.fvc", 30),
               ("mesh", base_a, "mesh.2dm", 60), ("csv", base_a, "wl.csv", 20), ("csv", base_a, "q.csv", 20),
               ("csv", base_a, "ic.csv", 20), ("sediment", base_a, "run.fvsed", 60),
               ("particle", base_a, "run.fvptm", 60), ("netcdf", base_a, "wind.nc", 50),
               ("restart", base_c, "run.rst", 25), ("restart", base_c, "run_depth.rst", 10),
               ("restart", base_c, "run_state.rst", 15), ("restart", base_c, "run_bed.rst", 10),
               ("water quality", base_b, "wq.fvc", 60), ("control", base_b, "run.fvc", 10),
               ("csv", base_b, "met.csv", 10)]
    total = sum(t[3] for t in targets)
    jobs, ident = [], 0
    for kind, base, target, n in targets:
        if not os.path.exists(os.path.join(base, target)):
            print(f"(no {target} in {base}: skipped)")
            continue
        for _ in range(max(1, round(n * a.count / total))):
            ident += 1
            jobs.append((ident, base, kind, target, exe, a.out, a.seed * 100003 + ident, a.time_limit, a.memory_mb))
    results = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for r in pool.map(run_one, jobs):
            results.append(r)
            if r["verdict"] in ("ok", "refused") and not a.keep:
                shutil.rmtree(r["dir"], ignore_errors=True)
            print(f"{r['id']:4d} {r['kind']:13s} {r['file']:14s} {r['verdict']:8s} {r['status']:3d} {r['rss_mb']:5d} MB  "
                  f"{r['what']}  {r['error'][:160]}", flush=True)
    by = collections.Counter(r["verdict"] for r in results)
    print("\nmutants:", len(results), dict(by))
    print("by kind:", dict(collections.Counter(r["kind"] for r in results)))
    for v in ("crash", "hang", "memory", "absurd", "unplaced"):
        for r in results:
            if r["verdict"] == v:
                print(f"{v}: {r['id']} {r['file']} {r['what']}: {r['error'][:300]} {r['sanitizer']} ({r['dir']})")
    print("\nrefusals, one per message:")
    seen = collections.OrderedDict()
    for r in results:
        if r["verdict"] in ("refused", "unplaced"):
            key = re.sub(r"\d+", "#", r["error"])[:200]
            seen.setdefault(key, r)
    for key, r in seen.items():
        print(f"  [{r['file']}] {r['error'][:400]}")


if __name__ == "__main__":
    main()

// Broken inputs: each control file, mesh or data file of the table ends the run with its own
// error on the standard error and exit status 1, never a crash, a hang or a silent success; the
// inputs of the second table run, with a warning that names what looks wrong.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// What a case changes in a small lake with a west nodestring and a WL boundary file.
struct bad_case {
  const char* name;
  std::string control_extra;                                // keys after the run keys
  std::function<std::string(std::string)> mesh;             // edits the good mesh text
  std::vector<std::pair<std::string, std::string>> files;   // further files
  std::string error;                                        // the first "ERROR: " line
  std::string log_line = {};  // a line the log must hold, as it begins (a key's message and line)
  std::string not_shown = {};  // a text the standard output and error must not hold
  std::function<void(const model&)> prepare = {};  // makes files that are not text (a NetCDF grid)
  std::function<std::string(std::string)> control_edit = {};  // edits the whole control file
};
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

std::string keep(std::string s) { return s; }
std::function<std::string(std::string)> replace(std::string from, std::string to) {
  return [from, to](std::string s) {
    const size_t at = s.find(from);
    return at == std::string::npos ? std::string("replace: text not found") : s.replace(at, from.size(), to);
  };
}
const std::pair<std::string, std::string> good_wl{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,1.0\n"};
const std::string wl_bc = "BC == WL, 1, wl.csv\nEND BC\n";
const std::string sediment_keys = "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n";
/// A sediment control file of one fraction on a bed layer of the given mass (its line 13).
std::pair<std::string, std::string> sediment_file(const std::string& mass) {
  return {"run.fvsed",
          "Bed Roughness Parameters == 0.01, 0.01\nFraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
          "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n  Erosion Model == NONE\n"
          "  Deposition Model == WS0\nEnd Fraction\nMaterial == Default\n  Layer == 1\n    Dry Density == 500\n"
          "    Mass == " +
              mass + "\n  End Layer\nEnd Material\n"};
}

/// The sediment control file of one fraction with a line edited (d50 is its line 3).
std::pair<std::string, std::string> sediment_with(const std::string& from, const std::string& to) {
  auto f = sediment_file("10");
  f.second = replace(from, to)(f.second);
  return f;
}
/// A particle control file of one group (density on line 3, dispersion on line 5) and a release.
std::pair<std::string, std::string> particles_with(const std::string& from, const std::string& to) {
  return {"run.fvptm", replace(from, to)("GROUP == A\nD50 == 0.0001\nPARTICLE DENSITY == 2650\n"
                                         "HORIZONTAL DISPERSION MODEL == CONSTANT\n"
                                         "HORIZONTAL DISPERSION PARAMETERS == 1.0\nEND GROUP\n"
                                         "SEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\n"
                                         "GROUP MASS == 5\nEND SEED\n")};
}
const std::string particle_keys = "PARTICLE TRACKING CONTROL FILE == run.fvptm\n";
// The program's water-quality model needs heat, temperature and salinity; the class DO has one
// constituent, oxygen.
const std::string wq_keys =
    "INCLUDE HEAT == 1\nINCLUDE TEMPERATURE == 1, 0\nINCLUDE SALINITY == 1, 0\nWATER QUALITY MODEL == RAVLEN\n"
    "WQ CONTROL FILE == wq.fvc\n";
std::pair<std::string, std::string> wq_file(const std::string& text) { return {"wq.fvc", text}; }
const std::string wq_do = "SIMULATION CLASS == DO\nWQ DT == 600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n";
// A wind grid of two records over the basin, its value k of W10_X given by odd (else 5.0).
void wind_grid(const model& m, const std::function<std::string(int)>& odd) {
  std::string x, y;
  for (int k = 0; k < 2 * 6 * 13; ++k) {
    x += (k ? ", " : "") + (odd(k).empty() ? std::string("5.0") : odd(k));
    y += (k ? ", " : "") + std::string("5.0");
  }
  m.write("wind.cdl", "netcdf wind {\ndimensions: time = UNLIMITED; y = 6; x = 13;\nvariables: double time(time); "
                      "float W10_X(time, y, x); float W10_Y(time, y, x);\ndata: time = 0, 1; W10_X = " +
                          x + "; W10_Y = " + y + ";\n}\n");
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + m.file("wind.nc") + "' '" + m.file("wind.cdl") + "'", &out), 0) << out;
}
// ... whose last bytes a copy that did not finish left out
void cut_wind_grid(const model& m) {
  wind_grid(m, [](int) { return std::string(); });
  std::filesystem::resize_file(m.file("wind.nc"), 908);
}
// ... whose header gives its second variable's name a length of 2 GB (the NetCDF library took
// gigabytes for some such counts, and said "Argument list too long")
void damaged_wind_grid(const model& m) {
  wind_grid(m, [](int) { return std::string(); });
  std::string b = m.read("wind.nc");
  b.replace(104, 4, std::string("\x7f\xff\xff\xf0", 4));
  m.write("wind.nc", b);
}
// ... with a wind of -inf at one point of the first record (a flipped bit in a copy), which was
// reported as a point without a value
void infinite_wind_grid(const model& m) {
  wind_grid(m, [](int k) { return k == 20 ? std::string("-Infinityf") : std::string(); });
}
const std::string wind_grid_keys =
    "INCLUDE WIND == 1\nGRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\n"
    "END GRID\nBC == W10_GRID, met, wind.nc\nEND BC\n";

class BadInput : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadInput, EndsWithItsErrorAndStatusOne) {
  const bad_case& c = GetParam();
  model m;
  m.timeout = 60;  // a hang ends as status 124
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", c.mesh(b.text()));
  for (const auto& [name, text] : c.files) {
    std::filesystem::create_directories(std::filesystem::path(m.file(name)).parent_path());
    m.write(name, text);
  }
  if (c.prepare) c.prepare(m);
  const std::string control = e2e::control("INITIAL WATER LEVEL == 1.0\n" + c.control_extra, 0.01);
  m.write("run.fvc", c.control_edit ? c.control_edit(control) : control);
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> lines = e2e::lines_of(r.err);
  const int at = e2e::find_line(lines, "ERROR: ");
  ASSERT_GE(at, 0) << r.err;
  EXPECT_EQ(lines[static_cast<size_t>(at)], "ERROR: " + c.error);
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos) << r.out;
  if (!c.log_line.empty()) {
    const std::vector<std::string> out = e2e::lines_of(r.out);
    EXPECT_GE(e2e::find_line(out, c.log_line), 0) << r.out;
  }
  if (!c.not_shown.empty()) {
    EXPECT_EQ((r.out + r.err).find(c.not_shown), std::string::npos) << r.out << r.err;
  }
}

// Element 1 of the basin is "E4Q 1 1 2 9 8 1"; node 3 is "ND 3 1020 2000 -2".
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        // control files
        bad_case{"UnknownKey", "FOO BAR == 1\n", keep, {}, "Error reading input file"},
        bad_case{"UnreadableEndTime", "END TIME == soon\n", keep, {}, "Error reading input file"},
        bad_case{"IncludeNamingAFolder",
                 "INCLUDE == sub\n",
                 keep,
                 {{"sub/a.fvc", "\n"}},
                 "Unable to open file: sub (it is a folder, not a file)"},
        bad_case{"UnknownBoundaryType",
                 "BC == XYZ, 1, wl.csv\nEND BC\n",
                 keep,
                 {good_wl},
                 "Error reading input file"},
        bad_case{"UnknownOutputParameter",
                 "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, XYZ\nEND OUTPUT\n",
                 keep,
                 {},
                 "Unknown ouput parameter type 'XYZ' encountered in output request 1 (OUTPUT PARAMETERS on line 9 of "
                 "run.fvc)"},
        // A quantity the model does not carry would be written as NaN throughout.
        bad_case{
            "SalinityOutputWithoutSalinity",
            "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, SAL\nEND OUTPUT\n",
            keep,
            {},
            "Unknown ouput parameter type 'SAL' encountered in output request 1: the model does not simulate "
            "salinity (INCLUDE SALINITY == 1 switches it on); remove SAL from OUTPUT PARAMETERS on line 9 of "
            "run.fvc"},
        bad_case{
            "TracerOutputBeyondTheTracers",
            "NTRACER == 1\nOUTPUT == POINTS\nOUTPUT POINTS FILE == pts.csv\n"
            "OUTPUT PARAMETERS == H, TRACE_2\nEND OUTPUT\n",
            keep,
            {{"pts.csv", "X,Y\n1015,2015\n"}},
            "Unknown ouput parameter type 'TRACE_2' encountered in output request 1: the model has 1 tracer "
            "(NTRACER == 1); remove TRACE_2 from OUTPUT PARAMETERS on line 11 of run.fvc"},
        // Without them every point is nowhere and reports NaN.
        bad_case{"PointsFileWithoutCoordinates",
                 "OUTPUT == POINTS\nOUTPUT POINTS FILE == pts.csv\nEND OUTPUT\n",
                 keep,
                 {{"pts.csv", "E,N,LABEL\n1015,2015,A\n"}},
                 "X column not found in csv file pts.csv (columns found: E, N, LABEL): an output points file "
                 "needs the "
                 "columns X and Y, the coordinates of its points"},
        bad_case{
            "MissingMeshFile", "GEOMETRY 2D == absent.2dm\n", keep, {}, "Unable to open file: absent.2dm"},
        // keys left out: the refusal names the control file
        bad_case{"ControlFileWithoutItsMesh", "", keep, {},
                 "The control file run.fvc names no mesh: give it as GEOMETRY 2D == <.2dm file>", {}, {}, {},
                 replace("GEOMETRY 2D == mesh.2dm\n", "")},
        bad_case{"ControlFileWithoutItsStartTime", "", keep, {},
                 "Start time MUST be specified, even when using a restart file. run.fvc has no START TIME line.", {},
                 {}, {}, replace("START TIME == 0.0\n", "")},
        bad_case{"BoundaryOnAnUnknownNodestring",
                 "BC == WL, 7, wl.csv\nEND BC\n",
                 keep,
                 {good_wl},
                 "Unexpected nodestring id 7 in bc 1 (BC block on line 8 of run.fvc)"},
        // Values that make no physics: each names its key's line in the log.
        bad_case{"ZeroGravity",
                 "G == 0\n",
                 keep,
                 {},
                 "Error reading input file",
                 "The value must be greater than 0 on line 8"},
        bad_case{"ZeroReferenceDensity",
                 "REFERENCE DENSITY == 0.0\n",
                 keep,
                 {},
                 "Error reading input file",
                 "The value must be greater than 0 on line 8"},
        bad_case{"HugeInitialLevel",
                 "INITIAL WATER LEVEL == 1e30\n",
                 keep,
                 {},
                 "Error reading input file",
                 "A water level must lie within -1.0E+05 and 1.0E+05 m on line 8"},
        bad_case{"ErrorInAnIncludedFile",
                 "INCLUDE == inc.fvc\n",
                 keep,
                 {{"inc.fvc", "\nCFL == -1\n"}},
                 "Error reading input file",
                 "CFL must be greater than 0 on line 2 of inc.fvc"},
        // Each of its first ten lines was shown whole, as an unrecognised key, in the console and the log.
        bad_case{"IncludeOfAFileThatIsNoControlFile",
                 "INCLUDE == passwd\n",
                 keep,
                 {{"passwd",
                   "\nroot:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"}},
                 "INCLUDE on line 8 of run.fvc names passwd, which is not a control file: its line 2, the "
                 "first that "
                 "is not blank or a comment, holds no \"==\" and no key this program knows (the file's lines "
                 "are not "
                 "shown)",
                 "",
                 "root:x:0:0"},
        bad_case{
            "IncludeOfItself",
            "INCLUDE == loop.fvc\n",
            keep,
            {{"loop.fvc", "INCLUDE == loop.fvc\n"}},
            "Number of include file nests is greater than maximum allowed, 5. INCLUDE on line 1 of loop.fvc "
            "(run.fvc -> loop.fvc -> loop.fvc -> loop.fvc -> loop.fvc)"},
        bad_case{"GridWithoutPoints",
                 "GRID DEFINITION == 990, 1990, 0, 0, 4, 1, 1\nEND GRID\n",
                 keep,
                 {},
                 "Error reading input file",
                 "GRID DEFINITION needs nx and ny of 1 or more and dx and dy greater than 0, not nx = 0, ny "
                 "= 4, dx = "
                 "1.000000, dy = 1.000000, on line 8"},
        bad_case{"AbsurdGridSize",
                 "GRID DEFINITION == 990, 1990, 0, 100000000, 100000000, 1, 1\nEND GRID\n",
                 keep,
                 {},
                 "Error reading input file",
                 "GRID DEFINITION of 100000000 by 100000000 points exceeds the 2147483647 points a grid may "
                 "have, on "
                 "line 8"},
        // 30,000 by 30,000 points took 14 GB of memory for a basin of 24 cells; 100 million by 5
        // at 10 m over a 60 m basin built its map for minutes
        bad_case{
            "GridFarBeyondTheModelsMemory",
            "GRID DEFINITION == 990, 1990, 0, 30000, 30000, 1, 1\nEND GRID\n",
            keep,
            {},
            "GRID DEFINITION on line 8 of run.fvc, a grid of 30000 by 30000 cells, needs 1.44e+10 bytes "
            "(13.4 GiB) "
            "for its coordinates alone, 292988 times what the model's own arrays take (about 2 kB a cell, "
            "4.92e+04 bytes (48.0 kB)): give it fewer points (larger cells), or the extent of the data it "
            "maps"},
        bad_case{
            "LongGridFarBeyondTheMesh",
            "GRID DEFINITION == 990, 1990, 0, 100000000, 5, 10, 10\nEND GRID\n",
            keep,
            {},
            "GRID DEFINITION on line 8 of run.fvc, a grid of 100000000 by 5 cells, needs 9.6e+09 bytes (8.9 "
            "GiB) "
            "for its coordinates alone, 195313 times what the model's own arrays take (about 2 kB a cell, "
            "4.92e+04 bytes (48.0 kB)): give it fewer points (larger cells), or the extent of the data it "
            "maps"},
        bad_case{"HugeInitialSalinity",
                 "INCLUDE SALINITY == 1, 0\nINITIAL SALINITY == 1e30\n",
                 keep,
                 {},
                 "Error reading input file",
                 "A salinity must lie within 0 and 1000 psu on line 9"},
        bad_case{"NegativeInitialSalinity",
                 "INCLUDE SALINITY == 1, 0\nINITIAL SALINITY == -1e30\n",
                 keep,
                 {},
                 "Error reading input file",
                 "A salinity must lie within 0 and 1000 psu on line 9"},
        bad_case{
            "HugeEddyViscosity",
            "MOMENTUM MIXING MODEL == CONSTANT\nGLOBAL HORIZONTAL EDDY VISCOSITY == 1e30\n",
            keep,
            {},
            "Error reading input file",
            "A viscosity, a diffusivity or a mixing coefficient must not be greater than 1.0E+06 on line 9"},
        bad_case{"HugeWeirExponent",
                 "STRUCTURE == NODESTRING, 2\nFLUX FUNCTION == WEIR\nPROPERTIES == -1.0, 1.705, 1e30\nEND "
                 "STRUCTURE\n",
                 [](std::string s) { return s + "NS 4 11 18 25 -32 2\n"; },
                 {},
                 "The weir head exponent a (PROPERTIES value 3) of structure STRUCTURE_1 is 1e+30: it must "
                 "lie within 0 "
                 "and 10"},
        bad_case{"BoundarySalinityBelowZero",
                 "INCLUDE SALINITY == 1, 0\nBC == Q, 1, q.csv\nEND BC\n",
                 keep,
                 {{"q.csv", "TIME,Q,SAL\n0.0,1.0,30\n1.0,1.0,-1e30\n"}},
                 "Column SAL of boundary data file q.csv holds -1e+30 in row 2: a salinity must lie within 0 "
                 "and 1000 "
                 "psu"},
        bad_case{"EndBeforeStart", "END TIME == -1.0\n", keep, {}, "END TIME is before START TIME"},
        // A clock that cannot advance: at 1e15 hours no step below 512 s moves the time; no cells
        // are small enough for steps below 1e-6 s.
        bad_case{
            "StartTooFarForTheStep",
            "START TIME == -1e15\nEND TIME == -9.99e14\n",
            keep,
            {},
            "The model time cannot resolve the time step: TIMESTEP LIMITS == 0.01, 5 allows steps of at most "
            "5 "
            "s, below 512000 s, the least step the model time resolves between START TIME == -1e+15 and END "
            "TIME == -9.99e+14 (times that far from the reference time are held to 512 s; a run nearer to "
            "it resolves shorter steps)"},
        bad_case{
            "TinyTimestepLimits",
            "TIMESTEP LIMITS == 1e-30, 1e-30\n",
            keep,
            {},
            "The model time cannot resolve the time step: TIMESTEP LIMITS == 1e-30, 1e-30 allows steps of at "
            "most 1e-30 s, below 1e-06 s, the least step the model time resolves between START TIME == 0 and "
            "END TIME == 0.01 (no model's cells are small enough to need shorter steps)"},
        bad_case{
            "TinyConstantTimestep",
            "CONSTANT TIMESTEP == 1e-9\n",
            keep,
            {},
            "The model time cannot resolve the time step: CONSTANT TIMESTEP == 1e-09 allows steps of at most "
            "1e-09 s, below 1e-06 s, the least step the model time resolves between START TIME == 0 and END "
            "TIME == 0.01 (no model's cells are small enough to need shorter steps)"},
        // A schedule shorter than the least step falls due at every step; a restart schedule cut
        // every step to it (a restart at each of 7,618 steps of 3.6e-6 s in a minute).
        bad_case{
            "RestartScheduleBelowTheLeastStep",
            "WRITE RESTART DT == 1e-9\n",
            keep,
            {},
            "WRITE RESTART DT == 1e-9 on line 8 of run.fvc gives an interval of 3.6e-06 s, shorter than the "
            "least time step, 0.01 s (TIMESTEP LIMITS == 0.01, 5): the schedule would fall due at every "
            "step; "
            "give 0 for every step, or an interval of at least 0.01 s"},
        bad_case{"OutputIntervalBelowTheLeastStep",
                 "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 0.001\nEND OUTPUT\n",
                 keep,
                 {},
                 "OUTPUT INTERVAL == 0.001 on line 10 of run.fvc gives an interval of 0.001 s, shorter than "
                 "the least "
                 "time step, 0.01 s (TIMESTEP LIMITS == 0.01, 5): the schedule would fall due at every step; "
                 "give 0 "
                 "for every step, or an interval of at least 0.01 s"},
        bad_case{"BedRestartScheduleBelowTheLeastStep",
                 sediment_keys,
                 keep,
                 {{"run.fvsed", "Write Restart DT == 1e-7\n" + sediment_file("20").second}},
                 "WRITE RESTART DT == 1e-7 on line 1 of run.fvsed gives an interval of 0.00036 s, shorter "
                 "than the "
                 "least time step, 0.01 s (TIMESTEP LIMITS == 0.01, 5): the schedule would fall due at every "
                 "step; "
                 "give 0 for every step, or an interval of at least 0.01 s"},
        // refused on its line (in the log) by the reader
        bad_case{
            "NegativeConstantTimestep", "CONSTANT TIMESTEP == -1.0\n", keep, {}, "Error reading input file"},
        // A step some 30 times the stable one overdraws the first shallow cell below a dam: the
        // east half of the basin is 0.1 m deep, the west half 3 m.  (The run goes on past 40 s, so
        // that its second step is a whole one.)
        bad_case{"ForcedOverdraw",
                 "CONSTANT TIMESTEP == 20.0\nINITIAL CONDITION 2D == ic.csv\nEND TIME == 0.02\n",
                 keep,
                 {{"ic.csv",
                   "ID,WL,U,V\n4,-1.9,0,0\n5,-1.9,0,0\n6,-1.9,0,0\n10,-1.9,0,0\n11,-1.9,0,0\n"
                   "12,-1.9,0,0\n16,-1.9,0,0\n17,-1.9,0,0\n18,-1.9,0,0\n22,-1.9,0,0\n23,-1.9,0,0\n"
                   "24,-1.9,0,0\n"}},
                 "depth has gone negative at cell 4 (x = 1035.000, y = 2005.000) at t = 0.005556 hrs"},
        // meshes
        bad_case{
            "ElementWithAnUnknownNode",
            "",
            replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2 999 8 1"),
            {},
            "Element 1 refers to node id 999, which is not a node of the mesh (line 2 of file mesh.2dm)"},
        bad_case{"UnreadableNodeCoordinate",
                 "",
                 replace("ND 3 1020 2000", "ND 3 10x0 2000"),
                 {},
                 "Error reading node (ND id x y z) on line 28 of file mesh.2dm"},
        bad_case{"RepeatedNodeId",
                 "",
                 replace("ND 3 1020", "ND 2 1020"),
                 {},
                 "Id 2 is used by more than one entity of the mesh: (line 27 of file mesh.2dm) and (line 28 "
                 "of file "
                 "mesh.2dm)"},
        bad_case{"InfiniteElevation",
                 "",
                 replace("ND 3 1020 2000 -2", "ND 3 1020 2000 inf"),
                 {},
                 "Node 3 has elevation inf, not a finite number, on line 28 of file mesh.2dm"},
        bad_case{"AbsurdElevation",
                 "",
                 replace("ND 3 1020 2000 -2", "ND 3 1020 2000 1e39"),
                 {},
                 "Node 3 has elevation 1e39, beyond +/-1.0E+09 m, on line 28 of file mesh.2dm"},
        bad_case{"NaNCoordinate",
                 "",
                 replace("ND 3 1020 2000 -2", "ND 3 NaN 2000 -2"),
                 {},
                 "Node 3 has x NaN, not a finite number, on line 28 of file mesh.2dm"},
        bad_case{"ElementIdZero",
                 "",
                 replace("E4Q 1 1 2 9 8 1", "E4Q 0 1 2 9 8 1"),
                 {},
                 "Element id 0 on line 2 of file mesh.2dm: element ids are whole numbers from 1"},
        bad_case{"HugeCoordinate",
                 "",
                 replace("ND 3 1020 2000 -2", "ND 3 1e300 2000 -2"),
                 {},
                 "Node 3 has x 1e300, beyond +/-1.0E+09 m, on line 28 of file mesh.2dm"},
        bad_case{"RepeatedNodestringId",
                 wl_bc,
                 [](std::string s) { return s + "NS 7 14 21 28 -35 1\n"; },
                 {good_wl},
                 "Duplicated nodestring ID in 2dm file: 1 (the nodestrings ending on line 61 of file "
                 "mesh.2dm and on "
                 "line 62 of file mesh.2dm)"},
        bad_case{"NegativeMaterial",
                 "",
                 replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2 9 8 -3"),
                 {},
                 "Element 1 has the negative material id -3 on line 2 of file mesh.2dm"},
        bad_case{
            "HugeMaterialCount",
            "",
            replace("MESH2D\n", "MESH2D\nNUM_MATERIALS_PER_ELEM 1000000000\n"),
            {},
            "NUM_MATERIALS_PER_ELEM must lie within 1 and 1000, not 1000000000, on line 2 of file mesh.2dm"},
        bad_case{
            "ElementOverAnother",
            "",
            [](std::string s) { return s + "E4Q 25 1 2 9 8 1\n"; },
            {},
            "overlapping elements detected: 2 7. The side of nodes 2 and 9 is shared by more than two cells: "
            "1 (line 2 of file mesh.2dm), 2 (line 3 of file mesh.2dm), 25 (line 62 of file mesh.2dm)"},
        bad_case{"ElementNamingANodeTwice",
                 "",
                 replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2 2 8 1"),
                 {},
                 "Nodes 2 and 2 are duplicates! They lie at the same place: (line 27 of file mesh.2dm) and "
                 "(line 27 "
                 "of file mesh.2dm), named twice by cell 1 (line 2 of file mesh.2dm)"},
        bad_case{"TruncatedElement",
                 "",
                 replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2"),
                 {},
                 "Incomplete element on line 2 of file mesh.2dm: E4Q needs an id, 4 node ids and 1 material "
                 "id(s)"},
        // A mesh in degrees (Sydney, cells of 1e-4 degrees) in a Cartesian model: cells of 1e-8 "m2".
        bad_case{
            "DegreeMeshInACartesianModel",
            "",
            [](std::string) {
              basin d;
              d.x0 = 151.2;
              d.y0 = -33.8;
              d.h = 1e-4;
              return d.text();
            },
            {},
            "Cell 1 (line 2 of file mesh.2dm) has no area: its vertices lie on one line; the mesh's coordinates all lie within [-360, "
            "360] "
            "and [-90, 90] a hundredth of a unit apart or less, so they look like degrees of longitude and "
            "latitude in a Cartesian model: set SPHERICAL == 1 in the control file, or give the mesh in "
            "metres"},
        bad_case{"NodesOnly",
                 "",
                 [](std::string) { return std::string("MESH2D\nND 1 0 0 0\nND 2 1 0 0\n"); },
                 {},
                 "No elements found in mesh file mesh.2dm"},
        bad_case{"EmptyMeshFile",
                 "",
                 [](std::string) { return std::string(); },
                 {},
                 "No elements found in mesh file mesh.2dm"},
        bad_case{"NodestringWithAnUnknownNode",
                 wl_bc,
                 replace("NS 1 8", "NS 1 800"),
                 {good_wl},
                 "Nodestring 1 refers to node id 800, which is not a node of the mesh"},
        // An inflow on a line across the basin, or on a single node, would bring no water at all.
        bad_case{"InflowOnAnInteriorNodestring",
                 "BC == Q, 2, q.csv\nEND BC\n",
                 [](std::string s) { return s + "NS 4 11 18 25 -32 2\n"; },
                 {{"q.csv", "TIME,Q\n0.0,1.0\n1.0,1.0\n"}},
                 "Nodestring 2 of bc 1 (Q) is not on the mesh boundary: the boundary acts only through faces "
                 "on the "
                 "edge of the mesh"},
        bad_case{"InflowOnASingleNode",
                 "BC == Q, 2, q.csv\nEND BC\n",
                 [](std::string s) { return s + "NS -7 2\n"; },
                 {{"q.csv", "TIME,Q\n0.0,1.0\n1.0,1.0\n"}},
                 "Nodestring 2 of bc 1 (Q) has a single node: the boundary needs a nodestring of two or more "
                 "nodes "
                 "along the edge of the mesh"},
        bad_case{
            "InflowLeavingTheEdge",
            "BC == Q, 2, q.csv\nEND BC\n",
            [](std::string s) { return s + "NS 1 2 9 -16 2\n"; },
            {{"q.csv", "TIME,Q\n0.0,1.0\n1.0,1.0\n"}},
            "Nodestring 2 of bc 1 (Q) leaves the mesh boundary: 2 of its 3 faces are not on the edge of the "
            "mesh, and their share of the flow would be lost"},
        // sediment control files: a bed of less than nothing ran, its mass turning positive as it
        // took deposition; a file without a fraction crashed in the first step
        bad_case{"NegativeBedMass", sediment_keys, keep, {sediment_file("-1")},
                 "Mass of fraction MUD in layer 1 must not be negative: -1.000000 on line 13 of file run.fvsed"},
        // A NaN was taken as a value not given (the run identical to the baseline's), an infinity
        // as a grain of endless size.
        bad_case{"SedimentD50NaN", sediment_keys, keep, {sediment_with("d50 == 0.00002", "d50 == NaN")},
                 "Error reading input file",
                 "Error reading group d50 on line 3 of file run.fvsed (NaN and infinite values are not accepted)"},
        bad_case{"SedimentD50MinusNaN", sediment_keys, keep, {sediment_with("d50 == 0.00002", "d50 == -nan")},
                 "Error reading input file",
                 "Error reading group d50 on line 3 of file run.fvsed (NaN and infinite values are not accepted)"},
        bad_case{"SedimentD50Infinite", sediment_keys, keep, {sediment_with("d50 == 0.00002", "d50 == inf")},
                 "Error reading input file",
                 "Error reading group d50 on line 3 of file run.fvsed (NaN and infinite values are not accepted)"},
        bad_case{"SedimentGrainOfNoSize", sediment_keys, keep, {sediment_with("d50 == 0.00002", "d50 == 0")},
                 "Error reading input file",
                 "Error reading group d50 on line 3 of file run.fvsed (a d50 must lie within 0 and 10 m)"},
        bad_case{"SedimentGroupOfAnUnknownFraction", sediment_keys, keep,
                 {sediment_with("Material == Default\n", "Material == Default\n  Group == SAND\n  End Group\n")},
                 "Incorrect group name specification, \"SAND\" on line 11 of file run.fvsed: the fractions are MUD "
                 "(or ALL)"},
        bad_case{"InitialSedimentConcentrationOfTooManyFractions",
                 sediment_keys + "INITIAL SEDIMENT CONCENTRATION == 10, 20\n", keep, {sediment_file("10")},
                 "INITIAL SEDIMENT CONCENTRATION gives 2 values for the 1 sediment fraction of the model, on line 10 "
                 "of run.fvc"},
        // particle control files: a density of -nan was taken as not given; a negative
        // dispersion lost a particle every step
        bad_case{"ParticleDensityMinusNaN", particle_keys, keep,
                 {particles_with("PARTICLE DENSITY == 2650", "PARTICLE DENSITY == -nan")}, "Error reading input file",
                 "Error reading group particle density on line 3 of file run.fvptm (NaN and infinite values are not "
                 "accepted)"},
        bad_case{"NegativeParticleDispersion", particle_keys, keep,
                 {particles_with("DISPERSION PARAMETERS == 1.0", "DISPERSION PARAMETERS == -1000")},
                 "Error reading input file",
                 "Error reading horizontal dispersion parameters on line 5 of file run.fvptm (a dispersion coefficient "
                 "must lie within 0 and 1.0E+06)"},
        // a model's parameters left out named neither the group nor the file
        bad_case{"ParticleDispersionWithoutItsParameter", particle_keys, keep,
                 {particles_with("HORIZONTAL DISPERSION PARAMETERS == 1.0\n", "")},
                 "Horizontal dispersion model parameters have not been properly defined: CONSTANT takes 1 "
                 "parameter, 0 given for group \"A\" in file run.fvptm"},
        bad_case{"SedimentSettlingWithoutItsParameter", sediment_keys, keep,
                 {sediment_with("  Settling Parameters == 0.001\n", "")},
                 "Settling model parameters have not been properly defined: CONSTANT takes 1 parameter, 0 given "
                 "for fraction \"MUD\" in file run.fvsed"},
        bad_case{"ParticleGroupOfAnUnknownName", particle_keys, keep,
                 {particles_with("PARTICLE GROUPS == A", "PARTICLE GROUPS == B")},
                 "Incorrect group name specification, \"B\" on line 8 of file run.fvptm: the groups are A (or ALL)"},
        // water-quality control files: the library's own "ERROR:" was doubled and no line named
        bad_case{"WqUnknownCommand", wq_keys, keep, {wq_file("SMULITION CLASS == DO\n" + wq_do)},
                 "unrecognised flag in WQ Module control file: \"SMULITIONCLASS\" (line 1 of wq.fvc: \"SMULITION "
                 "CLASS == DO\")"},
        // a long unknown command quoted whole pushed the place out of the message's 200 characters
        bad_case{"WqUnknownCommandOfALongLine", wq_keys, keep,
                 {wq_file("SIMULATION" + std::string(150, 'X') + " == DO\n" + wq_do)},
                 "unrecognised flag in WQ Module control file: \"SIMULATION" + std::string(51, 'X') +
                     "... (line 1 of wq.fvc: \"SIMULATION" + std::string(47, 'X') + "...\")"},
        bad_case{"WqBlockWithoutItsEnd", wq_keys, keep,
                 {wq_file("SIMULATION CLASS == DO\nOXYGEN MODEL == O2\n")},
                 "Last model block specified in water quality control file does not have an end block command: "
                 "OXYGEN MODEL on line 2 of wq.fvc has no END OXYGEN MODEL"},
        // a step of 1e308 became an infinite float, one of -1000 was taken as none given
        bad_case{"WqStepBeyondAFloat", wq_keys, keep, {wq_file(replace("600", "1e308")(wq_do))},
                 "the water quality timestep WQ DT must be greater than 0 and at most 1.0E+07 s, not 1e+308 "
                 "(line 2 of wq.fvc: \"WQ DT == 1e308\")"},
        bad_case{"WqStepInfinite", wq_keys, keep, {wq_file(replace("600", "Infinity")(wq_do))},
                 "reading water quality timestep WQDT (line 2 of wq.fvc: \"WQ DT == Infinity\")"},
        bad_case{"WqStepNegative", wq_keys, keep, {wq_file(replace("600", "-1000")(wq_do))},
                 "the water quality timestep WQ DT must be greater than 0 and at most 1.0E+07 s, not -1000 "
                 "(line 2 of wq.fvc: \"WQ DT == -1000\")"},
        // oxygen, silicate, ammonium, nitrate, FRP and the group: six; the sixth was NaN
        bad_case{"InitialWqConcentrationOfTooFewConstituents", wq_keys + "INITIAL WQ CONCENTRATION == 8, 1, 0.1, 0.1, 0.01\n",
                 keep,
                 {wq_file("SIMULATION CLASS == INORGANICS\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
                          "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
                          "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
                          "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
                          "PHYTO MODEL == BASIC, diatom\nEND PHYTO MODEL\n")},
                 "INITIAL WQ CONCENTRATION gives 5 values for the 6 water quality constituents of the model, on line 13 "
                 "of run.fvc"},
        bad_case{"InitialWqConcentrationOfTooManyConstituents", wq_keys + "INITIAL WQ CONCENTRATION == 8, 9\n", keep,
                 {wq_file(wq_do)},
                 "INITIAL WQ CONCENTRATION gives 2 values for the 1 water quality constituent of the model, on line 13 "
                 "of run.fvc"},
        // a grid cut short was read with zeros for its missing data
        bad_case{"WindGridCutShort", wind_grid_keys, keep, {},
                 "NetCDF file wind.nc is cut short: it holds 908 bytes, and its header describes 1464 (a copy or a "
                 "download that did not finish?): the data beyond its end would be read as zeros",
                 {}, {}, cut_wind_grid},
        bad_case{"WindGridOfADamagedHeader", wind_grid_keys, keep, {},
                 "NetCDF file wind.nc is damaged: its header does not hold together (a count or a name of it reaches "
                 "beyond the file's 1464 bytes)",
                 {}, {}, damaged_wind_grid},
        bad_case{"WindGridOfAnInfiniteValue", wind_grid_keys, keep, {},
                 "Variable W10_X of boundary file wind.nc gives -inf at cell 6 (x = 1055.000, y = 2005.000) at t = "
                 "0.000000 hrs: no input has such a value (a NaN or the variable's _FillValue marks a missing one)",
                 {}, {}, infinite_wind_grid},
        // finite values beyond any water: a level of 1e20 m, a speed of 1e30 m/s blew the run up
        bad_case{"BoundaryLevelBeyondAnyWater", wl_bc, keep, {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,1e20\n"}},
                 "Column WL of boundary data file wl.csv holds 1e+20 in row 2: a water level must lie within "
                 "-1.0E+05 and 1.0E+05 m"},
        bad_case{"InitialSpeedBeyondAnyFlow", "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n1,1.0,1e30,0\n"}},
                 "Initial condition beyond its bounds: column U holds 1e+30 (a velocity must lie within -1000 and "
                 "1000 m/s): file ic.csv, line 2"},
        // a column of 100 km beside 1 m of water: the smallest step of TIMESTEP LIMITS (0.01 s)
        // is above the stable one, and the failure said nothing of it
        bad_case{"SmallestStepAboveTheStableStep", "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n1,1e5,0,0\n"}},
                 "depth has gone negative at cell 1 (x = 1005.000, y = 2005.000) at t = 0.000003 hrs: the step, 0.01 "
                 "s, is held at the smallest of TIMESTEP LIMITS, above the 0.003783052 s in which the flow crosses a "
                 "cell (a Courant number of 2.643368); lower the smallest time step"},
        // sediment of 1e30 mg/L (more than any grains weigh) ran to "Run Successful"
        bad_case{"BoundarySedimentBeyondItsGrains", sediment_keys + "BC == Q, 1, q.csv\nEND BC\n", keep,
                 {sediment_file("10"), {"q.csv", "TIME,Q,SED_1\n0.0,1.0,20\n1.0,1.0,1e30\n"}},
                 "Column SED_1 of boundary data file q.csv holds 1e+30 in row 2: a sediment concentration must lie "
                 "within 0 and 1.0E+08 mg/L"},
        bad_case{"InitialSedimentBeyondItsGrains", sediment_keys + "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {sediment_file("10"), {"ic.csv", "ID,WL,U,V,SED_1\n1,1.0,0,0,-1e30\n"}},
                 "Initial condition beyond its bounds: column SED_1 holds -1e+30 (a sediment concentration must lie "
                 "within 0 and 1.0E+08 mg/L): file ic.csv, line 2"},
        bad_case{"GlobalSedimentBeyondItsGrains", sediment_keys + "INITIAL SEDIMENT CONCENTRATION == 1e30\n", keep,
                 {sediment_file("10")}, "Error reading input file",
                 "A sediment concentration must lie within 0 and 1.0E+08 mg/L on line 10"},
        // refusals that named no place
        bad_case{"BoundaryOnAnUnknownGrid", "INCLUDE WIND == 1\nBC == W10_GRID, metx, wind.nc\nEND BC\n", keep, {},
                 "Could not find a matching grid id/label: the BC block on line 9 of run.fvc names grid \"METX\", and "
                 "the GRID DEFINITION LABELs are none (the control file defines no grid)"},
        bad_case{"SedimentWithoutItsControlFile", "INCLUDE SEDIMENT == 1, 0\n", keep, {},
                 "INCLUDE SEDIMENT switches sediment on, and the control file names no SEDIMENT CONTROL FILE (the "
                 "fractions and the bed)"},
        bad_case{"SedimentLayerWithoutItsDryDensity", sediment_keys, keep,
                 {sediment_with("    Dry Density == 500\n", "")},
                 "Dry density of fraction \"MUD\" in layer 1 of material DEFAULT is not given (DRY DENSITY in its LAYER "
                 "block of file run.fvsed): the layer's thickness is its mass over its dry density"},
        bad_case{"ParticleOutputOfAnUnknownParameter", particle_keys, keep,
                 {particles_with("END SEED\n", "END SEED\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == masz\nEND OUTPUT\n")},
                 "Unknown ouput parameter type 'masz' on line 12 of file run.fvptm: the parameters are mass, uvw, "
                 "uvw_water, diff, depth, water_depth, age, state_age"},
        // a switch read before the log opens took any integer but 0 as on, and passed over text
        bad_case{"MkdirNotASwitch", "MKDIR == 2\n", keep, {}, "Error reading input file",
                 "Error reading make directory switch on line 8"},
        bad_case{"WqLineTooLong", wq_keys, keep, {wq_file("SIMULATION CLASS == DO" + std::string(300, ' ') + "x\n" + wq_do)},
                 "reading WQ Module control file on line 1 of wq.fvc (a line longer than 200 characters, or one that "
                 "cannot be read)"},
        // places: a file that opens but cannot be read, a block the file ends inside, a layer file
        bad_case{"IncludeOfAnUnreadableFile", "INCLUDE == /proc/self/mem\n", keep, {},
                 "Unable to read file: /proc/self/mem (Input/output error, after line 0), INCLUDE on line 8 of run.fvc"},
        bad_case{"OutputBlockWithoutItsEnd",
                 "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nEND OUTPUT\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == V\n", keep,
                 {}, "The OUTPUT block on line 11 of run.fvc has no END OUTPUT line: the control file ends inside it"},
        bad_case{"SigmaOfAnIntegersLeastValue", "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n", keep,
                 {{"sigma.csv", "SIGMA\n0.5\n-2147483648\n"}},
                 "SIGMA values must be between 0.0 and 1.0: row 2 (line 3) of file sigma.csv holds -2.147484e+09"},
        bad_case{"SedimentFileWithoutAFraction", sediment_keys, keep,
                 {{"run.fvsed", "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"}},
                 "Sediment control file run.fvsed has no FRACTION block: give each fraction as FRACTION == "
                 "name ... "
                 "END FRACTION"},
        // data files
        bad_case{"MissingBoundaryFile",
                 "BC == WL, 1, absent.csv\nEND BC\n",
                 keep,
                 {},
                 "Unable to open file: absent.csv"},
        bad_case{"BoundaryFileWithoutItsLevelColumn",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,LEVEL\n0.0,1.0\n1.0,1.0\n"}},
                 "WL column not found in boundary data file wl.csv (columns found: TIME, LEVEL)"},
        bad_case{"FlowFileWithoutItsFlowColumn",
                 "BC == Q, 1, q.csv\nEND BC\n",
                 keep,
                 {{"q.csv", "TIME,FLOW\n0.0,1.0\n1.0,1.0\n"}},
                 "Q column not found in boundary data file q.csv (columns found: TIME, FLOW)"},
        bad_case{"WindFileWithoutItsSecondComponent",
                 "INCLUDE WIND == 1\nBC == W10, w.csv\nEND BC\n",
                 keep,
                 {{"w.csv", "TIME,W10_X\n0.0,5.0\n1.0,5.0\n"}},
                 "W10_Y column not found in boundary data file w.csv (columns found: TIME, W10_X)"},
        bad_case{"BoundaryFileWithoutATimeColumn",
                 wl_bc,
                 keep,
                 {{"wl.csv", "T,WL\n0.0,1.0\n1.0,1.0\n"}},
                 "TIME column not found in csv file wl.csv (columns found: T, WL)"},
        bad_case{"UnreadableBoundaryValue",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,high\n"}},
                 "error reading csv file wl.csv: row 2 (line 3), column WL: \"high\" is not a number"},
        bad_case{"EmptyBoundaryValue",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,\n"}},
                 "error reading csv file wl.csv: row 2 (line 3), column WL is empty and has no default"},
        bad_case{"NaNBoundaryValue",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,NaN\n"}},
                 "error reading csv file wl.csv: row 2 (line 3), column WL: \"NaN\" is not a finite number"},
        bad_case{"InfiniteInflow",
                 "BC == Q, 1, q.csv\nEND BC\n",
                 keep,
                 {{"q.csv", "TIME,Q\n0.0,1.0\n1.0,1e39\n"}},
                 "error reading csv file q.csv: row 2 (line 3), column Q: \"1e39\" is not a finite number"},
        bad_case{"DateInAnHoursRun",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n01/01/2020 00:00,1.0\n02/01/2020 00:00,1.0\n"}},
                 "error reading csv file wl.csv: row 1 (line 2), column TIME: \"01/01/2020 00:00\" is not a "
                 "time in "
                 "hours (dates need TIME FORMAT == ISODATE in the control file)"},
        bad_case{"IsoTimeInAnHoursRun",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n2020-01-01T00:00:00,1.0\n"}},
                 "error reading csv file wl.csv: row 1 (line 2), column TIME: \"2020-01-01T00:00:00\" is not "
                 "a time "
                 "in hours (dates need TIME FORMAT == ISODATE in the control file)"},
        // A global source would put the NaN of an absent salinity into every cell.
        bad_case{"GlobalSourceWithoutItsSalinity",
                 "INCLUDE SALINITY == 1, 0\nBC == QG, qg.csv\nEND BC\n",
                 keep,
                 {{"qg.csv", "TIME,Q/A\n0.0,1e-6\n1.0,1e-6\n"}},
                 "SAL column not found in boundary data file qg.csv (columns found: TIME, Q/A): a QG "
                 "boundary needs every scalar (give the column "
                 "or a BC DEFAULT)"},
        bad_case{"BoundaryTimesGoingBack",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,1.0\n0.5,1.0\n"}},
                 "TIME column must be monotonically increasing in file wl.csv (row 3 is less than row 2)"},
        bad_case{
            "SemicolonSeparatedBoundaryFile",
            wl_bc,
            keep,
            {{"wl.csv", "TIME;WL\n0.0;1.0\n1.0;1.0\n"}},
            "TIME column not found in csv file wl.csv: its header separates the columns with semicolons; the "
            "columns of a CSV file are separated by commas"},
        bad_case{"EmptyBoundaryFile",
                 wl_bc,
                 keep,
                 {{"wl.csv", ""}},
                 "error reading file wl.csv: it has no header line"},
        bad_case{"BoundaryFileWithAHeaderOnly",
                 wl_bc,
                 keep,
                 {{"wl.csv", "TIME,WL\n"}},
                 "No data records in boundary data file wl.csv"},
        bad_case{
            "InitialConditionForAMissingCell",
            "INITIAL CONDITION 2D == ic.csv\n",
            keep,
            {{"ic.csv", "ID,WL,U,V\n25,1.0,0,0\n"}},
            "Incorrect 2D cell ID specified, 25. It is not an element id of the mesh: file ic.csv, line 2"},
        bad_case{"UnreadableInitialCondition",
                 "INITIAL CONDITION 2D == ic.csv\n",
                 keep,
                 {{"ic.csv", "ID,WL,U,V\n1,high,0,0\n"}},
                 "error reading csv file ic.csv: row 1 (line 2), column WL: \"high\" is not a number"},
        bad_case{"InfiniteInitialVelocity",
                 "INITIAL CONDITION 2D == ic.csv\n",
                 keep,
                 {{"ic.csv", "ID,WL,U,V\n1,1.0,1e400,0\n"}},
                 "Infinite value detected in initial conditions: file ic.csv, line 2"},
        bad_case{"NaNInAnInitialCondition",
                 "INITIAL CONDITION 2D == ic.csv\n",
                 keep,
                 {{"ic.csv", "ID,WL,U,V\n1,1.0,NaN,0\n"}},
                 "NaN detected in initial conditions: file ic.csv, line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

/// An input the run takes, with a warning that says what looks wrong and what to do.
struct warned_case {
  const char* name;
  std::string control_extra;
  std::vector<std::pair<std::string, std::string>> files;
  std::string warning;  // a "WARNING: " line of the standard error
};
void PrintTo(const warned_case& c, std::ostream* os) { *os << c.name; }

class WarnedInput : public ::testing::TestWithParam<warned_case> {};

TEST_P(WarnedInput, RunsAndSaysWhatLooksWrong) {
  const warned_case& c = GetParam();
  model m;
  m.timeout = 60;
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  for (const auto& [name, text] : c.files) m.write(name, text);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 1.0\n" + c.control_extra, 0.01));
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = e2e::lines_of(r.err);
  EXPECT_GE(e2e::find_line(lines, "WARNING: " + c.warning), 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WarnedInput,
    ::testing::Values(
        // A series written in seconds, read as hours: a 36-second run meets 1 of its 3,600 hours.
        warned_case{
            "BoundarySeriesInSecondsInAnHoursRun",
            wl_bc,
            {{"wl.csv", "TIME,WL\n0,1.0\n1800,1.1\n3600,1.0\n"}},
            "The times of boundary data file wl.csv (bc 1, WL, BC block on line 8 of run.fvc) span 3600 "
            "hours, 360000 times the run's 0.01 hours, and the run meets 1 of its 3 rows: if its TIME column "
            "is in seconds or minutes, give BC TIME UNITS == SECONDS (or MINUTES) in the BC block"},
        // An unused grid of 70 MB in a basin of 24 cells, and one reaching a thousand kilometres
        // beyond it, were taken without a word.
        warned_case{
            "GridFarLargerThanTheModel",
            "GRID DEFINITION == 990, 1990, 0, 2100, 2100, 0.05, 0.05\nEND GRID\n",
            {},
            "GRID DEFINITION on line 8 of run.fvc, a grid of 2100 by 2100 cells, takes 7.06e+07 bytes (67.4 "
            "MiB) for its coordinates alone, 1437 times what the model's own arrays take (about 2 kB a cell, "
            "4.92e+04 bytes (48.0 kB))"},
        warned_case{
            "GridReachingFarBeyondTheMesh",
            "GRID DEFINITION == 990, 1990, 0, 10, 10, 100000, 100000\nEND GRID\n",
            {},
            "GRID DEFINITION on line 8 of run.fvc, a grid of 10 by 10 cells, reaches 999950 beyond the mesh, "
            "whose extent is 60: is the grid meant for this model?"},
        // An optional column that is absent: the columns the file has show a misspelling.
        warned_case{
            "PointsFileWithoutItsIdColumn",
            "OUTPUT == POINTS\nOUTPUT POINTS FILE == pts.csv\nEND OUTPUT\n",
            {{"pts.csv", "X,Y,VERT_MIN,VERT_MAX,LABLE\n1015,2015,0,0,A\n"}},
            "ID column not found in csv file pts.csv (columns found: X, Y, VERT_MIN, VERT_MAX, LABLE). "
            "Assigning a value of"}),
    [](const auto& info) { return std::string(info.param.name); });

// A mesh in degrees with cells large enough to have an area (1e-3 degrees: 1e-6 "m2"), run as
// metres: its sloshing water goes unstable at once, and the error says the mesh looks like degrees.
TEST(BadInputLog, AnUnstableRunOnADegreeMeshSaysItLooksLikeDegrees) {
  model m;
  m.timeout = 60;
  basin b;
  b.x0 = 151.2;
  b.y0 = -33.8;
  b.h = 1e-3;
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const basin::cell& c) { return 300.0 * (c.x - 151.203); }));
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\n", 0.01));
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("the run has become unstable"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; the mesh's coordinates all lie within [-360, 360] and [-90, 90] a hundredth of a unit apart "
                       "or less, so they look like degrees of longitude and latitude in a Cartesian model: set "
                       "SPHERICAL == 1 in the control file, or give the mesh in metres)"),
            std::string::npos)
      << r.err;
}

// A control line of megabytes is refused with its start shown, not copied whole into the log.
TEST(BadInputLog, EchoesTheStartOfAHugeLine) {
  model m;
  m.timeout = 60;
  basin b;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 1.0\nCFL == " + std::string(10'000'000, '9') + "\n", 0.01));
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.out.size(), 100'000u);
  EXPECT_NE(r.out.find("CFL == 9999"), std::string::npos);
  EXPECT_NE(r.out.find(" ... (10000007 characters)"), std::string::npos) << r.out.substr(0, 4000);
}

}  // namespace

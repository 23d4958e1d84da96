// Broken inputs: each control file, mesh or data file of the table ends the run with its own
// error on the standard error and exit status 1, never a crash, a hang or a silent success.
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

class BadInput : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadInput, EndsWithItsErrorAndStatusOne) {
  const bad_case& c = GetParam();
  model m;
  m.timeout = 60;  // a hang ends as status 124
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", c.mesh(b.text()));
  for (const auto& [name, text] : c.files) m.write(name, text);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 1.0\n" + c.control_extra, 0.01));
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> lines = e2e::lines_of(r.err);
  const int at = e2e::find_line(lines, "ERROR: ");
  ASSERT_GE(at, 0) << r.err;
  EXPECT_EQ(lines[static_cast<size_t>(at)], "ERROR: " + c.error);
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos) << r.out;
}

// Element 1 of the basin is "E4Q 1 1 2 9 8 1"; node 3 is "ND 3 1020 2000 -2".
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        // control files
        bad_case{"UnknownKey", "FOO BAR == 1\n", keep, {}, "Error reading input file"},
        bad_case{"UnreadableEndTime", "END TIME == soon\n", keep, {}, "Error reading input file"},
        bad_case{"UnknownBoundaryType", "BC == XYZ, 1, wl.csv\nEND BC\n", keep, {good_wl}, "Error reading input file"},
        bad_case{"UnknownOutputParameter", "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, XYZ\nEND OUTPUT\n", keep, {},
                 "Unknown ouput parameter type 'XYZ' encountered in output request 1"},
        bad_case{"MissingMeshFile", "GEOMETRY 2D == absent.2dm\n", keep, {}, "Unable to open file: absent.2dm"},
        bad_case{"BoundaryOnAnUnknownNodestring", "BC == WL, 7, wl.csv\nEND BC\n", keep, {good_wl},
                 "Unexpected nodestring id 7 in bc 1"},
        bad_case{"EndBeforeStart", "END TIME == -1.0\n", keep, {}, "END TIME is before START TIME"},
        bad_case{"NegativeConstantTimestep", "CONSTANT TIMESTEP == -1.0\n", keep, {},
                 "the time step is not positive: check TIMESTEP or TIMESTEP LIMITS and the CFL values"},
        // A step some 30 times the stable one overdraws the first shallow cell below a dam: the
        // east half of the basin is 0.1 m deep, the west half 3 m.
        bad_case{"ForcedOverdraw", "CONSTANT TIMESTEP == 20.0\nINITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n4,-1.9,0,0\n5,-1.9,0,0\n6,-1.9,0,0\n10,-1.9,0,0\n11,-1.9,0,0\n"
                             "12,-1.9,0,0\n16,-1.9,0,0\n17,-1.9,0,0\n18,-1.9,0,0\n22,-1.9,0,0\n23,-1.9,0,0\n"
                             "24,-1.9,0,0\n"}},
                 "depth has gone negative at cell 4"},
        // meshes
        bad_case{"ElementWithAnUnknownNode", "", replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2 999 8 1"), {},
                 "Element 1 refers to node id 999, which is not a node of the mesh"},
        bad_case{"UnreadableNodeCoordinate", "", replace("ND 3 1020 2000", "ND 3 10x0 2000"), {},
                 "Error reading node (ND id x y z) on line 28 of file mesh.2dm"},
        bad_case{"RepeatedNodeId", "", replace("ND 3 1020", "ND 2 1020"), {},
                 "Id 2 is used by more than one entity of the mesh"},
        bad_case{"TruncatedElement", "", replace("E4Q 1 1 2 9 8 1", "E4Q 1 1 2"), {},
                 "Incomplete element on line 2 of file mesh.2dm: E4Q needs an id, 4 node ids and 1 material id(s)"},
        bad_case{"NodesOnly", "", [](std::string) { return std::string("MESH2D\nND 1 0 0 0\nND 2 1 0 0\n"); }, {},
                 "No elements found in mesh file mesh.2dm"},
        bad_case{"EmptyMeshFile", "", [](std::string) { return std::string(); }, {},
                 "No elements found in mesh file mesh.2dm"},
        bad_case{"NodestringWithAnUnknownNode", wl_bc, replace("NS 1 8", "NS 1 800"), {good_wl},
                 "Nodestring 1 refers to node id 800, which is not a node of the mesh"},
        // data files
        bad_case{"MissingBoundaryFile", "BC == WL, 1, absent.csv\nEND BC\n", keep, {}, "Unable to open file: absent.csv"},
        bad_case{"BoundaryFileWithoutItsLevelColumn", wl_bc, keep, {{"wl.csv", "TIME,LEVEL\n0.0,1.0\n1.0,1.0\n"}},
                 "WL column not found in boundary data file wl.csv"},
        bad_case{"FlowFileWithoutItsFlowColumn", "BC == Q, 1, q.csv\nEND BC\n", keep,
                 {{"q.csv", "TIME,FLOW\n0.0,1.0\n1.0,1.0\n"}}, "Q column not found in boundary data file q.csv"},
        bad_case{"WindFileWithoutItsSecondComponent", "INCLUDE WIND == 1\nBC == W10, w.csv\nEND BC\n", keep,
                 {{"w.csv", "TIME,W10_X\n0.0,5.0\n1.0,5.0\n"}}, "W10_Y column not found in boundary data file w.csv"},
        bad_case{"BoundaryFileWithoutATimeColumn", wl_bc, keep, {{"wl.csv", "T,WL\n0.0,1.0\n1.0,1.0\n"}},
                 "TIME column not found in csv file."},
        bad_case{"UnreadableBoundaryValue", wl_bc, keep, {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,high\n"}},
                 "error reading csv file"},
        bad_case{"BoundaryTimesGoingBack", wl_bc, keep, {{"wl.csv", "TIME,WL\n0.0,1.0\n1.0,1.0\n0.5,1.0\n"}},
                 "TIME column must be monotonically increasing"},
        bad_case{"EmptyBoundaryFile", wl_bc, keep, {{"wl.csv", ""}}, "error reading file"},
        bad_case{"BoundaryFileWithAHeaderOnly", wl_bc, keep, {{"wl.csv", "TIME,WL\n"}},
                 "No data records in boundary data file wl.csv"},
        bad_case{"InitialConditionForAMissingCell", "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n25,1.0,0,0\n"}}, "Incorrect 2D cell ID specified, 25."},
        bad_case{"UnreadableInitialCondition", "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n1,high,0,0\n"}}, "error reading csv file"},
        bad_case{"NaNInAnInitialCondition", "INITIAL CONDITION 2D == ic.csv\n", keep,
                 {{"ic.csv", "ID,WL,U,V\n1,1.0,NaN,0\n"}}, "NaN detected in initial conditions: file ic.csv, line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

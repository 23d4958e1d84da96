// Names in a control file are relative to the control file's folder: a model with GIS layers
// (nodestrings, a source area, output points, materials), check files, a QGIS project and a
// water-quality control file gives the same run started from its own folder and from another.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;
namespace fs = std::filesystem;

const std::string coordsys = "CoordSys Earth Projection 8, 104, \"m\", 147, 0, 0.9996, 500000, 10000000";

/// A MapInfo layer: its .mif with the run's projection and the columns, and its .mid rows.
void mif(const model& m, const std::string& name, const std::string& columns, int ncolumns,
         const std::string& objects, const std::string& rows) {
  m.write(name + ".mif", "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n" + coordsys + "\nColumns " +
                             std::to_string(ncolumns) + "\n" + columns + "Data\n\n" + objects);
  m.write(name + ".mid", rows);
}

/// The model of the test in folder m2 of the model's temporary folder: the basin of the fixture
/// (10 x 3 cells of 10 m from (1000, 2000)) without nodestrings; its west side is a water-level
/// boundary from a GIS nodestring layer, a source area in its east third takes an inflow, a GIS
/// point is an output point and a GIS material layer gives the east half material 2.
void write_model(const model& m) {
  fs::create_directories(m.file("m2/gis"));
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("m2/mesh.2dm", b.text());
  mif(m, "m2/gis/ns", "  ID Char(30)\n  Type Char(4)\n", 2, "Pline 2\n1000 2000\n1000 2030\n", "\"1\",\"\"\n");
  mif(m, "m2/gis/sa", "  Name Char(30)\n", 1, "Region 1\n  5\n1070 2000\n1100 2000\n1100 2030\n1070 2030\n1070 2000\n",
      "\"inflow\"\n");
  mif(m, "m2/gis/po", "  Type Char(20)\n  Label Char(30)\n  Comment Char(50)\n", 3, "Point 1055 2015\n",
      "\"H_\",\"MID\",\"\"\n");
  mif(m, "m2/gis/mat", "  Material Integer\n", 1,
      "Region 1\n  5\n1050 1990\n1110 1990\n1110 2040\n1050 2040\n1050 1990\n", "2\n");
  m.write("m2/wl.csv", "TIME,WL\n0.0,0.0\n1.0,0.0\n");
  m.write("m2/q.csv", "TIME,Q\n0.0,0.5\n1.0,0.5\n");
  m.write("m2/run.fvc",
          e2e::control("MI PROJECTION == " + coordsys +
                           "\nGIS FORMAT == MIF\nGIS PROJECTION CHECK == WARNING\n"
                           "READ GIS NODESTRING == gis/ns.mif\nREAD GIS SA == gis/sa.mif\n"
                           "READ GIS MAT == gis/mat.mif\nWRITE CHECK FILES == check\n"
                           "MATERIAL == 1\nBOTTOM ROUGHNESS == 0.02\nEND MATERIAL\n"
                           "MATERIAL == 2\nBOTTOM ROUGHNESS == 0.04\nEND MATERIAL\n"
                           "INITIAL WATER LEVEL == 0.0\nBC == WL, 1, wl.csv\nEND BC\n"
                           "BC == QC_POLY, inflow, q.csv\nEND BC\n"
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"
                           "OUTPUT == POINTS\nOUTPUT PARAMETERS == H\nREAD GIS PO == gis/po.mif\n"
                           "OUTPUT INTERVAL == 60\nEND OUTPUT\n",
                       0.05));
}

/// Runs the program in `where` (relative to the model's folder) on the control file `fvc`.
e2e::result run_from(const model& m, const std::string& where, const std::string& fvc) {
  std::string out;
  const int st = e2e::shell("cd '" + m.file(where) + "' && OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE
                            "' " + fvc + " < /dev/null",
                            &out);
  return {st, out, ""};
}

TEST(InputPaths, AModelStartedFromAnotherFolderReadsAndWritesWhatItsOwnFolderWould) {
  model own, other;
  write_model(own);
  write_model(other);
  const e2e::result a = run_from(own, "m2", "run.fvc");
  ASSERT_EQ(a.status, 0) << a.out;
  const e2e::result b = run_from(other, ".", "m2/run.fvc");
  ASSERT_EQ(b.status, 0) << b.out;
  // The GIS inputs took part: the boundary, the source area, the point and the materials.
  EXPECT_NE(b.out.find("GIS PO 1 (ID = MID) is OK."), std::string::npos) << b.out;
  for (const char* v : {"H", "V_x"}) {
    const std::vector<double> want = e2e::nc_read(own.file("m2/run.nc"), v).v;
    ASSERT_FALSE(want.empty()) << v;
    EXPECT_TRUE(e2e::same_values(e2e::nc_read(other.file("m2/run.nc"), v).v, want)) << v;
  }
  EXPECT_EQ(other.read("m2/run_POINTS.csv"), own.read("m2/run_POINTS.csv"));
  // The check layers go to the model's check folder, none into the working folder.
  const auto names_in = [](const std::string& dir) {
    std::vector<std::string> v;
    if (fs::is_directory(dir))
      for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_FALSE(names_in(own.file("m2/check")).empty());
  EXPECT_EQ(names_in(other.file("m2/check")), names_in(own.file("m2/check")));
  EXPECT_FALSE(fs::exists(other.file("check")));
  // The QGIS project names its layers relative to itself, wherever the run started.
  for (const model* m : {&own, &other}) {
    const std::string qgs = m->read("m2/run.qgs");
    EXPECT_NE(qgs.find("<datasource>gis/ns.mif</datasource>"), std::string::npos) << qgs;
    EXPECT_NE(qgs.find("<datasource>check/run_mesh_check.mif</datasource>"), std::string::npos) << qgs;
    EXPECT_EQ(qgs.find("<datasource>/"), std::string::npos) << qgs;
  }
}

TEST(InputPaths, TheWaterQualityControlFileIsFoundBesideTheControlFile) {
  model m;
  fs::create_directories(m.file("m2/wq"));
  m.write("m2/wq/wq.fvc", "SIMULATION CLASS == DO\nWQ DT == 600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n");
  m.write("m2/run.fvc",
          "START TIME == 0\nEND TIME == 1\nINCLUDE HEAT == 1\nINCLUDE TEMPERATURE == 1, 0\nINCLUDE SALINITY == 1, 0\n"
          "WATER QUALITY MODEL == RAVLEN\nWQ CONTROL FILE == wq/wq.fvc\n");
  const e2e::result r = run_from(m, ".", "m2/run.fvc");
  // The control file names no mesh, so the run stops there, after the water-quality model was read.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("cannot find"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Successfully processed input control files."), std::string::npos) << r.out;
}

}  // namespace

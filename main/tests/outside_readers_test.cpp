// Result files opened with the tools users open them with: QGIS's mesh layer loads the NetCDF
// results, and the .2dm with its XMDF datasets and with its DATV datasets, every group with every
// output time; VTK finds every wedge and hexahedron of the VTK files right side out, their volumes
// adding up to the water's.  Both tools come from Debian's python3-qgis and python3-vtk9, which
// scripts/install-deps installs; without them the tests say so and skip.
#include <algorithm>
#include <map>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

// Debian's packages are modules of Debian's own interpreter, whatever python3 is first on PATH.
const std::string python = "/usr/bin/python3";
const std::string scripts = RAVLEN_TEST_SOURCE_DIR;

/// Runs a script of this folder; its standard output in out.  False (with the reason in out) when
/// the tool it needs cannot be imported.
bool run_tool(const std::string& script, const std::string& args, std::string& out) {
  const int st = e2e::shell("QT_QPA_PLATFORM=offscreen '" + python + "' '" + scripts + "/" + script + "' " + args, &out);
  if (st == 3 || st == 127) return false;
  EXPECT_EQ(st, 0) << out;
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

/// What QGIS reported of one layer: its counts and, by group name, the group's fields.
struct layer_report {
  bool valid = false, added = false;
  int vertices = 0, faces = 0;
  struct group {
    bool on_vertices = false, vector = false;
    double maximum = 0.0;
    std::vector<double> times;  // [h]
  };
  std::map<std::string, group> groups;
};

std::map<std::string, layer_report> parse_qgis(const std::string& out) {
  std::map<std::string, layer_report> layers;
  for (const std::string& line : e2e::lines_of(out)) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 6 && w[0] == "LAYER") {
      layer_report& l = layers[w[1]];
      l.valid = w[2] == "1", l.vertices = std::stoi(w[3]), l.faces = std::stoi(w[4]), l.added = w[5] == "1";
    } else if (w.size() >= 6 && w[0] == "GROUP") {
      layer_report::group& g = layers[w[1]].groups[w[2]];
      g.on_vertices = w[3] == "1", g.vector = w[4] == "1", g.maximum = std::strtod(w[5].c_str(), nullptr);
      if (w.size() > 6) {
        std::stringstream t(w[6]);
        for (std::string v; std::getline(t, v, ',');) g.times.push_back(std::strtod(v.c_str(), nullptr));
      }
    }
  }
  return layers;
}

/// The group `name` of a layer: its place (vertices or cells) and its times.
void expect_group(const layer_report& l, const std::string& name, bool on_vertices, const std::vector<double>& hours,
                  const std::string& what) {
  const auto g = l.groups.find(name);
  ASSERT_NE(g, l.groups.end()) << what << ": no group " << name;
  EXPECT_EQ(g->second.on_vertices, on_vertices) << what << " " << name;
  ASSERT_EQ(g->second.times.size(), hours.size()) << what << " " << name;
  for (size_t k = 0; k < hours.size(); ++k) EXPECT_NEAR(g->second.times[k], hours[k], 1e-5) << what << " " << name;
}

TEST(OutsideReaders, QgisMeshLayerLoadsTheNetcdfResultsAndTheMeshWithItsXmdfAndDatvDatasets) {
  // Two runs of one filling channel: NetCDF with DATV, and XMDF (a run writes NetCDF or XMDF).
  const std::string every = "OUTPUT INTERVAL == 60\n";
  model nc, xmdf;
  e2e::write_channel(nc, "run.fvc",
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V, ZB\n" + every + "END OUTPUT\n"
                     "OUTPUT == DATV\nOUTPUT PARAMETERS == H, V\n" + every + "END OUTPUT\n");
  e2e::write_channel(xmdf, "run.fvc",
                     "OUTPUT == XMDF\nOUTPUT PARAMETERS == H, V, ZB\n" + every +
                         "OUTPUT STATISTICS == MAX\nEND OUTPUT\n");
  for (const model* m : {&nc, &xmdf}) {
    const e2e::result r = m->run("run.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  const std::string mesh = nc.file("mesh.2dm");
  std::string out;
  if (!run_tool("qgis_mesh_layers.py",
                "'nc=" + nc.file("run.nc") + "' 'datv=" + mesh + "+" + nc.file("run_H.dat") + "+" +
                    nc.file("run_V.dat") + "' 'xmdf=" + xmdf.file("mesh.2dm") + "+" + xmdf.file("run.xmdf") + "'",
                out)) {
    GTEST_SKIP() << out;
  }
  SCOPED_TRACE("QGIS saw:\n" + out);
  const std::map<std::string, layer_report> layers = parse_qgis(out);
  const e2e::mesh_counts counts = e2e::count_2dm(nc.read("mesh.2dm"));
  const std::vector<double> hours = e2e::nc_values(nc.file("run.nc"), "ResTime");
  ASSERT_EQ(hours.size(), 4u);  // 0, 60, 120 and 180 s
  for (const char* label : {"nc", "datv", "xmdf"}) {
    ASSERT_EQ(layers.count(label), 1u) << out;
    const layer_report& l = layers.at(label);
    EXPECT_TRUE(l.valid && l.added) << label << "\n" << out;
    EXPECT_EQ(l.vertices, counts.nodes) << label;
    EXPECT_EQ(l.faces, counts.cells) << label;
  }

  // NetCDF: every parameter per cell at every record, under the name QGIS gives its variable.
  const layer_report& n = layers.at("nc");
  for (const char* p : {"water_surface_elevation", "water_depth", "velocity", "bed_elevation"})
    expect_group(n, p, false, hours, "NetCDF");
  EXPECT_TRUE(n.groups.count("velocity") && n.groups.at("velocity").vector);
  // and the bed of the mesh's vertices, and the mesh file's element ids (static, per cell), which
  // QGIS shows to identify a cell by the id the initial-condition files use
  EXPECT_EQ(n.groups.size(), 6u);
  EXPECT_EQ(n.groups.count("Cell_element_id"), 1u);

  // DATV: one group per file, at the vertices, every record.
  const layer_report& d = layers.at("datv");
  EXPECT_EQ(d.groups.size(), 3u);  // the mesh's bed, H and V
  for (const char* p : {"run_H", "run_V"}) expect_group(d, p, true, hours, "DATV");

  // XMDF: every dataset of the temporal group at every record, the maxima once.
  const layer_report& x = layers.at("xmdf");
  for (const char* p : {"H", "V", "V_magnitude", "ZB"}) expect_group(x, p, true, hours, "XMDF");
  EXPECT_TRUE(x.groups.count("V") && x.groups.at("V").vector);
  size_t maxima = 0;
  for (const auto& [name, g] : x.groups) {
    if (name.find("max") == std::string::npos) continue;
    ++maxima;
    EXPECT_EQ(g.times.size(), 1u) << name;
  }
  EXPECT_EQ(maxima, 7u);  // max_ and max_time_ of H, V and ZB, and max_V_magnitude
  EXPECT_EQ(x.groups.size(), 1u + 4u + maxima);  // besides the mesh's bed and the four of "temporal"

  // The vertex levels are means of the cells': their highest lies within the cells' range.
  const std::vector<double> h = e2e::nc_values(nc.file("run.nc"), "H");
  const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  EXPECT_LE(x.groups.at("H").maximum, *hi + 1e-5);
  EXPECT_GE(x.groups.at("H").maximum, *lo);
}

TEST(OutsideReaders, VtkFindsEveryCellOfTheVtkFilesRightSideOutHoldingTheWater) {
  // A still lake 3 m deep in four sigma layers over 24 triangles and 12 squares.
  model m;
  e2e::basin b;
  b.triangle_columns = 3;
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.7\n0.45\n0.2\n");
  m.write("lake.fvc", e2e::control("VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                   "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n"
                                   "INITIAL WATER LEVEL == 1.0\n"
                                   "OUTPUT == VTK\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n"
                                   "OUTPUT == VTKB\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n",
                                   0.01));
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string out;
  if (!run_tool("vtk_cell_volumes.py", "'" + m.file("lake_0001.vtk") + "' '" + m.file("lake_0001_b.vtk") + "'", out)) {
    GTEST_SKIP() << out;
  }
  const std::vector<std::string> lines = e2e::lines_of(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  const int layers = 4, triangles = 2 * 3 * 4, squares = 3 * 4;
  const double volume = 60.0 * 40.0 * 3.0;  // [m3]
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words(line);
    ASSERT_EQ(w.size(), 9u) << line;
    EXPECT_EQ(std::stoi(w[2]), (triangles + squares) * layers) << line;
    EXPECT_EQ(std::stoi(w[3]), triangles * layers) << line;
    EXPECT_EQ(std::stoi(w[4]), squares * layers) << line;
    EXPECT_EQ(std::stoi(w[5]), 0) << "cells of volume <= 0: " << line;
    EXPECT_GT(std::strtod(w[6].c_str(), nullptr), 0.0) << line;
    EXPECT_NEAR(std::strtod(w[7].c_str(), nullptr), volume, 1e-5 * volume) << line;
  }
}

TEST(OutsideReaders, VtkFindsNoCellInsideOutWhereAnIslandLiesDry) {
  // A lake 2 m deep round an island 1 m high, on quadrilaterals and triangles, depth-averaged and
  // in sigma layers, at the default settings: the island's cells are dry, their columns of no
  // thickness over a warped bed.
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "sigma layers" : "depth-averaged");
    model m;
    e2e::basin b;
    b.nx = 16, b.ny = 12, b.triangle_columns = 6;
    b.zb_xy = [&b](double x, double y) {
      const double r = std::hypot(x - b.x0 - 95.0, y - b.y0 - 58.0);
      return -2.0 + 3.0 * std::exp(-(r / 40.0) * (r / 40.0));
    };
    m.write("mesh.2dm", b.text());
    m.write("sigma.csv", "SIGMA\n0.6\n0.3\n");
    m.write("lake.fvc", e2e::control(std::string(layered ? "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" : "") +
                                         "INITIAL WATER LEVEL == 0.0\n"
                                         "OUTPUT == VTK\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n"
                                         "OUTPUT == VTKB\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n"
                                         "OUTPUT == MASS\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n",
                                     0.01, true));
    const e2e::result r = m.run("lake.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string out;
    if (!run_tool("vtk_cell_volumes.py", "'" + m.file("lake_0001.vtk") + "' '" + m.file("lake_0001_b.vtk") + "'",
                  out)) {
      GTEST_SKIP() << out;
    }
    // The water's volume, as the model sums it.
    const std::vector<std::string> mass = e2e::lines_of(m.read("lake_MASS.csv"));
    ASSERT_GE(mass.size(), 2u);
    const double water = std::strtod(mass[1].substr(mass[1].find(',') + 1).c_str(), nullptr);
    const std::vector<std::string> lines = e2e::lines_of(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    for (const std::string& line : lines) {
      const std::vector<std::string> w = words(line);
      ASSERT_EQ(w.size(), 9u) << line;
      EXPECT_EQ(std::stoi(w[8]), 0) << "cells of negative volume: " << line;
      // The smallest cells are the island's, of no thickness.
      const double smallest = std::strtod(w[6].c_str(), nullptr);
      EXPECT_GE(smallest, 0.0) << line;
      EXPECT_LT(smallest, 1e-3) << "no dry cell: " << line;
      EXPECT_NEAR(std::strtod(w[7].c_str(), nullptr), water, 1e-3 * water) << line;
    }
  }
}

}  // namespace

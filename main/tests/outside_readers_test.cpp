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

TEST(OutsideReaders, QgisShowsTheMaximumDepthOfAModelThatStartsDry) {
  // A dry channel, triangles and squares, filled from its west end at the default settings; its
  // east end stays dry.  QGIS takes the activity of the statistics from a file's first record,
  // all dry here: the statistics file beside the results is what it maps.
  e2e::basin b;
  b.nx = 10, b.ny = 3, b.triangle_columns = 3, b.west_nodestring = true;
  b.zb = [](int i) { return 0.05 * i; };
  model m;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", "TIME,WL\n0.0,-0.5\n0.05,0.3\n1.0,0.3\n");
  m.write("run.fvc", e2e::control(e2e::default_cfl + "INITIAL WATER LEVEL == -0.5\nBC == WL, 1, wl.csv\nEND BC\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 60\n"
                                  "OUTPUT STATISTICS == MAX, MIN\nEND OUTPUT\n"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> stat = e2e::nc_values(m.file("run.nc"), "stat");
  const size_t n = b.cells().size();
  ASSERT_GE(stat.size(), n);
  EXPECT_TRUE(std::all_of(stat.begin(), stat.begin() + static_cast<long>(n), [](double s) { return s == 0.0; }))
      << "the model does not start dry";
  const std::vector<double> dmax = e2e::nc_values(m.file("run_STATS.nc"), "max_D");
  ASSERT_EQ(dmax.size(), n);
  EXPECT_TRUE(e2e::same_values(dmax, e2e::nc_values(m.file("run.nc"), "max_D")));  // the result file's own
  double highest = 0.0;
  size_t reached = 0;
  for (double d : dmax) {
    if (std::isnan(d)) continue;
    ++reached, highest = std::max(highest, d);
  }
  ASSERT_GT(reached, n / 3) << "too little of the channel was wetted";
  ASSERT_LT(reached, n) << "no cell stayed dry";

  std::string out;
  if (!run_tool("qgis_render_group.py", "'" + m.file("run_STATS.nc") + "' 'water depth/Maximums' - '" +
                                            m.file("max.png") + "'",
                out)) {
    GTEST_SKIP() << out;
  }
  SCOPED_TRACE("QGIS saw:\n" + out);
  const std::vector<std::string> lines = e2e::lines_of(out);
  const int g = e2e::find_line(lines, "GROUP "), c = e2e::find_line(lines, "COLOURS ");
  ASSERT_GE(g, 0);
  ASSERT_GE(c, 0);
  const std::vector<std::string> w = words(lines[static_cast<size_t>(g)]);
  ASSERT_EQ(w.size(), 7u);
  EXPECT_NEAR(std::strtod(w[3].c_str(), nullptr), highest, 1e-5 * highest);  // the range leaves the fill out
  EXPECT_EQ(std::stoi(w[5]), static_cast<int>(n));                          // every cell active
  EXPECT_GT(std::stoi(words(lines[static_cast<size_t>(c)])[1]), 1);         // a map, not a blank
}

/// The mesh text with the corners of every element listed the other way round (clockwise), as
/// gmsh lists those of a surface bounded by a clockwise loop.
std::string clockwise(const std::string& mesh) {
  std::string out;
  for (const std::string& line : e2e::lines_of(mesh)) {
    std::vector<std::string> w = words(line);
    const size_t corners = w.empty() ? 0 : w[0] == "E3T" ? 3 : w[0] == "E4Q" ? 4 : 0;
    if (corners == 0) {
      out += line + "\n";
      continue;
    }
    std::reverse(w.begin() + 2, w.begin() + 2 + static_cast<long>(corners));
    for (size_t k = 0; k < w.size(); ++k) out += (k > 0 ? " " : "") + w[k];
    out += "\n";
  }
  return out;
}

TEST(OutsideReaders, VtkFindsEveryCellOfTheVtkFilesRightSideOutHoldingTheWater) {
  // A still lake 3 m deep in four sigma layers over 24 triangles and 12 squares, their corners
  // listed anticlockwise, and clockwise (whose cells came out inside out).
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "clockwise corners" : "anticlockwise corners");
    model m;
    e2e::basin b;
    b.triangle_columns = 3;
    m.write("mesh.2dm", reversed ? clockwise(b.text()) : b.text());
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
    if (!run_tool("vtk_cell_volumes.py",
                  "'" + m.file("lake_0001.vtk") + "' '" + m.file("lake_0001_b.vtk") + "'", out)) {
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
}

TEST(OutsideReaders, VtkReadsTheParametersTheOutputBlockAsksForBesideTheVelocity) {
  // The filling channel with VTK and VTKB blocks asking for H, D and V, and the same in NetCDF.
  model m;
  const std::string block = "OUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  e2e::write_channel(m, "run.fvc", "OUTPUT == NETCDF\n" + block + "OUTPUT == VTK\n" + block + "OUTPUT == VTKB\n" + block);
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H"), D = e2e::nc_read(m.file("run.nc"), "D");
  const e2e::nc_data Vx = e2e::nc_read(m.file("run.nc"), "V_x");
  ASSERT_EQ(H.records(), 4u);
  const e2e::mesh_counts counts = e2e::count_2dm(m.read("mesh.2dm"));
  for (const char* file : {"run_0004.vtk", "run_0004_b.vtk"}) {
    SCOPED_TRACE(file);
    std::string out;
    if (!run_tool("vtk_arrays.py", "'" + m.file(file) + "'", out)) GTEST_SKIP() << out;
    // where/name -> (components, values)
    std::map<std::string, std::pair<int, std::vector<double>>> arrays;
    for (const std::string& line : e2e::lines_of(out)) {
      const std::vector<std::string> w = words(line);
      if (w.size() < 5 || w[0] != "ARRAY") continue;
      std::vector<double> v;
      std::stringstream in(w.size() > 5 ? w[5] : "");
      for (std::string x; std::getline(in, x, ',');) v.push_back(std::strtod(x.c_str(), nullptr));
      arrays[w[1] + "/" + w[2]] = {std::stoi(w[3]), v};
    }
    for (const char* where : {"POINT", "CELL"}) {
      const std::string at = std::string(where) + "/";
      ASSERT_EQ(arrays.count(at + "U"), 1u) << out;
      EXPECT_EQ(arrays[at + "H"].first, 1) << out;
      EXPECT_EQ(arrays[at + "D"].first, 1) << out;
      EXPECT_EQ(arrays[at + "V"].first, 2) << out;
      EXPECT_EQ(arrays[at + "H"].second.size(), static_cast<size_t>(std::string(where) == "CELL" ? counts.cells
                                                                                               : 2 * counts.nodes));
    }
    // The cells (one layer) hold the NetCDF file's values of the same record.
    for (int c = 0; c < counts.cells; ++c) {
      const size_t k = static_cast<size_t>(c);
      EXPECT_FLOAT_EQ(arrays["CELL/H"].second[k], H.at(-1, k)) << "cell " << c + 1;
      EXPECT_FLOAT_EQ(arrays["CELL/D"].second[k], D.at(-1, k)) << "cell " << c + 1;
      EXPECT_FLOAT_EQ(arrays["CELL/V"].second[2 * k], Vx.at(-1, k)) << "cell " << c + 1;
      EXPECT_FLOAT_EQ(arrays["CELL/V"].second[2 * k], arrays["CELL/U"].second[3 * k]) << "cell " << c + 1;
    }
    // At the points the level is the wet cells' mean about each vertex: within their range.
    const auto [lo, hi] = std::minmax_element(H.v.end() - counts.cells, H.v.end());
    for (double h : arrays["POINT/H"].second) {
      if (h == 0.0) continue;  // a vertex of dry cells only
      EXPECT_GE(h, *lo - 1e-6);
      EXPECT_LE(h, *hi + 1e-6);
    }
  }
}

TEST(OutsideReaders, AVtkBlockRefusesAParameterOfTheLayerFacesNamingIt) {
  model m;
  e2e::write_channel(m, "run.fvc", "OUTPUT == VTK\nOUTPUT PARAMETERS == H, TURBZ_NUM\nEND OUTPUT\n");
  const e2e::result r = m.run("run.fvc");
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("TURBZ_NUM"), std::string::npos) << r.out << r.err;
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

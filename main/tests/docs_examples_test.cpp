// The worked examples of the docs pages, run as they stand there: the sediment control file of
// docs/sediment-control.md in a sloshing basin, the particle control file of docs/particles.md in
// a still one, and the water-quality model of docs/water-quality.md (its control files, boundary
// files and weather) in the small lake the page describes.  A page whose example no longer reads,
// or no longer does what the page says, fails here.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

std::string page_text(const std::string& page) {
  return testutil::read_file(std::string(RAVLEN_TEST_SOURCE_DIR) + "/../../docs/" + page);
}

// The fenced blocks of a page's section (from its heading to the next heading of the same level),
// each under the file name that the last line of text before its fence gives last in backticks.
std::map<std::string, std::string> section_files(const std::string& page, const std::string& heading) {
  std::map<std::string, std::string> files;
  const std::string text = page_text(page);
  const size_t h = text.find("\n" + heading + "\n");
  if (h == std::string::npos) return files;
  const std::string level = heading.substr(0, heading.find(' ') + 1);
  const size_t end = std::min(text.find("\n" + level, h + 1), text.size());
  for (size_t open = text.find("\n```\n", h); open < end; open = text.find("\n```\n", open + 1)) {
    const size_t close = text.find("\n```\n", open + 5);
    if (close == std::string::npos) break;
    size_t last = open;  // the end of the last line with text before the fence
    while (last > 0 && text[last - 1] == '\n') --last;
    const size_t line = text.rfind('\n', last - 1);
    const std::string before = text.substr(line + 1, last - line - 1);
    const size_t b = before.rfind('`'), a = b == std::string::npos || b == 0 ? b : before.rfind('`', b - 1);
    if (a != std::string::npos && b != std::string::npos) files[before.substr(a + 1, b - a - 1)] = text.substr(open + 5, close - open - 4);
    open = close;
  }
  return files;
}

// The comma-separated numbers of a text (a CSV row, or a control line's value without its comment).
std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::stringstream in(text.substr(0, text.find('!')));
  for (std::string f; std::getline(in, f, ',');) v.push_back(std::strtod(f.c_str(), nullptr));
  return v;
}

// The first fenced block after the page's "## A worked example" heading.
std::string worked_example(const std::string& page) {
  const std::string text = page_text(page);
  const size_t h = text.find("\n## A worked example");
  if (h == std::string::npos) return "";
  const size_t open = text.find("\n```\n", h);
  const size_t close = open == std::string::npos ? open : text.find("\n```\n", open + 5);
  if (close == std::string::npos) return "";
  return text.substr(open + 5, close - open - 4);
}

TEST(DocsExamples, TheSedimentPageExampleStirsItsMudAndKeepsItsMass) {
  const std::string sed = worked_example("sediment-control.md");
  ASSERT_NE(sed.find("Fraction == SAND"), std::string::npos) << sed;
  model m;
  e2e::basin b;
  b.zb = [](int i) { return -2.0 + 0.05 * i; };
  m.write("mesh.2dm", b.text());
  // Tilted 0.16 m a cell from west to east about 0.3 m, so that it sloshes.
  m.write("ic.csv", e2e::still_ic(b, [&](const e2e::basin::cell& c) { return 0.3 + 0.16 * ((c.x - b.x0) / b.h - 3.0); }));
  m.write("run.fvsed", sed);
  std::filesystem::create_directories(m.file("out"));
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\nINCLUDE SEDIMENT == 1, 0\n"
                                  "SEDIMENT CONTROL FILE == run.fvsed\nOUTPUT DIR == out\n"
                                  "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                  0.1));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Succesfully initialised Sediment Transport Module."), std::string::npos) << r.out;
  // Both fractions, with the layers' masses: 24 cells of 100 m2 holding 60 kg/m2 of mud and
  // 220 kg/m2 of sand, which the sloshing water stirs (mud) and moves (sand) without loss.
  const std::vector<std::string> rows = e2e::lines_of(m.read("out/run_MASS.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            "TIME,VOLUME [m^3],SED_1_MASS [10^-3 kg],SED_2_MASS [10^-3 kg],SED_1_BED_MASS [kg],SED_2_BED_MASS [kg]");
  std::vector<double> first, last;
  for (auto* v : {&first, &last}) {
    std::stringstream s(v == &first ? rows[1] : rows.back());
    for (std::string f; std::getline(s, f, ',');) v->push_back(std::strtod(f.c_str(), nullptr));
  }
  EXPECT_NEAR(first[4], 2400.0 * 60.0, 1.0);
  EXPECT_NEAR(first[5], 2400.0 * 220.0, 1.0);
  EXPECT_GT(last[2], 0.0) << "the mud is stirred up";
  EXPECT_NEAR(last[4] + last[2] / 1000.0, first[4], 1e-4 * first[4]) << "mud in the water and on the bed";
  EXPECT_NEAR(last[5] + last[3] / 1000.0, first[5], 1e-4 * first[5]) << "sand";
}

TEST(DocsExamples, TheParticlesPageExampleReleasesItsParticlesOverItsWindow) {
  const std::string ptm = worked_example("particles.md");
  ASSERT_NE(ptm.find("Seed Particles == POINT"), std::string::npos) << ptm;
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  std::filesystem::create_directories(m.file("ptm"));
  m.write("ptm/run.fvptm", ptm);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == ptm/run.fvptm\n", 0.1));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  Total particle allocation = 100\n"), std::string::npos) << r.out;
  EXPECT_NE(m.read("run.log").find("\nNumber of warnings = 0\n"), std::string::npos) << r.err;
  const std::string nc = m.file("ptm/out/run_ptm.nc");
  const e2e::nc_data time = e2e::nc_read(nc, "Time"), stat = e2e::nc_read(nc, "stat"), mass = e2e::nc_read(nc, "mass");
  ASSERT_EQ(time.v.size(), 7u) << "a record every minute of the 6 minutes, and the start";
  ASSERT_EQ(stat.n, 100u);
  // Released evenly over the first 3 minutes: a third of them a minute in, all from 3 minutes on.
  const auto released = [&](long rec) {
    int n = 0;
    for (size_t p = 0; p < 100; ++p) n += stat.at(rec, p) == 1.0;
    return n;
  };
  EXPECT_EQ(released(0), 0);
  EXPECT_NEAR(released(1), 33, 2);
  EXPECT_NEAR(released(2), 67, 2);
  for (long rec = 3; rec < 7; ++rec)
    for (size_t p = 0; p < 100; ++p) EXPECT_EQ(stat.at(rec, p), 1.0) << rec << " " << p;
  // Each particle carries 1 g and loses 10 % a day of it: after its age, 1 - 0.1 age / 24 (the
  // single-precision decay of each short step rounds the loss by a few per cent).
  const e2e::nc_data age = e2e::nc_read(nc, "age");
  for (size_t p = 0; p < 100; ++p) {
    const double lost = 1.0 - mass.v[6 * 100 + p], want = 0.1 * age.at(6, p) / 24.0;  // mass: (time, trajectory, 1)
    EXPECT_GT(age.at(6, p), 0.05) << p;
    EXPECT_NEAR(lost, want, 0.05 * want) << p;
  }
}

// The keys page said MKDIR is off by default and the control-file page that a missing LOG DIR then
// stops the program, where the program makes missing folders unless MKDIR == 0: the pages and the
// program now say the same.
TEST(DocsExamples, TheFolderKeysDoWhatThePagesSay) {
  const std::string docs = std::string(RAVLEN_TEST_SOURCE_DIR) + "/../../docs/";
  const std::string keys = testutil::read_file(docs + "control-keys.md");
  const size_t row = keys.find("| `MKDIR` / `MAKE DIR` | switch | ");
  ASSERT_NE(row, std::string::npos);
  const char made = keys[row + std::string("| `MKDIR` / `MAKE DIR` | switch | ").size()];
  ASSERT_TRUE(made == '0' || made == '1') << keys.substr(row, 80);
  const std::string refusal = "Log directory does not exist: nolog";
  EXPECT_NE(testutil::read_file(docs + "control-file.md").find("(`" + refusal + "`)"), std::string::npos);
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "MKDIR == 0" : "no MKDIR");
    model m;
    m.write("mesh.2dm", e2e::basin{}.text());
    m.write("run.fvc", std::string(given ? "MKDIR == 0\n" : "") + "LOG DIR == nolog\nOUTPUT DIR == noout\n" +
                           e2e::control("INITIAL WATER LEVEL == 1.0\nOUTPUT == MASS\nEND OUTPUT\n", 0.01));
    const e2e::result r = m.run("run.fvc", 1);
    const bool makes = !given && made == '1';
    EXPECT_EQ(r.status, makes ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(m.exists("nolog/run.log"), makes);
    EXPECT_EQ(m.exists("noout/run_MASS.csv"), makes);
    if (!makes) {
      EXPECT_NE(r.err.find("ERROR: " + refusal), std::string::npos) << r.err;
    }
  }
}

// The lake of the water-quality page: a run without a warning, whose log lists the constituents
// as the page does, which starts from INITIAL WQ CONCENTRATION in that order, and whose river
// brings each WQ_n column of its file as constituent n: six hours on, the cell beside the river
// holds the river's value of every constituent, each different from the lake's start.
TEST(DocsExamples, TheWaterQualityPageExampleRunsCleanAndItsRiverBringsEachColumnAsItsConstituent) {
  const std::map<std::string, std::string> files = section_files("water-quality.md", "## A worked example");
  for (const char* f : {"lake.fvc", "lake.fvwq", "inflow.csv", "outlet.csv", "met.csv", "lake.log"})
    ASSERT_EQ(files.count(f), 1u) << f;
  model m;
  e2e::basin b;  // 100 m by 30 m, bed at -2 m, material 1
  b.nx = 10;
  b.ny = 3;
  b.west_nodestring = b.east_nodestring = true;
  m.write("lake.2dm", b.text());
  for (const auto& [name, text] : files)
    if (name != "lake.log") m.write(name, text);
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string log = m.read("lake.log");
  EXPECT_NE(log.find("\nNumber of warnings = 0\n"), std::string::npos) << r.err;
  EXPECT_NE(log.find(files.at("lake.log")), std::string::npos) << log;

  // The constituents' names as the log lists them, the start and the river's values.
  std::vector<std::string> names;
  for (const std::string& l : e2e::lines_of(files.at("lake.log")))
    if (l.rfind("  ", 0) == 0) names.push_back(l.substr(l.find(' ', 2) + 1));
  ASSERT_EQ(names.size(), 6u);
  const std::string fvc = files.at("lake.fvc");
  const size_t ic = fvc.find("INITIAL WQ CONCENTRATION == ");
  ASSERT_NE(ic, std::string::npos);
  const std::vector<double> start = numbers(fvc.substr(ic + 28, fvc.find('\n', ic) - ic - 28));
  const std::vector<std::string> river = e2e::lines_of(files.at("inflow.csv"));
  ASSERT_EQ(river[0], "TIME,Q,SAL,TEMP,WQ_1,WQ_2,WQ_3,WQ_4,WQ_5,WQ_6");
  const std::vector<double> row = numbers(river[1].substr(river[1].find(',') + 1));  // Q, SAL, TEMP, WQ_1 ...
  ASSERT_EQ(start.size(), 6u);
  ASSERT_EQ(row.size(), 9u);
  for (size_t n = 0; n < 6; ++n) {
    SCOPED_TRACE(names[n]);
    const e2e::nc_data c = e2e::nc_read(m.file("lake.nc"), "WQ_" + names[n]);
    ASSERT_EQ(c.records(), 7u);  // every hour from 06:00 to 12:00
    for (size_t k = 0; k < c.n; ++k) EXPECT_NEAR(c.at(0, k), start[n], 1e-6 * start[n]);
    const double want = row[3 + n];
    ASSERT_GT(std::fabs(want - start[n]), 0.05 * start[n]);
    EXPECT_NEAR(c.at(-1, 0), want, 0.02 * want) << "the cell beside the river";
  }
}

// The mesh of the structures page's examples: a lake of squares of 10 m over x 1000 to 1060, its
// bed at -2 m, and a reach over x 1060 to 1120, its bed at -1 m, 30 m wide; nodestring 1 along the
// west side, 2 along the east side, 3 across at x 1060 from the south bank to the north bank.
e2e::basin outlet_mesh(const model& m) {
  e2e::basin b;
  b.nx = 12;
  b.ny = 3;
  b.zb = [](int i) { return i <= 6 ? -2.0 : -1.0; };
  b.west_nodestring = b.east_nodestring = true;
  m.write("outlet.2dm", b.text() + b.column_nodestring(6, 3));
  return b;
}

// The lake of the structures page drains over its weir: within the hour the weir passes the
// river's 1 m3/s and the lake stands the weir law's head above the crest, (Q / (C L))^(1/a), while
// the reach below keeps the tailwater's level.
TEST(DocsExamples, TheStructuresPageOutletWeirPassesTheRiverAtTheHeadOfTheWeirLaw) {
  const std::map<std::string, std::string> files =
      section_files("structures.md", "## A worked example: an outlet over a weir");
  for (const char* f : {"outlet.fvc", "inflow.csv", "tailwater.csv"}) ASSERT_EQ(files.count(f), 1u) << f;
  model m;
  const e2e::basin b = outlet_mesh(m);
  for (const auto& [name, text] : files) m.write(name, text);
  const e2e::result r = m.run("outlet.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(m.read("outlet.log").find("\nNumber of warnings = 0\n"), std::string::npos) << r.err;
  const std::vector<std::string> rows = e2e::lines_of(m.read("outlet_STRUCTFLUX.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "TIME,Outlet_FLOW [m^3 s^-1]");
  EXPECT_NEAR(numbers(rows.back()).at(1), 1.0, 0.01);
  const double head = std::pow(1.0 / (1.705 * 30.0), 1.0 / 1.5);  // 0.0726 m
  const e2e::nc_data H = e2e::nc_read(m.file("outlet.nc"), "H");
  const std::vector<e2e::basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k) {
    if (cells[k].x < 1060.0)
      EXPECT_NEAR(H.at(-1, k), head, 0.02 * head) << "lake cell " << k + 1;
    else if (cells[k].x > 1080.0)
      EXPECT_NEAR(H.at(-1, k), -0.5, 0.01) << "reach cell " << k + 1;
  }
}

// The gate of the same outlet, shut until the lake rises above 0.3 m and open until it falls below
// 0.1 m: shut at the start (the lake rises at the river's 1 m3/s over its 1800 m2), then a saw
// tooth between the two levels, over them by no more than a sample interval's rise or fall and
// the gate's opening.
TEST(DocsExamples, TheStructuresPageGateOpensAboveOneLevelAndShutsBelowTheOther) {
  std::map<std::string, std::string> files =
      section_files("structures.md", "## A worked example: an outlet over a weir");
  const std::map<std::string, std::string> gate =
      section_files("structures.md", "## A worked example: a gate that opens at one level and closes at another");
  ASSERT_EQ(gate.count("gate.fvc"), 1u);
  ASSERT_EQ(gate.count("gate.csv"), 1u);
  std::string fvc = files.at("outlet.fvc");
  const size_t from = fvc.find("STRUCTURE =="), to = fvc.find("END STRUCTURE\n");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
  fvc.replace(from, to + 14 - from, gate.at("gate.fvc"));
  model m;
  outlet_mesh(m);
  m.write("gate.fvc", fvc);
  m.write("gate.csv", gate.at("gate.csv"));
  m.write("inflow.csv", files.at("inflow.csv"));
  m.write("tailwater.csv", files.at("tailwater.csv"));
  const e2e::result r = m.run("gate.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("gate.nc"), "H");
  ASSERT_EQ(H.records(), 61u);  // every minute of the hour
  const size_t lake = 12;        // the cell of the sample point (1005, 2015)
  EXPECT_NEAR(H.at(5, lake), 300.0 / 1800.0, 0.05 * 300.0 / 1800.0) << "shut at the start";
  int opened = 0, shut = 0;
  bool open = false;
  for (long rec = 1; rec < 61; ++rec) {
    const double h = H.at(rec, lake);
    EXPECT_LT(h, 0.3 + 0.03) << rec;
    if (opened > 0) EXPECT_GT(h, 0.1 - 0.01) << rec;
    if (!open && h < H.at(rec - 1, lake)) open = true, ++opened;
    if (open && h > H.at(rec - 1, lake)) open = false, ++shut;
  }
  EXPECT_GE(opened, 3) << "the gate opens again and again";
  EXPECT_GE(shut, 3);
}

// The layered file of docs/outputs.md: the page's xarray recipe, run as it stands on z layers over
// a sloping bed (columns of 3 to 7 layers, triangles and squares), prints the first column's
// layers between their faces as the netCDF library reads them; QGIS's mesh layer takes the file
// as a stacked mesh whose layers and faces are the file's and shows the top layer; and a point's
// VERT_MIN and VERT_MAX take the thickness-weighted mean over those depths, which is QGIS's depth
// mean over them.
TEST(DocsExamples, TheOutputsPageReadsALayeredFileInXarrayAndQgisAsItsPointsAverageIt) {
  const std::map<std::string, std::string> files = section_files("outputs.md", "## Layered results in NetCDF");
  ASSERT_EQ(files.count("layers.py"), 1u);
  model m;
  e2e::basin b;  // 6 by 4, the two western columns of squares cut into triangles
  b.triangle_columns = 2;
  b.zb = [](int i) { return -1.0 - 0.5 * i; };
  m.write("mesh.2dm", b.text());
  m.write("layers.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.0\n-2.5\n-3.0\n");
  m.write("profile.csv", "DEPTH,TEMP\n0.0,20.0\n1.0,18.0\n2.0,14.0\n4.0,10.0\n");
  // Three windows of the column at x 1055: all of it, the top metre, below 2 m.
  m.write("points.csv", "X,Y,ID,VERT_MIN,VERT_MAX\n1055,2025,1,0,0\n1055,2025,2,0,1\n1055,2025,3,2,99\n");
  m.write("layers.py", files.at("layers.py"));
  m.write("lake.fvc",
          e2e::control("LAYER FACES == layers.csv\nVERTICAL MESH TYPE == Z\nINCLUDE TEMPERATURE == 1, 1\n"
                       "INITIAL WATER LEVEL == 0.0\nINITIAL SCALAR PROFILE == profile.csv\nDISABLE VPC OUTPUT == 1\n"
                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, TEMP\nOUTPUT INTERVAL == 90\nEND OUTPUT\n"
                       "OUTPUT == POINTS\nOUTPUT POINTS FILE == points.csv\nOUTPUT PARAMETERS == H, TEMP\n"
                       "OUTPUT INTERVAL == 90\nEND OUTPUT\n",
                       0.05) +
              e2e::default_cfl);
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("lake.nc");
  const e2e::nc_data NL = e2e::nc_read(nc, "NL"), idx3 = e2e::nc_read(nc, "idx3"), T = e2e::nc_read(nc, "TEMP"),
                     Z = e2e::nc_read(nc, "layerface_Z");
  ASSERT_EQ(NL.v.size(), 32u);
  EXPECT_EQ(NL.v.front(), 3.0);
  EXPECT_EQ(NL.v.back(), 7.0);
  // One column's layers: the faces idx3 + c - 1 ... idx3 + c - 1 + NL (1-based), the layers idx3 ...
  auto column = [&](size_t c, std::vector<double>& faces, std::vector<double>& temp) {
    const size_t top = static_cast<size_t>(idx3.v[c]) - 1, nl = static_cast<size_t>(NL.v[c]);
    faces.clear();
    temp.clear();
    for (size_t k = 0; k <= nl; ++k) faces.push_back(Z.at(-1, top + c + k));
    for (size_t k = 0; k < nl; ++k) temp.push_back(T.at(-1, top + k));
  };

  std::string out;
  if (e2e::shell("cd '" + m.dir() + "' && /usr/bin/python3 layers.py", &out) != 0 &&
      out.find("No module named 'xarray'") != std::string::npos)
    GTEST_SKIP() << out;
  std::vector<double> faces, temp;
  column(0, faces, temp);
  std::ostringstream want;
  want.setf(std::ios::fixed);
  want.precision(3);
  for (size_t k = 0; k < temp.size(); ++k)
    want << "layer " << k + 1 << ": " << faces[k + 1] + 0.0 << " to " << faces[k] + 0.0 << " m, " << temp[k] << " degC\n";
  want << "column 1: " << temp.front() << " degC at the top, " << temp.back() << " degC at the bottom\n";
  EXPECT_EQ(out, want.str());

  // The column of the points: cell 24, a square at x 1055 of 7 layers.
  const size_t c = 23;
  column(c, faces, temp);
  ASSERT_EQ(temp.size(), 7u);
  auto mean = [&](double lo, double hi) {  // over depths lo to hi below the surface
    double sum = 0.0, w = 0.0;
    for (size_t k = 0; k < temp.size(); ++k) {
      const double top = faces[0] - faces[k], bottom = faces[0] - faces[k + 1];
      const double part = std::max(std::min(bottom, hi) - std::max(top, lo), 0.0);
      sum += part * temp[k];
      w += part;
    }
    return sum / w;
  };
  const std::vector<std::string> rows = e2e::lines_of(m.read("lake_POINTS.csv"));
  const std::vector<double> last = numbers(rows.back());  // time, then H and TEMP of points 1 to 3
  ASSERT_EQ(last.size(), 7u);
  EXPECT_NEAR(last[2], mean(0.0, 1e9), 1e-5 * last[2]) << "the whole column";
  EXPECT_NEAR(last[4], mean(0.0, 1.0), 1e-5 * last[4]) << "the top metre";
  EXPECT_NEAR(last[6], mean(2.0, 99.0), 1e-5 * last[6]) << "below 2 m";
  EXPECT_GT(last[4] - last[6], 5.0) << "the windows see the stratification";

  const std::string qgis = "QT_QPA_PLATFORM=offscreen /usr/bin/python3 '" + std::string(RAVLEN_TEST_SOURCE_DIR) +
                           "/qgis_stacked_mesh.py' '" + nc + "' temperature " + std::to_string(c) + " 0 1";
  const int st = e2e::shell(qgis + " 2>/dev/null", &out);
  if (st == 3) GTEST_SKIP() << out;
  ASSERT_EQ(st, 0) << out;
  std::map<std::string, std::vector<double>> q;
  for (const std::string& l : e2e::lines_of(out)) {
    std::istringstream in(l);
    std::string key;
    in >> key;
    for (double v; in >> v;) q[key].push_back(v);
  }
  ASSERT_EQ(q["GROUP"], (std::vector<double>{1.0, 7.0})) << out;  // on volumes, 7 layers at most
  ASSERT_EQ(q["LEVELS"].size(), 8u) << out;
  ASSERT_EQ(q["VALUES"].size(), 7u) << out;
  for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(q["LEVELS"][k], faces[k], 1e-5) << k;
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(q["VALUES"][k], temp[k], 1e-5 * temp[k]) << k;
  ASSERT_EQ(q["MAP"].size(), 32u);
  for (size_t col = 0; col < 32; ++col) {
    std::vector<double> f, t;
    column(col, f, t);
    EXPECT_NEAR(q["MAP"][col], t.front(), 1e-5 * t.front()) << "the top layer of column " << col + 1;
  }
  ASSERT_EQ(q["DEPTH"].size(), 1u);
  EXPECT_NEAR(q["DEPTH"][0], last[4], 1e-4 * last[4]) << "QGIS's mean of the top metre";
}

}  // namespace

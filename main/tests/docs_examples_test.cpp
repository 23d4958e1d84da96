// The worked examples of the docs pages, run as they stand there: the sediment control file of
// docs/sediment-control.md in a sloshing basin, the particle control file of docs/particles.md in
// a still one, and the water-quality model of docs/water-quality.md (its control files, boundary
// files and weather) in the small lake the page describes.  A page whose example no longer reads,
// or no longer does what the page says, fails here.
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

}  // namespace

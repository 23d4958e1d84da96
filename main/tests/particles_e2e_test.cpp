// Particle tracking through the program: a point release in a basin of still water, its
// trajectory file read by ncdump and its restart file, clouds spreading beside a wall, and a bad
// particle control file.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/mesh_shapes.hpp"

namespace {

using e2e::model;

const char* ptm_file =
    "GROUP == A\nEND GROUP\n"
    "SEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\nGROUP MASS == 5\nEND SEED\n"
    "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == age, water_depth\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";

TEST(Particles, APointReleaseInStillWaterStaysPutAndIsWrittenAsTrajectories) {
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  std::filesystem::create_directories(m.file("ptm"));
  m.write("ptm/run.fvptm", ptm_file);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == ptm/run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {"Particle tracking module control file succesfully processed.",
                           "Attempting to intitialise Particle Tracking Module:", "  Total particle allocation = 5",
                           "Succesfully initialised Particle Tracking Module.", "Initialising particle locations...Finished."}) {
    EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  const std::string nc = m.file("ptm/out/run_ptm.nc");
  if (e2e::shell("command -v ncdump", nullptr) != 0) GTEST_SKIP() << "ncdump not found";
  std::string head;
  ASSERT_EQ(e2e::shell("ncdump -h '" + nc + "'", &head), 0) << head;
  EXPECT_NE(head.find("trajectory = 5 ;"), std::string::npos) << head;
  const std::vector<double> stat = e2e::nc_values(nc, "stat");
  ASSERT_GE(stat.size(), 10u) << "at least two records";
  for (double s : stat) EXPECT_EQ(s, 1.0);
  // ncdump applies no packing: decode x and y with the file's own scale and offset.
  const double xs = (1060.0 - 1000.0) * 1.05 / 32767.0, ys = (2040.0 - 2000.0) * 1.05 / 32767.0;
  for (double x : e2e::nc_values(nc, "x")) EXPECT_NEAR(x * xs + 1030.0, 1015.0, xs);
  for (double y : e2e::nc_values(nc, "y")) EXPECT_NEAR(y * ys + 2020.0, 2015.0, ys);
  for (double d : e2e::nc_values(nc, "water_depth")) EXPECT_NEAR(d, 2.0, 1e-4);
  // The restart at the end: 16 bytes of header and one group of 5 slots with one mass each, then
  // the second part.
  const std::string rst = m.read("run_ptm.rst");
  ASSERT_GE(rst.size(), 16u + 4 + 28 * 5 + 4 * 5 + 8) << r.out;
  EXPECT_EQ(rst.substr(16 + 4 + 28 * 5 + 4 * 5, 8), "PTMSTATE");
}

TEST(Particles, ReleasesAtTheStartTakeTheInitialLevelAndTheLastRecordIsTheEndTime) {
  // A still basin, bed -2 m, its level +1 m set by an initial-condition file (the control file's
  // reference level stays 0): a release at sigma 0.5 lies at -0.5 m, one at depth 0 at +1 m.
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell&) { return 1.0; }));
  m.write("run.fvptm",
          "GROUP == A\nEND GROUP\n"
          "SEED PARTICLES == POINT, 1015, 2015, 0.5\nPARTICLE GROUPS == A\nGROUP MASS == 1\n"
          "VERTICAL COORDINATE TYPE == SIGMA\nEND SEED\n"
          "SEED PARTICLES == POINT, 1035, 2025, 0\nPARTICLE GROUPS == A\nGROUP MASS == 1\n"
          "VERTICAL COORDINATE TYPE == DEPTH\nEND SEED\n"
          "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == water_depth\nOUTPUT INTERVAL == 60\n"
          "END OUTPUT\n");
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("out/run_ptm.nc");
  const e2e::nc_data z = e2e::nc_read(nc, "z"), depth = e2e::nc_read(nc, "water_depth"), time = e2e::nc_read(nc, "Time");
  // A record every 60 s of the 180 s run, each at the model time of the step that reached its time
  // (steps of at most 5 s), the end time included (as the log gives them).
  ASSERT_EQ(time.v.size(), 4u) << r.out;
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_GE(time.v[k] * 3600.0, 60.0 * k - 1e-9) << k;
    EXPECT_LT(time.v[k] * 3600.0, 60.0 * k + 5.0) << k;
  }
  EXPECT_EQ(time.v.back(), 0.05);
  EXPECT_NE(r.out.find("    Writing PTM_NETCDF output. t =        0.050000 hrs.\n"), std::string::npos) << r.out;
  ASSERT_EQ(z.n, 2u);
  // Unpacked with the file's packing: the extent from the lowest bed to the reference level + 10 m.
  const double scale = (10.0 - -2.0) * 1.05 / 32767.0, offset = 4.0;
  for (size_t rec = 0; rec < z.records(); ++rec) {
    EXPECT_NEAR(z.at(static_cast<long>(rec), 0) * scale + offset, -0.5, scale) << "sigma 0.5, record " << rec;
    EXPECT_NEAR(z.at(static_cast<long>(rec), 1) * scale + offset, 1.0, scale) << "depth 0, record " << rec;
    for (size_t p = 0; p < 2; ++p) EXPECT_NEAR(depth.at(static_cast<long>(rec), p), 3.0, 1e-5);
  }
}

TEST(Particles, RandomWalksRepeatBitForBitOnTwoAndEightThreads) {
  // A channel between two level boundaries (nodestrings, so the host has ghost columns), a cloud
  // spreading by a random walk and drifting out through the open east side.
  model m;
  e2e::basin b;
  b.nx = 12;
  b.ny = 3;
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("west.csv", "TIME,WL\n0.0,0.05\n1.0,0.05\n");
  m.write("east.csv", "TIME,WL\n0.0,0.0\n1.0,0.0\n");
  m.write("run.fvptm",
          "OPEN BOUNDARY NODESTRING == 2\nGROUP == A\nHORIZONTAL DISPERSION MODEL == CONSTANT\n"
          "HORIZONTAL DISPERSION PARAMETERS == 0.5\nVERTICAL DISPERSION MODEL == CONSTANT\n"
          "VERTICAL DISPERSION PARAMETERS == 0.01\nEND GROUP\n"
          "SEED PARTICLES == POINT, 1090, 2015, 0.5\nPARTICLE GROUPS == A\nGROUP MASS == 400\n"
          "VERTICAL COORDINATE TYPE == SIGMA\nEND SEED\n"
          "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == uvw\nOUTPUT INTERVAL == 30\nEND OUTPUT\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nBC == WL, 1, west.csv\nEND BC\n"
                                  "BC == WL, 2, east.csv\nEND BC\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n",
                                  0.1));
  std::vector<std::vector<double>> first;
  for (int threads : {2, 2, 8}) {
    const e2e::result r = m.run("run.fvc", threads);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::vector<double>> got;
    for (const char* var : {"stat", "x", "y", "z", "uvw"}) got.push_back(e2e::nc_read(m.file("out/run_ptm.nc"), var).v);
    ASSERT_EQ(got[0].size(), 400u * 13) << "13 records of 400 trajectories";
    if (first.empty()) {
      first = got;
      // The walk spreads the cloud (a spread of sqrt(2 K t) = 19 m after 360 s).
      double lo = 1e9, hi = -1e9;
      for (double x : got[1]) {
        if (x == 32767) continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      EXPECT_GT((hi - lo) * (1120.0 - 1000.0) * 1.05 / 32767.0, 20.0);
      continue;
    }
    for (size_t v = 0; v < got.size(); ++v) EXPECT_TRUE(e2e::same_values(got[v], first[v])) << threads << " threads, variable " << v;
  }
}

/// A packed variable of a trajectory file, unpacked with its own scale and offset (the library
/// hands out the packed numbers).
std::vector<double> unpacked(const std::string& path, const std::string& var) {
  std::vector<double> v = e2e::nc_read(path, var).v;
  int id = 0, vid = 0;
  double scale = 1.0, offset = 0.0;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return {};
  if (nc_inq_varid(id, var.c_str(), &vid) == NC_NOERR) {
    nc_get_att_double(id, vid, "scale_factor", &scale);
    nc_get_att_double(id, vid, "add_offset", &offset);
  }
  nc_close(id);
  for (double& x : v) x = x * scale + offset;
  return v;
}

// Clouds released 0.5 to 2 m from the south wall of a still basin spread by a random walk of
// K = 0.5 m2/s; the first steps (about 2 s, a spread of 1.4 m) already carry many particles
// across the wall, where each is mirrored.  Released on a cell's side (x = 1100 m, a side in every
// mesh of squares; (1102, 2002) on the diagonal of triangles cut south-west to north-east), the
// particles that crossed the wall at the first step were lost ("could not be tracked", status
// -9).  Every particle stays in the water (status 1) in every record, and after 100 s the
// distances from the wall are those of the reflected Gaussian: the mean of |d0 + s Z| with
// s = sqrt(2 K t), s sqrt(2/pi) exp(-d0^2 / 2 s^2) + d0 erf(d0 / (s sqrt 2)).
TEST(Particles, ACloudReleasedBesideAWallKeepsEveryParticleAndSpreadsAsTheReflectedGaussian) {
  const double K = 0.5, t = 100.0;
  const std::vector<std::array<double, 2>> seeds = {{1100.0, 0.5}, {1100.0, 1.0}, {1100.0, 2.0}, {1102.0, 2.0}};
  const int n = 500;
  for (e2e::shape sh : {e2e::shape::quads, e2e::shape::right_sw, e2e::shape::right_se, e2e::shape::alternating,
                        e2e::shape::mixed, e2e::shape::equilateral}) {
    SCOPED_TRACE(e2e::shape_name(sh));
    model m;
    m.write("mesh.2dm", e2e::make_mesh(sh, 200.0, 60.0, 10.0, 1000.0, 2000.0).text([](double, double) { return -2.0; }));
    std::string ptm = "GROUP == A\nHORIZONTAL DISPERSION MODEL == CONSTANT\nHORIZONTAL DISPERSION PARAMETERS == 0.5\n"
                      "END GROUP\n";
    for (const auto& [x, d] : seeds)
      ptm += "SEED PARTICLES == POINT, " + e2e::exact_text(x) + ", " + e2e::exact_text(2000.0 + d) +
             "\nPARTICLE GROUPS == A\nGROUP MASS == " + std::to_string(n) + "\nEND SEED\n";
    m.write("run.fvptm", ptm + "OUTPUT == PTM_NETCDF\nOUTPUT INTERVAL == 1\nEND OUTPUT\n");
    m.write("run.fvc", e2e::control(e2e::default_cfl + "INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == "
                                                        "run.fvptm\n",
                                    t / 3600.0));
    const e2e::result r = m.run("run.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("could not be tracked"), std::string::npos) << r.out;
    const std::string nc = m.file("run_ptm.nc");
    const std::vector<double> stat = e2e::nc_read(nc, "stat").v, y = unpacked(nc, "y");
    const size_t np = seeds.size() * n;
    ASSERT_EQ(stat.size() % np, 0u);
    ASSERT_GE(stat.size() / np, 20u) << "a record at every step";
    size_t lost = 0;
    for (double st : stat) lost += st != 1.0;
    EXPECT_EQ(lost, 0u) << "particle records not in the water";
    const double s = std::sqrt(2.0 * K * t);
    for (size_t k = 0; k < seeds.size(); ++k) {
      const double d0 = seeds[k][1];
      double sum = 0.0;
      for (size_t p = k * n; p < (k + 1) * n; ++p) sum += y[y.size() - np + p] - 2000.0;
      const double mean = sum / n;
      const double want = s * std::sqrt(2.0 / std::numbers::pi) * std::exp(-d0 * d0 / (2.0 * s * s)) +
                          d0 * std::erf(d0 / (s * std::sqrt(2.0)));
      const double se = std::sqrt((d0 * d0 + s * s - want * want) / n);
      EXPECT_NEAR(mean, want, 4.0 * se) << "cloud " << k << " released " << d0 << " m from the wall";
    }
  }
}

TEST(Particles, ABadParticleControlFileStopsTheRunWithItsLine) {
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("run.fvptm", "GROUP == A\nSETTLING MODEL == SINKING\nEND GROUP\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Unexpected group settling model on line 2 of file run.fvptm\nSETTLING MODEL == SINKING\n"), std::string::npos) << r.out;
  EXPECT_NE((r.out + r.err).find("Error reading input file"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos);
}

}  // namespace

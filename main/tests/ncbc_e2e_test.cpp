// A channel filled through a water-level boundary read from a NetCDF curtain file (written by
// ncgen) behaves as the same channel filled through the same levels from a CSV file.
#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// The channel of e2e::write_channel: 10 by 3 cells, the bed rising eastwards, a west nodestring.
e2e::basin channel() {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int i) { return -2.0 + 0.15 * i; };
  b.west_nodestring = true;
  return b;
}

/// The channel with its west boundary given by the extra BC lines.
void write_model(const model& m, const std::string& bc_lines) {
  m.write("mesh.2dm", channel().text());
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\n" + bc_lines +
                                      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                  0.05));
}

/// The H records of a's "run.nc" and of b's b_file agree cell by cell, and
/// the water has risen at the west end: the same levels from either source, interpolated in
/// single precision.
void expect_same_levels(const model& a, const model& b, const std::string& b_file = "run.nc") {
  const e2e::nc_data ha = e2e::nc_read(a.file("run.nc"), "H"), hb = e2e::nc_read(b.file(b_file), "H");
  ASSERT_EQ(ha.n, 30u);
  ASSERT_EQ(hb.n, ha.n);
  ASSERT_EQ(hb.records(), ha.records());
  ASSERT_GE(ha.records(), 3u);
  EXPECT_GT(hb.at(-1, 0), 0.3);
  for (size_t r = 0; r < hb.records(); ++r) {
    for (size_t k = 0; k < hb.n; ++k) {
      EXPECT_NEAR(hb.at(static_cast<long>(r), k), ha.at(static_cast<long>(r), k), 1e-5)
          << "record " << r << ", cell " << k + 1;
    }
  }
}

TEST(NetcdfBoundary, ACurtainWaterLevelDrivesTheChannelAsTheSameCsvLevelsDo) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model csv, cur;
  write_model(csv, "BC == WL, 1, wl.csv\nEND BC\n");
  csv.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  write_model(cur, "BC == WL_CURT, 1, wl.nc\nEND BC\n");
  // The same ramp at both ends of the 30 m nodestring, so the chainage plays no part.
  cur.write("wl.cdl", R"(netcdf wl {
dimensions: time = 3; chainage = 2; level = 1;
variables: double time(time); float chainage(chainage); float elevation(level); float wl(time, chainage);
data: time = 0, 0.05, 1; chainage = 0, 30; elevation = 0; wl = 0, 0, 0.5, 0.5, 0.5, 0.5;
})");
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + cur.file("wl.nc") + "' '" + cur.file("wl.cdl") + "'", &out), 0) << out;
  const e2e::result a = csv.run("run.fvc", 1), b = cur.run("run.fvc", 1);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_NE(b.out.find("variables found in netcdf file. 3 timesteps successfully read."), std::string::npos)
      << b.out;
  expect_same_levels(csv, cur);
}

TEST(TransportBoundary, AReplayOfAStoredRunGivesItsWaterLevelsAtTheRecordTimes) {
  model m;
  write_model(m, "BC == WL, 1, wl.csv\nEND BC\nOUTPUT == TRANSPORT\nOUTPUT INTERVAL == 60\nEND OUTPUT\n");
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  const e2e::result a = m.run("run.fvc", 1);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  std::string listing;
  e2e::shell("ls '" + m.dir() + "'", &listing);
  ASSERT_TRUE(m.exists("run_trans.nc")) << listing;
  // The replay: the same mesh and times, driven by the transport file alone.
  m.write("replay.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nBC == TRANSPORT, run_trans.nc\nEND BC\n"
                                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                     0.05));
  const e2e::result b = m.run("replay.fvc", 1);
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_NE(b.out.find("Transport file succesfully read."), std::string::npos) << b.out;
  expect_same_levels(m, m, "replay.nc");
}

TEST(GriddedBoundary, AnOpenBoundaryGridDrivesTheChannelAsTheSameCsvLevelsDo) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model csv, grd;
  write_model(csv, "BC == WL, 1, wl.csv\nEND BC\n");
  csv.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  // A grid of 4 by 6 points every 10 m from (990, 1990) over the west end of the channel, whose
  // nodestring it maps; the sea level rises from 0 to 0.5 m as the CSV level does.
  write_model(grd,
              "GRID DEFINITION == 990.0, 1990.0, 0.0, 3, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == ocean\n"
              "BOUNDARY GRIDMAP == 1\nEND GRID\n"
              "BC == OBC_GRID, ocean, ssh.nc\nBC NODESTRINGS == 1\nEND BC\n");
  std::string ssh;
  for (const char* v : {"0", "0.5", "0.5"})
    for (int k = 0; k < 24; ++k) ssh += std::string(ssh.empty() ? "" : ", ") + v;
  grd.write("ssh.cdl", "netcdf ssh {\ndimensions: time = 3; y = 6; x = 4;\n"
                       "variables: double time(time); float ssh(time, y, x);\n"
                       "data: time = 0, 0.05, 1; ssh = " + ssh + ";\n}\n");
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + grd.file("ssh.nc") + "' '" + grd.file("ssh.cdl") + "'", &out), 0) << out;
  const e2e::result a = csv.run("run.fvc", 1), b = grd.run("run.fvc", 2);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  expect_same_levels(csv, grd);
}

TEST(OceanInitialState, TheRunStartsFromTheLevelOfItsOpenBoundaryGrid) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model m;
  // A grid of 13 by 6 points every 10 m from (990, 1990) over the whole channel; the sea level
  // stands at 0.3 m, above the channel's still water at 0.
  write_model(m,
              "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == ocean\n"
              "BOUNDARY GRIDMAP == 1\nEND GRID\n"
              "BC == OBC_GRID, ocean, ssh.nc\nBC NODESTRINGS == 1\nEND BC\nINITIAL CONDITION OGCM == ssh.nc\n");
  std::string ssh;
  for (int k = 0; k < 2 * 78; ++k) ssh += std::string(ssh.empty() ? "" : ", ") + "0.3";
  m.write("ssh.cdl", "netcdf ssh {\ndimensions: time = 2; y = 6; x = 13;\n"
                     "variables: double time(time); float ssh(time, y, x);\n"
                     "data: time = 0, 1; ssh = " + ssh + ";\n}\n");
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + m.file("ssh.nc") + "' '" + m.file("ssh.cdl") + "'", &out), 0) << out;
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data h = e2e::nc_read(m.file("run.nc"), "H");
  ASSERT_EQ(h.n, 30u);
  ASSERT_GE(h.records(), 2u);
  for (size_t r0 = 0; r0 < h.records(); ++r0) {
    for (size_t k = 0; k < h.n; ++k) EXPECT_NEAR(h.at(static_cast<long>(r0), k), 0.3, 1e-5) << "cell " << k + 1;
  }
}

/// A flat frictionless channel of 10 by 3 cells between a water-level boundary rising from 0 to
/// 0.5 m in 180 s and an open-boundary grid (13 by 6 points over the whole channel, mapping both
/// nodestrings) standing at 0.3 m: the level boundary on the west side or, mirrored, on the east.
void write_two_level_channel(const model& m, bool wl_west, const std::string& layers, bool mode_split) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  m.write("sigma.csv", "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  std::string ssh;
  for (int k = 0; k < 2 * 78; ++k) ssh += std::string(ssh.empty() ? "" : ", ") + "0.3";
  m.write("ssh.cdl", "netcdf ssh {\ndimensions: time = 2; y = 6; x = 13;\n"
                     "variables: double time(time); float ssh(time, y, x);\n"
                     "data: time = 0, 1; ssh = " + ssh + ";\n}\n");
  const std::string wl_ns = wl_west ? "1" : "2", grid_ns = wl_west ? "2" : "1";
  m.write("run.fvc",
          e2e::control("INITIAL WATER LEVEL == 0.0\n" + layers +
                           "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\n"
                           "GRID DEFINITION LABEL == ocean\nBOUNDARY GRIDMAP == 1\nEND GRID\n"
                           "BC == WL, " + wl_ns + ", wl.csv\nEND BC\n"
                           "BC == OBC_GRID, ocean, ssh.nc\nBC NODESTRINGS == " + grid_ns + "\nEND BC\n"
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 10\nEND OUTPUT\n",
                       0.05, mode_split));
}

TEST(GriddedBoundary, AChannelBetweenALevelBoundaryAndAnOpenBoundaryGridFlowsGentlyEitherWayRound) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  // The gridded file holds no velocities: the grid's level alone drives the flow, in every layer.
  const std::string sigma = "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                            "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";
  struct row {
    const char* name;
    std::string layers;
    bool mode_split;
  };
  for (const row& c : {row{"depth-averaged", "", false}, row{"five sigma layers", sigma, false},
                       row{"five sigma layers, modes split", sigma, true}}) {
    SCOPED_TRACE(c.name);
    model west, east;
    write_two_level_channel(west, true, c.layers, c.mode_split);
    write_two_level_channel(east, false, c.layers, c.mode_split);
    for (const model* m : {&west, &east}) {
      std::string out;
      ASSERT_EQ(e2e::shell("ncgen -o '" + m->file("ssh.nc") + "' '" + m->file("ssh.cdl") + "'", &out), 0) << out;
      const e2e::result r = m->run("run.fvc", 2);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    const e2e::nc_data h = e2e::nc_read(west.file("run.nc"), "H"), hm = e2e::nc_read(east.file("run.nc"), "H");
    const e2e::nc_data u = e2e::nc_read(west.file("run.nc"), "V_x"), um = e2e::nc_read(east.file("run.nc"), "V_x");
    const e2e::nc_data v = e2e::nc_read(west.file("run.nc"), "V_y"), vm = e2e::nc_read(east.file("run.nc"), "V_y");
    ASSERT_EQ(h.n, 30u);
    ASSERT_GE(h.records(), 18u);
    ASSERT_EQ(hm.v.size(), h.v.size());
    ASSERT_EQ(u.v.size(), um.v.size());
    const size_t layers = u.n / h.n;
    // Cell (i, j) of one channel is cell (9 - i, j) of its mirror image.
    const auto mirror = [](size_t c) { return c / 10 * 10 + 9 - c % 10; };
    // Over every record: the lowest and highest level, the fastest current, and the largest
    // difference from the mirror image in level and velocity.
    double low = 1e9, high = -1e9, fastest = 0.0, level_gap = 0.0, velocity_gap = 0.0;
    for (long r = 0; r < static_cast<long>(h.records()); ++r) {
      for (size_t c = 0; c < h.n; ++c) {
        low = std::min(low, h.at(r, c));
        high = std::max(high, h.at(r, c));
        level_gap = std::max(level_gap, std::fabs(hm.at(r, mirror(c)) - h.at(r, c)));
        for (size_t l = 0; l < layers; ++l) {
          const size_t k = c * layers + l, km = mirror(c) * layers + l;
          fastest = std::max(fastest, std::hypot(u.at(r, k), v.at(r, k)));
          velocity_gap = std::max({velocity_gap, std::fabs(um.at(r, km) + u.at(r, k)), std::fabs(vm.at(r, km) - v.at(r, k))});
        }
      }
    }
    // The levels stay within those the boundaries give (still water at 0 to the ramp's 0.5 m),
    // and no current outruns the fall through the largest level difference, sqrt(2 g 0.5 m).
    EXPECT_GT(low, -0.02);
    EXPECT_LT(high, 0.52);
    EXPECT_LT(fastest, std::sqrt(2.0 * 9.81 * 0.5));
    EXPECT_LT(level_gap, 1e-5);
    EXPECT_LT(velocity_gap, 1e-4);
  }
}

/// A closed flat basin under an ocean grid standing at 0.3 m, its water level relaxed towards the
/// grid everywhere over tau hours, on the given hardware.
void write_relaxed_basin(const model& m, const std::string& relax_lines, const std::string& hardware,
                         double tau_hours) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  std::string dt = "ID,RELAX_DT\n";
  for (int id = 1; id <= 30; ++id) dt += std::to_string(id) + "," + std::to_string(tau_hours) + "\n";
  m.write("relax.csv", dt);
  std::string ssh;
  for (int k = 0; k < 2 * 78; ++k) ssh += std::string(ssh.empty() ? "" : ", ") + "0.3";
  m.write("ssh.cdl", "netcdf ssh {\ndimensions: time = 2; y = 6; x = 13;\n"
                     "variables: double time(time); float ssh(time, y, x);\n"
                     "data: time = 0, 1; ssh = " + ssh + ";\n}\n");
  m.write("run.fvc",
          e2e::control("INITIAL WATER LEVEL == 0.0\nTIMESTEP LIMITS == 1.0, 1.0\n"
                       "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == ocean\n"
                       "BOUNDARY GRIDMAP == 1\nEND GRID\n"
                       "BC == OBC_GRID, ocean, ssh.nc\n" + relax_lines + "END BC\n" + hardware +
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 36\nEND OUTPUT\n",
                       0.05));
}

TEST(OceanRelaxation, TheWaterLevelApproachesTheGridOverItsTimeScaleAndTheLibraryGivesTheSameBits) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  const std::string relax = "  INCLUDE RELAXATION == 1, 0, 0, 0\n  RELAXATION TIMESTEP FILE == relax.csv\n";
  model cpu, gpucpu, none;
  write_relaxed_basin(cpu, relax, "", 0.1);
  write_relaxed_basin(gpucpu, relax, "HARDWARE == GPUCPU\n", 0.1);
  write_relaxed_basin(none, "", "", 0.1);
  for (const model* m : {&cpu, &gpucpu, &none}) {
    std::string out;
    ASSERT_EQ(e2e::shell("ncgen -o '" + m->file("ssh.nc") + "' '" + m->file("ssh.cdl") + "'", &out), 0) << out;
  }
  const e2e::result rc = cpu.run("run.fvc", 2), rg = gpucpu.run("run.fvc", 2), rn = none.run("run.fvc", 2);
  ASSERT_EQ(rc.status, 0) << rc.out << rc.err;
  ASSERT_EQ(rg.status, 0) << rg.out << rg.err;
  ASSERT_EQ(rn.status, 0) << rn.out << rn.err;
  EXPECT_EQ(rc.out.find("INCLUDE RELAXATION has no effect"), std::string::npos) << rc.out;
  // Far from the boundary, where its inflow has not yet arrived, the level follows
  // dh/dt = (0.3 - h) / tau: h = 0.3 (1 - exp(-t / tau)), tau = 360 s.
  const e2e::nc_data h = e2e::nc_read(cpu.file("run.nc"), "H"), h0 = e2e::nc_read(none.file("run.nc"), "H");
  const e2e::nc_data t = e2e::nc_read(cpu.file("run.nc"), "ResTime");
  ASSERT_EQ(h.n, 30u);
  ASSERT_GE(h.records(), 4u);
  ASSERT_EQ(t.v.size(), h.records()) << rc.out;
  for (size_t r = 1; r < h.records(); ++r) {
    const double want = 0.3 * (1.0 - std::exp(-t.v[r] * 3600.0 / 360.0));
    EXPECT_NEAR(h.at(static_cast<long>(r), 29), want, 0.003 * want) << "record " << r;
    EXPECT_LT(h0.at(static_cast<long>(r), 29), 0.5 * want) << "record " << r;
  }
  for (const char* v : {"H", "V_x", "V_y"})
    EXPECT_EQ(e2e::nc_values(gpucpu.file("run.nc"), v), e2e::nc_values(cpu.file("run.nc"), v)) << v;
}

/// The channel in two sigma layers, its flows stored every 30 s ("store.fvc"), and a replay of
/// them carrying a tracer along ("replay.fvc") with the given vertical mixing lines.
void write_layered_replay(const model& m, const std::string& mixing) {
  m.write("mesh.2dm", channel().text());
  m.write("sigma.csv", "SIGMA\n0.5\n");
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  const std::string layers = "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n";
  m.write("store.fvc", e2e::control(layers + "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n"
                                    "INITIAL WATER LEVEL == 0.0\nBC == WL, 1, wl.csv\nEND BC\n"
                                    "OUTPUT == TRANSPORT\nOUTPUT INTERVAL == 30\nEND OUTPUT\n",
                                    0.05));
  // an even tracer: the layers' different flows make it differ between them, so mixing shows
  std::string ic = "ID,WL,U,V,TRACE_1\n";
  for (int k = 1; k <= 30; ++k) ic += std::to_string(k) + ",0,0,0,0.5\n";
  m.write("ic.csv", ic);
  m.write("replay.fvc", e2e::control(layers + mixing + "INITIAL CONDITION 2D == ic.csv\nNTRACER == 1\n"
                                     "BC == TRANSPORT, store_trans.nc\nEND BC\n"
                                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, TRACE_1\nOUTPUT INTERVAL == 60\n"
                                     "END OUTPUT\n",
                                     0.05));
}

TEST(TransportBoundary, ExternalMixingInAReplayTakesTheStoredDiffusivities) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model external, constant, weak;
  write_layered_replay(external, "VERTICAL MIXING MODEL == EXTERNAL\n");
  write_layered_replay(constant, "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 0.002\n");
  write_layered_replay(weak, "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-6\n");
  const e2e::result a = external.run("store.fvc", 1);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  // The stored run's file with a diffusivity of 0.002 on every layer face of every record.
  std::string cdl;
  ASSERT_EQ(e2e::shell("ncdump '" + external.file("store_trans.nc") + "'", &cdl), 0) << cdl;
  const size_t records = e2e::nc_read(external.file("store_trans.nc"), "Time").v.size();
  ASSERT_GE(records, 3u);
  std::string values;
  for (size_t k = 0; k < records * 90; ++k) values += k == 0 ? "0.002" : ", 0.002";
  cdl.insert(cdl.find("\n// global attributes:"), "\n\tfloat DIFFUSIVITY(Time, NumZface3D) ;");
  cdl.insert(cdl.rfind('}'), " DIFFUSIVITY = " + values + " ;\n");
  external.write("store_trans.cdl", cdl);
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + external.file("store_trans.nc") + "' '" + external.file("store_trans.cdl") +
                           "'",
                       &out),
            0)
      << out;
  for (const model* m : {&constant, &weak}) {
    ASSERT_EQ(e2e::shell("cp '" + external.file("store_trans.nc") + "' '" + m->dir() + "'", nullptr), 0);
  }
  for (const model* m : {&constant, &weak}) {
    const e2e::result r = m->run("replay.fvc", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // EXTERNAL starts the turbulence plug-in, which the default library refuses: a model of the
  // user's own takes its place (in transport mode it is not called).
  ASSERT_EQ(e2e::shell("cd '" + external.dir() + "' && LD_LIBRARY_PATH='" REPLACEMENT_TURB_DIR
                       "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' replay.fvc < /dev/null",
                       &out),
            0)
      << out;
  // the stored diffusivity is the constant one, bit for bit, and it matters
  const std::vector<double> want = e2e::nc_read(constant.file("replay.nc"), "TRACE_1").v;
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(e2e::same_values(e2e::nc_read(external.file("replay.nc"), "TRACE_1").v, want));
  EXPECT_FALSE(e2e::same_values(e2e::nc_read(weak.file("replay.nc"), "TRACE_1").v, want));
}

}  // namespace

// The external water-quality plug-in: the default library stops a run that asks for it with its
// message, and a model built against the plug-in's header, put first on the library path, is
// driven by the run: its variable is listed, updated and carried in the cells.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

void write_basin(const model& m) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nWATER QUALITY MODEL == EXTERNAL\n"
                                  "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                  0.05));
}

TEST(ExternalWaterQuality, TheDefaultPluginStopsTheRunSayingItIsEmpty) {
  model m;
  write_basin(m);
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("External water quality library is empty: replace 'libravlenfv_external_wq.so.1' with a "
                       "water quality model"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Entering timestep loop"), std::string::npos);
}

TEST(ExternalWaterQuality, AModelInThePluginsPlaceIsDrivenByTheRun) {
  model m;
  write_basin(m);
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && LD_LIBRARY_PATH='" REPLACEMENT_WQ_DIR
                            "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                            &out);
  ASSERT_EQ(st, 0) << out;
  EXPECT_NE(out.find("Attempting to intitialise external water quality model:"), std::string::npos) << out;
  const std::string log = m.read("run.log");
  EXPECT_NE(log.find("\n  1 DYE\n"), std::string::npos) << log;
  // Every update sets the dye to 2 in every cell, so its mass is twice the basin's volume.
  const std::vector<std::string> rows = e2e::lines_of(m.read("run_MASS.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_NE(rows[0].find(",WQ_DYE "), std::string::npos) << rows[0];
  const std::string& last = rows.back();
  const size_t c1 = last.find(','), c2 = last.find(',', c1 + 1);
  const double volume = std::strtod(last.substr(c1 + 1).c_str(), nullptr);
  const double dye = std::strtod(last.substr(c2 + 1).c_str(), nullptr);
  EXPECT_NEAR(dye, 2.0 * volume, 1e-5 * volume) << last;
}

/// The fixture's channel, filled through its west boundary, with the external model of the test
/// library; its run under the given hardware and the model's bed drag coefficient (empty: none).
std::string run_channel(const model& m, const std::string& hardware, const std::string& drag) {
  e2e::write_channel(m, "run.fvc",
                     "WATER QUALITY MODEL == EXTERNAL\n" + hardware +
                         "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n");
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && LD_LIBRARY_PATH='" REPLACEMENT_WQ_DIR "' " +
                                (drag.empty() ? std::string() : "REPLACEMENT_WQ_BIODRAG=" + drag + " ") +
                                "OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                            &out);
  EXPECT_EQ(st, 0) << out;
  return out;
}

TEST(ExternalWaterQuality, TheModelsBedDragActsOnTheFlowAndTheLibraryGivesTheSameBits) {
  model none, drag, gpucpu;
  run_channel(none, "", "");
  run_channel(drag, "", "0.05");
  const std::string out = run_channel(gpucpu, "HARDWARE == GPUCPU\n", "0.05");
  EXPECT_NE(out.find("FVC[0]: Hardware option = CPU"), std::string::npos) << out;
  const std::vector<double> u0 = e2e::nc_read(none.file("run.nc"), "V_x").v,
                            u1 = e2e::nc_read(drag.file("run.nc"), "V_x").v;
  ASSERT_EQ(u0.size(), u1.size());
  ASSERT_FALSE(u0.empty());
  EXPECT_FALSE(e2e::same_values(u0, u1)) << "the model's drag leaves the flow as it is without it";
  for (const char* v : {"H", "V_x", "V_y"}) {
    EXPECT_TRUE(e2e::same_values(e2e::nc_read(gpucpu.file("run.nc"), v).v, e2e::nc_read(drag.file("run.nc"), v).v))
        << v;
  }
}

}  // namespace

// Zone structures: a bubbler plume in a stratified column (its sources balance, it lifts water from
// the bottom layers into the upper ones, it refuses a bubbler outside the water), a bed taken
// from a bathymetry database of two grids, and the seawater density the plume uses.
#include <cmath>

#include "solver/fvwater_mod.hpp"
#include "structures/tests/struct_fixture.hpp"

namespace {

using structtest::StructTest;
using namespace fvstruct_type;

// One column of nl layers of 1 m below the level 0, salinity sal(k) from the top.
struct column {
  fvcell_type::fvcell cell;
  explicit column(const std::vector<float>& sal) {
    const int32_t nl = static_cast<int32_t>(sal.size());
    cell.NC2 = 1;
    cell.NC3 = nl;
    cell.NU = 4;  // salinity only
    cell.layered = nl > 1;
    cell.NL.allocate(1);
    cell.NL(1) = nl;
    cell.idx3.allocate(1);
    cell.idx3(1) = 1;
    cell.dZ.allocate(nl);
    cell.U.allocate(4, nl);
    cell.Uprim.allocate(4, nl);
    for (int32_t k = 1; k <= nl; ++k) {
      cell.dZ(k) = 1.0f;
      cell.U(1, k) = static_cast<float>(nl);
      cell.Uprim(1, k) = 0.0f;
      cell.Uprim(4, k) = sal[static_cast<size_t>(k - 1)];
      cell.U(4, k) = cell.U(1, k) * cell.Uprim(4, k);
    }
  }
};

fvstruct bubbler(const fvcell_type::fvcell& cell, float elevation) {
  fvctrl_type::structur b;
  b.bed_adjust = "BUBBLER";
  b.properties = {elevation, 0.01f, 1.0f, 0.1f, 1.0f, 1.0f, 0.5f, -9999.0f, -9999.0f, -9999.0f};
  fvstruct s;
  s.loc_type = LOC_DESTRAT;
  s.zn.allocate(1);
  s.zn(1).ncells = 1;
  s.zn(1).cells.allocate(1);
  s.zn(1).cells(1) = 1;
  fvstruct_mod::process_destrat(s, b, cell);
  fvstruct_mod::process_source_sink(s, cell);
  return s;
}

class Zone : public StructTest {
 protected:
  void SetUp() override {
    StructTest::SetUp();
    fvglobal_mod::incl_sal = {true, true};
    fvglobal_mod::jsal = 4;
    fvglobal_mod::nu = 4;
  }
};

TEST_F(Zone, ABubblerLiftsBottomWaterIntoTheUpperLayersAndItsSourcesBalance) {
  column c({0.0f, 1.0f, 2.0f, 3.0f});
  fvstruct s = bubbler(c.cell, -3.9f);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  fvatmos_type::fvatmos atmos;
  fvstruct_mod::do_destrat(s, c.cell, atmos);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  const auto& src = s.ss->src;
  double net = 0.0, salt = 0.0;
  for (int32_t k = 1; k <= 4; ++k) {
    net += src(1, k);
    salt += src(4, k);
  }
  EXPECT_NEAR(net, 0.0, 1e-5);
  EXPECT_LT(src(1, 4), 0.0f);  // the bottom layer gives water
  EXPECT_GT(src(1, 1) + src(1, 2), 0.0f);  // the upper layers receive it
  EXPECT_GT(salt, -1e-5);  // salt carried upwards, none made
}

TEST_F(Zone, ABubblerOutsideTheWaterColumnStopsTheRun) {
  column c({0.0f, 1.0f, 2.0f});
  fvstruct s = bubbler(c.cell, -3.5f);
  fvatmos_type::fvatmos atmos;
  fvstruct_mod::do_destrat(s, c.cell, atmos);
  EXPECT_EQ(fverror_mod::errstr(), "Bubbler elevation is outside water column bounds.");
}

TEST_F(Zone, ABubblerInASingleLayerHasNowhereToReleaseAndFailsTheMassCheck) {
  column c({0.0f});
  fvstruct s = bubbler(c.cell, -0.5f);
  fvatmos_type::fvatmos atmos;
  fvstruct_mod::do_destrat(s, c.cell, atmos);
  EXPECT_EQ(fverror_mod::errstr(), "Failed mass conservation check in destratification routine.");
}

TEST_F(Zone, ABedFromTheDatabaseIsInterpolatedBetweenItsSurfacesByTheControlValue) {
  ASSERT_TRUE(build(2, 1, 10.0, [](double, double) { return 0.0f; }));
  levels([](double, double) { return 5.0f; });
  const std::string grid = "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  file("low.asc", grid + "-1 -2\n");
  file("high.asc", grid + "1 -9999\n");  // a missing value: the cell keeps its bed
  file("db.csv", "BATHY_CONTROL,BATHY_FILE\n0,low.asc\n1,high.asc\n");
  file("z.csv", "TIME,BATHY_CONTROL\n0,0.5\n");
  file("zones.csv", "X,Y,ID\n0,0,1\n20,0,1\n20,10,1\n0,10,1\n");
  auto& b = block("ZONE", "1");
  b.polygon_file = "zones.csv";
  b.bed_adjust = "BATHY_DATABASE";
  b.bathy_database = "db.csv";
  control("TIMESERIES", "BATHY_CONTROL").control_file = "z.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const auto& a = *list(1).adjust_zb;
  EXPECT_FLOAT_EQ(a.zb_db(1, 1), -1.0f);
  EXPECT_FLOAT_EQ(a.zb_db(2, 2), 0.0f);
  update();
  EXPECT_FLOAT_EQ(a.zb1(1), 0.0f);   // half way between -1 and 1
  EXPECT_FLOAT_EQ(a.zb1(2), -1.0f);  // half way between -2 and the cell's own 0
}

TEST(Density, TheUnescoEquationReproducesItsCheckValues) {
  fvglobal_mod::salmin = 0.0f;
  fvglobal_mod::salmax = 1000.0f;
  fvglobal_mod::tempmin = 0.0f;
  fvglobal_mod::tempmax = 100.0f;
  EXPECT_NEAR(fvwater_mod::unesco_dbl(35.0, 25.0), 1023.34306, 1e-5);
  EXPECT_NEAR(fvwater_mod::unesco_dbl(35.0, 25.0, 1000.0), 1062.53817, 1e-5);
  EXPECT_NEAR(fvwater_mod::unesco_dbl(0.0, 20.0), 998.2063194, 1e-6);
  EXPECT_FLOAT_EQ(fvwater_mod::unesco_sgl(35.0f, 25.0f, 0.0f), 1023.34306f);
}

}  // namespace

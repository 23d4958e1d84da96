// Zone structures: a bubbler plume in a stratified column (its sources balance, it lifts water from
// the bottom layers into the upper ones, it refuses a bubbler outside the water), a bed taken
// from a bathymetry database of rasters, and the seawater density the plume uses.
#include <cmath>
#include <filesystem>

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
  EXPECT_LT(src(1, 4), 0.0f);              // the bottom layer gives water
  EXPECT_GT(src(1, 1) + src(1, 2), 0.0f);  // the upper layers receive it
  EXPECT_GT(salt, -1e-5);                  // salt carried upwards, none made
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

// A two-cell zone of 10 m squares (centroids (5, 5) and (15, 5)) whose bed comes from the
// database db; its rasters hold cell-centre values, so the grid points sit on those centres.
class Bathy : public Zone {
 protected:
  bool zone_from(const std::string& db) {
    if (!build(2, 1, 10.0, [](double, double) { return 0.0f; })) return false;
    levels([](double, double) { return 5.0f; });
    file("zones.csv", "X,Y,ID\n0,0,1\n20,0,1\n20,10,1\n0,10,1\n");
    auto& b = block("ZONE", "1");
    b.polygon_file = "zones.csv";
    b.bed_adjust = "BATHY_DATABASE";
    b.bathy_database = db;
    control("TIMESERIES", "BATHY_CONTROL").control_file = "z.csv";
    file("z.csv", "TIME,BATHY_CONTROL\n0,0.5\n");
    return true;
  }
  // The construction, with what it wrote to the error stream (the warnings).
  bool construct_warned(std::string& warnings) {
    testing::internal::CaptureStderr();
    const bool ok = construct();
    warnings = testing::internal::GetCapturedStderr();
    return ok;
  }
  // ncols by nrows raster of centres from (0, 0) at 10 m spacing, rows from the top.
  static std::string raster(int ncols, int nrows, const std::string& rows) {
    return "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
           "\nxllcenter 0\nyllcenter 0\ncellsize 10\nNODATA_value -9999\n" + rows;
  }
};

TEST_F(Bathy, ABedFromTheDatabaseIsInterpolatedBetweenItsSurfacesByTheControlValue) {
  // Grid names are found beside the database file, not beside the control file.
  std::filesystem::create_directories(dir.file("bathy"));
  file("bathy/low.asc", raster(3, 2, "-1 -1 -3\n-1 -1 -3\n"));
  // Cell 1 sees only its west corners; cell 2 has no data around it and keeps its bed.
  file("bathy/high.asc", raster(3, 2, "1 -9999 -9999\n1 -9999 -9999\n"));
  file("bathy/db.csv", "BATHY_CONTROL,BATHY_FILE\n0,low.asc\n1,high.asc\n");
  ASSERT_TRUE(zone_from("bathy/db.csv"));
  std::string e;
  ASSERT_TRUE(construct_warned(e)) << fverror_mod::errstr();
  EXPECT_EQ(e.find("within grid coverage"), std::string::npos) << e;
  EXPECT_NE(e.find("has no data around 1 zone cell centroids"), std::string::npos) << e;
  const auto& a = *list(1).adjust_zb;
  ASSERT_EQ(a.zb_db.extent(2), 2);
  EXPECT_FLOAT_EQ(a.bathy_control(2), 1.0f);
  EXPECT_FLOAT_EQ(a.zb_db(1, 1), -1.0f);
  EXPECT_FLOAT_EQ(a.zb_db(2, 1), -2.0f);  // bilinear mean of -1, -3, -1, -3
  EXPECT_FLOAT_EQ(a.zb_db(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(a.zb_db(2, 2), 0.0f);
  update();
  EXPECT_FLOAT_EQ(a.zb1(1), 0.0f);   // half way between -1 and 1
  EXPECT_FLOAT_EQ(a.zb1(2), -1.0f);  // half way between -2 and the cell's own 0
}

TEST_F(Bathy, ZoneCellsOutsideTheGridKeepTheirBedAndThePartialCoverageIsWarned) {
  file("low.asc", raster(2, 2, "-4 -2\n-4 -2\n"));  // covers cell 1 only
  file("db.csv", "BATHY_CONTROL,BATHY_FILE\n0,low.asc\n");
  ASSERT_TRUE(zone_from("db.csv"));
  std::string e;
  ASSERT_TRUE(construct_warned(e)) << fverror_mod::errstr();
  EXPECT_NE(e.find("1 of scatter points (  50.00 %) are within grid coverage."), std::string::npos) << e;
  const auto& a = *list(1).adjust_zb;
  EXPECT_FLOAT_EQ(a.zb_db(1, 1), -3.0f);
  EXPECT_FLOAT_EQ(a.zb_db(2, 1), 0.0f);
}

TEST_F(Bathy, AnImperialDatabaseIsInFeetInItsGeometryAndItsLevels) {
  // Centres 40 ft = 12.192 m apart reach cell 1 only; read as metres they would cover both.
  file("ft.asc",
       "ncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 40\nNODATA_value -9999\n10 10\n10 10\n");
  file("db.csv", "BATHY_CONTROL,BATHY_FILE\n0,ft.asc\n");
  ASSERT_TRUE(zone_from("db.csv"));
  file("zones.csv", "X,Y,ID\n0,0,1\n70,0,1\n70,40,1\n0,40,1\n");  // feet too
  fvglobal_mod::is_imperial = true;
  std::string e;
  ASSERT_TRUE(construct_warned(e)) << fverror_mod::errstr();
  EXPECT_NE(e.find("1 of scatter points (  50.00 %) are within grid coverage."), std::string::npos) << e;
  const auto& a = *list(1).adjust_zb;
  ASSERT_EQ(a.zb_db.extent(1), 2);
  EXPECT_EQ(a.zb_db(1, 1), static_cast<float>(10.0 * static_cast<double>(0.3048f)));
  EXPECT_EQ(a.zb_db(2, 1), 0.0f);
}

struct bad_db {
  std::string name, db, want;
};
void PrintTo(const bad_db& c, std::ostream* os) { *os << c.name; }

class BathyErrors : public Bathy, public testing::WithParamInterface<bad_db> {};

TEST_P(BathyErrors, UnusableDatabasesStopTheConstructionWithTheReadersMessage) {
  file("a.asc", raster(3, 2, "1 1 1\n1 1 1\n"));
  file("b.asc", raster(4, 2, "1 1 1 1\n1 1 1 1\n"));
  file("db.csv", GetParam().db);
  ASSERT_TRUE(zone_from("db.csv"));
  std::string e;
  EXPECT_FALSE(construct_warned(e));
  EXPECT_NE(fverror_mod::errstr().find(GetParam().want), std::string::npos) << fverror_mod::errstr();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BathyErrors,
    testing::Values(bad_db{"GridsOfDifferentGeometry", "BATHY_CONTROL,BATHY_FILE\n0,a.asc\n1,b.asc\n",
                           "does not have the geometry of the first grid"},
                    bad_db{"UnsupportedGridFormat", "BATHY_CONTROL,BATHY_FILE\n0,a.txt\n",
                           "Unsupported Zpts Grid file format"},
                    bad_db{"MissingGridFile", "BATHY_CONTROL,BATHY_FILE\n0,none.asc\n", "none.asc"},
                    bad_db{"NoGridFileColumn", "BATHY_CONTROL,GRID\n0,a.asc\n", "BATHY_FILE"},
                    bad_db{"NoSurfaces", "BATHY_CONTROL,BATHY_FILE\n", "lists no bed surfaces"},
                    bad_db{"RepeatedControlValue", "BATHY_CONTROL,BATHY_FILE\n0,a.asc\n0,a.asc\n",
                           "BATHY_CONTROL values must rise or fall strictly, row 2"},
                    bad_db{"ControlValuesTurning", "BATHY_CONTROL,BATHY_FILE\n0,a.asc\n1,a.asc\n0.5,a.asc\n",
                           "row 3"}),
    [](const testing::TestParamInfo<bad_db>& i) { return i.param.name; });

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

namespace {

TEST_F(Zone, AnAdjustableBedWithoutAControlKeepsItsBed) {
  // ZB_ADJUST and DZB_ADJUST take their levels from controls; one that has none leaves the cells'
  // beds where they are (it used to set them to 0 m).
  for (const char* kind : {"ZB_ADJUST", "DZB_ADJUST"}) {
    SCOPED_TRACE(kind);
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(build(2, 1, 10.0, [](double x, double) { return x < 10.0 ? -1.0f : -3.0f; }));
    levels([](double, double) { return 5.0f; });
    file("zones.csv", "X,Y,ID\n0,0,1\n20,0,1\n20,10,1\n0,10,1\n");
    auto& b = block("ZONE", "1");
    b.polygon_file = "zones.csv";
    b.bed_adjust = kind;
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    update();
    fvcell_mod::fvcell_struct_update_bathy(cell, list);
    EXPECT_FLOAT_EQ(cell.Zb(1), -1.0f);
    EXPECT_FLOAT_EQ(cell.Zb(2), -3.0f);
  }
}

}  // namespace

// Gridded boundaries, open-boundary grids, source grids and transport files, on ncgen fixtures
// and a regular test grid, checked against hand interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bc/tests/bc_grid_fixture.hpp"
#include "bc/tests/bc_nc_fixture.hpp"
#include "solver/fvface_type.hpp"

namespace {

using bctest::channel;
using bctest::NcTest;
using bctest::test_grid;

class GridBc : public NcTest {
 protected:
  void build(channel& ch, const std::vector<fvctrl_type::boundary>& blocks, const fvface_type::fvface* face = nullptr) {
    ctrl.nbc = static_cast<int32_t>(blocks.size());
    ctrl.boundary.allocate(ctrl.nbc);
    for (int32_t i = 1; i <= ctrl.nbc; ++i) ctrl.boundary(i) = blocks[static_cast<size_t>(i - 1)];
    fvbc_mod::fvbc_construct(bc, ctrl, ch.mesh, ch.cell, ch.node, grid, face);
  }
  void update_at(channel& ch, double t) {
    fvglobal_mod::t = t;
    fvglobal_mod::nstep = 5;
    for (int64_t i = 1; i <= bc.size(); ++i) bc(i).tnext = t;
    bool changed = false;
    fvbc_mod::fvbc_update(bc, grid, ch.cell, ch.node, changed);
  }
  /// Two by three points 10 m apart over the channel's west side, mapping its three faces.
  void west_grid() {
    grid.px = 2;
    grid.py = 3;
    grid.x0 = -5.0;
    grid.dx = grid.dy = 10.0;
    grid.depths = {0.0f, 4.0f};
    grid.maps = {{}, {{0.0, 5.0}, {0.0, 15.0}, {0.0, 25.0}}, {}};
    grid.first_ns = 2;
  }
  test_grid grid;
};

constexpr const char* wind = R"(dimensions: time = 2; y = 2; x = 3;
variables:
  double time(time);
  float w10_x(time, y, x); w10_x:_FillValue = -9999.f;
data:
  time = 0, 1;
  w10_x = 1, 1, 1, 1, -9999, 1,  3, 3, 3, 3, 3, 3;)";

TEST_F(GridBc, GriddedFieldIsInterpolatedInTimeWithFillsMarkedAndDefaultsUnscaled) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  grid.px = 3;
  grid.maps = {{{5.0, 5.0}}};
  auto b = block("W10_GRID", "G", nc("w", wind));
  b.bc_default[1] = 2.0f;  // W10_Y, missing
  b.bc_scale[1] = 10.0f;
  build(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).grid->map, 1);
  EXPECT_EQ(bc(1).nx, 3);
  EXPECT_EQ(bc(1).ny, 2);
  update_at(ch, 1800.0);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& x = bc(1).dat3d(1).x;
  EXPECT_FLOAT_EQ(x(1, 1, 1), 2.0f);
  EXPECT_TRUE(std::isnan(x(2, 2, 1)));  // a fill value in one bracketing record
  EXPECT_FLOAT_EQ(x(3, 2, 1), 2.0f);
  EXPECT_FLOAT_EQ(bc(1).dat3d(2).x(2, 1, 1), 2.0f);
  update_at(ch, 99999.0);  // after the last record: the last record, weighted against the one before
  EXPECT_FLOAT_EQ(bc(1).dat3d(1).x(1, 2, 1), 3.0f);
  EXPECT_TRUE(std::isnan(bc(1).dat3d(1).x(2, 2, 1)));  // a NaN in a bracketing record stays at weight 0
}

// A wind of 1 m/s at the file's start and 3 m/s a day later: at model hour 1 it is 1 + 2 / 24 m/s,
// not the 3 m/s of a file read as hours; under the date format the "since" date places the records.
TEST_F(GridBc, GriddedTimesFollowTheFilesCfUnitsAndReference) {
  const std::string cdl = std::string(wind).replace(std::string(wind).find("double time(time);"), 18,
                                                    "double time(time); time:units = \"days since 1990-01-02\";");
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  grid.px = 3;
  grid.maps = {{{5.0, 5.0}}};
  build(ch, {block("W10_GRID", "G", nc("w", cdl))});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  update_at(ch, 3600.0);
  EXPECT_FLOAT_EQ(bc(1).dat3d(1).x(1, 1, 1), 1.0f + 2.0f / 24.0f);

  // Dates counted from 1 January 1990: the file's records lie one and two days after it.
  fverror_mod::reset_for_tests();
  fvbc_mod::fvbc_destruct(bc);
  fvglobal_mod::tform = 1;
  fvglobal_mod::tzero = 2447893.0 * 86400.0;
  channel ch2({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  auto b = block("W10_GRID", "G", nc("w2", cdl));
  b.bc_time_units = "ISOTIME";
  build(ch2, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_DOUBLE_EQ(bc(1).time(1), 86400.0);
  EXPECT_DOUBLE_EQ(bc(1).time(2), 2 * 86400.0);

  // A block that says the times are hours contradicts the file.
  fverror_mod::reset_for_tests();
  fvbc_mod::fvbc_destruct(bc);
  channel ch3({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  b.bc_time_units = "HOURS";
  b.bc_time_units_given = true;
  build(ch3, {b});
  EXPECT_NE(err().find("BC TIME UNITS == HOURS contradicts the units \"days since 1990-01-02\" of the time variable of "
                       "file "),
            std::string::npos)
      << err();
  fvglobal_mod::tform = 0;
  fvglobal_mod::tzero = 0.0;
}

TEST_F(GridBc, GriddedSetUpRefusesUnmatchedGridsAndSizes) {
  struct row {
    std::string label;
    int32_t px;
    const char* message;
  };
  for (const row& r : {row{"G", 4, "netcdf file variables and grid dimensions are not compatible"},
                       row{"g", 3, "Could not find a matching grid id/label"},
                       row{"OTHER", 3, "Could not find a matching grid id/label"}}) {
    fverror_mod::reset_for_tests();
    channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
    grid.px = r.px;
    grid.maps = {{{5.0, 5.0}}};
    build(ch, {block("W10_GRID", r.label, nc("w", wind))});
    EXPECT_NE(err().find(r.message), std::string::npos) << r.label << ": " << err();
  }
  fverror_mod::reset_for_tests();
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  build(ch, {block("SCALAR_GRID", "G", nc("w", wind))});
  EXPECT_NE(err().find("Unexpected bc type"), std::string::npos) << err();
}

TEST_F(GridBc, OpenBoundaryGridGivesItsNodestringALayeredStateAndFillsItsEnds) {
  set_scalars(true, true, 0, 0);
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0, 20.0, 30.0}, 2, 5);
  for (int32_t c = 1; c <= ch.cell.NC2; ++c) ch.set_column(c, 4.0f, -4.0f);
  // Grid x -5 and 5, y 0 to 20: the third west face (y = 25) lies outside it.
  west_grid();
  const std::string f = nc("o", R"(dimensions: time = 1; level = 2; y = 3; x = 2;
variables: double time(time); float ssh(time, y, x); float u(time, level, y, x);
data: time = 0; ssh = 0.5, 0.5, 0.5, 0.5, 0.5, 0.5; u = 1, 1, 1, 1, 1, 1,  3, 3, 3, 3, 3, 3;)");
  auto b = block("OBC_GRID", "G", f);
  b.bc_nodestrings[0] = "WEST";
  b.include_relaxation = true;
  b.bc_flag.fill(false);
  b.bc_flag[0] = b.bc_flag[3] = true;
  b.relaxation_timestep_file = write("relax.csv", "ID,RELAX_DT\n1,2\n0,5\n99,1\n");
  build(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).objs(1).ids(1), 1);
  EXPECT_EQ(bc(1).objs(2).ids(1), 2);
  EXPECT_EQ(bc(1).dat2d(1).name, "nsWEST_Uprim");
  const auto& r = *bc(1).relax;
  EXPECT_EQ(std::vector<float>(r.stat.data(), r.stat.data() + 5), (std::vector<float>{1, 0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(r.dt(1), 7200.0f);
  EXPECT_TRUE(std::isnan(r.dt(2)));
  update_at(ch, 0.0);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& X = bc(1).dat2d(1).x;
  for (int32_t p = 1; p <= 6; ++p) EXPECT_FLOAT_EQ(X(1, p), 0.5f) << p;
  EXPECT_FLOAT_EQ(X(2, 1), 1.5f);  // depths 1 and 3 between levels at 0 and 4
  EXPECT_FLOAT_EQ(X(2, 2), 2.5f);
  EXPECT_FLOAT_EQ(X(2, 5), 1.5f);  // the uncovered end face copies its neighbour
  EXPECT_TRUE(std::isnan(X(3, 1)));  // V missing: not prescribed at the surface layer ...
  EXPECT_TRUE(std::isnan(X(3, 2)));  // ... nor below it, so the column follows the interior
  EXPECT_FLOAT_EQ(bc(1).dat1d(1).x(3), 2.0f);
}

TEST_F(GridBc, OpenBoundaryGridLayersBelowItsDeepestLevelAreStillWater) {
  set_scalars(true, true, 0, 0);
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0, 20.0, 30.0}, 2, 5);
  for (int32_t c = 1; c <= ch.cell.NC2; ++c) ch.set_column(c, 4.0f, -4.0f);
  west_grid();
  grid.depths = {0.0f, 2.0f, 4.0f};
  // U of 1 m/s down to 2 m, none at 4 m; V of 2 m/s at the surface only at the first face.
  const std::string f = nc("o", R"(dimensions: time = 1; level = 3; y = 3; x = 2;
variables: double time(time); float ssh(time, y, x); float u(time, level, y, x); u:_FillValue = -9999.f;
  float v(time, level, y, x); v:_FillValue = -9999.f;
data: time = 0; ssh = 0.5, 0.5, 0.5, 0.5, 0.5, 0.5;
  u = 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1,  -9999, -9999, -9999, -9999, -9999, -9999;
  v = 2, 2, -9999, -9999, -9999, -9999,  2, 2, -9999, -9999, -9999, -9999,
      -9999, -9999, -9999, -9999, -9999, -9999;)");
  auto b = block("OBC_GRID", "G", f);
  b.bc_nodestrings[0] = "WEST";
  build(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  update_at(ch, 0.0);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& X = bc(1).dat2d(1).x;
  // columns 1, 2 of face 1 (y = 5), 3, 4 of face 2 (y = 15): layer centres 1 m and 3 m deep
  EXPECT_FLOAT_EQ(X(2, 1), 1.0f);
  EXPECT_FLOAT_EQ(X(2, 2), 0.0f);  // between data at 2 m and none at 4 m
  EXPECT_FLOAT_EQ(X(3, 1), 2.0f);
  EXPECT_FLOAT_EQ(X(3, 2), 0.0f);
  EXPECT_TRUE(std::isnan(X(3, 3)));  // no V at face 2 in any level
  EXPECT_TRUE(std::isnan(X(3, 4)));
}

TEST_F(GridBc, TheCellsRelaxTowardsTheLastOpenBoundaryGridAndAnEarlierOnesRelaxationIsReported) {
  set_scalars(true, true, 0, 0);
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0, 20.0, 30.0}, 2, 5);
  for (int32_t c = 1; c <= ch.cell.NC2; ++c) ch.set_column(c, 4.0f, -4.0f);
  west_grid();
  const std::string f = nc("o", R"(dimensions: time = 1; y = 3; x = 2;
variables: double time(time); float ssh(time, y, x);
data: time = 0; ssh = 0.5, 0.5, 0.5, 0.5, 0.5, 0.5;)");
  auto plain = block("OBC_GRID", "G", f);
  plain.bc_nodestrings[0] = "WEST";
  auto relaxed = plain;
  relaxed.include_relaxation = true;
  relaxed.bc_flag.fill(false);
  relaxed.bc_flag[0] = true;
  relaxed.relaxation_timestep_file = write("relax.csv", "ID,RELAX_DT\n1,2\n");
  struct row {
    const char* name;
    std::vector<fvctrl_type::boundary> blocks;
    int64_t acting;            ///< the boundary whose relaxation the sources take, 0 for none
    const char* warning;       ///< the set-up warning, empty for none
  };
  const std::vector<row> rows = {
      {"one relaxed boundary", {relaxed}, 1, ""},
      {"two relaxed boundaries", {relaxed, relaxed}, 2,
       "WARNING: Boundary condition (bc_id=1) of type OBC_GRID: its INCLUDE RELAXATION has no effect: the cells "
       "relax only towards the last OBC_GRID boundary (bc_id=2)\n"},
      {"a plain boundary after the relaxed one", {relaxed, plain}, 0,
       "WARNING: Boundary condition (bc_id=1) of type OBC_GRID: its INCLUDE RELAXATION has no effect: the cells "
       "relax only towards the last OBC_GRID boundary (bc_id=2)\n"},
      {"a plain boundary before the relaxed one", {plain, relaxed}, 2, ""},
  };
  for (const row& r : rows) {
    testing::internal::CaptureStderr();
    build(ch, r.blocks);
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(fverror_mod::errstat.load()) << r.name << ": " << err();
    EXPECT_EQ(shown.find("WARNING: Boundary condition"), shown.rfind("WARNING: Boundary condition")) << r.name;
    if (*r.warning == '\0') {
      EXPECT_EQ(shown.find("INCLUDE RELAXATION"), std::string::npos) << r.name << ": " << shown;
    } else {
      EXPECT_NE(shown.find(r.warning), std::string::npos) << r.name << ": " << shown;
    }
    const fvcell_mod::relax_view v = fvbc_mod::relax_item(bc);
    if (r.acting == 0) {
      EXPECT_EQ(v.dt, nullptr) << r.name;
    } else {
      EXPECT_EQ(v.dt, &bc(r.acting).relax->dt) << r.name;
      EXPECT_EQ(v.stat, &bc(r.acting).relax->stat) << r.name;
    }
  }
}

TEST_F(GridBc, CoupledWavesNeedTheGridDefinitionOfTheirLabel) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  build(ch, {block("WAVE_COUPLED", "grid_1", "swan.inp")});
  EXPECT_NE(err().find("Error initialising external wave model grid"), std::string::npos) << err();
}

TEST_F(GridBc, OpenBoundaryGridNeedsBoundaryNodestringMaps) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  grid.maps = {{}};
  const std::string f = nc("o", R"(dimensions: time = 1; y = 2; x = 2;
variables: double time(time); float ssh(time, y, x);
data: time = 0; ssh = 0, 0, 0, 0;)");
  auto b = block("OBC_GRID", "G", f);
  b.bc_nodestrings[0] = "WEST";
  build(ch, {b});
  EXPECT_NE(err().find("use command \"BOUNDARY GRIDMAP == 1\""), std::string::npos) << err();
}

TEST_F(GridBc, SourceGridSharesTheFlowByWeightedVolume) {
  // Three cells in a row at x 5, 15, 25; weights on a layered grid and on a grid of one level.
  for (const std::vector<float>& depths : {std::vector<float>{0.0f, 4.0f}, std::vector<float>{0.0f}}) {
    fverror_mod::reset_for_tests();
    channel ch({0.0, 10.0, 20.0, 30.0}, {0.0, 10.0}, 1, 3);
    grid = test_grid{};
    grid.px = 3;
    grid.x0 = grid.y0 = 5.0;
    grid.dx = grid.dy = 10.0;
    grid.depths = depths;
    grid.maps = {{{5.0, 5.0}, {15.0, 5.0}, {25.0, 5.0}}};
    const bool layered = depths.size() > 1;
    const std::string f = nc("s", std::string("dimensions: time = 2; level = ") + (layered ? "2" : "1") + R"(; y = 2; x = 3;
variables: double time(time); float weight(time, level, y, x); float q(time);
data: time = 0, 1; q = 3, 9; weight = )" + (layered ? "1,1,2,1,1,2, 1,1,2,1,1,2, 1,1,2,1,1,2, 1,1,2,1,1,2;"
                                                    : "1,1,2,1,1,2, 1,1,2,1,1,2;"));
    build(ch, {block("QC_GRID", "G", f)});
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
    ASSERT_EQ(bc(1).cell->ncell, 3);
    update_at(ch, 1800.0);
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
    const auto& x = bc(1).dat2d(1).x;
    ASSERT_EQ(x.extent(1), 1);
    EXPECT_FLOAT_EQ(x(1, 1), 1.5f) << depths.size();  // 6 m3/s, weights 1 : 1 : 2
    EXPECT_FLOAT_EQ(x(1, 2), 1.5f);
    EXPECT_FLOAT_EQ(x(1, 3), 3.0f);
  }
}

/// Two cells, one layer: a transport file of three hourly records.
class TransportBc : public GridBc {
 protected:
  channel ch{{0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3};
  fvface_type::fvface face;
  std::string file(int32_t cells) {
    std::string u;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < cells; ++c) u += std::to_string(r + 1) + ", 0, 0, ";
    std::string fl;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 7; ++k) fl += std::to_string(10 * (r + 1)) + (r == 2 && k == 6 ? ";" : ", ");
    u.resize(u.size() - 2);
    return nc("t", "dimensions: Time = 3; NumCells3D = " + std::to_string(cells) +
                       "; NumFaces3D = 7; NU = 3;\nvariables: double Time(Time); float U(Time, NumCells3D, NU); "
                       "float F(Time, NumFaces3D);\ndata: Time = 0, 1, 2; U = " + u + "; F = " + fl);
  }
  void SetUp() override {
    GridBc::SetUp();
    face.NF3 = 7;
  }
};

TEST_F(TransportBc, ReadsTheBracketingRecordsOnlyWhenTheRecordChanges) {
  build(ch, {block("TRANSPORT", "", file(2))}, &face);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  ASSERT_EQ(bc(1).dat1d.size(), 1);  // no diffusivity in a 2D run
  update_at(ch, 0.0);
  EXPECT_TRUE(bc(1).updated);
  EXPECT_EQ(bc(1).objs(2).ids(1), 1);
  EXPECT_DOUBLE_EQ(bc(1).tnext, 3600.0);
  EXPECT_FLOAT_EQ(bc(1).dat2d(1).x(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(bc(1).dat2d(2).x(1, 2), 2.0f);
  EXPECT_FLOAT_EQ(bc(1).dat1d(1).x(7), 20.0f);
  update_at(ch, 3600.0);  // one-record advance
  EXPECT_FLOAT_EQ(bc(1).dat2d(1).x(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(bc(1).dat2d(2).x(1, 1), 3.0f);
  update_at(ch, 7200.0);  // the last record time stays in the last interval
  EXPECT_FALSE(bc(1).updated);
  update_at(ch, -5.0);  // within 10 s of the first record
  EXPECT_EQ(bc(1).objs(2).ids(1), 1);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  update_at(ch, -15.0);
  EXPECT_NE(err().find("Current timestep is not included in transport file."), std::string::npos) << err();
}

TEST_F(TransportBc, RefusesAFileOfAnotherMesh) {
  build(ch, {block("TRANSPORT", "", file(3))}, &face);
  EXPECT_NE(err().find("transport file dimensions are not compatible"), std::string::npos) << err();
}

}  // namespace

namespace {

TEST(BcPullList, NamesEachCellFieldThatTheDueGriddedUpdatesReadOnce) {
  bctest::channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  fvbc_mod::bc_array bc(4);
  bc(1).code = 110;
  bc(2).code = 110;
  bc(3).code = 551;
  bc(4).code = 110;
  for (int64_t i = 1; i <= 4; ++i) bc(i).tnext = 0.0;
  bc(4).tnext = 1e9;  // not due
  fvglobal_mod::t = 100.0;
  fvglobal_mod::nstep = 5;
  std::array<float*, 16> list{};
  fvglobal_mod::hardware_target = 0;
  EXPECT_EQ(fvbc_mod::fvbc_pullfieldlist(bc, ch.cell, list), 0);  // the CPU pulls nothing
  fvglobal_mod::hardware_target = 1;
  ASSERT_EQ(fvbc_mod::fvbc_pullfieldlist(bc, ch.cell, list), 2);
  EXPECT_EQ(list[0], ch.cell.dZ.data());
  EXPECT_EQ(list[1], ch.cell.Uprim.data());
  EXPECT_EQ(list[2], nullptr);
  fvglobal_mod::hardware_target = 0;
  fvglobal_mod::nstep = 0;
  fvglobal_mod::t = 0.0;
}

}  // namespace

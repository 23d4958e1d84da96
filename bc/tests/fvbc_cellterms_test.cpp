// The cell side of the gridded and transport boundaries: wave quantities from wave grids, the
// prescribed gridded and transport states, and the gap filling of ocean-model initial states.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bc/tests/bc_fixture.hpp"
#include "bc/tests/bc_grid_fixture.hpp"
#include "solver/fvcellbc_grid.hpp"
#include "solver/fvface_type.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;
using bctest::test_grid;

/// A constant field of the test grid's size.
fv::farray<float, 3> field(float v, int32_t levels = 1) {
  fv::farray<float, 3> f(2, 2, levels);
  f.fill(v);
  return f;
}

class CellTerms : public BcTest {
 protected:
  void SetUp() override {
    BcTest::SetUp();
    fvglobal_mod::g = 9.81f;
    fvglobal_mod::wave_par = {};
    // The grid spans the first cell of the channel only (centre 5, 5).
    grid.x0 = grid.y0 = 0.0;
    grid.dx = grid.dy = 10.0;
    grid.maps = {{{5.0, 5.0}, {15.0, 5.0}}};
  }
  test_grid grid;
};

TEST_F(CellTerms, WaveQuantitiesAreBoundedAndCompletedOrKeptOutsideTheGrid) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  ch.set_column(1, 2.0f, -2.0f);
  ch.cell.wave.allocate(12, 2);
  ch.cell.wave.fill(7.0f);
  const float nan = std::nanf("");
  std::vector<fv::farray<float, 3>> f = {field(5.0f), field(nan), field(90.0f), field(nan),
                                         field(nan),  field(nan), field(nan),  field(nan)};
  fvcellbc_mod::grid_item it;
  it.code = 501;
  it.grid = 1;
  for (auto& x : f) it.fields.push_back(&x);
  fvcellbc_mod::wave_bc(ch.cell.wave, it, grid, ch.cell.U, ch.cell.idx3);
  const auto& w = ch.cell.wave;
  EXPECT_FLOAT_EQ(w(1, 1), 0.35f * 2.0f);  // capped at the breaking ratio times the depth
  EXPECT_FLOAT_EQ(w(2, 1), 0.1f);          // no period: 0.1 s
  EXPECT_FLOAT_EQ(w(3, 1), 90.0f);
  EXPECT_FLOAT_EQ(w(5, 1), 0.1f);  // bottom period from the peak period
  // Deep water for a 0.1 s wave: kh = 4 pi^2 d / (g T^2) and no orbital velocity.
  EXPECT_FLOAT_EQ(w(12, 1), 39.47842f / (0.1f * 0.1f * 9.81f) * 2.0f);
  EXPECT_FLOAT_EQ(w(4, 1), 0.0f);
  EXPECT_FLOAT_EQ(w(6, 1), 0.0f);
  EXPECT_NEAR(w(9, 1), 0.0f, 1e-6f);  // transport towards 90 degrees: y only
  EXPECT_GT(w(10, 1), 0.0f);
  // The second cell lies outside the grid: its fields are kept (7), then completed again.
  EXPECT_FLOAT_EQ(w(1, 2), std::min(7.0f, 0.35f * 1.0f));
  EXPECT_FLOAT_EQ(w(2, 2), 7.0f);
}

TEST_F(CellTerms, GriddedStatePrescribesDepthAndMomentumWhereTheGridHasData) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  ch.set_column(1, 1.0f, -4.0f);
  ch.set_column(2, 3.0f, -2.0f);
  ch.cell.U(2, 2) = 1.5f;
  ch.cell.Uprim(2, 2) = 0.5f;  // the primitive velocity of that momentum
  grid.depths = {0.0f};
  fv::farray<float, 3> ssh = field(0.5f), u = field(0.2f), v = field(std::nanf(""));
  fvcellbc_mod::grid_item it;
  it.code = 521;
  it.grid = 1;
  it.fields = {&ssh, &u, &v};
  const fvcellbc_mod::grid_item items[] = {it};
  fvcellbc_mod::fvcell_adjust(ch.cell, items, grid, ch.mesh);
  EXPECT_FLOAT_EQ(ch.cell.U(1, 1), 4.5f);
  EXPECT_FLOAT_EQ(ch.cell.dZ(1), 4.5f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 1), 4.5f * 0.2f);
  EXPECT_FLOAT_EQ(ch.cell.U(3, 1), 0.0f);  // no data: no momentum
  // Outside the grid the column keeps its state.
  EXPECT_FLOAT_EQ(ch.cell.U(1, 2), 3.0f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 2), 1.5f);
  // A level below the bed empties the column.
  ssh.fill(-5.0f);
  fvcellbc_mod::fvcell_adjust(ch.cell, items, grid, ch.mesh);
  EXPECT_FLOAT_EQ(ch.cell.U(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 1), 0.0f);
}

TEST_F(CellTerms, TransportStateBlendsTheBracketingRecordsAndStillsShallowColumns) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  fv::farray<double> time(2);
  time(1) = 0.0;
  time(2) = 3600.0;
  fv::farray<int32_t> nrec(1);
  nrec(1) = 1;
  fv::farray<float, 2> r1(3, 2), r2(3, 2);
  r1(1, 1) = 1.0f, r2(1, 1) = 2.0f, r1(2, 1) = r2(2, 1) = 0.4f;
  r1(1, 2) = r2(1, 2) = 0.005f, r1(2, 2) = r2(2, 2) = 0.4f;  // below the wet depth 0.01
  fvcellbc_mod::grid_item it;
  it.code = 1201;
  it.time = &time;
  it.nrec = &nrec;
  it.r1 = &r1;
  it.r2 = &r2;
  const fvcellbc_mod::grid_item items[] = {it};
  fvglobal_mod::t = 900.0;
  fvcellbc_mod::fvcell_adjust(ch.cell, items, grid, ch.mesh);
  EXPECT_FLOAT_EQ(ch.cell.U(1, 1), 1.25f);
  EXPECT_FLOAT_EQ(ch.cell.dZ(1), 1.25f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 1), 0.4f);
  EXPECT_FLOAT_EQ(ch.cell.U(1, 2), 0.005f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 2), 0.0f);
}

/// Three columns in a row; column 1 between column 2 (across a 10 m face) and column 3 (30 m).
struct three_columns {
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  three_columns() {
    cell.NC2 = cell.NC3 = 3;
    cell.NU = 4;
    cell.NL.allocate(3);
    cell.idx3.allocate(3);
    cell.idx2.allocate(3);
    cell.Zb.allocate(3);
    cell.U.allocate(4, 3);
    cell.adj_cells.allocate(4, 3);
    cell.faces.allocate(4, 3);
    for (int32_t i = 1; i <= 3; ++i) cell.NL(i) = 1, cell.idx3(i) = cell.idx2(i) = i, cell.Zb(i) = -4.0f;
    cell.adj_cells(1, 1) = 2, cell.faces(1, 1) = 1;
    cell.adj_cells(2, 1) = 3, cell.faces(2, 1) = 2;
    face.L.allocate(2);
    face.L(1) = 10.0f;
    face.L(2) = 30.0f;
  }
};

TEST_F(CellTerms, FillingGivesANaNScalarTheFaceWeightedConcentrationOfItsWetNeighbours) {
  set_scalars(true, false, 0, 0);
  fvglobal_mod::sal0 = 35.0f;
  three_columns m;
  auto& U = m.cell.U;
  const float nan = std::nanf("");
  U(1, 1) = 4.0f, U(1, 2) = 2.0f, U(1, 3) = 1.0f;
  U(4, 1) = nan, U(4, 2) = 2.0f * 30.0f, U(4, 3) = 34.0f;
  for (int32_t c = 1; c <= 3; ++c) U(2, c) = U(3, c) = 0.0f;
  fvcellbc_mod::fill_nan_cells(U, m.cell, m.face);
  EXPECT_FLOAT_EQ(U(4, 1), 132.0f);  // (10 * 30 + 30 * 34) / 40 = 33, times the depth 4
  // Without usable neighbours the default concentration; a NaN velocity becomes still water.
  U(4, 1) = nan, U(2, 1) = nan;
  U(1, 2) = U(1, 3) = 0.0f;  // dry neighbours are ignored
  fvcellbc_mod::fill_nan_cells(U, m.cell, m.face);
  EXPECT_FLOAT_EQ(U(4, 1), 4.0f * 35.0f);
  EXPECT_FLOAT_EQ(U(2, 1), 0.0f);
}

TEST_F(CellTerms, OceanInitialStateNeedsAnOpenBoundaryGrid) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  fvface_type::fvface face;
  fvcellbc_mod::ogcm_ic(ch.cell.U, ch.cell, {}, grid, face);
  EXPECT_NE(err().find("Expecting to find OGCM bc specified"), std::string::npos) << err();
}

TEST_F(CellTerms, OceanInitialStateTakesTheGriddedLevelAndVelocities) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  ch.set_column(1, 1.0f, -4.0f);
  grid.depths = {0.0f};
  fv::farray<float, 3> ssh = field(0.5f), u = field(0.2f), v = field(-0.1f);
  fvcellbc_mod::grid_item it;
  it.code = 110;
  it.grid = 1;
  it.fields = {&ssh, &u, &v};
  const fvcellbc_mod::grid_item items[] = {it};
  fvface_type::fvface face;
  fvcellbc_mod::ogcm_ic(ch.cell.U, ch.cell, items, grid, face);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_FLOAT_EQ(ch.cell.U(1, 1), 4.5f);
  EXPECT_FLOAT_EQ(ch.cell.U(2, 1), 4.5f * 0.2f);
  EXPECT_FLOAT_EQ(ch.cell.U(3, 1), 4.5f * -0.1f);
}

}  // namespace

// Zone-structure cell sources on a two-column zone (one single-layer column, one of three layers),
// listed against cell order: what a source/sink structure and a side's whole flux vectors take out
// of each layer cell, in zone order, with the volume and the constituent mass conserved.
#include <gtest/gtest.h>

#include <array>
#include <span>

#include "solver/fvsource_mod.hpp"

namespace {

// Cell 1: one layer (layer cell 1); cell 2: three layers (layer cells 2, 3, 4), top first.  The
// zone lists cell 2 before cell 1.  Four conserved variables: depth, two momenta, one scalar.
struct zone {
  static constexpr int nu = 4;
  zone() {
    S.allocate(nu, 4);
    S.fill(0.0f);
    U.allocate(nu, 4);
    U.fill(0.0f);
    stat.allocate(2);
    stat.fill(fv::ffalse);
    idx3.allocate(2);
    NL.allocate(2);
    A.allocate(2);
    idx3(1) = 1, NL(1) = 1, A(1) = 50.0f;
    idx3(2) = 2, NL(2) = 3, A(2) = 200.0f;
    cells.allocate(2);
    cells(1) = 2, cells(2) = 1;
  }
  // Sum over the layer cells of a row of S times the plan area [row units m2].
  double total(int row) const {
    double t = S(row, 1) * A(1);
    for (int k = 2; k <= 4; ++k) t += S(row, k) * A(2);
    return t;
  }
  fv::farray<float, 2> S, U;
  fv::farray<fv::flogical> stat;
  fv::farray<int32_t> idx3, NL, cells;
  fv::farray<float> A;
};

TEST(StructSources, ASourceSinkStructureTakesEachLayersFlowsInZoneOrderAndConservesWhatItMoves) {
  zone z;
  // One entry per layer cell in zone order: the three layers of cell 2, then cell 1.
  fv::farray<float, 2> Q(zone::nu, 4);
  const std::array<std::array<float, zone::nu>, 4> q = {{{2.0f, 0.2f, -0.4f, 6.0f},
                                                         {-1.0f, 0.0f, 0.0f, -5.0f},
                                                         {0.5f, 0.1f, 0.1f, 1.0f},
                                                         {-4.0f, 1.0f, 2.0f, -12.0f}}};
  for (int e = 1; e <= 4; ++e)
    for (int m = 1; m <= zone::nu; ++m) Q(m, e) = q[e - 1][m - 1];
  z.S(1, 3) = 0.25f;  // a source already there is added to, not replaced
  fvsource_mod::struct_source_sink(z.S, z.stat, Q, z.cells, z.U, z.idx3, z.NL, z.A);
  for (int m = 1; m <= zone::nu; ++m) {
    SCOPED_TRACE(m);
    EXPECT_FLOAT_EQ(z.S(m, 2), -q[0][m - 1] / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 3), (m == 1 ? 0.25f : 0.0f) - q[1][m - 1] / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 4), -q[2][m - 1] / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 1), -q[3][m - 1] / 50.0f);
  }
  // What the structure moves out of the zone is what the cells lose: volume and scalar mass.
  EXPECT_NEAR(z.total(1), 0.25 * 200.0 - (2.0 - 1.0 + 0.5 - 4.0), 1e-4);
  EXPECT_NEAR(z.total(4), -(6.0 - 5.0 + 1.0 - 12.0), 1e-4);
  // Both columns are marked active, dry or not.
  EXPECT_TRUE(fv::is_true(z.stat(1)) && fv::is_true(z.stat(2)));
}

TEST(StructSources, WholeFluxVectorsGoIntoTheLayersByTheirWeightsWithNoLoadOfTheirOwn) {
  zone z;
  // Flux vectors per zone cell (zone order: cell 2, then cell 1); the scalar row carries its own
  // load.  Weights: cell 2's three layers, then cell 1's single column (passed over).
  fv::farray<float, 2> F(zone::nu, 2);
  const std::array<float, zone::nu> f2 = {10.0f, 4.0f, -2.0f, 30.0f}, f1 = {-5.0f, 1.0f, 1.5f, -40.0f};
  for (int m = 1; m <= zone::nu; ++m) F(m, 1) = f2[m - 1], F(m, 2) = f1[m - 1];
  fv::farray<float> w(4);
  w(1) = 0.2f, w(2) = 0.3f, w(3) = 0.5f, w(4) = 0.9f;
  // Concentrations in the cells that a load of the variant's own would show.
  for (int k = 1; k <= 4; ++k) z.U(1, k) = 2.0f, z.U(4, k) = 2.0f * 7.0f;
  fvsource_mod::struct_flux_zwts(z.S, z.stat, F, z.cells, w, z.U, z.idx3, z.NL, z.A);
  for (int m = 1; m <= zone::nu; ++m) {
    SCOPED_TRACE(m);
    EXPECT_FLOAT_EQ(z.S(m, 2), -f2[m - 1] * 0.2f / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 3), -f2[m - 1] * 0.3f / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 4), -f2[m - 1] * 0.5f / 200.0f);
    EXPECT_FLOAT_EQ(z.S(m, 1), -f1[m - 1] / 50.0f);  // a single layer takes the whole vector
  }
  // Weights that add up to one move the whole of each row, so the zone loses what the flux says.
  for (int m = 1; m <= zone::nu; ++m) EXPECT_NEAR(z.total(m), -(f2[m - 1] + f1[m - 1]), 1e-4) << m;
  EXPECT_TRUE(fv::is_true(z.stat(1)) && fv::is_true(z.stat(2)));
}

TEST(StructSources, AfterASingleLayerColumnTheLayeredColumnTakesItsOwnWeightsAndOnlyTheRowsOfX) {
  // The zone in cell order: the single-layer column first, whose one weight (0.9) the counter
  // passes over, then the three layers of cell 2 with the weights 0.2, 0.3, 0.5.  X has three rows,
  // fewer than the flux vectors, so the scalar row is not moved.
  zone z;
  z.cells(1) = 1, z.cells(2) = 2;
  fv::farray<float, 2> F(zone::nu, 2), X(3, 4);
  X.fill(0.0f);
  const std::array<float, zone::nu> f1 = {-5.0f, 1.0f, 1.5f, -40.0f}, f2 = {10.0f, 4.0f, -2.0f, 30.0f};
  for (int m = 1; m <= zone::nu; ++m) F(m, 1) = f1[m - 1], F(m, 2) = f2[m - 1];
  fv::farray<float> w(4);
  w(1) = 0.9f, w(2) = 0.2f, w(3) = 0.3f, w(4) = 0.5f;
  fvsource_mod::struct_flux_zwts(z.S, z.stat, F, z.cells, w, X, z.idx3, z.NL, z.A);
  const std::array<float, 3> wl = {0.2f, 0.3f, 0.5f};
  for (int m = 1; m <= 3; ++m) {
    SCOPED_TRACE(m);
    EXPECT_FLOAT_EQ(z.S(m, 1), -f1[m - 1] / 50.0f);
    for (int l = 0; l < 3; ++l) EXPECT_FLOAT_EQ(z.S(m, 2 + l), -f2[m - 1] * wl[l] / 200.0f) << "layer " << l + 1;
    EXPECT_NEAR(z.total(m), -(f1[m - 1] + f2[m - 1]), 1e-4);
  }
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(z.S(4, k), 0.0f) << "layer cell " << k;
}

TEST(StructSources, AFluxVectorCarryingTheCellsOwnConcentrationTakesWhatTheLoadedSpreadingTakes) {
  // Outflow of 100 m3/s from a single-layer cell at concentration 3: the spreading with loads takes
  // the scalar at the cell's concentration; a flux vector that carries 3 x 100 takes the same.
  zone a, b;
  fv::farray<float, 2> F(zone::nu, 2);
  F.fill(0.0f);
  F(1, 2) = 100.0f;
  fv::farray<float> w(4);
  w.fill(0.25f);
  for (zone* z : {&a, &b}) z->U(1, 1) = 2.0f, z->U(4, 1) = 2.0f * 3.0f;
  const std::array<float, 1> cup = {8.0f};
  fvsource_mod::struct_source_zwts(a.S, a.stat, F, cup, a.cells, w, a.U, a.idx3, a.NL, a.A);
  F(4, 2) = 3.0f * 100.0f;
  fvsource_mod::struct_flux_zwts(b.S, b.stat, F, b.cells, w, b.U, b.idx3, b.NL, b.A);
  EXPECT_FLOAT_EQ(b.S(1, 1), a.S(1, 1));
  EXPECT_FLOAT_EQ(b.S(4, 1), a.S(4, 1));
  EXPECT_FLOAT_EQ(b.S(4, 1), -6.0f);
}

}  // namespace

// Per-cell boundary conditions: global, nodestring, point and polygon sources, constituent and
// bed fluxes, forces, turbulence sources and concentration profiles, applied through the
// dispatch as the time loop calls it, on one thread and on several.
#include "solver/fvcell_bc.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace {

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

/// Columns with the given layer counts, each layer 1 m thick, area 10 m2 times the column number,
/// nu conserved variables with concentration 5 + m in every layer for variable m.
fvcell_type::fvcell columns(const std::vector<int32_t>& nl, int32_t nu) {
  fvcell_type::fvcell c;
  const auto nc2 = static_cast<int32_t>(nl.size());
  int32_t nc3 = 0;
  for (int32_t n : nl) nc3 += n;
  c.NC2 = nc2;
  c.NC3 = nc3;
  c.NU = nu;
  c.NL.allocate(nc2);
  c.idx3.allocate(nc2);
  c.A.allocate(nc2);
  c.stat.allocate(nc2);
  c.active.allocate(nc2);
  c.dZ.allocate(nc3);
  c.U.allocate(nu, nc3);
  c.Uprim.allocate(nu, nc3);
  c.S.allocate(nu, nc3);
  int32_t k = 1;
  for (int32_t i = 1; i <= nc2; ++i) {
    c.NL(i) = nl[static_cast<size_t>(i - 1)];
    c.idx3(i) = k;
    c.A(i) = 10.0f * static_cast<float>(i);
    c.active(i) = fv::ftrue;
    for (int32_t j = 0; j < c.NL(i); ++j, ++k) {
      c.dZ(k) = 1.0f;
      c.U(1, k) = static_cast<float>(c.NL(i));
      c.Uprim(1, k) = 0.0f;
      for (int32_t m = 4; m <= nu; ++m) {
        c.Uprim(m, k) = 5.0f + static_cast<float>(m);
        c.U(m, k) = c.U(1, k) * c.Uprim(m, k);
      }
    }
  }
  return c;
}

fv::farray<float, 2> table(int64_t rows, const std::vector<std::vector<float>>& cols) {
  fv::farray<float, 2> x(rows, static_cast<int64_t>(cols.size()));
  for (size_t j = 0; j < cols.size(); ++j) {
    for (int64_t r = 1; r <= rows; ++r)
      x(r, static_cast<int64_t>(j + 1)) = cols[j][static_cast<size_t>(r - 1)];
  }
  return x;
}

fv::farray<int32_t> list(const std::vector<int32_t>& v) {
  fv::farray<int32_t> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i + 1)) = v[i];
  return a;
}

class CellBc : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::rho0 = 1000.0f;
  }
  /// Apply the items, from a parallel region of n threads.
  static void apply(fvcell_type::fvcell& cell, const std::vector<fvcell_mod::cellbc_item>& items, int n,
                    float dt = 1.0f) {
#pragma omp parallel num_threads(n)
    fvcell_mod::fvcell_cellbc(cell, items, dt);
  }
};

TEST_F(CellBc, AGlobalSourceGoesIntoItsLayerOrTheBottomOfAShallowerColumnOfActiveCells) {
  auto cell = columns({3, 1, 2}, 4);
  cell.active(3) = fv::ffalse;
  fv::farray<float> x(2);
  x(1) = 0.002f;  // inflow per unit area
  x(2) = 30.0f;   // concentration of variable 4
  fvcell_mod::cellbc_item qg{202, 1, 2, nullptr, nullptr, nullptr, &x, nullptr};
  apply(cell, {qg}, 2);
  EXPECT_FLOAT_EQ(cell.S(1, 2), 0.002f);  // column 1, layer 2
  EXPECT_FLOAT_EQ(cell.S(4, 2), 0.002f * 30.0f);
  EXPECT_FLOAT_EQ(cell.S(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(cell.S(1, 4), 0.002f);               // column 2 has one layer
  EXPECT_FLOAT_EQ(cell.S(1, 5) + cell.S(1, 6), 0.0f);  // inactive column 3
  EXPECT_TRUE(fv::is_true(cell.stat(1)));
  EXPECT_FALSE(fv::is_true(cell.stat(3)));

  // Withdrawal: the cells' own concentrations leave, unless subtype 2 imposes the boundary's.
  auto w = columns({1}, 4);
  x(1) = -0.001f;
  qg.layer = 1;
  apply(w, {qg}, 1);
  EXPECT_FLOAT_EQ(w.S(4, 1), -0.001f * 9.0f);
  auto w2 = columns({1}, 4);
  qg.subtype = 2;
  apply(w2, {qg}, 1);
  EXPECT_FLOAT_EQ(w2.S(4, 1), -0.001f * 30.0f);
}

TEST_F(CellBc, ANodestringSourceSpreadsEachFlowOverItsLayersBySkippingFacesWithoutACell) {
  auto cell = columns({2, 1}, 4);
  cell.dZ(1) = 1.0f;
  cell.dZ(2) = 3.0f;
  const auto src = list({1, 0, 2});
  // Face 2 has no interior cell; face 3's flow is NaN.
  const auto x = table(2, {{8.0f, 20.0f}, {99.0f, 99.0f}, {nanf, 20.0f}});
  fvcell_mod::cellbc_item q{101, 2, 0, nullptr, &src, nullptr, nullptr, &x};
  apply(cell, {q}, 3);
  EXPECT_FLOAT_EQ(cell.S(1, 1), 8.0f * 0.25f / 10.0f);
  EXPECT_FLOAT_EQ(cell.S(1, 2), 8.0f * 0.75f / 10.0f);
  EXPECT_FLOAT_EQ(cell.S(4, 2), 20.0f * 8.0f * 0.75f / 10.0f);
  EXPECT_FLOAT_EQ(cell.S(1, 3), 0.0f);
  EXPECT_TRUE(fv::is_true(cell.stat(2)));  // its status is still set
  // Subtypes 1 and 3 act through the ghost cells only.
  auto other = columns({2, 1}, 4);
  q.subtype = 3;
  apply(other, {q}, 2);
  EXPECT_FLOAT_EQ(other.S(1, 1), 0.0f);
}

TEST_F(CellBc, PointAndPolygonSourcesAddFlowsConcentrationsFluxesAndForcesPerLayerCell) {
  auto cell = columns({2, 1}, 5);
  const auto cells = list({2, 0, 1});
  const auto first = list({1, 2, 2});
  // QC: column 1 cell 2 layer 1; column 2..3 cell 1 layers 1 and 2 (the 0 entry is skipped).
  const auto qc = table(3, {{-4.0f, 1.0f, nanf}, {2.0f, 7.0f, nanf}, {6.0f, 3.0f, 4.0f}});
  fvcell_mod::cellbc_item a{301, 1, 0, nullptr, &cells, &first, nullptr, &qc};
  apply(cell, {a}, 4);
  EXPECT_FLOAT_EQ(cell.S(1, 3), -4.0f / 20.0f);
  EXPECT_FLOAT_EQ(cell.S(4, 3), -4.0f / 20.0f * 9.0f);  // withdrawal at the cell's own concentration
  EXPECT_FLOAT_EQ(cell.S(4, 1), 2.0f / 10.0f * 7.0f);
  EXPECT_FLOAT_EQ(cell.S(5, 1), 0.0f);  // a NaN concentration is skipped
  EXPECT_FLOAT_EQ(cell.S(5, 2), 6.0f / 10.0f * 4.0f);

  auto sub2 = columns({2, 1}, 5);
  a.subtype = 2;
  apply(sub2, {a}, 1);
  EXPECT_FLOAT_EQ(sub2.S(4, 3), -4.0f / 20.0f * 1.0f);  // at the boundary's concentration

  auto f = columns({2, 1}, 5);
  const auto fc = table(2, {{3.0f, nanf}, {0.0f, 0.0f}, {1.0f, 2.0f}});
  const auto force = table(2, {{2000.0f, -4000.0f}, {0.0f, 0.0f}, {10000.0f, 0.0f}});
  fvcell_mod::cellbc_item b{302, 1, 0, nullptr, &cells, &first, nullptr, &fc};
  fvcell_mod::cellbc_item c{304, 1, 0, nullptr, &cells, &first, nullptr, &force};
  apply(f, {b, c}, 3);
  EXPECT_FLOAT_EQ(f.S(4, 3), 3.0f / 20.0f);
  EXPECT_FLOAT_EQ(f.S(5, 3), 0.0f);
  EXPECT_FLOAT_EQ(f.S(5, 2), 2.0f / 10.0f);
  EXPECT_FLOAT_EQ(f.S(2, 3), 2000.0f / 20.0f / 1000.0f);
  EXPECT_FLOAT_EQ(f.S(3, 3), -4000.0f / 20.0f / 1000.0f);
  EXPECT_FLOAT_EQ(f.S(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(f.S(2, 2), 10000.0f / 10.0f / 1000.0f);
}

TEST_F(CellBc, BedFluxesGoToTheSedimentExchangeOfEachFraction) {
  auto cell = columns({1, 1}, 5);
  fvglobal_mod::jsed1 = 4;
  fvglobal_mod::nsed = 2;
  cell.sed.Sb.allocate_bounds({fv::bounds{4, 5}, fv::bounds{1, 2}});
  const auto cells = list({2});
  const auto x = table(2, {{5.0f, nanf}});
  fvcell_mod::cellbc_item fb{303, 1, 0, nullptr, &cells, nullptr, nullptr, &x};
  apply(cell, {fb}, 2);
  EXPECT_FLOAT_EQ(cell.sed.Sb(4, 2), 5.0f / 20.0f);
  EXPECT_FLOAT_EQ(cell.sed.Sb(5, 2), 0.0f);
  EXPECT_FALSE(fv::is_true(cell.stat(2)));
  fvglobal_mod::jsed1 = 0;
  fvglobal_mod::nsed = 0;
}

TEST_F(CellBc, TurbulenceSourcesFillTheLayerFacesOfEachCellWhenTheProfileExists) {
  auto cell = columns({2, 1}, 3);
  const auto cells = list({1, 2});
  const auto first = list({1, 3});
  // Entry 1 (2 layers): faces 1..3 in columns 1..3; entry 2 (1 layer): faces 1..2 in columns 4..5.
  const auto x = table(1, {{1.0f}, {2.0f}, {3.0f}, {4.0f}, {5.0f}});
  fvcell_mod::cellbc_item tke{305, 1, 0, nullptr, &cells, &first, nullptr, &x};
  apply(cell, {tke}, 2, 0.5f);  // no external turbulence profile: nothing happens
  cell.zface.ext_turb1.allocate(cell.NC2 + cell.NC3);
  apply(cell, {tke}, 2, 0.5f);
  for (int32_t f = 1; f <= 5; ++f) {
    EXPECT_FLOAT_EQ(cell.zface.ext_turb1(f),
                    static_cast<float>(f) / (f <= 3 ? 10.0f : 20.0f) / 1000.0f * 0.5f)
        << f;
  }
}

TEST_F(CellBc, AConcentrationProfileSetsTheConstituentsAtTheLayerCentres) {
  auto cell = columns({3}, 4);
  const auto cells = list({1});
  // Depths 0.5 and 1.5 of the profile; centres at 0.5, 1.5, 2.5 (beyond the last point: held).
  const auto x = table(2, {{0.5f, 10.0f}, {1.5f, 20.0f}});
  fvcell_mod::cellbc_item cp{601, 1, 0, nullptr, &cells, nullptr, nullptr, &x};
  apply(cell, {cp}, 2);
  EXPECT_FLOAT_EQ(cell.U(4, 1), 10.0f * 3.0f);
  EXPECT_FLOAT_EQ(cell.U(4, 2), 20.0f * 3.0f);
  EXPECT_FLOAT_EQ(cell.U(4, 3), 20.0f * 3.0f);
  EXPECT_FLOAT_EQ(cell.S(4, 1), 0.0f);
}

TEST_F(CellBc, ResultsDoNotDependOnTheNumberOfThreads) {
  std::vector<int32_t> nl(200);
  for (size_t i = 0; i < nl.size(); ++i) nl[i] = 1 + static_cast<int32_t>(i % 3);
  fv::farray<float> g(3);
  g(1) = 1.0e-3f;
  g(2) = 3.0f;
  g(3) = 4.0f;
  const auto cells = list({5, 7, 5});
  const auto first = list({1, 3, 4});
  const auto qc = table(3, {{1.0f, 2.0f, 3.0f},
                            {1.5f, 2.0f, 3.0f},
                            {0.7f, 2.0f, 3.0f},
                            {0.3f, 1.0f, 1.0f},
                            {0.2f, 1.0f, 1.0f},
                            {0.1f, 1.0f, 1.0f}});
  const std::vector<fvcell_mod::cellbc_item> items = {{202, 1, 2, nullptr, nullptr, nullptr, &g, nullptr},
                                                      {301, 1, 0, nullptr, &cells, &first, nullptr, &qc},
                                                      {202, 2, 1, nullptr, nullptr, nullptr, &g, nullptr}};
  auto one = columns(nl, 5), many = columns(nl, 5);
  apply(one, items, 1);
  apply(many, items, 7);
  for (int64_t j = 0; j < one.S.size(); ++j) EXPECT_EQ(one.S.data()[j], many.S.data()[j]) << j;
}

}  // namespace

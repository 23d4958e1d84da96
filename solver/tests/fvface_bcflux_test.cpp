// Boundary face fluxes: Stokes drift and radiation stress of a wave boundary, and the
// transport-mode face fluxes with their time-step limits, on one thread and on several.
#include "solver/fvface_bcflux.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"

namespace {

/// Faces between the given (left, right) 3D cells (0 for none), normal along x, depth h on both
/// sides; cells of one layer each.
struct faces {
  fvface_type::fvface face;
  fvcell_type::fvcell cell;
  faces(const std::vector<std::pair<int32_t, int32_t>>& sides, float h, int32_t ncell) {
    const auto nf = static_cast<int32_t>(sides.size());
    face.NF2 = face.NF3 = nf;
    face.NU = 3;
    face.idx3.allocate(nf);
    face.cell.allocate(2, nf);
    face.n.allocate(2, nf);
    face.UL.allocate(3, nf);
    face.UR.allocate(3, nf);
    face.dZ.allocate(2, nf);
    face.CFL_dx.allocate(nf);
    face.CFL_dt.allocate(2, nf);
    face.FiL.allocate(3, nf);
    face.FiR.allocate(3, nf);
    face.bcstat.allocate(nf);
    face.Fwave.allocate(3, nf);
    for (int32_t f = 1; f <= nf; ++f) {
      face.idx3(f) = f;
      face.cell(1, f) = sides[static_cast<size_t>(f - 1)].first;
      face.cell(2, f) = sides[static_cast<size_t>(f - 1)].second;
      face.n(1, f) = 1.0f;
      face.UL(1, f) = face.UR(1, f) = h;
      face.dZ(1, f) = face.dZ(2, f) = h;
      face.CFL_dx(f) = 10.0f;
    }
    cell.NC2 = cell.NC3 = ncell;
    cell.idx2.allocate(ncell);
    cell.wave.allocate(12, ncell);
    for (int32_t c = 1; c <= ncell; ++c) {
      cell.idx2(c) = c;
      cell.wave(6, c) = 10.0f * c;  // Sxx
      cell.wave(7, c) = 1.0f;       // Syy
      cell.wave(8, c) = 2.0f * c;   // Sxy
      cell.wave(9, c) = 0.1f * c;   // Stokes transport x
      cell.wave(10, c) = 5.0f;      // Stokes transport y (along the faces: no normal part)
    }
  }
};

class FaceBcFlux : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::disable_hydros = false;
    fvglobal_mod::incl_wave = true;
    fvglobal_mod::incl_stokes = true;
    fvglobal_mod::incl_wvstr = true;
    fvglobal_mod::wave_par.stress_scheme = 2;
    fvglobal_mod::wave_par.hmin = 0.05f;
    fvglobal_mod::h_transp = 0.1f;
  }
  void TearDown() override {
    fvglobal_mod::incl_wave = fvglobal_mod::incl_stokes = fvglobal_mod::incl_wvstr = false;
    fvglobal_mod::wave_par.stress_scheme = 1;
  }
  static void run(faces& f, const std::vector<fvface_mod::bcflux_item>& items, int n) {
#pragma omp parallel num_threads(n)
    fvface_mod::fvface_bc_flux(f.face, items, f.cell);
  }
};

TEST_F(FaceBcFlux, AWaveBoundaryGivesStokesTransportAndStressJumpsThroughTheFaces) {
  // Faces: interior 1|2, open boundary with only cell 3, a wall with only cell 3, interior 1|2
  // too shallow on one side.
  faces f({{1, 2}, {3, 0}, {3, 0}, {1, 2}}, 1.0f, 3);
  f.face.bcstat(2) = fv::ftrue;
  f.face.UR(1, 4) = 0.04f;
  bool updated = true;
  run(f, {{501, &updated, nullptr}}, 3);
  EXPECT_FLOAT_EQ(f.face.Fwave(1, 1), 0.5f * (0.1f + 0.2f));
  EXPECT_FLOAT_EQ(f.face.Fwave(1, 2), 0.3f);
  EXPECT_FLOAT_EQ(f.face.Fwave(1, 3), 0.0f);
  EXPECT_FLOAT_EQ(f.face.Fwave(1, 4), 0.0f);
  EXPECT_FLOAT_EQ(f.face.Fwave(2, 1), 20.0f - 10.0f);  // Sxx nx, right minus left
  EXPECT_FLOAT_EQ(f.face.Fwave(3, 1), 4.0f - 2.0f);    // Sxy nx
  EXPECT_FLOAT_EQ(f.face.Fwave(2, 2), 0.0f);           // a side without a cell
  EXPECT_FLOAT_EQ(f.face.Fwave(2, 4), 0.0f);

  // Not refreshed in this step: the terms keep their values.
  updated = false;
  f.face.Fwave.fill(7.0f);
  run(f, {{1101, &updated, nullptr}}, 2);
  EXPECT_FLOAT_EQ(f.face.Fwave(1, 1), 7.0f);
}

TEST_F(FaceBcFlux, TransportFluxesReplaceTheVolumeFluxAndShallowFacesCannotShortenTheStep) {
  // Two wet faces (the faster one sets the limit) and two shallow ones.
  faces f({{1, 2}, {1, 2}, {1, 2}, {1, 2}}, 1.0f, 2);
  f.face.UL(1, 3) = 0.05f;
  f.face.UR(1, 4) = 0.02f;
  f.face.dZ(2, 4) = 0.02f;
  fv::farray<float> q(4);
  q(1) = 2.0f;    // 10 / 2 = 5 s
  q(2) = -0.5f;   // 20 s
  q(3) = 0.001f;  // within the bound
  q(4) = -3.0f;   // cut to G dx / 5 = 0.02 * 10 / 5 = 0.04
  run(f, {{1201, nullptr, &q}}, 3);
  EXPECT_FLOAT_EQ(fvface_mod::min_cfl_dt, 5.0f);
  EXPECT_FLOAT_EQ(f.face.FiL(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(f.face.FiR(1, 1), -2.0f);
  EXPECT_FLOAT_EQ(f.face.CFL_dt(1, 1), 9999.0f);
  EXPECT_FLOAT_EQ(f.face.CFL_dt(2, 2), 20.0f);
  EXPECT_FLOAT_EQ(f.face.FiL(1, 3), 0.001f);
  EXPECT_FLOAT_EQ(f.face.FiL(1, 4), -0.04f);
  EXPECT_FLOAT_EQ(f.face.CFL_dt(2, 4), 5.0f);

  // No flux at all: the floor of the speed gives dx / 1e-4; no wet face leaves 9999.
  faces z({{1, 2}}, 0.01f, 2);
  fv::farray<float> q0(1);
  run(z, {{1201, nullptr, &q0}}, 2);
  EXPECT_FLOAT_EQ(fvface_mod::min_cfl_dt, 9999.0f);
  EXPECT_FLOAT_EQ(z.face.CFL_dt(2, 1), 10.0f / 1e-4f);
}

TEST_F(FaceBcFlux, ResultsDoNotDependOnTheNumberOfThreads) {
  std::vector<std::pair<int32_t, int32_t>> sides;
  for (int32_t k = 0; k < 301; ++k) sides.push_back({1 + k % 5, k % 7 == 0 ? 0 : 1 + (k + 1) % 5});
  fv::farray<float> q(301);
  for (int32_t k = 1; k <= 301; ++k) q(k) = std::sin(0.37f * static_cast<float>(k));
  auto a = faces(sides, 1.0f, 5), b = faces(sides, 1.0f, 5);
  for (int32_t k = 1; k <= 301; k += 4) a.face.UL(1, k) = b.face.UL(1, k) = 0.05f;
  bool updated = true;
  const std::vector<fvface_mod::bcflux_item> items = {{501, &updated, nullptr}, {1201, nullptr, &q}};
  run(a, items, 1);
  const float m1 = fvface_mod::min_cfl_dt;
  run(b, items, 6);
  EXPECT_EQ(m1, fvface_mod::min_cfl_dt);
  for (int64_t j = 0; j < a.face.Fwave.size(); ++j) EXPECT_EQ(a.face.Fwave.data()[j], b.face.Fwave.data()[j]);
  for (int64_t j = 0; j < a.face.CFL_dt.size(); ++j)
    EXPECT_EQ(a.face.CFL_dt.data()[j], b.face.CFL_dt.data()[j]);
  for (int64_t j = 0; j < a.face.FiL.size(); ++j) EXPECT_EQ(a.face.FiL.data()[j], b.face.FiL.data()[j]);
}

}  // namespace

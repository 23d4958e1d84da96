// The library's cell entry points on the CPU path against the host solver's own loops on the same
// small depth-averaged record: the same arithmetic, so the results must agree bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/tests/host/fvc_host_util.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace {

constexpr int32_t kCells = 12, kFaces = 30, kNu = 4;
constexpr float kHdry = 0.01f, kHwet = 0.02f, kTheta = 0.5f;

using fvchost::sameBits;

template <typename A, typename B>
void expectSameBits(const A& host, const B& lib, int64_t n, const char* what) {
  for (int64_t k = 0; k < n; ++k) {
    EXPECT_TRUE(sameBits(host.data()[k], lib.data()[k]))
        << what << "[" << k << "]: host " << host.data()[k] << ", library " << lib.data()[k];
  }
}

/// A 2D record of twelve cells with four sides each (some absent), random face fluxes of both
/// signs, a few cells near dry and two with strong outflow, on the CPU path of the library.
class CellKernelsAgainstHost : public ::testing::Test {
 protected:
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvgeo_type::fvmesh mesh;

  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::hdry = kHdry;
    fvglobal_mod::hwet = kHwet;
    fvglobal_mod::theta_s = kTheta;
    fvglobal_mod::disable_hydros = false;
    fvglobal_mod::transport_mode = false;
    fvchost::startCpuLibrary(9.81f, kHdry, kHwet, kTheta);
    int32_t status = -1, nc = kCells;
    fvcInitialiseGPU(&nc, &nc, &status);
    ASSERT_EQ(status, FVC_STATUS_OK);
    fvcClearMessages();

    std::mt19937 rng(20261215u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    cell.NC2 = cell.NC3 = kCells;
    cell.NU = kNu;
    cell.layered = false;
    cell.NL_max = 1;
    for (auto* a : {&cell.NL, &cell.idx2, &cell.idx3, &cell.NV}) a->allocate(kCells);
    for (auto* a : {&cell.active, &cell.stat, &cell.adjust_F}) a->allocate(kCells);
    for (auto* a : {&cell.dZ, &cell.A, &cell.Zb, &cell.rt, &cell.Sf, &cell.dh, &cell.dh_carry}) a->allocate(kCells);
    for (auto* a : {&cell.U, &cell.F, &cell.S, &cell.Uprim, &cell.u_carry}) a->allocate(kNu, kCells);
    cell.faces.allocate(4, kCells);
    cell.adj_cells.allocate(4, kCells);
    cell.Fsign.allocate(4, kCells);
    face.FL.allocate(kNu, kFaces);
    face.FR.allocate(kNu, kFaces);
    face.stat.allocate(kFaces);
    for (int32_t c = 1; c <= kCells; ++c) {
      cell.NL(c) = 1;
      cell.idx2(c) = cell.idx3(c) = c;
      cell.NV(c) = c % 3 == 0 ? 3 : 4;
      cell.active(c) = c == 7 ? fv::ffalse : fv::ftrue;
      cell.A(c) = 50.0f + 100.0f * unit(rng);
      cell.Zb(c) = -1.0f + unit(rng);
      const float h = c % 5 == 0 ? 0.5f * kHdry : 0.005f + 2.0f * unit(rng);
      cell.U(1, c) = h;
      cell.U(2, c) = h * (unit(rng) - 0.5f);
      cell.U(3, c) = h * (unit(rng) - 0.5f);
      cell.U(4, c) = h * 30.0f * unit(rng);
      cell.dZ(c) = h;
      cell.Sf(c) = 0.01f * unit(rng);
      for (int32_t j = 1; j <= 4; ++j) {
        const bool absent = j > cell.NV(c) || (c + j) % 7 == 0;
        cell.faces(j, c) = absent ? 0 : 1 + static_cast<int32_t>(unit(rng) * (kFaces - 1));
        cell.Fsign(j, c) = unit(rng) < 0.5f ? 1.0f : -1.0f;
        cell.adj_cells(j, c) = absent ? 0 : 1 + (c + j) % kCells;
      }
      for (int32_t m = 1; m <= kNu; ++m) cell.S(m, c) = 1e-4f * (unit(rng) - 0.5f);
    }
    for (int32_t f = 1; f <= kFaces; ++f) {
      face.stat(f) = f % 4 == 0 ? fv::ftrue : fv::ffalse;
      const float scale = f % 9 == 0 ? 200.0f : 2.0f;  // a few faces draining their cells
      for (int32_t m = 1; m <= kNu; ++m) {
        face.FL(m, f) = scale * (unit(rng) - 0.3f);
        face.FR(m, f) = scale * (unit(rng) - 0.7f);
      }
    }
  }
  void TearDown() override {
    fvcFinalise();
    fverror_mod::reset_for_tests();
  }

  /// The flux sums with drying measures over step dt by the host into the record and by the
  /// library into F, rt and adjust (the library measures without a mode split's exception), each
  /// from the same wet status; both must make the same dry columns wet.
  void spaceint_both(float dt, fv::farray<float, 2>& F, fv::farray<float>& rt, fv::farray<fv::flogical>& adjust) {
    F = cell.F;
    rt = cell.rt;
    adjust.allocate(kCells);
    auto stat = cell.stat;
    fvcell_mod::fvcell_spaceint(cell, face, dt);
    int32_t nu = kNu, n = kCells, check = fv::ftrue;
    fvcCellSpaceint(F.data(), rt.data(), adjust.data(), cell.idx2.data(), stat.data(), cell.faces.data(),
                    cell.adj_cells.data(), cell.Fsign.data(), cell.dZ.data(), cell.A.data(), face.FL.data(),
                    face.FR.data(), &nu, &n, &dt, &check);
    for (int32_t c = 1; c <= cell.NC2; ++c)
      EXPECT_EQ(fv::is_true(cell.stat(c)), fv::is_true(stat(c))) << "wet status of column " << c;
  }
};

TEST_F(CellKernelsAgainstHost, WetStatusFromDepthFacesAndRainAgrees) {
  fv::farray<float, 2> precip(2, kCells);
  for (int32_t c = 1; c <= kCells; ++c) precip(1, c) = c % 4 == 0 ? 2e-7f : (c % 4 == 1 ? 1e-7f : 0.0f);
  fvcell_mod::atmos_view atmos;
  atmos.precip = &precip;
  auto lib = cell.stat;
  fvcell_mod::fvcell_cellstat(cell, face, atmos);
  int32_t nu = kNu, n = kCells;
  fvcCellStat1(lib.data(), cell.U.data(), cell.NL.data(), cell.idx3.data(), cell.NV.data(), cell.faces.data(),
               cell.active.data(), face.stat.data(), &nu, &n);
  fvcCellStat2(lib.data(), cell.active.data(), precip.data(), &n);
  int wet = 0;
  for (int32_t c = 1; c <= kCells; ++c) {
    EXPECT_EQ(fv::is_true(cell.stat(c)), lib(c) != 0) << "cell " << c;
    wet += lib(c) != 0;
  }
  EXPECT_GT(wet, 0);
  EXPECT_LT(wet, kCells);
}

TEST_F(CellKernelsAgainstHost, FluxSumsDryingRatiosAndLimitedSumsAgreeBitForBit) {
  // Two dry cells: 3, whose sides pass water (as the sub-steps of a mode split leave a column
  // past the front), takes part; 7, cut off from every face, passes none and keeps F = 0.
  for (int32_t c = 1; c <= kCells; ++c) cell.stat(c) = fv::to_flogical(c != 3 && c != 7);
  for (int32_t j = 1; j <= 4; ++j) cell.faces(j, 7) = 0;
  fv::farray<float, 2> F;
  fv::farray<float> rt;
  fv::farray<fv::flogical> adjust;
  spaceint_both(0.5f, F, rt, adjust);
  EXPECT_TRUE(fv::is_true(cell.stat(3)));
  EXPECT_FALSE(fv::is_true(cell.stat(7)));
  for (int32_t m = 1; m <= kNu; ++m) EXPECT_EQ(cell.F(m, 7), 0.0f) << "component " << m;
  EXPECT_NE(cell.F(1, 3), 0.0f);
  expectSameBits(cell.F, F, int64_t{kNu} * kCells, "F");
  int flagged = 0;
  for (int32_t c = 1; c <= kCells; ++c) {
    if (fv::is_true(cell.stat(c))) {
      EXPECT_TRUE(sameBits(cell.rt(c), rt(c))) << "rt of cell " << c;
    }
    EXPECT_EQ(fv::is_true(cell.adjust_F(c)), adjust(c) != 0) << "adjust_F of cell " << c;
    flagged += adjust(c) != 0;
  }
  EXPECT_GT(flagged, 0) << "the fixture must drain some cells";

  // The limited re-summation after the face fluxes of drying cells were scaled.
  for (int32_t f = 1; f <= kFaces; ++f) {
    for (int32_t m = 1; m <= kNu; ++m) face.FL(m, f) *= 0.25f;
  }
  fvcell_mod::fvcell_drying_flux_adjust(cell, face);
  int32_t nu = kNu, n = kCells;
  fvcCellDryingFluxAdjust(F.data(), adjust.data(), cell.idx2.data(), cell.faces.data(), cell.Fsign.data(),
                          cell.A.data(), face.FL.data(), face.FR.data(), &nu, &n);
  expectSameBits(cell.F, F, int64_t{kNu} * kCells, "F after the drying adjustment");
}

TEST_F(CellKernelsAgainstHost, DryingRatiosOfLayeredColumnsAgreeBitForBit) {
  // The twelve cells as four columns of three layers without mode splitting: every layer cell
  // takes its column's ratio, the outflow of the three layers against their summed thickness.
  cell.layered = true;
  cell.NC2 = kCells / 3;
  cell.NL_max = 3;
  for (int32_t i = 1; i <= kCells; ++i) cell.idx2(i) = (i - 1) / 3 + 1;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    cell.NL(c) = 3;
    cell.idx3(c) = 3 * c - 2;
    cell.stat(c) = fv::to_flogical(c != 2);
  }
  for (int32_t i = 7; i <= kCells; ++i) cell.dZ(i) = 1e-3f;  // two thin columns
  const bool split = fvglobal_mod::mode_split;
  fvglobal_mod::mode_split = false;
  fv::farray<float, 2> F;
  fv::farray<float> rt;
  fv::farray<fv::flogical> adjust;
  spaceint_both(0.5f, F, rt, adjust);
  fvglobal_mod::mode_split = split;
  expectSameBits(cell.F, F, int64_t{kNu} * kCells, "F");
  int flagged = 0;
  for (int32_t i = 1; i <= kCells; ++i) {
    const int32_t c = cell.idx2(i);
    if (fv::is_true(cell.stat(c))) {
      EXPECT_TRUE(sameBits(cell.rt(i), rt(i))) << "rt of layer cell " << i;
      EXPECT_EQ(cell.rt(i), cell.rt(cell.idx3(c))) << "layer cell " << i;
    }
    EXPECT_EQ(fv::is_true(cell.adjust_F(i)), adjust(i) != 0) << "adjust_F of layer cell " << i;
    flagged += adjust(i) != 0;
  }
  EXPECT_GT(flagged, 0) << "the fixture must drain some columns";
}

TEST_F(CellKernelsAgainstHost, DepthChangeTimeIntegrationAndPrimitivesAgreeBitForBit) {
  for (int32_t c = 1; c <= kCells; ++c) {
    cell.stat(c) = fv::to_flogical(c != 7);
    for (int32_t m = 1; m <= kNu; ++m)
      cell.F(m, c) = 1e-3f * static_cast<float>((c * 7 + m * 3) % 11) - 4e-3f;
  }
  cell.F(1, 5) = -2e-3f;  // the near-dry cell fills
  // changes carried from earlier steps, below the depths' last place
  for (int32_t c = 1; c <= kCells; ++c) cell.dh_carry(c) = 1e-8f * static_cast<float>(c % 5 - 2);
  const float dt = 0.5f;
  auto libU = cell.U;
  auto libDz = cell.dZ, libDh = cell.dh, libCarry = cell.dh_carry;
  auto libUCarry = cell.u_carry;
  fvcell_mod::fvcell_timeint_depth(cell, dt);
  ASSERT_FALSE(fverror_mod::errstat.load());
  int32_t nu = kNu, n = kCells, result = -1;
  EXPECT_EQ(fvcCellTimeintDepth2D(libDh.data(), libCarry.data(), cell.stat.data(), libU.data(), cell.F.data(),
                                  cell.S.data(), &nu, &n, &dt, &result),
            0);
  EXPECT_EQ(result, 0);
  expectSameBits(cell.dh, libDh, kCells, "dh");
  expectSameBits(cell.dh_carry, libCarry, kCells, "dh_carry");

  fvcell_mod::fvcell_timeint(cell, mesh, dt);
  fvcCellTimeint2D(libU.data(), libDz.data(), libUCarry.data(), cell.stat.data(), cell.F.data(), cell.S.data(),
                   cell.Sf.data(), libDh.data(), &nu, &n, &dt);
  expectSameBits(cell.u_carry, libUCarry, int64_t{kNu} * kCells, "u_carry");
  fvcCellTimeintCheckScalar(libU.data(), libDh.data(), cell.idx2.data(), &nu, &n);
  expectSameBits(cell.U, libU, int64_t{kNu} * kCells, "U");
  expectSameBits(cell.dZ, libDz, kCells, "dZ");

  auto libUprim = cell.Uprim;
  fvcell_mod::fvcell_calc_uprim(cell);
  fvcCellCalcUprim(libUprim.data(), cell.idx2.data(), cell.idx3.data(), cell.stat.data(), cell.U.data(),
                   cell.Zb.data(), &nu, &n);
  expectSameBits(cell.Uprim, libUprim, int64_t{kNu} * kCells, "Uprim");
}

TEST_F(CellKernelsAgainstHost, OverdrawnCellsAreLeftAloneAndTheSmallestIsReported) {
  for (int32_t c = 1; c <= kCells; ++c) {
    cell.stat(c) = fv::ftrue;
    cell.S(1, c) = 0.0f;
  }
  const float dt = 1.0f;
  cell.U(1, 4) = 0.1f;
  cell.F(1, 4) = 0.1000121f;  // beyond the depth by more than the allowance
  cell.U(1, 9) = 0.1f;
  cell.F(1, 9) = 0.5f;
  cell.U(1, 2) = 0.1f;
  cell.F(1, 2) = 0.1000119f;  // within the allowance: accepted, ends at the depth floor
  for (int32_t c = 1; c <= kCells; ++c) cell.dh(c) = -99.0f;
  int32_t nu = kNu, n = kCells, result = -1;
  EXPECT_EQ(fvcCellTimeintDepth2D(cell.dh.data(), cell.dh_carry.data(), cell.stat.data(), cell.U.data(),
                                  cell.F.data(), cell.S.data(), &nu, &n, &dt, &result),
            4);
  EXPECT_EQ(result, 4);
  EXPECT_EQ(cell.dh(4), -99.0f);
  EXPECT_EQ(cell.dh(9), -99.0f);
  EXPECT_EQ(cell.dh(2), 1.1920929e-7f - 0.1f);
}

TEST_F(CellKernelsAgainstHost, TimeIntegrationWithoutScratchArraysSaysSoAndChangesNothing) {
  fvcFinalise();
  int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0, status = -1;
  fvcSetHardware(&option, &one, &device, &status);
  auto U = cell.U;
  int32_t nu = kNu, n = kCells;
  const float dt = 1.0f;
  fvcCellTimeint2D(U.data(), cell.dZ.data(), cell.u_carry.data(), cell.stat.data(), cell.F.data(), cell.S.data(),
                   cell.Sf.data(), cell.dh.data(), &nu, &n, &dt);
  expectSameBits(cell.U, U, int64_t{kNu} * kCells, "U");
  int32_t count = 0;
  fvcGetMessageCount(&count);
  EXPECT_GE(count, 1);
}

}  // namespace

namespace {

/// Columns of 1, 2, 3 and 5 layers, 3D cells numbered from the surface down, on a z-layer mesh
/// with faces at 0, -1, -2, ... and on a sigma mesh of five fractions.
TEST(CellLayerThicknesses, SigmaAndZLayersAgreeWithTheHostColumnsBitForBit) {
  int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0, status = -1;
  fvcSetHardware(&option, &one, &device, &status);
  const std::vector<int32_t> nl = {1, 2, 3, 5};
  std::vector<int32_t> idx3, idx2;
  for (int32_t c = 1, i = 1; c <= 4; ++c) {
    idx3.push_back(i);
    for (int32_t k = 0; k < nl[c - 1]; ++k, ++i) idx2.push_back(c);
  }
  const int32_t nc3 = static_cast<int32_t>(idx2.size()), nu = 3;
  const std::vector<float> zb = {-0.4f, -1.3f, -2.7f, -4.2f}, h = {0.9f, 2.35f, 3.1f, 4.9f};
  std::vector<float> U(static_cast<size_t>(nu * nc3));
  for (int32_t i = 1; i <= nc3; ++i) U[static_cast<size_t>((i - 1) * nu)] = h[idx2[i - 1] - 1];
  const std::vector<float> z = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f},
                           zdz = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const std::vector<float> sig = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f};
  for (int32_t nsig : {0, 1, 2, 6}) {
    std::vector<float> lib(static_cast<size_t>(nc3), -1.0f), host(lib);
    int32_t first = 1, last = nc3, s = nsig, nuv = nu;
    fvcCellUpdatedZCoord(lib.data(), nl.data(), idx2.data(), idx3.data(), U.data(), zb.data(), z.data(),
                         zdz.data(), &s, &first, &last, &nuv);
    for (int32_t c = 1; c <= 4; ++c) {
      fvcell_mod::update_dz_zcoord(
          std::span<float>(host.data() + idx3[c - 1] - 1, static_cast<size_t>(nl[c - 1])), h[c - 1],
          zb[c - 1], z, zdz, nl[c - 1], nsig);
    }
    for (int32_t i = 1; i <= nc3; ++i)
      EXPECT_TRUE(sameBits(host[i - 1], lib[i - 1])) << "z layers, s " << nsig << ", cell " << i;
  }
  std::vector<float> lib(static_cast<size_t>(nc3), -1.0f), host(lib);
  int32_t first = 2, last = nc3, nuv = nu;
  fvcCellUpdatedZSigma(lib.data(), idx2.data(), idx3.data(), U.data(), sig.data(), &first, &last, &nuv);
  for (int32_t c = 1; c <= 4; ++c) {
    fvcell_mod::update_dz_sigma(
        std::span<float>(host.data() + idx3[c - 1] - 1, static_cast<size_t>(nl[c - 1])), h[c - 1], sig,
        nl[c - 1]);
  }
  EXPECT_EQ(lib[0], -1.0f) << "a cell before the range is left alone";
  for (int32_t i = 2; i <= nc3; ++i) EXPECT_TRUE(sameBits(host[i - 1], lib[i - 1])) << "sigma, cell " << i;
  // Every single-layer z column with no surface sigma layer reaches from the bed to the first face.
  EXPECT_TRUE(sameBits(z[0] - zb[0], [&] {
    std::vector<float> one1(static_cast<size_t>(nc3));
    int32_t f1 = 1, l1 = 1, s0 = 0;
    fvcCellUpdatedZCoord(one1.data(), nl.data(), idx2.data(), idx3.data(), U.data(), zb.data(), z.data(),
                         zdz.data(), &s0, &f1, &l1, &nuv);
    return one1[0];
  }()));
}

}  // namespace

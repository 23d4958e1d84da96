// The library's face-state and face-status entry points on the CPU path against the host face
// routines on the same depth-averaged faces: interior faces, boundary faces without a left or a
// right cell, dry and near-dry sides, and boundary-status faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/tests/host/fvc_host_util.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvface_type.hpp"

namespace {

// Each test fills a face record with seeded random numbers, gives the library its own output
// arrays, runs the host routine and the library kernels on the same inputs, and compares the
// resulting floats bit by bit. The host routines take whole records and read their parameters from
// fvglobal_mod, while the library takes raw arrays and the parameters sent by startCpuLibrary. A
// parameter changed on one side must therefore be changed on the other too.
constexpr int32_t kCells = 9, kFaces = 25, kNu = 4;
constexpr float kHdry = 0.01f;

using fvchost::sameBits;

TEST(FaceStatesAgainstHost, SideStatesWallImagesPrimitivesAndStatusAgree) {
  fvglobal_mod::hdry = kHdry;
  fvglobal_mod::spherical = false;
  fvchost::startCpuLibrary(9.81f, kHdry, 0.02f, 0.0f);

  std::mt19937 rng(99u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  fvcell_type::fvcell cell;
  cell.NC2 = cell.NC3 = kCells;
  cell.NU = kNu;
  cell.U.allocate(kNu, kCells);
  cell.dZ.allocate(kCells);
  for (int32_t c = 1; c <= kCells; ++c) {
    // Cells 4 and 8 get 0.005, half the dry depth; cells 1, 5 and 9 get 5e-6, practically empty;
    // cells 2, 3, 6 and 7 get 0.1 to 1.1. Faces between them thus combine wet, near-dry and dry
    // sides.
    const float h = c % 4 == 0 ? 0.5f * kHdry : (c % 4 == 1 ? 5e-6f : 0.1f + unit(rng));
    cell.U(1, c) = h;
    for (int32_t m = 2; m <= kNu; ++m) cell.U(m, c) = h * (unit(rng) - 0.5f);
    cell.dZ(c) = h;
  }
  fvface_type::fvface face;
  face.NF2 = face.NF3 = kFaces;
  face.NU = kNu;
  face.NL.allocate(kFaces);
  face.idx2.allocate(kFaces);
  face.idx3.allocate(kFaces);
  face.bcstat.allocate(kFaces);
  face.stat.allocate(kFaces);
  face.cell.allocate(2, kFaces);
  face.n.allocate(2, kFaces);
  face.Zb.allocate(2, kFaces);
  face.dZ.allocate(2, kFaces);
  for (auto* a : {&face.UL, &face.UR, &face.ULp, &face.URp}) a->allocate(kNu, kFaces);
  for (int32_t f = 1; f <= kFaces; ++f) {
    face.NL(f) = 1;
    face.idx2(f) = face.idx3(f) = f;
    face.bcstat(f) = fv::to_flogical(f % 5 == 0);
    face.stat(f) = fv::ftrue;
    // A 0 marks a missing cell: faces 6, 12, 18 and 24 have no left cell and faces 7, 14 and 21 no
    // right one. No face up to 25 lacks both, since that needs a multiple of 42. Face 2 joins
    // cells 3 and 9, while face 3 has cell 4 on both sides.
    face.cell(1, f) = f % 6 == 0 ? 0 : 1 + f % kCells;
    face.cell(2, f) = f % 7 == 0 ? 0 : 1 + (f * 4) % kCells;
    const float angle = 6.2831855f * unit(rng);
    face.n(1, f) = std::cos(angle);
    face.n(2, f) = std::sin(angle);
    face.Zb(1, f) = unit(rng) - 1.0f;
    face.Zb(2, f) = unit(rng) - 1.0f;
  }
  // Taken before the host routines run, so that both paths start from the same inputs and the
  // library's results go to a record of their own.
  fvface_type::fvface lib = face;
  fvface_mod::fvface_setu(face, cell);
  fvface_mod::fvface_facestat(face);

  int32_t nu = kNu, nf = kFaces;
  // The order matters: step 1 writes the side states UL and UR, which step 3 then turns into
  // primitives with the bed levels and which the status kernel also reads.
  fvcFaceSetuStep1(lib.UL.data(), lib.UR.data(), lib.cell.data(), lib.n.data(), cell.U.data(), &nu, &nf);
  fvcFaceSetuStep3(lib.ULp.data(), lib.URp.data(), lib.idx2.data(), lib.UL.data(), lib.UR.data(),
                   lib.Zb.data(), &nu, &nf);
  fvcFaceStat(lib.stat.data(), lib.idx2.data(), lib.bcstat.data(), lib.UL.data(), lib.UR.data(), &nu, &nf);
  fvcFaceUpdatedZ(lib.dZ.data(), lib.NL.data(), lib.idx3.data(), lib.cell.data(), cell.dZ.data(), &nu, &nf);
  fv::farray<float> hostDzb(kFaces), libDzb(kFaces);
  // The reference is worked out here as right bed level minus left: levels of -0.8 and -0.3 give
  // 0.5.
  for (int32_t f = 1; f <= kFaces; ++f) hostDzb(f) = face.Zb(2, f) - face.Zb(1, f);
  fvcFaceUpdatedZb2D(libDzb.data(), lib.Zb.data(), &nf);
  int wet = 0, boundary = 0;
  for (int32_t f = 1; f <= kFaces; ++f) {
    for (int32_t m = 1; m <= kNu; ++m) {
      EXPECT_TRUE(sameBits(face.UL(m, f), lib.UL(m, f))) << "UL(" << m << "," << f << ")";
      EXPECT_TRUE(sameBits(face.UR(m, f), lib.UR(m, f))) << "UR(" << m << "," << f << ")";
      EXPECT_TRUE(sameBits(face.ULp(m, f), lib.ULp(m, f))) << "ULp(" << m << "," << f << ")";
      EXPECT_TRUE(sameBits(face.URp(m, f), lib.URp(m, f))) << "URp(" << m << "," << f << ")";
    }
    EXPECT_EQ(fv::is_true(face.stat(f)), lib.stat(f) != 0) << "stat of face " << f;
    for (int32_t k = 1; k <= 2; ++k)
      EXPECT_TRUE(sameBits(face.dZ(k, f), lib.dZ(k, f))) << "dZ(" << k << "," << f << ")";
    EXPECT_TRUE(sameBits(hostDzb(f), libDzb(f))) << "dZb of face " << f;
    wet += lib.stat(f) != 0;
    boundary += face.cell(1, f) == 0 || face.cell(2, f) == 0;
  }
  // These counts guard against an empty comparison: seven faces lack a cell, and the library must
  // find some faces wet but not all 25.
  EXPECT_GT(boundary, 0);
  EXPECT_GT(wet, 0);
  EXPECT_LT(wet, kFaces);
  // A face without a right cell sees the left state with the normal momentum reversed.
  const int32_t f = 7;
  ASSERT_EQ(lib.cell(2, f), 0);
  const float nx = lib.n(1, f), ny = lib.n(2, f);
  // The first check is on the momentum along the normal, the second on the momentum along the
  // face. For a normal of (1, 0), a left momentum of (0.002, 0.001) must give (-0.002, 0.001) on
  // the right. Face 7 has cell 8 on its left, with depth 0.005, so its momenta stay below 0.0025
  // and the tolerance has to be this small.
  EXPECT_NEAR(nx * lib.UR(2, f) + ny * lib.UR(3, f), -(nx * lib.UL(2, f) + ny * lib.UL(3, f)), 1e-6f);
  EXPECT_NEAR(nx * lib.UR(3, f) - ny * lib.UR(2, f), nx * lib.UL(3, f) - ny * lib.UL(2, f), 1e-6f);
}

}  // namespace

namespace {

TEST(FaceTotalsAgainstHost, TotalFluxesWithAndWithoutViscousFluxesAgreeBitForBit) {
  fvchost::startCpuLibrary(9.81f, kHdry, 0.02f, 0.0f);
  fvglobal_mod::disable_hydros = false;
  fvglobal_mod::spherical = false;
  std::mt19937 rng(5u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  fvface_type::fvface face;
  face.NF2 = face.NF3 = kFaces;
  face.NU = kNu;
  face.L.allocate(kFaces);
  for (auto* a : {&face.FiL, &face.FiR, &face.FL, &face.FR}) a->allocate(kNu, kFaces);
  for (int32_t f = 1; f <= kFaces; ++f) {
    face.L(f) = 3.0f + 7.0f * unit(rng);
    for (int32_t m = 1; m <= kNu; ++m) {
      face.FiL(m, f) = unit(rng) / 3.0f;
      face.FiR(m, f) = unit(rng) / 7.0f;
    }
  }
  int32_t nu = kNu, nf = kFaces;
  // The pass without viscous fluxes must come first, because Fv is allocated in the second pass
  // and stays so. The host call is the same in both, whereas the library has one entry point for
  // each case.
  for (bool viscous : {false, true}) {
    if (viscous) {
      // Fv has rows for variables 2 to 4 only, so variable 1 has no viscous flux to pass in.
      face.Fv.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, kFaces}});
      for (int32_t f = 1; f <= kFaces; ++f) {
        for (int32_t m = 2; m <= kNu; ++m) face.Fv(m, f) = unit(rng) / 11.0f;
      }
    }
    // Copied before the host call so that both paths start from the same contents, which in the
    // second pass are the host's totals of the first.
    auto FL = face.FL, FR = face.FR;
    fvface_mod::fvface_flux_total(face);
    if (viscous) {
      fvcFaceFluxTotal2(FL.data(), FR.data(), face.L.data(), face.FiL.data(), face.FiR.data(), face.Fv.data(),
                        &nu, &nf);
    } else {
      fvcFaceFluxTotal1(FL.data(), FR.data(), face.L.data(), face.FiL.data(), face.FiR.data(), &nu, &nf);
    }
    for (int32_t f = 1; f <= kFaces; ++f) {
      for (int32_t m = 1; m <= kNu; ++m) {
        EXPECT_TRUE(sameBits(face.FL(m, f), FL(m, f))) << "FL(" << m << "," << f << "), viscous " << viscous;
        EXPECT_TRUE(sameBits(face.FR(m, f), FR(m, f))) << "FR(" << m << "," << f << "), viscous " << viscous;
      }
    }
  }
}

}  // namespace

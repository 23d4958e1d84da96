// The library's depth-averaged inviscid flux on the CPU path against the host solver's flux loop
// on the same faces: dry sides, bed steps up and down, supercritical and still water, inactive
// faces.  The arithmetic is the same, so the results must agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/tests/host/fvc_host_util.hpp"
#include "solver/fvflux_mod.hpp"

namespace {

constexpr int32_t kFaces = 203, kNu = 5;  // not a multiple of four: both host paths run
constexpr float kG = 9.81f, kHdry = 0.01f;

using fvchost::sameBits;

TEST(InviscidFluxAgainstHost, RoeFluxesAndTimeLimitsAgreeBitForBitOnMixedFaces) {
  fvglobal_mod::g = kG;
  fvglobal_mod::hdry = kHdry;
  fvchost::startCpuLibrary(kG, kHdry, 0.02f, 0.0f);

  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  fv::farray<float, 2> A(kNu, kFaces), B(kNu, kFaces), UL(kNu, kFaces), UR(kNu, kFaces), n(2, kFaces);
  fv::farray<float> dZb(kFaces), dP(kFaces), dx(kFaces);
  fv::farray<fv::flogical> stat(kFaces);
  for (int32_t f = 1; f <= kFaces; ++f) {
    const int kind = f % 7;
    const float hL = kind == 1 ? 0.5f * kHdry : 0.05f + 3.0f * unit(rng);
    const float hR = kind == 2 ? 0.0f : 0.05f + 3.0f * unit(rng);
    const float speed = kind == 3 ? 8.0f : 1.0f;  // supercritical faces
    A(1, f) = hL;
    B(1, f) = hR;
    for (int32_t m = 2; m <= 3; ++m) {
      A(m, f) = kind == 4 ? 0.0f : hL * speed * (unit(rng) - 0.5f);
      B(m, f) = kind == 4 ? 0.0f : hR * speed * (unit(rng) - 0.5f);
    }
    for (int32_t m = 4; m <= kNu; ++m) A(m, f) = B(m, f) = unit(rng);
    for (int32_t m = 1; m <= kNu; ++m) {
      UL(m, f) = A(m, f);
      UR(m, f) = B(m, f);
    }
    const float angle = 6.2831855f * unit(rng);
    n(1, f) = std::cos(angle);
    n(2, f) = std::sin(angle);
    dZb(f) = kind == 5 ? 2.0f * (unit(rng) - 0.5f) : (kind == 4 ? hL - hR : 0.1f * (unit(rng) - 0.5f));
    dP(f) = kind == 6 ? 0.3f * (unit(rng) - 0.5f) : 0.0f;
    dx(f) = 1.0f + 10.0f * unit(rng);
    stat(f) = fv::to_flogical(f % 11 != 0 && !(f >= 40 && f <= 43));
  }
  fv::farray<float, 2> hostL(kNu, kFaces), hostR(kNu, kFaces), hostDt(2, kFaces);
  fv::farray<float, 2> libL(kNu, kFaces), libR(kNu, kFaces), libDt(2, kFaces);
  hostL.fill(-5.0f);
  hostR.fill(-5.0f);
  libL.fill(-5.0f);
  libR.fill(-5.0f);
  fvflux_mod::external_inviscid_flux(hostL, hostR, hostDt, A, B, UL, UR, n, dZb, dP, dx, stat);
  int32_t nu = kNu, nf = kFaces;
  fvcFluxExternalInviscid(libL.data(), libR.data(), libDt.data(), A.data(), B.data(), UL.data(), UR.data(),
                          n.data(), dZb.data(), dP.data(), dx.data(), stat.data(), &nu, &nf);
  int zeroMass = 0;
  for (int32_t f = 1; f <= kFaces; ++f) {
    for (int32_t m = 1; m <= kNu; ++m) {
      EXPECT_TRUE(sameBits(hostL(m, f), libL(m, f)))
          << "FiL(" << m << "," << f << "): host " << hostL(m, f) << ", library " << libL(m, f);
      EXPECT_TRUE(sameBits(hostR(m, f), libR(m, f)))
          << "FiR(" << m << "," << f << "): host " << hostR(m, f) << ", library " << libR(m, f);
    }
    for (int32_t k = 1; k <= 2; ++k)
      EXPECT_TRUE(sameBits(hostDt(k, f), libDt(k, f))) << "CFL_dt of face " << f;
    zeroMass += fv::is_true(stat(f)) && libL(1, f) == 0.0f;
  }
  EXPECT_GT(zeroMass, 0) << "some active faces must be cut by the dry-side guard or be at rest";
  // Still water over a flat bed carries no flux at all.
  const int32_t still = 4 * 7 + 4;
  EXPECT_EQ(libL(1, still), 0.0f);
  EXPECT_NEAR(libL(2, still), 0.0f, 1e-5f * kG * A(1, still) * A(1, still));
}

}  // namespace

// The time integration eight columns at a time must give the bits of the one-column loop of
// fvcell_column_steps, case by case where its branches part: an emptied column, a carry that
// rounds away or is lost, a film that drops its momentum, flow at rest, no friction, stiff
// friction, signed zeros, a level bed beside a slope and a column that takes no part.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/include/fvcell_arith.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_steps_avx2.hpp"
#include "solver/fvflux_avx2.hpp"

namespace {

struct column {
  int32_t stat;
  float h, qx, qy, f0, f1, f2, s0, s1, s2, sf, carry, gx, gy;
};

constexpr float dt = 0.5f;

// the run's gravity, wet depth and friction weight, the globals' own restored after
class run_settings : public ::testing::Test {
  float g = fvglobal_mod::g, hwet = fvglobal_mod::hwet, theta = fvglobal_mod::theta_s;

 protected:
  void SetUp() override {
    if (!fvflux_mod::fvflux_avx2_usable()) GTEST_SKIP() << "the processor has no AVX2";
    fvglobal_mod::g = 9.81f;
    fvglobal_mod::hwet = 0.01f;
    fvglobal_mod::theta_s = 0.5f;
  }
  void TearDown() override {
    fvglobal_mod::g = g;
    fvglobal_mod::hwet = hwet;
    fvglobal_mod::theta_s = theta;
  }
};

// depth 0.4 m unless said; the lanes of a block in turn
const column cases[8] = {
    {-1, 0.4f, 0.3f, -0.1f, 0.02f, 0.01f, -0.02f, 0.001f, 0.0f, 0.0f, -0.05f, 1.0e-9f, 0.02f,
     -0.01f},  // deep flow
    {0, 0.4f, 0.3f, 0.1f, 0.02f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f, -0.05f, 3.0e-8f, 0.02f,
     0.0f},  // takes no part
    // emptied: the outflow of the step a little more than the water
    {-1, 0.01f, 0.002f, 0.001f, (0.01f + 5.0e-6f) / dt, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f, 2.0e-9f, 0.0f,
     0.01f},
    {-1, 2.0e-4f, 1.0e-5f, 0.0f, 1.0e-4f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f, -3.0f, 0.0f, 0.01f,
     0.01f},  // a film
    {-1, 1.5f, -0.0f, 0.2f, -0.0f, -0.0f, 0.01f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
     0.0f},  // no friction, -0
    {-1, 0.3f, 0.0f, 0.0f, 0.0f, 0.02f, -0.01f, 0.0f, 0.0f, 0.0f, -0.4f, 0.0f, -0.05f, 0.0f},  // at rest
    {-1, 0.02f, 0.01f, 0.004f, 0.001f, 0.003f, 0.001f, 0.0f, 0.0f, 0.0f, -40.0f, 0.0f, 0.1f, 0.05f},  // stiff
    // a change below the depth's last place, carried
    {-1, 4.0f, 1.0f, 0.5f, 1.0e-8f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.001f, 1.0e-7f, 0.0f, 0.0f},
};

struct columns {
  std::vector<int32_t> stat, idx3;
  std::vector<float> U, F, S, sf, dh, dz, carry, grad;
  explicit columns(const std::vector<column>& c) {
    for (size_t i = 0; i < c.size(); ++i) {
      stat.push_back(c[i].stat);
      idx3.push_back(static_cast<int32_t>(i) + 1);
      U.insert(U.end(), {c[i].h, c[i].qx, c[i].qy});
      F.insert(F.end(), {c[i].f0, c[i].f1, c[i].f2});
      S.insert(S.end(), {c[i].s0, c[i].s1, c[i].s2});
      sf.push_back(c[i].sf);
      dh.push_back(-7.0f);
      dz.push_back(-7.0f);
      carry.push_back(c[i].carry);
      grad.insert(grad.end(), {c[i].gx, c[i].gy});
    }
  }
  fvcell_mod::steps8_arrays arrays(bool carried, bool sloped) {
    return {.stat = stat.data(),
            .idx3 = idx3.data(),
            .U = U.data(),
            .F = F.data(),
            .S = S.data(),
            .sf = sf.data(),
            .dh = dh.data(),
            .dz = dz.data(),
            .carry = carried ? carry.data() : nullptr,
            .grad = sloped ? grad.data() : nullptr,
            .quarter_g = 0.25f * fvglobal_mod::g,
            .hwet = fvglobal_mod::hwet,
            .theta = fvglobal_mod::theta_s,
            .dt = dt};
  }
  // fvcell_column_steps' one-column loop
  bool one_column(size_t i, bool carried, bool sloped) {
    if (!(stat[i] & 1)) return true;
    float* u = &U[3 * i];
    float* f = &F[3 * i];
    const float fs = 0.0f + f[0], ss = 0.0f + S[3 * i];
    const bool ok = carried ? fvcell_arith::carried_depth_change(u[0], fs, ss, dt, carry[i], dh[i])
                            : fvcell_arith::depth_change(u[0], fs, ss, dt, dh[i]);
    if (sloped && (grad[2 * i] != 0.0f || grad[2 * i + 1] != 0.0f)) {
      const float q = 0.25f * fvglobal_mod::g * dh[i];
      f[1] += q * grad[2 * i];
      f[2] += q * grad[2 * i + 1];
    }
    fvcell_mod::timeint_2d({u, 3}, {f, 3}, {&S[3 * i], 3}, sf[i], dh[i], dt, {});
    dz[i] = u[0];
    return ok;
  }
  std::vector<uint32_t> bits() const {
    std::vector<uint32_t> b;
    for (const auto* v : {&U, &F, &dh, &dz, &carry})
      for (const float x : *v) b.push_back(std::bit_cast<uint32_t>(x));
    return b;
  }
};

class StepsInLanes : public run_settings {};

TEST_F(StepsInLanes, GiveTheBitsOfTheOneColumnLoop) {
  // the cases in turn in the lanes, and shifted by three lanes over two blocks
  std::vector<column> c(cases, cases + 8);
  for (int k = 0; k < 8; ++k) c.push_back(cases[(k + 3) % 8]);
  for (const bool carried : {true, false})
    for (const bool sloped : {true, false}) {
      SCOPED_TRACE(testing::Message() << "carried " << carried << " sloped " << sloped);
      columns lanes(c), one(c);
      for (int32_t b = 0; b < 2; ++b)
        ASSERT_TRUE(fvcell_mod::column_steps8(lanes.arrays(carried, sloped), 8 * b + 1));
      for (size_t i = 0; i < c.size(); ++i) ASSERT_TRUE(one.one_column(i, carried, sloped));
      EXPECT_EQ(lanes.bits(), one.bits());
      // the fixture empties its column and stops its film
      EXPECT_EQ(lanes.U[3 * 2], fvcell_arith::eps);
      EXPECT_EQ(lanes.U[3 * 3 + 1], 0.0f);
    }
}

TEST_F(StepsInLanes, LeaveABlockWithAnOverdrawnColumnOrAnotherLayoutToTheOneColumnLoop) {
  std::vector<column> c(cases, cases + 8);
  c[5].f0 = 1.0f;  // more than its water in the step
  columns overdrawn(c);
  const std::vector<uint32_t> before = overdrawn.bits();
  EXPECT_FALSE(fvcell_mod::column_steps8(overdrawn.arrays(true, true), 1));
  EXPECT_EQ(overdrawn.bits(), before);
  // (a NaN flux fails the same test)
  c[5].f0 = std::bit_cast<float>(0x7fc00000u);
  columns nan(c);
  EXPECT_FALSE(fvcell_mod::column_steps8(nan.arrays(true, true), 1));
  columns other(std::vector<column>(cases, cases + 8));
  other.idx3[4] = 1;
  EXPECT_FALSE(fvcell_mod::column_steps8(other.arrays(true, true), 1));
}

}  // namespace

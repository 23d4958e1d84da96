// Flux limiting, the volume limit, the carry over the external sub-loop, constituent fluxes, and
// the faces and cells that take the final fluxes: on a channel of four 10 m cells with a
// nodestring between cells 2 and 3, or on hand-made structure records.
#include <cmath>

#include "solver/fvflux_mod.hpp"
#include "solver/fvsource_mod.hpp"
#include "structures/tests/struct_fixture.hpp"

namespace {

using structtest::StructTest;
using fvstruct_type::fvstruct;

class Limit : public StructTest {
 protected:
  bool channel(const std::string& flux_function, int ntrace = 0) {
    if (ntrace > 0) {
      ctrl.ntrace = ntrace;
      ctrl.trace.ws.allocate(ntrace);
      ctrl.trace.Kd.allocate(ntrace);
      ctrl.trace.water_age.allocate(ntrace);
    }
    if (!build(4, 1, 10.0, [](double, double) { return 0.0f; }, [&] { return ns_column(2, "1"); })) return false;
    block("NODESTRING", "1").flux_function = flux_function;
    blocks_.back().properties[0] = 0.5f;
    return construct();
  }
  fvstruct_type::fvstruct_flux& f() { return *list(1).flux; }
};

TEST_F(Limit, AnOpenWaterFluxIsCutToZeroAgainstTheOpenWaterFlowPassedWhenSmallerAndReplacedWhenLarger) {
  // The open-water cap is the limit of the NLSWE structures (rated flows have their own, below).
  ASSERT_TRUE(channel("NLSWE")) << fverror_mod::errstr();
  levels([](double x, double) { return x < 20.0 ? 2.0f : 0.0f; });  // a dam break to a dry side
  update();
  // Open water: the Roe flux of the face.
  fvstruct_mod::do_flux_limit(list(1), face, 1.0f);
  const float weir = f().FA0(1, 1);
  ASSERT_GT(weir, 0.0f);
  std::array<float, 3> FL{}, FR{};
  std::array<float, 2> dt{};
  {
    const std::array<float, 3> UL = {f().A.U(1, 1), 0.0f, 0.0f}, UR = {f().B.U(1, 1), 0.0f, 0.0f};
    const int32_t e = face.idx3(list(1).ns(1).faces(1));
    const float s = list(1).ns(1).fsign(1);
    fvflux_mod::external_inviscid_flux_scalar(FL, FR, dt, UL, UR, UL, UR, {face.n(1, e) * s, face.n(2, e) * s},
                                              face.dZb(e) * s, 0.0f, face.CFL_dx(e));
  }
  const float cap = FL[0] * 10.0f;
  struct row {
    float raw, fa;
  };
  for (const row& r : {row{0.5f * cap, 0.5f * cap}, row{-1.0f, 0.0f}, row{10.0f * cap, cap}, row{cap, cap}}) {
    f().FA0(1, 1) = r.raw;
    f().FB0(1, 1) = -r.raw;
    fvstruct_mod::do_flux_limit(list(1), face, 1.0f);
    EXPECT_FLOAT_EQ(f().FA(1, 1), r.fa) << r.raw;
    EXPECT_FLOAT_EQ(f().Qlim, r.fa);
  }
  // With the limit off the raw fluxes pass.
  list(1).nlswe_limit = false;
  f().FA0(1, 1) = 10.0f * cap;
  f().Q = 10.0f * cap;
  fvstruct_mod::do_flux_limit(list(1), face, 1.0f);
  EXPECT_EQ(f().FA(1, 1), 10.0f * cap);
  EXPECT_EQ(f().Qlim, f().Q);
}

TEST_F(Limit, AReachedVolumeLimitShutsTheStructureWhileTheCountedVolumeGoesOnGrowing) {
  fvstruct s;
  s.loc_type = fvstruct_type::LOC_LINKEDZONES;
  s.flux.emplace();
  s.flux->FA.allocate(3, 1);
  s.flux->FB.allocate(3, 1);
  s.vollim.emplace();
  s.vollim->time.allocate(1);
  s.vollim->volume.allocate(1);
  s.vollim->volume(1) = 50.0f;
  for (int k = 1; k <= 4; ++k) {
    s.flux->Qlim = 2.0f;
    s.flux->FA(1, 1) = 2.0f;
    fvstruct_mod::check_volume_limit(s, 10.0f);
    fvstruct_mod::apply_volume_limit(s);
    EXPECT_EQ(s.vollim->vol, 20.0f * k);
    EXPECT_EQ(s.vollim->reached, k >= 3) << k;
    EXPECT_EQ(s.flux->FA(1, 1), k >= 3 ? 0.0f : 2.0f);
  }
}

TEST_F(Limit, TheSubLoopVolumeIsCarriedAsTheMeanFluxOfTheInternalStepAndTheAccumulatorsCleared) {
  ASSERT_TRUE(channel("WEIR")) << fverror_mod::errstr();
  for (auto [fa, dte] : {std::pair{2.0f, 1.0f}, std::pair{2.0f, 1.0f}, std::pair{0.0f, 2.0f}}) {
    f().FA(1, 1) = fa;
    f().FB(1, 1) = -fa;
    fvstruct_mod::fvstruct_integrate_mass_flux(list, dte);
  }
  fvstruct_mod::fvstruct_correct_mass_flux(list, 4.0f);
  EXPECT_EQ(f().FA(1, 1), 1.0f);  // half the sub-steps without flow: half the flux
  EXPECT_EQ(f().FB(1, 1), -1.0f);
  EXPECT_EQ(f().FAacc(1), 0.0f);
  EXPECT_EQ(f().FBacc(1), 0.0f);
}

TEST_F(Limit, ConstituentsLeaveAtTheUpstreamConcentrationAndArriveTreatedBySideBAlone) {
  ASSERT_TRUE(channel("WEIR", 1)) << fverror_mod::errstr();
  levels([](double x, double) { return x < 20.0 ? 2.0f : 0.0f; });
  for (int32_t c = 1; c <= cell.NC2; ++c) cell.U(4, c) = cell.U(1, c) * 10.0f;  // 10 units
  fvcell_mod::fvcell_calc_uprim(cell);
  list(1).scal->sfunc = 1;
  update();
  fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  fvstruct_mod::fvstruct_flux_scalar(list);
  ASSERT_GT(f().FA(1, 1), 0.0f);
  EXPECT_NEAR(f().FA(4, 1), 10.0f * f().FA(1, 1), 1e-4f);
  EXPECT_NEAR(f().FA(4, 1) + f().FB(4, 1), 0.0f, 1e-4f);  // NONE conserves the constituent
  // TREATMENT: concentrations above cmin are scaled and clamped.
  list(1).scal->sfunc = 4;
  list(1).scal->cmin(1) = 5.0f;
  list(1).scal->cfact(1) = 0.3f;
  fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  fvstruct_mod::fvstruct_flux_scalar(list);
  EXPECT_NEAR(f().FB(4, 1), 5.0f * f().FB(1, 1), 1e-4f);  // max(10 x 0.3, 5)
  EXPECT_NEAR(f().FA(4, 1), 10.0f * f().FA(1, 1), 1e-4f);
  // The constituent rows are rebuilt by each limiting, not summed over the steps.
  fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  fvstruct_mod::fvstruct_flux_scalar(list);
  EXPECT_NEAR(f().FA(4, 1), 10.0f * f().FA(1, 1), 1e-4f);
}

TEST_F(Limit, ThePlainStructureReplacesItsFaceFluxesAndAnUnbalancedOneIsReported) {
  ASSERT_TRUE(channel("WEIR")) << fverror_mod::errstr();
  levels([](double x, double) { return x < 20.0 ? 2.0f : 0.0f; });
  update();
  fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  const int32_t j = list(1).ns(1).faces(1);
  const int32_t e = face.idx3(j);
  face.FL.fill(7.0f);
  face.FR.fill(7.0f);
  face.FiL.fill(7.0f);
  fvface_mod::fvface_structflux(face, &list, 2);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  // Side A (west) is the face's left or right by the sign of the face.
  const bool west_left = list(1).ns(1).fsign(1) > 0.0f;
  auto& TA = west_left ? face.FL : face.FR;
  auto& TB = west_left ? face.FR : face.FL;
  for (int32_t c = 1; c <= face.NU; ++c) {
    EXPECT_EQ(TA(c, e), f().FA(c, 1)) << c;
    EXPECT_EQ(TB(c, e), f().FB(c, 1)) << c;
  }
  // What side B receives no longer matches what side A gives.
  f().FB(1, 1) = 0.5f * f().FB(1, 1);
  testing::internal::CaptureStdout();
  fvface_mod::fvface_structflux(face, &list, 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fverror_mod::errstr(),
            "Structure A-side and B-side flows are numerically inconsistent. Structure 1.");
}

TEST_F(Limit, AZoneSideTakesItsFlowsInflowWithTheOtherSidesConcentrationOutflowWithItsOwn) {
  ctrl.ntrace = 1;
  ctrl.trace.ws.allocate(1);
  ctrl.trace.Kd.allocate(1);
  ctrl.trace.water_age.allocate(1);
  ASSERT_TRUE(build(2, 1, 10.0, [](double, double) { return 0.0f; }));
  levels([](double, double) { return 2.0f; });
  for (int32_t c = 1; c <= 2; ++c) cell.U(4, c) = 2.0f * 3.0f;  // concentration 3
  cell.S.fill(0.0f);
  cell.S(1, 2) = 0.5f;  // an inflow boundary's volume in cell 2, with its own load
  cell.S(4, 2) = 0.5f * 100.0f;
  fv::farray<int32_t> cells(2);
  cells(1) = 1;
  cells(2) = 2;
  fv::farray<float, 2> F(3, 2);
  F(1, 1) = 100.0f;   // leaves cell 1
  F(1, 2) = -100.0f;  // enters cell 2
  const std::array<float, 1> cup = {8.0f};
  fv::farray<float> w(2);
  fvsource_mod::struct_source_zwts(cell.S, cell.stat, F, cup, cells, w, cell.U, cell.idx3, cell.NL, cell.A);
  EXPECT_NEAR(cell.S(1, 1), -1.0f, 1e-6f);
  EXPECT_NEAR(cell.S(4, 1), -3.0f, 1e-5f);  // at its own concentration
  EXPECT_NEAR(cell.S(1, 2), 1.5f, 1e-6f);
  // Only the structure's own volume is loaded at the inflow concentration.
  EXPECT_NEAR(cell.S(4, 2), 50.0f + 8.0f, 1e-4f);
  EXPECT_TRUE(fv::is_true(cell.stat(1)) && fv::is_true(cell.stat(2)));
}

}  // namespace

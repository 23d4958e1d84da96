// Cell source bookkeeping: the reset, the atmosphere's terms, the dispatch of the physical terms
// and the bottom roughness taken from the sediment model.
#include <cmath>

#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

class CellSources : public CellTest {
 protected:
  void make(int32_t n) {
    fvcell_mod::fvcell_construct(cell, {n, n}, {0, 0}, 3, 1, ctrl);
    for (int32_t c = 1; c <= n; ++c) {
      cell.idx3(c) = cell.idx2(c) = c;
      cell.NL(c) = 1;
    }
  }
};

TEST_F(CellSources, ResetClearsTheSourcesAndTheAtmosphereAddsItsStoredOnes) {
  make(2);
  cell.S.fill(3.0f);
  fvcell_mod::fvcell_reset_source(cell);
  EXPECT_EQ(cell.S(3, 2), 0.0f);
  fv::farray<float, 2> sa(3, 2);
  sa.fill(0.25f);
  fv::farray<float> us(2);
  us.fill(0.02f);
  fvcell_mod::atmos_view atmos;
  atmos.S = &sa;
  atmos.utau_s = &us;
  fvcell_mod::fvcell_atmos(cell, atmos);  // not updated this step: sources only
  fvcell_mod::fvcell_atmos(cell, atmos);
  EXPECT_EQ(cell.S(2, 1), 0.5f);
  EXPECT_EQ(cell.utau_s(1), 0.0f);
  atmos.updated = true;
  fvcell_mod::fvcell_atmos(cell, atmos);
  EXPECT_EQ(cell.utau_s(2), 0.02f);
}

TEST_F(CellSources, BedFrictionReachesTheFrictionFactorUnlessHydrodynamicsAreOff) {
  make(1);
  fvglobal_mod::incl_bed_fric = true;
  fvglobal_mod::bot_drag_mod = 1;
  cell.U(1, 1) = cell.dZ(1) = 1.0f;
  cell.U(2, 1) = 1.0f;
  cell.bot_rough(1) = 0.03f;
  fvglobal_mod::disable_hydros = true;
  fvcell_mod::fvcell_source(cell, ctrl, 1.0f);
  EXPECT_EQ(cell.Sf(1), 0.0f);
  fvglobal_mod::disable_hydros = false;
  fvcell_mod::fvcell_source(cell, ctrl, 1.0f);
  EXPECT_LT(cell.Sf(1), 0.0f);
  // Manning's law for h = 1, u = 1: Sf = -g n^2 |u| / h^(4/3) to a few per cent.
  EXPECT_NEAR(cell.Sf(1), -9.81 * 0.03 * 0.03, 0.05 * 9.81 * 0.03 * 0.03);
}

TEST_F(CellSources, AZeroBottomRoughnessGivesNoBedFrictionUnderEitherDragModel) {
  // BOTTOM ROUGHNESS == 0 through the materials (which floor a roughness at 2^-23): a 7 m/s
  // current over a flat bed 10 m deep keeps its speed.  The floored value used to drag as a
  // roughness height of 2^-23 m, Cd = 4e-4, slowing the current by 1.9e-3 m/s2.
  ctrl.global_bottom_roughness = 0.0f;
  const meshtest::rect r(2, 1, 10.0, 300000.0, 6000000.0);
  ASSERT_TRUE(build_model(meshtest::make_2dm(r.nodes, r.elems))) << err();
  fvglobal_mod::incl_bed_fric = true;
  fvglobal_mod::disable_hydros = false;
  for (const int32_t model : {1, 2}) {  // MANNING, KS
    fvglobal_mod::bot_drag_mod = model;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      cell.U(1, c) = cell.dZ(c) = 10.0f;
      cell.U(2, c) = 70.0f;
      cell.U(3, c) = 0.0f;
      cell.Sf(c) = cell.utau_b(c) = -1.0f;
    }
    fvcell_mod::fvcell_source(cell, ctrl, 1.0f);
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      EXPECT_EQ(cell.Sf(c), 0.0f) << "drag model " << model << " cell " << c;
      EXPECT_EQ(cell.utau_b(c), 0.0f) << "drag model " << model << " cell " << c;
    }
  }
}

TEST_F(CellSources, TheWaterQualityModelsBedDragAddsToTheBedFriction) {
  make(2);
  fvglobal_mod::incl_bed_fric = true;
  fvglobal_mod::bot_drag_mod = 1;
  fvglobal_mod::disable_hydros = false;
  for (int32_t c = 1; c <= 2; ++c) {
    cell.U(1, c) = cell.dZ(c) = 1.0f;
    cell.U(2, c) = 1.0f;
    cell.bot_rough(c) = 0.03f;
  }
  fvcell_mod::fvcell_source(cell, ctrl, 1.0f);
  const float sf = cell.Sf(1), ut = cell.utau_b(1);
  // the drag coefficient cb of the model on column 1 only: Sf - cb |u| / dz, utau = |u| sqrt(cd + cb)
  fv::farray<double> bio(2);
  bio(1) = 0.004;
  bio(2) = 0.0;
  fvcell_mod::fvcell_source(cell, ctrl, 1.0f, nullptr, {}, &bio);
  EXPECT_FLOAT_EQ(cell.Sf(1), static_cast<float>(sf - 0.004));
  EXPECT_FLOAT_EQ(cell.utau_b(1), static_cast<float>(std::sqrt(double(ut) * ut + 0.004)));
  EXPECT_FLOAT_EQ(cell.Sf(2), sf);
  // without bed friction the model's drag is not applied either
  fvglobal_mod::incl_bed_fric = false;
  cell.Sf.fill(0.0f);
  fvcell_mod::fvcell_source(cell, ctrl, 1.0f, nullptr, {}, &bio);
  EXPECT_EQ(cell.Sf(1), 0.0f);
  fvglobal_mod::incl_bed_fric = true;
}

TEST_F(CellSources, TheSedimentBedChangeMovesTheColumnsAndTheirGhostsOnlyWithCoupledMorphology) {
  fvcell_mod::fvcell_construct(cell, {2, 2}, {1, 1}, 3, 1, ctrl);
  for (int32_t c = 1; c <= 2; ++c) {
    cell.idx3(c) = cell.idx2(c) = c;
    cell.NL(c) = 1;
  }
  cell.ghost(3).cell = 2;
  for (auto* a : {&cell.sed.Zb0, &cell.sed.dZb0, &cell.sed.dZb}) a->allocate(2);
  cell.sed.Zb0(1) = -2.0f;
  cell.sed.Zb0(2) = -3.0f;
  cell.sed.dZb0(2) = 0.5f;  // carried in by a restart
  for (int32_t k = 1; k <= 3; ++k) cell.Zb(k) = -9.0f;
  const std::vector<float> delta = {0.25f, -0.125f};
  fvglobal_mod::morph_coupled = false;
  fvcell_mod::fvcell_update_bathy(cell, delta);
  EXPECT_EQ(cell.Zb(1), -9.0f);
  fvglobal_mod::morph_coupled = true;
  fvcell_mod::fvcell_update_bathy(cell, delta);
  fvglobal_mod::morph_coupled = false;
  EXPECT_EQ(cell.sed.dZb(2), 0.375f);
  EXPECT_EQ(cell.Zb(1), -1.75f);
  EXPECT_EQ(cell.Zb(2), -2.625f);
  EXPECT_EQ(cell.Zb(3), -2.625f);  // the ghost beside column 2
}

TEST_F(CellSources, SedimentRoughnessBecomesAManningValueWithItsFloors) {
  make(4);
  fvglobal_mod::bot_drag_mod = 1;
  fvglobal_mod::hwet = 0.01f;
  const float depth[4] = {2.0f, 0.001f, 1.0f, 0.1f};
  for (int32_t c = 1; c <= 4; ++c) cell.U(1, c) = depth[c - 1];
  const std::vector<float> ks = {0.05f, 0.0f, 1e-9f, 1.2f};
  fvcell_mod::fvcell_update_bot_rough(cell, ks);
  const auto manning = [](double h, double k) {
    return 0.41 * std::pow(h, 0.16666699945926666) / (std::sqrt(9.81) * std::log(11.0 * h / k));
  };
  EXPECT_REL(cell.bot_rough(1), manning(2.0, 0.05), 1e-5);
  // ks is floored at 1 mm and the depth at hwet (with those floors n stays above its own 0.01)
  EXPECT_REL(cell.bot_rough(2), manning(0.01, 0.001), 1e-5);
  EXPECT_REL(cell.bot_rough(3), manning(1.0, 0.001), 1e-5);
  // ks of 1.2 m in 0.1 m of water (beyond 11 h): finite, positive and rough, not a sign flip.
  EXPECT_TRUE(std::isfinite(cell.bot_rough(4)));
  EXPECT_REL(cell.bot_rough(4), 0.41 * std::pow(0.1, 0.16666699945926666) / (std::sqrt(9.81) * std::log(1.1)),
             1e-5);
}

TEST_F(CellSources, RoughnessNearElevenDepthsStaysBoundedAndGrowsWithKs) {
  make(3);
  fvglobal_mod::bot_drag_mod = 1;
  for (int32_t c = 1; c <= 3; ++c) cell.U(1, c) = 1.0f;
  const std::vector<float> ks = {5.0f, 10.999f, 11.0f};
  fvcell_mod::fvcell_update_bot_rough(cell, ks);
  EXPECT_LT(cell.bot_rough(1), cell.bot_rough(2));
  EXPECT_EQ(cell.bot_rough(2), cell.bot_rough(3));
  EXPECT_LT(cell.bot_rough(3), 2.0f);
}

TEST_F(CellSources, RoughnessHeightModelTakesTheSedimentValuesAsTheyAre) {
  make(2);
  fvglobal_mod::bot_drag_mod = 2;
  const std::vector<float> ks = {0.05f, 0.0f};
  fvcell_mod::fvcell_update_bot_rough(cell, ks);
  EXPECT_EQ(cell.bot_rough(1), 0.05f);
  EXPECT_EQ(cell.bot_rough(2), 0.0f);
}

}  // namespace

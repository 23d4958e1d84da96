// Flux functions of flow structures on a channel of four 10 m cells with nodestrings across it:
// the broad-crested weir law free and submerged, in the face-by-face and linked forms, porous
// seepage by Darcy's law, the flux matrix, the flow time series, walls, and the spreading of a
// total over the faces of a side.
#include <cmath>

#include "structures/tests/struct_fixture.hpp"

namespace {

using structtest::StructTest;
using fvstruct_type::fvstruct;

// The weir law per metre of crest with the default coefficients, in double precision: the lowest
// submergence factor 0.7 held only as far as the drowned crest passes it, Hd sqrt(2 g (Hu - Hd)).
double weir(double hu, double hd) {
  const double q = 1.705 * std::pow(hu, 1.5);
  if (hd <= 1.1920929e-07) return q;
  const double drowned = hd * std::sqrt(2.0 * 9.81 * std::max(hu - hd, 0.0)) / q;
  return q * std::max(std::pow(1.0 - std::pow(hd / hu, 8.55), 0.556), std::min(0.7, drowned));
}

class Flux : public StructTest {
 protected:
  // Four cells of 10 m in a row; nodestring 1 between cells 2 and 3 (side A is the west).
  bool channel(const std::function<float(double, double)>& zb = [](double, double) { return 0.0f; }) {
    return build(4, 1, 10.0, zb, [&] { return ns_column(2, "1") + ns_column(1, "2") + ns_column(3, "3"); });
  }
  // West half at level a, east half at b.
  void two_levels(float a, float b) {
    levels([=](double x, double) { return x < 20.0 ? a : b; });
  }
  fvstruct& one() { return list(1); }
  void flux() { fvstruct_mod::do_flux(one(), cell, face); }
};

TEST_F(Flux, ANodestringWeirPassesTheWeirLawFreeSubmergedAndAtTheLowestSubmergenceFactor) {
  ASSERT_TRUE(channel());
  block("NODESTRING", "1").flux_function = "WEIR";
  blocks_.back().properties[0] = 1.0f;  // crest level
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  struct row {
    float a, b;
    double q;  // per metre of crest, A to B
  };
  const row rows[] = {
      {2.0f, 0.0f, weir(1.0, -1.0)},   // side B below the crest: free flow
      {2.0f, 1.9f, weir(1.0, 0.9)},    // submerged: S = (1 - 0.9^8.55)^0.556, about 0.7484
      {2.0f, 1.95f, weir(1.0, 0.95)},  // submergence term 0.562, below 0.7 and above the drowned bound
      {2.0f, 1.99f, weir(1.0, 0.99)},  // the drowned bound: 0.99 sqrt(2 g 0.01)
      {1.9f, 2.0f, -weir(1.0, 0.9)},   // from B to A
      {2.0f, 2.0f, 0.0},               // equal heads: no flow
      {0.8f, 0.5f, 0.0},               // both below the crest
  };
  for (const row& r : rows) {
    two_levels(r.a, r.b);
    flux();
    const double expected = r.q * 10.0;  // seglen 10 m
    EXPECT_NEAR(one().flux->FA0(1, 1), expected, 2e-6 * std::max(1.0, std::fabs(expected))) << r.a << " " << r.b;
    EXPECT_EQ(one().flux->FB0(1, 1), -one().flux->FA0(1, 1));
    EXPECT_EQ(one().flux->Q, one().flux->FA0(1, 1));
  }
  // Check values of the submerged cases.
  EXPECT_NEAR(weir(1.0, 0.9), 1.276, 5e-4);
  EXPECT_NEAR(weir(1.0, 0.95), 1.705 * 0.5623, 2e-4);  // the law's own factor: m = 0.7 would pass 1.1935
  EXPECT_NEAR(weir(1.0, 0.99), 0.99 * std::sqrt(2.0 * 9.81 * 0.01), 1e-6);
  // A closed gate passes nothing.
  two_levels(2.0f, 0.0f);
  one().flux->fraction_open = 0.0f;
  flux();
  EXPECT_EQ(one().flux->Q, 0.0f);
}

TEST_F(Flux, AWeirCrestGivenAboveTheBedStandsOnTheHigherOfTheTwoBeds) {
  ASSERT_TRUE(channel([](double x, double) { return x < 20.0 ? 0.5f : 0.2f; }));
  block("NODESTRING", "1").flux_function = "WEIR_DZ";
  blocks_.back().properties[0] = 0.3f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(1.8f, 0.0f);  // 1.0 m above the crest at 0.8
  flux();
  EXPECT_NEAR(one().flux->Q, 10.0 * weir(1.0, -1.0), 2e-5);
}

TEST_F(Flux, ALinkedWeirTakesTheMeanLevelsAndPassesNothingAtEqualHeads) {
  ASSERT_TRUE(channel());
  block("LINKEDNODESTRINGS", "2", "3").flux_function = "WEIR";
  blocks_.back().properties[0] = 1.0f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  // Side A is west of nodestring 2 (cell 1), side B east of nodestring 3 (cell 4).
  levels([](double x, double) { return x < 10.0 ? 2.0f : x > 30.0 ? 1.9f : 0.0f; });
  flux();
  // Crest length: the mean of the two nodestring lengths, 10 m.
  EXPECT_NEAR(one().flux->Q, 10.0 * weir(1.0, 0.9), 2e-5);
  EXPECT_NEAR(one().flux->FA0(1, 1), one().flux->Q, 1e-6);
  EXPECT_NEAR(one().flux->FB0(1, 1), -one().flux->Q, 1e-6);
  levels([](double x, double) { return x < 10.0 || x > 30.0 ? 2.0f : 0.0f; });
  flux();
  EXPECT_EQ(one().flux->Q, 0.0f);
}

TEST_F(Flux, APorousStructurePassesDarcySeepageBetweenTheTwoLevels) {
  ASSERT_TRUE(channel([](double x, double) { return x < 20.0 ? 1.0f : 1.5f; }));
  block("NODESTRING", "1").flux_function = "POROUS";
  blocks_.back().properties[0] = 0.01f;  // conductivity [m s-1]
  blocks_.back().properties[1] = 5.0f;   // width along the flow [m]
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(3.0f, 2.5f);  // depths 2 m and 1 m
  flux();
  // 0.5 x (2 + 1) x 0.01 x 0.5 / 5 x 10
  EXPECT_NEAR(one().flux->Q, 0.015, 1e-8);
  two_levels(2.5f, 3.0f);
  flux();
  EXPECT_LT(one().flux->Q, 0.0f);
  EXPECT_GT(one().flux->FB0(1, 1), 0.0f);
}

TEST_F(Flux, AFluxMatrixIsInterpolatedBilinearlyHeldAtItsEdgesAndScaledByItsFactor) {
  ASSERT_TRUE(channel());
  file("matrix.csv", "flow matrix\n2,0,1,2\n0,0,1,2\n1,0,0.5,1\n");
  auto& b = block("LINKEDNODESTRINGS", "2", "3");
  b.flux_function = "MATRIX";
  b.flux_file = "matrix.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  struct row {
    float a, b;
    double q;
  };
  for (const row& r : {row{1.5f, 0.5f, 2.25}, row{5.0f, -1.0f, 4.0}, row{0.0f, 0.0f, 0.0}}) {
    levels([=](double x, double) { return x < 10.0 ? r.a : x > 30.0 ? r.b : -1.0f; });
    flux();
    EXPECT_NEAR(one().flux->Q, r.q, 1e-6) << r.a << " " << r.b;
  }
}

TEST_F(Flux, AMatrixWithUpstreamLevelsOutOfOrderIsRefused) {
  ASSERT_TRUE(channel());
  file("matrix.csv", "flow matrix\n1,0,2,1\n0,0,1,2\n");
  auto& b = block("LINKEDNODESTRINGS", "2", "3");
  b.flux_function = "MATRIX";
  b.flux_file = "matrix.csv";
  EXPECT_FALSE(construct());
  EXPECT_EQ(fverror_mod::errstr(), "upstream water levels for structure matrix not in ascending order");
}

TEST_F(Flux, ANegativeFlowTimeSeriesRunsFromSideBToSideA) {
  ASSERT_TRUE(channel());
  file("q.csv", "TIME,Q\n0,-2\n1,-4\n");
  auto& b = block("LINKEDNODESTRINGS", "2", "3");
  b.flux_function = "TIMESERIES";
  b.flux_file = "q.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(1.0f, 1.0f);
  for (auto [t, q] : {std::pair{1800.0, -3.0}, std::pair{-100.0, -2.0}, std::pair{7200.0, -4.0}}) {
    fvglobal_mod::t = t;
    flux();
    EXPECT_NEAR(one().flux->Q, q, 1e-6) << t;
    EXPECT_NEAR(one().flux->FA0(1, 1), q, 1e-6);
    EXPECT_NEAR(one().flux->FB0(1, 1), -q, 1e-6);
  }
}

TEST_F(Flux, AWallPassesNoVolumeAndLeavesNoFinalFlux) {
  ASSERT_TRUE(channel());
  block("NODESTRING", "1").flux_function = "WALL";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(2.0f, 0.0f);
  update();
  fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  EXPECT_EQ(one().flux->FA0(1, 1), 0.0f);
  EXPECT_EQ(one().flux->FA(1, 1), 0.0f);
  EXPECT_EQ(one().flux->FB(1, 1), 0.0f);
  EXPECT_EQ(one().flux->Qlim, 0.0f);
}

TEST_F(Flux, OpenWaterOnANodestringMatchesTheFacesOwnFluxAndStillWaterStaysStill) {
  ASSERT_TRUE(channel([](double x, double) { return x < 20.0 ? -1.0f : -0.5f; }));
  block("NODESTRING", "1");
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(0.3f, 0.3f);  // still water over a bed step
  flux();
  EXPECT_NEAR(one().flux->FA0(1, 1), 0.0f, 1e-5f);  // to rounding of the hydrostatic terms
  two_levels(0.5f, 0.0f);
  flux();
  EXPECT_GT(one().flux->Q, 0.0f);
  EXPECT_NEAR(one().flux->FB0(1, 1), -one().flux->FA0(1, 1), 1e-5f);
}

TEST_F(Flux, ATotalIsSpreadByLengthTimesDepthToThePowerOneAndAHalfOrByLengthWhenDry) {
  fvstruct_type::fvstruct_nodestring part;
  part.nfaces = 2;
  part.seglen.allocate(2);
  part.seglen.fill(5.0f);
  part.length = 10.0f;
  fvstruct_type::fvstruct_flow_properties p;
  fvstruct_mod::process_flow_properties(p, 2, 2, 3);
  p.U(1, 1) = 4.0f;
  p.U(1, 2) = 1.0f;
  fv::farray<float, 2> F(3, 2);
  fvstruct_mod::nodestring_distribute_flux_scal(F, 1, 9.0f, part, p);
  EXPECT_NEAR(F(1, 1), 8.0f, 1e-5f);  // eight ninths to the face four times as deep
  EXPECT_NEAR(F(1, 2), 1.0f, 1e-5f);
  const std::array<float, 2> m = {-4.0f, 2.0f};
  p.U(1, 1) = p.U(1, 2) = 0.0f;
  fvstruct_mod::nodestring_distribute_flux_vec(F, 2, m, part, p);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(F(2, i), -2.0f);
    EXPECT_EQ(F(3, i), 1.0f);
  }
}

}  // namespace

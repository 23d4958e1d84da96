// The bed of the sediment model object on a row of columns: slumping and bed load across faces
// against the slump formula and the donor's mass, and the layered bed (consolidation, push up
// and push down) against hand-computed layer masses.
#include <gtest/gtest.h>

#include <cmath>

#include "sediment/tests/sed_row_fixture.hpp"

namespace {

using namespace fvsed_mod;
using sed_test::SedRow;

// One mud fraction on a single-layer bed of dry density 500 kg/m3; slumping beyond a slope of
// 0.01 whether wet or dry.
const std::string slumping_mud =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Bed Slumping Model == SIMPLE\nBed Slumping Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 1000\n  End Layer\nEnd Material\n";

struct slump_case {
  const char* name;
  float middle_mass;  ///< [kg m-2] of the raised middle column
  float morfac;
  float bedload;  ///< [g m-1 s-1] of the middle column towards +x
  bool holds_enough;
};
void PrintTo(const slump_case& c, std::ostream* os) { *os << c.name; }

class Slumping : public SedRow, public ::testing::WithParamInterface<slump_case> {};

// A middle column raised 0.8 m above its two neighbours slumps into both.  The slump over one
// interval moves rho (1 - D0/D) (cfl_dx / 2) dzb per unit width of face (D0 the threshold 0.01
// times the centroid distance 10 m, D = dzb = 0.8 m), whatever the interval and MORFAC; bed load
// adds q dt.  A donor never gives more than it holds, and what it gives the others gain.
TEST_P(Slumping, MovesTheFormulasMassOrAllTheDonorHolds) {
  const slump_case& c = GetParam();
  ASSERT_TRUE(read(slumping_mud + "Morfac == " + std::to_string(c.morfac) + "\n")) << fverror_mod::errstr();
  zb = {-1.0f, -0.2f, -1.0f};
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  set_layer(2, 1, {c.middle_mass});
  sed.cell.bedload(1, 1, 2) = c.bedload;
  const float dt = 100.0f;
  const double before[3] = {bed_mass(1), bed_mass(2), bed_mass(3)};
  sed.update_bedshear();  // the slumping thresholds
  sed.update_bed_mass(dt);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  const double gain[3] = {bed_mass(1) - before[0], bed_mass(2) - before[1], bed_mass(3) - before[2]};
  EXPECT_NEAR(gain[0] + gain[1] + gain[2], 0.0, 1e-6 * (before[0] + before[1] + before[2]))
      << "gains " << gain[0] << " " << gain[1] << " " << gain[2];
  EXPECT_GE(bed_mass(2), 0.0f);
  if (c.holds_enough) {
    const double rho = 500.0 * 1000.0, D0 = 0.01 * 10.0, dzb = 0.8;
    const double slump = rho * (1.0 - D0 / dzb) * (10.0 / 2.0) * dzb * 10.0 / 100.0 / 1000.0;  // [kg m-2]
    const double load = c.bedload * dt * 10.0 / 100.0 / 1000.0 * c.morfac;
    EXPECT_NEAR(gain[0], slump, 1e-5 * slump);
    EXPECT_NEAR(gain[2], slump + load, 1e-5 * slump);
  } else {
    EXPECT_NEAR(bed_mass(2), 0.0f, 1e-5 * c.middle_mass) << "the donor gives all it holds";
    EXPECT_GT(gain[2], 0.0);
    if (c.bedload == 0.0f) {
      EXPECT_NEAR(gain[0], 0.5 * c.middle_mass, 1e-5 * c.middle_mass) << "each side gets half";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Slumping,
    ::testing::Values(slump_case{"HoldsEnough", 1000.0f, 1.0f, 0.0f, true},
                      slump_case{"HoldsEnoughAtMorfac2", 1000.0f, 2.0f, 0.0f, true},
                      slump_case{"HoldsEnoughWithBedLoad", 1000.0f, 1.0f, 5000.0f, true},
                      slump_case{"HoldsLittle", 5.0f, 1.0f, 0.0f, false},
                      slump_case{"HoldsLittleAtMorfac2", 5.0f, 2.0f, 0.0f, false},
                      slump_case{"HoldsLittleWithBedLoad", 5.0f, 1.0f, 5000.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Mud and sand on a three-layer bed whose top layer is kept between 2 and 6 mm.
const std::string layered_bed =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Armour Layer Thickness == 0.002, 0.006\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\nEnd Fraction\n"
    "Fraction == SAND\n  d50 == 0.0003\n  Particle Density == 2650\nEnd Fraction\n"
    "Material == Default\n  NLayer == 3\n"
    "  Layer == 1\n    Dry Density == 500, 1600\n    Mass == 2, 1.6\n  End Layer\n"
    "  Layer == 2\n    Dry Density == 500, 1600\n    Mass == 10, 16\n  End Layer\n"
    "  Layer == 3\n    Dry Density == 500, 1600\n    Mass == 10, 16\n  End Layer\nEnd Material\n";

struct layer_case {
  const char* name;
  float mud_exchange;  ///< [g m-2] deposited (positive) or picked up since the last update
};
void PrintTo(const layer_case& c, std::ostream* os) { *os << c.name; }

// A single column, no faces.
template <typename Case>
class OneColumn : public SedRow, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    SedRow::SetUp();
    n = 1;
  }
};
using LayeredBed = OneColumn<layer_case>;

// The exchange goes into the top layer or is taken from it and then the layers below; a top
// layer thicker than its maximum gives the excess share of every fraction to layer 2, one
// thinner than its minimum takes the missing thickness from layer 2 with layer 2's composition.
TEST_P(LayeredBed, KeepsTheTopLayerWithinItsThicknessLimits) {
  const layer_case& c = this->GetParam();
  ASSERT_TRUE(build(layered_bed)) << fverror_mod::errstr();
  mb = {c.mud_exchange, 0.0f};
  sed.update_bed_mass(10.0f);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // The same steps by hand, in double precision.
  const double rd[2] = {500.0, 1600.0};
  double L1[2] = {2.0, 1.6}, L2[2] = {10.0, 16.0}, L3[2] = {10.0, 16.0};
  double e = c.mud_exchange / 1000.0;
  for (double* L : {L1, L2, L3}) {
    const double d = std::max(-L[0], e);
    L[0] += d;
    e -= d;
  }
  const double T1 = L1[0] / rd[0] + L1[1] / rd[1];
  if (T1 > 0.006) {
    const double share = (T1 - 0.006) / T1;
    for (int j = 0; j < 2; ++j) L2[j] += share * L1[j], L1[j] -= share * L1[j];
  } else if (T1 < 0.002) {
    const double S = L2[0] / rd[0] + L2[1] / rd[1];
    const double share = std::min(1.0, (0.002 - T1) / S);
    for (int j = 0; j < 2; ++j) L1[j] += share * L2[j], L2[j] -= share * L2[j];
  }
  const fvsed_bed& b = sed.bed[0];
  const double* want[3] = {L1, L2, L3};
  for (int l = 0; l < 3; ++l)
    for (int j = 0; j < 2; ++j)
      EXPECT_NEAR(b.layers[static_cast<size_t>(l)].mass[static_cast<size_t>(j)], want[l][j], 2e-6 * (1.0 + want[l][j]))
          << "layer " << l + 1 << " fraction " << j + 1;
  double t1 = 0.0;
  for (int j = 0; j < 2; ++j) t1 += b.layers[0].mass[static_cast<size_t>(j)] / rd[j];
  EXPECT_GE(t1, 0.002 - 1e-8);
  EXPECT_LE(t1, 0.006 + 1e-8);
  EXPECT_NEAR(b.layers[0].thick, t1, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, LayeredBed,
                         ::testing::Values(layer_case{"DepositionWithinTheLimits", 400.0f},
                                           layer_case{"DepositionPushesDown", 1000.0f},
                                           layer_case{"ErosionWithinTheLimits", -500.0f},
                                           layer_case{"ErosionIntoLayer2PushesUp", -3000.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct consolidation_case {
  const char* name;
  const char* model;  ///< and its parameter
  float m0;           ///< [kg m-2] in the top layer
};
void PrintTo(const consolidation_case& c, std::ostream* os) { *os << c.name; }

using Consolidation = OneColumn<consolidation_case>;

// Consolidation moves mass from the top layer into the one beneath at the model's rate (each
// update applies the rates of the one before): FIRST-ORDER with a time scale of 0.01 days decays
// the top layer as (1 - dt / 864 s) per update, CONSTANT at 0.5 g/m2/s takes 0.03 kg/m2 per 60 s
// update until the layer is empty.
TEST_P(Consolidation, MovesTheTopLayerDownAtTheModelsRate) {
  const consolidation_case& c = this->GetParam();
  ASSERT_TRUE(build("Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
                    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
                    "  Consolidation Model == " +
                    std::string(c.model) +
                    "\nEnd Fraction\n"
                    "Material == Default\n  NLayer == 2\n"
                    "  Layer == 1\n    Dry Density == 500\n    Mass == " +
                    std::to_string(c.m0) +
                    "\n  End Layer\n"
                    "  Layer == 2\n    Dry Density == 800\n    Mass == 10\n  End Layer\nEnd Material\n"))
      << fverror_mod::errstr();
  const int N = 20;
  const double dt = 60.0;
  for (int k = 1; k <= N; ++k) {
    fvglobal_mod::t = k * dt;
    sed.update(static_cast<float>(dt));
    ASSERT_TRUE(sed.isupdated());
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  }
  const bool first_order = std::string(c.model).rfind("FIRST", 0) == 0;
  const double want = first_order ? c.m0 * std::pow(1.0 - dt / 864.0, N - 1) : std::max(0.0, c.m0 - (N - 1) * 0.5 * dt / 1000.0);
  const fvsed_bed& b = sed.bed[0];
  EXPECT_NEAR(b.layers[0].mass[0], want, 1e-5 * c.m0) << "computed " << b.layers[0].mass[0] << ", expected " << want;
  EXPECT_NEAR(b.layers[0].mass[0] + b.layers[1].mass[0], c.m0 + 10.0, 1e-6 * (c.m0 + 10.0));
}

INSTANTIATE_TEST_SUITE_P(
    Models, Consolidation,
    ::testing::Values(consolidation_case{"FirstOrder", "FIRST-ORDER\n  Consolidation Parameters == 0.01", 2.0f},
                      consolidation_case{"Constant", "CONSTANT\n  Consolidation Parameters == 0.5", 2.0f},
                      consolidation_case{"ConstantEmptiesTheLayer", "CONSTANT\n  Consolidation Parameters == 0.5", 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

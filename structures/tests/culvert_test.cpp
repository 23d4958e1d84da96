// Culvert hydraulics and the culvert table: no-flow cases, a full barrel under outlet control
// against the energy balance, an unsubmerged inlet under inlet control against the inlet
// formula, the damping of small heads, a sweep of the head over a free outfall through every
// regime (rising, continuous, mirrored in reverse), drowned round barrels against full-flow outlet
// control, the energy balance and outlet depth of part-full barrels, and the checks and derived
// width of the culvert table.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "structures/culverts_mod.hpp"
#include "structures/fvculvert_mod.hpp"
#include "structures/tests/struct_fixture.hpp"

namespace {

using fvstruct_type::fvstruct_culvert;
using structtest::StructTest;

constexpr double g = 9.81;

// A circular barrel of diameter 1 m and length 20 m between inverts at us and ds.
fvstruct_culvert circular(float us, float ds) {
  fvstruct_culvert c;
  c.shape = "C";
  c.nbarrel = 1;
  c.len = 20.0f;
  c.width = 1.0f;
  c.zinv = 0.5f * (us + ds);
  c.zobv = c.zinv + 1.0f;
  c.slope = (us - ds) / c.len;
  c.mann = 0.013f;
  c.kentry = 0.5f;
  c.exitfac = 0.0f;  // exit loss 1
  c.hcont = c.wcont = 1.0f;
  c.regime = "  ";
  return c;
}

class Culvert : public ::testing::Test {
 protected:
  void SetUp() override { culverts_mod::dunle_options = {}; }
};

TEST_F(Culvert, NoFlowBelowTheInvertsAtEqualLevelsAndAgainstAOneWayBarrel) {
  fvstruct_culvert c = circular(0.0f, 0.0f);
  culverts_mod::culvet_4(c, 0.0005f, 0.0f, static_cast<float>(g));  // within 1 mm of the invert
  EXPECT_EQ(c.regime[1], 'G');
  EXPECT_EQ(c.vbar, 0.0f);
  EXPECT_EQ(c.aflow, 0.001f);
  culverts_mod::culvet_4(c, 2.0f, 2.0f, static_cast<float>(g));
  EXPECT_EQ(c.vbar, 0.0f);
  c.oneway = true;
  culverts_mod::culvet_4(c, 1.0f, 2.0f, static_cast<float>(g));
  EXPECT_EQ(c.regime[1], 'G');
  EXPECT_EQ(c.vbar, 0.0f);
}

TEST_F(Culvert, AFullBarrelUnderOutletControlRunsAtTheVelocityOfItsEnergyBalance) {
  fvstruct_culvert c = circular(0.0f, 0.0f);
  culverts_mod::culvet_4(c, 3.0f, 2.5f, static_cast<float>(g));
  EXPECT_EQ(c.regime[1], 'F');  // both ends drowned
  // Hu - H4 = 0.5 m lost to friction n^2 L / R^1.333 (R = D/4), entry 0.5 and exit 1 velocity heads.
  const double R = 0.25, F = 0.013 * 0.013 * 20.0;
  const double T = F / std::pow(R, 1.333) + (0.5 + 1.0) * 0.5 / g;
  const double V = std::sqrt(0.5 / T);
  EXPECT_NEAR(c.vbar, V, 1e-5 * V);
  EXPECT_NEAR(c.aflow, 0.785, 1e-6);
  // The reverse head gives the reverse velocity.
  culverts_mod::culvet_4(c, 2.5f, 3.0f, static_cast<float>(g));
  EXPECT_NEAR(c.vbar, -V, 1e-5 * V);
}

TEST_F(Culvert, ASteepCulvertWithAFreeInletRunsUnderInletControl) {
  fvstruct_culvert c = circular(1.0f, 0.0f);
  culverts_mod::culvet_4(c, 1.5f, 0.0f, static_cast<float>(g));  // 0.5 m of water at the inlet
  EXPECT_EQ(c.regime[1], 'A');
  const double Cg = std::sqrt(g);  // D^2.5 sqrt(g), D = 1
  const double Qi = 0.48 * std::pow(0.2 / 0.4, 0.05) * std::pow(0.5, 1.9) * Cg;
  EXPECT_NEAR(c.aflow * c.vbar, Qi, 2e-5 * Qi);
}

TEST_F(Culvert, ASmallHeadDifferenceDampsTheVelocityLinearly) {
  // The same barrel at a head of 5 mm, against the velocity its state gives at 0.5 m: the
  // damping r = (0.005 - 0.0005) / 0.0095 applies to the velocity of the 5 mm state itself.
  fvstruct_culvert c = circular(0.0f, 0.0f);
  culverts_mod::culvet_4(c, 3.0f, 2.995f, static_cast<float>(g));
  const double R = 0.25, F = 0.013 * 0.013 * 20.0;
  const double T = F / std::pow(R, 1.333) + 1.5 * 0.5 / g;
  const double V = std::sqrt(0.005 / T) * (0.0045 / 0.0095);
  EXPECT_NEAR(c.vbar, V, 1e-3 * V);
}

// A barrel of the given shape (circular of 1 m, or box 1.5 m wide and 1 m high), 20 m long unless
// given, with its mid invert at 0 and the given fall along A to B.
fvstruct_culvert barrel(char shape, float slope, float length = 20.0f) {
  fvstruct_culvert c = circular(0.0f, 0.0f);
  c.shape = std::string(1, shape);
  c.slope = slope;
  c.len = length;
  if (shape == 'R') {
    c.width = 1.5f;
    c.hcont = 0.8f;
  }
  return c;
}

// Three evaluations per level, each starting from the velocities of the last, as successive
// updates of a run do.
double settle(fvstruct_culvert& c, float hA, float hB) {
  for (int k = 0; k < 3; ++k) culverts_mod::culvet_4(c, hA, hB, static_cast<float>(g));
  return static_cast<double>(c.aflow) * static_cast<double>(c.vbar);
}

TEST_F(Culvert, OverAFreeOutfallTheFlowRisesWithTheHeadThroughEveryRegimeAndMirrorsInReverse) {
  // The upstream level climbs from 0.1 m to 3.1 m above the mid invert in steps of 1 cm with the
  // far side 2 m below it, through barrels falling, level and rising along the flow.  Allowed: a
  // step may fall back by 0.3 %, and at a change of regime the flow may move by 3 % more than over
  // the neighbouring steps.  A box barrel that seals at its roof loses nothing: the roof comes
  // into its wetted perimeter as the water nears it.  Reverse flow through the barrel turned end for end (the
  // opposite fall) is the forward flow with its sign changed.
  for (char shape : {'C', 'R'}) {
    for (float slope : {-0.005f, 0.0f, 0.005f}) {
      SCOPED_TRACE(std::string(1, shape) + " slope " + std::to_string(slope));
      fvstruct_culvert fwd = barrel(shape, slope), rev = barrel(shape, -slope);
      std::vector<double> q;
      std::string regime;
      for (int i = 0; i <= 300; ++i) {
        const float h = 0.1f + 0.01f * static_cast<float>(i);
        q.push_back(settle(fwd, h, -2.0f));
        regime += fwd.regime[1];
        EXPECT_NEAR(settle(rev, -2.0f, h), -q.back(), 1e-6 * q.back()) << "h " << h;
      }
      EXPECT_GT(q.front(), 0.0);
      for (size_t i = 1; i < q.size(); ++i) {
        const double h = 0.1 + 0.01 * static_cast<double>(i);
        EXPECT_GE(q[i], q[i - 1] * 0.997) << "h " << h << " " << regime[i - 1] << "->" << regime[i];
        if (regime[i] != regime[i - 1] && i >= 2 && i + 1 < q.size()) {
          const double nb = std::max(q[i - 1] - q[i - 2], q[i + 1] - q[i]);
          EXPECT_LE(std::fabs(q[i] - q[i - 1]) - nb, 0.03 * q[i]) << "h " << h << " " << regime[i - 1] << "->" << regime[i];
        }
      }
    }
  }
}

// The flow through a barrel at the headwater y above the upstream end's invert and the tailwater
// t above the downstream end's invert, from A to B, or (reverse) from B to A with its sign turned.
double rated(fvstruct_culvert& c, float y, float t, bool reverse) {
  const float Za = c.slope * c.len * 0.5f, Zb = -Za;
  return reverse ? -settle(c, Za + t, Zb + y) : settle(c, Za + y, Zb + t);
}

// Flows over a sweep with their regime letters, checked for steps: each step may move the flow by
// at most 3 % of it more than the larger of its neighbouring steps, except where a barrel whose
// outlet is drowned fills (F after D or H), which may move it by 6 %: a barrel that seals is a
// change of regime, and a round one nearly full passes more than a full one.  Where the flow
// should rise along the sweep it may fall back by 0.3 % (the same 6 % where a barrel fills).
struct sweep {
  std::vector<double> q;
  std::string regime;
  std::vector<std::string> at;
  void add(double v, const fvstruct_culvert& c, const std::string& where) {
    q.push_back(v);
    regime += c.regime[1];
    at.push_back(where);
  }
  void check(bool rising) const {
    for (size_t i = 1; i < q.size(); ++i) {
      const bool fills = regime[i] == 'F' && regime[i - 1] != 'F';
      const double scale = std::max(std::fabs(q[i]), std::fabs(q[i - 1]));
      if (rising) {
        EXPECT_GE(q[i], q[i - 1] - (fills ? 0.06 : 0.003) * scale) << at[i] << " " << regime[i - 1] << "->" << regime[i];
      }
      if (i < 2 || i + 1 >= q.size()) continue;
      const double nb = std::max(std::fabs(q[i - 1] - q[i - 2]), std::fabs(q[i + 1] - q[i]));
      EXPECT_LE(std::fabs(q[i] - q[i - 1]) - nb, (fills ? 0.06 : 0.03) * scale)
          << at[i] << " " << regime[i - 1] << "->" << regime[i] << ": " << q[i - 1] << " -> " << q[i];
    }
  }
};

TEST_F(Culvert, TheRatingIsContinuousOverHeadTailwaterAndSlopeInBothDirections) {
  // Round and box barrels 20, 100 and 200 m long, rising, falling gently and falling steeply (0.05)
  // along the flow, forward and in reverse; each level evaluated three times from the velocities of
  // the last, as successive updates of a run do.  The flow is swept over the headwater (0.1 to 2.5
  // m above the upstream invert in 2 cm steps, rising) at a tailwater below the outlet invert, at
  // half height and just above the crown; over the tailwater (from below the outlet invert to 0.1 m
  // under the headwater's level, falling) at a headwater at 0.6 D and one drowning the inlet; and
  // for the 100 m barrels over the slope (-0.02 to 0.1, 2 cm of fall per step).  Before the
  // mends the worst steps were a fifth of the flow (inlet control turning K or L over a full area
  // the moment the tailwater reached the crown), a seventh (long box barrels sealing at their roof),
  // a tenth (the critical-outlet iteration settling on a spurious root at the crown) and 6 % (the
  // first pass and the iteration disagreeing where the tailwater passes critical depth).
  for (char shape : {'C', 'R'}) {
    for (float L : {20.0f, 100.0f, 200.0f}) {
      for (float S : {-0.005f, 0.005f, 0.05f}) {
        for (bool reverse : {false, true}) {
          SCOPED_TRACE(std::string(1, shape) + " L " + std::to_string(L) + " S " + std::to_string(S) +
                       (reverse ? " reverse" : ""));
          const float fall = (reverse ? -S : S) * L;  // of the invert along the flow [m]
          for (float t : {-1.0f, 0.5f, 1.1f}) {
            fvstruct_culvert c = barrel(shape, S, L);
            sweep w;
            for (int i = 0; i <= 120; ++i) {
              const float y = 0.1f + 0.02f * static_cast<float>(i);
              if (y + fall < t + 0.1f) continue;  // the headwater's level 0.1 m above the tailwater's
              w.add(rated(c, y, t, reverse), c, "y " + std::to_string(y) + " t " + std::to_string(t));
            }
            w.check(true);
          }
          for (float y : {0.6f, 1.5f}) {
            fvstruct_culvert c = barrel(shape, S, L);
            sweep w;
            for (int i = 0; i <= 150; ++i) {
              const float t = -0.5f + 0.02f * static_cast<float>(i);
              if (t > y + fall - 0.1f) break;
              w.add(rated(c, y, t, reverse), c, "y " + std::to_string(y) + " t " + std::to_string(t));
            }
            w.check(false);
          }
        }
      }
    }
    for (bool reverse : {false, true}) {
      for (const auto& [y, t] : {std::pair{0.8f, -1.0f}, std::pair{1.2f, 1.1f}}) {
        fvstruct_culvert c = barrel(shape, -0.02f, 100.0f);
        sweep w;
        for (int i = 0; i <= 120; ++i) {
          c.slope = -0.02f + 0.0002f * static_cast<float>(i);
          if (y + (reverse ? -c.slope : c.slope) * c.len < t + 0.1f) continue;
          w.add(rated(c, y, t, reverse), c, "S " + std::to_string(c.slope) + " y " + std::to_string(y));
        }
        w.check(false);
      }
    }
  }
}

// Area and top width of a circular section of diameter 1 m filled to y (double precision).
std::pair<double, double> round_section(double y) {
  const double th = std::acos(1.0 - 2.0 * y);
  return {(th - std::sin(th) * std::cos(th)) / 4.0, std::sin(th)};
}

// The critical flow of a circular section of diameter 1 m for the specific energy E, by bisection
// on y + A / (2T) = E.
double critical_flow(double E) {
  double lo = 1e-6, hi = 1.0 - 1e-9;
  for (int it = 0; it < 200; ++it) {
    const double y = 0.5 * (lo + hi);
    const auto [A, T] = round_section(y);
    (y + A / (2.0 * T) < E ? lo : hi) = y;
  }
  const auto [A, T] = round_section(lo);
  return A * std::sqrt(g * A / T);
}

// The critical depth of the flow Q in that section, by bisection on Q^2 T / (g A^3) = 1.
double critical_depth(double Q) {
  double lo = 1e-6, hi = 1.0 - 1e-9;
  for (int it = 0; it < 200; ++it) {
    const double y = 0.5 * (lo + hi);
    const auto [A, T] = round_section(y);
    (Q * Q * T / (g * A * A * A) > 1.0 ? lo : hi) = y;
  }
  return lo;
}

TEST_F(Culvert, ADrownedInletOverAFreeOutfallPassesTheFlowOfOutletControl) {
  // Full-flow outlet control with a free outlet, as culvert design practice has it: the energy
  // above the outlet invert Hu goes into friction n^2 L / R^1.333 (R = D / 4), the entry (0.5)
  // and exit (1) velocity heads, over a hydraulic grade line at the outlet halfway between the
  // critical depth and the crown.  The barrel passes that flow within 3 %, at least the flow with
  // the grade line at the crown, and less than critical flow with the whole of Hu.  A barrel
  // rising along the flow (its outlet invert 0.1 m higher) has 0.1 m less of Hu.
  const double F = 0.013 * 0.013 * 20.0 / std::pow(0.25, 1.333), T = F + 1.5 / (2.0 * g);
  for (float slope : {-0.005f, 0.0f, 0.005f}) {
    for (float h : {1.4f, 2.0f, 3.0f}) {
      SCOPED_TRACE("slope " + std::to_string(slope) + " h " + std::to_string(h));
      fvstruct_culvert c = barrel('C', slope);
      const double Q = settle(c, h, -2.0f);
      const double Hu = h + 0.5 * 20.0 * slope;
      double Qo = 1.0;
      for (int it = 0; it < 100; ++it) Qo = 0.785 * std::sqrt((Hu - 0.5 * (critical_depth(Qo) + 1.0)) / T);
      EXPECT_NEAR(Q, Qo, 0.03 * Qo);
      EXPECT_GT(Q, 0.785 * std::sqrt((Hu - 1.0) / T));
      EXPECT_LT(Q, critical_flow(Hu));
      // The outlet at the critical depth, below the crown: part full at its end (C; H rising),
      // however deep the inlet is drowned, unless the drowned inlet passes less (B, on the falling
      // barrel under 3 m) (docs/structures.md).
      EXPECT_EQ(c.regime[1], slope < 0.0f ? 'H' : (slope > 0.0f && h > 2.5f ? 'B' : 'C'));
    }
  }
}

TEST_F(Culvert, PartFullBarrelsCloseTheirEnergyBalanceWithTheOutletAtTailwaterOrAtCriticalDepth) {
  // A box barrel 1.5 m wide, 1 m high, 20 m long, exit loss 1.  From the result alone (the flow
  // area of the middle section, the velocity and the inlet and outlet velocity ratios) the depths
  // follow by continuity; the energy from the upstream level to the outlet's level goes into the
  // entry loss 0.5 of the inlet velocity head, the outlet's velocity head and Manning friction of
  // the middle section (whose wetted perimeter takes in the roof over the top tenth of the box),
  // and the outlet runs at the tailwater (D: subcritical) or at critical depth (C, and on a rise
  // J, or H when the inlet is drowned).
  struct row {
    float slope, hA, hB;
    char regime;
  };
  const row rows[] = {
      {0.0f, 0.8f, 0.6f, 'D'},
      {0.0f, 0.8f, -2.0f, 'C'},
      {-0.005f, 0.8f, -2.0f, 'J'},
      {-0.005f, 1.6f, -2.0f, 'H'},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(1, r.regime));
    fvstruct_culvert c = barrel('R', r.slope);
    const double Q = settle(c, r.hA, r.hB);
    EXPECT_EQ(c.regime[1], r.regime);
    const double V = c.vbar, vin = c.vrat[0] * V, vout = c.vrat[1] * V;
    const double yM = c.aflow / 1.5, yI = Q / vin / 1.5, yO = Q / vout / 1.5;
    const double Zd = -0.5 * 20.0 * r.slope;
    // The roof joins the wetted perimeter over the top tenth of the box.
    const double R = 1.5 * yM / (1.5 + 2.0 * yM + 1.5 * std::clamp((yM - 0.9) / 0.1, 0.0, 1.0));
    const double loss = (0.5 * vin * vin + vout * vout) / (2.0 * g) + 0.013 * 0.013 * 20.0 * V * V / std::pow(R, 4.0 / 3.0);
    EXPECT_NEAR(r.hA - Zd - yO, loss, 1e-3 * loss) << "yI " << yI << " yM " << yM << " yO " << yO;
    EXPECT_NEAR(yM, 0.5 * (yI + yO), 1e-4);
    const double froude = vout / std::sqrt(g * yO);
    if (r.regime == 'D') {
      EXPECT_NEAR(yO, r.hB - Zd, 1e-4);
      EXPECT_LT(froude, 0.9);
    } else {
      EXPECT_NEAR(froude, 1.0, 0.015);
    }
    if (r.regime == 'H') {
      EXPECT_NEAR(yI, 0.9999, 1e-4);
    }
  }
}

TEST_F(Culvert, AGateLikeBoxOverAFreeOutfallPassesTheSluiceFlowOfItsContractedHeight) {
  // A box 2 m wide and 0.5 m high with a height contraction of 0.61, no entry loss, its headwater
  // 2 m above the invert and the tailwater at the invert: the flow under a sluice gate,
  // Cc a B sqrt(2 g (H1 - Cc a)), whether the box is short (5 mm) or a level box 2 m long.
  for (const float L : {0.005f, 2.0f}) {
    fvstruct_culvert c = circular(0.0f, 0.0f);
    c.shape = "R";
    c.width = 2.0f;
    c.zobv = c.zinv + 0.5f;
    c.len = L;
    c.slope = 0.0f;
    c.kentry = 0.0f;
    c.hcont = 0.61f;
    const double Q = settle(c, 2.0f, 0.0f);
    const double a = 0.61 * 0.5, sluice = a * 2.0 * std::sqrt(2.0 * g * (2.0 - a));
    EXPECT_NEAR(Q, sluice, 2e-3 * sluice) << "length " << L << ", regime " << c.regime;
    EXPECT_EQ(c.regime[1], 'B') << L;
  }
}

TEST_F(Culvert, TheCircularSectionHelpersGiveTheFullCircleAndTheHalfCircle) {
  EXPECT_NEAR(culverts_mod::c_area(1.0f, 1.0f), 3.14159265 / 4.0, 1e-6);
  EXPECT_NEAR(culverts_mod::c_area(0.5f, 1.0f), 3.14159265 / 8.0, 1e-6);
  EXPECT_NEAR(culverts_mod::c_perim(0.5f, 1.0f), 3.14159265 / 2.0, 1e-6);
}

class CulvertTable : public StructTest {
 protected:
  static constexpr const char* head =
      "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,Conn_No,"
      "Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n";
  bool make(const std::string& row, int32_t id) {
    if (!build(4, 1, 10.0, [](double, double) { return 0.0f; },
               [&] { return ns_column(1, "1") + ns_column(3, "2"); }))
      return false;
    file("culv.csv", std::string(head) + row + "\n");
    auto& b = block("LINKEDNODESTRINGS", "1", "2");
    b.flux_function = "CULVERT";
    b.culvert_file = "culv.csv";
    b.culvert_id = id;
    return construct();
  }
};

TEST_F(CulvertTable, ARowIsFoundByItsTruncatedIdAndTheOpenWidthFollowsFromTheBarrels) {
  ASSERT_TRUE(make("7.9,2,0,0,10,0.015,-0.5,-0.6,0,25,0,0,0,3.0,1.5,2.7,1,1,0.5,1", 7)) << fverror_mod::errstr();
  const auto& c = *list(1).culvert;
  EXPECT_EQ(c.shape, "R");
  EXPECT_EQ(c.nbarrel, 2);
  EXPECT_FALSE(c.oneway);
  EXPECT_NEAR(c.zobv - c.zinv, 1.5f, 1e-6f);
  EXPECT_NEAR(c.slope, 0.01f, 1e-7f);
  EXPECT_EQ(list(1).flux->max_open_width, 4.5f);  // 2 x 3.0 x 75 %
}

TEST_F(CulvertTable, BadValuesAreRefusedNamingTheCulvertIdTheValueAndTheRow) {
  struct row {
    std::string values, message;
  };
  const std::string at = " in row 1 (line 2) of file culv.csv";
  const row rows[] = {
      {"3,1,0,0,10,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", " Could not find specified ID in culvert file, ID4"},
      {"4,7,0,0,10,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", " Unrecognised \"Type\" (1<=val<=6), ID4: Type = 7" + at},
      {"4,1,0,0,0,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", " \"Len_or_ANA\" definition error (<=0), ID4: Len_or_ANA = 0" + at},
      {"4,1,0,0,10,1.5,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", " \"n_or_n_F\" is unusually high (>1.0), ID4: n_or_n_F = 1.5" + at},
      {"4,1,0,0,10,0.015,0,0,0,101,0,0,0,1,1,1,1,1,0.5,1",
       " \"Blockage\" definition error (>100.0), ID4: pBlockage = 101" + at},
      {"4,5,0,0,10,0.015,0,0,0,0,0,0,0,1,0,1,1,1,0.5,1", " \"Height\" definition error (<=0), ID4: Height_or_WF = 0" + at},
      {"4,1,0,0,10,0.015,0,0,0,0,0,0,0,1,1,0.5,1,1,0.5,1",
       " \"Number_of\" definition error (<1.0), ID4: Number_of = 0.5" + at},
      // An Ignore of NaN or -1000 was taken as 0, a Height_Cont of inf as 1.
      {"4,1,NaN,0,10,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1",
       " \"Ignore\" is empty or not a finite number, ID4: Ignore = nan" + at},
      {"4,1,-1000,0,10,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1",
       " \"Ignore\" definition error (0 or 1), ID4: Ignore = -1000" + at},
      {"4,1,0,0,10,0.015,0,0,0,0,0,0,0,1,1,1,inf,1,0.5,1",
       " \"Height_Cont\" is empty or not a finite number, ID4: Height_Cont = inf" + at},
      {"4,1,0,0,10,0.015,0,0,0,0,0,0,0,1,1,1,,1,0.5,1",
       " \"Height_Cont\" is empty or not a finite number, ID4: Height_Cont = nan" + at},
      {"4,1,0,0,10,0.015,1e9,0,0,0,0,0,0,1,1,1,1,1,0.5,1",
       " \"US_Invert\" definition error (beyond +/-1.0E+05), ID4: US_Invert = 1e+09" + at},
  };
  for (const row& r : rows) {
    fverror_mod::reset_for_tests();
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    EXPECT_FALSE(make(r.values, 4));
    EXPECT_EQ(fverror_mod::errstr(), r.message) << r.values;
  }
}

TEST_F(CulvertTable, AnIgnoredCulvertIsFullyBlockedAndPassesNothing) {
  ASSERT_TRUE(make("4,1,1,0,10,0.015,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", 4)) << fverror_mod::errstr();
  EXPECT_EQ(list(1).culvert->blockage, 100.0f);
  levels([](double x, double) { return x < 20.0 ? 2.0f : 0.5f; });
  update();
  EXPECT_EQ(list(1).flux->Q, 0.0f);
}

}  // namespace

namespace {

TEST_F(CulvertTable, AnInvertAtTheGroundIsNotReportedBelowItButOneAMillimetreBelowIs) {
  // The ground is 0 m; the end inverts of a barrel rising from 0 m to 0.45 m, rebuilt from the mid
  // invert 0.225 m and the slope, come back 1.49e-8 m below the upstream invert given at 0 m.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(make("4,1,0,0,20,0.015,0,0.45,0,0,0,0,0,1,1,1,1,1,0.5,1", 4)) << fverror_mod::errstr();
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Culvert ID 4 is OK"), std::string::npos) << out;
  EXPECT_EQ(err.find("invert is less than ground"), std::string::npos) << err;

  fvstruct_mod::fvstruct_destruct(list);
  blocks_.clear();
  mesh = {};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(make("4,1,0,0,20,0.015,-0.001,0.45,0,0,0,0,0,1,1,1,1,1,0.5,1", 4)) << fverror_mod::errstr();
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Culvert upstream invert is less than ground elevation, ID 4"), std::string::npos) << err;
}

}  // namespace

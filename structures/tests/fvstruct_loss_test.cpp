// Blockage, energy loss, momentum and the wave pump on a channel of four 10 m cells (x 0 to 40 m)
// with nodestrings across it at x = 10, 20 and 30 m: the WIDTH, BLOCKAGE and ENERGY LOSS files as
// a spreadsheet writes them, the open fraction over the upstream depth and the weir-law cap of the
// open part, the head loss and the force it puts on the upstream water, the momentum carried to
// the other side (turned between linked zones), and the wave pump against the closed form of its
// iteration.
#include <cmath>

#include "structures/tests/struct_fixture.hpp"

namespace {

using fvstruct_type::fvstruct;
using structtest::StructTest;

constexpr double g = 9.81;

class Loss : public StructTest {
 protected:
  bool channel() {
    return build(4, 1, 10.0, [](double, double) { return 0.0f; },
                 [&] { return ns_column(2, "1") + ns_column(1, "2") + ns_column(3, "3"); });
  }
  // A weir across the middle (crest at the bed unless given) that passes its raw flow.
  fvctrl_type::structur& weir(float crest = 0.0f) {
    auto& b = block("NODESTRING", "1");
    b.flux_function = "WEIR";
    b.properties[0] = crest;
    b.nlswe_limit = false;
    return b;
  }
  // West half at level a moving east at u, east half at level b at rest.
  void two_levels(float a, float b, float u = 0.0f) {
    levels([=](double x, double) { return x < 20.0 ? a : b; });
    for (int32_t c = 1; c <= cell.NC2; ++c)
      if (cell.ctrd(1, c) < 20.0) cell.U(2, cell.idx3(c)) = cell.U(1, cell.idx3(c)) * u;
    fvcell_mod::fvcell_calc_uprim(cell);
  }
  void step() {
    update();
    fvstruct_mod::fvstruct_limit_flux(list, cell, face, 1.0f);
  }
  fvstruct& one() { return list(1); }
  fvstruct_type::fvstruct_flux& f() { return *list(1).flux; }
};

// The free weir law per metre of crest with the default coefficient, for a head hu.
double weir_q(double hu) { return 1.705 * std::pow(hu, 1.5); }

TEST_F(Loss, TheOpenFractionIsTheMeanOpenWidthOverTheUpstreamDepthAndCapsTheFlowToItsOpenPart) {
  // Spreadsheet files (CRLF, a notes column).  The width table opens 2 m of the 10 m section up
  // to 1 m and all of it above; over the 2 m upstream depth the mean open width is
  // (2 x 1 + 10 x 1) / 2 = 6 m, an open fraction of 0.6.  The fraction table holds half open.
  file("width.csv", "Z,WIDTH,Notes\r\n0,2,gate\r\n1,2,gate\r\n1,10,open\r\n5,10,open\r\n");
  file("frac.csv", "Z,FRAC\r\n-5,0.5\r\n5,0.5\r\n");
  struct row {
    std::string width_file, frac_file;
    float factor;
  };
  const row rows[] = {{"width.csv", "", 0.6f}, {"", "frac.csv", 0.5f}, {"width.csv", "frac.csv", 0.6f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.width_file + " " + r.frac_file);
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(channel());
    auto& b = weir();
    b.width_file = r.width_file;
    b.blockage_file = r.frac_file;
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    EXPECT_EQ(one().blockage->width_table.allocated(), !r.width_file.empty());
    two_levels(2.0f, 0.0f);
    step();
    EXPECT_NEAR(one().blockage->factor, r.factor, 1e-6f);
    // The raw flow is the weir law over the whole 10 m crest; the cap lets through the weir law
    // over the open part of it, on both sides alike.
    EXPECT_NEAR(f().Q, 10.0 * weir_q(2.0), 1e-4 * f().Q);
    EXPECT_NEAR(f().Qlim, r.factor * 10.0 * weir_q(2.0), 1e-4 * f().Q);
    EXPECT_NEAR(f().FA(1, 1), f().Qlim, 1e-4f);
    EXPECT_NEAR(f().FB(1, 1), -f().Qlim, 1e-4f);
  }
  // Upstream water shallower than the wet depth: fully open.
  two_levels(0.5f * static_cast<float>(fvglobal_mod::hwet), 0.0f);
  step();
  EXPECT_EQ(one().blockage->factor, 1.0f);
}

TEST_F(Loss, AHeadLossFollowsTheUpstreamVelocityAndPushesBackOnTheUpstreamWaterOverTheWholeFace) {
  // Coefficient 0.5, upstream water 2 m deep at 2 m/s: dh = 0.5 x 0.5 x 2^2 / g = 0.1019 m; a
  // coefficient above 1 acts as 1, a negative one as 0.  The loss is a force g h dh per metre
  // of the 10 m face against the flow, taken from side A's momentum (normal +x).
  struct row {
    float coef;
    double dh;
  };
  const row rows[] = {{0.5f, 0.5 * 0.5 * 4.0 / g}, {2.5f, 0.5 * 4.0 / g}, {-1.0f, 0.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.coef);
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(channel());
    auto& b = weir();
    b.energy_loss_function = "coefficient";
    b.form_loss_coefficient = r.coef;
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    two_levels(2.0f, 0.0f, 2.0f);
    step();
    EXPECT_NEAR(one().energy_loss->vel, 2.0f, 1e-6f);
    EXPECT_NEAR(one().energy_loss->dh, r.dh, 1e-6);
    EXPECT_NEAR(f().FA(2, 1) - f().FA0(2, 1), g * 2.0 * r.dh * 10.0, 1e-4 * (1.0 + g * 2.0 * r.dh * 10.0));
    EXPECT_EQ(f().FA(3, 1), f().FA0(3, 1));
    EXPECT_EQ(f().FB(2, 1), f().FB0(2, 1));  // the downstream side is not touched
  }
}

TEST_F(Loss, AFlowFromBToALosesHeadTooAndIsPushedBackAgainstItsOwnDirection) {
  // The mirror of the case above: the east half 2 m deep moving west at 2 m/s over the weir into
  // the dry west half.  The loss measures the velocity signed like the flow (-2 m/s, dh = -0.1019
  // m for a coefficient of 0.5; a table for both directions gives -0.05 m at this flow), and its
  // force pushes the side-B water east, against its flow: side B gives up -g h |dh| per metre
  // along the normal (+x).  A force along the flow would feed the flow energy instead.
  file("loss.csv", "Q,DH\n-1000,-0.05\n-0.001,-0.05\n0.001,0.05\n1000,0.05\n");
  struct row {
    const char* function;
    double vel, dh;
  };
  const row rows[] = {{"COEFFICIENT", -2.0, -0.5 * 0.5 * 4.0 / g}, {"TABLE", 0.0, -0.05}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.function);
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(channel());
    auto& b = weir();
    b.energy_loss_function = r.function;
    b.form_loss_coefficient = 0.5f;
    b.energy_loss_file = "loss.csv";
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    levels([](double x, double) { return x < 20.0 ? 0.0f : 2.0f; });
    for (int32_t c = 1; c <= cell.NC2; ++c)
      if (cell.ctrd(1, c) > 20.0) cell.U(2, cell.idx3(c)) = -2.0f * cell.U(1, cell.idx3(c));
    fvcell_mod::fvcell_calc_uprim(cell);
    step();
    ASSERT_LT(f().Qlim, 0.0f);
    if (r.vel != 0.0) {
      EXPECT_NEAR(one().energy_loss->vel, r.vel, 1e-6);
    }
    EXPECT_NEAR(one().energy_loss->dh, r.dh, 1e-6);
    const double force = g * 2.0 * std::fabs(r.dh) * 10.0;
    EXPECT_NEAR(f().FB(2, 1) - f().FB0(2, 1), -force, 1e-4 * force);
    EXPECT_EQ(f().FA(2, 1), f().FA0(2, 1));  // the downstream side is not touched
  }
}

TEST_F(Loss, ATableOfHeadLossesIsInterpolatedAtTheFlowAndHeldBeyondItsEnds) {
  file("loss.csv", "Q,DH\r\n-10,-0.5\r\n0,0\r\n10,0.5\r\n");
  ASSERT_TRUE(channel());
  auto& b = weir(1.5f);
  b.energy_loss_function = "TABLE";
  b.energy_loss_file = "loss.csv";
  b.form_loss_coefficient = 0.9f;  // not used by a table
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  struct row {
    float a, b;
  };
  for (const row& r : {row{2.0f, 0.0f}, row{0.0f, 2.0f}, row{3.0f, 0.0f}}) {
    two_levels(r.a, r.b);
    step();
    const double Q = f().Q;
    EXPECT_NEAR(one().energy_loss->dh, std::clamp(0.05 * Q, -0.5, 0.5), 1e-6) << Q;
  }
  EXPECT_NEAR(f().Q, 10.0 * weir_q(1.5), 1e-3);  // beyond the table: held at 0.5
}

TEST_F(Loss, LossFilesAreReadInFeetAndCubicFeetInImperialRunsAndANameTheyDoNotKnowIsRefused) {
  ASSERT_TRUE(channel());
  fvglobal_mod::is_imperial = true;
  file("w.csv", "Z,WIDTH\n10,20\n");
  file("b.csv", "Z,FRAC\n10,0.5\n");
  file("e.csv", "Q,DH\n100,1\n");
  auto& b = weir();
  b.width_file = "w.csv";
  b.blockage_file = "b.csv";
  b.energy_loss_function = "TABLE";
  b.energy_loss_file = "e.csv";
  const bool built = construct();
  fvglobal_mod::is_imperial = false;
  ASSERT_TRUE(built) << fverror_mod::errstr();
  const auto& bl = *one().blockage;
  EXPECT_EQ(bl.width_table(1, 1), 3.048f);
  EXPECT_EQ(bl.width_table(2, 1), 6.096f);
  EXPECT_EQ(bl.frac_table(1, 1), 3.048f);
  EXPECT_EQ(bl.frac_table(2, 1), 0.5f);
  EXPECT_EQ(one().energy_loss->loss_table(1, 1), 2.8316848f);
  EXPECT_EQ(one().energy_loss->loss_table(2, 1), 0.3048f);

  fvstruct_mod::fvstruct_destruct(list);
  blocks_.clear();
  weir().form_loss_coefficient = 0.5f;  // without a loss function: no loss part
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  EXPECT_FALSE(one().energy_loss);
  fvstruct_mod::fvstruct_destruct(list);
  blocks_.clear();
  weir().energy_loss_function = "BERNOULLI";
  EXPECT_FALSE(construct());
  EXPECT_EQ(fverror_mod::errstr(), "Unrecognised structure energy loss specification");
}

TEST_F(Loss, ATableWithoutItsValueColumnIsRefusedNamingTheColumn) {
  // A missing column would give not-a-number widths, fractions or losses, and a loss of NaN
  // reaches the open-water flux of the structure's faces.
  struct row {
    std::string file, text, column;
    void (*set)(fvctrl_type::structur&);
  };
  const row rows[] = {
      {"w.csv", "Z,WDTH\n0,2\n", "WIDTH", [](fvctrl_type::structur& b) { b.width_file = "w.csv"; }},
      {"b.csv", "Z,FRACTION\n0,0.5\n", "FRAC", [](fvctrl_type::structur& b) { b.blockage_file = "b.csv"; }},
      {"e.csv", "Q,LOSS\n0,0.5\n", "DH",
       [](fvctrl_type::structur& b) {
         b.energy_loss_function = "TABLE";
         b.energy_loss_file = "e.csv";
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    fverror_mod::reset_for_tests();
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(channel());
    file(r.file, r.text);
    r.set(weir());
    EXPECT_FALSE(construct());
    EXPECT_NE(fverror_mod::errstr().find(r.column), std::string::npos) << fverror_mod::errstr();
  }
}

TEST_F(Loss, ALinkedStructureCarriesTheUpstreamMomentumOfItsFlowAcrossInBothDirections) {
  // Side A's water moves at (1, 0.5) m/s, side B's at (-2, 0).  5 m3/s from A to B: side A gives
  // up Q (1, 0.5) and side B receives it; 5 m3/s from B to A carries side B's velocity instead.
  // What one side gives up the other receives.
  file("q.csv", "TIME,Q\n0,5\n1,5\n1.01,-5\n2,-5\n");
  ASSERT_TRUE(channel());
  auto& b = block("LINKEDNODESTRINGS", "2", "3");
  b.flux_function = "TIMESERIES";
  b.flux_file = "q.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  levels([](double, double) { return 1.0f; });
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const int32_t k = cell.idx3(c);
    const bool west = cell.ctrd(1, c) < 20.0;
    cell.U(2, k) = west ? 1.0f : -2.0f;
    cell.U(3, k) = west ? 0.5f : 0.0f;
  }
  fvcell_mod::fvcell_calc_uprim(cell);
  struct row {
    double t;
    float mx, my;  // what side A gives up
  };
  for (const row& r : {row{0.0, 5.0f, 2.5f}, row{7200.0, 10.0f, 0.0f}}) {
    SCOPED_TRACE(r.t);
    fvglobal_mod::t = r.t;
    fvstruct_mod::do_flux(one(), cell, face);
    EXPECT_NEAR(f().FA0(2, 1), r.mx, 1e-5f);
    EXPECT_NEAR(f().FA0(3, 1), r.my, 1e-5f);
    EXPECT_EQ(f().FB0(2, 1), -f().FA0(2, 1));
    EXPECT_EQ(f().FB0(3, 1), -f().FA0(3, 1));
  }
}

class LinkedZones : public Loss {
 protected:
  // Zone W is cell 1 (x 0 to 10 m), zone E cell 4 (x 30 to 40 m); orientations in degrees.
  fvctrl_type::structur& zones(float oa, float ob) {
    file("zones.csv", "X,Y,ID\n1,1,W\n9,1,W\n9,9,W\n1,9,W\n31,1,E\n39,1,E\n39,9,E\n31,9,E\n");
    auto& b = block("LINKEDZONES", "W", "E");
    b.polygon_file = "zones.csv";
    b.zone_orientation = {oa, ob};
    b.max_open_width = 10.0f;
    return b;
  }
};

TEST_F(LinkedZones, TheDownstreamZoneReceivesTheUpstreamVelocityTurnedToItsOwnOrientation) {
  // Zone W faces east, zone E north.  The upstream water moves at (1, 0.5): 1 along W's
  // orientation, 0.5 across it.  W gives up the momentum its water carries away, Q (1, 0.5); E
  // receives it turned into its own frame, 1 along north and 0.5 to its left (-x): Q (-0.5, 1).
  // A turn keeps the speed.
  file("q.csv", "TIME,Q\n0,5\n1,5\n");
  ASSERT_TRUE(channel());
  auto& b = zones(0.0f, 90.0f);
  b.flux_function = "TIMESERIES";
  b.flux_file = "q.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  two_levels(1.0f, 1.0f, 1.0f);
  cell.U(3, cell.idx3(1)) = 0.5f;
  fvcell_mod::fvcell_calc_uprim(cell);
  fvstruct_mod::do_flux(one(), cell, face);
  EXPECT_NEAR(f().FA0(2, 1), 5.0f * 1.0f, 1e-5f);
  EXPECT_NEAR(f().FA0(3, 1), 5.0f * 0.5f, 1e-5f);
  EXPECT_NEAR(f().FB0(2, 1), 5.0f * 0.5f, 1e-5f);
  EXPECT_NEAR(f().FB0(3, 1), -5.0f * 1.0f, 1e-5f);
  EXPECT_NEAR(std::hypot(f().FB0(2, 1), f().FB0(3, 1)) / 5.0, std::hypot(1.0, 0.5), 1e-6);
}

TEST_F(LinkedZones, AWavePumpLiftsWaterOverItsCrestByTheClosedFormOfItsIteration) {
  // Waves 1 m high, 8 s, heading west (towards 90 degrees against the structure's 270: 180
  // degrees between them) on a side-A level of 1 m below a 2 m crest, side B at 0.5 m, 10 m of
  // crest.  The iteration q <- q / 2 + P2 / d2 from P1 / d1 after ten passes is
  // 2 P2 / d2 + (P1 / d1 - 2 P2 / d2) / 2^10, below P1 / d3: the pump moves 10 q from B to A.
  ASSERT_TRUE(build(4, 1, 10.0, [](double, double) { return -2.0f; }));
  auto& b = zones(0.0f, 0.0f);
  b.flux_function = "WAVE_PUMP";
  b.properties[0] = 2.0f;
  b.properties[1] = 10.0f;
  b.properties[2] = 270.0f;
  b.nlswe_limit = false;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  cell.wave.allocate(12, cell.NC2);
  cell.wave.fill(0.0f);
  const double pi = 3.1415927;
  struct row {
    float H, dir, etaA;
    double P;
  };
  const double P1 = 0.035 * g * 8.0 * 0.03125 / pi, P2 = P1 / 2.0;
  const double d1 = 1.1, d2 = 2.5, d3 = 2.0 + 1.1920929e-05 - 1.0;
  const double q = 2.0 * P2 / d2 + (P1 / d1 - 2.0 * P2 / d2) / 1024.0;
  const row rows[] = {
      {1.0f, 90.0f, 1.0f, -10.0 * std::min(P1 / d3, q)},  // about -0.1094 m3/s
      {0.0f, 90.0f, 1.0f, 0.0},                           // no waves
      {1.0f, 90.0f, 2.5f, 0.0},                           // side A above the crest
      {1.0f, 270.0f, 1.0f, 0.0},                          // waves heading the other way
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.H) + " " + std::to_string(r.dir) + " " + std::to_string(r.etaA));
    levels([&](double x, double) { return x < 20.0 ? r.etaA : 0.5f; });
    for (int32_t c = 1; c <= cell.NC2; ++c) cell.wave(1, c) = r.H, cell.wave(2, c) = 8.0f, cell.wave(3, c) = r.dir;
    step();
    EXPECT_NEAR(f().Q, r.P, 1e-6 + 1e-5 * std::fabs(r.P));
    // What side B loses, side A gains.
    EXPECT_NEAR(f().FA(1, 1), r.P, 1e-6 + 1e-5 * std::fabs(r.P));
    EXPECT_NEAR(f().FB(1, 1), -r.P, 1e-6 + 1e-5 * std::fabs(r.P));
  }
  EXPECT_NEAR(rows[0].P, -0.1094, 1e-4);
}

}  // namespace

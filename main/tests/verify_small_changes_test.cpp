// Changes smaller than half a unit in the last place of a single-precision value, made in every
// step for hours, against their closed forms: a heating of 20 W/m2 on 0.5 m cells (steps of
// about 0.1 s, each adding a fifth of a unit in the last place of the water's heat content),
// first-order decay of tracers at 0.01 and 0.1 per day on fine and coarse cells, and the bed mass
// of a channel whose bed load is updated every step.  Rounded the same way in every step, they
// came out 3.5 % and 0.27 % short (heating), 4 % too fast and 2.7 % too slow (decay), and the bed
// gained 1.4e-4 of its mass in 6 h.
#include <cmath>
#include <string>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/heat_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

using heat_fixture::mean;
using heat_fixture::relerr;
using heat_fixture::rho_fresh;

struct heating_case {
  const char* name;
  double cell, hours, flux;  ///< cell side [m], run [h], net long wave [W m-2]
};
void PrintTo(const heating_case& c, std::ostream* os) { *os << c.name; }

class SmallChanges : public ::testing::TestWithParam<heating_case> {};

// A 2 x 2 basin of still water 1 m deep at 20 degC under a constant net long wave and no wind,
// with two tracers at 1 that decay at 0.01 and 0.1 per day, at the default Courant number and
// the time step it gives.
TEST_P(SmallChanges, HeatingAndDecayKeepTheirClosedFormsOnFineAndCoarseCells) {
  const heating_case& k = GetParam();
  model m;
  basin b;
  b.nx = 2;
  b.ny = 2;
  b.h = k.cell;
  b.zb = [](int) { return -1.0; };
  m.write("mesh.2dm", b.text());
  std::ostringstream met;
  met << "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_NET\n";
  for (const char* t : {"01/01/2020 00:00:00", "01/01/2030 00:00:00"})
    met << t << ",20,50,0," << k.flux << '\n';
  m.write("met.csv", met.str());
  std::ostringstream s;
  s << "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
    << "END TIME == "
    << (k.hours < 24.0 ? "01/01/2020 0" + std::to_string(static_cast<int>(k.hours)) + ":00:00"
                       : std::string("02/01/2020 00:00:00"))
    << "\nTIMESTEP LIMITS == 0.01, 5.0\n"
    << e2e::default_cfl
    << "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL WATER LEVEL == 0.0\nINITIAL TEMPERATURE == "
       "20\n"
    << "NTRACER == 2\nINITIAL TRACER CONCENTRATION == 1, 1\n"
    << "TRACER == 1\nDECAY RATE == 0.01\nEND TRACER\nTRACER == 2\nDECAY RATE == 0.1\nEND TRACER\n"
    << "LONG WAVE RADIATION MODEL == 1\n";
  for (const char* f : {"AIR_TEMP", "REL_HUM", "SW_RAD", "LW_NET"})
    s << "BC == " << f << ", met.csv\nEND BC\n";
  s << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, TEMP, TRACE_1, TRACE_2\nOUTPUT INTERVAL == "
    << k.hours * 3600.0 << "\nEND OUTPUT\n";
  m.write("run.fvc", s.str());
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("run.nc");
  const e2e::nc_data T = e2e::nc_read(nc, "TEMP"), c1 = e2e::nc_read(nc, "TRACE_1"),
                     c2 = e2e::nc_read(nc, "TRACE_2");
  ASSERT_EQ(T.records(), 2u);
  const double t = k.hours * 3600.0, dT = mean(T, -1) - mean(T, 0);
  const double heat = k.flux * t / (rho_fresh(20.0 + 0.5 * dT) * 4181.3 * 1.0);
  std::cout << k.name << ": dT " << dT << " K (expected " << heat << "); decayed " << 1.0 - mean(c1, -1)
            << ", " << 1.0 - mean(c2, -1) << " (expected " << 1.0 - std::exp(-0.01 * t / 86400.0) << ", "
            << 1.0 - std::exp(-0.1 * t / 86400.0) << ")\n";
  EXPECT_LT(relerr(dT, heat), 1e-3) << "heating: computed " << dT << ", expected " << heat;
  for (const auto& [c, rate] : {std::pair{&c1, 0.01}, std::pair{&c2, 0.1}}) {
    const double got = 1.0 - mean(*c, -1), want = 1.0 - std::exp(-rate * t / 86400.0);
    EXPECT_LT(relerr(got, want), 0.01)
        << "decay at " << rate << "/day: computed " << got << ", expected " << want;
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, SmallChanges,
                         ::testing::Values(heating_case{"HalfMetreCellsTwoHours", 0.5, 2.0, 20.0},
                                           heating_case{"TenMetreCellsADay", 10.0, 24.0, 100.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A channel of 20 by 2 cells of 10 m, 1 m deep, taking 20 m3/s (1 m/s) at its west end and
// held at level 0 at its east end, carrying sand (d50 0.5 mm) as bed load over a bed of 3200
// kg/m2 updated every step.  No bed load crosses the open boundaries, so the bed load only moves
// the sand along the channel and the bed's mass stays as it was, to the rounding of its total;
// but most cells change by less in a step than their masses can hold.
TEST(SmallChangesBed, AChannelKeepsItsBedMassWithTheBedUpdatedEveryStep) {
  model m;
  basin b;
  b.nx = 20;
  b.ny = 2;
  b.zb = [](int) { return -1.0; };
  b.west_nodestring = true;
  b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("q.csv", "TIME,Q\n0.0,20.0\n100.0,20.0\n");
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n100.0,0.0\n");
  std::string ic = "ID,WL,U,V\n";
  for (int c = 1; c <= b.nx * b.ny; ++c) ic += std::to_string(c) + ",0,1,0\n";
  m.write("ic.csv", ic);
  m.write("run.fvsed",
          "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
          "Fraction == SAND\n  d50 == 0.0005\n  Particle Density == 2650\n"
          "  Settling Model == CONSTANT\n  Settling Parameters == 0.05\n  Deposition Model == WS0\n"
          "  Bedload Model == MPM\n  Bedload Parameters == 8, 0.047, 1.5\nEnd Fraction\n"
          "Material == Default\n  Layer == 1\n    Dry Density == 1600\n    Mass == 3200\n  End Layer\n"
          "End Material\n");
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\nINCLUDE SEDIMENT == 1, 0\n"
                                  "SEDIMENT CONTROL FILE == run.fvsed\nGLOBAL BOTTOM ROUGHNESS == 0.02\n"
                                  "BC == Q, 1, q.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n" +
                                      e2e::default_cfl +
                                      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == BED_MASS_TOTAL\n"
                                      "OUTPUT INTERVAL == 3600\nEND OUTPUT\n",
                                  6.0));
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // the bed moved: some cells gained and some lost
  const e2e::nc_data bed = e2e::nc_read(m.file("run.nc"), "BED_MASS_TOTAL");
  ASSERT_EQ(bed.records(), 7u);
  double lo = 1e30, hi = 0.0, m0 = 0.0, m6 = 0.0;
  for (size_t c = 0; c < bed.n; ++c) {
    lo = std::min(lo, bed.at(-1, c));
    hi = std::max(hi, bed.at(-1, c));
    m0 += bed.at(0, c) * 100.0;
    m6 += bed.at(-1, c) * 100.0;
  }
  std::cout.precision(10);
  std::cout << "bed mass " << m0 << " kg, after 6 h " << m6 << " kg (cells " << lo << " to " << hi
            << " kg/m2)\n";
  EXPECT_GT(hi - lo, 1.0) << "the bed load must move the sand";
  EXPECT_LT(relerr(m6, m0), 1e-7) << "bed mass " << m0 << " kg, then " << m6 << " kg";
}

}  // namespace

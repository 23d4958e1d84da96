// The surface heat budget and the ice model on a small closed basin against their closed forms:
// a constant net long wave heating and cooling the water at Q / (rho cp h); the equilibrium
// temperatures of three weathers, from the bulk formulas of docs/atmosphere.md solved here in
// double precision; ice growing under cold air by Stefan's law with the resistance of the air
// above, the water and the ice together keeping their mass; and a run in hours.
#include <cmath>
#include <functional>
#include <string>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/heat_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

using heat_fixture::mean;
using heat_fixture::relerr;
using heat_fixture::rho_fresh;

/// Constant weather: one series of every forcing the model reads.
struct weather {
  double air = 20.0, rh = 50.0, wind = 0.0, sw = 0.0, lw_rad = 0.0, lw_net = 0.0;
};

/// A 2 x 2 basin of 100 m cells, depth h, water at T0, under the weather, for `days` in steps of
/// 30 s (900 s, the atmosphere's update interval, over 30), with records every `record_h` hours;
/// the long-wave model and extra lines as given.
void write_basin(const model& m, const weather& w, double h, double T0, double days, int lw_model,
                 double record_h, const std::string& extra = "") {
  basin b;
  b.nx = 2;
  b.ny = 2;
  b.h = 100.0;
  b.zb = [h](int) { return -h; };
  m.write("mesh.2dm", b.text());
  std::ostringstream met;
  met.precision(10);
  met << "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,LW_NET,W10_X,W10_Y\n";
  for (const char* t : {"01/01/2020 00:00:00", "01/01/2030 00:00:00"}) {
    met << t << ',' << w.air << ',' << w.rh << ',' << w.sw << ',' << w.lw_rad << ',' << w.lw_net << ','
        << w.wind << ",0\n";
  }
  m.write("met.csv", met.str());
  std::ostringstream s;
  const int whole = static_cast<int>(days), hours = static_cast<int>(std::lround((days - whole) * 24.0));
  char end[32];
  std::snprintf(end, sizeof end, "%02d/01/2020 %02d:00:00", 1 + whole, hours);
  s << "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\nEND TIME == "
    << end << "\nTIMESTEP LIMITS == 30.0, 30.0\n"
    << "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL WATER LEVEL == 0.0\nINITIAL TEMPERATURE == "
    << T0 << "\nLONG WAVE RADIATION MODEL == " << lw_model << "\nSHORT WAVE RADIATION MODEL == 1\n";
  for (const char* f : {"AIR_TEMP", "REL_HUM", "SW_RAD", "LW_RAD", "LW_NET"})
    s << "BC == " << f << ", met.csv\nEND BC\n";
  s << "BC == W10, met.csv\nEND BC\n"
    << extra << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, TEMP"
    << (extra.find("INCLUDE ICE") != std::string::npos ? ", H_ICE" : "")
    << "\nOUTPUT INTERVAL == " << record_h * 3600.0 << "\nEND OUTPUT\n";
  m.write("run.fvc", s.str());
}

// A constant net long wave of +-100 W/m2 for a day on 1 m of still water, under air 5 K warmer
// (which must not stop the cooling): dT = Q t / (rho cp h) = +-2.07 K.
TEST(VerifyHeat, AConstantNetLongWaveHeatsAndCoolsTheWaterAtQOverRhoCpH) {
  for (const double q : {100.0, -100.0}) {
    model m;
    weather w;
    w.air = 25.0;
    w.lw_net = q;
    write_basin(m, w, 1.0, 20.0, 1.0, 1, 6.0);
    const e2e::result r = m.run("run.fvc", 1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const e2e::nc_data T = e2e::nc_read(m.file("run.nc"), "TEMP");
    ASSERT_EQ(T.records(), 5u);
    const double dT = mean(T, -1) - mean(T, 0);
    const double expect = q * 86400.0 / (rho_fresh(20.0 + 0.5 * dT) * 4181.3 * 1.0);
    std::cout << "net long wave " << q << " W/m2: dT " << dT << " K, expected " << expect << "\n";
    EXPECT_LT(relerr(dT, expect), 0.005) << "computed " << dT << ", expected " << expect;
  }
}

// A run in hours has no date: the heat budget runs on the mean albedo (here under a net long wave
// of 100 W/m2 for 6 h), and the short wave computed from the sun's position is refused at set-up
// with the key to set, rather than stopping in the first step.
TEST(VerifyHeat, ARunInHoursHeatsAndIsRefusedOnlyTheSunsPosition) {
  for (const int sw_model : {1, 2}) {
    model m;
    basin b;
    b.nx = 2;
    b.ny = 2;
    b.h = 100.0;
    b.zb = [](int) { return -1.0; };
    m.write("mesh.2dm", b.text());
    m.write("met.csv", "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_NET\n0,20,50,0,100\n100,20,50,0,100\n");
    std::string fvc =
        "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0\nEND TIME == 6\nTIMESTEP LIMITS == 30.0, 30.0\n"
        "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL WATER LEVEL == 0.0\n"
        "INITIAL TEMPERATURE == 20\nLONG WAVE RADIATION MODEL == 1\nSHORT WAVE RADIATION MODEL == " +
        std::to_string(sw_model) + "\n";
    for (const char* f : {"AIR_TEMP", "REL_HUM", "SW_RAD", "LW_NET"})
      fvc += std::string("BC == ") + f + ", met.csv\nEND BC\n";
    m.write("run.fvc",
            fvc + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == TEMP\nOUTPUT INTERVAL == 21600\nEND OUTPUT\n");
    const e2e::result r = m.run("run.fvc", 1);
    if (sw_model == 2) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("set TIME FORMAT == ISODATE"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("day_of_the_year"), std::string::npos) << r.out;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const e2e::nc_data T = e2e::nc_read(m.file("run.nc"), "TEMP");
    ASSERT_EQ(T.records(), 2u);
    const double dT = mean(T, -1) - mean(T, 0), expect = 100.0 * 21600.0 / (rho_fresh(20.1) * 4181.3);
    EXPECT_LT(relerr(dT, expect), 0.005) << "computed " << dT << ", expected " << expect;
  }
}

/// The open-water budget of docs/atmosphere.md at surface temperature Ts [W m-2]: bulk latent and
/// sensible heat (Magnus vapour pressures, default coefficients), long wave model 2, and the
/// short wave absorbed by a column of depth h with the default bands, extinctions and bed.
double net_flux(const weather& w, double Ts, double h) {
  const double P = 101325.0, rho_a = 1.2, CE = 0.0013, CH = 0.0013, Lv = 2.4433e6, cpa = 1005.0;
  const auto magnus = [](double T) { return 100.0 * std::exp(2.3026 * (7.5 * T / (T + 237.3) + 0.7858)); };
  const double qS = 0.622 * magnus(Ts) / P, qA = 0.622 * w.rh / 100.0 * magnus(w.air) / P;
  const double qlat = qS > qA ? -rho_a * CE * Lv * w.wind * (qS - qA) : 0.0;
  const double qsen = cpa * CH * rho_a * w.wind * (w.air - Ts);
  const double TsK = Ts + 273.15;
  const double qlw = (1.0 - 0.03) * w.lw_rad - 0.96 * 5.6697e-8 * TsK * TsK * TsK * TsK;
  // four bands down the column, 0.45 of what reaches the bed heating the water and 0.1 reflected
  // back up through it; the albedo on the equator is its mean 0.08
  const double frac[4] = {0.43, 0.52, 0.048, 0.002}, kd[4] = {1.0, 0.25, 1.0, 2.5};
  double qsw = 0.0;
  for (int b = 0; b < 4; ++b) {
    const double I = (1.0 - 0.08) * w.sw * frac[b], down = std::exp(-kd[b] * h);
    qsw += I * (1.0 - down) + 0.45 * I * down + 0.1 * I * down * (1.0 - down);
  }
  return qlat + qsen + qlw + qsw;
}

/// The temperature at which net_flux vanishes, by bisection.
double equilibrium(const weather& w, double h) {
  double lo = -5.0, hi = 45.0;
  for (int k = 0; k < 100; ++k) {
    const double mid = 0.5 * (lo + hi);
    (net_flux(w, mid, h) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct weather_case {
  const char* name;
  weather w;
};
void PrintTo(const weather_case& c, std::ostream* os) { *os << c.name; }

class EquilibriumTemperature : public ::testing::TestWithParam<weather_case> {};

// Half a metre of water started 2 K off its equilibrium settles on it within 0.1 K in ten days
// (its time scale, rho cp h over the flux's change with the temperature, is about a day).  The
// long wave cools the water under warmer air on the clear night; the evaporated water takes its
// heat away in the warm air.
TEST_P(EquilibriumTemperature, TheWaterSettlesWhereTheBulkFluxesBalance) {
  const weather& w = GetParam().w;
  const double h = 0.5, Te = equilibrium(w, h);
  model m;
  write_basin(m, w, h, Te + 2.0, 10.0, 2, 24.0);
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data T = e2e::nc_read(m.file("run.nc"), "TEMP");
  ASSERT_EQ(T.records(), 11u);
  // the water that evaporates over the ten days lets more short wave reach the bed
  const double Tm = mean(T, -1), hd = mean(e2e::nc_read(m.file("run.nc"), "D"), -1);
  const double Tf = equilibrium(w, hd);
  std::cout << GetParam().name << ": " << Tm << " degC after 10 days, bulk formulas " << Tf << " degC (at "
            << hd << " m)\n";
  EXPECT_NEAR(Tm, Tf, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Weathers, EquilibriumTemperature,
                         ::testing::Values(weather_case{"ColdAir", {10.0, 60.0, 8.0, 0.0, 300.0, 0.0}},
                                           weather_case{"ClearNight", {22.0, 80.0, 3.0, 0.0, 300.0, 0.0}},
                                           weather_case{"WarmAir", {25.0, 70.0, 5.0, 300.0, 350.0, 0.0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Water at freezing under saturated air at -10 and -20 degC, 10 m/s of wind and no radiation:
// the cover begins at 0.05 m and grows by the heat conducted through the ice and taken by the
// air, H^2 / (2 k_i) + H / h_a = (tm - Ta) t / (rho_i L) + the same of 0.05 m, with h_a the
// sensible-heat coefficient cpa CH rho_a W (Stefan's law with the air's resistance).  The water
// the ice takes leaves the water: water plus ice mass stays as it was.
TEST(VerifyIce, TheCoverGrowsByStefansLawAndKeepsTheWatersMass) {
  for (const double Ta : {-10.0, -20.0}) {
    model m;
    weather w;
    w.air = Ta;
    w.rh = 100.0;
    w.wind = 10.0;
    write_basin(m, w, 1.0, 0.0, 10.0, 1, 24.0, "INCLUDE ICE == 1\n");
    const e2e::result r = m.run("run.fvc", 1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H_ICE"), D = e2e::nc_read(m.file("run.nc"), "D"),
                       T = e2e::nc_read(m.file("run.nc"), "TEMP");
    ASSERT_EQ(H.records(), 11u);
    const double k = 2.3, ha = 1005.0 * 0.0013 * 1.2 * 10.0, rhs0 = 0.05 * 0.05 / (2.0 * k) + 0.05 / ha;
    const double rhs = (0.0 - Ta) * 10.0 * 86400.0 / (917.0 * 334000.0) + rhs0;
    const double a = 1.0 / (2.0 * k), bq = 1.0 / ha,
                 expect = (-bq + std::sqrt(bq * bq + 4.0 * a * rhs)) / (2.0 * a);
    const double got = mean(H, -1);
    std::cout << "air " << Ta << " degC: ice " << got << " m after 10 days, Stefan " << expect << " m; water "
              << mean(T, -1) << " degC\n";
    EXPECT_LT(relerr(got, expect), 0.1) << "computed " << got << ", expected " << expect;
    // water (fresh, at 0 degC) plus ice, as depth of water, from the first day on (in the first
    // quarter hour the open water evaporates into the colder saturated air)
    const double rw = rho_fresh(0.0), m0 = mean(D, 1) + 917.0 * mean(H, 1) / rw,
                 m1 = mean(D, -1) + 917.0 * got / rw;
    EXPECT_LT(relerr(m1, m0), 1e-6) << "water and ice " << m0 << " m, then " << m1 << " m";
    EXPECT_LT(relerr(m0, 1.0), 1e-4) << "the water and ice of the first day hold the water of the start";
    for (size_t c = 0; c < T.n; ++c) EXPECT_NEAR(T.at(-1, c), 0.0, 5e-4) << "the water under the ice";
  }
}

}  // namespace

namespace {

// Two metres of water at 0.5 degC under -15 degC air and 5 m/s of wind for two days, then two and
// a half days of 20 degC air, 400 W/m2 of sun and 320 W/m2 of long wave, without latent heat (no
// evaporation, no sublimation): the water cools, the minimum cover freezes out of it, grows and
// melts back.  The steps follow the CFL rule (about 20 s, which divides neither update interval),
// and the water and the ice together keep their mass at every record, at ATMOS UPDATE DT 900 and
// 300 s.  The water a new cover took left the water over the interval's whole steps only (871 of
// 900 s at 45.8 s steps), so water plus ice gained 1.3 kg/m2 when the cover formed, 3.7 kg/m2 at
// 300 s.
class IceMass : public ::testing::TestWithParam<int> {};

TEST_P(IceMass, WaterAndIceKeepTheirMassThroughFormationGrowthAndMelt) {
  const int update = GetParam();
  model m;
  basin b;  // 2 m deep
  b.nx = b.ny = 2;
  b.h = 100.0;
  m.write("mesh.2dm", b.text());
  m.write("met.csv",
          "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,W10_X,W10_Y\n"
          "01/01/2020 00:00:00,-15,80,0,200,5,0\n03/01/2020 00:00:00,-15,80,0,200,5,0\n"
          "03/01/2020 01:00:00,20,80,400,320,5,0\n01/01/2030 00:00:00,20,80,400,320,5,0\n");
  std::string fvc =
      "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
      "END TIME == 05/01/2020 12:00:00\nATMOS UPDATE DT == " +
      std::to_string(update) +
      "\nINCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINCLUDE ICE == 1\nBULK LATENT HEAT COEFFICIENT == 0\n"
      "INITIAL WATER LEVEL == 0.0\nINITIAL TEMPERATURE == 0.5\nLONG WAVE RADIATION MODEL == 2\n"
      "SHORT WAVE RADIATION MODEL == 1\n";
  for (const char* f : {"AIR_TEMP", "REL_HUM", "SW_RAD", "LW_RAD", "W10"})
    fvc += std::string("BC == ") + f + ", met.csv\nEND BC\n";
  m.write("run.fvc", fvc + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, TEMP, H_ICE\nOUTPUT INTERVAL == 10800\n"
                           "END OUTPUT\n");
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H_ICE"), D = e2e::nc_read(m.file("run.nc"), "D");
  ASSERT_EQ(H.records(), 37u);
  // water as depth of fresh water at freezing, the ice as the water it holds
  const double rw = rho_fresh(0.0), m0 = mean(D, 0);
  double most = 0.0;
  for (size_t k = 0; k < H.records(); ++k) {
    const long rec = static_cast<long>(k);
    const double ice = mean(H, rec), total = mean(D, rec) + 917.0 * ice / rw;
    most = std::max(most, ice);
    EXPECT_LT(relerr(total, m0), 1e-6) << "record " << k << ": water and ice " << total << " m, at the start " << m0
                                        << " m (ice " << ice << " m)";
  }
  EXPECT_GT(most, 0.1) << "the cover should have grown";
  EXPECT_EQ(mean(H, -1), 0.0) << "the cover should have melted";
}

INSTANTIATE_TEST_SUITE_P(UpdateIntervals, IceMass, ::testing::Values(900, 300),
                         [](const auto& info) { return "AtmosUpdateDt" + std::to_string(info.param); });

}  // namespace

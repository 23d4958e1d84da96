// The routines that derive or check one coupling array, and the copy-in of the host's cell and
// atmosphere fields.
#include <cmath>
#include <limits>

#include "wq_coupling/fvwq_mod.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"
#include "wq_coupling/tests/fvwq_fixture.hpp"

namespace {

using fvwq_test::Layout;
using fvwq_test::make_cell;
// Runs fvwq_mod's field routines on arrays small enough to work out by hand, then its two copy-ins
// on records built by make_cell. Layer data lie in one running 1-based index, in which a column's
// start and layer count mark its slice. The copy-in tests fill the target with a marker first, so
// an array that was skipped can be told from one that was written. The fixture sets the state rows
// (salinity 4, temperature 5, sediment 6 and 7, constituents 8 and 9) and restores them
// afterwards, so a test may change these globals.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class WqFields : public Layout {};

TEST_F(WqFields, LayerCentreDepthsAreSummedFromTheSurface) {
  const std::vector<float> dz = {1, 1, 2, 2, 2, 4};
  std::vector<double> depth(6, -1.0);
  // Column 1 owns entries 1 to 3, column 2 entry 4 and column 3 entries 5 and 6. Column 4 starts
  // at 7, one past the end, so touching it would leave the arrays. In column 3 the second centre
  // is 2 + 4/2 = 4.
  const std::vector<int32_t> start = {1, 4, 5, 7}, layers = {3, 1, 2, 0};
  fvwq_mod::calculate_depth(depth, dz, 4, start, layers);
  EXPECT_EQ(depth, (std::vector<double>{0.5, 1.5, 3.0, 1.0, 1.0, 4.0}));  // the empty column writes nothing
}

TEST_F(WqFields, ColumnsAreActiveOnlyWhenDeeperThanTheWaterQualityMinimum) {
  fv::farray<float, 2> state(1, 3);
  state(1, 1) = fvglobal_mod::hwq;
  // The float next to the limit pins the comparison as strict: a depth equal to the limit stays
  // inactive, and a NaN, which compares false, does too.
  state(1, 2) = std::nextafter(fvglobal_mod::hwq, 1.0f);
  state(1, 3) = nan;
  std::vector<fv::flogical> active(3, fv::ftrue);
  fvwq_mod::set_active(active, state, 3, std::vector<int32_t>{1, 2, 3});
  EXPECT_EQ(active, (std::vector<fv::flogical>{fv::ffalse, fv::ftrue, fv::ffalse}));
}

TEST_F(WqFields, SpeedsDensitiesSedimentAndLightFollowTheirSources) {
  fv::farray<float, 2> w(4, 2);
  // Rows 2 and 3 hold the two wind components; 3 and 4 give exactly 5.
  w(2, 1) = 3.0f;
  w(3, 1) = 4.0f;
  std::vector<double> speed(2);
  fvwq_mod::calculate_windspeed(speed, w, 2);
  EXPECT_EQ(speed[0], 5.0);

  std::vector<double> density(2);
  fvwq_mod::calculate_density(density, std::vector<float>{0.02f, -0.001f});
  // The input is an anomaly relative to rho0. The expected value is computed in float and widened
  // last, because exact equality depends on that order.
  EXPECT_EQ(density[0], static_cast<double>((0.02f + 1.0f) * fvglobal_mod::rho0));

  fv::farray<float, 2> state(9, 2);
  state(6, 1) = 0.1f;
  state(7, 1) = 0.2f;
  std::vector<double> tss(2, -1.0);
  fvwq_mod::calculate_tss(tss, state);
  EXPECT_EQ(tss[0], static_cast<double>(0.1f) + static_cast<double>(0.2f));  // summed in double
  EXPECT_EQ(tss[1], 0.0);
  // With no sediment fractions the routine itself writes zero over the old value, whereas
  // copyin_cell below leaves the array alone.
  fvglobal_mod::nsed = 0;
  tss[0] = -1.0;
  fvwq_mod::calculate_tss(tss, state);
  EXPECT_EQ(tss[0], 0.0);

  // Two columns of two and one layers: 3 and 2 layer faces; the bottom faces are never read.
  fv::farray<double, 2> par(1, 3);
  // A column has one more face than it has layers, so the face index runs ahead of the cell index
  // by one for each earlier column: cell 3, the top of column 2, reads face 4, which holds 5.
  fvwq_mod::calculate_par(par, std::vector<float>{10, 8, 6, 5, 4}, 2, std::vector<int32_t>{1, 3},
                          std::vector<int32_t>{2, 1});
  EXPECT_EQ(par(1, 1), 10.0);
  EXPECT_EQ(par(1, 2), 8.0);
  EXPECT_EQ(par(1, 3), 5.0);
}

TEST_F(WqFields, OnlyTheFirstNanOfAScanIsReported) {
  // Seven columns of two layers: a NaN in constituent 2 of layer 2 of column 7, and a later one.
  fv::farray<double, 2> cc(2, 16);
  cc(2, 14) = std::nan("");
  cc(1, 15) = std::nan("");
  std::vector<int32_t> start, layers(8, 2);
  // The starts are 1, 3, up to 15, so cell 14 is the second layer of column 7 and cell 15 the
  // first of column 8.
  for (int c = 0; c < 8; ++c) start.push_back(1 + 2 * c);
  fvwq_mod::check_for_nans(cc, 8, start, layers);
  EXPECT_TRUE(fverror_mod::errstat.load());
  EXPECT_EQ(fverror_mod::errstr(), "Following water quality calculations a NaN was detected in cell 7, layer 2, wq "
                                   "constituent 2.");
  // Comparing the whole stack, not searching it, makes a second entry for cell 15 fail the test.
  EXPECT_EQ(fverror_mod::errstack(), "check_for_nans:" + fverror_mod::errstr());
}

TEST_F(WqFields, TheFilterClampsSalinityTemperatureAndConstituents) {
  fv::farray<float, 2> state(9, 2);
  state(4, 1) = -3.0f;
  state(5, 1) = 120.0f;
  state(8, 1) = -1e-9f;
  state(9, 1) = 2.0f;
  state(4, 2) = nan;
  state(8, 2) = nan;
  // Clamping replaces a NaN with an ordinary number, so a scan of the state for NaN finds none in
  // these rows afterwards.
  fvwq_mod::wq_filter(state);
  EXPECT_EQ(state(4, 1), fvglobal_mod::salmin);
  EXPECT_EQ(state(5, 1), fvglobal_mod::tempmax);
  EXPECT_EQ(state(8, 1), 0.0f);
  EXPECT_EQ(state(9, 1), 2.0f);
  EXPECT_EQ(state(4, 2), fvglobal_mod::salmin);  // the lower limit first: a NaN becomes it
  EXPECT_EQ(state(8, 2), 0.0f);
}

// A record with the copy-in's arrays, each filled with a marker the copy-in must overwrite or
// leave.
ravlenfv_wq_stubs::fvwq_stubs record_for(const fvcell_type::fvcell& cell, double marker) {
  // The stub serves as a concrete fvwq_class to hold the arrays; its operations are not called.
  ravlenfv_wq_stubs::fvwq_stubs w;
  for (auto* a : {&w.thick, &w.depth, &w.sal, &w.temp, &w.tss, &w.vvel, &w.hvel, &w.density, &w.bioshade}) {
    a->allocate(cell.NC3);
    a->fill(marker);
  }
  for (auto* a : {&w.ustar_bed, &w.ustar_surf, &w.i_0, &w.longwave, &w.wind, &w.precip, &w.air_temp, &w.humidity,
                  &w.wv_uorb, &w.wv_t}) {
    a->allocate(cell.NC2);
    a->fill(marker);
  }
  // The flags get no marker, so they mean something only after a copy-in.
  w.active.allocate(cell.NC2);
  w.par.allocate(1, cell.NC3);
  w.par.fill(marker);
  // Two rows match the fixture's nwq.
  w.cc.allocate(2, cell.NC3);
  w.cc.fill(marker);
  return w;
}

TEST_F(WqFields, TheCellCopyInFillsWhatTheCellsHoldAndKeepsTheRest) {
  fvcell_type::fvcell cell = make_cell({2, 1});
  for (int i = 1; i <= 3; ++i) {
    cell.dZ(i) = 2.0f * i;
    // The depth is set in U alone, while the other quantities are set in Uprim.
    cell.U(1, i) = 1.0f;
    cell.Uprim(2, i) = 0.6f;
    cell.Uprim(3, i) = 0.8f;
    cell.Uprim(4, i) = 35.0f;
    cell.Uprim(5, i) = 18.0f;
    cell.Uprim(6, i) = 0.25f;
    cell.Uprim(7, i) = 0.5f;
    // The values vary by cell to expose a wrong index: constituent 1 of cell 3 is 7 + 3 = 10, and
    // constituent 2 of cell 2 is 0.1 * 2 = 0.2.
    cell.Uprim(8, i) = 7.0f + i;
    cell.Uprim(9, i) = 0.1f * i;
  }
  cell.utau_b.fill(0.01f);
  cell.utau_s.fill(0.02f);
  auto w = record_for(cell, -7.0);
  fvwq_mod::copyin_cell(w, cell);
  EXPECT_EQ(w.thick(3), 6.0);
  EXPECT_EQ(w.depth(2), 4.0);  // 2 m and 4 m layers: centres at 1 m and 4 m
  EXPECT_EQ(w.depth(3), 3.0);
  EXPECT_EQ(w.active(1), fv::ftrue);
  EXPECT_EQ(w.ustar_surf(2), static_cast<double>(0.02f));
  EXPECT_EQ(w.cc(1, 3), 10.0);
  EXPECT_EQ(w.cc(2, 2), static_cast<double>(0.2f));
  EXPECT_EQ(w.hvel(1), static_cast<double>(std::sqrt(0.6f * 0.6f + 0.8f * 0.8f)));
  EXPECT_EQ(w.sal(1), 35.0);
  EXPECT_EQ(w.temp(1), 18.0);
  EXPECT_EQ(w.tss(1), 0.75);
  // No waves, no layers, no density anomaly in this record: their arrays keep what they held.
  EXPECT_EQ(w.wv_uorb(1), -7.0);
  EXPECT_EQ(w.vvel(1), -7.0);
  EXPECT_EQ(w.density(1), -7.0);

  // A zero row index or count means the run lacks that quantity, so the copy-in must skip its
  // array.
  fvglobal_mod::jsal = fvglobal_mod::jtemp = fvglobal_mod::nsed = fvglobal_mod::nwq = 0;
  fvglobal_mod::is3d = true;  // layered, but without a vertical velocity array
  auto kept = record_for(cell, -7.0);
  fvwq_mod::copyin_cell(kept, cell);
  EXPECT_EQ(kept.sal(1), -7.0);
  EXPECT_EQ(kept.temp(1), -7.0);
  EXPECT_EQ(kept.tss(1), -7.0);
  EXPECT_EQ(kept.cc(1, 1), -7.0);
  EXPECT_EQ(kept.vvel(1), -7.0);

  cell.Wprim.allocate(3);
  cell.Wprim.fill(1e-3f);
  // The anomaly is left unset, and the density expected below is rho0 itself.
  cell.sigma.allocate(3);
  cell.wave.allocate(12, 2);
  cell.wave(4, 2) = 0.3f;
  cell.wave(5, 2) = 8.0f;
  // The same record is used again, so values that replace the marker come from the arrays just
  // allocated.
  fvwq_mod::copyin_cell(kept, cell);
  EXPECT_EQ(kept.vvel(2), static_cast<double>(1e-3f));
  EXPECT_EQ(kept.density(1), static_cast<double>(fvglobal_mod::rho0));
  EXPECT_EQ(kept.wv_uorb(2), static_cast<double>(0.3f));
  EXPECT_EQ(kept.wv_t(2), 8.0);
}

TEST_F(WqFields, TheAtmosphereCopyInTakesOnlyTheForcingThatIsGiven) {
  fvcell_type::fvcell cell = make_cell({2, 1});
  fvatmos_type::fvatmos atmos;
  auto w = record_for(cell, -7.0);
  // Nothing in atmos is allocated yet, so each marker must survive.
  fvwq_mod::copyin_atmos(w, atmos, cell);
  for (auto* a : {&w.wind, &w.air_temp, &w.i_0, &w.precip, &w.longwave, &w.humidity}) EXPECT_EQ((*a)(1), -7.0);
  EXPECT_EQ(w.par(1, 1), -7.0);

  atmos.w10.allocate(2, 2);
  // The negative component shows that the speed comes from squares: 36 + 64 gives 10.
  atmos.w10(1, 2) = -6.0f;
  atmos.w10(2, 2) = 8.0f;
  atmos.precip.allocate(2, 2);
  atmos.precip(1, 1) = 0.01f;
  // A very different value in row 2 would show up if the copy-in took the wrong row.
  atmos.precip(2, 1) = 25.0f;
  for (auto* a : {&atmos.air_temp, &atmos.sw_rad, &atmos.lw_rad, &atmos.rel_hum}) {
    a->allocate(2);
    a->fill(300.0f);
  }
  atmos.par.allocate(5);  // faces: column 1 holds 1..3, column 2 holds 4..5
  // Face f holds 10 f, so column 2 starts with 40; the 30 at the bottom face of column 1 must not
  // appear.
  for (int f = 1; f <= 5; ++f) atmos.par(f) = 10.0f * f;
  fvwq_mod::copyin_atmos(w, atmos, cell);
  EXPECT_EQ(w.wind(2), 10.0);
  EXPECT_EQ(w.precip(1), static_cast<double>(0.01f));
  EXPECT_EQ(w.i_0(2), 300.0);
  EXPECT_EQ(w.par(1, 1), 10.0);
  EXPECT_EQ(w.par(1, 2), 20.0);
  EXPECT_EQ(w.par(1, 3), 40.0);  // the surface face of column 2
}

}  // namespace

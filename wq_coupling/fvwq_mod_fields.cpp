// The copy-in of the host's cell and atmosphere fields into the coupling record, and the
// routines that derive or check one coupling array at a time.
#include <algorithm>
#include <cmath>

#include "atmosphere/fvatmos_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_type.hpp"
#include "wq_coupling/fvwq_mod.hpp"

namespace fvwq_mod {

namespace {

using ravlenfv_wq_api::fvwq_class;

// Views a one-dimensional array as a span without copying or owning it, so the view is good only
// while the array keeps its storage. Element 0 of the span is entry 1 of the array.
template <typename T>
std::span<T> whole(fv::farray<T>& a) {
  return {a.data(), static_cast<size_t>(a.size())};
}
template <typename T>
std::span<const T> whole(const fv::farray<T>& a) {
  return {a.data(), static_cast<size_t>(a.size())};
}

// The compute library may hold a more recent copy of a cell field on the device.
void pull(const fv::farray<float>& a) {
  if (fvglobal_mod::hardware_target == 1 && a.allocated()) fvcPullFieldR(const_cast<float*>(a.data()));
}
void pull(const fv::farray<float, 2>& a) {
  if (fvglobal_mod::hardware_target == 1 && a.allocated()) fvcPullFieldR(const_cast<float*>(a.data()));
}

// target(i) = source(i), widened, over the whole target (as far as the source reaches).
void widen(fv::farray<double>& target, const fv::farray<float>& source) {
  // The shorter of the two arrays sets the range, so entries of the target past the end of the
  // source keep what they held before.
  const int64_t n = std::min(target.size(), source.size());
  for (int64_t i = 1; i <= n; ++i) target(i) = source(i);
}

// Row r of a two-dimensional source, widened.
void widen_row(fv::farray<double>& target, const fv::farray<float, 2>& source, int64_t r) {
  const int64_t n = std::min(target.size(), source.extent(2));
  for (int64_t i = 1; i <= n; ++i) target(i) = source(r, i);
}

std::span<const int32_t> column_start(const fvcell_type::fvcell& cell) { return whole(cell.idx3); }
std::span<const int32_t> column_layers(const fvcell_type::fvcell& cell) { return whole(cell.NL); }

}  // namespace

// Runs once at construction, after fill_record has set the reference state, and again before each
// due model update. Each field is pulled before it is read, because the device may hold the newer
// values. Whatever is skipped here keeps its earlier content, so the reference values and zeros of
// fill_record and the allocation serve as defaults.
void copyin_cell(fvwq_class& wq, const fvcell_type::fvcell& cell) {
  pull(cell.dZ);
  widen(wq.thick, cell.dZ);
  // Works from the host's single-precision dZ, not from the widened wq.thick, so this depends on
  // the pull above but not on the widening.
  calculate_depth(whole(wq.depth), whole(cell.dZ), cell.NC2, column_start(cell), column_layers(cell));
  pull(cell.U);
  set_active(whole(wq.active), cell.U, cell.NC2, column_start(cell));
  pull(cell.utau_b);
  widen(wq.ustar_bed, cell.utau_b);
  pull(cell.utau_s);
  widen(wq.ustar_surf, cell.utau_s);
  // Without a wave field both arrays keep the zeros of their allocation.
  if (cell.wave.allocated()) {
    pull(cell.wave);
    widen_row(wq.wv_uorb, cell.wave, 4);
    widen_row(wq.wv_t, cell.wave, 5);
  }

  // One pull serves the constituents, speed, salinity, temperature and sediment below, which all
  // read Uprim, so it has to come before them.
  pull(cell.Uprim);
  const int32_t nwq = fvglobal_mod::nwq, jwq1 = fvglobal_mod::jwq1;
  if (nwq >= 1) {
    // cc has nwat + nben rows, and only the first nwq are overwritten from the host; later rows
    // keep the model's own values between updates. With jwq1 = 5 and nwq = 3, state rows 5, 6 and
    // 7 go to cc rows 1, 2 and 3.
    const int64_t rows = std::min<int64_t>(nwq, wq.cc.extent(1));
    const int64_t cells = std::min(wq.cc.extent(2), cell.Uprim.extent(2));
    for (int64_t i = 1; i <= cells; ++i)
      for (int64_t j = 1; j <= rows; ++j) wq.cc(j, i) = cell.Uprim(jwq1 + j - 1, i);
  }
  calculate_windspeed(whole(wq.hvel), cell.Uprim, 2);
  // An index of 0 or less means the state has no such row, and the array then stays at its
  // reference value.
  if (fvglobal_mod::jsal > 0) widen_row(wq.sal, cell.Uprim, fvglobal_mod::jsal);
  if (fvglobal_mod::jtemp > 0) widen_row(wq.temp, cell.Uprim, fvglobal_mod::jtemp);
  if (fvglobal_mod::nsed >= 1) calculate_tss(whole(wq.tss), cell.Uprim);
  // A layered run whose columns all have one layer keeps no vertical velocity.
  if (fvglobal_mod::is3d && cell.Wprim.allocated()) {
    pull(cell.Wprim);
    widen(wq.vvel, cell.Wprim);
  }
  if (cell.sigma.allocated()) {
    pull(cell.sigma);
    calculate_density(whole(wq.density), whole(cell.sigma));
  }
}

void copyin_atmos(fvwq_class& wq, const fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  if (atmos.w10.allocated()) calculate_windspeed(whole(wq.wind), atmos.w10);
  if (atmos.air_temp.allocated()) widen(wq.air_temp, atmos.air_temp);
  if (atmos.sw_rad.allocated()) widen(wq.i_0, atmos.sw_rad);
  if (atmos.precip.allocated()) widen_row(wq.precip, atmos.precip, 1);
  if (atmos.par.allocated() && wq.par.allocated()) {
    calculate_par(wq.par, whole(atmos.par), cell.NC2, column_start(cell), column_layers(cell));
  }
  if (atmos.lw_rad.allocated()) widen(wq.longwave, atmos.lw_rad);
  if (atmos.rel_hum.allocated()) widen(wq.humidity, atmos.rel_hum);
}

// Auxiliary routines ------------------------------------------------------------------------

void calculate_depth(std::span<double> depth, std::span<const float> dz, int32_t n, std::span<const int32_t> start,
                     std::span<const int32_t> layers) {
  for (int32_t c = 1; c <= n && static_cast<size_t>(c) <= start.size() && static_cast<size_t>(c) <= layers.size(); ++c) {
    // s is the depth of the current layer's upper face. Adding half a thickness before and after
    // the store puts the centre in between: layers of 1 m and 2 m give centres at 0.5 m and 2.0 m,
    // with s ending at 3.0 m.
    float s = 0.0f;
    for (int32_t k = 1; k <= layers[c - 1]; ++k) {
      const size_t i = static_cast<size_t>(start[c - 1] + k - 1);
      // A negative index wraps to a huge size_t and is caught by the upper bounds. The break
      // leaves only this column; the next one is still processed.
      if (i < 1 || i > depth.size() || i > dz.size()) break;
      const float h = 0.5f * dz[i - 1];
      s = s + h;
      depth[i - 1] = s;
      s = s + h;
    }
  }
}

void calculate_density(std::span<double> density, std::span<const float> sigma) {
  const float rho0 = fvglobal_mod::rho0;
  // sigma is a relative excess over rho0: 0.025 with a rho0 of 1000 gives 1025. The arithmetic is
  // in single precision and widened on assignment.
  for (size_t i = 0; i < density.size() && i < sigma.size(); ++i) density[i] = (sigma[i] + 1.0f) * rho0;
}

// Reads row + 1 as well, so w needs at least that many rows; only the number of entries is bounded
// here.
void calculate_windspeed(std::span<double> speed, const fv::farray<float, 2>& w, int64_t row) {
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(speed.size()), w.extent(2));
  for (int64_t i = 1; i <= n; ++i) {
    const float a = w(row, i), b = w(row + 1, i);
    speed[static_cast<size_t>(i - 1)] = std::sqrt(a * a + b * b);
  }
}

void calculate_tss(std::span<double> tss, const fv::farray<float, 2>& state) {
  const int32_t nsed = fvglobal_mod::nsed, jsed1 = fvglobal_mod::jsed1;
  // Every entry is rewritten, unlike in the widening copies: cells beyond the state, or a run
  // without sediment, get 0. With jsed1 = 5 and nsed = 2, rows 5 and 6 are summed.
  for (size_t i = 0; i < tss.size(); ++i) {
    double sum = 0.0;
    if (static_cast<int64_t>(i) < state.extent(2)) {
      for (int32_t r = jsed1; nsed >= 1 && r <= jsed1 + nsed - 1; ++r) sum += static_cast<double>(state(r, i + 1));
    }
    tss[i] = sum;
  }
}

void calculate_par(fv::farray<double, 2>& par, std::span<const float> face, int32_t n,
                   std::span<const int32_t> start, std::span<const int32_t> layers) {
  for (int32_t c = 1; c <= n && static_cast<size_t>(c) <= start.size() && static_cast<size_t>(c) <= layers.size(); ++c) {
    for (int32_t k = 1; k <= layers[c - 1]; ++k) {
      const int64_t cell = start[c - 1] + k - 1;
      // A column has one more face than it has layers, so each earlier column shifts the face
      // index by one. If column 1 has 3 layers, it owns cells 1 to 3 and faces 1 to 4; column 2
      // starts at cell 4, and its top layer reads face 4 + 2 - 1 + 0 = 5.
      const int64_t f = start[c - 1] + c - 1 + (k - 1);  // the layer's upper face
      if (cell < 1 || cell > par.extent(2) || f < 1 || f > static_cast<int64_t>(face.size())) break;
      par(1, cell) = face[static_cast<size_t>(f - 1)];
    }
  }
}

void set_active(std::span<fv::flogical> active, const fv::farray<float, 2>& state, int32_t n,
                std::span<const int32_t> start) {
  const float hwq = fvglobal_mod::hwq;
  for (int32_t c = 1; c <= n && static_cast<size_t>(c) <= active.size() && static_cast<size_t>(c) <= start.size(); ++c) {
    // The range test comes first in the condition below, so a start index outside the state makes
    // the column inactive without reading the state. A depth equal to hwq is also inactive.
    const int64_t i = start[c - 1];
    // A NaN depth compares false: the column is dry for water quality.
    active[c - 1] = fv::to_flogical(i >= 1 && i <= state.extent(2) && state(1, i) > hwq);
  }
}

void check_for_nans(const fv::farray<double, 2>& cc, int32_t n, std::span<const int32_t> start,
                    std::span<const int32_t> layers) {
  // Rows of cc beyond nwq, such as the benthic ones, are not scanned.
  const int32_t nwq = std::min<int32_t>(fvglobal_mod::nwq, static_cast<int32_t>(cc.extent(1)));
  for (int32_t c = 1; c <= n && static_cast<size_t>(c) <= start.size() && static_cast<size_t>(c) <= layers.size(); ++c) {
    for (int32_t k = 1; k <= layers[c - 1]; ++k) {
      const int64_t i = start[c - 1] + k - 1;
      if (i < 1 || i > cc.extent(2)) break;
      for (int32_t j = 1; j <= nwq; ++j) {
        // Narrowing to float keeps a NaN a NaN, while a value too large for float becomes infinite
        // and is not reported.
        if (!std::isnan(static_cast<float>(cc(j, i)))) continue;
        // Every NaN is recorded; the first recorded error of the run is the one that stays.
        fverror_mod::fverr("check_for_nans", "Following water quality calculations a NaN was detected in cell " +
                                                 gen_string::int2str_s(c) + ", layer " + gen_string::int2str_s(k) +
                                                 ", wq constituent " + gen_string::int2str_s(j) + ".");
      }
    }
  }
}

void wq_filter(fv::farray<float, 2>& state) {
  using namespace fvglobal_mod;
  for (int64_t i = 1; i <= state.extent(2); ++i) {
    // The lower limit first: a NaN becomes the lower limit.
    if (jsal > 0) state(jsal, i) = std::min(std::max(salmin, state(jsal, i)), salmax);
    if (jtemp > 0) state(jtemp, i) = std::min(std::max(tempmin, state(jtemp, i)), tempmax);
    // Constituents have no upper limit. The constant stands first because std::max returns its
    // first argument when the comparison is false, so a NaN becomes 0; with the arguments swapped
    // it would survive.
    for (int32_t r = jwq1; nwq >= 1 && r <= jwq1 + nwq - 1; ++r) state(r, i) = std::max(0.0f, state(r, i));
  }
}

}  // namespace fvwq_mod

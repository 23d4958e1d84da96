// Initial-condition helpers.
#include "solver/fvicsubs_mod.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvicsubs_mod {

namespace {

// Least depth a column is given, so U(1) stays positive even where the bed lies above the water
// level.
constexpr float depth_floor = 1.1920929e-7f;  // 2^-23
// Old depths up to this value, the floor included, count as dry: dividing by them would turn tiny
// residues into arbitrary concentrations.
constexpr float near_dry = 1.1920929e-5f;     // 100 * 2^-23

/// Set component j (from 1) of every cell to depth * concentration.
void set_component(fv::farray<float, 2>& U, int32_t j, float conc) {
  const int64_t nu = U.extent(1), nc = U.extent(2);
  float* u = U.data();
  // Components of a cell lie side by side, depth first: with nu = 5, j = 4 and c = 2, u[13]
  // becomes u[10] * conc. The depth must therefore be set beforehand.
  for (int64_t c = 0; c < nc; ++c) u[c * nu + j - 1] = u[c * nu] * conc;
}

}  // namespace

void default_ic(fv::farray<float, 2>& U) {
  const int32_t nu = static_cast<int32_t>(U.extent(1));
  // An index outside 2..nu matches no j, so that scalar is skipped and the depth is never
  // overwritten.
  for (int32_t j = 2; j <= nu; ++j) {
    if (j == fvglobal_mod::jsal) set_component(U, j, fvglobal_mod::sal0);
    if (j == fvglobal_mod::jtemp) set_component(U, j, fvglobal_mod::temp0);
  }
}

void global_wl_ic(fv::farray<float, 2>& U, float wl, const fv::farray<float>& Zb, int32_t NC2,
                  const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                  const fv::farray<float>* mslp) {
  const int64_t nu = U.extent(1);
  const bool barometer = mslp != nullptr && mslp->allocated();
  for (int32_t i = 1; i <= NC2; ++i) {
    // Read before the loop below overwrites it; the first layer cell's depth stands for the whole
    // column.
    const float h_old = U(1, idx3(i));
    float h = wl - Zb(i);
    // Pressure above mslpa lowers the surface: with g = 9.81 and rho0 = 1000, an excess of 1000 Pa
    // takes off about 0.10 m.
    if (barometer) h = h - ((*mslp)(i)-fvglobal_mod::mslpa) / (fvglobal_mod::g * fvglobal_mod::rho0);
    h = std::max(h, depth_floor);
    for (int32_t c = idx3(i); c < idx3(i) + NL(i); ++c) {
      U(1, c) = h;
      // Rescaling keeps the value per unit depth: 70 at 2 m (35) becomes 105 at 3 m.
      for (int64_t k = 2; k <= nu; ++k) U(k, c) = h_old > near_dry ? U(k, c) * h / h_old : 0.0f;
    }
  }
}

void global_scalar_ic(fv::farray<float, 2>& U, std::string_view name, std::span<const float> values) {
  const char* sub = "global_scalar_ic";
  // values[k] goes to component first + k: three tracers with first = 7 fill components 7, 8 and
  // 9.
  struct family {
    const char* name;
    int32_t first, count;
    const char* nan_message;
  };
  const family families[] = {
      {"SALINITY", fvglobal_mod::jsal, 1, "NaN detected in global salinity initial conditions"},
      {"TEMPERATURE", fvglobal_mod::jtemp, 1, "NaN detected in global temperature initial conditions"},
      {"SEDIMENT", fvglobal_mod::jsed1, fvglobal_mod::nsed,
       "NaN detected in global sediment concentration initial conditions"},
      {"WQ", fvglobal_mod::jwq1, fvglobal_mod::nwq,
       "NaN detected in global wq concentration initial conditions"},
      {"TRACER", fvglobal_mod::jtra1, fvglobal_mod::ntrace,
       "NaN detected in global tracer concentration initial conditions"},
  };
  for (const auto& fam : families) {
    if (!gen_string::equal(name, fam.name)) continue;
    if (fam.first < 1 || fam.count < 1) return;  // not simulated
    const size_t n = std::min(static_cast<size_t>(fam.count), values.size());
    // Only the values to be used are tested, and before the first write, so an error leaves U
    // unchanged.
    if (std::any_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n),
                    [](float v) { return std::isnan(v); })) {
      fverror_mod::fverr(sub, fam.nan_message);
      return;
    }
    if (gen_string::equal(name, "WQ")) {
      fvlog_mod::message("Correct number of WQ initial conditions has been provided. ", "(a)");
      fvlog_mod::message(
          "WQ initial conditions (see list of constituent numbers above if using RAVLEN WQ Module): ", "(a)");
      for (size_t k = 0; k < n; ++k) {
        fvlog_mod::message("      WQ initial condition for constituent " +
                               gen_string::int2str_s(int64_t(k) + 1) + " = " +
                               gen_string::real2str_s(values[k]),
                           "(a)");
      }
    }
    for (size_t k = 0; k < n; ++k) set_component(U, fam.first + static_cast<int32_t>(k), values[k]);
    return;
  }
}

void fill_ghost_cells(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell) {
  const int64_t nu = U.extent(1);
  for (int32_t g = cell.NC2 + 1; g <= cell.NC2 + cell.NG2; ++g) {
    const int32_t j = cell.idx3(g), n = cell.NL(g);
    if (n < 1) continue;
    const int32_t i = cell.adj_cells(1, j);
    if (i == 0) continue;
    // One block copy of n layers of nu values, which relies on the layer cells of both columns
    // being numbered consecutively from i and j.
    std::copy_n(U.ptr(1, i), n * nu, U.ptr(1, j));
  }
}

void global_ice_ic(fv::farray<float>& a, float value, int32_t n) {
  for (int32_t k = 1; k <= n; ++k) a(k) = value;
}

}  // namespace fvicsubs_mod

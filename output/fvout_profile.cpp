// Point profiles: the values of one output parameter through the water column of the cell that
// holds an output point (one value per layer or layer face, or one value for a 2D quantity).
// Depth, velocity and the transported scalars are evaluated at the point itself: the cell's
// conserved variables are carried from its centroid to the point with their gradients (at
// horizontal order above 1) and divided by the depth at the point.
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvout_names.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

namespace {

constexpr std::string_view sub = "fvout_get_profile";

using detail::present;
using fvcell_type::fvcell;

// Each value has a branch in fill. SED, TRACE, WQ and SEDIMENT stand for families of names that
// quantity_of recognises by pattern, so they have no row in literals; a new single name needs both
// a row and a branch.
enum class pq {
  H, D, V, TURB_VISC, TURB_DIFF, SAL, TEMP, TSS, SED, TRACE, TAUB, TAUS, W10, MSLP, PRECIP, PRECIP_TEMP,
  AIR_TEMP, REL_HUM, SW_RAD, LW_RAD, EVAP, T_ICE, RHO_SNOW, H_SNOW, H_SNOWICE, H_ICE, WVHT, WVPER, WVDIR, WVSTR,
  ZB, DZB, TURBZ_TKE, TURBZ_EPS, TURBZ_L, TURBZ_BVFSQ, TURBZ_SPFSQ, TURBZ_NUM, TURBZ_NUH, TURBZ_NUS, WQ, SEDIMENT
};

struct literal {
  const char* name;
  pq id;
};
constexpr literal literals[] = {
    {"H", pq::H}, {"D", pq::D}, {"V", pq::V}, {"TURB_VISC", pq::TURB_VISC}, {"TURB_DIFF", pq::TURB_DIFF},
    {"SAL", pq::SAL}, {"TEMP", pq::TEMP}, {"TSS", pq::TSS}, {"TAUB", pq::TAUB}, {"TAUS", pq::TAUS},
    {"W10", pq::W10}, {"MSLP", pq::MSLP}, {"PRECIP", pq::PRECIP}, {"PRECIP_TEMP", pq::PRECIP_TEMP},
    {"AIR_TEMP", pq::AIR_TEMP}, {"REL_HUM", pq::REL_HUM}, {"SW_RAD", pq::SW_RAD}, {"LW_RAD", pq::LW_RAD},
    {"EVAP", pq::EVAP}, {"T_ICE", pq::T_ICE}, {"RHO_SNOW", pq::RHO_SNOW}, {"H_SNOW", pq::H_SNOW},
    {"H_SNOWICE", pq::H_SNOWICE}, {"H_ICE", pq::H_ICE}, {"WVHT", pq::WVHT}, {"WVPER", pq::WVPER},
    {"WVDIR", pq::WVDIR}, {"WVSTR", pq::WVSTR}, {"ZB", pq::ZB}, {"DZB", pq::DZB}, {"TURBZ_TKE", pq::TURBZ_TKE},
    {"TURBZ_EPS", pq::TURBZ_EPS}, {"TURBZ_L", pq::TURBZ_L}, {"TURBZ_BVFSQ", pq::TURBZ_BVFSQ},
    {"TURBZ_SPFSQ", pq::TURBZ_SPFSQ}, {"TURBZ_NUM", pq::TURBZ_NUM}, {"TURBZ_NUH", pq::TURBZ_NUH},
    {"TURBZ_NUS", pq::TURBZ_NUS},
};

/// Sediment names served at a point; '#' with an upper bound on the index (0: none).
struct sed_name {
  const char* pattern;
  int32_t hi1, hi2;
};
// The bounds limit what is accepted: BED_MASS_LAYER_5_SED_5 passes, BED_MASS_LAYER_6_SED_1 does
// not. These names share pq::SEDIMENT, and the sediment callback receives the full name to tell
// them apart.
constexpr sed_name sediment_names[] = {
    {"TAUC", 0, 0}, {"TAUW", 0, 0}, {"TAUCW", 0, 0}, {"THICK", 0, 0}, {"BED_MASS", 0, 0},
    {"BED_MASS_TOTAL", 0, 0}, {"BED_MASS_SED_#", 10, 0}, {"BED_MASS_LAYER_#", 10, 0},
    {"BED_MASS_LAYER_#_TOTAL", 9, 0}, {"BED_MASS_LAYER_#_SED_#", 5, 5}, {"SETRATE", 0, 0},
    {"SED_BETA", 0, 0}, {"SED_DEPFACTOR", 0, 0}, {"SED_DIFFACTOR", 0, 0}, {"BEDLOAD_X", 0, 0},
    {"BEDLOAD_Y", 0, 0}, {"BEDLOAD_TOTAL", 0, 0}, {"SUSPLOAD_X", 0, 0}, {"SUSPLOAD_Y", 0, 0},
    {"SUSPLOAD_TOTAL", 0, 0}, {"SEDLOAD_X", 0, 0}, {"SEDLOAD_Y", 0, 0}, {"SEDLOAD_TOTAL", 0, 0},
    {"NETSEDRATE", 0, 0}, {"NETSEDRATE_TOTAL", 0, 0}, {"PICKUP", 0, 0}, {"PICKUP_TOTAL", 0, 0},
    {"DEPOSITION", 0, 0}, {"DEPOSITION_TOTAL", 0, 0}, {"KSC", 0, 0}, {"KSW", 0, 0}, {"KSA", 0, 0},
    {"D10_LAYER_#", 9, 0}, {"D50_LAYER_#", 9, 0}, {"D90_LAYER_#", 9, 0},
};

struct quantity {
  pq id;
  int32_t number = 0;  ///< SED_n, TRACE_n
};

// Tries exact names first, then SED_# and TRACE_# with an index up to 100, then the WQ range, then
// the sediment patterns. The first match wins, so the order matters if a new pattern overlaps an
// earlier one. No match gives nullopt.
std::optional<quantity> quantity_of(std::string_view name) {
  for (const literal& l : literals)
    if (name == l.name) return quantity{l.id};
  std::array<int32_t, 2> n{};
  if (detail::match_pattern(name, "SED_#", n) && n[0] <= 100) return quantity{pq::SED, n[0]};
  if (detail::match_pattern(name, "TRACE_#", n) && n[0] <= 100) return quantity{pq::TRACE, n[0]};
  if (detail::in_padded_range(name, "WQ_AAAAAAAA", "WQ_ZZZZZZZZ")) return quantity{pq::WQ};
  for (const sed_name& s : sediment_names) {
    // Cleared for each pattern, so that an index left by an earlier attempt is not held against
    // this pattern's bounds.
    n = {0, 0};
    if (!detail::match_pattern(name, s.pattern, n)) continue;
    if ((s.hi1 > 0 && n[0] > s.hi1) || (s.hi2 > 0 && n[1] > s.hi2)) continue;
    return quantity{pq::SEDIMENT};
  }
  return std::nullopt;
}

// The first flag that holds decides, so a conserved set has nu rows even if it is also marked as a
// vector. A negative count is raised to 0.
int64_t rows_of(const fvout_type::param_typ& p) {
  int64_t r = 1;
  if (p.per_conserved) r = fvglobal_mod::nu;
  else if (p.is_vector) r = 2;
  else if (p.per_sed_fraction) r = fvglobal_mod::nsed;
  return std::max<int64_t>(r, 0);
}

/// The profile being filled; writes outside its shape are ignored, so that a row whose switches
/// disagree with its quantity never writes past the array.
struct column_sink {
  fv::farray<float, 2>& a;
  int64_t rows, cols;
  explicit column_sink(fv::farray<float, 2>& r) : a(r), rows(r.extent(1)), cols(r.extent(2)) {}
  void set(int64_t r, int64_t k, float v) {
    if (r >= 1 && r <= rows && k >= 1 && k <= cols) a(r, k) = v;
  }
  void fill(float v) { a.fill(v); }
  void nan() { a.fill(missing_value); }
};

/// What one call reads of the point's column.
struct point_column {
  const fvcell& c;
  int32_t cell;     ///< 2D cell
  int32_t top;      ///< its surface 3D cell
  int32_t nl;       ///< its layers
  float dx, dy;     ///< offset from the centroid
  bool reconstruct; ///< horizontal order above 1
  float h;          ///< depth at the point [m]

  /// Conserved variable j of 3D cell c3 at the point.
  float point(int32_t j, int32_t c3) const {
    // A linear step from the centroid: u = 2 with dx = 10, an x gradient of 0.01 and dy = 0 gives
    // 2.1. Beyond the depth itself the conserved variables carry the depth as a factor, so callers
    // divide the result by h.
    const float u = c.U(j, c3);
    if (!reconstruct) return u;
    return (u + dx * c.gradU(1, j, c3)) + dy * c.gradU(2, j, c3);
  }
  // Taken from the cell's status flag and not from h, so the answer is the same wherever in the
  // cell the point lies.
  bool dry() const { return !fv::is_true(c.stat(cell)); }
};

/// A transported scalar at position j: its point value over the depth, 0 in a dry cell.
void scalar(column_sink& s, const point_column& pc, int32_t j, bool simulated) {
  // Positions 1 to 3 are the depth and the two velocity components times depth, so a scalar starts
  // at 4, and an index left at 0 gives missing values. This test precedes the dry one: a scalar
  // that is not simulated is missing even in a dry cell, where a simulated one is 0.
  if (!simulated || j < 4 || j > fvglobal_mod::nu || j > pc.c.U.ubound(1)) return s.nan();
  if (pc.dry()) return s.fill(0.0f);
  // A conserved value of 70 at a depth of 2 m gives 35. The layers of a column are consecutive 3D
  // cells starting at top, and all are divided by the same h.
  for (int32_t k = 1; k <= pc.nl; ++k) s.set(1, k, pc.point(j, pc.top + k - 1) / pc.h);
}

void value_1d(column_sink& s, const fv::farray<float>* a, int32_t i, float scale = 1.0f) {
  if (a == nullptr || i > a->ubound()) return s.nan();
  s.set(1, 1, scale == 1.0f ? (*a)(i) : (*a)(i) * scale);
}

// Copies the listed rows of column i to result rows 1, 2 and so on, so {6, 7} lands in rows 1 and
// 2. If one listed row is outside the array the whole profile becomes missing, including rows
// already copied.
void value_rows(column_sink& s, const fv::farray<float, 2>* a, std::initializer_list<int32_t> rows, int32_t i) {
  if (a == nullptr || i > a->ubound(2)) return s.nan();
  int32_t r = 1;
  for (int32_t row : rows) {
    if (row < a->lbound(1) || row > a->ubound(1)) return s.nan();
    s.set(r++, 1, (*a)(row, i));
  }
}

/// A layer-face array at the faces of the point's column.
void faces_1d(column_sink& s, const point_column& pc, const fv::farray<float>* a) {
  if (a == nullptr) return s.nan();
  // Each column has one more face than layers, so every earlier column shifts the face numbers by
  // one. If cell 1 has 3 layers it owns faces 1 to 4; cell 2 then has top = 4, and its first face
  // is 4 + 2 - 1 = 5.
  const int32_t f0 = pc.top + pc.cell - 1;
  for (int64_t k = 1; k <= s.cols; ++k)
    if (f0 + k - 1 <= a->ubound()) s.set(1, k, (*a)(f0 + static_cast<int32_t>(k) - 1));
}

void faces_nu(column_sink& s, const point_column& pc, int32_t row) {
  const auto* nu = present(pc.c.zface.Nu);
  if (nu == nullptr || row < nu->lbound(1) || row > nu->ubound(1)) return s.nan();
  const int32_t f0 = pc.top + pc.cell - 1;
  for (int64_t k = 1; k <= s.cols; ++k)
    if (f0 + k - 1 <= nu->ubound(2)) s.set(1, k, (*nu)(row, f0 + static_cast<int32_t>(k) - 1));
}

// Turns a coefficient held on faces into one value per layer, the sum over the cell's sides of
// coefficient times grad_wts. Taking coef as a callable lets Dv, with one index, and the first row
// of Ds share the loop.
template <class Coef>
void face_sum(column_sink& s, const point_column& pc, const Coef& coef, int32_t nfaces) {
  for (int32_t k = 1; k <= pc.nl; ++k) {
    const int32_t c3 = pc.top + k - 1;
    float sum = 0.0f;
    for (int32_t j = 1; j <= pc.c.NV(pc.cell); ++j) {
      const int32_t f = pc.c.faces(j, c3);
      // A side whose face number lies outside the coefficient array adds nothing to the sum.
      if (f < 1 || f > nfaces) continue;
      sum = sum + coef(f) * pc.c.grad_wts(j, c3);
    }
    s.set(1, k, sum);
  }
}

void fill(column_sink& s, const quantity& qt, const fvout_type::param_typ& p, const point_column& pc,
          const model_state& st) {
  using namespace fvglobal_mod;
  const fvcell& c = pc.c;
  const atmos_fields& a = st.atmos;
  const int32_t i = pc.cell;
  switch (qt.id) {
    // The depth is the one at the point but the bed level is the cell's single value, so the level
    // varies within a cell just as the reconstructed depth does.
    case pq::H: s.set(1, 1, pc.h + c.Zb(i)); break;
    case pq::D: s.set(1, 1, pc.h); break;
    case pq::V:
      if (pc.dry()) return s.fill(0.0f);
      for (int32_t k = 1; k <= pc.nl; ++k) {
        const int32_t c3 = pc.top + k - 1;
        s.set(1, k, pc.point(2, c3) / pc.h);
        s.set(2, k, pc.point(3, c3) / pc.h);
      }
      break;
    case pq::TURB_VISC: {
      const auto* dv = st.face != nullptr ? present(st.face->Dv) : nullptr;
      if (!incl_visc || dv == nullptr) return s.nan();
      face_sum(s, pc, [dv](int32_t f) { return (*dv)(f); }, static_cast<int32_t>(dv->ubound()));
      break;
    }
    case pq::TURB_DIFF: {
      const auto* ds = st.face != nullptr ? present(st.face->Ds) : nullptr;
      if (!incl_visc || ds == nullptr) return s.nan();
      face_sum(s, pc, [ds](int32_t f) { return (*ds)(1, f); }, static_cast<int32_t>(ds->ubound(2)));
      break;
    }
    case pq::SAL: scalar(s, pc, jsal, true); break;
    case pq::TEMP: scalar(s, pc, jtemp, true); break;
    case pq::TSS: {
      if (nsed < 1) return s.nan();
      s.fill(0.0f);
      if (pc.dry()) break;
      for (int32_t k = 1; k <= pc.nl; ++k) {
        float sum = 0.0f;
        // With jsed1 = 6 and nsed = 3 this adds positions 6, 7 and 8. The terms still carry the
        // depth, so one division after the loop is enough.
        for (int32_t j = jsed1; j <= jsed1 + nsed - 1; ++j)
          if (j >= 1 && j <= c.U.ubound(1)) sum = sum + pc.point(j, pc.top + k - 1);
        s.set(1, k, sum / pc.h);
      }
      break;
    }
    case pq::SED: {
      // With jsed1 = 6, SED_3 reads position 8. If nsed is 3, SED_4 would be position 9, past the
      // sediment block; the flag is then false and the result is missing, not the value of another
      // variable.
      const int32_t j = jsed1 + qt.number - 1;
      scalar(s, pc, j, jsed1 > 0 && j < jsed1 + nsed);
      break;
    }
    case pq::TRACE: {
      const int32_t j = jtra1 + qt.number - 1;
      scalar(s, pc, j, jtra1 > 0 && j < jtra1 + ntrace);
      break;
    }
    case pq::TAUB:
    case pq::TAUS: {
      const auto* ut = present(qt.id == pq::TAUB ? c.utau_b : c.utau_s);
      if (ut == nullptr || i > ut->ubound()) return s.nan();
      // Stress is density times friction velocity squared: 0.02 m/s with rho0 = 1000 gives 0.4
      // N/m2.
      s.set(1, 1, (*ut)(i) * (*ut)(i) * rho0);
      break;
    }
    case pq::W10: value_rows(s, present(a.w10), {1, 2}, i); break;
    case pq::MSLP: {
      const auto* m = present(a.mslp);
      if (m == nullptr || i > m->ubound()) return s.nan();
      s.set(1, 1, (*m)(i) / 100.0f);
      break;
    }
    case pq::PRECIP: value_rows(s, present(a.precip), {1}, i); break;
    case pq::PRECIP_TEMP: value_rows(s, present(a.precip), {2}, i); break;
    case pq::AIR_TEMP: value_1d(s, present(a.air_temp), i); break;
    case pq::REL_HUM: value_1d(s, present(a.rel_hum), i); break;
    case pq::SW_RAD: value_1d(s, present(a.sw_rad), i); break;
    case pq::LW_RAD: value_1d(s, present(a.lw_rad), i); break;
    case pq::EVAP: value_1d(s, present(a.evap), i, 86400.0f); break;
    case pq::T_ICE: value_1d(s, present(a.t_ice), i); break;
    case pq::RHO_SNOW: value_1d(s, present(a.rho_snow), i); break;
    case pq::H_SNOW: value_1d(s, present(a.h_snow), i); break;
    case pq::H_SNOWICE: value_1d(s, present(a.h_snowice), i); break;
    case pq::H_ICE: value_1d(s, present(a.h_ice), i); break;
    case pq::WVHT: value_rows(s, present(c.wave), {1}, i); break;
    case pq::WVPER: value_rows(s, present(c.wave), {2}, i); break;
    case pq::WVDIR: value_rows(s, present(c.wave), {3}, i); break;
    case pq::WVSTR: value_rows(s, present(c.wave), {6, 7}, i); break;
    case pq::ZB: s.set(1, 1, c.Zb(i)); break;
    case pq::DZB: value_1d(s, detail::bed_change(c), i); break;
    case pq::TURBZ_TKE: faces_1d(s, pc, detail::zface_tke(c)); break;
    case pq::TURBZ_EPS: faces_1d(s, pc, detail::zface_eps(c)); break;
    case pq::TURBZ_L: faces_1d(s, pc, detail::zface_len(c)); break;
    case pq::TURBZ_BVFSQ: faces_1d(s, pc, present(c.zface.bvf2)); break;
    case pq::TURBZ_SPFSQ: faces_1d(s, pc, present(c.zface.spf2)); break;
    case pq::TURBZ_NUM: faces_nu(s, pc, 2); break;
    case pq::TURBZ_NUH:
      if (jtemp < 1) return s.nan();
      faces_nu(s, pc, jtemp);
      break;
    case pq::TURBZ_NUS:
      if (jsal < 1) return s.nan();
      faces_nu(s, pc, jsal);
      break;
    case pq::WQ: {
      // An index below 1 fills the profile with 9999, not with the missing value. WQ_DIAG_ names
      // read the diagnostics and others Uprim, both as cell values, without a step to the point or
      // a division by depth.
      const int32_t idx = p.var_index;
      if (idx < 1) return s.fill(9999.0f);
      if (p.name.substr(0, 8) == "WQ_DIAG_") {
        const fv::farray<double, 2>* diag = st.wq != nullptr ? present(st.wq->diag) : nullptr;
        if (diag == nullptr || idx > diag->ubound(1)) return s.nan();
        for (int32_t k = 1; k <= pc.nl; ++k) {
          const int32_t c3 = pc.top + k - 1;
          if (c3 <= diag->ubound(2)) s.set(1, k, static_cast<float>((*diag)(idx, c3)));
        }
      } else {
        if (idx > c.Uprim.ubound(1)) return s.nan();
        for (int32_t k = 1; k <= pc.nl; ++k) s.set(1, k, c.Uprim(idx, pc.top + k - 1));
      }
      break;
    }
    case pq::SEDIMENT: {
      if (!st.sed.getdat_2d_at) return s.nan();
      const int32_t one[1] = {i};
      // The callback writes into the result array directly, past the bounds test in column_sink,
      // for a list holding this one cell.
      st.sed.getdat_2d_at(s.a, gen_string::trim_right(p.name), std::span<const int32_t>(one, 1));
      break;
    }
  }
}

}  // namespace

// Uses the same lookup as fvout_get_profile, so an accepted name does not end there in the unknown
// parameter error. Its values can still be missing if the run lacks the array behind them.
bool fvout_profile_servable(std::string_view name) {
  return quantity_of(gen_string::trim_right(name)).has_value();
}

// Replaces result with an array of components by layers or faces, so the caller must read its
// extents. dx and dy are the point's offset from the centroid of cell, and a nonzero cell must be
// a valid 2D cell number.
void fvout_get_profile(fv::farray<float, 2>& result, const fvout_type::param_typ& param, const model_state& state,
                       int32_t cell, float dx, float dy, bool imperial) {
  result.deallocate();
  const int64_t rows = rows_of(param);
  // Cell 0 gives a single column of missing values even for a 3D parameter, since there is no
  // layer count to size it by.
  if (cell == 0 || state.cell == nullptr) {
    result.allocate(rows, 1);
    result.fill(missing_value);
    return;
  }
  const fvcell& c = *state.cell;
  const int32_t nl = c.NL(cell);
  int64_t cols = 1;
  // For 5 layers a single-row face quantity has 6 columns and a layer quantity 5. Parameters with
  // several rows get one column per layer even when marked as face values.
  if (param.is_3d) cols = rows == 1 && param.at_layer_faces ? nl + 1 : nl;
  try {
    result.allocate(rows, std::max<int64_t>(cols, 0));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  const int32_t top = fvcell_type::fvcell_idx3(c, cell);
  const bool reconstruct = fvglobal_mod::spat_order[0] > 1 && c.gradU.allocated();
  point_column pc{c, cell, top, nl, dx, dy, reconstruct, c.U(1, top)};
  // Moves the depth to the point by the same formula as point, before fill divides by it.
  if (reconstruct) pc.h = (pc.h + dx * c.gradU(1, 1, top)) + dy * c.gradU(2, 1, top);

  column_sink s(result);
  const std::optional<quantity> qt = quantity_of(gen_string::trim_right(param.name));
  if (!qt) {
    fverror_mod::fverr(sub, "unknown parameter type");
  } else {
    fill(s, *qt, param, pc, state);
  }
  // Conversion comes last and covers the whole array, so the branches of fill must not apply
  // imperial_factor themselves.
  if (imperial) {
    for (float& v : result) v = v * param.imperial_factor;
  }
}

}  // namespace fvout_mod

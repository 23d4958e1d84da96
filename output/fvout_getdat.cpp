// Data gathering: the current values of one output parameter, where the quantity lives (2D
// cells, 3D cells or layer faces), taken from the model state, and the flood-hazard categories.
//
// Every read of a record field whose name or presence may still change is made through the
// accessors of fvout_internal.hpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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

using fvcell_type::fvcell;

using detail::bed_change;
using detail::present;
using detail::zface_eps;
using detail::zface_len;
using detail::zface_tke;

// Quantities --------------------------------------------------------------------------------------

enum class q {
  // Each identifier needs a way in through quantity_of and a case in gather. SED, TRACE, PTM,
  // PTM_BED, WQ and SEDIMENT are absent from the literals table because quantity_of recognises
  // them by pattern or range.
  H, V, VMAG, W, D, TURB_VISC, TURB_DIFF, SAL, TEMP, TSS, SED, TRACE, PTM, PTM_BED, RHOW, TAUB, TAUS, W10, MSLP,
  PRECIP, PRECIP_TEMP, AIR_TEMP, REL_HUM, SW_RAD, LW_RAD, EVAP, T_ICE, RHO_SNOW, H_SNOW, H_SNOWICE, H_ICE,
  WVHT, WVUBOT, WVPER, WVPERBOT, WVDIR, WVSTR, ZB, DZB, TURBZ_TKE, TURBZ_EPS, TURBZ_L, TURBZ_BVFSQ, TURBZ_SPFSQ,
  TURBZ_NUM, TURBZ_NUH, TURBZ_NUS, PAR, PAR_CC, WQ, SEDIMENT, HAZARD_Z1, HAZARD_ZAEM1, HAZARD_ZQRA, SOURCE_ALL_3D
};

// A name that must match in full, with the identifier it selects.
struct literal {
  const char* name;
  q id;
};
constexpr literal literals[] = {
    {"H", q::H}, {"V", q::V}, {"VMAG", q::VMAG}, {"W", q::W}, {"D", q::D}, {"TURB_VISC", q::TURB_VISC},
    {"TURB_DIFF", q::TURB_DIFF}, {"SAL", q::SAL}, {"TEMP", q::TEMP}, {"TSS", q::TSS}, {"RHOW", q::RHOW},
    {"TAUB", q::TAUB}, {"TAUS", q::TAUS}, {"W10", q::W10}, {"MSLP", q::MSLP}, {"PRECIP", q::PRECIP},
    {"PRECIP_TEMP", q::PRECIP_TEMP}, {"AIR_TEMP", q::AIR_TEMP}, {"REL_HUM", q::REL_HUM}, {"SW_RAD", q::SW_RAD},
    {"LW_RAD", q::LW_RAD}, {"EVAP", q::EVAP}, {"T_ICE", q::T_ICE}, {"RHO_SNOW", q::RHO_SNOW},
    {"H_SNOW", q::H_SNOW}, {"H_SNOWICE", q::H_SNOWICE}, {"H_ICE", q::H_ICE}, {"WVHT", q::WVHT},
    {"WVUBOT", q::WVUBOT}, {"WVPER", q::WVPER}, {"WVPERBOT", q::WVPERBOT}, {"WVDIR", q::WVDIR},
    {"WVSTR", q::WVSTR}, {"ZB", q::ZB}, {"DZB", q::DZB}, {"TURBZ_TKE", q::TURBZ_TKE},
    {"TURBZ_EPS", q::TURBZ_EPS}, {"TURBZ_L", q::TURBZ_L}, {"TURBZ_BVFSQ", q::TURBZ_BVFSQ},
    {"TURBZ_SPFSQ", q::TURBZ_SPFSQ}, {"TURBZ_NUM", q::TURBZ_NUM}, {"TURBZ_NUH", q::TURBZ_NUH},
    {"TURBZ_NUS", q::TURBZ_NUS}, {"PAR", q::PAR}, {"PAR_CC", q::PAR_CC}, {"HAZARD_Z1", q::HAZARD_Z1},
    {"HAZARD_ZAEM1", q::HAZARD_ZAEM1}, {"HAZARD_ZQRA", q::HAZARD_ZQRA}, {"SOURCE_ALL_3D", q::SOURCE_ALL_3D},
};

/// Names the sediment model serves; '#' ranges as given.
struct sed_name {
  // Each '#' stands for a number, which match_pattern returns in order of appearance.
  const char* pattern;
  // Upper limits of the first and second number; 0 means that quantity_of checks no limit.
  int16_t hi1, hi2;
};
// With limits 5 and 10, BED_MASS_LAYER_5_SED_10 passes its entry, while a layer number of 6 fails
// it.
constexpr sed_name sediment_names[] = {
    {"TAUC", 0, 0}, {"TAUW", 0, 0}, {"TAUCW", 0, 0}, {"THICK", 0, 0}, {"BED_MASS", 0, 0},
    {"BED_MASS_TOTAL", 0, 0}, {"BED_MASS_SED_#", 10, 0}, {"BED_MASS_LAYER_#", 10, 0},
    {"BED_MASS_LAYER_#_TOTAL", 9, 0}, {"BED_MASS_LAYER_#_SED_#", 5, 10}, {"SETRATE", 0, 0},
    {"SED_BETA", 0, 0}, {"SED_DEPFACTOR", 0, 0}, {"SED_DIFFACTOR", 0, 0}, {"BEDLOAD_SED_#", 10, 0},
    {"BEDLOAD_X", 0, 0}, {"BEDLOAD_Y", 0, 0}, {"BEDLOAD_TOTAL", 0, 0}, {"SUSPLOAD_SED_#", 10, 0},
    {"SUSPLOAD_X", 0, 0}, {"SUSPLOAD_Y", 0, 0}, {"SUSPLOAD_TOTAL", 0, 0}, {"SEDLOAD_SED_#", 10, 0},
    {"SEDLOAD_X", 0, 0}, {"SEDLOAD_Y", 0, 0}, {"SEDLOAD_TOTAL", 0, 0}, {"NETSEDRATE", 0, 0},
    {"NETSEDRATE_TOTAL", 0, 0}, {"PICKUP", 0, 0}, {"PICKUP_TOTAL", 0, 0}, {"DEPFACTOR", 0, 0},
    {"DEPOSITION", 0, 0}, {"DEPOSITION_TOTAL", 0, 0}, {"KSC", 0, 0}, {"KSW", 0, 0}, {"KSA", 0, 0},
    {"D10_LAYER_#", 9, 0}, {"D50_LAYER_#", 9, 0}, {"D90_LAYER_#", 9, 0},
};

// Result of the name lookup. The number is set for the SED, TRACE and PTM families; WQ and
// SEDIMENT leave it 0 and are resolved later from the parameter itself.
struct quantity {
  q id;
  int32_t number = 0;  ///< index of a numbered family (0 for the "ALL" particle names)
};

/// The quantity a parameter name stands for; empty for an unknown name.
std::optional<quantity> quantity_of(std::string_view name) {
  // The comparison is exact, so the caller must have trimmed the padding from the name.
  for (const literal& l : literals)
    if (name == l.name) return quantity{l.id};
  std::array<int32_t, 2> n{};
  if (detail::match_pattern(name, "SED_#", n)) return quantity{q::SED, n[0]};
  if (detail::match_pattern(name, "TRACE_#", n)) return quantity{q::TRACE, n[0]};
  if (name == "PTM_ALL") return quantity{q::PTM, 0};
  if (detail::match_pattern(name, "PTM_#", n)) return quantity{q::PTM, n[0]};
  if (name == "PTM_BED_ALL") return quantity{q::PTM_BED, 0};
  if (detail::match_pattern(name, "PTM_BED_#", n)) return quantity{q::PTM_BED, n[0]};
  // Any name within this range is accepted here; whether it has data is decided in wq_values from
  // the parameter's var_index.
  if (detail::in_padded_range(name, "WQ_AAAAAAAA", "WQ_ZZZZZZZZ")) return quantity{q::WQ};
  for (const sed_name& s : sediment_names) {
    // Clears the numbers of the previous pattern, so that the limits below are tested against this
    // match.
    n = {0, 0};
    if (!detail::match_pattern(name, s.pattern, n)) continue;
    if ((s.hi1 > 0 && n[0] > s.hi1) || (s.hi2 > 0 && n[1] > s.hi2)) continue;
    // The numbers are dropped on purpose: gather hands the whole name to the sediment model, which
    // reads it again.
    return quantity{q::SEDIMENT};
  }
  return std::nullopt;
}

// Filling ----------------------------------------------------------------------------------------

/// The result with writes outside its shape ignored, so that a row whose switches disagree with
/// its quantity can never write past the array.
struct sink {
  fv::farray<float, 2>& a;
  // The shape is taken once at construction, so the array must be allocated before the sink is
  // made and not resized while it is in use.
  int64_t rows, cols;
  explicit sink(fv::farray<float, 2>& r) : a(r), rows(r.extent(1)), cols(r.extent(2)) {}
  void set(int64_t r, int64_t j, float v) {
    // Just the upper bounds are tested; callers count rows and columns from 1.
    if (r <= rows && j <= cols) a(r, j) = v;
  }
  // Reading outside the shape gives 0, which lets a running sum such as TSS go through without its
  // own bounds test.
  float get(int64_t r, int64_t j) const { return r <= rows && j <= cols ? a(r, j) : 0.0f; }
  void nan() { a.fill(missing_value); }
};

// Puts the listed source rows into result rows 1, 2 and so on: {6, 7} fills rows 1 and 2. If the
// source or one listed row is absent, the whole result becomes missing, including rows already
// copied.
void copy_rows(sink& s, const fv::farray<float, 2>* src, std::initializer_list<int32_t> src_rows, int32_t n) {
  if (src == nullptr) return s.nan();
  int32_t r = 1;
  for (int32_t sr : src_rows) {
    if (sr < src->lbound(1) || sr > src->ubound(1)) return s.nan();
    for (int32_t j = 1; j <= n && j <= src->ubound(2); ++j) s.set(r, j, (*src)(sr, j));
    ++r;
  }
}

// Fills row 1 from a one-dimensional field, or marks everything missing when the field is absent.
// A scale of 1 copies the values without a multiplication.
void copy_1d(sink& s, const fv::farray<float>* src, int32_t n, float scale = 1.0f) {
  if (src == nullptr) return s.nan();
  for (int32_t j = 1; j <= n && j <= src->ubound(); ++j) s.set(1, j, scale == 1.0f ? (*src)(j) : (*src)(j) * scale);
}

/// Primitive variable p over the 3D cells, NaN unless 4 <= p <= NU and p is simulated.
void scalar_3d(sink& s, const fvcell& c, int32_t p, bool simulated) {
  // Rows 1 to 3 of Uprim are read elsewhere here as level and velocity, so a scalar starts at 4.
  // The same test turns away a zero or negative index.
  if (!simulated || p < 4 || p > fvglobal_mod::nu || p > c.Uprim.ubound(1)) return s.nan();
  for (int32_t k = 1; k <= c.NC3; ++k) s.set(1, k, c.Uprim(p, k));
}

/// Horizontal mixing coefficient of each 3D cell: its faces' coefficients coef(face) summed with
/// the cell's gradient weights.
template <class Coef>
void face_sum(sink& s, const fvcell& c, const Coef& coef, int32_t nfaces) {
  for (int32_t i = 1; i <= c.NC2; ++i) {
    // The 3D cells of a column are contiguous: idx3 = 11 with NL = 3 covers cells 11 to 13.
    for (int32_t k = c.idx3(i); k <= c.idx3(i) + c.NL(i) - 1; ++k) {
      float sum = 0.0f;
      for (int32_t j = 1; j <= c.NV(i); ++j) {
        const int32_t f = c.faces(j, k);
        // A face number outside the coefficient array adds nothing to the sum, and the remaining
        // faces still count.
        if (f < 1 || f > nfaces) continue;
        sum = sum + coef(f) * c.grad_wts(j, k);
      }
      s.set(1, k, sum);
    }
  }
}

void zface_copy(sink& s, const fvcell& c, const fv::farray<float>* src) { copy_1d(s, src, c.zface.NF); }

// Rows of Nu follow the numbering of the primitive variables: callers pass 2 for momentum and
// jtemp or jsal for the scalars. A row outside the array gives a missing result.
void zface_nu(sink& s, const fvcell& c, int32_t row) {
  const auto* nu = present(c.zface.Nu);
  if (nu == nullptr || row < nu->lbound(1) || row > nu->ubound(1)) return s.nan();
  for (int32_t f = 1; f <= c.zface.NF && f <= nu->ubound(2); ++f) s.set(1, f, (*nu)(row, f));
}

// Reads one water quality variable by var_index, which counts rows of the model's diagnostic array
// for names starting with WQ_DIAG_ and rows of Uprim for the others. An index of 0 or less, or
// past the rows of its array, gives a missing result.
void wq_values(sink& s, const fvcell& c, const fvout_type::param_typ& p, const wq_model* wq) {
  const int32_t idx = p.var_index;
  if (idx <= 0) return s.nan();
  if (p.name.substr(0, 8) == "WQ_DIAG_") {
    const fv::farray<double, 2>* diag = wq != nullptr ? present(wq->diag) : nullptr;
    if (diag == nullptr || idx > diag->ubound(1)) return s.nan();
    for (int32_t k = 1; k <= c.NC3 && k <= diag->ubound(2); ++k) s.set(1, k, static_cast<float>((*diag)(idx, k)));
  } else {
    if (idx > c.Uprim.ubound(1)) return s.nan();
    for (int32_t k = 1; k <= c.NC3; ++k) s.set(1, k, c.Uprim(idx, k));
  }
}

// Classifies each column from the speed in its first 3D cell and the depth held in row 1 of U. It
// writes one value per 2D cell, so the parameter must not be marked as 3D.
void hazard(sink& s, const fvcell& c, float (*classify)(float, float)) {
  for (int32_t i = 1; i <= c.NC2; ++i) {
    const int32_t k = c.idx3(i);
    const float u = c.Uprim(2, k), v = c.Uprim(3, k);
    s.set(1, i, classify(std::sqrt(u * u + v * v), c.U(1, k)));
  }
}

// Fills the result for one quantity. Data that the model state does not hold turn the result into
// missing values without raising an error, so an output can list a quantity whose module is off.
// The result already has the shape given by the parameter's switches, and sink drops what does not
// fit.
void gather(sink& s, const quantity& qt, const fvout_type::param_typ& p, const model_state& st) {
  const fvcell& c = *st.cell;
  const atmos_fields& a = st.atmos;
  const int32_t NC2 = c.NC2, NC3 = c.NC3, NF = c.zface.NF;
  using namespace fvglobal_mod;
  switch (qt.id) {
    case q::H:
      for (int32_t i = 1; i <= NC2; ++i) s.set(1, i, c.Uprim(1, c.idx3(i)));
      break;
    case q::V:
      for (int32_t k = 1; k <= NC3; ++k) {
        s.set(1, k, c.Uprim(2, k));
        s.set(2, k, c.Uprim(3, k));
      }
      break;
    case q::VMAG:
      for (int32_t k = 1; k <= NC3; ++k) {
        const float u = c.Uprim(2, k), v = c.Uprim(3, k);
        s.set(1, k, std::sqrt(u * u + v * v));
      }
      break;
    case q::W: copy_1d(s, present(c.Wprim), NC3); break;
    case q::D:
      // Depth comes from the conserved array U, whereas the level H comes from row 1 of Uprim.
      for (int32_t i = 1; i <= NC2; ++i) s.set(1, i, c.U(1, c.idx3(i)));
      break;
    case q::TURB_VISC: {
      const auto* dv = st.face != nullptr ? present(st.face->Dv) : nullptr;
      if (!incl_visc || dv == nullptr) return s.nan();
      face_sum(s, c, [dv](int32_t f) { return (*dv)(f); }, static_cast<int32_t>(dv->ubound()));
      break;
    }
    case q::TURB_DIFF: {
      const auto* ds = st.face != nullptr ? present(st.face->Ds) : nullptr;
      if (!incl_visc || ds == nullptr) return s.nan();
      // Ds has a row dimension as well as faces; row 1 supplies the coefficient, and the face
      // count is therefore its second extent.
      face_sum(s, c, [ds](int32_t f) { return (*ds)(1, f); }, static_cast<int32_t>(ds->ubound(2)));
      break;
    }
    case q::SAL: scalar_3d(s, c, jsal, true); break;
    case q::TEMP: scalar_3d(s, c, jtemp, true); break;
    case q::TSS:
      // The fractions are added up in place, so the result has to start at zero. With no sediment
      // fractions the loop is empty and the output is 0, not missing.
      s.a.fill(0.0f);
      for (int32_t j = jsed1; j <= jsed1 + nsed - 1; ++j) {
        if (j < 4 || j > c.Uprim.ubound(1)) continue;
        for (int32_t k = 1; k <= NC3; ++k) s.set(1, k, s.get(1, k) + c.Uprim(j, k));
      }
      break;
    // With jsed1 = 6 and nsed = 2, SED_2 reads row 7, and SED_3 would be row 8, which fails the
    // test and gives missing values.
    case q::SED: scalar_3d(s, c, jsed1 + qt.number - 1, jsed1 > 0 && jsed1 + qt.number - 1 < jsed1 + nsed); break;
    case q::TRACE:
      scalar_3d(s, c, jtra1 + qt.number - 1, jtra1 > 0 && jtra1 + qt.number - 1 < jtra1 + ntrace);
      break;
    case q::PTM:
    case q::PTM_BED:
      if (!st.ptm.eulerian_density) return s.nan();
      // The callback writes into the array directly, without the bounds test of sink. Number 0
      // asks for all particle groups together.
      st.ptm.eulerian_density(s.a, qt.number, qt.id == q::PTM_BED);
      break;
    case q::RHOW: {
      const auto* sig = present(c.sigma);
      if (sig == nullptr) return s.nan();
      // Sigma is a relative excess over rho0: with rho0 = 1000, a sigma of 0.025 gives 1025.
      for (int32_t k = 1; k <= NC3; ++k) s.set(1, k, rho0 * ((*sig)(k) + 1.0f));
      break;
    }
    case q::TAUB:
    case q::TAUS: {
      const auto* ut = present(qt.id == q::TAUB ? c.utau_b : c.utau_s);
      if (ut == nullptr) return s.nan();
      // Stress is density times friction velocity squared: 1000 and 0.02 give 0.4.
      for (int32_t i = 1; i <= NC2; ++i) s.set(1, i, rho0 * ((*ut)(i) * (*ut)(i)));
      break;
    }
    case q::W10: copy_rows(s, present(a.w10), {1, 2}, NC2); break;
    case q::MSLP: {
      const auto* m = present(a.mslp);
      if (m == nullptr) return s.nan();
      // Divides by 100, so a stored 101325 is written as 1013.25.
      for (int32_t i = 1; i <= NC2; ++i) s.set(1, i, (*m)(i) / 100.0f);
      break;
    }
    case q::PRECIP: copy_rows(s, present(a.precip), {1}, NC2); break;
    case q::PRECIP_TEMP: copy_rows(s, present(a.precip), {2}, NC2); break;
    case q::AIR_TEMP: copy_1d(s, present(a.air_temp), NC2); break;
    case q::REL_HUM: copy_1d(s, present(a.rel_hum), NC2); break;
    case q::SW_RAD: copy_1d(s, present(a.sw_rad), NC2); break;
    case q::LW_RAD: copy_1d(s, present(a.lw_rad), NC2); break;
    // The factor is the number of seconds in a day, which turns a rate per second into one per
    // day.
    case q::EVAP: copy_1d(s, present(a.evap), NC2, 86400.0f); break;
    case q::T_ICE: copy_1d(s, present(a.t_ice), NC2); break;
    case q::RHO_SNOW: copy_1d(s, present(a.rho_snow), NC2); break;
    case q::H_SNOW: copy_1d(s, present(a.h_snow), NC2); break;
    case q::H_SNOWICE: copy_1d(s, present(a.h_snowice), NC2); break;
    case q::H_ICE: copy_1d(s, present(a.h_ice), NC2); break;
    // The wave array holds its quantities in fixed rows, 1 to 5 for the scalars and 6 and 7 for
    // the stress components; these cases must follow any change to that order.
    case q::WVHT: copy_rows(s, present(c.wave), {1}, NC2); break;
    case q::WVPER: copy_rows(s, present(c.wave), {2}, NC2); break;
    case q::WVDIR: copy_rows(s, present(c.wave), {3}, NC2); break;
    case q::WVUBOT: copy_rows(s, present(c.wave), {4}, NC2); break;
    case q::WVPERBOT: copy_rows(s, present(c.wave), {5}, NC2); break;
    case q::WVSTR: copy_rows(s, present(c.wave), {6, 7}, NC2); break;
    case q::ZB: copy_1d(s, present(c.Zb), NC2); break;
    case q::DZB: copy_1d(s, bed_change(c), NC2); break;
    case q::TURBZ_TKE: zface_copy(s, c, zface_tke(c)); break;
    case q::TURBZ_EPS: zface_copy(s, c, zface_eps(c)); break;
    case q::TURBZ_L: zface_copy(s, c, zface_len(c)); break;
    case q::TURBZ_BVFSQ: zface_copy(s, c, present(c.zface.bvf2)); break;
    case q::TURBZ_SPFSQ: zface_copy(s, c, present(c.zface.spf2)); break;
    case q::TURBZ_NUM: zface_nu(s, c, 2); break;
    case q::TURBZ_NUH:
      // Without a simulated temperature there is no row to read; the salinity case below applies
      // the same test.
      if (jtemp <= 0) return s.nan();
      zface_nu(s, c, jtemp);
      break;
    case q::TURBZ_NUS:
      if (jsal <= 0) return s.nan();
      zface_nu(s, c, jsal);
      break;
    case q::PAR: copy_1d(s, present(a.par), NF); break;
    case q::PAR_CC: {
      const auto* par = present(a.par);
      if (par == nullptr) return s.nan();
      // A column has one more layer face than cells, so face numbers run ahead of cell numbers by
      // one per preceding column. If column 1 has cells 1 to 3 and faces 1 to 4, cell 4 in column
      // 2 lies between faces 5 and 6, and its value is their mean.
      for (int32_t i = 1; i <= NC2; ++i)
        for (int32_t k = c.idx3(i); k <= c.idx3(i) + c.NL(i) - 1; ++k)
          if (k + i <= par->ubound()) s.set(1, k, 0.5f * ((*par)(k + i - 1) + (*par)(k + i)));
      break;
    }
    case q::WQ: wq_values(s, c, p, st.wq); break;
    case q::SEDIMENT: {
      if (!st.sed.getdat_2d) return s.nan();
      const std::string name = gen_string::trim_right(p.name);
      // The sediment model is given the total bed mass under a lower-case name; other names pass
      // unchanged.
      st.sed.getdat_2d(s.a, name == "BED_MASS_TOTAL" ? "bed_mass_total" : name);
      break;
    }
    case q::HAZARD_Z1: hazard(s, c, hazard_z1); break;
    case q::HAZARD_ZAEM1: hazard(s, c, hazard_z23); break;
    case q::HAZARD_ZQRA: hazard(s, c, hazard_zqra); break;
    case q::SOURCE_ALL_3D:
      if (!c.S.allocated()) return s.nan();
      // Copies one row per conserved variable, which needs the result shaped by per_conserved;
      // otherwise sink keeps just the rows that fit.
      for (int32_t k = 1; k <= NC3 && k <= c.S.ubound(2); ++k)
        for (int32_t r = 1; r <= nu && r <= c.S.ubound(1); ++r) s.set(r, k, c.S(r, k));
      break;
  }
}

}  // namespace

// Tests the name alone. A gatherable quantity can still come out as missing values when the model
// state lacks its data.
bool fvout_gatherable(std::string_view name) { return quantity_of(gen_string::trim_right(name)).has_value(); }

// Shapes the result from the parameter's switches, fills it through gather and converts the units.
// Without a cell record the result is left as it was; after an unknown name it is allocated but
// not filled. Callers must check the error state before using it.
void fvout_getdat(fv::farray<float, 2>& result, const fvout_type::param_typ& param, const model_state& state,
                  bool imperial) {
  constexpr std::string_view sub = "fvout_getdat";
  if (state.cell == nullptr) {
    fverror_mod::fverr(sub, "no cell record to gather from");
    return;
  }
  const fvcell& c = *state.cell;
  const int32_t cells = param.is_3d ? c.NC3 : c.NC2;
  int32_t rows = 1, cols = cells;
  // The first switch that holds sets the shape, so a vector at layer faces gets two rows and one
  // column per cell, not per face.
  if (param.per_conserved) {
    rows = fvglobal_mod::nu;
  } else if (param.is_vector) {
    rows = 2;
  } else if (param.per_sed_fraction) {
    rows = fvglobal_mod::nsed;
  } else if (param.at_layer_faces && param.is_3d) {
    cols = c.zface.NF;
  }
  result.deallocate();
  try {
    // Negative counts become 0, giving an empty array instead of an invalid size.
    result.allocate(std::max(rows, 0), std::max(cols, 0));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  const auto qt = quantity_of(gen_string::trim_right(param.name));
  if (!qt) {
    fverror_mod::fverr(sub, "unknown parameter type");
    return;
  }
  sink s(result);
  gather(s, *qt, param, state);
  if (imperial) {
    // Missing values are NaN and stay so under the multiplication.
    for (float& v : result) v = v * param.imperial_factor;
  }
}

// Flood hazard ----------------------------------------------------------------------------------

float hazard_z1(float v, float d) {
  if (d <= fvglobal_mod::hdry) return 0.0f;
  // These two limits apply whatever the sum below says: v = 2.5 with d = 0.1 gives a sum of about
  // 2.83, which alone would be class 2, but the result is 3.
  if (v > 2.0f) return 3.0f;
  if (d > 1.0f) return 3.0f;
  // With v = 1 and d = 0.6 the sum is about 3.0, between the two thresholds, so the class is 2; d
  // = 0.3 gives about 2.0 and class 1.
  const float s = v + (d * 3.33333f);
  if (s < 2.66667f) return 1.0f;
  if (s > 3.33333f) return 3.0f;
  return 2.0f;
}

// Tests from the worst class down, so the first limit exceeded decides and the order of the lines
// matters. With d = 0.4 and v = 2 the product 0.8 passes the tests for 6 and 5 and exceeds 0.6,
// giving 4.
float hazard_z23(float v, float d) {
  if (d <= fvglobal_mod::hdry) return 0.0f;
  const float dv = d * v;
  if (d > 4.0f || v > 4.0f || dv > 4.0f) return 6.0f;
  if (d > 2.0f || v > 2.0f || dv > 1.0f) return 5.0f;
  if (d > 1.2f || dv > 0.6f) return 4.0f;
  // Class 3 depends on depth alone, since a product above 0.6 has already returned.
  if (d > 0.5f) return 3.0f;
  if (d > 0.3f || dv > 0.3f) return 2.0f;
  return 1.0f;
}

// Tests from the mildest class up, and a class needs all of its limits to hold. With d = 1 and v =
// 0.9 the depth rules out class 1 and the product 0.9 rules out class 2, so the result is 3. A
// depth or speed of 2 or more falls through to 4.
float hazard_zqra(float v, float d) {
  if (d <= fvglobal_mod::hdry) return 0.0f;
  const float dv = d * v;
  if (d < 0.5f && v < 1.5f && dv < 0.6f) return 1.0f;
  if (d < 2.0f && v < 2.0f && dv < 0.8f) return 2.0f;
  if (d < 2.0f && v < 2.0f && dv < 1.2f) return 3.0f;
  return 4.0f;
}

}  // namespace fvout_mod

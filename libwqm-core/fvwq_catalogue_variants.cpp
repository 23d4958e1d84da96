// The constituent model variants of the catalogue and the surface gas-exchange tables: parameter
// counts, defaults and bounds, the variables and diagnostics each variant provides, and their
// unit-conversion vectors.
#include <cassert>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "libwqm-core/fvwq_catalogue_tables.hpp"

namespace ravlenfv_wq::fvwq_catalogue_tables {

namespace {

using fvwq_type_mod::fvwq_library_model_type;
using fvwq_type_mod::fvwq_model_library;
using model = fvwq_library_model_type;

// A quiet NaN fills the default column where a slot has no usable default. It compares unequal to
// everything, itself included, so code that looks for it needs an isnan test, not ==.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Molar masses in g/mol, from which the conversion factors are built. With C = 12, mm_to_mg gives
// 0.012 (mmol/m3 to mg/L) and mg_to_mm gives about 83.33 for the way back. SI also serves nitrous
// oxide in the nitrogen tables, since two nitrogen atoms weigh the same 28.
constexpr float O = 32.0f, C = 12.0f, SI = 28.0f, N = 14.0f, P = 31.0f;

/// One parameter row: slot, default, expected minimum and maximum (0 and 0: no bound held).
struct par {
  // Slots count from 1, as in the arrays the rows are written to.
  int k;
  // Each row carries its bounds beside the default, so the three values of one slot cannot drift
  // apart when a row is moved.
  float def, lo, hi;
};

// Sets identity and declared sizes only. The three counts are written by hand and not checked
// against the rows that follow, so adding a parameter or flag means raising the matching count as
// well.
void head(model& m, int32_t id, std::string_view name, int32_t nreal, int32_t nint, int32_t nbool) {
  m.id = id;
  m.name = name;
  m.nrealpars = nreal;
  m.nintflags = nint;
  m.nboolflags = nbool;
}

// Writes just the slots named in the rows, so several calls can build up one variant: a common
// block first, then the slots a higher variant adds. A slot given twice keeps the last row. The
// default is stored as given, without a check against its bounds.
void params(model& m, std::initializer_list<par> rows) {
  for (const par& r : rows) {
    m.default_params(r.k) = r.def;
    m.params_min(r.k) = r.lo;
    m.params_max(r.k) = r.hi;
  }
}

/// Defaults without bounds, slots 1, 2, ... in order.
void defaults(model& m, std::initializer_list<float> values) {
  // The position in the list is the slot number, so inserting a value shifts every later one. The
  // bounds of these slots are not written here.
  int k = 1;
  for (float v : values) m.default_params(k++) = v;
}

void intflags(model& m, std::initializer_list<int32_t> values) {
  // Flags are positional from slot 1; slots beyond the end of the list keep what they held.
  int k = 1;
  for (int32_t v : values) m.default_intflags(k++) = v;
}

void boolflags(model& m, std::initializer_list<bool> values) {
  int k = 1;
  // Flags are stored in the array's own logical form, hence the conversion from bool.
  for (bool v : values) m.default_boolflags(k++) = fv::to_flogical(v);
}

// Fills from slot 1 and leaves the rest alone. For conversion vectors the values have to stand in
// the same order as the variables or diagnostics they convert, because nothing but the index ties
// the two together.
void vec(fv::farray<float>& v, std::initializer_list<float> values) {
  int k = 1;
  for (float x : values) v(k++) = x;
}

/// Provided-id array: -1 everywhere, 0 at the given master positions; the count follows.
void mark(fv::farray<int32_t>& ids, int32_t& count, std::initializer_list<int> positions) {
  // Resetting first means a second call replaces the earlier selection instead of adding to it. An
  // empty list therefore leaves every entry at -1 and the count at 0.
  ids.fill(-1);
  for (int p : positions) {
    if (p <= 0) std::abort();  // a code missing from the master lists is a fault of these tables
    ids(p) = 0;
  }
  // The count is taken from the array, not from the length of the list, so a position given twice
  // counts once. Positions 1, 3 and 4 give a count of 3.
  count = 0;
  for (int32_t v : ids) count += v >= 0;
}

// Does the same as mark, but takes codes and finds their positions with Pos, a lookup fixed at
// compile time. Each master list has its own lookup, so a code is accepted only if it belongs to
// the list that the array is indexed by.
template <int (*Pos)(std::string_view)>
void mark_codes(fv::farray<int32_t>& ids, int32_t& count, std::initializer_list<std::string_view> codes) {
  ids.fill(-1);
  for (auto c : codes) {
    const int p = Pos(c);
    // The lookups return 0 for an unknown code. Unlike an assert, abort also stops a build with
    // NDEBUG set, so a misspelt code cannot pass unnoticed as a write to slot 0.
    if (p <= 0) std::abort();
    ids(p) = 0;
  }
  count = 0;
  for (int32_t v : ids) count += v >= 0;
}

// Also sets nwqpelvars, which the conversion loops below use as their limit, so it has to run
// before them.
void pel_vars(model& m, std::initializer_list<std::string_view> codes) {
  mark_codes<pel_var_pos>(m.pelagic_var_ids, m.nwqpelvars, codes);
}
// Also sets nwqpeldiag. Since it resets the whole array, further diagnostics can be marked by hand
// only after this call, as organics does.
void pel_diags(model& m, std::initializer_list<std::string_view> codes) {
  mark_codes<pel_diag_pos>(m.pelagic_diag_ids, m.nwqpeldiag, codes);
}
/// Sediment flux variables and their matching diagnostics ("SDF_" + variable code).
void ben_flux(model& m, std::initializer_list<std::string_view> codes) {
  // Marks the variables and sets their count, and aborts on an unknown code before any diagnostic
  // is touched.
  mark_codes<ben_flux_var_pos>(m.benthic_ben_flux_var_ids, m.nwqbenflxvars, codes);
  m.benthic_ben_flux_diag_ids.fill(-1);
  // Each flux variable has a twin diagnostic: Fsed_oxy marks SDF_Fsed_oxy. The joined string is a
  // temporary that lives until the end of the statement, long enough for the lookup that views it.
  for (auto c : codes) m.benthic_ben_flux_diag_ids(ben_flux_diag_pos(std::string("SDF_") + std::string(c))) = 0;
  // Variables and diagnostics pair one to one, so the count is taken over instead of being counted
  // again.
  m.nwqbenflxdiag = m.nwqbenflxvars;
}

// Oxygen, carbon and silica ----------------------------------------------------------------

void oxygen(fvwq_model_library& lib) {
  // Oxygen has one variant for each of the three kinds of model, all at index 0.
  model& p = lib.pelagic_oxygen_model(0);
  head(p, 0, "Primary", 3, 3, 0);
  pel_vars(p, {"OXY_oxy"});
  pel_diags(p, {"OXY_sat", "OXY_oxy_dsf", "OXY_oxy_atm"});
  vec(p.convert_var_mg_to_mm, {mg_to_mm(O)});
  vec(p.convert_var_mm_to_mg, {mm_to_mg(O)});
  // Saturation is a percentage and stays as it is. The two others are areal fluxes, where
  // mmol/m2/d becomes mg/m2/d by the molar mass alone: 1 mmol of oxygen gives 32 mg, without the
  // division by 1000 that concentrations need.
  vec(p.convert_diag_mm_to_mg, {1.0f, O, O});
  params(p, {{1, nan, 0.0f, 15.6f}, {2, nan, 187.5f, 625.0f}, {3, nan, 0.0f, 0.0f}});
  intflags(p, {1, 1, 2});

  model& t = lib.ptm_bgc_oxygen_model(0);
  head(t, 0, "NORMAL DISTRIBUTION", 6, 1, 0);
  // Empty lists leave all ids at -1 and both counts at 0: this model provides no variables or
  // diagnostics.
  mark(t.ptm_var_ids, t.nwqptmvars, {});
  mark(t.ptm_diag_ids, t.nwqptmdiag, {});
  defaults(t, {10.0f, 30.0f, 1.1f, 20.0f, 5.0f, 0.0f});
  intflags(t, {0});

  model& b = lib.benthic_oxygen_flux_model(0);
  head(b, 0, "Primary", 3, 0, 0);
  ben_flux(b, {"Fsed_oxy"});
  mark(b.benthic_diag_ids, b.nwqbendiag, {});
  // An areal flux again, so the factor is the plain molar mass.
  vec(b.convert_diag_mm_to_mg, {O});
  params(b, {{1, 0.0f, -200.0f, 0.0f}, {2, 125.0f, 0.0f, 150.0f}, {3, 1.0f, 1.0f, 1.1f}});
}

void carbon(fvwq_model_library& lib) {
  // Parameter counts by variant. Each variant keeps the slots of the one below and adds its own:
  // 10 common ones, then 11 to 17 from variant 1, then 18 in variant 2.
  static constexpr int32_t nreal[] = {10, 17, 18};
  static constexpr int32_t nint[] = {4, 6, 6};
  for (int v = 0; v <= 2; ++v) {
    model& p = lib.pelagic_carbon_model(v);
    head(p, v, "Primary", nreal[v], nint[v], 1);
    // The code lists are nested, each variant extending the one before at its end. That lets one
    // conversion table, cut off at the variant's count, serve all three.
    if (v == 0) pel_vars(p, {"CAR_dic", "CAR_ph"});
    if (v == 1) pel_vars(p, {"CAR_dic", "CAR_ph", "CAR_ch4"});
    if (v == 2) pel_vars(p, {"CAR_dic", "CAR_ph", "CAR_ch4", "CAR_ch4_bub"});
    if (v == 0) pel_diags(p, {"CAR_pco2", "CAR_sed_dic", "CAR_atm_co2_flux"});
    if (v == 1) {
      pel_diags(p, {"CAR_pco2", "CAR_sed_dic", "CAR_atm_co2_flux", "CAR_ch4ox", "CAR_sed_ch4", "CAR_atm_ch4_flux"});
    }
    if (v == 2) {
      pel_diags(p, {"CAR_pco2", "CAR_sed_dic", "CAR_atm_co2_flux", "CAR_ch4ox", "CAR_sed_ch4", "CAR_atm_ch4_flux",
                    "CAR_sed_ch4_ebb", "CAR_atm_ch4_ebb_flux"});
    }
    // Ordered as the variables above: inorganic carbon, pH, methane, bubble methane. pH has no
    // mass form and takes the factor 1.
    const float to_mm[] = {mg_to_mm(C), 1.0f, mg_to_mm(C), mg_to_mm(C)};
    const float to_mg[] = {mm_to_mg(C), 1.0f, mm_to_mg(C), mm_to_mg(C)};
    // Ordered as the longest diagnostic list. The fourth entry, CAR_ch4ox, is a volumetric rate
    // and needs mm_to_mg(C) = 0.012, whereas the areal fluxes around it take 12.
    const float diag[] = {1.0f, C, C, mm_to_mg(C), C, C, C, C};
    // The limit is the count that pel_vars has just set: 2, 3 or 4 variables. The tables are
    // zero-based and the target arrays start at 1, hence k - 1.
    for (int k = 1; k <= p.nwqpelvars; ++k) {
      p.convert_var_mg_to_mm(k) = to_mm[k - 1];
      p.convert_var_mm_to_mg(k) = to_mg[k - 1];
    }
    for (int k = 1; k <= p.nwqpeldiag; ++k) p.convert_diag_mm_to_mg(k) = diag[k - 1];
    // Fills slots 1 to 10 for all variants; the rows below continue at 11.
    defaults(p, {nan, nan, nan, nan, nan, nan, 0.0f, 0.000367f, 40.0f, 180.0f});
    if (v >= 1) params(p, {{11, nan, 0, 0}, {12, nan, 0, 0}, {13, nan, 0, 0}, {14, 1.76e-6f, 0, 0},
                           {15, 0.01f, 0, 0}, {16, 0.01f, 0, 0}, {17, 1.05f, 0, 0}});
    if (v == 2) params(p, {{18, 1.0f, 0, 0}});
    if (v == 0) intflags(p, {1, 1, 7, 2});
    if (v >= 1) intflags(p, {1, 1, 7, 2, 8, 4});
    // The flag is true only for variant 2, the one with bubble methane.
    boolflags(p, {v == 2});

    model& b = lib.benthic_carbon_flux_model(v);
    // Three parameters per sediment flux: variant 0 has one flux and 3 slots, the others have two
    // fluxes and 6.
    head(b, v, "Primary", v == 0 ? 3 : 6, 0, 0);
    if (v == 0) {
      ben_flux(b, {"Fsed_dic"});
      vec(b.convert_diag_mm_to_mg, {C});
      defaults(b, {0.0f, 30.0f, 1.0f});
    } else {
      // Variants 1 and 2 get the same benthic content and differ only in their id, so that the
      // benthic index can follow the pelagic one.
      ben_flux(b, {"Fsed_dic", "Fsed_ch4"});
      vec(b.convert_diag_mm_to_mg, {C, C});
      defaults(b, {0.0f, 30.0f, 1.0f, 0.0f, 30.0f, 1.0f});
    }
  }
}

void silica(fvwq_model_library& lib) {
  model& p = lib.pelagic_silica_model(0);
  head(p, 0, "Primary", 3, 1, 1);
  pel_vars(p, {"SIL_rsi"});
  pel_diags(p, {"SIL_dsf_rsi"});
  // With 28 g/mol, 1 mg/L becomes about 35.71 mmol/m3.
  vec(p.convert_var_mg_to_mm, {mg_to_mm(SI)});
  vec(p.convert_var_mm_to_mg, {mm_to_mg(SI)});
  // The only diagnostic is an areal sediment flux, so it is scaled by 28 and not by 0.028.
  vec(p.convert_diag_mm_to_mg, {SI});
  params(p, {{1, nan, 0.0f, 100.0f}, {2, nan, 0.0f, 5000.0f}, {3, nan, 0.0f, 0.0f}});
  intflags(p, {1});
  boolflags(p, {true});

  model& b = lib.benthic_silica_flux_model(0);
  head(b, 0, "Primary", 3, 0, 0);
  ben_flux(b, {"Fsed_rsi"});
  vec(b.convert_diag_mm_to_mg, {SI});
  params(b, {{1, 0.0f, 0.0f, 5.0f}, {2, 125.0f, 0.0f, 150.0f}, {3, 1.0f, 1.0f, 1.1f}});
}

// Nitrogen and phosphorus ------------------------------------------------------------------

void nitrogen(fvwq_model_library& lib) {
  // Slots build up by variant: 21 common ones, 22 to 26 from variant 1, and 27 to 34 in variant 2.
  // These counts have to move together with the params calls below.
  static constexpr int32_t nreal[] = {21, 26, 34};
  static constexpr int32_t nint[] = {3, 4, 4};
  for (int v = 0; v <= 2; ++v) {
    model& p = lib.pelagic_nitrogen_model(v);
    head(p, v, "Primary", nreal[v], nint[v], 5);
    // As with carbon, each list of variables and diagnostics extends the previous one at its end,
    // so the tables below can be shared.
    if (v == 0) pel_vars(p, {"NIT_amm", "NIT_nit"});
    if (v == 1) pel_vars(p, {"NIT_amm", "NIT_nit", "NIT_n2o"});
    if (v == 2) pel_vars(p, {"NIT_amm", "NIT_nit", "NIT_n2o", "NIT_no2"});
    if (v == 0) {
      pel_diags(p, {"NIT_amm_dsf", "NIT_nit_dsf", "NIT_nitrif", "NIT_denit", "NIT_anammox", "NIT_dnra",
                    "NIT_din_atm"});
    }
    if (v == 1) {
      pel_diags(p, {"NIT_amm_dsf", "NIT_nit_dsf", "NIT_nitrif", "NIT_denit", "NIT_anammox", "NIT_dnra",
                    "NIT_din_atm", "NIT_n2oprod", "NIT_atm_n2o_flux", "NIT_sed_n2o"});
    }
    if (v == 2) {
      pel_diags(p, {"NIT_amm_dsf", "NIT_nit_dsf", "NIT_nitrif", "NIT_denit", "NIT_anammox", "NIT_dnra",
                    "NIT_din_atm", "NIT_n2oprod", "NIT_atm_n2o_flux", "NIT_sed_n2o", "NIT_sed_no2"});
    }
    // The third entry is nitrous oxide, which borrows SI for its molar mass of 28. Changing SI
    // would change the nitrous oxide factors here and in the two tables below as well.
    const float to_mm[] = {mg_to_mm(N), mg_to_mm(N), mg_to_mm(SI), mg_to_mm(N)};
    const float to_mg[] = {mm_to_mg(N), mm_to_mg(N), mm_to_mg(SI), mm_to_mg(N)};
    // Follows the longest diagnostic list. Areal fluxes take the molar mass; the four process
    // rates from NIT_nitrif to NIT_dnra and NIT_n2oprod are volumetric and take a thousandth of
    // it.
    const float diag[] = {N, N, mm_to_mg(N), mm_to_mg(N), mm_to_mg(N), mm_to_mg(N), N, mm_to_mg(SI), SI, SI, N};
    for (int k = 1; k <= p.nwqpelvars; ++k) {
      p.convert_var_mg_to_mm(k) = to_mm[k - 1];
      p.convert_var_mm_to_mg(k) = to_mg[k - 1];
    }
    for (int k = 1; k <= p.nwqpeldiag; ++k) p.convert_diag_mm_to_mg(k) = diag[k - 1];
    // Whole numbers are accepted in the float columns because they are constants that fit exactly;
    // a non-constant int inside the braces would be a narrowing error.
    params(p, {{1, nan, 0, 7},           {2, nan, 0, 7000},      {3, nan, 0, 0},        {4, nan, 0, 7},
               {5, nan, 0, 7000},        {6, nan, 0, 0},         {7, 0, 0, 5},          {8, 125, 0, 150},
               {9, 1, 1, 1.1f},          {10, 0, 0, 0.5f},       {11, 125, 0, 150},     {12, 1, 1, 1.1f},
               {13, 0, 0, 1},            {14, 125, 7.1f, 710},   {15, 125, 7.1f, 710},  {16, 0, 0, 0.005f},
               {17, 125, 125, 312.5f},   {18, 0, 0, 7000},       {19, 0, 0, 7000},      {20, 0, 0, 1},
               {21, 0, 0, 0}});
    if (v >= 1) params(p, {{22, nan, 0, 0}, {23, nan, 0, 0}, {24, nan, 0, 0}, {25, 0.0015f, 0, 0}, {26, 0, 0, 0}});
    if (v == 2) {
      params(p, {{27, nan, 0, 0}, {28, nan, 0, 0}, {29, nan, 0, 0}, {30, 0.886f, 0, 0}, {31, 20, 0, 0},
                 {32, 0, 0, 0}, {33, 0, 0, 0}, {34, 0, 0, 0}});
    }
    if (v == 0) intflags(p, {10, 1, 0});
    // The third flag carries the variant number itself, 1 or 2; variant 0 has 0 there and no
    // fourth flag.
    if (v >= 1) intflags(p, {10, 1, v, 4});
    boolflags(p, {false, false, true, true, true});

    model& b = lib.benthic_nitrogen_flux_model(v);
    // Gives 6, 9 and 12 parameters for variants 0, 1 and 2.
    head(b, v, "Primary", 6 + 3 * v, 0, 0);
    if (v == 0) {
      ben_flux(b, {"Fsed_amm", "Fsed_nit"});
      vec(b.convert_diag_mm_to_mg, {N, N});
      params(b, {{1, 0, 0, 10}, {2, 125, 0, 150}, {3, 1, 1, 1.1f}, {4, 0, 0, 10}, {5, 125, 0, 150}, {6, 1, 1, 1.1f}});
    } else {
      ben_flux(b, {"Fsed_amm", "Fsed_nit", "Fsed_n2o"});
      if (v == 1) vec(b.convert_diag_mm_to_mg, {N, N, SI});
      if (v == 2) vec(b.convert_diag_mm_to_mg, {N, N, SI, N});
      // Fills slots 1 to 9 without bounds; variant 2 adds slots 10 to 12 on the next line.
      defaults(b, {0, 125, 1, 0, 125, 1, 0, 125, 1.08f});
      if (v == 2) params(b, {{10, 1, 0, 0}, {11, 0, 0, 0}, {12, 125, 0, 0}});
    }
  }
}

void phosphorus(fvwq_model_library& lib) {
  // Only the pelagic model has two variants. The single benthic model is filled once, after the
  // loop.
  for (int v = 0; v <= 1; ++v) {
    model& p = lib.pelagic_phosphorus_model(v);
    if (v == 0) {
      head(p, 0, "Primary", 5, 1, 4);
      pel_vars(p, {"PHS_frp"});
      pel_diags(p, {"PHS_frp_dsf", "PHS_dip_atm"});
      vec(p.convert_var_mg_to_mm, {mg_to_mm(P)});
      vec(p.convert_var_mm_to_mg, {mm_to_mg(P)});
      vec(p.convert_diag_mm_to_mg, {P, P});
      intflags(p, {1});
      boolflags(p, {true, true, false, true});
    } else {
      head(p, 1, "Primary", 12, 2, 6);
      pel_vars(p, {"PHS_frp", "PHS_frp_ads"});
      pel_diags(p, {"PHS_frp_ads_set", "PHS_frp_ads_res", "PHS_frp_srp", "PHS_frp_dsf", "PHS_dip_atm"});
      vec(p.convert_var_mg_to_mm, {mg_to_mm(P), mg_to_mm(P)});
      vec(p.convert_var_mm_to_mg, {mm_to_mg(P), mm_to_mg(P)});
      // The third diagnostic, PHS_frp_srp, is a volumetric rate and takes 0.031; the four areal
      // fluxes take 31.
      vec(p.convert_diag_mm_to_mg, {P, P, mm_to_mg(P), P, P});
      intflags(p, {1, 1});
      boolflags(p, {true, true, true, true, true, false});
      // Writes only the slots that variant 1 adds, 6 to 12. The common slots 1 to 5 follow after
      // the branch, and since the two sets do not overlap, their order does not matter.
      params(p, {{6, nan, 0, 0.32f}, {7, nan, 0, 320}, {8, nan, 0, 0}, {9, 0.01f, 0.01f, 0.3f},
                 {10, 0.7f, 0.6f, 0.8f}, {11, 0.005f, 0.005f, 0.006f}, {12, 0, -50, 0}});
    }
    params(p, {{1, nan, 0, 0.32f}, {2, nan, 0, 320}, {3, nan, 0, 0}, {4, 0, 0, 321}, {5, 0, 0, 320}});
  }
  model& b = lib.benthic_phosphorus_flux_model(0);
  head(b, 0, "Primary", 3, 0, 0);
  ben_flux(b, {"Fsed_frp"});
  vec(b.convert_diag_mm_to_mg, {P});
  params(b, {{1, 0, 0, 5}, {2, 125, 0, 150}, {3, 1, 1, 1.1f}});
}

// Organic matter ---------------------------------------------------------------------------

void organics(fvwq_model_library& lib) {
  // Diagnostics that variants 1 and 2 provide on top of the common list, all of them tied to the
  // refractory and coarse pools.
  static constexpr std::string_view diags1[] = {"OGM_cpom_set", "OGM_docr_min", "OGM_donr_min",
                                                "OGM_dopr_min", "OGM_cpom_bdown", "OGM_cpom_vvel"};
  for (int v = 0; v <= 2; ++v) {
    model& p = lib.pelagic_organics_model(v);
    // 47 common parameters, and 23 more in slots 48 to 70 for variants 1 and 2.
    head(p, v, "Primary", v == 0 ? 47 : 70, 7, 4);
    if (v == 0) {
      pel_vars(p, {"OGM_doc", "OGM_poc", "OGM_don", "OGM_pon", "OGM_dop", "OGM_pop"});
    } else {
      pel_vars(p, {"OGM_doc", "OGM_poc", "OGM_don", "OGM_pon", "OGM_dop", "OGM_pop", "OGM_docr", "OGM_donr",
                   "OGM_dopr", "OGM_cpom"});
    }
    pel_diags(p, {"OGM_poc_set", "OGM_pon_set", "OGM_pop_set", "OGM_cdom",    "OGM_toc_sed", "OGM_ton_sed", "OGM_top_sed",
      "OGM_poc_swi", "OGM_doc_swi", "OGM_pon_swi", "OGM_don_swi", "OGM_pop_swi", "OGM_dop_swi", "OGM_poc_res",
      "OGM_pon_res", "OGM_pop_res", "OGM_poc_hyd", "OGM_pon_hyd", "OGM_pop_hyd", "OGM_doc_min", "OGM_don_min",
      "OGM_dop_min", "OGM_doc_anaerobic", "OGM_doc_denit", "OGM_bod5", "OGM_pom_vvel"});
    if (v >= 1) {
      // Marked directly, because a second pel_diags call would reset the common ones to -1.
      for (auto c : diags1) p.pelagic_diag_ids(pel_diag_pos(c)) = 0;
    }
    if (v == 2) p.pelagic_diag_ids(pel_diag_pos("OGM_photolysis")) = 0;
    // The count from pel_diags no longer holds after the extra marks, so it is taken again from
    // the ids: 26 for variant 0, 32 for variant 1 and 33 for variant 2.
    p.nwqpeldiag = 0;
    for (int32_t id : p.pelagic_diag_ids) p.nwqpeldiag += id >= 0;

    // The first six entries serve variant 0; the last four belong to the variables that variants 1
    // and 2 append.
    const float to_mm[] = {mg_to_mm(C), mg_to_mm(C), mg_to_mm(N), mg_to_mm(N), mg_to_mm(P),
                           mg_to_mm(P), mg_to_mm(C), mg_to_mm(N), mg_to_mm(P), mg_to_mm(C)};
    const float to_mg[] = {mm_to_mg(C), mm_to_mg(C), mm_to_mg(N), mm_to_mg(N), mm_to_mg(P),
                           mm_to_mg(P), mm_to_mg(C), mm_to_mg(N), mm_to_mg(P), mm_to_mg(C)};
    for (int k = 1; k <= p.nwqpelvars; ++k) {
      p.convert_var_mg_to_mm(k) = to_mm[k - 1];
      p.convert_var_mm_to_mg(k) = to_mg[k - 1];
    }
    // The organic matter block of the pelagic diagnostics runs from master position 29 to 61.
    static constexpr float diag[] = {
        mm_to_mg(C), mm_to_mg(C), mm_to_mg(N), mm_to_mg(P), 1, C, N, P, C, C, N, N, P, P, C, N, P,
        mm_to_mg(C), mm_to_mg(N), mm_to_mg(P), mm_to_mg(C), mm_to_mg(N), mm_to_mg(P), mm_to_mg(C), mm_to_mg(C),
        mm_to_mg(C), mm_to_mg(N), mm_to_mg(P), mm_to_mg(C), 1, mm_to_mg(C), 1, 1};
    // Factors stand in master order, so slot k corresponds to master position 28 + k. Slot 5 is
    // position 33, OGM_cdom, with factor 1; slot 18 is position 46, OGM_poc_hyd, with 0.012.
    // Moving an entry within that block of the master list means moving its factor here.
    for (int k = 1; k <= 33; ++k) p.convert_diag_mm_to_mg(k) = diag[k - 1];

    // In some rows the default equals both bounds, as in slots 33 to 35, which leaves a single
    // value in the range.
    params(p, {{1, nan, 0, 8.33f},   {2, nan, 0, 8333},    {3, nan, 0, 0},        {4, nan, 0, 8.33f},
               {5, nan, 0, 8333},    {6, nan, 0, 0},       {7, nan, 0, 7.14f},    {8, nan, 0, 7142.8f},
               {9, nan, 0, 0},       {10, nan, 0, 7.14f},  {11, nan, 0, 7142.8f}, {12, nan, 0, 0},
               {13, nan, 0, 0.322f}, {14, nan, 0, 322.5f}, {15, nan, 0, 0},       {16, nan, 0, 0.322f},
               {17, nan, 0, 322.5f}, {18, nan, 0, 0},      {19, 0, 0, 0.1f},      {20, 0, 0, 0.015f},
               {21, 0, 0, 0.001f},   {22, 0, 0, 0.1f},     {23, 125, 0, 150},     {24, 1, 1, 1.1f},
               {25, 0, 0, 0},        {26, 0, 0, 0},        {27, 0, 0, 0},         {28, 0, 0, 0.1f},
               {29, 125, 0, 150},    {30, 1, 1, 1.1f},     {31, 0, 0, 1},         {32, 125, 0, 150},
               {33, 20, 20, 20},     {34, 0.297f, 0.297f, 0.297f},                {35, 0.205f, 0.205f, 0.205f},
               {36, 0, 0, 0.1f},     {37, 0, 0, 0.1f},     {38, 0, -50, 0},       {39, 1e-9f, 1e-9f, 1e-6f},
               {40, 2000, 1000, 3000},                     {41, 0, 0, 0},         {42, 1, 1, 1},
               {43, 1, 1, 1},        {44, 1, 1, 1},        {45, 0, 0, 0},         {46, 0, 0, 0},
               {47, 0, 0, 0}});
    if (v >= 1) {
      params(p, {{48, nan, 0, 8.33f},  {49, nan, 0, 8333},   {50, nan, 0, 0},      {51, nan, 0, 7.14f},
                 {52, nan, 0, 7142.8f}, {53, nan, 0, 0},     {54, nan, 0, 0.322f}, {55, nan, 0, 322.5f},
                 {56, nan, 0, 0},      {57, nan, 0, 8.33f},  {58, nan, 0, 8333},   {59, nan, 0, 0},
                 {60, 0.001f, 0, 0.1f}, {61, 0.1509434f, 0.094339624f, 0.18867925f},
                 {62, 0.009433962f, 0.00094339624f, 0.018867925f},             {63, 0, 0, 0.1f},
                 {64, 0.9f, 0, 1},     {65, 7.52f, 7.5199f, 7.5201f},          {66, 0, 0, 0.1f},
                 {67, 0, 0, 2},        {68, 0, -50, 0},      {69, 1e-9f, 1e-9f, 1e-6f}, {70, 2000, 1000, 3000}});
    }
    intflags(p, {0, 0, 0, 0, 10, 0, 0});
    // The second flag is on from variant 1, the third only in variant 2, in step with the extra
    // diagnostics marked above.
    boolflags(p, {true, v >= 1, v == 2, true});
  }

  model& b = lib.benthic_organics_flux_model(0);
  head(b, 0, "Primary", 8, 0, 0);
  ben_flux(b, {"Fsed_poc", "Fsed_doc", "Fsed_pon", "Fsed_don", "Fsed_pop", "Fsed_dop"});
  vec(b.convert_diag_mm_to_mg, {C, C, N, N, P, P});
  params(b, {{1, 0, 0, 0}, {2, 0, 0, 10}, {3, 0, 0, 0}, {4, 0, 0, 1.5f}, {5, 0, 0, 0}, {6, 0, 0, 0.1f},
             {7, 125, 0, 150}, {8, 1, 1, 1.1f}});
}

// Phytoplankton and seagrass ---------------------------------------------------------------

void phytoplankton(fvwq_model_library& lib, int32_t nwqphysummassdiag) {
  model& s = lib.pelagic_phyto_model(0);
  head(s, 0, "Summed Community", 2, 1, 0);
  mark(s.pelagic_phy_ids, s.nwqphyvars, {});
  mark(s.pelagic_phy_diag_ids, s.nwqphydiag, {});
  // Zero means provided, so this marks all summed diagnostics at once, the reverse of the -1 that
  // mark starts from.
  s.pelagic_phy_sum_diag_ids.fill(0);
  // Set by sum and not by counting: the fixed diagnostics plus the number of mass diagnostics
  // passed in by the caller.
  s.nwqphysumdiag = fvwq_type_mod::n_phy_sum_diags + nwqphysummassdiag;
  // No group variables are provided here, so the vector is filled with -1 instead of factors.
  s.convert_phy_ug_to_mm.fill(-1.0f);
  // Twenty factors in the order of phy_sum_diags in the vocabulary. The fourth, PHY_in, is
  // nitrogen and takes 0.014; entries without a change of unit take 1.
  vec(s.convert_phy_sum_diag_mm_to_ug, {1, 1, 1, mm_to_mg(N), mm_to_mg(P), 1, 1, mm_to_mg(N), mm_to_mg(N),
                                        mm_to_mg(N), mm_to_mg(P), mm_to_mg(C), 1, 1, 1, 1, mm_to_mg(N),
                                        mm_to_mg(N), mm_to_mg(P), mm_to_mg(C)});
  params(s, {{1, 900, 0, 0}, {2, 1200, 0, 0}});
  intflags(s, {0});

  for (int v = 1; v <= 2; ++v) {
    model& p = lib.pelagic_phyto_model(v);
    head(p, v, v == 1 ? "BASIC" : "ADVANCED", 39, 7, 1);
    if (v == 1) mark(p.pelagic_phy_ids, p.nwqphyvars, {1});
    if (v == 2) mark(p.pelagic_phy_ids, p.nwqphyvars, {1, 3, 4});
    mark(p.pelagic_phy_diag_ids, p.nwqphydiag, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22});
    // The summed diagnostics belong to variant 0 alone; the group variants mark none.
    mark(p.pelagic_phy_sum_diag_ids, p.nwqphysumdiag, {});
    params(p, {{1, 0.1f, 0.0225f, 0.225f}, {2, 0, -50, 0},           {3, 0, 0, 0.01f},
               {4, 20, 1, 1500},           {5, 20, 1, 1500},         {6, 0, 5, 25},
               {7, 0, 5, 25},              {8, 0, 25, 35},           {9, 0, 0, 6},
               {10, 5, 0, 45},             {11, 0, 0, 45},           {12, 0.714f, 0, 7.14f},
               {13, 71.4f, 71.4f, 357.14f}, {14, 0.1509f, 0.09f, 0.21f}, {15, 0, 0.0025f, 0.086f},
               {16, 0.207f, 0.15f, 0.21f}, {17, 0.0943f, 0.09f, 0.15f}, {18, 0.032f, 0, 3.23f},
               {19, 3.23f, 3.23f, 16.13f}, {20, 0.00943f, 0.009f, 0.014f}, {21, 0, 0.0002f, 0.005f},
               {22, 0.0141f, 0.009f, 0.014f}, {23, 0.0047f, 0.005f, 0.009f}, {24, 0, 0, 0.16f},
               {25, 1, 0, 1},              {26, 25, 20, 40},         {27, 0.35f, 0, 3.57f},
               {28, 35.71f, 35.71f, 357.1f}, {29, 0.1509f, 0.09f, 0.19f}, {30, 0, 0, 3.5f},
               {31, 1.08f, 1, 1.1f},       {32, 0, 0, 0.1f},         {33, 1.08f, 1, 1.1f},
               {34, 1, 0, 1},              {35, 0, 0, 1},            {36, 0, 0, 1},
               {37, 800, 800, 800},        {38, 1200, 1200, 1200},   {39, nan, 0.0225f, 112.5f}});
    // The sixth flag is the only one that differs: 0 for BASIC, 1 for ADVANCED.
    intflags(p, {0, 0, 0, 1, 0, v == 1 ? 0 : 1, 0});
    boolflags(p, {false});

    // Carbon factors from the variant's own carbon-to-chlorophyll ratio (parameter 26).
    const float f = p.default_params(26) * (1.0f / 12.0f);
    const float inv = 1.0f / f;
    if (v == 1) {
      vec(p.convert_phy_ug_to_mm, {f, 1});
      vec(p.convert_phy_mm_to_ug, {inv, 1});
    } else {
      vec(p.convert_phy_ug_to_mm, {f, mg_to_mm(N), mg_to_mm(P), 1});
      vec(p.convert_phy_mm_to_ug, {inv, mm_to_mg(N), mm_to_mg(P), 1});
    }
    const float n = mm_to_mg(N), ph = mm_to_mg(P);
    // In the order of phy_diags. The first entry turns a molar N:P ratio into a mass ratio, 14 /
    // 31 or about 0.45. In each of the carbon, nitrogen and phosphorus groups the production term
    // keeps its sign while respiration, excretion, mortality and sedimentation are negated.
    vec(p.convert_phy_diag_mm_to_ug, {N / P, 1, 1, 1, 1, 1, 1, inv, -inv, -inv, -inv, -inv, n, -n, -n, -n, -n, ph,
                                      -ph, -ph, -ph, -ph, 1});
    // Units stay molar here, but the same signs are applied, so a loss has the same sign in either
    // unit system. A change of sign in one vector has to be made in both.
    vec(p.convert_phy_diag_mm_to_mm,
        {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -1, -1, -1, 1});
  }

  model& g = lib.benthic_seagrass_model(0);
  head(g, 0, "Primary", 0, 0, 0);
  mark(g.benthic_var_ids, g.nwqbenvars, {});
  g.nwqbendiag = 1;
}

}  // namespace

void fill_surface_tables(fvwq_model_library& lib) {
  // Index and name are not the same thing: index 0 is named "2" and index 1 is named "1". From
  // index 2 on, the name is the index plus one.
  static constexpr std::string_view schmidt[] = {"2", "1", "3", "4", "5", "6"};
  static constexpr std::string_view piston[] = {"WANNINKHOF92", "WANNINKHOF14",     "HO11",
                                                "HO16",         "RAYMOND01",        "BORGE04",
                                                "ROSENTRETERCO216", "ROSENTRETERCH416", "LISS86"};
  // The three gases share one set of names, so the loop runs over pointers to their tables. These
  // tables are indexed from 0, unlike the parameter arrays.
  for (auto* t : {&lib.surface_oxygen_schmidt_model, &lib.surface_carbon_schmidt_model, &lib.surface_n2o_schmidt_model}) {
    for (int i = 0; i <= 5; ++i) head((*t)(i), i, schmidt[i], 0, 0, 0);
  }
  for (int i = 0; i <= 8; ++i) {
    // The oxygen formulations are numbered from 1, as the namelists pass them on; nothing reads
    // the ids of the other two gases, numbered by index.
    head(lib.surface_oxygen_piston_model(i), i + 1, piston[i], 0, 0, 0);
    head(lib.surface_carbon_piston_model(i), i, piston[i], 0, 0, 0);
    head(lib.surface_n2o_piston_model(i), i, piston[i], 0, 0, 0);
  }
}

// Each call fills its own models, so the order is free. The code lookups read constant tables, so
// the master lists in the library need not be filled first. Only the summed phytoplankton variant
// depends on the argument.
void fill_variants(fvwq_model_library& lib, int32_t nwqphysummassdiag) {
  oxygen(lib);
  carbon(lib);
  silica(lib);
  nitrogen(lib);
  phosphorus(lib);
  organics(lib);
  phytoplankton(lib, nwqphysummassdiag);
}

}  // namespace ravlenfv_wq::fvwq_catalogue_tables

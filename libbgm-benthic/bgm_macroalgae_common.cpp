// Configuration shared by both macroalgae models: namelist members, the group table, group
// registration, links and environment; the templates are instantiated for both model records at
// the end of the file.
#include "libbgm-benthic/bgm_macroalgae_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_macroalgae.hpp"
#include "libbgm-benthic/bgm_macroalgae2.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_macroalgae_common {

using namespace bgm_core;
using bgm_bio_utils::phyto_data_t;
using bgm_phytoplankton::phyto_param_t;

namespace {

using P = phyto_param_t;
// The table's fields with their keys of the CSV form; the namelist form is that of the
// phytoplankton table.
struct field {
  const char* nml;  // component name
  const char* csv;  // key of the CSV form ("" when it has none)
  // Each row sets exactly one of the two member pointers: real parameters fill r and leave i null,
  // while switches such as ft_method pass nullptr for r and fill i.
  double P::*r = nullptr;
  int32_t P::*i = nullptr;
};
// clang-format off
const field fields[] = {
    {"p_initial", "", &P::p_initial}, {"p0", "p0", &P::p0}, {"w_p", "w_p", &P::w_p}, {"xcc", "Xcc", &P::xcc},
    {"r_growth", "R_growth", &P::r_growth}, {"ft_method", "fT_Method", nullptr, &P::ft_method},
    {"theta_growth", "theta_growth", &P::theta_growth}, {"t_std", "T_std", &P::t_std}, {"t_opt", "T_opt", &P::t_opt},
    {"t_max", "T_max", &P::t_max}, {"lightmodel", "lightModel", nullptr, &P::lightmodel}, {"i_k", "I_K", &P::i_k},
    {"i_s", "I_S", &P::i_s}, {"kephy", "KePHY", &P::kephy}, {"f_pr", "f_pr", &P::f_pr}, {"r_resp", "R_resp", &P::r_resp},
    {"theta_resp", "theta_resp", &P::theta_resp}, {"k_fres", "k_fres", &P::k_fres}, {"k_fdom", "k_fdom", &P::k_fdom},
    {"saltol", "salTol", nullptr, &P::saltol}, {"s_bep", "S_bep", &P::s_bep}, {"s_maxsp", "S_maxsp", &P::s_maxsp},
    {"s_opt", "S_opt", &P::s_opt}, {"simdinuptake", "simDINUptake", nullptr, &P::simdinuptake},
    {"simdonuptake", "simDONUptake", nullptr, &P::simdonuptake}, {"simnfixation", "simNFixation", nullptr, &P::simnfixation},
    {"simindynamics", "simINDynamics", nullptr, &P::simindynamics}, {"n_o", "N_o", &P::n_o}, {"k_n", "K_N", &P::k_n},
    {"x_ncon", "X_ncon", &P::x_ncon}, {"x_nmin", "X_nmin", &P::x_nmin}, {"x_nmax", "X_nmax", &P::x_nmax},
    {"r_nuptake", "R_nuptake", &P::r_nuptake}, {"k_nfix", "k_nfix", &P::k_nfix}, {"r_nfix", "R_nfix", &P::r_nfix},
    {"simdipuptake", "simDIPUptake", nullptr, &P::simdipuptake}, {"simipdynamics", "simIPDynamics", nullptr, &P::simipdynamics},
    {"p_0", "P_0", &P::p_0}, {"k_p", "K_P", &P::k_p}, {"x_pcon", "X_pcon", &P::x_pcon}, {"x_pmin", "X_pmin", &P::x_pmin},
    {"x_pmax", "X_pmax", &P::x_pmax}, {"r_puptake", "R_puptake", &P::r_puptake},
    {"simsiuptake", "simSiUptake", nullptr, &P::simsiuptake}, {"si_0", "Si_0", &P::si_0}, {"k_si", "K_Si", &P::k_si},
    {"x_sicon", "X_sicon", &P::x_sicon}, {"c1", "", &P::c1}, {"c3", "", &P::c3}, {"f1", "", &P::f1}, {"f2", "", &P::f2},
    {"d_phy", "", &P::d_phy}};
// clang-format on

phyto_data_t group_record(const phyto_param_t& t) {
  // The overrides below must follow this call, because it supplies the whole record, including the
  // table's own c1, c3, f1, f2 and d_phy.
  phyto_data_t g = bgm_phytoplankton::working_record(t);
  // Fixed for every group, whatever the table holds: density gain and loss of floating algae
  // [kg m-3 s-1], quota thresholds and cell size.
  g.c1 = 0.0124 / 60.0;
  g.c3 = 0.023 / 60.0;
  g.f1 = 0.675;
  g.f2 = 0.75;
  g.d_phy = 1e-5;
  return g;
}

// Trailing blanks are cut first, so a name made up only of blanks counts as not given.
bool given(const std::string& name) { return !gen_string::trim_right(name).empty(); }

// A single target: its flag is set by a name being given, and only then is it looked up.
void single_target(const std::string& name, bool& flag, int32_t& id) {
  // The flag is rewritten on each call, but id keeps its former value when no name is given. Code
  // that uses id must therefore test the flag first.
  flag = given(name);
  if (flag) id = bgm_locate_variable(gen_string::trim_right(name));
}

}  // namespace

// Callers go straight on to use the checked value as a count or an index, so they depend on this
// never returning, which in turn rests on bgm_stop ending the run.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the macroalgae model: %s\n", what.c_str());
  bgm_stop("");
}

// Pairs each namelist key with the storage in s or with extra_diag, so the read writes directly
// into them and both must outlive the returned list. A model appends its own extra keys before
// reading.
std::vector<bgm_nml::member> common_members(settings& s, bool& extra_diag) {
  return {{"num_malgae", s.num_malgae},
          {"the_malgae", std::span<int32_t>(s.the_malgae)},
          {"settling", std::span<int32_t>(s.settling)},
          {"resuspension", std::span<double>(s.resuspension)},
          {"p_excretion_target_variable", s.p_exc},
          {"p_mortality_target_variable", s.p_mort},
          {"p1_uptake_target_variable", s.p1_upt},
          {"p2_uptake_target_variable", s.p2_upt},
          {"n_excretion_target_variable", s.n_exc},
          {"n_mortality_target_variable", s.n_mort},
          {"n1_uptake_target_variable", s.n1_upt},
          {"n2_uptake_target_variable", s.n2_upt},
          {"n3_uptake_target_variable", s.n3_upt},
          {"n4_uptake_target_variable", s.n4_upt},
          {"c_excretion_target_variable", s.c_exc},
          {"c_mortality_target_variable", s.c_mort},
          {"c_uptake_target_variable", s.c_upt},
          {"do_uptake_target_variable", s.do_upt},
          {"dbase", s.dbase},
          {"zerolimitfudgefactor", s.zerolimitfudgefactor},
          {"slough_stress", s.slough_stress},
          {"simsloughing", s.simsloughing},
          {"simmalghsi", s.simmalghsi},
          {"n_zones", s.n_zones},
          {"active_zones", std::span<int32_t>(s.active_zones)},
          {"extra_debug", s.extra_debug},
          {"extra_diag", extra_diag}};
}

void after_read(const settings& s, bool& extra_diag, int32_t& diag_level) {
  // The per-group lists in settings hold 256 entries and register_groups reads one from each per
  // group, so a larger count would run past their end. A count of exactly 256 passes.
  if (s.num_malgae > max_groups) {
    fail("num_malgae = " + std::to_string(s.num_malgae) + ", at most 256 groups are allowed");
  }
  // configure copies the first n_zones entries of a list that holds 1000, so this bound has to be
  // checked before it runs.
  if (s.n_zones > max_zones)
    fail("n_zones = " + std::to_string(s.n_zones) + ", at most 1000 zones are allowed");
  // Both switches work in one direction only: extra_debug = false does not clear extra_diag, and
  // extra_diag = false leaves diag_level as it was.
  if (s.extra_debug) extra_diag = true;
  if (extra_diag) diag_level = 10;
}

// Looks the key up by a linear scan of the field table and writes through the matching member
// pointer. The comparison is case-sensitive, so "K_N" is found but "k_n" is not.
void set_csv_field(phyto_param_t& p, const std::string& key, const std::string& value) {
  for (const field& f : fields) {
    // Rows with an empty CSV key are skipped explicitly; otherwise an empty key in the input would
    // match p_initial, c1, c3, f1, f2 and d_phy and overwrite them all.
    if (!*f.csv || key != f.csv) continue;
    if (f.r)
      p.*f.r = bgm_csv_reader::extract_double(value);
    else
      p.*f.i = bgm_csv_reader::extract_integer(value);
  }
}

int32_t water_diag(const char* name, const char* units, const char* longname) {
  return bgm_define_diag_variable(name, units, longname);
}

int32_t sheet_diag(const char* name, const char* units, const char* longname) {
  const bool no = false;
  return bgm_define_sheet_diag_variable(name, units, longname, &no, &no);
}

// Copies the curve parameters of the groups into parallel arrays, the form the fitting routine
// takes, and then copies the three fitted coefficients back by the same index. It must run after
// register_groups, which rebuilds malgs and would discard an earlier fit.
void fit_temperature(std::vector<phyto_data_t>& malgs) {
  const size_t n = malgs.size();
  std::vector<double> theta(n), tstd(n), topt(n), tmax(n), atn(n), btn(n), ktn(n);
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) {
    theta[i] = malgs[i].theta_growth;
    tstd[i] = malgs[i].t_std;
    topt[i] = malgs[i].t_opt;
    tmax[i] = malgs[i].t_max;
    names[i] = malgs[i].p_name;
  }
  // atn, btn and ktn go in as zeros and carry the results out; the names are passed along in the
  // same group order.
  bgm_util::bgm_bio_temp_function(static_cast<int32_t>(n), theta, tstd, topt, tmax, atn, btn, ktn, names);
  for (size_t i = 0; i < n; ++i) {
    malgs[i].atn = atn[i];
    malgs[i].btn = btn[i];
    malgs[i].ktn = ktn[i];
  }
}

template <class D>
void register_totals(D& d) {
  d.id_tmalg = water_diag("tmalg", "g DW/m**2", "MAG: total macroalgal biomass");
  d.id_tin = water_diag("in", "mmol/m**3", "MAG: total macroalgal nitrogen");
  d.id_tip = water_diag("ip", "mmol/m**3", "MAG: total macroalgal phosphorus");
  d.id_mag_ben = sheet_diag("mag_ben", "mmol/m**2/d", "BEN MAG: total C biomass");
  d.id_min_ben = sheet_diag("in_ben", "mmol/m**2/d", "BEN MAG: total N biomass");
  d.id_mip_ben = sheet_diag("ip_ben", "mmol/m**2/d", "BEN MAG: total P biomass");
}

// The handle of the net rate is passed by reference because the member that stores it is the
// caller's choice: the second model hands in id_ncp.
template <class D>
void register_rates(D& d, int32_t& id_net) {
  d.id_gpp = water_diag("gpp", "mmol/m**3/d", "MAG: macroalgal gross primary production");
  d.id_pup = water_diag("pup", "mmol/m**3/d", "MAG: macroalgal phosphorous uptake");
  d.id_nup = water_diag("nup", "mmol/m**3/d", "MAG: macroalgal nitrogen uptake");
  id_net = water_diag("nmp", "mmol/m**3/d", "net macroalgal production");
}

// Both conditions rest on earlier steps: simmalghsi comes from configure and simcgm from
// register_groups, so calling this before them would leave these diagnostics out.
template <class D>
void register_habitat_and_cladophora(D& d) {
  if (d.simmalghsi > 0) d.id_mhsi = sheet_diag("HSI", "-", "MAG: macroalgae habitat suitability");
  if (d.simcgm > 0) {
    d.id_slough_trig = sheet_diag("cgm_sltg", "-", "MAG: cgm slough trigger");
    d.id_tem_avg = sheet_diag("cgm_tavg", "-", "MAG: cgm temperature average");
    d.id_par_avg = sheet_diag("cgm_lavg", "-", "MAG: cgm light average");
    d.id_tau_avg = sheet_diag("cgm_savg", "-", "MAG: cgm stress average");
  }
}

template <class D>
void configure(D& d, const settings& s) {
  // These bounds also fix the starting density of groups with settling 3, which is their midpoint:
  // (900 + 1200) / 2 = 1050.
  d.min_rho = 900.0;
  d.max_rho = 1200.0;
  d.simmalghsi = s.simmalghsi;
  d.n_zones = s.n_zones;
  // The zone numbers are read as integers and converted to double by this assign. With n_zones at
  // 0 or below the list is left untouched, and a negative count never reaches the iterator
  // arithmetic.
  if (d.n_zones > 0) d.active_zones.assign(s.active_zones.begin(), s.active_zones.begin() + d.n_zones);
  // Only the requested value; register_groups may still change it to 2 when it meets the
  // Cladophora group.
  d.simsloughing = s.simsloughing;
  d.slough_stress = s.slough_stress;
}

// Sizes the handle lists, then handles each group in turn: copy its table record, add the
// per-group settings, and register its water variables, its diagnostics and, for attached groups,
// its bed variables. A handle stays 0 where the group's options do not call for the variable.
template <class D>
void register_groups(D& d, const std::vector<phyto_param_t>& table, int32_t count,
                     std::span<const int32_t> list, std::span<const int32_t> settling,
                     std::span<const double> resuspension, std::span<const double> tau_0,
                     int32_t diag_level) {
  // A negative count gives empty lists and no passes through the loop, while num_malgae keeps the
  // number as it was given.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  d.num_malgae = count;
  // Cleared first so that a reload without a group named "cgm" does not keep the index of an
  // earlier load.
  d.simcgm = 0;
  d.malgs.assign(n, {});
  for (auto* l : {&d.id_p, &d.id_in, &d.id_ip, &d.id_rho, &d.id_pben, &d.id_inben, &d.id_ipben})
    l->assign(n, 0);
  // Below level 10 most of the diagnostic lists are not sized here, so code that indexes them has
  // to make the same test.
  const bool diag_groups = diag_level >= 10;
  // The choice is made at compile time because the records have different members: the first
  // model's has neither id_ntop nor id_fsil. Note that id_ntop is sized at any diagnostic level,
  // id_fsil only from 10 upwards.
  if constexpr (is_second<D>) {
    d.id_ntop.assign(n, 0);
    if (diag_groups) d.id_fsil.assign(n, 0);
  } else if (diag_groups) {
    for (auto* l : {&d.id_c2p, &d.id_n2p, &d.id_c2n, &d.id_c2p_ben, &d.id_n2p_ben, &d.id_c2n_ben})
      l->assign(n, 0);
  }
  if (diag_groups) {
    for (auto* l : {&d.id_ft, &d.id_fi, &d.id_fnit, &d.id_fpho, &d.id_fsal, &d.id_vvel, &d.id_ft_ben,
                    &d.id_fi_ben, &d.id_fnit_ben, &d.id_fpho_ben, &d.id_fsal_ben})
      l->assign(n, 0);
  }
  const bool no_surf = false;
  for (size_t i = 0; i < n; ++i) {
    // Record numbers count from 1, so an entry of 3 selects table[2]. An entry left at its default
    // of 0 is rejected by the check below rather than read from before the table.
    const int32_t s = list[i];
    if (s < 1 || s > max_groups) {
      fail("the_malgae(" + std::to_string(i + 1) + ") = " + std::to_string(s) +
           " names no table record (1 to 256)");
    }
    const phyto_param_t& t = table[static_cast<size_t>(s - 1)];
    phyto_data_t& g = d.malgs[i];
    // Replaces the whole record, so settling, resuspension and tau_0 must be assigned after it.
    g = group_record(t);
    g.settling = settling[i];
    g.resuspension = resuspension[i];
    g.tau_0 = tau_0.empty() ? 0.0 : tau_0[i];
    const std::string nm = g.p_name, ln = "macroalgae " + nm;
    // In the water column p0 serves as both the starting value and the lower bound; p_initial is
    // the start of the bed biomass further down.
    d.id_p[i] = bgm_define_variable(nm, "mmol/m**3", ln, {t.p0, t.p0, nan_value(), g.w_p});
    // The Cladophora group is recognised by this exact name alone. Its index is stored counting
    // from 1, which leaves 0 to mean that there is none; if two groups bear the name, the later
    // one is kept.
    if (nm == "cgm") {
      d.simcgm = static_cast<int32_t>(i + 1);
      // With a Cladophora group present, any sloughing request of 1 or more becomes 2, while 0
      // stays off.
      if (d.simsloughing >= 1) d.simsloughing = 2;
    }
    // Only groups with settling 3 carry their own density variable and, with diagnostics on, a
    // vertical velocity.
    if (g.settling == 3) {
      d.id_rho[i] = bgm_define_variable(nm + "_rho", "kg/m**3", ln + "_rho",
                                        {(d.min_rho + d.max_rho) / 2.0, d.min_rho, nan_value(), g.w_p});
    }
    // Lower bound of the nitrogen pool: the fixed quota when simindynamics is 1, otherwise the
    // minimum quota. With p0 = 2, x_ncon = 0.15 and x_nmin = 0.05 that gives 0.3 or 0.1.
    const double in_min = g.p0 * (g.simindynamics == 1 ? g.x_ncon : g.x_nmin);
    // The second model keeps a fixed-quota phosphorus pool at its quota; the first at x_pmin.
    const double ip_min = g.p0 * (is_second<D> && g.simipdynamics == 1 ? g.x_pcon : g.x_pmin);
    // The first model starts the phosphorus pool from the larger of p0 and p_initial, the second
    // from p0 alone. With p0 = 1, p_initial = 4 and x_pcon = 0.01 the start is 0.04 in the first
    // and 0.01 in the second.
    const double ip_start = (is_second<D> ? t.p0 : std::max(t.p0, t.p_initial)) * g.x_pcon;
    // With simindynamics at 0 the group has no nitrogen pool of its own, and id_in stays 0;
    // phosphorus follows the same rule with simipdynamics.
    if (g.simindynamics != 0) {
      d.id_in[i] = bgm_define_variable(nm + "_IN", "mmol/m**3", ln + "_IN",
                                       {t.p0 * g.x_ncon, in_min, nan_value(), g.w_p});
    }
    if (g.simipdynamics != 0) {
      d.id_ip[i] =
          bgm_define_variable(nm + "_IP", "mmol/m**3", ln + "_IP", {ip_start, ip_min, nan_value(), g.w_p});
    }
    if (diag_groups) {
      if constexpr (is_second<D>)
        d.id_ntop[i] = bgm_define_diag_variable(nm + "_NtoP", "-", "internal n:p ratio");
      d.id_fi[i] = bgm_define_diag_variable(nm + "_fI", "-", "fI (0-1)");
      d.id_fnit[i] = bgm_define_diag_variable(nm + "_fNit", "-", "fNit (0-1)");
      d.id_fpho[i] = bgm_define_diag_variable(nm + "_fPho", "-", "fPho (0-1)");
      if constexpr (is_second<D>) d.id_fsil[i] = bgm_define_diag_variable(nm + "_fSil", "-", "fSil (0-1)");
      d.id_ft[i] = bgm_define_diag_variable(nm + "_fT", "-", "fT (>0)");
      d.id_fsal[i] = bgm_define_diag_variable(nm + "_fSal", "-", "fSal (>1)");
      if constexpr (!is_second<D>) {
        d.id_c2p[i] = bgm_define_diag_variable(nm + "_c2p", "-", "C:P");
        d.id_c2n[i] = bgm_define_diag_variable(nm + "_c2n", "-", "C:N");
        d.id_n2p[i] = bgm_define_diag_variable(nm + "_n2p", "-", "N:P");
      }
      if (g.settling == 3) d.id_vvel[i] = bgm_define_diag_variable(nm + "_vvel", "m/s", "vertical velocity");
    }
    // Only groups with settling 5 have biomass on the bed. Whatever is added below this line
    // applies to them alone, and the bed handles of other groups stay 0.
    if (g.settling != 5) continue;
    // Bed biomass starts at p_initial, with p0 as its lower bound and 1e8 as its upper one.
    d.id_pben[i] = bgm_define_sheet_variable(nm + "_ben", "mmolC/m**2", ln,
                                             {t.p_initial, t.p0, 1e8, nan_value()}, &no_surf);
    // Bed pools start from p_initial times the quota in both models, unlike the water pool above,
    // and reuse the lower bounds worked out for the water column.
    if (g.simipdynamics != 0) {
      d.id_ipben[i] =
          bgm_define_sheet_variable(nm + "_IP_ben", "mmol/m**2", ln + "_IP_ben",
                                    {t.p_initial * g.x_pcon, ip_min, nan_value(), nan_value()}, &no_surf);
    }
    if (g.simindynamics != 0) {
      d.id_inben[i] =
          bgm_define_sheet_variable(nm + "_IN_ben", "mmol/m**2", ln + "_IN_ben",
                                    {t.p_initial * g.x_ncon, in_min, nan_value(), nan_value()}, &no_surf);
    }
    if (diag_groups) {
      // Hides the function of the same name within this block: it puts the group's name before the
      // suffix, fixes the unit to "-" and passes no flags.
      auto sheet_diag = [&](const std::string& suffix, const char* longname) {
        return bgm_define_sheet_diag_variable(nm + suffix, "-", longname);
      };
      d.id_fi_ben[i] = sheet_diag("_fI_ben", "fI (0-1)");
      d.id_fnit_ben[i] = sheet_diag("_fNit_ben", "fNit (0-1)");
      d.id_fpho_ben[i] = sheet_diag("_fPho_ben", "fPho (0-1)");
      d.id_ft_ben[i] = sheet_diag("_fT_ben", "fT (>0)");
      d.id_fsal_ben[i] = sheet_diag("_fSal_ben", "fSal (-)");
      if constexpr (!is_second<D>) {
        d.id_c2p_ben[i] = sheet_diag("_c2p_ben", "C:P");
        d.id_c2n_ben[i] = sheet_diag("_c2n_ben", "C:N");
        d.id_n2p_ben[i] = sheet_diag("_n2p_ben", "N:P");
      }
    }
  }
}

// Turns the target names from the namelist into handles and switches. Single targets each get
// their own flag, whereas the phosphorus and nitrogen uptake lists are described by the number of
// slots in use.
template <class D>
void resolve_targets(D& d, const settings& s) {
  single_target(s.p_exc, d.do_pexc, d.id_pexr);
  single_target(s.n_exc, d.do_nexc, d.id_nexr);
  single_target(s.c_exc, d.do_cexc, d.id_cexr);
  if constexpr (is_second<D>) single_target(s.si_exc, d.do_siexc, d.id_siexctarget);
  single_target(s.p_mort, d.do_pmort, d.id_pmor);
  single_target(s.n_mort, d.do_nmort, d.id_nmor);
  single_target(s.c_mort, d.do_cmort, d.id_cmor);
  if constexpr (is_second<D>) single_target(s.si_mort, d.do_simort, d.id_simorttarget);
  // npup is the highest slot named, not the number of names: giving only the second target yields
  // 2, with the first slot empty.
  d.npup = given(s.p2_upt) ? 2 : given(s.p1_upt) ? 1 : 0;
  d.do_puptake = d.npup > 0;
  const std::string* pnames[] = {&s.p1_upt, &s.p2_upt};
  for (int32_t k = 0; k < d.npup; ++k) {
    // Skips a gap in the list, so the handle of an unnamed slot keeps the value it had, which is 0
    // in a fresh record of the first model.
    if (given(*pnames[k]))
      d.id_pupttarget[static_cast<size_t>(k)] = bgm_locate_variable(gen_string::trim_right(*pnames[k]));
  }
  const std::string* nnames[] = {&s.n1_upt, &s.n2_upt, &s.n3_upt, &s.n4_upt};
  // Ends as the position of the last name given, because later hits overwrite earlier ones. With
  // the first and third targets named, nnup is 3 and the loop below looks up slots 0 and 2,
  // passing over slot 1.
  d.nnup = 0;
  for (int32_t k = 1; k <= 4; ++k)
    if (given(*nnames[k - 1])) d.nnup = k;
  d.do_nuptake = d.nnup > 0;
  for (int32_t k = 0; k < d.nnup; ++k) {
    if (given(*nnames[k]))
      d.id_nupttarget[static_cast<size_t>(k)] = bgm_locate_variable(gen_string::trim_right(*nnames[k]));
  }
  single_target(s.c_upt, d.do_cuptake, d.id_cupttarget);
  single_target(s.do_upt, d.do_douptake, d.id_doupttarget);
  if constexpr (is_second<D>) single_target(s.si_upt, d.do_siuptake, d.id_siupttarget);
}

template <class D>
void locate_environment(D& d) {
  d.id_dz = bgm_locate_global("layer_ht");
  d.id_tem = bgm_locate_global("temperature");
  d.id_sal = bgm_locate_global("salinity");
  d.id_dens = bgm_locate_global("density");
  d.id_extc = bgm_locate_global("extc_coef");
  d.id_par = bgm_locate_global("par");
  // These three have one value per column rather than one per layer, so they are found through the
  // sheet lookup.
  d.id_i_0 = bgm_locate_sheet_global("par_sf");
  d.id_taub = bgm_locate_sheet_global("taub");
  d.id_sedzone = bgm_locate_sheet_global("sed_zone");
}

// Both models' records.
#define MALGAE_INSTANTIATE(D)                                                                                \
  template void configure<D>(D&, const settings&);                                                           \
  template void register_totals<D>(D&);                                                                      \
  template void register_rates<D>(D&, int32_t&);                                                             \
  template void register_habitat_and_cladophora<D>(D&);                                                      \
  template void register_groups<D>(D&, const std::vector<phyto_param_t>&, int32_t, std::span<const int32_t>, \
                                   std::span<const int32_t>, std::span<const double>,                        \
                                   std::span<const double>, int32_t);                                        \
  template void resolve_targets<D>(D&, const settings&);                                                     \
  template void locate_environment<D>(D&);
// The template bodies exist only in this source file, so other files can link to them only through
// these instantiations. A new shared template defined here needs its own line in the macro, and a
// changed signature must be repeated there.
MALGAE_INSTANTIATE(bgm_macroalgae::bgm_macroalgae_data_t)
MALGAE_INSTANTIATE(bgm_macroalgae2::bgm_macroalgae2_data_t)
#undef MALGAE_INSTANTIATE

}  // namespace bgm_macroalgae_common

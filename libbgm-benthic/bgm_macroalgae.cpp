// Macroalgae model: configuration, group table and water-column kinetics.
#include "libbgm-benthic/bgm_macroalgae.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_param_nml.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_macroalgae {

using namespace bgm_core;
using bgm_phytoplankton::phyto_param_t;

int32_t diag_level = 10;
bool extra_diag = false;
double dtlim = 900.0;

namespace {

constexpr double sec_per_day = 86400.0;

[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the macroalgae model: %s\n", what.c_str());
  bgm_stop("");
}

using P = phyto_param_t;
struct field {
  const char* nml;  // component name of the namelist form
  const char* csv;  // key of the CSV form ("" when it has none)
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

std::vector<phyto_param_t>& saved_table() {
  static std::vector<phyto_param_t> pd(max_groups);
  return pd;
}

std::vector<fortran_io::target> field_targets(P& p, std::string_view path) {
  if (path == "p_name") return {fortran_io::target(p.p_name)};
  for (const field& f : fields) {
    if (path != f.nml) continue;
    if (f.r) return {fortran_io::target(p.*f.r)};
    return {fortran_io::target(p.*f.i)};
  }
  return {};
}

bgm_bio_utils::phyto_data_t malgae_working_record(const phyto_param_t& t) {
  bgm_bio_utils::phyto_data_t g = bgm_phytoplankton::working_record(t);
  // Fixed for every group, whatever the table holds: density gain and loss of floating algae
  // [kg m-3 s-1], quota thresholds and cell size.
  g.c1 = 0.0124 / 60.0;
  g.c3 = 0.023 / 60.0;
  g.f1 = 0.675;
  g.f2 = 0.75;
  g.d_phy = 1e-5;
  return g;
}

// Salinity tolerance of sea lettuce, a trapezium over 5 to 65.
double ulva_salinity(double s) {
  if (s <= 5.0) return 0.0;
  if (s <= 18.0) return (s - 5.0) / 13.0;
  if (s <= 40.0) return 1.0;
  if (s <= 65.0) return 1.0 - (s - 40.0) / 25.0;
  if (s > 65.0) return 0.0;
  return 1.0;  // not a number
}

}  // namespace

int32_t load_csv(const std::string& dbase, std::vector<phyto_param_t>& pd) {
  return bgm_param_nml::read_csv_table(
      dbase, max_groups, "macroalgae",
      [&](int32_t e, const std::string& name, const std::string& key, const std::string& value) {
        P& p = pd[static_cast<size_t>(e - 1)];
        p.p_name = name;
        for (const field& f : fields) {
          if (!*f.csv || key != f.csv) continue;
          if (f.r)
            p.*f.r = bgm_csv_reader::extract_double(value);
          else
            p.*f.i = bgm_csv_reader::extract_integer(value);
        }
      });
}

void bgm_macroalgae_data_t::bgm_macroalgae_load_params(const std::string& dbase, int32_t count,
                                                       std::span<const int32_t> list,
                                                       std::span<const int32_t> settling,
                                                       std::span<const double> resuspension,
                                                       std::span<const double> tau_0) {
  std::vector<phyto_param_t>& table = saved_table();
  const std::string file = gen_string::trim_right(dbase);
  bgm_param_nml::load_table(
      file, "macroalgae", [&] { return bgm_macroalgae::load_csv(file, table); }, "malgae_data", "pd",
      max_groups,
      [&](int32_t e, std::string_view path) {
        return field_targets(table[static_cast<size_t>(e - 1)], path);
      });
  const size_t n = static_cast<size_t>(std::max(count, 0));
  num_malgae = count;
  simcgm = 0;
  malgs.assign(n, {});
  for (auto* l : {&id_p, &id_in, &id_ip, &id_rho, &id_pben, &id_inben, &id_ipben}) l->assign(n, 0);
  if (diag_level >= 10) {
    for (auto* l :
         {&id_c2p, &id_n2p, &id_c2n, &id_ft, &id_fi, &id_fnit, &id_fpho, &id_fsal, &id_vvel, &id_ft_ben,
          &id_fi_ben, &id_fnit_ben, &id_fpho_ben, &id_fsal_ben, &id_c2p_ben, &id_n2p_ben, &id_c2n_ben})
      l->assign(n, 0);
  }
  const bool no_surf = false;
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = list[i];
    if (s < 1 || s > max_groups) {
      fail("the_malgae(" + std::to_string(i + 1) + ") = " + std::to_string(s) +
           " names no table record (1 to 256)");
    }
    const phyto_param_t& t = table[static_cast<size_t>(s - 1)];
    bgm_bio_utils::phyto_data_t& g = malgs[i];
    g = malgae_working_record(t);
    g.settling = settling[i];
    g.resuspension = resuspension[i];
    g.tau_0 = tau_0[i];
    const std::string nm = g.p_name, ln = "macroalgae " + nm;
    id_p[i] = bgm_define_variable(nm, "mmol/m**3", ln, {t.p0, t.p0, nan_value(), g.w_p});
    if (nm == "cgm") {
      simcgm = static_cast<int32_t>(i + 1);
      if (simsloughing >= 1) simsloughing = 2;
    }
    if (g.settling == 3) {
      id_rho[i] = bgm_define_variable(nm + "_rho", "kg/m**3", ln + "_rho",
                                      {(min_rho + max_rho) / 2.0, min_rho, nan_value(), g.w_p});
    }
    const double in_min = g.p0 * (g.simindynamics == 1 ? g.x_ncon : g.x_nmin);
    const double ip_min = g.p0 * g.x_pmin;
    if (g.simindynamics != 0) {
      id_in[i] = bgm_define_variable(nm + "_IN", "mmol/m**3", ln + "_IN",
                                     {t.p0 * g.x_ncon, in_min, nan_value(), g.w_p});
    }
    if (g.simipdynamics != 0) {
      id_ip[i] = bgm_define_variable(nm + "_IP", "mmol/m**3", ln + "_IP",
                                     {std::max(t.p0, t.p_initial) * g.x_pcon, ip_min, nan_value(), g.w_p});
    }
    if (diag_level >= 10) {
      id_fi[i] = bgm_define_diag_variable(nm + "_fI", "-", "fI (0-1)");
      id_fnit[i] = bgm_define_diag_variable(nm + "_fNit", "-", "fNit (0-1)");
      id_fpho[i] = bgm_define_diag_variable(nm + "_fPho", "-", "fPho (0-1)");
      id_ft[i] = bgm_define_diag_variable(nm + "_fT", "-", "fT (>0)");
      id_fsal[i] = bgm_define_diag_variable(nm + "_fSal", "-", "fSal (>1)");
      id_c2p[i] = bgm_define_diag_variable(nm + "_c2p", "-", "C:P");
      id_c2n[i] = bgm_define_diag_variable(nm + "_c2n", "-", "C:N");
      id_n2p[i] = bgm_define_diag_variable(nm + "_n2p", "-", "N:P");
      if (g.settling == 3) id_vvel[i] = bgm_define_diag_variable(nm + "_vvel", "m/s", "vertical velocity");
    }
    if (g.settling == 5) {
      id_pben[i] = bgm_define_sheet_variable(nm + "_ben", "mmolC/m**2", ln,
                                             {t.p_initial, t.p0, 1e8, nan_value()}, &no_surf);
      if (g.simipdynamics != 0) {
        id_ipben[i] =
            bgm_define_sheet_variable(nm + "_IP_ben", "mmol/m**2", ln + "_IP_ben",
                                      {t.p_initial * g.x_pcon, ip_min, nan_value(), nan_value()}, &no_surf);
      }
      if (g.simindynamics != 0) {
        id_inben[i] =
            bgm_define_sheet_variable(nm + "_IN_ben", "mmol/m**2", ln + "_IN_ben",
                                      {t.p_initial * g.x_ncon, in_min, nan_value(), nan_value()}, &no_surf);
      }
      if (diag_level >= 10) {
        auto sheet_diag = [&](const std::string& suffix, const char* longname) {
          return bgm_define_sheet_diag_variable(nm + suffix, "-", longname);
        };
        id_fi_ben[i] = sheet_diag("_fI_ben", "fI (0-1)");
        id_fnit_ben[i] = sheet_diag("_fNit_ben", "fNit (0-1)");
        id_fpho_ben[i] = sheet_diag("_fPho_ben", "fPho (0-1)");
        id_ft_ben[i] = sheet_diag("_fT_ben", "fT (>0)");
        id_fsal_ben[i] = sheet_diag("_fSal_ben", "fSal (-)");
        id_c2p_ben[i] = sheet_diag("_c2p_ben", "C:P");
        id_c2n_ben[i] = sheet_diag("_c2n_ben", "C:N");
        id_n2p_ben[i] = sheet_diag("_n2p_ben", "N:P");
      }
    }
  }
}

namespace {

// The members of the group; their values carry over from one define to the next within a run.
struct settings {
  int32_t num_malgae = 0;
  std::vector<int32_t> the_malgae = std::vector<int32_t>(max_groups, 0);
  std::vector<int32_t> settling = std::vector<int32_t>(max_groups, 1);
  std::vector<double> resuspension = std::vector<double>(max_groups, 0.0);
  std::vector<double> tau_0 = std::vector<double>(max_groups, 0.1);
  std::string p_exc, p_mort, p1_upt, p2_upt, n_exc, n_mort, n1_upt, n2_upt, n3_upt, n4_upt;
  std::string c_exc, c_mort, c_upt, do_upt;
  std::string dbase = "bgm_malgae_pars.nml";
  double zerolimitfudgefactor = 900.0, slough_stress = -1.0;
  int32_t simsloughing = 0, simmalghsi = 0, n_zones = 0;
  std::vector<int32_t> active_zones = std::vector<int32_t>(max_zones, 0);
  bool simmalgfeedback = true, extra_debug = false;
};

settings& saved_settings() {
  static settings s;
  return s;
}

bool given(const std::string& name) { return !gen_string::trim_right(name).empty(); }

// A single target: its flag is set by a name being given, and only then is it looked up.
void single_target(const std::string& name, bool& flag, int32_t& id) {
  flag = given(name);
  if (flag) id = bgm_locate_variable(gen_string::trim_right(name));
}

}  // namespace

void bgm_macroalgae_data_t::define(int32_t namlst) {
  settings& s = saved_settings();
  dtlim = s.zerolimitfudgefactor;
  bgm_nml::read_group_or_stop(namlst, "bgm_macroalgae",
                              {{"num_malgae", s.num_malgae},
                               {"the_malgae", std::span<int32_t>(s.the_malgae)},
                               {"settling", std::span<int32_t>(s.settling)},
                               {"resuspension", std::span<double>(s.resuspension)},
                               {"tau_0", std::span<double>(s.tau_0)},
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
                               {"simmalgfeedback", s.simmalgfeedback},
                               {"extra_debug", s.extra_debug},
                               {"extra_diag", extra_diag},
                               {"diag_level", diag_level},
                               {"dtlim", dtlim}});
  if (s.num_malgae > max_groups) {
    fail("num_malgae = " + std::to_string(s.num_malgae) + ", at most 256 groups are allowed");
  }
  if (s.n_zones > max_zones)
    fail("n_zones = " + std::to_string(s.n_zones) + ", at most 1000 zones are allowed");
  if (s.extra_debug) extra_diag = true;
  if (extra_diag) diag_level = 10;

  min_rho = 900.0;
  max_rho = 1200.0;
  simmalghsi = s.simmalghsi;
  n_zones = s.n_zones;
  if (n_zones > 0) active_zones.assign(s.active_zones.begin(), s.active_zones.begin() + n_zones);
  simsloughing = s.simsloughing;
  slough_stress = s.slough_stress;
  simmalgfeedback = s.simmalgfeedback;
  std::printf("          NOTE - macroalgae feedbacks to water column properties:  %s\n",
              simmalgfeedback ? "T" : "F");

  bgm_macroalgae_load_params(s.dbase, s.num_malgae, s.the_malgae, s.settling, s.resuspension, s.tau_0);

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
  bgm_util::bgm_bio_temp_function(static_cast<int32_t>(n), theta, tstd, topt, tmax, atn, btn, ktn, names);
  for (size_t i = 0; i < n; ++i) {
    malgs[i].atn = atn[i];
    malgs[i].btn = btn[i];
    malgs[i].ktn = ktn[i];
  }

  single_target(s.p_exc, do_pexc, id_pexr);
  single_target(s.n_exc, do_nexc, id_nexr);
  single_target(s.c_exc, do_cexc, id_cexr);
  single_target(s.p_mort, do_pmort, id_pmor);
  single_target(s.n_mort, do_nmort, id_nmor);
  single_target(s.c_mort, do_cmort, id_cmor);
  npup = given(s.p2_upt) ? 2 : given(s.p1_upt) ? 1 : 0;
  do_puptake = npup > 0;
  const std::string* pnames[] = {&s.p1_upt, &s.p2_upt};
  for (int32_t k = 0; k < npup; ++k) {
    if (given(*pnames[k]))
      id_pupttarget[static_cast<size_t>(k)] = bgm_locate_variable(gen_string::trim_right(*pnames[k]));
  }
  const std::string* nnames[] = {&s.n1_upt, &s.n2_upt, &s.n3_upt, &s.n4_upt};
  nnup = 0;
  for (int32_t k = 1; k <= 4; ++k)
    if (given(*nnames[k - 1])) nnup = k;
  do_nuptake = nnup > 0;
  for (int32_t k = 0; k < nnup; ++k) {
    if (given(*nnames[k]))
      id_nupttarget[static_cast<size_t>(k)] = bgm_locate_variable(gen_string::trim_right(*nnames[k]));
  }
  single_target(s.c_upt, do_cuptake, id_cupttarget);
  single_target(s.do_upt, do_douptake, id_doupttarget);

  auto water = [](const char* name, const char* units, const char* longname) {
    return bgm_define_diag_variable(name, units, longname);
  };
  auto sheet = [](const char* name, const char* units, const char* longname) {
    const bool no = false;
    return bgm_define_sheet_diag_variable(name, units, longname, &no, &no);
  };
  if (diag_level > 0) {
    id_tmalg = water("tmalg", "g DW/m**2", "MAG: total macroalgal biomass");
    id_tin = water("in", "mmol/m**3", "MAG: total macroalgal nitrogen");
    id_tip = water("ip", "mmol/m**3", "MAG: total macroalgal phosphorus");
    id_mag_ben = sheet("mag_ben", "mmol/m**2/d", "BEN MAG: total C biomass");
    id_min_ben = sheet("in_ben", "mmol/m**2/d", "BEN MAG: total N biomass");
    id_mip_ben = sheet("ip_ben", "mmol/m**2/d", "BEN MAG: total P biomass");
  }
  if (diag_level > 1) {
    id_gpp = water("gpp", "mmol/m**3/d", "MAG: macroalgal gross primary production");
    id_pup = water("pup", "mmol/m**3/d", "MAG: macroalgal phosphorous uptake");
    id_nup = water("nup", "mmol/m**3/d", "MAG: macroalgal nitrogen uptake");
    id_nmp = water("nmp", "mmol/m**3/d", "net macroalgal production");
    id_gpp_ben = sheet("gpp_ben", "/d", "BEN MAG: macroalgal gross primary production");
    id_rsp_ben = sheet("rsp_ben", "/d", "BEN MAG: macroalgal respiration");
    id_pup_ben = sheet("pup_ben", "mmol/m**2/d", "BEN MAG: macroalgal phosphorous uptake");
    id_nup_ben = sheet("nup_ben", "mmol/m**2/d", "BEN MAG: macroalgal nitrogen uptake");
    id_nmp_ben = sheet("nmp_ben", "mmol/m**2/d", "BEN MAG: net macroalgal production");
    id_slg_ben = sheet("slg_ben", "mmol/m**2/d", "BEN MAG: sloughing rate");
  }
  if (simmalghsi > 0) id_mhsi = sheet("HSI", "-", "MAG: macroalgae habitat suitability");
  if (simcgm > 0) {
    id_slough_trig = sheet("cgm_sltg", "-", "MAG: cgm slough trigger");
    id_tem_avg = sheet("cgm_tavg", "-", "MAG: cgm temperature average");
    id_par_avg = sheet("cgm_lavg", "-", "MAG: cgm light average");
    id_tau_avg = sheet("cgm_savg", "-", "MAG: cgm stress average");
  }
  if (diag_level > 9) {
    id_dextc = water("extc", "/m", "MAG: extinction due to macroalgae");
    id_dpar = sheet("parc", "%", "MAG: PAR reaching the bottom canopy");
    id_dhgt = sheet("hgtc", "m", "MAG: height of macroalgal canopy");
  }

  id_dz = bgm_locate_global("layer_ht");
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_dens = bgm_locate_global("density");
  id_extc = bgm_locate_global("extc_coef");
  id_par = bgm_locate_global("par");
  id_i_0 = bgm_locate_sheet_global("par_sf");
  id_taub = bgm_locate_sheet_global("taub");
  id_sedzone = bgm_locate_sheet_global("sed_zone");
}

namespace {

// Rates of one group in one layer [s-1, or mmol m-3 s-1 for the element terms].
struct group_rates {
  double primprod = 0, respiration = 0, exudation = 0, a_nfix = 0;
  double cuptake = 0, cexcretion = 0, cmortality = 0;
  std::array<double, 4> nuptake{};
  double nexcretion = 0, nmortality = 0;
  std::array<double, 2> puptake{};
  double pexcretion = 0, pmortality = 0;
};

// Keeps a removal over dtlim to 0.99 of what can go.
double guard(double f, double available) {
  const double a = std::max(0.0, available);
  if (-f * dtlim > a) return -0.99 * a / dtlim;
  return f;
}

// Shares out 0.99 of a pool over dtlim among the groups, in proportion to their demand, when
// together they would take more.
template <typename Get>
void limit_pool(std::vector<group_rates>& r, double pool, Get get) {
  double s = 0.0;
  for (group_rates& g : r) s += get(g);
  if (std::fabs(s * dtlim) > 1e-10 && -s * dtlim >= pool) {
    for (group_rates& g : r) get(g) = (get(g) / s) * (-0.99 * pool / dtlim);
  }
}

// Adds a group's uptakes, excretion and mortality to the linked pools of layer k; `respired`
// is the carbon respired to the inorganic pool [mmol C m-3 s-1].  A gap in the numbered uptake
// targets has index 0 and is passed over.
void exchange(const bgm_macroalgae_data_t& d, column_list& column, int32_t k, const group_rates& q,
              double respired) {
  auto add = [&](bool on, int32_t id, double rate) {
    if (on && id > 0) column(id).flux_pel(k) += rate;
  };
  for (int32_t j = 0; j < d.npup; ++j)
    add(d.do_puptake, d.id_pupttarget[static_cast<size_t>(j)], q.puptake[static_cast<size_t>(j)]);
  for (int32_t j = 0; j < d.nnup; ++j)
    add(d.do_nuptake, d.id_nupttarget[static_cast<size_t>(j)], q.nuptake[static_cast<size_t>(j)]);
  const double net_c = q.cuptake + respired;
  add(d.do_cuptake, d.id_cupttarget, net_c);
  add(d.do_douptake, d.id_doupttarget, -net_c);  // one mole of oxygen per mole of carbon
  add(d.do_pmort, d.id_pmor, q.pmortality);
  add(d.do_nmort, d.id_nmor, q.nmortality);
  add(d.do_cmort, d.id_cmor, q.cmortality);
  add(d.do_pexc, d.id_pexr, q.pexcretion);
  add(d.do_nexc, d.id_nexr, q.nexcretion);
  add(d.do_cexc, d.id_cexr, q.cexcretion);
}

}  // namespace

void bgm_macroalgae_data_t::calculate(column_list& column, int32_t k) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto flux = [&](int32_t id) -> double& { return column(id).flux_pel(k); };
  if (diag_level >= 1) cell(id_tin) = cell(id_tip) = 0.0;
  if (diag_level >= 2) cell(id_gpp) = cell(id_pup) = cell(id_nup) = cell(id_nmp) = 0.0;

  const double temp = cell(id_tem), sal = cell(id_sal), par = cell(id_par), extc = cell(id_extc),
               dz = cell(id_dz);
  const double i0 = *column(id_i_0).cell_sheet;
  const double n1 = do_nuptake && id_nupttarget[0] > 0 ? cell(id_nupttarget[0]) : 0.0;
  const double n2 = do_nuptake && nnup > 1 && id_nupttarget[1] > 0 ? cell(id_nupttarget[1]) : 0.0;
  const double frp = do_puptake && id_pupttarget[0] > 0 ? cell(id_pupttarget[0]) : 0.0;
  const double dic = do_cuptake && id_cupttarget > 0 ? cell(id_cupttarget) : 0.0;
  const bool diag_groups = diag_level >= 10;

  const size_t n = malgs.size();
  std::vector<group_rates> r(n);
  for (size_t i = 0; i < n; ++i) {
    const bgm_bio_utils::phyto_data_t& g = malgs[i];
    const int32_t grp = static_cast<int32_t>(i + 1);
    group_rates& q = r[i];
    const double phy = cell(id_p[i]);
    double fsal = 1.0, fi = 0.0, fn = 0.0, fp = 0.0, ft = 0.0;
    double in = phy * g.x_ncon, ip = phy * g.x_pcon;
    if (grp == simcgm) {
      // Attached Cladophora does not grow in the water column; what drifts only respires.
      q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
    } else {
      ft = bgm_util::ftemp_function(g.ft_method, g.t_max, g.t_std, g.theta_growth, g.atn, g.btn, g.ktn, temp);
      if (g.p_name == "ulva") fsal = ulva_salinity(sal);
      if (g.simindynamics != 0) in = cell(id_in[i]);
      if (g.simindynamics < 2 || (phy > 0.0 && phy <= g.p0)) {
        fn = bgm_bio_utils::phyto_fn(malgs, grp, std::nullopt, n1 + n2);
      } else if (phy > g.p0) {
        fn = bgm_bio_utils::phyto_fn(malgs, grp, in / phy);
      }
      if (g.simnfixation != 0) {
        q.a_nfix = 1.0 - fn;
        fn = 1.0;
      }
      if (g.simipdynamics != 0) ip = cell(id_ip[i]);
      if (g.simipdynamics < 2 || (phy > 0.0 && phy <= g.p0)) {
        fp = bgm_bio_utils::phyto_fp(malgs, grp, std::nullopt, frp);
      } else if (phy > g.p0) {
        fp = bgm_bio_utils::phyto_fp(malgs, grp, ip / phy);
      }
      fi = bgm_bio_utils::photosynthesis_irradiance(g.lightmodel, g.i_k, g.i_s, par, extc, i0, dz);
      q.primprod = fsal * ft * bgm_bio_utils::findmin(fi, fn, fp, 1.0) * g.r_growth;
      if (g.simnfixation != 0) q.primprod *= (1.0 - q.a_nfix) * (1.0 - g.k_nfix) + g.k_nfix;
      q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
      q.exudation = q.primprod * g.f_pr;
    }
    if (phy <= g.p0) q.respiration = q.exudation = 0.0;
    q.cuptake = -q.primprod * phy;
    q.cexcretion = (g.k_fdom * (1.0 - g.k_fres) * q.respiration + q.exudation) * phy;
    q.cmortality = (1.0 - g.k_fdom) * (1.0 - g.k_fres) * q.respiration * phy;
    double pnf = 0.0;
    bgm_bio_utils::phyto_internal_nitrogen(malgs, grp, do_n2uptake, phy, in, q.primprod, ft, n1, n2, q.a_nfix,
                                           q.respiration, q.exudation, pnf, q.nuptake, q.nexcretion,
                                           q.nmortality);
    bgm_bio_utils::phyto_internal_phosphorus(malgs, grp, npup, phy, ip, q.primprod, ft, frp, q.respiration,
                                             q.exudation, q.puptake, q.pexcretion, q.pmortality);
    if (diag_groups) {
      cell(id_c2p[i]) = phy / std::max(ip, g.x_pmin * g.p0);
      cell(id_c2n[i]) = phy / std::max(in, g.x_nmin * g.p0);
      cell(id_n2p[i]) = in / std::max(ip, g.x_pmin * g.p0);
      cell(id_ft[i]) = ft;
      cell(id_fi[i]) = fi;
      cell(id_fnit[i]) = fn;
      cell(id_fpho[i]) = fp;
      cell(id_fsal[i]) = fsal;
    }
  }

  if (do_puptake && id_pupttarget[0] > 0)
    limit_pool(r, frp, [](group_rates& q) -> double& { return q.puptake[0]; });
  if (do_nuptake && id_nupttarget[0] > 0)
    limit_pool(r, n1, [](group_rates& q) -> double& { return q.nuptake[0]; });
  if (do_nuptake && nnup > 1 && id_nupttarget[1] > 0)
    limit_pool(r, n2, [](group_rates& q) -> double& { return q.nuptake[1]; });
  if (do_cuptake && id_cupttarget > 0)
    limit_pool(r, dic, [](group_rates& q) -> double& { return q.cuptake; });

  double tin = 0.0, tip = 0.0, tphy = 0.0;
  double s_cup = 0.0, s_nup = 0.0, s_pup = 0.0, s_net = 0.0;
  for (size_t v = 0; v < n; ++v) {
    const bgm_bio_utils::phyto_data_t& g = malgs[v];
    const group_rates& q = r[v];
    const double phy = cell(id_p[v]);
    flux(id_p[v]) += guard((q.primprod - q.respiration - q.exudation) * phy, phy - g.p0);
    double in = phy * g.x_ncon, ip = phy * g.x_pcon;
    if (g.simindynamics != 0) {
      in = cell(id_in[v]);
      const double f =
          -(q.nuptake[0] + q.nuptake[1] + q.nuptake[2] + q.nuptake[3]) - q.nexcretion - q.nmortality;
      flux(id_in[v]) += guard(f, in - phy * g.x_nmin);
    }
    if (g.simipdynamics != 0) {
      ip = cell(id_ip[v]);
      const double f = -(q.puptake[0] + q.puptake[1]) - q.pexcretion - q.pmortality;
      flux(id_ip[v]) += guard(f, ip - phy * g.x_pmin);
    }
    if (id_rho[v] > 0) {
      const double rate = par > 0.0 ? (1.0 - std::exp(-par / g.i_k)) * g.c1 - g.c3 : -g.c3;
      flux(id_rho[v]) += rate;
      double& rho = cell(id_rho[v]);
      if (rho > max_rho || rho < min_rho) {
        flux(id_rho[v]) = 0.0;
        rho = std::clamp(rho, min_rho, max_rho);
      }
    }
    if (simmalgfeedback) exchange(*this, column, k, q, g.k_fres * q.respiration * phy);
    tin += in;
    tip += ip;
    tphy += phy;
    s_cup += q.cuptake;
    s_nup += q.nuptake[0] + q.nuptake[1] + q.nuptake[2] + q.nuptake[3];
    s_pup += q.puptake[0] + q.puptake[1];
    s_net += q.primprod - q.respiration - q.exudation;
  }
  if (diag_level >= 1) {
    cell(id_tin) = tin;
    cell(id_tip) = tip;
  }
  if (diag_level >= 2) {
    cell(id_gpp) += s_cup * sec_per_day;
    cell(id_nup) += s_nup * sec_per_day;
    cell(id_pup) += s_pup * sec_per_day;
    cell(id_nmp) += s_net * tphy * sec_per_day;
  }
}

namespace {

// Salinity tolerance of attached algae, a trapezium over 5 to 85.
double benthic_salinity(double s) {
  if (s <= 5.0) return 0.0;
  if (s <= 18.0) return (s - 5.0) / 13.0;
  if (s <= 40.0) return 1.0;
  if (s <= 85.0) return 1.0 - (s - 40.0) / 45.0;
  if (s > 85.0) return 0.0;
  return 1.0;  // not a number
}

// Growth of attached Cladophora, a fit to P(t, l) with t the running temperature average over
// 35 degC and l the light over 1235 W m-2.
double cgm_growth_polynomial(double t, double l) {
  return (((3.343594 - 1.74229 * t + 1.304549 * l) * t + (-2.358428 - 5.60928 * l + 2.618247 * l * l)) * t +
          (0.6610416 + 4.662903 * l - 3.9145 * l * l + 0.870546 * l * l * l)) *
             t +
         (-0.07171732 + 0.4797417 * l - 2.75911 * l * l + 3.372881 * l * l * l - 1.207573 * l * l * l * l);
}

}  // namespace

void bgm_macroalgae_data_t::cgm_calculate_benthic_cladophora(column_list& column, int32_t k, int32_t cgm,
                                                             double& pf, double& rf, double& pu, double& nu,
                                                             double& mag_in, double& mag_ip) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  const size_t i = static_cast<size_t>(cgm - 1);
  const bgm_bio_utils::phyto_data_t& g = malgs[i];
  pf = rf = pu = nu = 0.0;
  mag_in = mag_ip = 0.0;
  if (!bgm_util::in_zone_set(sheet(id_sedzone), active_zones)) return;
  const bool diag_groups = diag_level >= 10;
  const double b = sheet(id_pben[i]), extc = cell(id_extc), dz = cell(id_dz), temp = cell(id_tem);
  const double par = std::max(0.0, cell(id_par)), i0 = std::max(0.0, sheet(id_i_0));
  // Canopy from the dry weight [g m-2]: height [m] and self-shading [m-1].
  const double x = g.xcc > 0.0 ? b * 0.012 / g.xcc : 0.0;
  const double h = 0.01467 * std::pow(x, 0.425), k_c = 7.84 * std::pow(x, 0.24);
  const double i_top = std::max(0.0, std::min(i0, par * std::exp(-extc * std::max(0.0, dz - h))));
  const double i_bot = std::max(0.0, i_top * std::exp(-(extc + k_c) * h));
  if (diag_groups) {
    cell(id_dextc) = k_c;
    sheet(id_dhgt) = h;
    sheet(id_dpar) = i_top;
  }
  mag_in = g.simindynamics != 0 ? sheet(id_inben[i]) : b * g.x_ncon;
  mag_ip = g.simipdynamics != 0 ? sheet(id_ipben[i]) : b * g.x_pcon;
  double& tavg = sheet(id_tem_avg);
  tavg = (95.0 / 96.0) * tavg + (1.0 / 96.0) * temp;
  const double tn = tavg / 35.0;
  double fp = 0.0;
  if (i0 > 10.0) {
    const double q = b > 0.0 ? mag_ip / b : 0.0;
    fp = q > 0.0 ? 1.0 - g.x_pmin / q : 0.0;
    if (diag_groups) sheet(id_fpho_ben[i]) = fp;
    double& lavg = sheet(id_par_avg);
    lavg = (47.0 / 48.0) * lavg + (1.0 / 48.0) * i_top;
    const double e = 4.83 * lavg;
    double lf = 1.0;
    if (b > 100.0 && e > 60.0)
      lf = std::clamp(1.0 - b / ((1.18 * e - 58.7) * g.xcc * 1000.0 / 12.0), 0.0, 1.0);
    if (diag_groups) {
      sheet(id_fi_ben[i]) = lf;
      sheet(id_fsal_ben[i]) = i_bot / std::max(i_top, 1.0);
    }
    pf = cgm_growth_polynomial(tn, std::min(600.0, e) / 1235.0) * g.r_growth * 5.43 * fp * lf;
  } else {
    rf = (0.025 * tavg + 0.1) * g.r_resp;
  }
  const double tf = tavg < 18.0 ? std::exp((tavg - 18.0) / 39.0) : std::exp(-(tavg - 18.0) / 18.75);
  if (diag_groups) sheet(id_ft_ben[i]) = tf;
  const double q2 = b > 0.0 ? mag_ip / b : g.x_pmin;
  constexpr double kq = 0.0336 / 31.0;
  const double frp = do_puptake && id_pupttarget[0] > 0 ? cell(id_pupttarget[0]) : 0.0;
  const double p_sat = g.k_p + frp > 0.0 ? frp / (g.k_p + frp) : 0.0;
  pu = tf * g.r_puptake * p_sat * kq / (std::max(0.0, q2 - g.x_pmin) + kq);
  nu = 16.0 * pu;
  if (diag_groups) sheet(id_fnit_ben[i]) = 1.0;
  if (g.simindynamics != 0) {
    sheet(id_inben[i]) = 0.9 * g.x_nmax * b;
    mag_in = sheet(id_inben[i]);
  }
  if (b > g.p0) {
    const double l2 = std::min(600.0, i_bot) / 1235.0;
    sheet(id_slough_trig) +=
        (g.r_growth * cgm_growth_polynomial(tn, l2) * 5.43 * fp - rf) * sec_per_day / 96.0;
  }
}

void bgm_macroalgae_data_t::cgm_slough_cladophora(column_list& column, int32_t, int32_t cgm,
                                                  double slough_rate, double& hf) {
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  const bgm_bio_utils::phyto_data_t& g = malgs[static_cast<size_t>(cgm - 1)];
  const double b = sheet(id_pben[static_cast<size_t>(cgm - 1)]);
  double& savg = sheet(id_tau_avg);
  double& trig = sheet(id_slough_trig);
  savg = 0.875 * savg + 0.125 * std::min(sheet(id_taub), 100.0);
  const double g0 = trig;
  if (g0 > 0.0) trig = 0.0;
  hf = 0.0;
  constexpr double most = 0.95 / 900.0;  // the most that goes in one 15-minute step [s-1]
  if (slough_stress > g0) {
    hf = most;
    trig = 0.0;
  } else if (b > g.p0 && g0 < -0.001 && savg > g.tau_0) {
    const double cap = std::max((1.18 * 4.83 * sheet(id_par_avg) - 58.7) * g.xcc * 1000.0 / 12.0, g.p0);
    const double r = std::min(1.0, cap > 0.0 ? b / cap : 1.0);
    const double h = (savg - g.tau_0) * r * slough_rate / sec_per_day;
    hf = h * 900.0 > 0.95 ? most : h;
    trig *= 0.5;
  }
}

void bgm_macroalgae_data_t::calculate_benthic(column_list& column, int32_t k) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  auto pel = [&](int32_t id) -> double& { return column(id).flux_pel(k); };
  auto ben = [&](int32_t id) -> double& { return *column(id).flux_ben; };
  const double extc = cell(id_extc), dz = cell(id_dz);
  const bool active = bgm_util::in_zone_set(sheet(id_sedzone), active_zones);
  if (diag_level >= 1) sheet(id_mag_ben) = sheet(id_min_ben) = sheet(id_mip_ben) = 0.0;
  if (diag_level >= 2) {
    sheet(id_gpp_ben) = sheet(id_nmp_ben) = sheet(id_nup_ben) = sheet(id_pup_ben) = sheet(id_slg_ben) = 0.0;
  }
  const bool diag_groups = diag_level >= 10;
  for (size_t i = 0; i < malgs.size(); ++i) {
    const bgm_bio_utils::phyto_data_t& g = malgs[i];
    const int32_t grp = static_cast<int32_t>(i + 1);
    double fi = 0.0, fn = 0.0, fp = 0.0, ft = 0.0, fsal = 0.0;
    const bool takes_part = g.settling == 5 && active;
    if (takes_part) {
      const double temp = cell(id_tem), sal = cell(id_sal), taub = sheet(id_taub);
      const double par = std::max(0.0, cell(id_par)), i0 = std::max(0.0, sheet(id_i_0));
      const double frp = do_puptake && id_pupttarget[0] > 0 ? cell(id_pupttarget[0]) : 0.0;
      const double n1 = do_nuptake && id_nupttarget[0] > 0 ? cell(id_nupttarget[0]) : 0.0;
      const double n2 = do_nuptake && nnup > 1 && id_nupttarget[1] > 0 ? cell(id_nupttarget[1]) : 0.0;
      const double b = sheet(id_pben[i]);
      group_rates q;
      double in = b * g.x_ncon, ip = b * g.x_pcon, f = 0.0, respired = 0.0;
      if (grp == simcgm) {
        double pf = 0.0, rf = 0.0, pu = 0.0, nu = 0.0;
        cgm_calculate_benthic_cladophora(column, k, grp, pf, rf, pu, nu, in, ip);
        q.respiration = rf;
        q.exudation = std::max(0.0, g.f_pr * pf);
        const double net = pf - q.exudation - rf;
        q.cuptake = -pf * b;
        q.nuptake[0] = -in * net;
        q.puptake[0] = -ip * pu;
        f = b * net;
        // What is not grown stays in the inorganic pool: the net exchange is -f.
        respired = (rf + q.exudation) * b;
        ft = diag_groups ? sheet(id_ft_ben[i]) : 1.0;
        fi = fn = fp = fsal = 1.0;
      } else {
        ft = bgm_util::ftemp_function(g.ft_method, g.t_max, g.t_std, g.theta_growth, g.atn, g.btn, g.ktn,
                                      temp);
        fsal = benthic_salinity(sal);
        if (g.simindynamics != 0) in = sheet(id_inben[i]);
        if (g.simindynamics < 2 || (b > 0.0 && b <= g.p0)) {
          fn = bgm_bio_utils::phyto_fn(malgs, grp, std::nullopt, n1 + n2);
        } else if (b > g.p0) {
          fn = bgm_bio_utils::phyto_fn(malgs, grp, in / b);
        }
        if (g.simnfixation != 0) {
          q.a_nfix = 1.0 - fn;
          fn = 1.0;
        }
        if (g.simipdynamics != 0) ip = sheet(id_ipben[i]);
        fp = 1.0;  // phosphorus does not limit growth on the bed
        // Light model 0, the depth average over the bottom layer, for every bed group.
        fi = bgm_bio_utils::photosynthesis_irradiance(0, g.i_k, g.i_s, par, extc, i0, dz);
        if (diag_groups) {
          sheet(id_ft_ben[i]) = ft;
          sheet(id_fi_ben[i]) = fi;
          sheet(id_fnit_ben[i]) = fn;
          sheet(id_fpho_ben[i]) = fp;
          sheet(id_fsal_ben[i]) = fsal;
        }
        const double fs = taub > 0.09 ? 0.0 : 1.0;  // scoured above 0.09 N m-2
        q.primprod = fsal * ft * fs * bgm_bio_utils::findmin(fi, fn, fp, 1.0) * g.r_growth;
        if (b > g.p0) {
          q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
          q.exudation = q.primprod * g.f_pr;
        }
        q.cuptake = -q.primprod * b;
        q.cexcretion = (g.k_fdom * (1.0 - g.k_fres) * q.respiration + q.exudation) * b;
        q.cmortality = (1.0 - g.k_fdom) * (1.0 - g.k_fres) * q.respiration * b;
        double pnf = 0.0;
        bgm_bio_utils::phyto_internal_nitrogen(malgs, grp, do_n2uptake, b, in, q.primprod, ft, n1, n2,
                                               q.a_nfix, q.respiration, q.exudation, pnf, q.nuptake,
                                               q.nexcretion, q.nmortality);
        bgm_bio_utils::phyto_internal_phosphorus(malgs, grp, npup, b, ip, q.primprod, ft, frp, q.respiration,
                                                 q.exudation, q.puptake, q.pexcretion, q.pmortality);
        f = (q.primprod - q.respiration - q.exudation) * b;
        respired = g.k_fres * q.respiration * b;
        if (diag_groups) {
          cell(id_dextc) = g.kephy * b;
          sheet(id_dhgt) = 0.1;
          sheet(id_dpar) = par;
        }
      }
      if (diag_level >= 1) {
        sheet(id_mag_ben) += b;
        sheet(id_min_ben) += in;
        sheet(id_mip_ben) += ip;
      }
      if (diag_groups) {
        sheet(id_c2p_ben[i]) = b / std::max(ip, g.x_pmin * g.p0);
        sheet(id_c2n_ben[i]) = b / std::max(in, g.x_nmin * g.p0);
        sheet(id_n2p_ben[i]) = in / std::max(ip, g.x_pmin * g.p0);
      }
      if (diag_level >= 2) {
        sheet(id_rsp_ben) = -q.respiration * sec_per_day;
        sheet(id_gpp_ben) += q.cuptake * b / std::max(b, 10.0);
        sheet(id_nmp_ben) += f * sec_per_day;
        sheet(id_pup_ben) += q.puptake[0] * b;
        sheet(id_nup_ben) += q.nuptake[0] * b;
      }

      ben(id_pben[i]) += f;
      if (g.simindynamics != 0) {
        const double fnb =
            -(q.nuptake[0] + q.nuptake[1] + q.nuptake[2] + q.nuptake[3]) - q.nexcretion - q.nmortality;
        ben(id_inben[i]) += guard(fnb, in - b * g.x_nmin);
      }
      if (g.simipdynamics != 0) {
        const double fpb = -(q.puptake[0] + q.puptake[1]) - q.pexcretion - q.pmortality;
        ben(id_ipben[i]) += guard(fpb, ip - b * g.x_pmin);
      }
      // The same exchange as in the water column, so that carbon, nitrogen and phosphorus
      // leaving the bed biomass arrive in the linked pools once, with their own sign.
      if (simmalgfeedback) exchange(*this, column, k, q, respired);

      double sf = 0.0;
      if (simsloughing == 1) {
        if (taub > 2.0 * slough_stress)
          sf = 0.3;
        else if (taub > slough_stress && sal > 60.0)
          sf = 0.67;
      } else if (simsloughing == 2 && simcgm > 0) {  // the running averages live with a Cladophora group
        cgm_slough_cladophora(column, k, grp, g.resuspension, sf);
      }
      if (sf != 0.0) {
        ben(id_pben[i]) -= b * sf;
        pel(id_p[i]) += b * sf;
        if (g.simipdynamics != 0) {
          ben(id_ipben[i]) -= ip * sf;
          pel(id_ip[i]) += ip * sf;
        }
        if (g.simindynamics != 0) {
          ben(id_inben[i]) -= in * sf;
          pel(id_in[i]) += in * sf;
        }
        if (diag_level >= 2) sheet(id_slg_ben) -= b * sf * sec_per_day;
      }
      // Dry weight from carbon; a group without a carbon content leaves the total alone.
      if (diag_level >= 1 && g.xcc > 0.0) cell(id_tmalg) = (cell(id_p[i]) * dz + b) * 0.012 / g.xcc;
    }
    if (grp == simmalghsi && id_mhsi > 0) {
      sheet(id_mhsi) = takes_part ? std::min({fsal, fi, fn, fp}) * ft : 0.0;
    }
  }
}

void bgm_macroalgae_data_t::mobility(column_list& column, int32_t k, col_view mob) {
  for (size_t i = 0; i < malgs.size(); ++i) {
    const bgm_bio_utils::phyto_data_t& g = malgs[i];
    double v = 0.0;
    switch (g.settling) {
      case 1:
        v = g.w_p;
        break;
      case 2:
      case 5: {
        // The table's velocity holds at 20 degC in water of 998.2 kg m-3.
        double t = column(id_tem).cell(k);
        v = g.w_p * (0.001002 / bgm_util::water_viscosity(t)) * (column(id_dens).cell(k) / 998.2);
        break;
      }
      case 3: {
        double t = column(id_tem).cell(k);
        const double rho_p = column(id_rho[i]).cell(k), rho_w = column(id_dens).cell(k);
        v = 9.807 * g.d_phy * g.d_phy * (rho_p - rho_w) / (-18.0 * bgm_util::water_viscosity(t));
        break;
      }
      default:
        break;
    }
    // The internal nutrients and the density travel with the biomass they belong to.
    for (int32_t id : {id_p[i], id_rho[i], id_in[i], id_ip[i]})
      if (id > 0) mob(id) = v;
    if (diag_level >= 10 && !id_vvel.empty() && id_vvel[i] > 0) column(id_vvel[i]).cell(k) = v;
  }
}

void bgm_macroalgae_data_t::light_extinction(column_list& column, int32_t k, double& extinction) {
  // Only what is in the water shades it; the bed biomass lies below the layer.
  for (size_t i = 0; i < malgs.size(); ++i) extinction += malgs[i].kephy * column(id_p[i]).cell(k);
}

void bgm_macroalgae_data_t::initialize_benthic(column_list& column, int32_t) {
  const bool active = bgm_util::in_zone_set(*column(id_sedzone).cell_sheet, active_zones);
  if (active) {
    if (simcgm > 0) {
      *column(id_tem_avg).cell_sheet = 4.0;
      *column(id_tau_avg).cell_sheet = 0.001;
      *column(id_par_avg).cell_sheet = 0.1;
    }
    return;
  }
  for (size_t i = 0; i < malgs.size(); ++i) {
    if (malgs[i].settling != 5) continue;
    for (int32_t id : {id_pben[i], id_inben[i], id_ipben[i]})
      if (id > 0) *column(id).cell_sheet = 0.0;
  }
}

}  // namespace bgm_macroalgae

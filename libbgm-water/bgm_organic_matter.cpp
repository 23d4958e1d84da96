// Organic matter model: registration, layer processes and light extinction.  Settling and the
// exchange with the sediment are in bgm_organic_matter_benthic.cpp.
#include "libbgm-water/bgm_organic_matter.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_organic_matter {

using namespace bgm_core;

// Turns particulate organic matter into dissolved matter, and dissolved matter into inorganic
// carbon, nitrogen and phosphorus, one layer at a time. define comes first: it reads the settings,
// converts daily rates to rates per second and sets the ids and flags the other methods depend on.
// calculate then reads the pools, adds its transfers as fluxes and shares the mineralised carbon
// among the electron acceptors, oxygen first. It also stores the chromophoric matter as a
// diagnostic, which the next photolysis step and light_extinction read back. The diagnostic level
// and photolysis coefficient are shared by the whole namespace.
int32_t diag_level = 10;
bool extra_diag = false;
double c = 7.52;

namespace {

constexpr double sec_per_day = 86400.0;

// Rates of processes that may be off in a layer keep their last value.
double kept_b = 0, kept_rr = 0;

// k / (x + k) and x / (x + k), taken as 1 and 0 where both are zero (no substance: no
// inhibition and no reduction).
double inhibit(double k, double x) { return k + x == 0.0 ? 1.0 : k / (x + k); }
// The argument order is the reverse of inhibit: amount first, constant second. For an amount of 3
// and a constant of 1, limit gives 0.75 and inhibit 0.25.
double limit(double x, double k) { return k + x == 0.0 ? 0.0 : x / (x + k); }

}  // namespace

// First-order rate, scaled by theta per degree away from 20 and, if oxygen is simulated, by a
// Monod term. With k = 20 and oxy = 300 that term is 0.9375. The result has the time unit of r,
// and the caller multiplies it by the pool.
double fpoc_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp) {
  double f = r * std::pow(theta, temp - 20.0);
  if (use_oxy) f *= oxy / (k + oxy);
  return f;
}
// The nitrogen, phosphorus and dissolved variants share the carbon kinetics, so a change in
// fpoc_miner reaches all of them.
double fpon_miner(bool u, double r, double k, double th, double o, double t) { return fpoc_miner(u, r, k, th, o, t); }
double fpop_miner(bool u, double r, double k, double th, double o, double t) { return fpoc_miner(u, r, k, th, o, t); }
double fdoc_miner(bool u, double r, double k, double th, double o, double t) { return fpoc_miner(u, r, k, th, o, t); }
double fdon_miner(bool u, double r, double k, double th, double o, double t) { return fpoc_miner(u, r, k, th, o, t); }
double fdop_miner(bool u, double r, double k, double th, double o, double t) { return fpoc_miner(u, r, k, th, o, t); }

// Adds an oxic share and an anoxic share, the latter slowed by f. With k = 20 and oxy = 300 the
// factor is 0.9375 + 0.0625 f. At f = 1 the shares sum to one and oxygen no longer affects the
// total rate.
double r_dom(double r, double k, double f, double theta, double oxy, double temp) {
  return r * std::pow(theta, temp - 20.0) * (oxy / (k + oxy) + f * k / (k + oxy));
}

double photo(double q, double a, int32_t band) {
  // Any band other than 1 or 2 is treated as the 298 nm band.
  const double lambda = band == 1 ? 440.0 : (band == 2 ? 358.0 : 298.0);
  // The yield rises towards short waves: at 358 nm it is about 10 times that at 440 nm.
  const double phi = c * std::pow(10.0, -0.0122 * lambda);
  // The light dose is built per hour here, and the division by 3600 in the return value brings the
  // rate back to per second.
  const double qq = q * 4.53 * 0.000001 * 3600.0;
  // Absorption a is taken as given at 440 nm and extrapolated to the band: a factor of 1 at 440 nm
  // and about 4.7 at 358 nm.
  const double alpha = a * std::exp(0.0188 * (440.0 - lambda));
  return phi * qq * alpha * 1000.0 / 3600.0;
}

// Reads the settings into locals first, because several need a unit change or a mode check before
// they become members. The variables are registered after that, since their start values and
// settling speeds come from the settings, and the links are resolved last.
void bgm_organic_matter_data_t::define(int32_t namlst) {
  double om_min = 0.0, om_max = 100000000.0, poc0 = 100.0, pon0 = 16.0, pop0 = 1.0, doc0 = 100.0, don0 = 16.0;
  double dop0 = 1.0, docr0 = 0.0, donr0 = 0.0, dopr0 = 0.0, cpom0 = 0.0;
  double r_poc = 0.0, r_pon = 0.0, r_pop = 0.0, r_pom = 0.0, r_doc = 0.0, r_don = 0.0, r_dop = 0.0, r_dom_ = 0.0;
  double th_h = 1.0, th_m = 1.0, k_pom = 20.0, k_dom = 20.0, fan = 1.0;
  std::string v_oxy, v_nit, v_no2, v_n2o, v_fe3, v_so4, v_ch4, p_doc, p_don, p_dop;
  bool rpools = false, photolysis = false, xdiag = false;
  // The default nitrogen and phosphorus contents of coarse matter are the Redfield ratios to
  // carbon, 16:106 and 1:106.
  double r_domr = 0.001, r_cpom = 0.001, xn = 16.0 / 106.0, xp = 1.0 / 106.0;
  double kin_rat = 20.0, kin_rit = 0.297, kin_rous = 0.205, knit = 1.0, klim_rous = 1.0, klim_rit = 1.0;
  double kpart = 1.0, ke_dom = 0.0001, ke_pom = 0.0001, ke_domr = 0.0001, ke_cpom = 0.0001;
  double fmin = 0.9, photo_c = 7.52;
  int32_t settle = 0, resus = 0, denit = 0, fe = 0, so4 = 0, ch4 = 0, sedom = 0;
  double wpom = 0.0, wcpom = 0.0, dpom = 0.0, rhopom = 0.0, dcpom = 0.0, rhocpom = 0.0;
  std::string ps_poc, ps_pon, ps_pop, ps_cpom, pom_link, cpom_link, resus_link;
  double omfrac = 0.0, bulk = 1300.0, depth = 0.5, x_c = 0.0, x_n = 0.0, x_p = 0.0;
  double f_doc = 0.0, f_don = 0.0, f_dop = 0.0, k_sed = 0.0, th_sed = 1.0;
  std::string fs_poc, fs_doc, fs_pop, fs_dop, fs_pon, fs_don;
  // The level is a namespace variable that the settings group writes directly, so it is reset
  // here; otherwise a group that omits it would inherit the value of an earlier define.
  diag_level = 10;
  bgm_nml::read_group_or_stop(
      namlst, "bgm_organic_matter",
      {{"om_min", om_min}, {"om_max", om_max}, {"poc_initial", poc0}, {"pon_initial", pon0}, {"pop_initial", pop0},
       {"doc_initial", doc0}, {"don_initial", don0}, {"dop_initial", dop0}, {"docr_initial", docr0},
       {"donr_initial", donr0}, {"dopr_initial", dopr0}, {"cpom_initial", cpom0}, {"rpoc_hydrol", r_poc},
       {"rpon_hydrol", r_pon}, {"rpop_hydrol", r_pop}, {"rpom_hydrol", r_pom}, {"rdoc_minerl", r_doc},
       {"rdon_minerl", r_don}, {"rdop_minerl", r_dop}, {"rdom_minerl", r_dom_}, {"theta_hydrol", th_h},
       {"theta_minerl", th_m}, {"kpom_hydrol", k_pom}, {"kdom_minerl", k_dom}, {"f_an", fan},
       {"dom_miner_oxy_reactant_var", v_oxy}, {"dom_miner_nit_reactant_var", v_nit},
       {"dom_miner_no2_reactant_var", v_no2}, {"dom_miner_n2o_reactant_var", v_n2o},
       {"dom_miner_fe3_reactant_var", v_fe3}, {"dom_miner_so4_reactant_var", v_so4},
       {"dom_miner_ch4_reactant_var", v_ch4}, {"doc_miner_product_variable", p_doc},
       {"don_miner_product_variable", p_don}, {"dop_miner_product_variable", p_dop}, {"simrpools", rpools},
       {"rdomr_minerl", r_domr}, {"rcpom_bdown", r_cpom}, {"x_cpom_n", xn}, {"x_cpom_p", xp},
       {"kin_denitrat", kin_rat}, {"kin_denitrit", kin_rit}, {"kin_denitrous", kin_rous}, {"k_nit", knit},
       {"klim_denitrous", klim_rous}, {"klim_denitrit", klim_rit}, {"kpart_denitrit", kpart}, {"kedom", ke_dom},
       {"kepom", ke_pom}, {"kedomr", ke_domr}, {"kecpom", ke_cpom}, {"simphotolysis", photolysis},
       {"photo_fmin", fmin}, {"photo_c", photo_c}, {"settling", settle}, {"w_pom", wpom}, {"w_cpom", wcpom},
       {"d_pom", dpom}, {"rho_pom", rhopom}, {"d_cpom", dcpom}, {"rho_cpom", rhocpom},
       {"psed_poc_variable", ps_poc}, {"psed_pon_variable", ps_pon}, {"psed_pop_variable", ps_pop},
       {"psed_cpom_variable", ps_cpom}, {"pom_particle_link", pom_link}, {"cpom_particle_link", cpom_link},
       {"resuspension", resus}, {"resus_link", resus_link}, {"sedimentomfrac", omfrac},
       {"sedimentbulkdens", bulk}, {"sedimentdepth", depth}, {"xsc", x_c}, {"xsn", x_n}, {"xsp", x_p},
       {"fsed_doc", f_doc}, {"fsed_don", f_don}, {"fsed_dop", f_dop}, {"ksed_dom", k_sed},
       {"theta_sed_dom", th_sed}, {"fsed_poc_variable", fs_poc}, {"fsed_doc_variable", fs_doc},
       {"fsed_pop_variable", fs_pop}, {"fsed_dop_variable", fs_dop}, {"fsed_pon_variable", fs_pon},
       {"fsed_don_variable", fs_don}, {"simdenitrification", denit}, {"simfereduction", fe},
       {"simso4reduction", so4}, {"simmethanogenesis", ch4}, {"simsedimentom", sedom}, {"extra_diag", xdiag},
       {"diag_level", diag_level}});
  extra_diag = xdiag;
  // Extra diagnostics override whatever level the group asked for.
  if (extra_diag) diag_level = 10;
  // Rates are given per day but applied per second: 0.0864 per day becomes 0.000001 per second.
  // The diagnostics multiply by the same constant to get back to daily values.
  rpoc_hydrol = r_poc / sec_per_day;
  rpon_hydrol = r_pon / sec_per_day;
  rpop_hydrol = r_pop / sec_per_day;
  rdom_minerl = r_dom_ / sec_per_day;
  rdomr_minerl = r_domr / sec_per_day;
  rcpom_bdown = r_cpom / sec_per_day;
  settling = settle;
  // With settling off the speeds are forced to zero before registration, because the particulate
  // pools below are registered with them.
  w_pom = settling == 0 ? 0.0 : wpom / sec_per_day;
  w_cpom = settling == 0 ? 0.0 : wcpom / sec_per_day;
  fsed_doc = f_doc / sec_per_day;
  fsed_don = f_don / sec_per_day;
  fsed_dop = f_dop / sec_per_day;
  // photo reads this namespace variable, so the last define to run sets the coefficient for every
  // user of it.
  c = photo_c;
  theta_hydrol = th_h;
  theta_minerl = th_m;
  kpom_hydrol = k_pom;
  kdom_minerl = k_dom;
  f_an = fan;
  simrpools = rpools;
  x_cpom_n = xn;
  x_cpom_p = xp;
  kin_denitrat = kin_rat;
  kin_denitrit = kin_rit;
  kin_denitrous = kin_rous;
  k_nit = knit;
  klim_denitrous = klim_rous;
  klim_denitrit = klim_rit;
  kpart_denitrit = kpart;
  kedom = ke_dom;
  kepom = ke_pom;
  kedomr = ke_domr;
  kecpom = ke_cpom;
  simphotolysis = photolysis;
  photo_fmin = fmin;
  d_pom = dpom;
  rho_pom = rhopom;
  d_cpom = dcpom;
  rho_cpom = rhocpom;
  resuspension = resus;
  sedimentomfrac = omfrac;
  xsc = x_c;
  xsn = x_n;
  xsp = x_p;
  ksed_dom = k_sed;
  theta_sed_dom = th_sed;
  simdenitrification = denit;
  simfereduction = fe;
  simso4reduction = so4;
  simmethanogenesis = ch4;
  simsedimentom = sedom;

  id_doc = bgm_define_variable("doc", "mmol C/m3", "dissolved organic carbon", {doc0, om_min, om_max});
  id_poc = bgm_define_variable("poc", "mmol C/m3", "particulate organic carbon", {poc0, om_min, om_max, w_pom});
  id_don = bgm_define_variable("don", "mmol N/m3", "dissolved organic nitrogen", {don0, om_min, om_max});
  id_pon = bgm_define_variable("pon", "mmol N/m3", "particulate organic nitrogen", {pon0, om_min, om_max, w_pom});
  id_dop = bgm_define_variable("dop", "mmol P/m3", "dissolved organic phosphorus", {dop0, om_min, om_max});
  id_pop = bgm_define_variable("pop", "mmol P/m3", "particulate organic phosphorus", {pop0, om_min, om_max, w_pom});
  if (simrpools) {
    id_docr = bgm_define_variable("docr", "mmol C/m3", "refractory dissolved organic carbon", {docr0, 0.0});
    id_donr = bgm_define_variable("donr", "mmol N/m3", "refractory dissolved organic nitrogen", {donr0, 0.0});
    id_dopr = bgm_define_variable("dopr", "mmol P/m3", "refractory dissolved organic phosphorus", {dopr0, 0.0});
    id_cpom = bgm_define_variable("cpom", "mmol C/m3", "coarse particulate matter", {cpom0, 0.0, nan_value(), w_cpom});
  }
  // Level 1 starts the sediment pools at zero, while level 2 and above derives the start values
  // from the bed properties.
  if (simsedimentom >= 1) {
    double sc = 0.0, sn = 0.0, sp = 0.0;
    if (simsedimentom >= 2) {
      // Bulk density times depth gives the bed mass per area, and omfrac its organic part: 1300 *
      // 0.5 * 0.01 = 6.5.
      const double mass = bulk * depth * omfrac;
      // The factor 0.5 splits the mass evenly, as the same value starts both the dissolved and the
      // particulate pool.
      sc = mass * xsc * 0.5 / 0.012;
      sn = mass * xsn * 0.5 / 0.014;
      sp = mass * xsp * 0.5 / (30.9 / 1000.0);
    }
    // This very low floor lets a sediment pool go below zero when it releases more than it has
    // received.
    const double lo = -10000000000.0;
    id_sed_doc = bgm_define_sheet_variable("sed_doc", "mmol C/m2", "sediment doc mass", {sc, lo});
    id_sed_don = bgm_define_sheet_variable("sed_don", "mmol N/m2", "sediment don mass", {sn, lo});
    id_sed_dop = bgm_define_sheet_variable("sed_dop", "mmol P/m2", "sediment dop mass", {sp, lo});
    id_sed_poc = bgm_define_sheet_variable("sed_poc", "mmol C/m2", "sediment poc mass", {sc, lo});
    id_sed_pon = bgm_define_sheet_variable("sed_pon", "mmol N/m2", "sediment pon mass", {sn, lo});
    id_sed_pop = bgm_define_sheet_variable("sed_pop", "mmol P/m2", "sediment pop mass", {sp, lo});
  }

  // Electron acceptors; a process whose acceptor is not linked is off.
  id_oxy = bgm_link(v_oxy, false);
  // Without an oxygen link hydrolysis has no oxygen limit, and calculate uses a fixed
  // concentration of 300 in the mineralisation terms.
  use_oxy = id_oxy > 0;
  if (simdenitrification == 1 || simdenitrification == 2) use_nit = (id_nit = bgm_link(v_nit, false)) > 0;
  // Only the three-step scheme, mode 2, tracks nitrite and nitrous oxide; mode 1 needs nitrate
  // alone.
  if (simdenitrification == 2) {
    use_no2 = (id_no2 = bgm_link(v_no2, false)) > 0;
    use_n2o = (id_n2o = bgm_link(v_n2o, false)) > 0;
  }
  if (simfereduction == 1 && !gen_string::is_blank(v_fe3)) use_fe3 = (id_fe = bgm_link(v_fe3, false)) > 0;
  // Clearing the mode when the link failed lets calculate test the mode alone before it indexes
  // the column with the acceptor's id. The same holds for sulfate and methane below.
  if (!use_fe3) simfereduction = 0;
  if (simso4reduction == 1 && !gen_string::is_blank(v_so4)) use_so4 = (id_so4 = bgm_link(v_so4, false)) > 0;
  if (!use_so4) simso4reduction = 0;
  if (simmethanogenesis == 1 && !gen_string::is_blank(v_ch4)) use_ch4 = (id_ch4 = bgm_link(v_ch4, false)) > 0;
  if (!use_ch4) simmethanogenesis = 0;
  // The three product links are independent of each other. Where one is missing, the mineralised
  // element still leaves the organic pool but is credited nowhere.
  use_dic = (id_dic = bgm_link(p_doc, false)) > 0;
  use_amm = (id_amm = bgm_link(p_don, false)) > 0;
  use_frp = (id_frp = bgm_link(p_dop, false)) > 0;

  use_fsed_link_doc = (id_fsed_doc = bgm_link(fs_doc, true)) > 0;
  use_fsed_link_don = (id_fsed_don = bgm_link(fs_don, true)) > 0;
  use_fsed_link_dop = (id_fsed_dop = bgm_link(fs_dop, true)) > 0;
  use_fsed_link_poc = (id_fsed_poc = bgm_link(fs_poc, true)) > 0;
  use_fsed_link_pon = (id_fsed_pon = bgm_link(fs_pon, true)) > 0;
  use_fsed_link_pop = (id_fsed_pop = bgm_link(fs_pop, true)) > 0;

  // A sedimentation link that is not available is replaced by the model's own diagnostic.
  use_psed_link_poc = (id_psed_poc = bgm_link(ps_poc, true)) > 0;
  // After this step id_psed_poc refers either to a linked variable or to the model's own
  // diagnostic, and the flag tells mobility whether it may write there. The coarse diagnostic
  // exists only in the second case, so its id has to be tested before use.
  if (!use_psed_link_poc) {
    id_psed_poc = bgm_define_diag_variable("poc_set", "mmol C/m3/d", "POC sedimentation");
    if (simrpools) id_psed_cpom = bgm_define_diag_variable("cpom_set", "mmol C/m3/d", "CPOM sedimentation");
  }
  use_psed_link_pon = (id_psed_pon = bgm_link(ps_pon, true)) > 0;
  if (!use_psed_link_pon) id_psed_pon = bgm_define_diag_variable("pon_set", "mmol N/m3/d", "PON sedimentation");
  use_psed_link_pop = (id_psed_pop = bgm_link(ps_pop, true)) > 0;
  if (!use_psed_link_pop) id_psed_pop = bgm_define_diag_variable("pop_set", "mmol P/m3/d", "POP sedimentation");

  // Resuspension needs both a mode and a rate variable; if either is missing the mode becomes 0,
  // which the benthic code reads as no resuspension.
  if (resuspension < 1 || gen_string::is_blank(resus_link)) {
    resuspension = 0;
    id_l_resus = 0;
  } else {
    id_l_resus = bgm_link(resus_link, true);
    if (id_l_resus <= 0) resuspension = 0;  // a rate that is not available: no resuspension
    if (resuspension >= 2) id_sedomfr = bgm_define_sheet_diag_variable("om_sed_frac", "w/w", "Sediment OM fraction");
  }
  // Light and extinction serve only the photolysis of the refractory pool, so calculate reads
  // these ids under the same flag.
  if (simrpools) {
    id_vis = bgm_locate_global("par");
    id_uva = bgm_locate_global("uva");
    id_uvb = bgm_locate_global("uvb");
    id_extc = bgm_locate_global("extc_coef");
  }
  if (diag_level >= 1) {
    // This diagnostic also feeds back into the model. At level 0 it does not exist, the absorption
    // in calculate is then 0, and so are photolysis and the kedomr part of the light extinction.
    id_cdom = bgm_define_diag_variable("cdom", "/m", "Chromophoric DOM");
    id_sed_toc = bgm_define_sheet_diag_variable("toc_sed", "mmol C/m2", "Sediment TOC mass");
    id_sed_ton = bgm_define_sheet_diag_variable("ton_sed", "mmol N/m2", "Sediment TON mass");
    id_sed_top = bgm_define_sheet_diag_variable("top_sed", "mmol P/m2", "Sediment TOP mass");
  }
  if (diag_level >= 2) {
    id_swi_poc = bgm_define_sheet_diag_variable("poc_swi", "mmol C/m2/d", "Net POC flux @ the SWI");
    id_swi_doc = bgm_define_sheet_diag_variable("doc_swi", "mmol C/m2/d", "Net DOC flux @ the SWI");
    id_swi_pon = bgm_define_sheet_diag_variable("pon_swi", "mmol N/m2/d", "Net PON flux @ the SWI");
    id_swi_don = bgm_define_sheet_diag_variable("don_swi", "mmol N/m2/d", "Net DON flux @ the SWI");
    id_swi_pop = bgm_define_sheet_diag_variable("pop_swi", "mmol P/m2/d", "Net POP flux @ the SWI");
    id_swi_dop = bgm_define_sheet_diag_variable("dop_swi", "mmol P/m2/d", "Net DOP flux @ the SWI");
    id_swi_poc_r = bgm_define_sheet_diag_variable("poc_res", "mmol C/m2/d", "POC resuspenion rate");
    id_swi_pon_r = bgm_define_sheet_diag_variable("pon_res", "mmol N/m2/d", "PON resuspenion rate");
    id_swi_pop_r = bgm_define_sheet_diag_variable("pop_res", "mmol P/m2/d", "POP resuspenion rate");
    id_poc_miner = bgm_define_diag_variable("poc_hyd", "mmol C/m3/d", "POC hydrolosis");
    id_pon_miner = bgm_define_diag_variable("pon_hyd", "mmol N/m3/d", "PON hydrolosis");
    id_pop_miner = bgm_define_diag_variable("pop_hyd", "mmol P/m3/d", "POP hydrolysis");
    id_doc_miner = bgm_define_diag_variable("doc_min", "mmol C/m3/d", "DOC mineralisation");
    id_don_miner = bgm_define_diag_variable("don_min", "mmol N/m3/d", "DON mineralisation");
    id_dop_miner = bgm_define_diag_variable("dop_min", "mmol P/m3/d", "DOP mineralisation");
    id_anaerobic = bgm_define_diag_variable("doc_anaerobic", "mmol C/m3/d", "anaerobic metabolism");
    id_denit = bgm_define_diag_variable("doc_denit", "mmol C/m3/d", "denitrification");
    if (simrpools) {
      id_docr_miner = bgm_define_diag_variable("docr_min", "mmol C/m3/d", "DOCR mineralisation");
      id_donr_miner = bgm_define_diag_variable("donr_min", "mmol N/m3/d", "DONR mineralisation");
      id_dopr_miner = bgm_define_diag_variable("dopr_min", "mmol P/m3/d", "DOPR mineralisation");
      id_cpom_bdown = bgm_define_diag_variable("cpom_bdown", "mmol C/m3/d", "CPOM breakdown");
    }
    id_bod = bgm_define_diag_variable("bod5", "mg O2/L", "Biochemical Oxygen Demand (BOD)");
    // Registered only if both options are on; calculate tests the id before writing to it.
    if (simphotolysis && simrpools) {
      id_photolysis = bgm_define_diag_variable("photolysis", "mmol C/m3/d", "photolysis rate of breakdown of DOC");
    }
    id_pom_vvel = bgm_define_diag_variable("pom_vvel", "m/d", "POM vertical velocity");
    if (simrpools) id_cpom_vvel = bgm_define_diag_variable("cpom_vvel", "m/d", "CPOM vertical velocity");
  }
  id_temp = bgm_locate_global("temperature");
  id_salt = bgm_locate_global("salinity");
  id_rho = bgm_locate_global("density");
  id_dz = bgm_locate_global("layer_ht");
}

// Reads all concentrations first, then adds per-second fluxes for hydrolysis, mineralisation,
// coarse breakdown and photolysis, and finally splits the mineralised carbon over the acceptors.
// Each acceptor gets only what the ones before it left over, so the order of these blocks matters.
void bgm_organic_matter_data_t::calculate(column_list& col, int32_t k) {
  auto cell = [&](int32_t id) { return col(id).cell(k); };
  auto add = [&](int32_t id, double r) {
    // An id of 0 marks an unlinked variable, and its flux is dropped.
    if (id > 0) col(id).flux_pel(k) += r;
  };
  const double t = cell(id_temp);
  const double poc = cell(id_poc), pon = cell(id_pon), pop = cell(id_pop);
  const double doc = cell(id_doc), don = cell(id_don), dop = cell(id_dop);
  double docr = 0, donr = 0, dopr = 0, cpom = 0, p = 0, ivis = 0, iuva = 0, iuvb = 0, cd = 0;
  if (simrpools) {
    docr = cell(id_docr);
    donr = cell(id_donr);
    dopr = cell(id_dopr);
    cpom = cell(id_cpom);
    // Attenuates the light over half the layer to get a mid-layer value: extinction 0.5 and
    // thickness 2 give exp(-0.5), about 0.61.
    const double a = std::exp(-0.5 * cell(id_extc) * cell(id_dz));
    ivis = cell(id_vis) * a;
    iuva = cell(id_uva) * a;
    iuvb = cell(id_uvb) * a;
    // Holds the value stored by the previous calculation for this layer, as the new one is written
    // further down.
    cd = id_cdom > 0 ? cell(id_cdom) : 0.0;
  }
  double d = id_denit > 0 ? cell(id_denit) / sec_per_day : 0.0;
  const double o = use_oxy ? cell(id_oxy) : 300.0;
  // An unlinked nitrogen species counts as plentiful: with 300 and k_nit = 1 the nitrate limit is
  // 300/301, almost no limit.
  const double n3 = use_nit ? cell(id_nit) : 300.0, n2 = use_no2 ? cell(id_no2) : 300.0;
  const double n1 = use_n2o ? cell(id_n2o) : 300.0;
  // These two fallbacks do not affect the result, since iron and sulfate are used only in modes
  // that define switches off without a link.
  const double fe = use_fe3 ? cell(id_fe) : 0.0, s = use_so4 ? cell(id_so4) : 100.0;

  const double hc = fpoc_miner(use_oxy, rpoc_hydrol, kpom_hydrol, theta_hydrol, o, t) * poc;
  const double hn = fpon_miner(use_oxy, rpon_hydrol, kpom_hydrol, theta_hydrol, o, t) * pon;
  const double hp = fpop_miner(use_oxy, rpop_hydrol, kpom_hydrol, theta_hydrol, o, t) * pop;
  // One rate serves carbon, nitrogen and phosphorus, so mineralisation leaves the element ratios
  // of the dissolved pool unchanged.
  const double r = r_dom(rdom_minerl, kdom_minerl, f_an, theta_minerl, o, t);
  const double mc = doc * r, mn = don * r, mp = dop * r;
  double rc = 0, rn = 0, rp = 0;
  if (simrpools) {
    // Coarse breakdown borrows the half-saturation and temperature factor of hydrolysis; only its
    // rate constant is its own.
    kept_b = fpoc_miner(use_oxy, rcpom_bdown, kpom_hydrol, theta_hydrol, o, t) * cpom;
    kept_rr = r_dom(rdomr_minerl, kdom_minerl, f_an, theta_minerl, o, t);
    rc = docr * kept_rr;
    rn = donr * kept_rr;
    rp = dopr * kept_rr;
    // The cap keeps photolysis from removing more than 90 percent of the refractory carbon per
    // hour. At docr = 100 it is 90 / 3600 = 0.025 per second.
    if (simphotolysis) p = std::min(0.9 * docr / 3600.0, photo(ivis, cd, 1) + photo(iuva, cd, 2) + photo(iuvb, cd, 3));
  }
  const double b = simrpools ? kept_b : 0.0;
  add(id_poc, -hc);
  add(id_pon, -hn);
  add(id_pop, -hp);
  add(id_doc, hc - mc);
  add(id_don, hn - mn);
  add(id_dop, hp - mp);
  if (simrpools) {
    // cr keeps the element ratios below finite when the refractory carbon is zero. pf is the
    // photolysed part that becomes labile: with photo_fmin = 0.9 and p = 0.01 it is 0.009, and the
    // other 0.001 is mineralised directly.
    const double cr = std::max(0.001, docr), pf = p * photo_fmin;
    add(id_docr, -(rc + p));
    add(id_doc, rc + pf);
    add(id_donr, -(rn + p * donr / cr));
    add(id_don, rn + pf * donr / cr);
    add(id_dopr, -(rp + p * dopr / cr));
    add(id_dop, rp + pf * dopr / cr);
    add(id_cpom, -b);
    add(id_poc, b);
    // Coarse matter is stored as carbon only, so its nitrogen and phosphorus appear here through
    // fixed ratios: b = 1.06 yields 0.16 N and 0.01 P with the defaults.
    add(id_pon, x_cpom_n * b);
    add(id_pop, x_cpom_p * b);
    // The floored value replaces docr from here on, so the phosphate term below can divide by it.
    docr = cr;
  }
  // Splits the mineralised carbon into an oxic part and the rest, mx, which is all that the later
  // acceptors may use. With oxygen equal to kdom_minerl each part is half.
  const double ma = o / (kdom_minerl + o) * mc, mx = mc - ma;
  if (use_oxy) add(id_oxy, -ma);
  double fn = 1.0, ffe = 1.0, fs = 1.0;
  if (simdenitrification == 1) {
    // Single-step denitrification takes a nitrate-limited share of the anoxic carbon. At n3 =
    // k_nit = 1 it takes half, and fn = 0.5 slows the iron and sulfate steps.
    d = mx * n3 / (n3 + k_nit);
    fn = k_nit / (n3 + k_nit);
    if (use_nit) add(id_nit, -d);
  } else if (simdenitrification == 2) {
    // Nitrate reduction is held back by oxygen and also by nitrous oxide and nitrite, so the later
    // steps of the chain are favoured while their substrates are present.
    double da = mc * n3 / (n3 + k_nit) * kin_denitrat / (kin_denitrat + o) * klim_denitrous / (n1 + klim_denitrous) *
                klim_denitrit / (n2 + klim_denitrit);
    double di = mc * n2 / (n2 + klim_denitrit) * kin_denitrit / (kin_denitrit + o) * klim_denitrous /
                (n1 + klim_denitrous);
    double dn = mc * n1 / (n1 + klim_denitrous) * kin_denitrous / (kin_denitrous + o);
    const double sum = da + di + dn;
    // The three steps are computed from the total mc, so together they may exceed the anoxic
    // carbon. Scaling keeps their proportions: 0.8, 0.8 and 0.4 with mx = 1 become 0.4, 0.4 and
    // 0.2.
    if (sum > mx) {
      da *= mx / sum;
      di *= mx / sum;
      dn *= mx / sum;
    }
    d = da + di + dn;
    // Here nitrite holds back the later acceptors as well as nitrate.
    fn = k_nit / (n3 + k_nit + n2);
    if (use_nit) add(id_nit, -da);
    if (use_no2) add(id_no2, da - di);
    // The factor 0.5 reflects the two nitrogen atoms in one N2O. With n2 = 3 and kpart_denitrit =
    // 1, three quarters of di takes this path and produces 0.375 di.
    if (use_n2o) add(id_n2o, -dn + 0.5 * n2 / (n2 + kpart_denitrit) * di);
    // Takes the remaining share of di, a quarter in the same example, plus the organic nitrogen
    // freed along with the denitrified carbon. The floor of 0.01 guards the ratio when there is no
    // dissolved carbon.
    if (use_amm) add(id_amm, kpart_denitrit / (n2 + kpart_denitrit) * di + d * std::min(1.0, don / std::max(doc, 0.01)));
  }
  // The carbon still unclaimed after denitrification, from which iron reduction draws.
  const double r1 = mx - d;
  double fr = 0.0, sr = 0.0, me = 0.0;
  if (simfereduction == 1) {
    fr = limit(fe, k_fe) * r1 * fn;
    // Iron that is still present suppresses the steps after it.
    ffe = inhibit(k_fe, fe);
    add(id_fe, -fr);
  }
  // Subtracting what iron took before sulfate gets its turn keeps carbon from being counted twice.
  // With iron reduction off, fr is 0 and everything passes on.
  const double r2 = r1 - fr;
  if (simso4reduction == 1) {
    sr = r2 * limit(s, k_so4) * ffe * fn;
    fs = limit(s, k_so4);
    add(id_so4, -sr);
  }
  const double r3 = r2 - sr;
  if (simmethanogenesis == 1) {
    me = fs * r3 * ffe * fn;
    add(id_ch4, -me);
  }
  if (use_dic) {
    // All mineralised carbon is credited here, whichever acceptor took it.
    add(id_dic, mc);
    if (simrpools) add(id_dic, (1.0 - photo_fmin) * p);
  }
  if (use_amm) {
    if (simdenitrification == 0 || simdenitrification == 1) add(id_amm, mn);
    if (simrpools) add(id_amm, (1.0 - photo_fmin) * p * std::min(1.0, donr / std::max(docr, 0.01)));
  }
  if (use_frp) {
    add(id_frp, mp);
    if (simrpools) add(id_frp, (1.0 - photo_fmin) * p * dopr / docr);
  }
  if (diag_level >= 1) {
    // The cap bounds the exponential below, whose exponent then stays near 23 at most. For cc =
    // 100 the stored value is 0.35 * exp(0.23), about 0.44 per metre.
    const double cc = simrpools ? std::min(doc + docr, 10000.0) : std::min(doc, 10000.0);
    col(id_cdom).cell(k) = 0.35 * std::exp(0.1922 * cc * 0.012);
  }
  if (diag_level >= 2) {
    col(id_poc_miner).cell(k) = hc * sec_per_day;
    col(id_pon_miner).cell(k) = hn * sec_per_day;
    col(id_pop_miner).cell(k) = hp * sec_per_day;
    col(id_doc_miner).cell(k) = mc * sec_per_day;
    col(id_don_miner).cell(k) = mn * sec_per_day;
    col(id_dop_miner).cell(k) = mp * sec_per_day;
    if (simrpools) {
      col(id_docr_miner).cell(k) = rc * sec_per_day;
      col(id_donr_miner).cell(k) = rn * sec_per_day;
      col(id_dopr_miner).cell(k) = rp * sec_per_day;
      col(id_cpom_bdown).cell(k) = b * sec_per_day;
    }
    // Converts the daily carbon loss to grams, then to oxygen at 32/12, and extends it over five
    // days: 10 mmol C/m3/d gives 0.12 g C, 0.32 g O2 and finally 1.6 mg/L.
    col(id_bod).cell(k) = mc * sec_per_day * 12.0 / 1000.0 * 2.6666666666666665 * 5.0;
    if (id_photolysis > 0) col(id_photolysis).cell(k) = p * sec_per_day;
    col(id_denit).cell(k) = d * sec_per_day;
    // Carbon mineralised without oxygen that none of the acceptor steps above claimed.
    col(id_anaerobic).cell(k) = (r3 - me) * sec_per_day;
  }
}

// Adds to the caller's running extinction instead of replacing it, so other contributions are
// kept.
void bgm_organic_matter_data_t::light_extinction(column_list& col, int32_t k, double& extinction) {
  extinction += kedom * col(id_doc).cell(k) + kepom * col(id_poc).cell(k);
  if (simrpools) {
    // Refractory matter acts through the chromophoric diagnostic, which is as recent as the last
    // calculate for this layer.
    const double cd = id_cdom > 0 ? col(id_cdom).cell(k) : 0.0;
    extinction += kedomr * cd + kecpom * col(id_cpom).cell(k);
  }
}

}  // namespace bgm_organic_matter

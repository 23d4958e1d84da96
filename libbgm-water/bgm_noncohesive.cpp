// Non-cohesive sediment model.
#include "libbgm-water/bgm_noncohesive.hpp"

#include <algorithm>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_noncohesive {

using namespace bgm_core;

namespace {
// Simulates suspended particle classes: it reads their parameters, registers their variables and
// adds their contributions to the settling, light and bed terms of a water column. The define step
// comes first, because it fills the per-class parameters and the variable ids through which the
// other methods reach the column. Options for settling, resuspension and bed mass decide which ids
// are registered, and the later methods test the same options before using them. The settling step
// stores a flux that the bed step reads back, so it has to run first for the layer concerned. With
// no classes these steps add nothing.
constexpr int32_t max_classes = 100;
constexpr double sec_per_day = 86400.0;
}  // namespace

std::string class_name(const char* stem, int32_t i) { return std::string(stem) + static_cast<char>(48 + i); }

// Reads the group into local lists of full size, then keeps only the first num_ss entries. Ids are
// appended class by class, so position i - 1 of each id list filled belongs to class i, like the
// parameters.
void bgm_noncohesive_data_t::define(int32_t namlst) {
  int32_t n = 0, settle = 0, resus = 0, diag_level = 10;
  // These starting values are the defaults: the reader leaves elements without a value unchanged.
  // The spans passed below point into these vectors, so they must have their full size before the
  // read.
  std::vector<double> decay_(max_classes, 0.0), ke_(max_classes, 0.02), w_(max_classes, 0.0),
      rho_(max_classes, 1600.0), d_(max_classes, 1e-06), tau0_(max_classes, 0.04), fsed_(max_classes, 0.0),
      fs_(max_classes, 1.0), init_(max_classes, 0.0);
  double eps = 0.02, taur = 1.0, ktau = 1.0, poros = 0.3;
  std::string link, l1, l2, l3, l4;
  bool sedmass = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_noncohesive",
                              {{"num_ss", n},
                               {"decay", std::span<double>(decay_)},
                               {"ke_ss", std::span<double>(ke_)},
                               {"settling", settle},
                               {"w_ss", std::span<double>(w_)},
                               {"rho_ss", std::span<double>(rho_)},
                               {"d_ss", std::span<double>(d_)},
                               {"resuspension", resus},
                               {"epsilon", eps},
                               {"tau_0", std::span<double>(tau0_)},
                               {"tau_r", taur},
                               {"ktau_0", ktau},
                               {"macrophyte_link_var", link},
                               {"fsed", std::span<double>(fsed_)},
                               {"fs", std::span<double>(fs_)},
                               {"simsedimentmass", sedmass},
                               {"ss_initial", std::span<double>(init_)},
                               {"sed_porosity", poros},
                               {"diag_level", diag_level},
                               {"ss1_particle_link", l1},
                               {"ss2_particle_link", l2},
                               {"ss3_particle_link", l3},
                               {"ss4_particle_link", l4}});
  // The class lists hold 100 values.
  if (n > max_classes) {
    std::printf(" ERROR in namelist group &bgm_noncohesive: num_ss = %d, at most %d classes are allowed\n", n,
                max_classes);
    bgm_stop("");
  }
  num_ss = n;
  settling = settle;
  resuspension = resus;
  simsedimentmass = sedmass;
  sed_porosity = poros;
  epsilon = eps;
  ktau_0 = ktau;
  tau_r = taur;
  // The options are stored before this return, but no variables are registered; the other methods
  // then rely on num_ss being below 1 to leave the column alone.
  if (num_ss < 1) return;
  auto first = [&](const std::vector<double>& v) { return std::vector<double>(v.begin(), v.begin() + n); };
  decay = first(decay_);
  ke_ss = first(ke_);
  d_ss = first(d_);
  rho_ss = first(rho_);
  fsed = first(fsed_);
  tau_0 = first(tau0_);
  fs = first(fs_);
  w_ss = first(w_);
  // Turns metres per day into metres per second, so -0.864 becomes -0.00001. Negative values point
  // downwards, matching the sign of the formula for settling 3.
  for (double& w : w_ss) w /= sec_per_day;
  for (int32_t i = 1; i <= n; ++i) {
    id_ss.push_back(bgm_define_variable(class_name("ss", i), "g/m3", "noncohesive particle group",
                                        {init_[i - 1], 0.0, 10000.0, w_ss[i - 1]}));
    id_ss_vvel.push_back(bgm_define_diag_variable(class_name("ss", i) + "_vvel", "m/d", "vertical velocity"));
    id_ss_set.push_back(bgm_define_diag_variable(class_name("ss", i) + "_set", "g/m3/d", "sedimentation flux"));
    if (simsedimentmass) {
      // Grams per square metre: depth times fraction times solid share times density, with 1000
      // turning kilograms into grams. With fs 1, porosity 0.3 and density 1600 this is 1,120,000.
      const double bed = sed_depth * 1000.0 * fs_[i - 1] * (1.0 - sed_porosity) * rho_ss[i - 1];
      const bool surf = false;
      id_ss_sed.push_back(bgm_define_sheet_variable(class_name("ss", i) + "_sed", "g/m2",
                                                    "sedimented noncohesive particles", {bed, 0.0}, &surf));
    }
  }
  if (simsedimentmass) id_sed = bgm_define_sheet_diag_variable("ss_sed", "g/m2", "total non-cohesive sediment mass");
  // Only this option registers the sediment fractions id_sfss, so any use of them must stay behind
  // the same test.
  if (resuspension == 2) {
    id_tau_0 = bgm_define_sheet_diag_variable("tau_0", "N/m2", "dynamic bottom drag");
    id_epsilon = bgm_define_sheet_diag_variable("epsilon", "g/m2/s", "max resuspension rate");
    for (int32_t i = 1; i <= n; ++i) {
      id_sfss.push_back(bgm_define_sheet_diag_variable(class_name("fs", i), "w/w", "sediment fraction of sed size"));
    }
    if (gen_string::is_blank(link)) {
      // An id of 0 stands for no link; calculate_benthic then uses tau_0 alone as the threshold.
      id_l_bot = 0;
    } else {
      id_l_bot = bgm_locate_sheet_variable(gen_string::fit(link, 64));
      if (id_l_bot < 1) {
        std::printf(" ERROR in namelist group &bgm_noncohesive: macrophyte_link_var %s is not a sheet variable\n",
                    gen_string::trim_right(link).c_str());
        bgm_stop("");
      }
    }
  }
  id_set = bgm_define_diag_variable("set", "g/m3/d", "total sedimentation flux");
  id_ss_swi = bgm_define_sheet_diag_variable("swi", "g/m2/d", "net flux across the sediment-water interface");
  id_swi_dz = bgm_define_sheet_diag_variable("swi_dz", "m/d", "cum. swi position change");
  // The bed stress is looked up only when resuspension is on, and calculate_benthic reads it under
  // the same condition.
  if (resuspension > 0) {
    id_resus = bgm_define_sheet_diag_variable("resus", "g/m2/s", "resuspension rate");
    id_d_taub = bgm_define_sheet_diag_variable("d_taub", "N/m2", "taub diagnostic");
    id_e_taub = bgm_locate_sheet_global("taub");
    id_e_sedzone = bgm_locate_sheet_global("sed_zone");
  }
  id_e_temp = bgm_locate_global("temperature");
  id_e_salt = bgm_locate_global("salinity");
  // Density is needed only by settling 2 and 3, the cases in which mobility reads it.
  if (settling > 1) id_e_rho = bgm_locate_global("density");
}

void bgm_noncohesive_data_t::initialize_benthic(column_list& col, int32_t /*layer_idx*/) {
  // In other cases the bed masses given to define stand. Here they are replaced using the
  // fractions in id_sfss, which must hold their values by the time this runs.
  if (resuspension != 2 || !simsedimentmass) return;
  for (int32_t i = 0; i < num_ss; ++i) {
    *col(id_ss_sed[i]).cell_sheet =
        (1.0 - sed_porosity) * sed_depth * *col(id_sfss[i]).cell_sheet * rho_ss[i] * 1000.0;
  }
}

void bgm_noncohesive_data_t::calculate(column_list& col, int32_t k) {
  for (int32_t i = 0; i < num_ss; ++i) col(id_ss[i]).flux_pel(k) += decay[i] * col(id_ss[i]).cell(k);
}

void bgm_noncohesive_data_t::light_extinction(column_list& col, int32_t k, double& extinction) {
  // Adds to the value passed in and does not reset it. A class with ke_ss 0.02 at 50 g/m3
  // contributes 1.0.
  for (int32_t i = 0; i < num_ss; ++i) extinction += ke_ss[i] * col(id_ss[i]).cell(k);
}

void bgm_noncohesive_data_t::mobility(column_list& col, int32_t k, col_view mob) {
  if (num_ss < 1) return;
  // Cleared first because the classes are summed into it below.
  col(id_set).cell(k) = 0.0;
  for (int32_t i = 0; i < num_ss; ++i) {
    double w = 0.0;
    // Case 0 gives no settling, 2 scales w_ss by density and viscosity, 3 derives the velocity
    // from particle size and density, and any other value uses w_ss as it is.
    if (settling == 2 || settling == 3) {
      const double rho = col(id_e_rho).cell(k);
      double t = col(id_e_temp).cell(k);
      const double mu = bgm_util::water_viscosity(t);
      // For 2 the factor is 1 at density 998.2 and viscosity 0.001002, and warmer, thinner water
      // speeds settling up. For 3 this is Stokes' law: a diameter of 1e-06, a density excess of
      // 600 and viscosity 0.001 give about -3.27e-07 m/s. The -18 makes heavier particles sink and
      // lighter ones rise.
      w = settling == 2 ? 0.001002 * w_ss[i] * rho / (998.2 * mu)
                        : 9.807 * d_ss[i] * d_ss[i] * (rho_ss[i] - rho) / (-18.0 * mu);
    } else if (settling != 0) {
      w = w_ss[i];
    }
    const double c = col(id_ss[i]).cell(k);
    // The mobility is handed over in metres per second, while the diagnostics below are per day.
    mob(id_ss[i]) = w;
    col(id_ss_vvel[i]).cell(k) = sec_per_day * w;
    col(id_ss_set[i]).cell(k) = sec_per_day * w * c;
    col(id_set).cell(k) += sec_per_day * w * c;
    *col(id_swi_dz).cell_sheet -= w * c / ((1.0 - sed_porosity) * 1000.0 * rho_ss[i]);
  }
}

void bgm_noncohesive_data_t::calculate_benthic(column_list& col, int32_t k) {
  if (num_ss < 1) return;
  *col(id_ss_swi).cell_sheet = 0.0;
  double tau = 0.0, link = 0.0;
  if (resuspension > 0) {
    // The stress is capped at 1.0, which also bounds the resuspension rate computed from it.
    tau = std::min(*col(id_e_taub).cell_sheet, 1.0);
    *col(id_d_taub).cell_sheet = tau;
    *col(id_resus).cell_sheet = 0.0;
    if (resuspension == 2 && id_l_bot > 0) {
      // The linked variable raises the threshold of every class by ktau_0 times its value; the
      // diagnostic shows the result for class 1 only.
      link = *col(id_l_bot).cell_sheet;
      *col(id_tau_0).cell_sheet = ktau_0 * link + tau_0[0];
    }
  }
  // Cleared here so that the loop can add up the bed masses of all classes.
  if (simsedimentmass) *col(id_sed).cell_sheet = 0.0;
  for (int32_t i = 0; i < num_ss; ++i) {
    const double tc = resuspension == 2 && id_l_bot > 0 ? ktau_0 * link + tau_0[i] : tau_0[i];
    double r = 0.0;
    if (resuspension > 0) {
      // Option 2 takes the class fraction from the column, where it can change during the run;
      // otherwise the fixed fs from the namelist applies.
      const double f = resuspension == 2 ? *col(id_sfss[i]).cell_sheet : fs[i];
      // Grows linearly with the stress above the threshold and stays 0 at or below it. With f 1,
      // epsilon 0.02, tau 0.14, tc 0.04 and tau_r 1 the rate is 0.002 g/m2/s.
      if (tau > tc) r = f * epsilon * (tau - tc) / tau_r;
      *col(id_resus).cell_sheet += r;
    }
    // Undoes the per-day factor that mobility put into the diagnostic, giving velocity times
    // concentration per second, negative for sinking particles.
    const double s = col(id_ss_set[i]).cell(k) / sec_per_day, kf = fsed[i];
    // Only resuspension and the constant bed flux enter the water here; the settling flux s is
    // left out of this term.
    col(id_ss[i]).flux_pel(k) += r + kf;
    *col(id_ss_swi).cell_sheet += sec_per_day * (r - s + kf);
    *col(id_swi_dz).cell_sheet -= sec_per_day * (r - s + kf) / (rho_ss[i] * (1.0 - sed_porosity) * 1000.0);
    if (simsedimentmass) {
      *col(id_ss_sed[i]).flux_ben -= r + s + kf;
      *col(id_sed).cell_sheet += *col(id_ss_sed[i]).cell_sheet;
    }
  }
}

}  // namespace bgm_noncohesive

// Tracer model.
#include "libbgm-water/bgm_tracer.hpp"

#include <cstdio>
#include <limits>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_tracer {

using namespace bgm_core;

namespace {
// Carries passive tracers and an optional age variable. define reads one list value per tracer,
// cuts the lists to the tracer count and registers the variables; the other methods loop over the
// same tracers through the stored indices. calculate and calculate_benthic add to the layer's
// flux, light_extinction adds to the caller's sum, and mobility sets velocities. The settling and
// resuspension modes decide which variables define looks up, so a change to how a mode is used
// must be matched there.
constexpr int32_t max_tracers = 100;
}

std::string tracer_name(int32_t i) { return std::string("tr") + static_cast<char>(48 + i); }

void bgm_tracer_data_t::define(int32_t namlst) {
  // The sentinel tells a missing num_tracers from a given 0, which is valid.
  const int32_t unset = std::numeric_limits<int32_t>::min();
  int32_t n = unset, settling_ = 0, resuspension_ = 0;
  std::vector<double> decay_(max_tracers, 0.0), fsed_(max_tracers, 0.0), ke_ss_(max_tracers, 0.02),
      w_ss_(max_tracers, 0.0), rho_ss_(max_tracers, 1600.0), d_ss_(max_tracers, 1e-6), tau_0_(max_tracers, 0.04),
      fs_(max_tracers, 1.0);
  double epsilon_ = 0.02, tau_r_ = 1.0, ktau_0_ = 1.0, trace_initial = 0.0;
  std::string macrophyte_link_var;
  bool retention_time = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_tracer",
                              {{"num_tracers", n},
                               {"decay", std::span<double>(decay_)},
                               {"fsed", std::span<double>(fsed_)},
                               {"ke_ss", std::span<double>(ke_ss_)},
                               {"settling", settling_},
                               {"w_ss", std::span<double>(w_ss_)},
                               {"rho_ss", std::span<double>(rho_ss_)},
                               {"d_ss", std::span<double>(d_ss_)},
                               {"resuspension", resuspension_},
                               {"epsilon", epsilon_},
                               {"tau_0", std::span<double>(tau_0_)},
                               {"tau_r", tau_r_},
                               {"ktau_0", ktau_0_},
                               {"macrophyte_link_var", macrophyte_link_var},
                               {"fs", std::span<double>(fs_)},
                               {"trace_initial", trace_initial},
                               {"retention_time", retention_time}});
  // The count has no default, and the list keys hold 100 values.
  if (n == unset || n < 0 || n > max_tracers) {
    std::printf(" ERROR in namelist group &bgm_tracer: num_tracers must be given, from 0 to %d%s\n", max_tracers,
                n == unset ? "" : (" (given: " + std::to_string(n) + ")").c_str());
    bgm_stop("");
  }
  num_tracers = n;
  resuspension = resuspension_;
  settling = settling_;
  epsilon = epsilon_;
  tau_r = tau_r_;
  ktau_0 = ktau_0_;
  if (num_tracers > 0) {
    auto first = [&](const std::vector<double>& v) { return std::vector<double>(v.begin(), v.begin() + n); };
    decay = first(decay_);
    fsed = first(fsed_);
    ke_ss = first(ke_ss_);
    w_ss = first(w_ss_);
    // Only the settling velocity is given per day; decay and fsed are used as read, per second.
    for (double& w : w_ss) w /= 86400.0;
    rho_ss = first(rho_ss_);
    d_ss = first(d_ss_);
    tau_0 = first(tau_0_);
    fs = first(fs_);
    id_trc.resize(n);
    id_trc_vvel.resize(n);
    // i counts from 1 for the names, so tracer i is stored at i - 1.
    for (int32_t i = 1; i <= n; ++i) {
      id_trc[i - 1] = bgm_define_variable(tracer_name(i), "g/m3", "tracer",
                                          {trace_initial, 0.0, 1000.0, w_ss[i - 1]});
      id_trc_vvel[i - 1] = bgm_define_diag_variable(tracer_name(i) + "_vvel", "m/d", "vertical velocity");
    }
  }
  if (resuspension == 2) {
    id_tau_0 = bgm_define_sheet_diag_variable("tau_0", "N/m2", "dynamic bottom drag");
    id_epsilon = bgm_define_sheet_diag_variable("epsilon", "g/m2/s", "max resuspension rate");
    id_sfss.resize(n);
    for (int32_t i = 1; i <= n; ++i) {
      id_sfss[i - 1] = bgm_define_sheet_diag_variable(std::string("fs") + static_cast<char>(48 + i), "-",
                                                      "sediment fraction of sed size");
    }
    if (!gen_string::is_blank(macrophyte_link_var)) {
      // A given name must resolve to a sheet variable or the run stops; a blank name leaves the
      // threshold at tau_0 alone.
      id_l_bot = bgm_locate_sheet_variable(macrophyte_link_var);
      if (id_l_bot < 1) {
        std::printf(" ERROR in namelist group &bgm_tracer: macrophyte_link_var %s is not a sheet variable\n",
                    gen_string::trim_right(macrophyte_link_var).c_str());
        bgm_stop("");
      }
    } else {
      id_l_bot = 0;
    }
  }
  if (retention_time) {
    id_age = bgm_define_variable("age", "secs", "tracer", {trace_initial, 0.0});
  } else {
    id_age = -1;
  }
  id_temp = bgm_locate_global("temperature");
  id_salt = bgm_locate_global("salinity");
  // mobility reads the density in modes 2 and 3 only.
  if (settling > 1) id_rho = bgm_locate_global("density");
  if (resuspension > 0) {
    id_taub = bgm_locate_sheet_global("taub");
    id_e_sedzone = bgm_locate_sheet_global("material");
    id_d_taub = bgm_define_sheet_diag_variable("d_taub", "N/m2", "taub diagnostic");
    id_resus = bgm_define_sheet_diag_variable("resus", "g/m2/s", "resuspension rate");
  }
}

void bgm_tracer_data_t::calculate(column_list& column, int32_t k) {
  for (int32_t i = 0; i < num_tracers; ++i) {
    bgm_column_t& c = column(id_trc[i]);
    // The rate is added with its sign, so a negative decay is a loss: -0.00001 at 10 g/m3 gives
    // -0.0001 g/m3/s.
    c.flux_pel(k) += decay[i] * c.cell(k);
  }
  // The age grows by one second per second; id_age is -1 when the variable is off.
  if (id_age > 0) column(id_age).flux_pel(k) += 1.0;
}

void bgm_tracer_data_t::calculate_benthic(column_list& column, int32_t k) {
  if (num_tracers <= 0) return;
  double taub = 0.0, link = 0.0;
  if (resuspension >= 1) {
    // The stress is capped at 1 N/m2, which also bounds the resuspension rate.
    taub = std::min(*column(id_taub).cell_sheet, 1.0);
    *column(id_d_taub).cell_sheet = taub;
    *column(id_resus).cell_sheet = 0.0;
    if (resuspension == 2 && id_l_bot > 0) {
      // The tau_0 diagnostic uses the first tracer's base value, while the loop below gives each
      // tracer its own threshold.
      link = *column(id_l_bot).cell_sheet;
      *column(id_tau_0).cell_sheet = ktau_0 * link + tau_0[0];
    }
  }
  for (int32_t i = 0; i < num_tracers; ++i) {
    double r = 0.0;
    if (resuspension > 0) {
      double threshold = tau_0[i], rate = 0.0;
      if (resuspension == 2) {
        if (id_l_bot > 0) threshold += ktau_0 * link;
        rate = epsilon * *column(id_sfss[i]).cell_sheet;
      } else {
        rate = epsilon * fs[i];
        if (*column(id_e_sedzone).cell_sheet > 3.0) rate *= 0.3;
      }
      // Nothing is lifted until the stress exceeds the threshold. With epsilon 0.02, fs 1, tau_0
      // 0.04, tau_r 1 and taub 0.14, r is 0.02 * 0.1 = 0.002 g/m2/s, or 0.0006 where the material
      // id is above 3.
      if (taub > threshold) r = rate * (taub - threshold) / tau_r;
      *column(id_resus).cell_sheet += r;
    }
    column(id_trc[i]).flux_pel(k) += fsed[i] + r;
  }
}

void bgm_tracer_data_t::light_extinction(column_list& column, int32_t k, double& extinction) {
  // The caller's sum is added to and not set; 10 g/m3 at ke_ss 0.02 adds 0.2 per metre.
  for (int32_t i = 0; i < num_tracers; ++i) extinction += ke_ss[i] * column(id_trc[i]).cell(k);
}

void bgm_tracer_data_t::mobility(column_list& column, int32_t k, col_view mob) {
  for (int32_t i = 0; i < num_tracers; ++i) {
    double v = 0.0;
    if (settling == 2 || settling == 3) {
      const double rho = column(id_rho).cell(k);
      // The copy is needed because water_viscosity clamps its argument in place and would
      // otherwise change the stored temperature.
      double t = column(id_temp).cell(k);
      const double mu = bgm_util::water_viscosity(t);
      // Mode 2 scales w_ss by density and viscosity, with a factor of 1 at 998.2 and 0.001002.
      // Mode 3 is Stokes' law, negative (downward) for grains denser than the water: d_ss 1e-6,
      // rho_ss 1600, rho 1000 and mu 0.001 give -3.27e-7 m/s, about -0.028 m/d.
      v = settling == 2 ? w_ss[i] * 0.001002 * rho / (998.2 * mu)
                        : -9.807 * d_ss[i] * d_ss[i] * (rho_ss[i] - rho) / (18.0 * mu);
    } else if (settling != 0) {
      v = w_ss[i];
    }
    mob(id_trc[i]) = v;
    column(id_trc_vvel[i]).cell(k) = v * 86400.0;
  }
}

}  // namespace bgm_tracer

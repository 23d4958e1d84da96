// What the two macroalgae models share: the namelist members both read, the group table and the
// registration of the groups, the links to other models (bgm_macroalgae_common.cpp), and the
// kinetics of the water column, the bed, Cladophora, movement and shading
// (bgm_macroalgae_kinetics.cpp).  Both are one algorithm written once as templates over the
// model record, instantiated for both records; where the models differ, the code says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "libbgm-water/bgm_bio_utils.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_phytoplankton.hpp"

namespace bgm_macroalgae2 {
struct bgm_macroalgae2_data_t;
}

namespace bgm_macroalgae_common {

/// True for the second model's record: the spots where the models differ test it.
template <class D>
constexpr bool is_second = std::is_same_v<D, bgm_macroalgae2::bgm_macroalgae2_data_t>;

constexpr int32_t max_groups = 256;
constexpr int32_t max_zones = 1000;

/// The module variables of one model that its kinetics read.
struct module_state {
  int32_t diag_level = 10;
  double dtlim = 0;  ///< limiting time of the removal guards [s]
};

/// Members of the namelist group `bgm_macroalgae`; their values carry over from one define of a
/// model to the next within a run.  `tau_0` and `simmalgfeedback` are read by the first model
/// only, the silica targets by the second only.
struct settings {
  settings(double fudge, double stress) : zerolimitfudgefactor(fudge), slough_stress(stress) {}
  int32_t num_malgae = 0;
  std::vector<int32_t> the_malgae = std::vector<int32_t>(max_groups, 0);
  std::vector<int32_t> settling = std::vector<int32_t>(max_groups, 1);
  std::vector<double> resuspension = std::vector<double>(max_groups, 0.0);
  std::vector<double> tau_0 = std::vector<double>(max_groups, 0.1);
  std::string p_exc, p_mort, p1_upt, p2_upt, n_exc, n_mort, n1_upt, n2_upt, n3_upt, n4_upt;
  std::string c_exc, c_mort, c_upt, do_upt, si_exc, si_mort, si_upt;
  std::string dbase = "bgm_malgae_pars.nml";
  double zerolimitfudgefactor, slough_stress;
  int32_t simsloughing = 0, simmalghsi = 0, n_zones = 0;
  std::vector<int32_t> active_zones = std::vector<int32_t>(max_zones, 0);
  bool simmalgfeedback = true, extra_debug = false;
};

/// The group table of model D: 256 records, process-wide, kept from one load to the next.
template <class D>
std::vector<bgm_phytoplankton::phyto_param_t>& table_of() {
  static std::vector<bgm_phytoplankton::phyto_param_t> pd(max_groups);
  return pd;
}
/// The group's members as model D last read them; its defaults of `zerolimitfudgefactor` [s] and
/// `slough_stress` [N m-2] are 900 and -1 for the first model, 3240 and 1 for the second.
template <class D>
settings& settings_of() {
  static settings s = is_second<D> ? settings(3240.0, 1.0) : settings(900.0, -1.0);
  return s;
}

/// The members that both models read; `extra_diag` is the model's module variable.
std::vector<bgm_nml::member> common_members(settings& s, bool& extra_diag);
/// After the read: rejects lists longer than their storage, then `extra_debug` implies
/// `extra_diag`, which implies `diag_level` 10.
void after_read(const settings& s, bool& extra_diag, int32_t& diag_level);

[[noreturn]] void fail(const std::string& what);

/// Stores the CSV cell of parameter `key` (a key of neither kind is passed over).
void set_csv_field(bgm_phytoplankton::phyto_param_t& p, const std::string& key, const std::string& value);
/// Model-level diagnostics: per layer, and per column without surface or zone-average flags.
int32_t water_diag(const char* name, const char* units, const char* longname);
int32_t sheet_diag(const char* name, const char* units, const char* longname);
/// Model-level totals ("tmalg", "in", "ip" and their bed forms) and water-column rates ("gpp",
/// "pup", "nup", and "nmp" into `id_net`).
template <class D>
void register_totals(D& d);
template <class D>
void register_rates(D& d, int32_t& id_net);
/// "HSI" when a group's habitat index is asked for, and the Cladophora averages and trigger.
template <class D>
void register_habitat_and_cladophora(D& d);
/// Fits the temperature curve of every group.
void fit_temperature(std::vector<bgm_bio_utils::phyto_data_t>& malgs);

/// Record switches from the group: density bounds, zones, sloughing and habitat index.
template <class D>
void configure(D& d, const settings& s);
/// Fills the groups from table records `list` and registers their variables and diagnostics.
/// `tau_0` is empty for the second model, whose groups have none.
template <class D>
void register_groups(D& d, const std::vector<bgm_phytoplankton::phyto_param_t>& table, int32_t count,
                     std::span<const int32_t> list, std::span<const int32_t> settling,
                     std::span<const double> resuspension, std::span<const double> tau_0, int32_t diag_level);
/// Links the excretion, mortality and uptake targets named in the group.
template <class D>
void resolve_targets(D& d, const settings& s);
/// Binds the environment variables.
template <class D>
void locate_environment(D& d);

template <class D>
void water_kinetics(D& d, bgm_core::column_list& column, int32_t k, const module_state& m);
template <class D>
void bed_kinetics(D& d, bgm_core::column_list& column, int32_t k, const module_state& m);
/// Cladophora growth of group `cgm`: rates [s-1] and its N and P content [mmol m-2].
template <class D>
void cladophora_growth(D& d, bgm_core::column_list& column, int32_t k, int32_t cgm, const module_state& m,
                       double& pf, double& rf, double& pu, double& nu, double& mag_in, double& mag_ip);
/// Cladophora sloughing rate `hf` [s-1] of group `cgm`; `slough_rate` is used by the first model.
template <class D>
void cladophora_slough(D& d, bgm_core::column_list& column, int32_t cgm, const module_state& m,
                       double slough_rate, double& hf);
template <class D>
void mobility(D& d, bgm_core::column_list& column, int32_t k, bgm_core::col_view mob, int32_t diag_level);
template <class D>
void light_extinction(const D& d, bgm_core::column_list& column, int32_t k, double& extinction);
/// Start values of one column's bed variables; `tavg0` is the model's first temperature average.
template <class D>
void initialize_benthic(D& d, bgm_core::column_list& column, double tavg0);

/// The operation slots that both models fill alike, over the record D (which gives
/// `static module_state state()`, its module variables).
template <class D>
struct malgae_slots : bgm_core::bgm_model_data_t {
  void initialize_benthic(bgm_core::column_list& column, int32_t) override {
    bgm_macroalgae_common::initialize_benthic(self(), column, is_second<D> ? 1.0 : 4.0);
  }
  void calculate(bgm_core::column_list& column, int32_t k) override {
    water_kinetics(self(), column, k, D::state());
  }
  void calculate_benthic(bgm_core::column_list& column, int32_t k) override {
    bed_kinetics(self(), column, k, D::state());
  }
  void light_extinction(bgm_core::column_list& column, int32_t k, double& extinction) override {
    bgm_macroalgae_common::light_extinction(self(), column, k, extinction);
  }
  void mobility(bgm_core::column_list& column, int32_t k, bgm_core::col_view mob) override {
    bgm_macroalgae_common::mobility(self(), column, k, mob, D::state().diag_level);
  }

 private:
  D& self() { return static_cast<D&>(*this); }
};

}  // namespace bgm_macroalgae_common

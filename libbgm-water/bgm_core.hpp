// The biogeochemistry framework's core: the base model record with its seventeen operations, the
// per-column view a model works through, the process-wide variable registry, and the model list.
//
// Models meet each other and the host only through registry entries; an entry's index is its
// position in the registry, fixed once given, and the column driver lays every host array out in
// that order.  All of it is set up and used from the one thread that calls the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"

namespace bgm_core {

/// A run of values in one column of a host array: element k (1-based, surface first) is
/// p[(k - 1) * stride].  Views alias the host's storage; they never own it.
struct col_view {
  double* p = nullptr;
  int64_t stride = 1;
  int32_t n = 0;
  double& operator()(int64_t k) const { return p[(k - 1) * stride]; }
  bool bound() const { return p != nullptr; }
};

/// What a model sees of one registry entry in the current column.
struct bgm_column_t {
  col_view cell;                 ///< value per layer, surface layer first
  double* cell_sheet = nullptr;  ///< the entry's single value for the column (2-D entries)
  double* flux_atm = nullptr;    ///< flux across the water surface [per m2 per s]
  col_view flux_pel;             ///< rate of change per layer [per m3 per s]
  double* flux_ben = nullptr;    ///< flux at the bed [per m2 per s]
  double* flux_rip = nullptr;    ///< flux on the exposed part of the column
};

/// One element per registry entry, element i for entry i.
using column_list = fv::farray<bgm_column_t>;

/// Base record of every model.  A model replaces the operations it needs; the others do nothing
/// (`validate` answers true).
struct bgm_model_data_t {
  int32_t bgm_model_id = 0;         ///< 1-based place in the model list, 0 until listed
  std::string bgm_model_name;       ///< the name the factory was asked for
  std::string bgm_model_prefix;     ///< three letters and one blank, e.g. "OXY "
  bool bgm_model_zone_avg = false;  ///< benthic work runs on zone averages
  bgm_model_data_t* next = nullptr;

  virtual ~bgm_model_data_t() = default;
  virtual void define(int32_t /*namlst*/) {}
  virtual void initialize(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void initialize_benthic(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void calculate_surface(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void calculate(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void calculate_benthic(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void calculate_riparian(column_list& /*column*/, int32_t /*layer_idx*/, double /*pc_wet*/) {}
  virtual void calculate_dry(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void equilibrate(column_list& /*column*/, int32_t /*layer_idx*/) {}
  virtual void light_extinction(column_list& /*column*/, int32_t /*layer_idx*/, double& /*extinction*/) {}
  virtual void rain_loss(column_list& /*column*/, int32_t /*layer_idx*/, double& /*infil*/) {}
  virtual void light_shading(column_list& /*column*/, int32_t /*layer_idx*/, double& /*shade_frac*/) {}
  virtual void bio_drag(column_list& /*column*/, int32_t /*layer_idx*/, double& /*drag*/) {}
  virtual void particle_bgc(column_list& /*column*/, int32_t /*layer_idx*/, int32_t& /*ppid*/, col_view /*partcl*/) {}
  virtual void mobility(column_list& /*column*/, int32_t /*layer_idx*/, col_view /*mobility*/) {}
  virtual bool validate(column_list& /*column*/, int32_t /*layer_idx*/) { return true; }
  virtual void del() {}
};

/// One registry entry.
struct bgm_variable_t {
  std::string name;                   ///< full name (64 characters at most)
  bgm_model_data_t* model = nullptr;  ///< model current at the first mention
  std::string longname;
  std::string units;
  double initial = 0, minimum = 0, maximum = 0, mobility = 0, light_extinction = 0;  ///< NaN until given
  bool sheet = false, diag = false, extern_ = false, found = false, top = false, bot = false;
  bool const_ = false, zavg = false, zavg_req = false;
  int32_t particle_link = 0;
  std::vector<std::string> req;  ///< prefixes of the models that registered or asked, each once

  bool is_state3d() const { return !extern_ && !diag && !sheet; }
  bool is_sheet_state() const { return !extern_ && !diag && sheet; }
};

// Registry state (read by the driver, zones and tests).
extern int32_t n_bgm_vars, a_vars;
extern int32_t n_vars, n_sheet_vars, n_diags, n_sheet_diags;
extern bool host_has_cell_vel;
/// Folder of the run's working files (empty: the working folder), from bgm_init_core.
extern std::string base_bgm_directory;

// Model list state.
extern bgm_model_data_t* model_list;
extern bgm_model_data_t* last_model;
extern int32_t n_bgm_models;

/// A registry value that was never given.
double nan_value();

int32_t bgm_init_core(std::string_view dname, const bool* have_cell_vel = nullptr);
/// The path of the working file name in base_bgm_directory.
std::string bgm_working_file(std::string_view name);
void bgm_set_current_model(bgm_model_data_t* model);
void bgm_set_prefix(const std::string* prefix);
bgm_model_data_t* bgm_current_model();

/// Optional values of a registration: NaN stands for "not given".
struct var_values {
  double initial = nan_value(), minimum = nan_value(), maximum = nan_value(), mobility = nan_value();
};

int32_t bgm_define_variable(std::string_view name, std::string_view units, std::string_view longname,
                            const var_values& v = {});
/// `surf`: null when not given.
int32_t bgm_define_sheet_variable(std::string_view name, std::string_view units, std::string_view longname,
                                  const var_values& v = {}, const bool* surf = nullptr);
int32_t bgm_define_diag_variable(std::string_view name, std::string_view units, std::string_view longname);
int32_t bgm_define_sheet_diag_variable(std::string_view name, std::string_view units, std::string_view longname,
                                       const bool* surf = nullptr, const bool* zavg = nullptr);
int32_t bgm_provide_global(std::string_view name, std::string_view longname, std::string_view units);
int32_t bgm_provide_sheet_global(std::string_view name, std::string_view longname, std::string_view units,
                                 const bool* surf = nullptr);

int32_t bgm_locate_variable(std::string_view name);
int32_t bgm_locate_sheet_variable(std::string_view name, const bool* update_from_zone = nullptr);
int32_t bgm_locate_global(std::string_view name);
int32_t bgm_locate_sheet_global(std::string_view name);
/// A model's link to another model's variable by its full name from a namelist key (held in 64
/// characters): 0 for a blank key or a link of the wrong kind.
int32_t bgm_link(std::string_view name, bool sheet);

/// Entry `which`, or null (and false) outside 1..n_bgm_vars.
bool bgm_get_var(int32_t which, bgm_variable_t*& tvar);
bool bgm_is_const_var(int32_t which);
void bgm_set_const_var(int32_t which);
int32_t bgm_core_status(int32_t& n_v, int32_t& n_sv, int32_t& n_d, int32_t& n_sd, bool logit = false);
/// Index of a full name (also found as owner-model-name "_" name), 0 when absent.
int32_t bgm_find_variable(std::string_view name);
/// One-line descriptions of the entries (environment, state, diagnostics), for test output.
std::vector<std::string> bgm_registry_listing();

/// Ends the process: the text (when not empty) on the standard output, then exit status 1.
[[noreturn]] void bgm_stop(std::string_view text);

}  // namespace bgm_core

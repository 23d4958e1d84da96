// Test model.
#include "libbgm-water/bgm_dummy.hpp"

#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_dummy {

using namespace bgm_core;

// Drives a test model whose variables follow a sine wave between set limits. define reads names
// and limits from a namelist group and registers the variables; calculate and calculate_benthic
// then write values from wave, which depends on the layer and on today. The whole process shares
// today, and calculate_benthic advances it, so calculate works with the value left by the last bed
// call.
double today = 1.0;

namespace {

constexpr size_t max_names = 100;

// Counting stops at the first blank name, so the list a, blank, b gives 1 and b is ignored.
int32_t count_names(const std::vector<std::string>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (gen_string::is_blank(v[i])) return static_cast<int32_t>(i);
  return static_cast<int32_t>(v.size());
}

// Neighbouring layers lie 10 apart on a cycle of 365; k = 1 with today = 1 gives x = 1 and a
// result of about 0.017.
double wave(int32_t k) {
  const double x = std::fmod((k - 1) * 10.0 + today, 365.0);
  return std::sin(x / 365.0 * 6.283);
}

// Maps s from -1..1 onto lo..hi: 2, 6 and 0.5 give 2 + 2 * 1.5 = 5. A NaN limit makes the result
// NaN.
double between(double lo, double hi, double s) { return lo + (hi - lo) / 2.0 * (1.0 + s); }

}  // namespace

void bgm_dummy_data_t::define(int32_t namlst) {
  std::vector<std::string> vars(max_names), dvars(max_names), svars(max_names), dsvars(max_names);
  const double nan = nan_value();
  std::vector<double> vmax(max_names, nan), vmin(max_names, nan), vinit(max_names, 0.0), smax(max_names, nan),
      smin(max_names, nan), sinit(max_names, 0.0);
  int32_t diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_dummy",
                              {{"dm_vars", std::span<std::string>(vars)},
                               {"dm_max", std::span<double>(vmax)},
                               {"dm_min", std::span<double>(vmin)},
                               {"dm_init", std::span<double>(vinit)},
                               {"dm_dvars", std::span<std::string>(dvars)},
                               {"dm_svars", std::span<std::string>(svars)},
                               {"dm_smax", std::span<double>(smax)},
                               {"dm_smin", std::span<double>(smin)},
                               {"dm_sinit", std::span<double>(sinit)},
                               {"dm_dsvars", std::span<std::string>(dsvars)},
                               {"diag_level", diag_level}});
  for (auto* l : {&vars, &dvars, &svars, &dsvars})
    for (auto& s : *l) s = gen_string::fit(s, 40);
  num_v = count_names(vars);
  num_dv = count_names(dvars);
  num_sv = count_names(svars);
  num_dsv = count_names(dsvars);
  // Without a prefix the names are registered as the namelist spells them, and the null prefix
  // stays in force after define returns.
  bgm_set_prefix(nullptr);
  const bool bed = false;
  for (int32_t i = 0; i < num_v; ++i) {
    // Element i of the id list and of both limit lists belong together, as calculate reads them by
    // one index.
    id_dummy_v.push_back(bgm_define_variable(vars[i], "", "", {vinit[i], vmin[i], vmax[i], 0.0}));
    dm_min.push_back(vmin[i]);
    dm_max.push_back(vmax[i]);
  }
  for (int32_t i = 0; i < num_sv; ++i) {
    id_dummy_sv.push_back(bgm_define_sheet_variable(svars[i], "", "", {sinit[i], smin[i], smax[i]}, &bed));
    dm_smin.push_back(smin[i]);
    dm_smax.push_back(smax[i]);
  }
  for (int32_t i = 0; i < num_dv; ++i) id_dummy_dv.push_back(bgm_define_diag_variable(dvars[i], "", ""));
  for (int32_t i = 0; i < num_dsv; ++i) id_dummy_dsv.push_back(bgm_define_sheet_diag_variable(dsvars[i], "", "", &bed));
  id_vsine = bgm_define_diag_variable("DUM_vol_sine", "no units", "DBG volume sine between 0.0 and 1.0");
  id_sine = bgm_define_sheet_diag_variable("DUM_sine", "no units", "DBG sine wave between 0.0 and 1.0", &bed);
}

void bgm_dummy_data_t::calculate(column_list& column, int32_t k) {
  const double s = wave(k);
  column(id_vsine).cell(k) = 0.5 * s + 0.5;
  for (int32_t i = 0; i < num_v; ++i) column(id_dummy_v[i]).cell(k) = between(dm_min[i], dm_max[i], s);
}

void bgm_dummy_data_t::calculate_benthic(column_list& column, int32_t n) {
  // Only the call for n = 1 advances today, and it does so before wave reads it.
  if (n == 1) today += 0.0273972602739726;
  const double s = wave(n);
  *column(id_sine).cell_sheet = 0.5 * s + 0.5;
  for (int32_t i = 0; i < num_sv; ++i) *column(id_dummy_sv[i]).cell_sheet = between(dm_smin[i], dm_smax[i], s);
}

}  // namespace bgm_dummy

// Totals model.
#include "libbgm-water/bgm_totals.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_totals {

using namespace bgm_core;

namespace {

// Sums other models' variables into total diagnostics and derives light diagnostics from par.
// define walks the totals table, builds two namelist keys per row, turns the listed names into
// variable indices and registers a diagnostic for each total that keeps at least one; calculate
// then needs only those indices and scales to work on one layer. The same position t links a table
// row to its entries in id_dep, varscale, num and id_total.
struct total_info {
  const char* key;  // the list key without "_vars"
  size_t size;
  const char* name;
  const char* units;
  const char* longname;
};
// Rows must follow the order of enum total. The key and the registered name can differ: turb_vars
// feeds the diagnostic turbidity.
const total_info totals[n_totals] = {
    {"tn", 100, "tn", "mmol/m3", "Total Nitrogen"},          {"tkn", 100, "tkn", "mmol/m3", "Total Kjedhal Nitrogen"},
    {"tp", 100, "tp", "mmol/m3", "Total Phosphorus"},        {"toc", 100, "toc", "mmol/m3", "Total Organic Carbon"},
    {"tss", 100, "tss", "mg/L", "Total Suspended Solids"},   {"turb", 100, "turbidity", "NTU", "Turbidity"},
    {"tfe", 10, "tfe", "mmol/m3", "Total Iron"},             {"tal", 10, "tal", "mmol/m3", "Total Aluminium"},
};

}  // namespace

void bgm_totals_data_t::define(int32_t namlst) {
  std::vector<std::string> vars[n_totals];
  std::vector<double> scales[n_totals];
  bool light = false;
  std::vector<bgm_nml::member> members;
  for (int t = 0; t < n_totals; ++t) {
    vars[t].assign(totals[t].size, "");
    scales[t].assign(totals[t].size, 1.0);
    // The spans point into vars and scales, so these must not be resized before the group has been
    // read.
    members.emplace_back(std::string(totals[t].key) + "_vars", std::span<std::string>(vars[t]));
    members.emplace_back(std::string(totals[t].key) + "_varscale", std::span<double>(scales[t]));
  }
  members.emplace_back("outputlight", light);
  bgm_nml::read_group_or_stop(namlst, "bgm_totals", members);
  outputlight = light;
  for (int t = 0; t < n_totals; ++t) {
    // A list ends at its first blank name; names after a gap are not looked at.
    size_t n = 0;
    while (n < vars[t].size() && !gen_string::is_blank(vars[t][n])) ++n;
    for (size_t i = 0; i < n; ++i) {
      const int32_t id = bgm_locate_variable(gen_string::fit(vars[t][i], 40));
      // A sheet or environment variable has no value per layer: it is left out of the sum.
      if (id <= 0) {
        std::printf(" WARNING: bgm_totals: %s_vars entry %s is not a variable with layers; it is left out\n",
                    totals[t].key, gen_string::trim_right(vars[t][i]).c_str());
        continue;
      }
      // Index and scale are stored together, so a skipped entry takes its scale with it: scales 1,
      // 2, 3 with the second entry skipped leave 1 and 3.
      id_dep[t].push_back(id);
      varscale[t].push_back(scales[t][i]);
    }
    num[t] = static_cast<int32_t>(id_dep[t].size());
  }
  if (outputlight) {
    id_par = bgm_locate_global("par");
    id_extc = bgm_locate_global("extc_coef");
  }
  for (int t = 0; t < n_totals; ++t) {
    if (num[t] >= 1) id_total[t] = bgm_define_diag_variable(totals[t].name, totals[t].units, totals[t].longname);
  }
  if (outputlight) {
    id_totals_light = bgm_define_diag_variable("light", "W/m2", "Shortwave light flux");
    id_totals_par = bgm_define_diag_variable("par", "W/m2", "Photosynthetically active light flux");
    id_totals_uv = bgm_define_diag_variable("uv", "W/m2", "Ultraviolet light flux");
    id_totals_extc = bgm_define_diag_variable("extc", "W/m2", "Light extinction coefficient");
  }
}

void bgm_totals_data_t::calculate(column_list& column, int32_t k) {
  for (int t = 0; t < n_totals; ++t) {
    if (num[t] < 1) continue;
    double sum = 0.0;
    for (int32_t i = 0; i < num[t]; ++i) sum += column(id_dep[t][i]).cell(k) * varscale[t][i];
    column(id_total[t]).cell(k) = sum;
  }
  if (outputlight) {
    const double p = column(id_par).cell(k);
    // A par of 43 gives a light of 100 and, below, a uv of 5.
    const double light = p / 0.43;
    column(id_totals_light).cell(k) = light;
    column(id_totals_par).cell(k) = p;
    column(id_totals_uv).cell(k) = 0.05 * light;
    column(id_totals_extc).cell(k) = column(id_extc).cell(k);
  }
}

}  // namespace bgm_totals

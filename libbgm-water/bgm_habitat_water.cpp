// Water-column habitat model: configuration and the fish tolerance index.
#include "libbgm-water/bgm_habitat_water.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "libbgm-water/bgm_nml.hpp"

namespace bgm_habitat_water {

using namespace bgm_core;

// Scores each water layer as fish habitat, from 0 to 1, for up to max_fish groups. define has to
// run first: it reads the switches and per-group parameters, registers one diagnostic per group
// and looks up the oxygen saturation and temperature indices. calculate then shifts each group's
// critical saturation with temperature, passes it to fish_index and stores the result in that
// group's diagnostic. It changes no fluxes, and with simfishtolerance off it does nothing.
int32_t diag_level = 10;

namespace {
constexpr int32_t max_fish = 20;
constexpr int32_t max_mtox = 10;
}  // namespace

// Saturating response to the oxygen above oc, divided by its value at 100 % so that full
// saturation scores exactly 1. With oc = 10, ko = 10 and o = 55 this is (45/55)/0.9, about 0.91;
// supersaturated water is capped at 1.
double fish_index(double o, double oc, double ko) {
  // Even full saturation does not reach the critical level: nothing to normalise by, and the
  // water is no habitat.
  if (o <= oc || oc >= 100.0) return 0.0;
  const double full = (100.0 - oc) / (100.0 - oc + ko);
  return std::min(1.0, ((o - oc) / (o - oc + ko)) / full);
}

void bgm_habitat_water_data_t::define(int32_t namlst) {
  bool fish = false, clear = false, cyano = false, metal = false;
  // A value no file gives marks num_fish as not given; any value it gives, negative ones too, counts.
  constexpr int32_t not_given = std::numeric_limits<int32_t>::min();
  int32_t nfish = not_given;
  std::vector<double> alpha(max_fish, 1.0), tmax(max_fish, 40.0), taccl(max_fish, 0.0), ocrit(max_fish, 10.0),
      ko(max_fish, 10.0), lims(max_mtox, 0.0);
  std::vector<std::string> mtox_vars(max_mtox);
  bgm_nml::read_group_or_stop(namlst, "bgm_habitat_water",
                              {{"simfishtolerance", fish},
                               {"num_fish", nfish},
                               {"fish_alpha", std::span<double>(alpha)},
                               {"fish_tmax", std::span<double>(tmax)},
                               {"fish_taccl", std::span<double>(taccl)},
                               {"fish_ocrit", std::span<double>(ocrit)},
                               {"fish_ko", std::span<double>(ko)},
                               {"simclearwater", clear},
                               {"simcyanorisk", cyano},
                               {"simmetaltox", metal},
                               {"mtox_vars", std::span<std::string>(mtox_vars)},
                               {"mtox_lims", std::span<double>(lims)},
                               {"diag_level", diag_level}});
  simfishtolerance = fish;
  simmetaltox = metal;
  simcyanorisk = cyano;
  simclearwater = clear;
  num_habitats = int32_t(fish) + int32_t(metal) + int32_t(cyano) + int32_t(clear);
  if (simmetaltox) {
    id_mtox = bgm_define_sheet_diag_variable("toxicity", "-", "Suitability");
    num_mtox = 0;
    id_l_mtox.clear();
    mtox_lims.clear();
  }
  if (simfishtolerance) {
    if (nfish == not_given) {
      std::printf(" ERROR in the water-column habitat model: simfishtolerance is on but num_fish is not given\n");
      bgm_stop("");
    }
    // The clamp keeps the copies below inside arrays of max_fish entries: 25 becomes 20, and a
    // negative count becomes 0, which leaves no groups.
    num_fish = std::clamp(nfish, 0, max_fish);
    id_fish.assign(static_cast<size_t>(num_fish), 0);
    for (int32_t i = 1; i <= num_fish; ++i) {
      // fish1 .. fish9, then the characters after "9": fish:, fish;, ... fishD
      id_fish[size_t(i - 1)] = bgm_define_diag_variable(std::string("fish") + static_cast<char>('0' + i), "-",
                                                       "Fish Habittat Suitability");
    }
    id_l_oxys = bgm_locate_variable("OXY_sat");
    // Trims each parameter array to num_fish entries, because calculate walks them with the size
    // of id_fish.
    const auto first = [&](const std::vector<double>& v) {
      return std::vector<double>(v.begin(), v.begin() + num_fish);
    };
    fish_alpha = first(alpha);
    fish_tmax = first(tmax);
    fish_taccl = first(taccl);
    fish_ocrit = first(ocrit);
    fish_ko = first(ko);
  }
  id_e_salt = bgm_locate_global("salinity");
  id_e_extc = bgm_locate_global("extc_coef");
  id_e_temp = bgm_locate_global("temperature");
  id_e_depth = bgm_locate_global("layer_ht");
}

void bgm_habitat_water_data_t::calculate(column_list& column, int32_t k) {
  if (!simfishtolerance) return;
  // Without a saturation variable o is 0, so a group whose critical level is zero or higher scores
  // 0.
  const double o = id_l_oxys > 0 ? column(id_l_oxys).cell(k) : 0.0;
  const double t = id_e_temp > 0 ? column(id_e_temp).cell(k) : 0.0;
  for (size_t i = 0; i < id_fish.size(); ++i) {
    // The min is nonzero only where the product is negative, so with a positive alpha the critical
    // level rises only above fish_tmax. With ocrit 10, alpha 1 and tmax 40, water at 42 degC gives
    // 12.
    const double oc = fish_ocrit[i] - std::min(fish_alpha[i] * (fish_tmax[i] - t), 0.0);
    if (id_fish[i] > 0) column(id_fish[i]).cell(k) = fish_index(o, oc, fish_ko[i]);
  }
}

}  // namespace bgm_habitat_water

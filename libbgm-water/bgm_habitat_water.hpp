// Water-column habitat: a fish tolerance index per fish group from the oxygen saturation and
// temperature of each layer.  Metal toxicity, clear water and cyanobacteria risk are switches
// that are counted (toxicity also gets its diagnostic) but computed by no one here.
#pragma once

#include <cstdint>
#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_habitat_water {

struct bgm_habitat_water_data_t : bgm_core::bgm_model_data_t {
  int32_t num_habitats = 0;  ///< switches that are on, 0 to 4
  int32_t id_mtox = 0;
  std::vector<int32_t> id_fish;
  int32_t id_l_ph = 0, id_l_hab = 0, id_l_aass = 0, id_l_rveg = 0, id_l_bveg = 0, id_l_oxys = 0;
  int32_t id_l_otrc = 0, id_l_oxy = 0, id_l_sav = 0;
  std::vector<int32_t> id_l_mtox;
  int32_t id_e_temp = 0, id_e_salt = 0, id_e_bathy = 0, id_e_matz = 0, id_e_depth = 0, id_e_nearlevel = 0;
  int32_t id_e_extc = 0, id_e_io = 0, id_e_stress = 0, id_e_airtemp = 0;
  bool simfishtolerance = false, simmosquitorisk = false, simcyanorisk = false, simmetaltox = false;
  bool simclearwater = false;
  std::vector<double> mtox_lims;
  std::vector<double> fish_alpha;  ///< rise of the critical saturation above fish_tmax [% degC-1]
  std::vector<double> fish_tmax;   ///< [degC]
  std::vector<double> fish_taccl;  ///< acclimation temperature [degC]
  std::vector<double> fish_ocrit;  ///< critical oxygen saturation [%]
  std::vector<double> fish_ko;     ///< half-saturation of the oxygen response [%]
  int32_t num_mtox = 0, num_fish = 0;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
};

extern int32_t diag_level;

/// Fish tolerance index for oxygen saturation `o` [%] and critical saturation `oc` [%].
double fish_index(double o, double oc, double ko);

}  // namespace bgm_habitat_water

// Habitat suitability of the bed and of cells that fall dry: Ruppia and Chara life stages, and
// galaxiid spawning with the cell's wet and dry times.  Indices only: no fluxes, no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_habitat_benthic {

using stage_ids = std::array<int32_t, 5>;
/// Factors by stage (row, 1 plant .. 5 sprout) and kind (column: salinity, temperature, light,
/// filamentous algae, depth, stress), element [row - 1][column - 1].
using limitation_t = std::array<std::array<double, 6>, 5>;

struct bgm_habitat_benthic_data_t : bgm_core::bgm_model_data_t {
  int32_t num_habitats = 0, id_bird = 0, id_mtox = 0;
  int32_t id_chsi = 0, id_chpl = 0, id_chfl = 0, id_chsd = 0;
  int32_t id_fssi = 0, id_fsdp = 0, id_fssd = 0, id_fsst = 0, id_fsls = 0, id_fsdw = 0, id_fsmt = 0;
  int32_t id_rhsi = 0, id_rhpl = 0, id_rhfl = 0, id_rhsd = 0, id_rhtr = 0, id_rhsp = 0;
  int32_t id_chhsi = 0, id_chhpl = 0, id_chhfl = 0, id_chhsd = 0, id_chhtr = 0, id_chhsp = 0;
  int32_t id_wettime = 0, id_drytime = 0;
  stage_ids id_d_rupfs{}, id_d_rupft{}, id_d_rupfl{}, id_d_rupfa{}, id_d_rupfd{};
  stage_ids id_d_chafs{}, id_d_chaft{}, id_d_chafl{}, id_d_chafa{}, id_d_chafd{}, id_d_chafv{};
  int32_t id_l_salg = 0, id_l_falg = 0, id_d_turb = 0, id_l_ncs1 = 0, id_l_ncs2 = 0, id_l_tau0 = 0;
  int32_t id_l_otrc = 0, id_l_oxy = 0, id_l_sav = 0;
  int32_t id_e_temp = 0, id_e_salt = 0, id_e_bathy = 0, id_e_matz = 0, id_e_depth = 0, id_e_nearlevel = 0,
          id_e_extc = 0, id_e_io = 0, id_e_stress = 0, id_e_airtemp = 0;
  bool simbirdforaging = false, simbenthicprod = false, simfishtolerance = false, simgalaxiidspawning = false,
       simcrabhabitat = false, simruppiahabitat = false, simcharahabitat = false, simmosquitorisk = false,
       simcyanorisk = false, simclearwater = false, simmetaltox = false;
  int32_t num_mtox = 0, n_zones_chara = 0, n_zones_fishspawn = 0;
  std::vector<double> active_zones_chara, active_zones_fishspawn;

  void define(int32_t namlst) override;
  void calculate_riparian(bgm_core::column_list& column, int32_t layer_idx, double pc_wet) override;
};

extern int32_t diag_level;
extern bool extra_diag;

/// Stage values of Ruppia (plant, flower, seed, turion, sprout) and their factors; `io` and
/// `vel` are not used.
void ruppia_habitat_suitability(const bgm_habitat_benthic_data_t& data, double& rhpl, double& rhfl, double& rhsd,
                                double& rhtr, double& rhsp, double depth, double salt, double temp, double extc,
                                double fa, double io, double vel, double pc_wet, limitation_t& limitation);
/// Stage values of Chara (plant, oospore, seed, turion, sprout); `vel` carries the bed stress
/// [N m-2] and `matz` the fine-sediment fraction of the bed.
void chara_habitat_suitability(const bgm_habitat_benthic_data_t& data, double& rhpl, double& rhfl, double& rhsd,
                               double& rhtr, double& rhsp, double depth, double salt, double temp, double extc,
                               double fa, double io, double vel, double pc_wet, double matz,
                               limitation_t& limitation);

}  // namespace bgm_habitat_benthic

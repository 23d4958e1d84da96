// Pesticides: per group a dissolved concentration and one sorbed concentration per sorbent, with
// hydrolysis, a sediment flux and settling of the sorbed parts with their sorbents.  The groups
// come from a CSV parameter table.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_pesticides {

struct pest_sorb_t {
  std::string pest_sorbent;  ///< full registry name of the sorbent variable
  double kpst_sorb = 0;
};

struct pesticide_param_t {
  std::string name;
  double rhydrol = 0, rphoto = 0, ruptake = 0;  ///< [s-1] once loaded
  double theta_hydrol = 0, k_gpp = 0;
  double fsed_pst = 0;  ///< [mmol m-2 s-1] once loaded
  double coef_light_kb_vis = 0, coef_light_kb_uva = 0, coef_light_kb_uvb = 0;
  int32_t sorption_model = 0, num_sorb = 0;
  std::array<pest_sorb_t, 9> sorbents;
};

struct pesticide_data_t : pesticide_param_t {
  std::array<int32_t, 9> id_sorb{}, id_sorbv{};
};

struct bgm_pesticides_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_pstd;
  std::vector<std::array<int32_t, 10>> id_psta;
  std::vector<int32_t> id_psts;
  std::vector<int32_t> id_atmvolat, id_sedflux, id_sorption, id_photolysis, id_hydrolysis, id_uptake, id_settling,
      id_resus, id_total;
  int32_t id_oxy = -1, id_tem = 0, id_sal = 0, id_gpp = -1, id_par = 0, id_nir = 0, id_uva = 0, id_uvb = 0, id_i_0 = 0;
  int32_t resuspension = 0, id_taub = 0;
  int32_t num_pesticides = 0;
  std::vector<pesticide_data_t> pesticides;
  int32_t pst_piston_model = 0;
  bool simsediment = false, simresuspension = false, simsorption = false, simvolatilisation = false;
  bool simphotolysis = false, simuptake = false;

  void define(int32_t namlst) override;
  void calculate_surface(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void equilibrate(bgm_core::column_list& column, int32_t layer_idx) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
  void bgm_pesticides_load_params(const std::string& dbase, const std::vector<int32_t>& the_pesticides);
  bool diagnostics() const { return !id_total.empty(); }
};

extern int32_t diag_level;
/// Reads the groups of a parameter table into entries 1 to 256; false when it cannot be opened.
bool load_csv(const std::string& dbase, std::vector<pesticide_param_t>& table);

}  // namespace bgm_pesticides

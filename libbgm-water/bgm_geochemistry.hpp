// Geochemistry: dissolved components and pure mineral phases kept in chemical equilibrium by the
// equilibrium solver, with kinetic iron and sulfur redox and a bed flux per component.  The
// solver's problem exists once per process, so one geochemistry model can be active.
#pragma once

#include <array>
#include <string>

#include "foundation/farray.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_geochemistry {

constexpr int32_t max_vars = 20;                  ///< slots of the per-variable arrays
constexpr int32_t max_components = max_vars - 3;  ///< requested components ("pH", "pe", "ubalchg" follow)

struct bgm_geochemistry_data_t : bgm_core::bgm_model_data_t {
  std::array<int32_t, max_vars> id_comp{}, id_mins{}, id_cdep{}, id_mdep{};  ///< element i-1 for variable i
  std::array<bool, max_vars> component_linked{}, mineral_linked{};
  int32_t num_comp = 0, num_mins = 0;
  int32_t id_ph = 0, id_c_pco2 = 0, id_o_oxy = 0, id_temp = 0, id_sal = 0;
  int32_t id_feii = 0, id_feiii = 0, id_h2s = 0, id_so4 = 0;
  std::array<int32_t, max_vars> id_gcdiag{};
  int32_t id_noncon = 0;
  bool simeq = false;
  double riron_red = 0;       ///< [s-1]
  double theta_iron_red = 0;  ///< [nondim]
  double kiron_red = 0;       ///< [mmol O2 m-3]
  double riron_aox = 0;       ///< [s-1]
  double riron_box = 0;       ///< [s-1]
  double theta_iron_ox = 0;
  double rsulf_red = 0;  ///< [s-1]
  double theta_sulf_red = 0;
  double ksulf_red = 0;  ///< [mmol O2 m-3]
  double rsulf_ox = 0;   ///< [s-1]
  double theta_sulf_ox = 0;
  double ksulf_ox = 0;  ///< [mmol O2 m-3]
  double speciation_dt = 0;
  std::array<double, max_vars> fsed_gch{};  ///< [mmol m-2 s-1]
  std::array<double, max_vars> ksed_gch_o2{}, ksed_gch_ph{};
  std::array<double, max_vars> w_gch{};   ///< [m s-1]
  fv::farray<double> disscomp, partcomp;  ///< [mmol m-3]
  fv::farray<std::string> listdisstransvars, listparttransvars;
  int32_t n_gcdiag = 0;

  void define(int32_t namlst) override;
  void initialize(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void equilibrate(bgm_core::column_list& column, int32_t layer_idx) override;

 private:
  int32_t diss_index(int32_t i) const {
    return component_linked[size_t(i - 1)] ? id_cdep[size_t(i - 1)] : id_comp[size_t(i - 1)];
  }
  int32_t min_index(int32_t i) const {
    return mineral_linked[size_t(i - 1)] ? id_mdep[size_t(i - 1)] : id_mins[size_t(i - 1)];
  }
  void gather(bgm_core::column_list& column, int32_t k, fv::farray<double>& diss,
              fv::farray<double>& part) const;
  void scatter(bgm_core::column_list& column, int32_t k, const fv::farray<double>& diss,
               const fv::farray<double>& part) const;
};

}  // namespace bgm_geochemistry

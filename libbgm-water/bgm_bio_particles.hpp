// Bio-particles: Lagrangian particles of decaying organic mass, handed over one at a time by a
// particle model, that return what they lose to the water column as oxygen demand, nutrients
// and dissolved organic matter, and whose properties are summed into diagnostics.
#pragma once

#include <array>
#include <cstdint>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_bio_particles {

struct bgm_bio_particles_data_t : bgm_core::bgm_model_data_t {
  /// Sums of particle properties 1..13 and 16 ("bioptm01".."bioptm13", "bioptm16"); entry p-1
  /// for property p, 0 for properties without a diagnostic.
  std::array<int32_t, 16> id_ptm_sum{};
  /// Properties 1..13 and 16 of the last particle ("bioptm101".."bioptm113", "bioptm116").
  std::array<int32_t, 16> id_ptm_last{};
  int32_t id_ptm_14 = 0, id_ptm_15 = 0, id_ptm_17 = 0, id_ptm_18 = 0;  ///< total vvel, mass, birth, age
  int32_t id_ptm114 = 0, id_ptm115 = 0, id_ptm117 = 0, id_ptm118 = 0;  ///< last vvel, mass, birth, age
  int32_t id_ptm_00 = 0;                                               ///< total count
  int32_t id_d_oxy = 0, id_d_dc = 0, id_d_dn = 0, id_d_dp = 0;
  int32_t id_oxy = 0, id_amm = 0, id_nit = 0, id_frp = 0, id_doc = 0, id_don = 0, id_dop = 0;
  int32_t id_lht = 0, id_larea = 0;
  double vvel_new = 0, vvel_old = 0;              ///< sinking velocity, young and old [m s-1]
  double decay_rate_new = 0, decay_rate_old = 0;  ///< mass decay rate, young and old [s-1]
  double x_dwww = 0;                              ///< dry to wet weight [g g-1]
  double x_cdw = 0;                               ///< carbon to dry weight [g g-1]
  double x_nc = 0, x_pc = 0;                      ///< released N:C and P:C [mmol mmol-1]
  double mass_limit = 0;                          ///< mass at which a particle is flagged [g]

  void define(int32_t namlst) override;
  void particle_bgc(bgm_core::column_list& column, int32_t layer_idx, int32_t& ppid,
                    bgm_core::col_view partcl) override;
};

extern int32_t diag_level;
extern bool extra_diag;

}  // namespace bgm_bio_particles

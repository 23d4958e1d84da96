/*
 * Fills an allocated configuration with its starting values, so that a later step can tell a value
 * that was given from one that was not. The global options get plain defaults, while the parameter
 * arrays are filled with marks over whatever length the allocation chose. The class id and the
 * carbon model id decide which constituents are touched. The call has to come after model,
 * default_mat and mat are allocated and before any setting is parsed into them, because it
 * overwrites what it finds.
 */
#include "libwqm-core/fvwq_set_defaults.hpp"

#include "libwqm-core/fvwq_cfg_util.hpp"

namespace ravlenfv_wq {
namespace {

using fvwq_type_mod::fvwq_sim_material_type;
using fvwq_type_mod::fvwq_wq_model_type;

/// Parameter arrays of a constituent: reals not given, flags not given, logicals off.
void mark_not_given(fvwq_wq_model_type& c) {
  c.pelagic_realparams.fill(fvwq_cfg_util::not_given());
  c.pelagic_intflags.fill(-1);
  c.pelagic_boolflags.fill(fv::ffalse);
}

/// The three model ids and the four gas-exchange ids of oxygen and nitrogen.
void reset_ids_with_gas(fvwq_wq_model_type& c) {
  // The model ids start at 0, but the gas-exchange ids at -1, because there -1 is the mark for not
  // given.
  c.pelagic_model_id = 0;
  c.benthic_ben_flx_model_id = 0;
  c.benthic_model_id = 0;
  c.schmidt_model_id.fill(-1);
  c.piston_model_id.fill(-1);
}

void reset_ids(fvwq_wq_model_type& c) {
  c.pelagic_model_id = 0;
  c.benthic_ben_flx_model_id = 0;
  c.benthic_model_id = 0;
}

/// Logical flags from the catalogue defaults of the constituent's variant.
template <typename Table>
void catalogue_boolflags(fvwq_wq_model_type& c, const Table& table) {
  const auto& variant = table(c.pelagic_model_id);
  for (int64_t i = 1; i <= c.pelagic_boolflags.size(); ++i)
    c.pelagic_boolflags(i) = fv::to_flogical(fvwq_cfg_util::truth(variant.default_boolflags(i)));
}

void mark_not_given(fvwq_sim_material_type& m) {
  m.realparams.fill(fvwq_cfg_util::not_given());
  m.intflags.fill(-1);
  m.boolflags.fill(fv::ffalse);
}

}  // namespace

void fvwq_set_defaults(fvwq_ctrl_ravlen& ctrl) {
  using fvwq_cfg_util::msg;
  ravlenfv_wq::open_log();
  msg(" ");
  msg("Setting WQ Module defaults...");

  auto& m = *ctrl.model;
  const int32_t cls = ctrl.ravlen_wq_model_id;
  // Carbon can be absent in any class from 1 on, so it has its own condition, and the class 2
  // constituents below do not depend on it.
  const bool carbon_on = cls >= 1 && ctrl.wq_model_ids.pelagic(2) != -1;
  const auto& lib = ctrl.model_library;

  m.wq_solution_method = 1;
  m.wq_display_minmax = false;
  m.wq_link_bottom_drag = false;
  m.wq_link_surface_drag = false;
  m.wq_link_water_density = false;
  m.wq_link_water_clarity = false;
  m.wq_link_ext_par = true;
  m.wq_link_solar_shade = false;
  m.wq_link_rain_loss = false;
  m.wq_link_wave_stress = false;
  m.wq_wave_factor = 1.0f;
  m.wq_do_particle_bgc = false;
  m.wq_do_2d_atm_flux = true;
  m.wq_do_zone_averaging = false;
  m.wq_do_limiter = false;
  m.wq_no_glob_lim = false;
  m.wq_glob_min = -100000.0f;
  m.wq_glob_max = 100000.0f;
  m.wq_base_par_extinction = 0.0f;
  m.wq_ext_tss_extinction = false;
  m.wq_tss_par_extinction = 0.0f;
  m.wq_init_values_file.clear();
  m.wq_route_table_file.clear();
  m.wq_n_equil_substep = 1;
  m.wq_min_water_depth = 0.04f;
  m.wq_delete_nmls = 1;

  reset_ids_with_gas(m.oxygen);
  mark_not_given(m.oxygen);

  if (carbon_on) {
    reset_ids_with_gas(m.carbon);
    mark_not_given(m.carbon);
  }

  if (cls >= 2) {
    reset_ids(m.silica);
    mark_not_given(m.silica);
    // Has to follow mark_not_given, which turns the same flags off and would wipe out the
    // catalogue values.
    catalogue_boolflags(m.silica, lib.pelagic_silica_model);

    reset_ids_with_gas(m.nitrogen);
    mark_not_given(m.nitrogen);
    catalogue_boolflags(m.nitrogen, lib.pelagic_nitrogen_model);

    reset_ids(m.phosphorus);
    mark_not_given(m.phosphorus);
    catalogue_boolflags(m.phosphorus, lib.pelagic_phosphorus_model);

    // The spare last element of phytos lies past nwq_phy and is left as it is.
    for (int32_t g = 1; g <= ctrl.nwq_phy && g <= m.phytos.size(); ++g) {
      auto& p = m.phytos(g);
      p.phy_model_id = ctrl.nwq_phy_setup(3, g);
      p.name = gen_string::fit(ctrl.nwq_phy_names(g), fvwq_type_mod::name_len);
      p.phyto_realparams.fill(fvwq_cfg_util::not_given());
      p.phyto_intflags.fill(-1);
      // Has to follow the fill above, which would reset both codes to -1. Flags 4 and 6 come from
      // rows 1 and 2 of the setup table, and the size tests allow for short variants: one with 5
      // flags takes only the first code.
      if (p.phyto_intflags.size() >= 4) p.phyto_intflags(4) = ctrl.nwq_phy_setup(1, g);
      if (p.phyto_intflags.size() >= 6) p.phyto_intflags(6) = ctrl.nwq_phy_setup(2, g);
      // Groups start with their logical flags on, where mark_not_given starts those of a
      // constituent off.
      p.phyto_boolflags.fill(fv::ftrue);
    }
  }

  if (cls >= 3) {
    reset_ids(m.organics);
    mark_not_given(m.organics);
  }

  // The particle-group tables exist only when the host has particle groups.
  m.oxygen.ptmbgc_realparams.fill(fvwq_cfg_util::not_given());
  m.oxygen.ptmbgc_intflags.fill(-1);
  m.oxygen.ptmbgc_boolflags.fill(fv::ffalse);

  auto mark_material = [&](fvwq_type_mod::fvwq_material_ctrl& mat, bool organics) {
    mark_not_given(mat.oxygen);
    if (carbon_on) mark_not_given(mat.carbon);
    if (cls >= 2) {
      mark_not_given(mat.silica);
      mark_not_given(mat.nitrogen);
      mark_not_given(mat.phosphorus);
      if (organics) mark_not_given(mat.organics);
    }
  };
  for (int32_t k = 1; k <= ctrl.nwq_mat_blocks && k <= ctrl.mat.size(); ++k) {
    // Empties all ten id positions of a block. default_mat gets no such mark and keeps the zero
    // ids it was created with.
    ctrl.mat(k).id.fill(fvwq_type_mod::no_material_id);
    mark_material(ctrl.mat(k), true);
  }
  mark_material(*ctrl.default_mat, cls >= 3);

  msg("Successfully set WQ Module defaults");
  ravlenfv_wq::close_log();
}

}  // namespace ravlenfv_wq

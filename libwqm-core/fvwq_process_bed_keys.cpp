// Material blocks: one sediment flux per command for the material ids of the block.
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {
namespace {

/// One flux command: slot of the material's constituent array, gate, and, where the flux has a
/// bound check, the catalogue entry's parameter index, molar mass and constituent label.
struct flux_command {
  const char* name;
  int constituent;  ///< 1 oxygen ... 6 organic matter (gate entry and record)
  int slot;
  int min_variant;
  int bound_index;  ///< 0: no bound check
  float molar_mass;
  const char* label;
};

constexpr flux_command flux_commands[] = {
    {"OXYGENFLUX", 1, 1, 0, 1, fvwq_cfg_util::m_oxygen, "oxygen"},
    {"CARBONDIOXIDEFLUX", 2, 1, 0, 0, 0.0f, ""},
    {"METHANEFLUX", 2, 4, 1, 0, 0.0f, ""},
    {"SILICATEFLUX", 3, 1, 0, 1, fvwq_cfg_util::m_silica, "silicate"},
    {"AMMONIUMFLUX", 4, 1, 0, 1, fvwq_cfg_util::m_nitrogen, "inorganic nitrogen (ammonium)"},
    {"NITRATEFLUX", 4, 4, 0, 4, fvwq_cfg_util::m_nitrogen, "inorganic nitrogen (nitrate)"},
    {"NITROUSOXIDEFLUX", 4, 7, 1, 0, 0.0f, ""},
    {"NITRITEFLUX", 4, 10, 2, 0, 0.0f, ""},
    {"FRPFLUX", 5, 1, 0, 1, fvwq_cfg_util::m_phosphorus, "inorganic phosphorus (FRP)"},
    {"PARTICULATEORGCFLUX", 6, 1, 0, 0, 0.0f, ""},
    {"DOCFLUX", 6, 2, 0, 2, fvwq_cfg_util::m_carbon, "organic matter"},
    {"PARTICULATEORGNFLUX", 6, 3, 0, 0, 0.0f, ""},
    {"DONFLUX", 6, 4, 0, 4, fvwq_cfg_util::m_nitrogen, "organic matter"},
    {"PARTICULATEORGPFLUX", 6, 5, 0, 0, 0.0f, ""},
    {"DOPFLUX", 6, 6, 0, 6, fvwq_cfg_util::m_phosphorus, "organic matter"},
};

fvwq_type_mod::fvwq_sim_material_type& material_part(fvwq_type_mod::fvwq_material_ctrl& mat,
                                                     int constituent) {
  switch (constituent) {
    case 1:
      return mat.oxygen;
    case 2:
      return mat.carbon;
    case 3:
      return mat.silica;
    case 4:
      return mat.nitrogen;
    case 5:
      return mat.phosphorus;
    default:
      return mat.organics;
  }
}

/// The catalogue's benthic-flux variant of the constituent, for its bound check.
template <typename F>
void with_flux_variant(const fvwq_ctrl_ravlen& ctrl, int constituent, F&& f) {
  const auto& lib = ctrl.model_library;
  const auto& m = *ctrl.model;
  switch (constituent) {
    case 1:
      f(lib.benthic_oxygen_flux_model(m.oxygen.benthic_ben_flx_model_id));
      break;
    case 3:
      f(lib.benthic_silica_flux_model(m.silica.benthic_ben_flx_model_id));
      break;
    case 4:
      f(lib.benthic_nitrogen_flux_model(m.nitrogen.benthic_ben_flx_model_id));
      break;
    case 5:
      f(lib.benthic_phosphorus_flux_model(m.phosphorus.benthic_ben_flx_model_id));
      break;
    default:
      f(lib.benthic_organics_flux_model(m.organics.benthic_ben_flx_model_id));
      break;
  }
}

}  // namespace

void process_bed_specs(parse_context& pc, fvwq_type_mod::fvwq_material_ctrl& mat) {
  const std::string c = gen_string::trim_right(pc.command);
  for (const auto& fc : flux_commands) {
    if (c != fc.name) continue;
    auto& params = material_part(mat, fc.constituent).realparams;
    if (pc.ctrl.wq_model_ids.pelagic(fc.constituent) < fc.min_variant) {
      warn_ignored(pc);
      return;
    }
    if (fc.slot > params.size()) {
      // The class does not simulate the flux although the model gate is open.
      warn_ignored(pc);
      return;
    }
    std::span<float> dest(params.ptr(fc.slot), 1);
    if (fc.bound_index == 0) {
      triage_token_pelagic_r(pc, fc.constituent, fc.min_variant, dest);
      return;
    }
    const bool mgl = fvwq_cfg_util::mgl_mode(pc.ctrl.wq_units);
    const char* unit = mgl ? "mg/m2/d" : "mmol/m2/d";
    with_flux_variant(pc.ctrl, fc.constituent, [&](const auto& variant) {
      const bound_args b(variant, {fc.bound_index}, {fvwq_cfg_util::mass_factor(mgl, fc.molar_mass)}, {unit},
                         fc.label);
      const bound_check check = b.view();
      triage_token_pelagic_r(pc, fc.constituent, fc.min_variant, dest, &check);
    });
    return;
  }
  if (c == "ENDMATERIAL") {
    pc.mat_flag = false;
    return;
  }
  report_error(pc, -3,
               "ERROR: unrecognised material flag " + c + " in materials block of WQ Module control file ");
}

}  // namespace ravlenfv_wq::fvwq_process_control_file

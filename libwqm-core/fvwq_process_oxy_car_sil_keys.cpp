// Oxygen, carbon and silica blocks of the water-quality control file.
#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {
namespace {

using fvwq_cfg_util::msg;

/// A reader whose destination slots exist only for a simulated constituent: with the gate
/// closed the reader warns without touching the slots.
bool gated_slots(parse_context& pc, int k, int m, std::span<float> dest) {
  // Variants below m, which include a negative one when m is 0, and an empty span are handled
  // alike, so a caller may pass the result of slots() without testing it first.
  if (pc.ctrl.wq_model_ids.pelagic(k) < m || dest.empty()) {
    warn_ignored(pc);
    return false;
  }
  return true;
}

/// A minimum and maximum pair in slots 1 and 2, read with its bound check, then the minimum
/// must lie below the maximum.
template <typename Variant>
void read_minmax(parse_context& pc, int k, fv::farray<float>& params, const Variant& variant, float factor,
                 std::string_view unit, std::string_view label) {
  // The order test is skipped unless both steps report success, so a pair that was not fully read
  // is not compared.
  if (!read_checked(pc, k, 0, params, 1, variant, {factor, factor}, {unit, unit}, label)) return;
  if (pc.read_status != 0) return;
  check_minmax(pc, params(1), params(2), label, static_cast<int32_t>(label.size()));
}

}  // namespace

// Handles one line of the oxygen block. Unlike the carbon and silica readers it has no early exit
// on the model id, so its commands are tried for any id.
void process_oxy_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& oxy = ctrl.model->oxygen;
  const auto& lib = ctrl.model_library;
  prepare_value(pc);
  const bool mgl = fvwq_cfg_util::mgl_mode(ctrl.wq_units);
  const float f = fvwq_cfg_util::conc_factor(mgl, fvwq_cfg_util::m_oxygen);
  const char* conc = mgl ? "mg/L" : "mmol/m3";
  const std::string c = cmd(pc);

  if (c == "PISTONMODEL" || c == "OXYGENPISTONMODEL") {
    const std::string v = val(pc);
    const auto& table = lib.surface_oxygen_piston_model;
    // The value may be a model name or its number. Ids count from 1 and the table from 0, so the
    // value 2 and the name in table(1) both give id 2; the size test ends the loop early for a
    // shorter table.
    for (int p = 1; p <= 9; ++p) {
      if (p - 1 > table.ubound()) break;
      if (v == gen_string::trim_right(table(p - 1).name) || v == gen_string::int2str_s(p))
        oxy.piston_model_id(1) = p;
    }
    // The loop leaves the id alone when nothing matches, so a negative id here means that no model
    // has been chosen by this line or before.
    if (oxy.piston_model_id(1) < 0)
      report_error(pc, -4, "ERROR: invalid oxygen piston model specified: " + v);
  } else if (c == "SCHMIDTMODEL" || c == "OXYGENSCHMIDTMODEL") {
    msg("    WARNING: ignoring oxygen schmidt model command", "- oxygen schmidt model must == 2");
  } else if (c == "OXYGENMINMAX" || c == "MINMAX") {
    read_minmax(pc, 1, oxy.pelagic_realparams, lib.pelagic_oxygen_model(oxy.pelagic_model_id), f, conc,
                "oxygen");
  } else if (c == "OXYGENBENTHIC" || c == "BENTHIC") {
    // Fills slots 2 and 3 of the default material: a concentration that needs the unit factor and
    // a dimensionless number that does not.
    read_checked(pc, 1, 0, ctrl.default_mat->oxygen.realparams, 2,
                 lib.benthic_oxygen_flux_model(oxy.benthic_ben_flx_model_id), {f, 1.0f}, {conc, "[-]"},
                 "oxygen");
  } else {
    end_or_unknown(pc, "ENDOXYGENMODEL", pc.oxy_flag, "oxygen model block of water quality control file");
  }
}

// Handles one line of the carbon block: fixed models are answered with a warning, real values go
// through the two tables and run_real, and the model and alkalinity choices have their own
// branches. A matching branch returns, so end_or_unknown at the end sees the names left over.
void process_car_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& car = ctrl.model->carbon;
  prepare_value(pc);
  const std::string c = cmd(pc);
  if (ctrl.ravlen_wq_model_id == 0) {
    if (c == "ENDCARBONMODEL") pc.car_flag = false;
    return;
  }

  // Real-valued commands: slots of the carbon record (or of the default material), gate variant.
  struct real_command {
    const char* name;
    bool material;
    // 1-based first slot of n neighbouring ones: METHANEOXIDATION fills 15, 16 and 17.
    int first;
    int n;
    // Compared with the carbon variant: 0 admits any variant from 0 up, while the methane rows
    // need at least 1 or 2.
    int min_variant;
  };
  static constexpr real_command reals[] = {
      {"CARBONDIOXIDEMINMAX", false, 1, 2, 0},
      {"PHMINMAX", false, 4, 2, 0},
      {"METHANEMINMAX", false, 11, 2, 1},
      {"CARBONDIOXIDEIONICSTRENGTH", false, 7, 1, 0},
      {"CARBONDIOXIDEATMOSPHERICCONCENTRATION", false, 8, 1, 0},
      {"METHANEATMOSPHERICCONCENTRATION", false, 14, 1, 1},
      {"METHANEOXIDATION", false, 15, 3, 1},
      {"METHANEEBULLITIONPARAMETER", false, 18, 1, 2},
  };
  static constexpr real_command benthic[] = {
      {"CARBONDIOXIDEBENTHICFLUX", true, 2, 2, 0},
      {"METHANEBENTHICFLUX", true, 5, 2, 1},
  };

  if (c == "CARBONDIOXIDEPISTONMODEL") {
    msg("    WARNING: ignoring carbon dioxide piston model command",
        "- carbon dioxide piston model must == 7");
    return;
  }
  if (c == "CARBONDIOXIDESCHMIDTMODEL") {
    msg("    WARNING: ignoring carbon dioxide schmidt model command",
        "- carbon dioxide schmidt model must == 2");
    return;
  }
  if (c == "METHANEPISTONMODEL") {
    msg("    WARNING: ignoring methane piston model command", "- methane piston model must == 8");
    return;
  }
  if (c == "METHANESCHMIDTMODEL") {
    msg("    WARNING: ignoring methane schmidt model command", "- methane schmidt model must == 4");
    return;
  }
  // One path serves both tables: the material flag picks the record, and the gate runs first so
  // that the reader is not called with an empty destination.
  auto run_real = [&](const real_command& rc) {
    auto& params = rc.material ? ctrl.default_mat->carbon.realparams : car.pelagic_realparams;
    auto dest = slots(params, rc.first, rc.n);
    if (!gated_slots(pc, 2, rc.min_variant, dest)) return;
    triage_token_pelagic_r(pc, 2, rc.min_variant, dest);
  };
  for (const auto& rc : reals)
    if (c == rc.name) return run_real(rc);

  if (c == "CARBONDIOXIDEMODEL") {
    if (ctrl.wq_model_ids.pelagic(2) < 0 || car.pelagic_intflags.size() < 1) {
      warn_ignored(pc);
      return;
    }
    const std::string v = val(pc);
    if (v == "HALTAFALL") {
      car.pelagic_intflags(1) = 1;
    } else if (v == "BUTLER") {
      car.pelagic_intflags(1) = 2;
    } else if (v == "GEOCHEM") {
      // The choice is stored as 0 even though it is reported as an error; a name that is not known
      // leaves the flag unchanged.
      car.pelagic_intflags(1) = 0;
      report_error(pc, -3, "ERROR: geochem carbon dioxide model not yet functional  ");
    } else {
      report_error(pc, -3, "ERROR: reading single text value " + v + " specified for " + c);
    }
    return;
  }
  if (c == "ALKALINITYMODE") {
    if (ctrl.wq_model_ids.pelagic(2) < 0 || car.pelagic_intflags.size() < 2) {
      warn_ignored(pc);
      return;
    }
    // The integer is read straight into flag 2, which is why the size test above asks for two
    // entries.
    triage_token_pelagic_i(pc, 2, 0, car.pelagic_intflags(2));
    return;
  }
  for (const auto& rc : benthic)
    if (c == rc.name) return run_real(rc);
  end_or_unknown(pc, "ENDCARBONMODEL", pc.car_flag, "carbon model block of WQ Module control file");
}

void process_sil_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& sil = ctrl.model->silica;
  const auto& lib = ctrl.model_library;
  prepare_value(pc);
  const std::string c = cmd(pc);
  // Silica needs model id 2 or higher; below that only the end command has an effect.
  if (ctrl.ravlen_wq_model_id < 2) {
    if (c == "ENDSILICATEMODEL") pc.sil_flag = false;
    return;
  }
  const bool mgl = fvwq_cfg_util::mgl_mode(ctrl.wq_units);
  const char* conc = mgl ? "mg/L" : "mmol/m3";

  if (c == "MINMAX" || c == "SILICATEMINMAX") {
    const float f = fvwq_cfg_util::conc_factor(mgl, fvwq_cfg_util::m_silica);
    read_minmax(pc, 3, sil.pelagic_realparams, lib.pelagic_silica_model(sil.pelagic_model_id), f, conc,
                "silicate");
  } else if (c == "OXYGEN") {
    if (ctrl.wq_model_ids.pelagic(3) < 0 || sil.pelagic_boolflags.size() < 1) {
      warn_ignored(pc);
      return;
    }
    const std::string v = val(pc);
    if (v == "OFF")
      sil.pelagic_boolflags(1) = fv::ffalse;
    else if (v == "ON")
      sil.pelagic_boolflags(1) = fv::ftrue;
    else
      report_error(pc, -4, "ERROR: invalid silica oxygen flag specified: " + v);
  } else if (c == "BENTHIC" || c == "SILICATEBENTHIC") {
    // The first benthic value is an oxygen concentration, so it is converted with the molar mass
    // of oxygen and not with the silica factor used for MINMAX.
    const float fo = fvwq_cfg_util::conc_factor(mgl, fvwq_cfg_util::m_oxygen);
    read_checked(pc, 3, 0, ctrl.default_mat->silica.realparams, 2,
                 lib.benthic_silica_flux_model(sil.benthic_ben_flx_model_id), {fo, 1.0f}, {conc, "[-]"},
                 "silicate");
  } else {
    end_or_unknown(pc, "ENDSILICATEMODEL", pc.sil_flag, "silica model block of WQ Module control file");
  }
}

}  // namespace ravlenfv_wq::fvwq_process_control_file

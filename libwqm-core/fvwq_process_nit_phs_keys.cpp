// Inorganic nitrogen and inorganic phosphorus blocks of the water-quality control file.
#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {

using fvwq_cfg_util::conc_factor;
using fvwq_cfg_util::mass_factor;
using fvwq_cfg_util::setb;

// Handles one line of an open inorganic nitrogen block: the command picks a run of consecutive
// slots in the pelagic parameters, or in the default material for the benthic commands. Each value
// travels with a unit factor and label, because the catalogue bounds are in model units while
// messages quote the units of the control file.
void process_nit_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& nit = ctrl.model->nitrogen;
  const auto& lib = ctrl.model_library;
  prepare_value(pc);
  const std::string c = cmd(pc);
  constexpr std::string_view label = "inorganic nitrogen";
  // Below class 2 the block's lines are passed over without a warning, but the end command must
  // still clear the flag, or run would keep sending later lines here.
  if (ctrl.ravlen_wq_model_id < 2) {
    if (c == "ENDINORGANICNITROGENMODEL") pc.nit_flag = false;
    return;
  }
  const bool mgl = fvwq_cfg_util::mgl_mode(ctrl.wq_units);
  const float cn = conc_factor(mgl, fvwq_cfg_util::m_nitrogen);
  const float co = conc_factor(mgl, fvwq_cfg_util::m_oxygen);
  const float mn = mass_factor(mgl, fvwq_cfg_util::m_nitrogen);
  const char* conc = mgl ? "mg/L" : "mmol/m3";
  const char* rate = mgl ? "mg/L/d" : "mmol/m3/d";
  const char* flux = mgl ? "mg/m2/d" : "mmol/m2/d";
  const auto& pel = lib.pelagic_nitrogen_model(nit.pelagic_model_id);
  auto& p = nit.pelagic_realparams;

  // Reads minimum and maximum into slots first and first + 1. The order check runs only after a
  // successful read, and an equal pair is refused as well.
  auto minmax = [&](int first) {
    if (!read_checked(pc, 4, 0, p, first, pel, {cn, cn}, {conc, conc}, label)) return;
    check_minmax(pc, p(first), p(first + 1), label, static_cast<int32_t>(label.size()));
  };

  if (c == "AMMONIUMMINMAX") {
    minmax(1);
  } else if (c == "NITRATEMINMAX") {
    minmax(4);
  } else if (c == "NITRIFICATION") {
    // Slot 8 holds an oxygen concentration, so it takes the oxygen factor and not the nitrogen
    // one.
    read_checked(pc, 4, 0, p, 7, pel, {1.0f, co, 1.0f}, {"/d", conc, "[-]"}, label);
  } else if (c == "DENITRIFICATION") {
    // The destination is tested before the read because the model gate can be open while the
    // parameter array has no slots 10 to 12.
    auto dest = slots(p, 10, 3);
    if (pc.ctrl.wq_model_ids.pelagic(4) < 0 || dest.empty()) {
      warn_ignored(pc);
      return;
    }
    const bound_args b(pel, {10, 11, 12}, {1.0f, co, 1.0f}, {"/d", conc, "[-]"}, label);
    const bound_check check = b.view();
    std::string name;
    triage_token_pelagic_comb(pc, 4, 0, dest, name, &check);
    if (name == "MICHAELISMENTEN" || name == "EXPONENTIAL") {
      // OXYGEN writes this same flag 5, so the later of the two lines in a block decides:
      // DENITRIFICATION after OXYGEN == OFF turns it on again.
      setb(nit.pelagic_boolflags, 5, true);
      if (nit.pelagic_intflags.size() >= 2) nit.pelagic_intflags(2) = name == "MICHAELISMENTEN" ? 1 : 2;
    } else {
      report_error(pc, -4, "ERROR: invalid denitrification oxygen model specified: " + name);
    }
  } else if (c == "OXYGEN") {
    if (ctrl.wq_model_ids.pelagic(4) < 0) {
      warn_ignored(pc);
      return;
    }
    const std::string v = val(pc);
    if (v == "OFF" || v == "ON")
      setb(nit.pelagic_boolflags, 5, v == "ON");
    else
      report_error(pc, -4, "ERROR: invalid nitrogen oxygen flag specified: " + v);
  } else if (c == "ANAEROBICOXIDATIONOFAMMONIUM") {
    // The rate in slot 13 shares the concentration factor, since the per-day part is the same in
    // both unit systems.
    read_checked(pc, 4, 0, p, 13, pel, {cn, cn, cn}, {rate, conc, conc}, label);
  } else if (c == "DISSNITRATEREDUCTIONTOAMMONIUM") {
    read_checked(pc, 4, 0, p, 16, pel, {1.0f, co}, {"/d", conc}, label);
  } else if (c == "ATMOSPHERICDEPOSITION") {
    // The deposition flux is per area, not per volume, so slot 19 needs the mass factor while slot
    // 18 takes the concentration factor.
    read_checked(pc, 4, 0, p, 18, pel, {cn, mn, 1.0f}, {conc, flux, "[-]"}, label);
  } else if (c == "AMMONIUMBENTHIC" || c == "NITRATEBENTHIC") {
    const auto& ben = lib.benthic_nitrogen_flux_model(nit.benthic_ben_flx_model_id);
    // These go to the default material, right behind the flux each belongs to: ammonium flux is
    // slot 1 with its parameters in 2 and 3, nitrate flux is slot 4 with 5 and 6.
    read_checked(pc, 4, 0, ctrl.default_mat->nitrogen.realparams, c == "AMMONIUMBENTHIC" ? 2 : 5, ben,
                 {co, 1.0f}, {conc, "[-]"}, label);
  } else {
    end_or_unknown(pc, "ENDINORGANICNITROGENMODEL", pc.nit_flag,
                   "nitrogen model block of WQ Module control file");
  }
}

// Handles one line of an open inorganic phosphorus block. Simple commands go through read_checked;
// ADSORPTION and SETTLING do their own list reads and so must do their own gating, status
// reporting and bound check.
void process_phs_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& phs = ctrl.model->phosphorus;
  const auto& lib = ctrl.model_library;
  prepare_value(pc);
  const std::string c = cmd(pc);
  constexpr std::string_view label = "inorganic phosphorus";
  if (ctrl.ravlen_wq_model_id < 2) {
    if (c == "ENDINORGANICPHOSPHORUSMODEL") pc.phs_flag = false;
    return;
  }
  const bool mgl = fvwq_cfg_util::mgl_mode(ctrl.wq_units);
  const float cp = conc_factor(mgl, fvwq_cfg_util::m_phosphorus);
  const float co = conc_factor(mgl, fvwq_cfg_util::m_oxygen);
  const float mp = mass_factor(mgl, fvwq_cfg_util::m_phosphorus);
  const char* conc = mgl ? "mg/L" : "mmol/m3";
  const char* flux = mgl ? "mg/m2/d" : "mmol/m2/d";
  const int32_t v = ctrl.wq_model_ids.pelagic(5);
  const auto& pel = lib.pelagic_phosphorus_model(phs.pelagic_model_id);
  auto& p = phs.pelagic_realparams;

  auto minmax = [&](int first, int min_variant) {
    if (!read_checked(pc, 5, min_variant, p, first, pel, {cp, cp}, {conc, conc}, label)) return;
    check_minmax(pc, p(first), p(first + 1), label, static_cast<int32_t>(label.size()));
  };
  // Commands that the block gates itself (read with their own list reads).
  auto accepted = [&](int min_variant, int last_slot) {
    if (v >= min_variant && last_slot <= p.size()) return true;
    warn_ignored(pc);
    return false;
  };

  if (c == "FRPMINMAX") {
    minmax(1, 0);
  } else if (c == "FRPADSMINMAX") {
    minmax(6, 1);
  } else if (c == "OXYGEN") {
    if (v < 0) {
      warn_ignored(pc);
      return;
    }
    const std::string s = val(pc);
    if (s == "OFF" || s == "ON")
      setb(phs.pelagic_boolflags, 4, s == "ON");
    else
      report_error(pc, -4, "ERROR: invalid phosphorus oxygen flag specified: " + s);
  } else if (c == "ATMOSPHERICDEPOSITION") {
    // Variant 0 takes just the concentration in slot 4; from variant 1 a flux in slot 5 follows
    // it.
    if (v >= 1)
      read_checked(pc, 5, 1, p, 4, pel, {cp, mp}, {conc, flux}, label);
    else
      read_checked(pc, 5, 0, p, 4, pel, {cp}, {conc}, label);
  } else if (c == "ADSORPTION") {
    if (!accepted(1, 11)) return;
    const std::string s = val(pc);
    // The comma count selects the form before anything is read: "LINEAR, 0.5" has one comma and
    // fills slot 9, while a QUADRATIC line has two and fills slots 10 and 11.
    const int commas = count_commas(s);
    std::string name;
    if (commas == 1) {
      const auto r = fortran_io::read_list_finite(s, {fortran_io::target(name), fortran_io::target(p(9))});
      // A non-zero read status makes run return at once, skipping its closing summary.
      pc.read_status = r.iostat;
      if (!r.ok()) {
        report_read_error(pc, r.iostat, "ERROR: reading one name and one numeric value specified for " + c);
        return;
      }
      if (name != "LINEAR") {
        report_error(pc, -3, "ERROR: incorrect adsorption model name specified for one parameter " + c);
        return;
      }
      // The model number and the parameters must agree: 1 goes with slot 9, 2 with slots 10 and
      // 11. A later ADSORPTION line of the other form replaces the number but leaves the earlier
      // slots filled.
      ctrl.wq_model_ids.padsmod = 1;
      setb(phs.pelagic_boolflags, 6, false);
      const bound_args b(pel, {9}, {1.0f}, {"L/mg"}, label);
      run_bound_check(pc, std::span<const float>(p.ptr(9), 1), b.view());
    } else if (commas == 2) {
      // Starting from the current slots means an item the read leaves untouched is written back
      // unchanged, and a failed read alters neither slot.
      float q[2] = {p(10), p(11)};
      const auto r =
          fortran_io::read_list_finite(s, {fortran_io::target(name), fortran_io::target(std::span<float>(q))});
      pc.read_status = r.iostat;
      if (!r.ok()) {
        report_read_error(pc, r.iostat, "ERROR: reading one name and two numeric values specified for " + c);
        return;
      }
      p(10) = q[0];
      p(11) = q[1];
      if (name != "QUADRATIC") {
        report_error(pc, -3, "ERROR: incorrect adsorption model name specified for two parameters " + c);
        return;
      }
      ctrl.wq_model_ids.padsmod = 2;
      setb(phs.pelagic_boolflags, 6, false);
      const bound_args b(pel, {10, 11}, {1.0f, 1.0f}, {"L/mg", "mg P/mg TSS"}, label);
      run_bound_check(pc, std::span<const float>(p.ptr(10), 2), b.view());
    } else {
      report_error(pc, -3, "ERROR: incorrect number of values specified for " + c);
    }
  } else if (c == "SETTLING") {
    // Slot 12 is the read target itself, so its existence has to be established first.
    if (!accepted(1, 12)) return;
    const auto r = fortran_io::read_list_finite(pc.value, {fortran_io::target(p(12))});
    pc.read_status = r.iostat;
    if (!r.ok()) {
      report_read_error(pc, r.iostat, "ERROR: reading one numeric value specified for " + c);
      return;
    }
    const bound_args b(pel, {12}, {1.0f}, {"m/d"}, label);
    run_bound_check(pc, std::span<const float>(p.ptr(12), 1), b.view());
  } else if (c == "FRPBENTHIC" || c == "BENTHIC") {
    const auto& ben = lib.benthic_phosphorus_flux_model(phs.benthic_ben_flx_model_id);
    // Slots 2 and 3 follow the FRP flux in slot 1 of the default material; the first value is an
    // oxygen concentration, hence the oxygen factor.
    read_checked(pc, 5, 0, ctrl.default_mat->phosphorus.realparams, 2, ben, {co, 1.0f}, {conc, "[-]"}, label);
  } else {
    end_or_unknown(pc, "ENDINORGANICPHOSPHORUSMODEL", pc.phs_flag,
                   "phosphorus model block of WQ Module control file");
  }
}

}  // namespace ravlenfv_wq::fvwq_process_control_file

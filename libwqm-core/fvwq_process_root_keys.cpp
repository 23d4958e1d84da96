// Root lines of the water-quality control file: global options, model choices that open the
// constituent blocks, material and phytoplankton-group blocks, particle-biogeochemistry groups.
#include <optional>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {
namespace {

using fvwq_cfg_util::msg;

/// The text item of a value: the characters up to its first comma; false when there is none.
bool read_text_item(parse_context& pc, std::string& item) {
  // The item counts only when the read succeeds and fills exactly one target. A clean read that
  // delivers nothing still ends in report_read_error, which turns a zero status into 1 so that the
  // failure shows in read_status.
  const auto r = fortran_io::read_list_finite(pc.value, {fortran_io::target(item)});
  pc.read_status = r.iostat;
  if (r.ok() && r.nread == 1) return true;
  report_read_error(pc, r.iostat, "ERROR: reading one string value specified for " + cmd(pc));
  return false;
}

/// W1: a model command of a constituent the class does not simulate.
void warn_w1(const parse_context& pc) { msg("    WARNING: command " + cmd(pc) + " will be ignored"); }
/// W2: the same for a command whose block is opened only to be passed over.
void warn_w2(const parse_context& pc) {
  msg("    WARNING: command " + cmd(pc) + " and all associated block commands will be ignored");
}

void process_wqbasek(parse_context& pc) {
  auto& m = *pc.ctrl.model;
  // The three targets are fields of the model itself, so the read stores directly into it. Only
  // the read status decides about an error; the number of values read is not looked at.
  const auto r = fortran_io::read_list_finite(
      pc.value, {fortran_io::target(m.wq_base_par_extinction), fortran_io::target(m.wq_tss_par_extinction),
                 fortran_io::target(m.wq_link_water_clarity)});
  pc.read_status = r.iostat;
  if (!r.ok()) report_read_error(pc, r.iostat, "ERROR: reading two numeric values specified for " + cmd(pc));
}

// ON stores on_value, which need not be true: WQLIGHT passes false and so clears its flag, while
// WQLIMITER sets its own. Any other word, OFF included, is an error with status -3 and leaves the
// flag as it was.
void process_on_switch(parse_context& pc, bool& flag, bool on_value, std::string_view error) {
  std::string item;
  if (!read_text_item(pc, item)) return;
  if (item == "ON")
    flag = on_value;
  else
    report_error(pc, -3, std::string(error));
}

void process_delete_nmls(parse_context& pc) {
  std::string item;
  if (!read_text_item(pc, item)) return;
  // The comparison is exact. It accepts "on" or "On" in the file because process_root_specs has
  // already turned the value to upper case.
  if (item == "ON")
    pc.ctrl.model->wq_delete_nmls = 1;
  else if (item == "OFF")
    pc.ctrl.model->wq_delete_nmls = 0;
  else
    report_error(pc, -3, "ERROR: delete nmls command must be 'on' or 'off' only. It is set to " + val(pc));
}

void process_equil_substeps(parse_context& pc) {
  const auto r = fortran_io::read_list_finite(pc.value, {fortran_io::target(pc.ctrl.model->wq_n_equil_substep)});
  pc.read_status = r.iostat;
  if (!r.ok()) report_read_error(pc, r.iostat, "ERROR: reading one integer value specified for " + cmd(pc));
}

/// One particle group of the oxygen particle biogeochemistry: name, model id, real parameters.
void process_bioparticle(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& oxy = ctrl.model->oxygen;
  const std::string v = val(pc);
  // The name is the text before the first comma. Without a comma, find gives npos and substr
  // returns the whole value.
  const std::string name = gen_string::trim_right(v.substr(0, v.find(',')));

  // Slots 1 to num_bio_ptm_grps hold the groups accepted so far, so this search covers every
  // earlier one. A second line for the same particle group is refused before anything is stored.
  for (int32_t i = 1; i <= ctrl.num_bio_ptm_grps; ++i) {
    if (gen_string::equal(oxy.ptmbgc_grp_names(i), name)) {
      report_error(pc, -3, "ERROR: Multiple oxygen bgc groups reference the same ptm group: " + name);
      return;
    }
  }
  // The test uses >= because the new group would take the next slot: with two groups stored and
  // nptm_gps equal to 2, a third line is refused. The size of the name table is a separate limit
  // on the same index.
  if (ctrl.num_bio_ptm_grps >= pc.nptm_gps || ctrl.num_bio_ptm_grps >= oxy.ptmbgc_grp_names.size()) {
    report_error(pc, -3, "ERROR: More oxygen bgc groups specified than the number of available ptm groups ");
    return;
  }
  // The slot is only a candidate here. The shared count is raised at the very end, so a line that
  // fails on the way does not claim it.
  const int32_t n = ctrl.num_bio_ptm_grps + 1;
  const std::string read_error = "ERROR: reading values specified for " + cmd(pc);

  // The model id decides how many real parameters follow, so it is read first.
  std::string grp;
  int32_t id = 0;
  auto r = fortran_io::read_list_finite(pc.value, {fortran_io::target(grp), fortran_io::target(id)});
  pc.read_status = r.iostat;
  // A name without an id must stop here, since id would keep its initial 0 and could pass for a
  // model id.
  if (!r.ok() || r.nread < 2) {
    report_read_error(pc, r.iostat, read_error);
    return;
  }
  const auto& table = ctrl.model_library.ptm_bgc_oxygen_model;
  // The id comes straight from the control file and must lie within the table's bounds before it
  // is used as an index.
  if (id < table.lbound() || id > table.ubound()) {
    report_error(pc, -3,
                 "ERROR: invalid oxygen bgc model id " + gen_string::int2str_s(id) + " specified for " +
                     cmd(pc) + " (available: " + gen_string::int2str_s(table.lbound()) + " to " +
                     gen_string::int2str_s(table.ubound()) + ")");
    return;
  }
  const int32_t npars = table(id).nrealpars;
  // The model's parameter count must fit the second extent of the group table, and there must be a
  // column for the id, because both are indexed below without another check.
  if (npars > oxy.ptmbgc_realparams.extent(2) || oxy.ptmbgc_intflags.extent(2) < 1) {
    report_error(pc, -3,
                 "ERROR: oxygen bgc model id " + gen_string::int2str_s(id) +
                     " does not fit the particle-group parameter tables, specified for " + cmd(pc));
    return;
  }
  // Values go through a scratch vector, so a failed read cannot leave half a parameter set in the
  // model. It starts from the table's present contents, and an entry that the read does not assign
  // therefore goes back unchanged. The max keeps a negative count from becoming a huge size.
  std::vector<float> pars(static_cast<size_t>(std::max(npars, 0)));
  for (int32_t j = 1; j <= npars; ++j) pars[j - 1] = oxy.ptmbgc_realparams(n, j);
  // The value is read again from its start, so name and id are listed once more just to reach the
  // parameters behind them.
  r = fortran_io::read_list_finite(pc.value, {fortran_io::target(grp), fortran_io::target(id),
                                       fortran_io::target(std::span<float>(pars))});
  pc.read_status = r.iostat;
  if (!r.ok()) {
    report_read_error(pc, r.iostat, read_error);
    return;
  }
  // All checks have passed, and from here on the group is stored: name, id in flag column 1,
  // parameters, and finally the count that makes the slot visible to the duplicate search.
  oxy.ptmbgc_grp_names(n) = gen_string::fit(grp, fvwq_type_mod::name_len);
  oxy.ptmbgc_intflags(n, 1) = id;
  for (int32_t j = 1; j <= npars; ++j) oxy.ptmbgc_realparams(n, j) = pars[j - 1];
  ctrl.num_bio_ptm_grps = n;
  ctrl.model->wq_do_particle_bgc = true;
}

/// MATERIAL: up to ten ids or DEFAULT, separated by commas; opens the material block.
void process_material(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  // The index advances for each MATERIAL line, also for one refused just below, so blocks are
  // matched to entries by their order in the file.
  const int32_t k = ++pc.mat_index;
  if (k > ctrl.mat.size()) {
    report_error(pc, -3,
                 "ERROR: more MATERIAL blocks in WQ Module control file than the " +
                     gen_string::int2str_s(ctrl.mat.size()) + " counted by its first scan");
    return;
  }
  auto& mat = ctrl.mat(k);
  std::string rest = val(pc);
  for (int i = 1;; ++i) {
    const size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    // An empty item ends the list. "3," stores 3 and returns quietly at the second pass, whereas
    // an empty first item means that no id was given and is a read error.
    if (item.empty()) {
      if (i == 1) report_read_error(pc, -1, "ERROR: reading specified material id" + rest);
      return;
    }
    if (item == "DEFAULT") {
      // DEFAULT is stored as id 0.
      mat.id(i) = 0;
    } else {
      int32_t id = 0;
      const auto r = fortran_io::read_list_finite(item, {fortran_io::target(id)});
      if (!r.ok() || r.nread != 1) {
        report_read_error(pc, r.iostat, "ERROR: reading specified material id" + rest);
        return;
      }
      mat.id(i) = id;
    }
    // The block counts as open once its first id is stored. An error in a later item leaves the
    // flag raised and the earlier ids in place.
    pc.mat_flag = true;
    if (comma == std::string::npos) return;
    // The limit is tested only when a comma follows the last permitted id. A full list without a
    // trailing comma has already returned above.
    if (i == fvwq_type_mod::max_material_ids) {
      report_error(
          pc, -3,
          "ERROR: maximum number (ten) of material ids specified on a single line is exceeded in WQ Module "
          "control file");
      return;
    }
    rest = rest.substr(comma + 1);
  }
}

void process_phyto_minmax_density(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  if (ctrl.ravlen_wq_model_id < 2) {
    msg("    WARNING: command " + cmd(pc) + " == " + val(pc) + " will be ignored");
    return;
  }
  auto& p = ctrl.model->phytos(1).phyto_realparams;
  // Slots 37 and 38 are handed over as one span of two values, so the array must reach 38. Only
  // group 1 receives them.
  if (p.size() < 38) {
    report_error(
        pc, -3,
        "ERROR: phytoplankton parameters of group 1 hold no cell densities, specified for " + cmd(pc));
    return;
  }
  triage_token_pelagic_r(pc, 3, 0, std::span<float>(p.ptr(37), 2));
}

void process_phyto_model(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  if (ctrl.ravlen_wq_model_id < 2) {
    msg("    WARNING: command " + cmd(pc) + " (" + val(pc) +
        ") and all associated block commands will be ignored");
    // The flag is raised although nothing is simulated, so that the block is opened and passed
    // over. The group index stays untouched.
    pc.phy_flag = true;
    return;
  }
  // Groups are numbered by the order of their blocks, and that number indexes the setup arrays of
  // the first scan. The flag goes up before the count is checked, so a surplus block is open as
  // well.
  const int32_t g = ++pc.phy_index;
  pc.phy_flag = true;
  if (g > ctrl.nwq_phy) {
    report_error(pc, -3,
                 "ERROR: more phytoplankton blocks in WQ Module control file than the " +
                     gen_string::int2str_s(ctrl.nwq_phy) + " groups counted by its first scan");
    return;
  }
  auto& p = ctrl.model->phytos(g);
  // Each slot is guarded by its own size test, because the flag and parameter arrays may be
  // shorter than the slot wanted.
  if (p.phyto_intflags.size() >= 4) p.phyto_intflags(4) = ctrl.nwq_phy_setup(1, g);
  if (p.phyto_intflags.size() >= 6) p.phyto_intflags(6) = ctrl.nwq_phy_setup(2, g);
  if (p.phyto_realparams.size() >= 26) {
    // The value -1 marks a group without a setting of its own; it then takes entry 26 of the
    // defaults of catalogue variant 1, whatever the group's number.
    const float xcc = ctrl.nwq_phy_xcc(g);
    p.phyto_realparams(26) =
        xcc == -1.0f ? ctrl.model_library.pelagic_phyto_model(1).default_params(26) : xcc;
  }
}

// Model commands ------------------------------------------------------------------------------

/// The variant a model command names: its position (from 0) in `names`.  Nothing when the class
/// does not simulate constituent k (the block is then opened only to be passed over, after the
/// warning) or when the name is not one of them (the constituent's error).
std::optional<int32_t> model_choice(parse_context& pc, int k, bool& block_flag,
                                    std::initializer_list<std::string_view> names, std::string_view what,
                                    void (*warning)(const parse_context&) = warn_w2) {
  // A negative id means that the constituent is not simulated. The caller gets nothing back and
  // stops, but the block flag is already set here; after a bad name, in contrast, the flag keeps
  // its old value.
  if (pc.ctrl.wq_model_ids.pelagic(k) < 0) {
    warning(pc);
    block_flag = true;
    return std::nullopt;
  }
  const std::string v = val(pc);
  int32_t variant = 0;
  for (auto name : names) {
    if (v == name) return variant;
    ++variant;
  }
  report_error(pc, -4, "ERROR: invalid " + std::string(what) + " model specified: " + v);
  return std::nullopt;
}

void process_oxygen_model(parse_context& pc) {
  if (!model_choice(pc, 1, pc.oxy_flag, {"O2"}, "oxygen", warn_w1)) return;
  auto& o = pc.ctrl.model->oxygen;
  o.pelagic_model_id = 0;
  o.benthic_ben_flx_model_id = 0;
  pc.oxy_flag = true;
}

void process_carbon_model(parse_context& pc) {
  auto& ids = pc.ctrl.wq_model_ids;
  // This test comes before model_choice, so a carbon slot already at -1 gives neither the block
  // warning nor an open block.
  if (ids.pelagic(2) == -1) {
    msg("    carbon model switched off");
    return;
  }
  const auto variant = model_choice(pc, 2, pc.car_flag, {"OFF", "CO2", "CH4"}, "carbon");
  if (!variant) return;
  // OFF is position 0 in the name list, so the real variants are shifted by one: CO2 at position 1
  // becomes model id 0 and CH4 at position 2 becomes 1.
  if (*variant == 0) {
    ids.pelagic(2) = -1;
    ids.ben_flux(2) = -1;
  } else {
    pc.ctrl.model->carbon.pelagic_model_id = *variant - 1;
    pc.ctrl.model->carbon.benthic_ben_flx_model_id = *variant - 1;
  }
  // The block opens after OFF too.
  pc.car_flag = true;
}

void process_silicate_model(parse_context& pc) {
  if (!model_choice(pc, 3, pc.sil_flag, {"SI"}, "silicate")) return;
  auto& s = pc.ctrl.model->silica;
  s.pelagic_model_id = 0;
  s.benthic_ben_flx_model_id = 0;
  pc.sil_flag = true;
}

void process_nitrogen_model(parse_context& pc) {
  const auto variant =
      model_choice(pc, 4, pc.nit_flag, {"AMMONIUMNITRATE", "NITROUSOXIDE", "NITRITE"}, "nitrogen");
  if (!variant) return;
  auto& n = pc.ctrl.model->nitrogen;
  n.pelagic_model_id = *variant;
  n.benthic_ben_flx_model_id = *variant;
  // The variant is also kept as integer flag 3 of the pelagic model: 0, 1 or 2 in the order of the
  // names above.
  fvwq_cfg_util::seti(n.pelagic_intflags, 3, *variant);
  pc.nit_flag = true;
}

void process_phosphorus_model(parse_context& pc) {
  const auto variant = model_choice(pc, 5, pc.phs_flag, {"FRPHS", "FRPHSADS"}, "phosphorus");
  if (!variant) return;
  // The variant also goes into the class ids, which read_checked compares with its gate. FRPHSADS
  // gives 1, so a read for constituent 5 with gate 1 passes; FRPHS gives 0 and such a read is
  // ignored with a warning.
  pc.ctrl.wq_model_ids.pelagic(5) = *variant;
  pc.ctrl.model->phosphorus.pelagic_model_id = *variant;
  pc.ctrl.model->phosphorus.benthic_ben_flx_model_id = 0;
  pc.phs_flag = true;
}

void process_organics_model(parse_context& pc) {
  const auto variant = model_choice(pc, 6, pc.org_flag, {"LABILE", "REFRACTORY"}, "organics");
  if (!variant) return;
  auto& o = pc.ctrl.model->organics;
  o.pelagic_model_id = *variant;
  o.benthic_ben_flx_model_id = 0;
  // Flag 2 is true for REFRACTORY and is reset for LABILE.
  fvwq_cfg_util::setb(o.pelagic_boolflags, 2, *variant == 1);
  pc.org_flag = true;
}

}  // namespace

void process_root_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  // This must come first, as the processors compare and split text without blanks and in upper
  // case: "Ammonium Nitrate" only matches once it has become "AMMONIUMNITRATE".
  prepare_value(pc);

  // Every root line starts from the first scan's model choices of the class.
  const int32_t cls = ctrl.ravlen_wq_model_id;
  const auto& sims = ctrl.model_library.wq_simulation;
  // A class outside the table leaves the ids as they are instead of indexing past its ends.
  if (cls >= sims.lbound() && cls <= sims.ubound())
    for (int j = 1; j <= fvwq_type_mod::n_constituents; ++j)
      ctrl.wq_model_ids.pelagic(j) = sims(cls).pelagic_model_ids(j);

  // prepare_value changes the value only. The command is compared as it stands, so it has to
  // arrive in upper case.
  const std::string c = cmd(pc);
  if (c == "SIMULATIONCLASS" || c == "WQDT" || c == "WQUNITS") {
    // read by the first scan
  } else if (c == "WQBASEK") {
    process_wqbasek(pc);
  } else if (c == "WQLIGHT") {
    process_on_switch(pc, ctrl.model->wq_link_ext_par, false, "ERROR: WQ LIGHT can only be ON");
  } else if (c == "WQLIMITER") {
    process_on_switch(pc, ctrl.model->wq_do_limiter, true, "ERROR: WQ LIMITER can only be ON");
  } else if (c == "WQEQUILIBRIUMSUBSTEPS") {
    process_equil_substeps(pc);
  } else if (c == "DELETENMLS") {
    process_delete_nmls(pc);
  } else if (c == "BIOPARTICLEDO") {
    process_bioparticle(pc);
  } else if (c == "MATERIAL") {
    process_material(pc);
  } else if (c == "OXYGENMODEL") {
    process_oxygen_model(pc);
  } else if (c == "CARBONMODEL") {
    process_carbon_model(pc);
  } else if (c == "SILICATEMODEL") {
    process_silicate_model(pc);
  } else if (c == "INORGANICNITROGENMODEL") {
    process_nitrogen_model(pc);
  } else if (c == "INORGANICPHOSPHORUSMODEL") {
    process_phosphorus_model(pc);
  } else if (c == "ORGANICMATTERMODEL") {
    process_organics_model(pc);
  } else if (c == "PHYTOMINMAXDENSITY") {
    process_phyto_minmax_density(pc);
  } else if (c == "PHYTOMODEL" || c == "PHYTOPLANKTONMODEL") {
    process_phyto_model(pc);
  } else if (c == "MASSDIAG") {
    // read by the first scan
  } else {
    report_error(pc, -3, "ERROR: unrecognised flag in WQ Module control file: \"" + c + "\"");
  }
}

}  // namespace ravlenfv_wq::fvwq_process_control_file

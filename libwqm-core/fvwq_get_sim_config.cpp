// First pass over the water-quality control file: the simulation class, the constituent models,
// the units, the time step, the material blocks and the phytoplankton groups with their few
// structural options, checked together before anything is built from them.
#include <fstream>
#include <string>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

using fvwq_type_mod::max_phy_groups;

// The constituent or material block a line belongs to. Carbon has no entry because its one
// accepted value, OFF, opens no block.
enum class block { none, material, oxygen, silica, nitrogen, phosphorus, organics, phyto };

/// Longest water-quality step [s], some four months: a longer one never updates in any run.
constexpr double max_wq_dt = 1.0e7;

// Gives the number of list items less one: "MONOD,10,20" has 2 commas and so three items.
int count_commas(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == ',';
  return n;
}

// State of one pass.
struct first_pass {
  // The references alias the caller's arguments, so a status set by a handler is seen at once by
  // the read loop in fvwq_get_sim_config.
  fvwq_ctrl_ravlen& ctrl;
  int32_t& err;
  std::string& errmsg;
  // Set by top_level and declare_group, cleared by block_line; while it is not none, lines bypass
  // top_level.
  block open = block::none;
  int32_t line = 0;
  // 0 means that no opening line is recorded, which is how the read loop knows to record one.
  int32_t open_line = 0;  // the line that opened the open block
  std::string open_text;  // its command as written
  std::string cmd;  // trimmed command of the current line
  std::string v;    // normalised value of the current line
  std::string file;  // the control file's name

  // An error that ends the pass at once (status -3 or -4).
  void fail(int32_t code, std::string message) {
    // The read loop runs only while err is 0, so this makes the current line the last one read.
    // Nothing is thrown: a caller with more work below must return itself.
    err = code;
    errmsg = std::move(message);
    write_msg(errmsg);
  }

  // Slots follow the catalogue's constituent order, 1 oxygen to 6 organics; an id of -1 leaves the
  // constituent out.
  void set_ids(int slot, int32_t pelagic, int32_t ben_flux) {
    ctrl.wq_model_ids.pelagic(slot) = pelagic;
    ctrl.wq_model_ids.ben_flux(slot) = ben_flux;
  }

  void top_level(const control_line& cl);
  void declare_group();
  void block_line();
  void phyto_line();
  void end_checks();
  void size_group_arrays();
};

// Handles a line outside any block. Commands arrive without blanks and in upper case, so "WQ DT"
// is matched as WQDT; a command that matches no branch has no effect in this pass.
void first_pass::top_level(const control_line& cl) {
  if (cmd == "SIMULATIONCLASS") {
    // The position in this list is the class id, so INORGANICS gives 2; the order must stay that
    // of the catalogue's wq_simulation table.
    static constexpr std::string_view classes[] = {"DO", "CARBON", "INORGANICS", "ORGANICS"};
    for (int32_t id = 0; id < 4; ++id) {
      if (v == classes[id]) {
        ctrl.ravlen_wq_model_id = id;
        ctrl.wqmod = gen_string::fit(v, ravlenfv_wq_api::model_name_len);
        ctrl.ravlen_wq_model = gen_string::lower_s(v);
        return;
      }
    }
    fail(-4, "ERROR: invalid WQ Module similaution class specified: " + v);
  } else if (cmd == "OXYGENMODEL") {
    if (v != "O2") return fail(-4, "ERROR: invalid oxygen model specified: " + v);
    set_ids(1, 0, 0);
    open = block::oxygen;
  } else if (cmd == "CARBONMODEL") {
    if (v == "OFF") {
      set_ids(2, -1, -1);
    } else if (v == "CO2" || v == "CH4") {
      // Both variants are recognised only to give a more precise message; the pass still ends with
      // -4.
      set_ids(2, v == "CO2" ? 0 : 1, v == "CO2" ? 0 : 1);
      fail(-4, "ERROR: carbon modelling not yet supported. Set carbon model == off, or remove command " + v);
    } else {
      fail(-4, "ERROR: invalid carbon model specified: " + v);
    }
  } else if (cmd == "SILICAMODEL") {
    if (v != "SI") return fail(-4, "ERROR: invalid silica model specified: " + v);
    set_ids(3, 0, 0);
    open = block::silica;
  } else if (cmd == "INORGANICNITROGENMODEL") {
    if (v == "AMMONIUMNITRATE") {
      set_ids(4, 0, 0);
      open = block::nitrogen;
    } else if (v == "NITROUSOXIDE") {
      set_ids(4, 1, 1);
      fail(-4, "ERROR: nitrogen model nitrous oxide not yet supported. Use nitrogen model == ammonium nitrate only " + v);
    } else if (v == "NITRITE") {
      set_ids(4, 2, 2);
      fail(-4, "ERROR: nitrogen model nitrite not yet supported. Use nitrogen model == ammonium nitrate only " + v);
    } else {
      fail(-4, "ERROR: invalid nitrogen model specified: " + v);
    }
  } else if (cmd == "INORGANICPHOSPHORUSMODEL") {
    if (v != "FRPHS" && v != "FRPHSADS") return fail(-4, "ERROR: invalid phosphorus model specified: " + v);
    // Only the pelagic id varies: the sediment flux table for phosphorus holds the single variant
    // 0.
    set_ids(5, v == "FRPHS" ? 0 : 1, 0);
    open = block::phosphorus;
  } else if (cmd == "ORGANICMATTERMODEL") {
    if (v != "LABILE" && v != "REFRACTORY") return fail(-4, "ERROR: invalid organics model specified: " + v);
    // REFRACTORY gives 1 here; a REFPHOTOLYSIS line inside the block can still change the pelagic
    // id to 2.
    set_ids(6, v == "LABILE" ? 0 : 1, 0);
    open = block::organics;
  } else if (cmd == "PHYTOMODEL" || cmd == "PHYTOPLANKTONMODEL") {
    declare_group();
  } else if (cmd == "WQUNITS") {
    if (v != "MGL" && v != "MMM") return fail(-4, "ERROR: invalid water quality units specified: " + v);
    ctrl.wq_units = v;
  } else if (cmd == "MASSDIAG") {
    if (v != "ON") return fail(-3, "ERROR: reading value specified for " + cmd);
    ctrl.nwqphysummassdiag = 11;
  } else if (cmd == "MATERIAL") {
    // Blocks are only counted in this pass; block_line passes over their contents up to
    // ENDMATERIAL.
    ctrl.nwq_mat_blocks += 1;
    open = block::material;
  } else if (cmd == "WQDT") {
    double dt = 0.0;
    // Reads the value as written, not v: with blanks removed, "60 30" would turn into the single
    // number 6030.
    if (!fortran_io::read_list_finite(cl.value, {dt}).ok()) {
      // Not fatal at once: the end checks still run.
      err = -16;
      errmsg = " ERROR: reading water quality timestep " + cmd;
      write_msg(errmsg);
      return;
    }
    // A step of 0 or less was taken as none given (the host's own), and one beyond a float as an
    // infinity: neither is what the line asks.
    if (!(dt > 0.0 && dt <= max_wq_dt)) {
      // The negated range test also catches a NaN, for which both comparisons are false. Like the
      // status above, -16 stops the reading but not the end checks.
      err = -16;
      errmsg = " ERROR: the water quality timestep WQ DT must be greater than 0 and at most 1.0E+07 s, not " +
               gen_string::value_text(dt);
      write_msg(errmsg);
      return;
    }
    // Reached only with a step inside the range, so a rejected line leaves the earlier dt_update
    // in place.
    ctrl.dt_update = dt;
  }
}

void first_pass::declare_group() {
  // Tested before the count goes up, so an eleventh group never indexes the tables. Status -22
  // stops the reading, yet end_checks still runs on the ten groups already declared.
  if (ctrl.nwq_phy >= max_phy_groups) {
    // The group tables hold ten groups.
    err = -22;
    errmsg = "ERROR: more than 10 phytoplankton groups specified in WQ Module control file";
    write_msg(errmsg);
    return;
  }
  open = block::phyto;
  // Groups are numbered from 1; the lines of the block that follows apply to this newest number.
  const int32_t n = ++ctrl.nwq_phy;
  const size_t comma = v.find(',');
  // Exactly one comma with text on both sides is accepted: "BASIC,GREEN" passes, while "BASIC",
  // ",GREEN" and "BASIC," give -3.
  if (count_commas(v) != 1 || comma == 0 || comma + 1 == v.size()) {
    return fail(-3, "ERROR: incorrect number of arguments specified for " + cmd);
  }
  const std::string model = v.substr(0, comma);
  const std::string name = v.substr(comma + 1);
  ctrl.nwq_phy_names(n) = name;
  // The words are searched for anywhere in the name, so COMMON is refused because it contains COM.
  // The name is already in upper case, which makes the test independent of how it was typed.
  for (std::string_view reserved : {"PHYTO", "COM", "INT_N_", "INT_P_"}) {
    if (name.find(reserved) != std::string::npos) {
      return fail(-4, "ERROR: cannot use keywords PHYTO, COM, INT_N_, INT_P_ within phytoplankton group name. Exiting.");
    }
  }
  if (model == "BASIC" || model == "ADVANCED") {
    const bool basic = model == "BASIC";
    // Slot 1 is the settling option, 0 until a SETTLING line changes it. Slot 2 tells the models
    // apart later: end_checks takes 0 there as basic.
    ctrl.nwq_phy_setup(1, n) = 0;
    ctrl.nwq_phy_setup(2, n) = basic ? 0 : 2;
    ctrl.nwq_phy_setup(3, n) = basic ? 1 : 2;
  } else {
    fail(-4, "ERROR: invalid phytoplankton model specified: " + v);
  }
}

// Looks for the end command of the open block and nothing else, apart from the few options read
// here. Blocks do not nest: a WQDT line inside an open MATERIAL block is passed over, and a block
// that is never closed is reported by end_checks.
void first_pass::block_line() {
  switch (open) {
    case block::material:
      if (cmd == "ENDMATERIAL") open = block::none;
      break;
    case block::oxygen:
      if (cmd == "ENDOXYGENMODEL") open = block::none;
      break;
    case block::silica:
      if (cmd == "ENDSILICAMODEL") open = block::none;
      break;
    case block::nitrogen:
      if (cmd == "ENDINORGANICNITROGENMODEL") open = block::none;
      break;
    case block::phosphorus:
      if (cmd == "ENDINORGANICPHOSPHORUSMODEL") open = block::none;
      break;
    case block::organics:
      // Replaces the id set by the opening line; 2 is the last id in the pelagic organics table.
      if (cmd == "REFPHOTOLYSIS") ctrl.wq_model_ids.pelagic(6) = 2;
      if (cmd == "ENDORGANICMATTERMODEL") open = block::none;
      break;
    case block::phyto:
      if (cmd == "ENDPHYTOMODEL") {
        open = block::none;
      } else {
        phyto_line();
      }
      break;
    case block::none:
      break;
  }
}

// Reads the options of the newest group that decide its structure. Numbers are read to check that
// they are valid and then dropped, except the carbon to chlorophyll ratio, which is stored.
void first_pass::phyto_line() {
  const int32_t n = ctrl.nwq_phy;
  const int c = count_commas(v);
  std::string name;
  float x1 = 0.0f, x2 = 0.0f;
  // Slot 1 takes the settling option, 3 for STOKES or 4 for MOTILE; slot 5 marks a settling model
  // that brings its own light half saturation, which end_checks compares with slot 4.
  auto stokes_or_motile = [&](int32_t option) {
    ctrl.nwq_phy_setup(1, n) = option;
    ctrl.nwq_phy_setup(5, n) = 1;
  };
  auto bad_settling = [&] { fail(-4, "ERROR: invalid settling model or number of variables for model: " + v); };

  if (cmd == "LIGHTLIMITATION") {
    if (c != 2) return fail(-3, "ERROR: incorrect number of light limitation parameters specified for " + cmd);
    if (!fortran_io::read_list_finite(v, {name, x1, x2}).ok()) {
      return fail(-3, "ERROR: reading one name and two numeric values specified for " + cmd);
    }
    // These names set slot 4, the mark of a light model with a half saturation constant; the three
    // names in the next branch are accepted but leave it at -1.
    if (name == "BASIC" || name == "MONOD" || name == "WEBB" || name == "JASSBY" || name == "CHALKER") {
      ctrl.nwq_phy_setup(4, n) = 1;
    } else if (name != "STEELE" && name != "KLEPPER" && name != "INTEGRATED") {
      fail(-3, "ERROR: incorrect light limitation model name specified " + cmd);
    }
  } else if (cmd == "SETTLING") {
    // The number of values decides which names are allowed: none for NONE or STOKES, one for
    // STOKES, MOTILE, CONSTANT or THERMAL, two for MOTILE alone.
    if (c == 0) {
      if (!fortran_io::read_list_finite(v, {name}).ok()) return fail(-3, "ERROR: reading one name specified for " + cmd);
      if (name == "STOKES") {
        stokes_or_motile(3);
      } else if (name != "NONE") {
        bad_settling();
      }
    } else if (c == 1) {
      if (!fortran_io::read_list_finite(v, {name, x1}).ok()) {
        return fail(-3, "ERROR: reading one name and one numeric value specified for " + cmd);
      }
      if (name == "STOKES") {
        stokes_or_motile(3);
      } else if (name == "MOTILE") {
        // Whether a basic group may use this option is not decided here but in end_checks.
        stokes_or_motile(4);
      } else if (name != "CONSTANT" && name != "THERMAL") {
        bad_settling();
      }
    } else if (c == 2) {
      if (!fortran_io::read_list_finite(v, {name, x1, x2}).ok()) {
        return fail(-3, "ERROR: reading one name and two numeric values specified for " + cmd);
      }
      if (name != "MOTILE") return bad_settling();
      stokes_or_motile(4);
    } else {
      bad_settling();
    }
  } else if (cmd == "SILICATELIMITATION") {
    // The comma count is tested first, so the list is read only when it has exactly two items.
    if (c != 1 || !fortran_io::read_list_finite(v, {x1, x2}).ok()) {
      return fail(-3, "ERROR: reading two values specified for " + cmd);
    }
    ctrl.nwq_phy_setup(6, n) = 1;
  } else if (cmd == "CARBONCHLARATIO") {
    if (c != 0) return fail(-3, "ERROR: reading one value specified for " + cmd);
    if (!fortran_io::read_list_finite(v, {x1}).ok()) return fail(-3, "ERROR: reading value specified for " + cmd);
    ctrl.nwq_phy_xcc(n) = x1;
  }
}

// Settles defaults and checks combinations that no single line can show. It also runs after -16 or
// -22, and a problem found here then replaces the earlier status and message.
void first_pass::end_checks() {
  if (ctrl.ravlen_wq_model_id < 0) {
    write_msg(" WARNING: no WQ Module simulation identifer specified. Assumed simulation class: DO");
    ctrl.ravlen_wq_model_id = 0;
  }
  const int32_t cls = ctrl.ravlen_wq_model_id;
  // DO and CARBON carry no phytoplankton, so declared groups are dropped and the group arrays are
  // later sized for none.
  if (cls <= 1) ctrl.nwq_phy = 0;
  if (cls >= 2) {
    auto make_basic = [&](int32_t g) {
      ctrl.nwq_phy_setup(1, g) = 0;
      ctrl.nwq_phy_setup(2, g) = 0;
      ctrl.nwq_phy_setup(3, g) = 1;
    };
    if (ctrl.nwq_phy == 0) {
      write_msg("WARNING: no phytoplankton group specified. Created single basic model named dummy");
      ctrl.nwq_phy = 1;
      make_basic(1);
      ctrl.nwq_phy_names(1) = "DUMMY";
    } else {
      for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
        if (ctrl.nwq_phy_setup(3, g) < 0) make_basic(g);
      }
    }
    for (int32_t j = 1; j <= ctrl.nwq_phy; ++j) {
      const std::string name = gen_string::trim_right(ctrl.nwq_phy_names(j));
      // Both models supply a half saturation constant; the one from the light model wins. This is
      // only a warning and leaves err alone.
      if (ctrl.nwq_phy_setup(4, j) == 1 && ctrl.nwq_phy_setup(5, j) == 1) {
        write_msg("WARNING: half saturation constant for light limitation of phyto growth specified in "
                  "stokes/motile settling model for group " + name + " will be ignored");
        write_msg("WARNING: half saturation constant for light limitation of phyto growth in light limitation "
                  "model for group " + name + " will be used");
      }
      // For example, a BASIC group with "SETTLING == MOTILE,0.1" arrives with slot 2 at 0 and slot
      // 1 at 4. The loop goes on after the error, so each such group is logged while errmsg keeps
      // the last.
      if (ctrl.nwq_phy_setup(2, j) == 0 && ctrl.nwq_phy_setup(1, j) == 4) {
        ctrl.nwq_phy_setup(1, j) = 0;
        errmsg = "ERROR: motile settling model for phytoplankton species " + name +
                 ". Must use advanced phytoplankton model";
        write_msg(errmsg);
        err = -22;
      }
    }
  }
  // A block is still open when the file ended inside it; open_text and open_line point to the line
  // that opened it.
  if (open != block::none) {
    errmsg = "ERROR: Last model block specified in water quality control file does not have an end block command: " +
             open_text + " on line " + gen_string::int2str_s(open_line) + " of " + file + " has no END " + open_text;
    write_msg(errmsg);
    err = -22;
  }
}

// Needs the final group count, so it must follow end_checks, which may drop the groups or add the
// dummy one. With 3 groups, nv is 12 and nd is 69.
void first_pass::size_group_arrays() {
  const int32_t n = ctrl.nwq_phy;
  const int32_t nv = fvwq_type_mod::n_phy_vars * n;
  const int32_t nd = fvwq_type_mod::n_phy_diags * n;
  auto& lib = ctrl.model_library;
  // All four classes are sized, not just the chosen one.
  for (int k = 0; k < fvwq_type_mod::n_classes; ++k) {
    auto& s = lib.wq_simulation(k);
    for (auto* a : {&s.wqphyvarcodes, &s.wqphyvarnames, &s.wqphyvarunitsug, &s.wqphyvarunitsmm}) a->allocate(nv);
    s.wqphyvarpos.allocate(nv);
    for (auto* a : {&s.wqphydiagvarcodes, &s.wqphydiagvarnames, &s.wqphydiagvarunitsug, &s.wqphydiagvarunitsmm}) {
      a->allocate(nd);
    }
    s.wqphydiagpos.allocate(nd);
    // Limits are held once per group, not once per variable, hence n and not nv.
    s.wqphyvarmins.allocate(n);
    s.wqphyvarmaxs.allocate(n);
  }
  lib.ordered_phy_var_conv_mm_to_ug.allocate(n, fvwq_type_mod::n_phy_vars);
  lib.ordered_phy_var_conv_ug_to_mm.allocate(n, fvwq_type_mod::n_phy_vars);
  lib.ordered_phy_diag_conv_mm_to_ug.allocate(n, fvwq_type_mod::n_phy_diags);
  lib.ordered_phy_diag_conv_mm_to_mm.allocate(n, fvwq_type_mod::n_phy_diags);
}

}  // namespace

void fvwq_get_sim_config(fvwq_ctrl_ravlen& ctrl, std::string_view fvwqf, int32_t& err, std::string& errmsg) {
  std::ifstream in{gen_string::trim_right(fvwqf)};
  // The messages of the whole pass go to this log, so each way out below has to close it.
  open_log();
  write_msg(" ");
  write_msg(stars);
  write_msg("PERFORMING INITIAL CHECK OF RAVLENFV WQ CONTROL FILE...");
  write_msg(stars);
  write_msg(" ");

  // Positional initialisation: the values must follow the order in which first_pass declares its
  // fields.
  first_pass p{ctrl, err, errmsg, block::none, 0, 0, {}, {}, {}, file_name(fvwqf)};
  // -1 stands for no class given, since 0 is already the DO class; end_checks turns it into 0 with
  // a warning.
  ctrl.ravlen_wq_model_id = -1;
  err = 0;
  errmsg.clear();
  ctrl.wq_units.clear();
  ctrl.nwq_phy = 0;
  ctrl.nwqphysummassdiag = 0;
  // -1 marks an option as not chosen, so the later comparisons with 0, 1 and 4 match only what a
  // line has set.
  ctrl.nwq_phy_setup.fill(-1);

  std::string record;
  while (err == 0) {
    const int32_t st = read_record(in, record);
    if (st == 1) break;
    if (st != 0) {
      // line counts the records read so far, so the one that failed is the next.
      p.fail(-3, "ERROR: reading WQ Module control file on line " + gen_string::int2str_s(p.line + 1));
      ctrl.error_place = unreadable_place(fvwqf);
      break;
    }
    ++p.line;
    const control_line cl = prepare_line(record);
    if (cl.skip) continue;
    p.cmd = cl.command;
    // Case and blanks no longer matter in comparisons: "Ammonium Nitrate" becomes AMMONIUMNITRATE.
    p.v = keyword(cl.value);
    const int32_t was = err;
    if (p.open == block::none) {
      p.top_level(cl);
    } else {
      p.block_line();
    }
    // An error of this line names it, its file and what it holds.
    if (err != was) ctrl.error_place = line_place(p.line, fvwqf, record);
    // Records the opener once; later lines of the block find open_line already set, and closing
    // the block resets it to 0 for the next one.
    if (p.open != block::none && p.open_line == 0) {
      p.open_line = p.line;
      // Keeps the part before "==", so "material == 3" is stored as MATERIAL; without "==" the
      // whole record is taken.
      p.open_text = gen_string::upper_s(gen_string::strtrim(record.substr(0, record.find("=="))));
    } else if (p.open == block::none) {
      p.open_line = 0;
    }
  }
  if (err == -3 || err == -4) {
    // These end the pass at once: no end checks, no closing report.
    close_log();
    return;
  }

  p.end_checks();
  if (err != 0) {
    write_msg("ERROR: WQ Module control file is not ok.");
    close_log();
    return;
  }
  p.size_group_arrays();
  // Mass units are the default when the file has no WQUNITS line.
  if (gen_string::is_blank(ctrl.wq_units)) ctrl.wq_units = "MGL";
  // Any other carbon or nitrogen choice has already ended the pass, so these two calls supply the
  // ids for files that leave the commands out: carbon off, ammonium nitrate for nitrogen.
  p.set_ids(2, -1, -1);
  p.set_ids(4, 0, 0);
  write_msg("WQ Module control file is ok");
  close_log();
}

}  // namespace ravlenfv_wq

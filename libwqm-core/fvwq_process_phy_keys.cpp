// The lines of a phytoplankton group block: each command's values go into the group's parameter
// slots as written (in the control file's units) and are compared with the catalogue's expected
// ranges after conversion to the model's units.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/fvwq_process_control_file.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {

namespace {

using fvwq_type_mod::fvwq_library_model_type;
using fvwq_type_mod::fvwq_phyto_model_type;

// Label and factor for one slot, as the bound check takes them; the factor is 1 where the file
// already uses model units.
struct unit {
  std::string_view label;
  float factor;
};

// One call of the processor: the group, its command and normalised value, and the context.
struct phy_line {
  parse_context& pc;
  fvwq_phyto_model_type& phy;
  std::string cmd;    // trimmed command
  std::string v;      // value: upper case, no blanks
  // Counted by process_phy_specs. With a leading name it equals the number of values, without one
  // it is one less; the handlers choose the accepted form by it.
  int c = 0;          // commas in v
  std::string label;  // block label of the messages
  bool estuarine = false;

  fv::farray<float>& r() { return phy.phyto_realparams; }
  fv::farray<int32_t>& opt() { return phy.phyto_intflags; }
  // Reads one switch of this group from the setup table. With a group index outside the table the
  // result is -1, which matches none of the values the handlers compare with.
  int32_t setup(int row) const {
    const int32_t g = pc.phy_index;
    return g >= 1 && g <= pc.ctrl.nwq_phy_setup.extent(2) ? pc.ctrl.nwq_phy_setup(row, g) : -1;
  }

  // Records the error and writes it but does not stop anything; the handlers return right after it
  // so that no further step runs on bad input.
  void fail(int32_t code, std::string text) {
    pc.err = code;
    pc.errmsg = std::move(text);
    write_msg(pc.errmsg);
  }
  // A free-format read of the value; false (with the message and status -3) when it fails.
  bool read(std::initializer_list<fortran_io::target> targets, std::string_view failure) {
    // The targets are usually the parameter slots themselves, so values are in place before a name
    // read along with them is tested.
    const fortran_io::read_result res = fortran_io::read_list_finite(v, targets);
    pc.read_status = res.iostat;
    if (res.ok()) return true;
    if (pc.read_status == 0) pc.read_status = 1;
    fail(-3, std::string(failure) + cmd);
    return false;
  }

  // Unit label and factor to model units of a slot; x is the group's carbon-to-chlorophyll ratio.
  unit unit_of(int slot) {
    const bool mgl = gen_string::trim_right(pc.ctrl.wq_units) == "MGL";
    const float x = r().size() >= 26 ? r()(26) : 0.0f;
    // mg C per mg Chla divided by 12 turns micg/L of chlorophyll into mmol C/m3. With x = 48 the
    // factor is 4, so 10 micg/L becomes 40 mmol/m3, and the attenuation factor of slot 3 is 0.25.
    // The ratio is the one held at this moment, so a CARBONCHLARATIO line read later does not
    // alter checks already made.
    const float chl = x * (1.0f / 12.0f);
    auto pick = [&](std::string_view mg, float f, std::string_view mm) { return mgl ? unit{mg, f} : unit{mm, 1.0f}; };
    switch (slot) {
      case 1: case 39: return pick("micg/L", chl, "mmol/m3");
      case 2: return {"m/d", 1.0f};
      // An attenuation per unit of chlorophyll is per unit of carbon times the chlorophyll per
      // carbon: the inverse of the concentration's factor, as the parameter file converts it.
      case 3: return pick("/micg Chla/L/m", 1.0f / chl, "/mmol C/m3/m");
      case 4: case 5: return {"W/m2", 1.0f};
      case 6: case 7: case 8: return {"oC", 1.0f};
      case 9: case 10: return {"g/L", 1.0f};
      // Goes from litres to cubic metres and from mass to amount: 0.14 mg/L of nitrogen times
      // 1000/14 is 10 mmol/m3.
      case 12: case 13: return pick("mg/L", 1000.0f / 14.0f, "mmol/m3");
      // Division by x goes from chlorophyll to carbon, and 12/14 from mass to amount: with x = 48,
      // 5.6 mg N/mg Chla becomes 0.1 mmol N/mmol C.
      case 14: case 16: case 17: return pick("mg N/mg Chla", (12.0f / 14.0f) / x, "mmol N/mmol C");
      case 15: case 24: return pick("mg N/mg Chla/d", (12.0f / 14.0f) / x, "mmol N/mmol C/d");
      case 18: case 19: return pick("mg/L", 1000.0f / 31.0f, "mmol/m3");
      case 20: case 22: case 23: return pick("mg P/mg Chla", (12.0f / 31.0f) / x, "mmol P/mmol C");
      case 21: return pick("mg P/mg Chla/d", (12.0f / 31.0f) / x, "mmol P/mmol C/d");
      case 26: return {"mg C/mg Chla", 1.0f};
      case 27: case 28: return pick("mg/L", 1000.0f / 28.0f, "mmol/m3");
      case 29: return pick("mg Si/mg Chla", (12.0f / 28.0f) / x, "mmol Si/mmol C");
      case 30: case 32: return {"/d", 1.0f};
      default: return {"[-]", 1.0f};  // 11, 25, 31, 33 to 36: dimensionless
    }
  }

  // The bound check of the given slots against the group variant's expected ranges.
  void bounds(std::initializer_list<int> slots) {
    const auto& table = pc.ctrl.model_library.pelagic_phyto_model;
    // A group whose model id lies outside the library table has no ranges to compare with, so the
    // check is left out.
    if (phy.phy_model_id < table.lbound() || phy.phy_model_id > table.ubound()) return;
    const fvwq_library_model_type& m = table(phy.phy_model_id);
    std::vector<float> values, lims, factors;
    std::vector<std::string> labels;
    std::vector<int32_t> lengths;
    for (int s : slots) {
      // The value goes in as written and its factor travels beside it, so the slot itself stays in
      // file units.
      values.push_back(r()(s));
      const unit u = unit_of(s);
      factors.push_back(u.factor);
      labels.emplace_back(u.label);
    }
    // All minima come first, then all maxima: for slots 6, 7 and 8, positions 0 to 2 are minima
    // and 3 to 5 maxima. For the ESTUARINE model slot 11 uses 0 to 5 in place of the library
    // range.
    for (int s : slots) lims.push_back(s == 11 && estuarine ? 0.0f : m.params_min(s));
    for (int s : slots) lims.push_back(s == 11 && estuarine ? 5.0f : m.params_max(s));
    // The block label follows the unit labels and must be added before the lengths are taken,
    // because lengths runs parallel to labels.
    labels.push_back(label);
    for (const auto& l : labels) lengths.push_back(static_cast<int32_t>(gen_string::trim_right(l).size()));
    check_bounds(pc, values, lims, factors, labels, lengths);
  }

  void minmax(int lo, int hi) { check_minmax(pc, r()(lo), r()(hi), label, static_cast<int32_t>(label.size())); }

  void temperature();
  void light();
  void salinity();
  void settling();
  void limitation(int min_slot, int half_slot, int min_ratio, int max_ratio);
  void uptake();
  void run();
};

void phy_line::temperature() {
  std::string name;
  if (c == 0) {
    if (!read({name}, "ERROR: reading one name specified for ")) return;
    if (name != "NONE") return fail(-3, "ERROR: incorrect temperature limitation model name specified " + cmd);
    opt()(1) = 0;
  } else if (c == 3) {
    if (!read({name, r()(6), r()(7), r()(8)}, "ERROR: reading one name and three numeric values specified for ")) return;
    if (name != "STANDARD") return fail(-3, "ERROR: incorrect temperature limtation model name specified for " + cmd);
    opt()(1) = 1;
    bounds({6, 7, 8});
    check_minmidmax(pc, r()(6), r()(7), r()(8), label, static_cast<int32_t>(label.size()));
  } else {
    fail(-3, "ERROR: incorrect temperature limitation model or number of corresponding variables specified for " + cmd);
  }
}

void phy_line::light() {
  if (c != 2) return fail(-3, "ERROR: incorrect number of light limitation parameters specified for " + cmd);
  std::string name;
  // Kept aside because its slot depends on the model name, which is known only after the read.
  float second = 0.0f;
  if (!read({name, r()(3), second}, "ERROR: reading one name and two numeric values specified for ")) return;
  // The position in this list is the option stored in opt()(3), so the order must not change:
  // BASIC is 0 and INTEGRATED 7.
  static constexpr std::string_view models[] = {"BASIC", "MONOD", "STEELE", "WEBB",
                                                "JASSBY", "CHALKER", "KLEPPER", "INTEGRATED"};
  int option = -1;
  for (int i = 0; i < 8; ++i)
    if (name == models[i]) option = i;
  if (option < 0) return fail(-3, "ERROR: incorrect light limitation model name specified " + cmd);
  opt()(3) = option;
  // Steele, Klepper and the integrated model take a saturating intensity, the others a
  // half-saturation constant.
  const int slot = (option == 2 || option == 6 || option == 7) ? 5 : 4;
  // STEELE,0.02,100 gives option 2, so 100 goes to slot 5 while slot 4 keeps its value, and the
  // check covers slots 3 and 5.
  r()(slot) = second;
  bounds({3, slot});
}

// The comma count narrows the choice and the name settles it: NONE has no values, MARINE has two,
// and FRESH, MIXED and ESTUARINE have three. The stored options are 0, 2, 1, 3 and 4 in that
// order.
void phy_line::salinity() {
  std::string name;
  const std::string invalid = "ERROR: invalid salinity limitation model or number of variables for model " + cmd;
  if (c == 0) {
    if (!read({name}, "ERROR: reading name specified for ")) return;
    if (name != "NONE") return fail(-3, invalid);
    opt()(2) = 0;
  } else if (c == 2) {
    // The second value goes to slot 11, not 10; slot 10 belongs to the three-value models and
    // stays unchanged.
    if (!read({name, r()(9), r()(11)}, "ERROR: reading name and two values specified for ")) return;
    if (name != "MARINE") return fail(-3, invalid);
    opt()(2) = 2;
    bounds({9, 11});
  } else if (c == 3) {
    if (!read({name, r()(9), r()(10), r()(11)}, "ERROR: reading name and three values specified for ")) return;
    if (name == "FRESH") {
      opt()(2) = 1;
    } else if (name == "MIXED") {
      opt()(2) = 3;
    } else if (name == "ESTUARINE") {
      opt()(2) = 4;
      estuarine = true;
    } else {
      return fail(-3, invalid);
    }
    bounds({9, 10, 11});
    minmax(9, 10);
  } else {
    fail(-3, "ERROR: incorrect number of salinity limitation parameters specified for " + cmd);
  }
}

// The meaning of a number depends on the model: for CONSTANT, THERMAL and MOTILE the first is the
// velocity in slot 2, while for STOKES the single number is a light half-saturation for slot 4,
// which MOTILE takes as its second.
void phy_line::settling() {
  std::string name;
  float a = 0.0f, b = 0.0f;
  bool velocity = false, half = false;
  std::optional<float> half_saturation;
  auto refuse = [&] { fail(-4, "ERROR: invalid settling model or number of variables for model: " + v); };
  if (c == 0) {
    if (!read({name}, "ERROR: reading one name specified for ")) return;
    if (name == "NONE") {
      opt()(4) = 0;
    } else if (name == "STOKES") {
      opt()(4) = 3;
    } else {
      return refuse();
    }
  } else if (c == 1) {
    if (!read({name, a}, "ERROR: reading one name and one numeric value specified for ")) return;
    if (name == "CONSTANT" || name == "THERMAL" || name == "MOTILE") {
      opt()(4) = name == "CONSTANT" ? 1 : name == "THERMAL" ? 2 : 4;
      r()(2) = a;
      velocity = true;
    } else if (name == "STOKES") {
      opt()(4) = 3;
      half_saturation = a;
    } else {
      return refuse();
    }
  } else if (c == 2) {
    if (!read({name, a, b}, "ERROR: reading one name and two numeric values specified for ")) return;
    if (name != "MOTILE") return refuse();
    opt()(4) = 4;
    r()(2) = a;
    velocity = true;
    half_saturation = b;
  } else {
    return refuse();
  }
  if (half_saturation) {
    // The light-limitation line's own half-saturation constant takes precedence.
    const bool light_has_own = setup(4) == 1, settles = setup(5) == 1;
    // The value is stored when setup row 5 is 1 and row 4 is not. If both are 1 this is a warning:
    // err keeps its value and slot 4 is not touched.
    if (light_has_own && settles) {
      pc.errmsg = "    WARNING: ignoring specification of i_k in command " + cmd;
      write_msg(pc.errmsg);
    } else if (settles) {
      r()(4) = *half_saturation;
      half = true;
    }
  }
  if (velocity && half) {
    bounds({2, 4});
  } else if (velocity) {
    bounds({2});
  } else if (half) {
    bounds({4});
  }
}

// Nitrogen (slots 12, 13, 17, 16) or phosphorus (18, 19, 23, 22) limitation.
void phy_line::limitation(int min_slot, int half_slot, int min_ratio, int max_ratio) {
  // Mode 0 takes two values and mode 2 four; with another mode, or -1 from setup(), the line
  // passes without being read.
  const int32_t mode = setup(2);
  if (mode == 0) {
    const std::string failure = "ERROR: reading two values specified for ";
    if (c != 1) return fail(-3, failure + cmd);
    if (!read({r()(min_slot), r()(half_slot)}, failure)) return;
    bounds({min_slot, half_slot});
  } else if (mode == 2) {
    const std::string failure = "ERROR: reading four values specified for ";
    if (c != 3) return fail(-3, failure + cmd);
    if (!read({r()(min_slot), r()(half_slot), r()(min_ratio), r()(max_ratio)}, failure)) return;
    bounds({min_slot, half_slot, min_ratio, max_ratio});
    // For nitrogen this compares slot 17 with 16: the minimum ratio has the higher slot number, so
    // the argument order in run() matters.
    minmax(min_ratio, max_ratio);
  }
}

void phy_line::uptake() {
  const int32_t mode = setup(2);
  if (mode != 0 && mode != 2) return;
  // Mode 0 uses the ratio slots 14 and 20, mode 2 the per-day slots 15 and 21.
  const int n = mode == 0 ? 14 : 15, p = mode == 0 ? 20 : 21;
  if (setup(6) == 1) {
    const std::string failure = "ERROR: reading three values specified for ";
    if (c != 2) return fail(-3, failure + cmd);
    if (!read({r()(n), r()(p), r()(29)}, failure)) return;
    bounds({n, p, 29});
    return;
  }
  if (c >= 3) return fail(-3, "Silicate uptake off: ERROR reading two values specified for " + cmd);
  const std::string failure = "ERROR: reading two values specified for ";
  if (c == 1) {
    if (!read({r()(n), r()(p)}, failure)) return;
  } else if (c == 2) {
    // With silicate off a third value is allowed so that the line still reads, but it is reported
    // and dropped, and slot 29 keeps its value.
    float ignored = 0.0f;
    if (!read({r()(n), r()(p), ignored}, failure)) return;
    pc.errmsg = "WARNING: Constant internal silicate ratio ignored: " + gen_string::trim_right(gen_string::real2str_s(ignored));
    write_msg(pc.errmsg);
  }
  bounds({n, p});
}

void phy_line::run() {
  if (cmd == "MINMAX") {
    if (!read({r()(1), r()(39)}, "ERROR: reading values specified for ")) return;
    bounds({1, 39});
    minmax(1, 39);
  } else if (cmd == "TEMPERATURELIMITATION") {
    temperature();
  } else if (cmd == "LIGHTLIMITATION") {
    light();
  } else if (cmd == "SALINITYLIMITATION") {
    salinity();
  } else if (cmd == "NITROGENLIMITATION") {
    limitation(12, 13, 17, 16);
  } else if (cmd == "PHOSPHORUSLIMITATION") {
    limitation(18, 19, 23, 22);
  } else if (cmd == "SILICATELIMITATION") {
    const std::string failure = "ERROR: reading two values specified for ";
    if (c != 1) return fail(-3, failure + cmd);
    if (!read({r()(27), r()(28)}, failure)) return;
    bounds({27, 28});
  } else if (cmd == "UPTAKE") {
    uptake();
  } else if (cmd == "SETTLING") {
    settling();
  } else if (cmd == "NITROGENFIXING") {
    if (!read({r()(24), r()(25)}, "ERROR: reading value specified for ")) return;
    // Set after the read has succeeded, so a line that fails does not switch the option on.
    opt()(5) = 1;
    bounds({24, 25});
  } else if (cmd == "CARBONCHLARATIO") {
    if (!read({r()(26)}, "ERROR: reading value specified for ")) return;
    bounds({26});
  } else if (cmd == "PRIMARYPRODUCTIVITY") {
    if (!read({r()(30), r()(31)}, "ERROR: reading value specified for ")) return;
    bounds({30, 31});
  } else if (cmd == "RESPIRATION") {
    // One target covers five neighbouring slots, 32 to 36; the size test in process_phy_specs
    // makes sure that they exist.
    if (!read({std::span<float>(r().ptr(32), 5)}, "ERROR: reading value specified for ")) return;
    bounds({32, 33, 34, 35, 36});
  } else if (cmd == "ENDPHYTOMODEL") {
    pc.phy_flag = false;
  } else {
    fail(-3, "ERROR: unrecognised phytoplankton flag " + cmd);
  }
}

}  // namespace

void process_phy_specs(parse_context& pc, fvwq_type_mod::fvwq_phyto_model_type& phy) {
  pc.value = keyword(pc.value);
  const std::string cmd = gen_string::trim_right(pc.command);
  if (pc.ctrl.ravlen_wq_model_id <= 1) {
    // The class has no phytoplankton: the header opened the block only to skip it.
    if (cmd == "ENDPHYTOMODEL") pc.phy_flag = false;
    return;
  }
  // 39 is the highest slot the handlers touch (MINMAX), so they can index the record without tests
  // of their own.
  if (phy.phyto_realparams.size() < 39 || phy.phyto_intflags.size() < 6) {
    pc.err = -3;
    pc.errmsg = "ERROR: phytoplankton group " + gen_string::trim_right(phy.name) + " has no parameter record";
    write_msg(pc.errmsg);
    return;
  }
  // The initialisers follow the member order of phy_line: pc, phy, cmd, v, c, label. Moving a
  // member there means changing this line.
  phy_line line{pc, phy, cmd, pc.value, 0, gen_string::trim_right(phy.name) + " phytoplankton"};
  // STANDARD,5,20,30 gives c = 3, the form temperature() expects for three values.
  for (char ch : line.v) line.c += ch == ',';
  line.run();
}

}  // namespace ravlenfv_wq::fvwq_process_control_file

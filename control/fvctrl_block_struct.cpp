// STRUCTURE blocks and their CONTROL sub-blocks: the location of a hydraulic structure, its flux,
// scalar and energy-loss functions with their files, and up to ten operating rules.
//
// The reader keeps names as text; the hydraulic-structure subsystem turns the location type, the
// functions and the control kinds into its codes and reads the files.  While a CONTROL sub-block
// is open its lines belong to the control alone, END STRUCTURE included.
#include <algorithm>
#include <array>

#include "control/fvctrl_blocks.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::control_spec;
using fvctrl_type::structur;

// Limits handed to fit: id_len for ids, kinds and function names, name_len for the structure's
// name and the control parameter and header names.
constexpr size_t id_len = 30;
constexpr size_t name_len = 80;
constexpr size_t max_properties = 10;
constexpr float seconds_per_hour = 3600.0f;
// The floor keeps a response time of 0 from being stored as zero seconds.
constexpr float min_response = 0.001f;  // [s]

// Header ---------------------------------------------------------------------------------------

// The next part of a header: the text before the next comma, trimmed; rest keeps what follows.
std::string next_part(std::string& rest) {
  // Each call takes one part off the front: "a, b" gives "a" and leaves " b", the next call gives
  // "b" and leaves nothing. A call after the last part returns an empty string, which take_ids
  // reports as a missing id.
  std::string token, remain;
  gen_string::parse(rest, ",", token, remain);
  rest = remain;
  return gen_string::fit(gen_string::strtrim(token), id_len);
}

// Ids of a header; each must be there.
void take_ids(reader& r, std::initializer_list<std::string*> ids, std::string_view msg,
              std::vector<std::string>& echo) {
  // However many ids are missing, the header gets one report. Every id is added to the echo, empty
  // ones too, so the echo shows which one was absent. The pointers lead into the structure, so the
  // ids must be stored before the call.
  bool ok = true;
  for (std::string* id : ids) {
    ok = ok && !id->empty();
    echo.push_back(*id);
  }
  if (!ok) r.error_on_line(msg);
}

// process_struct_line: the ids of the location type; the block opens whatever the header held.
void process_struct_line(reader& r, structur& s, std::string rest) {
  // The echo starts with the type, so even a header with an unknown type is echoed with its word.
  std::vector<std::string> echo = {s.location_type};
  auto& ns = s.nodestring_ids;
  // A cell id goes into zone_ids as well, so location_type must be looked at to know whether
  // zone_ids[0] names a cell or a zone.
  auto& zn = s.zone_ids;
  const std::string& t = s.location_type;
  if (t == "NODESTRING") {
    // A single nodestring takes all the text after the type, commas included, while the linked
    // types split it: "a, b" is one id here and two ids under LINKEDNODESTRINGS.
    ns[0] = gen_string::fit(gen_string::strtrim(rest), id_len);
    take_ids(r, {&ns[0]}, "Error reading structure nodestring id on line", echo);
  } else if (t == "LINKEDNODESTRINGS") {
    ns[0] = next_part(rest);
    ns[1] = next_part(rest);
    take_ids(r, {&ns[0], &ns[1]}, "Error reading structure nodestring ids on line", echo);
  } else if (t == "CELL") {
    // A word that cannot be read becomes an empty id, so take_ids makes the report for that case
    // too.
    zn[0] = gen_string::fit(read_word(r, rest).value_or(""), id_len);
    take_ids(r, {&zn[0]}, "Error reading structure cell id on line", echo);
  } else if (t == "ZONE") {
    zn[0] = next_part(rest);
    take_ids(r, {&zn[0]}, "Error reading structure zone ids on line", echo);
  } else if (t == "LINKEDZONES") {
    zn[0] = next_part(rest);
    zn[1] = next_part(rest);
    take_ids(r, {&zn[0], &zn[1]}, "Error reading structure zone ids on line", echo);
  } else if (t == "AUTOWEIR") {
    // The word has its own branch only to give a more helpful message than the one for an unknown
    // type; no ids are taken from it.
    r.error_on_line(
        "ERROR: For RAVLEN 2022 build and later please specify autoweirs via the Autoweir == 1 command see "
        "line");
  } else {
    r.error_on_line("Unrecognised structure type on line");
  }
  r.echo("STRUCTURE", join(echo, ", "));
  r.blocks.structure = true;
}

void struct_header(reader& r) {
  // Without an entry nothing is filled in and the block is not marked open here.
  structur* s = next_input(r.ctrl.structur, r.blocks.istruct, "STRUCTURE header");
  if (!s) return;
  std::string left, rest;
  gen_string::parse(r.value, ",", left, rest);
  // Blanks are removed and case is levelled, so "Linked Zones" becomes LINKEDZONES. This must be
  // set before process_struct_line, which picks its branch by it.
  s->location_type = gen_string::upper_s(
      gen_string::fit(gen_string::strrep_all(gen_string::strtrim(left), " ", ""), id_len));
  // Defaults taken from the structure's number: the third one gets culvert id 3 and the name
  // STRUCTURE_3. A CULVERTFILE or NAME line in the body replaces them.
  s->culvert_id = r.blocks.istruct;
  s->name = "STRUCTURE_" + gen_string::int2str_s(r.blocks.istruct);
  process_struct_line(r, *s, rest);
}

// Control sub-block ----------------------------------------------------------------------------

// In imperial runs positions and vertical limits are given in feet.
double metric_length(double v, const reader& r) {
  // Works in double; callers with float values convert both ways. Outside imperial runs the value
  // comes back unchanged.
  return r.ctrl.is_imperial ? v * imperial_factor(units::length) : v;
}

void sample_point(reader& r, control_spec& c) {
  // A working copy: a failed read leaves the stored point alone, and in imperial runs the point is
  // stored only after conversion, so the control never holds feet.
  std::array<double, 2> xy = c.sample_point;
  if (!read_value(r, xy, "Error reading sample point on line")) return;
  r.echo("  SAMPLE POINT", gen_string::dbl2str_s(xy[0]) + ", " + gen_string::dbl2str_s(xy[1]));
  if (!r.ctrl.is_imperial) {
    c.sample_point = xy;
    return;
  }
  for (double& v : xy) v = metric_length(v, r);
  c.sample_point = xy;
  fvlog_mod::message("  Sample point in metric units = " + gen_string::dbl2str_v(xy), "(a)");
}

void sample_vertical_limits(reader& r, control_spec& c) {
  std::array<float, 2> v = c.sample_vertical_limits;
  if (!read_value(r, v, "Error reading sample vertical averaging limits on line")) return;
  // Echoed before conversion, so the log shows the limits as typed and then, in imperial runs, the
  // metric ones.
  r.echo("  SAMPLE VERTICAL LIMITS", join_reals(v, ", "));
  if (r.ctrl.is_imperial) {
    for (float& x : v) x = static_cast<float>(metric_length(static_cast<double>(x), r));
    fvlog_mod::message("  Sample vertical limits = " + gen_string::real2str_v(v), "(a)");
  }
  c.sample_vertical_limits = v;
}

// Response times are given in hours and kept in seconds, at least a millisecond.
void response_parameters(reader& r, control_spec& c) {
  // Set before the read, so it records that the key appeared, even when its values could not be
  // read.
  c.response_given = true;
  // The stored values are in seconds and the input is in hours, so the starting values are turned
  // back into hours before the read.
  std::array<float, 2> hours = {c.response_parameters[0] / seconds_per_hour,
                                c.response_parameters[1] / seconds_per_hour};
  if (!read_value(r, hours, "Error reading response parameters on line")) return;
  // For example, 0.5 h becomes 1800 s, while 0 or a negative time becomes 0.001 s.
  for (size_t i = 0; i < 2; ++i)
    c.response_parameters[i] = std::max(hours[i] * seconds_per_hour, min_response);
  // Worked out again from the stored seconds, so the echo shows the floor when it was applied: an
  // input of 0 is echoed as about 2.8e-7 h.
  const std::array<float, 2> shown = {c.response_parameters[0] / seconds_per_hour,
                                      c.response_parameters[1] / seconds_per_hour};
  r.echo("  RESPONSEPARAMETERS", join_reals(shown, ", "));
}

void sample_vertical_coordinate_type(reader& r, control_spec& c) {
  const std::string w = name_value(r);
  // An unknown word leaves the stored code as it was. It is reported through fverr with the word
  // itself, not through error_on_line as in the other keys.
  if (auto code = vertical_coordinate_code(w)) {
    c.sample_vertical_coordinate_type = *code;
    r.echo("  SAMPLE VERTICAL COORDINATE TYPE", w);
  } else {
    fverror_mod::fverr(sub, "Unknown vertical coordinate type " + w);
  }
}

// The keys of a CONTROL sub-block, tried only while one is open. The table is built on the first
// call, and struct_key_groups lists its spellings from here, so a new key needs one entry only.
const body_table<control_spec>& control_body() {
  static const body_table<control_spec> t = {
      {{"SUB-TYPE", "SUBTYPE"},
       [](reader& r, control_spec& c) {
         record_int(r, c.sub_type, "  SUB-TYPE", "Error reading sampling sub-type on line");
       }},
      {{"SAMPLEPARAMETER", "SAMPLETYPE"},
       [](reader& r, control_spec& c) {
         // Parameter names are only cut to length here and not compared with a list. A word that
         // cannot be read leaves the stored one in place.
         if (auto w = read_word(r, r.value)) {
           c.sample_parameter = gen_string::fit(*w, id_len);
           r.echo("  SAMPLE PARAMETER", c.sample_parameter);
         } else {
           r.error_on_line("Error reading sample parameter on line");
         }
       }},
      {{"SAMPLEDT"},
       [](reader& r, control_spec& c) {
         record_real(r, c.sample_dt, "  SAMPLE DT", "Error reading sampling timestep on line");
         // The step is stored as typed, but the schedule gets it times 3600: a SAMPLE DT of 0.25
         // is passed on as 900. CONTROL UPDATE DT and UPDATE DT do the same.
         keep_schedule(r, "SAMPLE DT", 3600.0 * c.sample_dt);
       }},
      {{"SAMPLEPOINT"}, sample_point},
      {{"SAMPLENODESTRING"},
       [](reader& r, control_spec& c) {
         if (auto w = read_word(r, r.value)) {
           c.sample_nodestring = gen_string::fit(*w, id_len);
           r.echo("  SAMPLE NODESTRING", c.sample_nodestring);
         } else {
           r.error_on_line("Error reading sample nodestring id on line");
         }
       }},
      {{"MAXINCREMENT", "MAXOPENINGINCREMENT"},
       [](reader& r, control_spec& c) {
         if (!read_value(r, c.max_opening_increment, "Error reading max opening increment on line")) return;
         // Both ends of the range are allowed: 0 and 1 pass.
         if (c.max_opening_increment > 1.0f || c.max_opening_increment < 0.0f) {
           r.error_on_line("Max Opening Increment must be between 0. and 1.");
         }
         r.echo("  MAX OPENING INCREMENT", real_text(c.max_opening_increment));
       }},
      {{"TRIGGERVALUE"},
       [](reader& r, control_spec& c) {
         record_real(r, c.trigger_value, "  TRIGGER VALUE", "Error reading trigger value on line");
       }},
      {{"TRIGGERRESET"},
       [](reader& r, control_spec& c) {
         if (!read_value(r, c.trigger_reset, "Error reading trigger value on line")) return;
         // Set only after a good read, unlike response_given, so it also says that trigger_reset
         // holds a value from the file.
         c.trigger_reset_given = true;
         r.echo("  TRIGGER RESET", real_text(c.trigger_reset));
       }},
      {{"CONTROLPARAMETER"},
       [](reader& r, control_spec& c) {
         c.control_parameter = gen_string::fit(name_value(r), name_len);
         r.echo("  CONTROL PARAMETER", c.control_parameter);
       }},
      {{"CONTROLHEADER"},
       [](reader& r, control_spec& c) {
         c.control_header = gen_string::fit(name_value(r), name_len);
         r.echo("  CONTROL HEADER", c.control_header);
       }},
      {{"RESPONSEPARAMETERS"}, response_parameters},
      {{"CONTROLUPDATEDT"},
       [](reader& r, control_spec& c) {
         record_real(r, c.control_update_dt, "  CONTROL UPDATE DT",
                     "Error reading control update timestep on line");
         keep_schedule(r, "CONTROL UPDATE DT", 3600.0 * c.control_update_dt);
       }},
      {{"STARTCONTROLSTATE"},
       [](reader& r, control_spec& c) {
         record_real(r, c.start_control_state, "  START CONTROL STATE",
                     "Error reading start control state on line");
       }},
      {{"CONTROLFILE"},
       [](reader& r, control_spec& c) {
         record_file(r, c.control_file, "  CONTROL FILE", "Expecting control filename on line");
       }},
      {{"SAMPLEFILE"},
       [](reader& r, control_spec& c) {
         record_file(r, c.sample_file, "  SAMPLE FILE", "Expecting sample filename on line");
       }},
      {{"TARGETFILE"},
       [](reader& r, control_spec& c) {
         record_file(r, c.target_file, "  TARGET FILE", "Expecting target filename on line");
       }},
      {{"SAMPLEVERTICALCOORDINATETYPE"}, sample_vertical_coordinate_type},
      {{"SAMPLEVERTICALLIMITS", "SAMPLEVERTICALCOORDINATE"}, sample_vertical_limits},
  };
  return t;
}

// The end key and text are also used directly by process_control_specs, which has to recognise the
// end of a refused control without body_line.
constexpr block_end control_end = {
    "ENDCONTROL", "END CONTROL", "", "",
    "Unrecognised Control flag encountered on line or missing \"END CONTROL\" block command"};

// process_control_specs.  A control beyond the ten a structure holds was refused at its CONTROL
// line; its sub-block is passed over up to END CONTROL so that one report stands for it.
void process_control_specs(reader& r, structur& s) {
  block_state& b = r.blocks;
  // Zero is the mark open_control leaves for a refused control. Its lines are dropped here without
  // a report, known keys or not, and only END CONTROL has an effect: it clears the flag, so that
  // the next line goes to the structure again.
  if (b.icontrol == 0) {
    if (r.key == control_end.end_key) {
      b.structure_control = false;
      fvlog_mod::message(control_end.end_text, "(a)");
    }
    return;
  }
  // icontrol counts from 1, so control 1 is controls[0]. The subtraction is valid only because
  // zero was dealt with above.
  body_line(r, s.controls[static_cast<size_t>(b.icontrol - 1)], control_body(), b.structure_control,
            control_end);
}

void open_control(reader& r, structur& s) {
  static constexpr std::string_view kinds[] = {"FULLY_OPEN",  "TIMESERIES",  "SAMPLE",
                                               "SAMPLE_RULE", "TARGET_RULE", "TRIGGER"};
  // Set before the capacity check, because a refused control still has its lines and its END
  // CONTROL to come. Without the flag those lines would be looked up among the structure's own
  // keys.
  r.blocks.structure_control = true;
  if (s.ncontrol >= static_cast<int32_t>(s.controls.size())) {
    r.blocks.icontrol = 0;
    report_too_many(r, "controls of a structure", s.controls.size());
    return;
  }
  // The index is taken before the count moves: for the first control ncontrol is 0, so controls[0]
  // is used, and then ncontrol and icontrol both become 1.
  control_spec& c = s.controls[static_cast<size_t>(s.ncontrol)];
  ++s.ncontrol;
  r.blocks.icontrol = s.ncontrol;
  // The kind is stored before it is checked. An unknown kind is reported but keeps its slot, so
  // the lines that follow are read into this control and not into the one before.
  c.kind = gen_string::fit(name_value(r), id_len);
  if (std::find(std::begin(kinds), std::end(kinds), c.kind) != std::end(kinds)) {
    r.echo("  CONTROL", c.kind);
  } else {
    r.error_on_line("Unrecognised Structural Logic Definition on line");
  }
}

// Structure body -------------------------------------------------------------------------------

// A name key: the word is stored as given (upper case) and checked against the accepted names.
void function_name(reader& r, std::string& field, std::initializer_list<std::string_view> accepted,
                   std::string_view label, std::string_view msg) {
  // A word that cannot be read becomes an empty string, which is in none of the accepted lists, so
  // one message covers both a missing and an unknown name. The field is overwritten in either
  // case.
  field = gen_string::fit(gen_string::upper_s(read_word(r, r.value).value_or("")), id_len);
  if (std::find(accepted.begin(), accepted.end(), field) == accepted.end()) {
    r.error_on_line(msg);
    return;
  }
  r.echo(label, field);
}

void struct_list(reader& r, std::array<float, 100>& field, std::string_view label, std::string_view msg,
                 std::string_view what) {
  // The result is the number of values read, and only that many of the 100 are echoed. MIN_CONC,
  // MAX_CONC and SCAL_FACT all come through here.
  if (auto n = read_comma_list<float>(r, field, msg, what)) {
    r.echo(label, join_reals(std::span<const float>(field).first(*n), ","));
  }
}

// BEDADJUST and DESTRATIFICATIONUNIT both write this one field, so the later line wins when a
// block has both. The word is not compared with a list here.
void bed_adjust(reader& r, structur& s, std::string_view label, std::string_view msg) {
  if (auto w = read_word(r, r.value)) {
    s.bed_adjust = gen_string::upper_s(gen_string::fit(*w, id_len));
    r.echo(label, s.bed_adjust);
  } else {
    r.error_on_line(msg);
  }
}

void culvert_file(reader& r, structur& s) {
  std::string name, id;
  gen_string::parse(r.value, ",", name, id);
  auto f = block_file(r, name, "Error reading culvert filename on line");
  if (!f) return;
  // The id may be left out, and 0 then stands for it; this replaces the structure's number that
  // the header put in culvert_id. With ", 3" after the file name the id becomes 3.
  int32_t n = 0;
  if (!gen_string::is_blank(id) && !read_one(r, id, n)) {
    r.error_on_line("Error reading culvert id on line");
    return;
  }
  // File and id are stored together once both are good, so a bad id leaves the earlier pair
  // untouched.
  s.culvert_file = *f;
  s.culvert_id = n;
  r.echo("  CULVERTFILE", *f + ", Culvert ID, " + gen_string::int2str_s(n));
}

void properties(reader& r, structur& s) {
  std::string text = r.value;
  std::vector<float> v;
  for (;;) {
    // Tested before each further value, so exactly ten pass, while a comma after the tenth brings
    // the report. The return comes before the copy, so none of a list that is too long is kept.
    if (v.size() == max_properties) {
      report_too_many(r, "structure properties", max_properties);
      return;
    }
    // Each value starts from what is stored at its position; the size test keeps the index inside
    // the array.
    float x = v.size() < s.properties.size() ? s.properties[v.size()] : 0.0f;
    // Only the first value has to be readable: "1, 2, x, 4" keeps 1 and 2, whereas "x, 2" is an
    // error and changes nothing.
    if (!read_one(r, text, x)) {
      if (v.empty()) {
        r.error_on_line("Error reading structure properties on line");
        return;
      }
      break;  // the list ends at the first value that cannot be read
    }
    v.push_back(x);
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text.erase(0, comma + 1);
  }
  // Overwrites only the positions that were read; later properties keep their former values.
  std::copy(v.begin(), v.end(), s.properties.begin());
  r.echo("  PROPERTIES", join_reals(v, ","));
}

void bedload_transport(reader& r, structur& s) {
  // Can be tested here because the header, which sets location_type, comes before the body. The
  // report does not end the function: the switch is still read and stored.
  if (s.location_type != "NODESTRING") {
    r.error_on_line(
        "Bedload transport switch is only applicable to Nodestring structure types. Error on line");
  }
  const int v = read_switch(r, nullptr, "", "Error reading structure bedload transport switch on line");
  // A negative result means that no switch value was obtained, so the stored setting stays.
  // Otherwise 1 turns transport on and any other value turns it off.
  if (v < 0) return;
  s.bedload_transport = v == 1;
  r.echo(v == 1 ? "  BEDLOAD TRANSPORT" : "  BEDLOADTRANSPORT", v == 1 ? ".TRUE." : ".FALSE.");
}

// The keys of the STRUCTURE body itself. Most entries only bind a field, label and message to a
// shared helper; keys with more than one step have their own function above. The table is built
// once and also supplies the spellings for struct_key_groups.
const body_table<structur>& struct_body() {
  static const body_table<structur> t = {
      {{"UPDATEDT"},
       [](reader& r, structur& s) {
         record_real(r, s.update_dt, "  UPDATE DT", "Error reading structure update timestep on line");
         keep_schedule(r, "UPDATE DT", 3600.0 * s.update_dt);
       }},
      {{"NAME"},
       [](reader& r, structur& s) {
         // Takes the value as it is, not just its first word, so a name may hold blanks and
         // commas. It replaces the default made by struct_header.
         s.name = gen_string::fit(r.value, name_len);
         r.echo("  NAME", s.name);
       }},
      {{"NLSWELIMIT"},
       [](reader& r, structur& s) {
         record_switch(r, s.nlswe_limit, "  STRUCTURE NLSWE LIMIT",
                       "Error reading nlswe limit switch on line",
                       switch_opts{}.value_msg("Error reading structure nlswe limit switch on line"));
       }},
      {{"BEDADJUST"},
       [](reader& r, structur& s) {
         bed_adjust(r, s, "  BED ADJUST", "Error reading bed adjust type on line");
       }},
      {{"DESTRATIFICATIONUNIT"},
       [](reader& r, structur& s) {
         bed_adjust(r, s, "  DESTRATIFICATION UNIT", "Error reading destrification unit type on line");
       }},
      {{"FLUXTYPE", "FLUXFUNCTION"},
       [](reader& r, structur& s) {
         // The list only decides whether the name is reported. The names are compared with their
         // underscores, so WEIR_DZ is accepted and WEIRDZ is not.
         function_name(r, s.flux_function,
                       {"NONE", "NLSWE", "TIMESERIES", "MATRIX", "WEIR", "WEIR_DZ", "WEIR_ADJUST",
                        "WEIR_DZ_ADJUST", "WALL", "POROUS", "CULVERT", "WAVE_PUMP"},
                       "  FLUX FUNCTION", "Unrecognised structure flux function on line");
       }},
      {{"SCALARFUNCTION"},
       [](reader& r, structur& s) {
         function_name(r, s.scalar_function, {"NONE", "TIMESERIES", "SCALE_FACTOR", "TREATMENT"},
                       "  SCALAR FUNCTION", "Unrecognised structure flux function on line");
       }},
      {{"SCALARSUB-TYPE", "SCALARSUBTYPE"},
       [](reader& r, structur& s) {
         record_int(r, s.scalar_sub_type, "  SCALAR SUB-TYPE", "Error reading scalar sub-type on line");
       }},
      {{"MAXOPENWIDTH"},
       [](reader& r, structur& s) {
         record_real(r, s.max_open_width, "  MAX OPEN WIDTH", "Error reading max open width on line");
       }},
      {{"MIN_CONC"},
       [](reader& r, structur& s) {
         struct_list(r, s.min_conc, "  STRUCTURE MIN SCALAR CONCENTRATION",
                     "Error reading scalar minimum concentration on line", "minimum concentrations");
       }},
      {{"MAX_CONC"},
       [](reader& r, structur& s) {
         struct_list(r, s.max_conc, "  STRUCTURE MAX SCALAR CONCENTRATION",
                     "Error reading scalar maximum concentration on line", "maximum concentrations");
       }},
      {{"SCAL_FACT"},
       [](reader& r, structur& s) {
         struct_list(r, s.scal_fact, "  STRUCTURE SCALAR FACTOR", "Error reading scalar scale factor on line",
                     "scalar scale factors");
       }},
      {{"ZONEINLET/OUTLETORIENTATION"},
       [](reader& r, structur& s) {
         // Read straight into the stored field; the echo follows only when the read succeeded.
         if (read_value(r, s.zone_orientation, "Error reading zone inlet/outlet orientation on line")) {
           r.echo("  ZONE INLET/OUTLET PARAMETERS", join_reals(s.zone_orientation, ", "));
         }
       }},
      {{"ENERGYLOSSFUNCTION"},
       [](reader& r, structur& s) {
         function_name(r, s.energy_loss_function, {"COEFFICIENT", "TABLE"}, "  ENERGY LOSS FUNCTION",
                       "Unrecognised structure energy loss type on line");
       }},
      {{"CONTROL"}, open_control},
      {{"FLUXFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.flux_file, "  FLUX FILE", "Expecting flux specification filename on line");
       }},
      {{"SCALARFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.scalar_file, " SCALAR FILE",
                     "Expecting scsalar concentration specification filename on line");
       }},
      {{"BLOCKAGEFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.blockage_file, "  BLOCKAGE FILE",
                     "Expecting blockage specification filename on line");
       }},
      {{"WIDTHFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.width_file, "  WIDTH FILE",
                     "Expecting structure width specification filename on line");
       }},
      {{"ENERGYLOSSFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.energy_loss_file, "  ENERGY LOSS FILE",
                     "Expecting energy loss specification filename on line");
       }},
      {{"CULVERTFILE"}, culvert_file},
      {{"POLYGONFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.polygon_file, "  POLYGONFILE", "Expecting polygon specification filename on line");
       }},
      {{"VERTICALDISTRIBUTION", "VERTICALDISTRIBUTIONFILE"},
       [](reader& r, structur& s) {
         // One file serves both A and B, and B is copied only when A was read well. Order matters:
         // an A or B key after this line changes that one alone, while this key after them
         // replaces both.
         if (record_file(r, s.vertical_distribution_file_a, "  VERTICAL DISTRIBUTION FILE",
                         "Error reading vertical distribution filename on line")) {
           s.vertical_distribution_file_b = s.vertical_distribution_file_a;
         }
       }},
      {{"VERTICALDISTRIBUTIONA", "VERTICALDISTRIBUTIONFILEA"},
       [](reader& r, structur& s) {
         record_file(r, s.vertical_distribution_file_a, "  VERTICAL DISTRIBUTION FILE A",
                     "Error reading vertical distribution filename on line");
       }},
      {{"VERTICALDISTRIBUTIONB", "VERTICALDISTRIBUTIONFILEB"},
       [](reader& r, structur& s) {
         record_file(r, s.vertical_distribution_file_b, "  VERTICAL DISTRIBUTION FILE B",
                     "Error reading vertical distribution filename on line");
       }},
      {{"VERTICALCOORDINATETYPE"},
       [](reader& r, structur& s) {
         // An unreadable word is passed on as an empty string, so that the helper deals with it
         // like any other word.
         record_vertical_coordinate(r, read_word(r, r.value).value_or(""), s.vertical_coordinate_type,
                                    "  VERTICAL COORDINATE TYPE",
                                    "Unrecognised vertical coordinate type on line");
       }},
      {{"PROPERTIES"}, properties},
      {{"FORMLOSSCOEFFICIENT"},
       [](reader& r, structur& s) {
         record_real(r, s.form_loss_coefficient, "  FORM LOSS COEFFICIENT",
                     "Error reading structure form loss coefficient on line");
       }},
      {{"BEDLOADTRANSPORT"}, bedload_transport},
      {{"VOLUMELIMITFILE"},
       [](reader& r, structur& s) {
         record_file(r, s.volume_limit_file, "  VOLUME LIMIT FILE",
                     "Error reading volume limit file on line");
       }},
      {{"BATHYDATABASE"},
       [](reader& r, structur& s) {
         record_file(r, s.bathy_database, "  BATHY DATABASE", "Error reading bathy database file on line");
       }},
      {{"EXTERNALLOOPUPDATE"},
       [](reader& r, structur& s) {
         // Whether the key was given decides the flux function's default (the structure part).
         s.external_loop_update_given = true;
         record_switch(r, s.external_loop_update, "  EXTERNAL LOOP UPDATE",
                       "Error reading external loop update on line");
       }},
  };
  return t;
}

constexpr block_end struct_end = {
    "ENDSTRUCTURE", "END STRUCTURE", "", "",
    "Unrecognised Structure flag encountered on line or missing \"END STRUCTURE\" block command"};

}  // namespace

// The control flag has to be tested first: while a sub-block is open both flags are set, and its
// lines would otherwise be looked up in the structure's table. Once END CONTROL clears the flag,
// the lines go to the structure body again.
void process_struct_specs(reader& r, structur& s) {
  if (r.blocks.structure_control) {
    process_control_specs(r, s);
    return;
  }
  body_line(r, s, struct_body(), r.blocks.structure, struct_end);
}

key_table struct_block_keys() { return {special_key({"STRUCTURE"}, struct_header)}; }

// Two groups, since the sub-block has its own keys and its own end. Both are drawn from the tables
// and end records used for reading, so they follow each change made there.
std::vector<key_group> struct_key_groups() {
  return {{"STRUCTURE", struct_end.end_key, spellings_of(struct_body())},
          {"CONTROL", control_end.end_key, spellings_of(control_body())}};
}

}  // namespace fvctrl_reader

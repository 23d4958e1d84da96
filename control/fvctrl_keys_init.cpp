// Initial-condition, restart and output-folder keys, the coupled wave model and the debug switch.
//
// Every initial-condition line takes the next record of the list initcond before its value is
// read, so that a line whose value is bad still holds its place.  Global values not given are
// NaN for salinity, temperature, water quality and ice, and 0 for sediment and tracers.
#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::initcond;
using fvctrl_type::nan32;

/// Longest value list of a global sediment concentration.
constexpr size_t max_sediment_values = 10;
/// Longest value list of global water-quality or tracer concentrations (the record's length).
constexpr size_t max_scalar_values = 100;

initcond* take(reader& r, std::string_view kind, std::string_view variable = "", bool nan_first = false) {
  initcond* ic = next_input(r.ctrl.initcond, r.lists.iinitcond, "initial condition");
  if (!ic) return nullptr;
  ic->kind = kind;
  if (!variable.empty()) ic->variable = variable;
  if (nan_first) ic->values.fill(nan32);
  return ic;
}

// Values of a comma-separated list, one real before each comma, into the record from element 1;
// values after the limit are ignored.  A list whose first value cannot be read is the line's
// error; a later value that cannot be read ends the list.
void global_list(reader& r, std::string_view variable, bool nan_first, size_t limit, std::string_view label,
                 std::string_view msg) {
  initcond* ic = take(r, "GLOBAL_SCALAR", variable, nan_first);
  if (!ic) return;
  ic->where = r.where();
  ic->given = 0;
  std::string text = r.value;
  std::string shown;
  for (size_t i = 0; i < limit; ++i) {
    float v = ic->values[i];
    if (!r.read_from(text, {v})) {
      if (i == 0) {
        r.error_on_line(msg);
        return;
      }
      break;
    }
    if (const std::string_view why = out_of_range(label, {v}); !why.empty()) {
      r.error_on_line(why);
      return;
    }
    ic->values[i] = v;
    ic->given = static_cast<int32_t>(i) + 1;
    if (i > 0) shown += ",";
    shown += real_text(v);
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text = text.substr(comma + 1);
  }
  r.echo(label, gen_string::fit(shown, fvctrl_type::file_len));
}

// Global values read as one list of reals from the value (salinity, temperature, ice).
void global_values(reader& r, std::string_view kind, std::string_view variable, size_t n,
                   std::string_view label, std::string_view msg) {
  initcond* ic = take(r, kind, variable, true);
  if (!ic) return;
  std::vector<float*> field;
  for (size_t i = 0; i < n; ++i) field.push_back(&ic->values[i]);
  read_reals(r, field, label, msg);
}

// The reference water level follows the last INITIAL WATER LEVEL line.
void initial_water_level(reader& r) {
  initcond* ic = take(r, "GLOBAL_WL_IC");
  if (!ic) return;
  float v = ic->values[0];
  if (!r.read({v})) {
    r.error_on_line("Error reading initial water level on line");
    return;
  }
  if (const std::string_view why = out_of_range("INITIAL WATER LEVEL", {v}); !why.empty()) {
    r.error_on_line(why);
    return;
  }
  ic->values[0] = v;
  r.echo("INITIAL WATER LEVEL", real_text(v));
  if (r.ctrl.is_imperial) {
    to_metric(ic->values[0], units::length);
    log_metric("Initial water level in metric units = ", {ic->values[0]});
  }
  r.ctrl.wl0 = ic->values[0];
}

void ic_file(reader& r, std::string_view kind, std::string_view label) {
  initcond* ic = take(r, kind);
  if (!ic) return;
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  ic->file = *f;
  r.echo(label, *f);
}

// A start whose line carries no value of its own.
void ic_marker(reader& r, std::string_view kind) {
  if (take(r, kind)) r.echo("INITIAL CONDITION", kind);
}

key_entry file_ic(std::string_view spelling, std::string_view kind, std::string_view label) {
  return special_key({spelling}, [kind, label](reader& r) { ic_file(r, kind, label); });
}

// A restart file named on the command line wins over the file's line.
void restart_file(reader& r) {
  if (r.restart_given) {
    r.echo("RESTART FILE", r.ctrl.restart_file + " (OVERRIDDEN AT COMMAND LINE)");
    return;
  }
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  r.ctrl.restart_file = *f;
  r.ctrl.restart_mode = true;
  r.echo("RESTART FILE", *f);
}

// The name keeps its case and is stored before it is checked.
void wave_model(reader& r) {
  r.ctrl.wave_model = gen_string::fit(gen_string::strtrim(r.value), 15);
  if (r.ctrl.wave_model != "SWAN") {
    r.error_on_line("Unrecognised wave model");
    return;
  }
  r.echo("WAVE MODEL", r.ctrl.wave_model);
}

}  // namespace

const key_table& init_keys() {
  static const key_table t = {
      special_key({"INITIALWATERLEVEL"}, initial_water_level),
      special_key({"INITIALSALINITY"},
                  [](reader& r) {
                    global_values(r, "GLOBAL_SCALAR", "SALINITY", 1, "INITIAL SALINITY",
                                  "Error reading initial salinity on line");
                  }),
      special_key({"INITIALTEMPERATURE"},
                  [](reader& r) {
                    global_values(r, "GLOBAL_SCALAR", "TEMPERATURE", 1, "INITIAL TEMPERATURE",
                                  "Error reading initial temperature on line");
                  }),
      special_key({"INITIALSEDIMENTCONCENTRATION"},
                  [](reader& r) {
                    global_list(r, "SEDIMENT", false, max_sediment_values, "INITIAL SEDIMENT CONCENTRATION",
                                "Error reading initial sediment concentration on line");
                  }),
      special_key({"INITIALWQCONCENTRATION", "INITIALWATERQUALITYCONCENTRATION"},
                  [](reader& r) {
                    global_list(r, "WQ", true, max_scalar_values, "INITIAL WQ CONCENTRATION",
                                "Error reading initial wq concentration on line");
                  }),
      special_key({"INITIALTRACERCONCENTRATION"},
                  [](reader& r) {
                    global_list(r, "TRACER", false, max_scalar_values, "INITIAL TRACER CONCENTRATION",
                                "Error reading initial tracer concentration on line");
                  }),
      file_ic("INITIALCONDITION2D", "CSV2D", "INITIAL CONDITION 2D"),
      file_ic("INITIALCONDITION3D", "CSV3D", "INITIAL CONDITION 3D"),
      file_ic("INITIALSCALARPROFILE", "GLOBAL_SCALAR_PROFILE", "INITIAL SCALAR PROFILE"),
      special_key({"INITIALCONDITIONOGCM"}, [](reader& r) { ic_marker(r, "OGCM"); }),
      special_key({"INITIALCONDITIONQUIESCENT"}, [](reader& r) { ic_marker(r, "QUIESCENT"); }),
      special_key({"INITIALICECONDITIONS"},
                  [](reader& r) {
                    global_values(r, "GLOBAL_ICE_IC", "GLOBAL_ICE_IC", 5, "INITIAL ICE CONDITIONS",
                                  "Error reading initial ice conditions on line");
                  }),
      file_ic("INITIALICECONDITION2D", "CSV2D_ICE", "INITIAL ICE CONDITION 2D"),
      special_key({"RESTARTFILE", "RESTART"}, restart_file),
      path_key({"OUTPUTDIR", "OUTPUTFOLDER"}, &fvctrl::output_dir, "OUTPUT DIR"),
      special_key({"WAVEMODEL"}, wave_model),
      switch_key({"DEBUG"}, flag<&fvctrl::debug>, "DEBUG", "Error reading debug switch on line"),
  };
  return t;
}

}  // namespace fvctrl_reader

// OUTPUT blocks: the output type and file name of the header, and the parameters, schedule,
// statistics, vertical averaging, point and curtain inputs and switches of the body.
//
// File names are the run stem with the type's ending and extension, in the output folder as it
// stands when the header is read; the third CURTAIN output of a file is "<stem>_CURT3.nc", and
// each SUFFIX goes into the name before its extension.  Parameter and statistic names are kept
// as text: the output subsystems check them against their vocabulary.
#include <array>

#include "control/fvctrl_blocks.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::output;

// Both lengths are handed to fit: word_len for words as they are read, name_len for a parameter or
// statistic name as it is stored.
constexpr size_t name_len = 80;
constexpr size_t word_len = 200;
// points_file compares after counting up, so the tenth layer of a block still passes and the
// eleventh is refused.
constexpr int32_t max_gis_points_files = 10;

// One row per type word. The file name is the run stem, then ending, then the curtain's number
// where asked, then ext. The compression and vpc flags can only turn a setting on; false leaves it
// as it stands.
struct output_type {
  std::string_view word;  ///< as compared: upper case, without blanks
  int32_t code;
  std::string_view ending;  ///< after the run stem
  std::string_view ext;
  bool compression = false;
  bool vpc = false;      ///< asks for the plot-control file
  bool curtain = false;  ///< the ending is followed by the curtain's number
};

// The words hold no blanks because process_output_line takes them out before comparing, so "STRUCT
// FLUX" finds STRUCTFLUX. PROFILES and PROFILE are two spellings of one type and must keep the
// same code and ending.
constexpr output_type output_types[] = {
    {"DAT", 1, "", ""},
    {"DATV", 2, "", ""},
    {"FLUX", 4, "_FLUX", ".csv", false, true},
    {"POINTS", 5, "_POINTS", ".csv", false, true},
    {"MASS", 6, "_MASS", ".csv"},
    {"NETCDF", 7, "", ".nc", true},
    {"NETCDFV", 8, "", ".nc", true},
    {"TRANSPORT", 9, "", "_trans.nc", true},
    {"STRUCTFLUX", 10, "_STRUCTFLUX", ".csv"},
    {"PROFILES", 11, "_PROFILES", ".nc", true},
    {"PROFILE", 11, "_PROFILES", ".nc", true},
    {"CURTAIN", 12, "_CURT", ".nc", true, false, true},
    {"XMDF", 13, "", ".xmdf"},
    {"STRUCTCHECK", 14, "_STRUCTCHECK", ".csv"},
    {"VTK", 15, "", ""},
    {"VTKB", 16, "", ""},
};

// An output file name, refused when it would not fit its field.
bool set_file(reader& r, output& o, const std::string& file) {
  // A name of exactly file_len characters still fits. A refused name leaves o.file as it was, and
  // the false result lets suffix stop before it records anything.
  if (file.size() > fvctrl_type::file_len) {
    r.error_on_line("Output file name longer than " + gen_string::int2str_s(fvctrl_type::file_len) +
                    " characters (" + file + ") on line");
    return false;
  }
  o.file = file;
  return true;
}

// process_output_line: the type code and the file name of the type word; the block opens
// whatever the word was.
void process_output_line(reader& r, output& o, const std::string& word) {
  const std::string w = gen_string::strrep_all(word, " ", "");
  const output_type* t = nullptr;
  // The search runs on after a match; this is harmless while each word stands in the table once,
  // since a later duplicate would win.
  for (const output_type& x : output_types) {
    if (w == x.word) t = &x;
  }
  // An unknown word leaves type, file and both flags untouched.
  if (!t) {
    r.error_on_line("Unknown output type on line");
  } else {
    fvctrl& c = r.ctrl;
    o.type = t->code;
    std::string name = gen_string::trim_right(c.run_stem) + std::string(t->ending);
    // Counting up first gives the first curtain number 1. For the stem "run", the third one
    // becomes "run" + "_CURT" + "3", and fullfile adds ".nc". The count moves only for CURTAIN
    // types, and also when set_file then refuses the name.
    if (t->curtain) name += gen_string::int2str_s(++r.blocks.icurtain);
    set_file(r, o, gen_file_mod::fullfile(c.output_dir, name, t->ext));
    if (t->compression) o.output_compression = true;
    // This flag belongs to the whole control, not to the block: one FLUX or POINTS output sets it,
    // and no later block clears it here.
    if (t->vpc) c.vpc_output = true;
  }
  r.blocks.output = true;
  r.echo("OUTPUT", w);
}

// Without an entry from next_input the function returns before process_output_line, so the block
// is not marked open here.
void output_header(reader& r) {
  output* o = next_input(r.ctrl.output, r.blocks.ioutput, "OUTPUT header");
  if (!o) return;
  // The GIS layers are counted per block. Without this reset the first READGISPO of a second block
  // would go on from the former count and miss slot 1, where points_file detects a mix with a CSV
  // file.
  r.blocks.igispo = 0;
  std::string word;
  if (!r.read({word})) {
    r.error_on_line("Error reading output on line");
    // The cleared word matches no row, so process_output_line also reports an unknown type, but it
    // still opens the block.
    word.clear();
  }
  process_output_line(r, *o, gen_string::upper_s(gen_string::fit(word, word_len)));
}

// Body keys ------------------------------------------------------------------------------------

void suffix(reader& r, output& o) {
  const std::string s = gen_string::strtrim(r.value);
  if (s.empty()) {
    r.error_on_line("Error reading output suffix on line");
    return;
  }
  std::string folder, name, ext;
  // The suffix goes between name and extension: "run_FLUX.csv" with suffix A becomes
  // "run_FLUX_A.csv". It works on the current name, so a second SUFFIX B gives "run_FLUX_A_B.csv",
  // while o.suffix then holds only B.
  gen_file_mod::fileparts(o.file, &folder, &name, &ext);
  if (!set_file(r, o, gen_file_mod::fullfile(folder, name + "_" + s, ext))) return;
  o.suffix = s;
  r.echo("  SUFFIX", s);
}

// process_output_parameters: names separated by commas; a value without apostrophes is quoted
// name by name, so that names may hold blanks.
void process_output_parameters(reader& r, output& o) {
  std::string v = gen_string::trim_right(r.value);
  // For example, H, V_x becomes 'H',' V_x'; the blank after the comma ends up inside the quotes
  // and adjustl removes it below. One apostrophe anywhere means that the value is taken as
  // written.
  if (v.find('\'') == std::string::npos) v = "'" + gen_string::strrep_all(v, ",", "','") + "'";
  std::vector<std::string> names;
  for (;;) {
    std::string item;
    // Each round reads the first item of v and then cuts v after its first comma. An item that is
    // empty or cannot be read is skipped without a report, so "H,,V" gives two names; only a list
    // with no names at all is an error.
    if (r.read_from(v, {item})) {
      item = gen_string::upper_s(gen_string::adjustl(gen_string::fit(item, word_len)));
      if (!item.empty()) names.push_back(gen_string::fit(item, name_len));
    }
    const size_t comma = v.find(',');
    if (comma == std::string::npos) break;
    v.erase(0, comma + 1);
    // A comma at the end of a quoted list leaves only blanks, which are not another item.
    if (gen_string::is_blank(v)) break;
  }
  if (names.empty()) {
    r.error_on_line("Expecting at least one output parameter type on line");
    return;
  }
  // Checked before anything is stored, so a list that is too long leaves the earlier names and
  // their count in place.
  if (names.size() > o.output_parameters.size()) {
    report_too_many(r, "output parameters", o.output_parameters.size());
    return;
  }
  // nparam is what bounds the list: when a shorter list follows a longer one, the old names past
  // nparam stay in the array.
  o.nparam = static_cast<int32_t>(names.size());
  o.parameters_named = true;
  o.parameters_at = r.where();
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    o.output_parameters[i] = names[i];
    // Every name gets a blank before and a comma after it, so the echo for H and V ends in a
    // comma: " H, V,".
    list = gen_string::trim_right(list) + " " + names[i] + ",";
  }
  r.echo("  OUTPUT PARAMETERS", list);
}

constexpr std::string_view mixed_points_msg =
    "Multiple or mixed csv/GIS files not supported in the same output block. Error on line";

// One CSV file of output points, or up to ten GIS layers, never both.
void points_file(reader& r, output& o, bool gis) {
  // k counts slots from 1. A CSV file always takes slot 1, a GIS layer takes the slot of its
  // number in the block.
  size_t k = 1;
  if (gis) {
    k = static_cast<size_t>(++r.blocks.igispo);
    // This must come before the slot is used, because k - 1 indexes the array below. The count has
    // already moved, so a layer whose name is refused later still uses up its number.
    if (r.blocks.igispo > max_gis_points_files) {
      r.error_on_line("Maximum 10 GIS PO files are allowed. Error on line");
      return;
    }
  }
  auto f = block_file(r, r.value, "Expecting output points filename on line");
  if (!f) return;
  // Slot 1 is shared, which is how mixing shows: a CSV file after a layer, a layer after a CSV
  // file, or a second CSV file finds it filled. The new name is stored all the same after the
  // report.
  if (!o.output_points_files[k - 1].empty()) r.error_on_line(mixed_points_msg);
  o.output_points_files[k - 1] = *f;
  r.echo("  OUTPUT POINTS FILE", *f);
}

// The value is a file name and an id, split at the comma. The id is read even when the file name
// was refused, so both faults of a line are reported in one run; the echo needs both to be good.
void curtain_file(reader& r, output& o) {
  std::string name, rest;
  gen_string::parse(r.value, ",", name, rest);
  auto f = block_file(r, name, "Expecting output curtain filename on line");
  if (f) o.output_curtain_file = *f;
  if (!read_one(r, rest, o.curtain_id)) {
    r.error_on_line("Error reading curtain file id on line");
    return;
  }
  if (f) r.echo("  OUTPUT CURTAIN FILE", *f + ", " + gen_string::int2str_s(o.curtain_id));
}

// Shared by START OUTPUT and FINAL OUTPUT. The time is read against tzero and turned back with the
// same tzero for the echo; a failed read leaves the field alone.
void output_time(reader& r, double& field, std::string_view label, std::string_view msg) {
  if (auto t = block_time(r, r.ctrl.tzero, msg)) {
    field = *t;
    r.echo(label, util_gen_mod::convert_time_out(*t, r.ctrl.tform, r.ctrl.tzero));
  }
}

void output_units(reader& r, output& o) {
  std::string w;
  if (!r.read({w})) {
    r.error_on_line("Error reading output unit on line");
    w.clear();
  }
  w = gen_string::upper_s(gen_string::strtrim(gen_string::fit(w, word_len)));
  if (w == "METRIC") {
    // Blanks inside the word are kept here, unlike in the type word, so US CUSTOMARY is listed in
    // both spellings. An unknown word leaves the unit as it was.
    o.imperial_units = false;
  } else if (w == "IMPERIAL" || w == "US CUSTOMARY" || w == "USCUSTOMARY") {
    o.imperial_units = true;
  } else {
    r.error_on_line("Unknown output unit input on line");
    return;
  }
  r.echo("  OUTPUT UNIT", w);
}

void statistics(reader& r, output& o) {
  std::vector<std::string> names = comma_pieces(r.value);
  for (std::string& n : names) {
    // One empty piece refuses the whole list, whereas the parameter list skips it. Nothing is
    // stored before every name and the count have passed.
    if (n.empty()) {
      r.error_on_line("Error reading output statistics on line");
      return;
    }
    n = gen_string::upper_s(gen_string::fit(n, name_len));
  }
  if (names.size() > o.output_statistics.size()) {
    report_too_many(r, "output statistics", o.output_statistics.size());
    return;
  }
  std::copy(names.begin(), names.end(), o.output_statistics.begin());
  r.echo("  OUTPUT STATISTICS", join(names, ","));
}

struct averaging {
  std::string_view method;
  int32_t code;
  bool limits;   ///< two limits follow the method
  bool lengths;  ///< the limits are lengths, converted in imperial runs
};

// DEPTH-ALL is a depth range with fixed limits, hence the shared code 1. Sigma and layer limits
// are not lengths and stay as given in imperial runs.
constexpr averaging averaging_methods[] = {
    {"DEPTH-ALL", 1, false, false},      {"DEPTH-RANGE", 1, true, true},  {"HEIGHT-RANGE", 2, true, true},
    {"ELEVATION-RANGE", 3, true, true},  {"SIGMA-RANGE", 4, true, false}, {"LAYER-RANGE-TOP", 5, true, false},
    {"LAYER-RANGE-BOT", 6, true, false},
};

void vertical_averaging(reader& r, output& o) {
  std::string method, limits;
  gen_string::parse(r.value, ",", method, limits);
  method = gen_string::upper_s(gen_string::strtrim(method));
  const averaging* a = nullptr;
  for (const averaging& x : averaging_methods) {
    if (method == x.method) a = &x;
  }
  if (!a) {
    r.error_on_line("Unexpected vertical averaging specification on line");
    return;
  }
  o.vertical_averaging = a->code;
  if (!a->limits) {
    o.vertical_averaging_limits = {0.0f, 99999.0f};
    r.echo("  VERTICAL AVERAGING", method);
    return;
  }
  // Limits are read into a copy, so a failed read cannot leave half-changed limits behind.
  std::array<float, 2> v = o.vertical_averaging_limits;
  if (!read_one(r, limits, v)) {
    r.error_on_line("Error reading vertical averaging limits on line");
    return;
  }
  o.vertical_averaging_limits = v;
  r.echo("  VERTICAL AVERAGING",
         method + gen_string::pad(gen_string::real2str_s(v[0]), 15) + " to " + gen_string::real2str_s(v[1]));
  // Done after the echo, which therefore shows the limits as typed; the second message shows the
  // metric ones. A limit of 10 ft is kept as about 3.05 m.
  if (r.ctrl.is_imperial && a->lengths) {
    for (float& x : o.vertical_averaging_limits) to_metric(x, units::length);
    fvlog_mod::message(
        "  Vertical averaging in metric units = " + gen_string::real2str_v(o.vertical_averaging_limits),
        "(a)");
  }
}

// Built on the first call and shared afterwards. Reading a line and listing the spellings in
// output_key_group both use this table, so a new key needs one entry only. The keys are written
// upper case and without blanks.
const body_table<output>& output_body() {
  static const body_table<output> t = {
      {{"SUFFIX"}, suffix},
      {{"OUTPUTPARAMETERS"}, process_output_parameters},
      {{"OUTPUTPOINTSFILE"}, [](reader& r, output& o) { points_file(r, o, false); }},
      {{"READGISPO"}, [](reader& r, output& o) { points_file(r, o, true); }},
      {{"OUTPUTCURTAINFILE"}, curtain_file},
      {{"STARTOUTPUT"},
       [](reader& r, output& o) {
         output_time(r, o.start_output, "  START OUTPUT", "Error reading start output time on line");
       }},
      {{"FINALOUTPUT"},
       [](reader& r, output& o) {
         output_time(r, o.final_output, "  FINAL OUTPUT", "Error reading final output time on line");
       }},
      {{"OUTPUTINTERVAL", "OUTPUTDT"},
       [](reader& r, output& o) {
         // 0 writes the output at every time step; a negative interval has no meaning.
         float dt = o.output_interval;
         if (!read_value(r, dt, "Error reading output interval on line")) return;
         if (dt < 0.0f) {
           r.error_on_line("Output interval must not be negative on line");
           return;
         }
         o.output_interval = dt;
         // Passed on without a factor, unlike the STRUCTURE time steps, which are multiplied by
         // 3600 first.
         keep_schedule(r, "OUTPUT INTERVAL", static_cast<double>(dt));
         r.echo("  OUTPUT INTERVAL", real_text(dt));
       }},
      {{"EXACTTIMESTEP"},
       [](reader& r, output& o) {
         record_switch(r, o.exact_timestep, "  EXACT TIMESTEP",
                       "Error reading exact timestep switch on line");
       }},
      {{"OUTPUTCOMPRESSION"},
       [](reader& r, output& o) {
         // The header may already have turned compression on for the type; this key comes later
         // and so has the last word.
         record_switch(r, o.output_compression, "  COMPRESSION", "Error reading compression switch on line");
       }},
      {{"OUTPUTUNIT", "OUTPUTUNITS"}, output_units},
      {{"OUTPUTSTATISTICS"}, statistics},
      {{"OUTPUTSTATISTICSDT"},
       [](reader& r, output& o) {
         record_real(r, o.output_statistics_dt, "  OUTPUT STATISTICS DT",
                     "Error reading output stastistics timestep on line");
         keep_schedule(r, "OUTPUT STATISTICS DT", static_cast<double>(o.output_statistics_dt));
       }},
      {{"VERTICALAVERAGING"}, vertical_averaging},
  };
  return t;
}

constexpr block_end output_end = {
    "ENDOUTPUT", "END OUTPUT", "OUTPUT", "Expecting End Output flag on line",
    "Unrecognised output flag encountered on line or missing \"END OUTPUT\" block command"};

}  // namespace

void process_output_specs(reader& r, output& o) {
  body_line(r, o, output_body(), r.blocks.output, output_end);
}

key_table output_block_keys() { return {special_key({"OUTPUT"}, output_header)}; }

// Takes the end key and the spellings from the same objects that process_output_specs reads with,
// so the two cannot drift apart.
key_group output_key_group() { return {"OUTPUT", output_end.end_key, spellings_of(output_body())}; }

}  // namespace fvctrl_reader

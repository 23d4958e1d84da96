// Pass 1 of the control-file reader: the keys that the second pass depends on (time format and
// reference, units, coordinates, bottom drag, include paths) and the counts that size the lists.
// Blocks are unknown here: every line is tried against these keys, and other lines are ignored.
#include <cmath>
#include <unordered_map>

#include "control/fvctrl_reader.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvctrl_reader {

namespace {

// An OUTPUT line met when 300 are already counted ends the reading with an error.
constexpr int32_t max_outputs = 300;

// Sets tform, by which a REFERENCE TIME line is then read, so the format line has to come before
// the reference line. An unexpected word is reported and leaves tform as it was.
void time_format(reader& r) {
  const std::string v = name_value(r);
  if (v == "HOURS") {
    r.ctrl.tform = 0;
    r.echo("TIME FORMAT", "HOURS");
  } else if (v == "ISODATE" || v == "ISOTIME" || v == "ISODATETIME") {
    r.ctrl.tform = 1;
    // The ISO format brings its own reference time. A later REFERENCE TIME line replaces it, while
    // an earlier one is overwritten here.
    r.ctrl.tzero = util_gen_mod::convert_time_in("01/01/1990 00:00:00", 1);
    r.echo("TIME FORMAT", "ISO DATE & TIME");
  } else {
    r.error_on_line("Error, unexpected time format on line");
  }
}

// A reference that is not a time of the format is reported and not taken: every time of the
// run would otherwise be NaN.
void reference_time(reader& r) {
  const std::string text = gen_string::strtrim(r.value);  // whole: a cut number is another time
  const double t = util_gen_mod::convert_time_in_whole(text, r.ctrl.tform);
  if (!std::isfinite(t)) {
    // The hint is set before the report because error_on_line appends it in brackets and then
    // clears it.
    r.hint = util_gen_mod::time_format_hint(text, r.ctrl.tform);
    r.error_on_line("Error reading reference time on line");
    return;
  }
  r.ctrl.tzero = t;
  // The stored number is converted back to text, so the log shows the time as it was understood,
  // not as it was typed.
  r.echo("REFERENCE TIME", util_gen_mod::convert_time_out(r.ctrl.tzero, r.ctrl.tform));
}

void legacy_include_paths(reader& r) {
  const int v = read_switch(r, nullptr, "LEGACY INCLUDE PATHS", "Error reading legacy include paths switch on line");
  // A negative result means that no switch value was read, and the setting then stays as it was.
  // The setting acts on the paths resolved after this line, so it has to stand above the INCLUDE
  // lines it is meant for.
  if (v >= 0) r.legacy_include_paths = v == 1;
}

// Counts the boundary, and one more grid definition when the text before the first comma is
// WAVE_COUPLED in any letter case. For "wave_coupled, a.nc" the comma is at 12, the first 12
// characters are read, and both nbc and ngrid go up by one. A value with no comma, or with nothing
// before it, counts as a boundary only.
void bc_header(reader& r) {
  ++r.p1.nbc;
  const size_t comma = r.value.find(',');
  if (comma == std::string::npos || comma == 0) return;
  std::string type;
  if (r.read_from(std::string_view(r.value).substr(0, comma), {type}) && gen_string::upper_s(type) == "WAVE_COUPLED") {
    ++r.p1.ngrid;  // a coupled-wave boundary owns one grid definition
  }
}

void output_header(reader& r) {
  // Tested before counting, so 300 blocks are accepted and the 301st is refused.
  if (r.p1.noutput >= max_outputs) {
    fverror_mod::fverr(sub, "Number of output statements is greater than maximum allowed, " +
                                gen_string::int2str_s(max_outputs) + ".");
    return;
  }
  ++r.p1.noutput;
}

// The units must be known by the end of pass 1, because allocate_lists copies is_imperial into
// every output block as its default.
void units_key(reader& r) {
  const std::string v = name_value(r);
  if (v == "IMPERIAL" || v == "ENGLISH" || v == "USCUSTOMARY") {
    r.ctrl.is_imperial = true;
  } else if (v == "METRIC") {
    r.ctrl.is_imperial = false;
  } else {
    r.error_on_line("Unrecognised units type on line");
  }
}

void bottom_drag_model(reader& r) {
  const std::string v = name_value(r);
  if (v == "MANNING" || v == "MANNINGS") {
    r.ctrl.bot_drag_mod = 1;
  } else if (v == "KS") {
    r.ctrl.bot_drag_mod = 2;
  } else {
    r.error_on_line("Unrecognised bottom drag model on line");
  }
}

// A counter of pass 1.
template <int32_t pass1_state::*N>
void count(reader& r) {
  // The counter is a template argument, so each count<...> is a function of its own that can stand
  // in the key table beside the named handlers.
  ++(r.p1.*N);
}

}  // namespace

// Spellings are in upper case without blanks because clean_line brings keys to that form: "Start
// Time" is looked up as STARTTIME. key_catalogue also reads this table, so a spelling added here
// becomes a known key as well.
const key_table& pass1_keys() {
  static const key_table keys = {
        special_key({"DEBUGFILETEST"},
                    [](reader& r) {
                      fvfile_mod::debugmakefiledir(gen_string::strtrim(r.value), true);
                      fverror_mod::fverrchk(sub);
                    }),
        special_key({"TIMEFORMAT"}, time_format),
        special_key({"REFERENCETIME"}, reference_time),
        special_key({"STARTTIME"}, [](reader& r) { r.p1.start_time = true; }),
        special_key({"ENDTIME"}, [](reader& r) { r.p1.end_time = true; }),
        special_key({"WRITEEMPTYGISFILES"}, write_empty_gis_files),
        special_key({"LEGACYINCLUDEPATHS"}, legacy_include_paths),
        special_key({"INCLUDE", "READFILE"}, include_file),
        special_key({"NTRACER"},
                    [](reader& r) {
                      // Read into a copy, so that a failed read leaves the count that sizes the
                      // tracer lists unchanged.
                      int32_t n = r.p1.ntracer;
                      if (r.read({n})) r.p1.ntracer = n;  // pass 2 reports a bad value
                    }),
        special_key({"BCDEFAULTUPDATEDT"},
                    [](reader& r) {
                      // The value kept here becomes the starting update interval of every boundary
                      // when the lists are allocated.
                      double dt = r.p1.bc_default_update_dt;
                      if (r.read({dt})) r.p1.bc_default_update_dt = dt;
                    }),
        special_key({"BC"}, bc_header),
        special_key({"STRUCTURE"}, count<&pass1_state::nstruct>),
        special_key({"OUTPUT"}, output_header),
        special_key({"MATERIAL"}, count<&pass1_state::nmaterial>),
        special_key({"GRIDDEFINITION", "GRIDDEFINITIONFILE"}, count<&pass1_state::ngrid>),
        special_key({"CELLELEVATIONFILE", "CELLELEVATIONPOLYLINEFILE", "CELLELEVATIONPOLYGONFILE",
                     "CELLELEVATIONPOINTS", "CELLELEVATIONPOLYLINE", "CELLELEVATIONPOLYGON", "CELLELEVATIONGRD",
                     "CELLELEVATIONTIN", "READGISZLINE", "SETZPTS", "READGRIDZPTS"},
                    count<&pass1_state::nzfile>),
        special_key({"NODESTRINGPOLYLINE", "NODESTRINGPOLYLINEFILE", "READGISNODESTRING", "READGISNODESTRINGS"},
                    count<&pass1_state::nnsfile>),
        special_key({"READGISSA"}, count<&pass1_state::ngis_sa>),
        special_key({"READGISZONE"}, count<&pass1_state::ngis_zone>),
        special_key({"READGISMAT", "SETMAT"}, count<&pass1_state::ngis_mat>),
        special_key({"WATERQUALITYMODEL"}, [](reader& r) { r.ctrl.water_quality_model = 2; }),  // pass 2 decides
        special_key({"UNITS"}, units_key),
        special_key({"SPHERICAL"},
                    [](reader& r) {
                      // Needed before pass 2 because allocate_lists picks the snap tolerance from
                      // it: 1e-6 when spherical, otherwise 0.001.
                      read_switch(r, flag<&fvctrl::spherical>, "", "Error reading spherical coordinate switch on line");
                    }),
        special_key({"BOTTOMDRAGMODEL"}, bottom_drag_model),
  };
  return keys;
}

namespace {

// Built once, at the first lookup. Its keys are views of the spellings in the static table, which
// lives as long as the index. Should a spelling occur twice, emplace keeps the first entry.
const std::unordered_map<std::string_view, handler>& pass1_index() {
  static const auto index = [] {
    std::unordered_map<std::string_view, handler> m;
    for (const key_entry& e : pass1_keys()) {
      for (std::string_view s : e.spellings) m.emplace(s, e.handle);
    }
    return m;
  }();
  return index;
}

// Keys from "INITIAL" to "INITIALZZ...Z" in the character order of blank-padded texts: every
// initial-condition key, whatever follows its first seven letters.
bool initial_condition_key(const std::string& key) {
  static const std::string lo = "INITIAL";
  static const std::string hi = "INITIALZZZZZZZZZZZZZZZZZZZZZZZZZZ";
  // Compares as if the shorter text were filled up with blanks, so "INITIAL" equals "INITIAL  ".
  // Bytes are taken as unsigned, which puts those above 127 after the letters instead of before
  // the blank.
  auto padded_compare = [](const std::string& a, const std::string& b) {
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
      const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
  };
  // INITIALWSE, for example, lies inside: its eighth character W comes after the blank of the
  // lower bound and before the Z of the upper one.
  return padded_compare(key, lo) >= 0 && padded_compare(key, hi) <= 0;
}

}  // namespace

// Lines inside blocks come here too. A key of the pass-1 table goes to its handler and no further;
// the tests below see only the other keys.
void pass1_line(reader& r) {
  const auto& index = pass1_index();
  const auto it = index.find(r.key);
  if (it != index.end()) {
    it->second(r);
    return;
  }
  // This count sizes the initcond list. It does not depend on the key being known, so a misspelt
  // initial-condition key can be counted here and also be recorded below.
  if (initial_condition_key(r.key)) ++r.p1.ninitcond;
  if (!known_key(r.key)) {
    // Only recorded, not reported: missing_key_error lists these lines if START TIME or END TIME
    // turns out to be missing. The file name stays empty for the main file, and the message then
    // gives the line number alone.
    r.p1.unknown.push_back({r.level > 1 ? r.levels[r.level - 1].name : std::string(), r.line_number(), r.key,
                            gen_string::trim_right(r.line)});
  }
}

}  // namespace fvctrl_reader

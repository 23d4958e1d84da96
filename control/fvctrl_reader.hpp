// Working state of the control-file reader, shared by its core, its key groups and its block
// processors.  Not part of the public surface: other subsystems use fvctrl_mod.hpp.
//
// Keys are described as data: a key group is a table of rows (spellings, field, value form,
// echo label, message, imperial conversion) built with the value-form helpers below, and a key
// whose handling does not fit a form has a small handler of its own in the same table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"

namespace fvctrl_reader {

using fvctrl_type::fvctrl;

/// Routine name under which the reader raises its errors.
inline constexpr std::string_view sub = "fvctrl_construct";
/// Deepest include nesting: the main file and four includes.
constexpr int32_t max_levels = 5;
/// Line errors of pass 2 after which reading stops.
constexpr int32_t max_line_errors = 10;
/// Most sediment fractions a run may carry.
constexpr int32_t max_sediment_fractions = 10;

/// One open file of the include chain.
struct level_state {
  int32_t unit = 0;    ///< file unit (fvfile_mod); 0 when not open
  int32_t nline = 0;   ///< lines read from this file so far
  std::string folder;  ///< folder of this file, relative to the control file's folder; blank for the main file
  std::string name;    ///< the file as its INCLUDE line (or the command line) names it
  bool first_line_read = false;  ///< pass 1 has met its first line that is not blank or a comment
};

/// A line of pass 1 whose key the reader knows nowhere, kept to be named when a key the run
/// cannot do without is missing (a misspelt START TIME or END TIME).
struct unknown_line {
  std::string file;      ///< the file as named; empty for the main control file
  int32_t line = 0;      ///< line number within that file
  std::string key;       ///< its key, as compared
  std::string text;      ///< the cleaned line
};

/// Open-block states of pass 2 and the block counters.
struct block_state {
  // One switch per block kind, tested in this order before the keys are consulted.
  bool material = false, bc = false, structure = false, output = false, tracer = false, grid = false;
  bool structure_control = false;  ///< a CONTROL sub-block inside a structure block
  int32_t imaterial = 0, ibc = 0, istruct = 0, ioutput = 0, igrid = 0, icurtain = 0;
  int32_t icontrol = 0;  ///< control of the open CONTROL sub-block; 0 for one beyond the ten a structure holds
  int32_t igispo = 0;    ///< READ GIS PO lines of the open OUTPUT block
  std::vector<int32_t> tracer_ids;  ///< tracers of the open TRACER block (numbers of 1 or more)
  std::string opened;               ///< the line that opened the open block: "line 12 of run.fvc"
  std::string opened_control;       ///< the line that opened the open CONTROL sub-block
};

/// Records of the input lists filled so far in pass 2 (elevation and nodestring inputs, GIS
/// file lists, initial conditions): each key line takes the next record.
struct list_state {
  int32_t izfile = 0, insfile = 0, igis_mat = 0, igis_sa = 0, igis_zone = 0, iinitcond = 0;
};

/// Counters and switches of pass 1 that size and default the record.
struct pass1_state {
  int32_t ninitcond = 0, nbc = 0, ngrid = 0, nstruct = 0, noutput = 0, nmaterial = 0;
  int32_t nzfile = 0, nnsfile = 0, ngis_mat = 0, ngis_sa = 0, ngis_zone = 0;
  int32_t ntracer = 0;                ///< the NTRACER value
  double bc_default_update_dt = 0.0;  ///< the BC DEFAULT UPDATE DT value [s]
  bool start_time = false, end_time = false;
  bool use_gis = false, empty_gis_only = false;  ///< the two WRITE EMPTY GIS FILES switches
  std::vector<unknown_line> unknown;  ///< lines of no known key, in file order
};

class reader {
 public:
  explicit reader(fvctrl& c) : ctrl(c) {}

  fvctrl& ctrl;
  int pass = 1;
  std::string line;   ///< the current line, cleaned (tabs, comments and backslashes dealt with)
  std::string key;    ///< upper case, without blanks
  std::string value;  ///< left-adjusted, case and blanks kept
  int32_t level = 0;  ///< include level of the current file, 1 the main file; 0 none
  std::array<level_state, max_levels> levels;
  bool legacy_include_paths = false;
  bool echo_on = true;  ///< the current line is echoed
  int32_t nerr = 0;     ///< line errors counted (pass 2)
  int32_t stat = 0;     ///< status of the last read of a value
  block_state blocks;
  list_state lists;
  pass1_state p1;
  bool hardware_given = false;  ///< the command line chose the hardware
  bool device_given = false;    ///< the command line chose the device
  bool restart_given = false;   ///< the command line named a restart file
  bool mode_split_given = false;  ///< the control files set MODE SPLIT
  bool vertical_mixing_given = false;  ///< a VERTICAL MIXING MODEL or VERTICAL MIXING PARAMETERS line was read
  bool sediment_fractions_found = true;  ///< the sediment control file's pre-scan found a FRACTION block
  std::string wq_message;       ///< message text of the water-quality control object
  /// Why the current line's value was refused, beyond the key's own message (a NaN, a date where
  /// hours are expected); error_on_line adds it to the report.
  std::string hint;
  /// The values being read may be NaN (where NaN means "not given"); infinities are still refused.
  bool allow_nan = false;

  /// Report the current line as bad: a framed report with the message and the line number; the
  /// line is not echoed afterwards and counts as one line error.
  void error_on_line(std::string_view msg);
  /// Log "label == value" while the current line is echoed.
  void echo(std::string_view label, std::string_view value) const;
  /// A file name of the current line, relative to the folder of the file that holds the line
  /// (or as written under LEGACY INCLUDE PATHS).  A name that would not fit in 200 characters is
  /// reported on the line and gives nothing.
  std::optional<std::string> resolve_filepath(std::string_view path);
  /// Free-format read of the targets from the value; keeps the status in `stat`.  A real that the
  /// read sets to NaN or an infinity fails the read (with a hint): such a value is no setting.
  bool read(std::initializer_list<fortran_io::target> targets) { return read_from(value, targets); }
  bool read_from(std::string_view text, std::initializer_list<fortran_io::target> targets);
  /// Line number of the current line within its file.
  int32_t line_number() const { return level >= 1 ? levels[level - 1].nline : 0; }
  /// The current line for a later message: "line 12 of run.fvc".
  std::string where() const {
    return level >= 1 ? "line " + std::to_string(line_number()) + " of " + levels[level - 1].name : std::string();
  }
  /// Folder of the file being read.
  const std::string& folder() const { return levels[level - 1].folder; }
};

// Key tables ---------------------------------------------------------------------------------

using handler = std::function<void(reader&)>;

struct key_entry {
  std::vector<std::string_view> spellings;  ///< as compared: upper case, without blanks
  handler handle;
};
using key_table = std::vector<key_entry>;

// Pass-2 key groups, in the order of the chain.
const key_table& run_keys();      // run, file and hardware keys
const key_table& time_keys();     // time and time-step keys
const key_table& phys_keys();     // physical constants, scheme and depths
const key_table& mixing_keys();   // physics switches and mixing
const key_table& geom_keys();     // geometry and spatial inputs
const key_table& init_keys();     // initial conditions, restart and output folder
const key_table& atmos_keys();    // atmosphere, heat and ice
const key_table& gis_keys();      // GIS and water quality
const key_table& block_keys();    // block headers

/// Every pass-2 spelling, group by group (for the check that they are all distinct).
std::vector<std::string_view> pass2_spellings();

/// The keys of one part of a control file, as the reader compares them: the keys outside blocks
/// (those of pass 2 and those only pass 1 reads), or the body keys of one kind of block.
struct key_group {
  std::string_view block;    ///< the block's header key ("BC", "CONTROL", ...); empty outside blocks
  std::string_view end_key;  ///< the key of the block's end line ("ENDBC"); empty outside blocks
  std::vector<std::vector<std::string_view>> keys;  ///< the spellings of each key
};
/// Every key the reader knows: the keys outside blocks first, then each block's body.
std::vector<key_group> key_catalogue();
/// Whether the reader knows the key anywhere: outside blocks, in a block body or as an end line.
bool known_key(std::string_view key);

// Steps of the reader, one source each.
void pass1_line(reader& r);
/// The keys pass 1 reads (most of them are read again in pass 2).
const key_table& pass1_keys();
/// Hand the line to the body processor of the open block; false when no block is open.
bool dispatch_open_block(reader& r);
/// Raise the include level and open the file named by the value (INCLUDE, READ FILE).
void include_file(reader& r);
/// WRITE EMPTY GIS FILES, read in both passes.
void write_empty_gis_files(reader& r);
/// The steps after the second pass.
void after_reading(reader& r);
/// Keep the current line's value, an interval of seconds [s], as a schedule, so that one shorter
/// than the least time step is refused on this line after the reading (fvschedule_mod).
void keep_schedule(const reader& r, std::string_view key, double seconds);
/// Gather the ids of the INACTIVE material blocks into inactive_materials (with the MATERIAL
/// block); called by the steps after the second pass.
void process_inactive_materials(reader& r);

// Value forms ---------------------------------------------------------------------------------

/// Imperial conversion of a value read in the run's units.
enum class units { none, length, area, density, pressure };
/// Factor from the run's units to metric (single-precision constants, product in double).
double imperial_factor(units u);
/// Convert in place, in double precision, stored in single precision.
void to_metric(float& v, units u);

/// How several values are echoed: texts joined by ", ", or the vector layout.
enum class layout { joined, vector };

/// A real field: pointers to its elements, in order.
using reals_of = std::vector<float*> (*)(fvctrl&);
/// A logical field.
using flag_of = bool& (*)(fvctrl&);
/// An integer field.
using int_of = int32_t& (*)(fvctrl&);

template <auto M>
std::vector<float*> reals(fvctrl& c) {
  auto& f = c.*M;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>, float>) {
    return {&f};
  } else {
    std::vector<float*> p;
    for (auto& x : f) p.push_back(&x);
    return p;
  }
}
template <auto M>
bool& flag(fvctrl& c) {
  return c.*M;
}
template <auto M>
int32_t& integer(fvctrl& c) {
  return c.*M;
}

/// The echo text of one real (15 characters of G15.7, trailing blanks dropped).
std::string real_text(float v);

// The message of a value that has no meaning for the key of this echo label, or empty.
std::string_view out_of_range(std::string_view label, const std::vector<float>& v);
/// The echo text of several reals in the given layout.
std::string reals_text(const std::vector<float>& v, layout how);
/// Log the converted values after "<text>", each as 15 characters, joined by ", ".
void log_metric(std::string_view text, const std::vector<float>& v);

/// Options of a real-valued key beyond its field, label and message, set by the chained
/// setters: real_opts{}.as_vector().then(hook).
struct real_opts {
  units conv = units::none;       ///< conversion in imperial runs
  std::string_view metric_text;   ///< log text of the conversion
  layout echo = layout::joined;   ///< echo of several values
  /// Extra step after a successful read and before the echo.
  void (*after_read)(reader&) = nullptr;
  /// Convert only when this holds (all imperial runs when null).
  bool (*convert_if)(const fvctrl&) = nullptr;

  real_opts imperial(units u, std::string_view text) const {
    real_opts o = *this;
    o.conv = u;
    o.metric_text = text;
    return o;
  }
  real_opts as_vector() const {
    real_opts o = *this;
    o.echo = layout::vector;
    return o;
  }
  real_opts then(void (*f)(reader&)) const {
    real_opts o = *this;
    o.after_read = f;
    return o;
  }
  real_opts only_if(bool (*p)(const fvctrl&)) const {
    real_opts o = *this;
    o.convert_if = p;
    return o;
  }
};
/// A key converted in imperial runs, with the text of its log line.
inline real_opts in_metric(units u, std::string_view text) { return real_opts{}.imperial(u, text); }

/// Read as many reals as the field has elements; on success store, echo, convert and log.
/// A value that cannot be read is reported with msg and leaves the field as it was.
void read_reals(reader& r, const std::vector<float*>& field, std::string_view label, std::string_view msg,
                const real_opts& o = {});

/// A switch (one integer, 1 on, 0 off, echoed ".TRUE."/".FALSE."), options set by the chained
/// setters.
struct switch_opts {
  std::string_view msg_value;        ///< message for an integer other than 0 and 1 (msg when empty)
  bool inverted = false;             ///< 1 stores false and 0 true (echo follows the value)
  void (*when_on)(reader&) = nullptr;  ///< extra step when the value is 1

  switch_opts value_msg(std::string_view m) const {
    switch_opts o = *this;
    o.msg_value = m;
    return o;
  }
  switch_opts inverse() const {
    switch_opts o = *this;
    o.inverted = true;
    return o;
  }
  switch_opts on_one(void (*f)(reader&)) const {
    switch_opts o = *this;
    o.when_on = f;
    return o;
  }
};
/// Read a switch; returns 1, 0, or -1 after reporting a bad value.  A null field only checks;
/// an empty label does not echo.
int read_switch(reader& r, flag_of field, std::string_view label, std::string_view msg, const switch_opts& o = {});

/// One accepted name of a value-name key.
struct name_code {
  std::string_view name;   ///< as compared (upper case)
  int32_t code;
  std::string_view label;  ///< echo label; empty for no echo
  std::string_view shown;  ///< echo value; the name when empty
};
/// The value of a name key: left-adjusted, trimmed, cut to 200 characters, upper case.
std::string name_value(const reader& r);

key_entry switch_key(std::vector<std::string_view> spellings, flag_of field, std::string_view label,
                     std::string_view msg, switch_opts o = {});
key_entry real_key(std::vector<std::string_view> spellings, reals_of field, std::string_view label,
                   std::string_view msg, real_opts o = {});
/// A value-name key: the name selects a code stored in the field (a null field only checks);
/// after_match runs with the code of a matched name.
key_entry name_key(std::vector<std::string_view> spellings, int_of field, std::string_view msg,
                   std::vector<name_code> names, void (*after_match)(reader&, int32_t) = nullptr);
/// A key read by a handler of its own.
key_entry special_key(std::vector<std::string_view> spellings, handler h);
/// A key accepted without any action (it is read elsewhere).
key_entry no_action_key(std::vector<std::string_view> spellings);

/// The value text after its first comma; the whole text when it has none.
std::string after_first_comma(std::string_view text);

/// A file or folder name of the line: text left-adjusted, trimmed and resolved by
/// resolve_filepath (nothing after a report of a name too long).
std::optional<std::string> path_value(reader& r, std::string_view text);
/// A key whose value is a file or folder name (path_value) stored in the field and echoed;
/// `also` switches on what the name implies.
key_entry path_key(std::vector<std::string_view> spellings, std::string fvctrl::*field,
                   std::string_view label, void (*also)(fvctrl&) = nullptr);
/// The line's value up to its first comma, and the rest after it (left-adjusted; empty when the
/// value has no comma).
std::pair<std::string, std::string> first_field(std::string_view text);

/// Raise the error of more input lines of a kind in pass 2 than pass 1 counted.
void input_count_mismatch(std::string_view what);
/// The next record of an input list (elevation inputs, initial conditions, GIS file lists);
/// null after raising the count mismatch, which pass 1's counting rules out.
template <typename T>
T* next_input(fv::farray<T>& list, int32_t& counter, std::string_view what) {
  if (counter >= list.size()) {
    input_count_mismatch(what);
    return nullptr;
  }
  return &list(++counter);
}

}  // namespace fvctrl_reader

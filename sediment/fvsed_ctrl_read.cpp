// The sediment control file: its pre-scan and its two-pass reader.
//
// The first pass counts fractions, materials and layers and the parameter count of every named
// model, so that the second pass reads every list into an array of its final length, whatever
// the order of model and parameter lines.  Bad lines of the second pass are boxed in the log
// with their line number and reading goes on until the tenth; any bad line fails the read.
#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvschedule_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

using fvlog_mod::message;
using gen_string::trim_right;

constexpr std::string_view rsub = "fvctrl_construct";
// A count or layer number above this ends the read in first_pass, before size_records allocates
// anything from it.
constexpr int32_t max_layers = 10;
constexpr int32_t max_errors = 10;

/// One prepared line: the key (upper case, no blanks) and the value.
struct line_parts {
  std::string text;  ///< the line as prepared (left-adjusted, no TABs, comment cut, "/" separators)
  // A line without "==" becomes the key as a whole and leaves value empty, which is how "End
  // Group" arrives as ENDGROUP.
  std::string key, value;
};

// Read the next line; nullopt at the end of the file.  skip is set for blank and comment lines.
std::optional<line_parts> next_line(int32_t unit, bool& skip) {
  // Both passes and the pre-scan read through this function, so a key or value has the same form
  // in each of them. A non-zero status from read_line counts as the end of the file.
  std::string raw;
  if (fvfile_mod::read_line(unit, raw) != 0) return std::nullopt;
  // The cut comes before the TABs are removed, so TABs count towards the 200 characters.
  if (raw.size() > 200) raw.resize(200);
  // TABs are deleted, not turned into blanks. This must come before adjustl, or a line indented
  // with a TAB would not start with its key.
  raw.erase(std::remove(raw.begin(), raw.end(), '\t'), raw.end());
  line_parts p;
  p.text = gen_string::adjustl(raw);
  // A skipped line is still returned as a value, so that the passes can count it; nullopt is kept
  // for the end of the file.
  skip = gen_string::is_blank(p.text) || p.text[0] == '!' || p.text[0] == '#';
  if (skip) return p;
  // The comment goes before "==" is looked for, so a "==" inside a comment does not split the
  // line. A value therefore cannot contain "!" or "#".
  const size_t c = p.text.find_first_of("!#");
  if (c != std::string::npos) p.text.resize(c);
  std::replace(p.text.begin(), p.text.end(), '\\', '/');
  // The first "==" splits the line: "Particle Density == 2650 ! dry" gives the key PARTICLEDENSITY
  // and the value "2650". With a single "=", as in "D50 = 0.001", there is no split and the key
  // becomes "D50=0.001", which matches no known name.
  const size_t e = p.text.find("==");
  std::string key = e == std::string::npos ? p.text : p.text.substr(0, e);
  if (e != std::string::npos) p.value = trim_right(gen_string::adjustl(p.text.substr(e + 2)));
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  p.key = gen_string::upper_s(key);
  return p;
}

// The comparison is exact, so the names passed in must be upper case and without blanks, as
// next_line prepares the key.
bool is_key(std::string_view k, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), k) != names.end();
}

bool read_int(std::string_view text, int32_t& v) {
  // The read goes into a local, so v keeps its value when the text is refused.
  int32_t x = 0;
  if (!fortran_io::read_list(text, {x}).ok()) return false;
  v = x;
  return true;
}

// Blanks and case do not matter in a model name: "My Model 1" and "mymodel1" both become MYMODEL1.
// Both passes look a model up through this form, so the parameter count and the model id come from
// the same name.
std::string model_name_of(std::string_view value) {
  std::string s(value);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return gen_string::upper_s(s);
}

// Entries stay NaN until a parameter line fills them, so a value that was not given can be told
// from a zero. A count of zero or less gives an empty list, which reader::list accepts without
// reading.
std::vector<float> nans(int32_t n) { return std::vector<float>(static_cast<size_t>(std::max(n, 0)), nan32); }

std::string num_text(float v) { return gen_string::strtrim(gen_string::real2str_s(v)); }
std::string list_text(const std::vector<float>& v) {
  std::string s;
  for (size_t k = 0; k < v.size(); ++k) s += (k > 0 ? ", " : "") + num_text(v[k]);
  return s;
}

// The state of one reading of the file.
struct reader {
  explicit reader(fvsed_ctrl& record) : c(record) {}
  // Values go straight into this record as lines are read, so a failed read leaves it partly
  // filled. The activated flag, set last in ctrl_construct, tells whether it is complete.
  fvsed_ctrl& c;
  int32_t unit = 0;
  // lineno also counts blank and comment lines, so it agrees with the line shown by an editor.
  // nerr is compared with max_errors in second_pass and decides in ctrl_construct whether a pass
  // has failed.
  int32_t lineno = 0, nerr = 0;
  // error() clears this and second_pass sets it again for each line. A line that had an error is
  // thus not echoed as accepted, even when its handler carries on to its echo call.
  bool echo_on = true;
  line_parts ln;
  std::string folder, file;
  // Set in size_records; root_specs then leaves restart_file alone when it meets a restart line.
  bool restart_from_command_line = false;
  // block state
  bool in_group = false, in_material = false, in_mat_group = false, in_layer = false, in_layer_group = false;
  // Both are 1-based. After the first pass they hold the totals that size_records allocates from;
  // the second pass starts them at 0 again and uses them as the number of the current block.
  int32_t igroup = 0, imat = 0;
  // Entries are indexed by material number less one. layer_count is the number of layers the
  // material has, layer_max the highest number mentioned for it; they differ when a LAYER line
  // names a layer beyond a later NLAYER.
  std::array<int32_t, 100> layer_count{}, layer_max{}, cur_layer{};
  // The 1-based fraction numbers of the open fraction list, set by open_fraction_list and cleared
  // at its end line. per_fraction_lists applies a parameter line to each of them.
  std::vector<int32_t> frac_list;

  /// The line's value as the interval of a schedule [s] (fvschedule_mod).
  void keep_schedule(std::string_view key, float seconds) const {
    // The text is the value as written, in the unit of the file, while seconds is already
    // converted: a restart interval of 0.5 hours arrives as "0.5" and 1800.
    fvschedule_mod::keep(key, seconds, gen_string::strtrim(ln.value),
                         "line " + gen_string::int2str_s(lineno) + " of " + trim_right(file));
  }
  std::string hint;  ///< why the line's value was refused, shown with its line error
  void error(std::string_view msg) {
    const std::string stars(70, '*');
    message("", "(a)");
    message(stars, "(a)");
    // The line number follows msg directly, so callers end their text with "on line".
    message(std::string(msg) + " " + gen_string::int2str_s(lineno) + " of file " + file +
                (hint.empty() ? std::string() : " (" + hint + ")"),
            "(a)");
    // Cleared here so that the reason is not shown again with the next, unrelated error.
    hint.clear();
    message(trim_right(ln.text), "(a)");
    message(stars, "(a)");
    message("", "(a)");
    echo_on = false;
    // No module error is raised here; the count lets reading go on, and ctrl_construct turns it
    // into a failure after the pass.
    ++nerr;
  }
  // A list read of the line's value into targets: NaN and infinities are refused, and so are
  // values out of their key's range.
  bool read_values(std::string_view text, std::initializer_list<fortran_io::target> targets) {
    const fortran_io::read_result res = fortran_io::read_list_finite(text, targets);
    if (!res.ok()) {
      // Only the refusal of a NaN or infinity is passed on as a reason. After any other failed
      // read the line error stands without one. Callers must follow a false result with error(),
      // which prints the hint and clears it.
      if (res.msg == fortran_io::not_finite_msg) hint = res.msg;
      return false;
    }
    for (const fortran_io::target& t : targets) {
      // The range check knows single-precision reals only; a target of another kind passes through
      // unchecked.
      if (t.k() != fortran_io::target::kind::r32) continue;
      // The permitted range is chosen by the key of the current line, so ln must still be the line
      // that text came from. An empty answer means the values are accepted, which also leaves hint
      // empty after a good read.
      hint = fvsed_value_refusal(ln.key, std::span<const float>(static_cast<const float*>(t.ptr()), t.count()));
      if (!hint.empty()) return false;
    }
    return true;
  }
  void echo(std::string_view label, std::string_view value) const {
    if (echo_on) message(trim_right(label) + " == " + trim_right(value), "(a)");
  }
  // Value readers: on failure the line error, and the target keeps its value.
  bool real(float& v, std::string_view msg) {
    float x = v;
    if (!read_values(ln.value, {x})) {
      error(msg);
      return false;
    }
    v = x;
    return true;
  }
  bool pair(std::array<float, 2>& v, std::string_view msg) {
    // The copy starts from the current values, so an element the read leaves untouched keeps its
    // old value, and a refused line changes neither element.
    std::array<float, 2> x = v;
    if (!read_values(ln.value, {std::span<float>(x)})) {
      error(msg);
      return false;
    }
    v = x;
    return true;
  }
  bool list(std::vector<float>& v, std::string_view msg) {
    // The length of v decides how many values are asked for: a list sized for three parameters
    // reads three. An empty list, as for a model without parameters, takes the line as good
    // without looking at its value.
    std::vector<float> x = v;
    if (!x.empty() && !read_values(ln.value, {std::span<float>(x)})) {
      error(msg);
      return false;
    }
    v = x;
    return true;
  }
  bool flag(bool& v, std::string_view msg, std::string_view msg_range = {}) {
    // msg is for text that is no integer, msg_range for an integer other than 0 or 1. When
    // msg_range is left out, a value such as 2 is reported with msg.
    int32_t i = 0;
    if (!read_int(ln.value, i)) {
      error(msg);
      return false;
    }
    if (i != 0 && i != 1) {
      error(msg_range.empty() ? msg : msg_range);
      return false;
    }
    v = i == 1;
    return true;
  }
  // Relative names are joined to the folder of the control file, which ctrl_construct must have
  // put in folder before the passes run.
  std::string resolve_filepath(std::string_view f) const { return gen_file_mod::fullpath(folder, f); }
  // Needs imat of at least 1, so it may be called only once the second pass has met a MATERIAL
  // line.
  fvsed_material_ctrl& material() { return c.materials[static_cast<size_t>(imat - 1)]; }
  fvsed_bedlayer& layer() {
    // cur_layer starts at 1 for every material and size_records gives each material at least one
    // layer, so a layer exists here even before a valid LAYER line has chosen one.
    return material().bed.layers[static_cast<size_t>(cur_layer[static_cast<size_t>(imat - 1)] - 1)];
  }

  // The order is first_pass, a rewind of the unit, size_records, then second_pass. size_records
  // needs the counts of the first pass, and the second pass writes into the arrays it allocates.
  void first_pass();
  void size_records();
  void second_pass();
  void root_specs();
  void group_specs();
  void material_specs();
  void bed_specs();
  void bed_group_specs();
  void layer_specs();
  void layer_group_specs();
  bool open_fraction_list(std::string_view label);
  // ngrp is null for a model of the whole module and points to the 1-based fraction number for a
  // model set inside a fraction block.
  bool model_key(std::string_view cat, std::string_view label, std::string_view msg, int32_t& id,
                 const int32_t* ngrp = nullptr);
};

// First pass --------------------------------------------------------------------------------------

void reader::first_pass() {
  // This pass follows the blocks and collects counts; unknown keys and unreadable values are
  // passed over here and reported by the second pass.
  bool skip = false;
  while (auto p = next_line(unit, skip)) {
    ++lineno;
    ln = *p;
    if (skip) continue;
    const std::string& k = ln.key;
    // Root model counts, from every line.
    if (is_key(k, {"CONCENTRATIONPROFILEMODEL", "BEDROUGHNESSMODEL", "BEDSHEARMODEL", "BEDSLUMPINGMODEL",
                   "EXTERNALMODEL"})) {
      // ierr and msg are dropped on purpose: an unknown model name is reported once, with its
      // line, by model_key in the second pass.
      int32_t ierr = 0;
      std::string msg;
      fvsed_check_model(c.library, k, model_name_of(ln.value), ierr, msg, nullptr, &c.npars);
    }
    if (in_group) {
      if (is_key(k, {"ENDGROUP", "ENDFRACTION"})) {
        in_group = false;
      } else if (is_key(k, {"GROUP", "FRACTION"})) {
        in_group = false;
        // A block opened inside a block would make the fraction count wrong. The error raises
        // nerr, so ctrl_construct stops before any record is sized.
        error("Expecting End Group flag on line");
      } else if (igroup <= 100) {
        // Passing the fraction number makes the count go to that fraction's own entry in npars;
        // size_records shows where each family starts.
        int32_t ierr = 0;
        std::string msg;
        fvsed_check_model(c.library, k, model_name_of(ln.value), ierr, msg, &igroup, &c.npars);
      }
    } else if (in_material) {
      const size_t m = static_cast<size_t>(std::min(imat, 100) - 1);
      int32_t v = 0;
      // NLAYER states the count, while LAYER can only raise it. "NLAYER == 2" followed by "LAYER
      // == 3" gives count 3 and maximum 3; in the opposite order the count is 2 and the maximum
      // stays 3. An unreadable number is left for the second pass to report.
      if (is_key(k, {"NLAYER", "NLAYERS", "LAYER"}) && read_int(ln.value, v)) {
        if (v > max_layers) {
          // This is a module error, not a line error, so the pass ends at once and ctrl_construct
          // sees errstat straight after it.
          fverror_mod::fverr(rsub, "Number of sediment layers is greater than maximum allowed, " +
                                       gen_string::int2str_s(max_layers) + ".");
          return;
        }
        if (k == "LAYER") {
          layer_count[m] = std::max(layer_count[m], v);
        } else {
          layer_count[m] = v;
        }
        layer_max[m] = std::max(layer_max[m], v);
      } else if (k == "ENDMATERIAL") {
        in_material = false;
      }
    } else if (is_key(k, {"GROUP", "FRACTION"})) {
      // Only a GROUP line outside other blocks defines a fraction. Inside a material the same key
      // lists fractions already defined, and the in_material branch above keeps those lines out of
      // this count.
      ++igroup;
      in_group = true;
    } else if (k == "MATERIAL") {
      ++imat;
      in_material = true;
      if (imat <= 100) {
        // A material that never mentions layers has one.
        layer_count[static_cast<size_t>(imat - 1)] = 1;
        layer_max[static_cast<size_t>(imat - 1)] = 1;
      }
    }
  }
}

void reader::size_records() {
  const int32_t ng = igroup;
  c.model = fvsed_model_ctrl{};
  // Entries 1 to 5 of npars belong to the models of the whole module, in the order used here.
  c.model.profile_pars = nans(c.npars(1));
  c.model.bedrough_pars = nans(c.npars(2));
  c.model.bedshear_pars = nans(c.npars(3));
  c.model.bedslump_pars = nans(c.npars(4));
  c.model.external_pars = nans(c.npars(5));
  c.groups.assign(static_cast<size_t>(ng), fvsed_group_ctrl{});
  for (int32_t f = 1; f <= ng; ++f) {
    fvsed_group_ctrl& g = c.groups[static_cast<size_t>(f - 1)];
    // Each family of fraction models has a run of 100 entries after the first five. Fraction 3 has
    // its settling count in entry 8, erosion in 108, deposition in 208, bedload in 308,
    // consolidation in 408 and critical stress in 508.
    g.settling_pars = nans(c.npars(5 + f));
    g.erosion_pars = nans(c.npars(105 + f));
    g.deposition_pars = nans(c.npars(205 + f));
    g.bedload_pars = nans(c.npars(305 + f));
    g.consolidation_pars = nans(c.npars(405 + f));
    g.critical_stress_pars = nans(c.npars(505 + f));
  }
  c.default_material = fvsed_material_ctrl{};
  c.materials.assign(static_cast<size_t>(imat), fvsed_material_ctrl{});
  for (int32_t m = 1; m <= imat; ++m) {
    fvsed_bed_ctrl& b = c.materials[static_cast<size_t>(m - 1)].bed;
    // A material has parameter lines of its own but no model lines, so its lists take their
    // lengths from the models chosen for the whole module and for each fraction.
    b.bedrough_pars = nans(c.npars(2));
    b.bedslump_pars = nans(c.npars(4));
    b.external_pars = nans(c.npars(5));
    b.groups.resize(static_cast<size_t>(ng));
    for (int32_t f = 1; f <= ng; ++f) b.groups[static_cast<size_t>(f - 1)].deposition_pars = nans(c.npars(205 + f));
    // Must be the same clamp as in first_pass, or the material would pick up another one's layer
    // counts.
    const size_t k = static_cast<size_t>(std::min(m, 100) - 1);
    b.nlayers = layer_count[k];
    // The array is sized by the highest number mentioned, not by nlayers, and never below one,
    // because layer() may ask for the first layer.
    b.layers.resize(static_cast<size_t>(std::max(layer_max[k], 1)));
    for (fvsed_bedlayer& lay : b.layers) {
      // Density and mass hold one value per fraction, in the order in which the fractions are
      // defined in the file.
      lay.dry_density = nans(ng);
      lay.mass = nans(ng);
      lay.non_erodible_mass = 0.0f;
      lay.groups.resize(static_cast<size_t>(ng));
      for (int32_t f = 1; f <= ng; ++f) {
        // The initialiser is positional: erosion, bedload, consolidation, critical stress. A
        // change to the member order of fvsed_layer_group_ctrl must be repeated here.
        lay.groups[static_cast<size_t>(f - 1)] = {nans(c.npars(105 + f)), nans(c.npars(305 + f)),
                                                  nans(c.npars(405 + f)), nans(c.npars(505 + f))};
      }
    }
  }
  c.ngroups = ng;
  c.nmaterials = imat;
  // These defaults have to be in place before the second pass, so that a line in the file replaces
  // them and an absent key leaves them standing.
  c.update_dt = 0.0f;
  c.restart_dt = 9.99e9f;
  c.morph_start_time = -9.99e9;
  c.display_update = true;
  c.use_restart_time = false;
  c.restart_overwrite = true;
  // Tells a restart overwrite switch written in the file from the default of the same value.
  c.restart_overwrite_given = false;
  c.erosion_depth_limits = c.deposition_depth_limits = c.wave_depth_limits = {0.01f, 0.05f};
  c.wave_gamma = 0.8f;
  c.morfac = 1.0f;
  // A restart file named on the command line takes precedence over the one in the control file.
  const std::string cmd = trim_right(fvglobal_mod::sedrstfil);
  restart_from_command_line = !cmd.empty();
  c.restart_file = cmd;
}

// Second pass -------------------------------------------------------------------------------------

bool reader::model_key(std::string_view cat, std::string_view label, std::string_view msg, int32_t& id,
                       const int32_t* ngrp) {
  // The id goes into a local first, so an unknown name leaves the model chosen so far in place.
  int32_t ierr = 0, found = id;
  std::string emsg;
  // The null before &found is the place of npars: the counts are complete after the first pass,
  // and the arrays are already sized from them.
  fvsed_check_model(c.library, cat, model_name_of(ln.value), ierr, emsg, ngrp, nullptr, &found);
  if (ierr != 0) {
    error(msg);
    return false;
  }
  id = found;
  echo(label, gen_string::upper_s(ln.value));
  return true;
}

void reader::second_pass() {
  message("Start echoing input file:", "(a)");
  // The same reader object made the first pass, so counters and block flags must start afresh; the
  // totals live on in ngroups and nmaterials.
  lineno = nerr = 0;
  igroup = imat = 0;
  in_group = in_material = in_mat_group = in_layer = in_layer_group = false;
  cur_layer.fill(1);
  bool skip = false;
  while (auto p = next_line(unit, skip)) {
    ++lineno;
    ln = *p;
    if (skip) continue;
    echo_on = true;
    // in_group and in_material are never both set, since root_specs opens either one and runs only
    // while neither is open.
    if (in_group) {
      group_specs();
    } else if (in_material) {
      material_specs();
    } else {
      root_specs();
    }
    if (nerr >= max_errors) break;
  }
  message("Finished echoing input file.", "(a)");
}

void reader::root_specs() {
  const std::string& k = ln.key;
  fvsed_model_ctrl& m = c.model;
  const auto limits = [&](std::array<float, 2>& lim, std::string_view label, std::string_view msg) {
    std::array<float, 2> x = lim;
    if (!pair(x, msg)) return;
    // The upper limit is raised to the lower one when it is smaller: "0.05, 0.01" is stored and
    // echoed as 0.05, 0.05.
    lim = {x[0], std::max(x[0], x[1])};
    echo(label, num_text(lim[0]) + ", " + num_text(lim[1]));
  };
  if (k == "UPDATEDT") {
    if (real(c.update_dt, "Error reading update timestep on line")) {
      keep_schedule("UPDATE DT", c.update_dt);
      echo("UPDATE TIMESTEP", num_text(c.update_dt));
    }
  } else if (k == "STARTTIME") {
    float hrs = 0.0f;
    if (real(hrs, "Error reading morphology start time on line")) {
      // The file gives hours and the record holds seconds, so 1.5 becomes 5400. The echo shows the
      // seconds, unlike that of the restart interval, which is turned back into hours.
      c.morph_start_time = static_cast<double>(hrs) * 3600.0;
      echo("START TIME", gen_string::strtrim(gen_string::dbl2str_s(c.morph_start_time)));
    }
  } else if (k == "DISPLAYSEDIMENTUPDATE") {
    if (flag(c.display_update, "Error reading display sediment update switch on line"))
      echo("DISPLAY SEDIMENT UPDATE", ln.value);
  } else if (k == "MORPHOLOGICALCOUPLING") {
    if (flag(c.morph_coupling, "Error reading morphology coupling switch on line"))
      echo("MORPHOLOGICAL COUPLING", ln.value);
  } else if (k == "MORFAC") {
    if (real(c.morfac, "Error reading morfac on line")) echo("MORFAC", num_text(c.morfac));
  } else if (k == "BEDROUGHNESSCOUPLING") {
    if (flag(c.bed_roughness_coupling, "Error reading bed roughness coupling switch on line"))
      echo("BED ROUGHNESS COUPLING", ln.value);
  } else if (k == "CONCENTRATIONPROFILEMODEL") {
    model_key(k, "CONCENTRATION PROFILE MODEL", "Unexpected concentration profile model on line", m.profile_model);
  } else if (k == "CONCENTRATIONPROFILEPARAMETERS") {
    if (list(m.profile_pars, "Error reading concentration profile parameters on line"))
      echo("CONCENTRATION PROFILE PARAMETERS", list_text(m.profile_pars));
  } else if (k == "BEDROUGHNESSMODEL") {
    model_key(k, "BED ROUGHNESS MODEL", "Unexpected bed roughness model on line", m.bedrough_model);
  } else if (k == "BEDROUGHNESSPARAMETERS") {
    if (list(m.bedrough_pars, "Error reading bed roughness parameters on line"))
      echo("BED ROUGHNESS PARAMETERS", list_text(m.bedrough_pars));
  } else if (k == "BEDSHEARMODEL") {
    model_key(k, "BED SHEAR MODEL", "Unexpected bedshear model on line", m.bedshear_model);
  } else if (k == "BEDSHEARPARAMETERS") {
    if (list(m.bedshear_pars, "Error reading bed shear parameters on line"))
      echo("BED SHEAR PARAMS", list_text(m.bedshear_pars));
  } else if (k == "BEDSLUMPINGMODEL") {
    model_key(k, "BED SLUMPING MODEL", "Unexpected bed slumping model on line", m.bedslump_model);
  } else if (k == "BEDSLUMPINGPARAMETERS") {
    if (list(m.bedslump_pars, "Error reading bed slumping parameters on line"))
      echo("BED SLUMPING PARAMETERS", list_text(m.bedslump_pars));
  } else if (k == "EXTERNALMODEL") {
    model_key(k, "EXTERNAL MODEL", "Unexpected external sediment transport model on line", m.external_model);
  } else if (k == "EXTERNALMODELPARAMETERS") {
    if (list(m.external_pars, "Error reading external model parameters on line"))
      echo("EXTERNAL MODEL PARAMETERS", list_text(m.external_pars));
  } else if (k == "ARMOURLAYERTHICKNESS") {
    if (pair(m.armour_thickness, "Error reading bed armour layer limits on line"))
      echo("  ARMOUR LAYER THICKNESS", num_text(m.armour_thickness[0]) + ", " + num_text(m.armour_thickness[1]));
  } else if (k == "DEPOSITIONDEPTHLIMITS") {
    limits(c.deposition_depth_limits, "DEPOSITION DEPTH LIMITS", "Error reading deposition depth limits on line");
  } else if (k == "EROSIONDEPTHLIMITS") {
    limits(c.erosion_depth_limits, "EROSION DEPTH LIMITS", "Error reading erosion depth limits on line");
  } else if (k == "WAVEDEPTHLIMITS") {
    limits(c.wave_depth_limits, "WAVE DEPTH LIMITS", "Error reading wave depth limits on line");
  } else if (k == "WAVEGAMMA") {
    if (real(c.wave_gamma, "Error reading wave gamma factor on line")) echo("WAVE GAMMA", num_text(c.wave_gamma));
  } else if (is_key(k, {"GROUP", "FRACTION"})) {
    ++igroup;
    in_group = true;
    fvsed_group_ctrl& g = c.groups[static_cast<size_t>(igroup - 1)];
    g.id = igroup;
    // Names are kept in upper case and cut to 80 characters. open_fraction_list also turns its
    // names into upper case, so case does not matter when a material refers to a fraction.
    g.name = gen_string::fit(gen_string::upper_s(trim_right(ln.value)), 80);
    g.name = trim_right(g.name);
    echo("GROUP", g.name);
  } else if (k == "MATERIAL") {
    ++imat;
    fvsed_material_ctrl& mat = material();
    if (gen_string::equal_nocase(ln.value, "DEFAULT") || gen_string::strtrim(ln.value) == "0") {
      // The default material is marked by an id of -1 and still takes an entry in materials like
      // any other.
      mat.ids[0] = -1;
      in_material = true;
      echo("MATERIAL", "DEFAULT");
      return;
    }
    std::string rest = ln.value, shown;
    // Takes one id per comma: "3, 4, 7" fills ids[0] to ids[2]. After the first id, a piece that
    // is no integer ends the list and keeps what was read before it.
    for (int32_t n = 0;; ++n) {
      const size_t comma = rest.find(',');
      const std::string tok = comma == std::string::npos ? rest : rest.substr(0, comma);
      int32_t id = 0;
      if (!read_int(tok, id)) {
        if (n == 0) {
          error("Error reading material id on line");
          return;
        }
        break;
      }
      if (n >= 10) {
        error("Maximum number of material ids is 10 on line");
        // Breaking out, not returning, keeps the first ten ids and still opens the block, so the
        // lines that follow are read as material lines.
        break;
      }
      mat.ids[static_cast<size_t>(n)] = id;
      shown += (n > 0 ? "," : "") + gen_string::int2str_s(id);
      if (comma == std::string::npos) break;
      rest = rest.substr(comma + 1);
    }
    in_material = true;
    echo("MATERIAL", shown);
  } else if (is_key(k, {"BEDRESTARTFILE", "RESTARTFILE", "RESTART"})) {
    if (restart_from_command_line) {
      echo("RESTART FILE", c.restart_file + " (OVERRIDDEN AT COMMAND LINE)");
    } else {
      c.restart_file = resolve_filepath(ln.value);
      echo("RESTART FILE", c.restart_file);
    }
  } else if (k == "USERESTARTFILETIME") {
    if (flag(c.use_restart_time, "Error reading use restart file time switch on line"))
      echo("USE RESTART FILE TIME", ln.value);
  } else if (k == "WRITERESTARTDT") {
    float hrs = 0.0f;
    if (real(hrs, "Error reading restart file timestep on line")) {
      // Hours in the file, seconds in the record: 0.5 becomes 1800. The schedule is given the
      // converted value.
      c.restart_dt = hrs * 3600.0f;
      keep_schedule("WRITE RESTART DT", c.restart_dt);
      echo("WRITE RESTART DT", num_text(c.restart_dt / 3600.0f));
    }
  } else if (k == "RESTARTOVERWRITE") {
    if (flag(c.restart_overwrite, "Error reading reset overwrite switch on line",
             "Error reading restart overwrite switch on line")) {
      c.restart_overwrite_given = true;
      echo("RESTART OVERWRITE", ln.value);
    }
  } else {
    error("Unrecognised flag encountered on line");
  }
}

void reader::group_specs() {
  const std::string& k = ln.key;
  fvsed_group_ctrl& g = c.groups[static_cast<size_t>(igroup - 1)];
  // model_key takes the fraction number by address; a null there would mean a model of the whole
  // module.
  const int32_t f = igroup;
  if (k == "D50") {
    if (real(g.d50, "Error reading group d50 on line")) echo("  D50", num_text(g.d50));
  } else if (k == "PARTICLEDENSITY") {
    if (real(g.rhos, "Error reading group particle density on line")) echo("  PARTICLE DENSITY", num_text(g.rhos));
  } else if (k == "SETTLINGMODEL") {
    model_key(k, "  SETTLING MODEL", "Unexpected group settling model on line", g.settling_model, &f);
  } else if (k == "SETTLINGPARAMETERS") {
    if (list(g.settling_pars, "Error reading settling parameters on line"))
      echo("  SETTLING PARAMETERS", list_text(g.settling_pars));
  } else if (k == "EROSIONMODEL") {
    model_key(k, "  EROSION MODEL", "Unexpected group erosion model on line", g.erosion_model, &f);
  } else if (k == "EROSIONPARAMETERS") {
    if (list(g.erosion_pars, "Error reading erosion parameters on line"))
      echo("  EROSION PARAMETERS", list_text(g.erosion_pars));
  } else if (k == "DEPOSITIONMODEL") {
    model_key(k, "  DEPOSITION MODEL", "Unexpected group deposition model on line", g.deposition_model, &f);
  } else if (k == "DEPOSITIONPARAMETERS") {
    if (list(g.deposition_pars, "Error reading deposition parameters on line"))
      echo("  DEPOSITION PARAMETERS", list_text(g.deposition_pars));
  } else if (k == "BEDLOADMODEL") {
    model_key(k, "  BEDLOAD MODEL", "Unexpected group bedload model on line", g.bedload_model, &f);
  } else if (k == "BEDLOADPARAMETERS") {
    if (list(g.bedload_pars, "Error reading bedload parameters on line"))
      echo("  BEDLOAD PARAMETERS", list_text(g.bedload_pars));
  } else if (k == "CONSOLIDATIONMODEL") {
    model_key(k, "  CONSOLIDATION MODEL", "Unexpected group consolidation model on line", g.consolidation_model, &f);
  } else if (k == "CONSOLIDATIONPARAMETERS") {
    if (list(g.consolidation_pars, "Error reading consolidation parameters on line"))
      echo("  CONSOLIDATION PARAMETERS", list_text(g.consolidation_pars));
  } else if (k == "CRITICALSTRESSMODEL") {
    model_key(k, "  CRITICAL STRESS MODEL", "Unexpected group critical stress model on line", g.critical_stress_model,
              &f);
  } else if (k == "CRITICALSTRESSPARAMETERS") {
    if (list(g.critical_stress_pars, "Error reading critical stress parameters on line"))
      echo("  CRITICAL STRESS PARAMETERS", list_text(g.critical_stress_pars));
  } else if (is_key(k, {"ENDGROUP", "ENDFRACTION"})) {
    in_group = false;
    message("END GROUP", "(a)");
  } else if (is_key(k, {"GROUP", "FRACTION"})) {
    in_group = false;
    error("Expecting End Group flag on line");
  } else {
    error("Unrecognised group flag encountered on line");
  }
}

void reader::material_specs() {
  // Tested before the block flags, so this key is accepted at any depth of a material, even
  // between the lines of a layer.
  if (ln.key == "MATERIALGROUP") {
    int32_t v = 0;
    if (!read_int(ln.value, v)) {
      error("Error reading material group on line");
      return;
    }
    material().material_group = v;
    echo("  MATERIAL GROUP", gen_string::int2str_s(v));
  } else if (in_layer) {
    // A fraction list within a layer is the innermost block, so its flag decides first; its end
    // line clears that flag and lines go to the layer again.
    if (in_layer_group) {
      layer_group_specs();
    } else {
      layer_specs();
    }
  } else if (in_mat_group) {
    bed_group_specs();
  } else {
    bed_specs();
  }
}

bool reader::open_fraction_list(std::string_view label) {
  // Unused places stay blank, and all 100 are handed on. Names beyond the hundredth are not looked
  // at.
  std::vector<std::string> names(100);
  std::string rest = ln.value, shown;
  for (size_t n = 0; n < names.size(); ++n) {
    std::string name;
    // Reads one name from the front of rest, after which the text up to the next comma is cut
    // away: "Sand, Mud" yields SAND, then MUD.
    fortran_io::read_list(rest, {name});
    names[n] = gen_string::upper_s(trim_right(name));
    shown += " " + names[n] + ",";
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) break;
    rest = rest.substr(comma + 1);
  }
  std::vector<int32_t> idx;
  fvsed_process_group_namelist(c.groups, names, idx, " on line " + gen_string::int2str_s(lineno) + " of file " + file);
  // The failure here is a module error and does not add to nerr, so the pass goes on and
  // ctrl_construct stops on errstat afterwards. The false result keeps the block from being
  // opened, and frac_list is left as it was.
  if (fverror_mod::errstat) return false;
  frac_list = idx;
  // Each name was added with a comma behind it; the last comma goes.
  if (!shown.empty()) shown.pop_back();
  echo(label, shown);
  return true;
}

void reader::bed_specs() {
  const std::string& k = ln.key;
  fvsed_bed_ctrl& b = material().bed;
  int32_t& cur = cur_layer[static_cast<size_t>(std::min(imat, 100) - 1)];
  if (k == "ZA") {
    if (real(b.za, "Error reading reference height on line")) echo("  ZA", num_text(b.za));
  } else if (k == "SUSPENDEDLOADSCALE") {
    if (real(b.suspended_load_scale, "Error reading suspended load scale on line"))
      echo("  SUSPENDED LOAD SCALE", num_text(b.suspended_load_scale));
  } else if (k == "BEDLOADSCALE") {
    if (real(b.bedload_scale, "Error reading bed load scale on line")) echo("  BED LOAD SCALE", num_text(b.bedload_scale));
  } else if (k == "ARMOURLAYERTHICKNESS") {
    if (pair(b.armour_thickness, "Error reading bed armour layer limits on line"))
      echo("  ARMOUR LAYER THICKNESS", num_text(b.armour_thickness[0]) + ", " + num_text(b.armour_thickness[1]));
  } else if (k == "BEDROUGHNESSPARAMETERS") {
    if (list(b.bedrough_pars, "Error reading bed roughness parameters on line"))
      echo("  BED ROUGHNESS PARAMETERS", list_text(b.bedrough_pars));
  } else if (k == "BEDSLUMPINGPARAMETERS") {
    if (list(b.bedslump_pars, "Error reading bed slumping parameters on line"))
      echo("  BED SLUMP PARAMETERS", list_text(b.bedslump_pars));
  } else if (is_key(k, {"GROUP", "FRACTION"})) {
    in_mat_group = open_fraction_list("    GROUP");
  } else if (is_key(k, {"NLAYER", "NLAYERS"})) {
    int32_t v = 0;
    if (!read_int(ln.value, v)) {
      error("Error reading number of bed layers on line");
      return;
    }
    // Changes the count only. The layers array keeps the length from size_records, which already
    // covers the highest layer number in the file.
    b.nlayers = v;
    echo("  NLAYER", gen_string::int2str_s(v));
  } else if (k == "LAYER") {
    int32_t v = 0;
    // Set before the number is checked, so that after a bad LAYER line the rest of the block is
    // still read as layer lines up to its end. The current layer then stays as it was, and the
    // counted error fails the read.
    in_layer = true;
    // The number must fit both the stated count and the array: with NLAYER 2, a LAYER 3 is refused
    // even though the array holds three layers.
    if (!read_int(ln.value, v) || v < 1 || v > b.nlayers || static_cast<size_t>(v) > b.layers.size()) {
      error("Error reading layer id on line");
      return;
    }
    cur = v;
    echo("  LAYER", gen_string::int2str_s(cur));
  } else if (k == "ENDMATERIAL") {
    in_material = false;
    message("END MATERIAL", "(a)");
  } else {
    error("Unrecognised material flag encountered on line");
  }
}

// A parameter line of a fraction group, read once for each listed fraction.
template <typename Get>
void per_fraction_lists(reader& r, std::string_view label, std::string_view msg, Get get) {
  // Remembers the last list stored, the one list shown in the echo on behalf of all the fractions.
  const std::vector<float>* last = nullptr;
  for (int32_t f : r.frac_list) {
    std::vector<float>& v = get(f);
    std::vector<float> x = v;
    // The same text is read anew for each fraction, with the length that fraction's model asks
    // for. A line may therefore do for one fraction and fail for another.
    if (!x.empty() && !r.read_values(r.ln.value, {std::span<float>(x)})) {
      r.error(std::string(msg) + " " + trim_right(r.c.groups[static_cast<size_t>(f - 1)].name) + " on line");
      // The remaining fractions are still read. Each failing fraction counts as one error, so one
      // line can add several to nerr, and any failure suppresses the echo below.
      continue;
    }
    v = x;
    last = &v;
  }
  if (last != nullptr) r.echo(label, list_text(*last));
}

void reader::bed_group_specs() {
  const std::string& k = ln.key;
  fvsed_bed_ctrl& b = material().bed;
  if (k == "DEPOSITIONPARAMETERS") {
    // The callback turns the 1-based fraction number into that fraction's list within this bed.
    per_fraction_lists(*this, "      DEPOSITION PARAMETERS", "Error reading deposition parameters for group",
                       [&](int32_t f) -> std::vector<float>& { return b.groups[static_cast<size_t>(f - 1)].deposition_pars; });
  } else if (is_key(k, {"ENDGROUP", "ENDFRACTION"})) {
    in_mat_group = false;
    frac_list.clear();
    message("    END GROUP", "(a)");
  } else {
    error("Unrecognised material group/fraction flag encountered on line");
  }
}

void reader::layer_specs() {
  const std::string& k = ln.key;
  fvsed_bedlayer& lay = layer();
  const auto per_fraction = [&](std::vector<float>& v, std::string_view label, std::string_view msg) {
    // One line carries the values of all fractions: with two fractions, "1500, 400" gives the
    // first 1500 and the second 400.
    if (list(v, msg)) echo(label, list_text(v));
  };
  if (is_key(k, {"DRYDENSITY", "RHODRY"})) {
    per_fraction(lay.dry_density, "    DRYDENSITY", "Error reading layer dry density on line");
  } else if (is_key(k, {"MASS", "INITIALMASS"})) {
    per_fraction(lay.mass, "    MASS", "Error reading layer mass composition on line");
    // A bed cannot hold less than nothing: a negative mass ran, its bed's mass turning positive
    // as it took deposition.
    for (size_t g = 0; g < lay.mass.size(); ++g) {
      // Written as a negated comparison so that a NaN, an entry not yet given, passes by without
      // an error.
      if (!(lay.mass[g] < 0.0f)) continue;
      const std::string name = g < c.groups.size() ? trim_right(c.groups[g].name) : gen_string::int2str_s(g + 1);
      // Raised as a module error, so it does not count towards the ten line errors; ctrl_construct
      // finds errstat set once the pass is over. The first negative fraction is reported and the
      // loop ends.
      fverror_mod::fverr(rsub, "Mass of fraction " + name + " in layer " +
                                   gen_string::int2str_s(cur_layer[static_cast<size_t>(imat - 1)]) +
                                   " must not be negative: " + num_text(lay.mass[g]) + " on line " +
                                   gen_string::int2str_s(lineno) + " of file " + file);
      break;
    }
  } else if (is_key(k, {"NONERODABLEMASS", "NONERODIBLEMASS"})) {
    if (real(lay.non_erodible_mass, "Error reading layer non-erodible mass on line"))
      echo("    NON ERODIBLE MASS", num_text(lay.non_erodible_mass));
  } else if (is_key(k, {"GROUP", "FRACTION"})) {
    in_layer_group = open_fraction_list("    GROUP");
  } else if (k == "ENDLAYER") {
    in_layer = false;
    message("  END LAYER", "(a)");
  } else {
    error("Unrecognised material layer flag encountered on line");
  }
}

void reader::layer_group_specs() {
  const std::string& k = ln.key;
  fvsed_bedlayer& lay = layer();
  // Layers hold erosion, bedload, consolidation and critical stress lists. Deposition parameters
  // belong to the bed as a whole and are read in bed_group_specs, so that key is refused here.
  const auto lg = [&](int32_t f) -> fvsed_layer_group_ctrl& { return lay.groups[static_cast<size_t>(f - 1)]; };
  if (k == "EROSIONPARAMETERS") {
    per_fraction_lists(*this, "      EROSION PARAMETERS", "Error reading erosion parameters for group",
                       [&](int32_t f) -> std::vector<float>& { return lg(f).erosion_pars; });
  } else if (k == "BEDLOADPARAMETERS") {
    per_fraction_lists(*this, "      BEDLOAD PARAMETERS", "Error reading bedload parameters for group",
                       [&](int32_t f) -> std::vector<float>& { return lg(f).bedload_pars; });
  } else if (k == "CONSOLIDATIONPARAMETERS") {
    per_fraction_lists(*this, "      CONSOLIDATION PARAMETERS", "Error reading consolidation parameters for group",
                       [&](int32_t f) -> std::vector<float>& { return lg(f).consolidation_pars; });
  } else if (k == "CRITICALSTRESSPARAMETERS") {
    per_fraction_lists(*this, "      CRITICAL STRESS PARAMETERS", "Error reading critical stress parameters for group",
                       [&](int32_t f) -> std::vector<float>& { return lg(f).critical_stress_pars; });
  } else if (is_key(k, {"ENDGROUP", "ENDFRACTION"})) {
    in_layer_group = false;
    frac_list.clear();
    message("    END GROUP", "(a)");
  } else {
    error("Unrecognised material layer group/fraction flag encountered on line");
  }
}

}  // namespace

// The control operations ------------------------------------------------------------------------

void fvsed_ctrl::ctrl_checkfvm(std::string_view sedfil, bool& morph_coupled, int32_t& nsed) {
  constexpr std::string_view sub = "fvsedctrl_checkFVM";
  // A separate light scan with its own unit, which leaves the control record alone. If the file
  // cannot be opened, nsed and morph_coupled keep the caller's values.
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, sedfil, {.status = "OLD", .action = "READ"});
  if (fverror_mod::failed(sub)) return;
  nsed = 0;
  bool in_group = false, in_material = false, skip = false;
  while (auto p = next_line(unit, skip)) {
    if (skip) continue;
    const std::string& k = p->key;
    // Follows the same block structure as first_pass, so fraction lists inside materials are not
    // counted as fractions.
    if (in_group) {
      if (is_key(k, {"ENDGROUP", "ENDFRACTION"})) in_group = false;
    } else if (in_material) {
      if (k == "ENDMATERIAL") in_material = false;
    } else if (is_key(k, {"GROUP", "FRACTION"})) {
      ++nsed;
      in_group = true;
    } else if (k == "MATERIAL") {
      in_material = true;
    } else if (k == "MORPHOLOGICALCOUPLING") {
      int32_t v = 0;
      // Any non-zero integer switches the coupling on here, while the full read accepts 0 or 1
      // alone. Without a readable line the caller's value stands.
      if (read_int(p->value, v)) morph_coupled = v != 0;
    }
  }
  fvfile_mod::fvclose(unit);
}

void fvsed_ctrl::ctrl_construct(std::string_view sedfil, std::string_view /*runname*/, int32_t tform, double tzero) {
  fvsed_ctrl& c = fvsed_mod::ctrl;  // every sediment routine reads the module's record
  // Cleared first and set at the very end, so every early return below leaves the module inactive.
  c.activated = false;
  c.ctrlfile = sedfil;
  message("Attempting to process Sediment Transport Module control file:", "(a)");
  reader r(c);
  r.file = sedfil;
  gen_file_mod::fileparts(sedfil, &r.folder, nullptr, nullptr);
  fvfile_mod::fvopen(r.unit, sedfil, {.status = "OLD", .action = "READ"});
  if (fverror_mod::failed(rsub)) return;
  // Every way out after a successful open has to call this once.
  const auto close = [&] { fvfile_mod::fvclose(r.unit); };
  r.first_pass();
  // Set when a material has too many layers; the lists must not be sized from counts of a pass
  // that was cut short.
  if (fverror_mod::errstat) return close();
  if (r.nerr > 0) {
    close();
    fverror_mod::fverr(rsub, "Error reading input file");
    return;
  }
  // The first pass has read to the end of the file, so without the rewind the second would find no
  // lines.
  if (fvfile_mod::rewind(r.unit) != 0) {
    close();
    fverror_mod::fverr(rsub, "rewind file failed");
    return;
  }
  // The sizes come from the file, so running out of memory is reported as a module error and does
  // not escape as an exception.
  try {
    r.size_records();
  } catch (const std::bad_alloc&) {
    close();
    fverror_mod::fverr(rsub, "allocate error");
    return;
  }
  c.time_format = tform;
  c.reference_time = tzero;
  r.second_pass();
  close();
  // Looked at before nerr, because module errors raised during the pass are not in that count.
  if (fverror_mod::errstat) {
    fverror_mod::fverrchk(rsub);
    return;
  }
  if (r.nerr > 0) {
    fverror_mod::fverr(rsub, "Error reading input file");
    return;
  }
  // External model 1 has 8 results plus 7 for each fraction: three fractions give 8 + 21 = 29. Any
  // other model has none.
  c.n_external_results = c.model.external_model == 1 ? 8 + 7 * c.ngroups : 0;
  message("  Checking sediment module parameters...", "(/a/)");
  // The order matters: the material check is given the model and group records, which have passed
  // their own checks by then.
  fvsed_check_model_parameters(c.model, c.library);
  if (fverror_mod::failed(rsub)) return;
  fvsed_check_group_parameters(c.groups);
  if (fverror_mod::failed(rsub)) return;
  fvsed_check_material_parameters(c.default_material, c.materials, c.npars, c.model, c.groups);
  if (fverror_mod::failed(rsub)) return;
  message("  Finished checking sediment module parameters.", "(/a/)");
  c.activated = true;
  message("Sediment module control file succesfully processed.", "(/a/)");
}

}  // namespace fvsed_mod

// The particle-tracking control file reader: line syntax, the count pass that sizes every list,
// the full pass with the root keys, and the group, motility, seed and output blocks.
#include <algorithm>
#include <cmath>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvschedule_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "particles/fvptm_detail.hpp"
#include "particles/fvptm_read_detail.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvptm_mod {

namespace detail {

std::string num(float v) { return gen_string::strtrim(gen_string::real2str_s(v)); }
std::string num(double v) { return gen_string::strtrim(gen_string::dbl2str_s(v)); }

}  // namespace detail

namespace {

constexpr std::string_view sub = "fvptm_ctrl_construct";
using detail::nan32;
using detail::num;
using gen_string::adjustl;
using gen_string::trim_right;
using gen_string::upper_s;

// Prepare one line: false for a line to skip.
bool prepare(std::string raw, std::string& text, std::string& key, std::string& value) {
  // The cut comes before tabs go and before any comment is stripped, so whatever lies past column
  // 200 is dropped, even if it belongs to the value.
  if (raw.size() > 200) raw.resize(200);
  raw.erase(std::remove(raw.begin(), raw.end(), '\t'), raw.end());
  raw.erase(std::remove(raw.begin(), raw.end(), '\r'), raw.end());
  std::string s = trim_right(adjustl(raw));
  if (s.empty() || s[0] == '!' || s[0] == '#') return false;
  // Either mark ends the line wherever it stands, so a value can never contain '!' or '#'. The
  // text left is never empty, because a line starting with one of them has already been skipped.
  const size_t c = s.find_first_of("!#");
  if (c != std::string::npos) s = trim_right(s.substr(0, c));
  // This changes the whole line, so backslash paths work as slash paths and error messages show
  // the line with slashes.
  std::replace(s.begin(), s.end(), '\\', '/');
  text = s;
  // The first "==" splits the line: "Write Restart dt == 1.5" gives the key WRITERESTARTDT and the
  // value "1.5". With no "==" the whole line is the key, which is how "End Group" becomes ENDGROUP
  // with an empty value.
  const size_t eq = s.find("==");
  key = no_blanks_upper(eq == std::string::npos ? s : s.substr(0, eq));
  value = eq == std::string::npos ? std::string() : trim_right(adjustl(s.substr(eq + 2)));
  return true;
}

}  // namespace

// Reader state and services ------------------------------------------------------------------

namespace {
// Kept at file scope so that read_list can judge values by key without each caller passing the key
// down. One reader at a time is assumed.
std::string line_key;  // the key of the line being read
std::string refusal;   // why its value was refused, for the line's error
}  // namespace

// Must run before a line's values are read. Clearing the refusal keeps a reason left by an earlier
// line out of this line's error.
void set_line_key(std::string_view key) {
  line_key = key;
  refusal.clear();
}

// Works in two stages: the text is read into the targets, then single-precision values are tested
// against the limits for the current key. A refusal comes back as a failed read, so callers need
// one test only, but by then the targets already hold the refused values.
fortran_io::read_result read_list(std::string_view text, std::initializer_list<fortran_io::target> targets) {
  fortran_io::read_result res = fortran_io::read_list_finite(text, targets);
  if (!res.ok()) {
    // Only the non-finite case keeps its reason for the error message; other read failures are
    // reported without a bracketed explanation.
    if (res.msg == fortran_io::not_finite_msg) refusal = res.msg;
    return res;
  }
  // The bed's own checks name the group and the layer of these.
  for (std::string_view k : {"ZA", "DRYDENSITY", "RHODRY", "NONERODABLEMASS", "NONERODIBLEMASS", "MASS", "INITIALMASS"})
    if (line_key == k) return res;
  // Integers, strings and doubles pass without a check by key; only 32-bit reals are tested, each
  // target as a whole span.
  for (const fortran_io::target& t : targets) {
    if (t.k() != fortran_io::target::kind::r32) continue;
    refusal = fvsed_mod::fvsed_value_refusal(line_key, {static_cast<const float*>(t.ptr()), t.count()});
    if (!refusal.empty()) {
      // A nonzero status makes ok() false, so the caller reports the line as it would any
      // unreadable value.
      res.iostat = 5010;
      res.msg = refusal;
      return res;
    }
  }
  return res;
}

// Makes keys and model names independent of case and spacing: "Bed Shear Model" becomes
// "BEDSHEARMODEL". Only blanks are removed here; prepare has already taken out the tabs.
std::string no_blanks_upper(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch != ' ') out += ch;
  }
  return upper_s(out);
}

std::string list_text(std::span<const float> v) { return gen_string::strtrim(gen_string::real2str_v(v)); }

// The size of the vector on entry says how many values are wanted. An empty one succeeds without
// looking at the text, as for a model that takes no parameters.
bool read_reals(std::string_view value, std::vector<float>& v) {
  if (v.empty()) return true;
  return read_list(value, {std::span<float>(v)}).ok();
}

// The flag is the reader's own block switch, passed by reference, so clearing it hands the
// following lines back to the enclosing block. After an error on the same line the closing message
// is not logged.
void close_block(reader& r, bool& flag, std::string_view logline) {
  flag = false;
  if (r.echo_on) fvlog_mod::message(logline, "(a)");
}

// Messages passed in end with "on line", because the line number and file name are appended to
// them. The error is only counted, nothing is thrown, so the caller must return by itself and
// leave its setting alone.
void reader::error_on_line(std::string_view m) {
  const std::string stars(70, '*');
  fvlog_mod::message("", "(a)");
  fvlog_mod::message(stars, "(a)");
  fvlog_mod::message(trim_right(m) + " " + gen_string::int2str_s(line) + " of file " + file +
                         (refusal.empty() ? std::string() : " (" + refusal + ")"),
                     "(a)");
  // Used once, so a second error on the same line does not repeat a reason that belongs to the
  // first.
  refusal.clear();
  fvlog_mod::message(trim_right(text), "(a)");
  fvlog_mod::message(stars, "(a)");
  fvlog_mod::message("", "(a)");
  // Silences the echo for the rest of this line, so a refused value is not logged as accepted;
  // each_line switches it on again for the next line.
  echo_on = false;
  ++nerr;
}

void reader::echo(std::string_view key, std::string_view value) {
  if (echo_on) fvlog_mod::message(trim_right(key) + " == " + trim_right(value), "(a)");
}

std::string reader::resolve_filepath(std::string_view p) const {
  return gen_file_mod::fullpath(folder, trim_right(adjustl(p)));
}

// Steps along a comma list: "a,b,c" gives "b,c". A missing comma and a trailing comma both give an
// empty string, so the caller cannot tell them apart.
std::string next(std::string_view s) {
  const size_t c = s.find(',');
  return c == std::string::npos ? std::string() : std::string(s.substr(c + 1));
}

// Names read one item at a time (an item ends at a comma or a blank), up to limit positions.
// Returns the echo text; *count receives the number stored.
std::string read_names(std::string value, std::vector<std::string>& out, size_t limit, bool upper, int32_t* count) {
  std::string echo;
  int32_t n = 0;
  // Names are stored by index, not appended, so out must already hold at least limit entries.
  // Entries beyond the last name read keep what they had.
  for (size_t pos = 0; pos < limit; ++pos) {
    std::string item;
    if (!read_list(value, {item}).ok()) break;
    out[pos] = upper ? upper_s(item) : item;
    ++n;
    echo += " " + trim_right(item) + ",";
    // Only a comma leads to the next name, so text after a blank is passed over: "SAND x, SILT"
    // gives SAND and SILT.
    const size_t c = value.find(',');
    if (c == std::string::npos) break;
    value = value.substr(c + 1);
  }
  if (count != nullptr) *count = n;
  if (!echo.empty()) echo.pop_back();
  return echo;
}

// Root keys ----------------------------------------------------------------------------------

namespace {

// A switch read as 1 or 0; false after a line error.
bool read_switch(reader& r, std::string_view value, bool& field, std::string_view err) {
  int32_t i = 0;
  // Any integer other than 0 or 1 is refused like unreadable text, and the field then keeps its
  // earlier value.
  if (!read_list(value, {i}).ok() || (i != 0 && i != 1)) {
    r.error_on_line(err);
    return false;
  }
  field = i == 1;
  return true;
}

void depth_limits(reader& r, std::string_view value, std::array<float, 2>& lim, std::string_view label,
                  std::string_view err) {
  // Reading into a copy keeps the limits in force when the line is refused.
  std::array<float, 2> v = lim;
  if (!read_list(value, {std::span<float>(v)}).ok()) {
    r.error_on_line(err);
    return;
  }
  // Keeps the upper limit from falling below the lower one: "0.1, 0.05" is stored and echoed as
  // 0.1, 0.1.
  v[1] = std::max(v[0], v[1]);
  lim = v;
  r.echo(label, list_text(v));
}

void root_model(reader& r, int32_t cat, std::string_view key, std::string_view value, std::string_view label,
                std::string_view err) {
  int32_t status = 0, id = 0;
  std::string msg;
  // The same check runs in the count pass, where it fills the parameter counts. Here the count
  // argument is null and only the id is wanted; the empty group and motility arguments mark a
  // root-level model.
  fvptm_check_model(key, no_blanks_upper(value), status, msg, {}, {}, nullptr, &id);
  if (status != 0) {
    r.error_on_line(err);
    return;
  }
  ctrl.bedmodel.model_id[cat] = id;
  r.echo(label, upper_s(value));
}

void root_pars(reader& r, int32_t cat, std::string_view value, std::string_view label, std::string_view err) {
  // The count pass has already sized this list from the chosen model, so the parameter line may
  // stand before its model line. Changing the size here would change how many values are read.
  std::vector<float>& p = ctrl.bedmodel.pars[cat];
  if (!read_reals(value, p)) {
    r.error_on_line(err);
    return;
  }
  r.echo(label, list_text(p));
}

void material_header(reader& r, std::string_view value) {
  // The counter is one-based and counts blocks entered so far: the first header makes it 1 and
  // selects element 0.
  fvptm_material_ctrl& m = ctrl.materials[++r.imat - 1];
  m.line = r.line;
  const std::string v = no_blanks_upper(value);
  // DEFAULT and 0 mean the same and are stored as -1 in the first id; no id list is read for them.
  if (v == "DEFAULT" || v == "0") {
    m.ids[0] = -1;
    r.in_mat = true;
    r.echo("MATERIAL", "DEFAULT");
    return;
  }
  std::string rest(value), text;
  int32_t n = 0;
  while (true) {
    int32_t id = 0;
    if (!read_list(rest, {id}).ok()) {
      // A failure on the first id is an error and leaves the block unopened. After at least one id
      // it just ends the list, so "3,5,x" keeps 3 and 5.
      if (n == 0) {
        r.error_on_line("Error reading material id on line");
        return;
      }
      break;
    }
    // An eleventh id is a line error, yet the block is already open, so the lines after it are
    // still taken as material lines and not as unknown root keys.
    if (n == 10) {
      r.error_on_line("Maximum number of material ids is 10 on line");
      break;
    }
    m.ids[n++] = id;
    r.in_mat = true;
    text += (text.empty() ? "" : ",") + gen_string::int2str_s(id);
    const size_t c = rest.find(',');
    if (c == std::string::npos) break;
    rest = rest.substr(c + 1);
  }
  r.echo("MATERIAL", text);
}

// Numbers are read into locals first, so a refused line leaves the default set by size_records.
// Keys arrive without blanks and in upper case, and must be compared in that form.
void process_root_specs(reader& r, const std::string& key, const std::string& value) {
  if (key == "MAXIMUMPARTICLES") {
    int32_t i = 0;
    if (!read_list(value, {i}).ok()) return r.error_on_line("Error reading maximum particles on line");
    ctrl.maxparticles = i;
    r.echo("MAXIMUM PARTICLES", gen_string::int2str_s(i));
  } else if (key == "LAGRANGIANTIMESTEP") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading lagrangian timestep on line");
    ctrl.dtlag = x;
    r.echo("LAGRANGIAN TIMESTEP", num(x));
  } else if (key == "EULERIANTIMESTEP") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading eulerian timestep on line");
    ctrl.dteul = x;
    r.echo("EULERIAN TIMESTEP", num(x));
  } else if (key == "NSCALAR") {
    int32_t i = 0;
    if (!read_list(value, {i}).ok()) return r.error_on_line("Error reading number of scalars on line");
    // At least one scalar is kept, so 0 becomes 1. The count pass applies the same floor, and the
    // two must agree because the group mass lists are sized from that pass.
    ctrl.nscalar = std::max(1, i);
    r.echo("NSCALAR", gen_string::int2str_s(ctrl.nscalar));
  } else if (key == "SEEDPARTICLES") {
    fvptm_seed_ctrl& s = ctrl.seeds[++r.iseed - 1];
    // The first item is the seed type and the text after the comma goes to process_seed_line.
    // Without a comma substr takes the whole value as the type and the remainder is empty.
    const size_t c = value.find(',');
    s.seedtype = upper_s(trim_right(adjustl(value.substr(0, c))));
    process_seed_line(r, s, c == std::string::npos ? std::string() : value.substr(c + 1));
  } else if (key == "OUTPUTDIR") {
    ctrl.outdir = r.resolve_filepath(value);
    r.echo("OUTPUT DIR", ctrl.outdir);
  } else if (key == "OUTPUT") {
    fvptm_output_ctrl& o = ctrl.outputs[++r.iout - 1];
    o.outtype = upper_s(trim_right(adjustl(value.substr(0, value.find(',')))));
    process_output_line(r, o);
  } else if (key == "BEDROUGHNESSMODEL") {
    root_model(r, BEDROUGH, key, value, "BED ROUGHNESS MODEL", "Unexpected bed roughness model on line");
  } else if (key == "BEDROUGHNESSPARAMETERS") {
    root_pars(r, BEDROUGH, value, "BED ROUGHNESS PARAMETERS", "Error reading bed roughness parameters on line");
  } else if (key == "BEDSHEARMODEL") {
    root_model(r, BEDSHEAR, key, value, "BED SHEAR MODEL", "Unexpected bedshear model on line");
  } else if (key == "BEDSHEARPARAMETERS") {
    root_pars(r, BEDSHEAR, value, "BED SHEAR PARAMS", "Error reading bed shear parameters on line");
  } else if (key == "BEDSLUMPINGMODEL") {
    root_model(r, BEDSLUMP, key, value, "BED SLUMPING MODEL", "Unexpected bed slumping model on line");
  } else if (key == "BEDSLUMPINGPARAMETERS") {
    root_pars(r, BEDSLUMP, value, "BED SLUMPING PARAMETERS", "Error reading bed slumping parameters on line");
  } else if (key == "ARMOURLAYERTHICKNESS") {
    std::array<float, 2> v = ctrl.bedmodel.armour;
    if (!read_list(value, {std::span<float>(v)}).ok()) {
      return r.error_on_line("Error reading bed armour layer limits on line");
    }
    ctrl.bedmodel.armour = v;
    r.echo("  ARMOUR LAYER THICKNESS", list_text(v));
  } else if (key == "DEPOSITIONDEPTHLIMITS") {
    depth_limits(r, value, ctrl.depdepth, "DEPOSITION DEPTH LIMITS", "Error reading deposition depth limits on line");
  } else if (key == "EROSIONDEPTHLIMITS") {
    depth_limits(r, value, ctrl.erodepth, "EROSION DEPTH LIMITS", "Error reading erosion depth limits on line");
  } else if (key == "WAVEDEPTHLIMITS") {
    depth_limits(r, value, ctrl.wavedepth, "WAVE DEPTH LIMITS", "Error reading wave depth limits on line");
  } else if (key == "WAVEGAMMA") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading wave gamma factor on line");
    ctrl.wavegamma = x;
    r.echo("WAVE GAMMA", num(x));
  } else if (key == "GROUP" || key == "FRAC") {
    fvptm_group_ctrl& g = ctrl.groups[++r.igrp - 1];
    g.name = gen_string::fit(upper_s(trim_right(adjustl(value))), 80);
    g.name = trim_right(g.name);
    // Groups are numbered from 1 in file order, and the block flag below sends the following lines
    // to the group handler until it is cleared.
    g.id = r.igrp;
    r.in_group = true;
    r.echo("GROUP", g.name);
  } else if (key == "MATERIAL") {
    material_header(r, value);
  } else if (key == "OPENBOUNDARYNODESTRING") {
    int32_t i = 0;
    if (!read_list(value, {i}).ok()) return r.error_on_line("Error reading open boundary nodestring on line");
    ctrl.obcns[++r.ins - 1] = i;
    r.echo("OPEN BOUNDARY NODESTRING", gen_string::int2str_s(i));
  } else if (key == "PARTICLERESTARTFILE" || key == "RESTARTFILE" || key == "RESTART") {
    ctrl.rstfile = r.resolve_filepath(value);
    r.echo("RESTART FILE", ctrl.rstfile);
  } else if (key == "USERESTARTFILETIME") {
    if (read_switch(r, value, ctrl.usersttime, "Error reading use restart file time switch on line")) {
      r.echo("USE RESTART FILE TIME", ctrl.usersttime ? ".TRUE." : ".FALSE.");
    }
  } else if (key == "WRITERESTARTDT") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading restart file timestep on line");
    // The file gives hours and the setting holds seconds: 1.5 is stored as 5400, and the echo
    // divides by 3600 to show 1.5 again.
    ctrl.dtrst = x * 3600.0f;
    fvschedule_mod::keep("WRITE RESTART DT", ctrl.dtrst, gen_string::strtrim(value),
                         "line " + gen_string::int2str_s(r.line) + " of " + trim_right(r.file));
    r.echo("WRITE RESTART DT", num(static_cast<double>(ctrl.dtrst) / 3600.0));
  } else if (key == "RESTARTOVERWRITE") {
    int32_t i = 0;
    if (!read_list(value, {i}).ok()) return r.error_on_line("Error reading reset overwrite switch on line");
    if (i != 0 && i != 1) return r.error_on_line("Error reading restart overwrite switch on line");
    ctrl.rstoverwrite = i == 1;
    // Overwriting is on by default, so this flag is what tells an explicit 1 from a line that was
    // never given.
    ctrl.rstoverwrite_given = true;
    r.echo("RESTART OVERWRITE", ctrl.rstoverwrite ? ".TRUE." : ".FALSE.");
  } else {
    // Also reached by a closing key with no open block, such as a stray End Group, since those
    // keys mean something only inside their block.
    r.error_on_line("Unrecognised flag encountered on line");
  }
}

// Count pass -----------------------------------------------------------------------------------

// False when the count pass must stop at once (its error is recorded).
bool count_line(reader& r, const std::string& key, const std::string& value) {
  // Gathers only what sizing needs: block counts, layer counts, scalars and parameter counts per
  // model. The status of the model check is ignored here; for root models the full pass runs the
  // check again and reports a bad name.
  const std::string name = no_blanks_upper(value);
  int32_t status = 0;
  std::string msg;
  if (key == "BEDROUGHNESSMODEL" || key == "BEDSHEARMODEL" || key == "BEDSLUMPINGMODEL") {
    fvptm_check_model(key, name, status, msg, {}, {}, &ctrl.exp_npars);
  }
  if (r.in_group) {
    const int32_t g = r.igrp;
    if (key == "MOTILITYMODEL") {
      // Indexed by the one-based group number, so each group has its own count, which later sets
      // the length of its motility lists.
      const int32_t m = ++r.nmot[g];
      if (m > max_motility) {
        fverror_mod::fverr(sub, "Number of motility blocks in a group is greater than maximum allowed, " +
                                    gen_string::int2str_s(max_motility) + ".");
        return false;
      }
      fvptm_check_model(key, name, status, msg, g, m, &ctrl.exp_npars);
    } else if (key == "ENDGROUP" || key == "ENDFRAC") {
      r.in_group = false;
    } else if (key == "GROUP" || key == "FRAC") {
      // A new group inside an open one means End Group is missing. The new group is not counted,
      // but the recorded error stops the read before any list is sized from that count.
      r.in_group = false;
      r.error_on_line("Expecting End Group flag on line");
    } else {
      fvptm_check_model(key, name, status, msg, g, {}, &ctrl.exp_npars);
    }
    return true;
  }
  if (r.in_mat) {
    if (key == "LAYER") {
      // Starts from the current count so that an unreadable value changes nothing. LAYER carries
      // the layer's number and the latest one read is the count: 1, 2, 3 leaves 3.
      int32_t n = r.nlay[r.imat];
      if (read_list(value, {n}).ok()) r.nlay[r.imat] = n;
      if (r.nlay[r.imat] >= max_layers + 1) {
        fverror_mod::fverr(sub, "Number of sediment layers is greater than maximum allowed, " +
                                    gen_string::int2str_s(max_layers) + ".");
        return false;
      }
    } else if (key == "ENDMATERIAL") {
      r.in_mat = false;
    }
    return true;
  }
  // Records the error and returns false, so a caller can report the limit and stop the pass in one
  // statement.
  const auto too_many = [&](std::string_view what, int32_t limit) {
    fverror_mod::fverr(sub, "Number of " + std::string(what) + " is greater than maximum allowed, " +
                                gen_string::int2str_s(limit) + ".");
    return false;
  };
  if (key == "GROUP" || key == "FRAC") {
    // Counted before the test, so exactly max_groups groups are accepted and the next one ends the
    // pass.
    if (++r.igrp > max_groups) return too_many("particle groups", max_groups);
    r.in_group = true;
  } else if (key == "NSCALAR") {
    int32_t n = r.nscalar;
    if (read_list(value, {n}).ok()) r.nscalar = std::max(1, n);
  } else if (key == "MATERIAL") {
    if (++r.imat > max_materials) return too_many("material blocks", max_materials);
    r.in_mat = true;
  } else if (key == "SEEDPARTICLES") {
    ++r.iseed;
  } else if (key == "OUTPUT") {
    ++r.iout;
  } else if (key == "OPENBOUNDARYNODESTRING") {
    ++r.ins;
  }
  return true;
}

// Sizing and defaults after the count pass.
void size_records(const reader& r) {
  // NaN marks a value not given. The later checks rely on it, for example to see that a group has
  // no D50, so these lists must not be zero-filled.
  const auto nan_list = [](int32_t n) { return std::vector<float>(static_cast<size_t>(std::max(n, 0)), nan32); };
  const std::vector<int32_t>& ex = ctrl.exp_npars;
  ctrl.bedmodel = {};
  ctrl.bedmodel.pars[BEDROUGH] = nan_list(ex[1]);
  ctrl.bedmodel.pars[BEDSHEAR] = nan_list(ex[2]);
  ctrl.bedmodel.pars[BEDSLUMP] = nan_list(ex[3]);
  ctrl.bedmodel.pars[EXTERNAL] = nan_list(ex[4]);
  // Offsets into the parameter counts, one per group category, to which the one-based group number
  // is added: group 2 reads entry 6 for the first category and 106 for the second. The material
  // lists below use the same offsets, so the two places must change together.
  static constexpr std::array<int32_t, NGROUPCAT> base = {4, 104, 204, 304, 404, 504, 605, 705, 805, 905, 1005, 1105};
  ctrl.groups.assign(static_cast<size_t>(r.igrp), {});
  for (int32_t g = 1; g <= r.igrp; ++g) {
    fvptm_group_ctrl& grp = ctrl.groups[g - 1];
    grp.d50 = grp.rhos = nan32;
    for (int32_t c = 0; c < NGROUPCAT; ++c) grp.pars[c] = nan_list(ex[base[c] + g]);
    grp.nmass = r.nscalar;
    grp.mass0.assign(static_cast<size_t>(r.nscalar), 0.0f);
    // The first scalar starts with the full mass and the others with none: three scalars give 1,
    // 0, 0. This needs at least one scalar.
    grp.mass0[0] = 1.0f;
    const int32_t nm = r.nmot[g];
    grp.mot_ids.assign(static_cast<size_t>(nm), 0);
    grp.mot_tstart.assign(static_cast<size_t>(nm), 0.0);
    grp.mot_pars.allocate(max_motility, nm);
    grp.mot_pars.fill(nan32);
  }
  // Builds the default material and each material block alike, so every one has deposition lists
  // per group and, in each layer, erosion, bedload and consolidation lists per group, all as long
  // as that group's models require.
  const auto material = [&](int32_t nlay) {
    fvptm_material_ctrl m;
    m.za = m.sus_scale = m.bl_scale = nan32;
    m.bedrough_pars = nan_list(ex[1]);
    m.bedslump_pars = nan_list(ex[3]);
    m.nlayer = nlay;
    m.deposition.resize(static_cast<size_t>(r.igrp));
    for (int32_t g = 1; g <= r.igrp; ++g) m.deposition[g - 1] = nan_list(ex[204 + g]);
    m.layers.resize(static_cast<size_t>(nlay));
    for (auto& l : m.layers) {
      l.drydens = nan_list(r.igrp);
      l.mass = nan_list(r.igrp);
      l.nemass = nan32;
      l.erosion.resize(static_cast<size_t>(r.igrp));
      l.bedload.resize(static_cast<size_t>(r.igrp));
      l.consolidation.resize(static_cast<size_t>(r.igrp));
      for (int32_t g = 1; g <= r.igrp; ++g) {
        l.erosion[g - 1] = nan_list(ex[104 + g]);
        l.bedload[g - 1] = nan_list(ex[304 + g]);
        l.consolidation[g - 1] = nan_list(ex[404 + g]);
      }
    }
    return m;
  };
  ctrl.defmat = material(1);
  ctrl.materials.clear();
  // A block with no LAYER line still gets one layer. The layer counts are one-based by material.
  for (int32_t k = 1; k <= r.imat; ++k) ctrl.materials.push_back(material(std::max(1, r.nlay[k])));
  ctrl.seeds.assign(static_cast<size_t>(r.iseed), {});
  for (auto& s : ctrl.seeds) {
    s.grpnames[0] = "ALL";
    // Takes the reference time and time format already stored in ctrl, so both must be set before
    // the records are sized.
    s.tref = ctrl.reftime;
    s.tunits = ctrl.timeformat != 0 ? "ISOTIME" : "HOURS";
    s.xyz = {detail::nan64, detail::nan64, detail::nan64};
    s.defval.assign(102, nan32);
  }
  ctrl.outputs.assign(static_cast<size_t>(r.iout), {});
  for (auto& o : ctrl.outputs) o.grpnames[0] = "ALL";
  ctrl.obcns.assign(static_cast<size_t>(r.ins), 0);
  // From here on come the defaults for root settings. They must be in place before the full pass,
  // which overwrites only those the file names.
  ctrl.maxparticles = 10000000;
  ctrl.ngroup = r.igrp;
  ctrl.nmat = r.imat;
  ctrl.nseed = r.iseed;
  ctrl.noutput = r.iout;
  ctrl.nscalar = r.nscalar;
  ctrl.dtlag = ctrl.dteul = 0.0f;
  ctrl.bed_on = false;
  ctrl.rstfile.clear();
  ctrl.dtrst = 9.99e9f;
  ctrl.rstoverwrite = true;
  ctrl.rstoverwrite_given = false;
  ctrl.usersttime = false;
  ctrl.outdir = r.resolve_filepath("");
  ctrl.depdepth = ctrl.erodepth = ctrl.wavedepth = {0.01f, 0.05f};
  ctrl.wavegamma = 0.8f;
}

// One pass over the file; false at a read failure other than the end of the file.
template <class F>
void each_line(reader& r, int32_t unit, F&& handle) {
  std::string raw;
  while (fvfile_mod::read_line(unit, raw) == 0) {
    // Blank and comment lines are counted too, so the number in an error message matches the line
    // in the file.
    ++r.line;
    r.echo_on = true;
    std::string key, value;
    if (!prepare(raw, r.text, key, value)) continue;
    set_line_key(key);
    // A false result ends the pass without a word; the handler must have recorded the reason
    // itself.
    if (!handle(key, value)) return;
  }
}

// The checks and refusals after a clean read; false after an error.
bool check_after_read(std::string_view file) {
  // Each check reports through the shared error state, so it is tested after every step and the
  // first failing step ends the sequence.
  fvptm_check_group_parameters(ctrl.groups);
  if (fverror_mod::failed(sub)) return false;
  fvptm_check_bed_parameters(file);
  if (fverror_mod::failed(sub)) return false;
  fvptm_check_material_parameters();
  if (fverror_mod::failed(sub)) return false;
  // The particle bed does not run the external van Rijn model, whose results these models read.
  const auto vanrijn04 = [](int32_t cat, bool root, int32_t id) {
    const std::string& n = (root ? fvptm_mod::root_model(cat, id) : group_model(cat, id)).name;
    // Tests the start of the name only, so every model whose name begins with VANRIJN04 is caught,
    // whatever follows.
    return n.rfind("VANRIJN04", 0) == 0;
  };
  for (const auto& [cat, key] : {std::pair{BEDROUGH, "BED ROUGHNESS MODEL"}, std::pair{BEDSHEAR, "BED SHEAR MODEL"}}) {
    if (vanrijn04(cat, true, ctrl.bedmodel.model_id[cat])) {
      fverror_mod::fverr(sub, std::string(key) + " " + fvptm_mod::root_model(cat, ctrl.bedmodel.model_id[cat]).name +
                                  " needs the external van Rijn model, which particle tracking does not run");
      return false;
    }
  }
  for (const auto& g : ctrl.groups) {
    for (int32_t cat : {SETTLING, EROSION, BEDLOAD}) {
      if (vanrijn04(cat, false, g.model_id[cat])) {
        fverror_mod::fverr(sub, std::string(group_category_key(cat)) + " " + group_model(cat, g.model_id[cat]).name +
                                    " of group \"" + g.name +
                                    "\" needs the external van Rijn model, which particle tracking does not run");
        return false;
      }
    }
    // These laws are functions of the grain: without its size and density they give NaN.
    static const std::vector<std::pair<int32_t, std::vector<std::string>>> grain_laws = {
        {SETTLING, {"VANRIJN84"}},
        {EROSION, {"VANRIJN84", "SOULSBY_VANRIJN", "BIJKER"}},
        {BEDLOAD, {"MPM", "MPM_SHIMIZU", "SOULSBY_VANRIJN", "SOULSBY_VANRIJN_TOTAL", "BIJKER", "BIJKER_TOTAL",
                   "WILCOCK_CROWE"}},
        {CRITICALSTRESS, {"SOULSBY", "SOULSBY_EGIAZAROFF"}},
    };
    for (const auto& [cat, names] : grain_laws) {
      const std::string& n = group_model(cat, g.model_id[cat]).name;
      // Either value missing is enough to refuse: a BIJKER bedload model with a D50 but no
      // particle density stops here.
      if ((std::isnan(g.d50) || std::isnan(g.rhos)) && std::find(names.begin(), names.end(), n) != names.end()) {
        fverror_mod::fverr(sub, std::string(group_category_key(cat)) + " " + n + " of group \"" + g.name +
                                    "\" needs the group's D50 and PARTICLE DENSITY");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Reads the file twice: the first pass counts, the lists are sized, and the second pass fills
// them. The helpers work on the global ctrl while this method sets its own members, so it has to
// be called on ctrl itself.
void fvptm_ctrl::ctrl_construct(std::string_view ptmfil, std::string_view runname, int32_t tform, double tzero) {
  fvlog_mod::message("Attempting to process Particle Tracking Module control file:", "(a)");
  reader r;
  r.runname = trim_right(runname);
  r.file = trim_right(ptmfil);
  // Names in the file are relative to its own folder, which is relative to the main control
  // file's folder unless absolute.
  std::string folder;
  gen_file_mod::fileparts(ptmfil, &folder, nullptr, nullptr);
  r.folder = gen_file_mod::fullpath(fvglobal_mod::path, folder);
  while (r.folder.size() > 1 && r.folder.back() == '/') r.folder.pop_back();
  // Set ahead of the sizing step, which copies both values into the seed defaults.
  timeformat = tform;
  reftime = tzero;
  ctrlfile = gen_file_mod::fullpath(fvglobal_mod::path, trim_right(ptmfil));
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, ptmfil, {"OLD", "", "READ", ""});
  if (fverror_mod::failed(sub)) return;

  // Count pass.
  bool stopped = false;
  each_line(r, unit, [&](const std::string& key, const std::string& value) {
    if (!count_line(r, key, value)) {
      // Tells a pass ended by an exceeded limit, whose error is already recorded, from one that
      // reached the end of the file.
      stopped = true;
      return false;
    }
    return true;
  });
  if (stopped) {
    fvfile_mod::fvclose(unit);
    return;
  }
  // After line errors the counts may be incomplete, so nothing is sized or filled from them.
  if (r.nerr > 0) {
    fverror_mod::fverr(sub, "Error reading input file");
    return;
  }
  if (fvfile_mod::rewind(unit) != 0) {
    fverror_mod::fverr(sub, "rewind file failed");
    return;
  }
  try {
    size_records(r);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  // Full pass.
  r.line = 0;
  // In the count pass these were totals; now they are the index of the current block and start
  // again from zero. The totals were used by size_records, so this reset must come after it.
  r.igrp = r.imat = r.iseed = r.iout = r.ins = 0;
  r.in_group = r.in_mot = r.in_mat = r.in_seed = r.in_out = false;
  r.nmot.fill(0);
  fvlog_mod::message("Start echoing input file:", "(a)");
  each_line(r, unit, [&](const std::string& key, const std::string& value) {
    // The open block decides who gets the line, and the root handler sees it only when no block is
    // open. A motility block lies inside a group, so it is tested within the group branch.
    if (r.in_group) {
      fvptm_group_ctrl& g = ctrl.groups[r.igrp - 1];
      if (r.in_mot) {
        process_group_motility(r, g, key, value);
      } else {
        process_group_specs(r, g, key, value);
      }
    } else if (r.in_mat) {
      process_material_specs(r, ctrl.materials[r.imat - 1], key, value);
    } else if (r.in_seed) {
      process_seed_specs(r, ctrl.seeds[r.iseed - 1], key, value);
    } else if (r.in_out) {
      process_output_specs(r, ctrl.outputs[r.iout - 1], key, value);
    } else {
      process_root_specs(r, key, value);
    }
    if (fverror_mod::errstat.load()) return false;  // a fatal group-name error ends the read
    // Reading goes on past line errors so that one run can report several, and stops once ten have
    // been counted.
    return r.nerr < 10;
  });
  if (fverror_mod::failed(sub)) return;
  fvlog_mod::message("Finished echoing input file.", "(a)");
  if (r.nerr > 0) {
    fverror_mod::fverr(sub, "Error reading input file");
    return;
  }
  fvfile_mod::fvclose(unit);
  if (fverror_mod::failed(sub)) return;
  // Runs only after a read without errors, since it compares settings that may stand anywhere in
  // the file, such as a model and the grain size it needs.
  if (!check_after_read(ctrlfile)) return;
  // Copies the names into a list indexed from 1, matching the group ids, while the groups
  // themselves are held from 0.
  groupnames.allocate(ngroup);
  for (int32_t g = 1; g <= ngroup; ++g) groupnames(g) = groups[g - 1].name;
  // Set only when reading and all checks have succeeded; every earlier return leaves it as it was.
  activated = true;
  fvlog_mod::message("Particle tracking module control file succesfully processed.", "(a)");
}

}  // namespace fvptm_mod

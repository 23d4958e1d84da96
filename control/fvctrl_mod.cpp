// The control-file reader's core: line syntax, include files, the two passes, the dispatch of a
// line to its key or to the open block, the echo and the framed report of bad lines.
//
// Pass 1 scans every line (blocks unknown) for the keys that the rest depends on and counts the
// blocks; the lists are then sized and every default assigned; pass 2 reads every key and block.
#include "control/fvctrl_mod.hpp"

#include <omp.h>

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "control/fvctrl_blocks.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvschedule_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "particles/fvptm_class.hpp"
#include "sediment/fvsed_class.hpp"

namespace fvctrl_mod {

fvctrl_type::fvctrl ctrl;

}  // namespace fvctrl_mod

namespace fvctrl_reader {

namespace {

using fverror_mod::errstat;

// The reader's own errors end it at once; the main program's error check reports them.
bool stopped() { return errstat.load(); }

const std::string& stars() {
  static const std::string s(70, '*');
  return s;
}

// A line as the log shows it: a line of megabytes would fill the log, so its start stands for it.
std::string shown(std::string_view line) {
  constexpr size_t most = 256;
  const std::string t = gen_string::trim_right(line);
  if (t.size() <= most) return t;
  return t.substr(0, most) + " ... (" + gen_string::int2str_s(static_cast<int64_t>(t.size())) + " characters)";
}

// Length of the part of a raw line that carries content: up to its first comment character.
size_t content_length(std::string_view raw) {
  const size_t k = raw.find_first_of("!#");
  return gen_string::trim_right(k == std::string_view::npos ? raw : raw.substr(0, k)).size();
}

// Turn a raw record into line, key and value; false for a comment or blank line.
bool clean_line(reader& r, std::string_view raw) {
  std::string line = gen_string::strrep_all(gen_string::adjustl(raw), "\t", "");
  if (gen_string::iscomment(line)) return false;
  line = gen_string::removecomments(line);
  r.line = gen_string::strrep_all(line, "\\", "/");
  gen_string::parse(r.line, "==", r.key, r.value);
  r.key = gen_string::upper_s(gen_string::strrep_all(r.key, " ", ""));
  if (content_length(raw) > fvctrl_type::line_len) {
    // A cut line would be read as a different value: refuse it.
    r.error_on_line("Line is longer than " + gen_string::int2str_s(fvctrl_type::line_len) +
                    " characters (the longest line that can be read) on line");
    return false;
  }
  return true;
}

// The pass-2 key tables, in the order of the key chain.
const std::vector<const key_table*>& pass2_tables() {
  static const std::vector<const key_table*> t = {&run_keys(),    &time_keys(), &phys_keys(),
                                                  &mixing_keys(), &geom_keys(), &init_keys(),
                                                  &atmos_keys(),  &gis_keys(),  &block_keys()};
  return t;
}

const std::unordered_map<std::string_view, const key_entry*>& pass2_index() {
  static const auto index = [] {
    std::unordered_map<std::string_view, const key_entry*> m;
    for (const key_table* t : pass2_tables()) {
      for (const key_entry& e : *t) {
        for (std::string_view s : e.spellings) m.emplace(s, &e);
      }
    }
    return m;
  }();
  return index;
}

// What a line of no known key is reported as.
std::string_view unknown_key_message(std::string_view key) {
  return key.find('=') != std::string_view::npos ? "Command line is missing \"==\" on line"
                                                 : "Unrecognised flag encountered on line";
}

// A line of a control file: a key with its value, or a key that stands alone (an end line).
bool control_line(const reader& r) { return r.line.find("==") != std::string::npos || known_key(r.key); }

// An included file whose first line (blank and comment lines aside) is no control line is some
// other file (a system file, a mesh, a data file named in the wrong key): it is refused at that
// line, and none of its lines is shown, where each of its first ten was shown as unrecognised.
void not_a_control_file(reader& r) {
  const level_state& lv = r.levels[r.level - 1];
  const level_state& parent = r.levels[r.level - 2];
  fverror_mod::fverr(sub, "INCLUDE on line " + gen_string::int2str_s(parent.nline) + " of " +
                              gen_string::trim_right(parent.name) + " names " +
                              gen_string::trim_right(lv.name) + ", which is not a control file: its line " +
                              gen_string::int2str_s(lv.nline) +
                              ", the first that is not blank or a comment, holds no \"==\" and no key this "
                              "program knows (the file's lines are not shown)");
}

// The header and the end line of the open block (the innermost), or nothing.
std::optional<std::pair<std::string_view, std::string_view>> open_block(const block_state& b) {
  if (b.structure_control) return std::pair{"CONTROL", "END CONTROL"};
  if (b.material) return std::pair{"MATERIAL", "END MATERIAL"};
  if (b.bc) return std::pair{"BC", "END BC"};
  if (b.structure) return std::pair{"STRUCTURE", "END STRUCTURE"};
  if (b.output) return std::pair{"OUTPUT", "END OUTPUT"};
  if (b.tracer) return std::pair{"TRACER", "END TRACER"};
  if (b.grid) return std::pair{"GRID DEFINITION", "END GRID"};
  return std::nullopt;
}

void pass2_line(reader& r) {
  // The line that opens a block, for the error of a file that ends inside it.
  const auto before = open_block(r.blocks);
  if (!dispatch_open_block(r)) {
    const auto& index = pass2_index();
    const auto it = index.find(r.key);
    if (it != index.end()) {
      it->second->handle(r);
    } else {
      r.error_on_line(unknown_key_message(r.key));
    }
  }
  const auto now = open_block(r.blocks);
  if (now && !before) r.blocks.opened = r.where();
  if (r.blocks.structure_control && before && before->first == "STRUCTURE") r.blocks.opened_control = r.where();
}

// A key the run cannot do without is missing: a line of no known key is most likely that key
// misspelt (END TMIE, STRAT TIME), so every such line is reported as the second pass would
// report it, and the error names them.
std::string missing_key_error(reader& r, std::string_view what, std::string_view key) {
  std::string named;
  const std::vector<unknown_line>& u = r.p1.unknown;
  for (size_t k = 0; k < u.size(); ++k) {
    if (k < static_cast<size_t>(max_line_errors)) {
      fvlog_mod::message("", "(a)");
      fvlog_mod::message(stars(), "(a)");
      fvlog_mod::message(std::string(unknown_key_message(u[k].key)) + " " + gen_string::int2str_s(u[k].line), "(a)");
      fvlog_mod::message(u[k].text, "(a)");
      fvlog_mod::message(stars(), "(a)");
      fvlog_mod::message("", "(a)");
    }
    if (k < 3) {
      named += (k == 0 ? "" : "; ") + std::string("line ") + gen_string::int2str_s(u[k].line) +
               (u[k].file.empty() ? std::string() : " of " + u[k].file) + " (" + u[k].text + ")";
    }
  }
  if (u.size() > 3) named += "; and " + gen_string::int2str_s(static_cast<int64_t>(u.size() - 3)) + " more";
  std::string msg = std::string(what) + " " + r.levels[0].name + " has no " + std::string(key) + " line.";
  if (!named.empty()) msg += " Lines not recognised: " + named;
  return msg;
}

// End of the current file: in pass 1 includes are closed and the main file is rewound for
// pass 2; in pass 2 every file is closed.
void end_of_file(reader& r) {
  level_state& lv = r.levels[r.level - 1];
  // A block left open at the end takes no lines of the next file: its settings would be lost or
  // taken as another's (an OUTPUT block without its END wrote over the file of the one before).
  if (const auto open = open_block(r.blocks); r.pass == 2 && open && r.level == 1) {
    const std::string& where = r.blocks.structure_control ? r.blocks.opened_control : r.blocks.opened;
    fverror_mod::fverr(sub, "The " + std::string(open->first) + " block on " + where + " has no " +
                                std::string(open->second) + " line: the control file ends inside it");
    return;
  }
  if (r.pass == 1 && r.level == 1) {
    if (fvfile_mod::rewind(lv.unit) != 0) {
      fverror_mod::fverr(sub, "rewind file failed");
      return;
    }
  } else {
    fvfile_mod::fvclose(lv.unit);
    lv.unit = 0;
    if (fverror_mod::failed(sub)) return;
  }
  lv.nline = 0;
  --r.level;
}

void run_pass(reader& r) {
  std::string raw;
  while (r.level > 0) {
    level_state& lv = r.levels[r.level - 1];
    if (const int32_t st = fvfile_mod::read_line(lv.unit, raw); st != 0) {
      if (st != fvfile_mod::ios_end) {
        // a file that opens but cannot be read (an input/output error) is not an empty one
        std::string where;
        if (r.level > 1)
          where = ", INCLUDE on line " + gen_string::int2str_s(r.levels[r.level - 2].nline) + " of " +
                  gen_string::trim_right(r.levels[r.level - 2].name);
        fverror_mod::fverr(sub, "Unable to read file: " + gen_string::trim_right(lv.name) + " (" +
                                    std::strerror(st) + ", after line " + gen_string::int2str_s(lv.nline) + ")" +
                                    where);
        return;
      }
      end_of_file(r);
      if (stopped()) return;
      continue;
    }
    ++lv.nline;
    r.echo_on = true;
    r.hint.clear();
    if (!clean_line(r, raw)) continue;
    if (r.pass == 1 && r.level > 1 && !lv.first_line_read) {
      lv.first_line_read = true;
      if (!control_line(r)) return not_a_control_file(r);
    }
    if (r.pass == 1) {
      pass1_line(r);
    } else {
      pass2_line(r);
    }
    if (stopped()) return;
    if (r.pass == 2 && r.nerr >= max_line_errors) return;
  }
}

// Control files are opened for reading and must exist.
fvfile_mod::open_settings read_old() {
  fvfile_mod::open_settings s;
  s.status = "OLD";
  s.action = "READ";
  return s;
}

// Files left open by a reading that stopped early.
void close_open_files(reader& r) {
  for (level_state& lv : r.levels) {
    if (lv.unit != 0 && fvfile_mod::is_open(lv.unit)) fvfile_mod::fvclose(lv.unit);
    lv.unit = 0;
  }
}

template <typename T>
void allocate_list(fv::farray<T>& a, int32_t n) {
  a.allocate(std::max(n, 0));
}

// Size the lists to the pass-1 counts and assign the defaults that depend on the run.
void allocate_lists(reader& r, std::string_view fvcfil) {
  fvctrl& c = r.ctrl;
  const pass1_state& p = r.p1;

  const std::string name = gen_string::trim_right(fvcfil);
  const size_t dot = name.rfind('.');
  c.run_stem = (dot == std::string::npos || dot == 0) ? std::string() : gen_string::fit(name.substr(0, dot), 200);
  c.hardware_target = ravlen_fvc::fvchardware;
  if (!gen_string::is_blank(fvglobal_mod::rstfil)) {
    // The command line's restart file switches the restart on, as a RESTART FILE line does.
    c.restart_file = gen_string::trim_right(fvglobal_mod::rstfil);
    c.restart_mode = true;
    r.restart_given = true;
  }
  c.ninitcond = p.ninitcond;
  c.nbc = p.nbc;
  c.nstruct = p.nstruct;
  c.bc_default_update_dt = p.bc_default_update_dt;
  c.snap_tolerance = c.spherical ? 1e-6 : 0.001;
  c.wind_cd_hmin = c.hwet;
  c.use_gis = p.use_gis;
  c.write_empty_gis_only = p.empty_gis_only;
  c.write_empty_gis_files.clear();

  try {
    allocate_list(c.initcond, p.ninitcond);
    allocate_list(c.boundary, p.nbc);
    for (auto& b : c.boundary) {
      b.bc_update_dt = static_cast<float>(p.bc_default_update_dt);
      b.bc_time_units = c.tform == 1 ? "ISOTIME" : "HOURS";
    }
    allocate_list(c.output, p.noutput);
    for (auto& o : c.output) o.imperial_units = c.is_imperial;
    allocate_list(c.material, p.nmaterial);
    if (p.ntracer >= 1) {
      // More than the tracer limit is refused by NTRACER in pass 2; the lists need no more.
      const int32_t n = std::min(p.ntracer, static_cast<int32_t>(wave_param_type::max_stokes_factors));
      c.trace.id.allocate(n);
      for (int32_t i = 1; i <= n; ++i) c.trace.id(i) = i;
      c.trace.ws.allocate(n);
      c.trace.Kd.allocate(n);
      c.trace.evapo_concentrate.allocate(n);
      c.trace.evapo_concentrate.fill(fv::ftrue);
      c.trace.water_age.allocate(n);
      c.trace.water_age.fill(fv::ffalse);
    }
    allocate_list(c.grid_specs, p.ngrid);
    allocate_list(c.structur, p.nstruct);
    allocate_list(c.zfile, p.nzfile);
    allocate_list(c.nsfile, p.nnsfile);
    allocate_list(c.gis_mat_files, p.ngis_mat);
    allocate_list(c.gis_sa_files, p.ngis_sa);
    allocate_list(c.gis_zone_files, p.ngis_zone);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
  }
}

}  // namespace

// The reader's operations --------------------------------------------------------------------

void reader::error_on_line(std::string_view msg) {
  fvlog_mod::message("", "(a)");
  fvlog_mod::message(stars(), "(a)");
  // A line of an include file is named with its file: line 3 of the main file is another line.
  const std::string of = level > 1 ? " of " + gen_string::trim_right(levels[level - 1].name) : std::string();
  const std::string where = " " + gen_string::int2str_s(line_number()) + of;
  // The line's number follows "on line", also where the message goes on after those words (a
  // block's "... on line or missing "END BC" block command").
  std::string text(msg);
  const size_t on_line = text.ends_with(" on line") ? std::string::npos : text.find(" on line ");
  if (on_line == std::string::npos) {
    text += where;
  } else {
    text.insert(on_line + 8, where);
  }
  fvlog_mod::message(text + (hint.empty() ? std::string() : " (" + hint + ")"), "(a)");
  hint.clear();
  fvlog_mod::message(shown(line), "(a)");
  fvlog_mod::message(stars(), "(a)");
  fvlog_mod::message("", "(a)");
  echo_on = false;
  ++nerr;
}

void reader::echo(std::string_view label, std::string_view val) const {
  if (!echo_on) return;
  fvlog_mod::message(gen_string::trim_right(label) + " == " + shown(val), "(a)");
}

std::optional<std::string> reader::resolve_filepath(std::string_view path) {
  const std::string p = gen_string::trim_right(path);
  std::string full = legacy_include_paths ? p : gen_file_mod::fullpath(folder(), p);
  if (full.size() > fvctrl_type::file_len) {
    error_on_line("File name longer than " + gen_string::int2str_s(fvctrl_type::file_len) + " characters (" + full +
                  ") on line");
    return std::nullopt;
  }
  return full;
}

bool reader::read_from(std::string_view text, std::initializer_list<fortran_io::target> targets) {
  // Only the values the read sets are tested (an item left empty keeps its value, which may be
  // the NaN of a setting not given).
  const fortran_io::read_result res = fortran_io::read_list_finite(text, targets, allow_nan);
  stat = res.iostat;
  if (res.ok()) return true;
  if (res.msg == fortran_io::not_finite_msg) hint = res.msg;
  return false;
}

void include_file(reader& r) {
  if (r.level >= max_levels) {
    // Name the line and the chain of files, so that a file that includes itself is seen.
    std::string chain;
    for (int32_t i = 0; i < r.level; ++i) {
      if (i > 0) chain += " -> ";
      chain += gen_string::trim_right(r.levels[i].name);
    }
    fverror_mod::fverr(sub, "Number of include file nests is greater than maximum allowed, " +
                                gen_string::int2str_s(max_levels) + ". INCLUDE on line " +
                                gen_string::int2str_s(r.line_number()) + " of " +
                                gen_string::trim_right(r.levels[r.level - 1].name) + " (" + chain + ")");
    return;
  }
  const std::string name = gen_string::adjustl(r.value);
  if (name.empty()) {
    r.error_on_line("Include file name missing on line");
    return;
  }
  const std::optional<std::string> full = r.resolve_filepath(name);
  if (!full) return;
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, *full, read_old());
  if (fverror_mod::failed(sub)) return;
  level_state& lv = r.levels[r.level];
  lv.unit = unit;
  lv.nline = 0;
  lv.first_line_read = false;
  lv.name = name;
  gen_file_mod::fileparts(*full, &lv.folder, nullptr, nullptr);
  ++r.level;
}

std::vector<key_group> key_catalogue() {
  std::vector<key_group> groups(1);
  std::unordered_map<std::string_view, bool> in_pass2;
  for (const key_table* t : pass2_tables()) {
    for (const key_entry& e : *t) {
      groups[0].keys.push_back(e.spellings);
      for (std::string_view s : e.spellings) in_pass2.emplace(s, true);
    }
  }
  // Keys only pass 1 reads, each spelling a key of its own (pass 1 counts several keys together).
  for (const key_entry& e : pass1_keys()) {
    for (std::string_view s : e.spellings) {
      if (!in_pass2.count(s)) groups[0].keys.push_back({s});
    }
  }
  groups.push_back(bc_key_group());
  for (key_group& g : struct_key_groups()) groups.push_back(std::move(g));
  groups.push_back(output_key_group());
  groups.push_back(material_key_group());
  groups.push_back(tracer_key_group());
  groups.push_back(grid_key_group());
  return groups;
}

bool known_key(std::string_view key) {
  static const auto known = [] {
    std::unordered_map<std::string_view, bool> m;
    for (const key_group& g : key_catalogue()) {
      if (!g.end_key.empty()) m.emplace(g.end_key, true);
      for (const auto& k : g.keys)
        for (std::string_view s : k) m.emplace(s, true);
    }
    return m;
  }();
  return known.count(key) != 0;
}

std::vector<std::string_view> pass2_spellings() {
  std::vector<std::string_view> all;
  for (const key_table* t : pass2_tables()) {
    for (const key_entry& e : *t) all.insert(all.end(), e.spellings.begin(), e.spellings.end());
  }
  return all;
}

}  // namespace fvctrl_reader

namespace fvctrl_mod {

using namespace fvctrl_reader;

void fvctrl_construct(fvctrl_type::fvctrl& c, std::string_view fvcfil) {
  fvctrl_omp_get_num_threads();

  if (c.boundary.allocated() || c.output.allocated()) {
    fvctrl_destruct(c);
    if (fverror_mod::failed(sub)) return;
  }
  c = fvctrl_type::fvctrl{};
  reader r(c);
  fvschedule_mod::clear();

  // The command line's hardware and device win over the file's keys.
  r.hardware_given = ravlen_fvc::fvchardware >= 0;
  if (!r.hardware_given) ravlen_fvc::fvchardware = 0;
  r.device_given = ravlen_fvc::fvcdeviceid >= 0;
  if (!r.device_given) ravlen_fvc::fvcdeviceid = 0;

  fvlog_mod::message("Attempting to process input control file:", "(a)");
  r.level = 1;
  fvfile_mod::fvopen(r.levels[0].unit, fvcfil, read_old());
  r.levels[0].name = gen_string::trim_right(fvcfil);
  if (fverror_mod::failed(sub)) return;

  r.pass = 1;
  run_pass(r);
  if (errstat.load()) {
    close_open_files(r);
    return;
  }
  if (!r.p1.empty_gis_only) {
    if (!r.p1.start_time) {
      fverror_mod::fverr(sub, missing_key_error(r, "Start time MUST be specified, even when using a restart file.",
                                                "START TIME"));
    } else if (!r.p1.end_time) {
      fverror_mod::fverr(sub, missing_key_error(r, "End time MUST be specified.", "END TIME"));
    }
    if (errstat.load()) {
      close_open_files(r);
      return;
    }
  }
  allocate_lists(r, fvcfil);
  if (errstat.load()) {
    close_open_files(r);
    return;
  }

  r.pass = 2;
  r.level = 1;
  for (level_state& lv : r.levels) lv.nline = 0;
  r.nerr = 0;
  r.blocks = block_state{};
  fvlog_mod::message("Start echoing input file:", "(a)");
  run_pass(r);
  close_open_files(r);
  if (errstat.load()) return;
  fvlog_mod::message("Finished echoing input file.", "(a)");
  if (r.nerr != 0) {
    fverror_mod::fverr(sub, "Error reading input file");
    return;
  }
  after_reading(r);
}

int32_t fvctrl_omp_get_num_threads() {
  int32_t n = 1;
#pragma omp parallel
  {
#pragma omp master
    n = omp_get_num_threads();
  }
  return n;
}

void fvctrl_omp_set_num_threads(int32_t n) { omp_set_num_threads(n); }

void fvctrl_destruct(fvctrl_type::fvctrl& c) {
  if (!c.boundary.allocated() && !c.output.allocated()) return;  // never built
  if (fvsed_class::ctrl) fvsed_class::ctrl->ctrl_destruct();
  if (fvptm_class::ctrl) fvptm_class::ctrl->ctrl_destruct();
  c.grid_specs.deallocate();
  if (c.trace.id.allocated()) {
    c.trace.id.deallocate();
    c.trace.ws.deallocate();
    c.trace.Kd.deallocate();
    c.trace.evapo_concentrate.deallocate();
    c.trace.water_age.deallocate();
  }
  c.material.deallocate();
  c.output.deallocate();
  c.initcond.deallocate();
  c.boundary.deallocate();
  c.structur.deallocate();
  c.nsfile.deallocate();
  c.zfile.deallocate();
  c.gis_sa_files.deallocate();
  c.gis_zone_files.deallocate();
}

}  // namespace fvctrl_mod

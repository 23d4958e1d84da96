// The control file's paths and the creation of the library log, and the line syntax of the
// water-quality control file that both passes use.
#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/fvrunlock_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/text_lines.hpp"
#include "libwqm-core/fvwq_build_mod.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

// A line as written by a list of "(a)" writes: kept with its trailing blanks.
void raw_screen(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The three-line report of a control file that is missing or cannot be opened: the screen first,
// then the host's run log.
void path_report(std::string_view message, std::string_view file) {
  for (std::string_view l : {message, file, std::string_view(" ")}) raw_screen(l);
  for (std::string_view l : {message, file, std::string_view(" ")}) host_log_line(l);
}

}  // namespace

void fvwq_check_paths(std::string_view fvwqf, std::string& fvwqp, int32_t& err, std::string& errmsg) {
  const std::string path = gen_string::trim_right(fvwqf);
  std::string dir, base, ext;
  gen_file_mod::fileparts(path, &dir, &base, &ext);
  fvwqp = gen_string::trim_right(dir);
  base = gen_string::trim_right(base);
  ext = gen_string::trim_right(ext);
  const std::string file = base + ext;

  if (path.size() > text_len) {
    // The interface's paths are 200-character fields: a longer one would name another file.
    errmsg = "ERROR: RAVLEN FV WQ Module control file path longer than 200 characters: " + file + " ";
    path_report(errmsg, file);
    err = -1;
    return;
  }
  if (!gen_file_mod::file_exists(path)) {
    errmsg = "ERROR: cannot find RAVLEN FV WQ Module control file: " + file + " ";
    path_report("ERROR: cannot find RAVLEN FV WQ Module control file: ", file);
    err = -2;
    return;
  }
  std::ifstream test(path);
  if (!test) {
    errmsg = "ERROR: found RAVLEN FV WQ Module control file but it could not be opened: " + file + " ";
    path_report("ERROR: found RAVLEN FV WQ Module control file but it could not be opened: ", file);
    err = -1;
    return;
  }

  std::string log = fvwqp + base + ".fvwqlog";
  // Runs of one control file may run at once (scenarios, each with its own run log): the first
  // keeps its log beside the control file, and a run that finds that log being written keeps
  // its own beside its run log, named after both ("log/b_wq.fvwqlog" for the run log
  // log/b.log), rather than mixing its lines into the other's.
  std::string taken;
  if (const std::string run_log = host_log_path();
      !run_log.empty() && fvrunlock_mod::claim(log) == fvrunlock_mod::claim_status::busy) {
    std::string run_dir, run_name;
    gen_file_mod::fileparts(run_log, &run_dir, &run_name, nullptr);
    taken = log;
    log = run_dir + run_name + "_" + base + ".fvwqlog";
    fvrunlock_mod::claim(log);
  }
  wqlogfilename = gen_string::fit(log, text_len);
  if (log.size() > text_len || !create_log()) {
    raw_screen("Found and successfully opened the RAVLEN FV WQ Module control file: ");
    raw_screen(file);
    test.close();
    screen_and_host_log(" ERROR: creating the WQ Module log file");
    err = -1;
    return;
  }
  write_msg("Found and successfully opened the RAVLEN FV WQ Module control file: ", file);
  test.close();
  raw_screen("Successfully created the WQ Module log file: ");
  raw_screen(gen_string::trim_right(wqlogfilename));
  if (!taken.empty())
    screen_and_host_log(" (" + taken + " is being written by another run of this control file, still running)");

  write_msg(" ");
  write_msg(std::string(32, '*') + "RAVLEN WQ Module" + std::string(26, '*'));
  write_msg("Build: ", fvwq_build_mod::build_version);
  write_msg("Build date: ", fvwq_build_mod::build_date);
  write_msg(stars);
  write_msg(" ");
  close_log();
  err = 0;
}

int32_t read_record(std::istream& in, std::string& record) {
  const bool first = in.tellg() == 0;
  if (!text_lines::read(in, record)) return in.eof() ? 1 : 2;
  // a byte-order mark (Windows editors) is no text
  if (first && record.starts_with("\xEF\xBB\xBF")) record.erase(0, 3);
  if (record.size() > record_len) {
    // A record is read as 200 characters.  Cutting away anything but a comment would silently
    // change the line, so a longer line with more than a comment after character 200 is
    // refused as a bad read.
    const std::string_view head(record.data(), record_len);
    const bool comment_before_cut = head.find_first_of("!#") != std::string_view::npos;
    const bool blank_tail = record.find_first_not_of(" \t", record_len) == std::string::npos;
    if (!comment_before_cut && !blank_tail) return 2;
    record.resize(record_len);
  }
  return 0;
}

control_line prepare_line(std::string_view record) {
  control_line out;
  std::string line = gen_string::strrep_all(gen_string::adjustl(record), "\t", "");
  if (gen_string::iscomment(line)) return out;
  line = gen_string::removecomments(line);
  line = gen_string::strrep_all(line, "\\", "/");
  std::string cmd, value;
  gen_string::parse(line, "==", cmd, value);
  out.skip = false;
  out.command = keyword(cmd);
  out.value = gen_string::trim_right(value);
  return out;
}

std::string file_name(std::string_view fvwqf) {
  std::string base, ext;
  gen_file_mod::fileparts(fvwqf, nullptr, &base, &ext);
  return gen_string::trim_right(base) + gen_string::trim_right(ext);
}

std::string line_place(int32_t n, std::string_view fvwqf, std::string_view record) {
  // a line quoted in part when long, so that the message field keeps the place
  constexpr size_t quoted = 60;
  std::string line = gen_string::strtrim(record);
  if (line.size() > quoted) line = line.substr(0, quoted - 3) + "...";
  return " (line " + gen_string::int2str_s(n) + " of " + file_name(fvwqf) + ": \"" + line + "\")";
}

std::string unreadable_place(std::string_view fvwqf) {
  return " of " + file_name(fvwqf) + " (a line longer than 200 characters, or one that cannot be read)";
}

std::string keyword(std::string_view value) {
  return gen_string::trim_right(gen_string::upper_s(gen_string::strrep_all(value, " ", "")));
}

}  // namespace ravlenfv_wq

#include "libwqm-core/ravlenfv_wq_log.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>

#include "foundation/fvrunlock_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"

namespace ravlenfv_wq {

std::string wqlogfilename;

namespace {

std::FILE* logf = nullptr;  // the library log, channel 221

// The host's run log is the program's, not the library's: the library links against no other
// deliverable, so it finds the program's two run-log functions at run time.  Without them (the
// library loaded by another program) the library has no run log to write to.
using is_open_fn = int (*)();
using write_fn = int (*)(const char*, size_t);
using warn_fn = void (*)(const char*, size_t);
using path_fn = const char* (*)();

template <typename F>
F host_function(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

void put_line(std::FILE* f, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
}

void closing_block() {
  write_msg(" ");
  write_msg(stars);
  write_msg("END OF WATER QUALITY MODEL CONFIGURATION");
  write_msg(stars);
  write_msg(" ");
}

}  // namespace

bool open_log() {
  if (logf) return true;
  if (wqlogfilename.empty() || !gen_file_mod::file_exists(wqlogfilename)) return false;
  logf = std::fopen(wqlogfilename.c_str(), "a");
  return logf != nullptr;
}

void close_log() {
  if (!logf) return;
  std::fclose(logf);
  logf = nullptr;
}

bool log_is_open() { return logf != nullptr; }

bool create_log() {
  close_log();
  // a link at the log's name is replaced by the log, never written through
  if (!fvrunlock_mod::replace_link(wqlogfilename)) return false;
  logf = std::fopen(wqlogfilename.c_str(), "w");
  return logf != nullptr;
}

std::string_view warning_text(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || line.compare(start, 8, "WARNING:") != 0) return {};
  const std::string_view rest = line.substr(start + 8);
  const size_t text = rest.find_first_not_of(' ');
  return text == std::string_view::npos ? std::string_view() : rest.substr(text);
}

void write_msg(std::string_view text, std::string_view value, bool exclude_screen) {
  const std::string line = gen_string::trim_right(gen_string::trim_right(text) + " " + gen_string::trim_right(value));
  if (!exclude_screen) {
    // A warning is the host's: on its error output and in its run log, counted in its summary,
    // as every other warning of the run is (the library log keeps its own copy below).
    const std::string_view warning = warning_text(line);
    if (warning.empty() || !host_warning(warning)) {
      put_line(stdout, line);
      std::fflush(stdout);
    }
  }
  if (logf) {
    put_line(logf, line);
    std::fflush(logf);
  } else if (open_log()) {
    // A writer that does not hold the log (the namelist writer's failures, the refusals of the
    // model construction) still gets its line into it.
    put_line(logf, line);
    close_log();
  }
}

void fvwq_collate_logs(int32_t simul_id, int32_t num_phyto, std::string_view work_dir) {
  open_log();
  if (simul_id == 0 || num_phyto == 0) {
    closing_block();
    return;
  }
  // The biogeochemistry's temperature report of the phytoplankton groups, in the run's folder.
  const std::string tmp = std::string(work_dir) + "tmp.tmp";
  std::ifstream in(tmp);
  const bool opened = in.is_open();
  if (opened) {
    std::string rec;
    while (std::getline(in, rec)) {
      if (logf) put_line(logf, " " + gen_string::trim_right(gen_string::pad(rec, 60)));
    }
  }
  closing_block();
  close_log();
  if (opened) {
    in.close();
    std::remove(tmp.c_str());
  }
}

bool host_log_is_open() {
  static const auto f = host_function<is_open_fn>("ravlenfv_run_log_is_open");
  return f != nullptr && f() != 0;
}

void host_log_line(std::string_view line) {
  static const auto f = host_function<write_fn>("ravlenfv_run_log_write");
  if (f != nullptr && host_log_is_open()) f(line.data(), line.size());
}

bool host_warning(std::string_view text) {
  static const auto f = host_function<warn_fn>("ravlenfv_run_warning");
  if (f == nullptr) return false;
  f(text.data(), text.size());
  return true;
}

void screen_and_host_log(std::string_view line) {
  put_line(stdout, line);
  std::fflush(stdout);
  host_log_line(line);
}

std::string host_log_path() {
  static const auto f = host_function<path_fn>("ravlenfv_run_log_path");
  if (f == nullptr || !host_log_is_open()) return {};
  const char* p = f();
  return p ? std::string(p) : std::string();
}

}  // namespace ravlenfv_wq

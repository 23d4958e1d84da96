#include "foundation/fvlog_mod.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/text_lines.hpp"

namespace fvlog_mod {

std::string logdir;
std::string logname;
bool makedir = false;

namespace {

constexpr size_t path_len = 200;  // longest file name the program keeps
std::FILE* logfile = nullptr;     // the run log (unit 100)
std::string logfull;

bool write_raw(std::FILE* f, std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// Lay out a text as a one-item Fortran format of the kinds the callers use: "/" ends a line,
// "nX" writes blanks, a quoted literal is copied, "a" is the text, "\" or "$" keeps the line open.
std::string layout(std::string_view str, std::string_view fmt) {
  size_t b = fmt.find('(');
  size_t e = fmt.rfind(')');
  if (b == std::string_view::npos) b = 0; else ++b;
  if (e == std::string_view::npos || e < b) e = fmt.size();
  std::string out;
  bool open_line = false;
  int count = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    if (std::isdigit(static_cast<unsigned char>(c))) {
      count = count * 10 + (c - '0');
      continue;
    }
    const size_t rep = count > 0 ? static_cast<size_t>(count) : 1;
    if (c != ' ') count = 0;
    switch (c) {
      case '/':
        out.append(rep, '\n');
        break;
      case 'x':
        out.append(rep, ' ');
        break;
      case 'a':
        for (size_t r = 0; r < rep; ++r) out += gen_string::trim_right(str);
        break;
      case '\\':
      case '$':
        open_line = true;
        break;
      case '\'':
      case '"': {
        size_t j = i + 1;
        while (j < e && fmt[j] != fmt[i]) out += fmt[j++];
        i = j;
        break;
      }
      default:
        break;  // commas and blanks
    }
  }
  if (!open_line) out += '\n';
  return out;
}

}  // namespace

bool log_is_open() { return logfile != nullptr; }

std::string log_path() { return logfile ? logfull : std::string(); }

bool log_write_line(std::string_view line) {
  if (!logfile) return false;
  bool ok = write_raw(logfile, line) && std::fputc('\n', logfile) != EOF;
  ok = (std::fflush(logfile) == 0) && ok;
  return ok;
}

void openlog(std::string_view fvcfull, std::string_view path, std::string_view fvc) {
  static constexpr std::string_view sub = "openlog";
  makedir = true;
  const std::string base = gen_string::trim_right(path);
  if (gen_file_mod::validdirectory(base + "log")) {
    logdir = base + "log";
  } else {
    logdir = base;
  }

  // The log must exist before the control file is read, so its folder keys are found by a scan
  // of their own: no includes, no blocks, file order.
  // Only a regular file: a FIFO would hold the run here, a device never end (the reader that
  // follows refuses both with their names).
  const std::string control_file = gen_string::trim_right(fvcfull);
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(control_file, ec)) in.open(control_file);
  if (in) {
    std::string raw;
    for (bool first = true; text_lines::read(in, raw); first = false) {
      if (first && raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);  // a UTF-8 byte-order mark
      // Whole lines: a folder name cut at the line limit would be a different folder.
      std::string line = gen_string::adjustl(raw);
      if (gen_string::iscomment(line)) continue;
      line = gen_string::removecomments(line);
      line = gen_string::strrep_all(line, "\\", "/");
      std::string key, value;
      gen_string::parse(line, "==", key, value);
      key = gen_string::upper_s(gen_string::strrep_all(key, " ", ""));
      if (key == "MKDIR" || key == "MAKEDIR") {
        int32_t v = 0;
        // A value that is not an integer leaves the switch as it is; the control-file reader
        // reports that line with its number.
        if (fortran_io::read_list(value, {v}).ok()) makedir = (v != 0);
      } else if (key == "LOGDIR" || key == "LOGFOLDER") {
        logdir = gen_string::trim_right(value);
        if (logdir.size() > path_len) {
          fverror_mod::fverr(sub, "Log directory name longer than 200 characters: " + logdir);
          continue;
        }
        if (!gen_file_mod::validdirectory(logdir, makedir)) {
          fverror_mod::fverr(sub, std::string(makedir ? "Could not make Log directory: " : "Log directory does not exist: ") +
                                      logdir);
        }
      }
    }
  }

  // Files named after logdir are opened through the unit table, which puts the control file's
  // folder in front of relative names; a relative logdir (already relative to the working folder)
  // would get that folder twice.  Hold it as an absolute folder.
  if (!logdir.empty() && logdir[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) logdir = gen_file_mod::fullpath(cwd, logdir);
  }

  logname = gen_string::is_blank(fvc) ? std::string("ravlenfv.log") : gen_string::trim_right(fvc) + ".log";
  const std::string full = gen_file_mod::fullfile(logdir, logname, "");
  if (full.size() > path_len) {
    // Never write the log somewhere else than asked: a cut name would be a different file.
    fverror_mod::fverr(sub, "Log file path longer than 200 characters: " + full);
    return;
  }
  if (logfile) std::fclose(logfile);
  logfile = nullptr;
  // The log is claimed before it is cut: a second run of the model would otherwise empty the log
  // of the one running (and then its result files).
  fvrunlock_mod::claim_status claim = fvrunlock_mod::claim_status::not_opened;
  errno = 0;
  const int fd = fvrunlock_mod::claim_descriptor(full, claim);
  int why = errno;
  if (claim == fvrunlock_mod::claim_status::busy || claim == fvrunlock_mod::claim_status::open_elsewhere) {
    std::error_code ec;
    const std::string shown = std::filesystem::absolute(full, ec).string();
    fverror_mod::fverr(sub, "Log file " + (ec ? full : shown) +
                                (claim == fvrunlock_mod::claim_status::busy
                                     ? " is being written by another run of this model, still running: this run stops "
                                       "and leaves that run's log and results as they are"
                                     : " is open in another program, which holds it locked: this run stops and "
                                       "leaves the log and every result as they are"));
    return;
  }
  if (fd >= 0) {
    if (::ftruncate(fd, 0) == 0) logfile = ::fdopen(fd, "w");
    why = errno;
    if (!logfile) ::close(fd);
  } else if (fvrunlock_mod::replace_link(full)) {
    errno = 0;
    logfile = std::fopen(full.c_str(), "w");
    why = errno;
  }
  if (!logfile) {
    // The folder and the system's reason: a read-only or missing folder, a full disk.
    std::error_code ec;
    const std::string shown = std::filesystem::absolute(full, ec).string();
    fverror_mod::fverr(sub, "error opening log file, " + logname + " (" + (ec ? full : shown) + ": " +
                                fvfile_mod::cannot_write(ec ? full : shown, why) + ")");
    return;
  }
  logfull = full;
}

void message(std::string_view str, std::string_view fmt) {
  const std::string text = layout(str, fmt);
  // Flushed as the log is: a batch job's output file must not lag minutes behind the run, nor
  // lose its tail when the run is killed.
  write_raw(stdout, text);
  std::fflush(stdout);
  if (logfile) {
    errno = 0;
    const bool ok = write_raw(logfile, text) && std::fflush(logfile) == 0;
    if (!ok) {
      // A log that cannot take more (a full disk) is left as it is, and the rest of the run's
      // messages go to the console only, the first of them saying why.
      const int why = errno;
      const std::string name = logfull;
      std::FILE* f = logfile;
      logfile = nullptr;
      logfull.clear();
      std::fclose(f);
      fverror_mod::fverr("message", "error writing to log file " + name +
                                        (why == ENOSPC ? ": the disk is full" :
                                         why != 0      ? ": " + std::string(std::strerror(why)) :
                                                         std::string()));
    }
  }
}

void closelog() {
  if (!logfile) return;
  std::FILE* f = logfile;
  logfile = nullptr;
  logfull.clear();
  if (std::fclose(f) != 0) fverror_mod::fverr("closelog", "error closing log file");
}

}  // namespace fvlog_mod

// Run log: every progress line goes to the standard output and to the log file (unit 100).
#pragma once

#include <string>
#include <string_view>

namespace fvlog_mod {

/// Folder of the run log; other log-like files are placed in it.
extern std::string logdir;
/// File name of the run log.
extern std::string logname;
/// Missing folders may be created (key MKDIR / MAKEDIR).
extern bool makedir;

/// Open the run log.  fvcfull: the control file as named on the command line; path: its folder
/// (ending in "/", or empty); fvc: the run name.  Failures are raised on the error stack.
void openlog(std::string_view fvcfull, std::string_view path, std::string_view fvc);
/// Write str laid out by fmt ("(a)", "(a/)", "(/a)", "(/a/)", "(a\)", "(1X,a)") to the standard
/// output and, when open, the log, flushing both after each message.
void message(std::string_view str, std::string_view fmt = "(a)");
/// Close the run log.
void closelog();

/// Whether the run log is open.
bool log_is_open();
/// Write one complete line to the log (used by the error module); false when the write fails.
bool log_write_line(std::string_view line);
/// Full path of the open log (empty when closed).
std::string log_path();

}  // namespace fvlog_mod

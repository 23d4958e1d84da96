// The library log "<control-file base name>.fvwqlog" beside the water-quality control file, its
// one line writer, and the library's lines in the host's run log.
//
// The log is created by the path check of the control check; every later writer opens it for
// appending and closes it before it returns, until the model construction, which leaves it open
// for the rest of the run.  Opening an open log again keeps it open at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ravlenfv_wq {

/// Full path of the library log (200 characters); empty until the path check has run.
extern std::string wqlogfilename;

/// Open the existing log wqlogfilename for appending (a no-op when it is open); false when it
/// cannot be opened.
bool open_log();
/// Close the log (a no-op when it is closed).
void close_log();
/// Whether the log is open.
bool log_is_open();
/// Create (or empty) the log wqlogfilename and leave it open; false when it cannot be created.
bool create_log();

/// One line: text without trailing blanks, one blank, value without trailing blanks, the whole
/// without trailing blanks; to standard output (unless exclude_screen) and then to the log.  When
/// the log is closed the line is appended to its file, so that no line of the library is lost.
/// A warning (a line whose first word is "WARNING:") goes, in place of standard output, to the
/// host's warnings when the host has them (host_warning).
void write_msg(std::string_view text, std::string_view value = " ", bool exclude_screen = false);

/// Close the configuration section of the log: copy the biogeochemistry's temperature report
/// "tmp.tmp" of the folder work_dir (a folder with its "/", or empty for the working folder) into
/// it (classes with phytoplankton) and write the end banner.
void fvwq_collate_logs(int32_t simul_id, int32_t num_phyto, std::string_view work_dir = {});

/// A row of 74 asterisks, the frame of the log's banners.
inline constexpr std::string_view stars =
    "**************************************************************************";

// The host's run log (unit 100), reached through the program that loaded the library.
/// Whether the host has its run log open.
bool host_log_is_open();
/// Write one line to the host's run log when it is open.
void host_log_line(std::string_view line);
/// The text of a warning line (what follows "WARNING:" and its blanks, the line's leading blanks
/// allowed); empty for any other line.
std::string_view warning_text(std::string_view line);
/// Hand a warning's text to the host's warnings (its error output, its run log and its summary of
/// warnings, "WARNING: " put in front); false when the host has none.
bool host_warning(std::string_view text);
/// Write one line to standard output and, when open, to the host's run log.
void screen_and_host_log(std::string_view line);
/// The path of the host's run log while it is open; empty otherwise (or without a host).
std::string host_log_path();

}  // namespace ravlenfv_wq

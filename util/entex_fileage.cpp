// The save-date check of a file pair, and the growing wait before an XMDF operation is retried.
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "foundation/gen_string.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_detail.hpp"
#include "util/entex_io.hpp"
#include "util/string_mod.hpp"
#include "util/windows_mod.hpp"

using entex_detail::cr;
using entex_detail::say;

// Shared by the three retry functions below: attempt counts the calls since the last reset, waited
// sums the seconds of pause so far, wait is the latest pause, and limit caps waited only when
// positive.
xmdf_retry_type xmdf_retry_state;

namespace {

// Modification time [s since the epoch]; false when the file's status cannot be read.
bool modified_at(const std::string& name, int64_t& t) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  t = static_cast<int64_t>(st.st_mtime);
  return true;
}

void sleep_seconds(int32_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// xmdf_retry pauses through this pointer, so assigning another function changes the wait without
// touching the retry logic. It must point to a function whenever xmdf_retry runs.
void (*xmdf_retry_sleep)(int32_t seconds) = sleep_seconds;

// True lets the caller go on. False means it must reopen the files and check again, because units
// of 1 or more have been closed here by then; a mere warning does not give false.
bool file_1_is_later_than_2(std::string_view file1, std::string_view file2, int32_t& unit1, int32_t& unit2,
                            bool is_error, int32_t log_unit) {
  const std::string f1 = gen_string::trim_right(file1), f2 = gen_string::trim_right(file2);
  int64_t t1 = 0, t2 = 0;
  modified_at(f1, t1);
  std::cout << "Checking save date is later than that of " << f2 << "..." << std::flush;
  const std::string prefix = is_error ? "ERROR 0004" : "WARNING 0004";
  if (!modified_at(f2, t2)) {
    std::cout << "NOT OK" << '\n' << '\n';
    say(prefix + " - Could not access save date of " + quoted(f1) + " to check with " + quoted(f2), log_unit);
    if (is_error) {
      std::cout << '\n'
                << "NOTE - If using RAVLEN.exe, use CHECK MI SAVE DATE == WARNING or OFF to suppress check" << '\n'
                << '\n';
      entex_exits();
    }
    return true;
  }
  if (entex.list_copies_only && entex.copy_list_unit != 0) {
    std::string name = f2;
    entex_correct_case(name);
    entex_io::write_line(entex.copy_list_unit, gen_string::trim_right(name));
  }
  // Equal dates pass: in whole seconds, 1000 against 1000 is OK and 999 against 1000 is not.
  if (t1 >= t2) {
    std::cout << "OK" << '\n' << '\n' << std::flush;
    return true;
  }
  std::cout << "NOT OK" << '\n' << '\n';
  const std::string report =
      prefix + " - Save date of " + quoted(f2) + " file is later than that of " + quoted(f1);
  if (!is_error) {
    say(report, log_unit);
    return true;
  }
  // Closed before the question is put, so this run does not hold the files open while one of them
  // is exported again.
  if (unit1 >= 1) closer(unit1);
  if (unit2 >= 1) closer(unit2);
  if (entex.use_message_boxes) {
    std::cout << report << '\n'
              << "Re-export mif file, or use CHECK MI SAVE DATE == WARNING or OFF to suppress check." << '\n';
    const std::string msg = prefix + " - Save date of " + cr + "\"" + f2 + "\"" + cr + "is later than that of " + cr +
                            "\"" + f1;
    if (windows_mod::rlmessagebox(msg, entex_detail::box_title(), -297, 2) == 2) entex_detail::end_process(1);
    return false;
  }
  say(report, log_unit);
  if (entex.no_console) entex_detail::end_process(1);
  // The caller reopens and checks again; without standard input nobody can re-export the file,
  // and the check would repeat for ever, so the run ends.
  if (!entex_detail::console_pause("Re-export mif file and press Enter, or close window.")) {
    say("Standard input has ended: the run stops here.", log_unit);
    entex_detail::end_process(1);
  }
  return false;
}

// The limit of -1 means retrying without end, because xmdf_retry tests the limit only when it is
// above 0.
void xmdf_retry_initialise() {
  xmdf_retry_state.attempt = 0;
  xmdf_retry_state.waited = 0;
  xmdf_retry_state.limit = -1;
}

// Starts a new count but keeps limit, unlike xmdf_retry_initialise.
void xmdf_retry_reset() {
  xmdf_retry_state.attempt = 0;
  xmdf_retry_state.waited = 0;
}

void xmdf_retry(int32_t status, std::string_view text) {
  xmdf_retry_type& r = xmdf_retry_state;
  dmessages_mod::dtext(1) = std::string(text);
  dmessages_mod::dmv1 = "XMDF Error = " + string_mod::ainteger(status) + "." +
                        "  Check disk space, file access or locked by another application.";
  dmessages_mod::dmessage(1);
  ++r.attempt;
  // Tested before the pause, so the total may overrun the limit: with limit 60, attempt 11 finds
  // 55 s waited and goes on, while attempt 12 finds 66 s and ends the run.
  if (r.limit > 0 && r.waited > r.limit) {
    dmessages_mod::dtext(1) = "XMDF file retry period expired.";
    dmessages_mod::dmessage(1);
    entex_exits();
  }
  // The pause grows by one second per attempt until 60 s have been waited, then stays at 60.
  // Attempts 1 to 10 add up to 55 s, attempt 11 waits 11 s (66 in all) and attempt 12 waits 60 s.
  r.wait = r.waited < 60 ? r.attempt : 60;
  r.waited += r.wait;
  dmessages_mod::dtext(1) = "Retry XMDF file operation in " + string_mod::ainteger(r.wait) + " seconds (Attempt " +
                            string_mod::ainteger(r.attempt) + ")...";
  dmessages_mod::dmessage(1);
  xmdf_retry_sleep(r.wait);
}

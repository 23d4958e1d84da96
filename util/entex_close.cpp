// Closing table units, pausing, and the premature exit of the older file layer.
#include <iostream>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/entex_detail.hpp"
#include "util/entex_io.hpp"
#include "util/logging_mod.hpp"
#include "util/windows_mod.hpp"

using entex_detail::cr;

namespace {

constexpr int32_t box_style = -297;
// Value a host program finds in its result cell after a premature exit.
constexpr int64_t host_premature_exit = -66871011;
// Programs sharing this file layer whose hosts do not take the premature-exit value.
constexpr std::string_view host_exempt_titles[] = {"RAVLEN XF Converter", "RAVLEN GIS Tools"};

// Close every open unit of both tables, leaving their flags as they are (the process ends).
void close_all_units() {
  for (int32_t i = 1; i <= 8; ++i)
    if (ntxxfl(i).open) entex_io::close(ntxxfl(i).unit);
  for (int32_t i = 1; i <= 1000; ++i)
    if (ntxxex.entry(i).open) entex_io::close(ntxxex.entry(i).unit);
}

}  // namespace

namespace entex_detail {

int32_t close_unit(int32_t& unit) {
  // Returns the close status, or 0 when the entry was not open. The echo must come before unit is
  // zeroed because it prints the number. A failing close still clears the flag and the caller's
  // unit.
  auto close_entry = [&](bool& open) {
    int32_t ios = 0;
    if (open) {
      ios = entex_io::close(unit);
      echo("...Closed File Unit:" + fortran_io::edit_i(unit, 4), true, ntxxex.log_unit);
      unit = 0;
    }
    open = false;
    return ios;
  };
  // The first entry with this number decides, fixed units before extra ones. A unit in neither
  // table is left alone, number included.
  for (int32_t i = 1; i <= 8; ++i)
    if (ntxxfl(i).unit == unit) return close_entry(ntxxfl(i).open);
  for (int32_t i = 1; i <= 1000; ++i)
    if (ntxxex.entry(i).unit == unit) return close_entry(ntxxex.entry(i).open);
  return 0;
}

}  // namespace entex_detail

void closer(int32_t& unit) { entex_detail::close_unit(unit); }

void closeall() {
  entex_detail::say("", ntxxex.log_unit);
  entex_detail::say("Closing all file units...", ntxxex.log_unit);
  // Both lines above must reach the log first; from here on it counts as absent, so later echoes
  // do not write to it.
  ntxxex.log_unit = 0;
  close_all_units();
}

void pauses() {
  if (entex.use_message_boxes) {
    const std::string title = entex_detail::program_title();
    const std::string msg = title + " Simulation " + gen_string::trim_right(entex.run_title) + " paused" + cr + cr +
                            "Refer to Simulation Window" + cr + cr + "Press YES to Continue, NO to Exit";
    for (;;) {
      // YES (6) or OK (1) resumes and NO (7) takes the premature exit; another answer shows the
      // box again.
      const int32_t answer = windows_mod::rlmessagebox(msg, title, box_style, 7);
      if (answer == 6 || answer == 1) return;
      if (answer == 7) entex_exits();
    }
  }
  if (entex.no_console) {
    std::cout << '\n' << "Simulation paused, but is exiting due to use of no console option." << '\n';
    // This path leaves directly with status 1, whatever exit_status holds, and skips the status
    // report, unit closing and host cell of entex_exits.
    entex_detail::end_process(1);
  }
  std::cout << '\n';
  // The result is ignored, so when standard input has ended the run simply goes on.
  entex_detail::console_pause("Press Enter to Continue");
}

void entex_exits() {
  // The status report opens a file, whose failure could lead back here: report only once.
  static bool reported = false;
  if (!reported) {
    reported = true;
    logging_mod::logging_add_status(4);
  }
  if (!exits.skip_unit_close) close_all_units();
  const int32_t log_unit = ntxxex.log_unit;
  if (!exits.prompt_on_exit) {
    for (const char* line : {"", "PROCESS EXITING WITHOUT PROMPT", ""}) {
      std::cout << line << '\n';
      if (log_unit >= 1 && (entex.echo_files || entex.echo_to_log)) entex_io::write_line(log_unit, line);
    }
  } else if (entex.use_message_boxes) {
    const std::string title = entex_detail::program_title();
    const std::string msg = "Premature Exit of " + title + " Simulation " + gen_string::trim_right(entex.run_title) +
                            cr + cr + "Press OK to Close Simulation Window";
    // Repeats until the box returns 1, the OK answer.
    while (windows_mod::rlmessagebox(msg, title, box_style, 1) != 1) {
    }
  } else if (entex.no_console) {
    entex_detail::say("", log_unit);
    entex_detail::say("Premature exit.", log_unit);
  } else {
    std::cout << '\n';
    entex_detail::console_pause("Press Enter to Close");
  }
  // With use_exit_status off the status is 0, which also skips the host cell below, so the host
  // sees neither sign of the premature exit.
  const int32_t status = entex.use_exit_status ? entex.exit_status : 0;
  if (status != 0 && entex.host_result_cell) {
    // A program whose title matches the exempt list keeps its cell unchanged but still ends with
    // the nonzero status.
    bool exempt = false;
    for (std::string_view t : host_exempt_titles) exempt = exempt || gen_string::equal(entex.program_title, t);
    if (!exempt) entex_set_host_cell(host_premature_exit);
  }
  entex_detail::end_process(status);
}

void entex_set_err_exit(int32_t status) {
  // The status has to be stored first because entex_exits reads it and does not return. With
  // use_exit_status off the argument is dropped and the process ends with 0.
  if (entex.use_exit_status) entex.exit_status = status;
  entex_exits();
}

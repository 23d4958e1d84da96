#include "util/logging_mod.hpp"

#include <iostream>
#include <new>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/string_mod.hpp"

namespace logging_mod {

logging_type logging;

namespace {

constexpr int32_t ring_size = 20;
constexpr size_t message_len = 1000;

std::string two_digits(int32_t v) { return string_mod::aintegerprec0(v, 2); }

std::string status_line(int32_t code) {
  auto line = [](const char* s) { return std::string("    <Simulation Status>") + s + "</Simulation Status>"; };
  switch (code) {
    case 1: return line("ERROR");
    case 2: return line("RUNNING");
    case 3: return line("STARTED");
    case 5: return line("STOPPED");
    case 6: return line("TESTED");
    case 7: return line("UNSTABLE");
    case 8: case 9: case 10: case 11: return line("FINISHED");
    case 12: return line("INTERRUPTED");
    default: return {};
  }
}

}  // namespace

void logging_init(int32_t& status) {
  status = 0;
  logging.log_initialised = true;
  for (std::string* s : {&logging.simulation_name, &logging.control_file, &logging.log_file, &logging.program_version,
                         &logging.computer_name, &logging.start_time, &logging.time_offset})
    s->clear();
  if (!logging.log_enabled) return;
  logging.status_file.clear();
  logging.last_message_slot = 0;
  std::cout << '\n' << "Allocating memory for FEWS logging, memory required " << ring_size << "kB." << '\n' << std::flush;
  try {
    logging.recent_messages.allocate(ring_size);
  } catch (const std::bad_alloc&) {
    status = -1;
  }
}

void logging_set_start_date(const std::array<int32_t, 8>& values) {
  logging.start_time = fortran_io::edit_i(values[0], 4) + "-" + two_digits(values[1]) + "-" + two_digits(values[2]) +
                       " " + two_digits(values[4]) + ":" + two_digits(values[5]) + ":" + two_digits(values[6]);
  logging.time_offset = "UTC Offset " + string_mod::ainteger(values[3]) + " minutes";
}

void logging_add_status(int32_t code) {
  if (logging.log_enabled) logging_fews_add(code);
}

void logging_fews_add(int32_t code) {
  if (!logging.log_initialised) {
    std::cout << "Unable to process fews diagnostic file, logging not initialised." << '\n' << std::flush;
    return;
  }
  int32_t unit = 0;
  opname(unit, "O ", logging.status_file, 80);
  auto element = [&](const char* tag, const std::string& value) {
    entex_io::write_line(unit, std::string("    <") + tag + ">" + gen_string::trim_right(value) + "</" + tag + ">");
  };
  entex_io::write_line(unit, "<RAVLEN LOGGING>");
  element("Simulation Name", logging.simulation_name);
  element("Control File", logging.control_file);
  element("Log File", logging.log_file);
  element("RAVLEN Version", logging.program_version);
  element("Computer Name", logging.computer_name);
  if (!string_mod::blank(logging.start_time)) {
    element("Start Time", logging.start_time);
    element("Time Offset", logging.time_offset);
  }
  const std::string status = status_line(code);
  if (!status.empty()) entex_io::write_line(unit, status);
  if ((code == 4 || code == 7) && logging.recent_messages.allocated() && logging.last_message_slot > 0) {
    int32_t slot = logging.last_message_slot;
    for (int32_t k = 0; k < ring_size; ++k) {
      if (!gen_string::is_blank(logging.recent_messages(slot))) element("message", logging.recent_messages(slot));
      slot = slot == 1 ? ring_size : slot - 1;
    }
  }
  entex_io::write_line(unit, "</RAVLEN LOGGING>");
  closer(unit);
}

void logging_store_msg(std::string_view text) {
  if (!logging.log_enabled || !logging.recent_messages.allocated()) return;
  const int32_t slot = logging.last_message_slot % ring_size + 1;
  logging.last_message_slot = slot;
  logging.recent_messages(slot) = gen_string::fit(gen_string::trim_right(text), message_len);
}

}  // namespace logging_mod

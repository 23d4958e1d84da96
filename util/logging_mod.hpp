// Status log of an external forecasting system: a tagged text file with the run's identity, start
// time, status and most recent messages, written whole on every status report.  Every feeding
// operation first tests log_enabled, which nothing in this program sets, so as delivered it
// writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

namespace logging_mod {

struct logging_type {
  bool log_initialised = false;
  std::string simulation_name;
  std::string control_file;
  std::string log_file;
  std::string program_version;
  std::string computer_name;
  std::string start_time;   ///< yyyy-mm-dd hh:mm:ss
  std::string time_offset;  ///< "UTC Offset <minutes> minutes"
  bool log_enabled = false;
  std::string status_file;
  int32_t last_message_slot = 0;         ///< slot of the newest message, 0 when none
  fv::farray<std::string> recent_messages;  ///< 20 slots, allocated by logging_init
};

extern logging_type logging;

/// Prepare the record; status 0, or -1 when the message ring cannot be allocated.
void logging_init(int32_t& status);
/// values: year, month, day, difference to UTC [min], hour, minute, second, milliseconds.
void logging_set_start_date(const std::array<int32_t, 8>& values);
/// Write the status file for the code when the log is enabled.
void logging_add_status(int32_t code);
/// Write the status file for the code.
void logging_fews_add(int32_t code);
/// Keep the text (cut to 1000 characters) in the ring of the 20 most recent messages.
void logging_store_msg(std::string_view text);

}  // namespace logging_mod

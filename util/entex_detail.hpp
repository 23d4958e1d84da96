// Helpers shared by the sources of the older file layer (entex*.cpp); not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace entex_detail {

/// Carriage return, the line break of message-box texts.
constexpr char cr = '\r';

/// Write text by the echo rule: on standard output when echo_files or echo_to_screen, on
/// log_unit when it is 1 or more and echo_files or echo_to_log; with line_end false the line is
/// left open for the next write to complete.
void echo(std::string_view text, bool line_end, int32_t log_unit);
/// One line on standard output and, when log_unit >= 1, on that unit.
void say(std::string_view text, int32_t log_unit);
/// One line of standard input; false when standard input has ended.
bool console_line(std::string& line);
/// The prompt as a line, then wait for one line of standard input; false when it has ended.
bool console_pause(std::string_view prompt);
/// closer's work: close unit when a table holds it open (with the echo line) and return the
/// iostat of the close; unit becomes 0 when it was closed.
int32_t close_unit(int32_t& unit);
/// Flush the standard output and end the process.
[[noreturn]] void end_process(int32_t status);
/// Print the text and end the program at once (no premature-exit steps), with status 1.
[[noreturn]] void stop_program(std::string_view text);
/// program_title and run_title, each trimmed, joined by one blank.
std::string box_title();
/// program_title trimmed.
std::string program_title();

}  // namespace entex_detail

// The older file layer's settings record, unit tables, console and table helpers, and the helpers
// its other sources share.
#include "util/entex.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex_detail.hpp"
#include "util/entex_io.hpp"
#include "util/filesystem_mod.hpp"

entex_type entex;
exits_type exits;
fv::farray<fixed_unit_entry> ntxxfl(8);
extra_unit_table ntxxex;
std::array<bool, 26> flopts{};

// Call this before files are opened: the open flags are reset without closing the units, and the
// close routines then pass over them.
void enters(int32_t base) {
  entex.use_message_boxes = false;
  entex.program_title.clear();
  entex.run_title.clear();
  entex.input_drive.clear();
  entex.output_drive.clear();
  entex.create_output_folders = true;
  entex.echo_files = false;
  entex.echo_to_screen = true;
  entex.echo_to_log = true;
  entex.direct_record_length = 4;
  entex.no_console = false;
  entex.list_copies_only = false;
  entex.log_file_io = false;
  entex.use_exit_status = true;
  entex.exit_status = 1;
  exits.prompt_on_exit = true;
  exits.skip_unit_close = false;

  // The floor of 9 keeps the fixed units at 2 or above: base 0 gives b = 9, fixed units 2..9 and
  // extra units 10..1009.
  const int32_t b = std::max(base, 9);
  for (int32_t i = 1; i <= 8; ++i) {
    fixed_unit_entry& e = ntxxfl(i);
    e.unit = b - 8 + i;
    e.open = false;
    e.mode.clear();
    e.name_length = 0;
  }
  for (int32_t i = 1; i <= 1000; ++i) {
    extra_unit_entry& e = ntxxex.entry(i);
    e.unit = b + i;
    e.open = false;
    e.file_type = 0;
  }
  ntxxex.log_unit = 0;
}

// Console and text helpers ----------------------------------------------------------------------

int32_t lensl(std::string& text) {
  // "AB" with two trailing blanks returns 2 and has its first blank replaced by a NUL. The string
  // keeps its size, so callers must go by the returned length. All-blank text returns 0 and starts
  // with a NUL.
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  if (n < text.size()) text[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t lensf(std::string& text) {
  // The view is given its length of 2 because a plain literal would end at the NUL. "IN FILE"
  // returns 2, and text with a leading blank returns 0.
  const size_t k = text.find_first_of(std::string_view(" \0", 2));
  if (k == std::string::npos) return static_cast<int32_t>(text.size());
  text[k] = '\0';
  return static_cast<int32_t>(k);
}

void cnou7(std::string_view text, int32_t n) {
  // Without this return a negative n would become a huge size_t in the cast and print the whole
  // text.
  if (n < 1) return;
  std::cout << text.substr(0, std::min<size_t>(static_cast<size_t>(n), text.size())) << std::flush;
}

void sprint(std::string& text) {
  const int32_t n = lensl(text);
  cnou7(text, n);
}

void strin(std::string& text, int32_t& n) {
  // Ended input and an empty line look the same to the caller: empty text and n = 0.
  if (!entex_detail::console_line(text)) text.clear();
  n = lensl(text);
}

bool yesno(std::string_view question) {
  std::cout << question << "? " << std::flush;
  std::string answer;
  entex_detail::console_line(answer);
  // The first character alone decides, so " y" counts as no, and so does ended input, which leaves
  // the answer empty.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Flags are switched on here and never off. The answer "aB3" sets flopts[0] and flopts[1] and
// passes over the digit; characters after the 26th are not looked at.
void reflag() {
  std::cout << "Set flags: " << std::flush;
  std::string answer;
  entex_detail::console_line(answer);
  for (char c : answer.substr(0, std::min<size_t>(26, answer.size()))) {
    if (c >= 'a' && c <= 'z') flopts[static_cast<size_t>(c - 'a')] = true;
    else if (c >= 'A' && c <= 'Z') flopts[static_cast<size_t>(c - 'A')] = true;
  }
}

bool eqsign(float a, float b) { return (a >= 0.0f) == (b >= 0.0f); }

// Table helpers ---------------------------------------------------------------------------------

bool named(int32_t i) {
  // An index outside 1..8 ends the process with status 1 before the table is touched; releas
  // ignores such an index instead.
  if (i < 1 || i > 8) entex_detail::stop_program("Invalid file number - NAMED");
  return ntxxfl(i).name_length > 0;
}

void getnam(int32_t i, std::string& name) {
  if (i < 1 || i > 8) entex_detail::stop_program("Invalid file number - GETNAM");
  name = gen_string::fit(ntxxfl(i).name, 80);
}

void releas(int32_t i) {
  if (i < 1 || i > 8) return;
  // named tests the length and getnam reads the text, so both are cleared together. The entry's
  // unit number and open flag stay as they were.
  ntxxfl(i).name_length = 0;
  ntxxfl(i).name.clear();
}

int32_t filetype(int32_t unit) {
  for (int32_t i = 1; i <= 1000; ++i)
    if (ntxxex.entry(i).unit == unit) return ntxxex.entry(i).file_type;
  return 0;
}

// Path and log helpers --------------------------------------------------------------------------

void entex_change_out_drive(std::string& path) { filesystem_mod::changedrive(path, entex.output_drive); }

void entex_correct_case(std::string& path) {
  const std::string p = gen_string::trim_right(path);
  std::error_code ec;
  // The error_code form of exists reports a failed lookup without throwing; a blank or absent path
  // is left unchanged.
  if (p.empty() || !std::filesystem::exists(p, ec)) return;
  // The name the folder's entry holds; on a case-sensitive file system it is the name asked for.
  const std::string stored = std::filesystem::path(p).filename().string();
  if (p.size() > stored.size() + 1) path = p.substr(0, p.size() - stored.size()) + stored;
}

void entex_file_io_log(std::string_view path, std::string_view io) {
  if (!entex.log_file_io) return;
  const std::string p = gen_string::trim_right(path);
  // The two tests are independent, so an io of "IO" writes the path to both lists.
  if (io.find('I') != std::string_view::npos && entex.input_list_unit != 0) entex_io::write_line(entex.input_list_unit, p);
  if (io.find('O') != std::string_view::npos && entex.output_list_unit != 0)
    entex_io::write_line(entex.output_list_unit, p);
}

// Host result cell ------------------------------------------------------------------------------

void entex_store_host_cell(int64_t* cell) { entex.host_result_cell = cell; }

// The caller owns the cell and just its address is kept, so it must outlive every use here,
// including the write in entex_exits. A null address turns echoing and setting into no-ops.
void entex_echo_host_cell() {
  if (entex.host_result_cell) std::cout << fortran_io::edit_i(*entex.host_result_cell, 12) << '\n' << std::flush;
}

void entex_set_host_cell(int64_t value) {
  if (entex.host_result_cell) *entex.host_result_cell = value;
}

// Shared helpers --------------------------------------------------------------------------------

namespace entex_detail {

void echo(std::string_view text, bool line_end, int32_t log_unit) {
  // echo_files overrides both narrower switches: when it is on, the text goes to the screen and to
  // any log unit of 1 or more.
  if (entex.echo_files || entex.echo_to_screen) {
    std::cout << text;
    if (line_end) std::cout << '\n';
    std::cout << std::flush;
  }
  if (log_unit >= 1 && (entex.echo_files || entex.echo_to_log)) {
    if (line_end) entex_io::write_line(log_unit, text);
    else entex_io::write_text(log_unit, text);
  }
}

void say(std::string_view text, int32_t log_unit) {
  std::cout << text << '\n' << std::flush;
  if (log_unit >= 1) entex_io::write_line(log_unit, text);
}

bool console_line(std::string& line) {
  std::cout << std::flush;
  if (!std::getline(std::cin, line)) {
    // Clearing the stream state lets a later question try to read again; otherwise every read
    // after the first failure would fail at once.
    std::cin.clear();
    line.clear();
    return false;
  }
  // Input with CR LF line ends leaves the CR in the line, where it would make an empty answer look
  // non-empty.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool console_pause(std::string_view prompt) {
  std::cout << prompt << '\n' << std::flush;
  std::string ignored;
  return console_line(ignored);
}

void end_process(int32_t status) {
  std::cout << std::flush;
  std::exit(status);
}

// Ends at once with status 1, without the unit closing, prompt and host cell handling of
// entex_exits.
void stop_program(std::string_view text) {
  std::cout << text << '\n';
  end_process(1);
}

std::string program_title() { return gen_string::trim_right(entex.program_title); }

std::string box_title() { return program_title() + " " + gen_string::trim_right(entex.run_title); }

}  // namespace entex_detail

// Opening files by two-letter mode codes: opnchk and its front-ends.
#include <cstring>
#include <iostream>
#include <optional>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/entex_detail.hpp"
#include "util/entex_io.hpp"
#include "util/filesystem_mod.hpp"
#include "util/string_mod.hpp"
#include "util/util_config.hpp"
#include "util/windows_mod.hpp"

using entex_detail::cr;
using entex_detail::echo;
using entex_detail::say;

namespace {

constexpr int32_t box_style = -297;

// These codes take the input drive, must name an existing file and may be copied to the copy tree.
// \"DX\" and \"IO\" also read but are not counted here, so \"DX\" goes through open_output and
// \"IO\" has its own branch in opnchk.
bool is_input_code(const std::string& mode) {
  return mode == "I " || mode == "UI" || mode == "BI" || mode == "BE" || mode == "DI" || mode == "DE";
}

// How each recognised mode code opens.  Output streams and direct files may be read back (a
// header is completed after the records are written).
struct mode_row {
  // Two characters, blank-padded, compared exactly: \"I\" without its blank matches no row.
  const char* code;
  entex_io::layout form;
  bool read, write, must_exist, replace, append, big_endian;
};
constexpr entex_io::layout text = entex_io::layout::text, unformatted = entex_io::layout::unformatted,
                           binary = entex_io::layout::binary, direct = entex_io::layout::direct;
// The flags separate codes that look alike: \"O \" empties an existing file, \"A \" adds at its
// end, and \"S \" writes from its start without emptying it. \"DX\" is the one writing code that
// refuses a missing file.
constexpr mode_row modes[] = {
    // code  form         read   write  exist  replace append big
    {"I ", text, true, false, true, false, false, false},         {"UI", unformatted, true, false, true, false, false, false},
    {"BI", binary, true, false, true, false, false, false},       {"BE", binary, true, false, true, false, false, true},
    {"DI", direct, true, false, true, false, false, false},       {"DE", direct, true, false, true, false, false, true},
    {"O ", text, false, true, false, true, false, false},         {"F ", text, false, true, false, true, false, false},
    {"UO", unformatted, false, true, false, true, false, false},  {"BO", binary, true, true, false, true, false, false},
    {"BN", binary, true, true, false, true, false, true},         {"LL", binary, true, true, false, true, false, false},
    {"A ", text, false, true, false, false, true, false},         {"AB", binary, true, true, false, false, true, false},
    {"S ", text, false, true, false, false, false, false},        {"SB", binary, true, true, false, false, false, false},
    {"SE", binary, true, true, false, false, false, true},        {"SO", binary, true, true, false, true, false, false},
    {"DX", direct, true, true, true, false, false, false},        {"IO", text, true, true, false, false, false, false},
};

// The open of a recognised code; none for "LO" (refused elsewhere) and unknown codes.
std::optional<entex_io::open_request> request_for(const std::string& mode) {
  for (const mode_row& m : modes) {
    if (mode != m.code) continue;
    // \"DX\" ignores the shared length and takes 4, as does any code when that length is 0 or
    // negative. With direct_record_length 80, \"DI\" opens with 80 and \"DX\" with 4.
    const int32_t recl = (mode == "DX" || entex.direct_record_length <= 0) ? 4 : entex.direct_record_length;
    const entex_io::open_request r{m.form, m.read, m.write, m.must_exist, m.replace, m.append, m.big_endian, recl};
    return r;
  }
  return std::nullopt;
}

bool exists_any(const std::string& name) {
  return gen_file_mod::file_exists(name) || gen_file_mod::validdirectory(name);
}

// An empty line and the text on standard output and the log unit, then the end of the run: the
// form every question takes when nobody is at the console.
[[noreturn]] void no_console_end(const std::string& text, int32_t log_unit) {
  // The callers reach this when a question cannot be answered, so that no retry loop runs on
  // unattended.
  say("", log_unit);
  say(text, log_unit);
  entex_detail::end_process(1);
}

// The console pause before a retry; when standard input has ended nobody can answer, and
// retrying without an answer would never end, so the run ends with the no-console text.
void pause_before_retry(const std::string& no_console_text, int32_t log_unit) {
  std::cout << '\n';
  if (!entex_detail::console_pause("Press Enter to Continue")) no_console_end(no_console_text, log_unit);
}

// Asking for another name: the answer replaces name (a blank answer keeps it).
void ask_for_name(std::string& name, std::string_view description, int32_t log_unit) {
  const std::string gone = "File or path does not exist or could not be accessed: " + name;
  // When the box does not end the run, name is unchanged and opnchk tries the same file again.
  if (entex.use_message_boxes) {
    const std::string msg = entex_detail::program_title() + " FILE and/or path" + cr + name + cr + "does not exist.";
    if (windows_mod::rlmessagebox(msg, entex_detail::box_title(), box_style, 2) == 2) entex_exits();
    return;
  }
  if (entex.no_console) no_console_end(gone, log_unit);
  std::string d(description);
  const int32_t l = lensl(d);
  if (l > 0) std::cout << "What is the " << d.substr(0, static_cast<size_t>(l)) << " file name? ";
  else std::cout << '\n' << "Check file exists and press enter or enter another file name: ";
  std::string answer;
  // Ended input can never supply a name, and going back to opnchk would only repeat the question,
  // so the run ends.
  if (!entex_detail::console_line(answer)) no_console_end(gone, log_unit);
  answer = gen_string::fit(answer, 80);
  if (!gen_string::is_blank(answer)) {
    name = string_mod::trimf(answer);
  } else {
    std::cout << '\n' << "No file name entered.  Trying file again..." << '\n' << std::flush;
  }
}

// The file is already open on unit other: close it (true) or not (false: ask for another name).
bool close_already_open(const std::string& name, int32_t other, int32_t log_unit) {
  if (entex.use_message_boxes) {
    const std::string msg = entex_detail::program_title() + " file " + cr + name + cr + "is already open.  Close it?";
    // Answer 7 ends the run; any other answer goes on to close the file.
    if (windows_mod::rlmessagebox(msg, entex_detail::box_title(), box_style, 7) == 7) entex_exits();
  } else if (entex.no_console) {
    no_console_end("File is already open and could not be accessed: " + name, log_unit);
  } else {
    std::cout << '\n' << name << " is already open, close it? ";
    std::string answer;
    // The result is not needed: at the end of input answer stays empty, which counts as no, and
    // the question for another name that follows then ends the run.
    entex_detail::console_line(answer);
    if (answer.empty() || (answer[0] != 'Y' && answer[0] != 'y')) return false;
  }
  // A copy, because close_unit sets its argument to 0.
  int32_t u = other;
  if (entex_detail::close_unit(u) != 0) entex_detail::stop_program("  Unable to close file.");
  return true;
}

// Returning means try again: open_output repeats the same open, and the ways to give up end the
// process here.
void locked_file(const std::string& name, int32_t log_unit) {
  const std::string text = "File is locked by another application and could not be accessed: " + name;
  if (entex.use_message_boxes) {
    const std::string msg = name + cr + cr + "Above file is locked by another application." + cr + cr +
                            "Close the file in the other application and press Retry.";
    if (windows_mod::rlmessagebox(msg, entex_detail::box_title(), box_style, 2) == 2) entex_detail::end_process(1);
    return;
  }
  if (entex.no_console) no_console_end(text, log_unit);
  std::cout << '\n'
            << " Can't open: " << name << '\n'
            << '\n'
            << " Another application or user maybe using it," << '\n'
            << "    or the file's folder does not exist." << '\n'
            << " If so, close the file or create file path." << '\n';
  pause_before_retry(text, log_unit);
}

// The folder of an output file could not be created (created false: it is missing and creation
// is switched off).
void folder_problem(const std::string& name, const std::string& folder, bool creation_failed, int32_t log_unit) {
  const std::string text = (creation_failed ? "Could not create folder: " : "Folder does not exist: ") + folder;
  if (entex.use_message_boxes) {
    const std::string msg = creation_failed
                                ? "Could not create folder:" + std::string(2, cr) + folder + std::string(2, cr) +
                                      "Check folder name, permissions and disk space."
                                : folder + std::string(2, cr) + "Above folder does not exist!  Create?" +
                                      std::string(2, cr) + "Either create the folder yourself and press No," + cr +
                                      "or press Yes to have the folder created for you.";
    if (windows_mod::rlmessagebox(msg, entex_detail::box_title(), box_style, 2) == 2) entex_detail::end_process(1);
    return;
  }
  if (entex.no_console) no_console_end(text, log_unit);
  std::cout << '\n' << " Can't open: " << name << '\n' << '\n' << '\n' << text << '\n';
  pause_before_retry(text, log_unit);
}

std::string unit_text(int32_t unit) { return "OK.  File Unit:" + fortran_io::edit_i(unit, 4); }

// An open that cannot be retried (the file exists but cannot be read): say why and end the run.
[[noreturn]] void cannot_open(const std::string& name, int32_t ios, int32_t log_unit) {
  // Completes the line that opnchk left open after \"Trying to open\".
  echo("Can't Open: " + name, true, log_unit);
  say("", log_unit);
  say("ERROR - could not open \"" + name + "\": " + std::strerror(ios), log_unit);
  entex_exits();
}

// Step 8 of opnchk: the output open, with folder creation and retries.
void open_output(int32_t& unit, std::string& name, const std::string& mode, int32_t log_unit) {
  // Must come before the existence and folder tests below, so that they look at the path in the
  // copy tree. It also makes the folder there or ends the run.
  if (entex.copy_inputs) entex_redirect_output(name);
  // Has to precede the next statement: request_for gives nothing for \"LO\", and dereferencing an
  // empty optional is undefined.
  if (mode == "LO") {
    say("Should not be here [entex - lo]. Please contact " + util_config::support_address, log_unit);
    entex_exits();
  }
  const entex_io::open_request req = *request_for(mode);
  // Taken once before the first attempt, since the open may itself create the file before it
  // fails. A folder of that name counts as existing too.
  const bool existed = exists_any(name);
  // Set once the folder has been made, so that a further failure is treated as a locked file and
  // not as a missing folder.
  bool folder_ready = false;
  for (;;) {
    if (entex_io::open(unit, name, req) == 0) {
      echo(unit_text(unit), true, log_unit);
      return;
    }
    // Appending to an existing file gets a single attempt. Unit 0 reports the failure, and opname
    // then leaves its table slot free.
    if (mode == "A " && existed) {
      say("FAILED.  No File Unit allocated.", log_unit);
      unit = 0;
      return;
    }
    echo("Can't Open: " + name, true, log_unit);
    const std::string folder = filesystem_mod::filefolderpath(name);
    // A missing folder is ruled out when the target existed, the folder was just made, the name
    // has no folder part, or the folder is there. What remains is reported as a lock, and the open
    // is repeated after the answer.
    if (existed || folder_ready || folder.empty() || gen_file_mod::validdirectory(folder)) {
      locked_file(name, log_unit);
      continue;
    }
    if (!entex.create_output_folders) {
      folder_problem(name, folder, false, log_unit);
      continue;
    }
    bool exists = false, failed = false;
    std::string message;
    // Success goes straight back to the open without asking anyone.
    if (filesystem_mod::validdirectory(folder, true, exists, failed, message)) folder_ready = true;
    else folder_problem(name, folder, true, log_unit);
  }
}

}  // namespace

// name goes in and out: it returns cleaned, moved to another drive, redirected or replaced by the
// user's answer, so callers must use it afterwards and not their own copy. The unit number is
// chosen by the caller. The loop repeats with a new question when the name is missing, not found,
// or open elsewhere and not to be closed.
void opnchk(int32_t& unit, std::string& name, std::string_view mode_in, std::string_view description,
            int32_t log_unit) {
  // Padding lets a one-letter code such as \"I\" match its two-character row.
  const std::string mode = gen_string::pad(mode_in, 2);
  const bool input = is_input_code(mode);
  // A blank name goes to the question first, before any path work is done on it.
  bool ask = gen_string::is_blank(name);
  for (;;) {
    if (ask) {
      ask_for_name(name, description, log_unit);
      ask = false;
    }
    // Repeated on each pass, because an answer typed by the user needs the same cleaning and drive
    // change as the first name.
    name = filesystem_mod::cleanpath(name);
    const std::string ext = filesystem_mod::fileext(name);
    // A \".log\" file keeps its drive. Extensions beginning \".xf\" take the input drive even when
    // written, so a \".xf4\" opened with \"BO\" follows input_drive while a \".dat\" opened the
    // same way follows output_drive.
    if (ext != ".log")
      filesystem_mod::changedrive(name, (input || ext.rfind(".xf", 0) == 0) ? entex.input_drive : entex.output_drive);

    echo("", true, log_unit);
    // The line is left open so that the outcome, such as the unit number, completes it.
    echo("Trying to open (" + gen_string::trim_right(mode) + ") file " + filesystem_mod::correctslash(name) + "...",
         false, log_unit);
    // Written before the open is tried, so a name that turns out to be missing is listed as well,
    // and its replacement is listed on the next pass.
    if (entex.log_file_io) {
      const int32_t list = input ? entex.input_list_unit : entex.output_list_unit;
      if (list != 0) entex_io::write_line(list, filesystem_mod::correctslash(name));
    }
    entex.last_file_name = name;

    // Every later use of request_for relies on this test, since an unknown code would give an
    // empty optional. \"LO\" is let through because open_output ends the run for it.
    if (!request_for(mode) && mode != "LO") {
      std::cout << "  Unrecognised file type " << mode << " file " << gen_string::fit(name, 80) << '\n' << std::flush;
      return;
    }
    const int32_t other = entex_io::find_unit(name);
    // Input codes and those starting with A or S may share a file with another unit. For the rest
    // the other unit is closed first, since most of them would empty the file under it. The
    // question is put only when the earlier conditions hold.
    if (other != 0 && !input && mode[0] != 'A' && mode[0] != 'S' && !close_already_open(name, other, log_unit)) {
      ask = true;
      continue;
    }
    // \"IO\" opens in place: it is neither redirected to the copy tree nor retried, and a failure
    // ends the run.
    if (mode == "IO") {
      if (const int32_t ios = entex_io::open(unit, name, *request_for(mode))) cannot_open(name, ios, log_unit);
      return;
    }
    if (!input) {
      open_output(unit, name, mode, log_unit);
      return;
    }
    // Tested apart from the open so that a missing file leads to a question for another name,
    // while a file that exists but cannot be opened ends the run.
    if (!gen_file_mod::file_exists(name)) {
      say("", log_unit);
      say("CHECK 0008 - \"" + name + "\" cannot be found or opened.", log_unit);
      ask = true;
      continue;
    }
    if (const int32_t ios = entex_io::open(unit, name, *request_for(mode))) cannot_open(name, ios, log_unit);
    echo(unit_text(unit), true, log_unit);
    // Comes after the open, so the unit keeps reading the original file, not the copy. The call
    // may rewrite name: for a \".xf\" cache it can become the name of the source file.
    if (entex.copy_inputs) entex_copy_input(name);
    return;
  }
}

// Opens a file on the first free entry of the 1000-entry table and returns that entry's unit
// number, or 0 when opnchk gave the unit up. The caller's name is not changed; the work copy takes
// any new name.
void opname(int32_t& unit, std::string_view mode, std::string_view name, int32_t record_length) {
  std::string work = string_mod::trimf(name);
  if (work.empty()) {
    const std::string text =
        "Empty filename specified.  Bailing out.  Please contact " + util_config::support_address + ".";
    if (entex.use_message_boxes) {
      windows_mod::rlmessagebox(text, entex_detail::program_title(), box_style, 1);
      entex_detail::end_process(1);
    }
    say("", ntxxex.log_unit);
    say(text, ntxxex.log_unit);
    if (!entex.no_console) entex_detail::console_pause("Press Enter to Close");
    entex_detail::end_process(1);
  }
  // Set before opnchk, because request_for reads it from the shared state. It stays in force for
  // later opens through opener, which does not set it.
  entex.direct_record_length = record_length;
  int32_t k = 0;
  // k doubles as result and stop condition: 0 means still searching, and 0 after the loop means
  // that all entries are in use.
  for (int32_t i = 1; i <= 1000 && k == 0; ++i)
    if (!ntxxex.entry(i).open) k = i;
  if (k == 0) entex_detail::stop_program("No free file numbers.");
  unit = ntxxex.entry(k).unit;
  opnchk(unit, work, mode, "  ", ntxxex.log_unit);
  // Taken after the open, as the user may have given a file with another extension.
  const std::string ext = filesystem_mod::fileext(work);
  if (ext == ".mif") ntxxex.entry(k).file_type = 101;
  else if (ext == ".mid") ntxxex.entry(k).file_type = 102;
  else if (ext == ".12da") ntxxex.entry(k).file_type = 111;
  // A unit of 0 leaves the entry free for the next call.
  ntxxex.entry(k).open = unit != 0;
}

// Opens one of the eight fixed units. The entry's name is passed by reference, so an answer typed
// in opnchk is kept in the table, and its length is stored for opnopt and opnext to build on.
void opener(int32_t i, int32_t& unit, std::string_view mode, std::string_view description, int32_t n) {
  if (i < 1 || i > 8) entex_detail::stop_program("Incorrect file number - OPENER");
  fixed_unit_entry& e = ntxxfl(i);
  if (e.open) entex_detail::stop_program("File already opened - OPENER");
  // n is only tested for being positive: then a missing name may be asked for, otherwise the run
  // ends here.
  if (n <= 0 && e.name_length <= 0) entex_exits();
  unit = e.unit;
  e.mode = gen_string::pad(mode, 2);
  opnchk(unit, e.name, mode, description, ntxxex.log_unit);
  e.name_length = static_cast<int32_t>(e.name.size());
  e.open = true;
}

// The input comes first because its name, held in entry 1, is the base from which opnopt and
// opnext derive others.
void opens() {
  int32_t unit = 0;
  opener(1, unit, "I ", "input", 8);
  opener(2, unit, "F ", "output", 9);
}

void opnnam(int32_t i, int32_t& unit, std::string_view name, std::string_view mode, std::string_view description,
            int32_t n) {
  // An index out of range is passed over here and left for opener, which stops the program with
  // its message.
  if (i >= 1 && i <= 8) {
    ntxxfl(i).name = string_mod::trimf(name);
    ntxxfl(i).name_length = static_cast<int32_t>(ntxxfl(i).name.size());
  }
  opener(i, unit, mode, description, n);
}

void opnopt(int32_t i, int32_t& unit, std::string_view mode, std::string_view description, int32_t n,
            std::string_view prefix) {
  // A name already present is kept; only an empty entry gets one derived from entry 1.
  if (i >= 1 && i <= 8 && ntxxfl(i).name_length == 0) {
    const fixed_unit_entry& first = ntxxfl(1);
    const std::string pre = gen_string::pad(prefix, 2);
    // An underscore in second place marks an existing prefix, which is replaced instead of
    // extended. With prefix \"B_\", \"A_run.dat\" becomes \"B_run.dat\" with its length still 9,
    // and \"run.dat\" also becomes \"B_run.dat\", its length going from 7 to 9.
    const bool underscore = first.name.size() >= 2 && first.name[1] == '_';
    const std::string derived = underscore ? pre + first.name.substr(2) : pre + first.name;
    const int32_t length = underscore ? first.name_length : first.name_length + 2;
    ntxxfl(i).name = gen_string::fit(derived, 80);
    ntxxfl(i).name_length = std::min<int32_t>(length, 80);
  }
  opener(i, unit, mode, description, n);
}

// Builds a name from entry 1 without asking: with prefix \"B_\" and extension \".dat\", a first
// name \"A_run\" gives \"B_run.dat\". The file goes to the numbered table through opname, not to a
// fixed unit.
void opnext(int32_t& unit, std::string_view mode, std::string_view prefix, std::string_view extension) {
  const fixed_unit_entry& first = ntxxfl(1);
  std::string name = string_mod::removespaces(gen_string::pad(prefix, 2));
  const size_t from = (first.name.size() >= 2 && first.name[1] == '_') ? 2 : 0;
  // Bounded by both the string and the recorded length, with a negative length taken as 0, so
  // substr stays in range. For \"A_\" alone from and upto are both 2 and nothing is added.
  const size_t upto = std::min<size_t>(first.name.size(), static_cast<size_t>(std::max(first.name_length, 0)));
  if (upto > from) name += first.name.substr(from, upto - from);
  name += string_mod::removespaces(gen_string::pad(extension, 4));
  // The limit of 38 characters applies to the finished name, prefix and extension included.
  name = name.substr(0, std::min<size_t>(name.size(), 38));
  opname(unit, mode, name, static_cast<int32_t>(name.size()));
}

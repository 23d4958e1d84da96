// The older file layer: its settings record, unit tables and console helpers; opening files by
// two-letter mode codes; closing, pausing and the premature exit; the file-age check and the XMDF
// retry; and the copy tree of input files.
//
// These are the older library's plain routines, so they live in the global namespace under their
// own short names.  Files are opened on the layer's units (enters(1000) gives the fixed units
// 993..1000 and the extra units 1001..2000) and read and written through entex_io.  Errors of
// this layer are not raised on the error stack: they are told on standard output (and the
// layer's log unit) and end the process through entex_exits, which does not return.  Questions
// are asked on the console (standard input); when standard input has ended, a question that
// would be asked again and again ends the run instead, as without a console.
//
// Module state, unlocked: serial use only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

// Shared settings record --------------------------------------------------------------------------

struct entex_type {
  bool use_message_boxes = false;   ///< ask in (printed) message boxes instead of the console
  std::string program_title;        ///< title of boxes, first part of the exit and pause texts
  std::string run_title;            ///< name of the simulation, second part of those texts
  bool copy_inputs = false;         ///< copy every input opened into the copy tree
  std::string copy_root;            ///< root folder of the copy tree
  std::string last_copy_path;       ///< last file copied or redirected into the copy tree
  std::string input_drive;          ///< drive letter put onto input names
  std::string output_drive;         ///< drive letter put onto output names
  int32_t output_block_size = 0;    ///< buffered output block size [bytes] (no effect here)
  bool create_output_folders = false;
  bool copy_single_file = false;    ///< copy only the file, not all files of its base name
  bool echo_files = false;          ///< general echo switch of opening and closing
  bool echo_to_screen = false;
  bool echo_to_log = false;
  int32_t direct_record_length = 0; ///< record length [bytes] of "DI" and "DE" opens
  std::string last_file_name;
  bool no_console = false;          ///< nobody at the console: print, and end where asking
  bool list_copies_only = false;    ///< the copy tree lists names on copy_list_unit instead
  int32_t copy_list_unit = 0;
  bool log_file_io = false;         ///< write opened names to the input or output list unit
  bool use_exit_status = false;
  int32_t input_list_unit = 0;
  int32_t output_list_unit = 0;
  int32_t exit_status = 0;          ///< process exit status of a premature exit
  int64_t* host_result_cell = nullptr;
};

struct exits_type {
  bool prompt_on_exit = false;  ///< a premature exit shows its closing prompt
  bool skip_unit_close = false; ///< a premature exit leaves the table units open
};

struct fixed_unit_entry {
  int32_t unit = 0;
  bool open = false;
  std::string mode;        ///< mode code of its last open
  int32_t name_length = 0;
  std::string name;
};

struct extra_unit_entry {
  int32_t unit = 0;
  bool open = false;
  int32_t file_type = 0;   ///< 101 ".mif", 102 ".mid", 111 ".12da"
};

struct extra_unit_table {
  fv::farray<extra_unit_entry> entry{1000};
  int32_t log_unit = 0;    ///< the layer's log unit; 0: none
};

extern entex_type entex;
extern exits_type exits;
/// The 8 fixed units, by position 1..8.
extern fv::farray<fixed_unit_entry> ntxxfl;
/// The 1000 extra units and the layer's log unit.
extern extra_unit_table ntxxex;
/// Letter flags: flopts[0] for A .. flopts[25] for Z.
extern std::array<bool, 26> flopts;

/// Defaults of the settings and numbering of the tables: with b = max(base, 9) the fixed units
/// are b-7..b and the extra units b+1..b+1000.  Copy settings, list units and fixed names stay.
void enters(int32_t base);

// Console and text helpers ----------------------------------------------------------------------

/// Length without trailing blanks and NULs; a NUL is put after it when the text is longer.
int32_t lensl(std::string& text);
/// Length of the first word (up to a blank or NUL, which becomes NUL).
int32_t lensf(std::string& text);
/// The first n characters on standard output, no line end.
void cnou7(std::string_view text, int32_t n);
/// The text without trailing blanks, no line end.
void sprint(std::string& text);
/// One line of standard input into text; n its lensl length.
void strin(std::string& text, int32_t& n);
/// The question and "? ", then one answer character: true for "y" or "Y".
bool yesno(std::string_view question);
/// "Set flags: ", then each letter of the answer sets its flag.
void reflag();
/// Both 0 or greater, or both below 0.
bool eqsign(float a, float b);

// Table helpers ---------------------------------------------------------------------------------

bool named(int32_t i);
void getnam(int32_t i, std::string& name);
void releas(int32_t i);
/// file_type of the extra entry holding unit; 0 when none holds it.
int32_t filetype(int32_t unit);

// Path and log helpers --------------------------------------------------------------------------

void entex_change_out_drive(std::string& path);
/// The file name part brought to the letter case the file system stores.
void entex_correct_case(std::string& path);
void entex_file_io_log(std::string_view path, std::string_view io);

// Host result cell ------------------------------------------------------------------------------

void entex_store_host_cell(int64_t* cell);
void entex_echo_host_cell();
void entex_set_host_cell(int64_t value);

// Opening (mode codes "I ", "UI", "BI", "BE", "DI", "DE" for input; "O ", "F ", "UO", "BO",
// "BN", "LL", "A ", "AB", "S ", "SB", "SE", "SO", "DX" for output; "IO" both) ---------------------

/// Open name on unit with the mode code: echo, checks, questions, folder creation, copy tree.
/// name may be cleaned, drive-adjusted, replaced by the user's answer or redirected.  An "A "
/// open that fails sets unit to 0.
void opnchk(int32_t& unit, std::string& name, std::string_view mode, std::string_view description,
            int32_t log_unit);
/// Open name on the first free extra unit (set into unit).  record_length is the record length
/// of "DI" and "DE" opens.  An empty name or no free unit ends the run.
void opname(int32_t& unit, std::string_view mode, std::string_view name, int32_t record_length);
/// Open fixed entry i (1..8) on its unit.
void opener(int32_t i, int32_t& unit, std::string_view mode, std::string_view description, int32_t n);
/// Fixed entry 1 as "I " input and entry 2 as "F " output.
void opens();
/// Give fixed entry i the name, then open it.
void opnnam(int32_t i, int32_t& unit, std::string_view name, std::string_view mode, std::string_view description,
            int32_t n);
/// Give a nameless fixed entry i a name made from entry 1 and prefix, then open it.
void opnopt(int32_t i, int32_t& unit, std::string_view mode, std::string_view description, int32_t n,
            std::string_view prefix);
/// Open prefix + entry 1's name + extension through opname.
void opnext(int32_t& unit, std::string_view mode, std::string_view prefix, std::string_view extension);

// Closing, pausing and the premature exit ------------------------------------------------------

/// Close unit when a table holds it open (echoing it); unit becomes 0 when it was closed.
void closer(int32_t& unit);
/// Close every open unit of both tables.
void closeall();
/// Wait for the user ("Press Enter to Continue"); ends the run without a console.
void pauses();
/// The premature exit: status 4 to the status log, close the table units, closing prompt, end
/// the process with exit_status (0 when use_exit_status is false).
[[noreturn]] void entex_exits();
/// exit_status becomes status (when use_exit_status), then entex_exits.
[[noreturn]] void entex_set_err_exit(int32_t status);

// File age and XMDF retry -----------------------------------------------------------------------

/// Whether file1 was saved no earlier than file2, with the save-date messages.  true: go on;
/// false: reopen the pair and check again.  On an error the pair's units are closed.
bool file_1_is_later_than_2(std::string_view file1, std::string_view file2, int32_t& unit1, int32_t& unit2,
                            bool is_error, int32_t log_unit);

struct xmdf_retry_type {
  int32_t attempt = 0;  ///< retries so far
  int32_t limit = 0;    ///< total seconds after which retrying stops; 0 or less: no limit
  int32_t waited = 0;   ///< total seconds waited
  int32_t wait = 0;     ///< seconds of the current wait
};
/// The retry record (the routine xmdf_retry has the record's name in the older library).
extern xmdf_retry_type xmdf_retry_state;
/// The sleep service of xmdf_retry [s]; replaceable so that tests need not wait.
extern void (*xmdf_retry_sleep)(int32_t seconds);

void xmdf_retry_initialise();
void xmdf_retry_reset();
/// Report the failed XMDF operation, then wait 1, 2, 3 ... seconds (60 once 60 have been waited)
/// before the caller retries; past a positive limit the run ends.
void xmdf_retry(int32_t status, std::string_view text);

// Copy tree -------------------------------------------------------------------------------------

/// Copy an opened input file (or list it) into the copy tree.
void entex_copy_input(std::string& name);
/// Redirect an output file name into the copy tree.
void entex_redirect_output(std::string& name);
/// Redirect a path into the copy tree without recording it as the last copy.
void entex_update_path_copy(std::string& path);

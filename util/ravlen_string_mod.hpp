// Line-level parsing of the older text control files (a line read with comments removed and
// user variables substituted, split at "==", tested for command words, values taken by keyword
// or column), and the binary "xf" cache of CSV tables and TS1 time series.
//
// Errors are numbered messages (dmessages_mod) followed by the premature exit (entex_exits);
// nothing is raised on the error stack.  Module state, unlocked: serial use only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

namespace ravlen_string_mod {

/// User variables: names in capitals (100 characters), values (1000), and the number defined.
extern fv::farray<std::string> avariable;
extern fv::farray<std::string> vvariable;
extern int32_t nvariable;

/// Read the next line of the unit, remove tabs and prepare it (commentline); false for a blank
/// or comment line.  The end of the file or a read error ends the run.
bool readline(int32_t unit, std::string& line);
/// Left-adjust, cut the comment, substitute <<variables>>; true for a blank or comment line.
bool commentline(std::string& line);
/// Split at "==" into command and value (a known command without "==" has a blank value).
bool commandline(std::string_view line, std::string& value, std::string& command);
/// Whether the part before the separator (or the column) holds the key ("*" matches any).
bool checkline(std::string_view line, std::string_view key, std::string_view separator, int32_t column,
               std::string& value, std::string& command);
/// Value by keyword ("key = value", column 0 or less) or by comma-separated field (column >= 1).
std::string extractstring(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column);
/// As extractstring, the value running to the end of the line.
std::string extractstringrem(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column);
int32_t extractinteger(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column,
                       int32_t dflt);
float extractreal(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column, float dflt);
bool readgis(std::string_view line, std::string_view kind);
bool readgisany(std::string_view line);
bool readrowcol(std::string_view line, std::string_view kind);
bool readrowcolany(std::string_view line);
bool writegis(std::string_view line, std::string_view kind);

// Binary cache --------------------------------------------------------------------------------

/// Whether the cache of source may be used: it must hold both headers and be newer than the
/// source.  xf_name receives the cache's name: "<folder>xf/<name><ext><tag><cache ext>".
bool x_file_is_newer_sf(int32_t log_unit, std::string_view source, std::string& xf_name, std::string_view cache_ext,
                        std::string_view tag);
/// Convert the CSV table (header on line header_line) into the cache written to xf_unit (a
/// binary unit of the older file layer, opened and closed by the caller).
void csv_to_binary(std::string_view csv_name, int32_t log_unit, int32_t header_line, int32_t xf_unit,
                   std::string_view cache_ext);
/// Convert the TS1 time series into the cache written to xf_unit.
void ts1_to_binary(std::string_view ts1_name, int32_t log_unit, int32_t xf_unit, std::string_view cache_ext);
/// Build name "... yyyy-mm-Ax" to yyyy*10000 + mm*100 + letter number; -99 when it cannot be read.
void rl_build_vers_to_int(std::string_view build, int32_t& value);

}  // namespace ravlen_string_mod

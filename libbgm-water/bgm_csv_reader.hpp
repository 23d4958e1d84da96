// Reader of the CSV parameter tables of the organism and pesticide models: a header row of group
// names, then one row per parameter, each split into symbols (fields, with quotes and comments).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bgm_csv_reader {

/// One field of a row; the end of a row is the symbol holding a single line feed.
using bgm_symbol = std::string;

/// Opens a table and reads its header: the handle 1 to 10, -1 when the file cannot be opened
/// or no unit is free, 0 when ten tables are already open.
int32_t bgm_csv_read_header(std::string_view fname, std::vector<std::string>& names, int32_t& ncols);
/// The next row's first ncols symbols (missing ones empty); false at the end of the file.
bool bgm_csv_read_row(int32_t handle, std::vector<bgm_symbol>& values);
double extract_double(const bgm_symbol& s);
int32_t extract_integer(const bgm_symbol& s);
bool extract_logical(const bgm_symbol& s);
std::string extract_string(const bgm_symbol& s);
void copy_name(const bgm_symbol& s, std::string& name);
bool bgm_csv_close(int32_t handle);

}  // namespace bgm_csv_reader

// Streams of the older file layer's units (the fixed units and the extra units of its tables,
// 993..2000 in this program), and the reads and writes the GIS layers make on them.
//
// opnchk (entex.hpp) opens a unit here with the layout its two-letter mode code asks for:
//   text          lines ("I ", "O ", "F ", "A ", "S ", "IO")
//   unformatted   sequential records framed by a 4-byte little-endian length before and after
//                 ("UI", "UO")
//   binary        a plain byte stream ("BI", "BE", "BO", "BN", "LL", "AB", "SB", "SE", "SO")
//   direct        fixed records of recl bytes ("DI", "DE", "DX")
// A unit opened big-endian ("BE", "DE", "BN", "SE") converts the numbers of read_values /
// write_values from and to big-endian; raw bytes are never converted.
//
// Every operation returns an iostat in the Fortran sense: 0 success, -1 end of file, above 0 an
// error (an errno value, or the misuse codes of fvfile_mod).  Nothing here prints or stops: the
// older file layer words its own messages.  Serial use only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace entex_io {

enum class layout { text, unformatted, binary, direct };

/// How a unit is opened.
struct open_request {
  layout form = layout::text;
  bool read = true;
  bool write = false;
  bool must_exist = true;   ///< fail when the file is missing (otherwise it is created)
  bool replace = false;     ///< empty an existing file
  bool append = false;      ///< every write goes to the end
  bool big_endian = false;  ///< numbers stored big-endian
  int32_t recl = 4;         ///< record length [bytes] of direct units
};

/// Open the file on unit (a unit already open here is closed first).  Result: iostat.
int32_t open(int32_t unit, const std::string& name, const open_request& request);
/// Close the unit; a unit not open here does nothing.  Result: iostat of the close.
int32_t close(int32_t unit);

bool is_open(int32_t unit);
/// Name of the file open on the unit (empty when none).
std::string name(int32_t unit);
/// Unit on which this file is open (the same file by identity, not only by name); 0 when none.
int32_t find_unit(std::string_view file_name);
/// Whether the numbers of the unit are stored big-endian.
bool big_endian(int32_t unit);

// Text units ------------------------------------------------------------------------------------

/// The text and a line end.
int32_t write_line(int32_t unit, std::string_view text);
/// The text without a line end (the next write continues the line).
int32_t write_text(int32_t unit, std::string_view text);
/// The next line, without its line end and a carriage return before it.
int32_t read_line(int32_t unit, std::string& line);

// Binary and direct units -----------------------------------------------------------------------

/// Raw bytes at the current position (no byte-order change).
int32_t write_bytes(int32_t unit, const void* p, size_t nbytes);
int32_t read_bytes(int32_t unit, void* p, size_t nbytes);
/// count elements of elsize bytes each, reversed element by element on a big-endian unit.
int32_t write_elements(int32_t unit, const void* p, size_t count, size_t elsize);
int32_t read_elements(int32_t unit, void* p, size_t count, size_t elsize);

template <typename T>
int32_t write_values(int32_t unit, std::span<const T> v) {
  static_assert(std::is_arithmetic_v<T>);
  return write_elements(unit, v.data(), v.size(), sizeof(T));
}
template <typename T>
int32_t read_values(int32_t unit, std::span<T> v) {
  static_assert(std::is_arithmetic_v<T>);
  return read_elements(unit, v.data(), v.size(), sizeof(T));
}

/// Record rec (from 1) of a direct unit: nbytes (at most recl) from the record's start.
int32_t write_direct(int32_t unit, int64_t rec, const void* p, size_t nbytes);
int32_t read_direct(int32_t unit, int64_t rec, void* p, size_t nbytes);

/// One framed record of an unformatted sequential unit.
int32_t write_record(int32_t unit, const void* p, size_t nbytes);
int32_t read_record(int32_t unit, std::vector<unsigned char>& bytes);

// Position ----------------------------------------------------------------------------------------

/// Byte offset from the start of the file (0-based); -1 when the unit is not open.
int64_t tell(int32_t unit);
/// Move to the byte offset (0-based) for the next read or write.
int32_t seek(int32_t unit, int64_t offset);
/// Current size of the file [bytes] with everything written so far; -1 when not open.
int64_t size(int32_t unit);
int32_t rewind(int32_t unit);
int32_t flush(int32_t unit);

/// Close every unit without any message (for tests).
void reset_for_tests();

}  // namespace entex_io

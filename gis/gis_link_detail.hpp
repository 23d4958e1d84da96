// Helpers shared by the sources of gis_link_mod; not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <span>
#include <string_view>

namespace gis_link_detail {

/// One line on standard output and, when gislf is 1 or more, in the run log.
void say(std::string_view text);
/// "<prefix><support address>." on standard output (after an empty line when asked), then the
/// premature exit.
[[noreturn]] void internal(std::string_view prefix, bool empty_line = false);
/// A numbered message (line 1, optional lines 2 and 3) shown with blank_lines empty lines first.
/// With gislf set its lines also go to the run log, so that the log tells why a run stopped.
void numbered(std::string_view line1, std::string_view line2 = "", int32_t blank_lines = 1,
              std::string_view line3 = "");
/// A numbered message, then the premature exit.
[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = "", std::string_view line3 = "");
/// The unit is at the end of its file.
bool at_eof(int32_t unit);
/// Open a file of the older file layer (mode code, record value).
int32_t open_unit(std::string_view mode, std::string_view name, int32_t record_value);
/// The mode is "I " or "O " (a blank-padded code given without its blank counts as well).
bool is_mode(std::string_view mode, char letter);

}  // namespace gis_link_detail

#include "util/bytes_mod.hpp"
#include "util/entex_io.hpp"

namespace gis_link_detail {

/// A 4-byte integer in the given byte order at the unit's position.  Results: iostat.
inline int32_t put_i4(int32_t unit, int32_t v, bool big) {
  unsigned char b[4];
  bytes_mod::integer4_to_bytes(std::span<unsigned char, 4>(b, 4), v,
                               big ? bytes_mod::big_endian : bytes_mod::little_endian);
  return entex_io::write_bytes(unit, b, 4);
}
inline int32_t get_i4(int32_t unit, int32_t& v, bool big) {
  unsigned char b[4];
  const int32_t ios = entex_io::read_bytes(unit, b, 4);
  if (ios == 0)
    v = bytes_mod::bytes_to_integer4(std::span<const unsigned char, 4>(b, 4),
                                     big ? bytes_mod::big_endian : bytes_mod::little_endian);
  return ios;
}
/// A little-endian 8-byte real.
inline int32_t put_f8(int32_t unit, double v) {
  unsigned char b[8];
  bytes_mod::real8_to_bytes(std::span<unsigned char, 8>(b, 8), v, bytes_mod::little_endian);
  return entex_io::write_bytes(unit, b, 8);
}
inline int32_t get_f8(int32_t unit, double& v) {
  unsigned char b[8];
  const int32_t ios = entex_io::read_bytes(unit, b, 8);
  if (ios == 0) v = bytes_mod::bytes_to_real8(std::span<const unsigned char, 8>(b, 8), bytes_mod::little_endian);
  return ios;
}

}  // namespace gis_link_detail

#include "util/util_config.hpp"

namespace gis_link_detail {
/// The support address and the full stop that end the internal-fault lines.
inline std::string util_config_address() { return util_config::support_address + "."; }
}  // namespace gis_link_detail

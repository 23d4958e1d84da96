// Blocks of the control file: the header keys and body processors of the BC, STRUCTURE (with its
// CONTROL sub-blocks), OUTPUT, MATERIAL, TRACER and GRID DEFINITION blocks, and the small value
// helpers their bodies share.  Internal to the reader, like fvctrl_reader.hpp.
//
// A block opens at its header key (handled in the key chain) and stays open, taking every line
// of the file, until its end line.  Every list of a block record has a fixed length; a value
// with more items than its list holds is refused on its line, never written past the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "control/fvctrl_reader.hpp"

namespace fvctrl_reader {

// Header keys, one table per block source; block_keys() joins them.
key_table bc_block_keys();        // BC and BC DEFAULT UPDATE DT
key_table struct_block_keys();    // STRUCTURE
key_table output_block_keys();    // OUTPUT
key_table material_block_keys();  // MATERIAL
key_table tracer_block_keys();    // TRACER
key_table grid_block_keys();      // GRID DEFINITION, GRID DEFINITION FILE

// Body keys of each kind of block with its end line, one per block source (a STRUCTURE block's
// CONTROL sub-blocks are a kind of their own).
key_group bc_key_group();
std::vector<key_group> struct_key_groups();
key_group output_key_group();
key_group material_key_group();
key_group tracer_key_group();
key_group grid_key_group();

// Body processors: one line of an open block.
void process_material_specs(reader& r, fvctrl_type::material& m);
void process_bc_specs(reader& r, fvctrl_type::boundary& b);
void process_struct_specs(reader& r, fvctrl_type::structur& s);
void process_output_specs(reader& r, fvctrl_type::output& o);
/// A TRACER body line acts on the tracers of its header (the open block's tracer_ids).
void process_tracer_specs(reader& r, fvctrl_type::tracer& t);
void process_grid_specs(reader& r, fvgrid_type::fvgridspecs& g);

/// The wave plug-in's grid-geometry entry (ravlenfv_get_extern_wave_geom); a test may put a wave
/// model of its own in its place.
using wave_geom_fn = void (*)(const int32_t* unit, const char* file, double* x0, double* y0, double* angle,
                              double* dx, double* dy, int32_t* nx, int32_t* ny, int32_t* status,
                              size_t file_len);
extern wave_geom_fn wave_geometry;

// Body keys ------------------------------------------------------------------------------------

template <typename Rec>
struct body_key {
  std::vector<std::string_view> spellings;  ///< as compared: upper case, without blanks
  void (*handle)(reader&, Rec&);
};
template <typename Rec>
using body_table = std::vector<body_key<Rec>>;

/// The spellings of each key of a body table.
template <typename Rec>
std::vector<std::vector<std::string_view>> spellings_of(const body_table<Rec>& t) {
  std::vector<std::vector<std::string_view>> keys;
  for (const body_key<Rec>& k : t) keys.push_back(k.spellings);
  return keys;
}

/// How a block ends: its end key and log line, and what a line of no body key means.
struct block_end {
  std::string_view end_key;     ///< "ENDBC"
  std::string_view end_text;    ///< "END BC", logged whether or not the line is echoed
  std::string_view header_key;  ///< the block's own header, which closes it with expecting_msg; empty: none
  std::string_view expecting_msg;  ///< "Expecting End BC flag on line"
  std::string_view unknown_msg;    ///< any other key; the block stays open
};

/// A line that is no body key: the end key closes the block, the header key closes it with a
/// report, anything else is reported.
void block_end_line(reader& r, bool& open, const block_end& e);

template <typename Rec>
void body_line(reader& r, Rec& rec, const body_table<Rec>& keys, bool& open, const block_end& e) {
  for (const body_key<Rec>& k : keys) {
    for (std::string_view s : k.spellings) {
      if (s == r.key) {
        k.handle(r, rec);
        return;
      }
    }
  }
  block_end_line(r, open, e);
}

// Values ---------------------------------------------------------------------------------------

template <typename T>
struct is_std_array : std::false_type {};
template <typename T, size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

/// Read one value (or a fixed list of values) of the target's type from text into a temporary; on success
/// store it.
template <typename T>
bool read_one(reader& r, std::string_view text, T& field) {
  T v = field;
  bool ok = false;
  if constexpr (is_std_array<T>::value) {
    ok = r.read_from(text, {fortran_io::target(std::span<typename T::value_type>(v))});
  } else {
    ok = r.read_from(text, {v});
  }
  if (!ok) return false;
  field = v;
  return true;
}
/// read_one from the line's value, reporting msg when it cannot be read.
template <typename T>
bool read_value(reader& r, T& field, std::string_view msg) {
  if (read_one(r, r.value, field)) return true;
  r.error_on_line(msg);
  return false;
}

/// A real, an integer or a switch (1 on, 0 off) of a block record: read from the line's value,
/// stored and echoed under label; a value that cannot be read is reported with msg and leaves
/// the field as it was.
void record_real(reader& r, float& field, std::string_view label, std::string_view msg);
void record_int(reader& r, int32_t& field, std::string_view label, std::string_view msg);
void record_switch(reader& r, bool& field, std::string_view label, std::string_view msg,
                   const switch_opts& o = {});
/// A file name of a block record (block_file of the line's value), stored and echoed; false
/// after a report.
bool record_file(reader& r, std::string& field, std::string_view label, std::string_view msg_empty);
/// A vertical coordinate name (block word) into its code, echoed as the upper-case name; any
/// other word is reported with msg.
void record_vertical_coordinate(reader& r, const std::string& word, int32_t& field, std::string_view label,
                                std::string_view msg);

/// The first word of text (free format: a quoted text keeps its blanks); nothing when there is
/// none.
std::optional<std::string> read_word(reader& r, std::string_view text);

/// A file name: text trimmed and resolved against the folder of the line's file.  An empty name
/// is reported with msg_empty; a name too long is reported by the reader.
std::optional<std::string> block_file(reader& r, std::string_view text, std::string_view msg_empty);

/// A time of the run's format (first 19 characters of the value), relative to tref when given;
/// reported with msg when it does not convert.
std::optional<double> block_time(reader& r, std::optional<double> tref, std::string_view msg);

/// The code of a vertical coordinate name: ELEVATION 0, DEPTH 1, SIGMA 2, HEIGHT 3.
std::optional<int32_t> vertical_coordinate_code(std::string_view name);

/// Items of a comma-separated list, one free-format value before each comma, into the front of
/// dest (stored only when the whole list reads).  An item that cannot be read is reported with
/// msg, a list longer than dest with "Maximum number of <what> is <n> on line".  Returns the
/// number of items stored, or nothing after a report.
template <typename T>
std::optional<size_t> read_comma_list(reader& r, std::span<T> dest, std::string_view msg,
                                      std::string_view what);

/// The pieces of a comma-separated text, each trimmed (gen_string::parse: runs of commas count as
/// one, and a comma at the end adds no piece).
std::vector<std::string> comma_pieces(std::string_view text);

/// "Maximum number of <what> is <n> on line", reported on the current line.
void report_too_many(reader& r, std::string_view what, size_t n);

/// Texts joined by sep.
std::string join(const std::vector<std::string>& items, std::string_view sep);
/// Reals as their 15-character texts without trailing blanks, joined by sep.
std::string join_reals(std::span<const float> v, std::string_view sep);

}  // namespace fvctrl_reader

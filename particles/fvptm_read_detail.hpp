// The particle control-file reader's working state and its block readers, shared by the reader's
// sources.  Not for other modules.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "particles/fvptm_mod.hpp"

namespace fvptm_mod {

/// Working state of one read of the control file.
struct reader {
  int32_t line = 0;      ///< line number
  std::string text;      ///< the prepared current line
  int32_t nerr = 0;      ///< line errors so far
  bool echo_on = true;
  std::string folder;    ///< folder of the control file
  std::string file;      ///< the control file as the main control file names it
  std::string runname;
  bool in_group = false, in_mot = false, in_mat = false, in_seed = false, in_out = false;
  bool in_layer = false, in_matgrp = false, in_laygrp = false;
  std::vector<int32_t> grplist;  ///< groups of the open material or layer group sub-block
  int32_t igrp = 0, imat = 0, iseed = 0, iout = 0, ins = 0;  ///< blocks met so far
  int32_t nscalar = 1;                                        ///< NSCALAR of the count pass
  std::array<int32_t, max_groups + 1> nmot{};                 ///< motility blocks per group
  std::array<int32_t, max_materials + 1> nlay{};              ///< layer count per material (count pass)
  std::array<int32_t, max_materials + 1> curlay{};            ///< current layer of each material

  /// Report the current line as bad (boxed message with the line number), stop its echo.
  void error_on_line(std::string_view msg);
  /// Log "key == value" while the echo is on.
  void echo(std::string_view key, std::string_view value);
  /// Full path of a file value against the control file's folder.
  std::string resolve_filepath(std::string_view path) const;
};

/// The control file's list read: fortran_io::read_list_finite (NaN and infinities refused), and
/// the reals of the current line's key checked against its range (fvsed_value_refusal); the
/// reason a value was refused goes with the line's error.
fortran_io::read_result read_list(std::string_view text, std::initializer_list<fortran_io::target> targets);
/// The key of the line being read (upper case, no blanks), whose range read_list checks.
void set_line_key(std::string_view key);

/// A value prepared as a model name: blanks removed, upper case.
std::string no_blanks_upper(std::string_view s);
/// A list of reals as the echo shows it.
std::string list_text(std::span<const float> v);
/// One list-directed read filling the whole list (nothing to read for an empty one).
bool read_reals(std::string_view value, std::vector<float>& v);
/// Lower a block's flag and log its END line while the echo is on.
void close_block(reader& r, bool& flag, std::string_view logline);

/// The text after the first comma; blank without one.
std::string next(std::string_view s);
/// Text items of value, one per comma-separated item, into out from position 1 (at most limit);
/// the echo text (" a, b") is returned and the number stored goes to *count.
std::string read_names(std::string value, std::vector<std::string>& out, size_t limit, bool upper,
                       int32_t* count = nullptr);

void process_group_specs(reader& r, fvptm_group_ctrl& g, const std::string& key, const std::string& value);
void process_group_motility(reader& r, fvptm_group_ctrl& g, const std::string& key, const std::string& value);
void process_material_specs(reader& r, fvptm_material_ctrl& m, const std::string& key, const std::string& value);
void process_seed_line(reader& r, fvptm_seed_ctrl& s, const std::string& rest);
void process_seed_specs(reader& r, fvptm_seed_ctrl& s, const std::string& key, const std::string& value);
void process_output_line(reader& r, fvptm_output_ctrl& o);
void process_output_specs(reader& r, fvptm_output_ctrl& o, const std::string& key, const std::string& value);

}  // namespace fvptm_mod

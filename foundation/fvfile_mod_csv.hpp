// CSV table and matrix file readers of module fvfile_mod.
//
// CSV tables: line 1 names the columns; every later line up to the first empty one (or one of
// commas only) is a data row; fields are separated by commas (no comments).  As spreadsheets
// write them: a UTF-8 byte-order mark before the header is skipped, and a field in double
// quotes is the text inside them, commas included.  The
// caller names the columns it wants; they are found by name in any order and letter case (the
// leftmost of equal names wins) and returned in the order asked for.  When a time array is
// asked for, the first name is the time column, read as hours (tfmt 0) or "dd/mm/yyyy
// HH:MM:SS" and its 10, 13 and 16 character forms (tfmt 1) relative to tref [s].
//
// Failures are raised on the error stack under the reader's name and name the file (and the row
// and column of a bad field); the caller checks after the call.  Nothing of a failed call is
// meant for use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"

namespace fvfile_mod {

/// Longest CSV or matrix line; a longer data row is an error (a longer header is used as cut).
constexpr size_t csv_line_len = 10000;

template <typename T>
struct csvread_options {
  fv::farray<double>* t = nullptr;  ///< out: model time of each row [s]; then colnames(1) is the time column
  int32_t tfmt = 0;                 ///< time format of the time column (0 hours, 1 dates)
  double tref = 0.0;                ///< reference time [s]
  std::span<const T> defaults{};    ///< default of each value column, in value-column order (else NaN)
  bool required = false;            ///< every value column must be in the header
  /// Data the model runs on: a field that is empty (or blank) where its column has no default,
  /// holds more than one number, or holds NaN or an infinity is an error naming the row and
  /// column, not a NaN or a value read from the start of the field.
  bool strict = false;
};

/// Read the requested columns into dat(value columns, rows): an absent column (unless required)
/// takes its default with a warning, an empty field takes its column's default.
void csvread_r(std::string_view fname, const std::vector<std::string>& colnames, fv::farray<float, 2>& dat,
               const csvread_options<float>& options = {});
void csvread_d(std::string_view fname, const std::vector<std::string>& colnames, fv::farray<double, 2>& dat,
               const csvread_options<double>& options = {});
/// Read the requested columns (all required) as texts of at most len characters: the first word
/// of a field, or the inside of a quoted one; an empty field gives "######".
void csvread_str(std::string_view fname, const std::vector<std::string>& colnames,
                 fv::farray<std::string, 2>& dat, size_t len);
/// Check the header only: colfound(k) is set true for each name found (others keep their value;
/// the vector is grown to the number of names when shorter).  With required, an absent name is
/// an error.
void csv_checkhead(std::string_view fname, const std::vector<std::string>& colnames, bool required,
                   std::vector<bool>* colfound = nullptr);

/// "columns found: A, B, C" (blank names left out; "no columns found" without any), for a message
/// about a column a file lacks.
std::string columns_found(const std::vector<std::string>& names);
/// The same for the header of a CSV file that has just been read.
std::string csv_columns_found(std::string_view fname);

/// Read a matrix file: skipped lines, then a header row (the first line of three non-empty
/// fields: the multiplier and the column-axis values), then rows of a row-axis value and one value
/// per column.  zmat(i, j) is value i of data row j times the multiplier.
void read_matrix_file(fv::farray<float>& xaxis, fv::farray<float>& yaxis, fv::farray<float, 2>& zmat,
                      std::string_view fname);

}  // namespace fvfile_mod

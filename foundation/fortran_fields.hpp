// Fixed-width Fortran fields written straight into a buffer, for the large tables written one row
// per face or cell.
//
// fortran_io::write parses its format and builds a string per call, thousands of instructions a
// row; these write the same characters as fortran_io's Iw, Fw.d and Ew.d (no scale factor, no
// sign control) for a few hundred.  Each writes exactly w characters at p and nothing more, so
// the rows of a table have one length and can be formatted in parallel at known offsets.
#pragma once

#include <cstdint>

namespace fortran_io::fields {

/// Iw (w >= 1): right-justified, asterisks when the digits and the sign do not fit.
void put_i(char* p, int64_t v, int w);
/// Fw.d (w >= 1, 0 <= d <= 60): correctly rounded, minus sign kept on a negative value that
/// rounds to zero, leading zero only where there is room, asterisks on overflow; NaN and
/// infinities right-justified.
void put_f(char* p, double v, int w, int d);
/// Ew.d (w >= 1, 1 <= d <= 60): 0.ddddE+ee, the letter dropped for a three-digit exponent;
/// d = 0 is asterisks, as in fortran_io.
void put_e(char* p, double v, int w, int d);

}  // namespace fortran_io::fields

// General utilities, sorting and index ordering: monotone tests, in-place and index sorts, row
// and column sorts of matrices, arithmetic progressions and swaps.
//
// Permutations hold positions counting from 1: after an index sort, element index(k) of the
// input is the k-th smallest; after a row sort, new row k is old row index(k).  The integer sorts
// are stable; the quicksorts of the real and index sorts are not (equal keys may change their
// order).  NaN values sort after every number, in their input order.
//
// Part of module util_gen_mod.  No state; errors go through fverror_mod.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/farray.hpp"

namespace util_gen_mod {

/// Whether x is monotone; with ascending given, non-decreasing (true) or non-increasing (false).
/// Equal neighbours pass.  An empty array is not sorted; one element is; any NaN is not.
bool issorted_i(std::span<const int32_t> x, std::optional<bool> ascending = {});
bool issorted_r(std::span<const float> x, std::optional<bool> ascending = {});
bool issorted_d(std::span<const double> x, std::optional<bool> ascending = {});
/// Where x first breaks the order (non-decreasing when ascending, else non-increasing), for a
/// message: " (row k ...)" with the words after the row, rows from 1; empty when x keeps the order.
std::string order_break_d(std::span<const double> x, bool ascending);
std::string order_break_r(std::span<const float> x, bool ascending);

/// Sort ascending in place (stable).
void sort_i(std::span<int32_t> x);
/// Sort ascending in place (quicksort; "NSTACK too small" under "sort_r" if its stack overflows).
void sort_r(std::span<float> x);
/// Sort ascending in place (stable) and return the permutation.
void sortind_i(std::span<int32_t> x, std::span<int32_t> index);
/// Index sort, then reorder x by the permutation.
void sortind_r(std::span<float> x, std::span<int32_t> index);
void sortind_d(std::span<double> x, std::span<int32_t> index);

/// The permutation that orders arr ascending; arr is not moved.  index must have arr's length
/// (else "input arguments arr & index not same size" and index is left as it was).
void indexx_sp(std::span<const float> arr, std::span<int32_t> index);
void indexx_dp(std::span<const double> arr, std::span<int32_t> index);
void indexx_i4b(std::span<const int32_t> iarr, std::span<int32_t> index);

/// Sort the rows of a (m × n) lexicographically, first column the primary key; index(m) gets
/// the row permutation.  The integer variant keeps equal rows in input order; the real variant
/// orders by the first column, ties on it in no guaranteed order of the later columns.
void sortrows_i(fv::farray<int32_t, 2>& a, std::span<int32_t> index);
void sortrows_r(fv::farray<float, 2>& a, std::span<int32_t> index);
/// Sort the columns of a (m × n) lexicographically, first row the primary key; index(n) gets the
/// column permutation.
void sortcols_i(fv::farray<int32_t, 2>& a, std::span<int32_t> index);
void sortcols_r(fv::farray<float, 2>& a, std::span<int32_t> index);

/// n values first, first + increment, ... (empty when n < 1), summed in blocks that double.
std::vector<float> arth_r(float first, float increment, int32_t n);
std::vector<double> arth_d(double first, double increment, int32_t n);
std::vector<int32_t> arth_i(int32_t first, int32_t increment, int32_t n);

/// Exchange two values, or two vectors element by element (over their common length).
void swap_i(int32_t& a, int32_t& b);
void swap_r(float& a, float& b);
void swap_iv(std::span<int32_t> a, std::span<int32_t> b);
void swap_rv(std::span<float> a, std::span<float> b);
/// Exchange where the mask is true (vectors: over the mask's length, within the vectors').
void masked_swap_is(int32_t& a, int32_t& b, bool mask);
void masked_swap_rs(float& a, float& b, bool mask);
void masked_swap_iv(std::span<int32_t> a, std::span<int32_t> b, std::span<const bool> mask);
void masked_swap_rv(std::span<float> a, std::span<float> b, std::span<const bool> mask);

}  // namespace util_gen_mod

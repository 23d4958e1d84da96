// General utilities, table search and interpolation: the interval of a monotone table that
// holds a value (bisection, or hunting outward from a previous answer), linear interpolation in
// one-dimensional tables and bilinear interpolation in two-dimensional ones.
//
// Tables may rise or fall (decided by their end entries: rising when x(n) >= x(1)); every
// routine clamps at the ends and never extrapolates.  Interval index j of a value in a table of
// n entries (1-based): 0 before the first entry, n past the last, else xx(j) <= x < xx(j+1)
// (rising) or xx(j) > x >= xx(j+1) (falling); x equal to xx(1) gives 1 and to xx(n) gives n-1.
// A NaN value gives 0 in a rising table and n in a falling one.
//
// Part of module util_gen_mod.  Pure functions; no locking needed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/farray.hpp"

namespace util_gen_mod {

/// Interval index of x in xx by bisection.
int32_t locate_r(std::span<const float> xx, float x);
int32_t locate_d(std::span<const double> xx, double x);
/// Interval index of x in xx, searched outward from the previous answer jlo (any value on
/// entry; outside 1..n starts a plain bisection).  The result equals locate's.
void hunt_r(std::span<const float> xx, float x, int32_t& jlo);
void hunt_d(std::span<const double> xx, double x, int32_t& jlo);

/// Linear interpolation of y over x at xi, clamped to the end values.  An empty table gives NaN.
float interp1_rs(std::span<const float> x, std::span<const float> y, float xi);
double interp1_ds(std::span<const double> x, std::span<const double> y, double xi);
/// Time series: abscissa in model time [s], values in single precision; the difference of two
/// neighbouring values is formed in single precision, the rest in double.
double interp1_ms(std::span<const double> x, std::span<const float> y, double xi);
/// One value per query, equal to the one-query member's; sorted queries cost little.
std::vector<float> interp1_rv(std::span<const float> x, std::span<const float> y, std::span<const float> xi);
std::vector<double> interp1_dv(std::span<const double> x, std::span<const double> y,
                               std::span<const double> xi);
std::vector<double> interp1_mv(std::span<const double> x, std::span<const float> y,
                               std::span<const double> xi);

/// Bilinear interpolation in z(size(x), size(y)), z(i, k) belonging to x(i) and y(k), clamped
/// to the edges.  An axis of one entry makes z constant along it; an empty axis gives NaN.
float interp2_r(std::span<const float> x, std::span<const float> y, const fv::farray<float, 2>& z, float xi,
                float yi);
double interp2_d(std::span<const double> x, std::span<const double> y, const fv::farray<double, 2>& z,
                 double xi, double yi);

}  // namespace util_gen_mod

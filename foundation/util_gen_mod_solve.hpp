// General utilities, numerical toolkit: vector norm and cross product, root bracketing and
// Brent's root finder, LU decomposition with forward and back substitution.
//
// These belong to module util_gen_mod; its other concerns (interpolation, sorting, random
// numbers, wave number and weights) live in headers of their own.  No routine keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace util_gen_mod {

/// Euclidean norm, summed in order of position without overflow scaling; 0 for an empty vector.
float norm2_s(std::span<const float> x);
double norm2_d(std::span<const double> x);

/// a × b.
std::array<float, 3> cross_r(const std::array<float, 3>& a, const std::array<float, 3>& b);
std::array<double, 3> cross_d(const std::array<double, 3>& a, const std::array<double, 3>& b);

/// Scalar function of one real for the root finders.
using func_sgl = std::function<float(float)>;
using func_dbl = std::function<double(double)>;

/// Widen [x1, x2] outward (factor 1.6, at most 50 widenings) until f changes sign between the
/// ends.  Returns the success flag; x1 and x2 hold the last ends tried.  x1 == x2 fails at once.
bool zbrac_sgl(const func_sgl& f, float& x1, float& x2);
bool zbrac_dbl(const func_dbl& f, double& x1, double& x2);

/// Brent's method on [x1, x2] to the absolute tolerance tol (plus 2 machine epsilons relative).
/// status: 0 converged, -1 no sign change between the ends (x2 returned), -2 no convergence in
/// 100 iterations (the last iterate returned).
float fzero_sgl(const func_sgl& f, float x1, float x2, float tol, int32_t& status);
double fzero_dbl(const func_dbl& f, double x1, double x2, double tol, int32_t& status);

/// Crout LU decomposition with partial pivoting on implicitly scaled rows of the n×n matrix
/// held column by column in a with column length np (element (i, j) at (i-1) + (j-1)*np).
/// indx(1..n) receives the row permutation (1-based), d the permutation sign (+1 or -1).
/// A row of zeros raises "singular matrix in ludcmp"; a zero pivot found later is replaced by
/// 1e-20 and the decomposition completes.
void ludcmp(std::span<float> a, int32_t n, int32_t np, std::span<int32_t> indx, float& d);
/// Solve A·x = b with the factors from ludcmp; b is replaced by x.
void lubksb(std::span<const float> a, int32_t n, int32_t np, std::span<const int32_t> indx,
            std::span<float> b);

}  // namespace util_gen_mod

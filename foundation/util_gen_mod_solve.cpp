/*
 * Gives norms, cross products, root finding and linear solves as stateless kernels. The norm,
 * cross product and root finders are templates instantiated for float and double by thin wrappers,
 * whereas the matrix pair is float only. A caller without a bracket runs zbrac first and hands the
 * ends to fzero, which needs a sign change or a zero at an end. ludcmp must complete before
 * lubksb, which reads its factors and indx with the same n and np and checks nothing itself.
 * Failures come back as a bool, a status or a call to fverr.
 */
#include "foundation/util_gen_mod_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"

namespace util_gen_mod {

namespace {

template <typename T>
T norm2(std::span<const T> x) {
  T sum = 0;
  for (const T v : x) sum += v * v;
  return std::sqrt(sum);
}

template <typename T>
std::array<T, 3> cross(const std::array<T, 3>& a, const std::array<T, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

template <typename T>
bool opposite_signs(T f1, T f2) {
  // Compared with zero, never multiplied: the product could underflow to 0 or overflow.
  return (f1 > 0 && f2 < 0) || (f1 < 0 && f2 > 0);
}

template <typename T, typename F>
bool zbrac(const F& f, T& x1, T& x2) {
  constexpr T factor = T(1.6);
  constexpr int ntry = 50;
  if (x1 == x2) return false;
  T f1 = f(x1);
  T f2 = f(x2);
  for (int j = 0; j < ntry; ++j) {
    if (opposite_signs(f1, f2)) return true;
    // Move the end nearer to a root (the smaller |f|).
    if (std::abs(f1) < std::abs(f2)) {
      // The step is measured from the opposite end, so either order of x1 and x2 moves outward and
      // the width grows 2.6 times: [1, 2] becomes [-0.6, 2].
      x1 = x1 + factor * (x1 - x2);
      f1 = f(x1);
    } else {
      x2 = x2 + factor * (x2 - x1);
      f2 = f(x2);
    }
  }
  return false;
}

// Brent's method: inverse quadratic interpolation where it behaves, bisection where it does not
// (the classical scheme of Brent, 1973).  two_eps is twice the machine epsilon of T.
template <typename T, typename F>
T fzero(const F& f, T x1, T x2, T tol, int32_t& status, T two_eps) {
  constexpr int itmax = 100;
  status = 0;
  T a = x1, b = x2;
  T fa = f(a), fb = f(b);
  if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) {
    status = -1;
    return b;
  }
  // Starting c at b makes the sign test below true on the first pass unless fb is 0, which sets c
  // to the other end.
  T c = b, fc = fb;
  T d = b - a, e = d;
  for (int iter = 0; iter < itmax; ++iter) {
    // Keeps the root between b and c: when their signs agree, the previous point a takes over as
    // c.
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    // b must hold the smaller |f|, as it is the estimate returned; afterwards a equals c, which
    // selects the secant step.
    if (std::abs(fc) < std::abs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const T tol1 = two_eps * std::abs(b) + T(0.5) * tol;
    const T xm = T(0.5) * (c - b);
    if (std::abs(xm) <= tol1 || fb == 0) return b;
    if (std::abs(e) >= tol1 && std::abs(fa) > std::abs(fb)) {
      const T s = fb / fa;
      T p, q;
      // Two distinct points allow only a secant step, three an inverse quadratic one. With b=1,
      // c=3, fb=-1, fa=2: s=-0.5, p=-1, q=1.5, so the step is 2/3.
      if (a == c) {
        p = T(2) * xm * s;
        q = T(1) - s;
      } else {
        q = fa / fc;
        const T r = fb / fc;
        p = s * (T(2) * xm * q * (q - r) - (b - a) * (r - T(1)));
        q = (q - T(1)) * (r - T(1)) * (s - T(1));
      }
      if (p > 0) q = -q;
      p = std::abs(p);
      // Accepts the step only if it heads towards c, stays within about three quarters of the
      // bracket and is under half of e, the step before last; otherwise bisects.
      if (T(2) * p < std::min(T(3) * xm * q - std::abs(tol1 * q), std::abs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    if (std::abs(d) > tol1) {
      b = b + d;
    } else {
      // Moves at least tol1 towards c, so a tiny step cannot stall the iteration.
      b = b + (xm >= 0 ? tol1 : -tol1);
    }
    fb = f(b);
  }
  status = -2;
  return b;
}

}  // namespace

float norm2_s(std::span<const float> x) { return norm2(x); }
double norm2_d(std::span<const double> x) { return norm2(x); }

std::array<float, 3> cross_r(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return cross(a, b);
}
std::array<double, 3> cross_d(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return cross(a, b);
}

bool zbrac_sgl(const func_sgl& f, float& x1, float& x2) { return zbrac(f, x1, x2); }
bool zbrac_dbl(const func_dbl& f, double& x1, double& x2) { return zbrac(f, x1, x2); }

float fzero_sgl(const func_sgl& f, float x1, float x2, float tol, int32_t& status) {
  return fzero(f, x1, x2, tol, status, 2.0f * std::numeric_limits<float>::epsilon());
}
double fzero_dbl(const func_dbl& f, double x1, double x2, double tol, int32_t& status) {
  return fzero(f, x1, x2, tol, status, 2.0 * std::numeric_limits<double>::epsilon());
}

// Crout's method with implicit pivoting, as in the classical Numerical Recipes scheme.
void ludcmp(std::span<float> a, int32_t n, int32_t np, std::span<int32_t> indx, float& d) {
  constexpr char sub[] = "ludcmp";
  constexpr float tiny = 1.0e-20f;
  d = 1.0f;
  if (n < 1) return;
  if (np < n || a.size() < static_cast<size_t>(np) * (n - 1) + n || indx.size() < static_cast<size_t>(n)) {
    fverror_mod::fverr(sub, "matrix or permutation smaller than the order in ludcmp");
    return;
  }
  // 1-based, column by column; the cast keeps the offset from overflowing int32_t.
  auto A = [&](int32_t i, int32_t j) -> float& { return a[(i - 1) + static_cast<size_t>(j - 1) * np]; };

  // The scale table is sized to the order: no fixed limit on n.
  std::vector<float> vv;
  try {
    vv.resize(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // Runs before any element is changed, so a zero row leaves the matrix intact.
  for (int32_t i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int32_t j = 1; j <= n; ++j) big = std::max(big, std::abs(A(i, j)));
    if (big == 0.0f) {
      // A row of zeros: report it instead of dividing by zero.
      fverror_mod::fverr(sub, "singular matrix in ludcmp");
      return;
    }
    vv[i - 1] = 1.0f / big;
  }
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i < j; ++i) {
      float sum = A(i, j);
      for (int32_t k = 1; k < i; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
    }
    float big = 0.0f;
    int32_t imax = j;
    for (int32_t i = j; i <= n; ++i) {
      float sum = A(i, j);
      for (int32_t k = 1; k < j; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
      // Candidates are compared relative to their row's largest entry: in rows (1, 2) and (3, 4)
      // the scaled values are 0.5 and 0.75, so row 2 becomes the pivot.
      const float dum = vv[i - 1] * std::abs(sum);
      if (dum >= big) {  // among equal scaled candidates the row furthest down wins
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      // Whole rows move, including the multipliers already stored left of column j.
      for (int32_t k = 1; k <= n; ++k) std::swap(A(imax, k), A(j, k));
      d = -d;
      // One way suffices, since the scale of row j is not read again.
      vv[imax - 1] = vv[j - 1];
    }
    // Records the exchange made at step j, not a final row order; (1, 2), (3, 4) gives indx = 2,
    // 2.
    indx[j - 1] = imax;
    if (A(j, j) == 0.0f) A(j, j) = tiny;
    if (j < n) {
      // Stores L's multipliers below the diagonal; its unit diagonal is implied.
      for (int32_t i = j + 1; i <= n; ++i) A(i, j) /= A(j, j);
    }
  }
}

void lubksb(std::span<const float> a, int32_t n, int32_t np, std::span<const int32_t> indx,
            std::span<float> b) {
  auto A = [&](int32_t i, int32_t j) { return a[(i - 1) + static_cast<size_t>(j - 1) * np]; };
  auto B = [&](int32_t i) -> float& { return b[i - 1]; };
  int32_t ii = 0;
  for (int32_t i = 1; i <= n; ++i) {
    // Replays the exchanges in ludcmp's order while substituting forward. For the matrix above and
    // b = (5, 11), b becomes (11, 4/3).
    const int32_t m = indx[i - 1];
    float sum = B(m);
    B(m) = B(i);
    if (ii != 0) {
      for (int32_t j = ii; j < i; ++j) sum -= A(i, j) * B(j);
    } else if (sum != 0.0f) {
      ii = i;  // leading zeros of b need no forward work
    }
    B(i) = sum;
  }
  // Back substitution with U, from the last row up: x2 = (4/3)/(2/3) = 2, then x1 = (11 - 4*2)/3 =
  // 1.
  for (int32_t i = n; i >= 1; --i) {
    float sum = B(i);
    for (int32_t j = i + 1; j <= n; ++j) sum -= A(i, j) * B(j);
    B(i) = sum / A(i, i);
  }
}

}  // namespace util_gen_mod

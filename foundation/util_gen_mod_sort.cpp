#include "foundation/util_gen_mod_sort.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <type_traits>

#include "foundation/fverror_mod.hpp"

namespace util_gen_mod {

namespace {

template <typename T>
bool is_nan(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(v);
  } else {
    return false;
  }
}

template <typename T>
bool issorted_t(std::span<const T> x, std::optional<bool> ascending) {
  for (T v : x) {
    if (is_nan(v)) return false;
  }
  if (x.empty()) return false;
  if (x.size() == 1) return true;
  // The signs of the neighbour differences, taken by comparison so that no difference can
  // overflow (integers) or turn into NaN (equal infinities).
  bool up = false, down = false;
  for (size_t k = 1; k < x.size(); ++k) {
    up = up || x[k] > x[k - 1];
    down = down || x[k] < x[k - 1];
  }
  if (up && down) return false;
  if (!ascending) return true;
  return *ascending ? !down : !up;
}

// The quicksort of the real and index sorts: ranges of at most 15 elements by straight
// insertion, otherwise median-of-three partitioning, the larger part pushed on a stack of 50
// integers and the smaller handled first.  v holds what is moved (values, or positions into the
// keys); key(e) is what is compared.  Works on v[0..n-1] with 1-based range bounds as the
// classical description has them.  False when the stack overflows (v is then partly sorted).
template <typename E, typename Key>
bool quicksort(E* v, int32_t n, Key key) {
  constexpr int32_t nn = 15, nstack = 50;
  int32_t istack[nstack + 1];
  int32_t jstack = 0, l = 1, r = n;
  auto at = [&](int32_t i) -> E& { return v[i - 1]; };
  auto cmp_xchg = [&](int32_t i, int32_t j) {
    if (key(at(i)) > key(at(j))) std::swap(at(i), at(j));
  };
  for (;;) {
    if (r - l < nn) {
      for (int32_t j = l + 1; j <= r; ++j) {
        const E e = at(j);
        const auto a = key(e);
        int32_t i = j - 1;
        for (; i >= l; --i) {
          if (key(at(i)) <= a) break;
          at(i + 1) = at(i);
        }
        at(i + 1) = e;
      }
      if (jstack == 0) return true;
      r = istack[jstack];
      l = istack[jstack - 1];
      jstack -= 2;
    } else {
      const int32_t k = (l + r) / 2;
      std::swap(at(k), at(l + 1));
      cmp_xchg(l, r);
      cmp_xchg(l + 1, r);
      cmp_xchg(l, l + 1);
      int32_t i = l + 1, j = r;
      const E e = at(l + 1);
      const auto a = key(e);
      for (;;) {
        do ++i;
        while (key(at(i)) < a);
        do --j;
        while (key(at(j)) > a);
        if (j < i) break;
        std::swap(at(i), at(j));
      }
      at(l + 1) = at(j);
      at(j) = e;
      jstack += 2;
      if (jstack > nstack) return false;
      if (r - i + 1 >= j - l) {
        istack[jstack] = r;
        istack[jstack - 1] = i;
        r = j - 1;
      } else {
        istack[jstack] = j - 1;
        istack[jstack - 1] = l;
        l = i;
      }
    }
  }
}

// Positions (from 1) of the numbers of arr first, then those of its NaN values, both in input
// order; returns how many numbers there are.  NaN compares false with everything, so it is kept
// out of the quicksort, which would otherwise leave it anywhere.
template <typename T>
int32_t nan_last(std::span<const T> arr, std::span<int32_t> index) {
  int32_t k = 0;
  for (size_t i = 0; i < arr.size(); ++i) {
    if (!is_nan(arr[i])) index[static_cast<size_t>(k++)] = static_cast<int32_t>(i + 1);
  }
  int32_t m = k;
  for (size_t i = 0; i < arr.size(); ++i) {
    if (is_nan(arr[i])) index[static_cast<size_t>(m++)] = static_cast<int32_t>(i + 1);
  }
  return k;
}

template <typename T>
void indexx_t(std::span<const T> arr, std::span<int32_t> index, const char* size_sub, const char* stack_sub,
              const char* size_msg) {
  if (arr.size() != index.size()) {
    fverror_mod::fverr(size_sub, size_msg);
    return;
  }
  const int32_t n = nan_last(arr, index);
  auto key = [&](int32_t p) { return arr[static_cast<size_t>(p - 1)]; };
  if (!quicksort(index.data(), n, key)) fverror_mod::fverr(stack_sub, "NSTACK too small");
}

void indexx(std::span<const float> a, std::span<int32_t> index) {
  indexx_t(a, index, "index_sp", "indexx_sp", "input arguments arr & index not same size");
}
void indexx(std::span<const double> a, std::span<int32_t> index) {
  indexx_t(a, index, "indexx_dp", "indexx_dp", "input arguments arr & index not same size");
}

// The stable sort with a permutation (the integer sorts): equal values keep their order.
template <typename T>
void stable_index(std::span<const T> x, std::span<int32_t> index) {
  std::iota(index.begin(), index.end(), 1);
  std::stable_sort(index.begin(), index.end(), [&](int32_t a, int32_t b) {
    return x[static_cast<size_t>(a - 1)] < x[static_cast<size_t>(b - 1)];
  });
}

template <typename T>
void reorder(std::span<T> x, std::span<const int32_t> index) {
  std::vector<T> tmp(x.begin(), x.end());
  for (size_t k = 0; k < x.size(); ++k) x[k] = tmp[static_cast<size_t>(index[k] - 1)];
}

bool same_size(size_t a, size_t b, const char* sub, const char* what) {
  if (a == b) return true;
  fverror_mod::fverr(sub, std::string("input arguments ") + what + " & index not same size");
  return false;
}

// Row sort (by_rows) or column sort of a, one pass per key from the last key to the first: the
// key in the current order is sorted, and the pass permutation composed into the total one.
// With a stable pass sort the result is in full lexicographic order.
template <typename T>
void sort_lines(fv::farray<T, 2>& a, std::span<int32_t> index, bool by_rows, const char* sub) {
  const int64_t m = a.extent(1), n = a.extent(2);
  const int64_t nlines = by_rows ? m : n, nkeys = by_rows ? n : m;
  if (!same_size(static_cast<size_t>(nlines), index.size(), sub, "mat")) return;
  const T* base = a.data();
  auto elem = [&](int64_t line, int64_t key) {  // 1-based line and key
    return by_rows ? base[(line - 1) + (key - 1) * m] : base[(key - 1) + (line - 1) * m];
  };
  std::iota(index.begin(), index.end(), 1);
  std::vector<T> keycol(static_cast<size_t>(nlines));
  std::vector<int32_t> q(static_cast<size_t>(nlines)), p(static_cast<size_t>(nlines));
  for (int64_t c = nkeys; c >= 1; --c) {
    for (int64_t i = 0; i < nlines; ++i)
      keycol[static_cast<size_t>(i)] = elem(index[static_cast<size_t>(i)], c);
    if constexpr (std::is_integral_v<T>) {
      stable_index<T>(keycol, q);
    } else {
      indexx(std::span<const T>(keycol), q);
    }
    for (int64_t i = 0; i < nlines; ++i)
      p[static_cast<size_t>(i)] = index[static_cast<size_t>(q[static_cast<size_t>(i)] - 1)];
    std::copy(p.begin(), p.end(), index.begin());
    // An error (also one raised before the call) stops the sort with the matrix unchanged.
    fverror_mod::fverrchk(sub);
    if (fverror_mod::errstat) return;
  }
  fv::farray<T, 2> b = a;
  T* out = a.data();
  const T* src = b.data();
  for (int64_t k = 1; k <= nlines; ++k) {
    const int64_t old = index[static_cast<size_t>(k - 1)];
    for (int64_t c = 1; c <= nkeys; ++c) {
      if (by_rows) {
        out[(k - 1) + (c - 1) * m] = src[(old - 1) + (c - 1) * m];
      } else {
        out[(c - 1) + (k - 1) * m] = src[(c - 1) + (old - 1) * m];
      }
    }
  }
}

template <typename T, typename W>
std::vector<T> arth_t(T first, T increment, int32_t n) {
  if (n < 1) return {};
  const size_t nn = static_cast<size_t>(n);
  std::vector<W> a(nn);
  a[0] = first;
  const W s = increment;
  if (n <= 16) {
    for (size_t k = 1; k < nn; ++k) a[k] = a[k - 1] + s;
  } else {
    for (size_t k = 1; k < 8; ++k) a[k] = a[k - 1] + s;
    W t = W(8) * s;
    size_t k = 8;
    while (k < nn) {
      const size_t hi = std::min(2 * k, nn);
      for (size_t i = k; i < hi; ++i) a[i] = a[i - k] + t;
      t = t + t;
      k *= 2;
    }
  }
  if constexpr (std::is_same_v<T, W>) {
    return a;
  } else {
    return std::vector<T>(a.begin(), a.end());  // integers: summed wide, wrapped like the hardware
  }
}

template <typename T>
void swap_v(std::span<T> a, std::span<T> b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) std::swap(a[k], b[k]);
}

template <typename T>
void masked_swap_v(std::span<T> a, std::span<T> b, std::span<const bool> mask) {
  const size_t n = std::min({mask.size(), a.size(), b.size()});
  for (size_t k = 0; k < n; ++k) {
    if (mask[k]) std::swap(a[k], b[k]);
  }
}

}  // namespace

bool issorted_i(std::span<const int32_t> x, std::optional<bool> ascending) {
  return issorted_t(x, ascending);
}
bool issorted_r(std::span<const float> x, std::optional<bool> ascending) { return issorted_t(x, ascending); }
bool issorted_d(std::span<const double> x, std::optional<bool> ascending) { return issorted_t(x, ascending); }

namespace {

// The values may be in the model's units (seconds, metres), not the file's: the message names
// rows only.
template <typename T>
std::string order_break_t(std::span<const T> x, bool ascending) {
  for (size_t k = 0; k < x.size(); ++k) {
    if (std::isnan(static_cast<double>(x[k]))) return " (row " + std::to_string(k + 1) + " is not a number)";
    if (k > 0 && (ascending ? x[k] < x[k - 1] : x[k] > x[k - 1])) {
      return " (row " + std::to_string(k + 1) + (ascending ? " is less than row " : " is greater than row ") +
             std::to_string(k) + ")";
    }
  }
  return {};
}

}  // namespace

std::string order_break_d(std::span<const double> x, bool ascending) { return order_break_t(x, ascending); }
std::string order_break_r(std::span<const float> x, bool ascending) { return order_break_t(x, ascending); }

void sort_i(std::span<int32_t> x) { std::stable_sort(x.begin(), x.end()); }

void sort_r(std::span<float> x) {
  // NaN values to the end in input order, the numbers by the quicksort.
  const auto mid = std::stable_partition(x.begin(), x.end(), [](float v) { return !std::isnan(v); });
  const int32_t n = static_cast<int32_t>(mid - x.begin());
  if (!quicksort(x.data(), n, [](float v) { return v; })) fverror_mod::fverr("sort_r", "NSTACK too small");
}

void sortind_i(std::span<int32_t> x, std::span<int32_t> index) {
  if (!same_size(x.size(), index.size(), "sortind_i", "x")) return;
  stable_index<int32_t>(x, index);
  reorder(x, index);
}

void sortind_r(std::span<float> x, std::span<int32_t> index) {
  if (!same_size(x.size(), index.size(), "index_sp", "arr")) return;
  indexx_sp(x, index);
  reorder(x, index);
}

void sortind_d(std::span<double> x, std::span<int32_t> index) {
  if (!same_size(x.size(), index.size(), "indexx_dp", "arr")) return;
  indexx_dp(x, index);
  reorder(x, index);
}

void indexx_sp(std::span<const float> arr, std::span<int32_t> index) { indexx(arr, index); }
void indexx_dp(std::span<const double> arr, std::span<int32_t> index) { indexx(arr, index); }
void indexx_i4b(std::span<const int32_t> iarr, std::span<int32_t> index) {
  indexx_t(iarr, index, "index_i4b", "indexx_i4b", "input arguments iarr & index not same size");
}

void sortrows_i(fv::farray<int32_t, 2>& a, std::span<int32_t> index) {
  sort_lines(a, index, true, "sortrows_i");
}
void sortrows_r(fv::farray<float, 2>& a, std::span<int32_t> index) {
  sort_lines(a, index, true, "sortrows_r");
}
void sortcols_i(fv::farray<int32_t, 2>& a, std::span<int32_t> index) {
  sort_lines(a, index, false, "sortcols_i");
}
void sortcols_r(fv::farray<float, 2>& a, std::span<int32_t> index) {
  sort_lines(a, index, false, "sortcols_r");
}

std::vector<float> arth_r(float first, float increment, int32_t n) {
  return arth_t<float, float>(first, increment, n);
}
std::vector<double> arth_d(double first, double increment, int32_t n) {
  return arth_t<double, double>(first, increment, n);
}
std::vector<int32_t> arth_i(int32_t first, int32_t increment, int32_t n) {
  return arth_t<int32_t, int64_t>(first, increment, n);
}

void swap_i(int32_t& a, int32_t& b) { std::swap(a, b); }
void swap_r(float& a, float& b) { std::swap(a, b); }
void swap_iv(std::span<int32_t> a, std::span<int32_t> b) { swap_v(a, b); }
void swap_rv(std::span<float> a, std::span<float> b) { swap_v(a, b); }
void masked_swap_is(int32_t& a, int32_t& b, bool mask) {
  if (mask) std::swap(a, b);
}
void masked_swap_rs(float& a, float& b, bool mask) {
  if (mask) std::swap(a, b);
}
void masked_swap_iv(std::span<int32_t> a, std::span<int32_t> b, std::span<const bool> mask) {
  masked_swap_v(a, b, mask);
}
void masked_swap_rv(std::span<float> a, std::span<float> b, std::span<const bool> mask) {
  masked_swap_v(a, b, mask);
}

}  // namespace util_gen_mod

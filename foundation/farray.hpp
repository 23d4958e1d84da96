// Contiguous arrays with explicit lower bounds, first index fastest.
//
// The model numbers cells, faces and nodes from 1 and stores those numbers as data; ghost cells
// and some tables use other lower bounds.  `farray` keeps that numbering so an index read from a
// record or a file is used as it stands.  Storage is column-major, so `U(:, ic)` (the variables of
// one cell) is contiguous, as the restart files and the compute library expect.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fv {

namespace detail {
constexpr size_t huge_page = size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool map_large_arrays = false;  // keep every array under the address checker
#elif defined(__linux__)
constexpr bool map_large_arrays = true;
#else
constexpr bool map_large_arrays = false;
#endif

/// Storage of a large array on its own mapping, 2 MiB aligned and marked for transparent huge
/// pages, its pages faulted in by the OpenMP team (`foundation/farray.cpp`); std::bad_alloc when
/// the system refuses the mapping.
void* map_large(size_t bytes);
/// Releases storage from map_large of the same size.
void unmap_large(void* p, size_t bytes);
/// fn(ctx, b, e) over the ranges [b, e) that make up [0, n), shared by the OpenMP team.
void for_ranges(int64_t n, void (*fn)(void*, int64_t, int64_t), void* ctx);

/// The arrays' allocator: small arrays from the heap, large ones on huge-page mappings.
template <typename T>
struct array_allocator {
  using value_type = T;
  array_allocator() = default;
  template <typename U>
  array_allocator(const array_allocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (map_large_arrays && bytes >= huge_page) return static_cast<T*>(map_large(bytes));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (map_large_arrays && n * sizeof(T) >= huge_page)
      unmap_large(p, n * sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const array_allocator<U>&) const { return true; }
  /// An element made without a value is left as the storage holds it (allocate_bounds then
  /// fills it); one made from values is constructed from them.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

/// Large arrays of plain values take new storage on fresh mappings, whose pages are zero: a zero
/// starting value needs no writing, another is written by the OpenMP team.  (Written by one
/// thread, the starting values of a million-cell model's records cost the set-up half a second.)
template <typename T>
constexpr bool mapped_fill = map_large_arrays && std::is_trivially_copyable_v<T> &&
                             std::is_trivially_default_constructible_v<T>;

template <typename T>
bool zero_bytes(const T& v) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  return std::all_of(b, b + sizeof(T), [](unsigned char c) { return c == 0; });
}

template <typename T>
void fill_mapped(T* p, int64_t n, const T& v) {
  struct job {
    T* p;
    const T* v;
  } j{p, &v};
  for_ranges(n, [](void* ctx, int64_t b, int64_t e) {
    const job& jb = *static_cast<const job*>(ctx);
    std::fill(jb.p + b, jb.p + e, *jb.v);
  }, &j);
}
}  // namespace detail

/// Lower and upper bound of one dimension (both inclusive).
struct bounds {
  int64_t lo = 1;
  int64_t hi = 0;
  int64_t extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

template <typename T, int Rank = 1>
class farray {
  static_assert(Rank >= 1 && Rank <= 4, "farray supports ranks 1 to 4");

 public:
  farray() = default;

  /// Allocate with lower bounds 1: farray<float,2> a(nu, nc).
  template <typename... I, typename = std::enable_if_t<sizeof...(I) == Rank>>
  explicit farray(I... extents) {
    allocate(extents...);
  }

  /// Allocate with lower bounds 1 and the given extents; old contents are discarded.
  template <typename... I, typename = std::enable_if_t<sizeof...(I) == Rank>>
  void allocate(I... extents) {
    std::array<bounds, Rank> b{};
    int k = 0;
    ((b[k++] = bounds{1, static_cast<int64_t>(extents)}), ...);
    allocate_bounds(b);
  }

  /// Allocate with explicit bounds per dimension: a.allocate_bounds({{-nghost, nc}}).
  void allocate_bounds(const std::array<bounds, Rank>& b, const T& init = T{}) {
    bnd_ = b;
    int64_t n = 1;
    for (int d = 0; d < Rank; ++d) {
      stride_[d] = n;
      n *= bnd_[d].extent();
    }
    offset_ = 0;
    for (int d = 0; d < Rank; ++d) offset_ += bnd_[d].lo * stride_[d];
    if constexpr (detail::mapped_fill<T>) {
      if (static_cast<size_t>(n) * sizeof(T) >= detail::huge_page) {
        std::vector<T, detail::array_allocator<T>>().swap(data_);
        data_.resize(static_cast<size_t>(n));
        if (!detail::zero_bytes(init)) detail::fill_mapped(data_.data(), n, init);
        allocated_ = true;
        return;
      }
    }
    data_.assign(static_cast<size_t>(n), init);
    allocated_ = true;
  }

  void deallocate() {
    std::vector<T, detail::array_allocator<T>>().swap(data_);
    bnd_ = {};
    stride_ = {};
    offset_ = 0;
    allocated_ = false;
  }

  bool allocated() const { return allocated_; }
  int64_t size() const { return static_cast<int64_t>(data_.size()); }
  int64_t lbound(int dim = 1) const { return bnd_[dim - 1].lo; }
  int64_t ubound(int dim = 1) const { return bnd_[dim - 1].hi; }
  int64_t extent(int dim = 1) const { return bnd_[dim - 1].extent(); }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  T* begin() { return data_.data(); }
  T* end() { return data_.data() + data_.size(); }
  const T* begin() const { return data_.data(); }
  const T* end() const { return data_.data() + data_.size(); }

  void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

  template <typename... I>
  T& operator()(I... idx) {
    return data_[linear(idx...)];
  }
  template <typename... I>
  const T& operator()(I... idx) const {
    return data_[linear(idx...)];
  }

  /// Address of an element, for handing a column to a routine that takes a plain pointer.
  template <typename... I>
  T* ptr(I... idx) {
    return data_.data() + linear(idx...);
  }
  template <typename... I>
  const T* ptr(I... idx) const {
    return data_.data() + linear(idx...);
  }

  /// Grow or shrink the last dimension keeping the existing elements (like a reallocation that copies).
  void resize_last(int64_t new_hi, const T& init = T{}) {
    std::array<bounds, Rank> nb = bnd_;
    nb[Rank - 1].hi = new_hi;
    farray<T, Rank> tmp;
    tmp.allocate_bounds(nb, init);
    if (allocated_) {
      const int64_t keep = std::min(bnd_[Rank - 1].extent(), nb[Rank - 1].extent()) * stride_[Rank - 1];
      std::copy(data_.begin(), data_.begin() + keep, tmp.data_.begin());
    }
    *this = std::move(tmp);
  }

 private:
  template <typename... I>
  size_t linear(I... idx) const {
    static_assert(sizeof...(I) == Rank, "wrong number of indices");
    const int64_t ix[Rank] = {static_cast<int64_t>(idx)...};
    int64_t lin = -offset_;
    for (int d = 0; d < Rank; ++d) {
#ifdef RAVLEN_BOUNDS_CHECK
      if (ix[d] < bnd_[d].lo || ix[d] > bnd_[d].hi) {
        std::fprintf(stderr, "farray index %lld outside [%lld, %lld] in dimension %d\n",
                     static_cast<long long>(ix[d]), static_cast<long long>(bnd_[d].lo),
                     static_cast<long long>(bnd_[d].hi), d + 1);
        std::abort();
      }
#endif
      lin += ix[d] * stride_[d];
    }
    return static_cast<size_t>(lin);
  }

  std::vector<T, detail::array_allocator<T>> data_;
  std::array<bounds, Rank> bnd_{};
  std::array<int64_t, Rank> stride_{};
  int64_t offset_ = 0;
  bool allocated_ = false;
};

/// Allocation that remembers a failure instead of throwing, so that a constructor can attempt
/// every array and then report one "allocate error".
struct farray_allocator {
  bool failed = false;

  template <typename T, int R, typename... I>
  void operator()(farray<T, R>& a, I... extents) {
    try {
      a.allocate(extents...);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
  template <typename T, int R>
  void with_bounds(farray<T, R>& a, const std::array<bounds, R>& b, const T& init = T{}) {
    try {
      a.allocate_bounds(b, init);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
};

/// Logical arrays that are registered with the compute library or written to files:
/// -1 is true, 0 is false, tested on the lowest bit.
using flogical = int32_t;
constexpr flogical ftrue = -1;
constexpr flogical ffalse = 0;
inline bool is_true(flogical v) { return (v & 1) != 0; }
inline flogical to_flogical(bool b) { return b ? ftrue : ffalse; }

}  // namespace fv

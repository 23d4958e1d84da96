#include <gtest/gtest.h>

#include "foundation/farray.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

TEST(Farray, OneBasedColumnMajorStorage) {
  fv::farray<float, 2> u(3, 4);  // three variables of four cells
  EXPECT_TRUE(u.allocated());
  EXPECT_EQ(u.size(), 12);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) u(i, j) = static_cast<float>(10 * j + i);
  EXPECT_EQ(u.data()[0], 11.0f);
  EXPECT_EQ(u.data()[1], 12.0f);  // first index fastest: a cell's variables are together
  EXPECT_EQ(u.data()[3], 21.0f);
  EXPECT_EQ(u.ptr(1, 3)[2], 33.0f);
}

TEST(Farray, ExplicitLowerBounds) {
  fv::farray<int32_t> a;
  EXPECT_FALSE(a.allocated());
  a.allocate_bounds({fv::bounds{-2, 3}}, 7);
  EXPECT_EQ(a.lbound(), -2);
  EXPECT_EQ(a.ubound(), 3);
  EXPECT_EQ(a.size(), 6);
  a(-2) = 1;
  a(3) = 9;
  EXPECT_EQ(a.data()[0], 1);
  EXPECT_EQ(a.data()[5], 9);
  EXPECT_EQ(a(0), 7);
  fv::farray<double, 3> b;
  b.allocate_bounds({fv::bounds{0, 1}, fv::bounds{1, 2}, fv::bounds{-1, 0}});
  b(1, 2, 0) = 5.0;
  EXPECT_EQ(b.data()[7], 5.0);
}

TEST(Farray, ResizeLastKeepsElements) {
  fv::farray<int32_t, 2> a(2, 2);
  a(1, 1) = 1;
  a(2, 2) = 4;
  a.resize_last(5, -1);
  EXPECT_EQ(a.ubound(2), 5);
  EXPECT_EQ(a(1, 1), 1);
  EXPECT_EQ(a(2, 2), 4);
  EXPECT_EQ(a(1, 5), -1);
  a.deallocate();
  EXPECT_FALSE(a.allocated());
}

namespace {
/// VmFlags of the mapping that holds address p, from the kernel's own account of this process.
std::string vm_flags_of(const void* p) {
  std::ifstream in("/proc/self/smaps");
  const auto a = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
      inside = a >= lo && a < hi;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}
}  // namespace

TEST(Farray, LargeArraysLieOnHugePageMappingsAndKeepTheirContents) {
  // 3 MiB of floats: past the threshold, and not a whole number of huge pages.
  const int64_t n = 3 * 1024 * 1024 / 4 + 5;
  fv::farray<float> a;
  a.allocate_bounds({fv::bounds{0, n - 1}}, 2.5f);
  EXPECT_EQ(a(0), 2.5f);
  EXPECT_EQ(a(n - 1), 2.5f);
  a(n - 1) = 7.0f;
  // The flag needs a kernel built with transparent huge pages.
  const bool thp = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
  if (fv::detail::map_large_arrays) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % fv::detail::huge_page, 0u);
  }
  if (fv::detail::map_large_arrays && thp) {
    const std::string flags = vm_flags_of(a.data());
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
  }
  // Copies, growth across the threshold both ways and release keep the elements.
  fv::farray<float> b = a;
  EXPECT_EQ(b(n - 1), 7.0f);
  fv::farray<float> c;
  c.allocate_bounds({fv::bounds{0, 9}}, 1.0f);
  c.resize_last(n - 1, 3.0f);
  EXPECT_EQ(c(9), 1.0f);
  EXPECT_EQ(c(n - 1), 3.0f);
  b.resize_last(9);
  EXPECT_EQ(b(0), 2.5f);
  EXPECT_EQ(b.size(), 10);
  a.deallocate();
  EXPECT_FALSE(a.allocated());
  if (fv::detail::map_large_arrays && thp) {
    EXPECT_NE(vm_flags_of(c.data()).find(" hg"), std::string::npos);
  }
}

TEST(Farray, EveryElementOfAReallocatedLargeArrayTakesTheStartingValue) {
  // Storage that held values before must not show through a zero start, nor a NaN start leave
  // part of the array unwritten.
  const int64_t n = 5 * 1024 * 1024 / 8 + 3;
  fv::farray<double, 2> a;
  a.allocate(1, n);
  a.fill(7.0);
  for (const double start : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 2.5}) {
    a.allocate_bounds({fv::bounds{1, 1}, fv::bounds{0, n - 1}}, start);
    int64_t wrong = 0;
    for (const double v : a) wrong += std::memcmp(&v, &start, sizeof v) != 0;
    EXPECT_EQ(wrong, 0) << start;
    a.fill(7.0);
  }
  fv::farray<int32_t> b(n);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), n);
}

TEST(Farray, LogicalArraysUseMinusOneForTrue) {
  EXPECT_EQ(fv::to_flogical(true), -1);
  EXPECT_TRUE(fv::is_true(-1));
  EXPECT_TRUE(fv::is_true(1));
  EXPECT_FALSE(fv::is_true(2));
  EXPECT_FALSE(fv::is_true(0));
}

#ifdef RAVLEN_BOUNDS_CHECK
TEST(FarrayDeathTest, OutOfBoundsIndexAbortsInCheckedBuilds) {
  fv::farray<float> a(3);
  EXPECT_DEATH(a(4) = 1.0f, "outside");
}
#endif

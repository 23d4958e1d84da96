#include <gtest/gtest.h>

#include "foundation/farray.hpp"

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

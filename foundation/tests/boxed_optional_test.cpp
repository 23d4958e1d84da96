/*
 * Checks that a boxed optional is one pointer wide and that copies own their values: changing a
 * copy or resetting its source leaves the other alone, and assigning an empty one empties the
 * target.
 */
#include "foundation/boxed_optional.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BoxedOptional, CopiesOwnTheirValueAndStayOnePointerWide) {
  static_assert(sizeof(fv::boxed_optional<std::vector<std::string>>) == sizeof(void*));
  fv::boxed_optional<std::vector<int>> a, empty;
  EXPECT_FALSE(a.has_value());
  a = std::vector<int>{1, 2};
  fv::boxed_optional<std::vector<int>> b = a;  // deep copy
  b->push_back(3);
  EXPECT_EQ(a->size(), 2u);
  EXPECT_EQ(b->size(), 3u);
  b = empty;
  EXPECT_FALSE(b);
  b = a;
  a.reset();
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ((*b)[1], 2);
  // Four nines; a braced list would give the two elements 4 and 9.
  EXPECT_EQ(b.emplace(4, 9).size(), 4u);
}

}  // namespace

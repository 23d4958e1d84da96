// Polygon containment and the crossings of polylines with polygon boundaries.
#include <gtest/gtest.h>

#include <vector>

#include "util/geom_mod.hpp"

namespace {

using namespace geom_mod;

// The unit square, and a 4-by-4 square, as one-part vertex lists.
const std::vector<double> ux = {0, 1, 1, 0, 0, 1}, uy = {0, 0, 1, 1, 0, 0};
const std::vector<double> bx = {-1, 3, 3, -1, -1, 3}, by = {-1, -1, 3, 3, -1, -1};
// One-based position of the closing vertex in a list of 6 entries, the last of which repeats the
// second vertex.
const std::vector<int32_t> one = {5};

TEST(PolygonRelations, APolygonIsInsideWhenAllItsVerticesAre) {
  // The inner polygon is a plain vertex list with no closing vertex. Containment looks at these
  // vertices alone, so the single one at x = 1.5 further down is enough to make it fail.
  const std::vector<double> sx = {0.2, 0.8, 0.8, 0.2}, sy = {0.2, 0.2, 0.8, 0.8};
  EXPECT_TRUE(poly2_in_poly1_8(ux, uy, one, sx, sy));
  const std::vector<float> fx(ux.begin(), ux.end()), fy(uy.begin(), uy.end()), sfx(sx.begin(), sx.end()),
      sfy(sy.begin(), sy.end());
  EXPECT_TRUE(poly2_in_poly1(fx, fy, one, sfx, sfy));
  const std::vector<double> out_x = {0.2, 1.5, 0.8}, out_y = {0.2, 0.2, 0.8};
  EXPECT_FALSE(poly2_in_poly1_8(ux, uy, one, out_x, out_y));
  EXPECT_FALSE(poly2_in_poly1_8(ux, uy, one, std::vector<double>{0.5, 1.0}, std::vector<double>{0.5, 0.5}))
      << "a vertex on the right side is outside by the ray rule";
  EXPECT_TRUE(poly2_in_poly1_8(ux, uy, one, std::vector<double>{0.5, 0.0}, std::vector<double>{0.5, 0.5}))
      << "on the left side it is inside";
  EXPECT_TRUE(poly2_in_or_eq_poly1_8(ux, uy, one, std::vector<double>{0.5, 1.0}, std::vector<double>{0.5, 0.0}))
      << "a corner counts as inside";
  // With no vertices there is none that fails, so an empty polygon counts as inside.
  EXPECT_TRUE(poly2_in_poly1_8(ux, uy, one, std::vector<double>{}, std::vector<double>{}));
}

TEST(PolylineCrossings, DistinctCrossingsAwayFromThePolylineEndsAreCounted) {
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{-1, 2}, std::vector<double>{0.5, 0.5}, ux, uy, one), 2);
  // The point (0, 0.5) ends the first segment and starts the second, so both meet the boundary
  // there. Distinct points are counted, which leaves x = 0 and x = 1.
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{-1, 0, 2}, std::vector<double>{0.5, 0.5, 0.5}, ux, uy, one), 2)
      << "a crossing at an interior vertex counts once";
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{-1, 1}, std::vector<double>{0.5, 0.5}, ux, uy, one), 1)
      << "a polyline ending on the boundary does not count that end";
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{-1, 2}, std::vector<double>{-1, 2}, ux, uy, one), 2)
      << "through two corners, each found once though two edges meet there";
  // A single point forms no segment, so there is nothing to cross.
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{5}, std::vector<double>{5}, ux, uy, one), 0);
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{}, std::vector<double>{}, ux, uy, one), 0);
  // A polyline in and out of a ring with a hole.
  const std::vector<double> hx = {0, 4, 4, 0, 0, 4, 1, 3, 3, 1, 1, 3}, hy = {0, 0, 4, 4, 0, 0, 1, 1, 3, 3, 1, 1};
  // Both rings take 6 entries, so the second starts at position 7 and closes at 11. The line y = 2
  // meets them at x = 0, 1, 3 and 4.
  const std::vector<int32_t> two = {5, 11};
  EXPECT_EQ(pline_intersection_poly_8(std::vector<double>{-1, 5}, std::vector<double>{2, 2}, hx, hy, two), 4);
}

TEST(PolylineCrossings, CrossingsAreInsertedAsVertices) {
  std::vector<double> xl(4), yl(4), xo, yo;
  // The 4 is the number of vertices aimed at: 2 polyline points plus 2 crossings.
  const int32_t m = insert_vert_at_poly_intersects(std::vector<double>{-1, 2}, std::vector<double>{0.5, 0.5}, ux, uy,
                                                   one, xl, yl, 4, xo, yo);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(xo, (std::vector<double>{-1, 0, 1, 2}));
  EXPECT_EQ(yo, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  // The crossings are listed in the order of the polygon's edges, where the right side comes
  // before the left, while xo follows the polyline from -1 to 2.
  EXPECT_EQ(xl[0], 1.0);
  EXPECT_EQ(xl[1], 0.0);
  // A target beyond the crossings there are: the routine ends when no segment is left.
  const int32_t m2 = insert_vert_at_poly_intersects(std::vector<double>{-1, 2}, std::vector<double>{0.5, 0.5}, ux, uy,
                                                    one, xl, yl, 6, xo, yo);
  EXPECT_EQ(m2, 2);
  // xo already held four points from the call before, so the output is replaced, not appended to.
  EXPECT_EQ(xo.size(), 4u);
  // A crossing at the polyline's first point is not inserted.
  insert_vert_at_poly_intersects(std::vector<double>{0, 2}, std::vector<double>{0.5, 0.5}, ux, uy, one, xl, yl, 3, xo, yo);
  EXPECT_EQ(xo, (std::vector<double>{0, 1, 2}));
}

}  // namespace

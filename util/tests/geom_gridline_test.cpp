// Grid-line walks: the worked examples, and random segments against a dense sampling of the
// cells each segment passes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/geom_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace geom_mod;
using ::testing::ExitedWithCode;
using cell = std::pair<int32_t, int32_t>;  // (row, column)

std::vector<cell> cells_of(const cell_walk& w) {
  std::vector<cell> c;
  for (int32_t k = 0; k < w.n; ++k) c.emplace_back(w.jlist[k], w.ilist[k]);
  return c;
}

TEST(GridSteps, StepCountsBetweenTwoCells) {
  int32_t i1 = 0, j1 = 3, i2 = 5, j2 = 3, n = 0;
  float di = 9, dj = 9;
  gridline(i1, j1, i2, j2, n, di, dj);
  EXPECT_EQ(i1, 5);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(di + dj, 0.0f);
  i1 = 1, j1 = 1, i2 = 4, j2 = 2;
  gridline(i1, j1, i2, j2, n, di, dj);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(di, 1.0f);
  EXPECT_FLOAT_EQ(dj, 1.0f / 3.0f);
  float p, q;
  gridline_2(1, 1, 4, 2, n, p, q, 6.0f, 9.0f);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(p, 3.0f);
  EXPECT_EQ(q, 2.0f);
  double pd, qd;
  gridline_28(2, 2, 2, 2, n, pd, qd, 6.0, 9.0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pd + qd, 0.0);
}

TEST(GridWalk, AHorizontalSegmentWalksItsColumns) {
  const std::vector<cell> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};
  for (auto walk : {gridline_4, gridline_5}) {
    cell_walk w;
    walk(0.2f, 0.5f, 3.7f, 0.5f, false, 1, 1, w, 100, 0, 0);
    EXPECT_EQ(cells_of(w), expected);
    walk(0.2f, 0.5f, 3.7f, 0.5f, false, 1, 1, w, 100, 10, 20);
    EXPECT_EQ(w.jfirst, 11);
    EXPECT_EQ(w.ifirst, 21);
    EXPECT_EQ(w.jlast, 11);
    EXPECT_EQ(w.ilast, 24);
    walk(0.2f, 0.5f, 3.7f, 0.5f, true, 1, 1, w, 100, 10, 20);
    EXPECT_EQ(cells_of(w), (std::vector<cell>{{1, 1}})) << "single: one cell, no offsets";
    EXPECT_EQ(w.ilast, 4);
    walk(0.2f, 0.5f, 0.20005f, 0.5f, false, 1, 1, w, 100, 0, 0);
    EXPECT_EQ(w.n, 0) << "the same point";
    EXPECT_EQ(w.jlist, std::vector<int32_t>{1});
  }
  cell_walk w;
  gridline_3(0.2f, 0.5f, 3.7f, 0.3f, 1, 1, w, 100);
  EXPECT_EQ(cells_of(w), expected);
  gridline_3(0.2f, 0.5f, 0.20005f, 0.5f, 1, 1, w, 100);
  EXPECT_EQ(w.n, 1);
}

TEST(GridWalk, AnEndPointOnItsCellsCentreLineTakesThatCellFirst) {
  cell_walk w;
  gridline_5(0.5f, 0.2f, 0.5f, 2.8f, false, 1, 1, w, 100, 0, 0);
  EXPECT_EQ(cells_of(w), (std::vector<cell>{{1, 1}, {2, 1}, {3, 1}}));
  // Starting above row 1's centre line: only the end-point rule takes the start cell.
  gridline_5(0.5f, 0.7f, 0.5f, 2.8f, false, 1, 1, w, 100, 0, 0);
  EXPECT_EQ(cells_of(w), (std::vector<cell>{{1, 1}, {2, 1}, {3, 1}}));
  gridline_4(0.5f, 0.7f, 0.5f, 2.8f, false, 1, 1, w, 100, 0, 0);
  EXPECT_EQ(cells_of(w), (std::vector<cell>{{2, 1}, {3, 1}}));
}

// The cells the segment passes through, by dense sampling.
std::set<cell> sampled(float x1, float y1, float x2, float y2, float dx, float dy) {
  std::set<cell> s;
  const int m = 20000;
  for (int k = 0; k <= m; ++k) {
    const double t = static_cast<double>(k) / m;
    const double x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
    s.emplace(static_cast<int32_t>(std::floor(y / dy)) + 1, static_cast<int32_t>(std::floor(x / dx)) + 1);
  }
  return s;
}

TEST(GridWalk, RandomSegmentsListTheCellsTheyPassAtEachCentreLine) {
  std::mt19937 g(11);
  std::uniform_real_distribution<float> u(0.1f, 25.0f);
  const float dx = 1.3f, dy = 0.9f;
  for (int trial = 0; trial < 300; ++trial) {
    const float x1 = u(g), y1 = u(g), x2 = u(g), y2 = u(g);
    const std::set<cell> visited = sampled(x1, y1, x2, y2, dx, dy);
    const bool along_columns = std::fabs(y2 - y1) <= std::fabs(x2 - x1);
    const int32_t c1 = static_cast<int32_t>(x1 / dx) + 1, c2 = static_cast<int32_t>(x2 / dx) + 1;
    const int32_t r1 = static_cast<int32_t>(y1 / dy) + 1, r2 = static_cast<int32_t>(y2 / dy) + 1;
    for (const bool five : {false, true}) {
      cell_walk w;
      (five ? gridline_5 : gridline_4)(x1, y1, x2, y2, false, dx, dy, w, 1000, 0, 0);
      ASSERT_GE(w.n, 1) << trial;
      const std::vector<cell> list = cells_of(w);
      for (const cell& c : list)
        ASSERT_TRUE(visited.count(c)) << "trial " << trial << " lists a cell the segment misses: " << c.first << ","
                                      << c.second;
      // Each centre line strictly between the end cells is crossed in the cell the segment
      // occupies there; gridline_5 lists it once and in walking order (gridline_4's fall-back
      // at the ends may repeat a cell).
      const int32_t a = along_columns ? c1 : r1, b = along_columns ? c2 : r2, s = b >= a ? 1 : -1;
      std::vector<int32_t> lines;
      for (const cell& c : list) lines.push_back(along_columns ? c.second : c.first);
      if (five) {
        for (size_t k = 1; k < lines.size(); ++k) ASSERT_GE((lines[k] - lines[k - 1]) * s, 0) << trial;
      }
      for (int32_t line = a + s; (line - b) * s < 0; line += s) {
        const double centre = (line - 0.5) * (along_columns ? dx : dy);
        const double t = along_columns ? (centre - x1) / (x2 - x1) : (centre - y1) / (y2 - y1);
        const double other = along_columns ? y1 + t * (y2 - y1) : x1 + t * (x2 - x1);
        const int32_t expected = static_cast<int32_t>(std::floor(other / (along_columns ? dy : dx))) + 1;
        const cell want = along_columns ? cell{expected, line} : cell{line, expected};
        const auto hits = std::count(list.begin(), list.end(), want);
        if (five) {
          ASSERT_EQ(std::count(lines.begin(), lines.end(), line), 1) << "trial " << trial << " line " << line;
        }
        ASSERT_GE(hits, 1) << "trial " << trial << " line " << line << (five ? " (gridline_5)" : " (gridline_4)");
      }
    }
    cell_walk w3;
    gridline_3(x1, y1, x2, y2, dx, dy, w3, 1000);
    for (const cell& c : cells_of(w3)) ASSERT_TRUE(visited.count(c)) << "gridline_3, trial " << trial;
  }
}

class GridWalkFaultTest : public utiltest::UtilTest {};

TEST_F(GridWalkFaultTest, MoreCellsThanTheLimitEndTheRun) {
  const std::string out = dir_.file("child.out");
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [] {
                                   cell_walk w;
                                   gridline_5(0.2f, 0.5f, 4.7f, 0.5f, false, 1, 1, w, 2, 0, 0);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("SORRY - Exceeded limit of        2 HX cells per HX polyline segment.  "
                                          "Contact support@ravlenfv.org."),
            std::string::npos)
      << testutil::read_file(out);
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [] {
                                   cell_walk w;
                                   gridline_3(0.2f, 0.5f, 4.7f, 0.6f, 1, 1, w, 2);
                                 }),
              ExitedWithCode(1), "");
}

}  // namespace

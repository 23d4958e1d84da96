// Polygons and TIN outlines carried onto regular grids.
//
// The node fill is a scan-line fill: one pass over the polygon's edges counts, per node row, the
// crossings in the cell of each column (and marks nodes the boundary passes through), then a scan
// of each row flips between outside and inside at every odd count.  Only the sub-range covered by
// the polygon's box is touched.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <type_traits>

#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/geom_detail.hpp"
#include "util/geom_mod.hpp"

namespace geom_mod {

namespace {

// The window is inclusive, with rows in dimension 1 and columns in dimension 2. An unallocated
// array fails before its bounds are asked for, and fill relies on a true result to index mask and
// cnt unchecked.
template <typename T>
bool covers(const fv::farray<T, 2>& a, int32_t j1, int32_t i1, int32_t j2, int32_t i2) {
  return a.allocated() && a.lbound(1) <= j1 && a.ubound(1) >= j2 && a.lbound(2) <= i1 && a.ubound(2) >= i2;
}

// The indices are 64-bit so that callers can pass neighbours such as j - 1 or i + 1 without
// overflow; a position off the array simply gives false.
template <typename T>
bool holds(const fv::farray<T, 2>& a, int64_t j, int64_t i) {
  return a.allocated() && j >= a.lbound(1) && j <= a.ubound(1) && i >= a.lbound(2) && i <= a.ubound(2);
}

// The window is clipped to the array's own bounds, so a window reaching past the array clears only
// the shared part.
template <typename T>
void clear(fv::farray<T, 2>& a, int32_t j1, int32_t i1, int32_t j2, int32_t i2) {
  for (int32_t i = std::max<int32_t>(i1, static_cast<int32_t>(a.lbound(2)));
       i <= std::min<int32_t>(i2, static_cast<int32_t>(a.ubound(2))); ++i)
    for (int32_t j = std::max<int32_t>(j1, static_cast<int32_t>(a.lbound(1)));
         j <= std::min<int32_t>(j2, static_cast<int32_t>(a.ubound(1))); ++j)
      a(j, i) = T{};
}

// All three fill entry points can end here, whichever of them was called. The flush comes first so
// that the message is out before the program stops.
[[noreturn]] void undefined_array(const char* name) {
  std::cout << "Should not be here!! Trying to modify an undifined array '" << name
            << "' in subroutine fill_grid_inside_polygon_op." << '\n'
            << std::flush;
  entex_exits();
}

// n must be at least 1 and no more than either list's length: with n = 0 the iterators would be
// dereferenced at the end of an empty range. The callers test for this first.
template <typename R>
void extremes(std::span<const R> x, std::span<const R> y, size_t n, R& xmin, R& ymin, R& xmax, R& ymax) {
  xmin = *std::min_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  xmax = *std::max_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  ymin = *std::min_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
  ymax = *std::max_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
}

// trunc(a) + 1 as a cell or row number, kept within int32 for the comparisons that follow.
template <typename R>
int64_t index_of(R a) {
  // Truncation goes toward zero: 2.7 and 2.0 both give 3, -0.5 gives 1 and -1.5 gives 0. The clamp
  // is done in double, because converting an out-of-range double to an integer is undefined.
  const double t = std::trunc(static_cast<double>(a)) + 1.0;
  return static_cast<int64_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

// The index window of a polygon's box: rows from trunc(ymin/dy) + start_add to trunc(ymax/dy) + 1,
// within the margins, and the same for the columns.
template <typename R>
grid_window window_of(std::span<const R> xv, std::span<const R> yv, size_t n, R dx, R dy, int32_t nrow, int32_t ncol,
                      int32_t rm, int32_t cm, int64_t start_add) {
  R xmin, ymin, xmax, ymax;
  extremes(xv, yv, n, xmin, ymin, xmax, ymax);
  // With dy = 10 and a box from y = 12 to 37, start_add 1 gives rows 2 to 4 and start_add 0 gives
  // rows 1 to 4, before the margins. A box outside the margins can give an upper index below the
  // lower one, which the callers treat as an empty window and not as an error.
  auto lo = [&](R a, int32_t margin) { return std::max<int64_t>(index_of(a) - 1 + start_add, std::max(1, margin)); };
  auto hi = [&](R a, int32_t count) { return std::min<int64_t>(index_of(a), count); };
  return {static_cast<int32_t>(lo(ymin / dy, rm)), static_cast<int32_t>(lo(xmin / dx, cm)),
          static_cast<int32_t>(hi(ymax / dy, nrow - rm)), static_cast<int32_t>(hi(xmax / dx, ncol - cm))};
}

// Returns the number of nodes found inside and leaves the searched window in w. The edge pass must
// be complete before the row scan, since the scan needs the final parities in cnt and the -1 marks
// in mask.
template <typename R>
int32_t fill(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt, fv::farray<int32_t, 2>* ig,
             fv::farray<float, 2>* rg, int32_t nrow, int32_t ncol, R dx, R dy, const fill_settings& st,
             grid_window& w, std::span<const R> xv, std::span<const R> yv, std::span<const float> zv,
             std::span<const int32_t> pe) {
  w = grid_window{};
  const size_t n = std::min(xv.size(), yv.size());
  if (n < 1) return 0;
  w = window_of(xv, yv, n, dx, dy, nrow, ncol, st.rm, st.cm, 1);
  const int64_t j1 = w.j1, j2 = w.j2, i1 = w.i1, i2 = w.i2;
  if (j2 < j1 || i2 < i1) return 0;
  // From here on mask and cnt are indexed without further tests, so both must hold the whole
  // window. A smaller array is a fatal fault and is not clipped.
  if (!covers(mask, w.j1, w.i1, w.j2, w.i2) || !covers(cnt, w.j1, w.i1, w.j2, w.i2))
    geom_detail::internal_fault("Should not be here [fill_grid_inside_polygon - grid arrays smaller than the grid] - contact ");

  clear(cnt, w.j1, w.i1, w.j2, w.i2);
  // Without reset, marks of earlier calls stay in mask, so several polygons can be gathered in one
  // mask. A -1 already present in the window is then taken as a boundary node too.
  if (st.reset) clear(mask, w.j1, w.i1, w.j2, w.i2);

  const geom_detail::walk_end end = geom_detail::walk_from_first(static_cast<int64_t>(n), pe, [&](int64_t a, int64_t) {
    const R xa = xv[static_cast<size_t>(a - 1)], ya = yv[static_cast<size_t>(a - 1)];
    const R xb = xv[static_cast<size_t>(a)], yb = yv[static_cast<size_t>(a)];
    // The clamp to j2 + 1 makes an edge wholly above the window span no rows, and likewise one
    // wholly below it. The row ranges are half open: with dy = 10 an edge from y = 12 to 20 has
    // rows 2 and 3 and crosses row 2, while the next edge from 20 to 30 crosses only row 3. A
    // vertex lying on a node row is therefore not counted twice when the boundary runs on upward.
    const int64_t ra = std::clamp<int64_t>(index_of(ya / dy), j1, j2 + 1);
    const int64_t rb = std::clamp<int64_t>(index_of(yb / dy), j1, j2 + 1);
    // Node rows from the lower end's row up to the upper end's row minus one are crossed.
    for (int64_t r = std::min(ra, rb); r < std::max(ra, rb); ++r) {
      const R y = static_cast<R>(r) * dy;
      R x = xa;
      // A vertical edge has no finite slope and keeps x = xa. A horizontal edge has equal rows at
      // both ends and never gets here, so m is not zero because of it.
      if (xa != xb) {
        const R m = (yb - ya) / (xb - xa);
        x = (xa * m - ya + y) / m;
      }
      // q is the crossing measured in columns. If it lies on a node within the comparison
      // tolerance, that node is marked directly, because the parity count alone would start the
      // inside only at the next column: q = 2.0 falls in cell 3.
      const R q = x / dx;
      const R nq = std::round(q);
      if (compare_real(static_cast<float>(q), static_cast<float>(nq)) == 0 && nq >= R(i1) && nq <= R(i2))
        mask(r, static_cast<int64_t>(nq)) = -1;  // the boundary passes through this node
      // A crossing at q = 2.3 is counted in column 3, the first node to its right, where the scan
      // must flip. Crossings beyond i2 are dropped, as no node follows them in the window. The
      // count is raised as an unsigned byte, so it wraps on overflow but keeps the parity, which
      // is all the scan reads.
      const int64_t c = index_of(q);
      auto bump = [&](int64_t col) { cnt(r, col) = static_cast<int8_t>(static_cast<uint8_t>(cnt(r, col)) + 1u); };
      if (c < i1) bump(i1);  // crossings left of the range keep the parity right
      else if (c <= i2) bump(c);
    }
    return false;
  });
  if (end == geom_detail::walk_end::invalid)
    geom_detail::internal_fault("Invalid number of polygons in region sent to grid_inside_polygon routine [1] - contact ");

  // The constant is rounded to the nearest whole number, halves away from zero, so 2.5 is stored
  // or added as 3.
  const int32_t iv = static_cast<int32_t>(std::lround(st.how.value));
  int32_t count = 0;
  for (int64_t j = j1; j <= j2; ++j) {
    bool inside = false;
    for (int64_t i = i1; i <= i2; ++i) {
      if ((cnt(j, i) & 1) != 0) inside = !inside;
      // Boundary nodes count as inside even where the parity says outside. They turn from -1 into
      // 1 below, so no -1 is left in the window after the scan.
      if (!inside && mask(j, i) != -1) continue;
      mask(j, i) = 1;
      ++count;
      if (!st.assign) continue;
      // The integer setting is tested first and wins over the constant one. The target array is
      // checked at each node, since its bounds may differ from those of mask.
      if (st.how.is_integer) {
        if (!ig || !holds(*ig, j, i)) undefined_array("ig");
        (*ig)(j, i) = st.how.add ? (*ig)(j, i) + iv : iv;
      } else if (st.how.is_constant) {
        if (!rg || !holds(*rg, j, i)) undefined_array("rg");
        (*rg)(j, i) = st.how.add ? (*rg)(j, i) + st.how.value : st.how.value;
      } else if (n == 5) {
        if (zv.size() < 3) undefined_array("z");
        if (!rg || !holds(*rg, j, i)) undefined_array("rg");
        float z = 0.0f;
        const std::array<R, 3> tx{xv[0], xv[1], xv[2]}, ty{yv[0], yv[1], yv[2]};
        const std::array<float, 3> tz{zv[0], zv[1], zv[2]};
        // The coordinate type selects the routine at compile time, because the vertex arrays of
        // one precision do not fit the other's parameters. The node stands at x = i * dx, y = j *
        // dy.
        if constexpr (std::is_same_v<R, float>)
          interpolate_triangle_no_checks(static_cast<R>(i) * dx, static_cast<R>(j) * dy, tx, ty, tz, z);
        else
          interpolate_triangle_no_checks_8(static_cast<R>(i) * dx, static_cast<R>(j) * dy, tx, ty, tz, z);
        (*rg)(j, i) = st.how.add ? (*rg)(j, i) + z : z;
      }
    }
  }
  return count;
}

}  // namespace

// The axes are turned by angle, in radians, about (x0, y0): with a quarter turn, a point one unit
// above the origin gets u = 1 and v near 0. The offset is subtracted in double before narrowing,
// which keeps digits that large coordinates would lose in single precision. The shortest span sets
// how many points are converted.
void geo_shift(std::span<const double> x, std::span<const double> y, double x0, double y0, float angle,
               std::span<float> u, std::span<float> v) {
  const size_t n = std::min({x.size(), y.size(), u.size(), v.size()});
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  for (size_t k = 0; k < n; ++k) {
    u[k] = static_cast<float>(c * (x[k] - x0) + s * (y[k] - y0));
    v[k] = static_cast<float>(c * (y[k] - y0) - s * (x[k] - x0));
  }
}

void set_sub_grid_area(std::span<const float> x, std::span<const float> y, float cell, int32_t nrow, int32_t ncol,
                       int32_t& j1, int32_t& i1, int32_t& j2, int32_t& i2, float& xmin, float& ymin, float& xmax,
                       float& ymax) {
  // An empty list returns the range 0 to 0, which a loop over inclusive limits would still visit
  // once.
  const size_t n = std::min(x.size(), y.size());
  if (n == 0) {
    j1 = i1 = j2 = i2 = 0;
    xmin = ymin = xmax = ymax = 0.0f;
    return;
  }
  extremes(x, y, n, xmin, ymin, xmax, ymax);
  const auto t = [&](float a) { return index_of(a / cell); };
  // The lower limits stop at 0, not 1, and no margins apply, unlike the window of the fill. With
  // cell = 10 and x from 12 to 37 the columns are 2 to 4; an outline right of the grid gives i1
  // above i2.
  i1 = t(xmin) > 0 ? static_cast<int32_t>(t(xmin)) : 0;
  j1 = t(ymin) > 0 ? static_cast<int32_t>(t(ymin)) : 0;
  i2 = static_cast<int32_t>(std::min<int64_t>(t(xmax), ncol));
  j2 = static_cast<int32_t>(std::min<int64_t>(t(ymax), nrow));
}

// ig and rg may be unallocated as long as the settings do not select them for writing.
int32_t fill_grid_inside_polygon(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt,
                                 fv::farray<int32_t, 2>& ig, fv::farray<float, 2>& rg, int32_t nrow, int32_t ncol,
                                 float dx, float dy, const fill_settings& settings, grid_window& window,
                                 std::span<const float> xv, std::span<const float> yv, std::span<const float> zv,
                                 std::span<const int32_t> pe) {
  return fill<float>(mask, cnt, &ig, &rg, nrow, ncol, dx, dy, settings, window, xv, yv, zv, pe);
}

int32_t fill_grid_inside_polygon_8(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt,
                                   fv::farray<int32_t, 2>& ig, fv::farray<float, 2>& rg, int32_t nrow, int32_t ncol,
                                   double dx, double dy, const fill_settings& settings, grid_window& window,
                                   std::span<const double> xv, std::span<const double> yv,
                                   std::span<const float> zv, std::span<const int32_t> pe) {
  return fill<double>(mask, cnt, &ig, &rg, nrow, ncol, dx, dy, settings, window, xv, yv, zv, pe);
}

// Here ig and rg may be null; a null or too small array stops the program only when the settings
// ask for a value to be written to it.
int32_t fill_grid_inside_polygon_op(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt, int32_t nrow,
                                    int32_t ncol, float dx, float dy, const fill_settings& settings,
                                    grid_window& window, std::span<const float> xv, std::span<const float> yv,
                                    std::span<const int32_t> pe, fv::farray<int32_t, 2>* ig, fv::farray<float, 2>* rg,
                                    std::span<const float> zv) {
  return fill<float>(mask, cnt, ig, rg, nrow, ncol, dx, dy, settings, window, xv, yv, zv, pe);
}

// Cell (j, i) spans x from (i - 1) * dx to i * dx and y likewise, and node (j, i) is its upper
// right corner. A cell is flagged when its centre is inside, when an outline edge meets one of its
// sides, or when an outline vertex lies in it.
int32_t find_sgs_grid_inside_tin(fv::farray<int8_t, 2>& cellmask, fv::farray<int8_t, 2>& nodemask, int32_t nrow,
                                 int32_t ncol, float dx, float dy, int32_t rm, int32_t cm, bool reset,
                                 grid_window& window, std::span<const float> xv, std::span<const float> yv,
                                 std::span<const int32_t> pe) {
  window = grid_window{};
  const size_t n = std::min(xv.size(), yv.size());
  if (n < 1) return 0;
  // The range starts one cell lower than the node fill's: no +1 at the start.
  window = window_of(xv, yv, n, dx, dy, nrow, ncol, rm, cm, 0);
  const int64_t j1 = window.j1, j2 = window.j2, i1 = window.i1, i2 = window.i2;
  if (j2 < j1 || i2 < i1) return 0;
  const float xmin = *std::min_element(xv.begin(), xv.begin() + static_cast<std::ptrdiff_t>(n));
  if (reset) {
    clear(cellmask, window.j1, window.i1, window.j2, window.i2);
    clear(nodemask, window.j1, window.i1, window.j2, window.i2);
  }
  // Neighbours may lie off the arrays, for instance node row 0, and are then skipped.
  auto flag = [](fv::farray<int8_t, 2>& a, int64_t j, int64_t i) {
    if (holds(a, j, i)) a(j, i) = 1;
  };
  auto corners = [&](int64_t j, int64_t i) {
    flag(cellmask, j, i);
    flag(nodemask, j - 1, i - 1);
    flag(nodemask, j - 1, i);
    flag(nodemask, j, i - 1);
    flag(nodemask, j, i);
  };
  // Whether the segment meets an outline edge (k, k+1), k = 1..N-2.
  auto meets_outline = [&](float ax, float ay, float bx, float by) {
    // The list ends with its first two vertices repeated, so a triangle has n = 5 and k runs over
    // 0, 1 and 2. Writing k + 2 < n avoids unsigned wrap-around for short lists.
    for (size_t k = 0; k + 2 < n; ++k)
      if (intersect_line(ax, ay, bx, by, xv[k], yv[k], xv[k + 1], yv[k + 1])) return true;
    return false;
  };
  for (int64_t j = j1; j <= j2; ++j) {
    for (int64_t i = i1; i <= i2; ++i) {
      const float xr = static_cast<float>(i) * dx, xl = static_cast<float>(i - 1) * dx;
      const float yt = static_cast<float>(j) * dy, yb = static_cast<float>(j - 1) * dy;
      const float xc = (static_cast<float>(i) - 0.5f) * dx, yc = (static_cast<float>(j) - 0.5f) * dy;
      if (inside_polygon(xc, yc, xv, yv, xmin, pe)) corners(j, i);
      // Only the right and top sides are tested, each for both cells sharing it. The left and
      // bottom sides are tested from the neighbouring cells, which is why the window starts one
      // cell lower.
      if (meets_outline(xr, yt, xr, yb)) {
        flag(cellmask, j, i);
        flag(cellmask, j, i + 1);
        flag(nodemask, j - 1, i);
        flag(nodemask, j, i);
      }
      if (meets_outline(xr, yt, xl, yt)) {
        flag(nodemask, j, i);
        flag(cellmask, j, i);
        flag(cellmask, j + 1, i);
        flag(nodemask, j, i - 1);
      }
      // The vertex search is needed only for cells not flagged yet, such as one holding a small
      // triangle that misses the centre and all sides.
      if (holds(cellmask, j, i) && cellmask(j, i) == 1) continue;
      const float cx[6] = {xr, xr, xl, xl, xr, xr};
      const float cy[6] = {yt, yb, yb, yt, yt, yb};
      static const int32_t cell_pe[1] = {5};
      for (size_t k = 0; k + 2 < n; ++k) {
        if (inside_polygon(xv[k], yv[k], cx, cy, xl, cell_pe)) {
          corners(j, i);
          break;
        }
      }
    }
  }
  // Counting waits until all cells are visited, because a cell can also be flagged from its
  // neighbour. Flags set one cell beyond the window are not counted.
  int32_t count = 0;
  for (int64_t j = j1; j <= j2; ++j)
    for (int64_t i = i1; i <= i2; ++i)
      if (holds(cellmask, j, i) && cellmask(j, i) == 1) ++count;
  return count;
}

// Offsets are counted in cells and turned by c and s, so any cell size must already be contained
// in those two factors. With di = 2 and dj = 1, code C gives the offsets 1.5 and 0.5.
void geom_rl_cell_coords(int32_t j, int32_t i, int32_t j0, int32_t i0, double x0, double y0, double c, double s,
                         std::string_view code, std::span<double> x, std::span<double> y) {
  const double di = i - i0, dj = j - j0;
  auto put = [&](size_t k, double a, double b) {
    // Points beyond the end of x or y are dropped, so a short span receives only the leading ones.
    if (k < x.size() && k < y.size()) {
      x[k] = x0 + c * a - s * b;
      y[k] = y0 + s * a + c * b;
    }
  };
  auto mean = [&](double a1, double b1, double a2, double b2) { put(0, 0.5 * (a1 + a2), 0.5 * (b1 + b2)); };
  // Trailing blanks are ignored, but case matters, and an unknown or blank code is a fatal fault.
  const std::string k = gen_string::trim_right(code);
  if (k == "H") {
    put(0, di, dj);
  } else if (k == "C") {
    mean(di - 1, dj - 1, di, dj);
  } else if (k == "U") {
    mean(di, dj - 1, di, dj);
  } else if (k == "U-FACE") {
    put(0, di, dj);
    put(1, di, dj - 1);
  } else if (k == "V") {
    mean(di - 1, dj, di, dj);
  } else if (k == "V-FACE") {
    put(0, di - 1, dj);
    put(1, di, dj);
  } else if (k == "GRD") {
    put(0, di, dj);
    put(1, di, dj - 1);
    put(2, di - 1, dj - 1);
    put(3, di - 1, dj);
    put(4, di, dj);
  } else {
    geom_detail::internal_fault("should not be here [geom_rl_cell_coords].  Contact ", ".");
  }
}

}  // namespace geom_mod

// The chain of regular-grid cells a straight segment passes through, found by the crossings of
// the segment with the cells' row and column centre lines (rows at v = (j - 0.5) dy, columns at
// u = (i - 0.5) dx).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/fortran_io.hpp"
#include "util/geom_detail.hpp"
#include "util/geom_mod.hpp"

namespace geom_mod {

namespace {

// Absolute bound in the units of the coordinates, not scaled by the cell size: a segment whose
// ends differ by less than this on both axes is handled as a point.
constexpr float end_tolerance = 1e-4f;

// Cells count from 1 and own their lower edge: with size 10, a = 25 gives 2.5, cut to 2, so cell
// 3, while a = 20 also gives 3.
int32_t cell_index(float a, float size) { return static_cast<int32_t>(std::trunc(a / size)) + 1; }

// Clears lists and count together, so a reused walk keeps no cells of an earlier segment; append
// continues from n.
void start_walk(cell_walk& w) {
  w = cell_walk{};
}

// The lists take only the start cell, while the last cell is recorded separately and may differ
// when a tiny segment straddles a cell edge. The caller chooses n, which may be 0 although the
// lists hold one entry.
void single_cell(cell_walk& w, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t n) {
  w.jlist = {r1};
  w.ilist = {c1};
  w.n = n;
  w.jfirst = r1;
  w.ifirst = c1;
  w.jlast = r2;
  w.ilast = c2;
}

[[noreturn]] void limit_exceeded(int32_t limit) {
  geom_detail::internal_fault(
      "SORRY - Exceeded limit of" + fortran_io::edit_i(limit, 9) + " HX cells per HX polyline segment.  Contact ", ".");
}

// Keeps n equal to the length of both lists. Exactly limit cells pass; the next one ends the run
// before it is stored.
void append(cell_walk& w, int32_t j, int32_t i, int32_t limit) {
  if (++w.n > limit) limit_exceeded(limit);
  w.jlist.push_back(j);
  w.ilist.push_back(i);
}

// Needs at least one cell, since front and back are undefined on empty vectors.
void ends_from_lists(cell_walk& w) {
  w.jfirst = w.jlist.front();
  w.ifirst = w.ilist.front();
  w.jlast = w.jlist.back();
  w.ilast = w.ilist.back();
}

// A stretch of a row or column centre line.
struct centre_line {
  float ax, ay, bx, by;
};

// The cell holding the crossing of the segment with the line.
void append_crossing(cell_walk& w, float x1, float y1, float x2, float y2, const centre_line& l, float dx, float dy,
                     int32_t limit, const char* fault) {
  float xq = 0.0f, yq = 0.0f;
  // Callers come here only after a crossing was found, so a parallel result means the two tests
  // disagree and there is no point to take a cell from.
  if (!intersection_point(x1, y1, x2, y2, l.ax, l.ay, l.bx, l.by, xq, yq)) geom_detail::internal_fault(fault);
  append(w, cell_index(yq, dy), cell_index(xq, dx), limit);
}

// P lies on a centre line of cell (r, c) within the cell.
bool on_centre_line(float x, float y, int32_t r, int32_t c, float dx, float dy) {
  const float uc = (static_cast<float>(c) - 0.5f) * dx, vc = (static_cast<float>(r) - 0.5f) * dy;
  // Either the point is at the row's centre height and within the column's width, or the reverse.
  // The limits are inclusive and, like the equalities, carry compare_real's relative tolerance.
  return (compare_real(vc, y) == 0 && compare_real(x, uc - dx / 2.0f) >= 0 && compare_real(x, uc + dx / 2.0f) <= 0) ||
         (compare_real(uc, x) == 0 && compare_real(y, vc - dy / 2.0f) >= 0 && compare_real(y, vc + dy / 2.0f) <= 0);
}

// gridline_4 (ends false) and gridline_5 (ends true).
void dominant_axis_walk(bool ends, float x1, float y1, float x2, float y2, bool single, float dx, float dy,
                        cell_walk& w, int32_t limit, int32_t joff, int32_t ioff) {
  start_walk(w);
  // Indices stay without offsets until the end, because the centre lines below are computed from
  // them.
  const int32_t r1 = cell_index(y1, dy), c1 = cell_index(x1, dx), r2 = cell_index(y2, dy), c2 = cell_index(x2, dx);
  if (single) return single_cell(w, r1, c1, r2, c2, 1);
  if (same_point(x1, y1, x2, y2, end_tolerance)) return single_cell(w, r1, c1, r2, c2, 0);
  const int32_t dr = r2 - r1, dc = c2 - c1;
  const int32_t steps = std::max(std::abs(dr), std::abs(dc)) + 1;
  // One cell of margin on each side makes the centre lines reach beyond the segment, so a crossing
  // is not lost at a line's own end.
  const float umin = std::min(x1, x2) - dx, umax = std::max(x1, x2) + dx;
  const float vmin = std::min(y1, y2) - dy, vmax = std::max(y1, y2) + dy;
  // Dominance goes by length, not by cells crossed; a tie walks along the columns.
  const bool along_columns = std::fabs(y2 - y1) <= std::fabs(x2 - x1);
  const int32_t sc = dc < 0 ? -1 : 1, sr = dr < 0 ? -1 : 1;
  const char* main_fault = ends ? (along_columns ? "Should not be here - gridline_5 - intersection point 3 - contact "
                                                 : "Should not be here - gridline_5 - intersection point 1 - contact ")
                                : (along_columns ? "Should not be here - gridline - intersection point 3 - contact "
                                                 : "Should not be here - gridline - intersection point 1 - contact ");
  const char* end_fault = along_columns ? "Should not be here - gridline - intersection point 4 - contact "
                                        : "Should not be here - gridline - intersection point 2 - contact ";
  // The centre line of column c from v = lo to hi, and of row r from u = lo to hi.
  auto column_line = [&](int32_t c, float lo, float hi) {
    const float uc = (static_cast<float>(c) - 0.5f) * dx;
    return centre_line{uc, lo, uc, hi};
  };
  auto row_line = [&](int32_t r, float lo, float hi) {
    const float vr = (static_cast<float>(r) - 0.5f) * dy;
    return centre_line{lo, vr, hi, vr};
  };
  // Class 3 excludes a segment lying on the centre line (-1), and its half-open range counts a
  // touch by one end point of the segment but not by the other.
  auto crosses = [&](const centre_line& l) { return intersect_line_v2(x1, y1, x2, y2, l.ax, l.ay, l.bx, l.by) == 3; };
  // With dx = dy = 10, (2, 3) to (38, 14) runs from row 1, column 1 to row 2, column 4, so steps =
  // 4. The column lines u = 5, 15, 25, 35 are met at v of about 3.9, 7.0, 10.03 and 13.1, giving
  // rows 1, 1, 2, 2.
  for (int32_t k = 1; k <= steps; ++k) {
    // Taking the cell here and skipping the crossing tests keeps the first step from adding it
    // twice.
    if (ends && k == 1 && on_centre_line(x1, y1, r1, c1, dx, dy)) {
      append(w, r1, c1, limit);
      continue;
    }
    if (ends && k == steps && steps > 1 && on_centre_line(x2, y2, r2, c2, dx, dy)) {
      append(w, r2, c2, limit);
      continue;
    }
    // The main step crosses the centre line of the current column (or row).
    const int32_t m = along_columns ? c1 + (k - 1) * sc : r1 + (k - 1) * sr;
    const centre_line main = along_columns ? column_line(m, vmin, vmax) : row_line(m, umin, umax);
    if (crosses(main)) {
      append_crossing(w, x1, y1, x2, y2, main, dx, dy, limit, main_fault);
      continue;
    }
    // An inner step without a crossing adds no cell. An end step can miss because the segment
    // starts past, or stops short of, its cell's centre: starting at u = 7 with dx = 10 never
    // meets u = 5.
    if (k != 1 && k != steps) continue;
    // At the ends, the other axis's centre line through the end cell: across the whole box, or
    // (gridline_5) only the part inside the current cell.
    const int32_t f = along_columns ? (k == 1 ? r1 : r2) : (k == 1 ? c1 : c2);
    const float centre = (static_cast<float>(m) - 0.5f) * (along_columns ? dx : dy);
    const float half = (along_columns ? dx : dy) / 2.0f;
    const centre_line fall = along_columns ? row_line(f, ends ? centre - half : umin, ends ? centre + half : umax)
                                           : column_line(f, ends ? centre - half : vmin, ends ? centre + half : vmax);
    // When the other centre line is missed too, the end cell is left out of the walk.
    if (!crosses(fall)) continue;
    // The shortened line already confines the crossing to cell (f, m), so its indices are used
    // directly; the full-width line may be crossed in another cell, which must be computed from
    // the point.
    if (ends) append(w, along_columns ? f : m, along_columns ? m : f, limit);
    else append_crossing(w, x1, y1, x2, y2, fall, dx, dy, limit, end_fault);
  }
  // With no crossing the lists stay empty and the first and last cells 0. Offsets go in before the
  // ends are copied, so both agree.
  if (w.n >= 1) {
    for (int32_t& j : w.jlist) j += joff;
    for (int32_t& i : w.ilist) i += ioff;
    ends_from_lists(w);
  }
}

}  // namespace

// From (2, 3) to (6, 1) the differences are 4 and -2, so m = 4, di = 1, dj = -0.5 and n = 5. Equal
// cells give zero increments and n = 1, the test on m avoiding 0/0.
void gridline(int32_t& i1, int32_t& j1, int32_t& i2, int32_t& j2, int32_t& n, float& di, float& dj) {
  if (i1 <= 0) i1 = i2;
  if (i2 <= 0) i2 = i1;
  if (j1 <= 0) j1 = j2;
  if (j2 <= 0) j2 = j1;
  const int32_t ddi = i2 - i1, ddj = j2 - j1;
  const float m = static_cast<float>(std::max(std::abs(ddi), std::abs(ddj)));
  di = m > 0.5f ? static_cast<float>(ddi) / m : 0.0f;
  dj = m > 0.5f ? static_cast<float>(ddj) / m : 0.0f;
  n = static_cast<int32_t>(std::trunc(m + 1.5f));
}

// Shares b out over the steps as p and a as q: a longest index difference of 4 with a = 2, b = 8
// gives n = 5, p = 2, q = 0.5.
void gridline_2(int32_t i1, int32_t j1, int32_t i2, int32_t j2, int32_t& n, float& p, float& q, float a, float b) {
  const float m = static_cast<float>(std::max(std::abs(i2 - i1), std::abs(j2 - j1)));
  n = static_cast<int32_t>(m) + 1;
  p = m > 0.5f ? b / m : 0.0f;
  q = m > 0.5f ? a / m : 0.0f;
}

void gridline_28(int32_t i1, int32_t j1, int32_t i2, int32_t j2, int32_t& n, double& p, double& q, double a,
                 double b) {
  const double m = static_cast<double>(std::max(std::abs(i2 - i1), std::abs(j2 - j1)));
  n = static_cast<int32_t>(m) + 1;
  p = m > 0.5 ? b / m : 0.0;
  q = m > 0.5 ? a / m : 0.0;
}

void gridline_3(float x1, float y1, float x2, float y2, float dx, float dy, cell_walk& w, int32_t limit) {
  start_walk(w);
  const int32_t r1 = cell_index(y1, dy), c1 = cell_index(x1, dx), r2 = cell_index(y2, dy), c2 = cell_index(x2, dx);
  // A point-like segment counts as one cell here, where dominant_axis_walk reports 0.
  if (same_point(x1, y1, x2, y2, end_tolerance)) return single_cell(w, r1, c1, r2, c2, 1);
  const float umin = std::min(x1, x2) - dx, umax = std::max(x1, x2) + dx;
  const float vmin = std::min(y1, y2) - dy, vmax = std::max(y1, y2) + dy;
  // First and last rows (columns) from the start's to the end's whose centre line the segment
  // meets, 0 when none; a segment lying on a centre line does not count for it.
  auto crossed = [&](int32_t from, int32_t to, float size, float p1, float p2, auto line) {
    int32_t first = 0, last = 0;
    for (int32_t k = from, s = to >= from ? 1 : -1;; k += s) {
      const float centre = (static_cast<float>(k) - 0.5f) * size;
      // The exact comparison is needed because intersect_line returns true for collinear segments.
      if (!(p1 == centre && p2 == centre) && line(centre)) {
        if (first == 0) first = k;
        last = k;
      }
      if (k == to) break;
    }
    return std::pair<int32_t, int32_t>{first, last};
  };
  const auto [jf, jl] = crossed(r1, r2, dy, y1, y2, [&](float vr) { return intersect_line(x1, y1, x2, y2, umin, vr, umax, vr); });
  const auto [jfc, jlc] =
      crossed(c1, c2, dx, x1, x2, [&](float uc) { return intersect_line(x1, y1, x2, y2, uc, vmin, uc, vmax); });
  w.jfirst = jf;
  w.jlast = jl;
  w.ifirst = jfc;
  w.ilast = jlc;
  // A short segment can miss every centre line; the walk then ends with n = 0 and empty lists,
  // which ends_from_lists could not take.
  if (jf == 0 && jfc == 0) return;
  // The axis with the wider range of crossed lines leads, and columns win a tie. Rows 2 to 5
  // against columns 3 to 4 walk along the rows with n = 4.
  const bool along_rows = jf != 0 && (jfc == 0 || std::abs(jl - jf) > std::abs(jlc - jfc));
  const int32_t n = std::max(std::abs(jl - jf), std::abs(jlc - jfc)) + 1;
  if (n > limit) limit_exceeded(limit);
  for (int32_t k = 1; k <= n; ++k) {
    float xq = 0.0f, yq = 0.0f;
    if (along_rows) {
      const int32_t r = jf + (k - 1) * (jl < jf ? -1 : 1);
      const float vr = (static_cast<float>(r) - 0.5f) * dy;
      if (!intersection_point(x1, y1, x2, y2, umin, vr, umax, vr, xq, yq))
        geom_detail::internal_fault("should not be here - gridline - intersection point - contact ");
      w.jlist.push_back(r);
      w.ilist.push_back(cell_index(xq, dx));
    } else {
      const int32_t c = jfc + (k - 1) * (jlc < jfc ? -1 : 1);
      const float uc = (static_cast<float>(c) - 0.5f) * dx;
      if (!intersection_point(x1, y1, x2, y2, uc, vmin, uc, vmax, xq, yq))
        geom_detail::internal_fault("Should not be here - gridline - intersection point 2 - contact ");
      w.jlist.push_back(cell_index(yq, dy));
      w.ilist.push_back(c);
    }
  }
  w.n = n;
  // Replaces the crossed ranges stored above with the cells actually listed; on the axis not
  // walked these can differ, for instance where no line was crossed and the range was 0.
  ends_from_lists(w);
}

void gridline_4(float x1, float y1, float x2, float y2, bool single, float dx, float dy, cell_walk& walk,
                int32_t limit, int32_t joff, int32_t ioff) {
  dominant_axis_walk(false, x1, y1, x2, y2, single, dx, dy, walk, limit, joff, ioff);
}

// Only the first and last steps differ from gridline_4; inner steps use the same crossings.
void gridline_5(float x1, float y1, float x2, float y2, bool single, float dx, float dy, cell_walk& walk,
                int32_t limit, int32_t joff, int32_t ioff) {
  dominant_axis_walk(true, x1, y1, x2, y2, single, dx, dy, walk, limit, joff, ioff);
}

}  // namespace geom_mod

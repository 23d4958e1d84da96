// GIS objects onto a regular grid: points by the cell they fall in, lines by the cells their
// segments cross (the centre-line walk of geom_mod::gridline_5), regions by the scan-line fill of
// geom_mod::fill_grid_inside_polygon at the grid positions asked for.
#include "gis/gis_link_mod_grid.hpp"

#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "util/entex.hpp"
#include "util/geom_mod.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

namespace {

namespace gd = gis_link_detail;

constexpr int32_t max_crossed = 10000;  // cells listed per segment

// False for a null or unallocated array as well as for an index outside it; the bounds are read
// only once the array is known to be allocated. Here j is the first dimension and i the second.
template <typename T>
bool holds(const fv::farray<T, 2>* a, int64_t j, int64_t i) {
  return a != nullptr && a->allocated() && j >= a->lbound(1) && j <= a->ubound(1) && i >= a->lbound(2) &&
         i <= a->ubound(2);
}

// A grid the mode writes must have been handed over: writing nowhere would lose the values.
template <typename T>
T* need(T* a, const char* name) {
  if (a == nullptr || !a->allocated())
    gd::internal(std::string("Should not be here [gisAssignToRavlenGrid - target grid ") + name +
                 " not given] - contact ");
  return a;
}

// Rounding and clamping are done in double because 2147483647 has no exact float. Thus 2.5 gives
// 3, -2.5 gives -3 and 3.0e9 is held at 2147483647 before the cast.
int32_t nearest(float v) {
  const double r = std::round(static_cast<double>(v));  // halves away from zero
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The test goes by the kind flags alone. Objects that fail it are still read from the layer,
// through skip_parts, and then reported by ignored.
bool supported(const gisobject& o) {
  return o.ispoint || o.ismultipoint || o.isline || o.ispline || o.isplinemulti || o.isregion;
}

// Carries one part at a time onto the grid. It keeps references to the caller's grid, options and
// targets, so it must not outlive them. value_, xl_ and yl_ are working state that part() refills
// and that cell() and region() read, so one instance serves a whole layer, part after part.
class assigner {
 public:
  assigner(const ravlen_grid& g, const grid_assign_options& o, grid_targets& t) : g_(g), o_(o), t_(t) {}

  /// One part of n vertices (0-based spans) of an object of the record's kind with its value.
  void part(const gisobject& obj, std::span<const double> x, std::span<const double> y, int32_t n, float value,
            grid_assign_result& r) {
    value_ = value;
    // The count is cut to the shorter span: n = 5 with spans of 4 and 6 gives 4, and a negative n
    // gives 0. The calls to first(n) below rely on this.
    n = std::max(0, std::min({n, static_cast<int32_t>(x.size()), static_cast<int32_t>(y.size())}));
    xl_.assign(static_cast<size_t>(n), 0.0f);
    yl_.assign(static_cast<size_t>(n), 0.0f);
    // From here on the work is done in local coordinates, measured from the window corner along
    // the turned axes; the map coordinates are not used again.
    geom_mod::geo_shift(x.first(static_cast<size_t>(n)), y.first(static_cast<size_t>(n)), g_.x0, g_.y0, g_.angle, xl_,
                        yl_);
    const bool line = obj.isline || obj.ispline || obj.isplinemulti;
    r = grid_assign_result{};
    if (line) {
      // A line has no single index window, so the row fields carry its vertex range instead.
      r.j1 = 2;
      r.j2 = n;
    } else {
      float xmin, ymin, xmax, ymax;
      // The loop at the end of this method runs over this index window. A region only hands it
      // back in the result, because region() tests the whole array.
      geom_mod::set_sub_grid_area(xl_, yl_, g_.dx, g_.nrow, g_.ncol, r.j1, r.i1, r.j2, r.i2, xmin, ymin, xmax, ymax);
    }
    const std::string vtext = gen_string::trim_right(
        (o_.integer ? string_mod::ainteger(nearest(value)) : string_mod::areal(value)).substr(0, 20));
    const std::string kind = gen_string::trim_right(obj.kindname);
    // The message is left without a line end on purpose: the count printed after the assignment
    // completes it.
    if (obj.isregion) {
      std::cout << "...GIS " << kind << " (" << fortran_io::edit_i(n, 6) << " vertices /"
                << fortran_io::edit_i(obj.nrings, 3) << " polygons) assigned " << vtext << " to";
    } else {
      std::cout << "...GIS " << kind << " (" << fortran_io::edit_i(n, 6) << " vertices) assigned a value of " << vtext
                << " to";
    }
    if (obj.isregion) {
      r.count = region(obj);
    } else if (line) {
      // Segment k joins vertices k-1 and k, which are elements k-2 and k-1 of the 0-based vectors.
      // A part with fewer than two vertices has no segment and leaves the count at 0.
      for (int32_t k = 2; k <= n; ++k) {
        geom_mod::cell_walk walk;
        geom_mod::gridline_5(xl_[static_cast<size_t>(k - 2)], yl_[static_cast<size_t>(k - 2)],
                             xl_[static_cast<size_t>(k - 1)], yl_[static_cast<size_t>(k - 1)], false, g_.dx, g_.dy,
                             walk, max_crossed, 0, 0);
        // Each segment is walked on its own, with no record of earlier cells, so a cell listed for
        // two segments is written and counted twice.
        for (int32_t c = 0; c < walk.n; ++c) {
          const int32_t j = walk.jlist[static_cast<size_t>(c)], i = walk.ilist[static_cast<size_t>(c)];
          // A segment may run outside the window; cells beyond it are passed over here, even where
          // the larger target array would still hold them.
          if (j >= 1 && j <= g_.nrow && i >= 1 && i <= g_.ncol) r.count += cell(j, i);
        }
        // These are set anew for each segment, so after the loop i2 is the number of cells listed
        // for the last segment, while count has summed the writes of them all.
        r.i1 = 1;
        r.i2 = walk.n;
      }
    } else {
      for (int32_t i = std::max(r.i1, 1); i <= r.i2; ++i)
        for (int32_t j = std::max(r.j1, 1); j <= r.j2; ++j) r.count += cell(j, i);
    }
    const bool positions = o_.four_positions || o_.faces || o_.centres_and_faces;
    std::cout << fortran_io::edit_i(r.count, 6) << (positions ? " points" : " cells") << '\n' << std::flush;
  }

 private:
  // Window cell (j, i) of a point or line; the positions written, 0 where the arrays end.
  int32_t cell(int32_t j, int32_t i) {
    // The sum is formed in 64 bits so that it cannot overflow. With joff = 10, window row 1 is
    // array row 11.
    const int64_t J = static_cast<int64_t>(j) + g_.joff, I = static_cast<int64_t>(i) + g_.ioff;
    // Integer mode is decided first: the code at the centre is replaced, and faces, add and halve
    // play no part.
    if (o_.integer) {
      auto* a = need(t_.code_c, "code at centres");
      if (!holds(a, J, I)) return 0;
      (*a)(J, I) = nearest(value_);
      return 1;
    }
    if (!o_.faces) {
      auto* a = need(t_.value_c, "value at centres");
      if (!holds(a, J, I)) return 0;
      (*a)(J, I) = value_;
      return 1;
    }
    // The four faces of the cell: its own x and y faces and those of its left and lower neighbours.
    const float inc = o_.halve ? value_ / 2.0f : value_;
    // Two neighbouring crossed cells share a face and both write it. Adding 10 with halve puts 5
    // on that face from each cell, 10 in total; without halve it would receive 20. Without add the
    // full value is set and halve has no effect.
    int32_t written = 0;
    // A face outside the array is passed over and not counted. Array cell (1, 1) has its left and
    // lower faces at index 0, so it writes two positions instead of four.
    const auto put = [&](fv::farray<float, 2>* a, int64_t jj, int64_t ii) {
      if (!holds(a, jj, ii)) return;
      (*a)(jj, ii) = o_.add ? (*a)(jj, ii) + inc : value_;
      ++written;
    };
    // Both grids are asked for before the first write, so a missing y grid is reported before the
    // x grid has been changed.
    auto* ax = need(t_.value_x, "value at x faces");
    auto* ay = need(t_.value_y, "value at y faces");
    put(ax, J, I);
    put(ax, J, I - 1);
    put(ay, J, I);
    put(ay, J - 1, I);
    return written;
  }

  // Tests the grid positions against the polygon in one or more fills and returns the sum of their
  // counts. All work arrays have the full shape of the targets, not that of the window, because
  // the fills address array elements directly.
  int32_t region(const gisobject& obj) {
    const int64_t m1 = std::max(g_.m1, 0), m2 = std::max(g_.m2, 0);
    fv::farray<int8_t, 2> mask, cnt;
    fv::farray<int32_t, 2> itmp;
    fv::farray<float, 2> rtmp;
    try {
      mask.allocate(m1, m2);
      cnt.allocate(m1, m2);
      itmp.allocate(m1, m2);
      rtmp.allocate(m1, m2);
    } catch (const std::bad_alloc&) {
      std::cout << "ERROR - Could not allocate memory (RAM) for Inside Region == Method B." << '\n' << std::flush;
      exits();
    }
    mask.fill(0);
    cnt.fill(0);
    itmp.fill(0);
    rtmp.fill(0.0f);
    // Ring entries start at element 1 of parts, so element 0 is stepped over. A region that states
    // no rings is still handled as one, which needs parts to hold at least two elements.
    const int32_t nr = std::max(obj.nrings, 1);
    const std::span<const int32_t> pe(obj.parts.data() + 1, static_cast<size_t>(nr));
    geom_mod::fill_settings st;
    // These settings are shared by all fills of the region; each fill takes a copy and can only
    // switch the assignment off.
    st.assign = o_.assign_values;
    st.how.is_integer = o_.integer;
    st.how.is_constant = !o_.integer;
    st.how.value = value_;
    st.how.add = o_.add;
    std::vector<float> xs(xl_.size()), ys(yl_.size());
    // One position test: the polygon shifted so that the positions (centre offset by sx, sy)
    // fall on whole multiples of the cell size of the arrays.
    const auto fill = [&](float sx, float sy, fv::farray<int32_t, 2>* ig, fv::farray<float, 2>* rg, bool values) {
      // With ioff = 2, dx = 10 and sx = 0, bx is 25: the centre of window column 1, at 5, moves to
      // 30 = 3 * 10, which is array column 3. For x faces sx is -5 and bx is 20, so the face at 10
      // also lands on 30.
      const float bx = (static_cast<float>(g_.ioff) + 0.5f) * g_.dx + sx;
      const float by = (static_cast<float>(g_.joff) + 0.5f) * g_.dy + sy;
      // The shifted copy is rebuilt from xl_ and yl_ for each fill, so the shifts do not add up
      // from one position to the next.
      for (size_t k = 0; k < xs.size(); ++k) xs[k] = xl_[k] + bx, ys[k] = yl_[k] + by;
      geom_mod::fill_settings s = st;
      // When nothing is to be assigned both grid pointers are passed as null, and the fill yields
      // only its mask and count.
      s.assign = st.assign && values;
      geom_mod::grid_window w;
      return geom_mod::fill_grid_inside_polygon_op(mask, cnt, static_cast<int32_t>(m1), static_cast<int32_t>(m2),
                                                   g_.dx, g_.dy, s, w, xs, ys, pe, s.assign ? ig : nullptr,
                                                   s.assign ? rg : nullptr);
    };
    // Picks the target pair for a fill: the integer grid or the real one, never both. Without
    // assign_values both are null, so the caller need not supply any target grid.
    const auto grids = [&](fv::farray<int32_t, 2>* ig, fv::farray<float, 2>* rg, const char* where) {
      if (!o_.assign_values) return std::pair<fv::farray<int32_t, 2>*, fv::farray<float, 2>*>{nullptr, nullptr};
      if (o_.integer) return std::pair<fv::farray<int32_t, 2>*, fv::farray<float, 2>*>{need(ig, where), nullptr};
      return std::pair<fv::farray<int32_t, 2>*, fv::farray<float, 2>*>{nullptr, need(rg, where)};
    };
    // The offsets are negative because the faces lie half a cell beyond the centre: moving the
    // polygon back by that much brings a face to where the fill tests.
    const float hx = -0.5f * g_.dx, hy = -0.5f * g_.dy;
    int32_t count = 0;
    const auto faces = [&] {
      auto [ix, rx] = grids(t_.code_x, t_.value_x, "at x faces");
      count += fill(hx, 0.0f, ix, rx, true);
      auto [iy, ry] = grids(t_.code_y, t_.value_y, "at y faces");
      count += fill(0.0f, hy, iy, ry, true);
    };
    if (o_.centres_and_faces) {
      auto [ic, rc] = grids(t_.code_c, t_.value_c, "at centres");
      count += fill(0.0f, 0.0f, ic, rc, true);
      // This has to come before faces(), which passes the same mask to the fills at the face
      // positions; inside is meant for the centres.
      copy_inside(mask);
      faces();
    } else if (o_.faces) {
      // The returned count is dropped, so the result counts faces only.
      fill(0.0f, 0.0f, nullptr, nullptr, false);  // the cells inside, for the mask only
      copy_inside(mask);
      faces();
    } else if (o_.four_positions) {
      // The values go to the two scratch arrays, which are discarded on return. What this mode
      // delivers is the count over centres, x faces, y faces and corners, plus the inside mask.
      count += fill(0.0f, 0.0f, &itmp, &rtmp, true);
      copy_inside(mask);
      count += fill(hx, 0.0f, &itmp, &rtmp, true);
      count += fill(0.0f, hy, &itmp, &rtmp, true);
      count += fill(hx, hy, &itmp, &rtmp, true);
    } else {
      auto [ic, rc] = grids(t_.code_c, t_.value_c, "at centres");
      count += fill(0.0f, 0.0f, ic, rc, true);
      copy_inside(mask);
    }
    return count;
  }

  // Does nothing when no inside array was given. One that is unallocated or of another shape is
  // allocated afresh, and each call rewrites the whole array, so it shows one region and not a
  // union.
  void copy_inside(const fv::farray<int8_t, 2>& mask) {
    if (t_.inside == nullptr) return;
    fv::farray<int8_t, 2>& in = *t_.inside;
    if (!in.allocated() || in.extent(1) != mask.extent(1) || in.extent(2) != mask.extent(2))
      in.allocate(mask.extent(1), mask.extent(2));
    for (int64_t i = 1; i <= mask.extent(2); ++i)
      for (int64_t j = 1; j <= mask.extent(1); ++j) in(j, i) = mask(j, i) == 1 ? 1 : 0;
  }

  const ravlen_grid& g_;
  const grid_assign_options& o_;
  grid_targets& t_;
  float value_ = 0.0f;
  std::vector<float> xl_, yl_;
};

// Read and drop the parts of an object that is not carried onto the grid.
void skip_parts(int32_t id, gisobject& obj, std::vector<double>& x, std::vector<double>& y) {
  // An id below 1 means the object did not come from an open layer, so there is nothing to read
  // past.
  if (id < 1) return;
  // The parts have to be read even though their vertices are dropped, as that moves the layer on
  // to its next object. An object stating no parts is read once.
  for (int32_t k = 1; k <= std::max(obj.nparts, 1); ++k) {
    int32_t n = 0;
    double xc = 0.0, yc = 0.0;
    float angle = 0.0f, length = 0.0f;
    gisreadobject(id, obj, x, y, max_vertices, n, xc, yc, angle, length, true);
  }
}

void ignored(const gisobject& obj) {
  gd::numbered("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.",
               "GIS Object = " + gen_string::trim_right(obj.kindname), 0);
}

}  // namespace

void gisassigntoravlengrid_tdad(int32_t id, gisobject& obj, const ravlen_grid& grid,
                                const grid_assign_options& options, grid_targets& targets,
                                const given_object* given, grid_assign_result& result) {
  result = grid_assign_result{};
  assigner a(grid, options, targets);
  // Element 0 is unused: the vertices read from a layer start at element 1, which is why the spans
  // handed to part() below begin there.
  std::vector<double> x(static_cast<size_t>(max_vertices) + 2, 0.0), y(x.size(), 0.0);
  if (!options.layer) {
    if (!supported(obj)) {
      skip_parts(id, obj, x, y);
      ignored(obj);
      return;
    }
    // The given coordinates are the whole object: one assignment, however many parts it has, so
    // that adding modes add its value once.
    if (given != nullptr)
      a.part(obj, given->x, given->y, static_cast<int32_t>(std::min(given->x.size(), given->y.size())),
             options.assign_values ? given->value : 0.0f, result);
    return;
  }
  std::string text;
  // The id indexes the per-layer arrays directly, so layer mode needs the handle of an open layer.
  // If that layer is already finished the loop is not entered and the result stays zero.
  while (!gisfinished[static_cast<size_t>(id)]) {
    gisinitialiseobject(obj);
    if (!gisobjecttype(id, obj)) continue;
    // The record is read before the kind is tested, so that attributes and objects stay in step
    // when an object is ignored.
    const bool record = gisreadrecord(id, obj, text);
    if (!supported(obj) || !record) {
      skip_parts(id, obj, x, y);
      if (record) ignored(obj);
      continue;
    }
    // Only objects carried onto the grid need a value: an ignored text object may hold any record.
    float value = 0.0f;
    if (options.assign_values) {
      // Starting from NaN keeps an unset value from passing for a real 0. A record without any
      // number is refused as well, through the nread test.
      float v = std::numeric_limits<float>::quiet_NaN();
      const fortran_io::read_result r = fortran_io::read_list(text, {v});
      if (!r.ok() || r.nread < 1)
        gd::fatal("ERROR 2148 - Reading attribute data from data line below.",
                  "Data Line = " + gen_string::strtrim(text));
      value = v;
    }
    // Each part overwrites the result, so what the caller gets describes the last part. In adding
    // modes each part of an object adds the value.
    for (int32_t k = 1; k <= std::max(obj.nparts, 1); ++k) {
      int32_t n = 0;
      double xc = 0.0, yc = 0.0;
      float angle = 0.0f, length = 0.0f;
      gisreadobject(id, obj, x, y, max_vertices, n, xc, yc, angle, length, true);
      a.part(obj, std::span<const double>(x).subspan(1), std::span<const double>(y).subspan(1), n, value, result);
    }
  }
}

int32_t gisassigntoravlengrid(int32_t id, const ravlen_grid& grid, bool integer, bool all_positions, bool add,
                              bool halve, bool region_four_positions, grid_targets& targets) {
  grid_assign_options o;
  o.integer = integer;
  // Both flags are needed: cell() looks only at faces, for points and lines, while region() tests
  // centres_and_faces first. For regions all_positions therefore takes precedence over
  // region_four_positions.
  o.faces = all_positions;
  o.centres_and_faces = all_positions;
  o.four_positions = region_four_positions;
  o.add = add;
  o.halve = halve;
  gisobject obj;
  grid_assign_result r;
  gisassigntoravlengrid_tdad(id, obj, grid, o, targets, nullptr, r);
  return r.count;
}

}  // namespace gis_link_mod

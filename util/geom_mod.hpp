// Planar geometry of the older shared library: cross products, tolerant comparison, distances,
// segment and line intersection, point-in-polygon tests over multi-part polygons, interpolation
// in triangles and elements, rasterisation of polygons onto regular grids, grid-line walks,
// polygon relations, polyline crossings and cross-section hydraulics.
//
// A routine ending in _8 is the double-precision twin of the one without the ending; the comments
// say where a twin mixes precisions.  The thresholds 1e-6 are single-precision constants.
//
// Vertex list of a polygon: the parts one after another, each its closed ring (first vertex
// repeated after the last) followed by one extra copy of its second vertex.  pe[k-1] is the index
// (from 1) of the closing vertex of part k, so part 1 spans 1..pe(1)+1 and part k spans
// pe(k-1)+2..pe(k)+1; N = pe(nparts)+1.  A triangle ABC is [A, B, C, A, B] with pe = [4].  Here the
// arrays are spans (element i of the text is span[i-1]); N is the shorter of xv and yv, nparts the
// size of pe.  An invalid part structure is an internal fault: its message is printed and the run
// ends through the premature exit of the older file layer.
//
// Grids (rasterisation, walks): node (j, i) lies at (u, v) = (i dx, j dy); cell (j, i) spans
// (i-1) dx..i dx by (j-1) dy..j dy; grid arrays are indexed (row j, column i).
//
// No state is kept between calls; the routines may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"

namespace geom_mod {

// Primitives ---------------------------------------------------------------------------------------

/// (x1-x0)(y2-y0) - (x2-x0)(y1-y0): > 0 when P2 lies left of P0->P1.  isleft_8: double, single result.
float isleft(float x0, float y0, float x1, float y1, float x2, float y2);
float isleft_8(double x0, double y0, double x1, double y1, double x2, double y2);
/// > 0: P3 and P4 on the same side of line P1P2; < 0 opposite; 0 one of them on it.  same_side_8
/// rounds the differences to single before the products.
float same_side(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
float same_side_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
/// P3 on the infinite line P1P2 (exactly).
bool intersect_point(float x1, float y1, float x2, float y2, float x3, float y3);
bool intersect_point_8(double x1, double y1, double x2, double y2, double x3, double y3);
/// Segments P1P2 and P3P4 cross or touch (collinear segments always give true).
bool intersect_line(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
bool intersect_line_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
/// Class of segment P1P2 against P3P4: -1 collinear, 0 parallel, 3 crossing within both (the
/// parameters in (0, 1]), 1 within P1P2 only, 2 within P3P4 only, 4 neither.  v3: the tests made
/// with compare_real (compare_real8).
int32_t intersect_line_v2(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
int32_t intersect_line_v2_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
int32_t intersect_line_v3(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
int32_t intersect_line_v3_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
/// Intersection of the infinite lines P1P2 and P3P4; false (outputs untouched) when parallel.
bool intersection_point(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& xi,
                        float& yi);
bool intersection_point_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                          double& xi, double& yi);
/// |x1-x2| < tol and |y1-y2| < tol.
bool same_point(float x1, float y1, float x2, float y2, float tol);
bool same_point_8(double x1, double y1, double x2, double y2, double tol);
/// 0 when |a-b| <= 2 eps |max(a, b)|, else 1 when a is greater, -1 when smaller.
int32_t compare_real(float a, float b);
int32_t compare_real8(double a, double b);
int32_t compare_real8_2(double a, double b);
/// 0 when both differences are below 1e-6, else the length.  distance_8: differences rounded to
/// single, then computed in single.
float distance(float x1, float y1, float x2, float y2);
float distance_8(double x1, double y1, double x2, double y2);
/// +1 when (x, y) lies right of P1->P2, -1 otherwise.
int32_t point_position_8(double x, double y, double x1, double y1, double x2, double y2);
/// Distance of P3 from the infinite line P1P2 (from P1 when P1 = P2).
float point_line_distance(float x1, float y1, float x2, float y2, float x3, float y3);
/// Signed length of the projection of P1->P3 on P1->P2 (distance P1P3 when P1 = P2).
float vector_projection(float x1, float y1, float x2, float y2, float x3, float y3);
float vector_magnitude(float vx, float vy);
float vector_magnitude4(float vx, float vy);
/// Angle [degrees, 0..180] between P1->P2 and P3->P4; 0 when either has almost no x-extent.
float angle2d(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
/// Area of the ring (open or closed), summed in double, returned in single.
float polygon_area(std::span<const double> x, std::span<const double> y);

// Point in polygon ---------------------------------------------------------------------------------

/// Ray test to the left of P (xmin: the polygon's least x): a point on a left edge is inside,
/// on a right edge outside.
bool inside_polygon(float px, float py, std::span<const float> xv, std::span<const float> yv, float xmin,
                    std::span<const int32_t> pe);
bool inside_polygon_8(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                      std::span<const int32_t> pe);
/// As inside_polygon, a point on an edge (within 1e-6 of its line, between its ends) inside.
/// ymin is not used.
bool inside_polygon_sgs(float px, float py, std::span<const float> xv, std::span<const float> yv, float xmin,
                        float ymin, std::span<const int32_t> pe);
bool inside_polygon_sgs_8(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                          double ymin, std::span<const int32_t> pe);
/// Boundary-inclusive for vertices and straight runs of collinear edges only.
bool inside_polygon_sgs_8_2(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                            double ymin, std::span<const int32_t> pe);
/// Convex ring of n = size-1 edges (k, k+1), boundary inside.
bool inside_polygon_wt(float px, float py, std::span<const float> xv, std::span<const float> yv);
/// flag[i] = 1 for each point inside by the half-open crossing rule (vertices at the point's
/// height count as above, crossings at its x as not left), else 0; nin the number inside.  The
/// points are px.size() (flag must be as long).
void find_points_inside_polygon_8(std::span<int32_t> flag, std::span<const double> px, std::span<const double> py,
                                  int32_t& nin, std::span<const double> xv, std::span<const double> yv,
                                  std::span<const int32_t> pe);
void find_points_inside_polygon(std::span<int32_t> flag, std::span<const float> px, std::span<const float> py,
                                int32_t& nin, std::span<const float> xv, std::span<const float> yv,
                                std::span<const int32_t> pe);

/// How a value is applied where a point or node is flagged.
struct apply_value {
  bool is_integer = false;   ///< the value rounded (halves away from zero) into the integer array
  bool is_constant = false;  ///< else the value into the real array
  float value = 0.0f;
  bool add = false;          ///< add to what is there instead of replacing it
};
/// At each point with flag 1: the integer or constant value, or else (nv = 5, a triangle) the
/// value interpolated in the triangle (tx, ty, tz).  n is flag.size().
void update_points_inside_polygon_8(std::span<const int32_t> flag, std::span<const double> px,
                                    std::span<const double> py, std::span<int32_t> ival, std::span<float> rval,
                                    const apply_value& how, const std::array<double, 3>& tx,
                                    const std::array<double, 3>& ty, const std::array<float, 3>& tz, int32_t nv);
/// Vertex indices (from 1) i1 and i2 lie in the same part.
bool same_poly(int32_t i1, int32_t i2, std::span<const int32_t> pe);
/// y of the last vertex of idx's part range (scanning down from its end) whose y differs from py
/// by compare_real8_2; -99999 when none.
double find_yl_8(int32_t idx, std::span<const int32_t> pe, double py, std::span<const double> yv);

// Interpolation in triangles and elements ----------------------------------------------------------

/// Value at P from the vertex values by the line from V3 through P (the cevian); false and z =
/// -99999 when that line is parallel to V1V2.
bool interpolate_triangle(float px, float py, const std::array<float, 3>& tx, const std::array<float, 3>& ty,
                          const std::array<float, 3>& tz, float& z);
bool interpolate_triangle_8(double px, double py, const std::array<double, 3>& tx, const std::array<double, 3>& ty,
                            const std::array<float, 3>& tz, float& z);
/// The same without the parallel check (equal slopes give a non-finite value); ver2 takes nearly
/// equal x values (compare_real) as equal.
void interpolate_triangle_no_checks(float px, float py, const std::array<float, 3>& tx, const std::array<float, 3>& ty,
                                    const std::array<float, 3>& tz, float& z);
void interpolate_triangle_no_checks_8(double px, double py, const std::array<double, 3>& tx,
                                      const std::array<double, 3>& ty, const std::array<float, 3>& tz, float& z);
void interpolate_triangle_no_checks_ver2(float px, float py, const std::array<float, 3>& tx,
                                         const std::array<float, 3>& ty, const std::array<float, 3>& tz, float& z);
void interpolate_triangle_no_checks_8_ver2(double px, double py, const std::array<double, 3>& tx,
                                           const std::array<double, 3>& ty, const std::array<float, 3>& tz, float& z);
/// Triangle (nv 3) or quadrilateral (nv 4, the mean of its two containing triangles) element;
/// false when P is outside (z -99999 for a quadrilateral, unchanged otherwise) or nv is neither.
bool interpolate_element_8(double px, double py, const std::array<double, 4>& ex, const std::array<double, 4>& ey,
                           const std::array<float, 4>& ez, int32_t nv, double xmin, float& z);

// Rasterisation onto regular grids -------------------------------------------------------------

/// Grid coordinates of map points: u = c(x-x0) + s(y-y0), v = c(y-y0) - s(x-x0), c and s the
/// cosine and sine of angle [rad] in double, rounded to single.  n is the shortest span.
void geo_shift(std::span<const double> x, std::span<const double> y, double x0, double y0, float angle,
               std::span<float> u, std::span<float> v);
/// Bounding box of the points and the cells that cover it (one cell size for both axes); a start
/// index is 0 when the box reaches a whole cell below or left of the origin.  No points: all 0.
void set_sub_grid_area(std::span<const float> x, std::span<const float> y, float cell, int32_t nrow, int32_t ncol,
                       int32_t& j1, int32_t& i1, int32_t& j2, int32_t& i2, float& xmin, float& ymin, float& xmax,
                       float& ymax);

/// Index window of a fill: rows j1..j2, columns i1..i2.
struct grid_window {
  int32_t j1 = 0, i1 = 0, j2 = 0, i2 = 0;
};
/// Settings of the node fill.
struct fill_settings {
  int32_t rm = 0;       ///< row margin: rows from max(1, rm) to nrow - rm
  int32_t cm = 0;       ///< column margin
  bool reset = true;    ///< clear the mask first (else several polygons gather into one mask)
  bool assign = false;  ///< apply the value at the nodes set
  apply_value how;
};
/// Set mask(j, i) = 1 at every node inside the polygon or on its boundary, count them (the result)
/// and, with assign, apply the value (nv 5 polygons, triangles, interpolate zv).  cnt is work
/// space.  The arrays cover rows 1..nrow and columns 1..ncol.
int32_t fill_grid_inside_polygon(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt,
                                 fv::farray<int32_t, 2>& ig, fv::farray<float, 2>& rg, int32_t nrow, int32_t ncol,
                                 float dx, float dy, const fill_settings& settings, grid_window& window,
                                 std::span<const float> xv, std::span<const float> yv, std::span<const float> zv,
                                 std::span<const int32_t> pe);
int32_t fill_grid_inside_polygon_8(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt,
                                   fv::farray<int32_t, 2>& ig, fv::farray<float, 2>& rg, int32_t nrow, int32_t ncol,
                                   double dx, double dy, const fill_settings& settings, grid_window& window,
                                   std::span<const double> xv, std::span<const double> yv,
                                   std::span<const float> zv, std::span<const int32_t> pe);
/// As fill_grid_inside_polygon with the grids and vertex values optional: a setting that needs
/// one that is absent is an internal fault.
int32_t fill_grid_inside_polygon_op(fv::farray<int8_t, 2>& mask, fv::farray<int8_t, 2>& cnt, int32_t nrow,
                                    int32_t ncol, float dx, float dy, const fill_settings& settings,
                                    grid_window& window, std::span<const float> xv, std::span<const float> yv,
                                    std::span<const int32_t> pe, fv::farray<int32_t, 2>* ig = nullptr,
                                    fv::farray<float, 2>* rg = nullptr, std::span<const float> zv = {});
/// Flag (1) the cells a TIN outline touches, with their corner nodes; the result is the number of
/// flagged cells in the window.  Flags falling outside an array's bounds are skipped.
int32_t find_sgs_grid_inside_tin(fv::farray<int8_t, 2>& cellmask, fv::farray<int8_t, 2>& nodemask, int32_t nrow,
                                 int32_t ncol, float dx, float dy, int32_t rm, int32_t cm, bool reset,
                                 grid_window& window, std::span<const float> xv, std::span<const float> yv,
                                 std::span<const int32_t> pe);
/// World coordinates of points of cell (j, i) by code: "H" its top-right node, "C" its centre, "U"
/// / "V" the middle of its right / top side, "U-FACE" / "V-FACE" the two ends of that side,
/// "GRD" its closed outline (5 points).  c and s are the cell size times the cosine and sine of
/// the grid's angle.  An unknown code is an internal fault.
void geom_rl_cell_coords(int32_t j, int32_t i, int32_t j0, int32_t i0, double x0, double y0, double c, double s,
                         std::string_view code, std::span<double> x, std::span<double> y);

// Grid-line walks --------------------------------------------------------------------------------

/// Steps from cell (i1, j1) to (i2, j2): n = max(|di|, |dj|) + 1 and the per-step increments; a
/// non-positive index is replaced by its partner (written back).
void gridline(int32_t& i1, int32_t& j1, int32_t& i2, int32_t& j2, int32_t& n, float& di, float& dj);
void gridline_2(int32_t i1, int32_t j1, int32_t i2, int32_t j2, int32_t& n, float& p, float& q, float a, float b);
void gridline_28(int32_t i1, int32_t j1, int32_t i2, int32_t j2, int32_t& n, double& p, double& q, double a,
                 double b);

/// Cells of a walk in walking order (rows jlist, columns ilist; n of them) and its first and last
/// cell.
struct cell_walk {
  int32_t jfirst = 0, jlast = 0, ifirst = 0, ilast = 0;
  int32_t n = 0;
  std::vector<int32_t> jlist, ilist;
};
/// Cells whose row or column centre lines the segment crosses.  More than limit cells end the run.
void gridline_3(float x1, float y1, float x2, float y2, float dx, float dy, cell_walk& walk, int32_t limit);
/// Walk along the segment's dominant axis; joff and ioff are added to the rows and columns.
void gridline_4(float x1, float y1, float x2, float y2, bool single, float dx, float dy, cell_walk& walk,
                int32_t limit, int32_t joff, int32_t ioff);
/// As gridline_4, with an end point on its cell's centre line taking that cell at once.
void gridline_5(float x1, float y1, float x2, float y2, bool single, float dx, float dy, cell_walk& walk,
                int32_t limit, int32_t joff, int32_t ioff);

// Polygon relations, polyline crossings and sections ----------------------------------------------

/// Every vertex of polygon 2 inside polygon 1 (inside_polygon); true for no vertices.
bool poly2_in_poly1(std::span<const float> x1, std::span<const float> y1, std::span<const int32_t> pe1,
                    std::span<const float> x2, std::span<const float> y2);
bool poly2_in_poly1_8(std::span<const double> x1, std::span<const double> y1, std::span<const int32_t> pe1,
                      std::span<const double> x2, std::span<const double> y2);
/// The same with inside_polygon_sgs_8_2 (vertices on polygon 1's corners count as inside).
bool poly2_in_or_eq_poly1_8(std::span<const double> x1, std::span<const double> y1, std::span<const int32_t> pe1,
                            std::span<const double> x2, std::span<const double> y2);
/// Distinct crossings of the polyline with the polygon boundary (not at the polyline's ends).
int32_t pline_intersection_poly_8(std::span<const double> xl, std::span<const double> yl, std::span<const double> xp,
                                  std::span<const double> yp, std::span<const int32_t> pe);
/// The polyline with its crossings of the polygon boundary inserted as vertices until it has
/// ntarget vertices (or no segment is left); the crossings found go to xlist/ylist (their
/// capacity bounds them).  Result: the number of crossings recorded.
int32_t insert_vert_at_poly_intersects(std::span<const double> x, std::span<const double> y,
                                       std::span<const double> xp, std::span<const double> yp,
                                       std::span<const int32_t> pe, std::span<double> xlist,
                                       std::span<double> ylist, int32_t ntarget, std::vector<double>& xout,
                                       std::vector<double>& yout);
void line_halfway_point_8(double x1, double y1, double x2, double y2, double& xm, double& ym);
/// Wetted area, water-surface width and wetted perimeter of the section segment below wl; width
/// and area carry the sign of x2 - x1; a weight w <= 0 takes the segment out.
void hyd_param(float x1, float z1, float x2, float z2, float wl, float w, float& area, float& width, float& perimeter);
/// The segment split at its midpoint, each half with its end point's weight.
void hyd_param2(float x1, float z1, float w1, float x2, float z2, float w2, float wl, float& a1, float& a2, float& b1,
                float& b2, float& p1, float& p2);
/// Chord width at depth d in a circle of radius r.
float circle_width(float r, float d);

}  // namespace geom_mod

// The bed's slope within a depth-averaged cell at second order.
//
// The cell's bed is its elevation at the centroid; at each side it is the mean of the elevations
// of the side face's two vertices, so that a bed linear over the mesh reaches both sides of a
// face at one level and the faces of a smooth bed carry no step.  The side depth is the
// reconstructed level less that side bed, the face's step is the difference of its two side
// beds, and the slope's force within the cell, g (h_side + h) / 2 times the side bed's rise over
// the cell's, is added to the side's flux with the side's own pressure, so that still water
// (level equal at the sides) feels none.  Both depths are the half step's, as the fluxes' states
// are: the side's as the predictor moved it, the cell's the mean of its depths before and after
// the step, added once the step's depth change is known (`bed_slope_half_step`).  With the cell's
// depth of the start of the step the force was half a step early, and an oscillation driven by it
// grew with the step.  A side whose reconstructed depth the bed would leave
// below a quarter of the cell's depth takes its bed at that depth's level instead (a receding
// shoreline, a film on a slope): its side keeps water, and the bed's full slope acts on the
// others.  The scalars keep their side concentrations.  The flux's damping of the shear in still
// and slow water keeps the step between the cells' own beds.
//
// A column whose bed rises across it by more than twice its depth is wet in part only: its water
// lies in a wedge against its lowest side, as deep there as the wedge of its volume is,
// sqrt(2 h rise), and a downhill side takes no more than that (the level less the side bed is
// the depth of a column wet all over).  Taken whole, the side of a film 0.2 mm deep on 10 m cells
// of a 1:200 beach was 25 mm deep: the film emptied in one step through the drying limit and left
// its floor depth holding a concentration the step's fluxes did not keep, and a film between the
// cells above and below passed their water through it while its own depth stayed at the dry
// depth, where ZERO DRY MASS cleared its scalars at every other step; either diluted the water
// that came after it by up to 0.4 %.  A film within ten dry depths keeps the cell's bed at every
// side, as at first order: its water then moves as its depth lets it.
//
// A column perched above a neighbour's level on a rough bed, thinner than its bed's fall across
// it, is a sheet that friction holds (rain on a slope): it keeps its own depth at every
// side over the side beds, so its faces see the sheet on both sides and no step, and the slope's
// force drives it.  Its flat level gave the downhill side the bed's fall to it (or the wedge's
// depth) on top of the sheet, and second order drained a rain sheet to a third of its depth.  A
// deeper perched column goes over to the flat level by degrees (a reservoir beside the dry valley
// below its dam is perched too).  A frictionless bed holds no sheet: there the column keeps the
// flat level (the receding shoreline of the planar oscillation needs it).  A film (below the wet
// depth, kept at its flat level by the reconstruction) whose level falls with its bed is a sheet
// as well, perched or not, by a falling sheet's degrees (falling_sheet, film_sheet_share).
//
// Water that is no sheet, deep beside its neighbours and moving, takes its side beds from the
// mesh's own vertex elevations where the cells' beds were made from them (vertex_beds,
// deep_share): the vertices' means, of the beds of the cells round them, stand off a curved bed.
// Where its bed kinks or has a crest its level's gradient keeps its energy head, as far as the
// head is the smoother of the two (bed_slope_pass::head_level_at_kink).
#include "solver/fvcell_bedslope.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/cpu_lanes.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvflux_roe.hpp"
#include "fvc/include/fvrecon_arith.hpp"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvcell_mod {
namespace {

/// Share of the cell's depth a side keeps where its bed would rise above its level.
constexpr float side_keep = 0.25f;

/// Slope of the bed between a cell's centroid and a side's centre above which the cell keeps its
/// own bed at every side (the bed stepped at its faces, as at first order).  On valley banks rising
/// 0.6 m per metre the bed's slope within the cells let a dam break's fronts run at twice the
/// speed that their whole fall could give (70 against 32 m/s on 5 m squares); with the steep cells
/// stepped they keep within it (`main/tests/verify_thin_film_test.cpp`).
constexpr float steep_slope = 0.25f;

/// Mean rise of a column's side beds above its bed, over their whole rise, from which a first-order
/// column goes over to a trough's (wholly at twice it).
constexpr float trough_share = 0.15f;

/// Depth ratio to a neighbour above which a falling sheet (falling_sheet) is no sheet but the bank
/// of a pool.
constexpr float deeper = 3.0f;

/// Depth, in its bed's reliefs (falling_sheet, sheet_steps), up to which a column is wholly a
/// sheet; by one relief more it keeps its own bed.
constexpr float sheet_reliefs = 3.0f;

/// Inverse of the share of its depth by which a second-order sheet column's side may stand below
/// a lower neighbour's level before it keeps the flat level (sheet_share).
constexpr float hole_depths = 2.0f;

/// Depth ratio to a lower neighbour above which a second-order sheet column may be a pool's bank.
constexpr float pool_depths = 2.0f;

/// Depth, in dry depths, up to which a column keeps its own bed at every side (a film).
constexpr float film_depths = 10.0f;

/// How near 1 a first-order column's fit of its level's fall to its bed's is taken as 1 (a sheet:
/// sheet_fall_share).
constexpr float sheet_fit = 0.002f;

/// The depth up to which a second-order column keeps its own bed at every side: ten dry depths,
/// but no more than the momentum's floor (fvcell_arith::film_momentum_share of the wet depth), so
/// that a film that keeps its momentum takes the side beds as a sheet.  Ten dry depths alone
/// reached the wet depth itself with CELL WET/DRY DEPTHS == 1e-4, 1e-3, and then no film took
/// side beds: each one's faces stepped down from it to its downhill neighbours' side beds and
/// passed its water over every downhill face as a weir, whatever its velocity.  On one-diagonal
/// right triangles, whose upper cells have two downhill faces, one of them towards the next row,
/// the row of cells along a wall drained into the row beside it and held 0.1 to 0.5 of the
/// kinematic depth (the plane's spread 1.2 to 1.4, storage 0.91 to 0.95).
float film_floor() {
  return std::min(film_depths * fvglobal_mod::hdry, fvcell_arith::film_momentum_share * fvglobal_mod::hwet);
}

/// Depth, over the rise of a side bed from its vertices' means to the mesh's own elevations, from
/// which water that is no sheet goes over to those elevations (deep_share), wholly at twice it.
constexpr float deep_depths = 10.0f;

/// Misfit of a neighbour's bed to the plane of a column's side beds, over that plane's fall to
/// the neighbour, from which the column's bed kinks (kink_share), wholly at twice it.
constexpr float kink_misfit = 0.1f;

/// Shared by the team: the vertices' beds that the side beds take (side_vertex_beds), by vertex,
/// and their means less those beds (0 inside the mesh).
std::vector<float> vertex_bed, vertex_shift;

/// Shared by the team, by vertex: the mesh's own elevation of the vertex less its mean where every
/// cell round it takes its bed as the mean of its vertices' elevations (else 0; vertex_beds).
std::vector<float> vertex_rise;

/// Shared by the team: 1 for a column with an open side or a side bed from a vertex whose bed is
/// not its mean (side_vertex_beds), by column: the columns whose sides bed_slope_pass::column
/// works out apart.
std::vector<char> boundary_column;

/// Shared by the team, by column: 1 for a column with a side bed from a vertex whose mesh
/// elevation is not its mean (vertex_rise).
std::vector<char> risen_column;

/// Shared by the team where some vertex's mesh elevation is not its mean (else empty): the side
/// beds of water that is no sheet at the full deep_share, four a column, which the eight-column
/// pass takes (bed_slope_pass::block); each column's rise of its side beds across it, the larger
/// of its own (bed_side) and these; and the depth from which the full share is sure at its sides
/// (deep_lanes).
std::vector<float> deep_beds, deep_rise, deep_depth;

/// Shared by the team, by column: how far its bed kinks (kink_share), 0 to 1.
std::vector<float> column_kink;

/// Shared by the team, by column: 1 where the column is near_boundary, risen or kinked (what
/// bed_slope_pass::boundary_lanes asks of every block, a byte a column in place of six).
std::vector<char> apart_column;

/// Shared by the team, four a column from column 1: the offsets at its sides of the plane that
/// fits its neighbours' beds (sheet_planes), which a sheet's sides take as their farthest,
/// worked out as the beds change (refresh_side_beds, sheet_steps).
std::vector<float> column_plane;

void sheet_planes(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float* planes);

float kink_of(int32_t i) {
  return static_cast<size_t>(i) < column_kink.size() ? column_kink[static_cast<size_t>(i)] : 0.0f;
}

bool near_boundary(int32_t i) {
  return static_cast<size_t>(i) < boundary_column.size() && boundary_column[static_cast<size_t>(i)] != 0;
}

bool risen(int32_t i) {
  return static_cast<size_t>(i) < risen_column.size() && risen_column[static_cast<size_t>(i)] != 0;
}

/// The slope of column i's bed from the least-squares plane through its neighbours' beds, zero
/// where they lie on a line with it; and in lo, hi the range of its bed and theirs.
std::array<float, 2> bed_plane_slope(const fvcell_type::fvcell& cell, int32_t i, float& lo, float& hi) {
  const float z = cell.Zb(i);
  lo = std::min(lo, z);
  hi = std::max(hi, z);
  const neighbour_plane p = fit_neighbour_plane(cell, i, std::min(cell.NV(i), 4), [&](int32_t a) {
    lo = std::min(lo, cell.Zb(a));
    hi = std::max(hi, cell.Zb(a));
    return cell.Zb(a) - z;
  });
  return {p.gx, p.gy};
}

/// Share of the cells' mean distance from a vertex inside the mesh by which their weighted mean
/// centroid may stand off it before the vertex's bed is carried to it (off_centre_vertex_bed).
constexpr float off_centre = 1e-3f;

/// The vertex beds on the mesh's boundary, and inside it where the weights leave the cells' mean
/// centroid off the vertex, in vertex_bed.  Inside the mesh a vertex takes the mean of the beds of
/// the cells round it (node.Zb), weighted so that a linear bed's mean is its value at the vertex
/// wherever no weight need turn negative.  On a boundary the cells lie on one side of
/// it, and their mean stood half a cell's fall off a sloping bed: the outlet column of a rain
/// plane saw its side beds rise towards the outlet, took itself for a trough and stood at 1.6
/// times the kinematic depth.  There
/// the mean is carried from the cells' mean centroid to the vertex along their mean slope (each
/// cell's from the plane through its neighbours' beds), exact on a plane; along a boundary, where
/// the cells lie on both sides of the vertex, it stays the mean, as inside (carried along the
/// boundary as well, a bed curving along a channel's walls took other vertex beds at the walls
/// than inside, and the discharge over a bump was uneven by 5e-4).  Inside the mesh a vertex
/// whose linear weights would turn one negative keeps its angle weights, and their mean leans
/// towards its larger cells: on a Delaunay mesh of 2 m cells on a 2 % plane one such vertex stood
/// 9 mm above the plane, three times the rain's sheet, and its five cells shed their water round
/// it (0.56 to 0.8 of the kinematic depth beside cells at 1.1); it is carried as well.  It stays
/// within half their
/// range beyond the range of those cells' beds and their neighbours', so that a bed curving up
/// from a boundary gains no hole deeper than that beside it.  Only sheets take them: at second
/// order the share of a column that is no sheet keeps the means (bed_slope_pass::column), and
/// first order's side beds are a sheet's alone.
/// Its bed for vertex v, or node.Zb(v) where it keeps the mean; edge marks the vertices on the
/// mesh's boundary.
float off_centre_vertex_bed(const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                            const std::vector<char>& edge, int32_t v) {
  const int32_t nc2 = cell.NC2;
  const fvnode_type::fvnode_cell_typ& l = node.cell2D;
  const int32_t e0 = l.ptr(v), e1 = l.ptr(v) + l.NVC(v);
  if (e1 <= e0) return node.Zb(v);  // no cells: no weight
  const double vx = node.coord(1, v), vy = node.coord(2, v);
  // the offset from the centroid of row e's cell to the vertex, x (k 1) or y (k 2)
  const auto offset = [&](int32_t e, int32_t k) {
    return static_cast<float>((k == 1 ? vx : vy) - cell.ctrd(k, l.idx(e)));
  };
  if (edge[static_cast<size_t>(v)] == 0) {
    // inside the mesh: whether the cells' weighted mean centroid stands off the vertex
    const int32_t* idx = l.idx.ptr(e0);
    const float* wts = l.weights.ptr(e0);
    float weight = 0.0f, dx = 0.0f, dy = 0.0f, d2 = 0.0f;
    for (int32_t e = 0; e < e1 - e0; ++e) {
      const int32_t c = idx[e];
      if (c < 1 || c > nc2) continue;
      const double* xy = cell.ctrd.ptr(1, c);
      const float w = wts[e], ox = static_cast<float>(vx - xy[0]), oy = static_cast<float>(vy - xy[1]);
      weight += w;
      dx += w * ox;
      dy += w * oy;
      d2 += w * (ox * ox + oy * oy);
    }
    if (!(dx * dx + dy * dy > off_centre * off_centre * d2 * weight)) return node.Zb(v);
  }
  // the weighted means of the cells' beds, slopes and offsets from the vertex
  float weight = 0.0f, z = 0.0f, sx = 0.0f, sy = 0.0f, dx = 0.0f, dy = 0.0f;
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (int32_t e = e0; e < e1; ++e) {
    const int32_t c = l.idx(e);
    if (c < 1 || c > nc2) continue;
    const float w = l.weights(e);
    const std::array<float, 2> s = bed_plane_slope(cell, c, lo, hi);
    weight += w;
    z += w * cell.Zb(c);
    sx += w * s[0];
    sy += w * s[1];
    dx += w * offset(e, 1);
    dy += w * offset(e, 2);
  }
  if (!(weight > 0.0f)) return node.Zb(v);
  const float margin = 0.5f * (hi - lo);
  const float zv = (z + (sx * dx + sy * dy) / weight) / weight;
  return std::clamp(zv, lo - margin, hi + margin);
}

/// The mesh's own vertex elevations less the vertices' means, in vertex_rise, where every cell
/// round a vertex takes its bed as the mean of its vertices' elevations (as the mesh gives them,
/// to the rounding): a cell elevation set otherwise (a file or grid of cell elevations, a
/// structure, the sediment model's bed) leaves its vertices on their means.  A vertex's mean,
/// of the beds of the cells round it, stands off a curved bed: at the foot of a bump (a kink of
/// the bed) 4.9 mm above the level bed on 0.1 m cells, and b''dx^2/4 below the crest's bed; the
/// mesh's elevations are the bed that the cells' beds were made from.
///
/// Sets vertex_bed and vertex_shift, and with `rise` vertex_rise (every thread, each pass shared
/// by the team and closed by a barrier; the means on a spherical mesh): one walk of the columns
/// for the boundary's vertices and the cells made from the mesh's elevations, one of the vertices.
/// Returns whether some vertex_rise is not 0 (the same answer on every thread).
bool vertex_beds(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                 bool rise) {
  const int32_t nc2 = cell.NC2, nv = static_cast<int32_t>(node.Zb.size());
  const bool carried = !fvglobal_mod::spherical && node.cell2D.ptr.allocated() && node.coord.allocated();
  const bool meshed = rise && !fvglobal_mod::spherical && node.Zmesh.allocated() && node.cell2D.ptr.allocated();
  // shared by the team: the vertices on the mesh's boundary, and the cells whose beds are the
  // means of their vertices' mesh elevations (each vertex of a cell is on two of its faces)
  static std::vector<char> edge, from_mesh;
  static bool any;
#pragma omp single
  {
    vertex_bed.assign(static_cast<size_t>(nv) + 1, 0.0f);
    vertex_shift.assign(static_cast<size_t>(nv) + 1, 0.0f);
    if (rise) vertex_rise.assign(static_cast<size_t>(nv) + 1, 0.0f);
    if (carried) edge.assign(static_cast<size_t>(nv) + 1, 0);
    if (meshed) from_mesh.assign(static_cast<size_t>(nc2) + 1, 0);
    any = false;
  }
  if (carried || meshed) {
    const float* zmesh = meshed ? &node.Zmesh(1) : nullptr;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc2; ++i) {
      const int32_t n = std::min(cell.NV(i), 4);
      const int32_t *fc = cell.faces.ptr(1, i), *ac = cell.adj_cells.ptr(1, i);
      double sum = 0.0;
      bool all = n >= 3;
      for (int32_t j = 0; j < n; ++j) {
        const int32_t a = ac[j], f = fc[j];
        all = all && f != 0;
        if (f == 0) continue;
        const int32_t* fv = face.vert.ptr(1, f);
        const int32_t v1 = fv[0], v2 = fv[1];
        if (meshed) sum += static_cast<double>(zmesh[v1 - 1]) + zmesh[v2 - 1];
        if (!carried || (a >= 1 && a <= nc2)) continue;
        // a vertex of two boundary columns may be marked by two threads at once
        for (const int32_t v : {v1, v2})
          if (v >= 1 && v <= nv) std::atomic_ref<char>(edge[static_cast<size_t>(v)]).store(1, std::memory_order_relaxed);
      }
      if (!meshed) continue;
      const double z = cell.Zb(i), mean = sum / (2.0 * n);
      from_mesh[static_cast<size_t>(i)] = all && std::fabs(mean - z) <= 1e-6 * (1.0 + std::fabs(z));
    }
  }
  const fvnode_type::fvnode_cell_typ& l = node.cell2D;
  const char* meshy = from_mesh.data();
  float *vbed = vertex_bed.data(), *vshift = vertex_shift.data(), *vrise = vertex_rise.data();
#pragma omp for schedule(static) reduction(|| : any)
  for (int32_t v = 1; v <= nv; ++v) {
    const float zb = node.Zb(v), bed = carried ? off_centre_vertex_bed(cell, node, edge, v) : zb;
    vbed[v] = bed;
    vshift[v] = zb - bed;
    if (!meshed) continue;
    const int32_t e0 = l.ptr(v), ne = l.NVC(v);
    bool all = ne > 0;
    const int32_t* idx = all ? l.idx.ptr(e0) : nullptr;
    for (int32_t e = 0; all && e < ne; ++e) {
      const int32_t c = idx[e];
      all = c >= 1 && c <= nc2 && meshy[c] != 0;
    }
    if (all) vrise[v] = node.Zmesh(v) - zb;
    any = any || vrise[v] != 0.0f;
  }
  return any;
}

/// Whether a column's side makes it a boundary column: a ghost across it, or a side bed from a
/// vertex carried off its mean (vertex_shift at the side's vertices v1, v2).
bool boundary_side(const float* shift, size_t v1, size_t v2, int32_t across, int32_t nc2) {
  return shift[v1] != 0.0f || shift[v2] != 0.0f || across > nc2;
}

/// Sets vertex_bed, vertex_shift and boundary_column (every thread, as vertex_beds).
void side_vertex_beds(const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                      const fvnode_type::fvnode& node) {
  const int32_t nc2 = cell.NC2;
#pragma omp single
  boundary_column.assign(static_cast<size_t>(nc2) + 1, 0);
  vertex_beds(cell, face, node, false);
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    for (int32_t j = 1; j <= std::min(cell.NV(i), 4); ++j) {
      const int32_t f = cell.faces(j, i);
      if (f == 0) continue;
      if (boundary_side(vertex_shift.data(), static_cast<size_t>(face.vert(1, f)),
                        static_cast<size_t>(face.vert(2, f)), cell.adj_cells(j, i), nc2))
        boundary_column[static_cast<size_t>(i)] = 1;
    }
  }
}

/// The rise of face f's side bed from its vertices' means to the mesh's own elevations.
float mesh_rise(const fvface_type::fvface& face, int32_t f) {
  return 0.5f * (vertex_rise[static_cast<size_t>(face.vert(1, f))] + vertex_rise[static_cast<size_t>(face.vert(2, f))]);
}

/// The share of a side bed's rise `rise` from its vertices' means to the mesh's elevations that
/// water which is no sheet takes, h deep beside a neighbour hN deep, with the squares of their
/// Froude numbers fr2 and fr2N: none up to deep_depths times the rise, all of it from twice
/// that, and none in still and slow water (fvrecon_arith::slow_flow), all of it from twice that.
/// A face takes the shallower and the slower side on both sides, so that its two side beds meet.
/// Water as deep as the bed's curvature, a channel between banks or a sheet on a bank, keeps the
/// means: the tilted V-catchment's channel, 0.44 m deep in a single row of 20 m cells whose bank
/// vertices stand 0.25 m below their means, met its banks' sheets, which keep the means, over a
/// step of 0.25 m, and its outflow rose to 1.30 of the rain (1.00 on the means).  Still water
/// keeps its bits: on the mesh's elevations the rounding of a lake at rest over a mound on
/// equilateral triangles drove its eddies to 1.02e-4 m/s in hours (7.8e-5 on the means).
float deep_share(float h, float hN, float fr2, float fr2N, float rise) {
  const float deep = std::clamp(std::min(h, hN) / (deep_depths * std::fabs(rise)) - 1.0f, 0.0f, 1.0f);
  return deep * std::clamp(std::min(fr2, fr2N) / fvrecon_arith::slow_flow - 1.0f, 0.0f, 1.0f);
}

/// The square of the Froude number of depth h and velocity (u, v), 0 for a dry side.
float froude2(float h, float u, float v) { return h > 0.0f ? (u * u + v * v) / (fvglobal_mod::g * h) : 0.0f; }

/// The side bed of side j of column i less the column's bed: the mean of the face's vertex
/// elevations (side_vertex_beds), within the largest step to a neighbour's bed (the vertices of a
/// mesh whose cell elevations were set otherwise need not agree with them).
float side_bed(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, int32_t f,
               float reach) {
  const int32_t v1 = face.vert(1, f), v2 = face.vert(2, f);
  const float zm = 0.5f * (vertex_bed[static_cast<size_t>(v1)] + vertex_bed[static_cast<size_t>(v2)]);
  const float d = zm - cell.Zb(i);
  return std::clamp(d, -reach, reach);
}

/// The change of the damping of face f's shear wave (fvflux_roe::step_shear_damping) from the
/// step between its side beds, which the Roe flux took, to the step between its cells' beds, with
/// the flux's own Roe averages.  The side beds meet on a smooth bed, but the eddies that the
/// damping holds in still and slow water are driven by the rounding of the cells' depths and
/// beds, which the cells' steps measure: without it a lake at rest on triangles gathered up to
/// 3e-4 m/s in four hours.
float cell_step_damping(const fvface_type::fvface& face, const fv::farray<float, 2>& sL,
                        const fv::farray<float, 2>& sR, int32_t f, float g, float hdry) {
  const float nx = face.n(1, f), ny = face.n(2, f);
  const fvflux_roe::roe_state r = fvflux_roe::roe_average(sL.ptr(1, f), sR.ptr(1, f), nx, ny,
                                                          face.dZbk(f), g, hdry);
  const float a2 = (r.qtR - r.qtL) - (r.hR - r.hL) * r.v;
  const float* cL = face.UL.ptr(1, f);
  const float* cR = face.UR.ptr(1, f);
  return fvflux_roe::step_shear_damping(cL, cR, nx, ny, face.dZb(f), r.c, r.u, r.v, a2, hdry) -
         fvflux_roe::step_shear_damping(cL, cR, nx, ny, face.dZbk(f), r.c, r.u, r.v, a2, hdry);
}

/// The offset from column i's centroid to the centre of its side j (face f): the second order's
/// offsets where it keeps them, else from the centroids (a plane mesh: the first order's sheet
/// columns take no side beds on a spherical one).
std::array<float, 2> side_offset(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i,
                                 int32_t j, int32_t f) {
  if (cell.r.allocated()) return {cell.r(1, j, i), cell.r(2, j, i)};
  return {static_cast<float>(face.ctrd(1, f) - cell.ctrd(1, i)), static_cast<float>(face.ctrd(2, f) - cell.ctrd(2, i))};
}

/// Whether a bed has changed since the side beds were set (the sediment model, a structure, a
/// restart) or they never were: the same answer on every thread.
bool beds_changed(const fvcell_type::fvcell& cell) {
  static bool stale;  // shared by the team
#pragma omp single
  stale = false;
  const float *zb = cell.Zb.data(), *seen = cell.bed_zb.data();
#pragma omp for schedule(static) reduction(|| : stale)
  for (int32_t i = 0; i < cell.NC2; ++i) stale = stale || zb[i] != seen[i];
  return stale;
}

/// A column's sides as its side beds take them: n sides, their faces (0 for an absent side), the
/// faces' vertices, and the side beds less the column's bed (0 at an absent side and at every side
/// where it keeps its bed).
struct column_sides {
  int32_t n = 0;
  int32_t f[4] = {0, 0, 0, 0};
  size_t v1[4] = {0, 0, 0, 0}, v2[4] = {0, 0, 0, 0};
  float bed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  /// The largest step from the column's bed to a neighbour's, which bounds its vertices' say in
  /// its side beds, or -1 where a side bed is steep (the column then keeps its bed at every side).
  float reach = 0.0f;
};

/// Column i's sides, each side bed worked out once for the steepness test and the bed.
column_sides side_beds_of(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i) {
  column_sides s;
  const int32_t n = std::min(cell.NV(i), 4), nc2 = cell.NC2;
  s.n = n;
  const int32_t *fc = cell.faces.ptr(1, i), *ac = cell.adj_cells.ptr(1, i);
  const float* vb = vertex_bed.data();
  const float zi = cell.Zb(i);
  float reach = 0.0f;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t a = ac[j];
    if (a >= 1 && a <= nc2) reach = std::max(reach, std::fabs(cell.Zb(a) - zi));
  }
  const float* r = cell.r.allocated() ? cell.r.ptr(1, 1, i) : nullptr;
  bool steep = false;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t f = fc[j];
    s.f[j] = f;
    if (f == 0) continue;
    const int32_t* fv = face.vert.ptr(1, f);
    const size_t v1 = static_cast<size_t>(fv[0]), v2 = static_cast<size_t>(fv[1]);
    s.v1[j] = v1;
    s.v2[j] = v2;
    // side_bed's
    const float b = std::clamp(0.5f * (vb[v1] + vb[v2]) - zi, -reach, reach);
    s.bed[j] = b;
    if (steep || b == 0.0f) continue;
    // the offset's length (side_offset) is no less than its larger component: most sides need
    // no hypotenuse
    const std::array<float, 2> o = r != nullptr ? std::array<float, 2>{r[2 * j], r[2 * j + 1]}
                                                : side_offset(cell, face, i, j + 1, f);
    const float m = std::max(std::fabs(o[0]), std::fabs(o[1]));
    steep = !(std::fabs(b) <= steep_slope * m) && std::fabs(b) > steep_slope * std::hypot(o[0], o[1]);
  }
  if (steep) {
    s.reach = -1.0f;
    std::fill_n(s.bed, 4, 0.0f);
  } else {
    s.reach = reach;
  }
  return s;
}

/// Column i's reach (column_sides::reach).
float bed_reach(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i) {
  return side_beds_of(cell, face, i).reach;
}

/// Side bed of column i at face f from its reach (bed_reach): 0 where it keeps its bed.
float reached_side_bed(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, int32_t f,
                       float reach) {
  return f == 0 || reach < 0.0f ? 0.0f : side_bed(cell, face, i, f, reach);
}

/// How far column i's bed kinks, from 0 to 1: the largest misfit of a neighbour's bed to the
/// plane of the column's side beds (those of deep water: the mesh's elevations where it gives
/// them, deep_share), over the plane's fall to that neighbour, from kink_misfit on, wholly at
/// twice it.  At a kink (the foot of a bump) or on a crest the level of a steady flow kinks or
/// has its extremum, and a level gradient from its neighbours' levels is that of neither side:
/// the last cell of the level bed before a bump took half the slope of the first cell on it.  On a
/// smooth bed the misfit is the bed's curvature times the distance, a small share of the fall
/// (Thacker's paraboloid: the cells within 400 m of its centre, of a basin 4 km across).
/// The column's sides s, with lift + rise the part of each side bed from the vertices' shifts and
/// rises (vertex_shift, mesh_rise).
float kink_share(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, const column_sides& s,
                 const float* lift) {
  if (fvglobal_mod::spherical) return 0.0f;
  const int32_t n = s.n, nc2 = cell.NC2;
  float bx = 0.0f, by = 0.0f;
  bool sloped = false;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t f = s.f[j - 1];
    if (f == 0) continue;
    const float b = s.bed[j - 1] + lift[j - 1];
    sloped = sloped || b != 0.0f;
    const float t = cell.Fsign(j, i) * face.L(f) * b;
    bx += t * face.n(1, f);
    by += t * face.n(2, f);
  }
  if (!sloped || !(cell.A(i) > 0.0f)) return 0.0f;
  bx /= cell.A(i);
  by /= cell.A(i);
  const float slope = std::hypot(bx, by), zi = cell.Zb(i);
  float misfit = 0.0f;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t a = cell.adj_cells(j, i);
    if (a < 1 || a > nc2) continue;
    const float dx = static_cast<float>(cell.ctrd(1, a) - cell.ctrd(1, i));
    const float dy = static_cast<float>(cell.ctrd(2, a) - cell.ctrd(2, i));
    const float za = cell.Zb(a);
    const float miss = std::fabs((za - zi) - (bx * dx + by * dy));
    // beyond the rounding of the beds (as fvrecon_arith::bed_step)
    if (miss > 9.5367432e-7f * (std::fabs(za) + std::fabs(zi)))
      misfit = std::max(misfit, miss / std::max(slope * std::hypot(dx, dy), fvrecon_arith::tiny));
  }
  return std::clamp(misfit / kink_misfit - 1.0f, 0.0f, 1.0f);
}

/// Returns whether it set them (the same answer on every thread).
bool refresh_side_beds(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  const int32_t nc2 = cell.NC2;
  const bool stale = beds_changed(cell);
  if (!stale) return false;
  // whether some vertex's mesh elevation is not its mean: the deep beds are sized before the
  // columns' walk, which fills them, and dropped after it where no column's side takes such a vertex
  const bool rises = vertex_beds(cell, face, node, true);
  // shared by the team: whether some column is risen (then deep water takes its own side beds)
  static bool any;
#pragma omp single
  {
    boundary_column.assign(static_cast<size_t>(nc2) + 1, 0);
    risen_column.assign(static_cast<size_t>(nc2) + 1, 0);
    column_kink.assign(static_cast<size_t>(nc2) + 1, 0.0f);
    apart_column.assign(static_cast<size_t>(nc2) + 1, 0);
    deep_beds.assign(rises ? 4 * static_cast<size_t>(nc2) : 0, 0.0f);
    deep_rise.assign(rises ? static_cast<size_t>(nc2) : 0, 0.0f);
    deep_depth.assign(rises ? static_cast<size_t>(nc2) : 0, 0.0f);
    column_plane.assign(4 * (static_cast<size_t>(nc2) + 1), 0.0f);
    any = false;
  }
#pragma omp for schedule(static) reduction(|| : any)
  for (int32_t i = 1; i <= nc2; ++i) {
    sheet_planes(cell, face, i, &column_plane[4 * static_cast<size_t>(i)]);
    const column_sides s = side_beds_of(cell, face, i);
    const int32_t n = s.n;
    std::copy_n(s.bed, 4, cell.bed_side.ptr(1, i));
    // in one walk of the sides: an open side or a side bed from a vertex carried off its mean
    // (boundary_column), one from a vertex whose mesh elevation is not its mean (risen_column)
    const int32_t* ac = cell.adj_cells.ptr(1, i);
    const float *shift = vertex_shift.data(), *vrise = vertex_rise.data();
    bool near = false, up = false;
    float lift[4] = {0.0f, 0.0f, 0.0f, 0.0f}, rise[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j < n; ++j) {
      if (s.f[j] == 0) continue;
      const size_t v1 = s.v1[j], v2 = s.v2[j];
      near = near || boundary_side(shift, v1, v2, ac[j], nc2);
      up = up || vrise[v1] != 0.0f || vrise[v2] != 0.0f;
      // mesh_rise's
      rise[j] = 0.5f * (vrise[v1] + vrise[v2]);
      lift[j] = 0.5f * (shift[v1] + shift[v2]) + rise[j];
    }
    boundary_column[static_cast<size_t>(i)] = near ? 1 : 0;
    risen_column[static_cast<size_t>(i)] = up ? 1 : 0;
    any = any || up;
    const float reach = s.reach;
    // a steep cell keeps its bed at every side (bed_reach)
    const float kink = reach < 0.0f ? 0.0f : kink_share(cell, face, i, s, lift);
    column_kink[static_cast<size_t>(i)] = kink;
    apart_column[static_cast<size_t>(i)] = near || up || kink > 0.0f ? 1 : 0;
    if (!rises) continue;
    // deep water's side beds at the full share, as bed_slope_pass::column sets them (the mean
    // of the boundary's vertex beds is no matter here: such a column is worked out apart)
    float* deep = &deep_beds[4 * static_cast<size_t>(i - 1)];
    float lo = 0.0f, hi = 0.0f, dlo = 0.0f, dhi = 0.0f, most = 0.0f;
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t f = s.f[j - 1];
      const float b = s.bed[j - 1], up_by = rise[j - 1];
      deep[j - 1] = f == 0 || reach < 0.0f ? b : b + up_by;
      lo = std::min(lo, b);
      hi = std::max(hi, b);
      dlo = std::min(dlo, deep[j - 1]);
      dhi = std::max(dhi, deep[j - 1]);
      most = std::max(most, std::fabs(up_by));
    }
    deep_rise[static_cast<size_t>(i - 1)] = std::max(hi - lo, dhi - dlo);
    // twice deep_depths, with room for the rounding of deep_share's quotient
    deep_depth[static_cast<size_t>(i - 1)] = 2.1f * deep_depths * most;
  }
#pragma omp single
  {
    // (a risen vertex on no column's side leaves every column to the means)
    if (!any) {
      std::vector<float>().swap(deep_beds);
      std::vector<float>().swap(deep_rise);
      std::vector<float>().swap(deep_depth);
    }
    std::copy_n(cell.Zb.data(), nc2, cell.bed_zb.data());
  }
  return true;
}

/// The faces' side beds and steps from the cells' bed_off (every thread).
void face_steps(const fvcell_type::fvcell& cell, fvface_type::fvface& face) {
  const int32_t* fcell = face.cell.data();
  const int32_t* edge = face.edge.data();
  const bed_face_steps steps(cell, face);
  // Both callers enter it behind the column pass's barrier; the team shares the faces, and the
  // caller's next barrier closes it.
  static fv::share_site site;
  fv::shared_loop_after_barrier<int32_t>(site, 1, face.NF3, 512, [&](int32_t f0, int32_t f1) {
    for (int32_t f = f0; f <= f1; ++f) {
      const size_t k = static_cast<size_t>(f) - 1;
      steps.face(k, fcell[2 * k], fcell[2 * k + 1], edge[2 * k], edge[2 * k + 1]);
    }
  });
}

/// Column i's bed is rough at depth h: bed friction on, a roughness height above zero.
bool rough_bed(const fvcell_type::fvcell& cell, int32_t i, float h) {
  const int32_t drag = fvglobal_mod::incl_bed_fric ? fvglobal_mod::bot_drag_mod : 0;
  if ((drag != 1 && drag != 2) || !cell.bot_rough.allocated()) return false;
  const float r = cell.bot_rough(i);
  return fvsource_arith::rough(drag == 1 ? fvsource_arith::manning_ks(h, r, fvglobal_mod::kappa,
                                                                      std::sqrt(fvglobal_mod::g))
                                         : fvsource_arith::roughness_height(r));
}

/// 1 for a column of depth h whose own depth over its side beds opens no hole below the level of a
/// lower neighbour more than twice as deep, going over to 0 at a hole of half its depth (`hole`:
/// the bank of a pool, sheet_share).
float off_bank(float h, float hole) { return std::clamp(1.0f - hole_depths * hole / h, 0.0f, 1.0f); }

/// The share of the side beds' rise that column i of depth h takes at its sides: 1 for a perched
/// column on a rough bed thinner than its bed's relief (its fall across the cell, or the largest
/// step to a neighbour's bed: bed_relief; a sheet that friction holds), going over to 0 (the
/// cell's own bed, stepped at its faces) at twice that relief.  A column whose
/// own depth over a side bed would stand below the level of a lower neighbour more than twice as
/// deep, by `hole`, is the bank of a pool: it keeps the flat level, by degrees from no hole to one
/// of half its depth.  On a bump's crest the side beds, from vertices that the deeper cells round
/// them pull down, can all stand below the column's bed (3.5 m on the rim of the Malpasset
/// reservoir), and as a drawdown left such a column perched its own depth over them made a hole
/// below its neighbours' levels, which they filled above the reservoir's level.  Taken for any
/// neighbour more than five times deeper, as before, the rule missed the holes beside water two
/// to five times deeper (a bumpy shore of Delaunay triangles rose 0.016 m above its reservoir)
/// and acted on the banks of channels where no hole opens; taken for lower neighbours of any
/// depth, it stepped the plane's sheet on triangles with the small wet depth (outflow swing 0.21
/// of the rain).  `lay` is the share that the column's shape allows (second_order_lay).
/// `perched`: 1 for a column perched above a neighbour's level, else how far it falls into a ghost
/// (level_fall).
float sheet_share(const fvcell_type::fvcell& cell, int32_t i, float h, float perched, float relief, float hole,
                  float lay) {
  if (!(perched > 0.0f) || relief <= 0.0f || lay <= 0.0f || !rough_bed(cell, i, h)) return 0.0f;
  return perched * lay * std::clamp(2.0f - h / relief, 0.0f, 1.0f) * off_bank(h, hole);
}

/// 0 for a column of depth h whose level falls by no more than an eighth of its depth to a
/// neighbour's (`drop`), going over to 1 at a quarter (sheet_fall).
float level_fall(float drop, float h) { return std::clamp(8.0f * drop / h - 1.0f, 0.0f, 1.0f); }

/// A column's relief, against which its depth tells a sheet from deeper water: the rise of its
/// side beds across it (their offsets from its bed range from lo to hi), or, where they stand on
/// both sides of its bed as a plane's do, the largest step from its bed to a neighbour's (`step`)
/// where that is more, up to twice the rise.  The stepped bed puts those steps at its faces, and a
/// sheet not much deeper than they are passes them as weirs; a triangle lying across the slope
/// rises across itself by as little as half the steps to its neighbours up and down the slope.  Taken against that rise, the sheet of a
/// 0.5 % plane on a Delaunay mesh of 2 m cells (8 to 12 mm on steps of 4 to 6 mm) was stepped in
/// part at 184 of the 600 cells beyond mid-slope, and its depth over the kinematic depth spread
/// over 0.30 and 0.42 at first order (n 0.02, 0.03), 0.14 and 0.23 at second.  A column whose side
/// beds all stand below its bed (a crest, or the brow of a break of slope whose vertices the cells
/// below pull down) keeps the rise: on a rough shelf draining over a slope of 1 in 20 the
/// step down the slope made such a column 5 cm deep a sheet, its own depth over side beds 14 to
/// 46 mm below its bed a hole that the shelf's water filled 5 mm above the reservoir it drained.
float bed_relief(float lo, float hi, float step) {
  const float rise = hi - lo;
  return lo < 0.0f && hi > 0.0f ? std::max(rise, std::min(step, 2.0f * rise)) : rise;
}

/// The share of the side beds' rise that a second-order film or perched column i of depth h takes
/// at its sides as a falling sheet, its level falling by `drop` to its lowest neighbour's, its deepest neighbour `hmax` deep, its
/// bed's relief `relief` (bed_relief; falling_sheet), is the product of the factors that
/// do not depend on its side beds' shape (sheet_fall) and the depth's against the relief.  Every
/// factor goes over by degrees: a share that flipped between a sheet and a step as the
/// sheet's depth crossed the bed's fall to the next cell made the outflow swing by up to 1.8
/// times the rain.
///  - A level that falls by no more than an eighth of the depth or of the relief, whichever is
///    less, to any neighbour is water at or near rest, which keeps its own bed (so still water
///    stays still); from a quarter of it on (a sheet's level falls with its bed by the bed's fall)
///    the column is a sheet.  Taken only for columns perched above a neighbour's level, as at
///    second order, a sheet as deep as the fall between cells (0.5 % on 2 m cells) stepped again
///    and stored 0.69 to 0.82 of the kinematic storage on triangles.  Taken against the depth
///    alone, a sheet twice as deep as the steps was stepped in part at triangles whose neighbours
///    down the slope lie beside them, its level falling 2 mm to theirs in a sheet 10 mm deep.
///  - A column beside one more than three times deeper is the bank of a pool or channel: its low
///    side dips into that water and the bank holds a wedge, not a sheet.  As a sheet it held water
///    on a channel's bank above the channel's level (a rating outlet between floodplains stood
///    6 cm high); by four times it keeps its own bed.
///  - On a rough bed only, and up to three times its bed's relief, by degrees to four times (a
///    reservoir beside the dry valley below its dam keeps its level).  From twice to three times,
///    the 0.5 % plane's sheet near its outlet (11 to 12 mm on steps of 4 mm) was stepped in part
///    at 58 of the 200 cells of its last 20 m on the Delaunay mesh of 2 m cells (the spread 0.20).
float sheet_fall(const fvcell_type::fvcell& cell, int32_t i, float h, float drop, float hmax, float relief) {
  const float fall = level_fall(drop, std::min(h, relief));
  const float pool = std::clamp(1.0f + deeper - hmax / h, 0.0f, 1.0f);
  return fall * pool == 0.0f || !rough_bed(cell, i, h) ? 0.0f : fall * pool;
}

/// falling_sheet from the column's sheet_fall, fp.
float falling_sheet(float fp, float h, float relief) {
  return fp * std::clamp(1.0f + sheet_reliefs - h / relief, 0.0f, 1.0f);
}

float falling_sheet(const fvcell_type::fvcell& cell, int32_t i, float h, float drop, float hmax,
                        float relief) {
  return falling_sheet(sheet_fall(cell, i, h, drop, hmax, relief), h, relief);
}

/// The weight of a side of length l of a column of n sides in the mean of its side beds
/// (trough_lay): alike for a triangle, whose centroid is the mean of its sides' centres, so that a
/// bed plane's side beds average to its bed there; by its length for a quadrilateral.  Weighted by
/// their lengths, a thin triangle's side beds leaned towards its long sides' centres: one 2.6 m
/// long and 1 m wide lying along a 2 % plane (a Delaunay mesh of 2 m cells) took itself for a
/// trough and stepped its faces, and the sheet below it stood at up to 1.13 of the kinematic depth
/// beside cells at 0.9.
float trough_weight(int32_t n, float l) { return n == 3 ? 1.0f : l; }

/// The share of a sheet that a column's side beds allow, from the sum of their offsets times their
/// weights (`sum`, over the weights `len`; trough_weight) and their rise: 1 where their mean lies
/// near the column's bed (a bed plane over the cell), going over to 0 where it stands above the bed
/// by trough_share of their rise, wholly at twice it (a trough).
float trough_lay(float sum, float len, float rise) {
  const float trough = rise > 0.0f && len > 0.0f ? sum / len / rise : 0.0f;
  return std::clamp(2.0f - trough / trough_share, 0.0f, 1.0f);
}

/// The share of a sheet that column i's shape allows, and the rise of its side beds across it.
/// A column whose side beds stand above its bed on average lies in a trough (a channel between
/// banks): its water lies at the bottom, not over the banks' side beds with its own depth, where
/// the channel of the V-catchment stood above its banks' water at their faces and pushed its water
/// up onto them (the bank cells ran at 1.5 to 2.2 m/s).  A bed plane over the cell puts the side
/// beds' mean near its bed.  A second-order film beside an open boundary takes none of this
/// share: it falls into its ghost as into an image instead (bed_slope_pass::column).
/// bed(j): the side bed of side j; lo, hi: the lowest and highest side beds less the column's bed,
/// or 0 (bed_relief).
template <class SideBed>
float sheet_lay(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float& lo,
                float& hi, SideBed bed) {
  const int32_t n = std::min(cell.NV(i), 4);
  float sum = 0.0f, len = 0.0f;
  lo = hi = 0.0f;
  bool open = false;
  for (int32_t j = 1; j <= n; ++j) {
    const float b = bed(j);
    lo = std::min(lo, b);
    hi = std::max(hi, b);
    open = open || cell.adj_cells(j, i) > cell.NC2;
    const int32_t f = cell.faces(j, i);
    if (f == 0) continue;
    const float w = trough_weight(n, face.L(f));
    sum += w * b;
    len += w;
  }
  return open ? 0.0f : trough_lay(sum, len, hi - lo);
}

/// 1 - Fr^2 for column i, none from the critical Froude number on: the share of its depth
/// gradient that a sheet column's sides take.  The flux damps a depth jump at the gravity wave's
/// speed less the flow's, c (1 - Fr^2) (half of c - u^2/c times the jump), which holds the sheet
/// too deep by as much.  Taken whole up to Fr 1 (fading to none at 2), half the gradient left a
/// 0.5 % plane's sheet rising 13 % late and three quarters of it let the outflow of a sheet near
/// the critical depth swing by up to 18 % of the rain; and in the fast thin water of a dam
/// break's front down a steep valley the depth gradient at its sides let a column run at 1.05
/// times the fastest front that its fall could give.
float subcritical(const fvcell_type::fvcell& cell, int32_t i) {
  const float h = cell.U(1, i);
  const float q2 = cell.U(2, i) * cell.U(2, i) + cell.U(3, i) * cell.U(3, i);
  const float c2 = fvglobal_mod::g * h * h * h;  // (g h) h^2: Fr^2 = q^2 / (g h^3)
  return c2 > 0.0f ? std::max(1.0f - q2 / c2, 0.0f) : 0.0f;
}

/// Sheet column i's depth gradient at its sides: the least-squares gradient of its
/// neighbours' depths (a dry one's as 0), limited so that no side leaves their range.  With its
/// own depth at every side, each face's jump of depth between two sheet columns went through the
/// flux's damping at the gravity wave's speed, several times the kinematic wave's, and the sheet
/// stood a cell's fall of its kinematic depth too deep (1.1 to 2.2 times it near the divide at
/// first order; the time to 95 % of the outflow 10 to 20 % late on 5 m cells).  Its sides take
/// the share that the flux's damping asks (subcritical).
std::array<float, 2> sheet_depth_slope(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i) {
  const int32_t n = std::min(cell.NV(i), 4);
  const float h = cell.U(1, i);
  float lo = h, hi = h;
  const neighbour_plane p = fit_neighbour_plane(cell, i, n, [&](int32_t a) {
    const float hN = fv::is_true(cell.stat(a)) ? cell.U(1, a) : 0.0f;
    lo = std::min(lo, hN);
    hi = std::max(hi, hN);
    return hN - h;
  });
  if (!p.full) return {0.0f, 0.0f};
  const float gx = p.gx, gy = p.gy;
  float phi = 1.0f;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t f = cell.faces(j, i);
    if (f == 0) continue;
    const std::array<float, 2> r = side_offset(cell, face, i, j, f);
    const float d = gx * r[0] + gy * r[1];
    if (d > 0.0f) phi = std::min(phi, (hi - h) / d);
    if (d < 0.0f) phi = std::min(phi, (lo - h) / d);
  }
  const float k = phi * subcritical(cell, i);
  return {k * gx, k * gy};
}

/// Column i's kept geometry for sheet_side, 16 values: the least-squares weights of its
/// neighbours' differences for x and y (zero where they lie on a line), then its sides'
/// offsets from its centroid, x and y (zero for a missing side).
void sheet_geometry(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float* w) {
  const int32_t nc2 = cell.NC2, n = std::min(cell.NV(i), 4);
  std::fill(w, w + 16, 0.0f);
  float mxx = 0.0f, mxy = 0.0f, myy = 0.0f;
  std::array<float, 4> dx{}, dy{};
  for (int32_t j = 0; j < n; ++j) {
    const int32_t a = cell.adj_cells(j + 1, i);
    if (a < 1 || a > nc2) continue;
    dx[j] = static_cast<float>(cell.ctrd(1, a) - cell.ctrd(1, i));
    dy[j] = static_cast<float>(cell.ctrd(2, a) - cell.ctrd(2, i));
    mxx += dx[j] * dx[j];
    mxy += dx[j] * dy[j];
    myy += dy[j] * dy[j];
  }
  const float det = mxx * myy - mxy * mxy, tr = mxx + myy;
  if (!(det > 1e-3f * tr * tr)) return;
  for (int32_t j = 0; j < n; ++j) {
    w[j] = (myy * dx[j] - mxy * dy[j]) / det;
    w[4 + j] = (mxx * dy[j] - mxy * dx[j]) / det;
    const int32_t f = cell.faces(j + 1, i);
    if (f == 0) continue;
    const std::array<float, 2> r = side_offset(cell, face, i, j + 1, f);
    w[8 + j] = r[0];
    w[12 + j] = r[1];
  }
}

/// The share of the side beds' rise that a second-order film i of depth h (thinner than the wet
/// depth, so the reconstruction keeps its level flat) takes at its sides: a perched one's
/// (sheet_share, with the share `perched_lay` that its shape allows), or where its level falls
/// with its bed a falling sheet's (falling_sheet).  At its flat level a film deeper than the bed's fall to a neighbour's
/// centroid (3 to 7 mm between 2 m triangles at 0.5 %) is not perched, and offered its downhill
/// face a side deeper than itself by the bed's fall to that side: the face passed the level's
/// jump between the cells as a weir, near the critical depth of the discharge, and the rain sheet
/// stored 0.73 to 0.82 of its kinematic storage on triangles.
float film_sheet_share(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float h,
                       float perched, float drop, float hmax, float relief, float perched_lay) {
  // (a film beside a pool keeps its share: films lie beside deeper water wherever a sheet wets)
  const float s = sheet_share(cell, i, h, perched, relief, 0.0f, perched_lay);
  if (s >= 1.0f || relief <= 0.0f) return s;
  float lo = 0.0f, hi = 0.0f;
  const float lay = sheet_lay(cell, face, i, lo, hi, [&](int32_t j) { return cell.bed_side(j, i); });
  return lay > 0.0f ? std::max(s, lay * falling_sheet(cell, i, h, drop, hmax, relief)) : s;
}

/// The share of the side beds' rise that a second-order column i of depth h, no film, takes at its
/// sides: sheet_share, and where it is perched above a neighbour's level with its level falling as
/// a sheet's, no less than a falling sheet's (falling_sheet: whole up to three
/// times its bed's relief, none from four times; bed_relief), as a film's (film_sheet_share), by
/// the share `ridge` (0 where it is not perched, going to 0 on a crest; bed_slope_pass::column).
/// sheet_share alone goes over to the flat level from the relief to twice it, and the flat level's
/// downhill side stands deeper than the sheet by the bed's fall to it: with the wet depth below
/// the sheet (CELL WET/DRY DEPTHS == 1e-4, 1e-3) the 0.5 % plane's sheet on 2 m right triangles
/// drained to 0.85 to 0.95 of the kinematic depth there, and came back to it where, as deep as the
/// bed's fall to the next centroid, it was no longer perched and the reconstruction took its level
/// (the spread of its depth 0.21, against 0.03 with the default wet depth, whose films take the
/// falling sheet's share).
float wet_sheet_share(const fvcell_type::fvcell& cell, int32_t i, float h, float perched, float ridge, float drop,
                      float hmax, float relief, float hole, float lay) {
  const float s = sheet_share(cell, i, h, perched, relief, hole, lay);
  if (s >= 1.0f || ridge <= 0.0f || relief <= 0.0f || lay <= 0.0f) return s;
  return std::max(s, ridge * lay * falling_sheet(cell, i, h, drop, hmax, relief) * off_bank(h, hole));
}

}  // namespace

bool sheet_sides_possible() {
  return fvglobal_mod::spat_order[0] == 1 && !fvglobal_mod::spherical && fvglobal_mod::incl_bed_fric &&
         (fvglobal_mod::bot_drag_mod == 1 || fvglobal_mod::bot_drag_mod == 2);
}

namespace {

/// First order steps the bed at every face, and a sheet thinner than the step went over each face
/// as over a weir, near the critical depth of its discharge: its depth followed the cell size and
/// hardly the slope or the roughness.  A sheet column (sheet_fall_share) takes the side beds
/// at its sides with its own depth, as at second order: its faces see the sheet on both sides and
/// no step, and the slope's force (`bed_slope_sources`) drives it against the bed's friction.
/// Every other column keeps its own bed at its sides.
bool sheet_steps_apply(const fvcell_type::fvcell& cell) {
  if (!sheet_sides_possible() || cell.layered) return false;
  return !fvglobal_mod::mode_split || (cell.is_ext && !fvglobal_mod::is3d);
}

/// The share of its bed's fall that column i's level follows: the least-squares slope of its
/// neighbours' levels less its own against their beds less its own, 1 for a sheet, whose level
/// falls and rises with its bed, 0 for still water, whose level does not, by degrees between.  A
/// level difference within the rounding of the depths is none, so a lake at rest is still water
/// whatever its bed and its boundaries (the Malpasset sea beside its nodestring, 16-20 m over a
/// bed of 6 m relief in a cell, ran at 18.7 m/s when a fall to one lower neighbour made a column a
/// sheet).  A dry neighbour below stands at its bed where that lies below the column's level; one
/// above tells nothing (water stands on no bank above it).  A fit within sheet_fit of 1 is 1: a
/// sheet's own depth changes along it move the fit by that much, and on alternating triangles
/// the part steps they gave a thin sheet kept a wave running at its outlet (its outflow swung by
/// a third of the rain).
float sheet_fall_share(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float h) {
  const int32_t n = std::min(cell.NV(i), 4);
  const float wet = film_floor();
  float sxy = 0.0f, sxx = 0.0f;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t f = cell.faces(j, i);
    if (f == 0 || cell.adj_cells(j, i) < 1) continue;
    const bool left = cell.Fsign(j, i) > 0.0f;
    const float dz = left ? face.dZb(f) : -face.dZb(f);  // the neighbour's bed less the column's
    if (dz == 0.0f) continue;
    const float hN = std::max(left ? face.UR(1, f) : face.UL(1, f), 0.0f);
    float de;  // the neighbour's level less the column's
    if (hN > wet) {
      const float d = (hN - h) + dz, tol = 4.0f * std::numeric_limits<float>::epsilon() * (h + hN);
      de = d > tol ? d - tol : (d < -tol ? d + tol : 0.0f);
    } else {
      if (dz > 0.0f) continue;
      de = std::min(dz - h, 0.0f);
    }
    sxy += de * dz;
    sxx += dz * dz;
  }
  return sxx > 0.0f ? std::clamp((1.0f + sheet_fit) * (sxy / sxx), 0.0f, 1.0f) : 0.0f;
}

/// The offsets from column i's bed at its sides (4 values, 0 for a missing side) of the plane
/// that fits its neighbours' beds best (least squares over their centroids, sheet_geometry; none
/// where they lie on a line).
void sheet_planes(const fvcell_type::fvcell& cell, const fvface_type::fvface& face, int32_t i, float* planes) {
  std::array<float, 16> w;
  sheet_geometry(cell, face, i, w.data());
  const int32_t nc2 = cell.NC2, n = std::min(cell.NV(i), 4);
  float gx = 0.0f, gy = 0.0f;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t a = cell.adj_cells(j + 1, i);
    if (a < 1 || a > nc2) continue;
    const float dz = cell.Zb(a) - cell.Zb(i);
    gx += w[j] * dz;
    gy += w[4 + j] * dz;
  }
  for (int32_t j = 0; j < 4; ++j) planes[j] = j < n ? gx * w[8 + j] + gy * w[12 + j] : 0.0f;
}

/// The offset from a column's bed that its side takes as a sheet: its side bed `side`
/// (reached_side_bed), no further from its bed than the plane of its neighbours' beds puts it
/// there (`plane`, sheet_planes), nor of the other sign.  A channel's cell, its side beds above
/// its bed on both banks, is a trough whose water lies on its floor; as a sheet at its side beds
/// it stood above its banks' water at their faces and pushed its water up onto them (the
/// V-catchment's bank cells ran at 0.62 to 0.79 m/s, 1.6 to 2.1 times the sheet's speed at the
/// planes' foot).  Its fall along the channel stays.
float sheet_side(float plane, float side) {
  if (side > 0.0f) return std::clamp(plane, 0.0f, side);
  if (side < 0.0f) return std::clamp(plane, side, 0.0f);
  return 0.0f;
}

void sheet_steps(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  const int32_t nc2 = cell.NC2;
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.U.data(), cell.Zb.data(), face.dZb.data(), face.UL.data(), face.UR.data()})
        fvcPullFieldR(p);
      fvcPullFieldL(cell.stat.data());
    }
  }
  // Shared by the team: each column's reach (bed_reach; its side beds follow from it and the
  // vertices, which costs less than keeping them), worked out with its neighbours' bed plane
  // (column_plane) as the beds change, its share this step (-1 where it keeps its bed as a dry
  // column does), and whether some column is a sheet.
  static std::vector<float> reach, share;
  static bool any, fresh;
  // The beds seen and the faces' side beds are kept from the first step on: allocated with the
  // model, they raised its peak memory, which the set-up reaches, by 20 bytes a cell.
#pragma omp single
  {
    if (!cell.bed_zb.allocated()) {
      cell.bed_zb.allocate(nc2);
      cell.bed_zb.fill(std::numeric_limits<float>::quiet_NaN());
    }
    if (!face.bedk.allocated()) face.bedk.allocate(2, face.NF3);
  }
  const bool stale = beds_changed(cell);
#pragma omp single
  fresh = stale || reach.size() != static_cast<size_t>(nc2) + 1;
  if (fresh) {
#pragma omp single
    {
      reach.assign(static_cast<size_t>(nc2) + 1, 0.0f);
      share.assign(static_cast<size_t>(nc2) + 1, 0.0f);
      column_plane.assign(4 * (static_cast<size_t>(nc2) + 1), 0.0f);
    }
    side_vertex_beds(cell, face, node);
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc2; ++i) {
      reach[i] = bed_reach(cell, face, i);
      sheet_planes(cell, face, i, &column_plane[4 * static_cast<size_t>(i)]);
    }
#pragma omp single
    std::copy_n(cell.Zb.data(), nc2, cell.bed_zb.data());
  }
  const auto side_bed_of = [&](int32_t i, int32_t f) { return reached_side_bed(cell, face, i, f, reach[i]); };
#pragma omp single
  any = false;
#pragma omp for schedule(static) reduction(|| : any)
  for (int32_t i = 1; i <= nc2; ++i) {
    const float h = cell.U(1, i);
    // a film keeps its own bed, as at second order (film_floor: ten dry depths alone took a rain
    // sheet's films on one-diagonal triangles off their share with a small dry depth, and the row
    // along a wall nearly dried)
    if (!fv::is_true(cell.stat(i)) || h <= film_floor()) {
      share[i] = -1.0f;
      continue;
    }
    share[i] = 0.0f;
    if (!(reach[i] > 0.0f) || !rough_bed(cell, i, h)) continue;  // a level bed (or one too steep)
    // up to sheet_reliefs times its bed's relief, by degrees to one more: deep water keeps its
    // bed (a reservoir drawn down towards its dam rose above its level as a sheet)
    float lo = 0.0f, hi = 0.0f;
    const int32_t n = std::min(cell.NV(i), 4);
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t f = cell.faces(j, i);
      if (f == 0) continue;
      const float b = side_bed_of(i, f);
      lo = std::min(lo, b);
      hi = std::max(hi, b);
    }
    const float relief = bed_relief(lo, hi, reach[i]);
    const float deep = relief > 0.0f ? std::clamp(1.0f + sheet_reliefs - h / relief, 0.0f, 1.0f) : 0.0f;
    share[i] = deep > 0.0f ? deep * sheet_fall_share(cell, face, i, h) : 0.0f;
    any = any || share[i] > 0.0f;
  }
  // Without a sheet the faces keep the cells' own steps (and the flux its bits).  Each side of a
  // face takes its own column's share of its sheet_side, so that a sheet meets still water
  // beside it at its own side bed (with the smaller share of the two on both sides a sheet running
  // into a pool, a lake or a channel kept its own bed at that face, and a pool over a sill held
  // its level 13 cm above the sill for hours, its outflow a weir over every face).  A dry
  // neighbour or a wall follows the column.  Beside a column that keeps its bed, a side whose own
  // depth over its side bed would stand below that column's level keeps its own bed too: the
  // water falls over the step into it, where a hole on its side (a film on a shelf at the brow of
  // a slope, its side beds below both its bed and its neighbour's) was filled from the neighbour
  // above the reservoir the shelf drained.
  if (any) {
#pragma omp for schedule(static)
    for (int32_t f = 1; f <= face.NF3; ++f) {
      const int32_t cL = face.cell(1, f), cR = face.cell(2, f);
      const bool inL = cL >= 1 && cL <= nc2, inR = cR >= 1 && cR <= nc2;
      const float sL = inL ? share[cL] : -1.0f, sR = inR ? share[cR] : -1.0f;
      const auto offset = [&](int32_t c, int32_t s_, float sh) {
        return sh * sheet_side(column_plane[4 * static_cast<size_t>(c) + (face.edge(s_, f) - 1)], side_bed_of(c, f));
      };
      float oL = inL && sL > 0.0f ? offset(cL, 1, sL) : 0.0f;
      float oR = inR && sR > 0.0f ? offset(cR, 2, sR) : 0.0f;
      if (inL && inR) {
        const float hL = face.UL(1, f), hR = face.UR(1, f);
        // beside water more than `deeper` times deeper a side dips into it: by degrees to one
        // time more it keeps its own bed
        if (oL != 0.0f) oL *= std::clamp(1.0f + deeper - hR / hL, 0.0f, 1.0f);
        if (oR != 0.0f) oR *= std::clamp(1.0f + deeper - hL / hR, 0.0f, 1.0f);
        const float up = (hR - hL) + face.dZb(f);  // the right level less the left
        if (std::min(oL, 0.0f) < up && oR == 0.0f) oL = 0.0f;
        if (std::min(oR, 0.0f) < -up && oL == 0.0f) oR = 0.0f;
      }
      // a boundary's ghost stands on the column's side bed: on its own bed it put a step up at the
      // boundary's face of a sheet column
      if (!inR) oR = oL;
      if (!inL) oL = oR;
      face.bedk(1, f) = oL;
      face.bedk(2, f) = oR;
      face.dZbk(f) = (face.dZb(f) + oR) - oL;
    }
  }
#pragma omp single
  {
    face.bed_sides = any;
    if (gpu && any) fvcFlagFieldHostModifiedR(face.dZbk.data());
  }
}

}  // namespace

bed_slope_pass::bed_slope_pass(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node)
    : cell(cell),
      face(face),
      node(node),
      stat(cell.stat.data()),
      rstat(cell.reconstruct_stat.allocated() ? cell.reconstruct_stat.data() : nullptr),
      nv(cell.NV.data()),
      faces(cell.faces.data()),
      U(cell.U.data()),
      Uprim(cell.Uprim.data()),
      fsign(cell.Fsign.data()),
      zb(cell.Zb.data()),
      side_bed(cell.bed_side.data()),
      area(cell.A.data()),
      UL(face.UL.data()),
      UR(face.UR.data()),
      ULp(face.ULp.data()),
      URp(face.URp.data()),
      dZb(face.dZb.data()),
      L(face.L.data()),
      normal(face.n.data()),
      Uk(cell.Uk.data()),
      off(cell.bed_off.data()),
      grad(cell.bed_grad.data()),
      capped_at(cell.bed_capped.data()),
      ghost_bed(face.bedk.data()),
      nu_cell(static_cast<size_t>(cell.U.extent(1))),
      nu_prim_cell(static_cast<size_t>(cell.Uprim.extent(1))),
      nu_side(static_cast<size_t>(cell.Uk.extent(1))),
      uk_column(static_cast<size_t>(cell.Uk.extent(1)) * static_cast<size_t>(cell.Uk.extent(2))),
      nu_face(static_cast<size_t>(face.UL.extent(1))),
      nu_prim(static_cast<size_t>(face.ULp.extent(1))),
      nu(cell.NU),
      hfilm(film_floor()),
      lanes(nu == 3 && nu_side == 3 && uk_column == 12 && rstat != nullptr && fvflux_mod::fvflux_avx2_usable()),
      prims(fvface_mod::fvface_primitives(face, cell)) {}

column8_arrays bed_slope_pass::arrays8() const {
  return {.U = U,
          .nu_cell = nu_cell,
          .Zb = zb,
          .side_bed = deep_beds.empty() ? side_bed : deep_beds.data(),
          .Fsign = fsign,
          .faces = faces,
          .UL = UL,
          .UR = UR,
          .nu_face = nu_face,
          .ULp = ULp,
          .URp = URp,
          .nu_prim = nu_prim,
          .dZb = dZb,
          .L = L,
          .normal = normal,
          .area = area,
          .Uk = Uk,
          .nu_side = nu_side,
          .uk_column = uk_column,
          .off = off,
          .grad = grad,
          .capped_at = capped_at,
          .side_keep = side_keep,
          .fstat = prims.stat,
          .fzb = prims.zb};
}

float bed_slope_pass::film_depth() const { return hfilm; }

const char* bed_slope_pass::apart_row() const {
  // (kept from column 1 on, at index 1)
  return apart_column.size() > 1 ? apart_column.data() + 1 : nullptr;
}

unsigned bed_slope_pass::boundary_lanes(int32_t i0) const {
  unsigned near = 0u;
  if (static_cast<size_t>(i0) + 8 <= apart_column.size()) {
    // most blocks have none: eight flags at once
    uint64_t flags = 0;
    std::memcpy(&flags, apart_column.data() + i0, 8);
    if (flags == 0) return 0u;
  }
  for (int32_t l = 0; l < 8; ++l)
    if (near_boundary(i0 + l) || risen(i0 + l) || kink_of(i0 + l) > 0.0f) near |= 1u << l;
  return near;
}

void bed_slope_pass::block(int32_t i0, int32_t nb, unsigned done) const {
  if (done == 0xFFu) return;
  if (lanes && nb == 8 && fv::three_lanes(~done & 0xFFu)) {
    // the columns that the eight-column pass takes: wet above the film depth, reconstructed this
    // step, deeper than the wet depth (no film), all sides faced, of the side count (3 or 4) most
    // of them have, none with an open side or a side bed from a vertex bed carried off its mean
    // (near_boundary); it leaves the perched ones and those held at first order
    const lane_pick pick{.stat = stat,
                         .rstat = rstat,
                         .idx3 = nullptr,
                         .nl = nullptr,
                         .capped = nullptr,
                         .nv = nv,
                         .faces = faces,
                         .U = U,
                         .nu = nu_cell,
                         .hwet = fvglobal_mod::hwet,
                         .hmin = hfilm,
                         .deeper = true,
                         .faced = true};
    int32_t n = 3;
    unsigned with = pick8(pick, i0, n) & ~done;
    // (the columns' flags, by column from 1, set with the side beds: i0 + 7 <= NC2)
    const char* apart = boundary_column.data() + i0;
    const char* rises = risen_column.data() + i0;
    const float* kinks = column_kink.data() + i0;
    unsigned kinked = 0u;
    for (int32_t l = 0; l < 8; ++l) {
      if (apart[l] != 0 || (rises[l] != 0 && !deep_lanes(i0 + l))) with &= ~(1u << l);
      if (kinks[l] > 0.0f) kinked |= 1u << l;
    }
    if (fv::three_lanes(with)) {
      // the level at kinks of the bed, before the lanes take the side values (as column() does)
      for (unsigned m = with & kinked; m != 0u; m &= m - 1u) {
        const int32_t l = std::countr_zero(m), i = i0 + l;
        const size_t c = static_cast<size_t>(i - 1);
        if (!lane_flat(i)) head_level_at_kink(i, deep_beds.empty() ? side_bed + 4 * c : &deep_beds[4 * c], kinks[l]);
      }
      done |= bed_columns8(arrays8(), i0, n, with);
    }
  }
  // (a column that takes no side beds beside no open side in place: on a flood most are dry)
  for (int32_t l = 0; l < nb; ++l) {
    if (done >> l & 1u) continue;
    const int32_t i = i0 + l;
    const size_t c = static_cast<size_t>(i) - 1;
    if (!near_boundary(i) && !takes_sides(c))
      clear_column(c);
    else
      column(i);
  }
}

bool bed_slope_pass::takes_sides(size_t c) const {
  return fv::is_true(stat[c]) && U[nu_cell * c] > hfilm && rstat != nullptr && fv::is_true(rstat[c]);
}

void bed_slope_pass::clear_column(size_t c) const {
  for (int32_t j = 0; j < 4; ++j) off[4 * c + static_cast<size_t>(j)] = 0.0f;
  grad[2 * c] = grad[2 * c + 1] = 0.0f;
  capped_at[c] = fv::flogical{0};
}

[[gnu::always_inline]] inline bool bed_slope_pass::far_side(size_t c, int32_t j, float& hN,
                                                           std::array<float, 3>& farp) const {
  const int32_t f = faces[4 * c + static_cast<size_t>(j)];
  if (f == 0) return false;
  const size_t row = static_cast<size_t>(f) - 1;
  const bool left = fsign[4 * c + static_cast<size_t>(j)] > 0.0f;
  hN = (left ? UR : UL)[nu_face * row];
  farp = prims(row, left ? 1 : 0);
  return true;
}

bool bed_slope_pass::deep_lanes(int32_t i) const {
  // column() takes deep_beds' side beds where its deep_share is whole at every side, and they
  // and its own side beds hold no wedge; the lanes take a column wet above the wet depth that is
  // no sheet, so this is all there is to it.  The test is sure of the whole share (deep_depth and
  // the Froude numbers with a margin over deep_share's): a column on its edge is worked out apart.
  const size_t c = static_cast<size_t>(i) - 1;
  const float h = U[nu_cell * c], need = deep_depth[c];
  if (2.0f * h < deep_rise[c] || !(h >= need)) return false;
  const float moving = 2.1f * fvrecon_arith::slow_flow * fvglobal_mod::g;  // Fr^2 over g h
  const float* up = Uprim + nu_prim_cell * c;
  if (!(up[1] * up[1] + up[2] * up[2] >= moving * h)) return false;
  const int32_t n = std::min(nv[c], 4);
  float hN = 0.0f;
  std::array<float, 3> farp{};
  for (int32_t j = 0; j < n; ++j) {
    if (!far_side(c, j, hN, farp)) continue;
    if (!(hN >= need) || !(farp[1] * farp[1] + farp[2] * farp[2] >= moving * hN)) return false;
  }
  return true;
}

bool bed_slope_pass::lane_flat(int32_t i) const {
  // perched above a neighbour's level or beside a depth contrast, as column() and the lanes test it
  const size_t c = static_cast<size_t>(i) - 1;
  const float h = U[nu_cell * c];
  const int32_t n = std::min(nv[c], 4);
  float hN = 0.0f;
  std::array<float, 3> farp{};
  for (int32_t j = 0; j < n; ++j)
    if (far_side(c, j, hN, farp) && (zb[c] > farp[0] || fvrecon_arith::depth_contrast(h, hN))) return true;
  return false;
}

void bed_slope_pass::column(int32_t i) const {
  // the column's rows (a column is its one cell, of four side slots)
  const size_t c = static_cast<size_t>(i) - 1;
  const float* u = U + nu_cell * c;
  const int32_t* fc = faces + 4 * c;
  const float* fs = fsign + 4 * c;
  float* offc = off + 4 * c;
  float* ukc = Uk + uk_column * c;
  const float zbi = zb[c];
  const int32_t n = std::min(nv[c], 4);
  const bool wet = takes_sides(c);
  clear_column(c);
  // the slot of face f's side bed on the far side of side j, where a ghost stands across it
  const auto ghost_slot = [&](int32_t j, int32_t f) {
    return 2 * (static_cast<size_t>(f) - 1) + (fs[j - 1] > 0.0f ? 1 : 0);
  };
  const auto ghost = [&](int32_t j) { return cell.adj_cells(j, i) > cell.NC2 && fc[j - 1] != 0; };
  for (int32_t j = 1; near_boundary(i) && j <= n; ++j)
    if (ghost(j)) ghost_bed[ghost_slot(j, fc[j - 1])] = 0.0f;
  if (!wet) return;
  bool capped = false;
  // A column the reconstruction kept at first order (too shallow, its bed above a neighbour's
  // level, or a depth contrast: the reconstruction's own tests) keeps its side velocities.
  // The test is not whether its gradients came out zero: the limiter zeroes the level's
  // gradient at every extremum of the level (4 to 5 % of the columns of a wind-driven lake),
  // and momenta scaled there with the side depths broke the discharge's continuity with the
  // neighbours, jumps that the flux damps at the wave speed (the lake's circulation on 5 m
  // triangles ran at a quarter of its speed), and the choice fell on a rounding.
  const float h = u[0];
  const bool film = fvglobal_mod::hwet > h;
  bool flat = film, perched = false;
  float drop = 0.0f, hmax = 0.0f;  // the level's fall to the lowest neighbour's, the deepest neighbour
  // A ghost across an open side stands for the column's image across the side, its bed below the
  // side bed by the column's height above it times the share of its bed's fall that its level
  // follows (sheet_fall_share), and the column falls into it as a first-order column falls to a
  // neighbour, by degrees (`outfall`).  Still water sees the ghost at its own level: with the
  // whole fall a sea at rest took its columns on a bank beside a level boundary for sheets in
  // part, their sides' levels fell with their side beds, and it ran at metres a second.  On its
  // own bed a ghost at an outlet stood above the sheet's level; and taken as perched or not, a
  // sheet as deep as the image's fall flipped between the two and the outflow swung by up to 7 %
  // of the rain.
  float outfall = 0.0f;
  float fall = -1.0f;  // the share of its bed's fall that its level follows, where it has a ghost
  const bool near = near_boundary(i);
  // the side beds, and the depth of the wedge a column wet in part holds at its lowest side
  float bed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lo = 0.0f, hi = 0.0f;
  bool stepped = false;  // a face steps between the cells' beds
  float step = 0.0f;     // the largest of those steps (bed_relief)
  // each side's far depth and level (the face's copy of the other cell, a ghost's image), read once
  float farh[4], fareta[4];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t f = fc[j];
    if (f == 0) continue;
    const size_t row = static_cast<size_t>(f) - 1;
    const bool left = fs[j] > 0.0f;
    const float hN = (left ? UR : UL)[nu_face * row];
    const float eta = prims(row, left ? 1 : 0)[0];
    perched = perched || zbi > eta;
    bed[j] = side_bed[4 * c + static_cast<size_t>(j)];
    const bool image = near && ghost(j + 1);
    if (image && fall < 0.0f) fall = sheet_fall_share(cell, face, i, h);
    const float etaN = image ? zbi + 2.0f * fall * bed[j] + hN : eta;
    if (image) outfall = std::max(outfall, level_fall(zbi + h - etaN, h));
    farh[j] = hN;
    fareta[j] = etaN;
    flat = flat || fvrecon_arith::depth_contrast(h, hN);
    hmax = std::max(hmax, hN);
    drop = std::max(drop, zbi + h - etaN);
    bed[j] = side_bed[4 * c + static_cast<size_t>(j)];
    lo = std::min(lo, bed[j]);
    hi = std::max(hi, bed[j]);
    stepped = stepped || dZb[row] != 0.0f;
    step = std::max(step, std::fabs(dZb[row]));
  }
  flat = flat || perched;
  const float keep = side_keep * u[0];
  // A column that keeps its own bed at every side while a face of it steps, a cell steeper
  // than steep_slope (refresh_side_beds), is first order: its sides take its own state.
  // Its bed is a step at every face, and a level reconstructed over it reaches its sides at
  // depths that no flow over the steps has (the level falls with the bank, the bed does not):
  // on the steep banks of the Malpasset gorge the flood's energy head, the level plus u^2/2g,
  // rose to 106-175 m in water 2-50 m deep, above the reservoir's 100 m, where first order
  // holds it below 101 m, and that flood ran up the bends above the reservoir's level.
  if (hi == 0.0f && lo == 0.0f && stepped) {
    for (int32_t j = 1; j <= n; ++j) {
      if (fc[j - 1] == 0) continue;
      float* uk = ukc + nu_side * static_cast<size_t>(j - 1);
      for (int32_t k = 0; k < nu; ++k) uk[k] = u[k];
    }
    // and the half step leaves it as the reconstruction's first-order columns
    capped_at[c] = fvface_type::ltrue;
    return;
  }
  const float rise = hi - lo;
  const float edge = 2.0f * h < rise ? std::sqrt(2.0f * h * rise) : std::numeric_limits<float>::infinity();
  // A perched column on a rough bed thinner than its bed's fall across it is a sheet that
  // friction holds: its level at a side follows the side bed; from the fall to twice it the
  // column takes the flat level by degrees.  The reservoir's columns beside the dry valley
  // below a dam are perched as well, and with their own depth at every side the side beds
  // raised their levels by as much: the dam's reservoir column stood 0.13 m above the
  // reservoir at rest after the first step.
  // how far its own depth over a side bed stands below a lower neighbour's level (a sheet's only)
  float hole = 0.0f;
  const float ledge = perched ? 1.0f : outfall;
  for (int32_t j = 1; ledge > 0.0f && !film && j <= n; ++j) {
    if (fc[j - 1] == 0) continue;
    const float etaN = fareta[j - 1], hN = farh[j - 1];
    if (etaN - hN < zbi && hN > pool_depths * h) hole = std::max(hole, etaN - (zbi + (bed[j - 1] + h)));
  }
  // A perched column whose side beds stand above its bed on average lies in a trough (a channel
  // between banks) and keeps the flat level (sheet_lay; first order's sheets stand on its floor,
  // sheet_side).  As a sheet
  // with its own depth at every side, the V-catchment's channel on 10 m squares, shallower than
  // its bed's fall from cell to cell, stepped to a sheet and back as the level below it crossed
  // its bed, and the bank cells beside the outlet on 20 m squares, whose side beds the channel's
  // low vertices raise, went over between a sheet below the wet depth and the flat level above
  // it from step to step: the outflow swung between 0.62 and 1.13 of the rain on 10 m squares and
  // by 5 % from step to step on 20 m ones.  A film in a pit (no side bed below its bed) keeps its
  // sheet, going over to the trough's share from the wet depth to twice it: the rain's films in
  // the cells by a plane's outlet, whose vertex beds along the boundary stand on the outlet
  // cells' own beds, lie in such pits, and kept flat they pooled there (the plane's storage on
  // alternating triangles 1.08 to 1.14 of the kinematic one); a channel's water is deeper.
  // A perched column whose side beds stand below its bed on average lies on a crest (a ridge, or
  // the edge of a shelf, whose vertices the lower cells round it pull down), and takes no more than
  // sheet_share (wet_sheet_share): with its own depth at every side its sides stood below its
  // level, its neighbours filled it, and as a reservoir drew down the edge of a rough shelf rose
  // to 2.0053 m above its level of 2 m on Delaunay triangles (2.0011 m with sheet_share).
  float lay = 0.0f, ridge = 0.0f;
  if (ledge > 0.0f) {
    float sum = 0.0f, len = 0.0f;
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t f = fc[j - 1];
      if (f == 0) continue;
      const float w = trough_weight(n, L[f - 1]);
      sum += w * bed[j - 1];
      len += w;
    }
    lay = trough_lay(sum, len, rise);
    if (perched) ridge = trough_lay(-sum, len, rise);
    if (lo >= 0.0f) lay = std::max(lay, std::clamp(2.0f - h / fvglobal_mod::hwet, 0.0f, 1.0f));
  }
  const float relief = bed_relief(lo, hi, step);
  const float sheet = film ? film_sheet_share(cell, face, i, h, ledge, drop, hmax, relief, lay)
                           : wet_sheet_share(cell, i, h, ledge, ridge, drop, hmax, relief, hole, lay);
  // The shift of side f's bed from the carried vertex beds (off_centre_vertex_bed) to their
  // means (vertex_shift).
  // Water that is no sheet keeps the means: over the boundary's vertex beds the V-catchment's
  // channel (0.44 m deep at its outlet, no sheet) met its ghost over a side lowered by half a
  // cell's fall, and the outflow flickered from step to step between 0.82 and 1.11 of the rain
  // (0.95 to 1.05 over the means); with the means kept at open boundaries only, the planes' cells
  // along the walls of right triangles ran at up to 2.7 m/s (2.0 over the means).
  const auto to_means = [&](int32_t f) {
    return 0.5f * (vertex_shift[static_cast<size_t>(face.vert(1, f))] +
                   vertex_shift[static_cast<size_t>(face.vert(2, f))]);
  };
  // The side beds of the share that is no sheet: the means, and where the mesh gives its own
  // vertex elevations and the water is deep beside them, those (vertex_beds, deep_share).
  // Over the means the side beds of a curved bed lie b''dx^2/4 off the bed at the faces (below a
  // crest) and the vertex at a bump's foot stood 4.9 mm above the level bed before it: on 0.1 m
  // squares the subcritical flow over the frictionless bump stood up to 2.8e-4 m high and its
  // discharge was uneven by 9.8e-5, twice the error of first order.
  float beds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const bool apart = near || risen(i);
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t f = fc[j - 1];
    if (f == 0 || !apart) {
      beds[j - 1] = bed[j - 1];
      continue;
    }
    const float rise = mesh_rise(face, f);
    float deep = 0.0f;
    if (rise != 0.0f) {
      const std::array<float, 3> farp = prims(static_cast<size_t>(f) - 1, fs[j - 1] > 0.0f ? 1 : 0);
      const float* up = cell.Uprim.ptr(1, i);
      deep = deep_share(h, farh[j - 1], froude2(h, up[1], up[2]), froude2(farh[j - 1], farp[1], farp[2]), rise) * rise;
    }
    beds[j - 1] = bed[j - 1] + (1.0f - sheet) * (to_means(f) + deep);
  }
  // At a kink of its bed the level's gradient of water that is no sheet follows its energy head
  if (!flat && !(sheet > 0.0f) && kink_of(i) > 0.0f) head_level_at_kink(i, beds, kink_of(i));
  float gx = 0.0f, gy = 0.0f;
  const float* plane = &column_plane[4 * static_cast<size_t>(i)];
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t f = fc[j - 1];
    if (f == 0) continue;
    float* uk = ukc + nu_side * static_cast<size_t>(j - 1);
    const float h0 = uk[0];
    const float b = bed[j - 1];
    const float bw = beds[j - 1];
    capped = capped || bw > h0 - keep;
    // The side level's rise with the side bed (a sheet's), but not below the level of a lower
    // neighbour more than twice as deep where the column's own stands above it.  A film keeps its
    // share beside deeper water (film_sheet_share), and drawn down to just above a ditch's level
    // its own depth over the side bed falling to the ditch opened a hole below that level, which
    // the ditch filled: a shelf beside a ditch rose 4.6 cm above the reservoir.
    // A falling side takes its side bed no further from the column's bed than the plane of its
    // neighbours' beds puts it there, as first order's sheets do (sheet_side): a side bed that a
    // ditch's edge pulled 0.23 m below a shelf column's bed and below its shelf neighbour's level
    // took that neighbour's film into the column, which rose 4.8 mm above the reservoir it drained
    // (one-diagonal triangles 5.3 mm); a plane's side beds lie on that plane and keep their fall.
    float lift = sheet * b;
    if (lift < 0.0f) lift = sheet * sheet_side(plane[j - 1], b);
    if (lift < 0.0f) {
      const float etaN = fareta[j - 1], hN = farh[j - 1];
      if (hN > pool_depths * h && etaN - hN < zbi) lift = std::max(lift, std::min(0.0f, etaN - zbi - h0));
    }
    const float m = std::max(std::min(bw - lift, h0 - keep), h0 - std::max(edge, h0));
    const float o = m + lift;
    offc[j - 1] = o;
    const float h1 = std::max(h0 - m, 0.0f);
    uk[0] = h1;
    const float r = h0 > 0.0f ? h1 / h0 : 0.0f;
    if (flat) {
      uk[1] *= r;
      uk[2] *= r;
    }
    if (nu > 3)
      for (int32_t k = 3; k < nu; ++k) uk[k] *= r;
    const float s = fs[j - 1] * L[f - 1] * o;
    gx += s * normal[2 * static_cast<size_t>(f - 1)];
    gy += s * normal[2 * static_cast<size_t>(f - 1) + 1];
  }
  grad[2 * c] = gx / area[c];
  grad[2 * c + 1] = gy / area[c];
  // A ghost across an open side stands on the side bed by the column's sheet share: on its own
  // bed a ghost stood half a cell's fall above the outlet side of a rain sheet, a step that the
  // sheet, thinner than it, could not pass.  Water that is no sheet meets the ghost on its own
  // bed, the level that a boundary's level sets.
  for (int32_t j = 1; near && sheet > 0.0f && j <= n; ++j)
    if (ghost(j)) ghost_bed[ghost_slot(j, fc[j - 1])] = sheet * bed[j - 1];
  // a sheet's side depths follow its depth's gradient, as at first order (a sheet column is
  // flat: its sides keep its velocity)
  if (sheet > 0.0f) {
    const std::array<float, 2> dh = sheet_depth_slope(cell, face, i);
    for (int32_t j = 1; j <= n; ++j) {
      if (fc[j - 1] == 0) continue;
      float* uk = ukc + nu_side * static_cast<size_t>(j - 1);
      const float h1 = std::max(uk[0] + sheet * (dh[0] * cell.r(1, j, i) + dh[1] * cell.r(2, j, i)), 0.0f);
      const float r = uk[0] > 0.0f ? h1 / uk[0] : 0.0f;
      uk[0] = h1;
      for (int32_t k = 1; k < nu; ++k) uk[k] *= r;
    }
  }
  // A sheet is kept at first order: its half step would hold back its sides' momentum by the
  // bed's friction alone, with no pressure gradient to balance it (the slope's force acts in
  // its faces' fluxes), and it stood behind its faces.
  capped_at[c] = capped || sheet > 0.0f ? fvface_type::ltrue : fvface_type::lfalse;
}

void bed_slope_pass::head_level_at_kink(int32_t i, const float* beds, float share) const {
  // At a kink of the bed (the foot of a bump) the level of a steady flow kinks, and on a crest it
  // has its extremum; the energy head and the discharge of a steady flow are smooth over both.
  // The level's gradient from its neighbours' levels mixes the slopes of both sides of a kink, and
  // the limiter clips it at an extremum: over the frictionless bump the cells beside its feet and
  // its crest carried a discharge uneven by up to 3.4e-4.  Here the level's gradient is the one
  // that keeps the gradient of the head, E = eta + |q|^2 / (2 g h^2) with h = eta - b, over the
  // column's bed b (its side beds' gradient), with the reconstruction's momentum gradients:
  // grad eta = (grad E - q . grad q / (g h^2) - Fr^2 grad b) / (1 - Fr^2)
  // (fvrecon_arith::depth_from_head over a stepped bed, which has no grad b).  The head's gradient
  // is the least-squares plane through the neighbours' heads, limited within the range of the
  // column's, the far cell's and the face's vertices' heads at each side (within the cell's and
  // the far cell's alone, it cut the planar oscillation's smooth head on alternating triangles,
  // whose error rose from 0.0032 to 0.0083 on 39,762 of them).  The level it gives is not limited
  // again against the levels: a steady flow's level has its extremum over a crest, beyond its
  // cells' levels, and the limiter left the crest's cells a discharge uneven by 5.5e-5; widened
  // there by the level's response to the crest, Fr^2 / |1 - Fr^2| of the side bed's rise above
  // the cells' beds, it still clipped the supercritical foot of the transcritical flow on
  // right triangles (error 1.0e-3 against 3.1e-4 unlimited at 0.25 m).  Near critical flow
  // (|1 - Fr^2| within twice fvrecon_arith::near_critical) the level's own gradient takes over by
  // degrees, and in still and slow water it serves alone.
  const size_t c = static_cast<size_t>(i) - 1;
  const int32_t n = std::min(nv[c], 4);
  const float g = fvglobal_mod::g;
  const float* u = U + nu_cell * c;
  const float h = u[0], qx = u[1], qy = u[2];
  const float* up = cell.Uprim.ptr(1, i);
  const float vx = up[1], vy = up[2];
  const float fr2 = (vx * vx + vy * vy) / (g * h);
  const float den = 1.0f - fr2;
  if (fr2 < fvrecon_arith::slow_flow || !(std::fabs(den) > fvrecon_arith::near_critical)) return;
  const float e0 = fvrecon_arith::head(up[0], vx, vy, g);
  // the ranges of the head and of the level over the column and its neighbours
  float elo = e0, ehi = e0, llo = up[0], lhi = up[0];
  const neighbour_plane p = fit_neighbour_plane(cell, i, n, [&](int32_t a) {
    const float ea = fvrecon_arith::head(cell.Uprim(1, a), cell.Uprim(2, a), cell.Uprim(3, a), g);
    const float la = cell.Uprim(1, a);
    elo = std::min(elo, ea);
    ehi = std::max(ehi, ea);
    llo = std::min(llo, la);
    lhi = std::max(lhi, la);
    return ea - e0;
  });
  if (!p.full) return;
  // The head serves as far as it is the smoother of the two: in Bernoulli's balance (steady flow
  // over the bed) the level follows the bed while the head stays, but where the head varies as
  // the level does (the flow's own acceleration, a front, an eddy or a jet, friction) it tells
  // nothing that the level's own gradient, which the limiter holds within the neighbours' levels,
  // does not, and the head's level, which is not limited, put the sides beyond the levels round
  // them.  On the Malpasset valley's rough bed the head's range over a kink's neighbours was at
  // least the level's at 65 % of the kinks' steps and below a tenth of it at 0.2 %, and taken
  // whole there the head's level raised the flood's maxima by up to 2.7 m; over the bump it is
  // below a hundredth of it at 83 to 98 %.  (Measured by the misfits of the neighbours' heads and
  // levels to their planes instead, the misfits of two nearly planar fields, the weight followed
  // their rounding and the transcritical flow over the bump on triangles did not settle.)
  const float smooth = 1.0f - (ehi - elo) / std::max(lhi - llo, fvrecon_arith::tiny);
  if (!(smooth > 0.0f)) return;
  const int32_t* fc = faces + 4 * c;
  const float* fs = fsign + 4 * c;
  std::array<float, 4> lo{}, hi{};
  std::array<fvrecon_arith::pair, 4> r{};
  int32_t ns = 0;
  float bx = 0.0f, by = 0.0f;
  const auto vertex_head = [&](int32_t v) {
    return fvrecon_arith::head(node.Uprim(1, v), node.Uprim(2, v), node.Uprim(3, v), g);
  };
  for (int32_t j = 0; j < n; ++j) {
    const int32_t f = fc[j];
    if (f == 0) continue;
    const size_t row = static_cast<size_t>(f) - 1;
    const std::array<float, 3> far = prims(row, fs[j] > 0.0f ? 1 : 0);
    const int32_t v1 = face.vert(1, f), v2 = face.vert(2, f);
    fvrecon_arith::side_range(lo[ns], hi[ns], e0, fvrecon_arith::head(far[0], far[1], far[2], g), vertex_head(v1),
                              vertex_head(v2));
    r[ns] = {cell.r(1, j + 1, i), cell.r(2, j + 1, i)};
    const float s = fs[j] * L[row] * beds[j];
    bx += s * normal[2 * row];
    by += s * normal[2 * row + 1];
    ++ns;
  }
  bx /= area[c];
  by /= area[c];
  fvrecon_arith::pair gE{p.gx, p.gy};
  fvrecon_arith::limit_range(gE, e0, lo.data(), hi.data(), r.data(), ns);
  // the reconstruction's limited and scaled gradients: the level's, then the momentum's
  float* G = cell.gradU.ptr(1, 1, i);
  const float gh2 = g * h * h;
  const float dx = (gE[0] - (qx * G[2] + qy * G[4]) / gh2 - fr2 * bx) / den;
  const float dy = (gE[1] - (qx * G[3] + qy * G[5]) / gh2 - fr2 * by) / den;
  // from twice the near-critical bound inwards the level's gradient takes over by degrees
  const float w = share * smooth *
                  std::min(1.0f, (std::fabs(den) - fvrecon_arith::near_critical) / fvrecon_arith::near_critical);
  const float a = fvglobal_mod::alphar[0];
  const float ex = w * (a * dx - G[0]), ey = w * (a * dy - G[1]);
  G[0] += ex;
  G[1] += ey;
  // the side depths move with the level, the scalars' contents with their depths
  float* ukc = Uk + uk_column * c;
  for (int32_t j = 0; j < n; ++j) {
    if (fc[j] == 0) continue;
    float* uk = ukc + nu_side * static_cast<size_t>(j);
    const float h0 = uk[0], h1 = h0 + (ex * cell.r(1, j + 1, i) + ey * cell.r(2, j + 1, i));
    if (!(h1 > 0.0f) || !(h0 > 0.0f)) continue;
    for (int32_t k = 3; k < nu; ++k) uk[k] *= h1 / h0;
    uk[0] = h1;
  }
}

bool bed_slope_applies(const fvcell_type::fvcell& cell) {
  // under mode splitting, the external mode of a depth-averaged run
  if (fvglobal_mod::spat_order[0] != 2 || cell.layered) return false;
  return !fvglobal_mod::mode_split || (cell.is_ext && !fvglobal_mod::is3d);
}

namespace {

/// The second order's column pass of bed_slope_sides applies (and not first order's sheets).
bool column_pass_applies(const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  return face.dZbk.allocated() && !sheet_steps_apply(cell) && bed_slope_applies(cell) && cell.Uk.allocated() &&
         cell.bed_off.allocated() && cell.bed_side.allocated() && cell.bed_zb.allocated() && face.bedk.allocated();
}

}  // namespace

bool bed_slope_columns(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (fvglobal_mod::hardware_target == 1 || !column_pass_applies(cell, face)) return false;
  refresh_side_beds(cell, face, node);
  return true;
}

bed_face_steps::bed_face_steps(const fvcell_type::fvcell& cell, fvface_type::fvface& face)
    : face_set(face),
      off(cell.bed_off.data()),
      dzb(face.dZb.data()),
      U(cell.U.data()),
      Uk(cell.Uk.data()),
      bedk(face.bedk.data()),
      dzbk(face.dZbk.data()),
      nu(static_cast<size_t>(cell.U.extent(1))),
      nu_side(static_cast<size_t>(cell.Uk.extent(1))),
      uk_column(static_cast<size_t>(cell.Uk.extent(1)) * static_cast<size_t>(cell.Uk.extent(2))),
      nc2(cell.NC2) {}

void bed_slope_faces(const fvcell_type::fvcell& cell, fvface_type::fvface& face) {
  face_steps(cell, face);
#pragma omp single nowait
  face.bed_sides = true;
#pragma omp barrier
}

void bed_slope_sides(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (!face.dZbk.allocated()) return;
  if (sheet_steps_apply(cell)) {
    sheet_steps(cell, face, node);
    return;
  }
  if (!column_pass_applies(cell, face)) return;
  const int32_t nc2 = cell.NC2;
  // On the GPU target the side values may live on the device: the pass works on the host copies
  // and hands its side values and steps back.
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.U.data(), cell.Uprim.data(), cell.Uk.data(), cell.gradU.data(), cell.Zb.data(),
                       face.dZb.data()})
        fvcPullFieldR(p);
      for (float* p : {face.UL.data(), face.UR.data(), face.ULp.data(), face.URp.data()}) fvcPullFieldR(p);
      // the vertices' heads (bed_slope_pass::head_level_at_kink)
      fvcPullFieldR(const_cast<float*>(node.Uprim.data()));
      fvcPullFieldL(cell.stat.data());
      fvcPullFieldL(cell.reconstruct_stat.data());
    }
  }
  refresh_side_beds(cell, face, node);
  const bed_slope_pass pass(cell, face, node);
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) pass.column(i);
  face_steps(cell, face);
#pragma omp single nowait
  face.bed_sides = true;
  if (gpu) {
#pragma omp single
    {
      fvcFlagFieldHostModifiedR(cell.Uk.data());
      // the level's gradient at kinks of the bed (bed_slope_pass::head_level_at_kink)
      fvcFlagFieldHostModifiedR(cell.gradU.data());
      fvcFlagFieldHostModifiedR(face.dZbk.data());
    }
  }
#pragma omp barrier
}

void bed_slope_half_step(fvcell_type::fvcell& cell) {
  if (!bed_slope_applies(cell) || !cell.bed_grad.allocated() || fvglobal_mod::disable_hydros) return;
  // Summed over a column's sides, the cell's depth h enters the faces' force as g/2 h bed_grad
  // (`bed_grad`: the sides' Fsign L n times their side beds' offsets, over the area), so half the
  // step's change of it joins here, in the column's net flux, before the momentum's time
  // integration.  The change is the step's own (fluxes, drying limit, rain and other sources):
  // zero in any steady state, and the mean of the depths before and after the step is the depth
  // at the half step to second order in time.  The predictor's change of the depth, kept at every
  // face side, served before: the planar oscillation's error on 40,000 squares was 0.0038, now
  // 0.0033 (bench/thacker_table.py).
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.F.data(), cell.dh.data()}) fvcPullFieldR(p);
      fvcPullFieldL(cell.stat.data());
    }
  }
  const int32_t nc2 = cell.NC2;
  const float quarter_g = 0.25f * fvglobal_mod::g;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    // bed_grad is zero for a column that takes no slope (dry, a film, first order, a level bed)
    const float gx = cell.bed_grad(1, i), gy = cell.bed_grad(2, i);
    if (!fv::is_true(cell.stat(i)) || (gx == 0.0f && gy == 0.0f)) continue;
    const float t = quarter_g * cell.dh(i);
    cell.F(2, i) += t * gx;
    cell.F(3, i) += t * gy;
  }
  if (gpu) {
#pragma omp single
    fvcFlagFieldHostModifiedR(cell.F.data());
  }
}

const float* bed_slope_gradient(const fvcell_type::fvcell& cell, int32_t i) {
  if (!bed_slope_applies(cell) || !cell.bed_grad.allocated() || i > cell.NC2) return nullptr;
  return cell.bed_grad.ptr(1, i);
}

bool bed_slope_capped(const fvcell_type::fvcell& cell, int32_t i) {
  return bed_slope_applies(cell) && cell.bed_capped.allocated() && i <= cell.NC2 && fv::is_true(cell.bed_capped(i));
}

bed_slope_force::bed_slope_force(fvface_type::fvface& face)
    : face(face),
      // first order: the sides are the cells' own states
      sL(fvglobal_mod::spat_order[0] == 1 ? face.UL : face.ULk),
      sR(fvglobal_mod::spat_order[0] == 1 ? face.UR : face.URk),
      st(face.stat.data()),
      fcell(face.cell.data()),
      nrm(face.n.data()),
      dzb(face.dZb.data()),
      dzbk(face.dZbk.data()),
      bedk(face.bedk.data()),
      sl(sL.data()),
      sr(sR.data()),
      ul(face.UL.data()),
      ur(face.UR.data()),
      fil(face.FiL.data()),
      fir(face.FiR.data()),
      nside(static_cast<size_t>(sL.extent(1))),
      ncell(static_cast<size_t>(face.UL.extent(1))),
      nflux(static_cast<size_t>(face.FiL.extent(1))),
      hg(0.5f * fvglobal_mod::g),
      hdry(fvglobal_mod::hdry),
      // eight faces at a time where the rows are of three (the same bits)
      lanes(fvglobal_mod::hardware_target != 1 && nside == 3 && ncell == 3 && nflux == 3 &&
            fvflux_mod::fvflux_avx2_usable()) {}

void bed_slope_force::damp(size_t k) const {
  // the tangential flux less half the change of its damping (none over a level bed)
  const float nx = nrm[2 * k], ny = nrm[2 * k + 1];
  float* FL = fil + nflux * k;
  float* FR = fir + nflux * k;
  const float d = 0.5f * cell_step_damping(face, sL, sR, static_cast<int32_t>(k) + 1, fvglobal_mod::g, hdry);
  FL[1] += ny * d;
  FL[2] -= nx * d;
  FR[1] -= ny * d;
  FR[2] += nx * d;
}

void bed_slope_force::faces(int32_t f0, int32_t f1) const {
  const auto steps = [&](size_t k) { return (st[k] & 1) != 0 && (dzb[k] != 0.0f || dzbk[k] != 0.0f); };
  int32_t f = f0;
  if (lanes && f + 7 <= f1) {
    const size_t nb = static_cast<size_t>(f1 - f + 1) / 8;
    fvflux_mod::slope_faces8({.stat = st,
                              .cell = fcell,
                              .n = nrm,
                              .dzb = dzb,
                              .dzbk = dzbk,
                              .bedk = bedk,
                              .sL = sl,
                              .sR = sr,
                              .UL = ul,
                              .UR = ur,
                              .FiL = fil,
                              .FiR = fir,
                              .g = fvglobal_mod::g,
                              .hg = hg,
                              .hdry = hdry},
                             static_cast<size_t>(f) - 1, nb);
    f += static_cast<int32_t>(8 * nb);
  }
  for (; f <= f1; ++f) {
    const size_t k = static_cast<size_t>(f) - 1;
    if ((st[k] & 1) == 0) continue;
    const float nx = nrm[2 * k], ny = nrm[2 * k + 1];
    float* FL = fil + nflux * k;
    float* FR = fir + nflux * k;
    if (steps(k)) damp(k);
    // the cell's depth of the start of the step; at second order bed_slope_half_step adds the
    // half of the step's change of it
    if (fcell[2 * k] != 0) {
      const float h = sl[nside * k] > hdry ? sl[nside * k] : 0.0f;
      const float t = hg * (bedk[2 * k] * (h + ul[ncell * k]));
      FL[1] += nx * t;
      FL[2] += ny * t;
    }
    if (fcell[2 * k + 1] != 0) {
      const float h = sr[nside * k] > hdry ? sr[nside * k] : 0.0f;
      const float t = hg * (bedk[2 * k + 1] * (h + ur[ncell * k]));
      FR[1] -= nx * t;
      FR[2] -= ny * t;
    }
  }
}

void bed_slope_sources(fvface_type::fvface& face) {
  if (!face.bed_sides || !face.bedk.allocated()) return;
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
    const bool first = fvglobal_mod::spat_order[0] == 1;
    fv::farray<float, 2>& sL = first ? face.UL : face.ULk;
    fv::farray<float, 2>& sR = first ? face.UR : face.URk;
#pragma omp single
    {
      for (float* p : {face.FiL.data(), face.FiR.data(), face.UL.data(), face.UR.data(), sL.data(), sR.data()})
        fvcPullFieldR(p);
      fvcPullFieldL(face.stat.data());
    }
  }
  const bed_slope_force force(face);
  // Entered behind the Roe faces' barrier; each face adds to its own fluxes alone, so the team
  // shares the faces.
  static fv::share_site site;
  fv::shared_loop_after_barrier<int32_t>(site, 1, face.NF3, 512, [&](int32_t f0, int32_t f1) { force.faces(f0, f1); });
  if (gpu) {
#pragma omp single
    {
      fvcFlagFieldHostModifiedR(face.FiL.data());
      fvcFlagFieldHostModifiedR(face.FiR.data());
    }
  }
#pragma omp barrier
}

}  // namespace fvcell_mod

// The bed's slope within a depth-averaged cell at second order: side beds from the faces'
// vertices, side depths below the reconstructed levels, the faces' steps between side beds and
// the slope's force within the cell (docs/solver.md, "The bed's slope within the cells").
#pragma once

#include "fvc/include/fvface_arith.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvface_states_avx2.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {

/// This cell set takes the bed's slope within its cells: second order, depth-averaged, and without
/// mode splitting or as the external mode of a depth-averaged run.
bool bed_slope_applies(const fvcell_type::fvcell& cell);
/// The run may give first-order sheet columns side beds (first order, a plane mesh, Manning or
/// roughness-height bed friction): their arrays are kept only then.
bool sheet_sides_possible();
/// After the reconstruction: set the side beds of every wet column, lower its side depths to
/// them and set the faces' side beds and steps (every thread; ends with a barrier).
void bed_slope_sides(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The column work of bed_slope_sides on flat arrays (a depth-averaged column is its one cell),
/// for a pass over the columns that does more with each: made once a pass, after the side beds
/// are set; column(i) sets column i's side beds, lowers its side depths to them and sets its
/// slope's gradient and whether the half step leaves it.
class bed_slope_pass {
 public:
  bed_slope_pass(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node);
  void column(int32_t i) const;
  /// column(i) for i0 .. i0 + nb - 1 but those set in done (bit i - i0), eight at a time where
  /// they allow (the same bits).
  void block(int32_t i0, int32_t nb, unsigned done = 0u) const;
  /// Whether eight columns at a time may be taken, their arrays, the depth above which a column
  /// is no film, and the columns of i0 .. i0 + 7 that the reconstruction's eight-column pass
  /// leaves to block(): an open side or a side bed from a vertex bed carried off its mean, side
  /// beds that may rise to the mesh's own elevations, or a kink of the bed (whose level comes
  /// from the energy head before the side values).
  bool eight() const { return lanes; }
  column8_arrays arrays8() const;
  float film_depth() const;
  unsigned boundary_lanes(int32_t i0) const;
  /// The per-column flag boundary_lanes reads, from the first column's (null where none is kept).
  const char* apart_row() const;

 private:
  /// Column i's level gradient from its energy head at a kink of its bed (kink_share), as far as
  /// the head is smoother than the level round it, with `beds` its side beds less its bed: the
  /// gradient and the side depths move.
  void head_level_at_kink(int32_t i, const float* beds, float share) const;
  /// Whether column i, whose side beds rise to the mesh's elevations, takes them whole at every
  /// side (deep_share), so that the eight-column pass may take it over deep_beds.
  bool deep_lanes(int32_t i) const;
  /// Whether column i, which the eight-column pass takes, is perched or beside a depth contrast.
  bool lane_flat(int32_t i) const;
  /// Whether column c (0-based) takes side beds this step: wet above the film depth and
  /// reconstructed.
  bool takes_sides(size_t c) const;
  /// What column() sets for every column c (0-based) before its side work: no offsets, no
  /// slope's gradient, not capped (all of it for a column that takes no side beds, beside no open
  /// side).
  void clear_column(size_t c) const;
  /// The far depth and primitive state across side j (0-based) of column c (0-based); false where
  /// the side has no face.
  bool far_side(size_t c, int32_t j, float& hN, std::array<float, 3>& farp) const;

  fvcell_type::fvcell& cell;
  const fvface_type::fvface& face;
  const fvnode_type::fvnode& node;
  const fv::flogical *stat, *rstat;
  const int32_t *nv, *faces;
  const float *U, *Uprim, *fsign, *zb, *side_bed, *area, *UL, *UR, *ULp, *URp, *dZb, *L, *normal;
  float *Uk, *off, *grad;
  fv::flogical* capped_at;
  float* ghost_bed;  // the faces' side beds (face.bedk): a ghost's across an open side
  size_t nu_cell, nu_prim_cell, nu_side, uk_column, nu_face, nu_prim;
  int32_t nu;
  float hfilm;  // the depth up to which a column keeps its own bed at every side (a film)
  bool lanes;  // eight columns at a time may be taken
  fvface_mod::face_primitives prims;  // the faces' primitive states (ULp, URp as read)
};
/// bed_slope_sides in parts, for a pass over the columns of its own: false where the column pass
/// does not apply or runs elsewhere (the GPU target), the caller then calls bed_slope_sides;
/// otherwise the side beds are set (every thread) and the caller runs bed_slope_pass::column
/// for every column 1..NC2, then bed_slope_faces.
bool bed_slope_columns(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The faces' side beds and steps from the columns' (every thread; ends with a barrier).
void bed_slope_faces(const fvcell_type::fvcell& cell, fvface_type::fvface& face);
/// bed_slope_faces' work face by face, for a pass over the faces that does more with each (the
/// second-order states' pass): made once a pass, behind the column pass's barrier.
class bed_face_steps {
 public:
  bed_face_steps(const fvcell_type::fvcell& cell, fvface_type::fvface& face);
  /// Face k (from 0), whose side cells are cl and cr and whose sides of them el and er (its rows
  /// of face.cell and face.edge): its side beds and step.  A wall's image stands on its cell's
  /// side bed, a ghost where its column put it (bed_slope_pass::column).
  void face(size_t k, int32_t cl, int32_t cr, int32_t el, int32_t er) const {
    // from the depths, so that still water's level jump is exactly zero (side_bed_step); a
    // wall's image is its cell's side
    if (cl == 0 && cr == 0) {
      bedk[2 * k] = bedk[2 * k + 1] = 0.0f;
      dzbk[k] = dzb[k];
      return;
    }
    if (cr == 0) {
      cr = cl;
      er = el;
    }
    if (cl == 0) {
      cl = cr;
      el = er;
    }
    fvface_arith::side_bed_step(depth(cl), depth(cr), side_depth(cl, el), side_depth(cr, er), side(cl, el, 2 * k),
                                side(cr, er, 2 * k + 1), dzb[k], bedk[2 * k], bedk[2 * k + 1], dzbk[k]);
  }
  /// The face set now steps between its cells' side beds (one thread).
  void mark() const { face_set.bed_sides = true; }
  /// face()'s arrays for the eight-face pass.
  void arrays8(fvface_mod::states8_arrays& a) const {
    a.off = off;
    a.dZb = dzb;
    a.bedk = bedk;
    a.dZbk = dzbk;
    a.nc2 = nc2;
  }

 private:
  // the side bed of cell c at its side e, at entry s of the faces' rows of two
  float side(int32_t c, int32_t e, size_t s) const {
    if (c > nc2) return bedk[s];
    return c >= 1 ? off[4 * static_cast<size_t>(c - 1) + static_cast<size_t>(e - 1)] : 0.0f;
  }
  // cell c's depth, and its side e's (c from 1)
  float depth(int32_t c) const { return U[nu * static_cast<size_t>(c - 1)]; }
  float side_depth(int32_t c, int32_t e) const {
    return Uk[uk_column * static_cast<size_t>(c - 1) + nu_side * static_cast<size_t>(e - 1)];
  }
  fvface_type::fvface& face_set;
  const float *off, *dzb, *U, *Uk;
  float *bedk, *dzbk;
  size_t nu, nu_side, uk_column;
  int32_t nc2;
};
/// After the reconstruction: bed_slope_sides and predict_half_step, in one pass over the columns
/// where both run on the host (every thread; ends with a barrier).
void bed_sides_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node,
                         const step_rule& rule);
/// The refresh after the face states: fvcell_reconstruct, then bed_sides_half_step, in one pass
/// over the columns where the three run on the host on flat arrays (the same bits; every thread,
/// ends with a barrier).  With leave_faces, the faces' side beds and steps of that one pass are
/// left to the caller, which is told so (true) and takes them with bed_face_steps in a pass over
/// the faces of its own.
bool reconstruct_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node,
                           const step_rule& rule, bool leave_faces = false);
/// The gradient of column i's side beds, or null where the cells take no slope.
const float* bed_slope_gradient(const fvcell_type::fvcell& cell, int32_t i);
/// Column i's side beds were held at its side levels (a shoreline or film): it keeps its
/// reconstructed side values through the half step.
bool bed_slope_capped(const fvcell_type::fvcell& cell, int32_t i);
/// The slope's force within the cells, added to the faces' fluxes, with the cells' depths of the
/// start of the step (every thread).
void bed_slope_sources(fvface_type::fvface& face);
/// bed_slope_sources' work on the faces f0 .. f1 (1-based), for a pass over the faces that does
/// more with each (the Roe flux's): made once a pass, where the face set has side beds, on the
/// host copies of the fields.
class bed_slope_force {
 public:
  explicit bed_slope_force(fvface_type::fvface& face);
  void faces(int32_t f0, int32_t f1) const;

 private:
  void damp(size_t k) const;  // the damping's change of face k (0-based) over a step
  const fvface_type::fvface& face;
  const fv::farray<float, 2>&sL, &sR;  // the sides' states the fluxes took
  const fv::flogical* st;
  const int32_t* fcell;
  const float *nrm, *dzb, *dzbk, *bedk, *sl, *sr, *ul, *ur;
  float *fil, *fir;
  size_t nside, ncell, nflux;
  float hg, hdry;
  bool lanes;  // eight faces at a time may be taken
};
/// After the depth step: the part of the slope's force from half the step's change of each
/// column's depth, added to its net flux, so that the force takes the cell's depth at the half
/// step (every thread).
void bed_slope_half_step(fvcell_type::fvcell& cell);

/// The least-squares plane through column i's neighbours over its first n sides: the sums of
/// their centroids' offsets and of the values dv(a) they fit (a neighbour's value less the
/// column's), and its gradient (gx, gy) where the neighbours do not lie on a line with the column
/// (`full`; else zero).
struct neighbour_plane {
  float gx = 0.0f, gy = 0.0f;
  bool full = false;
  float rx = 0.0f, ry = 0.0f, tr = 0.0f;
};
template <class Dv>
neighbour_plane fit_neighbour_plane(const fvcell_type::fvcell& cell, int32_t i, int32_t n, Dv&& dv) {
  const int32_t nc2 = cell.NC2;
  float mxx = 0.0f, mxy = 0.0f, myy = 0.0f, rx = 0.0f, ry = 0.0f;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t a = cell.adj_cells(j, i);
    if (a < 1 || a > nc2) continue;
    const float dz = dv(a);
    const float dx = static_cast<float>(cell.ctrd(1, a) - cell.ctrd(1, i));
    const float dy = static_cast<float>(cell.ctrd(2, a) - cell.ctrd(2, i));
    mxx += dx * dx;
    mxy += dx * dy;
    myy += dy * dy;
    rx += dx * dz;
    ry += dy * dz;
  }
  const float det = mxx * myy - mxy * mxy, tr = mxx + myy;
  neighbour_plane p;
  p.rx = rx;
  p.ry = ry;
  p.tr = tr;
  if (det > 1e-3f * tr * tr) {
    p.full = true;
    p.gx = (myy * rx - mxy * ry) / det;
    p.gy = (mxx * ry - mxy * rx) / det;
  }
  return p;
}

}  // namespace fvcell_mod

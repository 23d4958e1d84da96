// The bed's slope within a depth-averaged cell at second order: side beds from the faces'
// vertices, side depths below the reconstructed levels, the faces' steps between side beds and
// the slope's force within the cell (docs/solver.md, "The bed's slope within the cells").
#pragma once

#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"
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
  bed_slope_pass(fvcell_type::fvcell& cell, fvface_type::fvface& face);
  void column(int32_t i) const;
  /// column(i) for i0 .. i0 + nb - 1, eight at a time where they allow (the same bits).
  void block(int32_t i0, int32_t nb) const;

 private:
  fvcell_type::fvcell& cell;
  const fvface_type::fvface& face;
  const fv::flogical *stat, *rstat;
  const int32_t *nv, *faces;
  const float *U, *fsign, *zb, *side_bed, *area, *UL, *UR, *ULp, *URp, *dZb, *L, *normal;
  float *Uk, *off, *grad;
  fv::flogical* capped_at;
  float* ghost_bed;  // the faces' side beds (face.bedk): a ghost's across an open side
  size_t nu_cell, nu_side, uk_column, nu_face, nu_prim;
  int32_t nu;
  float hdry;
  bool lanes;  // eight columns at a time may be taken
};
/// bed_slope_sides in parts, for a pass over the columns of its own: false where the column pass
/// does not apply or runs elsewhere (the GPU target), the caller then calls bed_slope_sides;
/// otherwise the side beds are set (every thread) and the caller runs bed_slope_pass::column
/// for every column 1..NC2, then bed_slope_faces.
bool bed_slope_columns(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The faces' side beds and steps from the columns' (every thread; ends with a barrier).
void bed_slope_faces(const fvcell_type::fvcell& cell, fvface_type::fvface& face);
/// After the reconstruction: bed_slope_sides and predict_half_step, in one pass over the columns
/// where both run on the host (every thread; ends with a barrier).
void bed_sides_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node,
                         const step_rule& rule);
/// The gradient of column i's side beds, or null where the cells take no slope.
const float* bed_slope_gradient(const fvcell_type::fvcell& cell, int32_t i);
/// Column i's side beds were held at its side levels (a shoreline or film): it keeps its
/// reconstructed side values through the half step.
bool bed_slope_capped(const fvcell_type::fvcell& cell, int32_t i);
/// The slope's force within the cells, added to the faces' fluxes, with the cells' depths of the
/// start of the step (every thread).
void bed_slope_sources(fvface_type::fvface& face);
/// After the depth step: the part of the slope's force from half the step's change of each
/// column's depth, added to its net flux, so that the force takes the cell's depth at the half
/// step (every thread).
void bed_slope_half_step(fvcell_type::fvcell& cell);

}  // namespace fvcell_mod

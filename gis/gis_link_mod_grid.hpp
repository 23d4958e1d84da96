// GIS objects carried onto a regular, possibly rotated grid: points and multipoints give their
// value to the cells they fall in, lines and polylines to the cells they cross, regions to the
// cells (or cell faces) whose reference points lie inside them.  Part of the layer interface
// (gis_link_mod) as a service for grid models; serial, like the rest of it.
//
// Local coordinates of a map point: xl = cos(a)(x - x0) + sin(a)(y - y0), yl = cos(a)(y - y0) -
// sin(a)(x - x0).  Window cell (j, i), j = 1..nrow along yl and i = 1..ncol along xl, covers
// xl in [(i-1)dx, i dx) and yl in [(j-1)dx, j dx) for the point window, has its centre at
// ((i-1/2)dx, (j-1/2)dy), its x face (the face at larger x) at (i dx, (j-1/2)dy), its y face at
// ((i-1/2)dx, j dy).  It is element (j + joff, i + ioff) of the target arrays, which cover 1..m1
// by 1..m2.
//
// Unreadable values and failed allocations end the run through the premature exit, as every
// fatal problem of the layer interface does.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/farray.hpp"
#include "gis/gis_link_mod.hpp"

namespace gis_link_mod {

/// The grid window and the arrays' shape.
struct ravlen_grid {
  int32_t nrow = 0, ncol = 0;  ///< window rows (local y) and columns (local x)
  int32_t joff = 0, ioff = 0;  ///< window cell (j, i) is array element (j + joff, i + ioff)
  float dx = 1.0f, dy = 1.0f;  ///< cell sizes [map units]
  double x0 = 0.0, y0 = 0.0;   ///< map position of the window corner at local (0, 0)
  float angle = 0.0f;          ///< local x axis anticlockwise from the map's x axis [rad]
  int32_t m1 = 0, m2 = 0;      ///< extents of the target arrays
};

/// How values are written.
struct grid_assign_options {
  bool integer = false;            ///< nearest integer (halves away from zero) into the code grids
  bool four_positions = false;     ///< regions: count centres, x faces, y faces and corners inside
  bool faces = false;              ///< write at the cell faces instead of the centres
  bool centres_and_faces = false;  ///< regions: centres, then x faces, then y faces (before faces)
  bool halve = false;              ///< with add, at faces: add half the value
  bool add = false;                ///< add the value instead of setting it
  bool assign_values = true;       ///< read values from the records and write them
  bool layer = true;               ///< every object of the layer, else the one given object
};

/// Target arrays (1..m1 by 1..m2); a grid the chosen mode does not write may be null.
struct grid_targets {
  fv::farray<int32_t, 2>* code_c = nullptr;  ///< codes at centres
  fv::farray<int32_t, 2>* code_x = nullptr;  ///< codes at x faces
  fv::farray<int32_t, 2>* code_y = nullptr;  ///< codes at y faces
  fv::farray<float, 2>* value_c = nullptr;   ///< values at centres
  fv::farray<float, 2>* value_x = nullptr;   ///< values at x faces
  fv::farray<float, 2>* value_y = nullptr;   ///< values at y faces
  fv::farray<int8_t, 2>* inside = nullptr;   ///< out: 1 where the centre lies in the last region
};

/// The object of given-object mode: its kind in the object record, its vertices (0-based here)
/// and its value.
struct given_object {
  std::span<const double> x, y;
  float value = 0.0f;
};

/// Cells (or positions) written for the last part, and its index window: rows j1..j2 and columns
/// i1..i2, or for a line the vertex range 2..n in j1 and j2 and the crossed-cell count in i2.
struct grid_assign_result {
  int32_t count = 0;
  int32_t j1 = 0, i1 = 0, j2 = 0, i2 = 0;
};

/// Carry the layer's objects (options.layer) or the given object onto the grid.
void gisassigntoravlengrid_tdad(int32_t id, gisobject& obj, const ravlen_grid& grid,
                                const grid_assign_options& options, grid_targets& targets,
                                const given_object* given, grid_assign_result& result);

/// Every object of the layer with its record's value: integer codes, or values at the centres;
/// with all_positions also at the faces (regions: centres and faces).  Result: the count of the
/// last object.
int32_t gisassigntoravlengrid(int32_t id, const ravlen_grid& grid, bool integer, bool all_positions, bool add,
                              bool halve, bool region_four_positions, grid_targets& targets);

}  // namespace gis_link_mod

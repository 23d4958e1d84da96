// Grid maps: building grid records and their maps between a grid and the mesh (cell centroids,
// nodes, nodestring segment midpoints, scatter points), TIN scatter sets, and applying the maps
// to gridded or mesh values.
//
// Builders run on one thread during set-up and open their own parallel regions for the point
// searches; errors go through fverror_mod::fverr and callers check with fverror_mod::fverrchk.
// The appliers (grid_to_mesh, scatter_to_mesh, mesh_to_scatter) are orphaned worksharing loops
// with a closing barrier: inside a parallel region every thread of the innermost region must
// call them with the same arguments; outside any region the caller does all the work.  The
// mesh-to-grid appliers end without a barrier.  Missing gridded data is NaN.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/farray.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvgrid_type.hpp"

namespace fvgrid_mod {

// Grid records ---------------------------------------------------------------------------------

/// Empty the record, then build the coordinates and the maps the definition asks for onto the
/// mesh; a grid covering no cell (or node) of the mesh is an error.
void fvgrid_construct(fvgrid_type::fvgrid& grid, const fvgrid_type::fvgridspecs& specs,
                      const fvgeo_type::fvmesh& mesh);
/// Empty the record, then build the coordinates and one map onto points (2 or more rows, x and
/// y in rows 1 and 2); coverage problems are warnings only.
void fvgrid_construct_points(fvgrid_type::fvgrid& grid, const fvgrid_type::fvgridspecs& specs,
                             const fv::farray<double, 2>& points);
/// Free everything the record holds; safe on a record never or partly built.
void fvgrid_destruct(fvgrid_type::fvgrid& grid);

/// Coordinates of a generated, optionally rotated lattice (grid type 1: rows downward from the
/// top edge; 2: rows upward from the origin); radians in spherical runs.
void generate_grid_coords(fv::farray<double, 2>& x, fv::farray<double, 2>& y, const fvgrid_type::fvgridspecs& specs);
/// Coordinates (and optional vertical levels) from the NetCDF file of the definition.
void get_netcdf_coords(fv::farray<double, 2>& x, fv::farray<double, 2>& y, fv::farray<float>& z,
                       const fvgrid_type::fvgridspecs& specs);

// Maps -------------------------------------------------------------------------------------------

/// Map the grid (x, y of nx by ny points) onto the points (rows 1 and 2 of each column); the map's
/// arrays must not be allocated on entry.
void gridmap_construct(fvgrid_type::fvgridmap& map, const fv::farray<double, 2>& x, const fv::farray<double, 2>& y,
                       const fv::farray<double, 2>& points, const fvgrid_type::fvgridspecs& specs);
/// Keep only the entries of points inside the grid; mask tells which points they are.
void gridmap_compress(fvgrid_type::fvgridmap& map);
void gridmap_destruct(fvgrid_type::fvgridmap& map);

/// Map the mesh onto the grid points: cells as (4, number of cells) node indices (0 ends a shorter
/// list), node coordinates (3, number of nodes).
void meshmap_construct(fvgrid_type::fvmeshmap& map, const fv::farray<double, 2>& x, const fv::farray<double, 2>& y,
                       const fv::farray<int32_t, 2>& cells, const fv::farray<double, 2>& nodes);
void meshmap_destruct(fvgrid_type::fvmeshmap& map);

/// Build a TIN scatter set over the mesh: points (2, np) as read (degrees in spherical runs),
/// triangles (3, ne) of point indices; with to_scatter also the map of the mesh onto the points.
void fvscatter_construct(fvgrid_type::fvscatter& set, const fv::farray<double, 2>& points,
                         const fv::farray<int32_t, 2>& triangles, const fvgeo_type::fvmesh& mesh,
                         bool to_scatter = false);
void fvscatter_destruct(fvgrid_type::fvscatter& set);
/// Map elements (vertex lists of up to 4 rows; 0 ends a shorter list) over vertices (x, y in rows
/// 1 and 2) onto target points (x, y in rows 1 and 2).
void scattermap_construct(fvgrid_type::fvscattermap& map, const fv::farray<double, 2>& vertices,
                          const fv::farray<int32_t, 2>& elements, const fv::farray<double, 2>& targets);
void scattermap_destruct(fvgrid_type::fvscattermap& map);

// Applying maps ------------------------------------------------------------------------------

/// Gridded values (nx, ny) onto the targets of map imap: out(k) = the weighted mean of the
/// non-NaN corners of entry k (NaN when their weights sum to 0); entries outside keep out(k).
void fvgrid_grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 2>& values, const fvgrid_type::fvgrid& grid,
                            int32_t imap);
/// The same for plane 1 of values (nx, ny, planes).
void fvgrid_grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 3>& values, const fvgrid_type::fvgrid& grid,
                            int32_t imap);
/// Gridded values (nx, ny, nz) onto the layers of columns: map entry e feeds column e, whose
/// layers are out(top(e)) .. out(top(e) + nl(e) - 1), top to bottom, with thicknesses dz of the
/// same positions; wl is the water level of each column [m].
void fvgrid_grid_to_mesh_3d(std::span<float> out, const fv::farray<float, 3>& values, const fvgrid_type::fvgrid& grid,
                            int32_t imap, std::span<const float> wl, int32_t ncol, std::span<const int32_t> top,
                            std::span<const int32_t> nl, std::span<const float> dz);
/// Depth below the surface of each level for vertical coordinate type vtyp, water depth h [m]
/// and water level eta [m]; an unknown type leaves depth untouched.
void convert_to_depth(std::span<float> depth, int32_t vtyp, std::span<const float> z, float h, float eta);
/// Node values onto the grid points inside the mesh; points outside keep their values.
void fvgrid_mesh_to_grid_sgl(fv::farray<float, 2>& values, std::span<const float> node_values,
                             const fvgrid_type::fvmeshmap& map);
/// The same into plane `plane` of values (nx, ny, planes).
void fvgrid_mesh_to_grid_sgl(fv::farray<float, 3>& values, int32_t plane, std::span<const float> node_values,
                             const fvgrid_type::fvmeshmap& map);
void fvgrid_mesh_to_grid_dbl(fv::farray<double, 2>& values, std::span<const double> node_values,
                             const fvgrid_type::fvmeshmap& map);
/// Point values of the TIN onto the covered cells (to_mesh); other cells keep their values.
void fvgrid_scatter_to_mesh(std::span<float> cell_values, std::span<const float> point_values,
                            const fvgrid_type::fvscatter& set);
/// Mesh node values onto the TIN points inside the mesh (to_scatter); others keep their values.
void fvgrid_mesh_to_scatter(std::span<float> point_values, std::span<const float> node_values,
                            const fvgrid_type::fvscatter& set);

}  // namespace fvgrid_mod

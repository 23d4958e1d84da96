// Readers of raster bed-level files: the binary GRD grid (16-bit samples between two levels), the
// ESRI ASCII grid and the float (.flt/.bil) grid with its .hdr header.  Each gives a grid
// definition of a generated grid (grid type 1, rows downward from the top) and the values on its
// points, NaN where the raster holds no data.
#pragma once

#include <string_view>

#include "control/fvgrid_type.hpp"
#include "foundation/farray.hpp"

namespace fvfile_mod {

/// Binary GRD grid: grid points are the samples, values (NX, NY) in file row order.  Errors
/// under "read_GRD".
void read_grd(std::string_view fname, fvgrid_type::fvgridspecs& specs, fv::farray<float, 2>& values);
/// ESRI ASCII (".asc") or float (".flt", ".bil") grid: grid points are the raster cell centres,
/// values (NCOLS, NROWS), row 1 the top row.  Errors under "read_GRDZPTS".
void read_grdzpts(std::string_view fname, fvgrid_type::fvgridspecs& specs, fv::farray<float, 2>& values);
/// The raster of a CELL ELEVATION GRD entry: an ESRI ASCII or float grid by its name (".asc",
/// ".flt", ".bil") or an ESRI ASCII grid by its first header key, else a binary GRD grid.  A file
/// that is recognisably of another format (GeoTIFF, NetCDF, Surfer, a text that is no ESRI grid)
/// is refused under "read_GRD", naming the format and what to give instead.
void read_elevation_grid(std::string_view fname, fvgrid_type::fvgridspecs& specs, fv::farray<float, 2>& values);

}  // namespace fvfile_mod

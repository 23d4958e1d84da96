// Cell-elevation kinds that sample a surface: TIN files, binary GRD grids, and ESRI ASCII or
// float grids.  Internal to fvgeo_mod: the elevation driver calls them with its pending levels
// (NaN = not set by this entry), which they fill for the cells (and nodes) the surface covers.
#pragma once

#include <span>

#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod::detail {

/// "TIN": cell levels interpolated in the TIN's triangles at the cell centroids.
void set_elev_tin(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok);
/// "GRD": cell levels interpolated bilinearly in a binary GRD grid.
void set_elev_grd(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok);
/// "GRDZPTS": cell and node levels interpolated bilinearly in an ESRI ASCII or float grid.
void set_elev_grdzpts(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell,
                      std::span<float> node, bool& ok);

}  // namespace fvgeo_mod::detail

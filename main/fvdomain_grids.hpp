// The domain's grid records as the boundary conditions and the cell terms see them
// (fvgrid_view::grid_list): labels, sizes and maps of the grids, and the appliers of the maps.
#pragma once

#include <memory>

#include "foundation/farray.hpp"
#include "mesh/fvgrid_type.hpp"
#include "solver/fvgrid_view.hpp"

namespace fvdomain_mod {

/// A view of grids (numbered from 1, as in the domain) that must outlive it.
std::unique_ptr<fvgrid_view::grid_list> grid_view(const fv::farray<fvgrid_type::fvgrid>& grids);

}  // namespace fvdomain_mod

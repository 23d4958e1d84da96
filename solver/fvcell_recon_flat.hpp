// The LCD and MLG reconstructions on flat arrays for depth-averaged records with depth and momentum only.
#pragma once

#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {

/// Runs the LCD reconstruction of a depth-averaged record of three conserved variables and
/// returns true; returns false, doing nothing, for any other record.
bool reconstruct_lcd_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The same for the MLG reconstruction.
bool reconstruct_mlg_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);

}  // namespace fvcell_mod

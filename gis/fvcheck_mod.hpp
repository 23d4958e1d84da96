// The check files of a run: before the domain is built, the check folder and the layers that
// collect problems while inputs are read; after it, the check layers of the built domain.
#pragma once

#include <vector>

#include "gis/fvgis_mod.hpp"

namespace fvcheck_mod {

/// What the after-build check layers draw, filled by the domain construction.
struct check_domain {
  fvgis_mod::check_cells cells;
  fvgis_mod::check_nodes nodes;
  fvgis_mod::check_faces faces;
  std::vector<fvgis_mod::check_boundary> boundaries;
  std::vector<fvgis_mod::check_nodestring> nodestrings;
  std::vector<fvgis_mod::check_structure> structures;
};

/// Make (or find) the check folder, open the message layer and, with GIS z-lines, the ZLN_ZPT
/// layer.  Errors under "fvcheck_initialise".
void fvcheck_initialise(const fvgis_mod::gis_settings& ctrl, bool makedir);
/// The mesh, boundary, nodestring and 1D-2D check layers, in that order.
void fvcheck_checkfile(const check_domain& domain, const fvgis_mod::gis_settings& ctrl);

}  // namespace fvcheck_mod

// Check-file start and the after-build check layers.
#include "gis/fvcheck_mod.hpp"

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvcheck_mod {

void fvcheck_initialise(const fvgis_mod::gis_settings& ctrl, bool makedir) {
  constexpr std::string_view sub = "fvcheck_initialise";
  const std::string dir = gen_string::trim_right(ctrl.check_dir);
  if (!gen_file_mod::validdirectory(dir, makedir))
    fverror_mod::fverr(sub, (makedir ? "Could not make directory: " : "Could not find directory: ") + dir);
  if (!ctrl.write_check_files) return;
  fvgis_mod::fvgis_create_messages(ctrl.gis_format);
  // A missing check folder leaves the z-line layer unopened: the run stops at the caller's check.
  if (ctrl.read_gis_zline && !fverror_mod::errstat) fvgis_mod::fvgis_create_zln_zpt_check(dir, ctrl.gis_format);
}

void fvcheck_checkfile(const check_domain& d, const fvgis_mod::gis_settings& ctrl) {
  fvgis_mod::fvgis_cell_checkfile(d.cells, d.nodes, ctrl);
  fvgis_mod::fvgis_bc_checkfile(d.boundaries, d.faces, d.cells, d.nodes, ctrl);
  fvgis_mod::fvgis_ns_checkfile(d.nodestrings, d.nodes, ctrl);
  fvgis_mod::fvgis_1d_to_2d_checkfile(d.cells, d.nodes, d.structures, ctrl);
}

}  // namespace fvcheck_mod

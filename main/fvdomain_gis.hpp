// The driver's side of the GIS layers: the GIS settings of the run configuration, the check
// layers of the built domain, and the writers of the plot-output layers.
#pragma once

#include "control/fvctrl_type.hpp"
#include "gis/fvgis_mod.hpp"
#include "main/fvdomain_type.hpp"

namespace fvdomain_gis {

/// What GIS start-up and the check files read of the run configuration.
fvgis_mod::gis_settings gis_settings_of(const fvctrl_type::fvctrl& ctrl);
/// The mesh, boundary, nodestring and 1D-2D check layers of the built domain.
void write_check_files(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl);
/// Hand the plot-output layer writers to the plot-control writer.
void install_plot_writers();

}  // namespace fvdomain_gis

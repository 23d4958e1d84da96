// Plot-control output: the ".vpc" file that a plotting tool reads, in the folder "plot" under
// the output folder, with the list of plotted objects and the GIS plot layers of the reporting
// points and nodestrings.  The plot CSV series themselves are written by the POINTS and FLUX
// writers into the plot CSV folder.
//
// Set up once while the output objects are built (fvvpc_initialise) and written once before the
// output files are opened (fvvpc_write); serial code only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/farray.hpp"
#include "output/fvout_type.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvgeo_type {
struct fvmesh;
}

namespace fvvpc_mod {

/// The plot-control record.
struct vpc_record {
  std::string file;         ///< "<plot folder><run name>.vpc"
  std::string folder;       ///< output folder, "/", "plot/"
  std::string csv_folder;   ///< plot folder + "csv/"
  std::string gis_folder;   ///< plot folder + "gis/"
  std::string gis_base;     ///< "./gis/<run name>_PLOT", relative to the plot folder
  int32_t unit = 0;         ///< unit of the open ".vpc" file; 0 while none
  int32_t version = 2;      ///< format version
  bool active = false;      ///< plot control is on for this run
  bool without_1d = false;  ///< leave out the 1D block
  bool without_counts = false;  ///< leave out the reporting-location counts
  bool csv = true;          ///< CSV time series
  bool netcdf = false;      ///< NetCDF time series
  std::vector<std::string> points;   ///< 110 characters: 1-30 point name, 31-110 quantity codes
  std::vector<std::string> lines;    ///< 110 characters: 1-30 "NS" + nodestring name, 31-110 codes
  std::vector<std::string> regions;  ///< never filled
};

/// The run's plot-control record.
extern vpc_record vpc;

/// Writers of the GIS plot layers (the points layer "_P" and the lines layer "_L"), set by the
/// GIS subsystem when the domain is built (main/fvdomain_gis.cpp); while none is set, a
/// plot-control output that needs a layer is refused.
using layer_writer = std::function<void(const fv::farray<fvout_type::fvout>& outputs, const fvgeo_type::fvmesh& mesh,
                                        const vpc_record& record)>;
extern layer_writer plot_points_writer;
extern layer_writer plot_lines_writer;

/// Fill the record from the run configuration (output folder, run name) and create the CSV and
/// GIS folders.  Errors under "fvvpc_initialise".
void fvvpc_initialise(const fvctrl_type::fvctrl& ctrl);
/// Write the ".vpc" file, the GIS plot layers and the object CSV list.  Errors under
/// "fvvpc_write", "wrtvpc" and "wrtgiscsv".
void fvvpc_write(const fv::farray<fvout_type::fvout>& outputs, const fvgeo_type::fvmesh& mesh);
/// The ".vpc" file alone.
void wrtvpc(const fv::farray<fvout_type::fvout>& outputs);
/// The object CSV list "<GIS base>.csv" in the plot folder.
void wrtgiscsv();

}  // namespace fvvpc_mod

// Output object record: one result file (or one series of files written together) with what it
// takes to schedule it, gather its data and write it.
//
// The domain holds a 1-based list of these (`fv::farray<fvout>`; not allocated means no output
// list was ever built, allocated with extent 0 means an empty one).  The same absent/empty
// distinction holds for every list of the record: `allocated()` is the test.  Texts hold their
// value without trailing blanks; where the record keeps an 80-character name the vocabulary cuts
// it to that length when it fills the row.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/farray.hpp"

namespace fvout_type {

/// Output type codes, as the control-file reader sets them from the OUTPUT block header.
enum out_code : int32_t {
  DAT = 1,
  DATV = 2,
  NOHEADER = 3,  ///< a block without a type header; makes no object
  FLUX = 4,
  POINTS = 5,
  MASS = 6,
  NETCDF = 7,
  NETCDFV = 8,
  TRANSPORT = 9,
  STRUCTFLUX = 10,
  PROFILES = 11,
  CURTAIN = 12,
  XMDF = 13,
  STRUCTCHECK = 14,
  VTK = 15,
  VTKB = 16,
};

/// Length of parameter-name, unit and long-name texts.
constexpr size_t param_text_len = 80;

/// One output parameter (one row of `fvout::params`).
struct param_typ {
  float imperial_factor = 1.0f;  ///< metric value times this is the imperial value
  int32_t var_index = 0;         ///< water-quality rows: conserved-vector position or diagnostic number
  bool is_3d = true;             ///< one value per 3D cell (or layer face); false: per 2D column
  bool per_conserved = false;    ///< one value per conserved variable
  bool is_vector = false;        ///< two components (x, y)
  bool per_sed_fraction = false; ///< one value per sediment fraction
  bool at_layer_faces = false;   ///< values on the layer faces rather than at cell centres
  bool depth_average = false;    ///< the writers average this 3D quantity over the column
  std::string name;              ///< parameter name (80 characters)
  std::string units;             ///< unit text of the metric values (80)
  std::string imperial_units;    ///< unit text of the imperial values (80; may be blank)
  std::string long_name;         ///< descriptive name (80; may be blank)
};

/// Running statistic of one parameter.
struct stats_dat {
  fv::farray<double, 2> val;    ///< (component, cell) running value
  fv::farray<double, 2> t_val;  ///< (component or 1, cell) time of the extreme [h]; MAX and MIN only
};

/// One requested statistic.
struct stats_obj {
  int32_t stat = 0;            ///< 1 MAX, 2 MIN, 3 MEAN
  double t_last = std::nan("");  ///< time of the previous statistics update [s]; NaN before the first
  fv::farray<stats_dat> dat;   ///< one per parameter
};

/// Per-kind identifier list.
struct object_list {
  fv::farray<int32_t> ids;
  fv::farray<std::string> names;  ///< 30-character names
};

struct data_1d {
  fv::farray<float> dat;
};

struct data_2d {
  fv::farray<double, 2> dat;
};

/// File bookkeeping of NetCDF and XMDF outputs.
struct netcdf_info {
  int32_t nrec = 0;              ///< records written; during a write the 1-based index of the new one
  int32_t time_varid = 0;        ///< id of the time variable
  int32_t stat_varid = 0;        ///< id of the cell status variable
  int32_t ngroup = 0;            ///< groups in the file (points of a profile file, else 1)
  fv::farray<int32_t> grpid;     ///< group ids (profile points; the two XMDF groups)
  fv::farray<int32_t> lfz_varid; ///< per group, id of the layer-face elevation variable
  fv::farray<int32_t, 2> varid;  ///< (parameter, group) variable id; a vector's "_x" id
};

/// One output object.
struct fvout {
  int32_t type = 0;               ///< output type code
  std::string file;               ///< path of the output file (DAT: the dataset of one parameter)
  std::string parameters_at;      ///< the OUTPUT PARAMETERS line of its request: "line 23 of run.fvc"
  std::string mesh_file;          ///< mesh file named in DAT super files and XMDF files
  int32_t unit = 0;               ///< open file unit, or NetCDF / XMDF file id; 0 until opened
  std::string curtain_file;       ///< copy of the block's curtain file path
  int32_t nparam = 0;             ///< number of output parameters
  double t_next = 0.0;            ///< time of the next write [s]
  double t_final = 0.0;           ///< final output time [s]
  double dt_out = 0.0;            ///< output interval [s]
  double t_stats_next = 0.0;      ///< time of the next statistics update [s]
  double dt_stats = 0.0;          ///< statistics interval [s]
  int32_t record = 1;             ///< number of the next write
  fv::farray<param_typ> params;   ///< output parameters in output order
  int32_t vert_method = 0;        ///< 0 none, 1 depth, 2 height, 3 elevation, 4 sigma, 5/6 layers top/bottom
  float vert_lim[2] = {0.0f, 0.0f};  ///< lower and upper averaging limit, in the method's unit
  fv::farray<stats_obj> stats;    ///< requested statistics; absent when none
  bool stats_started = false;     ///< the statistics have taken the run's starting state
  fv::farray<object_list> lists;  ///< per-kind identifier lists
  fv::farray<data_1d> data1d;     ///< per-kind single-precision lists
  fv::farray<data_2d> data2d;     ///< per-kind double-precision arrays
  std::optional<netcdf_info> nc;  ///< NetCDF / XMDF bookkeeping
  bool header_written = false;    ///< header (text) or definitions (NetCDF) are in the file
  bool compress = false;          ///< deflate and shuffle the NetCDF parameter variables
  bool exact_dt = false;          ///< EXACT TIMESTEP: a restarted run starts the schedule at its own time
  bool imperial = false;          ///< values written in imperial units
  bool plot_output = false;       ///< exists only for the plot-control output
  bool bedload_plot = false;      ///< FLUX plot object of a bed-load flux
  int32_t plot_index = 0;         ///< flux quantity of a FLUX plot object
  int32_t bedload_index = 0;      ///< sediment fraction of a bed-load FLUX plot object
  char component = ' ';           ///< 'X' or 'Y' for a POINTS plot object of one vector component
  std::string suffix;             ///< "_" + suffix on POINTS plot objects of a block with SUFFIX
  int32_t points_request = 0;     ///< number of the POINTS/PROFILES block among such blocks
  std::string point_files[10];    ///< the points CSV file or GIS PO layers of the block
};

}  // namespace fvout_type

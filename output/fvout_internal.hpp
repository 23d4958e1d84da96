// Helpers shared by the output writers (internal to output/): unit conversions of written
// coordinates, CSV number and time fields, the outputs' wet test, and NetCDF status checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvout_type.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod::detail {

constexpr double pi = 3.141592653589793;
/// 0.3048 held in single precision [m ft-1].
constexpr double ft = 0.30480000376701355;
/// Cubic metres per cubic foot.
constexpr double m3_per_ft3 = 0.028316847641901045;

/// A horizontal coordinate as the files write it: degrees in a spherical run, else feet when
/// imperial, else as held.
double coord_out(double v, bool imperial);

/// Record time of an output [s]: the model time, the time of the state the record holds (the
/// scheduled time it reached may lie up to a step before it).
double record_time(const fvout_type::fvout& out);
/// The row-time text of the CSV outputs for time format tform, trailing blanks removed.
std::string time_text(double t, int32_t tform);
/// The row-time text of a CSV record of out: time_text of its record time, and under a date
/// format with milliseconds (".sss") when its interval is not a whole number of seconds (0,
/// every step, included).
std::string row_time_text(const fvout_type::fvout& out, int32_t tform);
/// A CSV number: Fortran E15.7.
std::string e15(float v);

/// Open a file to be written anew (status REPLACE, sequential, read-write) in the given form;
/// false after an error (fvopen's own).
bool open_replace(int32_t& unit, std::string_view name, std::string_view form);

/// Write one text line to unit and flush it; on failure records "error writing to file unit<n>"
/// under sub and returns false.
bool write_csv_line(int32_t unit, std::string_view line, std::string_view sub);

/// Column i counts as wet for the outputs: the depth of its top cell exceeds the display depth.
bool wet_column(const fvcell_type::fvcell& cell, int32_t i);
/// Parameters that are active everywhere, dry cells too, and taken from every cell at a vertex:
/// the bed quantities and the atmospheric forcing fields.
bool active_everywhere(std::string_view name);

/// An array when it exists, else null.
template <class A>
const A* present(const A& a) {
  return a.allocated() ? &a : nullptr;
}
template <class A>
const A* present(const A* a) {
  return a != nullptr && a->allocated() ? a : nullptr;
}
/// Turbulent kinetic energy, its dissipation and the length scale at the layer faces: the three
/// profiles the vertical turbulence model keeps.
inline const fv::farray<float>* zface_tke(const fvcell_type::fvcell& c) { return present(c.zface.ext_turb1); }
inline const fv::farray<float>* zface_eps(const fvcell_type::fvcell& c) { return present(c.zface.ext_turb2); }
inline const fv::farray<float>* zface_len(const fvcell_type::fvcell& c) { return present(c.zface.ext_turb3); }
/// Bed-level change accumulated since the start of the run.
inline const fv::farray<float>* bed_change(const fvcell_type::fvcell& c) { return present(c.sed.dZb); }

/// Checks a NetCDF status as fatal under the call's name; true when the caller must stop.
/// With ncid, a failure names the file (and a full disk).
bool nc_failed(int status, std::string_view call, std::string_view sub, int ncid = -1);
/// A text attribute; false after an error.
bool nc_text(int ncid, int varid, const char* name, std::string_view value, std::string_view sub);
/// Define a variable; false after an error.
bool nc_var(int ncid, const std::string& name, int type, const std::vector<int>& dims, int& varid,
            std::string_view sub);
/// Deflate level 1 with shuffle when on; false after an error.
bool nc_compress(int ncid, int varid, bool on, std::string_view sub);
/// Long-name and units texts of the time variable "ResTime" for the run's time format.
void restime_texts(std::string& long_name, std::string& units);
/// The variable(s) of one parameter in a curtain or profile file: its name (a vector's with "_x"
/// and "_y", defined one after the other), "long_name" and "units", compressed when asked.  The
/// first variable's id goes to varid.  False after an error.
bool nc_param_vars(int ncid, const fvout_type::param_typ& p, const std::vector<int>& dims, bool compress,
                   bool imperial, int& varid, std::string_view sub);
/// "ResTime" (double, hours) on the Time dimension with its attributes; id to varid.
bool nc_restime(int ncid, int time_dim, int& varid, std::string_view sub);

/// Write a record of values at Time index r (1-based), the spatial extents given slowest first
/// after Time; false after an error.
bool nc_put_record(int ncid, int varid, int32_t r, const std::vector<size_t>& extents, const float* v,
                   std::string_view sub);
bool nc_put_record(int ncid, int varid, int32_t r, const std::vector<size_t>& extents, const int32_t* v,
                   std::string_view sub);

/// The output points of a POINTS or PROFILES block: table(5, npts) of x, y, ID, lower and upper
/// vertical limit in model coordinates, and labels when the input has them (30 characters).
struct point_table {
  fv::farray<double, 2> table;
  fv::farray<std::string> labels;  ///< not allocated when the input has no labels
};
/// Read the points of a block: GIS PO layers when the first file name ends in "shp" or "mif",
/// else a CSV file with X, Y, ID, VERT_MIN, VERT_MAX and an optional LABEL column.  False after
/// an error (raised under sub or by the readers).
bool read_output_points(std::span<const std::string> files, point_table& pts, std::string_view sub);

// Construction --------------------------------------------------------------------------------------

/// The parameter names of a block, up to the first blank one, without trailing blanks.
std::vector<std::string> block_names(const fvctrl_type::output& req);
/// One plot file of a POINTS block: the name it plots, its number of objects (2 for a vector)
/// and whether the name comes from the expansion of "WQ_ALL" or "WQ_DIAG_ALL".
struct plot_file {
  std::string name;
  int32_t comps = 1;
  bool expanded = false;
};
/// The plot files of a POINTS block, in block order ("WQ_LIST" and "WQ_DIAG_LIST" give none).
std::vector<plot_file> points_plot_files(const fvctrl_type::output& req, const wq_model& wq);
/// The flux quantities of a FLUX block ("FLOW", the scalar fluxes, the bed-load fluxes); the
/// water-quality names come from wq.  False (error under sub) when a constituent has no name.
bool flux_quantities(const wq_model& wq, std::vector<std::string>& q, std::string_view sub);
/// Number of flux quantities of a FLUX block (the length of flux_quantities).
int32_t flux_quantity_count();

/// What the request processing reads besides the request.
struct construct_args {
  const fvctrl_type::fvctrl& ctrl;
  const fvgeo_type::fvmesh& mesh;
  const fvface_type::fvface& face;
  const fvcell_type::fvcell& cell;
  const fvnode_type::fvnode& node;
  const wq_model& wq;
};
/// Fill the objects of request irequest from object n + 1 on (n is advanced); npoints counts
/// the POINTS and PROFILES requests processed.  False after an error.
bool process_request(fv::farray<fvout_type::fvout>& outputs, int32_t& n, int32_t irequest, int32_t& npoints,
                     const fvctrl_type::output& req, const construct_args& a);

// Map outputs ---------------------------------------------------------------------------------------

/// The values of a parameter per 2D cell for a map output (DAT, XMDF and the statistics): a 3D
/// quantity averaged over the column by the output's method.  False after an error.
bool map_values(fv::farray<float, 2>& values, const fvout_type::fvout& out, const fvout_type::param_typ& p,
                const model_state& state, std::string_view sub);
/// The reference time as a Julian date under the date time format; none under hours.
std::optional<double> julian_reftime();
/// The name of a dataset: the run name, "_" and the parameter name.
std::string dataset_name(const fvout_type::param_typ& p);

/// A negative XMDF status becomes "XMDF write error" under sub; true when the caller must stop.
bool xmdf_failed(int32_t status, std::string_view sub);
/// XMDF activity bytes: all bits set for an active cell, 0 otherwise.
std::vector<unsigned char> activity_bytes(const fv::farray<fv::flogical>& active);
/// One time step of the dataset name in group (and of name + "_magnitude" for a vector) from
/// the vertex values vert(1 or 2, vertices) and the activity flags.  False after an error.
bool xmdf_write_vertex_step(int32_t group, const std::string& name, double time, const fv::farray<float, 2>& vert,
                            const std::vector<unsigned char>& flags, std::string_view sub);

/// A piece of a file name taken from the control file may not lead out of its folder.
bool safe_file_piece(std::string_view piece, std::string_view what, int32_t irequest, std::string_view sub);

}  // namespace fvout_mod::detail

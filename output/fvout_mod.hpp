// Output requests and data, and the writers of every output format (NetCDF maps, DAT, XMDF,
// VTK, transport, curtain and profile files, and the points, flux, mass and structure CSVs).
//
// Life of the outputs, in call order (the driver makes these calls):
//   1. fvout_construct    once, after the initial conditions: builds the output list from the
//                         OUTPUT blocks (serial).
//   2. fvout_openout      once, right after: writes the plot-control files and creates every
//                         output file (serial).
//   3. per time step, inside the parallel region:
//        fvout_wrtout     on the master thread at the step's writing point (before the step's
//                         structure and flow updates), between barriers: writes the records
//                         of the state that are due (record_kind::states), and once more after
//                         the step's fluxes, the records of its flows (record_kind::flows);
//        fvout_update     by every thread at the output-accumulation point (after the time
//                         advance and the state updates): transport sums and statistics.  It
//                         holds barriers, so every thread must call it with the same list.
//   4. fvout_wrtout       once more after the loop, at the end time (serial), then
//      fvout_wrt_statistics  once: the maxima and minima into their outputs' files.
//   5. fvout_destruct     at teardown, also after an error: closes every file, then frees the
//                         objects when no error is set.
// The gathering routines (fvout_getdat, fvout_get_profile, the vertical averaging) take no locks
// and run on one thread: the writers on the master thread, the statistics update in a master
// section.
//
// The records of other subsystems that the outputs read reach them through `model_state`:
// pointers to the cell, face and vertex records, and narrow views of the atmosphere, sediment,
// particle and water-quality objects.  An absent field (a null pointer, an empty function) is a
// quantity the run does not model: the gathering then delivers NaN.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "foundation/farray.hpp"
#include "output/fvout_type.hpp"

namespace fvctrl_type {
struct fvctrl;
struct output;
}  // namespace fvctrl_type
namespace fvgeo_type {
struct fvmesh;
}
namespace fvcell_type {
struct fvcell;
}
namespace fvface_type {
struct fvface;
}
namespace fvnode_type {
struct fvnode;
}
namespace fvstruct_type {
struct fvstruct;
}

namespace fvout_mod {

/// The missing value of the outputs: the single-precision quiet NaN 0xFFC00000.
inline const float missing_value = std::bit_cast<float>(0xFFC00000u);
/// A sum of weights or of elapsed time at or below this counts as zero.
constexpr float zero_threshold = 1.1920929e-7f;

// Views of the model objects --------------------------------------------------------------------

/// Atmosphere arrays read by the outputs; null where the forcing or model is off.
struct atmos_fields {
  const fv::farray<float, 2>* w10 = nullptr;     ///< (2, NC2) wind at 10 m [m s-1]
  const fv::farray<float>* mslp = nullptr;       ///< (NC2) mean sea level pressure [Pa]
  const fv::farray<float, 2>* precip = nullptr;  ///< (2, NC2) rainfall rate, rainfall temperature
  const fv::farray<float>* air_temp = nullptr;   ///< (NC2) [degC]
  const fv::farray<float>* rel_hum = nullptr;    ///< (NC2) [percent]
  const fv::farray<float>* sw_rad = nullptr;     ///< (NC2) downward short-wave radiation [W m-2]
  const fv::farray<float>* lw_rad = nullptr;     ///< (NC2) downward long-wave radiation [W m-2]
  const fv::farray<float>* evap = nullptr;       ///< (NC2) evaporation rate [m s-1]
  const fv::farray<float>* t_ice = nullptr;      ///< (NC2) ice temperature [degC]
  const fv::farray<float>* rho_snow = nullptr;   ///< (NC2) snow density [kg m-3]
  const fv::farray<float>* h_snow = nullptr;     ///< (NC2) snow layer thickness [m]
  const fv::farray<float>* h_snowice = nullptr;  ///< (NC2) snow-ice layer thickness [m]
  const fv::farray<float>* h_ice = nullptr;      ///< (NC2) blue-ice layer thickness [m]
  const fv::farray<float>* par = nullptr;        ///< (NC2 + NC3) PAR at the layer faces [W m-2]
};

/// The sediment model's result accessors; empty functions when sediment is not modelled.
struct sediment_access {
  /// Fill every element of the caller-shaped result for the (case-insensitive) name, all cells;
  /// NaN for a name it does not serve.
  std::function<void(fv::farray<float, 2>& result, std::string_view name)> getdat_2d;
  /// Total bed mass of each fraction (one value per fraction).
  std::function<void(std::span<float> values)> global_bed_mass;
  /// The same as getdat_2d for the listed 2D cells only (column j of the result is cell j).
  std::function<void(fv::farray<float, 2>& result, std::string_view name, std::span<const int32_t> cells)>
      getdat_2d_at;
  /// One-dimensional values by name; faces is a signed face list where the name needs one.
  std::function<void(std::span<float> values, std::string_view name, std::span<const int32_t> faces)> getdat_1d;
};

/// The particle model's Eulerian density; empty when particles are not tracked.
struct particle_access {
  /// Fill the caller-shaped result with the density of group (0: all groups), on the bed or in
  /// the water column; NaN for a group outside the model's range.
  std::function<void(fv::farray<float, 2>& result, int32_t group, bool bed)> eulerian_density;
};

/// What the outputs read of the water-quality model.
struct wq_model {
  std::string model;                  ///< model name (30 characters)
  int32_t nwat = 0;                   ///< water-column variables
  int32_t ndiag = 0;                  ///< diagnostic variables
  fv::farray<std::string> names;      ///< (>= nwat) water-column variable names (60 characters)
  fv::farray<std::string> diag_names; ///< (>= ndiag) diagnostic names (60 characters)
  const fv::farray<double, 2>* diag = nullptr;  ///< (diagnostic, 3D cell) values
};

/// The model state the writers and the gathering read.
struct model_state {
  const fvcell_type::fvcell* cell = nullptr;
  const fvface_type::fvface* face = nullptr;
  const fvnode_type::fvnode* node = nullptr;
  atmos_fields atmos;
  sediment_access sed;
  particle_access ptm;
  const wq_model* wq = nullptr;
  /// The structure list (structure flux and check outputs); null when there is none.
  const fv::farray<fvstruct_type::fvstruct>* structs = nullptr;
};

/// The view of a water-quality model object with fields model, nwat, ndiag, names, diag_names
/// and diag (the run's coupling record); the names are copied, diag is referenced.
template <class WQ>
wq_model wq_model_of(const WQ& w) {
  wq_model v;
  v.model = w.model;
  v.nwat = w.nwat;
  v.ndiag = w.ndiag;
  v.names = w.names;
  v.diag_names = w.diag_names;
  v.diag = &w.diag;
  return v;
}

/// The accessors of a sediment model object with operations getdat_2d(data, name, columns) and
/// getdat_1d(values, name, faces); null gives empty accessors.
template <class SED>
sediment_access sediment_access_of(SED* sed) {
  sediment_access a;
  if (sed == nullptr) return a;
  a.getdat_2d = [sed](fv::farray<float, 2>& r, std::string_view name) { sed->getdat_2d(r, name, {}); };
  a.global_bed_mass = [sed](std::span<float> v) { sed->getdat_1d(v, "global_bed_mass", {}); };
  a.getdat_2d_at = [sed](fv::farray<float, 2>& r, std::string_view name, std::span<const int32_t> cells) {
    sed->getdat_2d(r, name, cells);
  };
  a.getdat_1d = [sed](std::span<float> v, std::string_view name, std::span<const int32_t> faces) {
    sed->getdat_1d(v, name, faces);
  };
  return a;
}

/// The density accessor of a particle model object with eulerian_density(span, group, bed).
template <class PTM>
particle_access particle_access_of(PTM* ptm) {
  particle_access a;
  if (ptm == nullptr) return a;
  a.eulerian_density = [ptm](fv::farray<float, 2>& r, int32_t group, bool bed) {
    ptm->eulerian_density(std::span<float>(r.data(), static_cast<size_t>(r.size())), group, bed);
  };
  return a;
}

/// The plot-control output is wanted and not disabled (set by fvout_construct).
extern bool plot_control_active;

// Construction --------------------------------------------------------------------------------

/// Build the output list from the run configuration's OUTPUT blocks (replacing any earlier
/// list).  struct_locations: the location code of each structure, in structure-list order.
/// Errors under "fvout_construct"; objects made before an error stay for fvout_destruct.
void fvout_construct(fv::farray<fvout_type::fvout>& outputs, const fvctrl_type::fvctrl& ctrl,
                     const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face,
                     const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node, const wq_model& wq,
                     std::span<const int32_t> struct_locations);

/// Fill the parameter rows of out from names (stopping at the first blank one).  iout is the
/// object's number, used in messages.  out.params must hold every row the names add; a list too
/// short is refused with an error.  Errors under "process_output_parameters" or
/// "process_wq_parameters".
void process_output_parameters(fvout_type::fvout& out, std::span<const std::string> names, int32_t iout,
                               const fvcell_type::fvcell& cell, const wq_model& wq);
/// Whether a requested name is a two-component quantity.
bool fvout_is_vector_output(std::string_view name);
/// Rows the vocabulary adds for one requested name of a NETCDF-like output ("TURBZ" 8, the load
/// families 2, "WQ_ALL" nwat, "WQ_DIAG_ALL" ndiag, "WQ_LIST"/"WQ_DIAG_LIST" 0, others 1).
int32_t vocabulary_rows(std::string_view name, const wq_model& wq);

/// Schedule of one output from its request and the run's start time [s]; reads fvglobal_mod::t.
void initialise_output_timestamps(fvout_type::fvout& out, const fvctrl_type::output& req, double t_start);

// Per-step update -----------------------------------------------------------------------------

/// Every thread of the time loop, once per step, with the step dt [s] by which the time was
/// advanced: TRANSPORT sums.  Holds one barrier per TRANSPORT output and none otherwise.
void fvout_update(fv::farray<fvout_type::fvout>& outputs, float dt, const model_state& state);
/// Accumulate one TRANSPORT output (every thread; ends with a barrier).
void update_transport(fvout_type::fvout& out, float dt, const fvface_type::fvface& face);

// Vertical averaging --------------------------------------------------------------------------

/// Thickness-weighted mean over the part of each column selected by method and limits.
/// data(V, positions): 3D cells, layer faces (at_layer_faces) or already 2D cells (copied).
/// result(V, NC2); NaN (0xFFC00000) where nothing is selected.  Reads the cell record's NC2,
/// idx3, NL, dZ and row 1 of U and Uprim.
void fvout_vertav_sheet(fv::farray<float, 2>& result, const fv::farray<float, 2>& data, int32_t method,
                        const float limits[2], bool at_layer_faces, const fvcell_type::fvcell& cell);
/// The same for one column: data(V, layers top first, or layer faces); eta and depth of the
/// column [m]; dz the layer thicknesses, top first.
void fvout_vertav_profile(fv::farray<float>& result, const fv::farray<float, 2>& data, int32_t method,
                          const float limits[2], bool at_layer_faces, float eta, float depth,
                          std::span<const float> dz);

// Data gathering ------------------------------------------------------------------------------

/// The current values of one parameter where they live (2D cells, 3D cells or layer faces),
/// result(components, positions), reallocated on every call; imperial multiplies by the row's
/// factor.  Errors "allocate error" and "unknown parameter type" under "fvout_getdat".
void fvout_getdat(fv::farray<float, 2>& result, const fvout_type::param_typ& param, const model_state& state,
                  bool imperial);

/// Whether fvout_getdat knows the quantity of a parameter name.
bool fvout_gatherable(std::string_view name);

/// Flood-hazard categories from the speed v [m s-1] and depth d [m]; 0 when dry.
float hazard_z1(float v, float d);
float hazard_z23(float v, float d);
float hazard_zqra(float v, float d);

// Scheduling and files ------------------------------------------------------------------------

/// Which records a call of the scheduler writes: those of the state at the model time, those of
/// the flows of the step that starts at it (FLUX, STRUCTFLUX, STRUCTCHECK), or both.
enum class record_kind { all, states, flows };
/// Whether an output records flows (FLUX, STRUCTFLUX, STRUCTCHECK).
bool fvout_is_flow(const fvout_type::fvout& out);
/// Whether an output is due at model time t (t_next within 1e-4 s, not after t_final).
bool fvout_is_due(const fvout_type::fvout& out, double t);
/// Whether any output of the list (of the kind) is due at t (the driver pulls device fields first
/// when so).
bool fvout_any_due(const fv::farray<fvout_type::fvout>& outputs, double t, record_kind which = record_kind::all);
/// Create every output file.  Errors under "fvout_openout".
void fvout_openout(fv::farray<fvout_type::fvout>& outputs, const fvgeo_type::fvmesh& mesh);
/// Write every output (of the kind) due at fvglobal_mod::t (master thread).  A record carries the
/// model time of the state it holds; the next is due at the first time of the output's grid
/// after it, so a step longer than the interval passes the times it covers without a record.
/// Errors held per writer and merged under "fvout_wrtout".
void fvout_wrtout(fv::farray<fvout_type::fvout>& outputs, const model_state& state,
                  record_kind which = record_kind::all);
/// Names (relative to the run's folder, as the writers open them) of the files that the outputs
/// open only once the time loop runs: of a VTK output the record file of the last record due by
/// t_end (the longest name), of a DAT output with statistics under the date format its companion
/// "_STATS.dat" file.
std::vector<std::string> fvout_later_files(const fv::farray<fvout_type::fvout>& outputs, double t_end);
/// Close every output file; a failure is recorded and the other files are still closed.
void fvout_closeout(fv::farray<fvout_type::fvout>& outputs);
/// The program's end of the HDF5 library under the NetCDF-4 and XMDF files: fvout_hdf5_hold before
/// any file is opened keeps the library from tearing itself down at exit; fvout_hdf5_release, once
/// every file is closed, shuts it down, unless a NetCDF or XMDF close failed (a full disk): the
/// half-closed file would crash the teardown, so the process then ends with the library as it is.
void fvout_hdf5_hold();
void fvout_hdf5_release();
/// Close the files (always), then free the list (only while no error is set).
void fvout_destruct(fv::farray<fvout_type::fvout>& outputs);

// Writers -------------------------------------------------------------------------------------

/// One record of a NETCDF (vertex false) or NETCDFV (vertex true) output; defines the file on
/// its first write.  Errors under "fvout_wrtnetcdf".
void fvout_wrtnetcdf(fvout_type::fvout& out, const model_state& state, bool vertex);
/// Dimensions, attributes, variables and static geometry of a main NetCDF file.
void initialise_netcdf(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                       bool vertex);
/// One row of the global mass CSV (header on the first call).  Errors under "fvout_wrtmass".
void fvout_wrtmass(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const sediment_access& sed);

// Output points, nodestrings and curtains (construction) ---------------------------------------

/// The output points of up to 10 GIS PO layers (files used up to the first blank name) as a
/// table (5, n): x, y, ID, lower and upper vertical limit, with one label per point (upper case,
/// blank for a repeated name).  Errors under "process_gis_po".
void process_gis_po(std::span<const std::string> files, fv::farray<double, 2>& table,
                    fv::farray<std::string>& labels);
/// cells(i) = the first cell, in index order, whose closed polygon holds point i of coords(2, n);
/// 0 outside the mesh.
void locate_points(fv::farray<int32_t>& cells, const fv::farray<double, 2>& coords, const fvgeo_type::fvmesh& mesh);
/// The run's spatial echo "<run>_geo_out.csv" in the log folder: action "INITIALISE" opens it,
/// "POINTS" lists the located points of out (cell centroids from cell), "CLOSE" closes it; any
/// other action does nothing.  Errors under "echo_spatial".
void echo_spatial(std::string_view action, const fvout_type::fvout* out = nullptr,
                  const fvcell_type::fvcell* cell = nullptr);
/// Unit of the spatial echo; 0 until it is opened.
extern int32_t ESFID;

/// The signed 2D faces of the segments of mesh nodestring s into list.ids: +j when face j's
/// normal points to the right of the nodestring's direction.  Errors under "process_nodestring".
void process_nodestring(fvout_type::object_list& list, int32_t s, const fvgeo_type::fvmesh& mesh,
                        const fvnode_type::fvnode& node, const fvface_type::fvface& face);
/// The section of a CURTAIN object along the polyline of curtain id in the CSV file at path:
/// data2d(1) = (chainage, x, y) of each curtain point, lists(1).ids = the cell of each interval.
/// Errors under "process_curtain".
void process_curtain(fvout_type::fvout& out, std::string_view path, int32_t id, const fvgeo_type::fvmesh& mesh);
/// Kept for callers of the curtain gathering: releases its argument and does nothing else.
void fvout_get_curtain(fv::farray<float, 2>& data);

// Statistics ----------------------------------------------------------------------------------

/// The statistics list of out from the request's OUTPUT STATISTICS names (none: no list).
/// Errors under "process_output_statistics".
void process_output_statistics(fvout_type::fvout& out, int32_t irequest, const fvctrl_type::output& req,
                               const fvcell_type::fvcell& cell);
/// Every thread of the time loop: when due, pulls the cell state and (master thread, no barrier)
/// updates the statistics of out.  Errors under "update_statistics".
void update_statistics(fvout_type::fvout& out, const model_state& state);
/// Once, by the thread that writes the outputs, when the first records of the run are written:
/// the statistics that are due take the starting state, so that a maximum or a minimum covers
/// every state of the run, its start included.  Errors under "update_statistics".
void fvout_start_statistics(fv::farray<fvout_type::fvout>& outputs, const model_state& state);
/// Once after the time loop: the MAX and MIN statistics of every output into its own format.
/// Errors under "fvout_wrt_statistics".
void fvout_wrt_statistics(fv::farray<fvout_type::fvout>& outputs, const model_state& state);
/// The statistics file beside a NetCDF result file: its name with "_STATS.nc" in place of ".nc"
/// (appended when it has no ".nc").
std::string stats_companion_name(const fvout_type::fvout& out);

// Point profiles --------------------------------------------------------------------------------

/// The profile of one parameter at a point in 2D cell `cell` (0: outside the mesh) with offset
/// (dx, dy) from its centroid [m or rad]: result(rows, layers / layer faces / 1), reallocated.
/// Errors "allocate error" and "unknown parameter type" under "fvout_get_profile".
void fvout_get_profile(fv::farray<float, 2>& result, const fvout_type::param_typ& param, const model_state& state,
                       int32_t cell, float dx, float dy, bool imperial);
/// Whether fvout_get_profile serves a parameter name.
bool fvout_profile_servable(std::string_view name);

// Writers of the other output types --------------------------------------------------------------

/// One time step of a DAT (vertex false) or DATV (vertex true) dataset.  Errors under "fvout_wrtdat".
void fvout_wrtdat(fvout_type::fvout& out, const model_state& state, bool vertex);
/// One time step of every parameter of an XMDF output; structures the file on its first write.
/// Errors under "fvout_wrt_xmdf".
void fvout_wrt_xmdf(fvout_type::fvout& out, const model_state& state);
/// Groups and datasets of an XMDF output.  Errors under "initialise_xmdf".
void initialise_xmdf(fvout_type::fvout& out);
/// One ASCII (VTK) or big-endian binary (VTKB) legacy VTK file of the whole 3D mesh: the velocity
/// and the simulated scalars, then the output's own parameters.  state.cell and state.node are
/// needed.  Errors under "fvout_wrt_vtk" and "fvout_wrt_vtk_bin".
void fvout_wrt_vtk(fvout_type::fvout& out, const model_state& state);
void fvout_wrt_vtk_bin(fvout_type::fvout& out, const model_state& state);
/// Name of the n-th record file of a VTK output, with its ending (".vtk", "_b.vtk").
std::string vtk_record_name(const fvout_type::fvout& out, int32_t n, std::string_view ending);
/// One record of a transport file; the accumulated face fluxes become means and are cleared.
/// Errors under "fvout_wrt_transport".
void fvout_wrt_transport(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// One row of a points CSV (ordinary or plot).  Errors under "fvout_wrtpts".
void fvout_wrtpts(fvout_type::fvout& out, const model_state& state);
/// One row of a nodestring flux CSV (ordinary or plot).  Errors under "fvout_wrtflux".
void fvout_wrtflux(fvout_type::fvout& out, const fvface_type::fvface& face, const sediment_access& sed);
/// One row of a structure flux or structure check CSV.  Errors under "fvout_wrtstructflux" and
/// "fvout_wrtcheck".
void fvout_wrtstructflux(fvout_type::fvout& out, const fv::farray<fvstruct_type::fvstruct>& structs);
void fvout_wrtstructcheck(fvout_type::fvout& out, const fv::farray<fvstruct_type::fvstruct>& structs);
/// Whether the structure records of this build carry what the structure CSV writers read; when
/// not, *why says what is missing.
bool structure_outputs_available(std::string* why = nullptr);
/// One record of a curtain file (definitions on the first call).  Errors under "fvout_wrt_curtain".
void fvout_wrt_curtain(fvout_type::fvout& out, const model_state& state);
/// One record of a profile file (definitions on the first call).  Errors under "fvout_wrt_profile".
void fvout_wrt_profile(fvout_type::fvout& out, const model_state& state);

}  // namespace fvout_mod

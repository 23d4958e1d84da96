// Mesh construction: the .2dm reader or a fixed grid, faces, cell geometry, nodestrings, vertical
// layers, partitions and the working mesh; bed levels and material polygons.
//
// All routines run on one thread during domain construction.  Errors go through
// fverror_mod::fverr; callers run fverror_mod::fverrchk and return while errstat is set.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/fvgeo_type.hpp"

namespace fvgeo_mod {

/// One nodestring input of the run configuration.
struct nsfile_input {
  std::string file;       ///< path, resolved against the control file's folder
  std::string id;         ///< nodestring id (CSV entries)
  bool boundary = false;  ///< third item "BOUNDARY"
  bool gis = false;       ///< a GIS layer rather than a CSV polyline
};

/// One cell-elevation input, in control-file order.
struct zfile_input {
  std::string type;    ///< "CELL_ID", "COORDINATE", ..., "SETZPTS" (upper case)
  std::string file;    ///< file name, or for SETZPTS the value as written
  float value = 0.0f;  ///< SETZPTS value or polygon level [m]
  int32_t option = 0;  ///< polyline / polygon id, 0 when absent
};

/// Bed elevation limits of one MATERIAL block.
struct material_limits {
  std::array<int32_t, 10> ids{};  ///< material ids of the block; unused slots 0
  int32_t group = 1;              ///< which of a cell's material ids is compared
  float zb_min = -9.99e9f;        ///< [m]
  float zb_max = 9.99e9f;         ///< [m]
};

/// The run configuration as far as mesh construction reads it.  The driver fills it from the
/// control-file record; lengths are already in metres.
struct mesh_settings {
  std::string geometry2d;  ///< "GEOMETRY2D" mesh file

  bool fixed_grid = false;                     ///< "GRIDSIZE" / "CELLSIZE" given
  std::array<double, 2> grid_origin{0.0, 0.0}; ///< "GRIDORIGIN" [m]
  double grid_rotation = 0.0;                  ///< "GRIDROTATION" [deg counter-clockwise]
  std::array<double, 2> cell_size{0.0, 0.0};   ///< "CELLSIZE" [m]
  std::array<double, 2> grid_size{0.0, 0.0};   ///< "GRIDSIZE" [m]

  bool echo2dm = false;  ///< "ECHO2DM" (also set by the fixed-grid keys)

  std::vector<nsfile_input> nsfile;  ///< nodestring inputs in control-file order
  bool read_gis_nodestring = false;  ///< "READGISNODESTRING(S)" given

  std::vector<std::string> bc_ids;  ///< ids of the boundary-condition blocks, in order

  bool material_polygon = false;      ///< "MATERIALPOLYGONFILE" given
  std::string material_polygon_file;  ///< its file
  std::vector<int32_t> inactive_materials;  ///< materials of INACTIVE material blocks
  bool material_input = false;        ///< "SETMAT" / "READGISMAT" given
  std::vector<std::string> material_inputs;  ///< READ GIS MAT layers and "SETMAT", in control-file order
  int32_t set_mat_id = 0;                    ///< "SETMAT" id

  bool read_gis_sa = false;    ///< "READGISSA"
  bool read_gis_zone = false;  ///< "READGISZONE"
  std::vector<std::string> gis_sa_files;    ///< READ GIS SA layers in control-file order
  std::vector<std::string> gis_zone_files;  ///< READ GIS ZONE layers in control-file order

  std::vector<zfile_input> zfile;  ///< cell-elevation inputs in control-file order
  bool echo_spatial = false;       ///< "ECHOSPATIAL" / "ECHOGEOMETRY"
  double snap_tolerance = 0.0010000000474974513;  ///< "SNAPTOLERANCE"

  float global_zb_min = -9.99e9f;  ///< "GLOBALBEDELEVATIONLIMITS" lower [m]
  float global_zb_max = 9.99e9f;   ///< upper [m]
  std::vector<material_limits> materials;  ///< MATERIAL blocks' bed elevation limits

  int32_t nsig = 1;             ///< "SURFACESIGMALAYERS"
  std::string layer_face_file;  ///< "LAYERFACEFILE"; blank: 2D
  int32_t vert_mesh_typ = 0;    ///< "VERTICALMESHTYPE": 0 sigma, 1 z
  float dzmin = 1.0e-6f;        ///< "MINIMUMBOTTOMLAYERTHICKNESS" [m]

  std::string partition_file;  ///< "PARTITIONFILE"; blank: none
};

// Record, id maps, lookups ------------------------------------------------------------------

/// Size the record for a new mesh (frees a mesh it holds) and fill the initial values.
void fvmesh_allocate(fvgeo_type::fvmesh& mesh, int32_t nnodes, int32_t ncells, int32_t nfaces, int32_t nns,
                     std::span<const int32_t> ns_counts, int32_t nmat);
/// Free everything the record holds.
void fvmesh_destruct(fvgeo_type::fvmesh& mesh);
/// Build an id map from ids (ids <= 0 get no entry); with counts the second value is the
/// first 3D position.  A repeated positive id is the error "allocate error".
/// With the lines the entities were read from, a repeated id names both lines of the file.
void construct_memmap(fvgeo_type::memmap& map, const fv::farray<int32_t>& ids,
                      const fv::farray<int32_t>* counts = nullptr, std::span<const int32_t> lines = {},
                      std::string_view file = {});
/// " (line L of file F)" for node index i or cell index c of a mesh read from a file; else "".
std::string fvmesh_node_where(const fvgeo_type::fvmesh& mesh, int32_t i);
std::string fvmesh_cell_where(const fvgeo_type::fvmesh& mesh, int32_t c);
void destruct_memmap(fvgeo_type::memmap& map);

/// Node index of an id (with second: first 3D node element); 0 when absent.
inline int32_t fvmesh_nd_idx(const fvgeo_type::fvmesh& mesh, int32_t id, bool second = false) {
  return mesh.node.map.index(id, second);
}
inline int32_t fvmesh_cell_idx(const fvgeo_type::fvmesh& mesh, int32_t id, bool second = false) {
  return mesh.cell.map.index(id, second);
}
inline int32_t fvmesh_face_idx(const fvgeo_type::fvmesh& mesh, int32_t id, bool second = false) {
  return mesh.face.map.index(id, second);
}
/// Index of the nodestring with that id (case-insensitive, trailing blanks ignored); 0 when none.
int32_t fvmesh_ns_idx(const fvgeo_type::fvmesh& mesh, std::string_view name);
/// Index of the first cell containing (x, y) (edges count as inside); 0 when none.
int32_t fvmesh_find_containing_cell(double x, double y, const fvgeo_type::fvmesh& mesh);

// Construction --------------------------------------------------------------------------------

/// Build the read mesh from the configuration.
void fvmesh_construct(fvgeo_type::fvmesh& mesh, const mesh_settings& ctrl);

/// Generate a regular, optionally rotated grid of quadrilaterals with `reserve` empty nodestrings.
void fvmesh_fixedgrid(fvgeo_type::fvmesh& mesh, std::array<double, 2> origin, double rotation_deg,
                      std::array<double, 2> cell_size, std::array<double, 2> grid_size, int32_t reserve);
/// Read a .2dm mesh file, leaving room for `extra_ns` further nodestrings.
void fvmesh_rd2dm(fvgeo_type::fvmesh& mesh, std::string_view fname, int32_t extra_ns = 0);
/// Check node coordinates against the run's coordinate system (before any conversion).
void fvmesh_check_coordinates(const fvgeo_type::fvmesh& mesh);
/// Whether the first n points of xy (rows 1 and 2: x and y) all lie within longitudes and
/// latitudes ([-360, 360] and [-90, 90]) in a Cartesian run.
bool look_like_degrees(const fv::farray<double, 2>& xy, int64_t n);
/// look_like_degrees, and the points as close together as the nodes of a mesh in degrees are
/// (a mean spacing below a hundredth of a unit, a kilometre of longitude): a mesh in degrees run
/// as metres, whose cells are centimetres across.  A small mesh in metres near the origin, with
/// cells of a metre or more, is not taken for one.
bool degree_mesh(const fv::farray<double, 2>& xy, int64_t n);
/// What an error caused by such a mesh adds to its message.
inline constexpr std::string_view degrees_hint =
    "; the mesh's coordinates all lie within [-360, 360] and [-90, 90] a hundredth of a unit apart or less, so they "
    "look like degrees of longitude and latitude in a Cartesian model: set SPHERICAL == 1 in the control file, or "
    "give the mesh in metres";
/// Every vertex id of every cell must name a node (run after the id maps are built).
void check_element_nodes(const fvgeo_type::fvmesh& mesh);

/// Faces from the edges of the active cells.
void construct_face(fvgeo_type::fvmesh& mesh);
/// Cell areas, centroids and first bed levels (mean vertex elevation).
void fvmesh_process_cell_geometry(fvgeo_type::fvmesh& mesh);

/// Slots the polyline nodestrings take: one per input, a GIS layer with lines one per line.
int32_t external_nodestring_reserve(std::span<const int32_t> counts);
/// Build the polyline nodestrings of the inputs (counts: lines per GIS layer, 0 for a CSV input)
/// into the last reserved slots of the nodestring list.  Errors under "external_nodestring".
void external_nodestring(fvgeo_type::fvmesh& mesh, std::span<const nsfile_input> entries,
                         std::span<const int32_t> counts);

/// Nodestring checks and geometry.
void check_nodestring_overlap(const fvgeo_type::fvmesh& mesh, std::span<const std::string> bc_ids);
void check_external_nodestring_numbering(const fvgeo_type::fvmesh& mesh);
// A working mesh cut from a larger one may hold only part of a nodestring: its missing nodes are
// passed over there, and are an error in the mesh as read.
void process_nodestring(fvgeo_type::fvmesh& mesh, bool partial = false);

/// Vertical layers from the layer-face file (vert_mesh_typ 0 sigma, 1 z).
void process_layers(fvgeo_type::fvmesh& mesh, std::string_view fname, int32_t vert_mesh_typ, float dzmin);

/// Partition numbers of the cells from a partition file.
void fvmesh_rdpart(fvgeo_type::fvmesh& mesh, std::string_view fname);
/// Working mesh: the cells of partition `rank` with their nodes, faces and ghost cells.
void fvmesh_sub_domain(fvgeo_type::fvmesh& wmesh, const fvgeo_type::fvmesh& rmesh, int32_t rank);
/// The same from a read mesh that is used up: a partition holding the whole mesh (every run
/// without a partition file) takes its arrays instead of copies.
void fvmesh_sub_domain(fvgeo_type::fvmesh& wmesh, fvgeo_type::fvmesh&& rmesh, int32_t rank);

// Spatial inputs --------------------------------------------------------------------------------

/// Materials from the polygons of a CSV file (columns X, Y, ID).
void set_material_polygon(std::string_view fname, fvgeo_type::fvmesh& mesh,
                          std::span<const int32_t> inactive_materials);
/// SA polygons and points and ZN zones of the GIS layers into the mesh's region and point lists.
/// Errors under "process_gis_safile".
void process_gis_objects(const mesh_settings& ctrl, fvgeo_type::fvmesh& mesh);
/// A name used twice among the elements of one kind (case-insensitive) is an error.
void check_gis_object_id(std::span<const std::string> ids, std::span<const std::string> types, std::string_view label);
/// Cell bed levels from the elevation inputs in order.
void fvmesh_set_elev(fvgeo_type::fvmesh& mesh, std::span<const zfile_input> zfile, bool echo,
                     double snap_tolerance);
/// Warn about extreme bed levels and clamp them to the global and material limits.
void fvmesh_limit_elev(fvgeo_type::fvmesh& mesh, const mesh_settings& ctrl);
/// Spatial check files: mode "INITIALISE", "UPDATE", "UPDATEZFIL" or "CLOSE".
void echo_spatial(std::string_view mode, std::string_view fname, const fvgeo_type::fvmesh& mesh);

}  // namespace fvgeo_mod

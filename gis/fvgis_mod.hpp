// The model's side of the GIS layers: start-up and shutdown of a run, the run's message layer,
// the readers of nodestring, SA/ZN, PO and material layers, the check layers of the built domain,
// the plot-output layers, and the empty template layers.
//
// The routines report through the error stack (fverror_mod) and return; the layer system below
// them (gis_link_mod) ends the run on a broken file.  Layers hold coordinates as the user sees
// them (degrees in spherical models, feet in imperial ones); the readers convert to model units
// (radians, metres) and the writers back.  The inputs of the writers are narrow records that the
// caller fills from its own objects, so that this library depends on no model object.
// Module state, unlocked: serial set-up and end-of-run code only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"

namespace fvgis_mod {

/// What start-up and the check files read of the run configuration.
struct gis_settings {
  int32_t gis_format = 1;           ///< 1 MIF, 2 SHP
  std::string mi_projection;        ///< MI PROJECTION as written
  std::string shp_projection;       ///< SHP PROJECTION as written
  bool gis_projection_check = true; ///< a differing input projection is an error
  bool write_empty_gis = false;     ///< WRITE EMPTY GIS FILES
  std::string empty_gis_dir;
  bool write_check_files = false;   ///< WRITE CHECK FILES
  std::string check_dir;
  bool read_gis_zline = false;      ///< a READ GIS Z LINE input is present
  bool autoweir = false;
};

/// Handles of the two layers kept open for the run; 0 while not open.
extern int32_t gisidmsg;  ///< "<run>_messages"
extern int32_t gisidzln;  ///< the ZLN_ZPT check layer

/// One line, region or point read from a layer: id, vertices in model units (row 1 x, row 2 y)
/// and, for nodestrings, whether its type is "BD".
struct fvgis_poly {
  std::string id;
  fv::farray<double, 2> xy;
  bool boundary = false;
};

// Start-up and shutdown ---------------------------------------------------------------------------

/// Start the layer system for the run, set the model projection and, with WRITE EMPTY GIS FILES,
/// write the templates and end the program (status 0).  Errors under "fvgis_initialise".
void fvgis_initialise(const gis_settings& settings);
/// The layer system started without projection or templates.
void fvgis_init();
/// Close the ZLN_ZPT and message layers and finish the project files; a second call only
/// finishes what is still open.
void fvgis_close_all();
void fvgis_close();
void fvgis_set_mi_projection(std::string_view setting);
void fvgis_set_shp_projection(std::string_view setting);

// Message layer ---------------------------------------------------------------------------------

/// Open "<log folder>/<run>_messages" as a point layer with the column Message (once).
void fvgis_create_messages(int32_t gis_format);
/// A point message at (x, y) in model units (overwritten with the layer's units); nothing while
/// the message layer is not open.
void fvgis_add_message(double& x, double& y, std::string_view text);

// Readers ---------------------------------------------------------------------------------------

/// Number of line and polyline objects of a nodestring layer (0 after an error).
int32_t fvgis_scan_nsfile(std::string_view file);
/// Fill records (sized from the scan) with the nodestrings of the layer, in file order.
void fvgis_read_nsfile(std::string_view file, int32_t expected, std::vector<fvgis_poly>& records);
/// counts[0] point objects, counts[1] region objects of an SA/ZN layer.
void fvgis_scan_safile(std::array<int32_t, 2>& counts, std::string_view file);
/// Fill records (sized from the scan: points plus regions) with the objects, in file order.
void fvgis_read_gis_sazn(std::string_view file, std::vector<fvgis_poly>& records);
/// PO points: values (5, n) x, y, 0, lower and upper vertical limit; names (n) upper-cased, blank
/// for a repeated name.  n is the number of point objects (from the scan).
void fvgis_read_gis_po(std::string_view file, fv::farray<double, 2>& values, std::vector<std::string>& names);

/// The material inputs of the run and the material blocks.
struct material_settings {
  std::vector<std::string> inputs;                 ///< layer paths, or "SETMAT", in control-file order
  int32_t set_mat_id = 0;
  std::vector<std::array<int32_t, 10>> block_ids;  ///< the first ten ids of each MATERIAL block
  std::vector<int32_t> inactive;                   ///< ids of the INACTIVE material blocks
};
/// The cells the material step works on: centroids in model units, the first material of each.
struct material_cells {
  std::span<const double> x, y;
  std::span<int32_t> mat;
};
/// Apply the material inputs in order.  Errors under "set_material_polygon" and "set_material".
void fvgis_material(const material_settings& settings, material_cells cells);
/// The SET MAT step alone.
void fvgis_set_material(material_cells cells, int32_t id, const std::vector<std::array<int32_t, 10>>& block_ids);

// Check layers ----------------------------------------------------------------------------------

/// Mesh vertices: coordinates of each 2D node (element i-1 for node i), and per 3D node its 2D node.
struct check_nodes {
  std::vector<double> x, y;
  std::vector<int32_t> idx2;
};
/// Cells: per 3D cell its 2D cell; per 2D cell its vertex count, vertex node numbers (into
/// check_nodes), centroid, material, bed level [m] and roughness.
struct check_cells {
  std::vector<int32_t> idx2;
  std::vector<int32_t> nv;
  std::vector<std::array<int32_t, 4>> nodes;
  std::vector<double> cx, cy;
  std::vector<int32_t> mat;
  std::vector<float> zb, rough;
};
/// Faces: per 3D face its 2D face, its end nodes (into check_nodes) and automatic-weir flag.
struct check_faces {
  std::vector<int32_t> idx2, node1, node2;
  std::vector<bool> autoweir;
};
/// A boundary: type keyword, type code, subtype, data file, the identifier and face list of its
/// first nodestring, its cells, and the identifier of its control-file block.
struct check_boundary {
  std::string type;
  int32_t code = 0;
  int32_t subtype = 0;
  std::string file;
  std::string ns_id;
  std::vector<int32_t> faces;
  std::vector<int32_t> cells;
  std::string block_id;
};
/// A nodestring of the mesh: identifier and node numbers in order (into check_nodes).
struct check_nodestring {
  std::string id;
  std::vector<int32_t> nodes;
};
/// The zones of one structure, each a list of 2D cells.
struct check_structure {
  std::vector<std::vector<int32_t>> zones;
};

/// "<check folder>/<run>_zln_zpt_check" opened for the GIS z-line reader (once).
void fvgis_create_zln_zpt_check(std::string_view folder, int32_t format);
void fvgis_cell_checkfile(const check_cells& cells, const check_nodes& nodes, const gis_settings& ctrl);
void fvgis_bc_checkfile(const std::vector<check_boundary>& boundaries, const check_faces& faces,
                        const check_cells& cells, const check_nodes& nodes, const gis_settings& ctrl);
void fvgis_ns_checkfile(const std::vector<check_nodestring>& nodestrings, const check_nodes& nodes,
                        const gis_settings& ctrl);
void fvgis_1d_to_2d_checkfile(const check_cells& cells, const check_nodes& nodes,
                              const std::vector<check_structure>& structures, const gis_settings& ctrl);
void fvgis_face_checkfile(const check_faces& faces, const check_nodes& nodes, const gis_settings& ctrl);
void fvgis_autoweir_checkfile(const check_faces& faces, const check_nodes& nodes, const gis_settings& ctrl);
void fvgis_node_checkfile(const check_nodes& nodes, const gis_settings& ctrl);

// Plot-output layers ------------------------------------------------------------------------------

/// An output block as the plot layers see it.
struct plot_output {
  bool active = false;
  int32_t type = 0;      ///< 4: a nodestring output
  int32_t pointset = 0;
  std::vector<std::string> ids;
  std::vector<double> x, y;
};
/// The plot-control record: folder, layer name relative to it, the point and line entries (30
/// characters of identifier, then the entry's text).
struct plot_control {
  std::string folder;
  std::string gis_name;
  std::vector<std::string> points;
  std::vector<std::string> lines;
  bool has_lines = true;
};
void fvgis_plot_points(const std::vector<plot_output>& outputs, const plot_control& vpc);
void fvgis_plot_lines(const std::vector<check_nodestring>& nodestrings, const check_nodes& nodes,
                      const plot_control& vpc);
void fvgis_plot_regions(const plot_control& vpc);
/// First of the n points within the tolerance of (x, y) in both x and y: z its value, used set.
bool fvgis_find_points(double x, double y, float dflt, std::span<const double> xs, std::span<const double> ys,
                       std::span<const float> zs, std::span<bool> used, int32_t n, float& z, double tolerance);

// Empty templates -------------------------------------------------------------------------------

/// The standard set of templates in folder with the extension ".MIF" or ".SHP".
void fvgis_write_empty(std::string_view folder, std::string_view ext);
/// Define the key's columns, open prefix + name word + suffix + ext and write its header.
void tdwr_empty_gis_file(std::string_view key, std::string_view prefix, std::string_view suffix,
                         std::string_view letters, std::string_view ext, int32_t& id);
/// The point-output template ("PO", "LP") with its vertical range.
void fvwr_empty_gis_file(std::string_view key, std::string_view prefix, std::string_view suffix,
                         std::string_view letters, std::string_view ext, int32_t& id);

}  // namespace fvgis_mod

// Geometry and spatial-input keys: the mesh or a generated fixed grid, the bed-elevation and
// nodestring inputs, materials, GIS layers, partitions, vertical layering and the geometry echo
// and check outputs.
//
// Elevation and nodestring inputs fill the lists zfile and nsfile, one record per key line in
// file order; a line whose value is bad still takes its record, so that list positions follow
// the key lines.  The GIS file lists work the same way, one counter per list.
#include "control/fvctrl_blocks.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

// Turns the geometry and spatial-input lines of the control file into fields of the control
// structure and records of its input lists. geom_keys pairs the spellings with handlers. A handler
// for a list first claims the next record, then resolves the file, reads the remaining
// comma-separated fields and echoes last, so a line given up early is not echoed. Lengths
// converted in imperial runs are echoed as written first, then converted and logged in metres.
// Several handlers switch on shared flags such as use_gis, and none here switches that one off
// again.
constexpr size_t id_len = 30;  // nodestring ids [characters]

// Trailing blanks are cut so that joined can set its comma directly after the number.
std::string dbl_text(double v) { return gen_string::trim_right(gen_string::dbl2str_s(v)); }

// Builds the echo text of lines with several fields.
std::string joined(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    // The test is on the text so far, not on the position. An empty first part therefore leaves no
    // comma, while an empty later part does: {"a", ""} gives "a, ".
    if (!s.empty()) s += ", ";
    s += p;
  }
  return s;
}

// Two double-precision values (grid size, cell size, origin): read, echoed joined by ", ", and
// in imperial runs converted by the foot with a log line of the metric values.
void read_pair(reader& r, std::array<double, 2>& field, std::string_view label, std::string_view msg,
               std::string_view metric_text) {
  // Works on a copy that starts from the current values: an empty item keeps its number, and a
  // failed read changes neither of the two.
  std::array<double, 2> v = field;
  if (!r.read({std::span<double>(v)})) {
    r.error_on_line(msg);
    return;
  }
  field = v;
  // Must come before the conversion, so that the echo repeats the numbers of the line. A pair 10,
  // 20 in feet is echoed as such and then logged as about 3.048, 6.096.
  r.echo(label, joined({dbl_text(v[0]), dbl_text(v[1])}));
  if (!r.ctrl.is_imperial) return;
  // Taken from imperial_factor so that these pairs use the same foot as the values converted by
  // to_metric. It is the single-precision constant widened to double, so 1000000 ft becomes about
  // 304800.0038 m.
  const double ft = imperial_factor(units::length);
  for (double& x : field) x *= ft;
  fvlog_mod::message(
      std::string(metric_text) + gen_string::dbl2str_s(field[0]) + ", " + gen_string::dbl2str_s(field[1]),
      "(a)");
}

// A fixed grid also writes the generated mesh.
void fixed_grid_pair(reader& r, std::array<double, 2>& field, std::string_view label, std::string_view msg,
                     std::string_view metric_text) {
  // Both flags are set before the values are read and stay set if the reading fails. A later
  // ECHO2DM line can switch the mesh output off again; an earlier one is overridden here.
  r.ctrl.fixed_grid = true;
  r.ctrl.echo_2dm = true;
  read_pair(r, field, label, msg, metric_text);
}

// Elevation inputs ------------------------------------------------------------------------------

fvctrl_type::zfile* next_zfile(reader& r) {
  // All elevation keys draw on one list and one counter, so a TIN line after two polygon lines
  // takes the third record. Null means there is no record to fill, and the callers then return
  // without reading the line.
  return next_input(r.ctrl.zfile, r.lists.izfile, "cell elevation");
}

// The record's file from the first field of the value; the rest of the value is returned.
std::optional<std::string> zfile_path(reader& r, fvctrl_type::zfile& z) {
  // An empty returned text is a success, meaning that nothing follows the file name; only nullopt
  // says that the path was not resolved. Callers must therefore test the optional and not the
  // text.
  auto [name, rest] = first_field(r.value);
  const std::optional<std::string> f = path_value(r, name);
  if (!f) return std::nullopt;
  z.file = *f;
  return rest;
}

// An optional object id after the file: 0, every object, when absent or unreadable.
void optional_id(reader& r, std::string_view text, int32_t& id) {
  // Set first, so that both early ways out leave 0 whatever the record held before.
  id = 0;
  if (gen_string::is_blank(text)) return;
  int32_t v = 0;
  // Read into a temporary so that a failed read cannot leave part of a value in the record. The
  // caller goes on and echoes the line either way.
  if (r.read_from(text, {v})) id = v;
}

// Expects the file and then an optional kind, as in "pts.csv, coordinate".
void cell_elevation_file(reader& r) {
  fvctrl_type::zfile* z = next_zfile(r);
  if (!z) return;
  const std::optional<std::string> rest = zfile_path(r, *z);
  if (!rest) return;
  // Upper-cased, so the case of the word does not matter. Only the second field is looked at; text
  // after a further comma is ignored.
  const std::string kind = gen_string::upper_s(gen_string::strtrim(first_field(*rest).first));
  if (kind == "COORDINATE") {
    // The kind is stored as a fixed word, so an omitted kind and a written CELL_ID give the same
    // record: "pts.csv" alone is echoed as "pts.csv, CELL_ID".
    z->kind = "COORDINATE";
  } else if (kind == "CELL_ID" || kind.empty()) {
    z->kind = "CELL_ID";
  } else {
    // The record already holds its file here, but its kind is left unchanged.
    r.error_on_line("Error, unexpected cell elevation file type on line");
    return;
  }
  r.echo("CELL ELEVATION FILE", joined({z->file, z->kind}));
}

// An input given by its file alone: grids, TINs, GIS lines.
void plain_zfile(reader& r, std::string_view kind, std::string_view label) {
  // The kind given by the caller tells these records apart in the shared list. It is set only once
  // the path is resolved, and text after the first comma is not used.
  fvctrl_type::zfile* z = next_zfile(r);
  if (!z) return;
  if (!zfile_path(r, *z)) return;
  z->kind = kind;
  r.echo(label, joined({z->file, z->kind}));
}

// Takes the file and then an optional object id: "bank.csv, 3" is echoed as "bank.csv, POLYLINE,
// 3".
void cell_elevation_polyline(reader& r) {
  fvctrl_type::zfile* z = next_zfile(r);
  if (!z) return;
  const std::optional<std::string> rest = zfile_path(r, *z);
  if (!rest) return;
  optional_id(r, *rest, z->id);
  z->kind = "POLYLINE";
  r.echo("CELL ELEVATION POLYLINE FILE", joined({z->file, z->kind, gen_string::int2str_s(z->id)}));
}

void cell_elevation_polygon(reader& r) {
  fvctrl_type::zfile* z = next_zfile(r);
  if (!z) return;
  const std::optional<std::string> rest = zfile_path(r, *z);
  if (!rest) return;
  // The rest is split once more: "pond.csv, 2.5, 4" gives the file, then the elevation 2.5, then
  // the id 4.
  const auto [zb_text, id_text] = first_field(*rest);
  // Starts from the record's own value, which an empty elevation item leaves in place. An
  // unreadable one ends the line before the id and the kind are set.
  float zb = z->zb;
  if (!r.read_from(zb_text, {zb})) {
    r.error_on_line("Error reading cell elevation polygon filename on line");
    return;
  }
  z->zb = zb;
  optional_id(r, id_text, z->id);
  z->kind = "POLYGON";
  r.echo("CELL ELEVATION POLYGON FILE",
         joined({z->file, z->kind, real_text(z->zb), gen_string::int2str_s(z->id)}));
  // Converted after the echo, and in the record itself, so that later code finds metres: 10 ft is
  // echoed as 10 and logged as about 3.048.
  if (r.ctrl.is_imperial) {
    to_metric(z->zb, units::length);
    log_metric("Cell elevation zb in metric units = ", {z->zb});
  }
}

// The flags are set before plain_zfile takes a record, so they stay on even if the file cannot be
// resolved.
void read_gis_z_line(reader& r) {
  r.ctrl.use_gis = true;
  r.ctrl.read_gis_z_line = true;
  plain_zfile(r, "GISZLINE", "READ GIS Z LINE");
}

// The elevation is kept as written in the control file in the record's file text.
void set_zpts(reader& r) {
  fvctrl_type::zfile* z = next_zfile(r);
  if (!z) return;
  float zb = z->zb;
  if (!r.read({zb})) {
    r.error_on_line("Error: Invalid value for grid Zpts command on line");
    return;
  }
  z->zb = zb;
  // There is no input file for this kind, which frees the file text to carry the number. It must
  // be written before the conversion below.
  z->file = gen_string::trim_right(fortran_io::write_list({zb}));
  z->kind = "SETZPTS";
  r.echo("SET ZPTS", real_text(z->zb));
  // Only zb is converted. In an imperial run with 10 on the line, zb ends at about 3.048 while the
  // file text still holds 10.
  if (r.ctrl.is_imperial) {
    to_metric(z->zb, units::length);
    log_metric("Set Zpts in metric units = ", {z->zb});
  }
}

// Nodestring inputs -----------------------------------------------------------------------------

fvctrl_type::nsfile* next_nsfile(reader& r) {
  // Counted apart from the elevation inputs, so lines of one kind do not shift the positions of
  // the other. Both nodestring keys share this counter.
  return next_input(r.ctrl.nsfile, r.lists.insfile, "nodestring");
}

// File, then the nodestring id, then nothing or BOUNDARY.
void nodestring_polyline(reader& r) {
  // For "ns.csv, 12, boundary" the record gets the file, the id 12 and boundary set to true.
  fvctrl_type::nsfile* n = next_nsfile(r);
  if (!n) return;
  const auto [name, rest] = first_field(r.value);
  const std::optional<std::string> f = path_value(r, name);
  if (!f) return;
  n->file = *f;
  const auto [id_text, behaviour] = first_field(rest);
  // A blank id leaves the record's id as it was, and so does one that cannot be read; neither ends
  // the line.
  if (!gen_string::is_blank(id_text)) {
    std::string id;
    if (r.read_from(id_text, {id})) n->id = gen_string::fit(id, id_len);
  }
  // This is all the text after the second comma, not one field, so "BOUNDARY, x" is refused as
  // unexpected.
  const std::string b = gen_string::upper_s(gen_string::strtrim(behaviour));
  if (b == "BOUNDARY") {
    n->boundary = true;
  } else if (b.empty()) {
    n->boundary = false;
  } else {
    // The file and the id are already stored at this point; only the boundary flag is left as it
    // was.
    r.error_on_line("Error, unexpected nodestring file behaviour on line");
    return;
  }
  r.echo("NODESTRING POLYLINE FILE", joined({n->file, n->id}));
}

// Here the whole value is the path; it is not split at a comma as in nodestring_polyline. The
// record is marked as GIS before the path is resolved, so it keeps that mark when the path fails.
void read_gis_nodestring(reader& r) {
  fvctrl_type::nsfile* n = next_nsfile(r);
  if (!n) return;
  r.ctrl.use_gis = true;
  r.ctrl.read_gis_nodestring = true;
  n->gis = true;
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  n->file = *f;
  r.echo("READ GIS NODESTRING", n->file);
}

// Materials, GIS layers and partitions ----------------------------------------------------------

void material_polygon_file(reader& r) {
  // Only the first field counts. There is one field and no list, so a second line replaces the
  // file of the first.
  const std::optional<std::string> f = path_value(r, first_field(r.value).first);
  if (!f) return;
  r.ctrl.material_polygon_file = *f;
  r.ctrl.use_material_polygons = true;
  r.echo("MATERIAL POLYGON FILE", *f);
}

void set_mat(reader& r) {
  // Shares the list and the counter of READ GIS MAT, so the marker keeps its place among the
  // layers: a layer, a SET MAT and a layer fill three slots in that order. The id itself is a
  // single field, and a later SET MAT replaces it.
  std::string* slot = next_input(r.ctrl.gis_mat_files, r.lists.igis_mat, "READ GIS MAT and SET MAT");
  if (!slot) return;
  *slot = "SETMAT";
  r.ctrl.set_mat = true;
  r.ctrl.read_gis_mat = true;
  if (read_value(r, r.ctrl.set_mat_id, "Error reading set mat material id on line")) {
    r.echo("SET MAT", gen_string::int2str_s(r.ctrl.set_mat_id));
  }
}

// A GIS layer of one of the file lists.
struct gis_list {
  // Members are named by pointer and looked up in r.ctrl and r.lists at each reading, so one
  // function serves all the lists and a table entry is not tied to one run.
  fv::farray<std::string> fvctrl::*files;
  int32_t list_state::*counter;
  bool fvctrl::*read_flag;
  // Names the list in the call to next_input. Keys that fill the same list give the same text, as
  // set_mat and READ GIS MAT do.
  std::string_view what;
  std::string_view label;
};

// The slot is claimed and the flags are set before the path is resolved, so a bad path still uses
// up its position and the later layers keep theirs.
void read_gis_layer(reader& r, const gis_list& g) {
  std::string* slot = next_input(r.ctrl.*g.files, r.lists.*g.counter, g.what);
  if (!slot) return;
  r.ctrl.use_gis = true;
  r.ctrl.*g.read_flag = true;
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  *slot = *f;
  r.echo(g.label, *f);
}

// Captured by value, because the description is a temporary in the table's initialiser and is gone
// when the handler runs.
key_entry gis_layer_key(std::vector<std::string_view> spellings, gis_list g) {
  return special_key(std::move(spellings), [g](reader& r) { read_gis_layer(r, g); });
}

// Vertical layering and echoes ------------------------------------------------------------------

void vertical_mesh_type(reader& r) {
  // A word that cannot be read and a word that is not known get different messages, and both leave
  // the stored type unchanged. Case does not matter: "z" stores 1 and is echoed as Z.
  const std::optional<std::string> w = read_word(r, r.value);
  if (!w) {
    r.error_on_line("Error reading vertical mesh type on line");
    return;
  }
  const std::string word = gen_string::upper_s(*w);
  if (word == "SIGMA") {
    r.ctrl.vert_mesh_typ = 0;
  } else if (word == "Z") {
    r.ctrl.vert_mesh_typ = 1;
  } else {
    r.error_on_line("Error, unexpected vertical mesh type on line");
    return;
  }
  r.echo("VERTICAL MESH TYPE", word);
}

void surface_sigma_layers(reader& r) {
  // The echo depends on a successful read, so a rejected line does not appear in the log as if it
  // had been accepted.
  if (read_value(r, r.ctrl.surface_sigma_layers, "Error reading number of sigma layers on line")) {
    r.echo("SURFACE SIGMA LAYERS", gen_string::int2str_s(r.ctrl.surface_sigma_layers));
  }
}

void snap_tolerance(reader& r) {
  if (read_value(r, r.ctrl.snap_tolerance, "Error reading snap tolerance on line")) {
    // The tolerance is a double, so it is echoed through dbl_text and not through real_text.
    r.echo("SNAP TOLERANCE", dbl_text(r.ctrl.snap_tolerance));
  }
}

void grid_rotation(reader& r) {
  // The result is not needed, as nothing follows the reading, not even an echo.
  read_value(r, r.ctrl.grid_rotation, "Error reading grid rotation flag on line");
}

// Both echoes of the geometry.
void echo_geometry(reader& r) {
  // read_switch returns the digit read, or -1 after an error. The test must let 0 through as well:
  // "0" has to switch both outputs off, while a bad line changes neither. Later lines for the
  // single outputs can still set them apart.
  if (read_switch(r, flag<&fvctrl::echo_geometry_netcdf>, "ECHO GEOMETRY",
                  "Error reading echo geometry status on line") >= 0) {
    r.ctrl.echo_geometry_csv = r.ctrl.echo_geometry_netcdf;
  }
}

}  // namespace

// Built on the first call and then reused, so the lambdas hold no run data and reach the fields
// through the reader. To add a list input, claim its record before anything that can fail, or the
// positions of later lines will shift.
const key_table& geom_keys() {
  static const key_table t = {
      // Mesh and fixed grid.
      path_key({"GEOMETRY2D"}, &fvctrl::geometry_2d, "GEOMETRY2D"),
      special_key({"GRIDSIZE"},
                  [](reader& r) {
                    // Grid size and cell size each make the run a fixed-grid one, in whichever
                    // order they come.
                    fixed_grid_pair(r, r.ctrl.grid_size, "GRID SIZE", "Error reading gridsize flag on line",
                                    "Grid size in metric units = ");
                  }),
      special_key({"CELLSIZE"},
                  [](reader& r) {
                    fixed_grid_pair(r, r.ctrl.cell_size, "CELL SIZE", "Error reading cellsize flag on line",
                                    "Cell size in metric units = ");
                  }),
      special_key({"GRIDROTATION"}, grid_rotation),
      special_key({"GRIDORIGIN"},
                  [](reader& r) {
                    // Calls read_pair directly, so an origin alone does not turn on the fixed grid
                    // or the mesh output.
                    read_pair(r, r.ctrl.grid_origin, "GRID ORIGIN", "Error reading grid origin flag on line",
                              "Grid origin in metric units = ");
                  }),
      real_key({"GLOBALBEDELEVATIONLIMITS"}, reals<&fvctrl::global_bed_elevation_limits>,
               "GLOBAL BED ELEVATION LIMITS", "Error reading global bed elevation limits on line",
               in_metric(units::length, "Global bed elevation limits in metric units = ")),

      // Elevation inputs.
      special_key({"CELLELEVATIONFILE", "CELLELEVATIONPOINTS"}, cell_elevation_file),
      special_key({"CELLELEVATIONGRD"}, [](reader& r) { plain_zfile(r, "GRD", "CELL ELEVATION GRD"); }),
      special_key({"CELLELEVATIONTIN"}, [](reader& r) { plain_zfile(r, "TIN", "CELL ELEVATION TIN"); }),
      special_key({"CELLELEVATIONPOLYLINEFILE", "CELLELEVATIONPOLYLINE"}, cell_elevation_polyline),
      special_key({"CELLELEVATIONPOLYGONFILE", "CELLELEVATIONPOLYGON"}, cell_elevation_polygon),
      special_key({"READGISZLINE"}, read_gis_z_line),
      special_key({"SETZPTS"}, set_zpts),
      special_key({"READGRIDZPTS"}, [](reader& r) { plain_zfile(r, "GRDZPTS", "READ GRID ZPTS"); }),

      // Nodestring inputs.
      special_key({"NODESTRINGPOLYLINEFILE", "NODESTRINGPOLYLINE"}, nodestring_polyline),
      special_key({"READGISNODESTRING", "READGISNODESTRINGS"}, read_gis_nodestring),

      // Materials, GIS layers and partitions.
      special_key({"MATERIALPOLYGONFILE", "MATERIALPOLYGON"}, material_polygon_file),
      special_key({"SETMAT"}, set_mat),
      gis_layer_key({"READGISMAT"}, {&fvctrl::gis_mat_files, &list_state::igis_mat, &fvctrl::read_gis_mat,
                                     "READ GIS MAT and SET MAT", "READ GIS MAT"}),
      gis_layer_key({"READGISSA"}, {&fvctrl::gis_sa_files, &list_state::igis_sa, &fvctrl::read_gis_sa,
                                    "READ GIS SA", "READ GIS SA"}),
      gis_layer_key({"READGISZONE"}, {&fvctrl::gis_zone_files, &list_state::igis_zone, &fvctrl::read_gis_zone,
                                      "READ GIS ZONE", "READ GIS ZN"}),
      path_key({"PARTITIONFILE"}, &fvctrl::partition_file, "PARTITIONFILE"),

      // Vertical layering.
      special_key({"VERTICALMESHTYPE"}, vertical_mesh_type),
      path_key({"LAYERFACEFILE", "LAYERFACES"}, &fvctrl::layer_face_file, "LAYER FACE FILE",
               [](fvctrl& c) { c.is3d = true; }),
      real_key({"MINIMUMBOTTOMLAYERTHICKNESS", "MINBOTTOMLAYERTHICKNESS"}, reals<&fvctrl::dzmin>,
               "MINIMUM LAYER THICKNESS", "Error reading minimum layer thickness on line"),
      special_key({"SURFACESIGMALAYERS", "SIGMALAYERS"}, surface_sigma_layers),

      // Echo and check outputs.
      special_key({"ECHOGEOMETRY"}, echo_geometry),
      switch_key({"ECHOGEOMETRYNETCDF"}, flag<&fvctrl::echo_geometry_netcdf>, "ECHO GEOMETRY NETCDF",
                 "Error reading echo geometry netcdf status on line"),
      switch_key({"ECHOGEOMETRYCSV", "ECHOSPATIAL"}, flag<&fvctrl::echo_geometry_csv>, "ECHO GEOMETRY CSV",
                 "Error reading echo geometry csv status on line"),
      path_key({"WRITECHECKFILES"}, &fvctrl::write_check_files, "WRITE CHECK FILES",
               [](fvctrl& c) {
                 // path_key runs this only after the path has been resolved and stored, so a bad
                 // path turns on neither flag.
                 c.use_gis = true;
                 c.write_check_files_on = true;
               }),
      switch_key({"ECHO2DM"}, flag<&fvctrl::echo_2dm>, "ECHO 2DM", "Error reading echo 2dm status on line"),
      special_key({"SNAPTOLERANCE"}, snap_tolerance),
      switch_key({"STRUCTURELOGGING"}, flag<&fvctrl::structure_logging>, "STRUCTURE LOGGING",
                 "Error reading switch for structure logging on line"),
  };
  return t;
}

}  // namespace fvctrl_reader

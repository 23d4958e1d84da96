// Check layers of the built domain (mesh, boundaries, nodestrings, structure zones, faces,
// automatic weirs, nodes), the ZLN_ZPT layer, and the plot-output layers.
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvgis_detail.hpp"
#include "gis/fvgis_mod.hpp"
#include "gis/gis_link_mod.hpp"

namespace fvgis_mod {

namespace gl = gis_link_mod;

namespace {

// Writes the layers that let a modeller inspect the built domain and the plot outputs. Each writer
// first puts its columns into the shared attribute record, then constructs a check_layer, which
// opens the file and writes the header. For each object it clears the shared vertex buffer, adds
// vertices in model units and writes the geometry with a comma-separated record. Because buffer
// and object record are shared by the layers, one object must be finished before another is begun.
// Layers close when their check_layer goes out of scope.
struct col {
  const char* name;
  const char* type;
  int32_t width;
};

// Must run before the check_layer is constructed, because the header is written there. The
// attribute arrays are filled from element 1. The mesh layer passes a record count; the others
// leave it at 0.
void define(std::initializer_list<col> cols, int32_t nrecords = 0) {
  gis_base_mod::att_type& att = gis_base_mod::att_;
  att.n = 0;
  for (const col& c : cols) {
    ++att.n;
    att.name[static_cast<size_t>(att.n)] = c.name;
    att.type[static_cast<size_t>(att.n)] = c.type;
    att.width[static_cast<size_t>(att.n)] = c.width;
  }
  att.nrecords = nrecords;
}

// A check layer being written: opened, header written, one kind of object.
class check_layer {
 public:
  // Sets the object flag used in write and is independent of the letter the file is opened with:
  // nodestring layers open with "L" but hold pline objects.
  enum kind { point, line, pline, region };
  check_layer(const std::string& file, const char* letter, kind k) : kind_(k) {
    id_ = gl::gisopenlayer(file, letter, "O ", false);
    gl::giswriteheader(id_);
  }
  // Closing here covers early returns as well; a handle that was not opened is skipped.
  ~check_layer() {
    if (id_ > 0) gl::giscloselayer(id_);
  }
  // A copy would hold the same handle and close the layer a second time.
  check_layer(const check_layer&) = delete;
  check_layer& operator=(const check_layer&) = delete;

  // Has to precede the vertices of each object, or they would be appended to those of the previous
  // one.
  void clear() { gl::ngis = 0; }
  /// Add a vertex given in model units.
  void add(double x, double y) {
    // Vertices beyond the buffer's capacity are dropped without a message, so the object is
    // written with those that fit.
    if (gl::ngis >= gl::max_vertices) return;
    // The parameters are copies, so the caller's model coordinates stay unchanged, unlike in
    // fvgis_add_message.
    fvgis_detail::to_layer_units(x, y);
    // Incremented first because the vertex arrays are used from element 1.
    ++gl::ngis;
    gl::xgis[static_cast<size_t>(gl::ngis)] = x;
    gl::ygis[static_cast<size_t>(gl::ngis)] = y;
  }
  /// Write the object and its record; the text is cut after 200 characters as built.
  void write(const std::string& text) {
    // The object record is shared, so it is reset and given exactly one geometry flag before it is
    // written.
    gl::gisinitialiseobject(gl::giso_);
    gl::giso_.ispoint = kind_ == point;
    gl::giso_.isline = kind_ == line;
    gl::giso_.ispline = kind_ == pline;
    gl::giso_.isregion = kind_ == region;
    gl::att_data = text.substr(0, 200);
    gl::giswriteobject(id_, gl::giso_);
    gl::giswriterecord(id_, gl::giso_);
  }

 private:
  int32_t id_ = 0;
  kind kind_;
};

// With check folder "check", run "demo", suffix "_bc_check" and format 2 the file is
// "demo_bc_check.shp" in that folder.
std::string check_file(const gis_settings& ctrl, const char* suffix) {
  return gen_file_mod::fullfile(gen_string::trim_right(ctrl.check_dir),
                                gen_string::trim_right(fvglobal_mod::fvc) + suffix,
                                fvgis_detail::extension(ctrl.gis_format));
}

// Quotes a text value after removing trailing blanks.
std::string q(const std::string& s) { return "\"" + gen_string::trim_right(s) + "\""; }
// For numbers that go into Char columns, such as IDX2 and IDX3; the plain form below serves
// Integer columns.
std::string qi(int64_t v) { return "\"" + gen_string::int2str_s(v) + "\""; }
std::string i(int64_t v) { return gen_string::int2str_s(v); }

// In MIF format two layers of one check name would be one file: a letter tells them apart.
std::string mif_letter(const std::string& file, const gis_settings& ctrl, const char* letter) {
  if (ctrl.gis_format == 2) return file;
  std::string folder, name, ext;
  gen_file_mod::fileparts(file, &folder, &name, &ext);
  return folder + name + "_" + letter + ext;
}

// Node numbers count from 1 and the vectors from 0. A number outside the list gives 0.0 instead of
// reading beyond the vector.
double node_x(const check_nodes& n, int32_t k) { return k >= 1 && static_cast<size_t>(k) <= n.x.size() ? n.x[static_cast<size_t>(k) - 1] : 0.0; }
double node_y(const check_nodes& n, int32_t k) { return k >= 1 && static_cast<size_t>(k) <= n.y.size() ? n.y[static_cast<size_t>(k) - 1] : 0.0; }

// Loads the outline of 2D cell j into the vertex buffer, replacing its contents. The caller must
// have checked that j lies between 1 and the number of 2D cells.
void cell_ring(check_layer& layer, const check_cells& cells, const check_nodes& nodes, int32_t j) {
  layer.clear();
  const size_t c = static_cast<size_t>(j) - 1;
  // A cell has room for four node numbers, so the count is held to that range before it is used as
  // a loop limit.
  const int32_t nv = std::clamp(cells.nv[c], 0, 4);
  for (int32_t k = 0; k < nv; ++k) layer.add(node_x(nodes, cells.nodes[c][static_cast<size_t>(k)]), node_y(nodes, cells.nodes[c][static_cast<size_t>(k)]));
  // Repeats the first vertex to close the ring: a triangle gives four vertices, a quadrilateral
  // five.
  if (nv > 0) layer.add(node_x(nodes, cells.nodes[c][0]), node_y(nodes, cells.nodes[c][0]));
}

}  // namespace

// The handle goes to gisidzln and stays open for the z-line reader until fvgis_close_all. An open
// layer is kept on a second call.
void fvgis_create_zln_zpt_check(std::string_view folder, int32_t format) {
  if (gisidzln > 0) return;
  const std::string prefix =
      gen_file_mod::fullfile(gen_string::trim_right(folder), gen_string::trim_right(fvglobal_mod::fvc) + "_");
  tdwr_empty_gis_file("ZLN_ZPT", prefix, "_check", "P", fvgis_detail::extension(format), gisidzln);
}

// Writes one polygon per 3D cell, so the outline of a 2D cell is repeated for each 3D cell above
// it. With idx2 = {1, 1, 2} the records start with "1","1" then "1","2" then "2","3".
void fvgis_cell_checkfile(const check_cells& cells, const check_nodes& nodes, const gis_settings& ctrl) {
  define({{"IDX2", "Char", 20}, {"IDX3", "Char", 20}, {"CTRDX", "Float", 0}, {"CTRDY", "Float", 0},
          {"Mat", "Integer", 0}, {"ZB", "Float", 0}, {"BRough", "Float", 0}},
         static_cast<int32_t>(cells.idx2.size()));
  check_layer layer(check_file(ctrl, "_mesh_check"), "R", check_layer::region);
  // The factor is the single-precision one that to_layer_units uses, so the centroid columns agree
  // with the converted vertices.
  const double ft = static_cast<double>(0.3048f);
  for (size_t m = 1; m <= cells.idx2.size(); ++m) {
    const int32_t j = cells.idx2[m - 1];
    // A 3D cell without a valid 2D cell is left out, but m still advances, so IDX3 remains the
    // true cell number.
    if (j < 1 || static_cast<size_t>(j) > cells.nv.size()) continue;
    const size_t c = static_cast<size_t>(j) - 1;
    cell_ring(layer, cells, nodes, j);
    // These values are attributes and do not pass through check_layer::add, so they are converted
    // here. A centroid at x = 30.48 m is written as about 100 in an imperial run.
    std::string cx, cy, zb;
    if (fvglobal_mod::spherical) {
      cx = gen_string::dbl2str_s(cells.cx[c] * 180.0 / 3.141592653589793);
      cy = gen_string::dbl2str_s(cells.cy[c] * 180.0 / 3.141592653589793);
      zb = gen_string::real2str_s(cells.zb[c]);
    } else if (fvglobal_mod::is_imperial) {
      cx = gen_string::dbl2str_s(cells.cx[c] / ft);
      cy = gen_string::dbl2str_s(cells.cy[c] / ft);
      zb = gen_string::dbl2str_s(static_cast<double>(cells.zb[c]) / ft);
    } else {
      cx = gen_string::dbl2str_s(cells.cx[c]);
      cy = gen_string::dbl2str_s(cells.cy[c]);
      zb = gen_string::real2str_s(cells.zb[c]);
    }
    // The values must follow the order of the columns in define, as they are matched by position.
    layer.write(qi(j) + "," + qi(static_cast<int64_t>(m)) + "," + cx + "," + cy + "," + i(cells.mat[c]) + "," + zb +
                "," + gen_string::real2str_s(cells.rough[c]));
  }
}

// The code decides the geometry: below 200 a line along each face of the nodestring, 301 to 399 a
// point at each cell centroid. Other codes produce no object.
void fvgis_bc_checkfile(const std::vector<check_boundary>& boundaries, const check_faces& faces,
                        const check_cells& cells, const check_nodes& nodes, const gis_settings& ctrl) {
  if (boundaries.empty()) {
    fvlog_mod::message("No boundary check file written as no external boundaries specified.", "(a)");
    return;
  }
  // A first pass finds which geometries occur, so that no layer is created for one that would stay
  // empty.
  bool lines = false, points = false;
  for (const check_boundary& b : boundaries) {
    lines = lines || b.code < 200;
    points = points || (b.code >= 301 && b.code <= 399);
  }
  // One definition serves both layers, since their columns are the same and nothing redefines att_
  // between the two openings.
  define({{"ID", "Char", 254}, {"Type", "Char", 20}, {"SubType", "Char", 20}, {"Source", "Char", 254}});
  const std::string file = check_file(ctrl, "_bc_check");
  std::unique_ptr<check_layer> line_layer, point_layer;
  if (lines) line_layer = std::make_unique<check_layer>(mif_letter(file, ctrl, "L"), "L", check_layer::line);
  if (points) point_layer = std::make_unique<check_layer>(mif_letter(file, ctrl, "P"), "P", check_layer::point);
  for (const check_boundary& b : boundaries) {
    const std::string rest = "," + q(b.type) + "," + qi(b.subtype) + "," + q(b.file);
    if (b.code < 200) {
      for (int32_t f : b.faces) {
        if (f < 1 || static_cast<size_t>(f) > faces.node1.size()) continue;
        // The pointer is set here because the first pass tested the same code range; the two
        // conditions must be kept alike.
        line_layer->clear();
        const int32_t n1 = faces.node1[static_cast<size_t>(f) - 1], n2 = faces.node2[static_cast<size_t>(f) - 1];
        line_layer->add(node_x(nodes, n1), node_y(nodes, n1));
        line_layer->add(node_x(nodes, n2), node_y(nodes, n2));
        line_layer->write(q(b.ns_id) + rest);
      }
    } else if (b.code >= 301 && b.code <= 399) {
      for (int32_t c : b.cells) {
        if (c < 1 || static_cast<size_t>(c) > cells.cx.size()) continue;
        point_layer->clear();
        point_layer->add(cells.cx[static_cast<size_t>(c) - 1], cells.cy[static_cast<size_t>(c) - 1]);
        // Point records carry the identifier of the control-file block, cut to 30 characters,
        // whereas line records carry that of the nodestring.
        point_layer->write(q(b.block_id.substr(0, std::min<size_t>(30, b.block_id.size()))) + rest);
      }
    }
  }
}

// Node order gives the direction in which each line is drawn.
void fvgis_ns_checkfile(const std::vector<check_nodestring>& nodestrings, const check_nodes& nodes,
                        const gis_settings& ctrl) {
  define({{"NS_ID", "Char", 100}});
  check_layer layer(check_file(ctrl, "_ns_check"), "L", check_layer::pline);
  for (const check_nodestring& ns : nodestrings) {
    layer.clear();
    for (int32_t k : ns.nodes) layer.add(node_x(nodes, k), node_y(nodes, k));
    layer.write(q(ns.id));
  }
}

void fvgis_1d_to_2d_checkfile(const check_cells& cells, const check_nodes& nodes,
                              const std::vector<check_structure>& structures, const gis_settings& ctrl) {
  bool any = false;
  for (const check_structure& s : structures) any = any || !s.zones.empty();
  // Leaves before the layer is opened, so a model without structure zones gets no file.
  if (!any) return;
  define({{"Lowest_ZC", "Float", 0}});
  check_layer layer(check_file(ctrl, "_1d_to_2d_check"), "R", check_layer::region);
  for (const check_structure& s : structures)
    for (const std::vector<int32_t>& zone : s.zones)
      for (int32_t f : zone) {
        // Zone entries are 2D cell numbers counted from 1. This check also meets the precondition
        // of cell_ring.
        if (f < 1 || static_cast<size_t>(f) > cells.nv.size()) continue;
        cell_ring(layer, cells, nodes, f);
        layer.write("\"" + gen_string::real2str_s(cells.zb[static_cast<size_t>(f) - 1]) + "\"");
      }
}

namespace {

// Shared by the face and weir layers. The loop runs over node1, so node2 must be at least as long.
void face_layer(const check_faces& faces, const check_nodes& nodes, const gis_settings& ctrl, const char* suffix,
                bool weirs_only) {
  define({{"IDX2", "Char", 20}, {"IDX3", "Char", 20}});
  check_layer layer(check_file(ctrl, suffix), "L", check_layer::line);
  for (size_t k = 1; k <= faces.node1.size(); ++k) {
    // A face beyond the end of the flag list counts as no weir.
    if (weirs_only && !(k <= faces.autoweir.size() && faces.autoweir[k - 1])) continue;
    layer.clear();
    const int32_t n1 = faces.node1[k - 1], n2 = faces.node2[k - 1];
    layer.add(node_x(nodes, n1), node_y(nodes, n1));
    layer.add(node_x(nodes, n2), node_y(nodes, n2));
    // Where idx2 is shorter than the face list, the face's own number stands in for its 2D face.
    layer.write(qi(k <= faces.idx2.size() ? faces.idx2[k - 1] : static_cast<int32_t>(k)) + "," +
                qi(static_cast<int64_t>(k)));
  }
}

}  // namespace

void fvgis_face_checkfile(const check_faces& faces, const check_nodes& nodes, const gis_settings& ctrl) {
  face_layer(faces, nodes, ctrl, "_geo_face_check", false);
}

void fvgis_autoweir_checkfile(const check_faces& faces, const check_nodes& nodes, const gis_settings& ctrl) {
  // Without the setting no file is made; with it, a domain without flagged faces still yields a
  // layer with its header.
  if (!ctrl.autoweir) return;
  face_layer(faces, nodes, ctrl, "_autoweir_check", true);
}

// Writes one point per 3D node at the position of its 2D node, so the nodes of one column lie on
// top of each other and differ only in IDX3.
void fvgis_node_checkfile(const check_nodes& nodes, const gis_settings& ctrl) {
  define({{"IDX2", "Char", 20}, {"IDX3", "Char", 20}});
  check_layer layer(check_file(ctrl, "_geo_node_check"), "P", check_layer::point);
  for (size_t k = 1; k <= nodes.idx2.size(); ++k) {
    const int32_t n2 = nodes.idx2[k - 1];
    layer.clear();
    layer.add(node_x(nodes, n2), node_y(nodes, n2));
    layer.write(qi(n2) + "," + qi(static_cast<int64_t>(k)));
  }
}

// Plot-output layers ------------------------------------------------------------------------------

namespace {

// The format comes from the global gisf, not from the gis_settings that the check layers use.
std::string plot_file(const plot_control& vpc, const char* letter) {
  const std::string file = gen_file_mod::fullfile(gen_string::trim_right(vpc.folder), gen_string::trim_right(vpc.gis_name),
                                                  fvgis_detail::extension(fvglobal_mod::gisf));
  if (fvglobal_mod::gisf == 2) return file;
  // MIF layers carry their geometry letter in the name, as Shapefile sets do.
  std::string folder, name, ext;
  gen_file_mod::fileparts(file, &folder, &name, &ext);
  return folder + name + "_" + letter + ext;
}

// The text starts after the 30 identifier characters and is cut to 80: an entry of 35 characters
// yields its last five, one of 30 or fewer an empty value.
std::string entry_text(const std::string& id, const std::string& entry) {
  const std::string text = entry.size() > 30 ? entry.substr(30, 80) : std::string();
  return q(id) + ",\"2D\"," + q(text);
}

}  // namespace

void fvgis_plot_points(const std::vector<plot_output>& outputs, const plot_control& vpc) {
  define({{"ID", "Char", 80}, {"Type", "Char", 16}, {"Source", "Char", 128}});
  check_layer layer(plot_file(vpc, "P"), "P", check_layer::point);
  int32_t last = 0;
  size_t entry = 0;
  for (const plot_output& o : outputs) {
    // Outputs may share a point set, and a set is written only when its number exceeds the last
    // one written: sets 1, 1, 2 are written from the first and third output. Sets must therefore
    // come in rising order.
    if (!o.active || o.type == 4 || o.pointset <= last) continue;
    for (size_t p = 0; p < o.ids.size() && p < o.x.size() && p < o.y.size(); ++p) {
      layer.clear();
      layer.add(o.x[p], o.y[p]);
      // The counter runs on across outputs, so the entries must be listed in the order in which
      // points are written. Points past the end of the list get an empty text.
      const std::string e = entry < vpc.points.size() ? vpc.points[entry] : std::string();
      gl::gisinitialiseobject(gl::giso_);
      layer.write(entry_text(o.ids[p], e));
      ++entry;
    }
    last = o.pointset;
  }
}

void fvgis_plot_lines(const std::vector<check_nodestring>& nodestrings, const check_nodes& nodes,
                      const plot_control& vpc) {
  define({{"ID", "Char", 80}, {"Type", "Char", 16}, {"Source", "Char", 255}});
  check_layer layer(plot_file(vpc, "L"), "L", check_layer::pline);
  for (size_t j = 0; j < nodestrings.size(); ++j) {
    // Nodestrings and line entries are paired by position, and a nodestring without an entry is
    // not drawn.
    if (!vpc.has_lines || j >= vpc.lines.size()) continue;
    layer.clear();
    for (int32_t k : nodestrings[j].nodes) layer.add(node_x(nodes, k), node_y(nodes, k));
    const std::string& e = vpc.lines[j];
    // The identifier comes from the first 30 characters of the entry, not from the nodestring.
    layer.write(entry_text(gen_string::trim_right(e.substr(0, std::min<size_t>(30, e.size()))), e));
  }
}

// Opens the layer and closes it again on return, leaving a region layer with columns but no
// objects.
void fvgis_plot_regions(const plot_control& vpc) {
  define({{"ID", "Char", 80}, {"Type", "Char", 16}, {"Source", "Char", 128}}, 0);
  check_layer layer(plot_file(vpc, "R"), "R", check_layer::region);
}

// Takes the first match, not the nearest: with x = 10, tolerance 0.5 and xs = {10.4, 10.1} the
// first point wins if its y fits too. The comparison is strict, so a tolerance of 0 matches
// nothing.
bool fvgis_find_points(double x, double y, float dflt, std::span<const double> xs, std::span<const double> ys,
                       std::span<const float> zs, std::span<bool> used, int32_t n, float& z, double tolerance) {
  // The shortest list limits the search, and a negative n counts as 0, so no span is read past its
  // end.
  const size_t m = std::min({static_cast<size_t>(std::max(n, 0)), xs.size(), ys.size(), zs.size(), used.size()});
  for (size_t i = 0; i < m; ++i) {
    if (std::abs(x - xs[i]) < tolerance && std::abs(y - ys[i]) < tolerance) {
      z = zs[i];
      // Flags are only ever set here, so the caller clears them before a new round; a flagged
      // point can still be matched again.
      used[i] = true;
      return true;
    }
  }
  // On a miss z receives the default and the flags are left alone.
  z = dflt;
  return false;
}

}  // namespace fvgis_mod

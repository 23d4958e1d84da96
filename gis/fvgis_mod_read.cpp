// Readers of the model's GIS inputs: nodestring lines, SA/ZN regions and points, PO points and
// material regions.
#include <algorithm>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvgis_detail.hpp"
#include "gis/fvgis_mod.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/string_mod.hpp"
#include "util/geom_mod.hpp"

namespace fvgis_detail {

// Radians become degrees first and metres become feet second, each step under its own switch. With
// spherical set, 1.5707963 gives about 90. The pair is changed in place, so a second call would
// convert it twice.
void to_layer_units(double& x, double& y) {
  if (fvglobal_mod::spherical) {
    x = x * 180.0 / 3.141592653589793;
    y = y * 180.0 / 3.141592653589793;
  }
  if (fvglobal_mod::is_imperial) {
    // The single precision 0.3048f is widened here and in to_model_units alike. Using a double
    // 0.3048 in only one of them would leave a coordinate slightly shifted after a trip there and
    // back.
    x /= static_cast<double>(0.3048f);
    y /= static_cast<double>(0.3048f);
  }
}

// Applies the inverse factors of to_layer_units, so a layer value of 100 feet becomes about 30.48.
// Vertices come from a layer unconverted and must pass through here exactly once.
void to_model_units(double& x, double& y) {
  if (fvglobal_mod::spherical) {
    x = x / 180.0 * 3.141592653589793;
    y = y / 180.0 * 3.141592653589793;
  }
  if (fvglobal_mod::is_imperial) {
    x *= static_cast<double>(0.3048f);
    y *= static_cast<double>(0.3048f);
  }
}

// The point travels to the writer through the shared giso_, ngis, xgis and ygis, so these must be
// filled before giswriteobject. The coordinates are used as given, without conversion.
void write_point_message(int32_t id, double x, double y, std::string_view text) {
  namespace gl = gis_link_mod;
  gl::gisinitialiseobject(gl::giso_);
  gl::giso_.ispoint = true;
  gl::ngis = 1;
  gl::xgis[1] = x;
  gl::ygis[1] = y;
  // Quotes inside the text are doubled, so that the record stays one value.
  gl::att_data = ("\"" + string_mod::doublequote(gen_string::trim_right(text)) + "\"").substr(0, 1000);
  gl::giswriteobject(id, gl::giso_);
  gl::giswriterecord(id, gl::giso_);
  // giso_ is shared with the readers, so the point flag is dropped again rather than left for the
  // next user of the object.
  gl::giso_.ispoint = false;
}

std::string extension(int32_t format) { return format == 1 ? ".mif" : format == 2 ? ".shp" : ""; }

}  // namespace fvgis_detail

namespace fvgis_mod {

namespace gl = gis_link_mod;

namespace {

// Vertex limit handed to gisreadobject for one object. It also sizes the buffers, so each open
// input_layer holds two arrays of 1000002 doubles, about 16 MB together.
constexpr int32_t max_read = 1000000;

// An input layer read object by object: its handle, the vertex buffers and the current record.
struct input_layer {
  int32_t id = 0;
  std::string file;
  // Used from 1: element 0 is spare and the vertices of the current object are x[1]..x[n],
  // y[1]..y[n], in layer units.
  std::vector<double> x, y;
  std::string text;
  int32_t n = 0;
  double xc = 0.0, yc = 0.0;

  // On false the error has been raised and no layer is open, so callers return without closing.
  // The buffers are allocated before the layer is opened, so a failed allocation leaves no handle
  // behind.
  bool open(std::string_view name, std::string_view sub) {
    file = gen_string::trim_right(name);
    try {
      x.assign(max_read + 2, 0.0);
      y.assign(max_read + 2, 0.0);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return false;
    }
    // Names from the control file are relative to its folder, not to the working folder.
    id = gl::gisopenlayer(gen_file_mod::fullfile(fvglobal_mod::path, file), "", "I ", false);
    if (id < 1) {
      fverror_mod::fverr(sub, "Unable to open GIS layer " + file);
      return false;
    }
    gl::gisreadheader(id);
    return true;
  }
  bool finished() const { return gl::gisfinished[static_cast<size_t>(id)]; }
  /// The next object's kind; a kind that cannot be read is warned about unless the layer ended.
  bool next_type(std::string_view warning) {
    if (gl::gisobjecttype(id, gl::giso_)) return true;
    if (!finished()) fverror_mod::fvwarn(warning);
    return false;
  }
  bool record() { return gl::gisreadrecord(id, gl::giso_, text); }
  // Overwrites x, y, n and the label point xc, yc, so whatever is needed from the previous object
  // must be stored before this call. The angle and length are received and dropped.
  void vertices() {
    float angle = 0.0f, length = 0.0f;
    gl::gisreadobject(id, gl::giso_, x, y, max_read, n, xc, yc, angle, length, true);
  }
  /// The vertices 1..n in model units into a 2 x n array.
  bool store(fv::farray<double, 2>& xy, std::string_view sub) {
    try {
      // An object without vertices gives a 2 x 0 array and the loop below does not run.
      xy.allocate(2, std::max(n, 0));
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return false;
    }
    for (int32_t i = 1; i <= n; ++i) {
      // Copies are converted, so the buffers themselves stay in layer units.
      double a = x[static_cast<size_t>(i)], b = y[static_cast<size_t>(i)];
      fvgis_detail::to_model_units(a, b);
      xy(1, i) = a;
      xy(2, i) = b;
    }
    return true;
  }
  void close() {
    if (id > 0) gl::giscloselayer(id);
  }
  /// A repeated id: logged, put at the label point into the message layer when it is open, and
  /// raised as the error; the layer is closed.
  void refuse(std::string_view what, std::string_view sub) {
    // The label point belongs to the last object read by vertices(), so that call must come before
    // this one, or the message would be placed at an earlier object. After it the caller must
    // return, as the handle is closed.
    const std::string text = std::string(what) + ", in layer " + file;
    fvlog_mod::message(text, "(a)");
    if (gisidmsg > 0) fvgis_detail::write_point_message(gisidmsg, xc, yc, what);
    fverror_mod::fverr(sub, text);
    close();
  }
};

// The cut comes before the trim, so blanks that end up at the cut are removed too. Two ids that
// differ only after their 30th character become the same id.
std::string text30(const std::string& s) { return gen_string::trim_right(s.substr(0, std::min<size_t>(30, s.size()))); }

const char* const ns_warning = "Object in nodestring gis file is not a line or polyline, skipping.";
const char* const sa_warning = "Object in GIS polygon is not a region or a point, skipping.";

}  // namespace

// Counts the lines and polylines that fvgis_read_nsfile will store, so the object tests of the two
// must stay alike. A result of 0 can mean an empty layer or a failure, the latter with an error
// raised.
int32_t fvgis_scan_nsfile(std::string_view file) {
  constexpr std::string_view sub = "fvgis_scan_nsfile";
  input_layer in;
  if (!in.open(file, sub)) return 0;
  if (gl::gisnumberattributes(in.id) < 2) {
    fverror_mod::fverr(sub, "Less than required 2 2d_ns attributes");
    in.close();
    return 0;
  }
  int32_t count = 0;
  while (!in.finished()) {
    if (!in.next_type(ns_warning)) continue;
    if (!in.record()) continue;
    if (!(gl::giso_.isline || gl::giso_.ispline)) continue;
    in.vertices();
    ++count;
  }
  in.close();
  return count;
}

// The size of records sets how many nodestrings fit, so the caller sizes it from the scan. All
// entries are reset first, and on an early return those not yet reached stay empty.
void fvgis_read_nsfile(std::string_view file, int32_t /*expected*/, std::vector<fvgis_poly>& records) {
  constexpr std::string_view sub = "fvgis_read_nsfile";
  for (fvgis_poly& r : records) r = fvgis_poly{};
  input_layer in;
  if (!in.open(file, sub)) return;
  if (gl::gisnumberattributes(in.id) < 2) {
    fverror_mod::fverr(sub, "Less than required 2 2d_ns attributes");
    in.close();
    return;
  }
  size_t k = 0;
  while (!in.finished()) {
    if (!in.next_type(ns_warning)) continue;
    if (!in.record() || !(gl::giso_.isline || gl::giso_.ispline)) continue;
    std::string id, type;
    fortran_io::read_list(in.text, {id, type});
    id = text30(id);
    in.vertices();
    // Guards the write below when the layer holds more lines than records has entries, for
    // instance if the file changed after the scan.
    if (k >= records.size()) {
      fverror_mod::fverr(sub, "More nodestrings in layer " + in.file + " than counted by its scan");
      in.close();
      return;
    }
    bool duplicate = false;
    // Only the k entries already filled are compared, and the comparison is exact, so "ns1" and
    // "NS1" count as two different nodestrings.
    for (size_t j = 0; j < k && !duplicate; ++j) duplicate = records[j].id == id;
    if (duplicate || id.empty()) {
      in.refuse(id.empty() ? std::string("Nodestring without an id") : "Duplicated nodestring id " + id, sub);
      return;
    }
    fvgis_poly& r = records[k++];
    r.id = id;
    if (!in.store(r.xy, sub)) {
      in.close();
      return;
    }
    // The type is cut to four characters and compared in upper case: "bd" marks a boundary, while
    // "BDX" or an empty type does not.
    r.boundary = gen_string::upper_s(string_mod::trimf(type.substr(0, std::min<size_t>(4, type.size())))) == "BD";
  }
  in.close();
}

// Points are counted in counts[0] and regions in counts[1]. Both are zeroed before the layer is
// opened, so a failed open returns zeros.
void fvgis_scan_safile(std::array<int32_t, 2>& counts, std::string_view file) {
  constexpr std::string_view sub = "fvgis_scan_safile";
  counts = {0, 0};
  input_layer in;
  if (!in.open(file, sub)) return;
  while (!in.finished()) {
    if (!in.next_type(sa_warning)) continue;
    if (!in.record()) continue;
    if (!(gl::giso_.ispoint || gl::giso_.isregion)) continue;
    in.vertices();
    ++counts[gl::giso_.ispoint ? 0 : 1];
  }
  in.close();
}

// Points and regions go into one list in layer order, so records needs room for the sum of both
// counts of fvgis_scan_safile.
void fvgis_read_gis_sazn(std::string_view file, std::vector<fvgis_poly>& records) {
  constexpr std::string_view sub = "fvgis_read_sazn";
  for (fvgis_poly& r : records) r = fvgis_poly{};
  input_layer in;
  if (!in.open(file, sub)) return;
  size_t k = 0;
  while (!in.finished()) {
    if (!in.next_type(sa_warning)) continue;
    if (!in.record() || !(gl::giso_.ispoint || gl::giso_.isregion)) continue;
    const bool region = gl::giso_.isregion;
    in.vertices();
    std::string id;
    fortran_io::read_list(in.text, {id});
    id = text30(id);
    // A missing id is only a warning. Such objects are stored, and the duplicate test below skips
    // them, so several unnamed ones can stand side by side.
    if (id.empty()) fverror_mod::fvwarn("Unnamed polygon/point found in GIS SA layer:" + in.file + ".");
    if (k >= records.size()) {
      fverror_mod::fverr(sub, "More objects in layer " + in.file + " than counted by its scan");
      in.close();
      return;
    }
    bool duplicate = false;
    const std::string up = gen_string::upper_s(id);
    // Compared in upper case, so "Sa1" after "SA1" is refused, although the id is stored with its
    // own letter case.
    for (size_t j = 0; j < k && !duplicate && !id.empty(); ++j) duplicate = gen_string::upper_s(records[j].id) == up;
    if (duplicate) {
      in.refuse(std::string(region ? "Duplicated GIS polygon id " : "Duplicated GIS point id ") + id, sub);
      return;
    }
    fvgis_poly& r = records[k++];
    r.id = id;
    if (!in.store(r.xy, sub)) {
      in.close();
      return;
    }
  }
  in.close();
}

// Each point fills one column of values: x and y in rows 1 and 2, the vertical limits in rows 4
// and 5. Row 3 stays at 0, so the array needs at least five rows.
void fvgis_read_gis_po(std::string_view file, fv::farray<double, 2>& values, std::vector<std::string>& names) {
  constexpr std::string_view sub = "fvgis_read_gis_PO";
  input_layer in;
  if (!in.open(file, sub)) return;
  const int32_t natt = gl::gisnumberattributes(in.id);
  if (natt != 3 && natt != 5) {
    fverror_mod::fverr(sub, "GIS PO points should have either 3 or 5 attributes");
    in.close();
    return;
  }
  for (double& v : values) v = 0.0;
  for (std::string& s : names) s.clear();
  // The smaller of the two outputs sets the limit, and an unallocated array gives 0, so that the
  // first point already raises the error below.
  const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(values.allocated() ? values.ubound(2) : 0,
                                                                  static_cast<int64_t>(names.size())));
  int32_t k = 0;
  while (!in.finished()) {
    if (!in.next_type("Object in GIS polygon is not a point, skipping.")) continue;
    if (!in.record() || !gl::giso_.ispoint) continue;
    in.vertices();
    std::string type, name, comment;
    // These limits stand when the layer has three attributes. With five, both must be readable or
    // the whole read stops.
    double lower = 0.0, upper = 99999.0;
    const fortran_io::read_result r = natt == 5 ? fortran_io::read_list(in.text, {type, name, comment, lower, upper})
                                                : fortran_io::read_list(in.text, {type, name, comment});
    if (natt == 5 && !r.ok()) {
      fverror_mod::fverr(sub, "Unreadable vertical limits of a GIS PO point in layer " + in.file + ": " +
                                  gen_string::trim_right(in.text));
      in.close();
      return;
    }
    if (++k > capacity) {
      fverror_mod::fverr(sub, "More points in layer " + in.file + " than counted by its scan");
      in.close();
      return;
    }
    const std::string up = gen_string::upper_s(text30(name));
    bool duplicate = false;
    // Names not yet filled were cleared above, so scanning the full list is harmless. A repeated
    // name is logged and left blank while its point is kept: "A", "a" gives "A" and an empty name.
    for (const std::string& s : names) duplicate = duplicate || (!up.empty() && s == up);
    if (duplicate) fvlog_mod::message("Duplicated GIS PO name " + up + ", in layer " + in.file, "(a)");
    names[static_cast<size_t>(k) - 1] = duplicate ? std::string() : up;
    double x = in.x[1], y = in.y[1];
    fvgis_detail::to_model_units(x, y);
    values(1, k) = x;
    values(2, k) = y;
    values(4, k) = lower;
    values(5, k) = upper;
  }
  in.close();
}

// Materials -------------------------------------------------------------------------------------

void fvgis_set_material(material_cells cells, int32_t id, const std::vector<std::array<int32_t, 10>>& block_ids) {
  // Only the first number of each block is compared. An unknown id raises the error before any
  // cell is touched.
  const bool known = std::any_of(block_ids.begin(), block_ids.end(), [&](const auto& b) { return b[0] == id; });
  if (!known) {
    fverror_mod::fverr("set_material",
                       "Material ID " + gen_string::int2str_s(id) + " using SET MAT == not specified in control file. ");
    return;
  }
  std::fill(cells.mat.begin(), cells.mat.end(), id);
}

namespace {

// Regions are applied in layer order, so where two overlap the later one decides. An error part
// way through leaves the cells already set by earlier regions.
void apply_region_layer(const std::string& file, const material_settings& s, material_cells cells) {
  constexpr std::string_view sub = "set_material_polygon";
  input_layer in;
  if (!in.open(file, sub)) return;
  // Limits the work to cells present in all three spans, so unequal lengths cannot lead past the
  // shortest one.
  const size_t nc = std::min({cells.x.size(), cells.y.size(), cells.mat.size()});
  std::vector<int32_t> flag(nc, 0);
  while (!in.finished()) {
    if (!in.next_type("Object in materials polygon is not a region, skipping.")) continue;
    if (!in.record() || !gl::giso_.isregion) continue;
    in.vertices();
    int32_t id = 0;
    if (!fortran_io::read_list(in.text, {id}).ok()) {
      fverror_mod::fverr(sub, "Material id of a region in layer " + file + " is not an integer: " +
                                  gen_string::trim_right(in.text));
      in.close();
      return;
    }
    if (std::find(s.inactive.begin(), s.inactive.end(), id) != s.inactive.end()) {
      fverror_mod::fverr(sub, "Inactive material block specification, ID " + gen_string::int2str_s(id) +
                                  " is not supported with external GIS material layers.");
      in.close();
      return;
    }
    // Here an id is accepted if it stands at any of the ten places of a block.
    const bool known = std::any_of(s.block_ids.begin(), s.block_ids.end(), [&](const auto& b) {
      return std::find(b.begin(), b.end(), id) != b.end();
    });
    if (!known) {
      fverror_mod::fverr(sub, "Material " + gen_string::int2str_s(id) + " within GIS layer not specified in control file. ");
      in.close();
      return;
    }
    // The vertices must be in model units before the search, because the cell centres are compared
    // with them directly.
    for (int32_t i = 1; i <= in.n; ++i) fvgis_detail::to_model_units(in.x[static_cast<size_t>(i)], in.y[static_cast<size_t>(i)]);
    // At least one ring is passed on, so that an object reporting none is still searched as a
    // single outline. The spans then start one element in, skipping the spare element 0 of each
    // array.
    const int32_t nrings = std::max(gl::giso_.nrings, 1);
    int32_t nin = 0;
    geom_mod::find_points_inside_polygon_8(flag, cells.x.first(nc), cells.y.first(nc), nin,
                                           std::span<const double>(in.x.data() + 1, static_cast<size_t>(in.n)),
                                           std::span<const double>(in.y.data() + 1, static_cast<size_t>(in.n)),
                                           std::span<const int32_t>(gl::giso_.parts.data() + 1, static_cast<size_t>(nrings)));
    for (size_t c = 0; c < nc; ++c)
      if (flag[c] == 1) cells.mat[c] = id;
  }
  in.close();
}

}  // namespace

// Inputs are applied in list order and each overwrites earlier results. With "SETMAT" before a
// region layer, the single id fills every cell and the regions then replace it where they lie; the
// other way round, the regions would be lost.
void fvgis_material(const material_settings& settings, material_cells cells) {
  for (const std::string& entry : settings.inputs) {
    const std::string t = gen_string::trim_right(entry);
    // An entry shorter than four characters is compared whole, which keeps substr in range.
    // "SETMAT" yields "TMAT" here, so it falls through to the test of the full text.
    const std::string ext = gen_string::upper_s(t.size() >= 4 ? t.substr(t.size() - 4) : t);
    if (ext == ".CSV") {
      fverror_mod::fverr("set_material_polygon",
                         "Please use command: 'MATERIAL POLYGON FILE  == for CSV file formats. File: " + t);
      return;
    }
    if (ext == ".SHP" || ext == ".MIF") {
      apply_region_layer(t, settings, cells);
    } else if (gen_string::upper_s(t) == "SETMAT") {
      fvgis_set_material(cells, settings.set_mat_id, settings.block_ids);
    } else {
      fverror_mod::fverr("set_material_polygon", "UNABLE TO DETERMINE FILE FORMAT: " + t +
                                                     " (READ GIS MAT reads Shapefiles, .shp, and MapInfo "
                                                     "interchange files, .mif)");
      return;
    }
    // Both branches report failure only through the error state, so it is checked before the next
    // input can change more cells.
    if (fverror_mod::errstat) return;
  }
}

}  // namespace fvgis_mod

// Cell elevations from GIS z-line layers: breakline points, breaklines levelled from the points
// snapped onto their vertices, and level regions.
//
// Three passes over the layers of one entry, each visiting the layers in the order named and
// their objects in layer order: the breakline points are gathered first, so that a breakline may
// take its levels from points of any layer; then the breaklines set the cells they touch by the
// polyline rule; then the regions set the cells whose centroids they hold.  Later objects
// override earlier ones, regions override breaklines.
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_geo_mod.hpp"
#include "gis/fvgis_mod.hpp"
#include "gis/gis_link_mod.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_elev_vector.hpp"

namespace fvgeo_mod::detail {

namespace {

namespace gl = gis_link_mod;

constexpr std::string_view sub = "set_elev_gis_zline";
constexpr int32_t max_vertices = 1000000;  // vertices of one object
constexpr size_t max_points = 500000;      // breakline points of one entry
constexpr int max_layers = 10;
constexpr float unsnapped = 99999.0f;
constexpr float eps = 1.1920929e-07f;  // 2^-23

std::string num(int64_t v) { return gen_string::int2str_s(v); }
std::string g15(double v) { return gen_string::strtrim(gen_string::dbl2str_s(v)); }

// Model coordinates back to the layers' units (degrees, feet) for the check points and messages.
void to_layer_units(double& x, double& y) {
  if (fvglobal_mod::spherical) {
    x = x * 180.0 / pi;
    y = y * 180.0 / pi;
  }
  if (fvglobal_mod::is_imperial) {
    x /= ft_to_m;
    y /= ft_to_m;
  }
}

float to_metres(float level) {
  return fvglobal_mod::is_imperial ? static_cast<float>(static_cast<double>(level) * ft_to_m) : level;
}

// The one z-line entry being read: its layers, buffers and breakline points.
class zline_reader {
 public:
  zline_reader(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, double tol)
      : mesh_(mesh), entry_(entry), cell_(cell), tol_(tol), checks_(fvgis_mod::gisidzln > 0) {}
  ~zline_reader() {
    // Closed on every way out: the layer slots are shared by the whole run.
    for (int32_t& id : ids_)
      if (id > 0) gl::giscloselayer(id);
  }

  bool allocate() {
    try {
      vx_.assign(max_vertices + 2, 0.0);
      vy_.assign(max_vertices + 2, 0.0);
      vz_.assign(max_vertices + 2, 0.0f);
      snapped_.assign(max_vertices + 2, 0);
      gl::gisinitialiseobject(out_);
      px_.reserve(1024), py_.reserve(1024), pz_.reserve(1024);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return false;
    }
    return true;
  }

  bool open_layers() {
    std::string rest = gen_string::strtrim(entry_.file), name;
    for (int k = 0; k < max_layers; ++k) {
      const std::string text = rest;  // parse clears its outputs before it reads the input
      gen_string::parse(text, "|", name, rest);
      name = gen_string::strtrim(name);
      if (name.empty()) continue;
      // The control-file reader resolves the entry's text as one name, so a name after the first
      // separator may still be relative to the control file's folder.
      if (name[0] != '/') name = gen_file_mod::fullfile(fvglobal_mod::path, name);
      // A missing file would end the run inside the layer system without naming this input.
      const std::filesystem::path p(name);
      std::error_code ec;
      if (!std::filesystem::exists(p, ec) && !(p.extension().empty() && std::filesystem::exists(name + ".mif", ec))) {
        fverror_mod::fverr(sub, "GIS z-line layer not found: " + name);
        return false;
      }
      const int32_t id = gl::gisopenlayer(name, "", "I ", false);
      if (id < 1) {
        fverror_mod::fverr(sub, "Unable to open GIS z-line layer " + name);
        return false;
      }
      ids_.push_back(id);
      names_.push_back(name);
      gl::gisreadheader(id);
      gl::gisnumberattributes(id);
    }
    return true;
  }

  bool points();
  bool breaklines();
  void unused_points();
  bool regions();
  bool ok() const { return ok_; }

 private:
  using pick = bool (*)(const gl::gisobject&);
  /// Each object of the kinds `wanted` whose attribute row could be read, in layer order, with
  /// its vertices 1..n_ in the buffers (in the layer's units): f(layer, object number, text).
  template <typename F>
  bool each_object(bool rewind, pick wanted, F&& f);
  /// The object's first attribute as a level (in the layer's units).
  bool first_value(size_t layer, int32_t object, const std::string& text, float& level) const;
  /// Where an object's vertex lies, for messages: layer, object, vertex and coordinates.
  std::string where(size_t layer, int32_t object, int32_t v) const;
  /// Located message at vertex v, the error raised with the place appended.
  void fail_at(size_t layer, int32_t object, int32_t v, const std::string& text, int32_t at);
  void check_point(int32_t c, float level);
  void set_cell(int32_t c, float level) {
    if (checks_) check_point(c, level);
    cell_[static_cast<size_t>(c - 1)] = level;
  }

  const fvgeo_type::fvmesh& mesh_;
  const zfile_input& entry_;
  std::span<float> cell_;
  double tol_;
  bool checks_;
  bool ok_ = false;
  std::vector<int32_t> ids_;
  std::vector<std::string> names_;
  std::vector<double> vx_, vy_;  // 1-based, as the layer calls fill them
  std::vector<float> vz_;
  std::vector<char> snapped_;
  int32_t n_ = 0;
  std::vector<double> px_, py_;
  std::vector<float> pz_;
  std::unique_ptr<bool[]> used_;
  gl::gisobject out_;  // the check point being written
};

template <typename F>
bool zline_reader::each_object(bool rewind, pick wanted, F&& f) {
  std::string text;
  for (size_t l = 0; l < ids_.size(); ++l) {
    const int32_t id = ids_[l];
    if (rewind) gl::gisgotobeginningofdata(id);
    int32_t object = 0;
    while (!gl::gisfinished[static_cast<size_t>(id)]) {
      if (!gl::gisobjecttype(id, gl::giso_)) continue;
      ++object;
      if (!gl::gisreadrecord(id, gl::giso_, text)) continue;
      if (!wanted(gl::giso_)) continue;
      double xc = 0.0, yc = 0.0;
      float angle = 0.0f, length = 0.0f;
      n_ = 0;
      gl::gisreadobject(id, gl::giso_, vx_, vy_, max_vertices, n_, xc, yc, angle, length, true);
      if (!f(l, object, text)) return false;
    }
  }
  return true;
}

bool zline_reader::first_value(size_t layer, int32_t object, const std::string& text, float& level) const {
  float v = std::numeric_limits<float>::quiet_NaN();
  const fortran_io::read_result r = fortran_io::read_list(text, {v});
  if (r.ok() && r.nread >= 1 && std::isfinite(v)) {
    level = v;
    return true;
  }
  fverror_mod::fverr(sub, "GIS z-line layer " + names_[layer] + ", object " + num(object) +
                              ": first attribute is not a level: " + gen_string::strtrim(text));
  return false;
}

std::string zline_reader::where(size_t layer, int32_t object, int32_t v) const {
  double x = vx_[static_cast<size_t>(v)], y = vy_[static_cast<size_t>(v)];
  to_layer_units(x, y);
  return " (layer " + names_[layer] + ", object " + num(object) + ", vertex " + num(v) + " at " + g15(x) + ", " +
         g15(y) + ")";
}

void zline_reader::fail_at(size_t layer, int32_t object, int32_t v, const std::string& text, int32_t at) {
  double x = vx_[static_cast<size_t>(at)], y = vy_[static_cast<size_t>(at)];
  fvgis_mod::fvgis_add_message(x, y, text);
  fverror_mod::fverr(sub, text + where(layer, object, v));
}

void zline_reader::check_point(int32_t c, float level) {
  double x = mesh_.cell.ctrd(1, c), y = mesh_.cell.ctrd(2, c);
  to_layer_units(x, y);
  const double dz = static_cast<double>(level) - mesh_.cell.ctrd(3, c);
  out_.ispoint = true;
  gl::ngis = 1;
  gl::xgis[1] = x;
  gl::ygis[1] = y;
  gl::att_data = fortran_io::edit_f(dz, 8, 2) + "," + fortran_io::edit_f(level, 8, 2) + ",\"" +
                 gen_string::strtrim(entry_.file) + "\"";
  if (gl::att_data.size() > 1000) gl::att_data.resize(1000);
  gl::giswriteobject(fvgis_mod::gisidzln, out_);
  gl::giswriterecord(fvgis_mod::gisidzln, out_);
  out_.ispoint = false;
}

bool zline_reader::points() {
  fvlog_mod::message("Searching for breakline points...", "(a)");
  const bool read = each_object(false, [](const gl::gisobject& o) { return o.ispoint; },
                                [&](size_t l, int32_t object, const std::string& text) {
                                  double x = vx_[1], y = vy_[1];
                                  to_model_units(x, y);
                                  if (px_.size() >= max_points) {
                                    fverror_mod::fverr("READ GIS Z LINE", "Number of breakline points exceeds maximum");
                                    return false;
                                  }
                                  float level = 0.0f;
                                  if (!first_value(l, object, text, level)) return false;
                                  px_.push_back(x), py_.push_back(y), pz_.push_back(level);
                                  return true;
                                });
  if (!read) return false;
  fvlog_mod::message("Found " + num(static_cast<int64_t>(px_.size())) + " breakline points.", "(a)");
  fvlog_mod::message("Processing breaklines...", "(a)");
  try {
    used_ = std::make_unique<bool[]>(std::max<size_t>(px_.size(), 1));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  return true;
}

bool zline_reader::breaklines() {
  const auto line = [&](size_t l, int32_t object, const std::string& text) {
    const int32_t n = n_;
    const auto at = [](const std::vector<double>& v, int32_t k) { return v[static_cast<size_t>(k)]; };
    for (int32_t v = 1; v <= n; ++v) to_model_units(vx_[static_cast<size_t>(v)], vy_[static_cast<size_t>(v)]);
    fvlog_mod::message("Found breakline...", "(a)");
    const int32_t np = static_cast<int32_t>(px_.size());
    const std::span<bool> used(used_.get(), static_cast<size_t>(np));
    bool any = false;
    for (int32_t v = 1; v <= n; ++v) {
      const size_t k = static_cast<size_t>(v);
      snapped_[k] = fvgis_mod::fvgis_find_points(vx_[k], vy_[k], unsnapped, px_, py_, pz_, used, np, vz_[k], tol_);
      any = any || snapped_[k];
    }
    if (!any) {
      fvlog_mod::message("Breakline has no snapped points, using line elevation...", "(a)");
      float level = 0.0f;
      if (!first_value(l, object, text, level)) return false;
      std::fill(vz_.begin() + 1, vz_.begin() + 1 + n, level);
    } else if (!snapped_[1]) {
      fvlog_mod::message("No zline point snapped to start of line.", "(a)");
      fail_at(l, object, 1, "ZLine Point not snapped to start of line", 1);
      return false;
    } else if (!snapped_[static_cast<size_t>(n)]) {
      fvlog_mod::message("ZLine Point not snapped to end of line", "(a)");
      fail_at(l, object, n, "ZLine Point not snapped to end of line", n);
      return false;
    } else {
      // Linear in distance along the line between consecutive snapped vertices, in single precision.
      const auto seg = [&](int32_t a) {
        return static_cast<float>(std::hypot(at(vx_, a + 1) - at(vx_, a), at(vy_, a + 1) - at(vy_, a)));
      };
      for (int32_t v = 2; v < n; ++v) {
        if (snapped_[static_cast<size_t>(v)]) continue;
        int32_t m = v + 1;
        while (!snapped_[static_cast<size_t>(m)]) ++m;
        const float d = seg(v - 1);
        float s = 0.0f;
        for (int32_t q = v; q < m; ++q) s += seg(q);
        const float ds = d + s;
        if (!(ds > eps)) {
          const std::string text0 = "Distance of zero encountered on breakline, check for cooincident vertices";
          fvlog_mod::message(text0, "(a)");
          fail_at(l, object, v, text0, n);
          return false;
        }
        const float z0 = vz_[static_cast<size_t>(v - 1)];
        vz_[static_cast<size_t>(v)] = z0 + d / ds * (vz_[static_cast<size_t>(m)] - z0);
      }
    }
    std::vector<double> z(static_cast<size_t>(n));
    for (int32_t v = 1; v <= n; ++v) z[static_cast<size_t>(v - 1)] = to_metres(vz_[static_cast<size_t>(v)]);
    const levelled_line pl{std::span<const double>(vx_).subspan(1, static_cast<size_t>(n)),
                           std::span<const double>(vy_).subspan(1, static_cast<size_t>(n)), z};
    const int64_t total = polyline_cell_levels(mesh_, pl, [&](int32_t c, float level) { set_cell(c, level); });
    if (report_found(total, " cell-centroids along polyline")) ok_ = true;
    return true;
  };
  return each_object(true, [](const gl::gisobject& o) { return o.isline || o.ispline; }, line);
}

void zline_reader::unused_points() {
  const std::string text = "ZLine Point not snapped to Line - ignoring";
  for (size_t k = 0; k < px_.size(); ++k) {
    if (used_[k]) continue;
    fverror_mod::fvwarn(text);
    double x = px_[k], y = py_[k];
    fvgis_mod::fvgis_add_message(x, y, text);
  }
}

bool zline_reader::regions() {
  const auto region = [&](size_t l, int32_t object, const std::string& text) {
    float level = 0.0f;
    if (!first_value(l, object, text, level)) return false;
    level = to_metres(level);
    const int32_t n = n_;
    for (int32_t v = 1; v <= n; ++v) to_model_units(vx_[static_cast<size_t>(v)], vy_[static_cast<size_t>(v)]);
    // The rings as the layer delivers them: ring k ends at vertex parts(k) and is followed by a
    // copy of its second vertex.  A point is inside when an odd number of rings hold it, so holes
    // stay out; vertex lists without that structure are one ring.
    std::vector<std::pair<int32_t, int32_t>> rings;
    const int32_t nr = std::max(gl::giso_.nrings, 1);
    for (int32_t k = 1, first = 1; k <= nr; ++k) {
      const int32_t last = gl::giso_.parts[static_cast<size_t>(k)];
      if (last < first || last > n) {
        rings.assign(1, {1, n});
        break;
      }
      rings.emplace_back(first, last);
      first = last + 2;
    }
    const std::span<const double> x(vx_), y(vy_);
    int64_t count = 0;
    for (int32_t c = 1; c <= mesh_.NC2; ++c) {
      const double cx = mesh_.cell.ctrd(1, c), cy = mesh_.cell.ctrd(2, c);
      int inside = 0;
      for (const auto& [a, b] : rings) {
        const size_t len = static_cast<size_t>(b - a + 1);
        inside += util_geo_mod::inpoly_d(cx, cy, x.subspan(static_cast<size_t>(a), len),
                                         y.subspan(static_cast<size_t>(a), len));
      }
      if (inside % 2 == 0) continue;
      ++count;
      set_cell(c, level);
    }
    if (report_found(count, " cell-centroids in polygon")) ok_ = true;
    return true;
  };
  return each_object(true, [](const gl::gisobject& o) { return o.isregion; }, region);
}

}  // namespace

void set_elev_gis_zline(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok,
                        double snap_tolerance) {
  ok = false;
  zline_reader r(mesh, entry, cell, snap_tolerance);
  if (!r.allocate() || !r.open_layers() || !r.points() || !r.breaklines()) return;
  r.unused_points();
  if (!r.regions()) return;
  ok = r.ok();
}

}  // namespace fvgeo_mod::detail

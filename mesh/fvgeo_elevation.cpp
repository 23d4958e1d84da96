// Cell bed levels: the elevation driver with its cell-id and global-value kinds, the bed-level
// limits, and the spatial check files.
#include <cmath>
#include <limits>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_elev_raster.hpp"
#include "mesh/fvgeo_elev_vector.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

// Pending levels of one elevation entry: NaN = not set by it.
struct elev_state {
  std::vector<float> cell, node;
  bool ok = false;
};

// Rows are taken in file order, so an id listed twice keeps its last level. A row whose id matches
// no cell is warned about and skipped, and the entry still counts as ok; a failed CSV read leaves
// ok false.
void set_elev_id(const fvmesh& mesh, const zfile_input& z, elev_state& st) {
  st.ok = false;
  std::vector<std::vector<double>> dat;
  const std::string cols[2] = {"ID", "Z"};
  if (!detail::csv_read(z.file, cols, dat)) return;
  for (size_t r = 0; r < dat[0].size(); ++r) {
    double zv = dat[1][r];
    if (fvglobal_mod::is_imperial) zv *= detail::ft_to_m;
    const double t = std::trunc(dat[0][r]);
    // Ids arrive as doubles: 12.7 is cut to 12, while a NaN or a size beyond 2147483647 has no
    // int32_t value to cast to and is handled as unmatched.
    const bool fits = std::isfinite(t) && std::fabs(t) <= std::numeric_limits<int32_t>::max();
    const int32_t id = fits ? static_cast<int32_t>(t) : 0;
    const int32_t c = fits ? fvmesh_cell_idx(mesh, id) : 0;
    if (c >= 1 && c <= mesh.NC2) {
      st.cell[c - 1] = static_cast<float>(zv);
    } else {
      fverror_mod::fvwarn("Unexpected id encountered. Cell id = " +
                          (fits ? gen_string::int2str_s(id) : gen_string::strtrim(gen_string::dbl2str_s(dat[0][r]))));
    }
  }
  st.ok = true;
}

void set_elev_all(const zfile_input& z, elev_state& st) {
  st.ok = false;
  fvlog_mod::message("Setting Zpts Globaly to " + gen_string::strtrim(z.file), "(a)");
  // Both arrays are filled, so this entry replaces the node levels as well as the cell levels.
  // z.value is used as it stands, with no feet conversion here.
  std::fill(st.cell.begin(), st.cell.end(), z.value);
  std::fill(st.node.begin(), st.node.end(), z.value);
  st.ok = true;
}

// Spatial check files: open from INITIALISE to CLOSE.
detail::textfile esfid, esfidu, esfidn;
// put only notes a failure here; echo_spatial clears the flag on entry and raises one error after
// its rows instead of one per row.
bool write_failed = false;

void put(detail::textfile& tf, const std::string& s) {
  if (!tf.write_line(s)) write_failed = true;
}

// Spherical runs hold coordinates in radians and write degrees. The divisor is single-precision pi
// widened to double, so putting detail::pi in its place would alter the written digits.
double to_out(double v) {
  return fvglobal_mod::spherical ? v / 3.1415927410125732 * 180.0 : v;
}

std::string e21(double v) { return fortran_io::edit_e(v, 21, 14); }
std::string e15(double v) { return fortran_io::edit_e(v, 15, 7); }
std::string i12(int64_t v) { return fortran_io::edit_i(v, 12); }

}  // namespace

// Applies the entries in order: each kind fills pending levels, those that are not NaN are copied
// into the mesh, and the result is echoed if asked. A later entry overrides earlier ones only
// where it sets something: if the first gives cells 1 to 3 level 5 and the second gives cell 2
// level 7, the mesh ends with 5, 7, 5.
void fvmesh_set_elev(fvmesh& mesh, std::span<const zfile_input> zfile, bool echo, double snap_tolerance) {
  static constexpr std::string_view sub = "fvmesh_setelev";
  fvlog_mod::message("Processing cell elevations files...", "(a)");
  if (!mesh.cell.ctrd.allocated()) {
    fverror_mod::fverr(sub, "one or more subroutine arguments not constructed");
    return;
  }
  elev_state st;
  st.cell.resize(static_cast<size_t>(mesh.NC2));
  st.node.resize(static_cast<size_t>(mesh.NV2));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < zfile.size(); ++i) {
    const auto& z = zfile[i];
    const std::string type = gen_string::trim_right(z.type);
    const std::string num = gen_string::int2str_s(static_cast<int64_t>(i) + 1);
    st.ok = false;
    // NaN is the mark because any ordinary number, 0 included, can be a level. Without this refill
    // an entry would write its predecessor's levels again.
    std::fill(st.cell.begin(), st.cell.end(), nan);
    std::fill(st.node.begin(), st.node.end(), nan);
    fvlog_mod::message("Cell elevation file/command " + num + ".", "(a)");
    fvlog_mod::message("File/Value = " + gen_string::trim_right(z.file) + ".", "(a\\)");
    fvlog_mod::message(" Type = " + type + ".", "(a)");
    if (type == "CELL_ID") {
      set_elev_id(mesh, z, st);
    } else if (type == "SETZPTS") {
      set_elev_all(z, st);
    } else if (type == "TIN") {
      detail::set_elev_tin(mesh, z, st.cell, st.ok);
    } else if (type == "GRD") {
      detail::set_elev_grd(mesh, z, st.cell, st.ok);
    } else if (type == "GRDZPTS") {
      detail::set_elev_grdzpts(mesh, z, st.cell, st.node, st.ok);
    } else if (type == "COORDINATE") {
      detail::set_elev_coord(mesh, z, st.cell, st.ok);
    } else if (type == "POLYLINE") {
      detail::set_elev_polyline(mesh, z, st.cell, st.ok);
    } else if (type == "POLYGON") {
      detail::set_elev_polygon(mesh, z, st.cell, st.node, st.ok);
    } else if (type == "GISZLINE") {
      detail::set_elev_gis_zline(mesh, z, st.cell, st.ok, snap_tolerance);
    }
    // Checked before the copy, so an entry that raised an error leaves the mesh levels alone,
    // while those before it stay applied. An unknown type raises nothing here: ok stays false and
    // no level is pending.
    if (fverror_mod::failed(sub)) return;
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      if (!std::isnan(st.cell[c - 1])) mesh.cell.ctrd(3, c) = st.cell[c - 1];
    }
    // Only SETZPTS, GRDZPTS and POLYGON are handed the node array; after the other kinds this loop
    // finds nothing but NaN.
    for (int32_t n = 1; n <= mesh.NV2; ++n) {
      if (!std::isnan(st.node[n - 1])) mesh.node.x(3, n) = st.node[n - 1];
    }
    if (echo) echo_spatial("UPDATEZFIL", z.file, mesh);
    if (fverror_mod::failed(sub)) return;
    fvlog_mod::message("Cell elevation file/command " + num + (st.ok ? " is OK." : " is NOT OK."), "(a/)");
  }
  fvlog_mod::message("Finished processing cell elevations files.", "(a/)");
}

void fvmesh_limit_elev(fvmesh& mesh, const mesh_settings& ctrl) {
  // The warnings need a pass of their own before the clamping, which could already have removed
  // the extreme values.
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    const double zb = mesh.cell.ctrd(3, c);
    if (zb < -9999.0) {
      fverror_mod::fvwarn("Elevation less than -9999. encountered at cell " + gen_string::int2str_s(mesh.cell.id(c)));
    } else if (zb > 9999.0) {
      fverror_mod::fvwarn("Elevation greater than 9999. encountered at cell " +
                          gen_string::int2str_s(mesh.cell.id(c)));
    }
  }
  const auto clamp = [](double v, float lo, float hi) {
    return std::min(std::max(v, static_cast<double>(lo)), static_cast<double>(hi));
  };
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    double zb = clamp(mesh.cell.ctrd(3, c), ctrl.global_zb_min, ctrl.global_zb_max);
    // Material limits act on the globally clamped level, in list order, and can move it back
    // outside the global range: with a global maximum of 5 and material limits of 6 to 9, a level
    // of 8 becomes 5 and then 6.
    for (const auto& m : ctrl.materials) {
      if (m.group < 1 || m.group > mesh.Nmat) continue;
      const int32_t mat = mesh.cell.mat(m.group, c);
      if (std::find(m.ids.begin(), m.ids.end(), mat) != m.ids.end()) zb = clamp(zb, m.zb_min, m.zb_max);
    }
    mesh.cell.ctrd(3, c) = zb;
  }
}

// INITIALISE must come first, since it opens the three files that UPDATE and UPDATEZFIL append to
// and CLOSE ends. An update whose main file is not open returns without an error.
void echo_spatial(std::string_view mode_in, std::string_view fname, const fvmesh& mesh) {
  static constexpr std::string_view sub = "echo_spatial";
  const std::string mode = gen_string::trim_right(mode_in);
  write_failed = false;
  if (mode == "INITIALISE") {
    const std::string head = gen_string::trim_right(
        gen_string::fit("FVC file = " + gen_string::trim_right(fvglobal_mod::fvcfil) + ", Simulation Execution: " +
                            gen_string::pad(fvglobal_mod::execution_timestamp, 30),
                        200));
    struct spec {
      detail::textfile* tf;
      const char* suffix;
      const char* columns;
    };
    // The first title is a caption. Data rows start with a comma to leave that column blank, so a
    // column added here needs the same place in the rows below.
    const spec files[3] = {
        {&esfid, "_geo.csv", "Cell Coordinates and properties applied to model,X,Y,ZB,MATID,Area,ID"},
        {&esfidu, "_geo_cellupdates.csv", "Cell updates from cell elevation files,X,Y,ZB,ID,File name"},
        {&esfidn, "_geo_nodestring.csv",
         "Nodestring coordinates,X,Y,ZB,Chain,Length,LeftCellID,RightCellID,NSID,ID"}};
    for (const auto& f : files) {
      const std::string path = gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, f.suffix);
      if (!detail::open_file(*f.tf, path, true)) {
        fverror_mod::fverrchk(sub);
        return;
      }
      put(*f.tf, head);
      put(*f.tf, f.columns);
    }
    fvlog_mod::message("", "(a)");
  } else if (mode == "UPDATE") {
    if (!esfid.is_open()) return;
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      put(esfid, "," + e21(to_out(mesh.cell.ctrd(1, c))) + "," + e21(to_out(mesh.cell.ctrd(2, c))) + "," +
                     e15(mesh.cell.ctrd(3, c)) + "," + i12(mesh.Nmat >= 1 ? mesh.cell.mat(1, c) : 0) + "," +
                     e15(mesh.cell.A(c)) + "," + i12(c));
    }
    if (esfidn.is_open()) {
      const int32_t nns = std::min<int32_t>(mesh.Nns, static_cast<int32_t>(mesh.ns.size()));
      for (int32_t k = 1; k <= nns; ++k) {
        const auto& ns = mesh.ns[k - 1];
        const int64_t n = ns.nd.allocated() ? ns.nd.size() : 0;
        const std::string id = gen_string::trim_right(ns.id);
        for (int64_t j = 1; j <= n; ++j) {
          const int32_t i = fvmesh_nd_idx(mesh, ns.nd(j));
          const double x = i > 0 ? mesh.node.x(1, i) : 0.0, y = i > 0 ? mesh.node.x(2, i) : 0.0;
          std::string row = "," + e21(to_out(x)) + "," + e21(to_out(y)) + "," + e15(ns.zs(j)) + "," + e15(ns.ch(j)) +
                            "," + e15(ns.len) + ",";
          // A string of n nodes has n - 1 segments, and cl has one column for each, so j = n has
          // none to read. The lone comma leaves both cell columns empty and keeps NSID and ID in
          // place.
          row += j < n ? i12(ns.cl(1, j)) + "," + i12(ns.cl(2, j)) : std::string(",");
          put(esfidn, row + "," + id + "," + i12(k));
        }
      }
    }
  } else if (mode == "UPDATEZFIL") {
    if (!esfidu.is_open()) return;
    const std::string name = gen_string::trim_right(fname);
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      put(esfidu, "," + e21(to_out(mesh.cell.ctrd(1, c))) + "," + e21(to_out(mesh.cell.ctrd(2, c))) + "," +
                      e15(mesh.cell.ctrd(3, c)) + "," + i12(c) + "," + name);
    }
  } else if (mode == "CLOSE") {
    // INITIALISE opens the files in this same order and stops at the first failure, so after a
    // failed start the first one found closed means the later ones were not opened either.
    if (!esfid.is_open()) return;
    detail::close_file(esfid);
    if (fverror_mod::failed(sub)) return;
    if (!esfidu.is_open()) return;
    detail::close_file(esfidu);
    if (fverror_mod::failed(sub)) return;
    if (!esfidn.is_open()) return;
    detail::close_file(esfidn);
    if (fverror_mod::failed(sub)) return;
    fvlog_mod::message("", "(a)");
  }
  if (write_failed) fverror_mod::fverr(sub, "Error echoing spatial geometry log file");
}

}  // namespace fvgeo_mod

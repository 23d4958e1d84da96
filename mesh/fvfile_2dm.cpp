#include "mesh/fvfile_2dm.hpp"

#include "foundation/fortran_io.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"

namespace fvfile_mod {

namespace {

// One fixed-point field with a blank in front of it: F15.7 where it leaves a leading blank,
// else the shortest F form, so that large coordinates (UTM northings) stay separate fields.
std::string coord(double v) {
  std::string s = fortran_io::edit_f(v, 15, 7);
  if (s[0] != ' ') s = " " + fortran_io::edit_f(v, 0, 7);
  return s;
}

std::string i12(int64_t v) { return fortran_io::edit_i(v, 12); }

// The id as the reader takes it back: a whole number stands alone after the ending node; a
// text id follows the nodestring's number (which the reader then replaces by the text).
std::string ns_id_item(const std::string& id, int32_t s) {
  int32_t v = 0;
  if (fvgeo_mod::detail::read_int(id, v) && gen_string::int2str_s(v) == id) return " " + i12(v);
  return " " + i12(s) + " " + id;
}

}  // namespace

void wrt2dm(std::string_view fname, const fvgeo_type::fvmesh& mesh, bool spherical) {
  static constexpr std::string_view sub = "wrt2dm";
  fvlog_mod::message("Opening 2DM file...", "(a)");
  fvgeo_mod::detail::textfile tf;
  if (!fvgeo_mod::detail::open_file(tf, fname, true)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  bool ok = true;
  const auto put = [&](const std::string& s) { ok = ok && tf.write_line(s); };
  put("MESH2D");
  put("MESHNAME \"Output_Mesh\"");
  put("NUM_MATERIALS_PER_ELEM 1");
  std::string line;
  for (int32_t c = 1; c <= mesh.NC2 && ok; ++c) {
    const bool tri = mesh.cell.NV(c) == 3;
    line = tri ? "E3T" : "E4Q";
    line += i12(c);
    for (int k = 1; k <= (tri ? 3 : 4); ++k) line += i12(mesh.cell.nd(k, c));
    line += i12(mesh.Nmat >= 1 ? mesh.cell.mat(1, c) : 0);
    put(line);
  }
  const double deg = spherical ? 57.29577951308232 : 1.0;
  for (int32_t k = 1; k <= mesh.NV2 && ok; ++k) {
    // Node lines carry the node ids, which the element and nodestring lines refer to.
    line = "ND" + i12(mesh.node.id(k)) + coord(mesh.node.x(1, k) * deg) + coord(mesh.node.x(2, k) * deg) +
           coord(mesh.node.x(3, k));
    put(line);
  }
  const int32_t nns = std::min<int32_t>(mesh.Nns, static_cast<int32_t>(mesh.ns.size()));
  for (int32_t s = 1; s <= nns && ok; ++s) {
    const auto& ns = mesh.ns[s - 1];
    const int64_t n = ns.nd.allocated() ? ns.nd.size() : 0;
    if (n == 0) continue;  // a nodestring without nodes cannot be written so that it reads back
    line = "NS ";
    int items = 0;
    for (int64_t j = 1; j <= n; ++j) {
      if (items == 10) {
        line += "\nNS ";
        items = 0;
      }
      line += " " + i12(j < n ? ns.nd(j) : -ns.nd(j));
      ++items;
    }
    // The id stays on the line of the ending node: on a line of its own it would start a new nodestring.
    line += ns_id_item(gen_string::trim_right(ns.id), s);
    put(line);
  }
  if (!ok || fvfile_mod::flush(tf.unit) != 0) {
    fverror_mod::fverr(sub, "Error writing 2DM file: " + tf.name);
    return;
  }
  fvgeo_mod::detail::close_file(tf);
  if (fverror_mod::failed(sub)) return;
  fvlog_mod::message("Finished writing 2DM file.", "(a/ )");
}

}  // namespace fvfile_mod

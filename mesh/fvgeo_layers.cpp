// Vertical layers: the layer table from a SIGMA or Z column, the layer counts of every node, cell
// and face column, and the 3D totals.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

// Builds the table of layer faces from one CSV column and derives from it how many layers each
// column of the mesh has. process_layers reads and checks the values through read_column, tests
// their order, and only then relies on distinct. Sigma layers give the same count everywhere,
// while Z layers are counted per active cell from its bed level and passed on to its nodes and to
// the faces beside it. The 3D totals are summed last, from the finished counts. Layers are
// numbered from the surface down.
constexpr std::string_view sub = "process_layers";

// A repeated value makes a layer of zero thickness, which no column can use.
bool distinct(const std::vector<float>& v, std::string_view col) {
  // Comparing neighbours is enough only because the callers have already checked that the values
  // are sorted.
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    if (v[i] == v[i + 1]) {
      fverror_mod::fverr(sub, std::string(col) + " column holds the value " +
                                  gen_string::strtrim(gen_string::real2str_s(v[i])) +
                                  " twice: a layer of zero thickness");
      return false;
    }
  }
  return true;
}

// Each value within its bounds (NaN and infinities outside them), or an error naming the row, its
// line, the file and the value.
bool read_column(std::string_view fname, const std::string& col, std::vector<float>& out, std::string_view rule,
                 bool (*inside)(float)) {
  const std::vector<std::string> cols{col};
  fvfile_mod::csv_checkhead(fname, cols, true);
  if (fverror_mod::failed(sub)) return false;
  fv::farray<float, 2> dat;
  fvfile_mod::csvread_r(fname, cols, dat);
  if (fverror_mod::failed(sub)) return false;
  // Only one column was asked for, so the table's elements in storage order are the column's rows.
  out.assign(dat.begin(), dat.end());
  for (size_t i = 0; i < out.size(); ++i) {
    if (inside(out[i])) continue;
    fverror_mod::fverr(sub, std::string(rule) + ": row " + gen_string::int2str_s(static_cast<int64_t>(i) + 1) +
                                " (line " + gen_string::int2str_s(static_cast<int64_t>(i) + 2) + ") of file " +
                                gen_string::trim_right(fname) + " holds " +
                                gen_string::value_text(out[i]));
    return false;
  }
  return true;
}

// NL layers have NL + 1 faces, so mesh.NL must be set before this call.
bool allocate_table(fvmesh& mesh) {
  try {
    mesh.layer.z.allocate(mesh.NL + 1);
    mesh.layer.dz.allocate(mesh.NL);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  return true;
}

}  // namespace

// On an error this returns early with the 3D totals not updated, so the caller must check the
// error state before using the layers.
void process_layers(fvmesh& mesh, std::string_view fname, int32_t vert_mesh_typ, float dzmin) {
  fvlog_mod::message("Reading 3D layer specification file...", "(a)");
  std::vector<float> v;
  if (vert_mesh_typ == 0) {
    if (!read_column(fname, "SIGMA", v, "SIGMA values must be between 0.0 and 1.0",
                     [](float x) { return x >= 0.0f && x <= 1.0f; }))
      return;
    if (!v.empty()) {
      const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
      // The faces 1.0 and 0.0 are added below; a value within 1e-5 of either would make a layer of
      // almost no thickness beside it.
      if (1.0f - *mx < 1e-5f) {
        fverror_mod::fverr(sub, "Surface layer (SIGMA=1.0) should not be explicitly specified in layer file");
        return;
      }
      if (*mn - 0.0f < 1e-5f) {
        fverror_mod::fverr(sub, "Bed layer (SIGMA=0.0) should not be explicitly specified in layer file");
        return;
      }
    }
    if (!util_gen_mod::issorted_r(v, false)) {
      fverror_mod::fverr(sub, "SIGMA column must be monotonically decreasing in file " + gen_string::trim_right(fname) +
                                  util_gen_mod::order_break_r(v, false));
      return;
    }
    if (!distinct(v, "SIGMA")) return;
    const int32_t n = static_cast<int32_t>(v.size());
    // Values 0.7 and 0.3 give NL = 3, faces 1, 0.7, 0.3, 0 and thicknesses 0.3, 0.4, 0.3. An empty
    // column gives one layer over the full depth.
    mesh.NL = n + 1;
    if (!allocate_table(mesh)) return;
    mesh.layer.z(1) = 1.0f;
    for (int32_t i = 1; i <= n; ++i) mesh.layer.z(i + 1) = v[i - 1];
    mesh.layer.z(n + 2) = 0.0f;
    for (int32_t k = 1; k <= mesh.NL; ++k) mesh.layer.dz(k) = mesh.layer.z(k) - mesh.layer.z(k + 1);
    mesh.node.NL.fill(mesh.NL);
    mesh.cell.NL.fill(mesh.NL);
    if (mesh.face.NL.allocated()) mesh.face.NL.fill(mesh.NL);
  } else {
    // a level beyond these is a typing error, as in the control file
    if (!read_column(fname, "Z", v, "Z values must lie within -1.0E+05 and 1.0E+05 m",
                     [](float x) { return std::fabs(x) <= 1.0e5f; }))
      return;
    if (fvglobal_mod::is_imperial) {
      for (auto& f : v) f = f * 0.3048f;
    }
    const int32_t n = static_cast<int32_t>(v.size()), nsig = mesh.Nsig;
    mesh.NL = n + nsig;
    if (!allocate_table(mesh)) return;
    auto& z = mesh.layer.z;
    // The first nsig faces have no level in the file and get a bound above the usual levels, as
    // the last face gets one below them. With nsig = 1 and levels 2, -1, -5 the table is 99999, 2,
    // -1, -5, -99999 and NL is 4.
    for (int32_t k = 1; k <= nsig; ++k) z(k) = 99999.0f;
    for (int32_t i = 1; i <= n; ++i) z(nsig + i) = v[i - 1];
    z(mesh.NL + 1) = -99999.0f;
    if (!util_gen_mod::issorted_r(std::span<const float>(z.begin(), z.end()), false)) {
      fverror_mod::fverr(sub, "Z column must be monotonically decreasing in file " + gen_string::trim_right(fname) +
                                  util_gen_mod::order_break_r(v, false));
      return;
    }
    // Tests v and not z, because with nsig above 1 the upper bound is repeated in z on purpose.
    if (!distinct(v, "Z")) return;
    for (int32_t k = 1; k <= mesh.NL; ++k) mesh.layer.dz(k) = z(k) - z(k + 1);
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      // An inactive cell gets one layer and does not raise the counts of its nodes.
      if (!fv::is_true(mesh.cell.active(c))) {
        mesh.cell.NL(c) = 1;
        continue;
      }
      const double b = mesh.cell.ctrd(3, c);
      // z has NL + 1 entries, so the position found is capped at NL, the last layer.
      int32_t k = std::min(util_gen_mod::locate_r(std::span<const float>(z.begin(), z.end()), static_cast<float>(b)), mesh.NL);
      while (k > nsig && static_cast<float>(static_cast<double>(z(k)) - b) <= dzmin) --k;
      // Without surface sigma layers a bed at or above the first z face would leave no layer;
      // such a column keeps its top layer.
      k = std::max(k, 1);
      mesh.cell.NL(c) = k;
      for (int v2 = 1; v2 <= std::clamp(mesh.cell.NV(c), 0, 4); ++v2) {
        const int32_t nd = fvmesh_nd_idx(mesh, mesh.cell.nd(v2, c));
        // A node column is as deep as its deepest active cell: cells with 3 and 5 layers leave the
        // shared node with at least 5.
        if (nd > 0) mesh.node.NL(nd) = std::max(mesh.node.NL(nd), k);
      }
    }
    for (int32_t f = 1; f <= mesh.NF2; ++f) {
      for (int q = 1; q <= 2; ++q) {
        // A side without a cell gives index 0 and is skipped; otherwise the face takes the larger
        // count of its two cells.
        const int32_t c = fvmesh_cell_idx(mesh, mesh.face.cl(q, f));
        if (c > 0) mesh.face.NL(f) = std::max(mesh.face.NL(f), mesh.cell.NL(c));
      }
    }
  }
  mesh.NV3 = detail::total(mesh.node.NL);
  mesh.NC3 = detail::total(mesh.cell.NL);
  mesh.NF3 = detail::total(mesh.face.NL);
  fvlog_mod::message("Finished reading 3D layer specification file.", "(a/)");
}

}  // namespace fvgeo_mod

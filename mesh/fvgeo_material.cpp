// Cell materials from polygons listed in a CSV file (columns X, Y, ID).
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

// Overwrites the materials of cells whose centroid lies in a polygon of a CSV file, where the rows
// sharing an ID are that polygon's vertices. The ids are collected first, then checked against the
// inactive materials, and only then applied one after another, so where polygons overlap the id
// that appears later in the file wins. Centroids must already be computed.
void set_material_polygon(std::string_view fname, fvgeo_type::fvmesh& mesh,
                          std::span<const int32_t> inactive_materials) {
  static constexpr std::string_view sub = "set_material_polygon";
  std::vector<std::vector<double>> dat;
  const std::string cols[3] = {"X", "Y", "ID"};
  if (!detail::csv_read(fname, cols, dat)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  const auto& X = dat[0];
  const auto& Y = dat[1];
  const auto& ID = dat[2];
  // Distinct ids in order of first appearance; 0 never forms a polygon.
  std::vector<int32_t> ids;
  for (double v : ID) {
    if (v == 0.0 || !std::isfinite(v)) continue;
    if (std::find_if(ids.begin(), ids.end(), [&](int32_t k) { return static_cast<double>(k) == v; }) == ids.end()) {
      ids.push_back(static_cast<int32_t>(std::trunc(v)));
    }
  }
  // Checked for the whole list before the first cell is changed, so a refused id leaves the mesh's
  // materials as they were.
  for (int32_t id : ids) {
    if (std::find(inactive_materials.begin(), inactive_materials.end(), id) != inactive_materials.end()) {
      fverror_mod::fverr(sub, "Inactive material block specification, ID " + gen_string::int2str_s(id) +
                                  " is not supported with external material layers.");
      return;
    }
  }
  std::vector<double> px, py;
  for (int32_t id : ids) {
    px.clear();
    py.clear();
    // Rows of one id need not be adjacent; their order in the file becomes the order of the
    // vertices.
    for (size_t r = 0; r < ID.size(); ++r) {
      if (std::isfinite(ID[r]) && static_cast<int32_t>(std::trunc(ID[r])) == id) {
        px.push_back(X[r]);
        py.push_back(Y[r]);
      }
    }
    fvlog_mod::message("Material ID = " + gen_string::int2str_s(id) + ". Found " +
                           gen_string::int2str_s(static_cast<int64_t>(px.size())) + " points in polygon.",
                       "(a)");
    if (px.empty()) {
      fverror_mod::fvwarn("No points found in material polygon!");
      continue;
    }
    for (size_t k = 0; k < px.size(); ++k) {
      // On a spherical run degrees become radians, 90 giving about 1.5708, before the comparison
      // with the centroids.
      if (fvglobal_mod::spherical) {
        px[k] = px[k] / 180.0 * detail::pi;
        py[k] = py[k] / 180.0 * detail::pi;
      }
      if (fvglobal_mod::is_imperial) {
        px[k] *= detail::ft_to_m;
        py[k] *= detail::ft_to_m;
      }
    }
    int32_t found = 0;
    const int n = static_cast<int>(px.size());
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      // A cell is taken whole or not at all, even when the polygon's edge cuts through it.
      if (!detail::inpoly_d(mesh.cell.ctrd(1, c), mesh.cell.ctrd(2, c), px.data(), py.data(), n)) continue;
      ++found;
      // The id goes into each of the cell's Nmat material slots, not just the first.
      for (int32_t m = 1; m <= mesh.Nmat; ++m) mesh.cell.mat(m, c) = id;
    }
    const std::string msg = "Found " + gen_string::int2str_s(found) + " cell-centroids in polygon";
    if (found > 0) {
      fvlog_mod::message(msg, "(a)");
    } else {
      fverror_mod::fvwarn(msg);
    }
  }
}

}  // namespace fvgeo_mod

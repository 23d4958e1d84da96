// TIN scatter sets: the points and triangles of a TIN, the map of its triangles onto the mesh cell
// centroids with its coverage check, and on request the map of the mesh cells onto its points.
#include <algorithm>
#include <new>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgrid_detail.hpp"
#include "mesh/fvgrid_mod.hpp"

namespace fvgrid_mod {

// Rebuilds the set from the caller's arrays in a fixed order: old contents released, points and
// triangles copied, coordinates brought to the mesh's unit, then the triangle holding each cell
// centroid looked up. The optional second map swaps the roles, with mesh cells as elements and the
// set's points as targets. After an error return the record keeps what was built so far, until the
// next construction or a destruct call clears it.
void fvscatter_construct(fvgrid_type::fvscatter& set, const fv::farray<double, 2>& points,
                         const fv::farray<int32_t, 2>& triangles, const fvgeo_type::fvmesh& mesh, bool to_scatter) {
  static constexpr std::string_view sub = "fvscatter_construct";
  fvscatter_destruct(set);
  const int64_t np = points.allocated() ? points.extent(2) : 0;
  const int64_t ne = triangles.allocated() ? triangles.extent(2) : 0;
  fv::farray_allocator alloc;
  alloc(set.xy, 2, np);
  alloc(set.elements, 3, ne);
  if (alloc.failed) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // Set only once both arrays exist, so a failed allocation leaves the counts at zero.
  set.np = static_cast<int32_t>(np);
  set.ne = static_cast<int32_t>(ne);
  for (int64_t k = 1; k <= np; ++k) {
    set.xy(1, k) = points(1, k);
    set.xy(2, k) = points(2, k);
  }
  for (int64_t e = 1; e <= ne; ++e) {
    for (int r = 1; r <= 3; ++r) set.elements(r, e) = triangles(r, e);
  }
  // Degrees become radians, as the mesh coordinates are in spherical runs (180 gives pi); only the
  // set's own copy changes.
  if (fvglobal_mod::spherical) {
    for (auto& v : set.xy) v = v / 180.0 * detail::pi;
  }

  fvlog_mod::message("  Constructing TIN to mesh-cells map.  This may take a while...", "(a)");
  try {
    set.to_mesh.emplace();
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  scattermap_construct(*set.to_mesh, set.xy, set.elements, mesh.cell.ctrd);
  if (fverror_mod::failed(sub)) return;
  const auto& map = *set.to_mesh;
  // Index 0 marks a centroid outside the TIN, so the positive entries count the covered cells.
  const int32_t count =
      static_cast<int32_t>(map.n > 0 ? std::count_if(map.elem.begin(), map.elem.end(), [](int32_t e) { return e > 0; })
                                     : 0);
  if (map.n == 0 || count == 0) {
    fverror_mod::fverr(sub, "Specified TIN is not coincident with model mesh.");
    return;
  }
  // Partial cover only warns: 150 of 200 cells reports 75 %.
  if (count < mesh.NC2) {
    const float pct = static_cast<float>(count) / static_cast<float>(mesh.NC2) * 100.0f;
    fverror_mod::fvwarn(detail::coverage_text(count, " model cells (", pct, " %) are within TIN coverage."));
  }
  fvlog_mod::message("  Finished.", "(a)");

  if (!to_scatter) return;
  fvlog_mod::message("    Constructing mesh-cells to TIN map.  This may take a while...", "(a\\)");
  fv::farray<int32_t, 2> cells;
  set.to_scatter.emplace();
  if (!detail::cell_node_indices(mesh, cells)) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  scattermap_construct(*set.to_scatter, mesh.node.x, cells, set.xy);
  if (fverror_mod::failed(sub)) return;
  fvlog_mod::message("  Finished.", "(a)");
}

// Also serves an empty or partly built record, since each map is released only when present.
void fvscatter_destruct(fvgrid_type::fvscatter& set) {
  if (set.to_mesh) {
    scattermap_destruct(*set.to_mesh);
    set.to_mesh.reset();
  }
  if (set.to_scatter) {
    scattermap_destruct(*set.to_scatter);
    set.to_scatter.reset();
  }
  set.xy.deallocate();
  set.elements.deallocate();
  set.np = set.ne = 0;
}

}  // namespace fvgrid_mod

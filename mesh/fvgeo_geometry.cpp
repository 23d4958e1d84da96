// Cell areas, centroids and first bed levels, on the plane or on the sphere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

namespace {

// Cells from which the cell geometry is shared among the OpenMP team.
constexpr int32_t team_cells = 8192;

}  // namespace

void fvmesh_process_cell_geometry(fvgeo_type::fvmesh& mesh) {
  static constexpr std::string_view sub = "fvmesh_process_cell_geometry";
  const bool sph = fvglobal_mod::spherical;
  const double r = static_cast<double>(fvglobal_mod::radius);
  enum : uint8_t { fine = 0, warned = 1, broken = 2 };
  // One cell; its warning and error are raised only when report is set.
  const auto one_cell = [&](int32_t c, bool report) -> uint8_t {
    double x[4], y[4];
    const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
    double zsum = 0.0;
    for (int k = 0; k < nv; ++k) {
      const int32_t n = fvmesh_nd_idx(mesh, mesh.cell.nd(k + 1, c));
      if (n == 0) {
        // Construction refuses such cells before this step; a direct caller gets the same message.
        if (report)
          fverror_mod::fverr(sub, "Cell " + gen_string::int2str_s(mesh.cell.id(c)) + " refers to node " +
                                      gen_string::int2str_s(mesh.cell.nd(k + 1, c)) + ", which does not exist");
        return broken;
      }
      x[k] = mesh.node.x(1, n);
      y[k] = mesh.node.x(2, n);
      zsum += mesh.node.x(3, n);
    }
    double cx = 0.0, cy = 0.0, area = 0.0;
    if (nv >= 3) {
      if (sph) {
        if (nv == 3) {
          detail::tricentre_sph_d(x, y, cx, cy);
        } else {
          detail::quadcentre_sph_d(x, y, cx, cy);
        }
        area = detail::polyarea_sph_d(x, y, nv, r);
      } else {
        area = detail::polyarea_d(x, y, nv);
        if (area > 0.0) detail::polycentre_d(x, y, nv, cx, cy);
      }
    }
    mesh.cell.ctrd(1, c) = cx;
    mesh.cell.ctrd(2, c) = cy;
    mesh.cell.ctrd(3, c) = nv > 0 ? zsum / nv : 0.0;
    mesh.cell.A(c) = static_cast<float>(area);
    if (nv >= 3 && std::fabs(area) < 1.1920929e-7) {
      // Vertices on one line (or repeated): no cell at all, rather than one turned over.
      if (report) {
        const bool deg = degree_mesh(mesh.node.x, mesh.NV2);
        fverror_mod::fverr(sub, "Cell " + gen_string::int2str_s(mesh.cell.id(c)) + fvmesh_cell_where(mesh, c) +
                                    " has no area: its vertices lie on one line" +
                                    (deg ? std::string(degrees_hint) : std::string()));
      }
      return broken;
    }
    if (!(mesh.cell.A(c) >= 1.1920929e-7f)) {
      if (report) fverror_mod::fverr(sub, "Negative area calculated for cell " + gen_string::int2str_s(mesh.cell.id(c)));
      return broken;
    }
    if (!sph && nv == 4) {
      // A quadrilateral folded over itself (a node misplaced, or its nodes out of order) is no
      // cell: its area is the difference of its two lobes, and it overlaps its neighbours.
      if (const int k = detail::crossing_side(x, y); k > 0) {
        if (report) {
          const auto node = [&](int v) { return gen_string::int2str_s(mesh.cell.nd(v, c)); };
          fverror_mod::fverr(sub, "Cell " + gen_string::int2str_s(mesh.cell.id(c)) + fvmesh_cell_where(mesh, c) +
                                      " is a quadrilateral folded over itself: its side from node " + node(k) +
                                      " to node " + node(k + 1) + " crosses its side from node " + node(k + 2) +
                                      " to node " + node(k == 1 ? 4 : 1) +
                                      " (a node misplaced, or its nodes out of order)");
        }
        return broken;
      }
      // A quadrilateral with a reflex vertex: the scheme's centroid and side offsets assume a
      // convex cell.  One whose centroid lies outside it is refused (its reconstruction reaches
      // across its own sides); a milder one is run with a warning.
      const int reflex = detail::reflex_vertex(x, y);
      if (reflex > 0) {
        const std::string id = report ? gen_string::int2str_s(mesh.cell.id(c)) : std::string();
        const std::string at = report ? gen_string::int2str_s(mesh.cell.nd(reflex, c)) : std::string();
        if (!detail::inside_polygon(x, y, nv, cx, cy)) {
          if (report)
            fverror_mod::fverr(sub, "Cell " + id + " is a quadrilateral that is not convex (at its node " + at +
                                        ") and its centroid lies outside it: split it into two triangles");
          return broken;
        }
        if (report) fverror_mod::fvwarn("Cell " + id + " is a quadrilateral that is not convex (at its node " + at + ")");
        return warned;
      }
    }
    return fine;
  };
  // Every cell by itself, shared by a team on a large mesh; then, in cell order, the warnings up
  // to the first broken cell and that cell's error, as one pass in order would give.
  const int32_t nc = std::max(mesh.NC2, 0);
  std::vector<uint8_t> state(static_cast<size_t>(nc) + 1, fine);
#pragma omp parallel for schedule(static) if (nc >= team_cells)
  for (int32_t c = 1; c <= nc; ++c) state[static_cast<size_t>(c)] = one_cell(c, false);
  for (int32_t c = 1; c <= nc; ++c) {
    if (state[static_cast<size_t>(c)] == fine) continue;
    if (one_cell(c, true) == broken) return;
  }
}

}  // namespace fvgeo_mod

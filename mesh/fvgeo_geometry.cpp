// Cell areas, centroids and first bed levels, on the plane or on the sphere.
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

void fvmesh_process_cell_geometry(fvgeo_type::fvmesh& mesh) {
  static constexpr std::string_view sub = "fvmesh_process_cell_geometry";
  const bool sph = fvglobal_mod::spherical;
  const double r = static_cast<double>(fvglobal_mod::radius);
  double x[4], y[4];
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
    double zsum = 0.0;
    for (int k = 0; k < nv; ++k) {
      const int32_t n = fvmesh_nd_idx(mesh, mesh.cell.nd(k + 1, c));
      if (n == 0) {
        // Construction refuses such cells before this step; a direct caller gets the same message.
        fverror_mod::fverr(sub, "Cell " + gen_string::int2str_s(mesh.cell.id(c)) + " refers to node " +
                                    gen_string::int2str_s(mesh.cell.nd(k + 1, c)) + ", which does not exist");
        return;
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
    const std::string id = gen_string::int2str_s(mesh.cell.id(c));
    if (nv >= 3 && std::fabs(area) < 1.1920929e-7) {
      // Vertices on one line (or repeated): no cell at all, rather than one turned over.
      const bool deg = degree_mesh(mesh.node.x, mesh.NV2);
      fverror_mod::fverr(sub, "Cell " + id + " has no area: its vertices lie on one line" +
                                  (deg ? std::string(degrees_hint) : std::string()));
      return;
    }
    if (!(mesh.cell.A(c) >= 1.1920929e-7f)) {
      fverror_mod::fverr(sub, "Negative area calculated for cell " + id);
      return;
    }
    if (!sph && nv == 4) {
      // A quadrilateral with a reflex vertex: the scheme's centroid and side offsets assume a
      // convex cell.  One whose centroid lies outside it is refused (its reconstruction reaches
      // across its own sides); a milder one is run with a warning.
      const int reflex = detail::reflex_vertex(x, y);
      if (reflex > 0) {
        const std::string at = gen_string::int2str_s(mesh.cell.nd(reflex, c));
        if (!detail::inside_polygon(x, y, nv, cx, cy)) {
          fverror_mod::fverr(sub, "Cell " + id + " is a quadrilateral that is not convex (at its node " + at +
                                      ") and its centroid lies outside it: split it into two triangles");
          return;
        }
        fverror_mod::fvwarn("Cell " + id + " is a quadrilateral that is not convex (at its node " + at + ")");
      }
    }
  }
}

}  // namespace fvgeo_mod

// Face geometry: layer faces and their cells from the mesh edges, lengths, normals, centroids,
// CFL lengths, reconstruction offsets, gradient weights and parallel transport; face layer
// thicknesses and bed steps.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_geo_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

using pt2 = std::array<double, 2>;

// 2D vertex of a (possibly layered) vertex number.
inline int32_t node2(const fv::farray<int32_t>& node_idx2, int32_t v) {
  if (v == 0) return 0;
  return node_idx2.allocated() ? node_idx2(v) : v;
}

inline pt2 node_xy(const fvgeo_type::fvmesh& mesh, int32_t nd) { return {mesh.node.x(1, nd), mesh.node.x(2, nd)}; }
inline pt2 cell_xy(const fvcell_type::fvcell& cell, int32_t c) { return {cell.ctrd(1, c), cell.ctrd(2, c)}; }

// The centre of the edge from a to b: the midpoint, or on the sphere the mean position.
pt2 centre_of(const pt2& a, const pt2& b, bool sph) {
  if (!sph) return {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
  pt2 m;
  const double lons[2] = {a[0], b[0]}, lats[2] = {a[1], b[1]};
  util_geo_mod::mean_sph_d(m[0], m[1], lons, lats);
  return m;
}

// Mirror of p across the straight line through a and b.
pt2 mirror(const pt2& p, const pt2& a, const pt2& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double d2 = dx * dx + dy * dy;
  const double t = d2 > 0.0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / d2 : 0.0;
  const pt2 foot{a[0] + t * dx, a[1] + t * dy};
  return {2.0 * foot[0] - p[0], 2.0 * foot[1] - p[1]};
}

// Position of the edge {a, b} in the cell's vertex list: j for the pair (j, j+1), NV for the
// closing pair, 0 when the pair is not an edge of the cell; 1 for a cell without vertices.
int32_t edge_slot(const fvcell_type::fvcell& cell, int32_t c, int32_t a, int32_t b) {
  const int32_t nv = cell.NV(c);
  if (nv <= 0) return 1;
  auto is_pair = [&](int32_t p, int32_t q) { return (p == a && q == b) || (p == b && q == a); };
  for (int32_t j = 1; j < nv; ++j)
    if (is_pair(cell.vert2(j, c), cell.vert2(j + 1, c))) return j;
  if (is_pair(cell.vert2(nv, c), cell.vert2(1, c))) return nv;
  return 0;
}

// Faces from which the face fill shares its per-face passes among a team.
constexpr int32_t team_faces = 8192;

// Cell standing for a side in the CFL length and the face roughness: a missing or ghost side
// takes the other side's real cell.
inline void real_pair(int32_t& a, int32_t& b, int32_t nc2) {
  if (a == 0 || a > nc2) a = b;
  if (b == 0 || b > nc2) b = a;
}

}  // namespace

std::array<double, 2> face_centre(const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh,
                                  const fv::farray<int32_t>& node_idx2, int32_t i) {
  if (face.ctrd.allocated()) return {face.ctrd(1, i), face.ctrd(2, i)};
  const int32_t f = face.idx3(i);
  return centre_of(node_xy(mesh, node2(node_idx2, face.vert(1, f))), node_xy(mesh, node2(node_idx2, face.vert(2, f))),
                   fvglobal_mod::spherical);
}

void fvface_fill(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh, const fv::farray<int32_t>& node_idx2,
                 const fvcell_type::fvcell& cell) {
  static constexpr const char* sub = "fvface_fill";
  if (!face.NL.allocated() || !mesh.face.typ.allocated() || !mesh.node.x.allocated() || !cell.idx2.allocated()) {
    fverror_mod::fverr(sub, "one or more subroutine arguments not constructed");
    return;
  }
  if (face.NF2 != mesh.NF2) {
    fverror_mod::fverr(sub, "face & mesh%face incompatible sizes");
    return;
  }
  const bool layered = face.is3d;
  const bool sph = fvglobal_mod::spherical;
  const double radius = fvglobal_mod::radius;

  // 1. layer faces and their cells
  face.NLmax = 0;
  int32_t w = 1;
  int32_t g = cell.NC3 + 1;
  for (int32_t i = 1; i <= face.NF2; ++i) {
    const int32_t nl = layered ? mesh.face.NL(i) : 1;
    face.NL(i) = nl;
    face.NLmax = std::max(face.NLmax, nl);
    const int32_t typ = mesh.face.typ(i);
    const int32_t id1 = mesh.face.cl(1, i), id2 = mesh.face.cl(2, i);
    const int32_t v1 = fvgeo_mod::fvmesh_nd_idx(mesh, mesh.face.nd(1, i), layered);
    const int32_t v2 = fvgeo_mod::fvmesh_nd_idx(mesh, mesh.face.nd(2, i), layered);
    const int32_t c2d2 = fvgeo_mod::fvmesh_cell_idx(mesh, id2);
    const int32_t c3d2 = fvgeo_mod::fvmesh_cell_idx(mesh, id2, layered);
    const int32_t nl2 = c2d2 > 0 ? (layered ? mesh.cell.NL(c2d2) : 1) : 0;
    face.idx3(i) = w;
    for (int32_t k = 0; k < nl; ++k) {
      face.idx2(w + k) = i;
      face.vert(1, w + k) = v1 + k;
      face.vert(2, w + k) = v2 + k;
    }
    if (typ == 1) {
      const int32_t c2d1 = fvgeo_mod::fvmesh_cell_idx(mesh, id1);
      const int32_t c3d1 = fvgeo_mod::fvmesh_cell_idx(mesh, id1, layered);
      const int32_t nl1 = c2d1 > 0 ? (layered ? mesh.cell.NL(c2d1) : 1) : 0;
      for (int32_t k = 0; k < nl; ++k) {
        face.cell(1, w + k) = k < nl1 ? c3d1 + k : 0;
        face.cell(2, w + k) = k < nl2 ? c3d2 + k : 0;
      }
    } else if (typ == 3 || typ == 5 || typ == 6) {
      for (int32_t k = 0; k < nl; ++k) {
        face.cell(1, w + k) = g + k;
        face.cell(2, w + k) = c3d2 + k;
      }
      g += nl;
    } else {
      for (int32_t k = 0; k < nl; ++k) {
        face.cell(1, w + k) = 0;
        face.cell(2, w + k) = c3d2 + k;
      }
    }
    w += nl;
  }

  // Steps 2-5 of one face; false for a face that breaks the mesh, whose error is raised only
  // when report is set.
  const auto sides_and_length = [&](int32_t i, bool report) -> bool {
    const int32_t f = face.idx3(i);
    const int32_t nl = face.NL(i);
    const int32_t c1 = fvcell_type::fvcell_idx2(cell, face.cell(1, f));
    const int32_t c2 = fvcell_type::fvcell_idx2(cell, face.cell(2, f));
    const int32_t a = node2(node_idx2, face.vert(1, f));
    const int32_t b = node2(node_idx2, face.vert(2, f));
    const pt2 pa = node_xy(mesh, a), pb = node_xy(mesh, b);

    // 2. edge positions in the side cells
    for (int s = 1; s <= 2; ++s) {
      const int32_t c = s == 1 ? c1 : c2;
      if (c == 0) continue;
      const int32_t e = edge_slot(cell, c, a, b);
      if (e == 0) {
        if (!report) return false;
        fverror_mod::fverr(sub, "Face " + gen_string::int2str_s(i) + " (nodes " +
                                    gen_string::int2str_s(mesh.node.id(a)) + " and " +
                                    gen_string::int2str_s(mesh.node.id(b)) + ") is not an edge of cell " +
                                    gen_string::int2str_s(cell.id(c)));
        return false;
      }
      for (int32_t k = f; k < f + nl; ++k)
        if (face.cell(s, k) != 0) face.edge(s, k) = e;
    }

    // 3. centroid
    const pt2 m = centre_of(pa, pb, sph);
    face.ctrd(1, i) = m[0];
    face.ctrd(2, i) = m[1];

    // 4. length
    if (sph) {
      face.L(f) = static_cast<float>(util_geo_mod::distance_d(pa[0], pa[1], pb[0], pb[1], radius));
    } else {
      const double dx = pb[0] - pa[0], dy = pb[1] - pa[1];
      face.L(f) = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
    if (face.L(f) < 1.0e-6f) {
      if (!report) return false;
      // Name the nodes' lines, and for a node named twice the cell that names it.
      std::string twice;
      if (a == b) {
        const int32_t c = c2 >= 1 && c2 <= cell.NC2 ? c2 : c1;
        if (c >= 1 && c <= cell.NC2) {
          twice = ", named twice by cell " + gen_string::int2str_s(cell.id(c)) +
                  fvgeo_mod::fvmesh_cell_where(mesh, fvgeo_mod::fvmesh_cell_idx(mesh, cell.id(c)));
        }
      }
      fverror_mod::fverr(sub, "Nodes " + gen_string::int2str_s(mesh.node.id(a)) + " and " +
                                  gen_string::int2str_s(mesh.node.id(b)) + " are duplicates! They lie at the same place:" +
                                  fvgeo_mod::fvmesh_node_where(mesh, a) + " and" +
                                  fvgeo_mod::fvmesh_node_where(mesh, b) + twice);
      return false;
    }

    // 5. side bed levels (a missing side takes the other's cell)
    face.Zb(1, i) = cell.Zb(c1 != 0 ? c1 : c2);
    face.Zb(2, i) = cell.Zb(c2 != 0 ? c2 : c1);
    return true;
  };
  // Each face by itself, shared by a team on a large mesh; the first face (in order) that breaks
  // the mesh then gives the error, as one pass in order would.
  const int32_t nf2 = face.NF2;
  int32_t first_bad = nf2 + 1;
#pragma omp parallel for schedule(static) reduction(min : first_bad) if (nf2 >= team_faces)
  for (int32_t i = 1; i <= nf2; ++i)
    if (!sides_and_length(i, false)) first_bad = std::min(first_bad, i);
  if (first_bad <= nf2) {
    sides_and_length(first_bad, true);
    return;
  }

  // 6. layer thicknesses and bed steps
  update_dz(face, cell);
  update_dzb(face, mesh);

  // Perimeter of every real 2D cell, the sum of its faces' lengths, for the CFL length.
  std::vector<double> perimeter(static_cast<size_t>(std::max(cell.NC2, 0)) + 1, 0.0);
  for (int32_t i = 1; i <= face.NF2; ++i) {
    const int32_t f = face.idx3(i);
    const int32_t c1 = fvcell_type::fvcell_idx2(cell, face.cell(1, f));
    const int32_t c2 = fvcell_type::fvcell_idx2(cell, face.cell(2, f));
    for (const int32_t c : {c1, c2})
      if (c >= 1 && c <= cell.NC2) perimeter[static_cast<size_t>(c)] += static_cast<double>(face.L(f));
  }

  // every face by itself from here: shared by a team on a large mesh
#pragma omp parallel for schedule(static) if (nf2 >= team_faces)
  for (int32_t i = 1; i <= nf2; ++i) {
    const int32_t f = face.idx3(i);
    const int32_t c1 = fvcell_type::fvcell_idx2(cell, face.cell(1, f));
    const int32_t c2 = fvcell_type::fvcell_idx2(cell, face.cell(2, f));
    const pt2 pa = node_xy(mesh, node2(node_idx2, face.vert(1, f)));
    const pt2 pb = node_xy(mesh, node2(node_idx2, face.vert(2, f)));
    const pt2 m{face.ctrd(1, i), face.ctrd(2, i)};

    // 7. normal, oriented from the left side to the right side
    pt2 nrm;
    const int32_t cref = c1 == 0 ? c2 : c1;
    const pt2 cc = cell_xy(cell, cref);
    double ux, uy;
    if (sph) {
      util_geo_mod::unitnormal_sph_d(nrm, pa[0], pa[1], pb[0], pb[1]);
      const double az = util_geo_mod::azimuth_d(m[0], m[1], cc[0], cc[1]);
      ux = std::sin(az);
      uy = std::cos(az);
    } else {
      util_geo_mod::unitnormal_ds(nrm, pa[0] - pb[0], pa[1] - pb[1]);
      ux = cc[0] - m[0];
      uy = cc[1] - m[1];
      const double lu = std::sqrt(ux * ux + uy * uy);
      if (lu > 0.0) {
        ux /= lu;
        uy /= lu;
      }
    }
    const double dot = nrm[0] * ux + nrm[1] * uy;
    if ((c1 == 0 && dot < 0.0) || (c1 != 0 && dot > 0.0)) {
      nrm[0] = -nrm[0];
      nrm[1] = -nrm[1];
    }
    face.n(1, f) = static_cast<float>(nrm[0]);
    face.n(2, f) = static_cast<float>(nrm[1]);

    // 8. CFL length: the smaller of the two real cells' 2A/P, area over half the perimeter (the
    // radius of the inscribed circle of a triangle, half the side of a square).  A step of at
    // most 2A/P over every face's wave speed keeps the sum over a cell's faces of length times
    // speed times step within twice its area, so that a first-order update with a flux whose
    // dissipation is the fastest wave (Rusanov's) is a convex combination of the cell and its
    // neighbours, on every cell shape.  The area over the face length let the step on triangles
    // exceed the stable one by up to 1.5 times (docs/solver.md gives the measured limits).
    {
      int32_t ca = c1, cb = c2;
      real_pair(ca, cb, cell.NC2);
      auto length = [&](int32_t c) { return 2.0 * static_cast<double>(cell.A(c)) / perimeter[static_cast<size_t>(c)]; };
      face.CFL_dx(f) = static_cast<float>(std::min(length(ca), length(cb)));
    }

    // 9. The reconstruction takes its centroid-to-face offsets from the cells (cell.r, set by
    // fvcell_grad_wts): the faces keep no copy of them.

    // 10. Smagorinsky length from the two side points (a missing side mirrored across the edge)
    const pt2 p1 = c1 != 0 ? cell_xy(cell, c1) : mirror(cell_xy(cell, c2), pa, pb);
    const pt2 p2 = c2 != 0 ? cell_xy(cell, c2) : mirror(p1, pa, pb);
    if (sph) {
      face.Lsmag(f) = static_cast<float>(util_geo_mod::distance_d(p1[0], p1[1], m[0], m[1], radius) +
                                         util_geo_mod::distance_d(p2[0], p2[1], m[0], m[1], radius));
    } else {
      face.Lsmag(f) = static_cast<float>(std::hypot(p1[0] - m[0], p1[1] - m[1]) + std::hypot(p2[0] - m[0], p2[1] - m[1]));
    }

    // 11. gradient weights: across the face over Lsmag, along it (vertex 1 to 2) over L
    if (face.grad_wts.allocated()) {
      const float nx = face.n(1, f), ny = face.n(2, f);
      float tx = -ny, ty = nx;
      const double dx = pb[0] - pa[0], dy = pb[1] - pa[1];
      if (dx * tx + dy * ty < 0.0) {
        tx = -tx;
        ty = -ty;
      }
      face.grad_wts(1, f) = nx / face.Lsmag(f);
      face.grad_wts(2, f) = tx / face.L(f);
      face.grad_wts(3, f) = ny / face.Lsmag(f);
      face.grad_wts(4, f) = ty / face.L(f);
      // The jump across the face is the gradient along the normal times Lsmag only where the
      // line between the side points crosses the face square and at its midpoint; on right
      // triangles the legs' neighbours sit a third of a side along the face.  Between two real
      // cells the weights therefore solve for the gradient that gives both differences, along the
      // side points' line and along the face, so that a linear field's gradient comes out exact.
      // Taken along the normal, a plane sloping along a leg had a tenth of its slope across it
      // and the second order converged at first order there.
      // On the sphere both differences are taken in the plane tangent at the face's centre, in
      // metres east and north.
      const auto east = [&](double dlon) {
        if (!sph) return dlon;
        constexpr double two_pi = 6.283185307179586;
        return radius * std::cos(m[1]) * (dlon - two_pi * std::round(dlon / two_pi));
      };
      const double kn = sph ? radius : 1.0;
      const double sx = east(p2[0] - p1[0]), sy = kn * (p2[1] - p1[1]);
      const double ex = east(dx), ey = kn * dy;
      const double det = sx * ey - sy * ex;
      const double skew = (sx * ex + sy * ey) / (std::hypot(sx, sy) * std::hypot(ex, ey));
      const bool real = c1 >= 1 && c1 <= cell.NC2 && c2 >= 1 && c2 <= cell.NC2;
      if (real && !face.is3d && std::fabs(skew) < 0.8 && std::fabs(det) > 0.0) {
        face.grad_wts(1, f) = static_cast<float>(ey / det);
        face.grad_wts(2, f) = static_cast<float>(-sy / det);
        face.grad_wts(3, f) = static_cast<float>(-ex / det);
        face.grad_wts(4, f) = static_cast<float>(sx / det);
      }
    }

    // 12. bed roughness of the 2D face
    if (face.bot_rough.allocated()) {
      int32_t ca = c1, cb = c2;
      real_pair(ca, cb, cell.NC2);
      face.bot_rough(i) = (cell.bot_rough(ca) + cell.bot_rough(cb)) / 2.0f;
    }

    // 13. parallel transport from each real side cell's frame into the face's frame
    if (face.ptL.allocated() && face.ptR.allocated()) {
      constexpr double pi_r = 3.1415927410125732;
      auto rotation = [&](int32_t c, fv::farray<float, 2>& pt) {
        if (c == 0 || c > cell.NC2) return;
        const pt2 cp = cell_xy(cell, c);
        const double th = util_geo_mod::azimuth_d(m[0], m[1], cp[0], cp[1]) + pi_r -
                          util_geo_mod::azimuth_d(cp[0], cp[1], m[0], m[1]);
        pt(1, f) = static_cast<float>(std::cos(th));
        pt(2, f) = static_cast<float>(std::sin(th));
      };
      rotation(c1, face.ptL);
      rotation(c2, face.ptR);
    }

    // 14. copies onto the deeper layer faces
    for (int32_t k = f + 1; k < f + face.NL(i); ++k) {
      face.n(1, k) = face.n(1, f);
      face.n(2, k) = face.n(2, f);
      face.L(k) = face.L(f);
      face.CFL_dx(k) = face.CFL_dx(f);
      face.Lsmag(k) = face.Lsmag(f);
      if (face.grad_wts.allocated())
        for (int j = 1; j <= 4; ++j) face.grad_wts(j, k) = face.grad_wts(j, f);
      for (int j = 1; j <= 2; ++j) {
        if (face.cell(1, k) != 0 && face.ptL.allocated()) face.ptL(j, k) = face.ptL(j, f);
        if (face.cell(2, k) != 0 && face.ptR.allocated()) face.ptR(j, k) = face.ptR(j, f);
      }
    }
  }
}

void update_dz(fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  if (face.dZ.allocated() && ravlen_fvc::fvckernelactive(201)) {
    const int32_t nu = face.NU, nf2 = face.NF2;
#pragma omp single
    fvcFaceUpdatedZ(face.dZ.data(), face.NL.data(), face.idx3.data(), face.cell.data(), cell.dZ.data(), &nu, &nf2);
  } else if (face.dZ.allocated()) {
    const int32_t nf2 = face.NF2;
    const auto& cdz = cell.dZ;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nf2; ++i) {
      const int32_t f = face.idx3(i);
      for (int32_t k = f; k < f + face.NL(i); ++k) {
        int32_t cl = face.cell(1, k), cr = face.cell(2, k);
        if (cl == 0) cl = cr;
        if (cr == 0) cr = cl;
        face.dZ(1, k) = cdz(cl);
        face.dZ(2, k) = cdz(cr);
      }
    }
  } else {
#pragma omp barrier
  }
}

void update_dzb(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh) {
  if (!face.dZb.allocated()) return;
  const int32_t nf2 = face.NF2;
  auto& dzb = face.dZb;
  const auto& zb = face.Zb;
  const bool split2d = fvglobal_mod::mode_split && fvglobal_mod::external_mode_2d;

  if (!face.is3d) {
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nf2; ++i) dzb(i) = zb(2, i) - zb(1, i);
  } else if (!split2d) {
    // every layer face with cells on both sides carries the whole step
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nf2; ++i) {
      const float step = zb(2, i) - zb(1, i);
      const int32_t f = face.idx3(i);
      for (int32_t k = f; k < f + face.NL(i); ++k)
        dzb(k) = (face.cell(1, k) >= 1 && face.cell(2, k) >= 1) ? step : 0.0f;
    }
  } else if (fvglobal_mod::vert_mesh_typ == 0) {
    // sigma layers: the step shared in proportion to the depth above each layer's bottom
    const auto& sdz = mesh.layer.dz;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nf2; ++i) {
      const float step = zb(2, i) - zb(1, i);
      const int32_t f = face.idx3(i);
      float frac = 0.0f;
      for (int32_t m = 1; m <= face.NL(i); ++m) {
        frac += sdz(m);
        dzb(f + m - 1) = step * frac;
      }
    }
  } else if (fvglobal_mod::vert_mesh_typ == 1) {
    // z layers: the surface sigma layers share the part of the step above the highest fixed
    // level; each fixed layer takes the difference of its two sides' thicknesses
    const int32_t nsig = std::max(mesh.Nsig, 0);  // no sigma layers: every layer is fixed
    const float zlim = mesh.layer.z.allocated() && mesh.layer.z.ubound() >= nsig + 1 ? mesh.layer.z(nsig + 1) : 0.0f;
    const float r = nsig > 0 ? 1.0f / static_cast<float>(nsig) : 0.0f;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nf2; ++i) {
      const int32_t f = face.idx3(i);
      const int32_t nl = face.NL(i);
      const int32_t ns = std::min(nsig, nl);  // a face with fewer layers than nsig: its own layers only
      const float step = nl == nsig ? zb(2, i) - zb(1, i) : std::max(zb(2, i), zlim) - std::max(zb(1, i), zlim);
      float frac = 0.0f;
      for (int32_t m = 1; m <= ns; ++m) {
        frac += r;
        dzb(f + m - 1) = step * frac;
      }
      for (int32_t m = nsig + 1; m <= nl; ++m) {
        const int32_t k = f + m - 1;
        dzb(k) = face.dZ(1, k) - face.dZ(2, k);
      }
    }
  } else {
    // no rule for this vertical mesh type: the steps keep their values
#pragma omp barrier
  }
}

}  // namespace fvface_mod

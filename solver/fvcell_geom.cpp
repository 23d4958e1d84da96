// Cell geometry from the mesh and the faces, gradient weights, point location, material
// properties and structure marks.  All of it runs on one thread during domain construction,
// except the point location, which the boundary update also calls (on one thread).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {

namespace {

// Single-precision machine epsilon, used as a floor that keeps depths and given roughnesses above
// zero.
constexpr float eps = 1.1920929e-7f;
/// 4*pi/86400 [s-1] in single precision: twice the Earth's rotation rate.
constexpr float two_omega = 1.4544411e-4f;

/// Copy one column (real or ghost) from the mesh; j is the running layer-cell counter.
struct column_source {
  int32_t nl, nv;
  // The pointers lead into the mesh arrays and own nothing; mat is null when the mesh has no
  // material groups.
  const int32_t* nd;   ///< vertex node ids, nv of them
  const int32_t* mat;  ///< material ids, nmat of them
  int32_t nmat;
  const double* ctrd;  ///< x, y, bed
  float area;
};

// Fills column c and its layer cells from j on, then moves j past them. Returns false if the layer
// cells would not fit, in which case j is unchanged and the column is incomplete.
bool fill_column(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh, int32_t c, int32_t& j,
                 const column_source& src) {
  const int32_t c3 = cell.NC3 + cell.NG3;
  // Without layers each column has exactly one cell, whatever layer count the mesh gives.
  cell.NL(c) = cell.layered ? src.nl : 1;
  const int32_t nl = cell.NL(c);
  // With room for 10 layer cells, j = 9 and nl = 3 would end at 11 and is refused, while nl = 2
  // ends at 10 and fits.
  if (nl > 0 && j + nl - 1 > c3) return false;
  cell.idx3(c) = j;
  cell.NV(c) = src.nv;
  const int32_t ngroups = static_cast<int32_t>(cell.material.extent(1));
  // The smaller of the two counts bounds the loop, so a null mat, which comes with nmat = 0, is
  // not read.
  for (int32_t g = 1; g <= std::min(ngroups, src.nmat); ++g) cell.material(g, c) = src.mat[g - 1];
  cell.ctrd(1, c) = src.ctrd[0];
  cell.ctrd(2, c) = src.ctrd[1];
  cell.Zb(c) = static_cast<float>(src.ctrd[2]);
  cell.A(c) = src.area;
  // A column without layers keeps its 2D data but takes no layer cell. The next column then gets
  // the same idx3, and loops over NL cells from idx3 skip this one.
  if (nl < 1) return true;
  for (int32_t l = 0; l < nl; ++l) cell.idx2(j + l) = c;
  for (int32_t k = 1; k <= std::min(src.nv, 4); ++k) {
    const int32_t id = src.nd[k - 1];
    cell.vert2(k, c) = fvgeo_mod::fvmesh_nd_idx(mesh, id);
    if (!cell.vert.allocated()) continue;  // one layer: the 2D list is the list
    cell.vert(k, j) = fvgeo_mod::fvmesh_nd_idx(mesh, id, cell.layered);
    // Relies on the nodes below a vertex being numbered consecutively: a top node of 41 gives 42
    // and 43 in the next two layers.
    for (int32_t l = 1; l < nl; ++l) cell.vert(k, j + l) = cell.vert(k, j) + l;
  }
  j += nl;
  return true;
}

/// Polygon of real 2D cell c (open ring), for the containment test.
bool contains(double x, double y, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
              int32_t c) {
  // Room for four corners and the repeat of the first, which closes the ring; a triangle uses four
  // of the five entries.
  std::array<double, 5> xs{}, ys{};
  const int32_t nv = std::min(cell.NV(c), 4);
  for (int32_t k = 1; k <= nv; ++k) {
    const int32_t v = cell.vert2(k, c);
    xs[k - 1] = node.coord(1, v);
    ys[k - 1] = node.coord(2, v);
  }
  xs[nv] = xs[0];
  ys[nv] = ys[0];
  const size_t n = static_cast<size_t>(nv) + 1;
  return util_geo_mod::inpoly_d(x, y, std::span<const double>(xs.data(), n),
                                std::span<const double>(ys.data(), n));
}

}  // namespace

// Fills the record from the mesh: real columns, then ghosts, Coriolis factors, ghost links, and a
// first water state. It must run before fvcell_facefill and fvcell_matprops, which read the
// centroids, indices and material ids set here.
void fvcell_meshfill(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh) {
  const char* sub = "fvcell_meshfill";
  if (!cell.id.allocated() || !mesh.cell.id.allocated()) {
    fverror_mod::fverr(sub, "one or more subroutine arguments not constructed");
    return;
  }
  if (cell.NC2 != mesh.NC2) {
    fverror_mod::fverr(sub, "incompatible cell and mesh object sizes");
    return;
  }
  // The record may hold fewer material groups than the mesh, but not more.
  if (cell.material.extent(1) > mesh.Nmat) {
    fverror_mod::fverr(
        sub, "number of material groups specified in cell object is not consistent with mesh object");
    return;
  }
  // Must be set before the columns are filled, because fill_column decides layer counts and vertex
  // lists by it.
  cell.layered = cell.NC2 < cell.NC3;
  if (cell.layered && fvglobal_mod::vert_mesh_typ == 0) cell.nsig = mesh.NL;

  const int32_t nc2 = cell.NC2, ng2 = cell.NG2;
  const int32_t nmat = mesh.Nmat;
  // One counter runs through both loops, so the ghosts' layer cells follow directly after the real
  // ones.
  int32_t j = 1;
  bool fits = true;
  for (int32_t c = 1; c <= nc2 && fits; ++c) {
    cell.id(c) = mesh.cell.id(c);
    cell.active(c) = fv::is_true(mesh.cell.active(c)) ? fv::ftrue : fv::ffalse;
    const column_source src{mesh.cell.NL(c),
                            mesh.cell.NV(c),
                            mesh.cell.nd.ptr(1, c),
                            nmat > 0 ? mesh.cell.mat.ptr(1, c) : nullptr,
                            nmat,
                            mesh.cell.ctrd.ptr(1, c),
                            mesh.cell.A(c)};
    fits = fill_column(cell, mesh, c, j, src);
    cell.NL_max = std::max(cell.NL_max, cell.NL(c));
    if (cell.sed.Zb0.allocated()) cell.sed.Zb0(c) = cell.Zb(c);
  }
  const auto& gl = mesh.ghost;
  for (int32_t g = 1; g <= ng2 && fits; ++g) {
    const int32_t c = nc2 + g;
    // Ghost ids are negative column numbers: with NC2 = 100 the first ghost gets -101, which keeps
    // them apart from positive mesh ids.
    cell.id(c) = -c;
    const column_source src{
        gl.NL(g), gl.NV(g),          gl.nd.ptr(1, g), nmat > 0 ? gl.mat.ptr(1, g) : nullptr,
        nmat,     gl.ctrd.ptr(1, g), gl.A(g)};
    fits = fill_column(cell, mesh, c, j, src);
  }
  if (!fits) {
    fverror_mod::fverr(sub, "incompatible cell and mesh object sizes");
    return;
  }

  // Twice the rotation rate times the sine of latitude, with ctrd in radians. At 30 degrees the
  // sine is 0.5 and the factor about 7.27e-5 per second.
  if (fvglobal_mod::spherical && cell.fcor.allocated()) {
    for (int32_t c = 1; c <= nc2; ++c) {
      cell.fcor(c) = static_cast<float>(std::sin(cell.ctrd(2, c)) * static_cast<double>(two_omega));
    }
  }

  // The two tests are independent: a ghost may carry a boundary segment, a partition tag, both or
  // neither. Either way gh.cell becomes the local index of the cell that the mesh names by id.
  for (int32_t g = 1; g <= ng2; ++g) {
    auto& gh = cell.ghost(nc2 + g);
    if (gl.ns(g) > 0) {
      gh.cell = fvgeo_mod::fvmesh_cell_idx(mesh, gl.id(g));
      gh.ns = gl.ns(g);
      gh.ns_pos = gl.seg(g);
    }
    if (gl.part(g) > 0) {
      gh.ghost_tag = gl.part(g);
      gh.cell = fvgeo_mod::fvmesh_cell_idx(mesh, gl.id(g));
    }
  }

  // A level water surface at the reference level as the first state; never a negative depth.
  for (int32_t c = 1; c <= nc2 + ng2; ++c) {
    // With wl0 = 0 a bed at -5 gives a depth of 5, while a bed at 2 gives eps. All layers of a
    // column get the same depth.
    const float h = std::max(fvglobal_mod::wl0 - cell.Zb(c), eps);
    for (int32_t k = cell.idx3(c); k < cell.idx3(c) + cell.NL(c); ++k) cell.U(1, k) = h;
  }
  // Comes last because the depths, bed levels and layer indices of real and ghost columns are in
  // place only now.
  fvcell_update_dz(cell, mesh, std::array<int32_t, 2>{1, nc2 + ng2});
}

// Tells whether the cell numbering jumps about so much that neighbours are neither near in index
// nor reached in regular streams. It reads adj_cells, so that list must be complete.
bool scattered_order(const fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2;
  if (nc2 < 2 || !cell.adj_cells.allocated() || !cell.idx3.allocated()) return false;
  const int32_t* adj = cell.adj_cells.data();
  const size_t nside = static_cast<size_t>(cell.adj_cells.extent(1));
  // the cells across column c's top cell, real columns only (1-based; 0 for none)
  const auto across = [&](int32_t c, size_t k) {
    // Direct offset into the column-major list: with nside = 4, layer cell 3 and k = 1 it is 4*2 +
    // 1 = 9. Missing neighbours and ghosts both become 0.
    const int32_t a = adj[nside * (static_cast<size_t>(cell.idx3(c)) - 1) + k];
    return a >= 1 && a <= nc2 ? a : 0;
  };
  int64_t sides = 0, broken = 0;
  for (int32_t c = 1; c <= nc2; ++c) {
    for (size_t k = 0; k < std::min<size_t>(nside, 4); ++k) {
      const int32_t a = across(c, k);
      if (a == 0) continue;
      ++sides;
      if (std::abs(a - c) <= far_cells) continue;
      // a stream: one of the next two columns (triangles alternate) has a neighbour beside a
      bool followed = false;
      // If column 10 has a far neighbour 5000, a neighbour between 4992 and 5008 beside column 11
      // or 12 means the jump continues steadily and is not counted as broken.
      for (int32_t d = 1; d <= 2 && c + d <= nc2 && !followed; ++d) {
        for (size_t m = 0; m < std::min<size_t>(nside, 4) && !followed; ++m) {
          const int32_t b = across(c + d, m);
          followed = b != 0 && std::abs(b - a) <= 8;
        }
      }
      if (!followed) ++broken;
    }
  }
  // More than a tenth of the sides must be broken: 31 of 300 is true, 30 of 300 is not.
  // Multiplying avoids a division, and no sides at all gives false.
  return 10 * broken > sides;
}

// Turns the face-to-cell lists round into cell-to-face lists, then derives the numbering check and
// the side bits from them. Needs the centroids and indices from fvcell_meshfill.
void fvcell_facefill(fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  const char* sub = "fvcell_facefill";
  if (!cell.id.allocated() || face.NF3 < 1 || !face.cell.allocated()) {
    fverror_mod::fverr(sub, "one or more subroutine arguments not constructed");
    return;
  }
  const bool with_r = cell.r.allocated();
  const int32_t nr = with_r ? static_cast<int32_t>(cell.r.extent(1)) : 0;
  // Records layer face j as side k of cell me. f is the 2D face, from which r, the vector from
  // cell centroid to face centre, is taken; r is kept per column, so each layer stores the same
  // vector again.
  const auto side = [&](int32_t f, int32_t j, int32_t me, int32_t other, int32_t k, float sign) {
    cell.faces(k, me) = j;
    cell.adj_cells(k, me) = other;
    cell.Fsign(k, me) = sign;
    if (!with_r) return;
    const int32_t i = cell.idx2(me);
    for (int32_t d = 1; d <= nr; ++d) cell.r(d, k, i) = static_cast<float>(face.ctrd(d, f) - cell.ctrd(d, i));
    // The differences are in radians here. The radius turns them into lengths, and the cosine of
    // the cell's latitude shortens the x part.
    if (fvglobal_mod::spherical) {
      const float re = fvglobal_mod::radius;
      cell.r(1, k, i) = (cell.r(1, k, i) * re) * static_cast<float>(std::cos(cell.ctrd(2, i)));
      cell.r(2, k, i) = cell.r(2, k, i) * re;
    }
  };
  for (int32_t f = 1; f <= face.NF2; ++f) {
    for (int32_t j = face.idx3(f); j < face.idx3(f) + face.NL(f); ++j) {
      const int32_t L = face.cell(1, j), R = face.cell(2, j);
      // A 0 means there is no cell on that side, and the cell opposite then stores 0 as its
      // neighbour. The sign is +1 for the face's first cell and -1 for its second.
      if (L != 0) side(f, j, L, R, face.edge(1, j), 1.0f);
      if (R != 0) side(f, j, R, L, face.edge(2, j), -1.0f);
    }
  }
  cell.scattered = scattered_order(cell);
  // the reconstruction's lanes read the vertices' values by the cell's corners, once for the two
  // sides that meet at each, with each face's direction along them, and the faces' sides as bits
  if (!with_r || cell.layered || !face.vert.allocated()) return;
  cell.side_ways.allocate(cell.NC2);
  // Bit 15 marks a cell that must not take the lanes; it lies clear of bits 0 to 7, which describe
  // the sides.
  constexpr int32_t none = 1 << 15;
#pragma omp parallel for schedule(static) if (cell.NC2 >= 8192)
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const int32_t nv = cell.NV(c);
    const bool shaped = nv >= 3 && nv <= 4;  // (no other cell takes the lanes)
    int32_t ways = shaped ? 0 : none;
    // Bits 0 to 3 mark sides whose face runs against the cell's corner order, bits 4 to 7 those
    // with a negative sign. If both hold for side 2 alone, ways is 2 + 32 = 34.
    for (int32_t k = 1; k <= (shaped ? nv : 0); ++k) {
      // The modulus wraps the last side back to the first corner: for a triangle, k = 3 gives 3 %
      // 3 + 1 = 1.
      const int32_t f = cell.faces(k, c), p = cell.vert2(k, c), q = cell.vert2(k % nv + 1, c);
      if (cell.Fsign(k, c) < 0.0f) ways |= 1 << (k + 3);
      if (f == 0) {
        ways |= none;
      } else if (face.vert(1, f) == q && face.vert(2, f) == p) {
        ways |= 1 << (k - 1);
      } else if (face.vert(1, f) != p || face.vert(2, f) != q) {
        ways |= none;
      }
    }
    // Going through uint16_t keeps the bit pattern, so bit 15 ends up as the sign bit and a marked
    // cell reads as negative.
    cell.side_ways(c) = static_cast<int16_t>(static_cast<uint16_t>(ways));
  }
}

// Weighs each side by the area of the two triangles that join it to the centroids on either side,
// then scales the weights to sum to one. Needs faces and adj_cells from fvcell_facefill.
void fvcell_grad_wts(fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                     const fvnode_type::fvnode& node) {
  if (!cell.grad_wts.allocated()) return;
  // every cell by itself: shared by a team on a large mesh
#pragma omp parallel for schedule(static) if (cell.NC3 >= 8192)
  for (int32_t j = 1; j <= cell.NC3; ++j) {
    const int32_t i = cell.idx2(j);
    // Inactive cells are skipped and keep the weights they had.
    if (!fv::is_true(cell.active(i))) continue;
    std::array<double, 4> w{0.0, 0.0, 0.0, 0.0};
    const double c0[2] = {cell.ctrd(1, i), cell.ctrd(2, i)};
    const int32_t nv = std::min(cell.NV(i), 4);
    for (int32_t k = 1; k <= nv; ++k) {
      const int32_t F = cell.faces(k, j);
      if (F == 0) continue;
      const int32_t n1 = node.idx2(face.vert(1, F)), n2 = node.idx2(face.vert(2, F));
      const double p1[2] = {node.coord(1, n1), node.coord(2, n1)};
      const double p2[2] = {node.coord(1, n2), node.coord(2, n2)};
      double c1[2];
      const int32_t a = cell.adj_cells(k, j);
      if (a != 0) {
        const int32_t ia = cell.idx2(a);
        c1[0] = cell.ctrd(1, ia);
        c1[1] = cell.ctrd(2, ia);
      } else {
        // No cell across: weigh the side against the centroid's mirror image in its midpoint.
        for (int d = 0; d < 2; ++d) {
          // For example, c0 = 1 and m = 3 give 3 - (1 - 3) = 5, as far beyond the midpoint as c0
          // is before it.
          const double m = (p1[d] + p2[d]) / 2.0;
          c1[d] = m - (c0[d] - m);
        }
      }
      const std::array<double, 3> xa{p1[0], p2[0], c0[0]}, ya{p1[1], p2[1], c0[1]};
      // The corner order differs from the first triangle because c1 lies across the side; this way
      // both rings turn in the same direction.
      const std::array<double, 3> xb{p1[0], c1[0], p2[0]}, yb{p1[1], c1[1], p2[1]};
      if (fvglobal_mod::spherical) {
        const double re = fvglobal_mod::radius;
        w[k - 1] = util_geo_mod::polyarea_sph_d(xa, ya, re) + util_geo_mod::polyarea_sph_d(xb, yb, re);
      } else {
        w[k - 1] = util_geo_mod::ring_area<double, 3>(xa, ya, true) + util_geo_mod::ring_area<double, 3>(xb, yb, true);
      }
    }
    const double sum = w[0] + w[1] + w[2] + w[3];
    // Areas of 2, 2 and 1 become 0.4, 0.4 and 0.2. A side without a face has area 0 and so weight
    // 0.
    for (int32_t k = 1; k <= nv; ++k) cell.grad_wts(k, j) = static_cast<float>(w[k - 1] / sum);
  }
}

// Tries the hinted cell, then its neighbours, then all real cells in order, and returns 0 if none
// contains the point. A good hint avoids the full scan.
int32_t fvcell_find_containing_cell(double x, double y, const fvcell_type::fvcell& cell,
                                    const fvnode_type::fvnode& node, int32_t hint) {
  const int32_t nc2 = cell.NC2;
  // A hint of 1 needs no special path, as the scan starts with cell 1. Hints outside the real
  // cells also fall through to the scan.
  if (hint >= 2 && hint <= nc2) {
    if (contains(x, y, cell, node, hint)) return hint;
    for (int32_t k = 1; k <= std::min(cell.NV(hint), 4); ++k) {
      // Neighbours are listed by layer cell, so the lookup goes through the column's first one and
      // idx2 leads back to a column.
      const int32_t a = cell.adj_cells(k, cell.idx3(hint));
      if (a == 0) continue;
      const int32_t c = cell.idx2(a);
      // Only real cells answer; a ghost across an open boundary holds no polygon of its own.
      if (c >= 1 && c <= nc2 && contains(x, y, cell, node, c)) return c;
    }
  }
  for (int32_t c = 1; c <= nc2; ++c) {
    if (contains(x, y, cell, node, c)) return c;
  }
  return 0;
}

// Gives every real cell the global values, then lets the matching material blocks replace them in
// order, so a later block wins over an earlier one. Needs the material ids from fvcell_meshfill.
void fvcell_matprops(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl) {
  const char* sub = "fvcell_matprops";
  const auto& mats = ctrl.material;
  const int32_t nb = mats.allocated() ? static_cast<int32_t>(mats.extent(1)) : 0;
  // The block array may start at an index other than 1, so it is addressed as lo + b throughout.
  const int64_t lo = mats.allocated() ? mats.lbound(1) : 1;
  int32_t gmax = 0, gmin = 1;
  for (int32_t b = 0; b < nb; ++b) {
    gmax = std::max(gmax, mats(lo + b).material_group);
    gmin = std::min(gmin, mats(lo + b).material_group);
  }
  if (nb > 0 && gmax > cell.material.extent(1)) {
    fverror_mod::fverr(sub, "material group specified in control file is not consistent with geometry file");
    return;
  }
  if (nb > 0 && gmin < 1) {
    fverror_mod::fverr(sub, "material group specified in control file must be 1 or greater");
    return;
  }
  // NaN marks a value the block does not give; the cell then keeps what it had from the global
  // settings or an earlier block.
  const auto nan = [](float v) { return std::isnan(v); };
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    if (cell.bot_rough.allocated()) cell.bot_rough(c) = std::max(ctrl.global_bottom_roughness, eps);
    // Given surface roughnesses are raised to at least eps, so an exact 0 remains only where no
    // block set one.
    if (cell.surf_rough.allocated()) cell.surf_rough(c) = 0.0f;
    if (cell.vert_visc_limits.allocated()) {
      cell.vert_visc_limits(1, c) = ctrl.global_vertical_eddy_viscosity_limits[0];
      cell.vert_visc_limits(2, c) = ctrl.global_vertical_eddy_viscosity_limits[1];
    }
    if (cell.vert_diff_limits.allocated()) {
      cell.vert_diff_limits(1, c) = ctrl.global_vertical_scalar_diffusivity_limits[0];
      cell.vert_diff_limits(2, c) = ctrl.global_vertical_scalar_diffusivity_limits[1];
    }
    for (int32_t b = 0; b < nb; ++b) {
      const auto& m = mats(lo + b);
      // The group checks above keep this index within the array.
      const int32_t id = cell.material(m.material_group, c);
      // A slot of 0 is an unused slot of the block, never a material id.
      const bool hit = id != 0 && std::find(m.id.begin(), m.id.end(), id) != m.id.end();
      if (!hit) continue;
      if (cell.bot_rough.allocated() && !nan(m.bottom_roughness))
        cell.bot_rough(c) = std::max(m.bottom_roughness, eps);
      if (cell.surf_rough.allocated() && !nan(m.surface_roughness)) {
        cell.surf_rough(c) = std::max(m.surface_roughness, eps);
      }
      // The first limit decides for the pair; both are then copied together.
      if (cell.vert_visc_limits.allocated() && !nan(m.vertical_eddy_viscosity_limits[0])) {
        cell.vert_visc_limits(1, c) = m.vertical_eddy_viscosity_limits[0];
        cell.vert_visc_limits(2, c) = m.vertical_eddy_viscosity_limits[1];
      }
      if (cell.vert_diff_limits.allocated() && !nan(m.vertical_scalar_diffusivity_limits[0])) {
        cell.vert_diff_limits(1, c) = m.vertical_scalar_diffusivity_limits[0];
        cell.vert_diff_limits(2, c) = m.vertical_scalar_diffusivity_limits[1];
      }
      // Blocks can only switch reconstruction off: a later block that allows it does not restore
      // the flag.
      if (cell.reconstruct_stat.allocated() && !m.spatial_reconstruction)
        cell.reconstruct_stat(c) = fv::ffalse;
    }
  }
}

// Switches reconstruction off in the cells attached to a structure, ghosts included. Indices
// outside the record are ignored, and repeated ones make no difference.
void fvcell_set_struct(fvcell_type::fvcell& cell, std::span<const int32_t> attached_cells) {
  if (!cell.reconstruct_stat.allocated()) return;
  const int32_t c2 = cell.NC2 + cell.NG2;
  for (const int32_t c : attached_cells) {
    if (c >= 1 && c <= c2) cell.reconstruct_stat(c) = fv::ffalse;
  }
}

}  // namespace fvcell_mod

// VTK outputs: at every write a new legacy VTK file of the whole 3D mesh as an unstructured grid
// of wedges and hexahedra, with the velocity and every simulated scalar at the points (every
// vertex at every layer face) and in the cells, then each parameter the output block asks for.
// VTK writes ASCII, VTKB big-endian binary; both share the grid and the data arrays and differ
// only in how they encode them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_whole.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvcell_type::fvcell;
using fvnode_type::fvnode;

/// Values this small are written as 0 (legacy readers choke on denormal exponents).
float tidy(float v) { return std::fabs(v) < 1e-37f ? 0.0f : v; }

/// The grid and data of one file.
struct vtk_grid {
  int32_t N = 0;  ///< points per vertex: NLmax + 1 levels
  int64_t P = 0, C = 0, S = 0;
  std::vector<float> xyz;               ///< 3 per point
  std::vector<std::vector<int32_t>> cells;  ///< point indices of each cell
  std::vector<int32_t> types;           ///< 13 wedge, 12 hexahedron
  std::vector<int32_t> cell3d;          ///< the 3D cell of each written cell
  std::vector<int32_t> cell2d;          ///< its column
  struct array {
    std::string name;
    int32_t comps = 1;
    std::vector<float> point, cell;
  };
  std::vector<array> arrays;            ///< "U" first, then the scalars
};

/// The scalars written, by their conserved-variable positions.
std::vector<std::pair<std::string, int32_t>> scalar_list() {
  using namespace fvglobal_mod;
  std::vector<std::pair<std::string, int32_t>> s;
  if (jsal > 0) s.push_back({"sal", jsal});
  if (jtemp > 0) s.push_back({"temp", jtemp});
  for (int32_t n = 1; n <= nsed && jsed1 > 0; ++n) s.push_back({"sed" + gen_string::int2str_s(n), jsed1 + n - 1});
  for (int32_t n = 1; n <= ntrace && jtra1 > 0; ++n) s.push_back({"trace" + gen_string::int2str_s(n), jtra1 + n - 1});
  for (int32_t n = 1; n <= nwq && jwq1 > 0; ++n) s.push_back({"wq" + gen_string::int2str_s(n), jwq1 + n - 1});
  return s;
}

/// The value a reader takes from a point coordinate as the file holds it: ASCII files keep seven
/// significant digits (E14.7), binary files the float itself.
using as_written = float (*)(float);
float ascii_value(float v) { return static_cast<float>(std::strtod(fortran_io::edit_e(v, 14, 7).c_str(), nullptr)); }
float binary_value(float v) { return v; }

/// Whether a hexahedron of the quadrilateral with corner points b (bottom) and t (top) is inside
/// out for VTK's filters when listed from its first vertex, and right side out from its second.
/// They cut a hexahedron into five tetrahedra that split its bottom face along the diagonal from
/// its second to its fourth point and its top face along the first-to-third one, so a thin layer
/// (a dry cell) over a warped bed comes out with a negative volume, the twist of the bed, although
/// its top is nowhere below its bottom.  Starting at the second vertex swaps the two splits; the
/// two volumes add up to the depth integrated over both splits, which is not negative, so one of
/// them is not negative either.  Cells that are right side out keep their first vertex first.
bool start_at_second(const std::array<const float*, 4>& b, const std::array<const float*, 4>& t, as_written w) {
  double x[4], y[4], zb[4], zt[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = w(b[k][0]), y[k] = w(b[k][1]), zb[k] = w(b[k][2]), zt[k] = w(t[k][2]);
  }
  // Integral of the piecewise-linear z over the triangle (i, j, k): its area times the mean.
  const auto tri = [&](const double* z, int i, int j, int k) {
    const double a = 0.5 * ((x[j] - x[i]) * (y[k] - y[i]) - (x[k] - x[i]) * (y[j] - y[i]));
    return a * (z[i] + z[j] + z[k]) / 3.0;
  };
  const double volume = tri(zt, 0, 1, 2) + tri(zt, 0, 2, 3) - tri(zb, 0, 1, 3) - tri(zb, 1, 2, 3);
  return volume < 0.0;
}

void build_grid(vtk_grid& g, const fvcell& cell, const fvnode& node, as_written written) {
  const int32_t NLmax = std::max(cell.NL_max, 1);
  g.N = NLmax + 1;
  const int32_t N = g.N;
  g.P = static_cast<int64_t>(node.NV2) * N;
  const auto scalars = scalar_list();

  // Mean of a per-3D-cell quantity at a vertical vertex, over its surrounding cells.
  auto vmean = [&](int32_t vv, auto&& value) {
    float sw = 0.0f, s = 0.0f;
    const auto& rows = fvnode_type::fvnode_rows3d(node);
    const int32_t p0 = rows.ptr(vv);
    for (int32_t e = p0; e < p0 + rows.NVC(vv); ++e) {
      const float w = rows.weights(e);
      s = s + w * value(rows.idx(e));
      sw = sw + w;
    }
    return sw > 0.0f ? s / sw : 0.0f;
  };
  const bool has_node_uprim = node.Uprim.allocated();
  // A primitive value at a vertical vertex: the vertex's own when the solver keeps them, else the
  // mean of its cells.
  auto vuprim = [&](int32_t vv, int32_t j) {
    if (has_node_uprim && j <= node.Uprim.ubound(1)) return node.Uprim(j, vv);
    return vmean(vv, [&](int32_t c3) { return cell.Uprim(j, c3); });
  };
  const bool has_w = cell.Wprim.allocated();

  // Horizontal positions: a spherical mesh is laid flat about the centre of its bounding box.
  double cx = 0.0, cy = 0.0;
  const bool sph = fvglobal_mod::spherical;
  if (sph) {
    double xmin = 1e37, xmax = -1e37, ymin = 1e37, ymax = -1e37;
    for (int32_t n = 1; n <= node.NV2; ++n) {
      xmin = std::min(xmin, node.coord(1, n)), xmax = std::max(xmax, node.coord(1, n));
      ymin = std::min(ymin, node.coord(2, n)), ymax = std::max(ymax, node.coord(2, n));
    }
    cx = (xmin + xmax) / 2.0, cy = (ymin + ymax) / 2.0;
  }
  const float R = fvglobal_mod::radius;

  g.xyz.assign(static_cast<size_t>(g.P) * 3, 0.0f);
  vtk_grid::array U{"U", 3, std::vector<float>(static_cast<size_t>(g.P) * 3, 0.0f), {}};
  std::vector<vtk_grid::array> sc;
  for (const auto& s : scalars) sc.push_back({s.first, 1, std::vector<float>(static_cast<size_t>(g.P), 0.0f), {}});
  // Elevations of the vertex in hand; levels below a vertex's bed keep what an earlier vertex left.
  std::vector<float> z(static_cast<size_t>(N), 0.0f);
  for (int32_t n = 1; n <= node.NV2; ++n) {
    const int32_t L = node.NL(n), top = node.idx3(n);
    z[static_cast<size_t>(std::min(L, N - 1))] = node.Zb(n);
    for (int32_t k = std::min(L, N - 1) - 1; k >= 0; --k)
      z[static_cast<size_t>(k)] = z[static_cast<size_t>(k) + 1] + vmean(top + k, [&](int32_t c3) { return cell.dZ(c3); });
    float x, y;
    if (sph) {
      const double yy = node.coord(2, n);
      x = static_cast<float>((node.coord(1, n) - cx) * R * std::cos(yy));
      y = static_cast<float>((yy - cy) * R);
    } else {
      x = static_cast<float>(node.coord(1, n));
      y = static_cast<float>(node.coord(2, n));
    }
    std::vector<float> W(static_cast<size_t>(std::max(L, 1)), 0.0f);
    if (has_w)
      for (int32_t k = 0; k < L; ++k) W[static_cast<size_t>(k)] = vmean(top + k, [&](int32_t c3) { return cell.Wprim(c3); });
    for (int32_t k = 0; k < N; ++k) {
      const size_t p = static_cast<size_t>(n - 1) * static_cast<size_t>(N) + static_cast<size_t>(k);
      g.xyz[p * 3] = x, g.xyz[p * 3 + 1] = y, g.xyz[p * 3 + 2] = z[static_cast<size_t>(k)];
      if (k >= L) continue;
      const int32_t vv = top + k;
      U.point[p * 3] = tidy(vuprim(vv, 2));
      U.point[p * 3 + 1] = tidy(vuprim(vv, 3));
      U.point[p * 3 + 2] = tidy((W[static_cast<size_t>(std::max(k - 1, 0))] + W[static_cast<size_t>(k)]) * 0.5f);
      for (size_t s = 0; s < scalars.size(); ++s) sc[s].point[p] = tidy(vuprim(vv, scalars[s].second));
    }
  }

  // Cells: one wedge or hexahedron per layer of each triangle or quadrilateral, its corners taken
  // anticlockwise in plan, so the top face's normal points up (a mesh file may list a cell's
  // corners clockwise, as gmsh does for a surface bounded by a clockwise loop).  VTK wants a
  // wedge's first face to point away from its second and a hexahedron's first face to point
  // towards its second: a wedge lists its top face first, a hexahedron its bottom face, so that
  // neither is inside out (negative volume) for VTK's filters.
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const int32_t nv = cell.NV(c);
    if (nv != 3 && nv != 4) continue;
    const int32_t first = nv == 3 ? 0 : 1;
    // twice the plan area, about the first corner (coordinates of millions of metres)
    const auto corner = [&](int32_t v) { return &g.xyz[static_cast<size_t>(cell.vert2(v, c) - 1) * N * 3]; };
    double twice_area = 0.0;
    for (int32_t v = 2; v < nv; ++v) {
      const float *o = corner(1), *a = corner(v), *b = corner(v + 1);
      twice_area += (static_cast<double>(a[0]) - o[0]) * (static_cast<double>(b[1]) - o[1]) -
                    (static_cast<double>(b[0]) - o[0]) * (static_cast<double>(a[1]) - o[1]);
    }
    const bool clockwise = twice_area < 0.0;
    for (int32_t m = 0; m < cell.NL(c); ++m) {
      // corner v (1-based) in anticlockwise order
      const auto point = [&](int32_t v, int32_t level) {
        return (cell.vert2(clockwise ? (nv + 1 - v) % nv + 1 : v, c) - 1) * N + level;
      };
      int32_t shift = 0;
      if (nv == 4) {
        std::array<const float*, 4> bottom{}, top{};
        for (int32_t v = 0; v < 4; ++v) {
          bottom[static_cast<size_t>(v)] = &g.xyz[static_cast<size_t>(point(v + 1, m + 1)) * 3];
          top[static_cast<size_t>(v)] = &g.xyz[static_cast<size_t>(point(v + 1, m)) * 3];
        }
        shift = start_at_second(bottom, top, written) ? 1 : 0;
      }
      std::vector<int32_t> ids;
      for (const int32_t level : {m + first, m + 1 - first})
        for (int32_t v = 0; v < nv; ++v) ids.push_back(point((v + shift) % nv + 1, level));
      g.cells.push_back(std::move(ids));
      g.types.push_back(nv == 3 ? 13 : 12);
      g.cell3d.push_back(cell.idx3(c) + m);
      g.cell2d.push_back(c);
      g.S += 2 * nv + 1;
    }
  }
  g.C = static_cast<int64_t>(g.cells.size());
  for (int32_t c3 : g.cell3d) {
    U.cell.push_back(tidy(cell.Uprim(2, c3)));
    U.cell.push_back(tidy(cell.Uprim(3, c3)));
    U.cell.push_back(tidy(has_w ? cell.Wprim(c3) : 0.0f));
    for (size_t s = 0; s < scalars.size(); ++s) sc[s].cell.push_back(tidy(cell.Uprim(scalars[s].second, c3)));
  }
  g.arrays.push_back(std::move(U));
  for (auto& a : sc) g.arrays.push_back(std::move(a));
}

/// The arrays of the output block's own parameters, after the fixed ones, named by the parameter
/// (a vector's two components in one array; the rows of a parameter per conserved variable or
/// per sediment fraction one array each, numbered).  A quantity of the columns is the same in each
/// layer and, at the points, the cells' mean about each vertex (the wet cells' for the water's
/// quantities), the same at every level; a quantity of the 3D cells is the layer's, at the points
/// the mean of the cells about the vertical vertex, the deepest one's below.  False after an
/// error.
bool add_requested(vtk_grid& g, const fvout_type::fvout& out, const model_state& state, std::string_view sub) {
  if (out.nparam < 1 || !out.params.allocated()) return true;
  const fvcell& cell = *state.cell;
  const fvnode& node = *state.node;
  fv::farray<float, 2> values, vert;
  fv::farray<fv::flogical> wet(cell.NC2), every(cell.NC2);
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    wet(i) = fv::to_flogical(cell.U(1, cell.idx3(i)) > fvglobal_mod::h_dsp);
    every(i) = fv::ftrue;
  }
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const fvout_type::param_typ& p = out.params(ip);
    fvout_getdat(values, p, state, out.imperial);
    if (fverror_mod::failed(sub)) return false;
    const int64_t rows = values.extent(1), L = values.extent(2);
    const bool layered = L == cell.NC3 && cell.NC3 != cell.NC2;
    if (!layered && L != cell.NC2) {
      fverror_mod::fverr(sub, "Output parameter '" + gen_string::trim_right(p.name) +
                                  "' has no value per cell, which the VTK format needs");
      return false;
    }
    const fv::farray<fv::flogical>& mask = detail::active_everywhere(p.name) ? every : wet;
    if (layered) fvnode_mod::fvnode_cell2vert_all_r2(vert, node, values, mask);
    else fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, node, values, mask);
    const std::string name = gen_string::trim_right(p.name);
    // (first row, rows) of each array
    std::vector<std::pair<int64_t, int32_t>> parts;
    if (p.is_vector) parts.push_back({1, static_cast<int32_t>(std::min<int64_t>(rows, 2))});
    else if (rows == 1) parts.push_back({1, 1});
    else for (int64_t r = 1; r <= rows; ++r) parts.push_back({r, 1});
    for (const auto& [r0, n] : parts) {
      vtk_grid::array a;
      a.name = parts.size() > 1 ? name + "_" + gen_string::int2str_s(r0) : name;
      a.comps = n;
      a.point.reserve(static_cast<size_t>(g.P * n));
      for (int32_t v = 1; v <= node.NV2; ++v) {
        for (int32_t k = 0; k < g.N; ++k) {
          const int32_t at = layered ? node.idx3(v) + std::min(k, node.NL(v) - 1) : v;
          for (int32_t c = 0; c < n; ++c) a.point.push_back(tidy(vert(r0 + c, at)));
        }
      }
      a.cell.reserve(static_cast<size_t>(g.C * n));
      for (size_t e = 0; e < g.cell3d.size(); ++e) {
        const int32_t at = layered ? g.cell3d[e] : g.cell2d[e];
        for (int32_t c = 0; c < n; ++c) a.cell.push_back(tidy(values(r0 + c, at)));
      }
      g.arrays.push_back(std::move(a));
    }
  }
  return true;
}

std::string file_name(fvout_type::fvout& out, const char* ending) { return vtk_record_name(out, ++out.unit, ending); }

std::string e14(float v) { return fortran_io::edit_e(static_cast<double>(v), 14, 7); }
std::string i9(int64_t v) { return fortran_io::edit_i(v, 9); }

/// The text lines of the file, by the ASCII rule.
std::string points_line(const vtk_grid& g) { return "POINTS " + fortran_io::edit_i(g.P, 8) + " float"; }
std::string cells_line(const vtk_grid& g) { return "CELLS " + i9(g.C) + " " + i9(g.S); }
std::string header_line(const vtk_grid::array& a) {
  return "SCALARS " + a.name + " float " + gen_string::int2str_s(a.comps);
}

}  // namespace

std::string vtk_record_name(const fvout_type::fvout& out, int32_t n, std::string_view ending) {
  const char* pad = n < 10 ? "_000" : n < 100 ? "_00" : n < 1000 ? "_0" : "_";
  return gen_string::trim_right(out.file) + pad + gen_string::int2str_s(n) + std::string(ending);
}

void fvout_wrt_vtk(fvout_type::fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_vtk";
  fvfile_mod::whole_file file;
  if (!file.open(file_name(out, ".vtk"), "FORMATTED")) return;
  const int32_t unit = file.unit;
  vtk_grid g;
  build_grid(g, *state.cell, *state.node, ascii_value);
  if (!add_requested(g, out, state, sub)) {
    file.finish(0, sub);
    return;
  }
  int32_t st = 0;
  auto line = [&](const std::string& s) {
    if (st == 0) st = fvfile_mod::write_line(unit, s);
  };
  for (const char* h : {"# vtk DataFile Version 2.0", "RAVLEN FV Data", "ASCII", "DATASET UNSTRUCTURED_GRID"}) line(h);
  line(points_line(g));
  for (int64_t p = 0; p < g.P; ++p)
    line(e14(g.xyz[static_cast<size_t>(p) * 3]) + " " + e14(g.xyz[static_cast<size_t>(p) * 3 + 1]) + " " +
         e14(g.xyz[static_cast<size_t>(p) * 3 + 2]));
  line(cells_line(g));
  for (const auto& c : g.cells) {
    std::string s = i9(static_cast<int64_t>(c.size()));
    for (int32_t id : c) s += " " + i9(id);
    line(s);
  }
  line("CELL_TYPES " + i9(g.C));
  for (int32_t t : g.types) line(fortran_io::edit_i(t, 2));
  for (int section = 0; section < 2; ++section) {
    const bool points = section == 0;
    line(std::string(points ? "POINT_DATA " : "CELL_DATA ") + i9(points ? g.P : g.C));
    for (const auto& a : g.arrays) {
      line(header_line(a));
      line("LOOKUP_TABLE default");
      const std::vector<float>& v = points ? a.point : a.cell;
      for (size_t k = 0; k + static_cast<size_t>(a.comps) <= v.size(); k += static_cast<size_t>(a.comps)) {
        std::string s = e14(v[k]);
        for (int32_t c = 1; c < a.comps; ++c) s += " " + e14(v[k + static_cast<size_t>(c)]);
        line(s);
      }
    }
  }
  file.finish(st, sub);
}

void fvout_wrt_vtk_bin(fvout_type::fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_vtk_bin";
  fvfile_mod::whole_file file;
  if (!file.open(file_name(out, "_b.vtk"), "BINARY_BIG_END")) return;
  const int32_t unit = file.unit;
  vtk_grid g;
  build_grid(g, *state.cell, *state.node, binary_value);
  if (!add_requested(g, out, state, sub)) {
    file.finish(0, sub);
    return;
  }
  int32_t st = 0;
  auto text = [&](const std::string& s) {
    if (st == 0) st = fvfile_mod::write_bytes(unit, s.data(), s.size());
  };
  auto line = [&](const std::string& s) { text(gen_string::trim_right(s) + "\n"); };
  auto floats = [&](const std::vector<float>& v) {
    fvfile_mod::record r;
    r.put(std::span<const float>(v));
    if (st == 0) st = fvfile_mod::write_record(unit, r);
  };
  auto ints = [&](const std::vector<int32_t>& v) {
    fvfile_mod::record r;
    r.put(std::span<const int32_t>(v));
    if (st == 0) st = fvfile_mod::write_record(unit, r);
  };
  for (const char* h : {"# vtk DataFile Version 2.0", "RAVLEN FV Data", "BINARY", "DATASET UNSTRUCTURED_GRID"}) line(h);
  if (st != 0) {
    file.finish(st, sub);
    return;
  }
  line(points_line(g));
  floats(g.xyz);
  text("\n");
  line(cells_line(g));
  std::vector<int32_t> conn;
  for (const auto& c : g.cells) {
    conn.push_back(static_cast<int32_t>(c.size()));
    conn.insert(conn.end(), c.begin(), c.end());
  }
  ints(conn);
  text("\n");
  line("CELL_TYPES " + i9(g.C));
  ints(g.types);
  for (int section = 0; section < 2; ++section) {
    const bool points = section == 0;
    text("\n");
    line(std::string(points ? "POINT_DATA " : "CELL_DATA ") + i9(points ? g.P : g.C));
    for (size_t k = 0; k < g.arrays.size(); ++k) {
      // Every array after the first is set off from the binary values before it by a line feed,
      // those of fractions and tracers numbered 10 and above too, so that each header keyword
      // starts a line of its own for the readers.
      if (k > 0) text("\n");
      line(header_line(g.arrays[k]));
      line("LOOKUP_TABLE default");
      floats(points ? g.arrays[k].point : g.arrays[k].cell);
    }
  }
  file.finish(st, sub);
}

}  // namespace fvout_mod

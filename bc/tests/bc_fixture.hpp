// Shared pieces of the boundary-condition tests: a hand-built rectangular channel (mesh, cell
// and node records) with nodestrings along its west and east ends and ghost cells behind them,
// BC blocks, CSV files in a temporary folder, and a fresh error and global state.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_type.hpp"

namespace bctest {

/// Relative error of a against b, floored so that b = 0 compares absolutely.
inline double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }

#define EXPECT_REL(a, b, tol)                \
  EXPECT_LE(bctest::relerr((a), (b)), (tol)) \
      << "computed " << (a) << ", expected " << (b) << ", error " << bctest::relerr((a), (b)) << " "

/// A channel of quadrilaterals on the grid lines xs (west to east) by ys (south to north), nl
/// layers per column.  Node (i, j) has id j * nx1 + i + 1, cell (i, j) id and index j * nx + i + 1.
/// Nodestring 1 "WEST" runs up the line x = xs[0], nodestring 2 "EAST" up x = xs.back(); every
/// segment of both has a ghost cell.  Every column starts with depth 1 on a bed at 0.
struct channel {
  fvgeo_type::fvmesh mesh;
  fvcell_type::fvcell cell;
  fvnode_type::fvnode node;
  int32_t nx = 0, ny = 0, nl = 1;

  channel(std::vector<double> xs, std::vector<double> ys, int32_t layers, int32_t nu) : nl(layers) {
    nx = static_cast<int32_t>(xs.size()) - 1;
    ny = static_cast<int32_t>(ys.size()) - 1;
    const int32_t nx1 = nx + 1, nv = nx1 * (ny + 1), nc = nx * ny;
    auto nid = [&](int32_t i, int32_t j) { return j * nx1 + i + 1; };
    mesh.NV2 = nv;
    mesh.NC2 = nc;
    mesh.NC3 = nc * nl;
    mesh.NL = nl;
    mesh.node.id.allocate(nv);
    mesh.node.x.allocate(3, nv);
    node.NV2 = node.NV3 = nv;
    node.id.allocate(nv);
    node.idx2.allocate(nv);
    node.coord.allocate(2, nv);
    for (int32_t j = 0; j <= ny; ++j) {
      for (int32_t i = 0; i <= nx; ++i) {
        const int32_t v = nid(i, j);
        mesh.node.id(v) = node.id(v) = node.idx2(v) = v;
        mesh.node.x(1, v) = node.coord(1, v) = xs[static_cast<size_t>(i)];
        mesh.node.x(2, v) = node.coord(2, v) = ys[static_cast<size_t>(j)];
      }
    }
    mesh.cell.id.allocate(nc);
    mesh.cell.NL.allocate(nc);
    mesh.cell.NV.allocate(nc);
    mesh.cell.nd.allocate(4, nc);
    std::map<std::pair<int32_t, int32_t>, int32_t> edge;
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int32_t j = 0; j < ny; ++j) {
      for (int32_t i = 0; i < nx; ++i) {
        const int32_t c = j * nx + i + 1;
        const int32_t v[4] = {nid(i, j), nid(i + 1, j), nid(i + 1, j + 1), nid(i, j + 1)};
        mesh.cell.id(c) = c;
        mesh.cell.NL(c) = nl;
        mesh.cell.NV(c) = 4;
        for (int k = 0; k < 4; ++k) {
          mesh.cell.nd(k + 1, c) = v[k];
          const auto key = std::minmax(v[k], v[(k + 1) % 4]);
          if (edge.emplace(std::pair{key.first, key.second}, 0).second)
            edges.push_back({key.first, key.second});
        }
      }
    }
    fvgeo_mod::construct_memmap(mesh.cell.map, mesh.cell.id);
    mesh.NF2 = static_cast<int32_t>(edges.size());
    mesh.face.nd.allocate(2, mesh.NF2);
    for (int32_t f = 1; f <= mesh.NF2; ++f) {
      mesh.face.nd(1, f) = edges[static_cast<size_t>(f - 1)].first;
      mesh.face.nd(2, f) = edges[static_cast<size_t>(f - 1)].second;
    }
    // Nodestrings up the two ends, with a ghost behind each segment.
    mesh.Nns = 2;
    mesh.ns.resize(2);
    mesh.NG2 = 2 * ny;
    mesh.ghost.ns.allocate(mesh.NG2);
    mesh.ghost.seg.allocate(mesh.NG2);
    mesh.ghost.id.allocate(mesh.NG2);
    for (int32_t s = 0; s < 2; ++s) {
      auto& ns = mesh.ns[static_cast<size_t>(s)];
      ns.id = s == 0 ? "WEST" : "EAST";
      const int32_t i = s == 0 ? 0 : nx;
      ns.nd.allocate(ny + 1);
      ns.ch.allocate(ny + 1);
      for (int32_t j = 0; j <= ny; ++j) {
        ns.nd(j + 1) = nid(i, j);
        ns.ch(j + 1) = static_cast<float>(ys[static_cast<size_t>(j)] - ys[0]);
      }
      ns.len = ns.ch(ny + 1);
      for (int32_t j = 0; j < ny; ++j) {
        const int32_t g = s * ny + j + 1;
        mesh.ghost.ns(g) = s + 1;
        mesh.ghost.seg(g) = j + 1;
        mesh.ghost.id(g) = j * nx + (s == 0 ? 0 : nx - 1) + 1;
      }
    }

    // Cell record.
    cell.NC2 = nc;
    cell.NC3 = nc * nl;
    cell.NU = nu;
    cell.NL_max = nl;
    cell.layered = nl > 1;
    cell.NL.allocate(nc);
    cell.idx3.allocate(nc);
    cell.idx2.allocate(nc * nl);
    cell.NV.allocate(nc);
    cell.vert2.allocate(4, nc);
    cell.adj_cells.allocate(4, nc * nl);
    cell.A.allocate(nc);
    cell.Zb.allocate(nc);
    cell.ctrd.allocate(2, nc);
    cell.U.allocate(nu, nc * nl);
    cell.Uprim.allocate(nu, nc * nl);
    cell.dZ.allocate(nc * nl);
    cell.S.allocate(nu, nc * nl);
    cell.stat.allocate(nc);
    cell.active.allocate(nc);
    cell.bot_rough.allocate(nc);
    for (int32_t j = 0; j < ny; ++j) {
      for (int32_t i = 0; i < nx; ++i) {
        const int32_t c = j * nx + i + 1;
        cell.NL(c) = nl;
        cell.idx3(c) = (c - 1) * nl + 1;
        for (int32_t k = 0; k < nl; ++k) cell.idx2(cell.idx3(c) + k) = c;
        cell.NV(c) = 4;
        for (int k = 1; k <= 4; ++k) cell.vert2(k, c) = mesh.cell.nd(k, c);
        const double wx = xs[static_cast<size_t>(i + 1)] - xs[static_cast<size_t>(i)];
        const double wy = ys[static_cast<size_t>(j + 1)] - ys[static_cast<size_t>(j)];
        cell.A(c) = static_cast<float>(wx * wy);
        cell.ctrd(1, c) = (xs[static_cast<size_t>(i)] + xs[static_cast<size_t>(i + 1)]) / 2.0;
        cell.ctrd(2, c) = (ys[static_cast<size_t>(j)] + ys[static_cast<size_t>(j + 1)]) / 2.0;
        cell.active(c) = fv::ftrue;
        cell.bot_rough(c) = 0.03f;
        set_column(c, 1.0f, 0.0f);
      }
    }
  }

  /// Column c at depth h over the bed zb, equal layers; wet when h > 0.
  void set_column(int32_t c, float h, float zb) {
    cell.Zb(c) = zb;
    cell.stat(c) = fv::to_flogical(h > 0.0f);
    for (int32_t k = 0; k < nl; ++k) {
      const int32_t j = cell.idx3(c) + k;
      cell.U(1, j) = h;
      cell.Uprim(1, j) = zb + h;
      cell.dZ(j) = h / static_cast<float>(nl);
    }
  }
  /// Cell index of column i (0..nx-1), row j (0..ny-1).
  int32_t cell_at(int32_t i, int32_t j) const { return j * nx + i + 1; }
};

/// Fresh error and file state, a temporary folder, a planar metric run in hours with the given
/// number of conserved variables (3 + scalars) and no scalars switched on.
class BcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    fvglobal_mod::path = dir.path() + "/";
    fvglobal_mod::hdry = 1e-5f;
    fvglobal_mod::hwet = 0.01f;
    fvglobal_mod::rho0 = 1000.0f;
    fvglobal_mod::radius = 6371007.0f;
    fvglobal_mod::vert_mix_mod = 0;
  }
  void TearDown() override { reset(); }
  /// Errors, open files, and the run switches the tests change.
  static void reset() {
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
    fvglobal_mod::spherical = false;
    fvglobal_mod::is_imperial = false;
    fvglobal_mod::tform = 0;
    fvglobal_mod::tzero = 0.0;
    fvglobal_mod::t = 0.0;
    fvglobal_mod::nstep = 0;
    set_scalars(false, false, 0, 0);
  }
  /// The conserved-variable layout: salinity, temperature, sediment fractions, tracers.
  static void set_scalars(bool sal, bool temp, int32_t nsed, int32_t ntrace) {
    fvctrl_type::fvctrl c;
    c.incl_sal = {sal, false};
    c.incl_temp = {temp, false};
    c.incl_sed = {nsed > 0, false};
    c.nsed = nsed;
    c.ntrace = ntrace;
    fvglobal_mod::fvinitparams(c);
  }
  std::string write(const std::string& name, const std::string& text) {
    testutil::write_file(dir.file(name), text);
    return dir.file(name);
  }
  /// A BC block of the given type on the given id, reading file.
  static fvctrl_type::boundary block(const std::string& type, const std::string& id,
                                     const std::string& file = "", int32_t subtype = 1) {
    fvctrl_type::boundary b;
    b.type = type;
    b.id = id;
    b.file = file;
    b.sub_type = subtype;
    b.bc_time_units = "HOURS";
    return b;
  }
  /// Build the boundaries of the blocks on the channel.
  void construct(channel& ch, const std::vector<fvctrl_type::boundary>& blocks, double start = 0.0) {
    ctrl.nbc = static_cast<int32_t>(blocks.size());
    ctrl.t = start;
    ctrl.boundary.allocate(ctrl.nbc);
    for (int32_t i = 1; i <= ctrl.nbc; ++i) ctrl.boundary(i) = blocks[static_cast<size_t>(i - 1)];
    fvbc_mod::fvbc_construct(bc, ctrl, ch.mesh, ch.cell, ch.node);
  }
  std::string err() const { return fverror_mod::errstr(); }

  testutil::TempDir dir;
  fvctrl_type::fvctrl ctrl;
  fvbc_mod::bc_array bc;
};

}  // namespace bctest

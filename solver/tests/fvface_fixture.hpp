// Shared pieces of the face tests: a small mixed mesh read from a generated .2dm file, a
// depth-averaged cell set filled by hand from it, and the face set built on both.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/tests/mesh_fixture.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvface_type.hpp"

namespace facetest {

/// Unit square quad 1 (nodes 1 2 5 4), triangles 2 (2 3 5), 3 (3 6 5) and 4 (3 7 6).
inline std::string mixed_2dm() {
  const std::vector<meshtest::node> nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {4, 0, 1, 0},
                                             {5, 1, 1, 0}, {6, 2, 1, 0}, {7, 3, 0.5, 0}};
  const std::vector<meshtest::elem> elems = {{1, {1, 2, 5, 4}}, {2, {2, 3, 5}}, {3, {3, 6, 5}}, {4, {3, 7, 6}}};
  return meshtest::make_2dm(nodes, elems);
}

class FaceTest : public meshtest::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    ctrl.mode_split = false;  // a depth-averaged run without an external mode
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvglobal_mod::spherical = false;
  }

  /// Read the mesh, fill a depth-averaged cell set with bed levels zb (one per cell, 0 when
  /// empty) and build the face set on both.  Cell states start at rest with the level eta.
  void build_all(const std::string& text, std::vector<float> zb = {}, float eta = 1.0f) {
    ASSERT_TRUE(build(mesh, text)) << err();
    const int32_t nc = mesh.NC2, nu = fvglobal_mod::nu;
    cell = fvcell_type::fvcell{};
    cell.NC2 = cell.NC3 = nc;
    cell.NU = nu;
    cell.id.allocate(nc);
    cell.NL.allocate(nc);
    cell.idx2.allocate(nc);
    cell.idx3.allocate(nc);
    cell.NV.allocate(nc);
    cell.vert2.allocate(4, nc);
    cell.ctrd.allocate(2, nc);
    cell.A.allocate(nc);
    cell.Zb.allocate(nc);
    cell.dZ.allocate(nc);
    cell.U.allocate(nu, nc);
    cell.bot_rough.allocate(nc);
    cell.rt.allocate(nc);
    cell.faces.allocate(4, nc);
    cell.Fsign.allocate(4, nc);
    for (int32_t c = 1; c <= nc; ++c) {
      cell.id(c) = mesh.cell.id(c);
      cell.NL(c) = 1;
      cell.idx2(c) = cell.idx3(c) = c;
      cell.NV(c) = mesh.cell.NV(c);
      for (int32_t j = 1; j <= cell.NV(c); ++j) cell.vert2(j, c) = fvgeo_mod::fvmesh_nd_idx(mesh, mesh.cell.nd(j, c));
      cell.ctrd(1, c) = mesh.cell.ctrd(1, c);
      cell.ctrd(2, c) = mesh.cell.ctrd(2, c);
      cell.A(c) = mesh.cell.A(c);
      cell.Zb(c) = zb.empty() ? 0.0f : zb[c - 1];
      set_level(c, eta);
      cell.rt(c) = 1.0f;
    }
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF2}, nu, ctrl);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    fvface_mod::fvface_fill(face, mesh, no_idx2, cell);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    for (int32_t f = 1; f <= face.NF3; ++f) {
      for (int s = 1; s <= 2; ++s) {
        const int32_t c = face.cell(s, f);
        if (c == 0) continue;
        cell.faces(face.edge(s, f), c) = f;
        cell.Fsign(face.edge(s, f), c) = s == 1 ? 1.0f : -1.0f;
      }
    }
  }

  /// Cell c at rest with water level eta (dry where the bed is above it).
  void set_level(int32_t c, float eta) {
    const float h = std::max(eta - cell.Zb(c), 0.0f);
    cell.dZ(c) = h;
    cell.U(1, c) = h;
    for (int32_t k = 2; k <= cell.NU; ++k) cell.U(k, c) = 0.0f;
  }

  fvctrl_type::fvctrl ctrl;
  fvgeo_type::fvmesh mesh;
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  const fv::farray<int32_t> no_idx2;  ///< depth-averaged: vertex numbers are 2D already
};

}  // namespace facetest

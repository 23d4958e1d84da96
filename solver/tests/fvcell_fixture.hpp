// Shared pieces of the cell tests: globals from a default run configuration, a small mesh built
// through the mesh, face and cell fills, and float comparisons with a stated tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "mesh/tests/mesh_fixture.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace celltest {

/// Relative error of a against b, floored so that b = 0 compares absolutely.
inline double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }

/// Relative comparison that prints computed, expected and error; more text may be streamed on.
#define EXPECT_REL(a, b, tol)                  \
  EXPECT_LE(celltest::relerr((a), (b)), (tol)) \
      << "computed " << (a) << ", expected " << (b) << ", error " << celltest::relerr((a), (b)) << " "

/// Defaults of a control file without keys, a planar metric model, a fresh error state.
class CellTest : public meshtest::MeshTest {
 protected:
  void SetUp() override {
    meshtest::MeshTest::SetUp();
    ctrl = fvctrl_type::fvctrl{};
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvglobal_mod::spherical = false;
    fvglobal_mod::radius = 6371007.0f;
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fvglobal_mod::spherical = false;
    meshtest::MeshTest::TearDown();
  }

  /// Build the working mesh, the cells, the faces and the vertices of a .2dm text, in the
  /// domain builder's order.
  bool build_model(const std::string& text) {
    fvgeo_type::fvmesh rm;
    if (!build(rm, text)) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
    if (fverror_mod::errstat) return false;
    fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, fvglobal_mod::nu,
                                 mesh.Nmat, ctrl);
    fvcell_mod::fvcell_meshfill(cell, mesh);
    fvcell_mod::fvcell_matprops(cell, ctrl);
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF3}, fvglobal_mod::nu, ctrl);
    fvface_mod::fvface_fill(face, mesh, node.idx2, cell);
    fvcell_mod::fvcell_facefill(cell, face);
    node.NV2 = node.NV3 = mesh.NV2;
    node.idx2.allocate(mesh.NV2);
    node.coord.allocate(2, mesh.NV2);
    for (int32_t v = 1; v <= mesh.NV2; ++v) {
      node.idx2(v) = v;
      node.coord(1, v) = mesh.node.x(1, v);
      node.coord(2, v) = mesh.node.x(2, v);
    }
    fvcell_mod::fvcell_grad_wts(cell, face, node);
    return !fverror_mod::errstat;
  }

  fvctrl_type::fvctrl ctrl;
  fvgeo_type::fvmesh mesh;
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvnode_type::fvnode node;
};

}  // namespace celltest

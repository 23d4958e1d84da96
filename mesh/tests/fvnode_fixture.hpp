// Shared pieces of the vertex-record tests: a fixture that builds the working mesh from a .2dm
// text (optionally layered) and restores the run parameters the vertex code reads.
#pragma once

#include <numbers>
#include <string>
#include <vector>

#include "foundation/ravlen_fvc.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace nodetest {

constexpr double pi = std::numbers::pi;

/// A unit square (cell 1: nodes 1 2 3 4) and a right triangle (cell 2: nodes 2 5 3, right angle
/// at node 2) sharing the edge 2-3.  Interior angles: every square corner pi/2; the triangle
/// pi/2 at node 2 and pi/4 at nodes 5 and 3.
inline std::string square_and_triangle() {
  return meshtest::make_2dm({{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}, {5, 2, 0, 0}},
                            {{1, {1, 2, 3, 4}}, {2, {2, 5, 3}}});
}

class NodeTest : public meshtest::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    saved_order = fvglobal_mod::spat_order;
    saved_visc = fvglobal_mod::incl_visc;
    saved_ext2d = fvglobal_mod::external_mode_2d;
    saved_hdry = fvglobal_mod::hdry;
    fvglobal_mod::spat_order = {2, 1};
    fvglobal_mod::incl_visc = false;
    fvglobal_mod::external_mode_2d = false;
    fvglobal_mod::hdry = 0.01f;
    ravlen_fvc::fvckernelactive.set_all(false);
  }
  void TearDown() override {
    fvnode_mod::fvnode_destruct(node);
    fvglobal_mod::spat_order = saved_order;
    fvglobal_mod::incl_visc = saved_visc;
    fvglobal_mod::external_mode_2d = saved_ext2d;
    fvglobal_mod::hdry = saved_hdry;
    ravlen_fvc::fvckernelactive.set_all(false);
    MeshTest::TearDown();
  }
  /// Working mesh from a .2dm text; layers from a layer-face CSV when given (0 sigma, 1 z).
  bool working_mesh(const std::string& text, const std::string& layers = "", int32_t vert_mesh_typ = 0) {
    fvgeo_mod::mesh_settings s;
    if (!layers.empty()) {
      s.layer_face_file = write("layers.csv", layers);
      s.vert_mesh_typ = vert_mesh_typ;
      fvglobal_mod::is3d = true;
    }
    if (!build(rmesh, text, s)) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rmesh, 0);
    return !fverror_mod::errstat;
  }
  /// Working mesh and the layered vertex record with vector length nu.
  bool build_node(const std::string& text, int32_t nu = 3, const std::string& layers = "", int32_t typ = 0) {
    if (!working_mesh(text, layers, typ)) return false;
    fvnode_mod::fvnode_construct(node, mesh, nu);
    return !fverror_mod::errstat;
  }
  /// Entries of one row as (cell index, weight) pairs.
  static std::vector<std::pair<int32_t, float>> row(const fvnode_type::fvnode_cell_typ& l, int32_t v) {
    std::vector<std::pair<int32_t, float>> r;
    for (int32_t e = l.ptr(v); e < l.ptr(v) + l.NVC(v); ++e) r.emplace_back(l.idx(e), l.weights(e));
    return r;
  }
  int32_t nd(int32_t id) const { return fvgeo_mod::fvmesh_nd_idx(mesh, id); }

  fvgeo_type::fvmesh rmesh, mesh;
  fvnode_type::fvnode node;

 private:
  std::array<int32_t, 2> saved_order{};
  bool saved_visc = false, saved_ext2d = false;
  float saved_hdry = 0.0f;
};

}  // namespace nodetest

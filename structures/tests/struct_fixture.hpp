// Shared pieces of the structure tests: a small depth-averaged rectangle of square cells built in
// the domain builder's order with nodestrings across it, water levels set per cell, STRUCTURE
// blocks filled in the test and built by the structure construction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_type.hpp"
#include "control/fvctrl_type.hpp"
#include "mesh/fvnode_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"
#include "structures/fvstruct_mod.hpp"

namespace structtest {

using celltest::relerr;

class StructTest : public celltest::CellTest {
 public:
  void SetUp() override {
    CellTest::SetUp();
    ctrl.incl_bed_fric = false;
    ctrl.incl_cor = false;
    fvstruct_mod::logging = false;
  }
  void TearDown() override {
    fvstruct_mod::fvstruct_destruct(list);
    fvstruct_mod::logging = false;
    fvglobal_mod::t = 0.0;
    CellTest::TearDown();
  }

  /// Node id of grid point (i, j) of an nx by ny rectangle (ids row by row from 1).
  int32_t nid(int i, int j) const { return j * (nx_ + 1) + i + 1; }
  /// A nodestring line along the grid points (i, j) of the list, named id.
  std::string ns_line(const std::vector<std::array<int, 2>>& pts, const std::string& id) const {
    std::string s = "NS";
    for (size_t k = 0; k < pts.size(); ++k) {
      s += ' ';
      if (k + 1 == pts.size()) s += '-';
      s += std::to_string(nid(pts[k][0], pts[k][1]));
    }
    return s + ' ' + id + '\n';
  }
  /// The vertical nodestring at column i from the south side to the north side.
  std::string ns_column(int i, const std::string& id) const {
    std::vector<std::array<int, 2>> pts;
    for (int j = 0; j <= ny_; ++j) pts.push_back({i, j});
    return ns_line(pts, id);
  }

  /// nx by ny squares of side h from the origin, bed zb(x, y) at the cell centroids; the lines
  /// of extra (nodestrings) go into the mesh file.
  bool build(int nx, int ny, double h, const std::function<float(double, double)>& zb,
             const std::function<std::string()>& extra = {}) {
    nx_ = nx;
    ny_ = ny;
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvglobal_mod::spherical = false;
    const meshtest::rect r(nx, ny, h, 0.0, 0.0, true);
    fvgeo_type::fvmesh rm;
    if (!CellTest::build(rm, meshtest::make_2dm(r.nodes, r.elems, extra ? extra() : ""))) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
    const int32_t nu = fvglobal_mod::nu;
    fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, nu, mesh.Nmat, ctrl);
    fvcell_mod::fvcell_meshfill(cell, mesh);
    fvcell_mod::fvcell_matprops(cell, ctrl);
    if (fverror_mod::errstat) return false;
    for (int32_t c = 1; c <= cell.NC2; ++c) cell.Zb(c) = zb(cell.ctrd(1, c), cell.ctrd(2, c));
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF3}, nu, ctrl);
    fvnode_mod::fvnode_construct(node, mesh, nu);
    fvface_mod::fvface_fill(face, mesh, node.idx2, cell);
    fvcell_mod::fvcell_facefill(cell, face);
    fvcell_mod::fvcell_grad_wts(cell, face, node);
    fvface_mod::fvface_matprops(face, cell, ctrl);
    fvnode_mod::fvnode_update_bathy(node, fvnode_mod::cell_fields_of(cell));
    fvface_mod::fvface_update_bathy(face, cell, mesh);
    return !fverror_mod::errstat;
  }

  /// Water level wl(x, y) in every cell, at rest; the primitive variables follow.
  void levels(const std::function<float(double, double)>& wl) {
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const float h = std::max(wl(cell.ctrd(1, c), cell.ctrd(2, c)) - cell.Zb(c), 0.0f);
      const int32_t k = cell.idx3(c);
      cell.U(1, k) = h;
      cell.dZ(k) = h;
      for (int32_t m = 2; m <= cell.NU; ++m) cell.U(m, k) = 0.0f;
    }
    fvcell_mod::fvcell_calc_uprim(cell);
  }

  /// A new STRUCTURE block of the location keyword and ids.
  fvctrl_type::structur& block(const std::string& loc, const std::string& id1, const std::string& id2 = "") {
    blocks_.emplace_back();
    fvctrl_type::structur& b = blocks_.back();
    b.location_type = loc;
    b.name = "STRUCTURE_" + std::to_string(blocks_.size());
    b.culvert_id = static_cast<int32_t>(blocks_.size());
    const bool ns = loc == "NODESTRING" || loc == "LINKEDNODESTRINGS";
    (ns ? b.nodestring_ids : b.zone_ids) = {id1, id2};
    return b;
  }
  /// A control sub-block of the last block.
  fvctrl_type::control_spec& control(const std::string& kind, const std::string& param) {
    fvctrl_type::structur& b = blocks_.back();
    fvctrl_type::control_spec& c = b.controls[static_cast<size_t>(b.ncontrol++)];
    c.kind = kind;
    c.control_parameter = param;
    return c;
  }
  /// Build the structures of the blocks; true without error.
  bool construct() {
    ctrl.nstruct = static_cast<int32_t>(blocks_.size());
    ctrl.structur.allocate(ctrl.nstruct);
    for (int32_t i = 1; i <= ctrl.nstruct; ++i) ctrl.structur(i) = blocks_[static_cast<size_t>(i - 1)];
    fvstruct_mod::fvstruct_construct(list, ctrl, mesh, face, cell, node);
    return !fverror_mod::errstat;
  }

  /// The structure update at model time t.
  void update(double t = 0.0) {
    fvglobal_mod::t = t;
    fvstruct_mod::fvstruct_update(list, cell, face, atmos);
  }

  std::string file(const std::string& name, const std::string& text) { return write(name, text); }

  fvstruct_mod::struct_array list;
  fvatmos_type::fvatmos atmos;
  std::vector<fvctrl_type::structur> blocks_;
  int nx_ = 0, ny_ = 0;
};

}  // namespace structtest

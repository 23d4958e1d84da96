// A small depth-averaged model driven step by step from the test: a rectangle of unit squares
// built in the domain builder's order (mesh, cells, faces, vertices, materials), and the face and
// cell operations of one time step in the time loop's order, run on a chosen number of threads.
#pragma once

#include <omp.h>

#include <functional>

#include "mesh/fvnode_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace modeltest {

class ModelTest : public celltest::CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    // no bed friction, no Coriolis: what moves the water is the scheme under test
    ctrl.incl_bed_fric = false;
    ctrl.incl_cor = false;
  }

  /// Tracers with zero settling and decay.
  void tracers(int32_t n) {
    ctrl.ntrace = n;
    ctrl.trace.ws.allocate(n);
    ctrl.trace.Kd.allocate(n);
    ctrl.trace.water_age.allocate(n);
  }

  /// Build an nx by ny rectangle of squares of side dx (or of squares cut into two triangles)
  /// with bed zb(x, y) at the cell centroids and the water at rest at level eta, after the
  /// globals have been set from ctrl.
  bool build_rect(int nx, int ny, const std::function<float(double, double)>& zb, float eta,
                  bool quads = true, double dx = 1.0) {
    const meshtest::rect r(nx, ny, dx, 0.0, 0.0, quads);
    return build_mesh(meshtest::make_2dm(r.nodes, r.elems), zb, eta);
  }

  /// The same on the mesh of a .2dm text.
  bool build_mesh(const std::string& text, const std::function<float(double, double)>& zb, float eta) {
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvglobal_mod::spherical = false;
    fvgeo_type::fvmesh rm;
    if (!build(rm, text)) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
    const int32_t nu = fvglobal_mod::nu;
    fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, nu, mesh.Nmat, ctrl);
    fvcell_mod::fvcell_meshfill(cell, mesh);
    fvcell_mod::fvcell_matprops(cell, ctrl);
    if (fverror_mod::errstat) return false;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      cell.Zb(c) = zb(cell.ctrd(1, c), cell.ctrd(2, c));
      cell.U(1, c) = cell.dZ(c) = std::max(eta - cell.Zb(c), 0.0f);
    }
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF3}, nu, ctrl);
    fvnode_mod::fvnode_construct(node, mesh, nu);
    fvface_mod::fvface_fill(face, mesh, node.idx2, cell);
    fvcell_mod::fvcell_facefill(cell, face);
    fvcell_mod::fvcell_grad_wts(cell, face, node);
    fvface_mod::fvface_matprops(face, cell, ctrl);
    fvnode_mod::fvnode_update_bathy(node, fvnode_mod::cell_fields_of(cell));
    return !fverror_mod::errstat;
  }

  /// The post-step sequence: primitive variables, vertex and face states, gradients,
  /// reconstruction, second-order states and the status of faces and cells.
  void refresh() {
    fvcell_mod::fvcell_calc_uprim(cell);
    fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
    fvface_mod::fvface_setu(face, cell);
    fvface_mod::fvface_gradu(face, node);
    fvcell_mod::fvcell_reconstruct(cell, face, node);
    fvface_mod::fvface_setuk(face, cell);
    fvface_mod::fvface_facestat(face);
    fvcell_mod::fvcell_cellstat(cell, face, {});
  }

  /// One time step of length dt, then the post-step sequence.
  void step(float dt) {
    fvcell_mod::fvcell_reset_source(cell);
    fvface_mod::fvface_turb_horiz(face, dt);
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    fvface_mod::fvface_flux_visc(face, ctrl);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
    fvface_mod::fvface_limit_scalar_sides(face, cell, dt);
    fvface_mod::fvface_flux_scalar(face);
    fvface_mod::fvface_flux_total(face);
#pragma omp barrier
    fvcell_mod::fvcell_spaceint(cell, face, dt);
    fvface_mod::fvface_drying_flux_adjust(face, cell, dt);
    fvcell_mod::fvcell_drying_flux_adjust(cell, face);
    fvcell_mod::fvcell_timeint_depth(cell, dt);
    fvcell_mod::fvcell_timeint(cell, mesh, dt);
    refresh();
  }

  /// Prime, then n steps of dt inside one parallel region of the given team size.
  void run(int n, float dt, int threads) {
#pragma omp parallel num_threads(threads)
    {
      refresh();
      for (int s = 0; s < n && !fverror_mod::errstat; ++s) step(dt);
    }
  }

  /// Sum over the cells of area times component k (depth times concentration for a scalar).
  double content(int32_t k) const {
    double m = 0.0;
    for (int32_t c = 1; c <= cell.NC2; ++c) m += static_cast<double>(cell.A(c)) * cell.U(k, c);
    return m;
  }
};

}  // namespace modeltest

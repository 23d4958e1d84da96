// A small layered model driven step by step from the test: a rectangle of squares with sigma
// layers, salinity coupled to the density and the baroclinic pressure switched on, and the face
// and cell operations of one time step in the time loop's order (without mode splitting).
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "mesh/fvnode_mod.hpp"
#include "solver/fvwater_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace layeredtest {

class Layered : public celltest::CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    ctrl.incl_bed_fric = false;
    ctrl.incl_cor = false;
    ctrl.baroclinic = true;
    ctrl.incl_baroclinic_dp = true;
    ctrl.incl_sal = {true, true};
  }

  /// An nx by ny rectangle of squares of side dx, bed zb(x) at the nodes, sigma layers with the
  /// interior interfaces of the layer-file text (the SIGMA column), globals from ctrl.
  bool build_layers(int nx, int ny, double dx, const std::function<double(double)>& zb, const std::string& layers) {
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvglobal_mod::spherical = false;
    meshtest::rect r(nx, ny, dx, 0.0, 0.0, true);
    for (auto& n : r.nodes) n.z = zb(n.x);
    fvgeo_mod::mesh_settings s;
    s.layer_face_file = write("layers.csv", "SIGMA\n" + layers);
    s.vert_mesh_typ = 0;
    fvglobal_mod::is3d = true;
    fvglobal_mod::vert_mesh_typ = 0;
    fvgeo_type::fvmesh rm;
    if (!build(rm, meshtest::make_2dm(r.nodes, r.elems), s)) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
    const int32_t nu = fvglobal_mod::nu;
    fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, nu, mesh.Nmat, ctrl);
    fvcell_mod::fvcell_meshfill(cell, mesh);
    fvcell_mod::fvcell_matprops(cell, ctrl);
    fvnode_mod::fvnode_construct(node, mesh, nu);
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF3}, nu, ctrl);
    fvface_mod::fvface_fill(face, mesh, node.idx2, cell);
    fvcell_mod::fvcell_facefill(cell, face);
    fvface_mod::fvface_update_bathy(face, cell, mesh);
    return !fverror_mod::errstat;
  }

  /// Every column at rest with its surface at level eta and salinity sal(x, depth of the layer
  /// centre below the surface); then the states and densities of the next step.
  void start(float eta, const std::function<float(double, double)>& sal) {
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const float h = std::max(eta - cell.Zb(c), 0.0f);
      for (int32_t j = cell.idx3(c); j < cell.idx3(c) + cell.NL(c); ++j) {
        cell.U(1, j) = h;
        cell.U(2, j) = cell.U(3, j) = 0.0f;
      }
    }
    fvcell_mod::fvcell_update_dz(cell, mesh);
    const int32_t js = fvglobal_mod::jsal;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      double above = 0.0;
      for (int32_t j = cell.idx3(c); j < cell.idx3(c) + cell.NL(c); ++j) {
        cell.U(js, j) = cell.U(1, j) * sal(cell.ctrd(1, c), above + 0.5 * cell.dZ(j));
        above += cell.dZ(j);
      }
    }
    states();
  }

  /// The states the next step's fluxes read: primitive variables, densities, face states,
  /// reconstruction, status.
  void states() {
    fvcell_mod::fvcell_calc_uprim(cell);
    fvcell_mod::fvcell_density(cell, rhos);
    fvface_mod::fvface_setu(face, cell);
    fvcell_mod::fvcell_reconstruct(cell, face, node);
    fvface_mod::fvface_setuk(face, cell);
    fvface_mod::fvface_facestat(face);
    fvcell_mod::fvcell_cellstat(cell, face, {});
  }

  /// One time step of dt in the time loop's order.
  void step(float dt) {
    fvcell_mod::fvcell_reset_source(cell);
    fvcell_mod::fvcell_density(cell, rhos);
    fvface_mod::fvface_pressure(face, cell, nullptr);
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
    fvface_mod::fvface_limit_scalar_sides(face, cell, dt);
    fvface_mod::fvface_flux_scalar(face);
    fvface_mod::fvface_flux_total(face);
#pragma omp barrier
    fvcell_mod::fvcell_spaceint(cell, face, dt);
    fvface_mod::fvface_drying_flux_adjust(face, cell, dt);
    fvcell_mod::fvcell_drying_flux_adjust(cell, face);
    fvcell_mod::fvcell_timeint_depth(cell, dt);
    fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
    fvcell_mod::fvcell_vertflux(cell, dt, &ctrl);
    fvcell_mod::fvcell_timeint(cell, mesh, dt);
    states();
  }

  /// Largest layer speed of the wet columns [m s-1].
  double max_speed() const {
    double m = 0.0;
    for (int32_t j = 1; j <= cell.NC3; ++j) {
      const double h = cell.U(1, j);
      if (h > fvglobal_mod::hwet) m = std::max(m, std::hypot(double(cell.U(2, j)), double(cell.U(3, j))) / h);
    }
    return m;
  }

  fv::farray<float> rhos;  // no sediment
  double t_last = 0.0;
};

}  // namespace layeredtest

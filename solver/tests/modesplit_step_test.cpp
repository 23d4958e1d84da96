// Whole mode-split steps on tiny closed meshes, in the driver's order: the main set's layer flux,
// the external sub-loop on the depth-averaged copies, the averaging and the correction, and the
// main cell step.  Still water over an uneven bed stays at rest, the volume is conserved, a run
// without layers agrees with the same run without mode splitting, and the results do not depend
// on the number of threads.
#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/fvnode_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

/// A 6 x 3 grid of 10 m squares whose bed rises in x with a step between the third and fourth
/// column of cells; with a bank, the last column of cells stands at the bank's level.
std::string channel_2dm(double bank = -99.0) {
  meshtest::rect r(6, 3, 10.0, 0.0, 0.0, true);
  for (auto& n : r.nodes) {
    n.z = -3.0 + 0.02 * n.x + (n.x > 25.0 ? 0.8 : 0.0) + 0.05 * n.y;
    if (n.x > 45.0) n.z = std::max(n.z, bank);
  }
  return meshtest::make_2dm(r.nodes, r.elems);
}

class ModeSplitStep : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    // bed friction with a Manning n of 0.025
    ctrl.global_bottom_roughness = 0.025f;
  }

  /// Main records, external-mode copies and the vertex record of a mesh; sigma layers from the
  /// layer-face CSV when given.
  bool build_run(const std::string& text, const std::string& layers = "") {
    fvgeo_mod::mesh_settings s;
    if (!layers.empty()) {
      s.layer_face_file = write("layers.csv", layers);
      s.vert_mesh_typ = 0;
      fvglobal_mod::is3d = true;
      fvglobal_mod::vert_mesh_typ = 0;
    }
    fvgeo_type::fvmesh rm;
    mesh = fvgeo_type::fvmesh{};
    node = fvnode_type::fvnode{};
    if (!build(rm, text, s)) return false;
    fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
    const int32_t nu = fvglobal_mod::nu;
    fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, nu, mesh.Nmat, ctrl);
    fvcell_mod::fvcell_meshfill(cell, mesh);
    fvcell_mod::fvcell_matprops(cell, ctrl);
    fvnode_mod::fvnode_construct(node, mesh, nu);
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF3}, nu, ctrl);
    fvface_mod::fvface_fill(face, mesh, node.idx2, cell);
    fvcell_mod::fvcell_facefill(cell, face);
    fvcell_mod::fvcell_construct(ecell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, 3, 1, ctrl, true);
    fvcell_mod::fvcell_meshfill(ecell, mesh);
    fvcell_mod::fvcell_matprops(ecell, ctrl);
    fvface_mod::fvface_construct(eface, {mesh.NF2, mesh.NF3}, 3, ctrl, true);
    fvface_mod::fvface_fill(eface, mesh, fv::farray<int32_t>{}, ecell);
    fvcell_mod::fvcell_facefill(ecell, eface);
    fvface_mod::fvface_update_bathy(face, cell, mesh);
    fvface_mod::fvface_update_bathy(eface, ecell, mesh);
    return !fverror_mod::errstat;
  }

  /// Every column at rest with the water level eta(x, y), then the states of the next flux step.
  template <typename Level>
  void start(Level eta) {
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const float h = std::max(eta(cell.ctrd(1, c), cell.ctrd(2, c)) - cell.Zb(c), 0.0f);
      for (int32_t j = cell.idx3(c); j < cell.idx3(c) + cell.NL(c); ++j) {
        cell.U(1, j) = h;
        cell.U(2, j) = cell.U(3, j) = 0.0f;
      }
    }
    fvcell_mod::fvcell_update_dz(cell, mesh);
    states(cell, face);
  }

  /// The states the next step's fluxes read: primitive variables, face states, status.
  void states(fvcell_type::fvcell& c, fvface_type::fvface& f) {
    fvcell_mod::fvcell_calc_uprim(c);
    fvface_mod::fvface_setu(f, c);
    fvcell_mod::fvcell_reconstruct(c, f, node);
    fvface_mod::fvface_facestat(f);
    fvcell_mod::fvcell_cellstat(c, f, {});
  }

  /// Flux totals through the cell update of one record over dt.
  void cell_step(fvcell_type::fvcell& c, fvface_type::fvface& f, float dt) {
    fvface_mod::fvface_flux_total(f);
    // the structure face flows, which begin with a barrier, stand here in the time loop
#pragma omp barrier
    fvcell_mod::fvcell_spaceint(c, f, dt);
    fvface_mod::fvface_drying_flux_adjust(f, c, dt);
    fvcell_mod::fvcell_drying_flux_adjust(c, f);
    fvcell_mod::fvcell_timeint_depth(c, dt);
    fvcell_mod::fvcell_turb_vert(c, t_last, 0.0f);
    fvcell_mod::fvcell_vertflux(c, dt, &ctrl);
    fvcell_mod::fvcell_timeint(c, mesh, dt);
  }

  /// One internal step of dt in nsub external sub-steps.  Every thread calls it.
  void split_step(float dt, int nsub) {
    fvcell_mod::fvcell_reset_source(cell);
    fvface_mod::fvface_pressure(face, cell, nullptr);
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
#pragma omp single
    {
      exit_flag = false;
      summed = 0.0f;
    }
    fvcell_mod::fvcell_reset_external_mode(ecell, cell);
    fvface_mod::fvface_reset_external_mode(eface, face);
    states(ecell, eface);
    const float dts = dt / static_cast<float>(nsub);
    for (int k = 1;; ++k) {
      fvface_mod::fvface_flux_external_invisc(eface, ctrl, &face);
#pragma omp single
      summed += dts;
      fvface_mod::fvface_integrate_invisc_flux(eface, dts, exit_flag);
      cell_step(ecell, eface, dts);
      if (k == nsub || exit_flag || fverror_mod::errstat) break;
      states(ecell, eface);
    }
#pragma omp barrier
    const float dti = summed;
    fvface_mod::fvface_average_invisc_flux(eface, dti);
    fvface_mod::fvface_correct_internal_mode(face, eface);
    cell_step(cell, face, dti);
    states(cell, face);
  }

  /// The same step without mode splitting: the Roe flux on the main set.
  void single_step(float dt) {
    fvcell_mod::fvcell_reset_source(cell);
    fvface_mod::fvface_pressure(face, cell, nullptr);
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
    cell_step(cell, face, dt);
    states(cell, face);
  }

  /// Sum of A h over the columns (the volume), in double precision.
  double volume(const fvcell_type::fvcell& c) const {
    double v = 0.0;
    for (int32_t i = 1; i <= c.NC2; ++i) v += double(c.A(i)) * c.U(1, c.idx3(i));
    return v;
  }
  /// Largest layer speed of the wet columns of the main record.
  double max_speed() const {
    double m = 0.0;
    for (int32_t j = 1; j <= cell.NC3; ++j) {
      const double h = cell.U(1, j);
      if (h > fvglobal_mod::hwet) m = std::max(m, std::hypot(double(cell.U(2, j)), double(cell.U(3, j))) / h);
    }
    return m;
  }

  fvcell_type::fvcell ecell;
  fvface_type::fvface eface;
  double t_last = 0.0;
  bool exit_flag = false;
  float summed = 0.0f;
};

TEST_F(ModeSplitStep, StillWaterOverAnUnevenBedStaysAtRestAlsoBesideADryBank) {
  for (const bool bank : {false, true}) {
    for (const std::string layers : {"", "SIGMA\n0.7\n0.3\n"}) {
      const std::string what = std::string(layers.empty() ? "2D" : "3 layers") + (bank ? ", bank" : "");
      ASSERT_TRUE(build_run(channel_2dm(bank ? 1.0 : -99.0), layers)) << err();
      start([](double, double) { return 0.5f; });
      for (int n = 0; n < 20; ++n) split_step(2.0f, 4);
      ASSERT_FALSE(fverror_mod::errstat) << err();
      EXPECT_LT(max_speed(), 1e-5) << what;
      for (int32_t c = 1; c <= cell.NC2; ++c) {
        const float h = cell.U(1, cell.idx3(c));
        ASSERT_TRUE(std::isfinite(h)) << what << " cell " << c;
        if (cell.Zb(c) > 0.5f) {
          EXPECT_LT(h, 1e-6) << what << " cell " << c;  // the bank stays dry
          continue;
        }
        EXPECT_NEAR(cell.Zb(c) + h, 0.5, 1e-5) << what << " cell " << c;
        EXPECT_NEAR(ecell.Zb(c) + ecell.U(1, c), 0.5, 1e-5) << what << " cell " << c;
      }
    }
  }
}

TEST_F(ModeSplitStep, VolumeIsConservedAndBothModesEndWithTheSameDepths) {
  // A wave 0.4 m high in a closed basin; the second pair of runs sends it up a bank at 0.6 m
  // that it wets and leaves again, through the drying limits of both modes.
  for (const double bank : {-99.0, 0.6}) {
    for (const std::string layers : {"", "SIGMA\n0.6\n0.25\n"}) {
      const std::string what = std::string(layers.empty() ? "2D" : "3 layers") + (bank > 0 ? ", bank" : "");
      ASSERT_TRUE(build_run(channel_2dm(bank), layers)) << err();
      start([](double x, double) { return static_cast<float>(0.2 * std::cos(x * 3.14159265 / 60.0)) + 0.5f; });
      const double v0 = volume(cell);
      double speed = 0.0, wetted = 0.0;
      for (int n = 1; n <= 30; ++n) {
        split_step(2.0f, 4);
        ASSERT_FALSE(fverror_mod::errstat) << err();
        EXPECT_NEAR(volume(cell), v0, 2e-6 * v0) << what << " step " << n;
        EXPECT_NEAR(volume(ecell), v0, 2e-6 * v0) << what << " step " << n;
        for (int32_t c = 1; c <= cell.NC2; ++c) {
          ASSERT_NEAR(cell.U(1, cell.idx3(c)), ecell.U(1, c), 2e-5) << what << " step " << n << " cell " << c;
          if (cell.Zb(c) > 0.5f) wetted = std::max(wetted, double(cell.U(1, cell.idx3(c))));
        }
        speed = std::max(speed, max_speed());
      }
      EXPECT_GT(speed, 0.05) << what;  // the wave is moving
      if (bank > 0) {
        EXPECT_GT(wetted, 0.01) << what;
      }
    }
  }
}

TEST_F(ModeSplitStep, RunWithoutLayersAgreesWithTheSameRunWithoutModeSplitting) {
  // Without layers the internal step takes the external mode's averaged fluxes, so 10 internal
  // steps of 4 sub-steps follow 40 plain steps of the sub-step length (a 0.2 m wave, speeds up
  // to 0.2 m/s).  Without bed friction they agree to rounding; with it the split run holds the
  // friction factor for the internal step, which costs O(dt Sf): within 1e-4 m of depth and 0.2 %
  // of the largest discharge after 20 s.
  struct row {
    bool friction;
    double depth_tol, q_tol;  // [m], fraction of the largest discharge
  };
  const auto level = [](double x, double y) {
    return static_cast<float>(0.15 * std::cos(x * 3.14159265 / 60.0) + 0.05 * std::sin(y * 3.14159265 / 30.0)) +
           0.5f;
  };
  for (const row& r : {row{false, 1e-6, 1e-5}, row{true, 1e-4, 2e-3}}) {
    fvglobal_mod::incl_bed_fric = r.friction;
    fvglobal_mod::mode_split = true;
    ASSERT_TRUE(build_run(channel_2dm())) << err();
    start(level);
    for (int n = 0; n < 10; ++n) split_step(2.0f, 4);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    const fv::farray<float, 2> split = cell.U;
    fvglobal_mod::mode_split = false;
    ASSERT_TRUE(build_run(channel_2dm())) << err();
    start(level);
    for (int n = 0; n < 40; ++n) single_step(0.5f);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    double qmax = 0.0;
    for (int32_t c = 1; c <= cell.NC2; ++c) qmax = std::max(qmax, std::hypot(double(cell.U(2, c)), double(cell.U(3, c))));
    ASSERT_GT(qmax, 0.1);
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      EXPECT_NEAR(split(1, c), cell.U(1, c), r.depth_tol) << "cell " << c << " friction " << r.friction;
      EXPECT_NEAR(split(2, c), cell.U(2, c), r.q_tol * qmax) << "cell " << c << " friction " << r.friction;
      EXPECT_NEAR(split(3, c), cell.U(3, c), r.q_tol * qmax) << "cell " << c << " friction " << r.friction;
    }
  }
  fvglobal_mod::mode_split = true;
}

TEST_F(ModeSplitStep, LayeredStepsGiveTheSameBitsOnOneThreadAndOnMany) {
  std::vector<float> reference;
  for (int threads : {1, 2, 3, 8}) {
    ASSERT_TRUE(build_run(channel_2dm(), "SIGMA\n0.75\n0.5\n0.2\n")) << err();
    start([](double x, double y) { return static_cast<float>(0.3 * std::cos(x / 20.0) * std::cos(y / 15.0)) + 0.5f; });
    t_last = 0.0;
#pragma omp parallel num_threads(threads)
    {
      for (int n = 0; n < 4; ++n) split_step(2.0f, 4);
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    std::vector<float> state(cell.U.begin(), cell.U.end());
    state.insert(state.end(), cell.dZ.begin(), cell.dZ.end());
    state.insert(state.end(), ecell.U.begin(), ecell.U.end());
    state.insert(state.end(), face.FiL.begin(), face.FiL.end());
    state.insert(state.end(), cell.zface.FiV.begin(), cell.zface.FiV.end());
    if (reference.empty()) {
      reference = state;
    } else {
      ASSERT_EQ(state.size(), reference.size());
      EXPECT_EQ(std::memcmp(state.data(), reference.data(), state.size() * sizeof(float)), 0)
          << threads << " threads";
    }
  }
}

}  // namespace

// A small cell record, atmosphere and particle stand-in for the host-side coupling tests, with
// the global layout parameters they need and the error state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "particles/fvptm_class.hpp"
#include "solver/fvcell_type.hpp"

namespace fvwq_test {

/// Columns of the given layers (surface first), NU rows: depth, velocities, salinity,
/// temperature, two sediment fractions, two constituents.
inline fvcell_type::fvcell make_cell(const std::vector<int32_t>& layers) {
  fvcell_type::fvcell c;
  c.NC2 = static_cast<int32_t>(layers.size());
  int32_t nc3 = 0;
  for (int32_t n : layers) nc3 += n;
  c.NC3 = nc3;
  c.NU = 9;
  c.NL.allocate(c.NC2);
  c.idx3.allocate(c.NC2);
  int32_t next = 1;
  for (int32_t j = 1; j <= c.NC2; ++j) {
    c.NL(j) = layers[static_cast<size_t>(j - 1)];
    c.idx3(j) = next;
    next += c.NL(j);
  }
  c.dZ.allocate(nc3);
  c.U.allocate(c.NU, nc3);
  c.Uprim.allocate(c.NU, nc3);
  c.utau_b.allocate(c.NC2);
  c.utau_s.allocate(c.NC2);
  c.A.allocate(c.NC2);
  c.Zb.allocate(c.NC2);
  c.material.allocate(1, c.NC2);
  for (int32_t j = 1; j <= c.NC2; ++j) {
    c.A(j) = 100.0f * j;
    c.Zb(j) = -1.0f * j;
    c.material(1, j) = j;
  }
  return c;
}

/// The rows of make_cell as the run's layout, and the reference state.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace fvglobal_mod;
    saved = {jsal, jtemp, jsed1, nsed, jwq1, nwq, tform};
    saved_t = t;
    saved_3d = is3d;
    saved_hw = hardware_target;
    jsal = 4;
    jtemp = 5;
    jsed1 = 6;
    nsed = 2;
    jwq1 = 8;
    nwq = 2;
    tform = 0;
    is3d = false;
    hardware_target = 0;
    fverror_mod::reset_for_tests();
  }
  void TearDown() override {
    using namespace fvglobal_mod;
    jsal = saved[0];
    jtemp = saved[1];
    jsed1 = saved[2];
    nsed = saved[3];
    jwq1 = saved[4];
    nwq = saved[5];
    tform = saved[6];
    t = saved_t;
    is3d = saved_3d;
    hardware_target = saved_hw;
    fverror_mod::reset_for_tests();
  }
  std::vector<int32_t> saved;
  double saved_t = 0.0;
  bool saved_3d = false;
  int32_t saved_hw = 0;
};

/// A particle model with no groups; its hand-over status is chosen by the test.
struct no_particles final : fvptm_class::fvptm_ {
  int32_t copy_status = 0;
  int copies = 0, returns = 0;
  void construct(const fvptm_class::host_arrays&) override {}
  void destruct() override {}
  void initialise() override {}
  bool will_update() override { return false; }
  void update() override {}
  void eulerian_density(std::span<float>, int32_t, bool) override {}
  void write_restart() override {}
  void wq_copy(std::string_view, int32_t, int32_t& npart, fv::farray<int32_t, 2>& istat, fv::farray<double, 2>& tstat,
               fv::farray<double, 2>& prop, fv::farray<double, 2>& mass, int32_t& status) override {
    ++copies;
    npart = 0;
    if (copy_status == 0) {
      istat.allocate(4, 0);
      tstat.allocate(2, 0);
      prop.allocate(6, 0);
      mass.allocate(2, 0);
    }
    status = copy_status;
  }
  void wq_update(const fv::farray<double, 2>&) override { ++returns; }
};

}  // namespace fvwq_test

// A host for the column driver in tests: a mesh of columns with given layer counts, every array
// the driver binds, a "bgm.nml" written from a text, and the three set-up calls.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libwqm-fv/fv_wq.hpp"

namespace column_test {

struct host_arrays {
  fv::farray<double, 2> cc, diag, rad;
  fv::farray<int32_t> surf, benth;
  fv::farray<double> temp, sal, rho, thick, tss, vvel, hvel, extc, area, i_0, longwave, wind, rain, air_temp,
      humidity, ustar_bed, ustar_surf, uorb, wv_t, depth, bathy, biodrag, shade, rainloss;
  fv::farray<int32_t, 2> mat;
  fv::farray<fv::flogical> active;
  int32_t nc3 = 0, nc2 = 0;

  /// Columns with the given layer counts, each layer `h` m thick.
  void build(const std::vector<int32_t>& layers, double h = 1.0) {
    nc2 = static_cast<int32_t>(layers.size());
    nc3 = 0;
    for (int32_t n : layers) nc3 += n;
    surf.allocate(nc2);
    benth.allocate(nc2);
    int32_t next = 1;
    for (int32_t c = 1; c <= nc2; ++c) {
      surf(c) = next;
      next += layers[static_cast<size_t>(c - 1)];
      benth(c) = next - 1;
    }
    for (auto* a : {&temp, &sal, &rho, &thick, &tss, &vvel, &hvel, &extc, &depth}) a->allocate(nc3);
    for (auto* a : {&area, &i_0, &longwave, &wind, &rain, &air_temp, &humidity, &ustar_bed, &ustar_surf, &uorb,
                    &wv_t, &bathy, &biodrag, &shade, &rainloss})
      a->allocate(nc2);
    temp.fill(20.0);
    rho.fill(1000.0);
    thick.fill(h);
    area.fill(1.0);
    rad.allocate(3, nc3);
    mat.allocate(1, nc2);
    mat.fill(1);
    active.allocate(nc2);
    active.fill(fv::ftrue);
  }
  fv_wq::env_links links() {
    return fv_wq::env_links{&temp,     &sal,      &rho,       &thick,    &tss,        &rad,   &vvel,
                            &hvel,     &extc,     &area,      &i_0,      &longwave,   &wind,  &rain,
                            &air_temp, &humidity, &ustar_bed, &ustar_surf, &uorb,     &wv_t,  &depth,
                            &bathy,    &mat,      &active,    &biodrag,  &shade,      &rainloss};
  }
};

/// A fresh working folder and driver for each test.
class DriverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fv_wq::reset_for_tests();
    dir = std::filesystem::temp_directory_path() /
          ("bgc_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    fv_wq::reset_for_tests();
    std::filesystem::remove_all(dir);
  }
  std::string folder() const { return dir.string() + "/"; }
  /// "bgm.nml" with the given groups after an empty &bgm_bio (a group not found leaves the file
  /// at its end, so the driver's first group must be there).
  void write_nml(const std::string& text, bool with_bio = true) {
    std::ofstream(dir / "bgm.nml") << (with_bio ? "&bgm_bio\n/\n" : "") << text;
  }

  /// The model set-up on the written "bgm.nml"; the status.
  int32_t init(int32_t del_nmls = 0) {
    int32_t err = 0;
    ::testing::internal::CaptureStdout();
    fv_wq::fvwq_init_models(222, folder(), nwq, nben, ndiag, names, bennames, diagnames, err, errmsg, del_nmls);
    setup_output = ::testing::internal::GetCapturedStdout();
    return err;
  }
  /// Host arrays sized from the counts, then bound; the status.
  int32_t bind(const std::vector<int32_t>& layers, double dt, double h = 1.0) {
    host.build(layers, h);
    host.cc.allocate(nwq + nben, host.nc3);
    host.diag.allocate(ndiag, host.nc3);
    int32_t err = 0;
    fv_wq::fvwq_init_var_models(host.nc3, host.cc, host.diag, nwq, nben, host.surf, host.benth, err, errmsg);
    if (err == 0) fv_wq::fvwq_set_env_models(dt, host.links());
    return err;
  }
  void step(int times = 1) {
    for (int i = 0; i < times; ++i) fv_wq::fvwq_do_models(host.nc3, host.nc2);
  }
  /// Row of the state (or diagnostic) variable of a full name.
  static int32_t row_of(const fv::farray<std::string>& list, const std::string& name) {
    for (int32_t i = 1; i <= list.size(); ++i)
      if (list(i) == name) return i;
    return 0;
  }

  std::filesystem::path dir;
  int32_t nwq = 0, nben = 0, ndiag = 0;
  fv::farray<std::string> names, bennames, diagnames;
  std::string errmsg, setup_output;
  host_arrays host;
};

}  // namespace column_test

// A sediment model object on a row of n square columns of 10 m side (100 m2) between walls,
// joined by n - 1 faces (face f between columns f and f + 1, normal +x), each column nl water
// layers deep, built from the text of a sediment control file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "sediment/tests/fvsed_test_globals.hpp"

namespace sed_test {

class SedRow : public ::testing::Test {
 protected:
  int n = 3, nl = 1, nsed = 0;
  std::string dir;
  // Host fields, sized by build(); tests set them before or between the calls they make.
  std::vector<int32_t> idx3, idx2, nlv, mat, faces, fidx, fcell, stat;
  std::vector<float> fsign, area, dz, fn, fl, cfl, ls, h, u, v, conc, temp, sal, zb, grad, mb, wave, nu;
  fvsed_mod::fvsed sed;
  fvsed_class::host_arrays host;

  void SetUp() override {
    set_sediment_test_globals();
    fvsed_mod::fvsed_ctrl{}.ctrl_initialise();
    fvglobal_mod::set_sedrstfil("");
    fvglobal_mod::t = 0.0;
    fvglobal_mod::hdry = 0.01f;
    dir = (std::filesystem::temp_directory_path() / ("fvsed_row_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    sed.destruct();
    fvsed_mod::ctrl.ctrl_destruct();
    std::filesystem::remove_all(dir);
    fverror_mod::reset_for_tests();
  }

  /// Read the control text and size the host fields: still water 1 m deep over a bed at -1 m.
  bool read(const std::string& text) {
    const std::string p = dir + "/row.fvsed";
    std::ofstream(p) << text;
    testing::internal::CaptureStdout();
    fvsed_mod::ctrl.ctrl_construct(p, "row", 0, 0.0);
    testing::internal::GetCapturedStdout();
    if (fverror_mod::errstat) return false;
    nsed = fvsed_mod::ctrl.ngroups;
    const int nc3 = n * nl, nf = n - 1;
    idx3.assign(n, 0);
    nlv.assign(n, nl);
    idx2.assign(nc3, 0);
    for (int c = 1; c <= n; ++c) {
      idx3[c - 1] = (c - 1) * nl + 1;
      for (int l = 0; l < nl; ++l) idx2[(c - 1) * nl + l] = c;
    }
    mat.assign(n, 1);
    faces.assign(4 * nc3, 0);
    fsign.assign(4 * nc3, 0.0f);
    for (int c = 1; c <= n; ++c) {
      const int k0 = idx3[c - 1] - 1;
      if (c > 1) faces[4 * k0] = c - 1, fsign[4 * k0] = -1.0f;
      if (c < n) faces[4 * k0 + 1] = c, fsign[4 * k0 + 1] = 1.0f;
    }
    fidx.resize(nf);
    fcell.resize(2 * nf);
    for (int f = 1; f <= nf; ++f) {
      fidx[f - 1] = f;
      fcell[2 * (f - 1)] = idx3[f - 1];
      fcell[2 * (f - 1) + 1] = idx3[f];
    }
    stat.assign(nf, -1);
    fn.assign(2 * nf, 0.0f);
    for (int f = 0; f < nf; ++f) fn[2 * f] = 1.0f;
    fl.assign(nf, 10.0f);
    cfl.assign(nf, 10.0f);
    ls.assign(nf, 10.0f);
    area.assign(n, 100.0f);
    dz.assign(nc3, 1.0f / nl);
    h.assign(nc3, 1.0f);
    u.assign(nc3, 0.0f);
    v.assign(nc3, 0.0f);
    conc.assign(nsed * nc3, 0.0f);
    temp.assign(nc3, 20.0f);
    sal.assign(nc3, 0.0f);
    zb.assign(n, -1.0f);
    grad.assign(2 * n, 0.0f);
    mb.assign(nsed * n, 0.0f);
    wave.assign(5 * n, 0.0f);
    nu.assign(n + nc3, 0.0f);
    return true;
  }

  /// Build and initialise the object on the host fields; true without error.
  bool construct() {
    fvsed_class::host_arrays& a = host;
    const int nc3 = n * nl;
    a.nc2 = n;
    a.nc3 = nc3;
    a.nf = a.nf3 = n - 1;
    a.idx3 = idx3.data();
    a.idx2 = idx2.data();
    a.nl = nlv.data();
    a.mat = {mat.data(), 1, n};
    a.faces = {faces.data(), 4, nc3};
    a.fsign = {fsign.data(), 4, nc3};
    a.area = area.data();
    a.dz = dz.data();
    a.face_idx3 = a.face_idx2 = fidx.data();
    a.face_cell = {fcell.data(), 2, n - 1};
    a.face_n = {fn.data(), 2, n - 1};
    a.face_l = fl.data();
    a.cfl_dx = cfl.data();
    a.lsmag = ls.data();
    a.bedload_stat = stat.data();
    a.h = {h.data(), 1};
    a.u = {u.data(), 1};
    a.v = {v.data(), 1};
    a.conc = {conc.data(), nsed, nc3};
    a.temp = {temp.data(), 1};
    a.sal = {sal.data(), 1};
    a.zb = zb.data();
    a.gradzb = {grad.data(), 2, n};
    a.mb = {mb.data(), nsed, n};
    a.wave = {wave.data(), 5, n};
    a.nu = {nu.data(), 1};
    sed.construct(a);
    if (fverror_mod::errstat) return false;
    sed.initialise();
    return !fverror_mod::errstat;
  }

  bool build(const std::string& text) { return read(text) && construct(); }

  /// Mass of fraction s in the bed of column c [kg m-2].
  float bed_mass(int c, int s = 1) const {
    float m = 0.0f;
    const fvsed_mod::fvsed_bed& b = sed.bed[static_cast<size_t>(c - 1)];
    for (int l = 0; l < b.nlayers; ++l) m += b.layers[static_cast<size_t>(l)].mass[static_cast<size_t>(s - 1)];
    return m;
  }
  /// Set the mass of every fraction of layer l of column c and refresh the column.
  void set_layer(int c, int l, const std::vector<float>& m) {
    fvsed_mod::fvsed_bed& b = sed.bed[static_cast<size_t>(c - 1)];
    b.layers[static_cast<size_t>(l - 1)].mass = m;
    fvsed_mod::recompute_bed(b, sed.grp);
  }
};

}  // namespace sed_test

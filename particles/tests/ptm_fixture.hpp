// Particle test helpers: reading a particle control file into the module's control record with
// its log, and a small host model (a rectangle of square cells, one layer) for the model object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "particles/fvptm_mod.hpp"

namespace ptm_test {

class PtmFile : public ::testing::Test {
 protected:
  testutil::TempDir dir;
  std::string log;

  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
    fvglobal_mod::set_path(dir.path() + "/");
    fvglobal_mod::update_t(0.0);
    fvptm_mod::ctrl.ctrl_destruct();
    fvptm_mod::fvptm_ctrl{}.ctrl_initialise();
  }
  void TearDown() override {
    fvlog_mod::closelog();
    fvptm_mod::ctrl.ctrl_destruct();
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
  }
  void write(const std::string& name, const std::string& text) {
    const std::string p = dir.file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    testutil::write_file(p, text);
  }
  /// Read the particle control file `name` holding `text` (time format 0, reference 0); true
  /// when no error was raised.
  bool read(const std::string& text, const std::string& name = "run.fvptm") {
    write(name, text);
    fvlog_mod::openlog(dir.file("run.fvc"), dir.path() + "/", "run");
    fvptm_class::ctrl->ctrl_construct(name, "run", 0, 0.0);
    fvlog_mod::closelog();
    log = testutil::read_file(dir.file("run.log"));
    return !fverror_mod::errstat.load();
  }
  bool logged(const std::string& line) const {
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l == line) return true;
    }
    return false;
  }
  int count(const std::string& line) const {
    std::istringstream in(log);
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
  }
};

/// A basin of nx by ny square cells of side h from (x0, y0), one layer of depth depth and flow
/// (u, v); the host arrays of the particle model refer to its storage.
struct host_model {
  int nx = 10, ny = 4;
  double h = 10.0, x0 = 0.0, y0 = 0.0;
  float depth = 2.0f, u = 0.0f, v = 0.0f, zb = -2.0f;
  int wave_rows = 5;  ///< 12 for a wave field with Stokes transport and kh
  int ghosts = 0;     ///< ghost columns the host's column arrays carry after the real ones
  std::vector<int32_t> nodestrings;  // packed: number, nodes..., last negated

  fv::farray<int32_t> idx3, nl, nv;
  fv::farray<int32_t, 2> cnode, mat, adj;
  fv::farray<double, 2> xy;
  std::vector<float> area, dz, hh, uu, vv, ww, zbv, grad, wind, wave, nu, sal, temp, light, wq;

  int nc() const { return nx * ny; }
  int cell(int i, int j) const { return j * nx + i + 1; }  // i, j from 0
  int node(int i, int j) const { return j * (nx + 1) + i + 1; }

  fvptm_class::host_arrays build() {
    const int n = nc();
    idx3.allocate(n + ghosts);
    nl.allocate(n + ghosts);
    nv.allocate(n + ghosts);
    for (int g = n + 1; g <= n + ghosts; ++g) {
      idx3(g) = g;
      nl(g) = 1;
      nv(g) = 4;
    }
    cnode.allocate(4, n);
    mat.allocate(1, n);
    adj.allocate(4, n);
    adj.fill(0);
    mat.fill(1);
    xy.allocate(2, (nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        xy(1, node(i, j)) = x0 + i * h;
        xy(2, node(i, j)) = y0 + j * h;
      }
    }
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const int c = cell(i, j);
        idx3(c) = c;
        nl(c) = 1;
        nv(c) = 4;
        cnode(1, c) = node(i, j);
        cnode(2, c) = node(i + 1, j);
        cnode(3, c) = node(i + 1, j + 1);
        cnode(4, c) = node(i, j + 1);
        if (j > 0) adj(1, c) = cell(i, j - 1);
        if (i < nx - 1) adj(2, c) = cell(i + 1, j);
        if (j < ny - 1) adj(3, c) = cell(i, j + 1);
        if (i > 0) adj(4, c) = cell(i - 1, j);
      }
    }
    const auto fillv = [&](std::vector<float>& a, size_t k, float v) { a.assign(k, v); };
    fillv(area, n, static_cast<float>(h * h));
    fillv(dz, n, depth);
    fillv(hh, n, depth);
    fillv(uu, n, u);
    fillv(vv, n, v);
    fillv(ww, n, 0.0f);
    fillv(zbv, n, zb);
    fillv(grad, 2 * n, 0.0f);
    fillv(wind, 2 * n, 0.0f);
    fillv(wave, static_cast<size_t>(wave_rows) * n, 0.0f);
    fillv(nu, 2 * n, 0.0f);
    fillv(sal, n, 35.0f);
    fillv(temp, n, 20.0f);
    fillv(light, 2 * n, 0.0f);
    fillv(wq, n, 0.0f);
    fvptm_class::host_arrays a;
    a.nc2 = n;
    a.idx3 = &idx3;
    a.nl = &nl;
    a.nv = &nv;
    a.cnode = &cnode;
    a.mat = &mat;
    a.adj = &adj;
    a.node_xy = &xy;
    a.nodestrings = nodestrings;
    a.window[0] = 0.0;
    a.window[1] = 36000.0;
    const auto view = [](const std::vector<float>& v) { return fvptm_class::view{v.data(), 1, static_cast<int32_t>(v.size())}; };
    a.area = view(area);
    a.dz = view(dz);
    a.h = view(hh);
    a.u = view(uu);
    a.v = view(vv);
    a.w = view(ww);
    a.zb = view(zbv);
    a.gradzb = {grad.data(), 2, n};
    a.wind = {wind.data(), 2, n};
    a.wave = {wave.data(), wave_rows, n};
    a.nu = view(nu);
    a.sal = view(sal);
    a.temp = view(temp);
    a.light = view(light);
    a.wq = {wq.data(), 1, n};
    return a;
  }
  /// The west (x = x0) side as packed nodestring `id`.
  void west_nodestring(int id) {
    nodestrings.push_back(id);
    for (int j = 0; j <= ny; ++j) nodestrings.push_back(j == ny ? -node(0, j) : node(0, j));
  }
};

}  // namespace ptm_test

// Shared pieces of the output tests: a fixture with a fresh error state, a temporary model folder
// and a conserved-variable layout, and a tiny hand-built domain (a unit square and a right
// triangle) whose cell record is filled by hand so every value is known.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/tests/fvnode_fixture.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace outtest {

/// The lines of a text file, without their line ends.
inline std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

/// Whether a value is the outputs' missing value (any NaN counts here; the bits are tested
/// where they matter).
inline bool is_nan(float v) { return std::isnan(v); }

/// The run parameters the outputs read, saved and restored around each test.
struct saved_globals {
  int32_t nu, jsal, jtemp, nsed, jsed1, ntrace, jtra1, nwq, jwq1, tform;
  double t, tzero;
  float h_dsp, hdry, rho0;
  bool incl_visc, spherical;
  std::array<bool, 2> incl_sal, incl_temp, incl_sed;
  void save() {
    namespace g = fvglobal_mod;
    *this = {g::nu,    g::jsal,  g::jtemp, g::nsed,      g::jsed1,     g::ntrace,   g::jtra1,     g::nwq,
             g::jwq1,  g::tform, g::t,     g::tzero,     g::h_dsp,     g::hdry,     g::rho0,      g::incl_visc,
             g::spherical, g::incl_sal, g::incl_temp, g::incl_sed};
  }
  void restore() const {
    namespace g = fvglobal_mod;
    g::nu = nu, g::jsal = jsal, g::jtemp = jtemp, g::nsed = nsed, g::jsed1 = jsed1;
    g::ntrace = ntrace, g::jtra1 = jtra1, g::nwq = nwq, g::jwq1 = jwq1, g::tform = tform;
    g::t = t, g::tzero = tzero, g::h_dsp = h_dsp, g::hdry = hdry, g::rho0 = rho0;
    g::incl_visc = incl_visc, g::spherical = spherical;
    g::incl_sal = incl_sal, g::incl_temp = incl_temp, g::incl_sed = incl_sed;
  }
};

/// Conserved layout: depth, two momentum components, salinity (4), temperature (5), one
/// sediment fraction (6), one tracer (7).
inline void layout_with_scalars() {
  using namespace fvglobal_mod;
  nu = 7, jsal = 4, jtemp = 5, nsed = 1, jsed1 = 6, ntrace = 1, jtra1 = 7, nwq = 0, jwq1 = 0;
  incl_sal = {true, false}, incl_temp = {true, false}, incl_sed = {true, false};
}

/// Depth and momentum only.
inline void layout_bare() {
  using namespace fvglobal_mod;
  nu = 3, jsal = 0, jtemp = 0, nsed = 0, jsed1 = 0, ntrace = 0, jtra1 = 0, nwq = 0, jwq1 = 0;
  incl_sal = {false, false}, incl_temp = {false, false}, incl_sed = {false, false};
}

class OutputTest : public nodetest::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    globals.save();
    fvglobal_mod::t = 0.0;
    fvglobal_mod::tform = 0;
    fvglobal_mod::tzero = 0.0;
    fvglobal_mod::h_dsp = 0.01f;
    fvglobal_mod::rho0 = 1000.0f;
    layout_bare();
  }
  void TearDown() override {
    outputs = {};
    globals.restore();
    NodeTest::TearDown();
  }

  /// The cell record of the square (cell 1, area 1, centroid (0.5, 0.5)) and the triangle
  /// (cell 2, area 0.5, centroid (4/3, 1/3)) with the given layers per column, each layer of
  /// column c as thick as depth(c) / layers(c).  Water level eta(c), bed eta - depth.
  /// Uprim(2, k) = 0.1 k, Uprim(3, k) = -0.2 k; scalar p of cell k is 10 p + k.
  void make_cell(std::array<int32_t, 2> layers = {1, 1}, std::array<float, 2> depth = {2.0f, 1.0f},
                 std::array<float, 2> eta = {0.5f, 0.5f}) {
    fvcell_type::fvcell& c = cell;
    c = {};
    const int32_t nu = fvglobal_mod::nu;
    c.NC2 = 2;
    c.NC3 = layers[0] + layers[1];
    c.NU = nu;
    c.layered = c.NC3 > c.NC2;
    c.NL.allocate(2);
    c.idx3.allocate(2);
    c.idx2.allocate(c.NC3);
    c.NV.allocate(2);
    c.vert2.allocate(4, 2);
    c.ctrd.allocate(2, 2);
    c.Zb.allocate(2);
    c.A.allocate(2);
    c.dZ.allocate(c.NC3);
    c.U.allocate(nu, c.NC3);
    c.Uprim.allocate(nu, c.NC3);
    c.zface.NF = c.NC2 + c.NC3;
    const int32_t nodes[2][4] = {{1, 2, 3, 4}, {2, 5, 3, 0}};
    const double cx[2] = {0.5, 4.0 / 3.0}, cy[2] = {0.5, 1.0 / 3.0};
    int32_t k = 0;
    for (int32_t i = 1; i <= 2; ++i) {
      c.NL(i) = layers[i - 1];
      c.idx3(i) = k + 1;
      c.NV(i) = i == 1 ? 4 : 3;
      for (int32_t v = 1; v <= 4; ++v) c.vert2(v, i) = nodes[i - 1][v - 1];
      c.ctrd(1, i) = cx[i - 1];
      c.ctrd(2, i) = cy[i - 1];
      c.A(i) = i == 1 ? 1.0f : 0.5f;
      c.Zb(i) = eta[i - 1] - depth[i - 1];
      for (int32_t l = 1; l <= layers[i - 1]; ++l) {
        ++k;
        c.idx2(k) = i;
        c.dZ(k) = depth[i - 1] / static_cast<float>(layers[i - 1]);
        c.U(1, k) = depth[i - 1];
        c.Uprim(1, k) = eta[i - 1];
        c.Uprim(2, k) = 0.1f * static_cast<float>(k);
        c.Uprim(3, k) = -0.2f * static_cast<float>(k);
        c.U(2, k) = c.Uprim(2, k) * depth[i - 1];
        c.U(3, k) = c.Uprim(3, k) * depth[i - 1];
        for (int32_t p = 4; p <= nu; ++p) {
          c.Uprim(p, k) = 10.0f * static_cast<float>(p) + static_cast<float>(k);
          c.U(p, k) = c.Uprim(p, k) * depth[i - 1];
        }
      }
    }
  }

  /// The vertex record of the same two cells.
  bool make_node() { return build_node(nodetest::square_and_triangle(), fvglobal_mod::nu); }
  /// The same with the mesh log captured.
  bool make_node_quietly() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = make_node();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return ok;
  }

  /// The state view of the fixture's records.
  fvout_mod::model_state state() {
    fvout_mod::model_state s;
    s.cell = &cell;
    s.face = &face;
    s.node = &node;
    s.wq = &wq;
    return s;
  }

  /// A run configuration with one OUTPUT block per entry of `blocks`.
  void set_blocks(const std::vector<fvctrl_type::output>& blocks) {
    ctrl.output.allocate(static_cast<int64_t>(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) ctrl.output(static_cast<int64_t>(i + 1)) = blocks[i];
  }
  static fvctrl_type::output block(int32_t type, std::vector<std::string> params, const std::string& file) {
    fvctrl_type::output o;
    o.type = type;
    o.file = file;
    o.output_parameters = {};
    for (size_t i = 0; i < params.size(); ++i) o.output_parameters[i] = params[i];
    o.nparam = static_cast<int32_t>(params.size());
    o.start_output = 0.0;
    return o;
  }
  void construct() {
    fvout_mod::fvout_construct(outputs, ctrl, mesh, face, cell, node, wq, {});
  }
  /// Construct (log captured); false after an error.
  bool construct_quietly() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    construct();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return !fverror_mod::errstat;
  }
  /// Open the files, write at each of the model times (statistics updated at each), write the
  /// statistics and tear the outputs down, the log captured.  False after an error.
  bool write_at(std::vector<double> times, bool statistics = false) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fvout_mod::fvout_openout(outputs, mesh);
    for (double t : times) {
      if (fverror_mod::errstat) break;
      fvglobal_mod::t = t;
      fvout_mod::fvout_wrtout(outputs, state());
      if (statistics)
        for (auto& o : outputs)
          if (o.stats.allocated()) fvout_mod::update_statistics(o, state());
    }
    if (statistics && !fverror_mod::errstat) fvout_mod::fvout_wrt_statistics(outputs, state());
    if (!fverror_mod::errstat) fvout_mod::fvout_destruct(outputs);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return !fverror_mod::errstat;
  }

  saved_globals globals{};
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvout_mod::wq_model wq;
  fvctrl_type::fvctrl ctrl;
  fv::farray<fvout_type::fvout> outputs;
};

}  // namespace outtest

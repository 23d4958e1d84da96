// The library's layered cell, equation-of-state and turbulence entry points on the CPU path
// against the host solver's own routines on the same small layered record: the same arithmetic,
// so the results must agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/tests/host/fvc_host_util.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvcellbc_mod.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvturb_mod.hpp"
#include "solver/fvwater_mod.hpp"

namespace {

namespace g = fvglobal_mod;
using fvchost::sameBits;

// Columns of 1 to 5 layers: shallow (h + dh below h3d), deep, dry (below hwet), one inactive.
constexpr int32_t kCols = 6, kNu = 7, kSal = 4, kTemp = 5, kSed = 6, kTrace = 7;
// The layers add up to 18 cells, and the columns start at cells 1, 2, 4, 7, 12 and 16. Several
// tests rely on these counts, for instance on column 4 having interior faces and column 5 more
// than one layer.
constexpr int32_t kLayers[kCols] = {1, 2, 3, 5, 4, 3};
// Set against the thresholds in apply(): column 1 has 0.2 plus a change of 0.05, which stays below
// h3d of 0.3, and column 5 with 0.03 lies below hwet of 0.05. Column 3 is deep, and it is build()
// that marks it inactive.
constexpr float kDepth[kCols] = {0.2f, 1.5f, 3.0f, 6.0f, 0.03f, 4.0f};
constexpr int32_t kFaces = 40;
constexpr float kDt = 2.0f;

/// Bitwise comparison of two arrays of n values; logicals compare their lowest bit.
template <typename T>
void expectSameBits(const T* host, const T* lib, int64_t n, const std::string& what) {
  for (int64_t k = 0; k < n; ++k) {
    // Floats must match in every bit, so 0.0 and -0.0 count as different. The other branch suits
    // logicals alone: a true stored as -1 matches one stored as 1, but integers such as 2 and 4
    // would also pass as equal.
    if constexpr (std::is_same_v<T, float>) {
      EXPECT_TRUE(sameBits(host[k], lib[k]))
          << what << "[" << k << "]: host " << host[k] << ", library " << lib[k];
    } else {
      EXPECT_EQ(host[k] & 1, lib[k] & 1) << what << "[" << k << "]";
    }
  }
}
template <typename A>
void expectSameBits(const A& host, const A& lib, const std::string& what) {
  // The sizes are checked first because the loop runs over the host's count and would read past a
  // shorter library array. The assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(host.size(), lib.size()) << what;
  expectSameBits(host.data(), lib.data(), host.size(), what);
}

/// Host globals and the library's parameter blocks of one configuration.
struct settings {
  // The choices that tests vary. Whatever a test leaves out keeps the value here, so a default
  // settings object means mesh type 0, limiter 1 and drag model 1.
  int32_t vert_mesh_typ = 0, limiter3 = 1, drag = 1;
};

// Sets the host's globals and sends the same values to the library, which keeps its own
// parameters. A test that changes a setting has to call this again, or change both sides itself,
// before it runs either path. A failed assertion in here returns to the caller without stopping
// the test.
void apply(const settings& s) {
  g::g = 9.81f;
  g::rho0 = g::rho0_dbl = 1000.0f;
  g::sal0 = 30.0f;
  g::temp0 = 15.0f;
  g::hdry = 0.01f;
  g::hwet = 0.05f;
  g::h3d = 0.3f;
  g::theta_s = 0.5f;
  g::theta_adv_flux = 0.5f;
  g::kappa = 0.4f;
  g::dzmin = 0.1f;
  g::alphar = {0.9f, 0.8f, 0.7f, 0.0f, 0.95f, 0.85f};
  g::salmin = 0.0f;
  g::salmax = 1000.0f;
  g::tempmin = 0.0f;
  g::tempmax = 100.0f;
  g::sedmin = 0.0f;
  g::sedmax = 50.0f;
  g::prandtl_0 = 0.7f;
  g::vert_mix_par = {0.4f, 0.3f};
  g::nuw = 1e-6f;
  g::limiter = {1, s.limiter3};
  g::vert_mesh_typ = s.vert_mesh_typ;
  g::bot_drag_mod = s.drag;
  g::nsed = 1;
  g::jsed1 = kSed;
  g::ntrace = 1;
  g::jtra1 = kTrace;
  g::jsal = kSal;
  g::jtemp = kTemp;
  g::disable_hydros = false;
  g::transport_mode = false;

  // The library knows these values by position alone, so their order must not change: mesh type at
  // 1, limiter at 2, the sediment count and first row at 3 and 4, the tracer count and first row
  // at 5 and 6, the drag model at 7.
  std::vector<int32_t> ints = {0,        s.vert_mesh_typ, s.limiter3, g::nsed,
                               g::jsed1, g::ntrace,       g::jtra1,   s.drag};
  // Positions that are not assigned below, such as 7, 8, 11, 12 and 21, stay 0.
  std::vector<float> reals(34, 0.0f);
  reals[0] = g::g;
  reals[1] = g::rho0;
  reals[2] = g::sal0;
  reals[3] = g::temp0;
  reals[4] = g::hdry;
  reals[5] = g::hwet;
  reals[6] = g::h3d;
  reals[9] = g::theta_s;
  reals[10] = g::kappa;
  reals[13] = g::dzmin;
  reals[14] = g::alphar[0];
  reals[15] = g::alphar[1];
  reals[16] = g::alphar[2];
  // From here the positions no longer follow alphar one to one: its entry 3 is left out, so
  // entries 4 and 5 move down to 17 and 18.
  reals[17] = g::alphar[4];
  reals[18] = g::alphar[5];
  reals[19] = g::sedmin;
  reals[20] = g::sedmax;
  reals[22] = g::prandtl_0;
  reals[23] = g::vert_mix_par[0];
  reals[24] = g::vert_mix_par[1];
  reals[25] = g::nuw;
  static float absentR = 0.0f;
  static double absentD = 0.0;
  int32_t status = -1;
  fvcSetParams(ints.data(), reals.data(), &absentR, &absentD, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  fvcClearMessages();
}

/// The library on its CPU path with scratch arrays for nc2 columns and nc3 layer cells.
void startLibrary(const settings& s, int32_t nc2, int32_t nc3) {
  int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0, status = -1;
  fvcSetHardware(&option, &one, &device, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  apply(s);
  // Called on the CPU path as well, despite its name. The fixtures pair it with fvcFinalise in
  // TearDown, so each test starts and ends its own library session.
  fvcInitialiseGPU(&nc2, &nc3, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  fvcClearMessages();
}

/// A layered record of six columns with random states, fluxes and sources, the faces its sides
/// refer to, and a sigma mesh; every array the layered steps read is filled.
class LayeredKernelsAgainstHost : public ::testing::Test {
 protected:
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvnode_type::fvnode node;
  fvgeo_type::fvmesh mesh;
  // The seed is fixed and the test framework builds a new fixture for each test, so every test
  // starts from the same record. An added or removed draw in build() shifts all the values drawn
  // after it.
  std::mt19937 rng{20261215u};
  // nc3 starts at 0 because SetUp adds the layers up into it; nf follows from it. Both hold their
  // real values only after SetUp.
  int32_t nc2 = kCols, nc3 = 0, nf = 0, nu = kNu;

  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  /// The vertical mixing of the host routine on a copy of the record (host), and on another (lib)
  /// the library's mixing model (model), then its sediment factor and bounds, both with the same
  /// random factors of one sediment fraction.
  void mixingWithSedimentFactorAndBounds(fvcell_type::fvcell& host, fvcell_type::fvcell& lib,
                                         const std::function<void(fvcell_type::fvcell&)>& model) {
    // With the clock at 0 and t_last at -10 below, ten time units separate the two, against the
    // 1.0 handed to the host routine.
    g::t = 0.0;
    fv::farray<float, 2> beta(1, nc3), dff(1, nc3);
    for (float& v : beta) v = uniform(0.5f, 1.5f);
    for (float& v : dff) v = uniform(0.5f, 1.5f);
    // The view holds pointers to the two local arrays, so it may not be used after this function
    // returns.
    fvcell_mod::sed_view sed;
    sed.beta = &beta;
    sed.difffactor = &dff;
    // Both copies are taken from the untouched fixture record, and whatever the caller had in host
    // and lib is replaced.
    host = cell;
    lib = cell;
    double t_last = -10.0;
    fvcell_mod::fvcell_turb_vert(host, t_last, 1.0f, &sed);
    auto& z = lib.zface;
    // The model must fill Nu first, since the factor and the bounds rework what it wrote. The
    // bounds come last so that a scaled diffusivity cannot end up outside its limits. As z refers
    // to lib's own faces, it sees the values the model stores.
    model(lib);
    fvcCellViscSedFactor(z.Nu.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(), lib.U.data(),
                         beta.data(), dff.data(), &nu, &nc3);
    fvcCellViscBound(z.Nu.data(), lib.idx2.data(), lib.idx3.data(), lib.vert_visc_limits.data(),
                     lib.vert_diff_limits.data(), &nu, &nc3);
  }

  void SetUp() override {
    fverror_mod::reset_for_tests();
    // Gives nc3 = 1 + 2 + 3 + 5 + 4 + 3 = 18 and nf = 24. The sum has to precede startLibrary and
    // build, which size their arrays by it.
    for (int32_t c = 0; c < kCols; ++c) nc3 += kLayers[c];
    nf = nc2 + nc3;
    startLibrary(settings{}, nc2, nc3);
    build();
  }
  void TearDown() override {
    fvcFinalise();
    fverror_mod::reset_for_tests();
  }

  // Allocates first and then fills column by column, because later values rest on earlier ones:
  // the layer states on the depth, the primitives on the bed level, and the missing sides on the
  // number of vertices. Column arrays have nc2 entries, layer arrays nc3 and vertical face arrays
  // nf.
  void build() {
    cell.layered = true;
    cell.NC2 = nc2;
    cell.NC3 = nc3;
    cell.NU = kNu;
    cell.nsig = 2;
    cell.zero_dry_mass = false;
    cell.NL_max = 5;
    for (auto* a : {&cell.NL, &cell.idx3, &cell.NV}) a->allocate(nc2);
    cell.idx2.allocate(nc3);
    for (auto* a : {&cell.active, &cell.stat, &cell.reconstruct_stat}) a->allocate(nc2);
    for (auto* a : {&cell.A, &cell.Zb, &cell.Sf, &cell.dh, &cell.dh_carry, &cell.utau_b, &cell.utau_s, &cell.bot_rough}) {
      a->allocate(nc2);
    }
    for (auto* a : {&cell.dZ, &cell.Wprim, &cell.sigma}) a->allocate(nc3);
    for (auto* a : {&cell.U, &cell.F, &cell.S, &cell.Uprim, &cell.u_carry}) a->allocate(kNu, nc3);
    for (auto* a : {&cell.faces, &cell.adj_cells}) a->allocate(4, nc3);
    cell.Fsign.allocate(4, nc3);
    cell.grad_wts.allocate(4, nc3);
    cell.r.allocate(2, 4, nc2);
    cell.Uk.allocate(kNu, 4, nc3);
    cell.gradU.allocate(2, kNu, nc3);
    cell.gradZb.allocate(2, nc2);
    cell.vert_visc_limits.allocate(2, nc2);
    cell.vert_diff_limits.allocate(2, nc2);
    // The first index starts at variable 2, so the depth has no entry here. The second index holds
    // two values for each layer cell, which makes 6 x 2 x 18 = 216 floats.
    cell.Ukz.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, 2}, fv::bounds{1, nc3}});
    auto& z = cell.zface;
    // A column of n layers has n + 1 vertical faces, hence one more per column than there are
    // cells. The first face of column c is idx3(c) + c - 1: for column 4 that is 7 + 3 = 10, after
    // the 2 + 3 + 4 faces of the columns before it.
    z.NF = nf;
    z.FiV.allocate(kNu, nf);
    z.FvV.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, nf}});
    z.Nu.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, nf}});
    for (auto* a : {&z.spf2, &z.bvf2, &z.cfl_dt}) a->allocate(nf);

    // The running number of the next free layer cell, counted from 1. Each column takes the cells
    // from idx3(c) to idx3(c) + NL(c) - 1, with no gaps between columns.
    int32_t t = 1;
    for (int32_t c = 1; c <= nc2; ++c) {
      const int32_t n = kLayers[c - 1];
      const float h = kDepth[c - 1];
      cell.NL(c) = n;
      cell.idx3(c) = t;
      // Columns 3 and 6 are triangles, the others quadrilaterals. The side arrays have four
      // entries either way, and build() marks the fourth side of a triangle as absent.
      cell.NV(c) = c % 3 == 0 ? 3 : 4;
      cell.active(c) = c == 3 ? fv::ffalse : fv::ftrue;
      cell.stat(c) = c == 3 ? fv::ffalse : fv::ftrue;
      cell.reconstruct_stat(c) = c == 6 ? fv::ffalse : fv::ftrue;
      cell.A(c) = uniform(50.0f, 150.0f);
      cell.Zb(c) = uniform(-2.0f, -1.0f);
      cell.Sf(c) = -uniform(0.0f, 0.02f);
      // Column 1 needs a fixed change: 0.2 + 0.05 = 0.25 keeps it below h3d whatever the random
      // numbers are.
      cell.dh(c) = c == 1 ? 0.05f : uniform(-0.02f, 0.02f);
      cell.utau_b(c) = uniform(0.0f, 0.05f);
      cell.utau_s(c) = uniform(0.0f, 0.05f);
      cell.bot_rough(c) = uniform(0.01f, 0.04f);
      cell.vert_visc_limits(1, c) = 1e-5f;
      cell.vert_visc_limits(2, c) = 0.02f;
      cell.vert_diff_limits(1, c) = 2e-6f;
      cell.vert_diff_limits(2, c) = 0.01f;
      cell.gradZb(1, c) = cell.gradZb(2, c) = 7.0f;  // overwritten by the bed slope
      for (int32_t j = 1; j <= 4; ++j) {
        cell.r(1, j, c) = uniform(-5.0f, 5.0f);
        cell.r(2, j, c) = uniform(-5.0f, 5.0f);
      }
      for (int32_t i = t; i < t + n; ++i) {
        cell.idx2(i) = c;
        // The layers are uneven and need not add up to the depth. In column 2 the mean is 1.5 / 2
        // = 0.75, so a layer lies between 0.525 and 0.975.
        cell.dZ(i) = h / static_cast<float>(n) * uniform(0.7f, 1.3f);
        // Row 1 holds the depth of the whole column in each of its layers, not the layer's
        // thickness. The other rows are that depth times a velocity or a concentration.
        cell.U(1, i) = h;
        cell.U(2, i) = h * uniform(-0.5f, 0.5f);
        cell.U(3, i) = h * uniform(-0.5f, 0.5f);
        cell.U(kSal, i) = h * uniform(20.0f, 35.0f);
        cell.U(kTemp, i) = h * uniform(10.0f, 25.0f);
        // Concentrations reach 80 while sedmax is 50, so values beyond the upper sediment bound
        // can occur.
        cell.U(kSed, i) = h * uniform(0.0f, 80.0f);
        cell.U(kTrace, i) = h * uniform(0.0f, 2.0f);
        // Variable 1 of the primitives is the surface level, depth plus bed level, whereas the
        // other variables are divided by the depth. A column 1.5 deep over a bed at -1.2 has level
        // 0.3.
        cell.Uprim(1, i) = h + cell.Zb(c);
        for (int32_t m = 2; m <= kNu; ++m) cell.Uprim(m, i) = cell.U(m, i) / h;
        cell.sigma(i) = uniform(0.01f, 0.03f);
        for (int32_t m = 1; m <= kNu; ++m) {
          cell.F(m, i) = 1e-3f * uniform(-1.0f, 1.0f);
          cell.S(m, i) = 1e-3f * uniform(-1.0f, 1.0f);
        }
        for (int32_t m = 2; m <= kNu; ++m)
          cell.Ukz(m, 1, i) = cell.Ukz(m, 2, i) = cell.U(m, i) * uniform(0.9f, 1.1f);
        for (int32_t j = 1; j <= 4; ++j) {
          // The rule uses the column and the side but not the layer, which keeps a missing side
          // missing all the way down. It takes side 4 from column 1, side 3 from column 2, side 2
          // from column 3 and side 1 from column 4; column 5 keeps all four.
          const bool absent = j > cell.NV(c) || (c + j) % 5 == 0;  // the same sides in every layer
          // The factor 0.999 keeps the number within 1 to 40: the largest product is 39.96, cut to
          // 39 and raised by one.
          cell.faces(j, i) = absent ? 0 : 1 + static_cast<int32_t>(uniform(0.0f, 0.999f) * kFaces);
          cell.adj_cells(j, i) = absent ? 0 : 1 + (i + j) % nc3;
          cell.Fsign(j, i) = uniform(0.0f, 1.0f) < 0.5f ? 1.0f : -1.0f;
          cell.grad_wts(j, i) = uniform(0.1f, 0.5f);
        }
      }
      t += n;
    }
    for (int32_t f = 1; f <= nf; ++f) {
      z.FiV(1, f) = 0.01f * uniform(-1.0f, 1.0f);
      for (int32_t m = 2; m <= kNu; ++m) {
        z.FiV(m, f) = 0.01f * uniform(-1.0f, 1.0f);
        z.FvV(m, f) = 0.01f * uniform(-1.0f, 1.0f);
        z.Nu(m, f) = uniform(0.0f, 0.03f);
      }
      z.spf2(f) = uniform(0.0f, 0.01f);
      z.bvf2(f) = uniform(-0.001f, 0.01f);
      // A recognisable value that the kernels may overwrite. If one path writes a face that the
      // other leaves alone, the 123 on one side shows it.
      z.cfl_dt(f) = 123.0f;
    }
    // faces the sides refer to: depths and levels of both signs of contrast, some perched
    for (auto* a : {&face.UL, &face.UR, &face.ULp, &face.URp}) a->allocate(kNu, kFaces);
    face.gradU.allocate(2, kNu, kFaces);
    face.gradUp.allocate(2, kNu, kFaces);
    face.gradZb.allocate(2, kFaces);
    face.idx2.allocate(kFaces);
    for (int32_t f = 1; f <= kFaces; ++f) {
      // A true reordering, because 7 and 40 share no factor: face 1 maps to 8 and face 40 to 1,
      // and no number occurs twice. A kernel that used the face number in place of idx2 would read
      // another face's bed gradient.
      face.idx2(f) = 1 + (f * 7) % kFaces;
      face.gradZb(1, f) = uniform(-0.01f, 0.01f);
      face.gradZb(2, f) = uniform(-0.01f, 0.01f);
      for (auto* s : {&face.UL, &face.UR}) {
        // Faces 11, 22 and 33 are deeper than the 4.5 that the random range allows, which gives
        // the limiters some clear outliers.
        const float h = f % 11 == 0 ? 6.0f : uniform(0.5f, 4.5f);
        (*s)(1, f) = h;
        for (int32_t m = 2; m <= kNu; ++m) (*s)(m, f) = h * uniform(-1.0f, 30.0f);
      }
      for (auto* s : {&face.ULp, &face.URp}) {
        (*s)(1, f) = f % 13 == 0 ? -3.0f : uniform(-0.5f, 3.0f);
        for (int32_t m = 2; m <= kNu; ++m) (*s)(m, f) = uniform(-1.0f, 30.0f);
      }
      for (auto* gr : {&face.gradU, &face.gradUp}) {
        for (int32_t m = 1; m <= kNu; ++m) {
          (*gr)(1, m, f) = uniform(-2.0f, 2.0f);
          (*gr)(2, m, f) = uniform(-2.0f, 2.0f);
        }
      }
    }
    // the faces' vertices and their values, which widen the limiter's ranges
    constexpr int32_t verts = 30;
    face.vert.allocate(2, kFaces);
    node.U.allocate(kNu, verts);
    node.Uprim.allocate(kNu, verts);
    for (int32_t f = 1; f <= kFaces; ++f) {
      // The two vertices of a face never coincide, since 7f and 11f + 3 always differ by an odd
      // number. Face 1 gets vertices 8 and 15.
      face.vert(1, f) = 1 + (f * 7) % verts;
      face.vert(2, f) = 1 + (f * 11 + 3) % verts;
    }
    for (int32_t v = 1; v <= verts; ++v) {
      const float h = uniform(0.5f, 4.5f);
      node.U(1, v) = h;
      // The primitives of the vertices are drawn separately and are not the conserved values
      // divided by the depth. A kernel that derived one set from the other would disagree with the
      // host.
      node.Uprim(1, v) = uniform(-0.5f, 3.0f);
      for (int32_t m = 2; m <= kNu; ++m) {
        node.U(m, v) = h * uniform(-1.0f, 30.0f);
        node.Uprim(m, v) = uniform(-1.0f, 30.0f);
      }
    }
    // a sigma mesh with the fractions of the deepest column, face levels for z layers
    mesh.layer.z.allocate(6);
    mesh.layer.dz.allocate(5);
    const float frac[5] = {0.3f, 0.25f, 0.2f, 0.15f, 0.1f};
    // The fractions add up to 1, so five sigma layers fill the depth exactly. The levels below
    // fall in steps of 1.2 from 0.5 to -5.5.
    for (int32_t k = 1; k <= 5; ++k) mesh.layer.dz(k) = frac[k - 1];
    for (int32_t k = 1; k <= 6; ++k) mesh.layer.z(k) = 0.5f - 1.2f * static_cast<float>(k - 1);
  }
};

// Equation of state ------------------------------------------------------------------------------

TEST_F(LayeredKernelsAgainstHost, DensityAnomaliesAgreeForEveryEquationOfStateAndVariableSet) {
  fv::farray<float> rhos(1);
  rhos(1) = 2650.0f;
  struct eos_case {
    int32_t mode;
    bool sal, temp, sed;
  };
  const eos_case cases[] = {{0, true, false, true}, {1, true, true, true},    {1, true, false, false},
                            {1, false, true, true}, {1, false, false, false}, {2, true, true, true},
                            {2, true, false, true}, {2, false, true, false},  {2, false, false, true}};
  for (const eos_case& k : cases) {
    const std::string what = "mode " + std::to_string(k.mode) + " sal " + std::to_string(k.sal) + " temp " +
                             std::to_string(k.temp) + " sed " + std::to_string(k.sed);
    g::eqstate_mod = k.mode;
    g::incl_sal = {k.sal, k.sal};
    g::incl_temp = {k.temp, k.temp};
    g::incl_sed = {k.sed, k.sed};
    fv::farray<float> host = cell.sigma, lib = cell.sigma;
    fvwater_mod::fvwater_eqstate(host, cell.U, nc2, cell.idx3, cell.NL, cell.dZ, rhos);
    // Row 0 tells the kernels that the variable is not carried; otherwise they get its row in U, 4
    // for salinity and 5 for temperature.
    const int32_t isal = k.sal ? kSal : 0, itemp = k.temp ? kTemp : 0;
    // The host picks the equation from the global mode, the library by entry point. Mode 0 needs
    // salinity alone, mode 1 adds temperature, and the last one also takes the layer layout and
    // thicknesses.
    if (k.mode == 0) {
      fvcWater1(lib.data(), cell.U.data(), &nu, &nc3, &isal);
    } else if (k.mode == 1) {
      fvcWater2345(lib.data(), cell.U.data(), &nu, &nc3, &isal, &itemp);
    } else {
      fvcWater6789(lib.data(), cell.NL.data(), cell.idx3.data(), cell.U.data(), cell.dZ.data(), &nu, &nc2,
                   &isal, &itemp);
    }
    // Sediment comes second because it works on the anomaly the equation of state has just left in
    // lib. The host does both in its single call.
    if (k.sed) fvcWaterSed(lib.data(), cell.U.data(), rhos.data(), &nu, &nc3);
    expectSameBits(host, lib, what);
  }
  // the standard's check value: rho(35, 25, 0) = 1023.343 kg m-3
  const float u[5] = {1.0f, 0.0f, 0.0f, 35.0f, 25.0f};
  // One cell of depth 1, so the conserved values equal the concentrations of 35 and 25. The kernel
  // returns the density relative to rho0: (1023.343 - 1000) / 1000 = 0.023343. This checks the
  // library against a known number, not against the host.
  float sigma = 0.0f;
  const int32_t five = 5, one = 1, s4 = 4, t5 = 5;
  fvcWater2345(&sigma, u, &five, &one, &s4, &t5);
  EXPECT_NEAR(sigma, 0.023343f, 2e-6f);
}

// Layered time integration ------------------------------------------------------------------------

TEST_F(LayeredKernelsAgainstHost, LayeredTimeIntegrationAgreesOnSigmaAndZLayerMeshes) {
  // Type 0 is the sigma mesh and type 1 the z layers. The type lives in the host's globals and in
  // the library's parameters, so apply() has to run before each pass.
  for (const int32_t typ : {0, 1}) {
    settings s;
    s.vert_mesh_typ = typ;
    apply(s);
    fvcell_type::fvcell host = cell, lib = cell;
    fvcell_mod::fvcell_timeint(host, mesh, kDt);
    const int32_t nsig = cell.nsig;
    fvcCellTimeint3D(lib.U.data(), lib.dZ.data(), lib.u_carry.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(),
                     lib.stat.data(), lib.F.data(), lib.S.data(), lib.Sf.data(), lib.dh.data(), lib.Zb.data(),
                     lib.zface.FiV.data(), lib.zface.Nu.data(), lib.zface.FvV.data(), mesh.layer.z.data(),
                     mesh.layer.dz.data(), &nu, &nc2, &nc3, &nsig, &kDt);
    const std::string what = typ == 0 ? "sigma " : "z layers ";
    expectSameBits(host.U, lib.U, what + "U");
    expectSameBits(host.dZ, lib.dZ, what + "dZ");
  }
}

TEST_F(LayeredKernelsAgainstHost, TransportModeUpdateBlendsTheRecordsAndKeepsModelScalarConcentrations) {
  // two columns: two sigma layers, and one layer; records of depth and momentum only (ncomp 3)
  const int32_t ncomp = 3, n3 = 3, nsig = 1, nuu = 4;
  // Cells and columns count from 1: cells 1 and 2 belong to column 1, cell 3 to column 2. The
  // records A and B have three values per cell and U has four, the last being the model scalar.
  const int32_t NL[2] = {2, 1}, idx2[3] = {1, 1, 2}, idx3[2] = {1, 3};
  const float Zb[2] = {-2.0f, -1.0f}, dz[2] = {0.6f, 0.4f}, z[3] = {0.0f, -1.0f, -2.0f};
  const float A[9] = {2.0f, 0.4f, 0.2f, 2.0f, 0.3f, 0.1f, 0.01f, 0.001f, 0.002f};
  const float B[9] = {3.0f, 0.8f, 0.6f, 3.0f, 0.7f, 0.5f, 0.04f, 0.004f, 0.006f};
  std::vector<float> U = {2.0f, 0.0f, 0.0f, 10.0f, 2.0f, 0.0f, 0.0f, 12.0f, 0.005f, 0.0f, 0.0f, 1.0f};
  std::vector<float> dZ = {1.2f, 0.8f, 0.005f};
  const float x = 0.25f;
  fvcCellTransportModeUpdate(U.data(), dZ.data(), NL, idx2, idx3, A, B, Zb, z, dz, &nuu, &ncomp, &n3, &nsig,
                             &x);
  // Both records are weighted by x, here 0.75 x 2 + 0.25 x 3. The layers then take 0.6 and 0.4 of
  // it, 1.35 and 0.9, and the first momentum becomes 0.75 x 0.4 + 0.25 x 0.8 = 0.5.
  const float h = (1.0f - x) * 2.0f + x * 3.0f;  // 2.25
  EXPECT_FLOAT_EQ(U[0], h);
  EXPECT_FLOAT_EQ(dZ[0], h * 0.6f);
  EXPECT_FLOAT_EQ(dZ[1], h * 0.4f);
  EXPECT_FLOAT_EQ(U[1], (1.0f - x) * 0.4f + x * 0.8f);
  // The scalar is scaled by the growth of its layer: 10 x 1.35 / 1.2 = 11.25. Divided by the depth
  // this is 5 before and after.
  EXPECT_FLOAT_EQ(U[3], 10.0f * (h * 0.6f) / 1.2f);  // the model scalar keeps its concentration
  // the shallow column: its new depth 0.0175 is below hwet, so its momentum is 0; both depths
  // exceed hDry / 10, so its model scalar keeps its concentration
  EXPECT_FLOAT_EQ(U[8], (1.0f - x) * 0.01f + x * 0.04f);
  EXPECT_EQ(U[9], 0.0f);
  EXPECT_EQ(U[10], 0.0f);
  // The content grows from 1 to 0.0175 / 0.005 = 3.5, so the concentration stays at 200.
  EXPECT_FLOAT_EQ(U[11], 1.0f * U[8] / 0.005f);
  // an old depth at or below hDry / 10 clears the model scalar even when the column fills
  std::vector<float> U2 = U, dZ2 = dZ;
  // With hdry of 0.01 the limit is 0.001, and 0.0009 lies just below it. The blended depth is
  // again 0.0175, so it is the old depth alone that makes the scalar vanish.
  U2[8] = 0.0009f;
  U2[11] = 1.0f;
  fvcCellTransportModeUpdate(U2.data(), dZ2.data(), NL, idx2, idx3, A, B, Zb, z, dz, &nuu, &ncomp, &n3, &nsig,
                             &x);
  EXPECT_EQ(U2[11], 0.0f);
}

// Vertical fluxes --------------------------------------------------------------------------------

TEST_F(LayeredKernelsAgainstHost, VerticalMassAdvectiveViscousAndSettlingFluxesAgree) {
  fvctrl_type::fvctrl ctrl;
  ctrl.trace.ws.allocate(1);
  ctrl.trace.ws(1) = 0.002f;
  fv::farray<float, 2> ws(1, nc3), dep(1, nc3);
  for (int32_t i = 1; i <= nc3; ++i) {
    // Cells 4, 8, 12 and 16 settle at 2.0, which over the time step of 2 is a fall of 4, more than
    // the thickness of any layer in the record.
    ws(1, i) = i % 4 == 0 ? 2.0f : uniform(0.0f, 0.01f);  // a few fast enough to be limited
    dep(1, i) = uniform(0.5f, 1.0f);
  }
  fvcell_mod::sed_view sed;
  sed.ws = &ws;
  sed.depfactor = &dep;
  fvcell_type::fvcell host = cell, lib = cell;
  // One host call covers what the library splits into four. The advective and viscous kernels run
  // first, because the sediment and tracer kernels are handed the same FiV and FvV and continue
  // from them.
  fvcell_mod::fvcell_vertflux(host, kDt, &ctrl, &sed);
  auto& z = lib.zface;
  const int32_t nsig = cell.nsig;
  fvcCellVertFlux1(z.FiV.data(), z.cfl_dt.data(), lib.Wprim.data(), lib.NL.data(), lib.idx3.data(),
                   lib.dh.data(), lib.dZ.data(), lib.U.data(), lib.F.data(), lib.S.data(), lib.Ukz.data(),
                   &nu, &nc2, &nsig, &kDt);
  fvcCellVertFlux2(z.FvV.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(), lib.dh.data(),
                   lib.dZ.data(), lib.U.data(), lib.Uprim.data(), z.Nu.data(), &nu, &nc3);
  fvcCellVertFluxSed(z.FiV.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(), lib.dh.data(),
                     lib.dZ.data(), lib.U.data(), ws.data(), dep.data(), z.FvV.data(), &nu, &nc3, &kDt);
  fvcCellVertFluxScalar(z.FiV.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(), lib.dh.data(),
                        lib.dZ.data(), lib.U.data(), lib.Ukz.data(), ctrl.trace.ws.data(), z.FvV.data(), &nu,
                        &nc3, &kDt);
  expectSameBits(host.zface.FiV, z.FiV, "FiV");
  expectSameBits(host.zface.cfl_dt, z.cfl_dt, "cfl_dt");
  expectSameBits(host.zface.FvV, z.FvV, "FvV");
  expectSameBits(host.Wprim, lib.Wprim, "Wprim");
}

// Reconstruction --------------------------------------------------------------------------------

/// Reconstructs host with the host routine and lib with the library kernel, LCD or MLG.
void reconstruct_both_with(fvcell_type::fvcell& host, fvcell_type::fvcell& lib, const fvface_type::fvface& face,
                           const fvnode_type::fvnode& node, int32_t nu, int32_t nc3, bool lcd) {
  // Asked once of the host record and passed to the library as a flag, so both paths agree on
  // whether the bed slope plays a part. It has to be asked before the host routine changes the
  // record.
  const int32_t sloped = fvcell_mod::bed_slope_applies(host) ? 1 : 0;
  if (lcd) {
    fvcell_mod::reconstruct_lcd(host, face, node);
    fvcCellReconstructLCD(lib.Uk.data(), lib.gradU.data(), lib.idx2.data(), lib.idx3.data(),
                          lib.stat.data(), lib.reconstruct_stat.data(), lib.NV.data(), lib.faces.data(),
                          lib.U.data(), lib.Uprim.data(), lib.Fsign.data(), lib.Zb.data(), lib.r.data(),
                          lib.grad_wts.data(), face.UL.data(), face.UR.data(), face.ULp.data(),
                          face.URp.data(), face.gradU.data(), face.gradUp.data(), face.vert.data(),
                          node.U.data(), node.Uprim.data(), &sloped, &nu, &nc3);
  } else {
    // The MLG kernel takes the same arrays as the LCD one except for grad_wts, so the two argument
    // lists are not interchangeable.
    fvcell_mod::reconstruct_mlg(host, face, node);
    fvcCellReconstructMLG(lib.Uk.data(), lib.gradU.data(), lib.idx2.data(), lib.idx3.data(),
                          lib.stat.data(), lib.reconstruct_stat.data(), lib.NV.data(), lib.faces.data(),
                          lib.U.data(), lib.Uprim.data(), lib.Fsign.data(), lib.Zb.data(), lib.r.data(),
                          face.UL.data(), face.UR.data(), face.ULp.data(), face.URp.data(),
                          face.gradU.data(), face.gradUp.data(), face.vert.data(), node.U.data(),
                          node.Uprim.data(), &sloped, &nu, &nc3);
  }
}

TEST_F(LayeredKernelsAgainstHost, HorizontalReconstructionAgreesForBothLimiters) {
  for (const bool lcd : {true, false}) {
    fvcell_type::fvcell host = cell, lib = cell;
    reconstruct_both_with(host, lib, face, node, nu, nc3, lcd);
    expectSameBits(host.Uk, lib.Uk, lcd ? "LCD Uk" : "MLG Uk");
    expectSameBits(host.gradU, lib.gradU, lcd ? "LCD gradU" : "MLG gradU");
    // the fixture reaches the limited paths: some gradients survive, some are cut to zero
    int nonzero = 0;
    // Counts over all 2 x 7 x 18 = 252 components. If all were zero or none were, the comparison
    // above would say little about the limiter.
    for (const float v : lib.gradU) nonzero += v != 0.0f;
    EXPECT_GT(nonzero, 0);
    EXPECT_LT(nonzero, lib.gradU.size());
  }
}

// A lower layer of a z-layer column can lack a face on a side where its surface cell has one:
// that side then offers neither a bound nor a gradient at that layer (before, the host read
// face 0, outside the face arrays).
TEST_F(LayeredKernelsAgainstHost, ALowerLayerWithoutASideFaceAgreesForBothLimiters) {
  fvcell_type::fvcell base = cell;
  int cut = 0;
  for (int32_t c = 1; c <= base.NC2; ++c) {
    const int32_t t = base.idx3(c);
    // Starts one below the surface cell, which keeps its faces, and removes at most one side per
    // layer. In column 2 the lower cell is 3: side 1 has a face at the surface and 3 + 1 is even,
    // so that side is cut. Column 1 has no lower layer and stays whole.
    for (int32_t i = t + 1; i < t + base.NL(c); ++i) {
      for (int32_t j = 1; j <= base.NV(c); ++j) {
        if (base.faces(j, t) != 0 && (i + j) % 2 == 0) {
          base.faces(j, i) = 0;
          ++cut;
          break;
        }
      }
    }
  }
  // Without a single cut this would merely repeat the previous test.
  ASSERT_GT(cut, 0);
  for (const bool lcd : {true, false}) {
    fvcell_type::fvcell host = base, lib = base;
    reconstruct_both_with(host, lib, face, node, nu, nc3, lcd);
    expectSameBits(host.Uk, lib.Uk, lcd ? "LCD Uk" : "MLG Uk");
    expectSameBits(host.gradU, lib.gradU, lcd ? "LCD gradU" : "MLG gradU");
  }
}

TEST_F(LayeredKernelsAgainstHost, VerticalReconstructionAgreesForEveryOrderAndLimiter) {
  // Limiter 0 stands for the first-order scheme, which has an entry point of its own. The values 1
  // to 4 reach the TVD kernel through the parameters that apply() sends, not through its
  // arguments.
  for (const int32_t lim : {0, 1, 2, 3, 4}) {
    settings s;
    s.limiter3 = lim;
    apply(s);
    fvcell_type::fvcell host = cell, lib = cell;
    if (lim == 0) {
      fvcell_mod::reconstruct_vertical_first_order(host);
      fvcCellReconstructVerticalFirstOrder(lib.Ukz.data(), lib.U.data(), &nu, &nc3);
    } else {
      fvcell_mod::reconstruct_vertical_tvd(host);
      fvcCellReconstructVerticalTVD(lib.Ukz.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(),
                                    lib.dZ.data(), lib.U.data(), &nu, &nc3);
    }
    expectSameBits(host.Ukz, lib.Ukz, "Ukz limiter " + std::to_string(lim));
  }
}

TEST_F(LayeredKernelsAgainstHost, ACountBelowTheCellTotalLeavesTheLaterCellsAlone) {
  fvcell_type::fvcell lib = cell;
  const int32_t part = 7;
  fvcCellReconstructVerticalFirstOrder(lib.Ukz.data(), lib.U.data(), &nu, &part);
  // Floats per layer cell in Ukz: two ends of six variables each, since the depth has none.
  const int64_t per = 2 * (kNu - 1);
  for (int64_t k = 0; k < lib.Ukz.size(); ++k) {
    const int64_t i = k / per + 1;
    // Up to cell 7 both ends must hold the cell's own value; from k = 84 on, the start of cell 8,
    // the original must remain. For k = 15 the cell is 2 and the entry is U[7 + 1 + 3] = U[11],
    // its variable 5. The added 1 skips the depth.
    const float want = i <= part ? cell.U.data()[(i - 1) * kNu + 1 + k % (kNu - 1)] : cell.Ukz.data()[k];
    EXPECT_TRUE(sameBits(lib.Ukz.data()[k], want)) << k;
  }
}

// Mode split, bed slope, viscosity and sources ------------------------------------------------------

TEST_F(LayeredKernelsAgainstHost, ExternalModeStartAgreesForLayeredAndAlikeRecords) {
  constexpr int32_t nue = 4;
  g::incl_bed_fric = true;
  // Builds the record to be reset, either layered like the main one or with a single cell per
  // column. U and S get random contents so that an entry written by one path and left by the other
  // shows up as a difference.
  const auto external = [&](bool layered, int32_t n) {
    fvcell_type::fvcell e;
    e.layered = layered;
    e.is_ext = true;
    e.NC2 = nc2;
    e.NC3 = n;
    e.NU = nue;
    for (auto* a : {&e.NL, &e.idx3}) a->allocate(nc2);
    e.idx2.allocate(n);
    for (auto* a : {&e.stat}) a->allocate(nc2);
    for (auto* a : {&e.Sf, &e.utau_b}) a->allocate(nc2);
    e.dZ.allocate(n);
    e.U.allocate(nue, n);
    e.S.allocate(nue, n);
    for (int32_t i = 1; i <= nc2; ++i) {
      e.NL(i) = layered ? cell.NL(i) : 1;
      e.idx3(i) = layered ? cell.idx3(i) : i;
    }
    for (int32_t i = 1; i <= n; ++i) e.idx2(i) = layered ? cell.idx2(i) : i;
    for (float& v : e.S) v = uniform(-1.0f, 1.0f);
    for (float& v : e.U) v = uniform(-1.0f, 1.0f);
    return e;
  };
  // a layered main record into its depth-averaged copy, with the bed-layer friction exchange
  {
    fvcell_type::fvcell host = external(false, nc2);
    fvcell_type::fvcell lib = host;
    fvcell_mod::fvcell_reset_external_mode(host, cell);
    const int32_t ne = nue;
    // Part A averages the layers into U, S, dZ and stat. Part B must follow, because it reads that
    // averaged U together with both frictions to adjust S. As lib.Sf is taken from the host in
    // between, it is not compared here.
    fvcCellResetExternalMode3DA(lib.stat.data(), lib.dZ.data(), lib.U.data(), lib.S.data(), cell.NL.data(),
                                cell.idx3.data(), cell.stat.data(), cell.dZ.data(), cell.U.data(),
                                cell.S.data(), &ne, &nu, &nc2);
    lib.Sf = host.Sf;  // the copy's own friction, from the source terms' bed drag
    fvcCellResetExternalMode3DB(lib.S.data(), cell.NL.data(), cell.idx3.data(), lib.U.data(), lib.Sf.data(),
                                cell.dZ.data(), cell.U.data(), cell.Sf.data(), &ne, &nu, &nc2);
    expectSameBits(host.U, lib.U, "averaged U");
    expectSameBits(host.S, lib.S, "averaged S");
    expectSameBits(host.dZ, lib.dZ, "averaged dZ");
    expectSameBits(host.stat, lib.stat, "averaged stat");
  }
  // records layered alike: a copy of the first three variables
  {
    fvcell_type::fvcell host = external(true, nc3);
    fvcell_type::fvcell lib = host;
    fvcell_mod::fvcell_reset_external_mode(host, cell);
    const int32_t ne = nue;
    // Here the external record has 18 cells like the main one, but only 4 variables against 7,
    // which is why both counts are passed: cells are 4 floats apart in one array and 7 in the
    // other.
    fvcCellResetExternalMode2D(lib.U.data(), lib.dZ.data(), lib.S.data(), lib.Sf.data(), lib.stat.data(),
                               cell.U.data(), cell.dZ.data(), cell.S.data(), cell.Sf.data(), cell.stat.data(),
                               cell.idx2.data(), cell.idx3.data(), &ne, &nu, &nc3);
    expectSameBits(host.U, lib.U, "copied U");
    expectSameBits(host.S, lib.S, "copied S");
    expectSameBits(host.dZ, lib.dZ, "copied dZ");
    expectSameBits(host.Sf, lib.Sf, "copied Sf");
    expectSameBits(host.stat, lib.stat, "copied stat");
  }
}

TEST_F(LayeredKernelsAgainstHost, BedSlopeAgrees) {
  fvcell_type::fvcell host = cell, lib = cell;
  // Clears all four neighbours of cell 2, the surface cell of column 2, in both copies, while its
  // faces stay. Since build() set gradZb to 7, a column that only one path writes would stand out.
  for (int32_t j = 1; j <= 4; ++j)
    host.adj_cells(j, host.idx3(2)) = lib.adj_cells(j, lib.idx3(2)) = 0;  // no neighbour
  fvcell_mod::fvcell_gradzb(host, face);
  fvcCellGradZb(lib.gradZb.data(), lib.active.data(), lib.NV.data(), lib.idx3.data(), lib.adj_cells.data(),
                lib.faces.data(), lib.grad_wts.data(), face.idx2.data(), face.gradZb.data(), &nc2);
  expectSameBits(host.gradZb, lib.gradZb, "gradZb");
}

TEST_F(LayeredKernelsAgainstHost, ParametricVerticalMixingWithSedimentFactorAndBoundsAgrees) {
  g::vert_mix_mod = 1;
  fvcell_type::fvcell host, lib;
  // The callback gets the library's copy of the record. Shear and stratification come first, as
  // the mixing kernel reads the spf2 and bvf2 they store; the helper then applies the sediment
  // factor and the bounds.
  mixingWithSedimentFactorAndBounds(host, lib, [&](fvcell_type::fvcell& c) {
    auto& z = c.zface;
    const int32_t jsal = kSal, jtemp = kTemp;
    fvcTurbulenceShear(z.spf2.data(), c.Uprim.data(), c.dZ.data(), c.NL.data(), c.idx2.data(), c.idx3.data(),
                       &nu, &nc3);
    fvcTurbulenceStratification(z.bvf2.data(), c.sigma.data(), c.dZ.data(), c.NL.data(), c.idx2.data(),
                                c.idx3.data(), &nc3);
    fvcTurbulenceVertMixParametric(z.Nu.data(), c.NL.data(), c.idx3.data(), c.U.data(), c.dZ.data(),
                                   z.spf2.data(), z.bvf2.data(), c.utau_s.data(), c.utau_b.data(), &nu, &nc2,
                                   &jsal, &jtemp);
  });
  expectSameBits(host.zface.spf2, lib.zface.spf2, "spf2");
  expectSameBits(host.zface.bvf2, lib.zface.bvf2, "bvf2");
  expectSameBits(host.zface.Nu, lib.zface.Nu, "Nu");
}

// With constant mixing every column has its diffusivity, the column below the wet depth too: its
// sediment rows keep theirs unscaled on both paths.
TEST_F(LayeredKernelsAgainstHost, ConstantVerticalMixingWithSedimentFactorAndBoundsAgreesInAShallowColumn) {
  g::vert_mix_mod = 0;
  // Diffusivities are limited to 2e-6 to 0.01 and viscosities to 1e-5 to 0.02. Even with both
  // random factors at their largest, 1.5 x 1.5 x 1e-3 = 2.25e-3 stays inside, so no bound can hide
  // the scaling.
  g::vert_mix_par[0] = 1e-3f;  // within every limit, so that the factor shows
  // Both conditions are needed for this case: column 5 must be shallower than hwet and have at
  // least one interior face. A change to the layout tables would otherwise empty the test without
  // notice.
  ASSERT_LT(cell.U(1, cell.idx3(5)), g::hwet);
  ASSERT_GE(cell.NL(5), 2);
  fvcell_type::fvcell host, lib;
  mixingWithSedimentFactorAndBounds(host, lib, [&](fvcell_type::fvcell& c) {
    // An inclusive range counted from 1 that covers the whole of Nu: 6 variables on 24 faces make
    // 144 values.
    const int32_t first = 1, last = (nu - 1) * c.zface.NF;
    fvcVectorSetR(c.zface.Nu.data(), &g::vert_mix_par[0], &first, &last);
  });
  expectSameBits(host.zface.Nu, lib.zface.Nu, "Nu");
  // and the factor acts: the sediment row of a deep column's interior face differs from the rest
  const int32_t f = lib.idx3(4) + 4 - 1 + 1;  // column 4's second face
  EXPECT_NE(lib.zface.Nu(kSed, f), lib.zface.Nu(kSal, f));
}

TEST_F(LayeredKernelsAgainstHost, GlobalSourceAgreesForImposedAndAmbientConcentrations) {
  struct source_case {
    int32_t subtype;
    float q;
    int32_t layer;
  };
  // The cases cover an inflow, a layer number of 9 that exceeds the deepest column's 5, a
  // withdrawal, a withdrawal of subtype 2 and a discharge of zero.
  const source_case cases[] = {{1, 0.02f, 1}, {1, 0.02f, 9}, {1, -0.01f, 2}, {2, -0.01f, 3}, {1, 0.0f, 1}};
  for (const source_case& k : cases) {
    const std::string what = "subtype " + std::to_string(k.subtype) + " q " + std::to_string(k.q) +
                             " layer " + std::to_string(k.layer);
    const std::vector<float> x = {k.q, 1.5f, 12.0f, 3.0f, 0.25f};
    fvcell_type::fvcell host = cell, lib = cell;
    // Cleared in both copies so that afterwards stat shows which columns received the source.
    for (auto& s : {&host.stat, &lib.stat}) s->fill(fv::ffalse);
    fvcellbc_mod::global_source_bc(host, k.subtype, x, k.layer);
    // The first kernel takes the concentrations from x, the second from the cell's own primitives.
    // An inflow or subtype 2 uses the imposed values; a withdrawal or zero discharge of subtype 1
    // uses the ambient ones.
    if (k.q > 0.0f || k.subtype == 2) {
      fvcCellBCGlobalSourceBC1(lib.S.data(), lib.stat.data(), lib.active.data(), lib.NL.data(),
                               lib.idx3.data(), x.data(), &k.layer, &nu, &nc2);
    } else {
      fvcCellBCGlobalSourceBC2(lib.S.data(), lib.stat.data(), lib.active.data(), lib.NL.data(),
                               lib.idx3.data(), lib.Uprim.data(), &k.q, &k.layer, &nu, &nc2);
    }
    expectSameBits(host.S, lib.S, what + " S");
    expectSameBits(host.stat, lib.stat, what + " applied");
  }
}

TEST_F(LayeredKernelsAgainstHost, GlobalSourceOverASubsetListTouchesOnlyItsColumns) {
  // the list names columns 2, 4 and 6; the host reaches the same columns as the only active ones
  const std::vector<int32_t> cols = {2, 4, 6};
  // These lists are indexed by position in cols, not by column number. Their idx3 entries 2, 7 and
  // 16 still point into the full record, so the kernel writes to the right cells of lib.S although
  // it is given only three columns.
  std::vector<int32_t> active(cols.size(), 1), applied(cols.size(), 0), NL, idx3;
  fvcell_type::fvcell host = cell, lib = cell;
  for (int32_t c = 1; c <= nc2; ++c) host.active(c) = fv::ffalse;
  for (const int32_t c : cols) {
    host.active(c) = fv::ftrue;
    NL.push_back(cell.NL(c));
    idx3.push_back(cell.idx3(c));
  }
  const std::vector<float> x = {0.03f, 1.0f, 2.0f, 3.0f, 4.0f};
  const int32_t layer = 2, n = static_cast<int32_t>(cols.size());
  fvcellbc_mod::global_source_bc(host, 1, x, layer);
  fvcCellBCGlobalSourceBC1(lib.S.data(), applied.data(), active.data(), NL.data(), idx3.data(), x.data(),
                           &layer, &nu, &n);
  expectSameBits(host.S, lib.S, "S");
  EXPECT_EQ(applied, std::vector<int32_t>(cols.size(), 1));
}

TEST_F(LayeredKernelsAgainstHost, StoredViscosityIsBlendedInTimeOnEveryComponent) {
  const std::vector<float> A = {1.0f, 2.0f, 4.0f}, B = {3.0f, 2.0f, 0.0f};
  std::vector<float> Nu(6, -1.0f);
  const int32_t n = 2, count = 3;
  const float x = 0.25f;
  // Each of the three values is blended as 0.75 A + 0.25 B and written to both components: 1 and 3
  // give 1.5, 4 and 0 give 3. Nu starts at -1, so a component that is not written would show.
  fvcCellExternalTransportUpdate(Nu.data(), A.data(), B.data(), &n, &count, &x);
  EXPECT_EQ(Nu, (std::vector<float>{1.5f, 1.5f, 2.0f, 2.0f, 3.0f, 3.0f}));
}

// Horizontal turbulence ----------------------------------------------------------------------------

/// Five 2D faces of 1 to 4 layers with random states and gradients; one face dry on one side.
class FaceTurbulenceAgainstHost : public ::testing::Test {
 protected:
  fvface_type::fvface face;
  std::mt19937 rng{99u};
  int32_t nf2 = 5, nf3 = 0, nu = kNu;

  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  void SetUp() override {
    fverror_mod::reset_for_tests();
    // One column and one cell of scratch are enough here, because the kernels under test are given
    // the face arrays directly.
    startLibrary(settings{}, 1, 1);
    // Eleven layer faces in all, with the five 2D faces starting at 1, 2, 5, 7 and 11. The checks
    // on single faces in the tests below depend on this layout.
    const int32_t layers[5] = {1, 3, 2, 4, 1};
    for (const int32_t n : layers) nf3 += n;
    face.NL.allocate(nf2);
    face.idx3.allocate(nf2);
    face.idx2.allocate(nf3);
    for (auto* a : {&face.bot_rough, &face.Dv_coef}) a->allocate(nf2);
    for (auto* a : {&face.Dv_limits, &face.Ds_coef, &face.Ds_limits}) a->allocate(2, nf2);
    for (auto* a : {&face.Lsmag, &face.CFL_dx, &face.Dv}) a->allocate(nf3);
    face.Ds.allocate(3, nf3);
    face.dZ.allocate(2, nf3);
    face.UL.allocate(kNu, nf3);
    face.UR.allocate(kNu, nf3);
    face.gradUp.allocate(2, kNu, nf3);
    int32_t t = 1;
    for (int32_t e = 1; e <= nf2; ++e) {
      const int32_t n = layers[e - 1];
      face.NL(e) = n;
      face.idx3(e) = t;
      face.bot_rough(e) = uniform(0.01f, 0.05f);
      face.Dv_coef(e) = uniform(0.1f, 1.0f);
      face.Dv_limits(1, e) = e == 3 ? 0.5f : 1e-4f;  // one lower bound above the upper bound
      face.Dv_limits(2, e) = e == 3 ? 0.1f : 10.0f;
      face.Ds_coef(1, e) = uniform(1.0f, 10.0f);
      face.Ds_coef(2, e) = uniform(0.1f, 1.0f);
      face.Ds_limits(1, e) = 1e-4f;
      // Face 4 has a much lower ceiling than the others, so that its diffusivity is likely to meet
      // the upper bound.
      face.Ds_limits(2, e) = e == 4 ? 1e-3f : 10.0f;
      const float hL = e == 2 ? 0.05f : uniform(0.5f, 5.0f),
                  hR = uniform(0.5f, 5.0f);  // face 2: left at hwet
      for (int32_t f = t; f < t + n; ++f) {
        face.idx2(f) = e;
        face.Lsmag(f) = uniform(0.5f, 8.0f);
        face.CFL_dx(f) = uniform(5.0f, 50.0f);
        // Unlike in the layered cell record, the layers are equal here and add up to the depth on
        // each side.
        face.dZ(1, f) = hL / static_cast<float>(n);
        face.dZ(2, f) = hR / static_cast<float>(n);
        face.UL(1, f) = hL;
        face.UR(1, f) = hR;
        for (int32_t m = 2; m <= kNu; ++m) {
          face.UL(m, f) = hL * uniform(-1.0f, 1.0f);
          face.UR(m, f) = hR * uniform(-1.0f, 1.0f);
        }
        for (int32_t m = 1; m <= kNu; ++m) {
          face.gradUp(1, m, f) = e == 5 ? 0.0f : uniform(-0.1f, 0.1f);  // face 5: no shear at all
          face.gradUp(2, m, f) = e == 5 ? 0.0f : uniform(-0.1f, 0.1f);
        }
        // A marker for all three tensor components. The Smagorinsky test relies on the second one
        // keeping it.
        face.Ds(1, f) = face.Ds(2, f) = face.Ds(3, f) = -1.0f;
      }
      t += n;
    }
  }
  void TearDown() override {
    fvcFinalise();
    fverror_mod::reset_for_tests();
  }
};

TEST_F(FaceTurbulenceAgainstHost, SmagorinskyViscosityAndDiffusivityAgreeWithAndWithoutTheDepthLength) {
  for (const bool subdepth : {false, true}) {
    fvface_type::fvface host = face, lib = face;
    const std::string what = subdepth ? "sub-depth " : "";
    // The sub-depth variants also take UL and UR, as they need the depths on both sides. The host
    // goes through the columns by idx3 and NL, while the library visits each layer face and finds
    // its column in idx2.
    if (subdepth) {
      fvturb_mod::smagv_subdepth(host.Dv, host.UL, host.UR, host.gradUp, host.Lsmag, host.Dv_coef,
                                 host.Dv_limits, host.idx2, host.idx3, host.NL);
      fvturb_mod::smags_subdepth(host.Ds, host.UL, host.UR, host.gradUp, host.Lsmag, host.Ds_coef,
                                 host.Ds_limits, host.idx2, host.idx3, host.NL);
      fvcTurbulenceSmagvSubdepth(lib.Dv.data(), lib.UL.data(), lib.UR.data(), lib.gradUp.data(),
                                 lib.Lsmag.data(), lib.Dv_coef.data(), lib.Dv_limits.data(), lib.idx2.data(),
                                 &nu, &nf3);
      fvcTurbulenceSmagsSubdepth(lib.Ds.data(), lib.UL.data(), lib.UR.data(), lib.gradUp.data(),
                                 lib.Lsmag.data(), lib.Ds_coef.data(), lib.Ds_limits.data(), lib.idx2.data(),
                                 &nu, &nf3);
    } else {
      fvturb_mod::smagv(host.Dv, host.gradUp, host.Lsmag, host.Dv_coef, host.Dv_limits, host.idx2, host.idx3,
                        host.NL);
      fvturb_mod::smags(host.Ds, host.gradUp, host.Lsmag, host.Ds_coef, host.Ds_limits, host.idx2, host.idx3,
                        host.NL);
      fvcTurbulenceSmagv(lib.Dv.data(), lib.gradUp.data(), lib.Lsmag.data(), lib.Dv_coef.data(),
                         lib.Dv_limits.data(), lib.idx2.data(), &nu, &nf3);
      fvcTurbulenceSmags(lib.Ds.data(), lib.gradUp.data(), lib.Lsmag.data(), lib.Ds_coef.data(),
                         lib.Ds_limits.data(), lib.idx2.data(), &nu, &nf3);
    }
    expectSameBits(host.Dv, lib.Dv, what + "Dv");
    expectSameBits(host.Ds, lib.Ds, what + "Ds");
    // Layer face 11 is the one layer of face 5, whose gradients are all zero, so its viscosity
    // must rise to the lower bound of 1e-4.
    EXPECT_EQ(lib.Dv(nf3), face.Dv_limits(1, nf2)) << "no shear gives the lower bound";
    // Face 3 has a lower bound of 0.5 and an upper bound of 0.1. Raising first and capping last
    // gives 0.1; the other order would give 0.5.
    EXPECT_EQ(lib.Dv(face.idx3(3)), 0.1f) << "the upper bound is applied last";
    EXPECT_EQ(lib.Ds(2, 1), -1.0f) << "the cross term is not written";
  }
}

TEST_F(FaceTurbulenceAgainstHost, FrictionVelocityViscosityAndElderTensorAgreeForEveryDragModel) {
  // The drag model is not an argument of either kernel. It reaches the host through bot_drag_mod
  // and the library through its parameters, so apply() must run before each pass.
  for (const int32_t drag : {1, 2, 0}) {
    settings s;
    s.drag = drag;
    apply(s);
    fvface_type::fvface host = face, lib = face;
    fvturb_mod::wuhu(host.Dv, host.UL, host.UR, host.bot_rough, host.Dv_coef, host.Dv_limits, host.idx3,
                     host.NL, host.dZ);
    fvturb_mod::elder(host.Ds, host.UL, host.UR, host.bot_rough, host.Ds_coef, host.Ds_limits, host.idx3,
                      host.NL, host.dZ);
    fvcTurbulenceWuhu(lib.Dv.data(), lib.idx3.data(), lib.NL.data(), lib.UL.data(), lib.UR.data(),
                      lib.dZ.data(), lib.bot_rough.data(), lib.Dv_coef.data(), lib.Dv_limits.data(), &nu,
                      &nf2);
    fvcTurbulenceElder(lib.Ds.data(), lib.UL.data(), lib.UR.data(), lib.dZ.data(), lib.bot_rough.data(),
                       lib.Ds_coef.data(), lib.Ds_limits.data(), lib.NL.data(), lib.idx3.data(), &nu, &nf2);
    expectSameBits(host.Dv, lib.Dv, "Dv drag " + std::to_string(drag));
    expectSameBits(host.Ds, lib.Ds, "Ds drag " + std::to_string(drag));
  }
}

TEST_F(FaceTurbulenceAgainstHost, WarmUpDiffusivityAgrees) {
  fvface_type::fvface host = face, lib = face;
  const float C = 0.4f, dt = 3.0f;
  fvturb_mod::warmup_diffusivity(host.Ds, host.CFL_dx, C, dt);
  // The host takes C and the time step, but the library expects the finished factor, so the cap is
  // applied here. With C of 0.4 it does take effect: 0.25 / 3, about 0.083, instead of 0.133.
  const float k = std::min(C, 0.25f) / dt;
  fvcTurbulenceWarmup(lib.Ds.data(), lib.CFL_dx.data(), &nf3, &k);
  expectSameBits(host.Ds, lib.Ds, "Ds");
}

}  // namespace

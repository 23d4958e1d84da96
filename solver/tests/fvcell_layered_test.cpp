// Layered water columns: the column time integration against its explicit and closed forms
// (mixing, bed friction, mixed shallow columns), conservation of the column content, the new
// layer thicknesses, the vertical fluxes between the layers (continuity, upwinding, diffusion,
// settling), the vertical mixing coefficients and the first-order layer-face values.
#include <cmath>
#include <numeric>
#include <vector>

#include "mesh/fvnode_type.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

constexpr float eps = 1.1920929e-7f;

/// One column's arrays for timeint_3d, n layers, nu variables, contiguous as in the record.
struct column {
  column(int32_t n_, int32_t nu_)
      : n(n_), nu(nu_), u(static_cast<size_t>(nu_ * n_)), dz(static_cast<size_t>(n_)), dznew(static_cast<size_t>(n_)),
        nuv(static_cast<size_t>((nu_ - 1) * (n_ + 1))), f(u.size()), fiv(static_cast<size_t>(nu_ * (n_ + 1))),
        fvv(nuv.size()), s(u.size()), carry(u.size()) {}
  float& U(int32_t v, int32_t k) { return u[static_cast<size_t>((k - 1) * nu + v - 1)]; }
  float& Nu(int32_t v, int32_t face) { return nuv[static_cast<size_t>((face - 1) * (nu - 1) + v - 2)]; }
  float& FiV(int32_t v, int32_t face) { return fiv[static_cast<size_t>((face - 1) * nu + v - 1)]; }
  float& FvV(int32_t v, int32_t face) { return fvv[static_cast<size_t>((face - 1) * (nu - 1) + v - 2)]; }
  float& F(int32_t v, int32_t k) { return f[static_cast<size_t>((k - 1) * nu + v - 1)]; }
  float& S(int32_t v, int32_t k) { return s[static_cast<size_t>((k - 1) * nu + v - 1)]; }
  /// Depth h in every layer, thicknesses from the fractions (kept by the step unless changed).
  void depth(float h, const std::vector<float>& frac) {
    for (int32_t k = 1; k <= n; ++k) {
      U(1, k) = h;
      dz[static_cast<size_t>(k - 1)] = dznew[static_cast<size_t>(k - 1)] = h * frac[static_cast<size_t>(k - 1)];
    }
  }
  /// Layer content dZ U / h of variable v.
  double content(int32_t v, const std::vector<float>& thick) {
    double x = 0.0;
    for (int32_t k = 1; k <= n; ++k) x += double(U(v, k)) * thick[static_cast<size_t>(k - 1)] / U(1, k);
    return x;
  }
  void step(float dt, float sf = 0.0f, float dh = 0.0f, bool carried = false) {
    fvcell_mod::layer_column c;
    c.nu = nu;
    c.n = n;
    c.u = u.data();
    c.dz = dz.data();
    c.dznew = dznew.data();
    c.nuv = nuv.data();
    c.f = f.data();
    c.fiv = fiv.data();
    c.fvv = fvv.data();
    c.s = s.data();
    c.sf = sf;
    c.dh = dh;
    c.carry = carried ? carry.data() : nullptr;
    fvcell_mod::timeint_3d(c, dt);
  }
  int32_t n, nu;
  std::vector<float> u, dz, dznew, nuv, f, fiv, fvv, s, carry;
};

class LayeredColumn : public CellTest {};

TEST_F(LayeredColumn, WithoutMixingTheDeepUpdateIsExplicitAndIgnoresTheBedFace) {
  column c(3, 4);
  c.depth(2.0f, {0.5f, 0.3f, 0.2f});
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t v = 2; v <= 4; ++v) {
      c.U(v, k) = 0.1f * static_cast<float>(v + k);
      c.F(v, k) = 0.01f * static_cast<float>(v);
      c.S(v, k) = -0.02f * static_cast<float>(k);
    }
  }
  for (int32_t face = 1; face <= 4; ++face) {
    for (int32_t v = 2; v <= 4; ++v) {
      c.FiV(v, face) = 0.003f * static_cast<float>(face * v);
      c.FvV(v, face) = -0.002f * static_cast<float>(face + v);
    }
  }
  const column before = c;
  const float dt = 3.0f;
  c.step(dt);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(c.U(1, k), 2.0f);
    for (int32_t v = 2; v <= 4; ++v) {
      column b = before;
      const double x = double(b.U(v, k)) * b.dz[k - 1] / 2.0;
      const double below = k < 3 ? b.FiV(v, k + 1) + 0.5 * b.FvV(v, k + 1) : 0.0;
      const double vert = b.FiV(v, k) + 0.5 * b.FvV(v, k) - below;
      const double x1 = x - dt * (b.F(v, k) - b.S(v, k) + vert / 2.0);
      EXPECT_REL(c.U(v, k), x1 * 2.0 / b.dz[k - 1], 2e-6) << "v " << v << " layer " << k;
    }
  }
}

TEST_F(LayeredColumn, ImplicitMixingOfTwoEqualLayersDecaysTheirDifferenceAsItsClosedForm) {
  // With thickness d, each step solves (1+a) x1 - a x2 = x1o, -a x1 + (1+a) x2 = x2o with
  // a = e/d, e = dt Nu / (2d): the sum is kept and the difference divided by 1 + 2a.
  column c(2, 3);
  const float d = 1.5f, nu = 0.02f, dt = 10.0f;
  c.depth(2.0f * d, {0.5f, 0.5f});
  c.U(2, 1) = 0.9f;
  c.U(2, 2) = -0.3f;
  c.Nu(2, 2) = nu;
  const double a = (dt * nu / (2.0 * d)) / d;
  double diff = 0.9 - -0.3;
  for (int n = 1; n <= 20; ++n) {
    c.step(dt);
    diff /= 1.0 + 2.0 * a;
    EXPECT_REL(double(c.U(2, 1)) - c.U(2, 2), diff, 2e-5 * n) << "step " << n;
    EXPECT_NEAR(double(c.U(2, 1)) + c.U(2, 2), 0.6, 1e-6) << "step " << n;
    EXPECT_EQ(c.U(3, 1), 0.0f);  // the unmixed component stays
  }
}

TEST_F(LayeredColumn, MixingAndInteriorFluxesKeepTheColumnContent) {
  const int32_t n = 6;
  column c(n, 5);
  c.depth(3.0f, {0.1f, 0.15f, 0.2f, 0.25f, 0.2f, 0.1f});
  uint32_t s = 99u;
  const auto rnd = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t v = 2; v <= 5; ++v) c.U(v, k) = rnd() - 0.3f;
  }
  // interior faces only: what leaves one layer enters the next
  for (int32_t face = 2; face <= n; ++face) {
    for (int32_t v = 2; v <= 5; ++v) {
      c.Nu(v, face) = 0.05f * rnd();
      c.FiV(v, face) = 0.01f * (rnd() - 0.5f);
      c.FvV(v, face) = 0.01f * (rnd() - 0.5f);
    }
  }
  std::vector<double> x0;
  for (int32_t v = 2; v <= 5; ++v) x0.push_back(c.content(v, c.dz));
  c.step(5.0f);
  for (int32_t v = 2; v <= 5; ++v) {
    EXPECT_NEAR(c.content(v, c.dznew), x0[static_cast<size_t>(v - 2)], 2e-6) << "variable " << v;
  }
}

// Thousands of steps of strong mixing and exchange between the layers of a closed column whose
// surface rises and falls, deep and as one mixed cell: each scalar's content (with what its
// layers carry) stays what it was.  In single precision the column solve and the conversions of
// contents to states and back lost or gained an ulp or so of the column in every step, the same
// way in every step of a slowly changing column: 5e-5 of the salt in 2,000 steps of a closed
// basin on sigma layers, and here 1.4e-6 to 4.4e-5 of the column in 20,000 steps.
TEST_F(LayeredColumn, ManyStepsOfMixingAndExchangeKeepEveryScalarsContent) {
  struct row {
    const char* what;
    float h;  ///< mean depth [m]
  };
  for (const row& r : {row{"deep", 3.0f}, row{"mixed", 0.6f * fvglobal_mod::h3d}}) {
    const int32_t n = 6, nu = 5;
    const std::vector<float> frac = {0.1f, 0.15f, 0.2f, 0.25f, 0.2f, 0.1f};
    column c(n, nu);
    c.depth(r.h, frac);
    uint32_t s = 7u;
    const auto rnd = [&s] {
      s = s * 1664525u + 1013904223u;
      return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int32_t k = 1; k <= n; ++k) {
      c.U(4, k) = r.h * (30.0f - 4.0f * static_cast<float>(k));  // a stratified salt
      c.U(5, k) = r.h * 0.1f * rnd();
    }
    std::vector<float> fiv(static_cast<size_t>(n + 1));
    for (int32_t face = 2; face <= n; ++face) {
      fiv[static_cast<size_t>(face)] = 0.002f * (rnd() - 0.5f);
      for (int32_t v = 2; v <= nu; ++v) c.Nu(v, face) = 0.05f * rnd();
    }
    const auto total = [&](int32_t v) {
      double x = 0.0;
      for (int32_t k = 1; k <= n; ++k)
        x += double(c.U(v, k)) * c.dz[static_cast<size_t>(k - 1)] / c.U(1, k) + c.carry[static_cast<size_t>((k - 1) * nu + v - 1)];
      return x;
    };
    const double x4 = total(4), x5 = total(5);
    const float dt = 2.0f;
    for (int step = 0; step < 20000; ++step) {
      // the surface sways by a tenth of the depth; the exchange turns with it
      const float h0 = c.U(1, 1);
      const float hn = r.h * (1.0f + 0.1f * std::sin(0.01f * static_cast<float>(step + 1)));
      const float sign = std::cos(0.01f * static_cast<float>(step)) > 0.0f ? 1.0f : -1.0f;
      for (int32_t k = 1; k <= n; ++k) c.dznew[static_cast<size_t>(k - 1)] = hn * frac[static_cast<size_t>(k - 1)];
      for (int32_t face = 2; face <= n; ++face) {
        for (int32_t v = 4; v <= 5; ++v) {
          c.FiV(v, face) = sign * fiv[static_cast<size_t>(face)] * c.U(v, face - 1);
          const float dist = 0.5f * (c.dz[static_cast<size_t>(face - 2)] + c.dz[static_cast<size_t>(face - 1)]);
          c.FvV(v, face) = -c.Nu(v, face) * (c.U(v, face - 1) - c.U(v, face)) / dist;
        }
      }
      c.step(dt, 0.0f, hn - h0, true);
      c.dz = c.dznew;
    }
    // within the single-precision contents' last place (6e-8 of them)
    EXPECT_NEAR(total(4), x4, 1.5e-7 * x4) << r.what;
    EXPECT_NEAR(total(5), x5, 1.5e-7 * x5) << r.what;
  }
}

TEST_F(LayeredColumn, BedFrictionDampsTheBottomLayerMomentumAsItsClosedForm) {
  column c(2, 3);
  c.depth(2.0f, {0.5f, 0.5f});
  c.U(2, 2) = 1.0f;
  c.U(3, 2) = -0.5f;
  const float sf = -0.04f, dt = 2.0f;
  const double theta = fvglobal_mod::theta_s;
  const double r = (1 + theta * dt * sf) / (1 - (1 - theta) * dt * sf);
  for (int n = 1; n <= 30; ++n) {
    c.step(dt, sf);
    EXPECT_REL(c.U(2, 2), std::pow(r, n), 2e-6 * n);
    EXPECT_REL(c.U(3, 2), -0.5 * std::pow(r, n), 2e-6 * n);
    EXPECT_EQ(c.U(2, 1), 0.0f);  // the surface layer feels no bed
  }
}

TEST_F(LayeredColumn, ColumnsNoDeeperThanH3dAreMixedIntoOne) {
  struct row {
    float h0, dh;
    bool momentum;
  };
  const float h3d = fvglobal_mod::h3d, hwet = fvglobal_mod::hwet;
  for (const row& r : {row{h3d, 0.0f, true}, row{0.05f, 0.0f, true}, row{hwet + 0.01f, -0.01f, false}}) {
    column c(3, 4);
    c.depth(r.h0, {0.2f, 0.3f, 0.5f});
    for (int32_t k = 1; k <= 3; ++k) {
      c.U(2, k) = r.h0 * static_cast<float>(k);  // velocities 1, 2, 3
      c.U(4, k) = r.h0 * 0.5f;
      c.F(4, k) = 0.001f;
      c.FiV(2, k + 1) = 5.0f;  // not used by a mixed column
      c.Nu(2, k + 1) = 1.0f;
    }
    c.step(2.0f, 0.0f, r.dh);
    const double mean_u = 0.2 + 0.6 + 1.5;  // thickness-weighted velocity
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(c.U(1, k), r.h0 + r.dh) << "h0 " << r.h0;  // not floored
      if (r.momentum) {
        EXPECT_REL(c.U(2, k), r.h0 * mean_u, 1e-6) << "h0 " << r.h0;
      } else {
        EXPECT_EQ(c.U(2, k), 0.0f);
      }
      EXPECT_REL(c.U(4, k), r.h0 * 0.5 - 2.0 * 0.003, 1e-5) << "h0 " << r.h0;  // scalars still advance
      EXPECT_EQ(c.U(4, k), c.U(4, 1));
    }
  }
}

TEST_F(LayeredColumn, AnEmptyColumnWettedFromItsSideStartsFromNothing) {
  // A dry column beside a wet face takes part in the step with depth 0 and layers of thickness
  // 0: its contents are 0, not 0/0, whether it stays shallow or fills beyond h3d at once.
  for (const float dh : {eps, 0.5f}) {
    column c(3, 5);
    c.depth(0.0f, {0.2f, 0.3f, 0.5f});
    for (int32_t k = 1; k <= 3; ++k) {
      c.dznew[static_cast<size_t>(k - 1)] = dh * (k == 1 ? 0.2f : k == 2 ? 0.3f : 0.5f);
      c.S(4, k) = 0.001f;  // a tracer arrives with the water
      c.Nu(4, k + 1) = 0.01f;
    }
    c.step(1.0f, 0.0f, dh);
    for (int32_t k = 1; k <= 3; ++k) {
      for (int32_t v = 1; v <= 5; ++v) EXPECT_TRUE(std::isfinite(c.U(v, k))) << "dh " << dh << " v " << v;
      EXPECT_EQ(c.U(2, k), 0.0f);
      EXPECT_GT(c.U(4, k), 0.0f);
    }
  }
}

/// A layered record of columns with the given layer counts, one layer in each ghost.
class LayeredRecord : public CellTest {
 protected:
  void columns(const std::vector<int32_t>& nl, int32_t nu = 3) {
    const int32_t nc2 = static_cast<int32_t>(nl.size());
    const int32_t nc3 = std::accumulate(nl.begin(), nl.end(), 0);
    fvcell_mod::fvcell_construct(cell, {nc2, nc3}, {0, 0}, nu, 1, ctrl);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    int32_t j = 1;
    for (int32_t c = 1; c <= nc2; ++c) {
      cell.NL(c) = nl[static_cast<size_t>(c - 1)];
      cell.idx3(c) = j;
      cell.A(c) = 1.0f;
      for (int32_t l = 0; l < cell.NL(c); ++l) cell.idx2(j + l) = c;
      j += cell.NL(c);
      cell.NL_max = std::max(cell.NL_max, cell.NL(c));
    }
  }
  /// Sigma layers of the given fractions in the mesh table and the record.
  void sigma(const std::vector<float>& frac) {
    fvglobal_mod::vert_mesh_typ = 0;
    mesh.layer.dz.allocate(static_cast<int64_t>(frac.size()));
    for (size_t k = 0; k < frac.size(); ++k) mesh.layer.dz(static_cast<int64_t>(k) + 1) = frac[k];
    cell.nsig = static_cast<int32_t>(frac.size());
  }
  void fill_depth(int32_t c, float h) {
    for (int32_t l = 0; l < cell.NL(c); ++l) cell.U(1, cell.idx3(c) + l) = h;
    fvcell_mod::fvcell_update_dz(cell, mesh, std::array<int32_t, 2>{c, c});
  }
  int32_t face0(int32_t c) const { return cell.idx3(c) + c - 1; }  // the column's surface face
};

TEST_F(LayeredRecord, TimeIntegrationGivesNewSigmaThicknessesAndOneLayerColumnsTheDepthAveragedUpdate) {
  columns({3, 1, 3});
  sigma({0.5f, 0.3f, 0.2f});
  for (int32_t c = 1; c <= 3; ++c) fill_depth(c, 2.0f);
  cell.dZ(4) = 2.0f;  // the one-layer column holds its whole depth
  cell.dh(1) = 0.5f;
  cell.dh(2) = -0.25f;
  cell.U(2, 4) = 1.0f;  // the one-layer column's momentum
  cell.F(2, 4) = 0.125f;
  cell.stat(3) = fv::ffalse;
  cell.dh(3) = 1.0f;  // dry: ignored
  fvcell_mod::fvcell_timeint(cell, mesh, 2.0f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const float fr[3] = {0.5f, 0.3f, 0.2f};
  for (int32_t l = 0; l < 3; ++l) {
    EXPECT_EQ(cell.dZ(1 + l), 2.5f * fr[l]);
    EXPECT_EQ(cell.U(1, 1 + l), 2.5f);
    EXPECT_EQ(cell.dZ(5 + l), 2.0f * fr[l]);
    EXPECT_EQ(cell.U(1, 5 + l), 2.0f);
  }
  EXPECT_EQ(cell.U(1, 4), 1.75f);
  EXPECT_EQ(cell.dZ(4), 1.75f);
  EXPECT_EQ(cell.U(2, 4), 1.0f - 2.0f * 0.125f);
}

TEST_F(LayeredRecord, TimeIntegrationOnZLayersMovesTheSurfaceLayerOnly) {
  columns({3});
  fvglobal_mod::vert_mesh_typ = 1;
  mesh.layer.z.allocate(4);
  mesh.layer.dz.allocate(3);
  const float z[4] = {99999.0f, -1.0f, -2.0f, -99999.0f};
  for (int k = 1; k <= 4; ++k) mesh.layer.z(k) = z[k - 1];
  mesh.layer.dz(1) = 0.0f;
  mesh.layer.dz(2) = 1.0f;
  mesh.layer.dz(3) = 0.0f;
  cell.nsig = 1;
  cell.Zb(1) = -2.5f;
  fill_depth(1, 2.9f);  // level 0.4: 1.4, 1.0, 0.5
  cell.dh(1) = -0.2f;
  fvcell_mod::fvcell_timeint(cell, mesh, 1.0f);
  EXPECT_REL(cell.dZ(1), 1.2, 1e-6);
  EXPECT_EQ(cell.dZ(2), 1.0f);
  EXPECT_EQ(cell.dZ(3), 0.5f);
}

TEST_F(LayeredRecord, VolumeFluxesCloseTheContinuityOfEveryLayerUpToTheSurface) {
  // With sigma layers each layer's thickness changes by its share of the depth change; the
  // fluxes through the interior faces must carry the rest of what the layer gains or loses, and
  // the surface (no flux) must close the top layer.
  columns({4}, 4);
  sigma({0.4f, 0.3f, 0.2f, 0.1f});
  fill_depth(1, 5.0f);
  const float F1[4] = {0.002f, -0.001f, 0.004f, 0.0005f}, S1[4] = {0.0f, 0.003f, 0.0f, 0.001f};
  float total = 0.0f;
  for (int32_t k = 1; k <= 4; ++k) {
    cell.F(1, k) = F1[k - 1];
    cell.S(1, k) = S1[k - 1];
    total += S1[k - 1] - F1[k - 1];
    for (int32_t v = 2; v <= 4; ++v) {
      cell.Ukz(v, 1, k) = 10.0f * static_cast<float>(k) + static_cast<float>(v);  // top face value
      cell.Ukz(v, 2, k) = -10.0f * static_cast<float>(k) - static_cast<float>(v);  // bottom face value
    }
  }
  const float dt = 4.0f;
  cell.dh(1) = total * dt;
  fvcell_mod::fvcell_vertflux(cell, dt, &ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const int32_t f0 = face0(1);
  const auto Q = [&](int32_t k) { return k == 1 || k == 5 ? 0.0 : double(cell.zface.FiV(1, f0 + k - 1)); };
  for (int32_t k = 1; k <= 4; ++k) {
    const double gain = S1[k - 1] - F1[k - 1] + Q(k + 1) - Q(k);
    const double rise = double(cell.dh(1)) / dt * cell.dZ(k) / 5.0;
    EXPECT_NEAR(gain, rise, 2e-9) << "layer " << k;
  }
  for (int32_t k = 2; k <= 4; ++k) {
    const int32_t f = f0 + k - 1;
    const double q = Q(k);
    // upwind: the top value of the layer below when the flux goes up, else the bottom of the one above
    const float up = q >= 0 ? cell.Ukz(3, 1, k) : cell.Ukz(3, 2, k - 1);
    EXPECT_EQ(cell.zface.FiV(3, f), cell.zface.FiV(1, f) * up) << "face " << k;
    EXPECT_EQ(cell.zface.cfl_dt(f), std::min(cell.dZ(k), cell.dZ(k - 1)) / std::max(std::fabs(float(q)), 1e-6f));
    EXPECT_FLOAT_EQ(cell.Wprim(k), (Q(k) + Q(k + 1)) / 2.0);
  }
  EXPECT_FLOAT_EQ(cell.Wprim(1), Q(2) / 2.0);
  // the surface and the bed faces are not written
  EXPECT_EQ(cell.zface.FiV(1, f0), 0.0f);
  EXPECT_EQ(cell.zface.cfl_dt(f0 + 4), 9999.0f);
}

TEST_F(LayeredRecord, DiffusiveFluxesFollowTheGradientAndShallowColumnsExchangeNothing) {
  columns({3, 3}, 4);
  sigma({0.5f, 0.25f, 0.25f});
  fill_depth(1, 4.0f);
  fill_depth(2, 0.08f);  // below h3d
  for (int32_t c = 1; c <= 2; ++c) {
    for (int32_t l = 0; l < 3; ++l) {
      const int32_t j = cell.idx3(c) + l;
      cell.Uprim(2, j) = 0.3f - 0.1f * static_cast<float>(l);
      cell.Uprim(4, j) = 20.0f + static_cast<float>(l);
    }
    for (int32_t f = face0(c); f <= face0(c) + 3; ++f) {
      cell.zface.Nu(2, f) = 0.01f;
      cell.zface.Nu(4, f) = 0.002f;
      cell.zface.FiV(1, f) = 7.0f;
    }
  }
  fvcell_mod::fvcell_vertflux(cell, 1.0f);
  const int32_t f = face0(1) + 1;  // between layers 1 (2 m) and 2 (1 m)
  EXPECT_FLOAT_EQ(cell.zface.FvV(2, f), -0.01f * 4.0f * 0.1f / 1.5f);
  EXPECT_FLOAT_EQ(cell.zface.FvV(4, f), -0.002f * 4.0f * -1.0f / 1.5f);
  for (int32_t k = 2; k <= 3; ++k) {
    const int32_t g = face0(2) + k - 1;
    EXPECT_EQ(cell.zface.FvV(2, g), 0.0f);
    EXPECT_EQ(cell.zface.FiV(1, g), 0.0f);
    EXPECT_EQ(cell.zface.cfl_dt(g), 9999.0f);
    EXPECT_EQ(cell.Wprim(cell.idx3(2) + k - 1), 0.0f);
  }
  // a record without layers is left alone
  columns({1, 1});
  cell.F(1, 1) = 1.0f;
  fvcell_mod::fvcell_vertflux(cell, 1.0f);
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(LayeredRecord, TracerSettlingBeyondTheShareOfALayerCarriesWhatCrossesTheFace) {
  // A tracer settling w dt = dZ of the layer above a face, beyond its share theta_adv_flux 0.5:
  // the whole layer crosses the face in the step (the share's limit halved it); a slow tracer
  // keeps w times its value at the face.
  ctrl.ntrace = 2;
  ctrl.trace.ws.allocate(2);
  ctrl.trace.ws(1) = 0.5f;   // 0.5 m/s over 2 s: the 1 m layer
  ctrl.trace.ws(2) = 0.01f;  // 0.02 m
  fvglobal_mod::fvinitparams(ctrl);
  const int32_t nu = fvglobal_mod::nu, j1 = fvglobal_mod::jtra1;
  ASSERT_EQ(nu, 5);
  columns({2}, nu);
  sigma({0.5f, 0.5f});
  fill_depth(1, 2.0f);
  for (int32_t k = 1; k <= 2; ++k) {
    for (int32_t v = 2; v <= nu; ++v) cell.U(v, k) = cell.Ukz(v, 1, k) = cell.Ukz(v, 2, k) = 3.0f;
  }
  fvcell_mod::fvcell_vertflux(cell, 2.0f, &ctrl);
  const int32_t f = face0(1) + 1;
  EXPECT_FLOAT_EQ(cell.zface.FiV(j1, f), -3.0f * 1.0f / 2.0f);
  EXPECT_FLOAT_EQ(cell.zface.FiV(j1 + 1, f), -0.01f * 3.0f);
  fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
}

TEST_F(LayeredRecord, ConstantMixingIsSetOnceThenOnlyTheUpdateTimeMoves) {
  columns({2, 3}, 4);
  fvglobal_mod::vert_mix_mod = 0;
  fvglobal_mod::vert_mix_par = {0.003f, 0.0f};
  for (int32_t c = 1; c <= 2; ++c) {
    cell.vert_visc_limits(1, c) = 0.0f;
    cell.vert_visc_limits(2, c) = 1.0f;
    cell.vert_diff_limits(1, c) = c == 1 ? 0.01f : 0.5f;  // column 2: lo > hi gives hi
    cell.vert_diff_limits(2, c) = c == 1 ? 1.0f : 0.002f;
  }
  fvglobal_mod::t = 100.0;
  double t_last = 100.0;
  fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t c = 1; c <= 2; ++c) {
    for (int32_t f = face0(c); f <= face0(c) + cell.NL(c); ++f) {
      EXPECT_EQ(cell.zface.Nu(2, f), 0.003f);
      EXPECT_EQ(cell.zface.Nu(4, f), c == 1 ? 0.01f : 0.002f);
    }
  }
  // later calls change nothing, the parameter included
  fvglobal_mod::vert_mix_par = {0.5f, 0.0f};
  fvglobal_mod::t = 200.0;
  fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
  EXPECT_EQ(cell.zface.Nu(2, 1), 0.003f);
  fvglobal_mod::t = 0.0;
}

TEST_F(LayeredRecord, MaterialBlocksSetTheVerticalLimitsOfTheirColumns) {
  columns({2, 3});
  ctrl.global_vertical_eddy_viscosity_limits = {1e-6f, 1.0f};
  ctrl.global_vertical_scalar_diffusivity_limits = {1e-7f, 0.1f};
  fvctrl_type::material m;
  m.id[0] = 2;
  m.vertical_eddy_viscosity_limits = {1e-4f, 0.5f};  // its diffusivity limits stay unset
  ctrl.material.allocate(1);
  ctrl.material(1) = m;
  cell.material(1, 1) = 1;
  cell.material(1, 2) = 2;
  fvcell_mod::fvcell_matprops(cell, ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.vert_visc_limits(1, 1), 1e-6f);
  EXPECT_EQ(cell.vert_visc_limits(2, 1), 1.0f);
  EXPECT_EQ(cell.vert_visc_limits(1, 2), 1e-4f);
  EXPECT_EQ(cell.vert_visc_limits(2, 2), 0.5f);
  EXPECT_EQ(cell.vert_diff_limits(1, 2), 1e-7f);
  EXPECT_EQ(cell.vert_diff_limits(2, 2), 0.1f);
}

TEST_F(LayeredRecord, MixingUpdatesWaitForTheirInterval) {
  columns({2});
  fvglobal_mod::vert_mix_mod = 7;  // no model: only the limits and the clock
  cell.vert_visc_limits(1, 1) = 0.1f;
  cell.vert_visc_limits(2, 1) = 1.0f;
  cell.vert_diff_limits(2, 1) = 1.0f;
  double t_last = 0.0;
  for (double t : {0.0, 60.0, 599.99995, 660.0, 1200.0, 5000.0}) {
    fvglobal_mod::t = t;
    fvcell_mod::fvcell_turb_vert(cell, t_last, 600.0f);
  }
  // updates at 599.99995 (within 1e-4 of 600: t_last 600), 1200 (1200) and 5000 (the model time
  // has run ahead: t_last jumps to it)
  EXPECT_EQ(t_last, 5000.0);
  EXPECT_EQ(cell.zface.Nu(2, 1), 0.1f);
  // a record without layers is never touched
  columns({1});
  t_last = 0.0;
  cell.zface.Nu.allocate_bounds({fv::bounds{2, 3}, fv::bounds{1, 2}}, 5.0f);
  fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
  EXPECT_EQ(t_last, 0.0);
  EXPECT_EQ(cell.zface.Nu(2, 1), 5.0f);
  fvglobal_mod::t = 0.0;
  fvglobal_mod::vert_mix_mod = 0;
}

TEST_F(LayeredRecord, FirstOrderLayerFaceValuesAreTheCellValues) {
  columns({2, 3}, 4);
  for (int32_t j = 1; j <= 5; ++j) {
    for (int32_t v = 1; v <= 4; ++v) cell.U(v, j) = static_cast<float>(10 * j + v);
  }
  fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t j = 1; j <= 5; ++j) {
    for (int32_t v = 2; v <= 4; ++v) {
      EXPECT_EQ(cell.Ukz(v, 1, j), cell.U(v, j));
      EXPECT_EQ(cell.Ukz(v, 2, j), cell.U(v, j));
    }
  }
}

}  // namespace

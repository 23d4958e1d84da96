// Arithmetic of layered water columns that the host loops and the compute library's CPU kernels
// share, so both give the same bits: the settling limiter of the vertical fluxes, the slope of
// the vertical reconstruction, the time integration of one column variable, and the parametric
// vertical mixing.  Header-only and free of the program's libraries.
//
// A column of n layers is stored from the surface down; its n + 1 layer faces too (face 0 the
// surface, face n the bed).  Cell values hold nu values per layer, face values of variables
// 2..nu hold nu - 1 per face (the vertical fluxes FiV all nu).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fvc/include/fvcell_arith.hpp"

namespace fvlayer_arith {

constexpr float eps = 1.1920929e-7f;   ///< 2^-23
constexpr float thin = 1e-4f;          ///< floor of layer thicknesses and spacings in the reconstruction [m]
constexpr float min_spacing = 0.001f;  ///< floor of the distance between two layer centres in the mixing [m]

/// Limit the total flux u through the bottom face of a layer so that settling at speed w moves no
/// more than the share ta of the layer's thickness dz in one step.
FVC_HD inline float limit_settling(float u, float w, float dz, float dt, float ta) {
  const float d = std::max(w * dt, eps);
  const float q = dz * u / d;
  if (u < 0.0f) return std::max(u, ta * std::min(q, 0.0f));
  if (u > 0.0f) return std::min(u, ta * std::max(q, 0.0f));
  return u;
}

/// Whether settling at speed w for dt reaches beyond the share ta of a layer of thickness dz, so
/// that settled_flux traces it through the layers above rather than taking the layer's value.
FVC_HD inline bool settles_far(float w, float dz, float dt, float ta) { return w * dt > ta * dz; }

/// Settling through the bottom face of layer k (0 the surface layer) over dt, per unit time, in
/// the units of the contents times m/s.  Layer m holds content u[m us] (U, times h) over its
/// thickness dz[m] and settles at w[m ws] (times f[m ws] when f is given).  While the settling
/// stays within the share ta of layer k, the flux is first times the layer's speed (first: the
/// layer's content or its value at the face).  Beyond, the flux is what crosses the face in dt:
/// the contents of the layers above, each layer crossed at its own speed, up to where settling
/// for dt started (none above the surface, none through a layer that does not settle).  That is
/// the exact upwind transport of the layers' contents, so every layer keeps a content of at least
/// zero and the column loses to its faces exactly what they carry, at any step: a flux held to
/// the share ta of its layer (the design's limit) slowed settling of 5 mm/s through 0.1 m layers
/// in 29 s steps to a third of its speed.
FVC_HD inline float settling_speed(int m, const float* w, const float* f, size_t ws) {
  const size_t p = static_cast<size_t>(m) * ws;
  return f != nullptr ? w[p] * f[p] : w[p];
}
FVC_HD inline float settled_flux(int k, float first, float dt, float ta, const float* u, size_t us,
                                 const float* dz, const float* w, const float* f, size_t ws) {
  const float wk = settling_speed(k, w, f, ws);
  if (!settles_far(wk, dz[k], dt, ta)) return first * wk;
  float amount = 0.0f, left = dt;
  for (int m = k; m >= 0; --m) {
    const float wm = settling_speed(m, w, f, ws), d = dz[m];
    if (!(wm > 0.0f)) break;
    const float c = std::max(u[static_cast<size_t>(m) * us], 0.0f), reach = wm * left;
    if (reach <= d) {
      amount += c * reach;
      break;
    }
    amount += c * d;
    left -= d / wm;
  }
  return amount / dt;
}

/// The advective flux fi through the bottom face of layer k with the settling of settled_flux
/// (arguments as there) merged in, fv being the face's diffusive flux: within the layer's share
/// the total is limited by limit_settling, as the design's fluxes are; a flux traced through the
/// layers keeps its whole speed, as it carries no more than the layers above hold.  The result
/// leaves fv out again: the time integration adds FiV and half of FvV.
FVC_HD inline float settling_face_flux(float fi, float fv, int k, float first, float dt, float ta, const float* u,
                                       size_t us, const float* dz, const float* w, const float* f, size_t ws) {
  const float wk = settling_speed(k, w, f, ws);
  const float t = fi - settled_flux(k, first, dt, ta, u, us, dz, w, f, ws) + fv;
  return (settles_far(wk, dz[k], dt, ta) ? t : limit_settling(t, wk, dz[k], dt, ta)) - fv;
}

/// Limited slope of the quotients tu (to the cell above) and tl (to the cell below) by limiter
/// lim (1 minmod, 2 monotonised central, 3 superbee); 0 at an extremum, on a flat side, for a
/// value that is not a number and for an unknown limiter.
FVC_HD inline float tvd_slope(float tu, float tl, int lim) {
  if (!(tu * tl > 0.0f)) return 0.0f;
  const float a = std::fabs(tu), b = std::fabs(tl);
  float m;
  switch (lim) {
    case 1:
      m = std::min(a, b);
      break;
    case 2:
      m = std::min(std::min(0.5f * (a + b), 2.0f * a), 2.0f * b);
      break;
    case 3:
      m = std::max(std::min(2.0f * a, b), std::min(a, 2.0f * b));
      break;
    default:
      m = 0.0f;
      break;
  }
  return tl > 0.0f ? m : -m;
}

/// Half the jump across an interior layer cell of value u between the values above (uu) and
/// below (ul), thicknesses dzu, dz, dzl: the top face takes u + d, the bottom face u - d.
/// Momentum (scalar false) scales the slope by am; a scalar by as and further so that neither
/// face value of a non-negative content goes below zero, and so that each face value stays within
/// the values of the two cells of its face.  The TVD limiters bound the slope by twice the
/// quotients, which keeps the face values between the neighbours only for layers of equal
/// thickness: a thick layer beside a thin one (the bed's cut layer of a z mesh) took a face value
/// up to 2 dz / (dz + dzu) of the jump beyond it, and the vertical advection carried scalars out
/// of their range.
FVC_HD inline float tvd_half_jump(float u, float uu, float ul, float dzu, float dz, float dzl, int lim,
                                  bool scalar, float am, float as) {
  const float du = std::max(0.5f * (dzu + dz), thin);
  const float dl = std::max(0.5f * (dz + dzl), thin);
  const float s2 = 0.5f * std::max(dz, thin);
  const float tu = (uu - u) / du, tl = (u - ul) / dl;
  const float sl = tvd_slope(tu, tl, lim);
  if (!scalar) return sl * am * s2;
  const float a6 = sl * as;
  const float q = std::min(1.0f, std::max(0.0f, u / std::max(std::fabs(a6) * s2, eps)));
  const float cap = std::min(std::fabs(uu - u), std::fabs(u - ul));
  return std::min(std::max(a6 * q * s2, -cap), cap);
}

/// Squared shear frequency from the velocities of the layers above (ua, va) and below (ub, vb)
/// with centres a distance d apart.
FVC_HD inline float shear_value(float ua, float va, float ub, float vb, float d) {
  const float du = (ua - ub) / d, dv = (va - vb) / d;
  return du * du + dv * dv;
}

/// Squared buoyancy frequency from the anomalies of the layers above (sa) and below (sb), centres
/// a distance d apart: positive when the water below is denser.
FVC_HD inline float buoyancy_value(float g, float sa, float sb, float d) { return g * (sb - sa) / d; }

/// Distance of two layer centres of thicknesses dza and dzb, floored.
FVC_HD inline float centre_spacing(float dza, float dzb) { return std::max(0.5f * (dza + dzb), min_spacing); }

/// Parametric eddy viscosity factors of the Richardson number ri = N^2 / (S^2 + 1e-8):
/// fv for momentum and other scalars, fs for salinity and temperature.
FVC_HD inline void richardson_factors(float bvf2, float spf2, float prandtl0, float& fv, float& fs) {
  const float ri = bvf2 / (spf2 + 1e-8f);
  fv = 1.0f;
  fs = 1.0f / prandtl0;
  if (ri > 1e-10f) {
    // stable stratification: the viscosity grows, the scalar diffusivity falls off
    fv = std::sqrt(1.0f + 10.0f * ri);
    fs = fv / std::pow(1.0f + 3.33f * ri, 1.5f);
  }
}

/// Neutral eddy viscosity at height z above the bed in a column of depth h with friction velocity
/// us: parabolic in the lower half, its mid-depth value over the upper half.
FVC_HD inline float neutral_viscosity(float z, float h, float us, float c1, float c2, float nuw) {
  return z / h < 0.5f ? nuw + us * z * (c1 - c2 * z / h) : nuw + (c1 - 0.5f * c2) * 0.5f * us * h;
}

/// Distance [m] that makes the difference of two layer means the log law's: the face lies x above
/// the bed between a layer of thickness a below and b above.  Where the eddy viscosity rises as
/// kappa u* z from the bed, the velocity follows (u*/kappa) ln z, and the means of ln z over the
/// two layers differ by d/x with d = x ((x+b)/b ln(1 + b/x) + (x-a)/a ln(1 - a/x)); the bed
/// layer's own drag already takes its velocity as that mean.  At the bed layer's top face
/// (x = a) d = (a + b) (a/b) ln(1 + b/a), 2 ln 2 a for equal layers, against the centre spacing
/// a; far from the bed d tends to (a + b)/2.  Docs: solver.md, "The log law in layers".
FVC_HD inline float log_law_spacing(float x, float a, float b) {
  if (!(x > 0.0f && a > 0.0f && b > 0.0f)) return 0.5f * (a + b);
  const float r = std::min(a / x, 1.0f), s = b / x;
  float t;
  if (r + s < 0.02f) {
    // the series of the two terms: their sum is small against either, which float would lose
    t = 0.5f * (r + s) + (r * r - s * s) / 6.0f + (r * r * r + s * s * s) / 12.0f;
  } else {
    const float up = (1.0f + s) / s * std::log(1.0f + s);
    const float down = r < 1.0f ? (1.0f - r) / r * std::log(1.0f - r) : 0.0f;
    t = up + down;
  }
  const float d = x * t;
  return d > 0.0f ? d : 0.5f * (a + b);
}

/// Factor on the momentum viscosity of a layer face that makes the vertical diffusion, which
/// divides by the centre spacing (a + b)/2, carry the stress of the log law's layer means (see
/// log_law_spacing).
FVC_HD inline float log_law_factor(float x, float a, float b) {
  return 0.5f * (a + b) / log_law_spacing(x, a, b);
}

/// Thickness of layer k (0 at the surface) of an n-layer z-layer column of depth h on bed zb with
/// s surface sigma layers, face levels z and mesh thicknesses dz: the surface layers share the
/// water above layer face s + 1, interior layers keep the mesh thickness, the bed layer is cut by
/// the bed; with s >= n the whole column follows the surface.
FVC_HD inline float zlayer_thickness(int k, int n, int s, float h, float zb, const float* z,
                                     const float* dz) {
  if (k < s) return s < n ? (h - (z[s] - zb)) / static_cast<float>(s) : h / static_cast<float>(n);
  if (k < n - 1) return dz[k];
  return z[n - 1] - zb;
}

/// One layered column for the time integration of its variables 2..nu.
struct column {
  int nu = 0;                    ///< conserved variables
  int n = 0;                     ///< layers
  float* u = nullptr;            ///< (nu, n) conserved variables, updated in place
  const float* dz = nullptr;     ///< (n) thicknesses at the start of the step [m]
  const float* dznew = nullptr;  ///< (n) thicknesses at the end of the step [m]
  const float* nuv = nullptr;    ///< (nu - 1, n + 1) vertical eddy viscosity / diffusivity
  const float* f = nullptr;      ///< (nu, n) horizontal flux totals per unit area (loss +)
  const float* fiv = nullptr;    ///< (nu, n + 1) vertical advective fluxes, upward +, times h
  const float* fvv = nullptr;    ///< (nu - 1, n + 1) vertical diffusive fluxes, upward +, times h
  const float* s = nullptr;      ///< (nu, n) sources per unit area
  float sf = 0.0f;               ///< bed friction factor of the column [s-1]
  float* carry = nullptr;        ///< (nu, n) what the single-precision scalars could not take, or null
};

/// Amount per unit area dZ U / h of a layer.  A column that was empty (h0 = 0, as a dry column
/// that has just been wetted from its side) holds nothing, rather than 0/0.
FVC_HD inline float content(float u, float dz, float h0) { return h0 > 0.0f ? u * dz / h0 : 0.0f; }

/// State U of a layer of thickness dz in a column of depth h that holds the content x, the carry
/// c of its scalar keeping what the content read back from that state (content(U, dz, h), as the
/// next step reads it) misses of x.
FVC_HD inline float state_of(float x, float dz, float h, float& c) {
  const float u = x * h / dz;
  const float back = content(u, dz, h);
  if (back - back == 0.0f) c += x - back;
  return u;
}

/// Variable v (2..nu) of a column of at most h3d, old depth h0 and new depth hn, as one mixed
/// cell: momentum with semi-implicit friction (zero when hn is not above hwet), scalars explicit;
/// every layer takes the result.  dznew: the thicknesses the next step reads the contents with.
/// A carried scalar gathers the carries of all its layers into the surface layer's and keeps
/// there what the layers' contents at the new thicknesses miss of the column's.
FVC_HD inline void mixed_variable(const column& c, int v, float dt, float h0, float hn, float theta,
                                  float hwet) {
  const size_t nu = static_cast<size_t>(c.nu), o = static_cast<size_t>(v - 1);
  float X = 0.0f, SF = 0.0f, SS = 0.0f;
  for (int k = 0; k < c.n; ++k) {
    const size_t p = static_cast<size_t>(k) * nu + o;
    X += content(c.u[p], c.dz[k], h0);
    SF += c.f[p];
    SS += c.s[p];
  }
  if (v <= 3) {
    const float th = fvcell_arith::friction_theta(theta, c.sf, dt);
    X = hn > hwet ? (X - dt * (SF - SS - th * c.sf * X)) / (1.0f - (1.0f - th) * dt * c.sf) : 0.0f;
  } else if (c.carry != nullptr) {
    // the mixed column carries in its surface layer
    float& carry = c.carry[o];
    for (int k = 1; k < c.n; ++k) {
      float& ck = c.carry[static_cast<size_t>(k) * nu + o];
      carry += ck;
      ck = 0.0f;
    }
    X = fvcell_arith::carried_scalar_step(X, SF, SS, dt, carry);
    float held = 0.0f;
    for (int k = 0; k < c.n; ++k) held += content(X, c.dznew[k], hn);
    if (hn > 0.0f && held - held == 0.0f) carry += X - held;
  } else {
    X = X - dt * (SF - SS);
  }
  for (int k = 0; k < c.n; ++k) c.u[static_cast<size_t>(k) * nu + o] = X;
}

/// Variable v (2..nu) of a column deeper than h3d (n >= 2 layers), old depth h0 and new depth hN:
/// explicit fluxes and sources, vertical diffusion half explicit (FvV) and half implicit (one
/// tridiagonal system, Thomas algorithm), semi-implicit bed friction on the bottom layer's
/// momentum.  work holds 4 n floats; small_pivot, when given, hears of every pivot below 1e-6 in
/// magnitude (the elimination goes on).
///
/// A scalar is conserved to its last bit, as the column's own sums are: the solve gives only the
/// layers' new concentrations, from which the implicit flux through each interior layer face is
/// formed once, and every face's flux (explicit and implicit) is taken from the layer on one side
/// and given to the layer on the other.  Each layer adds its changes with its carry, and keeps in
/// the carry what its content read back from its new state misses.  In single precision the
/// elimination and the conversions of contents to states and back each lost or gained an ulp or
/// so of the column in every step, the same way while the water hardly moved: a lock exchange run
/// in 0.1 s steps gained 3e-5 of its salt in a minute and reached 5.0006 from water of 0 and 5.
FVC_HD inline void deep_variable(const column& c, int v, float dt, float h0, float hN, float theta,
                                 float* work, void (*small_pivot)(float) = nullptr) {
  const int n = c.n;
  const size_t nu = static_cast<size_t>(c.nu), nv = nu - 1;
  const size_t o = static_cast<size_t>(v - 1), ov = static_cast<size_t>(v - 2);
  const bool scalar = v > 3;
  float* A = work;
  float* B = A + n;
  float* C = B + n;
  float* D = C + n;
  const auto U = [&](int k) -> float& { return c.u[static_cast<size_t>(k) * nu + o]; };
  const auto face_v = [&](const float* a, int j) { return a[static_cast<size_t>(j) * nv + ov]; };
  const auto fiv = [&](int j) { return c.fiv[static_cast<size_t>(j) * nu + o]; };
  // implicit share of the diffusion through interior layer face j (1 .. n - 1)
  const auto e = [&](int j) { return dt * face_v(c.nuv, j) / (c.dznew[j - 1] + c.dznew[j]); };
  // explicit upward exchange through layer face j (0 the surface; the bed face takes no part):
  // the vertical fluxes carry the factor h, and an empty column has none to exchange
  const auto g = [&](int j) {
    if (j >= n || !(h0 > 0.0f)) return 0.0f;
    return dt * ((fiv(j) + 0.5f * face_v(c.fvv, j)) / h0);
  };
  // layer contents with the thicknesses of the start of the step
  for (int k = 0; k < n; ++k) U(k) = content(U(k), c.dz[k], h0);
  // half-implicit diffusion and the explicit terms
  for (int k = 0; k < n; ++k) {
    const float ek = k >= 1 ? e(k) : 0.0f;
    const float ek1 = k <= n - 2 ? e(k + 1) : 0.0f;
    B[k] = 1.0f + (ek + ek1) / c.dznew[k];
    A[k] = k >= 1 ? -ek / c.dznew[k - 1] : 0.0f;
    C[k] = k <= n - 2 ? -ek1 / c.dznew[k + 1] : 0.0f;
    const size_t p = static_cast<size_t>(k) * nu + o;
    if (scalar) {
      D[k] = U(k) - dt * (c.f[p] - c.s[p]) - g(k) + g(k + 1);
      continue;
    }
    const float fi_below = k < n - 1 ? fiv(k + 1) : 0.0f;
    const float fv_below = k < n - 1 ? face_v(c.fvv, k + 1) : 0.0f;
    const float vert = fiv(k) - fi_below + 0.5f * (face_v(c.fvv, k) - fv_below);
    const float vh = h0 > 0.0f ? vert / h0 : 0.0f;
    D[k] = U(k) - dt * (c.f[p] - c.s[p] + vh);
  }
  // bed friction on the bottom layer's momentum
  if (!scalar) {
    const float th = fvcell_arith::friction_theta(theta, c.sf, dt);
    B[n - 1] = B[n - 1] - (1.0f - th) * dt * c.sf;
    D[n - 1] = D[n - 1] + th * dt * c.sf * U(n - 1);
  }
  // Thomas algorithm: elimination downward, substitution upward
  for (int k = 0; k <= n - 2; ++k) {
    if (small_pivot != nullptr && std::fabs(B[k]) < 1e-6f) small_pivot(B[k]);
    const float mk = A[k + 1] / B[k];
    B[k + 1] = B[k + 1] - mk * C[k];
    D[k + 1] = D[k + 1] - mk * D[k];
  }
  D[n - 1] = D[n - 1] / B[n - 1];
  for (int k = n - 2; k >= 0; --k) D[k] = (D[k] - C[k] * D[k + 1]) / B[k];
  if (!scalar) {
    // new state from the new contents and thicknesses
    for (int k = 0; k < n; ++k) U(k) = D[k] * hN / c.dznew[k];
    return;
  }
  // the upward exchange through each layer face, once, from the solved concentrations (A is
  // free after the elimination)
  for (int j = 0; j < n; ++j) {
    const float down = j >= 1 ? e(j) * (D[j - 1] / c.dznew[j - 1] - D[j] / c.dznew[j]) : 0.0f;
    A[j] = g(j) - down;
  }
  for (int k = 0; k < n; ++k) {
    const size_t p = static_cast<size_t>(k) * nu + o;
    const float top = A[k], bottom = k + 1 < n ? A[k + 1] : 0.0f;
    float x = U(k);
    const float d = -(dt * (c.f[p] - c.s[p]));
    if (c.carry != nullptr) {
      float& r = c.carry[p];
      x = fvcell_arith::carried_add(x, d, r);
      x = fvcell_arith::carried_add(x, -top, r);
      x = fvcell_arith::carried_add(x, bottom, r);
      U(k) = state_of(x, c.dznew[k], hN, r);
    } else {
      U(k) = (x + d - top + bottom) * hN / c.dznew[k];
    }
  }
}

}  // namespace fvlayer_arith

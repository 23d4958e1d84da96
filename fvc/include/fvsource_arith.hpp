// Per-column arithmetic of the source terms that the host source loops and the compute library's
// CPU kernels share, so both give the same bits: the log-law bed and surface drag, the Manning
// roughness height, the vegetation drag and the bounded sediment exchange.  Header-only and free
// of the program's libraries, since the compute library links against none of them.
//
// Bed friction uses the quadratic law tau = rho Cd |u| u with Cd = (kappa / ln(11 dz / ks))^2,
// the log law of the wall over the bottom layer (Nikuradse's ks, the 11 from integrating the
// rough-wall profile over a depth).  A Manning n stands for the ks for which the depth-averaged
// log law gives Manning's speed, h^(1/6)/(n sqrt g) = (1/kappa) ln(11 h / ks); over the whole
// depth that law is Manning's own, cd = g n^2 / h^(1/3), which manning_depth_drag takes directly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fvc/include/fvc_hd.hpp"
#include "fvc/include/fvlayer_arith.hpp"

namespace fvsource_arith {

constexpr float eps = 1.1920929e-7f;

/// Roughness height [m] of Manning coefficient n [s m-1/3] at depth h [m].  It falls to 0 with n
/// (the exponential underflows), and a roughness height of 0 means no bed friction: a floor here
/// would leave a zero n the drag of the floor's height (about that of n = 0.008 at 10 m depth),
/// and every n below the one the floor stands for the same drag.
FVC_HD inline float manning_ks(float h, float n, float kappa, float sqrtg) {
  return 11.0f * h * std::exp(-kappa * std::pow(h, 0.166667f) / (sqrtg * n));
}

/// Roughness height [m] of a bed given one ks [m]: a value not above eps (the floor that the
/// materials put on a zero roughness) is no roughness, as for a surface cover.
FVC_HD inline float roughness_height(float ks) { return ks > eps ? ks : 0.0f; }

/// Whether a bed of roughness height ks [m] has friction at all.
FVC_HD inline bool rough(float ks) { return ks > 0.0f; }

/// The log-law drag before its logarithm: the reference height dzp, the speed ub and the argument
/// 11 dzp / ks of the logarithm.
FVC_HD inline void log_law_start(float& dzp, float& ub, float& arg, float h, float dzb, float qx, float qy,
                                 float ks, float h3d) {
  const float dz = h > h3d ? dzb : h;  // a shallow column stands for its bottom layer
  dzp = std::max(dz, ks / 10.0f);
  ub = std::sqrt(qx * qx + qy * qy) / h;
  arg = 11.0f * dzp / ks;
}

/// The log-law drag from the logarithm ln_arg of log_law_start's argument.
FVC_HD inline void log_law_end(float& Sf, float& utau, float dzp, float ub, float ln_arg, float kappa) {
  const float L = std::max(ln_arg, eps);
  const float cd = (kappa / L) * (kappa / L);
  Sf = -cd * ub / dzp;
  utau = std::sqrt(cd) * ub;
}

/// Log-law friction of a wet column: bottom depth h, its layer dzb, momenta (qx, qy), roughness
/// height ks; Sf the friction factor [s-1], utau the friction velocity [m s-1].
FVC_HD inline void log_law_drag(float& Sf, float& utau, float h, float dzb, float qx, float qy, float ks,
                                float h3d, float kappa) {
  float dzp, ub, arg;
  log_law_start(dzp, ub, arg, h, dzb, qx, qy, ks, h3d);
  log_law_end(Sf, utau, dzp, ub, std::log(arg), kappa);
}

/// The cube root of a positive x, rounded to the nearest float (checked for every float from
/// 1e-12 to 1e7): a first guess from the exponent's bits and two of Halley's steps in double
/// precision, some ten operations where the library's single-precision root takes a hundred.
FVC_HD inline float cube_root(float x) {
  const uint32_t i = __builtin_bit_cast(uint32_t, x) / 3u + 0x2a5137a0u;
  double y = __builtin_bit_cast(float, i);
  const double d = x;
  for (int k = 0; k < 2; ++k) {
    const double y3 = y * y * y;
    y = y * (y3 + 2.0 * d) / (2.0 * y3 + d);
  }
  return static_cast<float>(y);
}

/// Manning friction of a wet column whose log-law layer is its whole depth h (momenta qx, qy,
/// Manning coefficient n): there ln(11 h / ks) of manning_ks's height is kappa h^(1/6) / (n sqrt g)
/// exactly, so kappa / L = n sqrt(g) / h^(1/6) and cd = g n^2 / h^(1/3), with no exponential,
/// power or logarithm.  Two corners keep the log law as it stands: a bed so rough under so thin a
/// film that the height's tenth stands above the depth (L held at ln 1.1), and a bed so smooth
/// that the height underflows to no roughness (L above 80).  Returns whether the bed has friction.
FVC_HD inline bool manning_depth_drag(float& Sf, float& utau, float h, float qx, float qy, float n, float kappa,
                                      float sqrtg) {
  const float r = sqrtg * n / std::sqrt(cube_root(h));  // kappa / L
  if (!(r > kappa / 80.0f && r <= kappa / 0.0953102f)) {
    const float ks = manning_ks(h, n, kappa, sqrtg);
    if (!rough(ks)) return false;
    log_law_drag(Sf, utau, h, h, qx, qy, ks, 0.0f, kappa);
    return true;
  }
  const float ub = std::sqrt(qx * qx + qy * qy) / h;
  Sf = -(r * r) * ub / h;
  utau = r * ub;
  return true;
}

/// Manning friction of a wet column: bottom depth h, its layer dzb, momenta (qx, qy), Manning
/// coefficient n; the log law over a layer thinner than the depth.  Returns whether the bed has
/// friction (Sf and utau untouched where it has none).
FVC_HD inline bool manning_drag(float& Sf, float& utau, float h, float dzb, float qx, float qy, float n, float h3d,
                                float kappa, float sqrtg) {
  const float dz = h > h3d ? dzb : h;
  if (dz == h) return manning_depth_drag(Sf, utau, h, qx, qy, n, kappa, sqrtg);
  const float ks = manning_ks(h, n, kappa, sqrtg);
  if (!rough(ks)) return false;
  log_law_drag(Sf, utau, h, dzb, qx, qy, ks, h3d, kappa);
  return true;
}

/// Log-law friction of a wet column on a bed of roughness height ks given (as manning_drag).
FVC_HD inline bool ks_drag(float& Sf, float& utau, float h, float dzb, float qx, float qy, float ks, float h3d,
                           float kappa) {
  if (!rough(ks)) return false;
  log_law_drag(Sf, utau, h, dzb, qx, qy, ks, h3d, kappa);
  return true;
}

/// Vegetation drag biodrag added to the friction of a wet column (after the bed friction).
FVC_HD inline void bio_drag(float& Sf, float& utau, float h, float dzb, float qx, float qy, double biodrag,
                            float h3d) {
  const float dz = h > h3d ? dzb : h;
  const float ub = std::sqrt(qx * qx + qy * qy) / h;
  const double cb = std::max(biodrag, 0.0);
  Sf = static_cast<float>(Sf - cb * ub / dz);
  // the step's bed drag coefficient back from the friction velocity, then both drags together
  const float cd = (utau / std::max(ub, eps)) * (utau / std::max(ub, eps));
  utau = static_cast<float>(ub * std::sqrt(cd + cb));
}

/// Log-law drag of a surface cover of roughness z on the top layer (depth h, layer dzt, momenta
/// q[0], q[1]); subtracts from the momentum sources s[0], s[1].
FVC_HD inline void surf_drag(float* s, float& utau, float h, float dzt, const float* q, float z, float h3d,
                             float kappa) {
  const float dz = h > h3d ? dzt : h;
  const float dzp = std::max(dz, z / 10.0f);
  const float us = std::sqrt(q[0] * q[0] + q[1] * q[1]) / h;
  const float L = std::max(std::log(11.0f * dzp / z), eps);
  const float cd = (kappa / L) * (kappa / L);
  s[0] = s[0] - cd * us * q[0] / h;
  s[1] = s[1] - cd * us * q[1] / h;
  utau = std::sqrt(cd) * us;
}

/// Net exchange of one sediment fraction: the downward flux F (deposition less pickup) bounded
/// so that neither deposition nor pickup exceeds theta of what the step allows; R is that limit.
FVC_HD inline float exchange(float F, float R, float theta) {
  if (F > 0.0f) return std::min(F, theta * std::max(R, 0.0f));
  if (F < 0.0f) return std::max(F, theta * std::min(R, 0.0f));
  return F;
}

/// Net exchange with the bed (deposition less pickup, downward +) of one fraction of a layered
/// column of depth h whose bottom layer is layer k, over dt, the layers as for
/// fvlayer_arith::settled_flux (contents u, thicknesses dz, speeds w times f).  While settling
/// stays within the share theta of the bottom layer, the bounded exchange of its content; beyond,
/// the bed takes what settles onto it in dt through the layers above at their speeds, and the
/// pickup in full: bounding both by the share of the layer, as the design does, slowed deposition
/// and pickup alike to a third at 5 mm/s, 0.1 m layers and 29 s steps.
FVC_HD inline float layered_bed_exchange(float h, float pickup, int k, float dt, float theta, const float* u,
                                         size_t us, const float* dz, const float* w, const float* f,
                                         size_t ws) {
  const float v = fvlayer_arith::settling_speed(k, w, f, ws);
  const float c = std::max(u[static_cast<size_t>(k) * us], 0.0f);
  if (fvlayer_arith::settles_far(v, dz[k], dt, theta))
    return fvlayer_arith::settled_flux(k, c, dt, theta, u, us, dz, w, f, ws) / h - pickup;
  const float F = c / h * v - pickup;
  return exchange(F, F * dz[k] / std::max(v * dt, eps), theta);
}

/// Settling loss to the bed of a tracer of a layered column of depth h whose bottom layer is k,
/// at speed w, over dt: within the share theta of the layer its reconstructed bottom value
/// cb (times h), bounded by that share; beyond, what settles onto the bed in dt through the
/// layers above (contents u, thicknesses dz, as for fvlayer_arith::settled_flux).
FVC_HD inline float layered_tracer_settling(float h, float cb, float w, int k, float dt, float theta, const float* u,
                                            size_t us, const float* dz) {
  if (fvlayer_arith::settles_far(w, dz[k], dt, theta))
    return fvlayer_arith::settled_flux(k, 0.0f, dt, theta, u, us, dz, &w, nullptr, 0) / h;
  const float C = std::max(cb, 0.0f) / h;
  return std::min(w * C, theta * C * dz[k] / dt);
}

}  // namespace fvsource_arith

// Viscous and diffusive flux kernel, and the older flux helpers of the module.
//
// Momentum diffuses in the full strain-rate form, Fv = -h nu (grad u + grad u^T) . n; each scalar
// diffuses with the face's tensor, Fv = -h (D grad c) . n, kept only where it runs strictly down
// the normal gradient, so a tensor with cross terms can never sharpen a front.  The depth is the
// thinner side's layer, which keeps a shallow side from being drained through a deep neighbour.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvflux_mod {
namespace {

constexpr float hmin_vel = 1.1920929e-5f;  // depths at or below this have no velocity

using fvface_arith::down_gradient;

/// Velocity of a state, 0 from a near-dry one; h is then taken as 0.
inline void velocity(const float* U, float& h, float& u, float& v) {
  h = U[0];
  // The comparison comes before the division, so a depth of 0 never reaches U[1] / h.
  if (h > hmin_vel) {
    u = U[1] / h;
    v = U[2] / h;
  } else {
    // Zeroing h as well as u and v makes the pressure term 0.5 g h^2 of the callers vanish
    // together with their momentum terms.
    h = 0.0f;
    u = v = 0.0f;
  }
}

// True means the caller must return at once: the error has been raised and no host loop may run.
// The callers test it before they read any extent.
bool no_device_version(const char* sub) {
  if (!ravlen_fvc::fvckernelactive(1000)) return false;
  fverror_mod::fverr(sub, "code block not yet implemented on GPU");
  return true;
}

}  // namespace

// The loop is a worksharing construct without its own parallel region, so inside a team every
// thread has to make this call. Rows of Fv are filled from 2 on; row 1, the mass flux, is left as
// it was.
void viscous_flux(fv::farray<float, 2>& Fv, fv::farray<float, 2>& Pe_dt, const fv::farray<float, 2>& UL,
                  const fv::farray<float, 2>& UR, const fv::farray<float, 3>& gradUp,
                  const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n, const fv::farray<float>& Dv,
                  const fv::farray<float, 2>& Ds, const fv::farray<float>& CFL_dx,
                  const fv::farray<float>& Lsmag, const fv::farray<fv::flogical>& stat) {
  const int32_t nu = static_cast<int32_t>(UL.extent(1));
  const int32_t nf = static_cast<int32_t>(UL.extent(2));
  const float hwet = fvglobal_mod::hwet;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    // Written as !(depth > hwet) so that a NaN depth also counts as dry. A skipped face gets zero
    // fluxes, but its Pe_dt entries keep their old values.
    if (!fv::is_true(stat(f)) || !(UL(1, f) > hwet) || !(UR(1, f) > hwet)) {
      for (int32_t k = 2; k <= nu; ++k) Fv(k, f) = 0.0f;
      continue;
    }
    const float hm = std::min(dZ(1, f), dZ(2, f));
    const float nx = n(1, f), ny = n(2, f);
    fvface_arith::viscous_face(Fv.ptr(2, f), gradUp.ptr(1, 1, f), nu, nx, ny, hm, Dv(f), Ds.ptr(1, f), UL.ptr(1, f),
                               UR.ptr(1, f), Lsmag(f));
    fvface_arith::diffusive_limits(Pe_dt.ptr(1, f), CFL_dx(f) * Lsmag(f), Dv(f), nx, ny, Ds.ptr(1, f));
  }
}

// D holds the symmetric tensor as xx, xy, yy. With h = 2, D = (1, 0.8, 1), gradient (0.1, -0.2)
// and n = (1, 0), q = -2 (0.1 - 0.16) = 0.12 while the normal gradient is +0.1: the cross term
// drives the flux up the gradient, the case the final test is there for.
float viscous_scalar(const std::array<float, 3>& D, float h, float cx, float cy,
                     const std::array<float, 2>& n) {
  const float q = -h * ((D[0] * cx + D[1] * cy) * n[0] + (D[1] * cx + D[2] * cy) * n[1]);
  return down_gradient(q, cx * n[0] + cy * n[1]);
}

// The factor 2 on ux and vy is the diagonal of grad u + grad u^T. Pure shear uy = 1 with h = 2,
// viscosity 0.1 and n = (0, 1) gives F = (-0.2, 0).
void viscous_vector(std::array<float, 2>& F, float viscosity, float h, float ux, float uy, float vx, float vy,
                    const std::array<float, 2>& n) {
  F[0] = -h * viscosity * (2.0f * ux * n[0] + (uy + vx) * n[1]);
  F[1] = -h * viscosity * ((uy + vx) * n[0] + 2.0f * vy * n[1]);
}

// Fx and Fy need at least as many entries as U, and U at least three. The mass entries copy the
// stored momentum, so they stay nonzero for a near-dry state whose other entries all become 0.
void flux(std::span<float> Fx, std::span<float> Fy, std::span<const float> U) {
  float h, u, v;
  velocity(U.data(), h, u, v);
  const float p = 0.5f * fvglobal_mod::g * h * h;
  Fx[0] = U[1];
  Fx[1] = U[1] * u + p;
  Fx[2] = U[1] * v;
  Fy[0] = U[2];
  Fy[1] = U[1] * v;
  Fy[2] = U[2] * v + p;
  for (size_t k = 3; k < U.size(); ++k) {
    Fx[k] = u * U[k];
    Fy[k] = v * U[k];
  }
}

// Equals Fx nx + Fy ny of flux(), formed without the two temporaries, so a change to either has to
// be made in both. For h = 2, u = 1, v = 0, n = (1, 0) and g = 9.81, p = 19.62 and Fn = (2, 21.62,
// 0).
void fluxn(std::span<float> Fn, std::span<const float> U, const std::array<float, 2>& n) {
  float h, u, v;
  velocity(U.data(), h, u, v);
  const float p = 0.5f * fvglobal_mod::g * h * h;
  Fn[0] = U[1] * n[0] + U[2] * n[1];
  Fn[1] = (U[1] * u + p) * n[0] + U[1] * v * n[1];
  Fn[2] = U[1] * v * n[0] + (U[2] * v + p) * n[1];
  for (size_t k = 3; k < U.size(); ++k) Fn[k] = u * U[k] * n[0] + v * U[k] * n[1];
}

void fluxdiff(fv::farray<float, 2>& F, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
              const fv::farray<float, 2>& n, const fv::farray<fv::flogical>& stat) {
  if (no_device_version("fluxdiff")) return;
  const int32_t nu = static_cast<int32_t>(F.extent(1));
  const int32_t nf = static_cast<int32_t>(F.extent(2));
  // The work arrays hold 103 entries, three flow variables and 100 scalars; rows of F beyond that
  // are not changed.
  const size_t len = static_cast<size_t>(std::min(nu, 103));
  std::array<float, 103> fl{}, fr{};
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    if (!fv::is_true(stat(f))) continue;
    const std::array<float, 2> nn{n(1, f), n(2, f)};
    fluxn(std::span<float>(fl.data(), len), std::span<const float>(UL.ptr(1, f), len), nn);
    fluxn(std::span<float>(fr.data(), len), std::span<const float>(UR.ptr(1, f), len), nn);
    // Adds the right flux minus the left one to what F already holds, so F must be set beforehand
    // and a face skipped by stat keeps its value.
    for (size_t k = 0; k < len; ++k) F(static_cast<int32_t>(k) + 1, f) += fr[k] - fl[k];
  }
}

void external_momentum_flux_diff(fv::farray<float, 2>& F, const fv::farray<float, 2>& U,
                                 const fv::farray<float, 2>& n, const fv::farray<fv::flogical>& stat,
                                 bool side) {
  if (no_device_version("external_momentum_flux_diff")) return;
  // With side true the flux is subtracted from F, with side false it is added.
  const float s = side ? 1.0f : -1.0f;
  const int32_t nf = static_cast<int32_t>(F.extent(2));
  const float g = fvglobal_mod::g;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    if (!fv::is_true(stat(f))) continue;
    float h, u, v;
    velocity(U.ptr(1, f), h, u, v);
    const float p = 0.5f * g * h * h;
    const float nx = n(1, f), ny = n(2, f);
    // Only the two momentum rows change. U(2, f) * v is h u v, the cross term shared by both rows.
    F(2, f) -= s * ((U(2, f) * u + p) * nx + U(2, f) * v * ny);
    F(3, f) -= s * (U(2, f) * v * nx + (U(3, f) * v + p) * ny);
  }
}

void internal_momentum_flux_diff(fv::farray<float, 2>& F, const fv::farray<float, 2>& U,
                                 const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                                 const fv::farray<fv::flogical>& stat, bool side) {
  if (no_device_version("internal_momentum_flux_diff")) return;
  const float s = side ? 1.0f : -1.0f;
  const int32_t nf = static_cast<int32_t>(F.extent(2));
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    if (!fv::is_true(stat(f))) continue;
    float h, u, v;
    velocity(U.ptr(1, f), h, u, v);
    // The layer thickness on the chosen side, row 1 of dZ for side true and row 2 otherwise, takes
    // the place of the full depth, and there is no pressure term. With dz = 0.5, u = 2, v = 0 and
    // n = (1, 0), F(2) changes by 2 in size.
    const float dz = side ? dZ(1, f) : dZ(2, f);
    const float un = u * n(1, f) + v * n(2, f);
    F(2, f) -= s * dz * u * un;
    F(3, f) -= s * dz * v * un;
  }
}

}  // namespace fvflux_mod

// Destratification bubbler: a bubble plume rising from a fixed elevation entrains water from the
// layers it passes and releases it where it meets water of its own density (an integral plume
// model with entrainment B^(1/3) Ce z^(5/3) and isothermal air expansion with exponent 0.71).  The
// result is a source per conserved variable and layer of the bubbler column.
#include <algorithm>
#include <cmath>

#include "atmosphere/fvatmos_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvwater_mod.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvstruct_type::eps_r;
using fvstruct_type::fvstruct_destrat;

// A plume that stalls again and again releases a fraction each time and so ends; this bound only
// guards a release fraction too small to matter.
constexpr int32_t max_plume_steps = 1000000;

// Release Qd from the plume at layer k between the first layer below k at least as dense as the
// plume (or the bottom layer) and the layer above it.  Nothing is recorded from the bottom layer.
void release(fvstruct_destrat& d, int32_t k, float Qd, float rhop, int32_t nc) {
  const int32_t n = d.nlay;
  if (k >= n) return;
  int32_t m = n;
  for (int32_t j = k + 1; j <= n; ++j) {
    if (d.rho(j) >= rhop) {
      m = j;
      break;
    }
  }
  const float s = std::min(std::max((rhop - d.rho(m - 1)) / std::max(d.rho(m) - d.rho(m - 1), eps_r), 0.0f), 1.0f);
  d.det(1, m - 1) += (1.0f - s) * Qd;
  d.det(1, m) += s * Qd;
  for (int32_t j = 1; j <= nc; ++j) {
    d.det(3 + j, m - 1) += (1.0f - s) * Qd * d.cp(j);
    d.det(3 + j, m) += s * Qd * d.cp(j);
  }
}

void do_bubbler(fvstruct& s, const fvcell_type::fvcell& cell, const fvatmos_type::fvatmos& atmos) {
  constexpr std::string_view sub = "do_bubbler";
  fvstruct_destrat& d = *s.destrat;
  const int32_t n = d.nlay;
  const int32_t nu = static_cast<int32_t>(d.ent.extent(1));
  const int32_t nc = nu - 3;
  const float g = fvglobal_mod::g;
  d.ent.fill(0.0f);
  d.det.fill(0.0f);
  const int32_t c = s.zn(1).cells(1);
  const int32_t kt = cell.idx3(c);
  if (n < 1 || cell.NL(c) < n) return;

  // Ambient profiles, interface levels and pressures.
  d.z(1) = cell.Uprim(1, kt);
  d.p(1) = atmos.mslp.allocated() ? atmos.mslp(c) : fvglobal_mod::mslpa;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t j = kt + k - 1;
    d.sal(k) = fvglobal_mod::incl_sal[0] ? cell.Uprim(fvglobal_mod::jsal, j) : fvglobal_mod::sal0;
    d.temp(k) = fvglobal_mod::incl_temp[0] ? cell.Uprim(fvglobal_mod::jtemp, j) : fvglobal_mod::temp0;
    d.rho(k) = fvwater_mod::unesco_sgl(d.sal(k), d.temp(k), 0.0f);
    d.z(k + 1) = d.z(k) - cell.dZ(j);
    d.p(k + 1) = d.p(k) + d.rho(k) * g * cell.dZ(j);
  }
  const float zb = d.props[0];
  if (zb > d.z(1) || zb < d.z(n + 1)) {
    fverror_mod::fverr(sub, "Bubbler elevation is outside water column bounds.");
    return;
  }
  const int32_t i = std::clamp(
      util_gen_mod::locate_r(std::span<const float>(d.z.data(), static_cast<size_t>(n + 1)), zb), 1, n);
  const float dzi = d.z(i + 1) - d.z(i);
  const float pb = dzi != 0.0f ? d.p(i) + (d.p(i + 1) - d.p(i)) * (zb - d.z(i)) / dzi : d.p(i);

  const float Ce = 3.7699115f * d.props[2] * d.props[3] * d.props[4];
  const float frac = d.props[5];
  float Qp = 0.0f, Sp = 0.0f, Tp = 0.0f, rhop = 0.0f, Qa = d.props[1];
  float zl = zb, zv = zb, pp = pb;
  bool restart = false;
  d.cp.fill(0.0f);
  int32_t k = i;
  for (int32_t step = 0;; ++step) {
    const float B = g * Qa + g * (d.rho(k) - rhop) / d.rho(k) * Qp;
    if (restart && B > 0.0f) {
      zv = zl - std::pow(Qp / (std::cbrt(B) * Ce), 0.6f);
      restart = false;
    }
    if (B < 0.0f || restart) {
      // The plume stalls: it releases a fraction and rises on with the rest.
      if (k == 1 || step >= max_plume_steps) {
        release(d, k, Qp, rhop, nc);
        break;
      }
      const float Qd = frac * Qp;
      release(d, k, Qd, rhop, nc);
      Qp = (1.0f - frac) * Qp;
      restart = true;
      continue;
    }
    const float dQ = std::cbrt(B) * Ce * (std::pow(d.z(k) - zv, 1.6666666f) - std::pow(zl - zv, 1.6666666f));
    Qp += dQ;
    const float f = Qp > 0.0f ? dQ / Qp : 0.0f;
    const int32_t j = kt + k - 1;
    Sp = Sp * (1.0f - f) + d.sal(k) * f;
    Tp = Tp * (1.0f - f) + d.temp(k) * f;
    for (int32_t m = 1; m <= nc; ++m) {
      d.cp(m) = d.cp(m) * (1.0f - f) + cell.Uprim(m + 3, j) * f;
      d.ent(3 + m, k) += cell.Uprim(m + 3, j) * dQ;
    }
    rhop = fvwater_mod::unesco_sgl(Sp, Tp, 0.0f);
    d.ent(1, k) += dQ;
    Qa = Qa * std::pow(pp / d.p(k), 0.71f);
    pp = d.p(k);
    zl = d.z(k);
    if (k == 1) {
      release(d, k, Qp, rhop, nc);
      break;
    }
    --k;
  }

  float balance = 0.0f;
  for (int32_t m = 1; m <= n; ++m) balance += d.det(1, m) - d.ent(1, m);
  if (std::fabs(balance) > 1.0e-5f) {
    fverror_mod::fverr(sub, "Failed mass conservation check in destratification routine.");
  }
  const float ports = static_cast<float>(d.nport);
  for (float& v : d.ent) v *= ports;
  for (float& v : d.det) v *= ports;
  // The bubbler's column comes first in the zone's source array; the other columns get nothing.
  fv::farray<float, 2>& src = s.ss->src;
  src.fill(0.0f);
  for (int32_t m = 1; m <= std::min<int32_t>(n, fvstruct_detail::count_of(src)); ++m)
    for (int32_t r = 1; r <= nu; ++r) src(r, m) = d.det(r, m) - d.ent(r, m);
}

}  // namespace

void do_destrat(fvstruct& s, const fvcell_type::fvcell& cell, const fvatmos_type::fvatmos& atmos) {
  if (!s.destrat || !s.ss) return;
  if (s.destrat->dtype == 1) do_bubbler(s, cell, atmos);
  fverror_mod::fverrchk("do_destrat");
}

}  // namespace fvstruct_mod

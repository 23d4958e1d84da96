// Momentum source terms.
//
// Bed friction uses the quadratic law tau = rho Cd |u| u with Cd = (kappa / ln(11 dz / ks))^2,
// the log law of the wall over the bottom layer (Nikuradse's ks, the 11 from integrating the
// rough-wall profile over a depth).  A Manning n stands for the ks for which the depth-averaged
// log law gives Manning's speed, h^(1/6)/(n sqrt g) = (1/kappa) ln(11 h / ks), so both models
// share one formula and give the friction velocity that the turbulence closures use; where the
// bottom layer is the whole depth that law is Manning's cd = g n^2 / h^(1/3), taken directly
// (fvsource_arith::manning_drag).
#include "solver/fvsource_mod.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvsource_mod {
namespace {

constexpr float eps = 1.1920929e-7f;

// The drag memo's columns i0.. i0+n-1 hold the friction of the state they have now: each a single
// cell whose depth and momenta equal the memo's (a NaN never does) and whose layer is its depth
// (or which is dry), as it was when the memo was taken.  The friction is a function of these and the roughness
// alone (a change of which clears the memo), so the memo's values are the bits it would give.
inline bool memo_holds(const float* memo, int32_t i0, int32_t n, const fv::farray<float, 2>& U,
                       const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  const size_t nu = static_cast<size_t>(U.extent(1));
  const float* u = U.data();
  const int32_t *t3 = idx3.data(), *nl = NL.data();
  const float* dz = dZ.data();
  const float hdry = fvglobal_mod::hdry;  // a column no deeper takes no friction, whatever its layer
  bool same = true;
  for (int32_t l = 0; l < n; ++l) {
    const size_t i = static_cast<size_t>(i0 + l) - 1, t = static_cast<size_t>(t3[i]) - 1;
    const float* m = memo + memo_size * i - 1;
    const float* ut = u + nu * t;
    same = same & (nl[i] == 1) & (m[memo_h] == ut[0]) & (m[memo_qx] == ut[1]) & (m[memo_qy] == ut[2]) &
           (dz[t] == ut[0] || !(ut[0] > hdry));
  }
  return same;
}

// Bed friction of every column: column_drag(sf, ut, i, kb, h) gives that of wet column i (bottom
// cell kb, depth h) and whether its bed has friction; with Memo, memo as memo_holds (the memo's
// test eight columns at a time where the processor has AVX2, the same answer and values).  Where
// manning_n, the columns' Manning coefficients, is given, column_drag is Manning's law, which
// blocks of eight columns take eight at a time where the processor has AVX2 (the same bits).
template <bool Memo, typename ColumnDrag>
void bot_drag_blocks(fv::share_site& site, fv::farray<float>& Sf, fv::farray<float>& utau_b,
                     const fv::farray<float, 2>& U, int32_t NC2, const fv::farray<int32_t>& idx3,
                     const fv::farray<int32_t>& NL, const fv::farray<float>& dZ, ColumnDrag column_drag,
                     const float* memo, const float* manning_n) {
  const float hdry = fvglobal_mod::hdry;
  // Blocks of eight columns, the size of the memo's test.
  constexpr int32_t B = 8;
  const int32_t nb = (NC2 + B - 1) / B;
  const size_t nu = static_cast<size_t>(U.extent(1));
  const float* u = U.data();
  const int32_t *t3 = idx3.data(), *nl = NL.data();
  float *sfo = Sf.data(), *uto = utau_b.data();
  const bool wide = fvflux_mod::fvflux_avx2_usable();
  const bool lanes = Memo && wide, manning_lanes = manning_n != nullptr && wide;
  const fvcell_mod::friction8_arrays memo_rows{.U = u,
                                               .nu_u = nu,
                                               .dZ = dZ.data(),
                                               .idx3 = t3,
                                               .nl = nl,
                                               .n = manning_n,
                                               .memo = nullptr,
                                               .hdry = hdry,
                                               .h3d = fvglobal_mod::h3d,
                                               .kappa = fvglobal_mod::kappa,
                                               .sqrtg = std::sqrt(fvglobal_mod::g)};
  fv::shared_loop<int32_t>(site, 0, nb - 1, 32, [&](int32_t b0, int32_t b1) {
  for (int32_t blk = b0; blk <= b1; ++blk) {
    const int32_t i0 = blk * B + 1, n = std::min(B, NC2 - i0 + 1);
    float *sf = sfo + (i0 - 1), *ut = uto + (i0 - 1);
    if constexpr (Memo) {
      if (lanes && n == B && fvcell_mod::memo_friction8(memo_rows, memo, i0, sf, ut)) continue;
      if (memo_holds(memo, i0, n, U, idx3, NL, dZ)) {
        for (int32_t l = 0; l < n; ++l) {
          const float* m = memo + static_cast<size_t>(memo_size) * static_cast<size_t>(i0 + l - 1) - 1;
          sf[l] = m[memo_sf];
          ut[l] = m[memo_utau];
        }
        continue;
      }
    }
    const unsigned rest = manning_lanes && n == B ? fvcell_mod::manning_drag8(memo_rows, i0, sf, ut) : 0xFFu;
    for (int32_t l = 0; l < n; ++l) {
      if (!(rest >> l & 1u)) continue;
      const int32_t i = i0 + l, kb = t3[i - 1] + nl[i - 1] - 1;
      const float h = u[nu * static_cast<size_t>(kb - 1)];
      float s = 0.0f, t = 0.0f;
      // a dry column, or one without roughness, takes none
      if (!(h > hdry) || !column_drag(s, t, i, kb, h)) s = t = 0.0f;
      sf[l] = s;
      ut[l] = t;
    }
  }
  });
}

// (The column laws below are inlined into both of its loops: a call per column costs more than
// the law over the whole depth.)
template <typename ColumnDrag>
void bot_drag(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U, int32_t NC2,
              const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
              ColumnDrag column_drag, const float* memo, const float* manning_n = nullptr) {
  static fv::share_site site;
  if (memo != nullptr)
    bot_drag_blocks<true>(site, Sf, utau_b, U, NC2, idx3, NL, dZ, column_drag, memo, manning_n);
  else
    bot_drag_blocks<false>(site, Sf, utau_b, U, NC2, idx3, NL, dZ, column_drag, memo, manning_n);
#pragma omp barrier
}

}  // namespace

void bot_drag_mann(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                   const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                   const fv::farray<int32_t>& NL, const fv::farray<float>& dZ, const fv::farray<float, 2>* memo) {
  if (ravlen_fvc::fvckernelactive(601)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceBotDragMann(Sf.data(), utau_b.data(), NL.data(), idx3.data(), U.data(), bot_rough.data(), dZ.data(),
                         &nu, &NC2);
    return;
  }
  const float kappa = fvglobal_mod::kappa, h3d = fvglobal_mod::h3d;
  const float sqrtg = std::sqrt(fvglobal_mod::g);
  bot_drag(Sf, utau_b, U, NC2, idx3, NL, dZ,
           [&](float& sf, float& ut, int32_t i, int32_t kb, float h) __attribute__((always_inline)) {
             return fvsource_arith::manning_drag(sf, ut, h, dZ(kb), U(2, kb), U(3, kb), bot_rough(i), h3d, kappa,
                                                 sqrtg);
           },
           memo != nullptr && memo->allocated() ? memo->data() : nullptr, bot_rough.data());
}

void bot_drag_ks(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                 const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ, const fv::farray<float, 2>* memo) {
  if (ravlen_fvc::fvckernelactive(602)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceBotDragKs(Sf.data(), utau_b.data(), NL.data(), idx3.data(), U.data(), bot_rough.data(), dZ.data(),
                       &nu, &NC2);
    return;
  }
  const float kappa = fvglobal_mod::kappa, h3d = fvglobal_mod::h3d;
  bot_drag(Sf, utau_b, U, NC2, idx3, NL, dZ,
           [&](float& sf, float& ut, int32_t i, int32_t kb, float h) __attribute__((always_inline)) {
             return fvsource_arith::ks_drag(sf, ut, h, dZ(kb), U(2, kb), U(3, kb),
                                            fvsource_arith::roughness_height(bot_rough(i)), h3d, kappa);
           },
           memo != nullptr && memo->allocated() ? memo->data() : nullptr);
}

void clear_drag_memo(fv::farray<float, 2>& memo) {
  if (!memo.allocated()) return;
  const int32_t nc = static_cast<int32_t>(memo.extent(2));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc; ++i) memo(memo_h, i) = std::nanf("");
}

void bot_drag_bio(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                  std::span<const double> biodrag, int32_t NC2, const fv::farray<int32_t>& idx3,
                  const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  // The bed drag before it ends with a barrier, so its values are complete here.
  if (ravlen_fvc::fvckernelactive(603)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceBotDragBio(Sf.data(), utau_b.data(), NL.data(), idx3.data(), U.data(), biodrag.data(), dZ.data(), &nu,
                        &NC2);
    return;
  }
  const float hdry = fvglobal_mod::hdry, h3d = fvglobal_mod::h3d;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kb = idx3(i) + NL(i) - 1;
    const float h = U(1, kb);
    if (!(h > hdry)) continue;
    fvsource_arith::bio_drag(Sf(i), utau_b(i), h, dZ(kb), U(2, kb), U(3, kb), biodrag[static_cast<size_t>(i - 1)],
                             h3d);
  }
}

void surf_drag(fv::farray<float, 2>& S, fv::farray<float>& utau_s, const fv::farray<float, 2>& U,
               const fv::farray<float>& surf_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
               const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  (void)NL;
  if (ravlen_fvc::fvckernelactive(604)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceSurfDragKs(S.data(), utau_s.data(), idx3.data(), U.data(), surf_rough.data(), dZ.data(), &nu, &NC2);
    return;
  }
  const float hwet = fvglobal_mod::hwet, h3d = fvglobal_mod::h3d, kappa = fvglobal_mod::kappa;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kt = idx3(i);
    const float h = U(1, kt);
    const float z = surf_rough(i);
    if (!(h > hwet && z > eps)) {
      utau_s(i) = 0.0f;
      continue;
    }
    fvsource_arith::surf_drag(S.ptr(2, kt), utau_s(i), h, dZ(kt), U.ptr(2, kt), z, h3d, kappa);
  }
}

namespace {

// f v dz and -f u dz of every layer of the wet columns; f_of(i) is the column's parameter.
template <typename FOf>
void coriolis_columns(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, int32_t NC2,
                      const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
                      FOf f_of) {
  const float hwet = fvglobal_mod::hwet;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kt = idx3(i);
    const float h = U(1, kt);
    if (!(h > hwet)) continue;
    const float f = f_of(i);
    for (int32_t k = kt; k < kt + NL(i); ++k) {
      const float w = dZ(k) / h;
      S(2, k) = S(2, k) + f * U(3, k) * w;
      S(3, k) = S(3, k) - f * U(2, k) * w;
    }
  }
}

}  // namespace

void coriolis(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, int32_t NC2, int32_t NC3,
              const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  if (ravlen_fvc::fvckernelactive(605)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceCoriolis(S.data(), U.data(), dZ.data(), &nu, &NC3);
    return;
  }
  const float f = fvglobal_mod::fcor;
  coriolis_columns(S, U, NC2, idx3, NL, dZ, [f](int32_t) { return f; });
}

void coriolis_sph(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float>& fcor, int32_t NC2,
                  int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                  const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  if (ravlen_fvc::fvckernelactive(606)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceCoriolisSph(S.data(), idx2.data(), U.data(), dZ.data(), fcor.data(), &nu, &NC3);
    return;
  }
  coriolis_columns(S, U, NC2, idx3, NL, dZ, [&fcor](int32_t i) { return fcor(i); });
}

void wave_stress(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float, 2>& wave, int32_t NC2,
                 int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  if (ravlen_fvc::fvckernelactive(607)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceWaveStress(S.data(), idx2.data(), U.data(), dZ.data(), wave.data(), &nu, &NC3);
    return;
  }
  const float hmin = fvglobal_mod::wave_par.hmin, rho0 = fvglobal_mod::rho0;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kt = idx3(i);
    const float h = U(1, kt);
    if (!(h > hmin)) continue;
    const float fx = wave(6, i) / rho0, fy = wave(7, i) / rho0;
    for (int32_t k = kt; k < kt + NL(i); ++k) {
      S(2, k) = S(2, k) + fx * dZ(k) / h;
      S(3, k) = S(3, k) + fy * dZ(k) / h;
    }
  }
}

void uprim_relax(fv::farray<float, 2>& S, const fv::farray<float, 2>& Uprim_relax, const fv::farray<float>& stat,
                 const fv::farray<float>& dt, const fv::farray<float, 2>& U, const fv::farray<float, 2>& Uprim,
                 int32_t NC2, int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  const int32_t nu = static_cast<int32_t>(U.extent(1));
  if (ravlen_fvc::fvckernelactive(615)) {
#pragma omp single
    fvcSourceUPrimRelax(S.data(), idx2.data(), idx3.data(), U.data(), Uprim.data(), Uprim_relax.data(), dZ.data(),
                        dt.data(), stat.data(), &nu, &NC3);
    return;
  }
  const float hwet = fvglobal_mod::hwet;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kt = idx3(i);
    const float tau = dt(i);
    if (!(U(1, kt) > hwet) || std::isnan(tau)) continue;
    // Water let in or out at the surface carries the top cell's own velocities and contents.
    if (!std::isnan(Uprim_relax(1, kt))) {
      const float r = (Uprim_relax(1, kt) - Uprim(1, kt)) / tau * stat(1);
      S(1, kt) = S(1, kt) + r;
      for (int32_t m = 2; m <= nu; ++m) S(m, kt) = S(m, kt) + Uprim(m, kt) * r;
    }
    for (int32_t k = kt; k < kt + NL(i); ++k) {
      for (int32_t m = 2; m <= nu; ++m) {
        if (std::isnan(Uprim_relax(m, k))) continue;
        S(m, k) = S(m, k) + (Uprim_relax(m, k) - Uprim(m, k)) * dZ(k) / tau * stat(m);
      }
    }
  }
#pragma omp barrier
}

}  // namespace fvsource_mod

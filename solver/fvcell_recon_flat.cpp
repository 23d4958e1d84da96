// The LCD and MLG reconstructions of a depth-averaged record with depth and momentum only
// (NU = 3), the common case of a hydrodynamic run, on flat arrays.
//
// The same arithmetic in the same order as the general loop in fvcell_recon.cpp (one layer cell
// per column, so every faced side has its face at the cell's only layer), so the results are
// the same bits; only the indexing is cheaper, which is most of the general loop's time.  Where
// the processor has AVX2, both take runs of eight plain cells (fvcell_recon_avx2.cpp) at once and
// leave the others to the one-cell loop.
#include "solver/fvcell_recon_flat.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/cpu_lanes.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvrecon_arith.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvface_mod.hpp"

namespace fvcell_mod {
namespace {

template <bool Mlg>
bool reconstruct_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                      const recon_pass* pass) {
  constexpr int nu = 3, max_sides = 4;
  if (cell.layered || cell.NU != nu || face.NU != nu) return false;
  using pair = fvrecon_arith::pair;
  const int32_t nc2 = cell.NC2, c2 = cell.NC2 + cell.NG2;
  const fv::flogical* stat = cell.stat.data();
  const fv::flogical* rstat = cell.reconstruct_stat.data();
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const int32_t* nv = cell.NV.data();
  const int32_t* faces = cell.faces.data();
  const float* fsign = cell.Fsign.data();
  const float* zb = cell.Zb.data();
  const float* r = cell.r.data();
  const float* wts = cell.grad_wts.data();
  const float* u = cell.U.data();
  const float* up = cell.Uprim.data();
  float* uk = cell.Uk.data();
  float* grad = cell.gradU.data();
  const float* UL = face.UL.data();
  const float* UR = face.UR.data();
  const float* ULp = face.ULp.data();
  const float* URp = face.URp.data();
  const fvface_mod::face_primitives prims = fvface_mod::fvface_primitives(face, cell);
  // the face gradients, stored or (null) worked out from the face states where read
  const bool stored = face.gradU.allocated();
  const float* fgrad = stored ? face.gradU.data() : nullptr;
  const float* fgradp = stored ? face.gradUp.data() : nullptr;
  const float* fwts = face.grad_wts.data();
  // the faces' vertices and the vertices' values, which widen the sides' ranges
  const int32_t* fvert = face.vert.data();
  const float* nU = node.U.data();
  const float* nUp = node.Uprim.data();
  // face f's gradients (x, y) of the level, the velocity and the momentum, into p (primitive)
  // and c (conserved, the level's first): the operations of the face pass (setu3)
  const auto face_grads = [&](int32_t f, float* p, float* c) {
    const size_t o = static_cast<size_t>(f - 1);
    if (stored) {
      for (int k = 0; k < 2 * nu; ++k) p[k] = fgradp[o * 2 * nu + k], c[k] = fgrad[o * 2 * nu + k];
      return;
    }
    const float* w = fwts + 4 * o;
    const std::array<float, 3> pl = prims(o, 0), pr = prims(o, 1);
    const float *l = UL + nu * o, *rr = UR + nu * o;
    const size_t a = static_cast<size_t>(fvert[2 * o] - 1) * nu, b = static_cast<size_t>(fvert[2 * o + 1] - 1) * nu;
    for (int m = 0; m < nu; ++m) {
      const float dp = pr[m] - pl[m], ep = nUp[b + m] - nUp[a + m];
      p[2 * m] = w[0] * dp + w[1] * ep;
      p[2 * m + 1] = w[2] * dp + w[3] * ep;
    }
    c[0] = p[0];
    c[1] = p[1];
    for (int m = 1; m < nu; ++m) {
      const float d = rr[m] - l[m], e = nU[b + m] - nU[a + m];
      c[2 * m] = w[0] * d + w[1] * e;
      c[2 * m + 1] = w[2] * d + w[3] * e;
    }
  };
  const float hwet = fvglobal_mod::hwet, gravity = fvglobal_mod::g;
  const float alpha_eta = fvglobal_mod::alphar[0], alpha_mom = fvglobal_mod::alphar[1];
  const bool nohead = bed_slope_applies(cell);

  // column i (1-based)
  const auto column = [&](int32_t i) {
    if (!fv::is_true(stat[i - 1])) return;
    const int32_t t = idx3[i - 1];
    const int32_t n = std::min(nv[i - 1], max_sides);
    const float* ut = u + static_cast<size_t>(t - 1) * nu;
    // first-order side values, with zero gradients for a column too shallow or perched
    const auto first_order = [&](bool zero_gradients) {
      for (int32_t c = t; c < t + nl[i - 1]; ++c) {
        const float* uc = u + static_cast<size_t>(c - 1) * nu;
        for (int32_t j = 0; j < n; ++j) {
          float* s = uk + (static_cast<size_t>(c - 1) * max_sides + j) * nu;
          for (int k = 0; k < nu; ++k) s[k] = uc[k];
        }
        if (!zero_gradients) continue;
        float* g = grad + static_cast<size_t>(c - 1) * 2 * nu;
        for (int k = 0; k < 2 * nu; ++k) g[k] = 0.0f;
      }
    };
    if (i > nc2 || !fv::is_true(rstat[i - 1])) {
      first_order(false);
      return;
    }
    const float h = ut[0];
    if (hwet > h) {
      first_order(true);
      return;
    }

    // the faced sides: their faces, offsets, far levels and momentum bounds
    int32_t ns = 0;
    std::array<int32_t, max_sides> fc, side;
    std::array<pair, max_sides> rs;
    std::array<float, max_sides> heads, eta_lo, eta_hi, bx_lo, bx_hi, by_lo, by_hi;
    bool contrast = false, perched = false, stepped = false;
    const int32_t* ft = faces + static_cast<size_t>(t - 1) * max_sides;
    const float* st = fsign + static_cast<size_t>(t - 1) * max_sides;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t f = ft[j];
      if (f == 0) continue;
      const size_t o = static_cast<size_t>(f - 1) * nu;
      const bool right = st[j] > 0.0f;
      const float* far = (right ? UR : UL) + o;
      const float hN = far[0];
      const std::array<float, 3> farp = prims(static_cast<size_t>(f - 1), right ? 1 : 0);
      const float etaN = farp[0];
      contrast = contrast || fvrecon_arith::depth_contrast(h, hN);
      perched = perched || zb[i - 1] > etaN;
      stepped = !nohead && (stepped || fvrecon_arith::bed_step(etaN, hN, zb[i - 1]));
      fc[ns] = f;
      side[ns] = j;
      const float* rj = r + (static_cast<size_t>(i - 1) * max_sides + j) * 2;
      rs[ns] = {rj[0], rj[1]};
      const size_t va = static_cast<size_t>(fvert[2 * (f - 1)] - 1) * nu, vb = static_cast<size_t>(fvert[2 * (f - 1) + 1] - 1) * nu;
      fvrecon_arith::side_range(eta_lo[ns], eta_hi[ns], up[static_cast<size_t>(t - 1) * nu], etaN, nUp[va], nUp[vb]);
      fvrecon_arith::side_range(bx_lo[ns], bx_hi[ns], ut[1], far[1], nU[va + 1], nU[vb + 1]);
      fvrecon_arith::side_range(by_lo[ns], by_hi[ns], ut[2], far[2], nU[va + 2], nU[vb + 2]);
      heads[ns] = fvrecon_arith::head(etaN, farp[1], farp[2], gravity);
      ++ns;
    }
    if (perched) {
      first_order(true);
      return;
    }
    const float a_eta = contrast ? 0.0f : alpha_eta;
    const float a_mom = contrast ? 0.0f : alpha_mom;

    const float* upt = up + static_cast<size_t>(t - 1) * nu;
    const float share = fvrecon_arith::velocity_share(h, upt[1], upt[2], gravity);
    const float blend = nohead ? 0.0f : share;
    const float head0 = fvrecon_arith::head(upt[0], upt[1], upt[2], gravity);
    pair ge{0.0f, 0.0f}, gx{0.0f, 0.0f}, gy{0.0f, 0.0f}, gE{0.0f, 0.0f};
    if constexpr (Mlg) {
      // every side's face gradient (pair at offset off of the face's gradients in grads) limited
      // on its own, the steepest kept; a faceless side offers a zero candidate
      // (the momentum's candidates from the face's velocity and momentum gradients)
      std::array<std::array<float, 2 * nu>, max_sides> fp{}, fcg{};  // the sides' face gradients
      for (int32_t j = 0; j < n; ++j)
        if (ft[j] != 0) face_grads(ft[j], fp[j].data(), fcg[j].data());
      const auto steepest_limited = [&](int off, float u0, const float* lo, const float* hi) {
        std::array<pair, max_sides> cand{};
        for (int32_t j = 0; j < n; ++j) {
          const int32_t f = ft[j];
          if (f != 0) {
            cand[j] = {fp[j][off], fp[j][off + 1]};
            if (off > 0)
              cand[j] = fvrecon_arith::momentum_gradient(h, cand[j], {fcg[j][off], fcg[j][off + 1]}, upt[off / 2], ge,
                                                         blend);
          }
          fvrecon_arith::limit_range(cand[j], u0, lo, hi, rs.data(), ns);
        }
        return fvrecon_arith::steepest(cand.data(), n);
      };
      {
        // the head's candidates from the faces' level and velocity gradients
        std::array<pair, max_sides> cand{};
        for (int32_t j = 0; j < n; ++j) {
          const int32_t f = ft[j];
          if (f != 0) {
            const float* p = fp[j].data();
            cand[j] = fvrecon_arith::head_gradient({p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, upt[1], upt[2], gravity);
          }
          fvrecon_arith::limit(cand[j], head0, heads.data(), rs.data(), ns);
        }
        gE = fvrecon_arith::steepest(cand.data(), n);
      }
      ge = steepest_limited(0, upt[0], eta_lo.data(), eta_hi.data());
      ge = {a_eta * ge[0], a_eta * ge[1]};
      gx = steepest_limited(2, ut[1], bx_lo.data(), bx_hi.data());
      gy = steepest_limited(4, ut[2], by_lo.data(), by_hi.data());
    } else {
      // side-weighted sums of the face gradients of the level, the velocity and the momentum,
      // the momentum's raw gradients from the last two
      const float* w = wts + static_cast<size_t>(t - 1) * max_sides;
      pair mx{0.0f, 0.0f}, my{0.0f, 0.0f};
      for (int32_t q = 0; q < ns; ++q) {
        const float wq = w[side[q]];
        float p[2 * nu], c[2 * nu];
        face_grads(fc[q], p, c);
        ge = {ge[0] + wq * p[0], ge[1] + wq * p[1]};
        gx = {gx[0] + wq * p[2], gx[1] + wq * p[3]};
        gy = {gy[0] + wq * p[4], gy[1] + wq * p[5]};
        mx = {mx[0] + wq * c[2], mx[1] + wq * c[3]};
        my = {my[0] + wq * c[4], my[1] + wq * c[5]};
      }
      gE = fvrecon_arith::head_gradient(ge, gx, gy, upt[1], upt[2], gravity);
      fvrecon_arith::limit(gE, head0, heads.data(), rs.data(), ns);
      fvrecon_arith::limit_range(ge, upt[0], eta_lo.data(), eta_hi.data(), rs.data(), ns);
      ge = {a_eta * ge[0], a_eta * ge[1]};
      gx = fvrecon_arith::momentum_gradient(h, gx, mx, upt[1], ge, blend);
      gy = fvrecon_arith::momentum_gradient(h, gy, my, upt[2], ge, blend);
      fvrecon_arith::limit_range(gx, ut[1], bx_lo.data(), bx_hi.data(), rs.data(), ns);
      fvrecon_arith::limit_range(gy, ut[2], by_lo.data(), by_hi.data(), rs.data(), ns);
    }
    const float f_mom = fvrecon_arith::momentum_factor(a_mom, share, n);
    const pair gqx{f_mom * gx[0], f_mom * gx[1]}, gqy{f_mom * gy[0], f_mom * gy[1]};
    ge = fvrecon_arith::side_level_gradient(ge, gE, eta_lo.data(), eta_hi.data(), rs.data(), ns, stepped, upt[0], h, ut[1], ut[2], upt[1], upt[2],
                                            gravity, a_eta, gqx, gqy);
    const std::array<pair, nu> g = {ge, gqx, gqy};

    float* gt = grad + static_cast<size_t>(t - 1) * 2 * nu;
    for (int k = 0; k < nu; ++k) {
      gt[2 * k] = g[k][0];
      gt[2 * k + 1] = g[k][1];
    }
    for (int32_t j = 0; j < n; ++j) {
      const float* rj = r + (static_cast<size_t>(i - 1) * max_sides + j) * 2;
      float* s = uk + (static_cast<size_t>(t - 1) * max_sides + j) * nu;
      for (int k = 0; k < nu; ++k) s[k] = (ut[k] + rj[0] * g[k][0]) + rj[1] * g[k][1];
    }
  };

  // the cells from i0 that the eight-cell path takes, with their side count: wet columns due for
  // reconstruction, all sides faced, of the side count (3 or 4) most of them have (each its own
  // only layer cell: a record without layers numbers its layer cells as its columns)
  const lane_pick pick{.stat = stat,
                       .rstat = rstat,
                       .idx3 = nullptr,
                       .nl = nullptr,
                       .capped = nullptr,
                       .nv = nv,
                       .faces = faces,
                       .U = u,
                       .nu = static_cast<size_t>(nu),
                       .hwet = hwet,
                       .hmin = 0.0f,
                       .deeper = false,
                       .faced = true};
  const bool from_cells = fvface_mod::fvface_states_of_cells(face, cell);
  // the eight-cell lanes work the cells' primitive states out as fvcell_calc_uprim does, with
  // the face pass's floor
  static_assert(fvcell_arith::near_dry == fvface_mod::primitive_floor);
  const recon8_arrays arrays{.U = u,
                             .r = r,
                             .grad_wts = wts,
                             .Fsign = fsign,
                             .Zb = zb,
                             .faces = faces,
                             .UL = UL,
                             .UR = UR,
                             .ULp = ULp,
                             .URp = URp,
                             .fgrad = fgrad,
                             .fgradp = fgradp,
                             .fwts = fwts,
                             .adj = from_cells ? cell.adj_cells.data() : nullptr,
                             .fzb = from_cells ? face.Zb.data() : nullptr,
                             .fstat = from_cells ? face.stat.data() : nullptr,
                             .hprim = fvface_mod::primitive_floor,
                             .vert = fvert,
                             .nodeU = nU,
                             .nodeUprim = nUp,
                             .corners = cell.side_ways.allocated() ? cell.vert2.data() : nullptr,
                             .ways = cell.side_ways.allocated() ? cell.side_ways.data() : nullptr,
                             .Uk = uk,
                             .gradU = grad,
                             .alpha_eta = alpha_eta,
                             .alpha_mom = alpha_mom,
                             .g = gravity,
                             .tiny = fvrecon_arith::tiny,
                             .slow_froude = fvrecon_arith::triangle_slow_froude,
                             .bed_slope = nohead,
                             .cells = c2};
  const bool lanes = fvflux_mod::fvflux_avx2_usable();
  using column_fn = decltype(column);
  const recon_blocks blocks{.nc2 = nc2,
                            .cells = c2,
                            .mlg = Mlg,
                            .pick = lanes ? &pick : nullptr,
                            .arrays = &arrays,
                            .one = [](const void* ctx, int32_t i) { (*static_cast<const column_fn*>(ctx))(i); },
                            .ctx = &column};
  if (pass != nullptr) {
    pass->run(blocks);
    return true;
  }
  if (lanes) {
    const int32_t nblocks = (c2 + 7) / 8;
    static fv::share_site site;
    fv::shared_loop<int32_t>(site, 0, nblocks - 1, 32, [&](int32_t b0, int32_t b1) {
      for (int32_t b = b0; b <= b1; ++b) blocks.block(8 * b + 1, std::min(8 * b + 8, c2), 0u);
    });
#pragma omp barrier
    return true;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= c2; ++i) column(i);
  return true;
}

}  // namespace

void recon_blocks::block(int32_t i0, int32_t i1, unsigned done) const {
  if (done == 0xFFu) return;
  if (pick != nullptr && i1 <= nc2 && i1 - i0 == 7 && fv::three_lanes(~done & 0xFFu)) {
    int32_t n = 0;
    const unsigned lanes = pick8(*pick, i0, n) & ~done;
    // a lone regular cell or two are cheaper one at a time
    if (fv::three_lanes(lanes))
      done |= mlg ? reconstruct_mlg8(*arrays, i0, n, lanes) : reconstruct_lcd8(*arrays, i0, n, lanes);
  }
  for (int32_t i = i0; i <= i1; ++i)
    if (!(done >> (i - i0) & 1u)) one(ctx, i);
}

bool reconstruct_lcd_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                          const recon_pass* pass) {
  return reconstruct_flat<false>(cell, face, node, pass);
}

bool reconstruct_mlg_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                          const recon_pass* pass) {
  return reconstruct_flat<true>(cell, face, node, pass);
}

}  // namespace fvcell_mod

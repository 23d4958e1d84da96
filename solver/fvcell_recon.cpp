// Second-order horizontal reconstruction of the cells (the LCD and MLG limiters) and the cells'
// bed gradient.
//
// Both reconstructions turn the face gradients of the step into one limited gradient per
// variable and layer cell, and from it the values at the cell's sides (Uk) that the faces take as
// their second-order states.  LCD sums the face gradients with the cell's side weights and limits
// the sum; MLG limits every face gradient on its own and keeps the steepest.  The limiter is
// directional: it scales only the part of the gradient along a side's offset, so that the value
// reconstructed at that side stays within the range of the cell, its neighbour across it and the
// two vertices of the side's face (fvrecon_arith::side_range: a linear field passes unchanged).
//
// Decisions shared by both schemes:
//  - the depth follows the water-level gradient, so still water over a sloping bed stays still;
//  - the momentum's raw gradient leans, by the cell's Froude number, from the momentum's own face
//    gradient (discharge continuous, the balance of the flux's bed-step term) to the product rule
//    with that depth, h grad u + u grad eta, from the faces' velocity gradients (velocity
//    continuous), fvrecon_arith::momentum_gradient; it is limited as momentum against the
//    neighbours' momenta: a current at or above critical reaches every side as side depth times
//    velocity;
//  - a scalar, carried as depth times concentration, takes depth times its limited concentration
//    gradient plus concentration times the water-level gradient (the product rule);
//  - a column shallower than hwet, or whose bed lies above a neighbour's water level, stays first
//    order with zero gradients;
//  - a strong depth contrast with any neighbour switches the water-level and momentum gradients
//    off, the scalars keeping their concentration part;
//  - a side without a face (face number 0) takes no part in the bounds, the gradient sums or the
//    candidates.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "foundation/cpu_lanes.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "fvc/include/fvrecon_arith.hpp"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvcell_recon_flat.hpp"
#include "solver/fvface_grad_detail.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/fvsource_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {
namespace {

constexpr float eps = 1.1920929e-7f;
static_assert(eps == predictor_eps);  // the face pass's Courant bound takes that one
constexpr int32_t max_nu = 103;         // depth, two momentum components and at most 100 scalars
constexpr int32_t max_sides = 4;

using pair = std::array<float, 2>;

/// What one column of either scheme needs beyond the per-variable work.
struct column {
  int32_t t = 0, n = 0, ns = 0;        // top layer cell, sides, sides with a face
  pair g_eta{};                        // limited and scaled water-level gradient
  std::array<int32_t, max_sides> s{};  // the sides (1-based) that have a face, in order
  std::array<pair, max_sides> r{};     // their offsets
  std::array<float, max_sides> eta{};  // their far water levels
  std::array<float, max_sides> eta_lo{}, eta_hi{};  // their level ranges (fvrecon_arith::side_range)
  std::array<float, max_sides> heads{};  // their far energy heads
  float h = 0.0f;                      // column depth
  float a_eta = 0.0f, a_mom = 0.0f;    // factors of the water-level and momentum gradients
  bool stepped = false;                // a neighbour's bed steps from the column's
  bool vertices = false;               // the vertex values widen the ranges: a column of one layer cell
};

/// The far state of side face f seen from a cell with orientation sign fs: the right state when
/// the cell is the face's left cell.
inline const float* far_state(const fv::farray<float, 2>& L, const fv::farray<float, 2>& R, float fs,
                              int32_t f) {
  return fs > 0.0f ? R.ptr(1, f) : L.ptr(1, f);
}

/// The values of variable k (1-based) at the two vertices of face f: the level, the momentum
/// (conserved), the concentrations (primitive), as the library's vertex_values takes them.
inline std::array<float, 2> vertex_values(const fvface_type::fvface& face, const fvnode_type::fvnode& node, int32_t f,
                                          int32_t k) {
  const fv::farray<float, 2>& v = k == 2 || k == 3 ? node.U : node.Uprim;
  return {v(k, face.vert(1, f)), v(k, face.vert(2, f))};
}

/// First-order side values of every layer cell of column i; false when the column is not to be
/// reconstructed further (no reconstruction allowed, too shallow, or a bed above a neighbour's
/// level).  Otherwise col holds the column's sides, offsets and factors, and every gradient of
/// the column's layer cells is zero.
bool prepare(column& col, fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
             int32_t i) {
  const int32_t nu = cell.NU;
  col.t = cell.idx3(i);
  col.n = std::min(cell.NV(i), max_sides);
  const int32_t nl = cell.NL(i);
  // A reconstructed column has all of these overwritten by finish(), so they are written only
  // where the column stays first order.  Plain loops: a library call per side for a few floats
  // costs more than the copy.
  const auto first_order = [&](bool zero_gradients) {
    for (int32_t c = col.t; c < col.t + nl; ++c) {
      const float* u = cell.U.ptr(1, c);
      for (int32_t j = 1; j <= col.n; ++j) {
        float* uk = cell.Uk.ptr(1, j, c);
        for (int32_t k = 0; k < nu; ++k) uk[k] = u[k];
      }
      if (!zero_gradients) continue;
      float* g = cell.gradU.ptr(1, 1, c);
      for (int32_t k = 0; k < 2 * nu; ++k) g[k] = 0.0f;
    }
    return false;
  };
  // Ghost columns carry no reconstruction (nor gradient storage).
  if (i > cell.NC2 || !fv::is_true(cell.reconstruct_stat(i))) return first_order(false);
  col.h = cell.U(1, col.t);
  if (fvglobal_mod::hwet > col.h) return first_order(true);

  col.ns = 0;
  // The layers of a deeper column keep the ranges of the cell and the far cell: their momentum
  // is coupled through the external mode and the vertical exchange, and with the vertices'
  // values the layered single-mode estuary ran its upper layers some 0.5 m/s faster.
  col.vertices = cell.NL(i) == 1;
  bool contrast = false, perched = false;
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = cell.faces(j, col.t);
    if (f == 0) continue;
    const float fs = cell.Fsign(j, col.t);
    const float hN = far_state(face.UL, face.UR, fs, f)[0];
    const float* farp = far_state(face.ULp, face.URp, fs, f);
    const float etaN = farp[0];
    contrast = contrast || fvrecon_arith::depth_contrast(col.h, hN);
    perched = perched || cell.Zb(i) > etaN;
    col.stepped = col.stepped || fvrecon_arith::bed_step(etaN, hN, cell.Zb(i));
    col.s[col.ns] = j;
    col.r[col.ns] = {cell.r(1, j, i), cell.r(2, j, i)};
    col.eta[col.ns] = etaN;
    const std::array<float, 2> v = col.vertices ? vertex_values(face, node, f, 1) : std::array<float, 2>{etaN, etaN};
    fvrecon_arith::side_range(col.eta_lo[col.ns], col.eta_hi[col.ns], cell.Uprim(1, col.t), etaN, v[0], v[1]);
    col.heads[col.ns] = fvrecon_arith::head(etaN, farp[1], farp[2], fvglobal_mod::g);
    ++col.ns;
  }
  if (bed_slope_applies(cell)) col.stepped = false;
  col.a_eta = contrast ? 0.0f : fvglobal_mod::alphar[0];
  col.a_mom = contrast ? 0.0f : fvglobal_mod::alphar[1];
  if (perched) return first_order(true);
  return true;
}

/// Side ranges of the variables 2..NU of one layer cell, lo, hi[side][k - 1], and which of the
/// column's faced sides have a face at this layer (a lower layer of a z-layer mesh can lack one).
struct bounds {
  std::array<std::array<float, max_nu>, max_sides> lo, hi;
  std::array<bool, max_sides> has;
};

/// Ranges of layer cell c at its faced sides, lo, hi[side][k - 1] for k = 2..NU: the cell's value,
/// the far value and the face's two vertex values (momentum: conserved; scalars: the column depth
/// times the far and the vertex concentrations); a side without a face at this layer offers none.
void side_bounds(bounds& b, const column& col, const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                 const fvnode_type::fvnode& node, int32_t c) {
  const int32_t nu = cell.NU;
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t j = col.s[q];
    const int32_t f = cell.faces(j, c);
    b.has[q] = f != 0;
    if (f == 0) continue;
    const float fs = cell.Fsign(j, c);
    const float* u = far_state(face.UL, face.UR, fs, f);
    const float* p = far_state(face.ULp, face.URp, fs, f);
    for (int32_t k = 2; k <= std::min(3, nu); ++k) {
      const std::array<float, 2> v =
          col.vertices ? vertex_values(face, node, f, k) : std::array<float, 2>{u[k - 1], u[k - 1]};
      fvrecon_arith::side_range(b.lo[q][k - 1], b.hi[q][k - 1], cell.U(k, c), u[k - 1], std::min(v[0], v[1]),
                                std::max(v[0], v[1]));
    }
    for (int32_t k = 4; k <= nu; ++k) {
      const std::array<float, 2> v =
          col.vertices ? vertex_values(face, node, f, k) : std::array<float, 2>{p[k - 1], p[k - 1]};
      fvrecon_arith::side_range(b.lo[q][k - 1], b.hi[q][k - 1], cell.U(k, c), col.h * p[k - 1],
                                col.h * std::min(v[0], v[1]), col.h * std::max(v[0], v[1]));
    }
  }
}

/// Limit g of variable k (0-based kk) against the bounds of the sides that have one.
void limit_var(pair& g, float u0, const bounds& b, int32_t kk, const column& col) {
  std::array<float, max_sides> lo{}, hi{};
  std::array<pair, max_sides> r{};
  int32_t nb = 0;
  for (int32_t q = 0; q < col.ns; ++q) {
    if (!b.has[q]) continue;
    lo[nb] = b.lo[q][kk];
    hi[nb] = b.hi[q][kk];
    r[nb] = col.r[q];
    ++nb;
  }
  fvrecon_arith::limit_range(g, u0, lo.data(), hi.data(), r.data(), nb);
}

/// Limit a water-level gradient of the column against the sides' level ranges.
void limit_level(pair& g, const fvcell_type::fvcell& cell, const column& col) {
  fvrecon_arith::limit_range(g, cell.Uprim(1, col.t), col.eta_lo.data(), col.eta_hi.data(), col.r.data(), col.ns);
}

/// The factor of layer cell c's momentum gradients (fvrecon_arith::momentum_factor).
float momentum_factor(const fvcell_type::fvcell& cell, const column& col, int32_t c) {
  const float share = fvrecon_arith::velocity_share(col.h, cell.Uprim(2, c), cell.Uprim(3, c), fvglobal_mod::g);
  return fvrecon_arith::momentum_factor(col.a_mom, share, col.n);
}

/// Store the scaled gradients of layer cell c and its side values.
void finish(fvcell_type::fvcell& cell, const column& col, int32_t c, std::array<pair, max_nu>& g,
            const pair& g_eta) {
  const int32_t nu = cell.NU;
  const float a_scal = fvglobal_mod::alphar[2];
  g[0] = g_eta;
  const float f_mom = nu >= 3 ? momentum_factor(cell, col, c) : col.a_mom;
  for (int32_t k = 2; k <= std::min(3, nu); ++k)
    g[k - 1] = {f_mom * g[k - 1][0], f_mom * g[k - 1][1]};
  std::array<pair, max_nu> gc;  // scalars: the scaled gradient of h C at fixed depth, h grad C
  for (int32_t k = 4; k <= nu; ++k) {
    // product rule of h C: h times the concentration gradient plus C times the level gradient
    const float C = cell.Uprim(k, c);
    gc[k - 1] = {a_scal * g[k - 1][0], a_scal * g[k - 1][1]};
    g[k - 1] = {gc[k - 1][0] + C * g_eta[0], gc[k - 1][1] + C * g_eta[1]};
  }
  for (int32_t k = 1; k <= nu; ++k) {
    cell.gradU(1, k, c) = g[k - 1][0];
    cell.gradU(2, k, c) = g[k - 1][1];
  }
  for (int32_t j = 1; j <= col.n; ++j) {
    const float rx = cell.r(1, j, cell.idx2(c)), ry = cell.r(2, j, cell.idx2(c));
    for (int32_t k = 1; k <= std::min(3, nu); ++k)
      cell.Uk(k, j, c) = (cell.U(k, c) + rx * g[k - 1][0]) + ry * g[k - 1][1];
    for (int32_t k = 4; k <= nu; ++k)
      cell.Uk(k, j, c) = fvrecon_arith::scalar_side(cell.Uk(1, j, c), cell.U(k, c), col.h, gc[k - 1], rx, ry);
  }
}

/// The face gradient of primitive variable k at face f: the water level's for k = 1, the
/// velocity's for k = 2, 3, the concentration's for a scalar; stored, or worked out where the
/// set stores none (fvface_detail::primitive_gradient).
inline pair face_gradient(const fvface_type::fvface& face, const fvnode_type::fvnode& node, int32_t k, int32_t f) {
  if (!face.gradU.allocated()) return fvface_detail::primitive_gradient(face, node, k, f);
  return {face.gradUp(1, k, f), face.gradUp(2, k, f)};
}

/// The raw gradient of layer cell c's variable k from the primitive gradient gp (and for the
/// momentum its conserved gradient gc): fvrecon_arith::momentum_gradient for k = 2, 3, the column
/// depth times gp for a scalar.
inline pair raw_gradient(const fvcell_type::fvcell& cell, const column& col, int32_t c, int32_t k, const pair& gp,
                         const pair& gc) {
  if (k <= 3) {
    const float share = fvrecon_arith::velocity_share(col.h, cell.Uprim(2, c), cell.Uprim(3, c), fvglobal_mod::g);
    return fvrecon_arith::momentum_gradient(col.h, gp, gc, cell.Uprim(k, c), col.g_eta, bed_slope_applies(cell) ? 0.0f : share);
  }
  return {col.h * gp[0], col.h * gp[1]};
}

/// The face gradient of conserved variable k at face f, as face_gradient.
inline pair conserved_gradient(const fvface_type::fvface& face, const fvnode_type::fvnode& node, int32_t k, int32_t f) {
  if (!face.gradU.allocated()) return fvface_detail::conserved_gradient(face, node, k, f);
  return {face.gradU(1, k, f), face.gradU(2, k, f)};
}

/// The loop of both schemes over the wet columns: the water-level gradient level(col) of the
/// column, then for every layer cell c and variable k = 2..NU the limited gradient
/// variable(col, b, c, k), scaled and turned into side values.  A column of one layer cell takes
/// its side depths from the limited energy head gradient head(col) (fvrecon_arith::side_level_gradient).
template <class Level, class Variable, class Head>
void reconstruct(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                 const Level& level, const Variable& variable, const Head& head) {
  const int32_t c2 = cell.NC2 + cell.NG2, nu = std::min(cell.NU, max_nu);
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= c2; ++i) {
    if (!fv::is_true(cell.stat(i))) continue;
    column col;
    if (!prepare(col, cell, face, node, i)) continue;
    pair g_eta = level(col);
    g_eta = {col.a_eta * g_eta[0], col.a_eta * g_eta[1]};
    col.g_eta = g_eta;
    bounds b;
    std::array<pair, max_nu> g;
    const int32_t nl = cell.NL(i);
    for (int32_t c = col.t; c < col.t + nl; ++c) {
      side_bounds(b, col, cell, face, node, c);
      for (int32_t k = 2; k <= nu; ++k) g[k - 1] = variable(col, b, c, k);
      if (nl == 1) {
        const int32_t t = col.t;
        const float f_mom = momentum_factor(cell, col, t);
        const pair gqx{f_mom * g[1][0], f_mom * g[1][1]}, gqy{f_mom * g[2][0], f_mom * g[2][1]};
        g_eta = fvrecon_arith::side_level_gradient(g_eta, head(col), col.eta_lo.data(), col.eta_hi.data(), col.r.data(),
                                                   col.ns, col.stepped,
                                                   cell.Uprim(1, t), col.h, cell.U(2, t), cell.U(3, t),
                                                   cell.Uprim(2, t), cell.Uprim(3, t), fvglobal_mod::g, col.a_eta,
                                                   gqx, gqy);
      }
      finish(cell, col, c, g, g_eta);
    }
  }
}

}  // namespace

void limit(std::array<float, 2>& g, float u0, std::span<const float> ub,
           std::span<const std::array<float, 2>> r, int32_t n) {
  fvrecon_arith::limit(g, u0, ub.data(), r.data(), n);
}

void reconstruct_lcd(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (ravlen_fvc::fvckernelactive(118) && face.gradU.allocated()) {
    // every layer cell, ghosts included (depth-averaged: the columns)
    const int32_t nu = cell.NU, count = cell.NC3 + cell.NG3, sloped = bed_slope_applies(cell) ? 1 : 0;
#pragma omp single
    fvcCellReconstructLCD(cell.Uk.data(), cell.gradU.data(), cell.idx2.data(), cell.idx3.data(), cell.stat.data(),
                          cell.reconstruct_stat.data(), cell.NV.data(), cell.faces.data(), cell.U.data(),
                          cell.Uprim.data(), cell.Fsign.data(), cell.Zb.data(), cell.r.data(),
                          cell.grad_wts.data(), face.UL.data(), face.UR.data(), face.ULp.data(), face.URp.data(),
                          face.gradU.data(), face.gradUp.data(), face.vert.data(), node.U.data(), node.Uprim.data(),
                          &sloped, &nu, &count);
    return;
  }
  if (reconstruct_lcd_flat(cell, face, node)) return;
  // the side-weighted sum of the face gradients, limited
  const auto level = [&](const column& col) {
    pair g{0.0f, 0.0f};
    for (int32_t q = 0; q < col.ns; ++q) {
      const int32_t j = col.s[q];
      const pair fg = face_gradient(face, node, 1, cell.faces(j, col.t));
      const float w = cell.grad_wts(j, col.t);
      g = {g[0] + w * fg[0], g[1] + w * fg[1]};
    }
    limit_level(g, cell, col);
    return g;
  };
  const auto variable = [&](const column& col, const bounds& b, int32_t c, int32_t k) {
    pair g{0.0f, 0.0f}, gc{0.0f, 0.0f};
    for (int32_t q = 0; q < col.ns; ++q) {
      const int32_t j = col.s[q];
      const int32_t f = cell.faces(j, c);
      if (f == 0) continue;  // no face at this layer
      const float w = cell.grad_wts(j, c);
      const pair fp = face_gradient(face, node, k, f);
      if (k <= 3) {
        const pair fc = conserved_gradient(face, node, k, f);
        g = {g[0] + w * fp[0], g[1] + w * fp[1]};
        gc = {gc[0] + w * fc[0], gc[1] + w * fc[1]};
      } else {
        g = {g[0] + col.h * (w * fp[0]), g[1] + col.h * (w * fp[1])};
      }
    }
    if (k <= 3) g = raw_gradient(cell, col, c, k, g, gc);
    limit_var(g, cell.U(k, c), b, k - 1, col);
    return g;
  };
  // the head's gradient from the side-weighted sums of the level's and the velocity's
  const auto head = [&](const column& col) {
    pair ge{0.0f, 0.0f}, gu{0.0f, 0.0f}, gv{0.0f, 0.0f};
    for (int32_t q = 0; q < col.ns; ++q) {
      const int32_t j = col.s[q], f = cell.faces(j, col.t);
      const float w = cell.grad_wts(j, col.t);
      const pair fe = face_gradient(face, node, 1, f), fu = face_gradient(face, node, 2, f),
                 fw = face_gradient(face, node, 3, f);
      ge = {ge[0] + w * fe[0], ge[1] + w * fe[1]};
      gu = {gu[0] + w * fu[0], gu[1] + w * fu[1]};
      gv = {gv[0] + w * fw[0], gv[1] + w * fw[1]};
    }
    const float u = cell.Uprim(2, col.t), v = cell.Uprim(3, col.t), g = fvglobal_mod::g;
    pair gE = fvrecon_arith::head_gradient(ge, gu, gv, u, v, g);
    fvrecon_arith::limit(gE, fvrecon_arith::head(cell.Uprim(1, col.t), u, v, g), col.heads.data(), col.r.data(),
                         col.ns);
    return gE;
  };
  reconstruct(cell, face, node, level, variable, head);
}

void reconstruct_mlg(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (ravlen_fvc::fvckernelactive(119) && face.gradU.allocated()) {
    const int32_t nu = cell.NU, count = cell.NC3 + cell.NG3, sloped = bed_slope_applies(cell) ? 1 : 0;
#pragma omp single
    fvcCellReconstructMLG(cell.Uk.data(), cell.gradU.data(), cell.idx2.data(), cell.idx3.data(), cell.stat.data(),
                          cell.reconstruct_stat.data(), cell.NV.data(), cell.faces.data(), cell.U.data(),
                          cell.Uprim.data(), cell.Fsign.data(), cell.Zb.data(), cell.r.data(), face.UL.data(),
                          face.UR.data(), face.ULp.data(), face.URp.data(), face.gradU.data(), face.gradUp.data(),
                          face.vert.data(), node.U.data(), node.Uprim.data(), &sloped, &nu, &count);
    return;
  }
  if (reconstruct_mlg_flat(cell, face, node)) return;
  // every face gradient limited on its own, the steepest kept (the first of equal ones); a
  // faceless side offers a zero candidate
  const auto steepest = [](const std::array<pair, max_sides>& cand, int32_t n) {
    return fvrecon_arith::steepest(cand.data(), n);
  };
  const auto level = [&](const column& col) {
    std::array<pair, max_sides> cand{};
    for (int32_t j = 1; j <= col.n; ++j) {
      const int32_t f = cell.faces(j, col.t);
      cand[j - 1] = f == 0 ? pair{0.0f, 0.0f} : face_gradient(face, node, 1, f);
      limit_level(cand[j - 1], cell, col);
    }
    return steepest(cand, col.n);
  };
  const auto variable = [&](const column& col, const bounds& b, int32_t c, int32_t k) {
    std::array<pair, max_sides> cand{};
    for (int32_t j = 1; j <= col.n; ++j) {
      const int32_t f = cell.faces(j, c);
      cand[j - 1] = f == 0 ? pair{0.0f, 0.0f}
                           : raw_gradient(cell, col, c, k, face_gradient(face, node, k, f),
                                          conserved_gradient(face, node, k, f));
      limit_var(cand[j - 1], cell.U(k, c), b, k - 1, col);
    }
    return steepest(cand, col.n);
  };
  const auto head = [&](const column& col) {
    const float u = cell.Uprim(2, col.t), v = cell.Uprim(3, col.t), g = fvglobal_mod::g;
    const float head0 = fvrecon_arith::head(cell.Uprim(1, col.t), u, v, g);
    std::array<pair, max_sides> cand{};
    for (int32_t j = 1; j <= col.n; ++j) {
      const int32_t f = cell.faces(j, col.t);
      if (f != 0)
        cand[j - 1] = fvrecon_arith::head_gradient(face_gradient(face, node, 1, f), face_gradient(face, node, 2, f),
                                                   face_gradient(face, node, 3, f), u, v, g);
      fvrecon_arith::limit(cand[j - 1], head0, col.heads.data(), col.r.data(), col.ns);
    }
    return steepest(cand, col.n);
  };
  reconstruct(cell, face, node, level, variable, head);
}

namespace {

/// The predictor's step, and whether the team met at a barrier after every write before it
/// returned (not where the rule fixes the step).
struct predicted {
  float dt;
  bool met;
};

/// The step the rule gives for the face states of the face record (UL, UR): the fixed step, or
/// cfl times the smallest CFL_dx over the face's Roe speed (|u| + c, or |u| without the waves),
/// within the limits.  A function of the state alone, so a run restarted from a state takes the
/// same step as the run that wrote it.  Every thread, ending with a barrier unless the rule fixes
/// the step.
predicted predicted_step(const fvface_type::fvface& face, const step_rule& rule) {
  if (rule.lo == rule.hi) return {std::min(rule.hi, rule.cap), false};
  const auto step_of = [&rule](float least) {
    const float x = rule.cfl * least;
    return std::min(rule.lo > x ? rule.lo : std::min(rule.hi, x), rule.cap);
  };
  if (rule.shortest_known) return {step_of(rule.shortest), false};
  static float shortest;  // shared by the team
#pragma omp single
  shortest = 9999.0f;
  const float g = fvglobal_mod::g, hdry = fvglobal_mod::hdry;
  const float *fn = face.n.data(), *ul = face.UL.data(), *ur = face.UR.data(), *cfl_dx = face.CFL_dx.data();
  const size_t nu = static_cast<size_t>(face.UL.extent(1));
  const int32_t nf = face.NF3;
  // the Roe speeds of face k (0-based) as its flux takes them (a side at or below the dry depth
  // has neither depth nor speed), so that a thin side's velocity counts as little as there
  const auto face_limit = [&](size_t k, float& best) {
    fvface_mod::courant_face(best, fn + 2 * k, ul + nu * k, ur + nu * k, cfl_dx[k], hdry, g, rule.waves, eps);
  };
  // Four faces at a time where the states are depth and momentum only: the same operations lane
  // by lane, and the minimum is exact, so the same step.  A block whose last row is the arrays'
  // last takes the scalar path (the rows are loaded four floats at a time).
  // The team shares the blocks (a minimum is the same whichever thread finds it): each thread's
  // own minimum, then the team's.
  // Eight faces at a time where the processor has AVX2 (fvflux_mod::courant8, whose rows are
  // loaded exactly): blocks of eight faces then.
  const bool wide = nu == 3 && fvflux_mod::fvflux_avx2_usable();
  const int32_t width = wide ? 8 : 4;
  const int32_t blocks = (nf + width - 1) / width;
  float mine = 9999.0f;
  static fv::share_site site;
  fv::shared_loop_after_barrier<int32_t>(site, 0, blocks - 1, wide ? 32 : 64, [&](int32_t q0, int32_t q1) {
    float best = mine;
    for (int32_t q = q0; q <= q1; ++q) {
      const size_t k0 = static_cast<size_t>(width) * static_cast<size_t>(q);
      if (wide && k0 + 8 <= static_cast<size_t>(nf)) {
        best = fvflux_mod::courant8(fn, ul, ur, cfl_dx, k0, hdry, g, rule.waves, eps, best);
        continue;
      }
#if defined(__SSE2__)
      if (!wide && nu == 3 && k0 + 4 < static_cast<size_t>(nf)) {
        const __m128 zero = _mm_setzero_ps(), vhdry = _mm_set1_ps(hdry), veps = _mm_set1_ps(eps);
        const __m128 n0 = _mm_loadu_ps(fn + 2 * k0), n1 = _mm_loadu_ps(fn + 2 * k0 + 4);
        const __m128 nx = _mm_shuffle_ps(n0, n1, _MM_SHUFFLE(2, 0, 2, 0)),
                     ny = _mm_shuffle_ps(n0, n1, _MM_SHUFFLE(3, 1, 3, 1));
        // the side's rows of three as columns: depth, the two momenta
        const auto columns = [&](const float* rows, __m128& h, __m128& m1, __m128& m2) {
          __m128 r0 = _mm_loadu_ps(rows), r1 = _mm_loadu_ps(rows + 3), r2 = _mm_loadu_ps(rows + 6),
                 r3 = _mm_loadu_ps(rows + 9);
          _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
          h = r0, m1 = r1, m2 = r2;
        };
        __m128 aL, bL, cL, aR, bR, cR;
        columns(ul + 3 * k0, aL, bL, cL);
        columns(ur + 3 * k0, aR, bR, cR);
        const __m128 hL = _mm_and_ps(_mm_cmpgt_ps(aL, vhdry), aL),
                     hR = _mm_and_ps(_mm_cmpgt_ps(aR, vhdry), aR);
        const __m128 unL = _mm_and_ps(_mm_cmpgt_ps(hL, zero),
                                      _mm_div_ps(_mm_add_ps(_mm_mul_ps(nx, bL), _mm_mul_ps(ny, cL)), hL));
        const __m128 unR = _mm_and_ps(_mm_cmpgt_ps(hR, zero),
                                      _mm_div_ps(_mm_add_ps(_mm_mul_ps(nx, bR), _mm_mul_ps(ny, cR)), hR));
        const __m128 sL = _mm_sqrt_ps(hL), sR = _mm_sqrt_ps(hR);
        const __m128 u = _mm_div_ps(_mm_add_ps(_mm_mul_ps(unL, sL), _mm_mul_ps(unR, sR)),
                                    _mm_add_ps(_mm_add_ps(sL, sR), veps));
        const __m128 au = _mm_andnot_ps(_mm_set1_ps(-0.0f), u);
        const __m128 sp =
            rule.waves ? _mm_add_ps(au, _mm_sqrt_ps(_mm_mul_ps(_mm_set1_ps(0.5f * g), _mm_add_ps(hL, hR))))
                       : au;
        // std::min(best, x) for the faces with a speed: x where x < best
        const __m128 x = _mm_div_ps(_mm_loadu_ps(cfl_dx + k0), sp);
        const __m128 cand = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(sp, veps), x),
                                      _mm_andnot_ps(_mm_cmpgt_ps(sp, veps), _mm_set1_ps(__builtin_inff())));
        alignas(16) float c[4];
        _mm_store_ps(c, cand);
        for (const float v : c) best = std::min(best, v);
        continue;
      }
#endif
      for (size_t k = k0; k < std::min(k0 + static_cast<size_t>(width), static_cast<size_t>(nf)); ++k)
        face_limit(k, best);
    }
    mine = best;
  });
#pragma omp critical(fvcell_predicted_step)
  shortest = std::min(shortest, mine);
#pragma omp barrier
  return {step_of(shortest), true};
}

/// predict_half_step, with the column work of bed_slope_sides (slope) before each column's half
/// step where given (both on the host), and with each block's reconstruction before its column
/// work where recon is given (with slope).
void half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const step_rule& rule,
               const bed_slope_pass* slope, const recon_blocks* recon = nullptr) {
  // On the GPU target the states and the reconstruction may live on the device: the pass works
  // on the host copies and hands its side values back.
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.U.data(), cell.Uprim.data(), cell.gradU.data(), cell.Uk.data(), cell.dZ.data(),
                       cell.bot_rough.data(), face.UL.data(), face.UR.data()})
        fvcPullFieldR(p);
      fvcPullFieldL(cell.stat.data());
      fvcPullFieldL(cell.reconstruct_stat.data());
    }
  }
  // The bed friction of a column of one layer cell, from its state now as the sources will take
  // it (the sources' own factors are those of the step before, which a restart does not hold),
  // in blocks of eight columns.
  const int32_t drag = fvglobal_mod::incl_bed_fric && cell.bot_rough.allocated() ? fvglobal_mod::bot_drag_mod : 0;
  const bool friction = drag == 1 || drag == 2;
  // The memo pays only where the law costs more than its rows' twenty bytes a column, written here
  // and read back by the sources: the log law, or Manning's law column by column.  Eight columns
  // of Manning's law at a time cost less (docs/solver.md), and there the sources take it again.
  const bool memo_pays = drag == 2 || !fvflux_mod::fvflux_avx2_usable();
  // Every thread reads whether the memo of that friction is still to be made before the barrier
  // that ends the step's prediction, and it is made only behind that barrier: all take the same
  // branch below, and once it is made the memo costs no barrier.
  const bool unmade = friction && memo_pays && !cell.drag_memo.allocated();
  const predicted step = predicted_step(face, rule);
  const float dt = step.dt;
  const int32_t nc2 = cell.NC2, nu = std::min(cell.NU, max_nu);
  if (!(dt > 0.0f)) {
    if (recon != nullptr) {
      const int32_t blocks = (recon->cells + 7) / 8;
#pragma omp for schedule(static)
      for (int32_t b = 0; b < blocks; ++b) {
        const int32_t i0 = 8 * b + 1;
        recon->block(i0, std::min(i0 + 7, recon->cells), 0u);
        for (int32_t i = i0; i <= std::min(i0 + 7, nc2); ++i) slope->column(i);
      }
      return;
    }
    if (slope != nullptr) {
#pragma omp for schedule(static)
      for (int32_t i = 1; i <= nc2; ++i) slope->column(i);
    }
    return;
  }
  const float half = 0.5f * dt, g = fvglobal_mod::g;
  const float kappa = fvglobal_mod::kappa, sqrtg = std::sqrt(g), hdry = fvglobal_mod::hdry, h3d = fvglobal_mod::h3d;
  constexpr int32_t B = 8;
  // The sources of the next step take the same friction from the same state: the memo keeps it
  // with that state, which they compare with theirs.
  if (memo_pays && (step.met ? unmade : friction)) {
#pragma omp single
    if (!cell.drag_memo.allocated()) {
      cell.drag_memo.allocate(fvsource_mod::memo_size, nc2);
      for (int32_t i = 1; i <= nc2; ++i) cell.drag_memo(fvsource_mod::memo_h, i) = std::nanf("");
    }
  }
  // the column arrays the half step reads, and the slope's (bed_slope_capped, bed_slope_gradient:
  // a column of one cell set by bed_slope_sides)
  const fv::flogical *cstat = cell.stat.data(), *rstat = cell.reconstruct_stat.data();
  const int32_t *idx3 = cell.idx3.data(), *NL = cell.NL.data(), *NV = cell.NV.data();
  const bool sloped = bed_slope_applies(cell);
  const fv::flogical* capped_at = sloped && cell.bed_capped.allocated() ? cell.bed_capped.data() : nullptr;
  const float* slope_grad = sloped && cell.bed_grad.allocated() ? cell.bed_grad.data() : nullptr;
  const size_t side = static_cast<size_t>(cell.Uk.extent(1));
  const float* dZ = cell.dZ.data();
  const float* rough_of = cell.bot_rough.allocated() ? cell.bot_rough.data() : nullptr;
  // the layer cells' rows: state, primitive state, gradients, side values; the columns' kept friction
  const float *U = cell.U.data(), *Uprim = cell.Uprim.data(), *G = cell.gradU.data();
  float* Uk = cell.Uk.data();
  float* memo = cell.drag_memo.allocated() ? cell.drag_memo.data() : nullptr;
  const size_t nu_u = static_cast<size_t>(cell.U.extent(1)), nu_p = static_cast<size_t>(cell.Uprim.extent(1)),
               g_row = static_cast<size_t>(cell.gradU.extent(1)) * static_cast<size_t>(cell.gradU.extent(2)),
               uk_row = side * static_cast<size_t>(cell.Uk.extent(2)),
               memo_row = static_cast<size_t>(cell.drag_memo.extent(1));
  const auto row = [](auto* a, size_t n, int32_t c) { return a + n * (static_cast<size_t>(c) - 1); };
  // Manning's law over the whole depth eight columns at a time (the same bits)
  const bool manning_lanes =
      drag == 1 && (memo == nullptr || memo_row == fvsource_mod::memo_size) && fvflux_mod::fvflux_avx2_usable();
  const friction8_arrays friction_rows{.U = U,
                                       .nu_u = nu_u,
                                       .dZ = dZ,
                                       .idx3 = idx3,
                                       .nl = NL,
                                       .n = rough_of,
                                       .memo = memo,
                                       .hdry = hdry,
                                       .h3d = h3d,
                                       .kappa = kappa,
                                       .sqrtg = sqrtg,
                                       .plain = !cell.layered};
  // (rest: the columns whose factors are still to be worked out one at a time)
  auto column_friction = [&](float* sf, int32_t i0, int32_t nb, unsigned rest) {
    for (int32_t l = 0; l < nb; ++l) {
      if (!(rest >> l & 1u)) continue;
      const int32_t i = i0 + l, t = idx3[i - 1];
      const float* ut = row(U, nu_u, t);
      const float h = ut[0], qx = ut[1], qy = ut[2], dzb = dZ[t - 1];
      // (without a memo, a row of its own that nothing reads)
      float none[fvsource_mod::memo_size];
      float* m = (memo != nullptr ? row(memo, memo_row, i) : none) - 1;
      // kept for a column whose one cell's layer is its depth (the sources check it again), or dry
      const bool keep = NL[i - 1] == 1 && (dzb == h || !(h > hdry));
      m[fvsource_mod::memo_h] = keep ? h : std::nanf("");
      m[fvsource_mod::memo_qx] = qx;
      m[fvsource_mod::memo_qy] = qy;
      float s = 0.0f, utau = 0.0f;
      const bool wet =
          h > hdry && NL[i - 1] == 1 &&
          (drag == 1 ? fvsource_arith::manning_drag(s, utau, h, dzb, qx, qy, rough_of[i - 1], h3d, kappa, sqrtg)
                     : fvsource_arith::ks_drag(s, utau, h, dzb, qx, qy,
                                               fvsource_arith::roughness_height(rough_of[i - 1]), h3d, kappa));
      if (!wet) s = utau = 0.0f;
      sf[l] = s;
      m[fvsource_mod::memo_sf] = s;
      m[fvsource_mod::memo_utau] = utau;
    }
  };
  auto block_friction = [&](float* sf, int32_t i0, int32_t nb) {
    column_friction(sf, i0, nb, manning_lanes && nb == B ? manning8(friction_rows, i0, sf) : 0xFFu);
  };
  // the half step of one column
  const auto predict_column = [&](int32_t i, float sfl) {
    // only the columns reconstructed in this step carry fresh gradients (a first-order column's
    // are zero, and a column kept from reconstruction has old ones)
    if (!fv::is_true(cstat[i - 1]) || !fv::is_true(rstat[i - 1])) return;
    const int32_t t = idx3[i - 1], nl = NL[i - 1], n = std::min(NV[i - 1], max_sides);
    const float h = row(U, nu_u, t)[0];
    if (fvglobal_mod::hwet > h) return;
    if (capped_at != nullptr && fv::is_true(capped_at[i - 1])) return;
    // the column's discharge divergence: the layers' weighted by their share of the depth
    const float* gt = row(G, g_row, t);
    float div = gt[2] + gt[5];
    if (nl > 1) {
      div = 0.0f;
      for (int32_t c = t; c < t + nl; ++c)
        div = div + (cell.dZ(c) / h) * (cell.gradU(1, 2, c) + cell.gradU(2, 3, c));
    }
    for (int32_t c = t; c < t + nl; ++c) {
      std::array<float, max_nu> d;
      const float* upc = row(Uprim, nu_p, c);
      fvrecon_arith::half_step(d.data(), row(G, g_row, c), upc, h, div, nu, g, half);
      if (nl == 1) fvrecon_arith::friction_half_step(d.data(), row(U, nu_u, c), sfl, half);
      if (const float* tg = nl == 1 && slope_grad != nullptr ? slope_grad + 2 * static_cast<size_t>(i - 1) : nullptr) {
        const float u = upc[1], v = upc[2];
        d[1] = d[1] - half * (u * u * tg[0] + u * v * tg[1]);
        d[2] = d[2] - half * (u * v * tg[0] + v * v * tg[1]);
      }
      // a side that the predicted depth would empty keeps its reconstructed values
      float* ukc = row(Uk, uk_row, c);
      bool keeps_water = true;
      for (int32_t j = 0; j < n; ++j) keeps_water = keeps_water && ukc[side * j] + d[0] >= 0.0f;
      if (!keeps_water) continue;
      for (int32_t j = 0; j < n; ++j) {
        float* uk = ukc + side * j;
        const float hk = uk[0];
        for (int32_t k = 0; k < 3; ++k) uk[k] = uk[k] + d[k];
        // a scalar's side concentration moves by its own half step (its bounds are applied with
        // the step's fluxes, fvface_limit_scalar_sides)
        for (int32_t k = 3; k < nu; ++k) uk[k] = uk[0] * (fvface_arith::concentration(uk[k], hk) + d[k]);
      }
    }
  };
  // eight columns at a time where they are depth-averaged cells of depth and momentum only
  const bool lanes = nu == 3 && side == 3 && uk_row == 12 && g_row == 6 && fvflux_mod::fvflux_avx2_usable();
  const half8_arrays lane_rows{.U = U,
                               .nu_u = nu_u,
                               .Uprim = Uprim,
                               .nu_p = nu_p,
                               .gradU = G,
                               .slope_grad = slope_grad,
                               .Uk = Uk,
                               .half = half,
                               .g = g};
  const lane_pick pick{.stat = cstat,
                       .rstat = rstat,
                       .idx3 = idx3,
                       .nl = NL,
                       .capped = capped_at,
                       .nv = NV,
                       .faces = nullptr,
                       .U = U,
                       .nu = nu_u,
                       .hwet = fvglobal_mod::hwet,
                       .hmin = 0.0f,
                       .deeper = false,
                       .faced = false};
  // the half step of the columns i0 .. i0 + nb - 1 but those set in done
  const auto predict_block = [&](int32_t i0, int32_t nb, const float* sf, unsigned done) {
    if (done == 0xFFu) return;
    if (lanes && nb == B && fv::three_lanes(~done & 0xFFu)) {
      // the columns predict_column takes, of the side count (3 or 4) most of them have
      int32_t n = 3;
      const unsigned with = pick8(pick, i0, n) & ~done;
      if (fv::three_lanes(with)) done |= half_step8(lane_rows, i0, n, with, sf);
    }
    for (int32_t l = 0; l < nb; ++l)
      if (!(done >> l & 1u)) predict_column(i0 + l, sf[l]);
  };
  // With the reconstruction in the same pass, a block of eight columns that the eight-cell paths
  // of all three take goes through them in one (recon_column_half8).
  const bool fuse = recon != nullptr && recon->pick != nullptr && lanes && slope->eight();
  const column8_arrays slope_rows = fuse ? slope->arrays8() : column8_arrays{};
  // the rows of the lane picking's and the column flags' tests, which the pass fetches ahead
  // (and those of Manning's law in lanes, which the friction reads just before the pass)
  fused8_tests::cell_rows ahead[fused8_tests::max_ahead] = {};
  int n_ahead = 0;
  if (fuse) {
    const lane_pick& p = *recon->pick;
    const int32_t* picked[] = {p.stat, p.rstat, p.idx3, p.nv};
    for (int k = 0; k < 4; ++k)
      if (picked[k] != nullptr) ahead[n_ahead++] = {picked[k], sizeof(int32_t)};
    ahead[n_ahead++] = {slope->apart_row(), 1};
    if (manning_lanes) {
      ahead[n_ahead++] = {dZ, sizeof(float)};
      ahead[n_ahead++] = {rough_of, sizeof(float)};
    }
  }
  // the fused blocks' Manning's law in the pass (its eight-lane law with no memo to write)
  const friction8_arrays* pass_friction = fuse && friction && manning_lanes && memo == nullptr && !cell.layered
                                              ? &friction_rows
                                              : nullptr;
  const auto fused_block = [&](int32_t i0, float* sf) {
    int32_t n = 0;
    const unsigned with = pick8(*recon->pick, i0, n);
    if (!fv::three_lanes(with)) return fused8_done{};
    const fused8_tests tests{.hmin = slope->film_depth(),
                             .boundary = slope->boundary_lanes(i0),
                             .nl = nullptr,  // (the fused blocks' records have no layers)
                             .gradients = cell.gradients_read,
                             .ahead = ahead,
                             .n_ahead = n_ahead,
                             .friction = pass_friction};
    return recon_column_half8(*recon->arrays, recon->mlg, slope_rows, lane_rows, tests, i0, n, with, sf);
  };
  // Each column's work reads and writes that column alone: the team shares the blocks (the cores
  // of a virtual machine run at uneven speeds, and a static share waits for the slowest).  The
  // heaviest pass of the step: chunks of eight blocks, so that the last chunks the team shares
  // out at its end are short.
  const int32_t ncells = recon != nullptr ? recon->cells : nc2;
  const int32_t nblocks = (ncells + B - 1) / B;
  static fv::share_site site;
  const auto pass_blocks = [&](int32_t b0, int32_t b1) {
    for (int32_t blk = b0; blk <= b1; ++blk) {
      const int32_t i0 = blk * B + 1, nb = std::min(B, nc2 - i0 + 1);
      float sf[B] = {};
      if (recon == nullptr) {
        if (slope != nullptr) slope->block(i0, nb);
        if (friction) block_friction(sf, i0, nb);
        predict_block(i0, nb, sf, 0u);
        continue;
      }
      // the ghosts' blocks take the reconstruction alone
      const bool in_pass = pass_friction != nullptr && nb == B;
      if (nb > 0 && friction && !in_pass) block_friction(sf, i0, nb);
      const fused8_done done = fuse && nb == B ? fused_block(i0, sf) : fused8_done{};
      if (in_pass) {
        if (!done.friction)
          block_friction(sf, i0, nb);
        else if (done.rest != 0)
          column_friction(sf, i0, nb, done.rest);
      }
      recon->block(i0, std::min(i0 + B - 1, ncells), done.recon);
      if (nb <= 0) continue;
      slope->block(i0, nb, done.column);
      predict_block(i0, nb, sf, done.half);
    }
  };
  // Behind the prediction's barrier the only write is the memo's, in a section that ends with
  // one: the loop needs no barrier of its own to find every column's inputs complete.  (One call
  // of the loop, so that the compiler folds the blocks into it.)
  if (!step.met) {
#pragma omp barrier
  }
  fv::shared_loop_after_barrier<int32_t>(site, 0, nblocks - 1, 8, pass_blocks);
#pragma omp barrier
  if (gpu) {
#pragma omp single
    fvcFlagFieldHostModifiedR(cell.Uk.data());
  }
}

}  // namespace

void predict_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const step_rule& rule) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::spat_order[0] != 2) return;
  half_step(cell, face, rule, nullptr);
}

bool reconstruct_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node,
                           const step_rule& rule, bool leave_faces) {
  // The reconstruction of a column, its column work over the side beds and its half step read
  // and write that column's side values and gradients alone: one pass over blocks of eight
  // columns takes all three, where all run on the host on flat arrays (the same bits).
  const int32_t limiter = fvglobal_mod::limiter[0];
  const bool flat = !fvglobal_mod::disable_hydros && fvglobal_mod::spat_order[0] == 2 &&
                    fvglobal_mod::hardware_target != 1 && (limiter == 1 || limiter == 2) && !cell.layered &&
                    cell.NU == 3 && face.NU == 3 &&
                    !(face.gradU.allocated() && ravlen_fvc::fvckernelactive(limiter == 1 ? 118 : 119));
  // (bed_slope_columns sets the side beds where it returns true; the reconstruction reads none)
  if (!flat || !bed_slope_columns(cell, face, node)) {
    fvcell_reconstruct(cell, face, node);
    bed_sides_half_step(cell, face, node, rule);
    return false;
  }
  const bed_slope_pass slope(cell, face, node);
  struct pass final : recon_pass {
    fvcell_type::fvcell& cell;
    fvface_type::fvface& face;
    const step_rule& rule;
    const bed_slope_pass& slope;
    pass(fvcell_type::fvcell& c, fvface_type::fvface& f, const step_rule& r, const bed_slope_pass& s)
        : cell(c), face(f), rule(r), slope(s) {}
    void run(const recon_blocks& blocks) const override { half_step(cell, face, rule, &slope, &blocks); }
  } const p(cell, face, rule, slope);
  if (limiter == 1)
    reconstruct_lcd_flat(cell, face, node, &p);
  else
    reconstruct_mlg_flat(cell, face, node, &p);
  if (leave_faces) return true;
  bed_slope_faces(cell, face);
  return false;
}

void bed_sides_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const fvnode_type::fvnode& node,
                         const step_rule& rule) {
  // Both read and write each column's side values alone: one pass over the columns, each
  // column's side beds before its half step, where both run on the host.
  const bool both = !fvglobal_mod::disable_hydros && fvglobal_mod::spat_order[0] == 2 &&
                    fvglobal_mod::hardware_target != 1 && bed_slope_columns(cell, face, node);
  if (!both) {
    bed_slope_sides(cell, face, node);
    predict_half_step(cell, face, rule);
    return;
  }
  const bed_slope_pass slope(cell, face, node);
  half_step(cell, face, rule, &slope);
  bed_slope_faces(cell, face);
}
void fvcell_gradzb(fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  if (!cell.gradZb.allocated() || !face.gradZb.allocated()) return;
  const int32_t nc2 = cell.NC2;
  if (ravlen_fvc::fvckernelactive(125)) {
#pragma omp single
    fvcCellGradZb(cell.gradZb.data(), cell.active.data(), cell.NV.data(), cell.idx3.data(), cell.adj_cells.data(),
                  cell.faces.data(), cell.grad_wts.data(), face.idx2.data(), face.gradZb.data(), &nc2);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (!fv::is_true(cell.active(i))) continue;
    const int32_t t = cell.idx3(i);
    // walls take no part: the mean bed slope of the cell's interior sides
    float gx = 0.0f, gy = 0.0f, w = 0.0f;
    for (int32_t j = 1; j <= std::min(cell.NV(i), max_sides); ++j) {
      if (cell.adj_cells(j, t) == 0) continue;
      const int32_t F = face.idx2(cell.faces(j, t));
      const float wj = cell.grad_wts(j, t);
      gx = gx + wj * face.gradZb(1, F);
      gy = gy + wj * face.gradZb(2, F);
      w = w + wj;
    }
    if (w > eps) {
      gx = gx / w;
      gy = gy / w;
    }
    cell.gradZb(1, i) = gx;
    cell.gradZb(2, i) = gy;
  }
}

}  // namespace fvcell_mod

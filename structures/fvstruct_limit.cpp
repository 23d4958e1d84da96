// Flux limiting of the flow structures (every step and every external sub-step): the raw side
// fluxes capped by what open water could carry, the energy-loss momentum, the blockage cap and
// the volume limit; the carry of the volume fluxes across the external sub-loop; and the
// constituent fluxes through structures.  All on the master thread, without a barrier.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fvc/RAVLEN_FVC.h"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_detail {

void flag_host_modified(fv::farray<float, 2>& a) {
  if (a.allocated() && a.size() > 0) fvcFlagFieldHostModifiedR(a.data());
}

}  // namespace fvstruct_detail

namespace fvstruct_mod {

namespace {

using fvstruct_detail::count_of;
using fvstruct_detail::view;
using fvstruct_type::eps_r;
using namespace fvstruct_type;

bool no_structures(const struct_array& structs) { return !structs.allocated() || structs.extent() == 0; }

// Rows 1 to 3 of FA, FB from the raw fluxes times r.
void take_raw(fvstruct_flux& f, float r) {
  for (int32_t k = 1; k <= count_of(f.FA); ++k)
    for (int32_t c = 1; c <= 3; ++c) f.FA(c, k) = f.FA0(c, k) * r;
  for (int32_t k = 1; k <= count_of(f.FB); ++k)
    for (int32_t c = 1; c <= 3; ++c) f.FB(c, k) = f.FB0(c, k) * r;
}

void clear_rows(fv::farray<float, 2>& F, int32_t r0, int32_t r1) {
  for (int32_t k = 1; k <= count_of(F); ++k)
    for (int32_t c = r0; c <= r1; ++c) F(c, k) = 0.0f;
}

void do_flux_limit_standard(fvstruct& s, const fvface_type::fvface& face) {
  fvstruct_flux& f = *s.flux;
  const fvstruct_nodestring& p = s.ns(1);
  std::array<float, 3> FL{}, FR{};
  f.Qlim = 0.0f;
  for (int32_t i = 1; i <= p.nfaces; ++i) {
    fvstruct_detail::face_open_water(s, face, i, FL, FR);
    const float L = p.seglen(i);
    const float cap = FL[0] * L;
    float adds = 0.0f;
    if (f.FA0(1, i) * cap <= 0.0f) {
      for (int32_t c = 1; c <= 3; ++c) f.FA(c, i) = f.FB(c, i) = 0.0f;
    } else if (std::fabs(f.FA0(1, i)) <= std::fabs(cap)) {
      for (int32_t c = 1; c <= 3; ++c) {
        f.FA(c, i) = f.FA0(c, i);
        f.FB(c, i) = f.FB0(c, i);
      }
      adds = f.FA0(1, i);
    } else {
      for (int32_t c = 1; c <= 3; ++c) {
        f.FA(c, i) = FL[static_cast<size_t>(c - 1)] * L;
        f.FB(c, i) = FR[static_cast<size_t>(c - 1)] * L;
      }
      adds = cap;
    }
    f.Qlim += adds;
  }
}

// One limit for a whole linked structure: the open-water flux between the mean states across the
// open width.
void limit_linked(fvstruct& s, std::array<float, 2> n1, std::array<float, 2> n2, float width) {
  fvstruct_flux& f = *s.flux;
  std::array<float, 3> FL{}, FR{};
  fvstruct_detail::linked_open_water(s, n1, n2, FL, FR);
  const float cap = width * FL[0];
  if (f.Q * cap <= 0.0f) {
    f.Qlim = 0.0f;
    take_raw(f, 0.0f);
  } else if (std::fabs(f.Q) > std::fabs(cap)) {
    f.Qlim = cap;
    take_raw(f, cap / f.Q);
  } else {
    f.Qlim = f.Q;
    take_raw(f, 1.0f);
  }
}

void do_flux_limit_linked(fvstruct& s) {
  const fvstruct_flux& f = *s.flux;
  const float W = std::min(f.Q > 0.0f ? f.A.wetw : f.B.wetw, f.max_open_width);
  limit_linked(s, s.ns(1).normal, s.ns(2).normal, W);
}

void do_flux_limit_linked_zone(fvstruct& s) {
  limit_linked(s, s.zn(1).orient, s.zn(2).orient, s.flux->max_open_width);
}

// ---- The limit of rated and prescribed flows -------------------------------------------------
//
// A structure's flow is computed from the levels at its update and then applied over a step of
// the explicit solver, which moves the levels it was computed from.  Where the rating is steep
// (a drowned weir, a culvert or gate at a small head difference) the flow of one step overturns
// the head that drove it and the next step's flow swings back: the structure chatters.  Capping
// the flow by the open-water flux between the two sides' cells (the method's NLSWE limit) stops
// that, but caps far below what a barrel, an orifice or a weir passes, by a share that depends on
// the mesh.  Instead each step's flow is the rating at the head the step would end at if the rest
// of the model went on bringing to and taking from the two sides what the structure passed in
// the last step (backward Euler for the change of the structure's flow):
//
//   Q = f(D'),  D' = D + k dt (Q_last - Q),   f(D') = Q_u + f' (D' - D_u),
//
// with D the head difference of side A over side B now, f linearised about the head D_u of the
// update (f' its slope, taken by the flux computation) and k the change of the head difference
// per unit volume moved from side A to side B (the plan areas of the cells beside the structure,
// with the shares of the spreading).  So Q = (Q_u + f' (D - D_u) + s Q_last) / (1 + s), s = f' k
// dt.  In a steady state Q = Q_last = f(D), the rating's flow whatever the mesh; a steep rating
// (s large) only makes the flow follow the head more slowly.  A trend of the head taken from the
// last step as well (to foresee the rest of the model) made a weir between small triangles swing
// between two flows: the cells' own exchanges within a step are not the last step's.  Then a
// rating passes no flow against its head, and no step takes more than half the water of a cell
// it draws from.

// One side's response to a flow through the structure over a step dt: the change of its mean
// level per unit volume (m-2), and the largest flow it can give without a cell losing more than
// half its water.  cells, area and depth are per face or zone cell, share the spreading shares,
// weight the weights of the side's mean level.
struct side_response {
  float kappa = 0.0f;     ///< [m-2]
  float qmax = huge_r;    ///< [m3 s-1]
};

// The entries of a side in the order of their cells, so that entries sharing a cell (a triangle
// with two faces on the nodestring) can be taken together.
void by_cell(const fv::farray<int32_t>& cells, int32_t n, std::vector<int32_t>& order) {
  order.resize(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) order[static_cast<size_t>(j)] = j + 1;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return cells(a) < cells(b); });
}

side_response respond(const fv::farray<int32_t>& cells, const fv::farray<float>& area, const fvstruct_flow_properties& p,
                      const fv::farray<float>& len, float total_len, float dt) {
  side_response r;
  const int32_t n = std::min(count_of(cells), count_of(p.U));
  if (n == 0) return r;
  thread_local std::vector<float> share, weight;
  thread_local std::vector<int32_t> order;
  share.resize(static_cast<size_t>(n));
  weight.resize(static_cast<size_t>(n));
  float W = 0.0f, S = 0.0f;
  for (int32_t j = 1; j <= n; ++j) {
    const float h = p.U(1, j);
    share[static_cast<size_t>(j - 1)] = len(j) * std::pow(std::max(h, 0.0f), 1.5f);
    W += share[static_cast<size_t>(j - 1)];
    weight[static_cast<size_t>(j - 1)] = h > fvglobal_mod::hdry ? len(j) * h : 0.0f;
    S += weight[static_cast<size_t>(j - 1)];
  }
  for (int32_t j = 1; j <= n; ++j) {
    float& w = share[static_cast<size_t>(j - 1)];
    w = W > eps_r ? w / W : (total_len > 0.0f ? len(j) / total_len : 1.0f / static_cast<float>(n));
  }
  for (int32_t j = 1; j <= n; ++j) {
    float& w = weight[static_cast<size_t>(j - 1)];
    w = S > 0.0f ? w / S : share[static_cast<size_t>(j - 1)];
  }
  by_cell(cells, n, order);
  for (size_t k = 0; k < order.size();) {
    size_t e = k;
    float in_cell = 0.0f, wsum = 0.0f;
    while (e < order.size() && cells(order[e]) == cells(order[k])) {
      in_cell += share[static_cast<size_t>(order[e] - 1)];
      wsum += weight[static_cast<size_t>(order[e] - 1)];
      ++e;
    }
    const int32_t j = order[k];
    const float A = area(j);
    if (A > 0.0f && in_cell > 0.0f) {
      r.kappa += wsum * in_cell / A;
      const float water = std::max(p.U(1, j) - fvglobal_mod::hdry, 0.0f) * A;
      r.qmax = std::min(r.qmax, 0.5f * water / (in_cell * dt));
    }
    k = e;
  }
  return r;
}

side_response respond_side(const fvstruct& s, int32_t side, float dt) {
  const fvstruct_flux& f = *s.flux;
  const fvstruct_flow_properties& p = side == 1 ? f.A : f.B;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    const fvstruct_nodestring& ns = s.ns(side);
    return respond(ns.cell, ns.area, p, ns.seglen, ns.length, dt);
  }
  const fvstruct_zone& z = s.zn(side);
  return respond(z.cells, z.area, p, z.area, z.area_total, dt);
}

// Rating functions pass no flow against their head; prescribed flows (pumps, time series, wave
// pumps), tables and a raised minimum flow may.
bool head_driven(const fvstruct_flux& f) {
  return (f.func == FF_WEIR || f.func == FF_WEIR_ADJUST || f.func == FF_POROUS || f.func == FF_CULVERT) &&
         !(f.min_flow > 0.0f);
}

fvstruct_limit_memory& memory(fvstruct_flux& f, const fvface_type::fvface& face) { return f.mem[face.ext ? 1 : 0]; }

// The flow of the step by the rule above, for a total Qu of slope fp at the update's head Du, rho
// the rate at which the rest of the model changes the head difference [m s-1].
float foreseen(float Qu, float fp, float Du, float D, float rho, float kappa, float dt) {
  const float slope = std::max(fp, 0.0f);
  const float s = slope * kappa * dt;
  return (Qu + slope * ((D - Du) + dt * rho)) / (1.0f + s);
}

// The rate at which the rest of the model changes the head difference, from the discharges the
// side cells carry (rc, a state of the cells that follows the flow within a step) held to the
// structure's own flow of the last step (rq) on the average: where the cells' velocities do not
// stand for the flow through them (a triangle beside the face, the jet below a free overfall)
// the carried discharges alone pulled a steady flow a few per cent off the rating.  M keeps the
// slow mean of their departure, over some twenty steps.
float steady_rate(float rc, float rq, float& M) {
  M += 0.05f * ((rc - rq) - M);
  return rc - M;
}

// The discharge a side's water carries along the normal n (from A to B) over the width w: on
// side A what arrives at the structure, on side B what leaves it.
float carried(const fvstruct_flow_properties& p, std::array<float, 2> n, float w) {
  return (p.Um(2) * n[0] + p.Um(3) * n[1]) * w;
}

void rated_limit_linked(fvstruct& s, const fvface_type::fvface& face, float dt) {
  fvstruct_flux& f = *s.flux;
  fvstruct_limit_memory& m = memory(f, face);
  const float D = f.A.wlm - f.B.wlm;
  if (!m.started) {
    m = {};
    m.started = true;
  }
  const side_response ra = respond_side(s, 1, dt), rb = respond_side(s, 2, dt);
  // What the rest of the model brings to side A and takes from side B: the discharges the two
  // sides' water carries towards and away from the structure (a state of the cells, steady when
  // the flow is); between linked zones, which have no width across the flow, the flow of the
  // last step.
  float rho = (ra.kappa + rb.kappa) * m.Q;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    const float rc = ra.kappa * carried(f.A, s.ns(1).normal, f.A.wetw) + rb.kappa * carried(f.B, s.ns(2).normal, f.B.wetw);
    rho = steady_rate(rc, rho, m.M);
  }
  float Q = foreseen(f.Q, f.dQdD, f.Du, D, rho, ra.kappa + rb.kappa, dt);
  if (head_driven(f) && Q * D < 0.0f) Q = 0.0f;
  Q = Q > 0.0f ? std::min(Q, ra.qmax) : std::max(Q, -rb.qmax);
  if (std::fabs(f.Q) > eps_r * std::fabs(Q) && f.Q != 0.0f) {
    take_raw(f, Q / f.Q);
  } else {
    // The update passed nothing: the flow goes by the spreading shares, without momentum.
    take_raw(f, 0.0f);
    fv::farray<float, 2> va(3, count_of(f.FA)), vb(3, count_of(f.FB));
    va.fill(0.0f);
    vb.fill(0.0f);
    if (fvstruct_detail::on_nodestrings(s.loc_type)) {
      nodestring_distribute_flux_scal(va, 1, Q, s.ns(1), f.A);
      nodestring_distribute_flux_scal(vb, 1, -Q, s.ns(2), f.B);
    } else {
      zone_distribute_flux_scal(va, 1, Q, s.zn(1), f.A);
      zone_distribute_flux_scal(vb, 1, -Q, s.zn(2), f.B);
    }
    for (int32_t k = 1; k <= count_of(f.FA); ++k) f.FA(1, k) = va(1, k);
    for (int32_t k = 1; k <= count_of(f.FB); ++k) f.FB(1, k) = vb(1, k);
  }
  f.Qlim = Q;
}

void rated_limit_standard(fvstruct& s, const fvface_type::fvface& face, float dt) {
  fvstruct_flux& f = *s.flux;
  fvstruct_limit_memory& m = memory(f, face);
  const fvstruct_nodestring& pa = s.ns(1);
  const fvstruct_nodestring& pb = s.ns(2);
  const int32_t n = std::min({pa.nfaces, pb.nfaces, count_of(f.FA0), count_of(f.FB0)});
  const bool sloped = f.dFdD.allocated() && f.dFdD.extent() >= n && f.Dfu.allocated() && f.Dfu.extent() >= n;
  if (!m.started || !m.q.allocated() || m.q.extent() != n) {
    m = {};
    m.started = true;
    m.q.allocate(n);
    m.q.fill(0.0f);
    m.Mf.allocate(n);
    m.Mf.fill(0.0f);
  }
  // How many faces of the structure each side cell has.
  thread_local std::vector<int32_t> ma, mb, order;
  auto multiplicity = [n](const fvstruct_nodestring& p, std::vector<int32_t>& mult) {
    mult.assign(static_cast<size_t>(n), 1);
    by_cell(p.cell, n, order);
    for (size_t k = 0; k < order.size();) {
      size_t e = k;
      while (e < order.size() && p.cell(order[e]) == p.cell(order[k])) ++e;
      for (size_t x = k; x < e; ++x) mult[static_cast<size_t>(order[x] - 1)] = static_cast<int32_t>(e - k);
      k = e;
    }
  };
  multiplicity(pa, ma);
  multiplicity(pb, mb);
  f.Qlim = 0.0f;
  for (int32_t i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const float D = f.A.wl(i) - f.B.wl(i);
    const float kappa = (pa.area(i) > 0.0f ? static_cast<float>(ma[k]) / pa.area(i) : 0.0f) +
                        (pb.area(i) > 0.0f ? static_cast<float>(mb[k]) / pb.area(i) : 0.0f);
    const float q0 = f.FA0(1, i);
    // The discharges the water beside the face carries towards it on side A and away from it on
    // side B, over the face's length, for each of the cell's faces on the structure.
    const int32_t e = face.idx3(pa.faces(i));
    const float nx = face.n(1, e) * pa.fsign(i), ny = face.n(2, e) * pa.fsign(i);
    const float L = pa.seglen(i);
    const float in_a = (f.A.U(2, i) * nx + f.A.U(3, i) * ny) * L, out_b = (f.B.U(2, i) * nx + f.B.U(3, i) * ny) * L;
    const float rho = (pa.area(i) > 0.0f ? static_cast<float>(ma[k]) * in_a / pa.area(i) : 0.0f) +
                      (pb.area(i) > 0.0f ? static_cast<float>(mb[k]) * out_b / pb.area(i) : 0.0f);
    const float r = steady_rate(rho, kappa * m.q(i), m.Mf(i));
    float q = foreseen(q0, sloped ? f.dFdD(i) : 0.0f, sloped ? f.Dfu(i) : D, D, r, kappa, dt);
    if (head_driven(f) && q * D < 0.0f) q = 0.0f;
    const bool from_a = q > 0.0f;
    const fvstruct_nodestring& up = from_a ? pa : pb;
    const float h = from_a ? f.A.U(1, i) : f.B.U(1, i);
    const float water = std::max(h - fvglobal_mod::hdry, 0.0f) * up.area(i);
    const float qmax = 0.5f * water / (static_cast<float>(from_a ? ma[k] : mb[k]) * dt);
    q = from_a ? std::min(q, qmax) : std::max(q, -qmax);
    const float ratio = q0 != 0.0f && std::fabs(q0) > eps_r * std::fabs(q) ? q / q0 : 0.0f;
    for (int32_t c = 2; c <= 3; ++c) {
      f.FA(c, i) = f.FA0(c, i) * ratio;
      f.FB(c, i) = f.FB0(c, i) * ratio;
    }
    f.FA(1, i) = q;
    f.FB(1, i) = -q;
    f.Qlim += q;
  }
}

void rated_limit(fvstruct& s, const fvface_type::fvface& face, float dt) {
  if (s.loc_type == LOC_NODESTRING && !s.flux->linked) {
    rated_limit_standard(s, face, dt);
  } else {
    rated_limit_linked(s, face, dt);
  }
}

// What flowed in this step (after the blockage and volume limits), for the next step's limit.
void remember(fvstruct& s, const fvface_type::fvface& face) {
  fvstruct_flux& f = *s.flux;
  fvstruct_limit_memory& m = memory(f, face);
  m.Q = f.Qlim;
  for (int32_t i = 1; i <= std::min(count_of(m.q), count_of(f.FA)); ++i) m.q(i) = f.FA(1, i);
}

void do_scalar_flux_standard(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const int32_t nc = count_of(f.FA, 1) - 3;
  if (nc <= 0) return;
  std::span<float> cout = view(s.scal->cout);
  for (int32_t i = 1; i <= f.nA; ++i) {
    const bool from_a = f.FA(1, i) > 0.0f;
    const fvstruct_flow_properties& up = from_a ? f.A : f.B;
    const std::span<const float> cin(up.C.ptr(1, i), static_cast<size_t>(nc));
    do_scalar_function(s, cin, cout);
    const std::span<const float> ca = from_a ? cin : std::span<const float>(cout);
    const std::span<const float> cb = from_a ? std::span<const float>(cout) : cin;
    for (int32_t k = 1; k <= nc; ++k) {
      f.FA(k + 3, i) += ca[static_cast<size_t>(k - 1)] * f.FA(1, i);
      f.FB(k + 3, i) += cb[static_cast<size_t>(k - 1)] * f.FB(1, i);
    }
  }
}

// The side the water leaves loses its own concentrations; their outflow-weighted mean, through the
// scalar function, enters the other side.
void scalar_flux_linked_side(fvstruct& s, fv::farray<float, 2>& Fout, fvstruct_flow_properties& pout,
                             fv::farray<float, 2>& Fin, fvstruct_flow_properties& pin, int32_t nc) {
  for (int32_t k = 1; k <= nc; ++k) pout.Cm(k) = 0.0f;
  float T = 0.0f;
  for (int32_t i = 1; i <= count_of(Fout); ++i) {
    for (int32_t k = 1; k <= nc; ++k) {
      Fout(k + 3, i) = pout.C(k, i) * Fout(1, i);
      pout.Cm(k) += Fout(k + 3, i);
    }
    T += Fout(1, i);
  }
  for (int32_t k = 1; k <= nc; ++k) pout.Cm(k) /= std::max(T, eps_r);
  std::span<float> cout = view(s.scal->cout);
  do_scalar_function(s, view(pout.Cm), cout);
  for (int32_t k = 1; k <= nc; ++k) pin.Cm(k) = cout[static_cast<size_t>(k - 1)];
  for (int32_t j = 1; j <= count_of(Fin); ++j)
    for (int32_t k = 1; k <= nc; ++k) Fin(k + 3, j) = cout[static_cast<size_t>(k - 1)] * Fin(1, j);
}

void do_scalar_flux_linked(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const int32_t nc = count_of(f.FA, 1) - 3;
  if (nc <= 0) return;
  if (f.Qlim > 0.0f) {
    scalar_flux_linked_side(s, f.FA, f.A, f.FB, f.B, nc);
  } else {
    scalar_flux_linked_side(s, f.FB, f.B, f.FA, f.A, nc);
  }
}

// The cells of a linked zone take the water that enters them at the other side's concentrations
// (Cm); the structure's scalar function acts on what passes, so those are the treated ones.
void treat_zone_inflow(fvstruct& s) {
  if (!s.scal || s.scal->sfunc <= 1) return;
  std::span<float> cout = view(s.scal->cout);
  for (fvstruct_flow_properties* p : {&s.flux->A, &s.flux->B}) {
    do_scalar_function(s, view(p->Cm), cout);
    for (int32_t k = 1; k <= count_of(p->Cm); ++k) p->Cm(k) = cout[static_cast<size_t>(k - 1)];
  }
}

}  // namespace

void fvstruct_limit_flux(struct_array& structs, const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                         float dt) {
  if (no_structures(structs) || fvglobal_mod::disable_hydros) return;
#pragma omp master
  {
    for (fvstruct& s : structs) {
      if (!s.flux) continue;
      fvstruct_flux& f = *s.flux;
      if (fvstruct_detail::on_nodestrings(s.loc_type) && count_of(s.ns) >= 2) {
        update_flow_properties_ns(f.A, cell, s.ns(1), f.vdistr_A);
        update_flow_properties_ns(f.B, cell, s.ns(2), f.vdistr_B);
      } else if (s.loc_type == LOC_LINKEDZONES && !cell.is_ext && count_of(s.zn) >= 2) {
        update_flow_properties_zn(f.A, cell, s.zn(1), f.vdistr_A);
        update_flow_properties_zn(f.B, cell, s.zn(2), f.vdistr_B);
      } else {
        continue;
      }
      do_flux_limit(s, face, dt);
      if (s.loc_type == LOC_LINKEDZONES) treat_zone_inflow(s);
      if (s.vollim) {
        check_volume_limit(s, dt);
        apply_volume_limit(s);
      }
      if (s.nlswe_limit && f.func > FF_WALL) remember(s, face);
      fvstruct_detail::flag_host_modified(f.FA);
      fvstruct_detail::flag_host_modified(f.FB);
    }
  }
}

void do_flux_limit(fvstruct& s, const fvface_type::fvface& face, float dt) {
  fvstruct_flux& f = *s.flux;
  // The constituent rows are rebuilt by the scalar fluxes after every limiting; clearing them here
  // keeps a structure that is updated less often than every step from adding them up step after
  // step.
  clear_rows(f.FA, 4, count_of(f.FA, 1));
  clear_rows(f.FB, 4, count_of(f.FB, 1));
  const bool rated = s.nlswe_limit && f.func > FF_WALL;
  if (!s.nlswe_limit) {
    take_raw(f, 1.0f);
    f.Qlim = f.Q;
  } else if (rated) {
    rated_limit(s, face, dt);
  } else if (s.loc_type == LOC_NODESTRING && !f.linked) {
    do_flux_limit_standard(s, face);
  } else if (s.loc_type == LOC_NODESTRING || s.loc_type == LOC_LINKEDNODESTRINGS) {
    do_flux_limit_linked(s);
  } else if (s.loc_type == LOC_LINKEDZONES) {
    do_flux_limit_linked_zone(s);
  }
  apply_energy_loss(s);
  apply_blockage(s);
}

void apply_energy_loss(fvstruct& s) {
  if (!s.flux || s.flux->func < 0 || !s.energy_loss) return;
  fvstruct_flux& f = *s.flux;
  // A loss opposes the flow whichever way it goes: its size is |dh| (a flow from B to A carries a
  // negative dh), its direction that of the flow, and without a flow there is no loss.
  const float dh = std::fabs(s.energy_loss->dh);
  const float g = fvglobal_mod::g, hwet = fvglobal_mod::hwet;
  if (!(f.Qlim > 0.0f || f.Qlim < 0.0f)) return;
  const bool from_a = f.Qlim > 0.0f;
  const int32_t side = from_a ? 1 : 2;
  fv::farray<float, 2>& F = from_a ? f.FA : f.FB;
  const fvstruct_flow_properties& up = from_a ? f.A : f.B;
  // What side A loses along its normal, side B loses against its own.
  const float sense = from_a ? 1.0f : -1.0f;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    // The force of the head, g h dh per metre of face, over each wet face's length: the face
    // fluxes are totals over their faces.
    const fvstruct_nodestring& p = s.ns(side);
    for (int32_t i = 1; i <= count_of(F); ++i) {
      const float h = up.U(1, i);
      if (!(h >= hwet)) continue;
      const float P = sense * g * h * std::min(dh, h) * (i <= p.nfaces ? p.seglen(i) : 0.0f);
      F(2, i) += p.normal[0] * P;
      F(3, i) += p.normal[1] * P;
    }
    return;
  }
  // Linked zones have cells, not faces across the flow: the force g h dh acts over the
  // structure's open width (the width its open-water limit passes the flow through), with the
  // side's mean depth, and goes into each cell with that cell's share of the flow.
  const float h = up.Um(1);
  if (!(h >= hwet)) return;
  const std::array<float, 2> n = s.zn(side).orient;
  const float P = sense * g * h * std::min(dh, h) * f.max_open_width / std::fabs(f.Qlim);
  for (int32_t i = 1; i <= count_of(F); ++i) {
    F(2, i) += n[0] * P * F(1, i);  // F(1, i) / |Qlim| is the cell's share of the outflow
    F(3, i) += n[1] * P * F(1, i);
  }
}

void apply_blockage(fvstruct& s) {
  // Linked zones have no nodestring length to cap by; their open fraction stays 1 anyway.
  if (!s.blockage || !s.flux || !fvstruct_detail::on_nodestrings(s.loc_type)) return;
  fvstruct_flux& f = *s.flux;
  float r = 1.0f;
  if (f.Qlim > eps_r) {
    r = std::min(1.0f, 1.705f * s.blockage->factor * s.ns(1).length * std::pow(f.A.Um(1), 1.5f) /
                           std::fabs(f.Qlim));
  } else if (f.Qlim < -eps_r) {
    r = std::min(1.0f, 1.705f * s.blockage->factor * s.ns(2).length * std::pow(f.B.Um(1), 1.5f) /
                           std::fabs(f.Qlim));
  } else {
    return;
  }
  f.Qlim *= r;
  for (float& v : f.FA) v *= r;
  for (float& v : f.FB) v *= r;
}

void check_volume_limit(fvstruct& s, float dt) {
  if (!s.vollim || !s.flux) return;
  fvstruct_vollim& v = *s.vollim;
  v.vol += std::fabs(s.flux->Qlim) * dt;
  v.vlim = static_cast<float>(util_gen_mod::interp1_ms(view(v.time), view(v.volume), fvglobal_mod::t));
  v.reached = !(v.vlim > v.vol);
}

void apply_volume_limit(fvstruct& s) {
  if (!s.vollim || !s.flux || !s.vollim->reached) return;
  s.flux->Qlim = 0.0f;
  s.flux->FA.fill(0.0f);
  s.flux->FB.fill(0.0f);
}

void fvstruct_integrate_mass_flux(struct_array& structs, float dt_ext) {
  if (no_structures(structs)) return;
#pragma omp master
  {
    for (fvstruct& s : structs) {
      if (!fvstruct_detail::is_flow(s.loc_type) || !s.flux) continue;
      fvstruct_flux& f = *s.flux;
      for (int32_t i = 1; i <= f.nA; ++i) f.FAacc(i) += f.FA(1, i) * dt_ext;
      for (int32_t j = 1; j <= f.nB; ++j) f.FBacc(j) += f.FB(1, j) * dt_ext;
    }
  }
}

void fvstruct_correct_mass_flux(struct_array& structs, float dt) {
  if (no_structures(structs)) return;
#pragma omp master
  {
    for (fvstruct& s : structs) {
      if (!fvstruct_detail::is_flow(s.loc_type) || !s.flux) continue;
      fvstruct_flux& f = *s.flux;
      for (int32_t i = 1; i <= f.nA; ++i) {
        f.FA(1, i) = f.FAacc(i) / dt;
        f.FAacc(i) = 0.0f;
      }
      for (int32_t j = 1; j <= f.nB; ++j) {
        f.FB(1, j) = f.FBacc(j) / dt;
        f.FBacc(j) = 0.0f;
      }
      fvstruct_detail::flag_host_modified(f.FA);
      fvstruct_detail::flag_host_modified(f.FB);
    }
  }
}

void fvstruct_flux_scalar(struct_array& structs) {
  if (no_structures(structs) || fvglobal_mod::disable_hydros) return;
#pragma omp master
  {
    for (fvstruct& s : structs) {
      if (!fvstruct_detail::is_flow(s.loc_type) || !s.flux || !s.scal) continue;
      if (s.flux->linked) {
        do_scalar_flux_linked(s);
      } else {
        do_scalar_flux_standard(s);
      }
      fvstruct_detail::flag_host_modified(s.flux->FA);
      fvstruct_detail::flag_host_modified(s.flux->FB);
    }
  }
}

void do_scalar_function(const fvstruct& s, std::span<const float> cin, std::span<float> cout) {
  const fvstruct_scal& sc = *s.scal;
  const size_t n = std::min(cin.size(), cout.size());
  for (size_t k = 0; k < n; ++k) {
    const int32_t j = static_cast<int32_t>(k) + 1;
    const float c = cin[k];
    switch (sc.sfunc) {
      case 1: cout[k] = c; break;
      case 2: cout[k] = s.flux && s.flux->scal_ts ? s.flux->scal_ts->cval(j) : c; break;
      case 3: cout[k] = std::min(std::max(c * sc.cfact(j), sc.cmin(j)), sc.cmax(j)); break;
      case 4:
        cout[k] = c <= sc.cmin(j) ? c : std::min(std::max(c * sc.cfact(j), sc.cmin(j)), sc.cmax(j));
        break;
      default: break;
    }
  }
}

}  // namespace fvstruct_mod

// Flux limiting of the flow structures (every step and every external sub-step): the raw side
// fluxes capped by what open water could carry, the energy-loss momentum, the blockage cap and
// the volume limit; the carry of the volume fluxes across the external sub-loop; and the
// constituent fluxes through structures.  All on the master thread, without a barrier.
#include <algorithm>
#include <array>
#include <cmath>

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
      do_flux_limit(s, face);
      if (s.loc_type == LOC_LINKEDZONES) treat_zone_inflow(s);
      if (s.vollim) {
        check_volume_limit(s, dt);
        apply_volume_limit(s);
      }
      fvstruct_detail::flag_host_modified(f.FA);
      fvstruct_detail::flag_host_modified(f.FB);
    }
  }
}

void do_flux_limit(fvstruct& s, const fvface_type::fvface& face) {
  fvstruct_flux& f = *s.flux;
  // The constituent rows are rebuilt by the scalar fluxes after every limiting; clearing them here
  // keeps a structure that is updated less often than every step from adding them up step after
  // step.
  clear_rows(f.FA, 4, count_of(f.FA, 1));
  clear_rows(f.FB, 4, count_of(f.FB, 1));
  if (!s.nlswe_limit) {
    take_raw(f, 1.0f);
    f.Qlim = f.Q;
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

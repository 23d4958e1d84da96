// Flux functions of the flow structures: the dispatch of one update, open water (NLSWE, face by
// face or linked), walls, weirs, flux matrices, flow time series, porous structures, wave pumps
// and culverts; then the blockage fraction, the energy-loss head and the momentum carried by a
// volume flow.  They leave the raw side fluxes FA0, FB0 and the total Q of the update.
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_rand.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvflux_mod.hpp"
#include "structures/fvculvert_mod.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvstruct_detail::view;
using fvstruct_type::eps_r;
using namespace fvstruct_type;

// Spread +Q over side A and -Q over side B into the volume rows of FA0 and FB0, over the
// nodestring faces of a structure on nodestrings or the cells of a zone structure.
void spread_total(fvstruct& s, float Q) {
  fvstruct_flux& f = *s.flux;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    nodestring_distribute_flux_scal(f.FA0, 1, Q, s.ns(1), f.A);
    nodestring_distribute_flux_scal(f.FB0, 1, -Q, s.ns(2), f.B);
  } else {
    zone_distribute_flux_scal(f.FA0, 1, Q, s.zn(1), f.A);
    zone_distribute_flux_scal(f.FB0, 1, -Q, s.zn(2), f.B);
  }
}

// A face flow qi from A to B of a structure on one nodestring: what side A loses, side B gains.
void face_flow(fvstruct_flux& f, int32_t i, float qi) {
  f.FA0(1, i) = qi;
  f.FB0(1, i) = -qi;
  f.Q += qi;
}

// The weir law per unit crest length: C Hu^a, times the submergence factor when the downstream
// head is above zero.  The lowest submergence factor m holds only as far as a drowned crest can
// pass it: at most what the head difference drives through the water over the crest,
// Hd sqrt(2 g (Hu - Hd)).  Held at m C Hu^a right up to equal heads, the flow jumped there to
// nothing (or, face by face, went on without a head), and a drowned weir chattered between the
// two.  The law's own factor (1 - (Hd/Hu)^b)^c is kept as it is; with the default properties the
// bound tempers m above Hd/Hu = 0.913, where the two meet, and takes the flow smoothly to 0.
float weir_law(const fv::farray<float>& v, float Hu, float Hd) {
  const float free = v(2) * std::pow(Hu, v(3));
  if (!(Hd > eps_r)) return free;
  const float law = std::pow(1.0f - std::pow(Hd / Hu, v(4)), v(5));
  const float drowned = Hd * std::sqrt(2.0f * fvglobal_mod::g * std::max(Hu - Hd, 0.0f)) / free;
  return free * std::max(law, std::min(v(6), drowned));
}

void do_nlswe_standard(fvstruct& s, const fvface_type::fvface& face) {
  fvstruct_flux& f = *s.flux;
  const fvstruct_nodestring& p = s.ns(1);
  std::array<float, 3> FL{}, FR{};
  for (int32_t i = 1; i <= p.nfaces; ++i) {
    fvstruct_detail::face_open_water(s, face, i, FL, FR);
    const float L = p.seglen(i);
    for (int32_t c = 0; c < 3; ++c) {
      f.FA0(c + 1, i) = FL[static_cast<size_t>(c)] * L;
      f.FB0(c + 1, i) = FR[static_cast<size_t>(c)] * L;
    }
    f.Q += FL[0] * L;
  }
}

void do_nlswe_linked(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const std::array<float, 2> nA = s.ns(1).normal, nB = s.ns(2).normal;
  std::array<float, 3> FL{}, FR{};
  fvstruct_detail::linked_open_water(s, nA, nB, FL, FR);
  const float W = FL[0] > 0.0f ? f.A.wetw : f.B.wetw;
  for (int32_t c = 0; c < 3; ++c) {
    FL[static_cast<size_t>(c)] *= W;
    FR[static_cast<size_t>(c)] *= W;
  }
  f.Q = FL[0];
  const std::array<float, 3> va = {FL[0], nA[0] * FL[1] - nA[1] * FL[2], nA[1] * FL[1] + nA[0] * FL[2]};
  const std::array<float, 3> vb = {FR[0], nB[0] * FR[1] - nB[1] * FR[2], nB[1] * FR[1] + nB[0] * FR[2]};
  nodestring_distribute_flux_vec(f.FA0, 1, va, s.ns(1), f.A);
  nodestring_distribute_flux_vec(f.FB0, 1, vb, s.ns(2), f.B);
}

void do_weir_standard(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fv::farray<float>& v = s.prop(1).val;
  const fvstruct_nodestring& p = s.ns(1);
  for (int32_t i = 1; i <= p.nfaces; ++i) {
    const float zcr = f.subfunc == 2 ? std::max(f.A.zb(i), f.B.zb(i)) + v(1) : v(1);
    const float HA = f.A.wl(i) - zcr, HB = f.B.wl(i) - zcr;
    float q = 0.0f;
    if (HA >= HB && HA > 0.0f) {
      q = weir_law(v, HA, HB);
    } else if (HB > HA && HB > 0.0f) {
      q = -weir_law(v, HB, HA);
    }
    float qi = q * f.fraction_open * p.seglen(i);
    // A raised minimum flow is shared over the faces by segment length.
    if (p.length > 0.0f) qi = std::max(qi, f.min_flow * (p.seglen(i) / p.length));
    face_flow(f, i, qi);
  }
}

void do_weir_linked(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fv::farray<float>& v = s.prop(1).val;
  // A crest given above the bed stands on the higher of the two mean beds.
  const float zc = f.subfunc == 2 ? std::max(f.A.zbm, f.B.zbm) + v(1) : v(1);
  const float HA = std::isnan(f.A.wlm) ? 0.0f : f.A.wlm - zc;
  const float HB = std::isnan(f.B.wlm) ? 0.0f : f.B.wlm - zc;
  float q = 0.0f;
  if (HA > HB && HA > 0.0f) {
    q = weir_law(v, HA, HB);
  } else if (HB > HA && HB > 0.0f) {
    q = -weir_law(v, HB, HA);
  }
  f.Q = std::max(q * f.fraction_open * v(7), f.min_flow);
  spread_total(s, f.Q);
}

void do_porous_linked(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fv::farray<float>& v = s.prop(1).val;
  f.Q = 0.5f * (f.A.Um(1) + f.B.Um(1)) * v(1) * (f.A.wlm - f.B.wlm) / v(2) * f.fraction_open * v(3);
  spread_total(s, f.Q);
}

void do_momentum_flux_linked(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fvstruct_flow_properties& up = f.Q > 0.0f ? f.A : f.B;
  const float h = std::max(up.Um(1), eps_r);
  const float u = up.Um(2) / h, v = up.Um(3) / h;
  const std::array<float, 2> M = {u * f.Q, v * f.Q};
  const std::array<float, 2> Mb = {-M[0], -M[1]};
  nodestring_distribute_flux_vec(f.FA0, 2, M, s.ns(1), f.A);
  nodestring_distribute_flux_vec(f.FB0, 2, Mb, s.ns(2), f.B);
}

// The water leaving the upstream zone takes its momentum with it, cell by cell (each cell's share
// of the outflow at that cell's velocity), so the withdrawal leaves the velocity of the water that
// stays as it was; the downstream zone receives that momentum, turned from the upstream zone's
// orientation to its own.  Water that left without its momentum along the orientation would
// speed up what stays behind, and the downstream zone would gain momentum that no zone lost: a
// slosh through the zones would grow.
void do_momentum_flux_linked_zone(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const bool from_a = f.Q > 0.0f;
  fv::farray<float, 2>& Fup = from_a ? f.FA0 : f.FB0;
  const fvstruct_flow_properties& up = from_a ? f.A : f.B;
  const fvstruct_zone& zup = s.zn(from_a ? 1 : 2);
  const fvstruct_zone& zdown = s.zn(from_a ? 2 : 1);
  std::array<float, 2> M{};
  for (int32_t i = 1; i <= zup.ncells; ++i) {
    const float h = up.U(1, i);
    const float r = h > fvglobal_mod::hdry ? Fup(1, i) / h : 0.0f;
    Fup(2, i) = r * up.U(2, i);
    Fup(3, i) = r * up.U(3, i);
    M[0] += Fup(2, i);
    M[1] += Fup(3, i);
  }
  const std::array<float, 2> du = zup.orient, dd = zdown.orient;
  const float mn = du[0] * M[0] + du[1] * M[1], mt = du[0] * M[1] - du[1] * M[0];
  // What the downstream zone loses: minus what it gains.
  const std::array<float, 2> lost = {-(mn * dd[0] - mt * dd[1]), -(mn * dd[1] + mt * dd[0])};
  zone_distribute_flux_vec(from_a ? f.FB0 : f.FA0, 2, lost, zdown, from_a ? f.B : f.A);
}

// Flux functions whose flow follows a rating of the two sides' levels: the limiting needs the
// rating's slope over the head difference (Part of the stable limit, fvstruct_limit.cpp).
bool rated(int32_t func) {
  return func == FF_WEIR || func == FF_WEIR_ADJUST || func == FF_POROUS || func == FF_MATRIX || func == FF_CULVERT;
}

void run_rated(fvstruct& s) {
  switch (s.flux->func) {
    case FF_MATRIX: do_flux_matrix(s); break;
    case FF_WEIR:
    case FF_WEIR_ADJUST: do_weir(s); break;
    case FF_POROUS: do_porous(s); break;
    case FF_CULVERT: do_culvert(s); break;
    default: break;
  }
}

// The levels a rating reads of one side, kept to be put back after the slope is taken.
struct side_levels {
  std::vector<float> wl, h;
  float wlm = 0.0f, hm = 0.0f;
  void keep(const fvstruct_flow_properties& p) {
    const int32_t n = fvstruct_detail::count_of(p.wl);
    wl.assign(p.wl.data(), p.wl.data() + n);
    h.resize(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) h[static_cast<size_t>(i - 1)] = p.U(1, i);
    wlm = p.wlm;
    hm = p.Um(1);
  }
  void put_back(fvstruct_flow_properties& p) const {
    for (size_t i = 0; i < wl.size(); ++i) {
      p.wl(static_cast<int32_t>(i) + 1) = wl[i];
      p.U(1, static_cast<int32_t>(i) + 1) = h[i];
    }
    p.wlm = wlm;
    p.Um(1) = hm;
  }
  // The side's water raised by dz; dry columns stay dry.
  void shifted(fvstruct_flow_properties& p, float dz) const {
    for (size_t i = 0; i < wl.size(); ++i) {
      const int32_t j = static_cast<int32_t>(i) + 1;
      p.wl(j) = wl[i] + dz;
      p.U(1, j) = h[i] > fvglobal_mod::hdry ? std::max(h[i] + dz, 0.0f) : h[i];
    }
    p.wlm = wlm + dz;
    p.Um(1) = hm > 0.0f ? std::max(hm + dz, 0.0f) : hm;
  }
};

// The rating's slope over the head difference A - B at the levels of this update, by central
// differences of +-1 mm (side A raised and side B lowered by half of it each way), for the whole
// structure and for each face of a structure on one nodestring.  The raw fluxes, the total and a
// culvert's state are those of the update itself afterwards; c0 is the culvert as it was before
// the update, from which each trial starts.
void rating_slope(fvstruct& s, const std::optional<fvstruct_culvert>& c0) {
  fvstruct_flux& f = *s.flux;
  constexpr float delta = 1.0e-3f;
  const int32_t nA = fvstruct_detail::count_of(f.FA0), nB = fvstruct_detail::count_of(f.FB0);
  if (!f.dFdD.allocated() || f.dFdD.extent() != nA) {
    f.dFdD.allocate(nA);
    f.Dfu.allocate(nA);
  }
  thread_local std::vector<float> fa, fb, plus;
  fa.resize(static_cast<size_t>(nA));
  fb.resize(static_cast<size_t>(nB));
  plus.resize(fa.size());
  for (int32_t i = 1; i <= nA; ++i) fa[static_cast<size_t>(i - 1)] = f.FA0(1, i);
  for (int32_t i = 1; i <= nB; ++i) fb[static_cast<size_t>(i - 1)] = f.FB0(1, i);
  const float Q = f.Q;
  std::optional<fvstruct_culvert> c1;
  if (s.culvert) c1 = *s.culvert;
  thread_local side_levels a, b;
  a.keep(f.A);
  b.keep(f.B);
  float Qp = 0.0f;
  for (int k = 0; k < 2; ++k) {
    const float sg = k == 0 ? 1.0f : -1.0f;
    a.shifted(f.A, 0.5f * sg * delta);
    b.shifted(f.B, -0.5f * sg * delta);
    if (s.culvert && c0) *s.culvert = *c0;
    f.Q = 0.0f;
    run_rated(s);
    if (k == 0) {
      Qp = f.Q;
      for (int32_t i = 1; i <= nA; ++i) plus[static_cast<size_t>(i - 1)] = f.FA0(1, i);
    } else {
      f.dQdD = (Qp - f.Q) / (2.0f * delta);
      for (int32_t i = 1; i <= nA; ++i) f.dFdD(i) = (plus[static_cast<size_t>(i - 1)] - f.FA0(1, i)) / (2.0f * delta);
    }
  }
  a.put_back(f.A);
  b.put_back(f.B);
  if (c1) *s.culvert = *c1;
  f.Q = Q;
  for (int32_t i = 1; i <= nA; ++i) f.FA0(1, i) = fa[static_cast<size_t>(i - 1)];
  for (int32_t i = 1; i <= nB; ++i) f.FB0(1, i) = fb[static_cast<size_t>(i - 1)];
  f.Du = f.A.wlm - f.B.wlm;
  const bool faces = fvstruct_detail::on_nodestrings(s.loc_type);
  for (int32_t i = 1; i <= nA; ++i) {
    f.Dfu(i) = faces && i <= fvstruct_detail::count_of(f.B.wl) ? f.A.wl(i) - f.B.wl(i) : f.Du;
  }
}

// The normals of the two sides: the nodestring normals, or the zone orientations of linked zones.
std::array<std::array<float, 2>, 2> side_normals(const fvstruct& s) {
  if (fvstruct_detail::on_nodestrings(s.loc_type)) return {s.ns(1).normal, s.ns(2).normal};
  return {s.zn(1).orient, s.zn(2).orient};
}

}  // namespace

}  // namespace fvstruct_mod

namespace fvstruct_detail {

using namespace fvstruct_type;

void face_open_water(const fvstruct& s, const fvface_type::fvface& face, int32_t i, std::array<float, 3>& FL,
                     std::array<float, 3>& FR) {
  const fvstruct_flux& f = *s.flux;
  const fvstruct_nodestring& p = s.ns(1);
  const int32_t j = p.faces(i);
  const int32_t e = face.idx3(j);
  const float sg = p.fsign(i);
  const std::array<float, 2> n = {face.n(1, e) * sg, face.n(2, e) * sg};
  // The depth-averaged states meet across the whole bed step of the face (in a layered set each
  // layer face holds only its share of it).
  const float step = face.is3d ? face.Zb(2, j) - face.Zb(1, j) : face.dZb(e);
  const float dzb = step * sg + (s.energy_loss ? s.energy_loss->dh : 0.0f);
  const std::array<float, 3> UL = {f.A.U(1, i), f.A.U(2, i), f.A.U(3, i)};
  const std::array<float, 3> UR = {f.B.U(1, i), f.B.U(2, i), f.B.U(3, i)};
  std::array<float, 2> cfl{};
  fvflux_mod::external_inviscid_flux_scalar(FL, FR, cfl, UL, UR, UL, UR, n, dzb, 0.0f, face.CFL_dx(e));
}

void linked_open_water(const fvstruct& s, std::array<float, 2> nA, std::array<float, 2> nB,
                       std::array<float, 3>& FL, std::array<float, 3>& FR) {
  const fvstruct_flux& f = *s.flux;
  const std::array<float, 3> UL = {f.A.Um(1), f.A.Um(2) * nA[0] + f.A.Um(3) * nA[1], 0.0f};
  const std::array<float, 3> UR = {f.B.Um(1), f.B.Um(2) * nB[0] + f.B.Um(3) * nB[1], 0.0f};
  const float dzb = f.B.zbm - f.A.zbm + (s.energy_loss ? s.energy_loss->dh : 0.0f);
  std::array<float, 2> cfl{};
  fvflux_mod::external_inviscid_flux_scalar(FL, FR, cfl, UL, UR, UL, UR, {1.0f, 0.0f}, dzb, 0.0f, 999999.0f);
}

}  // namespace fvstruct_detail

namespace fvstruct_mod {

void do_flux(fvstruct& s, const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  if (!s.flux) return;
  // Only a structure with both sides built passes flow.
  if (fvstruct_detail::on_nodestrings(s.loc_type) ? fvstruct_detail::count_of(s.ns) < 2
                                                   : fvstruct_detail::count_of(s.zn) < 2) {
    return;
  }
  fvstruct_flux& f = *s.flux;
  f.FA0.fill(0.0f);
  f.FB0.fill(0.0f);
  f.FA.fill(0.0f);
  f.FB.fill(0.0f);
  f.Q = 0.0f;
  f.Qlim = 0.0f;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    update_flow_properties_ns(f.A, cell, s.ns(1), f.vdistr_A);
    update_flow_properties_ns(f.B, cell, s.ns(2), f.vdistr_B);
  } else if (s.loc_type == LOC_LINKEDZONES) {
    update_flow_properties_zn(f.A, cell, s.zn(1), f.vdistr_A);
    update_flow_properties_zn(f.B, cell, s.zn(2), f.vdistr_B);
  }
  // A rated function's state before the update, for the trials of its slope.
  const bool slope = s.nlswe_limit && rated(f.func);
  std::optional<fvstruct_culvert> c0;
  if (slope && s.culvert) c0 = *s.culvert;
  f.dQdD = 0.0f;
  if (f.dFdD.allocated()) f.dFdD.fill(0.0f);
  switch (f.func) {
    case FF_NLSWE: do_nlswe(s, face); break;
    case FF_WALL: do_solid_wall(s); break;
    case FF_MATRIX: do_flux_matrix(s); break;
    case FF_WEIR:
    case FF_WEIR_ADJUST: do_weir(s); break;
    case FF_POROUS: do_porous(s); break;
    case FF_TIMESERIES: do_timeseries(s); break;
    case FF_CULVERT: do_culvert(s); break;
    case FF_WAVE_PUMP: do_wave_pump(s); break;
    default: break;  // no flux function: the structure passes no flow
  }
  if (slope) rating_slope(s, c0);
  f.Du = f.A.wlm - f.B.wlm;
  do_blockage(s);
  do_energy_loss(s);
  do_momentum_flux(s);
  if (f.scal_ts) {
    fvstruct_scal_ts& ts = *f.scal_ts;
    const int32_t nt = fvstruct_detail::count_of(ts.time);
    for (int32_t k = 1; k <= fvstruct_detail::count_of(ts.cval); ++k) {
      for (int32_t t = 1; t <= nt; ++t) ts.row(t) = ts.data(k, t);
      ts.cval(k) = static_cast<float>(util_gen_mod::interp1_ms(view(ts.time), view(ts.row), fvglobal_mod::t));
    }
  }
  fvstruct_detail::flag_host_modified(f.FA);
  fvstruct_detail::flag_host_modified(f.FB);
}

void do_nlswe(fvstruct& s, const fvface_type::fvface& face) {
  if (s.flux->linked) {
    do_nlswe_linked(s);
  } else {
    do_nlswe_standard(s, face);
  }
}

void do_solid_wall(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  for (int32_t i = 1; i <= fvstruct_detail::count_of(f.FA0); ++i) f.FA0(1, i) = 0.0f;
  for (int32_t i = 1; i <= fvstruct_detail::count_of(f.FB0); ++i) f.FB0(1, i) = 0.0f;
}

void do_weir(fvstruct& s) {
  if (s.flux->linked) {
    do_weir_linked(s);
  } else {
    do_weir_standard(s);
  }
}

void do_flux_matrix(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fvstruct_flux_table& t = *f.flux_table;
  float q = 0.0f;
  if (!std::isnan(f.A.wlm) && !std::isnan(f.B.wlm)) {
    q = util_gen_mod::interp2_r(view(t.wlu), view(t.wld), t.qtab, f.A.wlm, f.B.wlm);
  }
  f.Q = std::max(q * f.fraction_open, f.min_flow);
  spread_total(s, f.Q);
}

void do_timeseries(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fvstruct_flux_ts& ts = *f.flux_ts;
  const float q = static_cast<float>(util_gen_mod::interp1_ms(view(ts.time), view(ts.flow), fvglobal_mod::t));
  f.Q = q * f.fraction_open;
  spread_total(s, f.Q);
}

void do_porous(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  if (f.linked) {
    do_porous_linked(s);
    return;
  }
  const fv::farray<float>& v = s.prop(1).val;
  const fvstruct_nodestring& p = s.ns(1);
  for (int32_t i = 1; i <= p.nfaces; ++i) {
    face_flow(f, i, 0.5f * (f.A.U(1, i) + f.B.U(1, i)) * v(1) * (f.A.wl(i) - f.B.wl(i)) / v(2) *
                        f.fraction_open * p.seglen(i));
  }
}

void do_wave_pump(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  const fv::farray<float>& v = s.prop(1).val;
  constexpr float pi = 3.1415927f;
  const float g = fvglobal_mod::g;
  const float zc = v(1), Lw = v(2), phi = v(3);
  const float H = f.A.hsm, T = f.A.tpm, D = f.A.dirm, etaA = f.A.wlm, etaB = f.B.wlm;
  float P = 0.0f;
  if (!(etaA > zc)) {
    const float P1 = 0.035f * g * H * H * T * 0.03125f / pi;
    const float P2 = 0.0175f * g * H * H * T * 0.03125f / pi;
    const float d1 = std::max(zc + 0.1f - etaA, 1.1920929e-05f);
    const float d2 = std::max(zc + 1.5f - etaA, 1.1920929e-05f);
    const float d3 = std::max(etaB, zc + 1.1920929e-05f) - etaA;
    float q = P1 / d1;
    for (int32_t it = 0; it < 10; ++it) q = 0.5f * q + P2 / d2;
    const float q0 = std::min(P1 / d3, q);
    float theta = phi - D;
    if (theta < 0.0f) {
      theta += 360.0f;
    } else if (theta > 360.0f) {
      theta -= 360.0f;
    }
    P = q0 * std::min(Lw * std::cos(theta / 180.0f * pi), 0.0f);
  }
  // The pumped flow is the structure's total, so that the limiting, the momentum and the outputs
  // see it.
  f.Q = P;
  zone_distribute_flux_scal(f.FA0, 1, P, s.zn(1), f.A);
  zone_distribute_flux_scal(f.FB0, 1, -P, s.zn(2), f.B);
}

void do_culvert(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  fvstruct_culvert& c = *s.culvert;
  fvculvert_mod::fvculvert_do_culvert_flux(s);
  const float Q = c.qc * f.fraction_open * (1.0f - c.blockage / 100.0f);
  c.qc = Q;
  f.Q = Q;
  spread_total(s, Q);
}

void do_blockage(fvstruct& s) {
  if (!s.blockage || !s.flux) return;
  fvstruct_blockage& b = *s.blockage;
  const fvstruct_flow_properties& up = s.flux->Q > 0.0f ? s.flux->A : s.flux->B;
  const float d = up.wlm - up.zbm;
  const float Wt = up.wetw;
  b.factor = 1.0f;
  if (d < fvglobal_mod::hwet || Wt < 1.1920929e-05f) return;
  const std::array<float, 2> lim = {up.zbm, up.wlm};
  if (b.width_table.allocated()) {
    const float I = util_gen_mod::trapz_r(view(b.width_z), view(b.width_w), lim);
    b.factor = std::max(std::min(I / d, Wt), 0.0f) / Wt;
  } else if (b.frac_table.allocated()) {
    const float J = util_gen_mod::trapz_r(view(b.frac_z), view(b.frac_f), lim);
    b.factor = std::min(std::max(J / d, 0.0f), 1.0f);
  } else {
    b.factor = 0.0f;
  }
}

void do_energy_loss(fvstruct& s) {
  if (!s.energy_loss || !s.flux) return;
  fvstruct_energy_loss& e = *s.energy_loss;
  const fvstruct_flux& f = *s.flux;
  const float b = s.blockage ? std::max(s.blockage->factor, 0.1f) : 1.0f;
  // Linked zones measure the upstream velocity along their orientations.
  const auto nrm = side_normals(s);
  if (f.Q > eps_r && f.A.Um(1) > eps_r) {
    const float h = f.A.Um(1);
    e.vel = std::max((f.A.Um(2) * nrm[0][0] + f.A.Um(3) * nrm[0][1]) / (h * b), 0.0f);
  } else if (f.Q < -eps_r && f.B.Um(1) > eps_r) {
    // Side B's water flows against the A-to-B normal: its velocity along the normal is the
    // negative velocity of the flow.
    const float h = f.B.Um(1);
    e.vel = std::min((f.B.Um(2) * nrm[1][0] + f.B.Um(3) * nrm[1][1]) / (h * b), 0.0f);
  } else {
    e.vel = 0.0f;
  }
  if (e.etype == 1) {
    e.dh = std::min(std::max(e.coef, 0.0f), 1.0f) * 0.5f * e.vel * std::fabs(e.vel) / fvglobal_mod::g;
  } else if (e.etype == 2) {
    e.dh = util_gen_mod::interp1_rs(view(e.loss_q), view(e.loss_dh), f.Q);
  }
}

void do_momentum_flux(fvstruct& s) {
  if (!s.flux || s.flux->func < 0) return;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    do_momentum_flux_linked(s);
  } else if (s.loc_type == LOC_LINKEDZONES) {
    do_momentum_flux_linked_zone(s);
  }
}

}  // namespace fvstruct_mod

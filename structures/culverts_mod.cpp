// Culvert hydraulics: inlet control (culab_4), outlet control with a full barrel (culef_4),
// part-full barrel flow with a tailwater or critical outlet (culcd_4), the barrel velocity from
// the energy balance (uf_4), and the evaluation that chooses among them (culvet_4).  Exponents
// and coefficients are the single-precision constants of the method as written (1.333 for the
// friction term of uf_4, 0.785 for pi/4).  Where the method, taken literally, made the rating jump
// at a change of regime, docs/structures.md says what is done instead.
#include "structures/culverts_mod.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace culverts_mod {

options dunle_options;

namespace {

float sq(float x) { return x * x; }

// Top share of a box barrel's height over which its roof comes into the wetted perimeter.
constexpr float roof_band = 0.1f;

struct section {
  float AI = 0, AM = 0, AO = 0, R = 0;
};

section geometry(const work& w, float yI, float yM, float yO) {
  section s;
  if (w.shape == 'C') {
    auto clip = [&](float y) { return std::min(std::max(y, 0.0f), w.D); };
    yI = clip(yI);
    yM = clip(yM);
    yO = clip(yO);
    s.AI = std::max(c_area(yI, w.D), 1e-6f);
    s.AM = std::max(c_area(yM, w.D), 1e-6f);
    s.AO = std::max(c_area(yO, w.D), 1e-6f);
    s.R = s.AM / std::max(c_perim(yM, w.D), 1e-6f);
  } else {
    s.AI = w.B * yI;
    s.AM = w.B * yM;
    s.AO = w.B * yO;
    // The roof is wetted over the top of the box as the flow nears it, so that the hydraulic
    // radius runs into that of the full barrel, B D / (2 B + 2 D), instead of dropping by a third
    // when the water touches the roof (a long barrel, whose flow friction governs, lost a seventh
    // of it there).
    const float roof = std::min(std::max((yM / w.D - (1.0f - roof_band)) / roof_band, 0.0f), 1.0f);
    s.R = s.AM / (w.B + 2.0f * yM + roof * w.B);
  }
  return s;
}

// Depth at the inlet of a part-full barrel, from the depth yin that the energy at the inlet
// leaves: not below critical (two thirds of H1), nor below the tailwater's level (the surface of
// a subcritical flow does not dip below the pool it runs into), and within the barrel.  (The
// method holds it at least as deep as the tailwater's depth at the outlet, whatever the fall of
// the barrel, which put a backwater into a steep barrel; without any such bound a barrel whose
// both ends stand drowned ran part-full until the headwater reached 1.2 D, then full at once.)
float inlet_depth(const work& w, float yin) {
  return std::min(std::max({yin, 0.67f * w.H1, w.yd - w.S * w.L}), 0.9999f * w.D);
}

}  // namespace

float c_area(float y, float D) {
  return D * D / 4.0f * std::acos((D - 2.0f * y) / D) - (D / 2.0f - y) * std::sqrt(std::fabs((D - y) * y));
}

float c_perim(float y, float D) { return D * std::acos((D - 2.0f * y) / D); }

float uf_4(const work& w, float h, float R) {
  float T = R > 0.0f ? w.F / std::pow(R, 1.333f) + w.Kf : 0.0f;
  if (!(h <= w.Hu)) return 0.0f;
  T = std::max(T + w.kl * 0.5f / w.g, 0.01f * 0.5f / w.g);
  return std::sqrt(std::fabs((w.Hu - h) / T));
}

float critical_depth(const work& w, float Q) {
  if (w.shape == 'C') {
    const float x = Q / (std::pow(w.D, 2.5f) * std::pow(w.g, 0.5f));
    if (x < 0.0f) return 0.0f;
    return x < 0.8f ? std::sqrt(x) * w.D : 0.9305f * w.D * std::pow(x, 0.1977f);
  }
  const float q = Q / w.B;
  if (q < 0.0f) return 0.0f;
  return std::pow(q, 0.6667f) / std::pow(w.g, 0.333f);
}

result culab_4(work& w) {
  result r;
  if (w.shape == 'C') {
    const float D = w.D;
    const float Cg = std::pow(D, 2.5f) * std::sqrt(std::fabs(w.g));
    const float fs = w.short_barrel ? 0.2f : std::max(std::fabs(w.S), 0.2f);
    const float ratio = w.H1 / D;
    float Q = 0.0f;
    if (ratio < 0.0f) {
      Q = 0.0f;
    } else if (ratio <= 0.8f) {
      Q = 0.48f * std::pow(fs / 0.4f, 0.05f) * std::pow(ratio, 1.9f) * Cg;
    } else {
      Q = 0.44f * std::pow(fs / 0.4f, 0.05f) * std::pow(ratio, 1.5f) * Cg;
    }
    if (w.yu / D < 1.05f + 0.142f * Q / Cg) {
      r.letter = 'A';
    } else {
      r.letter = 'B';
      Q = std::min(Q, 0.674f * std::sqrt(w.H1 / D) * std::sqrt(std::pow(D, 5.0f) * std::fabs(w.g)));
    }
    float y = (w.cw / w.cs) * w.yu;
    if (y >= D) y = 0.9999f * D;
    y = std::min(std::max(y, 0.0f), D);
    r.Q = Q;
    r.A = std::max(c_area(y, D), 1e-6f);
    r.V = Q / r.A;
  } else {
    const float Vb = std::sqrt(std::fabs(2.0f * w.g * (w.H1 - w.ch * w.D)));
    const float Ab = w.ch * w.D * w.B;
    const float Va = std::sqrt(std::fabs(2.0f * w.g * w.H1 / 3.0f));
    const float Aa = 0.6666f * w.cw * w.B * w.H1;
    if (w.cs * w.D > w.yu || (Vb * Ab > Va * Aa && w.H1 < 1.5f * w.D)) {
      r.letter = 'A';
      r.V = Va;
      r.A = Aa;
    } else {
      r.letter = 'B';
      r.V = Vb;
      r.A = Ab;
    }
    r.Q = r.V * r.A;
  }
  return r;
}

result culef_4(work& w, bool submerged) {
  result r;
  const float R = w.shape == 'R' ? w.D * w.B / (2.0f * w.B + 2.0f * w.D) : w.D / 4.0f;
  float V = 0.0f;
  if (submerged) {
    w.kl = w.Kep + w.Kxp;
    V = uf_4(w, w.H4, R);
    r.letter = 'F';
  } else {
    if (w.S < 0.0f) {
      r.handover = true;
      return r;
    }
    // A free outlet loses its whole velocity head, for this call only.
    w.kl = w.Kep + 1.0f;
    V = uf_4(w, w.D, R);
    w.kl = w.Kep + w.Kxp;
    r.letter = 'E';
  }
  r.A = w.shape == 'R' ? w.B * w.D : 0.785f * w.D * w.D;
  r.Q = r.A * V;
  r.V = V;
  const float vin0 = w.vin, vout0 = w.vout, vmid0 = w.vmid;
  w.vin = w.vout = w.vmid = V;
  // A free outlet runs full only once the critical depth of the flow reaches the crown, however
  // deep the inlet is drowned; below that the outlet runs at critical depth (part-full flow with a
  // full inlet), which passes more than a barrel sealed at its crown, so the flow does not drop as
  // the inlet drowns.
  if (r.letter == 'E') {
    const float yi = std::max(w.H1 - (1.0f + w.Kep) * sq(V) * 0.5f / w.g, w.ycr);
    const float yc = critical_depth(w, r.Q);
    if (yc < w.D || (!(w.yu > w.cs * w.D) && yi < w.D)) {
      // The part-full flow starts from the estimates of the last update, as it does when the
      // inlet is not drowned (those of a full barrel deepened the inlet at once).
      r.handover = true;
      w.vin = vin0;
      w.vout = vout0;
      w.vmid = vmid0;
    }
  }
  return r;
}

namespace {

// One barrel passing the flow Q part-full, and the flow that the energy from the upstream water
// then drives through it.  The outlet stands at the tailwater that Q leaves (H4 less E times its
// velocity head, regime D), or at the critical depth of Q where the tailwater is lower (regime
// C); the inlet at the depth that the entry of Q leaves.  The depths follow from the velocities
// of Q over a few passes, starting from a full barrel.
struct part_full {
  float Q = 0, V = 0, vin = 0, vout = 0, yin = 0, yI = 0, yO = 0;
  bool critical = false;
  section sc;
};

part_full pass_part_full(work& w, float Q) {
  part_full p;
  const float D = w.D, g = w.g;
  const float yc = std::max(critical_depth(w, Q), 0.0015f);
  float yI = 0.9999f * D, yO = 0.9999f * D;
  for (int k = 0; k < 4; ++k) {
    const section sc = geometry(w, yI, std::min((yI + yO) / 2.0f, 0.9999f * D), yO);
    float yt = w.H4 - w.Ep * sq(Q / sc.AO) * 0.5f / g;
    if (yt < 0.001f) yt = std::min(0.001f, w.H4);
    yt = std::max(yt, 1e-6f);
    p.critical = yt < yc;
    // The outlet depth stays within the barrel, like the inlet and middle depths.
    yO = std::min(std::max(yt, yc), 0.9999f * D);
    if (yO > w.Hu) yO = std::min(w.Hu, (w.H4 + w.Hu) / 2.0f);
    p.yin = w.H1 - (1.0f + w.Kep) * sq(Q / sc.AI) * 0.5f / g;
    if (p.yin < 0.001f) p.yin = std::min(0.001f, w.H1);
    yI = inlet_depth(w, p.yin);
  }
  p.sc = geometry(w, yI, std::min((yI + yO) / 2.0f, 0.9999f * D), yO);
  const float a = sq(p.sc.AM / p.sc.AI) * w.Kep, b = sq(p.sc.AM / p.sc.AO);
  if (p.critical) {
    // The outlet's velocity head counts in full above its depth.
    w.kl = a + b;
    p.V = uf_4(w, yO, p.sc.R);
  } else {
    // Down to the tailwater's energy, less the part E of the outlet's velocity head it regains.
    w.kl = a + (1.0f - w.Ep) * b;
    p.V = uf_4(w, w.H4, p.sc.R);
  }
  p.Q = std::fabs(p.sc.AM * p.V);
  p.vin = p.Q / p.sc.AI;
  p.vout = p.Q / p.sc.AO;
  p.yI = yI;
  p.yO = yO;
  return p;
}

// The part-full flow: the root of Q = pass(Q).Q, bracketed by doubling from a small flow and
// halved to 1e-5 of it.  The flow a pass drives falls as Q rises (faster water leaves a shallower
// inlet and a deeper critical outlet), so the root is single.
part_full solve_part_full(work& w) {
  float lo = 0.0f, hi = 1e-4f;
  for (int k = 0; k < 40 && pass_part_full(w, hi).Q > hi; ++k) hi *= 2.0f;
  for (int k = 0; k < 40 && hi - lo > 1e-5f * hi; ++k) {
    const float mid = 0.5f * (lo + hi);
    (pass_part_full(w, mid).Q > mid ? lo : hi) = mid;
  }
  return pass_part_full(w, 0.5f * (lo + hi));
}

}  // namespace

result culcd_4(work& w, bool inlet_full, float& y1) {
  // The outlet at the tailwater (D) and at critical depth (C) are the two cases of one solution,
  // which meet where the tailwater passes the critical depth of the flow.  (The method's first
  // pass took the velocities of the last update and a fixed-point iteration of ten passes the
  // critical outlet; the two disagreed at the change by up to 6 %, and the iteration swung
  // between a deep, slow and a shallow, fast outlet on long barrels and stopped on either.)
  result r;
  const part_full p = solve_part_full(w);
  y1 = p.yI;
  w.vin = p.vin;
  w.vout = p.vout;
  w.vmid = p.V;
  r.Q = p.Q;
  r.A = p.sc.AM;
  r.V = p.V;
  r.letter = p.critical ? 'C' : 'D';
  // A short barrel whose outlet would run at critical depth leaves the control to the inlet; an
  // outlet deeper than the inlet leaves it in doubt, and the caller weighs the critical-outlet flow
  // against inlet control.
  r.fail = p.critical && (w.short_barrel || p.yO > p.yI);
  // An inlet handed over as drowned keeps the depth its energy gives (set to the crown, the
  // barrel's area jumped by a tenth the moment the headwater rose past cs D); the letter H still
  // marks it.
  if (w.S < 0.0f) r.letter = inlet_full || p.yin >= w.D ? 'H' : 'J';
  return r;
}

void culvet_4(fvstruct_type::fvstruct_culvert& c, float hA, float hB, float g) {
  const char shape = c.shape.empty() ? ' ' : c.shape[0];
  if (shape != 'C' && shape != 'R') {
    std::puts("Should not be here!!! - culvet_4");
    return;
  }
  work w;
  w.D = c.zobv - c.zinv;
  w.B = c.width;
  w.L = c.len;
  w.n = c.mann;
  w.Kf = c.kform;
  w.Ke = c.kentry;
  w.E = c.exitfac;
  w.ch = c.hcont;
  w.cw = c.wcont;
  w.shape = shape;
  w.g = g;
  const options& opt = dunle_options;
  const float Vc = c.vbar;

  // 1-2. Losses and first velocity estimates.
  if (!c.adjloss) {
    w.Kep = w.Ke;
    w.Ep = w.E;
  } else if (Vc >= 0.0f) {
    w.Kep = w.Ke * c.fa;
    w.Ep = 1.0f - (1.0f - w.E) * sq(c.fb);
  } else {
    w.Kep = w.Ke * c.fb;
    w.Ep = 1.0f - (1.0f - w.E) * sq(c.fa);
  }
  w.Kxp = 1.0f - w.Ep;
  w.vin = c.vrat[0] * Vc;
  w.vout = c.vrat[1] * Vc;
  w.vmid = c.vrat[2] * Vc;
  w.short_barrel = w.L < 0.01f;

  // 3. Inverts and energy levels.
  const float Za = c.zinv + c.slope * w.L * 0.5f;
  const float Zb = c.zinv - c.slope * w.L * 0.5f;
  float EA = hA, EB = hB;
  if (opt.approach) {
    c.vna = std::min(std::fabs(c.vna), std::fabs(Vc));
    c.vnb = std::min(std::fabs(c.vnb), std::fabs(Vc));
    EA = hA + sq(c.vna) * 0.5f / g;
    EB = hB + sq(c.vnb) * 0.5f / g;
  }

  result r;
  float Vi = 0.0f;
  auto finish = [&](const result& res) {
    float V = res.V;
    const float dH = EA - EB;
    if (res.letter == 'G' || std::fabs(dH) < 0.0005f) {
      V = 0.0f;
    } else if (std::fabs(dH) < 0.01f) {
      const float ratio = (std::fabs(dH) - 0.0005f) / 0.0095f;
      V = std::fabs(V * ratio);
      w.vin *= ratio;
      w.vout *= ratio;
      w.vmid *= ratio;
    }
    V = dH < 0.0f ? -std::fabs(V) : std::fabs(V);
    const float A = res.letter == 'G' ? 0.0f : res.A;
    c.aflow = std::max(static_cast<float>(c.nbarrel) * A, 0.001f);
    c.vbar = V;
    if (res.letter != 'G' && std::fabs(V) > 1e-4f) {
      c.vrat = {w.vin / V, w.vout / V, w.vmid / V, Vi / V};
    } else {
      c.vrat = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    if (c.regime.size() < 2) c.regime.resize(2, ' ');
    c.regime[1] = res.letter;
  };

  // 4-5. No flow below the inverts; the direction from the energy levels (a tie is A upstream).
  if (std::max(Za, Zb) + 0.001f >= std::max(hA, hB)) {
    finish(result{});
    return;
  }
  const bool a_up = EB <= EA;
  const float Zu = a_up ? Za : Zb, Zd = a_up ? Zb : Za;
  w.yu = (a_up ? hA : hB) - Zu;
  w.yd = (a_up ? hB : hA) - Zd;
  w.H1 = (a_up ? EA : EB) - Zu;
  w.H4 = (a_up ? EB : EA) - Zd;
  const float Vu = a_up ? c.vna : c.vnb;

  // 6-10. Submergence ratio, slope, heads.
  w.cs = 1.2f;
  if (opt.approach && std::fabs(Vc) > 1e-4f) w.cs = 1.0f + 0.2f * (1.0f - sq(Vu / Vc));
  w.ycr = 2.0f * w.H1 / 3.0f;
  w.S = w.short_barrel ? 0.0f : (Zu - Zd) / w.L;
  if (w.H1 <= 0.001f || (c.oneway && !a_up)) {
    finish(result{});
    return;
  }
  w.H4 = std::max(w.H4, 0.0f);
  w.Hu = w.S * w.L + w.H1;
  w.F = w.n * w.n * w.L;
  float y1 = std::max(w.H1 - (1.0f + w.Kep) * sq(w.vin) * 0.5f / g, w.ycr);
  if (y1 < 0.001f) y1 = std::min(0.001f, w.H1);

  // 11-13. Inlet control, the main computation and the inlet override.
  const result inlet = culab_4(w);
  Vi = inlet.V;
  w.kl = w.Kep + w.Kxp;
  const bool drowned = w.yu / w.D > w.cs || y1 >= w.D;
  bool part_full = !drowned;
  bool inlet_full = false;
  if (drowned) {
    r = culef_4(w, w.yd >= w.D);
    if (r.handover) {
      part_full = true;
      inlet_full = true;
    } else if ((w.S >= 0.0f || w.short_barrel) && inlet.Q < r.Q && opt.kd * w.D > w.yu) {
      // Of the inlet and the full barrel the one that passes less governs, on level barrels and
      // short ones too (as for part-full flow): a gate-like short box with a contracted height
      // passes the sluice flow ch D B sqrt(2 g (H1 - ch D)) of its inlet, not the full barrel's
      // flow over the uncontracted area (13 to 29 % more).
      if (w.yd < w.D) {
        r.V = inlet.V;
        r.A = inlet.A;
        r.letter = inlet.letter;
      } else {
        // The inlet governs and the barrel runs full behind it: it carries the inlet's flow over
        // the full area.  (The inlet's velocity over the full area passed more than the inlet
        // lets in, a fifth more for a box the moment the tailwater reached its roof.)
        r.V = inlet.Q / r.A;
        r.letter = inlet.letter == 'A' ? 'K' : 'L';
      }
    }
  }
  if (part_full) {
    r = culcd_4(w, inlet_full, y1);
    // A doubtful part-full result of a barrel with a fall gives way to inlet control only where
    // inlet control passes less: of two controls the one that passes less governs, and so the flow
    // does not jump when the doubt comes and goes as the head rises.
    const bool doubt = r.fail && (w.short_barrel || r.Q > inlet.Q);
    if ((w.S > 0.0f || w.short_barrel) && ((r.Q > inlet.Q && opt.kd * w.D > w.yu) || doubt)) {
      r.A = inlet.A;
      r.V = inlet.V;
      r.letter = inlet.letter;
    }
  }
  finish(r);
}

}  // namespace culverts_mod

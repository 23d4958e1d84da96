// Culvert hydraulics: inlet control (culab_4), outlet control with a full barrel (culef_4),
// part-full barrel flow with a tailwater or critical outlet (culcd_4), the barrel velocity from
// the energy balance (uf_4), and the evaluation that chooses among them (culvet_4).  Exponents
// and coefficients are the single-precision constants of the method as written (1.333 for the
// friction term of uf_4, 1.3333334 in the part-full iteration, 0.785 for pi/4).
#include "structures/culverts_mod.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace culverts_mod {

options dunle_options;

namespace {

float sq(float x) { return x * x; }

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
    s.R = s.AM / (w.B + 2.0f * yM);
  }
  return s;
}

// Depth at the outlet end from the energy along the barrel (the acceptance test and iteration): two
// thirds of the specific energy left at the outlet, to which the barrel's fall adds (a rise takes
// away), as it does to the energy Hu that drives the velocity.
float energy_depth(const work& w, float vin, float V, float R) {
  return (std::max(w.yu - w.Kep * sq(vin) * 0.5f / w.g, w.ycr) - sq(V) * (w.F / std::pow(R, 1.3333334f) + w.Kf) +
          w.S * w.L) *
         0.6667f;
}

// Critical depth at the outlet from the energy depth ye (two thirds of the specific energy): ye
// itself in a rectangular barrel, a fitted map in a circular one.
float outlet_critical(const work& w, float ye) {
  if (w.shape != 'C') return ye;
  const float D = w.D;
  const float y0 = ye < 0.001f ? std::min(0.001f, w.H1) : ye;
  float yc = ye / D < 0.4f ? 1.2f * std::pow(D, 0.07f) * std::pow(y0, 0.93f)
                           : 0.86f * std::pow(D, 0.43f) * std::pow(y0, 0.57f);
  if (yc > D) yc = 0.95f * D;
  // The fit runs above the critical depth of shallow flow, which in the round bottom of a barrel
  // is at most three quarters of the specific energy (as in a parabolic channel).
  return std::min(yc, 0.75f * ye / 0.6667f);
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
  w.vin = w.vout = w.vmid = V;
  // A free outlet runs full only once the critical depth of the flow reaches the crown, however
  // deep the inlet is drowned; below that the outlet runs at critical depth (part-full flow with a
  // full inlet), which passes more than a barrel sealed at its crown, so the flow does not drop as
  // the inlet drowns.
  if (r.letter == 'E') {
    const float yi = std::max(w.H1 - (1.0f + w.Kep) * sq(V) * 0.5f / w.g, w.ycr);
    const float yc = critical_depth(w, r.Q);
    if (yc < w.D || (!(w.yu > w.cs * w.D) && yi < w.D)) r.handover = true;
  }
  return r;
}

result culcd_4(work& w, bool inlet_full, float& y1) {
  result r;
  const float g = w.g, D = w.D;
  // First pass: the outlet depth set by the tailwater.
  float yin = w.H1 - (1.0f + w.Kep) * sq(w.vin) * 0.5f / g;
  if (yin < 0.001f) yin = std::min(0.001f, w.H1);
  if (inlet_full) yin = D;
  float yout = w.H4 - w.Ep * sq(w.vout) * 0.5f / g;
  if (yout < 0.001f) yout = std::min(0.001f, std::max(yin, 0.67f * w.H1));
  const float ya = std::max({yin, 0.67f * w.H1, yout});
  float yI = std::min(ya, 0.9999f * D);
  float yO = std::min(yout, 0.9999f * D);
  float yM = std::min((yout + ya) / 2.0f, 0.9999f * D);
  y1 = yI;
  section sc = geometry(w, yI, yM, yO);
  w.kl = sq(sc.AM / sc.AI) * w.Kep + (1.0f - w.Ep) * sq(sc.AM / sc.AO);
  float V = uf_4(w, w.H4, sc.R);
  float Q = std::fabs(sc.AM * V);
  w.vmid = V;
  w.vin = sc.AM * V / sc.AI;
  w.vout = sc.AM * V / sc.AO;
  const float yc = std::max(critical_depth(w, Q), 0.0015f);
  float yt = w.H4 - w.Ep * sq(w.vout) * 0.5f / g;
  if (yt < 0.001f) yt = std::min(0.001f, w.H4);
  yt = std::max(yt, 1e-6f);
  r.letter = 'D';
  auto adverse = [&] {
    if (w.S < 0.0f) r.letter = yin >= D ? 'H' : 'J';
  };
  if (yt >= yc) {
    r.Q = Q;
    r.A = sc.AM;
    r.V = V;
    adverse();
    return r;
  }
  if (w.short_barrel) {
    r.Q = Q;
    r.A = sc.AM;
    r.V = V;
    r.fail = true;
    adverse();
    return r;
  }
  // The outlet runs at critical depth: a short fixed-point iteration.
  const float vin0 = w.vin, V0 = V, vout0 = w.vout, y10 = y1, AM0 = sc.AM;
  float R = sc.R, vin = w.vin;
  float Rpp = R, vinpp = vin, Vpp = V;
  float Qp = Q;
  for (int it = 1; it <= 10; ++it) {
    const float Rb = (Rpp + R) / 2.0f, vinb = (vin + vinpp) / 2.0f, Vb = (V + Vpp) / 2.0f;
    Rpp = R;
    vinpp = vin;
    Vpp = V;
    const float ye = energy_depth(w, vinb, Vb, Rb);
    // The outlet depth stays within the barrel, like the inlet and middle depths.
    yO = std::min(std::max(yt, outlet_critical(w, ye)), 0.9999f * D);
    yI = std::min(std::max(w.H1 - (1.0f + w.Kep) * sq(vin) * 0.5f / g, 0.67f * w.H1), 0.9999f * D);
    y1 = yI;
    yM = (yI + yO) / 2.0f < D ? (yI + yO) / 2.0f : 0.9999f * D;
    if (yO > w.Hu) yO = std::min(w.Hu, (w.H4 + w.Hu) / 2.0f);
    sc = geometry(w, yI, yM, yO);
    w.kl = sq(sc.AM / sc.AI) * w.Kep + sq(sc.AM / sc.AO);
    V = uf_4(w, yO, sc.R);
    Q = std::fabs(sc.AM * V);
    w.vout = Q / sc.AO;
    vin = Q / sc.AI;
    w.vin = vin;
    w.vmid = V;
    R = sc.R;
    // Settled when the flow settles too: in shallow flow the depths, and with them the area, go
    // on moving while the velocity barely changes.
    if (std::fabs(V - Vpp) < 0.01f && std::fabs(Q - Qp) <= 1e-3f * Q) break;
    Qp = Q;
  }
  const float yf = energy_depth(w, vin, V, R);
  if (yt > yf) {
    // The tailwater stands above what the outlet energy supports: the first pass, with the
    // outlet at the tailwater, holds.
    w.vin = vin0;
    w.vout = vout0;
    w.vmid = V0;
    y1 = y10;
    r.Q = AM0 * V0;
    r.A = AM0;
    r.V = V0;
    r.letter = 'D';
    r.fail = true;
  } else {
    // The energy depth is not held against the outlet depth: the outlet depth comes from it
    // through the critical-depth map, which in a round barrel lies below it once the flow is
    // deeper than about 0.7 D, so that test refused every drowned barrel on a rise.
    // An outlet deeper than the inlet, or a last pass still moving, leaves the control in doubt:
    // the caller weighs the critical-outlet flow against inlet control.  The first pass is no
    // answer here, its outlet at the tailwater passes nothing over a free outfall.
    r.fail = yO > y1 || std::fabs(V - Vpp) > 0.2f;
    r.letter = 'C';
    r.Q = sc.AM * V;
    r.A = sc.AM;
    r.V = V;
  }
  adverse();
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
    } else if (w.S > 0.0f && inlet.Q < r.Q && opt.kd * w.D > w.yu) {
      r.V = inlet.V;
      if (w.yd < w.D) {
        r.A = inlet.A;
        r.letter = inlet.letter;
      } else {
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

// One-dimensional culvert hydraulics in single precision: for the water levels and approach
// velocities on the two sides of a set of identical barrels, the flow area and the signed barrel
// velocity, choosing among inlet control, outlet control with a full barrel and part-full barrel
// flow.  State carried from one update to the next lives in the culvert record.
#pragma once

#include <array>

#include "structures/fvstruct_type.hpp"

namespace culverts_mod {

/// Options of the evaluation (the global culvert parameters, set at every update).
struct options {
  float kd = 99999.0f;    ///< inlet control only while the upstream depth is below kd x barrel height
  float par2 = 99999.0f;  ///< no effect
  float par3 = 99999.0f;  ///< no effect
  bool approach = false;  ///< approach velocity heads enter the energy levels
};
extern options dunle_options;

/// Working values of one evaluation.
struct work {
  float D = 0, B = 0, L = 0, n = 0, Kf = 0, Ke = 0, E = 0, ch = 0, cw = 0;  ///< geometry and losses
  char shape = 'C';
  float g = 9.81f;
  float Kep = 0, Ep = 0, Kxp = 0;   ///< entry loss, exit factor and exit loss as used
  float vin = 0, vout = 0, vmid = 0;  ///< velocity estimates [m s-1]
  float yu = 0, yd = 0;             ///< upstream and downstream depths above their inverts [m]
  float H1 = 0, H4 = 0, Hu = 0;     ///< energy heads [m]
  float S = 0, ycr = 0, cs = 0, F = 0, kl = 0;
  bool short_barrel = false;
};

/// Result of one computation: flow of one barrel, area of its flowing section, velocity, regime
/// letter; fail asks the caller to fall back on inlet control; handover that part-full flow must
/// be computed instead.
struct result {
  float Q = 0.0f, A = 0.0f, V = 0.0f;
  char letter = 'G';
  bool fail = false;
  bool handover = false;
};

/// Area and wetted perimeter of a circular section of diameter D filled to depth y.
float c_area(float y, float D);
float c_perim(float y, float D);
/// Barrel velocity for a downstream reference depth h and hydraulic radius R.
float uf_4(const work& w, float h, float R);
/// Critical depth of a flow Q in the barrel.
float critical_depth(const work& w, float Q);
/// Inlet control.
result culab_4(work& w);
/// Outlet control with a full barrel (submerged or free outlet).
result culef_4(work& w, bool submerged);
/// Part-full barrel flow, the outlet at the tailwater (D) or at critical depth (C); y1 receives
/// the inlet depth; inlet_full marks an inlet handed over as drowned (letter H on a rise).
result culcd_4(work& w, bool inlet_full, float& y1);
/// One evaluation: updates vna, vnb, aflow, vbar, vrat and regime of the culvert.
void culvet_4(fvstruct_type::fvstruct_culvert& c, float hA, float hB, float g);

}  // namespace culverts_mod

// Ghost-cell states by boundary kind.  See the header for the two families and the NaN fill.
#include "solver/fvghostbc_mod.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvghostbc_mod {

namespace {

// Marks a value as not set or not given. NaN compares unequal even to itself, so the rules test it
// with std::isnan, and a build that assumes finite arithmetic would break the fallbacks.
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();
constexpr float eps = 1.1920929e-7f;

/// Normal and tangential velocity of a state of depth h.
struct frame {
  float un, ut;
};

// The tangent is the normal turned a quarter turn anticlockwise, (-ny, nx): for n = (0, 1) and
// velocity (2, 3), un = 3 and ut = -2. Divides by h, so callers pass a depth already raised above
// zero.
inline frame to_frame(const float* u, float h, const float* n) {
  return {(u[1] * n[0] + u[2] * n[1]) / h, (-u[1] * n[1] + u[2] * n[0]) / h};
}

// Inverse of to_frame, with momentum rebuilt on the depth given here. Entries past the third are
// not touched, which is why callers rescale the scalars afterwards.
inline void from_frame(float* u, float h, float un, float ut, const float* n) {
  u[0] = h;
  u[1] = h * (un * n[0] - ut * n[1]);
  u[2] = h * (un * n[1] + ut * n[0]);
}

/// Row m (from 1) of a data column, NaN past its rows.
inline float row(const float* col, int32_t nrow, int32_t m) {
  return (col != nullptr && m <= nrow) ? col[m - 1] : nanf;
}

// m counts from 1, as in the data rows.
inline bool flagged(const bc_values& bc, int32_t m) {
  return bc.bc_flag.empty() || fv::is_true(bc.bc_flag[static_cast<size_t>(m - 1)]);
}

void wall_column(float* g, const float* i, int32_t nu, int32_t n, const float* nrm, bool noslip) {
  for (int32_t l = 0; l < n; ++l) {
    std::span<float> gl(g + static_cast<size_t>(l) * nu, static_cast<size_t>(nu));
    std::span<const float> il(i + static_cast<size_t>(l) * nu, static_cast<size_t>(nu));
    if (noslip) {
      rnsbc(gl, il);
    } else {
      rsbc(gl, il, std::span<const float, 2>(nrm, 2));
    }
  }
}

void zero_gradient(float* g, const float* i, int32_t nu, int32_t n, const bc_values& bc) {
  for (int32_t m = 1; m <= nu; ++m) {
    // A variable switched off keeps what an earlier condition gave it, or the NaN fill if there
    // was none.
    if (!flagged(bc, m)) continue;
    for (int32_t l = 0; l < n; ++l) g[l * nu + m - 1] = i[l * nu + m - 1];
  }
}

/// Inflow column: the flow's direction along the normal, the interior depth, the prescribed
/// concentrations.
void flow_column(float* g, const float* i, int32_t nu, int32_t n, const float* nrm, const bc_values& bc) {
  const float d1 = row(bc.qcol, bc.qrow, 1);
  // No flow value for this face: the ghost is left to the other conditions.
  if (std::isnan(d1)) return;
  const float h = std::max(i[0], fvglobal_mod::hdry);
  const int32_t nl = std::min(bc.nl, n);
  for (int32_t l = 0; l < nl; ++l) {
    float* gl = g + l * nu;
    const float* il = i + l * nu;
    gl[0] = h;
    float s = il[1] * nrm[0] + il[2] * nrm[1];
    // Keeps the interior's size of normal momentum but gives it the sign of the prescribed flow: a
    // flow of 5 with s = -0.3 turns s into 0.3. The momentum then lies along the normal, so the
    // tangential velocity is zero.
    if (d1 * s < 0.0f) s = -s;
    gl[1] = nrm[0] * s;
    gl[2] = nrm[1] * s;
    for (int32_t m = 4; m <= nu; ++m) {
      // Concentrations start at row 2 of the inflow data, hence m - 2 for variable m. A missing
      // one means the inflow carries none of that scalar.
      const float c = row(bc.qcol, bc.qrow, m - 2);
      gl[m - 1] = std::isnan(c) ? 0.0f : c * h;
    }
  }
}

/// Open-boundary column: prescribed level (or depth increment), velocities and concentrations,
/// falling back to what an earlier condition set, then to the interior.
void obc_column(float* g, const float* i, int32_t nu, int32_t n, float zb, const bc_values& bc, float mslp) {
  const float hdry = fvglobal_mod::hdry;
  const float h_in = std::max(i[0], hdry);
  // Read before the loop overwrites g[0], because the old momenta and contents must be divided by
  // the depth they were stored with.
  const float h_g = std::isnan(g[0]) ? h_in : std::max(g[0], hdry);
  const bool incr = bc.subtype == 5;
  float h_new = i[0];
  const float wl = row(bc.cols, bc.nrow, 1);
  // An increment is added to the ghost's earlier depth, while a level has the bed subtracted:
  // level 1.5 over a bed at -2 gives a depth of 3.5.
  if (!std::isnan(wl)) h_new = incr ? std::max(h_g + wl, hdry) : std::max(wl - zb, hdry);
  // With g = 9.81 and rho0 = 1025, a pressure 1000 Pa below mslpa raises the depth by about 0.1 m.
  // Skipped when the levels already include the effect, which would otherwise count twice.
  if (fvglobal_mod::incl_mslp && !bc.includes_mslp) {
    // Inverse barometer; never below the dry depth, so a deep low cannot make a ghost negative.
    h_new = std::max(h_new - (mslp - fvglobal_mod::mslpa) / (fvglobal_mod::g * fvglobal_mod::rho0), hdry);
  }
  // Data may cover fewer layers than the column has; layers past nl are not written.
  const int32_t nl = std::min(bc.nl, n);
  for (int32_t l = 0; l < nl; ++l) {
    float* gl = g + l * nu;
    const float* il = i + l * nu;
    const float* col = bc.cols != nullptr ? bc.cols + static_cast<size_t>(l) * bc.ld : nullptr;
    float vel[2];
    for (int32_t v = 0; v < 2; ++v) {
      const float dv = row(col, bc.nrow, v + 2);
      if (!std::isnan(dv)) {
        vel[v] = incr ? gl[v + 1] / h_g + dv : dv;
      } else if (!std::isnan(gl[v + 1])) {
        vel[v] = gl[v + 1] / h_g;
      } else {
        vel[v] = il[v + 1] / h_in;
      }
    }
    gl[0] = h_new;
    gl[1] = vel[0] * h_new;
    gl[2] = vel[1] * h_new;
    for (int32_t m = 4; m <= nu; ++m) {
      const float dm = row(col, bc.nrow, m);
      if (!std::isnan(dm)) {
        gl[m - 1] = h_new * dm;
      } else if (!std::isnan(gl[m - 1])) {
        // The earlier concentration is recovered with the earlier depth and put on the new one, so
        // a level change alone does not dilute it.
        gl[m - 1] = h_new * gl[m - 1] / h_g;
      } else {
        // A negative interior content counts as 0, so the boundary cannot pass it on.
        gl[m - 1] = std::max(il[m - 1], 0.0f) * h_new / h_in;
      }
    }
  }
}

/// Prescribed concentrations on the depth an earlier condition set.
void scal_column(float* g, const float* i, int32_t nu, int32_t n, const bc_values& bc) {
  const float h_in = std::max(i[0], fvglobal_mod::hdry);
  // This rule sets no depth, so a condition earlier in the list has to have done so: with g[0]
  // still NaN, the contents computed below would be NaN too.
  const float h_g = g[0];
  const int32_t nl = std::min(bc.nl, n);
  for (int32_t l = 0; l < nl; ++l) {
    float* gl = g + l * nu;
    const float* il = i + l * nu;
    const float* col = bc.cols != nullptr ? bc.cols + static_cast<size_t>(l) * bc.ld : nullptr;
    for (int32_t m = 4; m <= nu; ++m) {
      const float dm = row(col, bc.nrow, m);
      if (!std::isnan(dm)) {
        gl[m - 1] = dm * h_g;
      } else if (std::isnan(gl[m - 1])) {
        gl[m - 1] = std::max(il[m - 1], 0.0f) * h_g / h_in;
      }
    }
  }
}

// Decides for both families: a code listed here runs obc_column in the layered rules and obc in
// the depth-averaged ones.
bool is_open_level(int32_t code) {
  switch (code) {
    case 102:
    case 103:
    case 104:
    case 106:
    case 108:
    case 110:
    case 112:
      return true;
    default:
      return false;
  }
}

/// Normal-depth flow per unit width (negative: leaving the domain) from the interior depth.
float normal_depth_flow(float h, const bc_values& bc) {
  float q = 0.0f;
  const float s = bc.slope, r = bc.roughness;
  if (fvglobal_mod::bot_drag_mod == 1) {
    // For h = 1, slope 0.0001 and roughness 0.025, q = -0.01 / 0.025 = -0.4.
    q = -std::pow(h, 1.6666667f) * std::sqrt(s) / r;
  } else if (fvglobal_mod::bot_drag_mod == 2) {
    // Log-law counterpart of the Manning branch: the depth-averaged speed with the bed stress of
    // uniform flow, u* = sqrt(g h S), and Cd = (kappa / L)^2, so u = sqrt(g h S) L / kappa.
    const float L = std::max(std::log(11.0f * h / r), eps);
    // The floor on L matters once 11 h / r drops to 1 or less, where the logarithm is no longer
    // positive and the outflow would change sign.
    q = -h * std::sqrt(fvglobal_mod::g * h * s) * L / fvglobal_mod::kappa;
  }
  // Subtype 1 stops draining below a depth of 1 mm.
  if (bc.subtype == 1 && h < 0.001f) q = 0.0f;
  return q;
}

/// The depth-averaged rules set depth and momentum; a scalar keeps the concentration that the
/// layered rules gave it (an inflow's prescribed one, a level boundary's), so its content follows
/// the ghost to its new depth.  Left as a content, an inflow into shallower water (whose ghost the
/// inflow solver makes deeper than the interior the layered rule took) would carry in only
/// h_interior / h_ghost of its concentration, and an outflow more than its own.
void keep_concentrations(std::span<float> g, float h_before) {
  const float h = g[0];
  // The negated test also catches a NaN depth, meaning no layered rule set this ghost, so there is
  // no concentration to keep. Otherwise a content of 1.0 on depth 0.5 becomes 1.6 on depth 0.8,
  // concentration 2 both times.
  if (!(h_before > 0.0f) || h == h_before) return;
  const float f = h / h_before;
  for (size_t m = 3; m < g.size(); ++m) g[m] = g[m] * f;
}

}  // namespace

// Splits the momentum into normal and tangential parts, with the normal part already negated, and
// turns them back to x and y. For n = (0, 1), momentum (2, 3) becomes (2, -3).
void rsbc(std::span<float> result, std::span<const float> u, std::span<const float, 2> nrm) {
  const float nx = nrm[0], ny = nrm[1];
  const float pn = -(u[1] * nx + u[2] * ny);
  const float pt = -u[1] * ny + u[2] * nx;
  result[0] = u[0];
  result[1] = nx * pn - ny * pt;
  result[2] = ny * pn + nx * pt;
  for (size_t m = 3; m < result.size(); ++m) result[m] = u[m];
}

void rnsbc(std::span<float> result, std::span<const float> u) {
  result[0] = u[0];
  result[1] = -u[1];
  result[2] = -u[2];
  for (size_t m = 3; m < result.size(); ++m) result[m] = u[m];
}

void bc_ghost_u(std::span<float> g, std::span<const float> i, int32_t nu, int32_t n,
                std::span<const float, 2> nrm, float zb, const bc_values& bc, float mslp) {
  float* gp = g.data();
  const float* ip = i.data();
  // Several conditions may act on the same ghost in turn, and a code without a case leaves it as
  // it is.
  switch (bc.code) {
    case 1:
      wall_column(gp, ip, nu, n, nrm.data(), false);
      break;
    case 2:
      wall_column(gp, ip, nu, n, nrm.data(), true);
      break;
    case 3:
    case 4:
      zero_gradient(gp, ip, nu, n, bc);
      break;
    case 101:
    case 113:
      // The subtype splits the flow codes: 1 and 3 prescribe an inflow, 2 and 4 act as a
      // reflecting wall.
      if (bc.subtype == 1 || bc.subtype == 3) {
        flow_column(gp, ip, nu, n, nrm.data(), bc);
      } else if (bc.subtype == 2 || bc.subtype == 4) {
        wall_column(gp, ip, nu, n, nrm.data(), false);
      }
      break;
    case 105:
    case 107:
      scal_column(gp, ip, nu, n, bc);
      break;
    default:
      if (is_open_level(bc.code)) obc_column(gp, ip, nu, n, zb, bc, mslp);
      break;
  }
}

void bc_ghost_u_barotropic(std::span<float> g, float& dh_obc, std::span<const float> i,
                           std::span<const float, 2> nrm, const bc_values& bc) {
  const int32_t nu = static_cast<int32_t>(g.size());
  // Taken before a rule overwrites g[0]; keep_concentrations needs the depth on which the scalar
  // contents were stored.
  const float h_before = g[0];
  switch (bc.code) {
    case 1:
      rsbc(g, i, nrm);
      break;
    case 2:
      rnsbc(g, i);
      break;
    case 3:
      zero_gradient(g.data(), i.data(), nu, 1, bc);
      break;
    case 4: {
      const float q = normal_depth_flow(i[0], bc);
      // The subtype doubles as the solver method here, so 1 selects the double-precision branch
      // and 2 the single-precision one.
      qbc(g, q, i, nrm, bc.index, bc.subtype, &bc);
      keep_concentrations(g, h_before);
      break;
    }
    case 101:
    case 113:
      if (bc.subtype == 1 || bc.subtype == 3) {
        const float d = row(bc.qcol, bc.qrow, 1);
        if (!std::isnan(d)) {
          // The flow is for the whole face and the solver wants it per metre: 12 m3/s through a 4
          // m face gives 3 m2/s.
          qbc(g, d / bc.width, i, nrm, bc.index, 2, &bc);
          keep_concentrations(g, h_before);
        }
      } else if (bc.subtype == 2 || bc.subtype == 4) {
        rsbc(g, i, nrm);
      }
      break;
    default:
      if (is_open_level(bc.code)) {
        obc(g, dh_obc, i, nrm, bc.subtype);
        keep_concentrations(g, h_before);
      }
      break;
  }
}

void bc_ghost_column_barotropic(std::span<float> g, int32_t n, float& dh_obc, std::span<const float> i_top,
                                std::span<const float> i_avg, std::span<const float, 2> nrm, const bc_values& bc) {
  const size_t nu = i_top.size();
  // True where the flow solver will really run: normal depth, or an inflow code with a flow value
  // present. An inflow without data takes the top-layer path, where it changes nothing.
  const bool flow = bc.code == 4 || ((bc.code == 101 || bc.code == 113) && (bc.subtype == 1 || bc.subtype == 3) &&
                                     !std::isnan(row(bc.qcol, bc.qrow, 1)));
  if (n <= 1 || !flow) {
    bc_ghost_u_barotropic(g.subspan(0, nu), dh_obc, i_top, nrm, bc);
    return;
  }
  // The top layer alone would carry its share of the flow at the solver's state while the layers
  // below kept the interior's depth and velocity: a fraction of the discharge would enter.
  thread_local std::vector<float> avg;
  // Starts from the ghost's top layer, whose depth and tangential velocity the solver may use. The
  // buffer belongs to the thread, so its memory is reused between calls without sharing.
  avg.assign(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(nu));
  bc_ghost_u_barotropic(avg, dh_obc, i_avg, nrm, bc);
  for (int32_t l = 0; l < n; ++l) {
    const std::span<float> gl = g.subspan(static_cast<size_t>(l) * nu, nu);
    const float h_before = gl[0];
    // Copies depth and momentum only; the scalars of avg are dropped, as each layer rescales its
    // own from its own earlier depth.
    std::copy_n(avg.begin(), 3, gl.begin());
    keep_concentrations(gl, h_before);
  }
}

void obc(std::span<float> g, float& dh_obc, std::span<const float> i, std::span<const float, 2> nrm,
         int32_t subtype) {
  // Subtype 0 keeps the state that the layered rules prescribed.
  if (subtype == 0) return;
  const float gr = fvglobal_mod::g;
  const float* n = nrm.data();
  float h_i = i[0];
  frame fi{0.0f, 0.0f};
  if (h_i <= SMALL) {
    // A near-dry side gets a small positive depth and no velocity, so that c_i is never 0 in the
    // division below.
    h_i = SMALL;
  } else {
    fi = to_frame(i.data(), h_i, n);
  }
  float h_g = g[0];
  frame fg{0.0f, 0.0f};
  if (h_g <= SMALL) {
    h_g = SMALL;
  } else {
    fg = to_frame(g.data(), h_g, n);
  }
  const float c_i = std::sqrt(gr * h_i);
  // The normal points into the domain, so un - 2c is the invariant that the interior sends out to
  // the boundary; the subcritical subtypes 1 to 3 combine it with one outside value.
  const float R = fi.un - 2.0f * c_i;
  float h, un;
  // At a Froude number of 1 or more the ghost's own depth and normal velocity are used unchanged,
  // whatever the subtype.
  if (std::fabs(fi.un) / c_i >= 1.0f) {
    h = h_g;
    un = fg.un;
  } else {
    switch (subtype) {
      case 1:
        h = h_g;
        // Depth given, velocity from the invariant. Still water 1 m deep inside, 1.1 m outside and
        // g = 9.81 give R = -6.264 and un = -6.264 + 6.570 = 0.306, an inflow.
        un = R + 2.0f * std::sqrt(gr * h_g);
        break;
      case 2:
        // A dry outside: with c = 0 the invariant leaves un = R.
        h = 0.0f;
        un = R;
        break;
      case 3: {
        // Velocity given, depth from the invariant. With R = -6.264 and un = 0.5, c = 3.382 and h
        // = 1.166 for g = 9.81.
        const float c = (fg.un - R) / 2.0f;
        h = c * c / gr;
        // The one place that writes dh_obc; on other paths the caller's value stands, so it has to
        // be initialised there.
        dh_obc = h_g - h;
        un = fg.un;
        break;
      }
      case 4:
        h = h_g;
        un = fg.un;
        break;
      case 5:
      case 6:
        h = h_g;
        // Linearised form of the invariant relation, added to the outside velocity. The depths 1
        // and 1.1 used for subtype 1 give 0.313 instead of 0.306 when the outside is at rest.
        un = fg.un - std::sqrt(gr / h_i) * (h_i - h_g);
        break;
      default:
        h = 0.0f;
        un = 0.0f;
        break;
    }
  }
  h = std::max(h, fvglobal_mod::hdry);
  // Water leaving the domain carries the interior's tangential velocity, water entering carries
  // the ghost's.
  const float ut = un <= 0.0f ? fi.ut : fg.ut;
  from_frame(g.data(), h, un, ut, n);
}

void qbc(std::span<float> g, float q, std::span<const float> i, std::span<const float, 2> nrm, int32_t bcidx,
         int32_t method, const bc_values* where) {
  const char* sub = "qbc";
  if (method != 1 && method != 2) {
    fverror_mod::fverr(sub, "Should not be here [qbc]. Contact " + std::string(support_address) + " ");
    return;
  }
  const float gr = fvglobal_mod::g;
  const float hdry = fvglobal_mod::hdry;
  const float* n = nrm.data();
  const float e = hdry + 1.1920929e-5f;

  float h_i = i[0];
  frame fi{0.0f, 0.0f};
  if (h_i <= e) {
    h_i = e;
  } else {
    fi = to_frame(i.data(), h_i, n);
  }
  float h_g;
  float ut_g = 0.0f;
  if (g[0] <= e) {
    h_g = e;
  } else {
    h_g = g[0];
    ut_g = to_frame(g.data(), h_g, n).ut;
  }
  const float c_i = std::sqrt(h_i * gr);
  const float R = fi.un - 2.0f * c_i;
  const float c_min = std::sqrt(hdry * gr);
  // With h = c^2 / g and un = R + 2c, the condition h un = q becomes 2c^3 + R c^2 - q g = 0, so A
  // is its constant term and the wave speed c the single unknown.
  const float A = -q * gr;
  // Which boundary, where, and why: the flow asked for against the water the interior sends out.
  const auto warn = [&](std::string_view fallback) {
    std::string place;
    if (where != nullptr && where->list != nullptr && where->part > 0) {
      place = ", nodestring '" + gen_string::trim_right(where->list->part_id(where->index, where->part)) + "'";
    }
    if (where != nullptr && where->cell > 0) place += ", cell " + gen_string::int2str_s(where->cell);
    const auto num = [](float v) { return gen_string::strtrim(gen_string::real2str_s(v)); };
    fverror_mod::fvwarn("Unable to solve for specified inflow conditions at bc " + gen_string::int2str_s(bcidx) +
                        place + ": no ghost depth carries the inflow of " + num(q) +
                        " m^2 s^-1 per metre against the interior's outflowing characteristic (depth " + num(h_i) +
                        " m, normal velocity " + num(fi.un) + " m s^-1); " + std::string(fallback));
  };

  float h, un;
  if (std::fabs(fi.un) / c_i >= 1.0f) {
    // Supercritical interior: no characteristic enters from outside; carry q on the ghost depth.
    h = std::max(fvglobal_mod::hwet, h_g);
    un = q / h;
  } else {
    float c;
    if (method == 2) {
      const auto f = [R, A](float x) { return 2.0f * x * x * x + R * x * x + A; };
      c = c_i;
      // Moves the start to where f is not negative, right of the largest root, from where Newton
      // descends without overshooting. With h_i = 1, un = 0, q = 1 and g = 9.81, f(3.132) = -9.81,
      // one step to 5.01 is enough, and the root 3.527 gives h = 1.268 and un = 0.789.
      for (int k = 0; k < 20 && f(c) < 0.0f; ++k) c *= 1.6f;
      float best = 3.4028235e38f, c_best = c;
      bool done = false;
      for (int k = 0; k < 20; ++k) {
        const float fc = f(c);
        if (std::fabs(fc) < best) {
          best = std::fabs(fc);
          // Remembers the smallest residual met, the fallback if 20 steps do not settle.
          c_best = c;
        }
        if (std::fabs(fc) <= 1e-5f) {
          c = std::max(c, c_min);
          done = true;
          break;
        }
        const float d = fc / (6.0f * c * c + 2.0f * R * c);
        // The floor keeps c from going to zero or below, so the ghost depth c^2 / g does not fall
        // under hdry.
        c = std::max(c - d, c_min);
        // A second way to finish: in single precision, terms near 80 are spaced about 8e-6 apart,
        // so rounding alone can hold the residual above 1e-5.
        if (std::fabs(d) < 1e-5f) {
          done = true;
          break;
        }
      }
      if (!done) {
        warn("the nearest state is used");
        c = c_best;
      }
    } else {
      const double Rd = R, Ad = A, cmin = c_min;
      const double grow = 1.6f, shrink = 0.6f, tol = 1e-5f;
      const auto f = [Rd, Ad](double x) { return 2.0 * x * x * x + Rd * x * x + Ad; };
      double cd = c_i;
      bool settled = false;
      if (Rd >= 0.0) {
        if (Ad >= 0.0) {
          cd = cmin;
          settled = true;
        }
      } else {
        // For R < 0 this is the minimum of f over positive c, so the sign of f there tells whether
        // a root exists. The slope is zero at this point, so Newton must not start on it.
        cd = -Rd / 3.0;
        const double f0 = f(cd);
        if (std::fabs(f0) < tol) {
          cd = std::max(cd, cmin);
          settled = true;
        } else if (f0 > 0.0) {
          // The minimum lies above zero: the outflow asked for exceeds what the interior can
          // deliver. For still water 1 m deep and g = 9.81 the limit is 0.928 m2/s, reached at h =
          // 0.444. The least depth is used, without a warning.
          cd = cmin;
          settled = true;
        }
      }
      if (!settled) {
        if (f(cd) < 0.0) {
          // Leaves the minimum on its right side, towards the larger root, which is the
          // subcritical one.
          for (int k = 0; k < 20 && !(f(cd) > 0.0); ++k) cd *= grow;
        } else {
          for (int k = 0; k < 20 && !(f(cd) < 0.0); ++k) cd *= shrink;
        }
        bool done = false;
        for (int k = 0; k < 20; ++k) {
          cd = cd - f(cd) / (6.0 * cd * cd + 2.0 * Rd * cd);
          if (std::fabs(f(cd)) < tol) {
            cd = std::max(cd, cmin);
            done = true;
            break;
          }
        }
        if (!done) {
          warn("the least depth is used");
          cd = cmin;
        }
      }
      c = static_cast<float>(cd);
    }
    h = c * c / gr;
    // Keeps the interior's invariant even when c was floored or a fallback was taken; h un equals
    // q just where c solves the cubic.
    un = R + 2.0f * c;
  }
  // After flow_column the ghost's tangential velocity is zero, so an inflow enters along the
  // normal.
  const float ut = un <= 0.0f ? fi.ut : ut_g;
  from_frame(g.data(), h, un, ut, n);
}

}  // namespace fvghostbc_mod

// CSV boundary update: the current values of a CSV-read boundary at the model time.  Every data
// column is interpolated linearly in time (held at its first and last record outside the
// table); then, by type family, a flow is shared over the faces of its nodestring, a
// stage-discharge relation is evaluated at the mean boundary level, sources are shaped over the
// layers of their cells and shared between cells by area, moving sources are relocated, or the
// translation velocity of a cyclone track is derived.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bc/fvbc_detail.hpp"
#include "bc/fvbc_mod.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

using fvbc_type::fvbc;
constexpr float eps = 1.1920929e-07f;
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();
constexpr size_t max_values = 100;

/// The interval of the record times that holds t: records j and j + 1 with weight w of the
/// second; j = 0 before the table (first record), j = n past it (last record).
struct interval {
  int32_t j = 0;
  double w = 0.0;
};

interval locate_time(const fv::farray<double>& time, double t) {
  const auto n = static_cast<int32_t>(time.size());
  if (n <= 1) return {0, 0.0};
  const std::span<const double> x(time.data(), static_cast<size_t>(n));
  const int32_t j = util_gen_mod::locate_d(x, t);
  if (j <= 0 || j >= n) return {j <= 0 ? 0 : n, 0.0};
  const double dx = time(j + 1) - time(j);
  // Two records at the same time bracket nothing: the later one holds from that time on.
  return {j, dx > 0.0 ? (t - time(j)) / dx : 1.0};
}

/// Row k of the table at the interval, as the time-series interpolation computes it: the
/// difference of the two records in single precision, the rest in double.
float value_at(const fv::farray<float, 2>& table, int64_t k, const interval& iv, int32_t n) {
  if (n < 1) return nanf;
  if (iv.j == 0) return table(k, 1);
  if (iv.j >= n) return table(k, n);
  const float dy = table(k, iv.j + 1) - table(k, iv.j);
  return static_cast<float>(static_cast<double>(table(k, iv.j)) + iv.w * static_cast<double>(dy));
}

/// Every data column of the table at the model time into v(1..).
int32_t interpolate_all(const fvbc& bc, const fv::farray<float, 2>& table, std::array<float, max_values>& v) {
  const auto nrec = static_cast<int32_t>(table.extent(2));
  const auto nd = static_cast<int32_t>(std::min<int64_t>(table.extent(1), max_values));
  const interval iv = locate_time(bc.time, fvglobal_mod::t);
  for (int32_t k = 1; k <= nd; ++k) v[static_cast<size_t>(k - 1)] = value_at(table, k, iv, nrec);
  return nd;
}

inline float depth(const fvcell_type::fvcell& cell, int32_t c) { return cell.U(1, cell.idx3(c)); }
inline float level(const fvcell_type::fvcell& cell, int32_t c) { return cell.Uprim(1, cell.idx3(c)); }
inline float pow15(float h) { return std::pow(h, 1.5f); }

/// Layer weights of cell c of a layered source (the work list keeps its capacity between calls).
std::span<const float> weights(const fvbc& bc, const fvcell_type::fvcell& cell, int32_t c, int32_t nl) {
  static thread_local std::vector<float> w;
  w.resize(static_cast<size_t>(std::max(nl, 0)));
  const fv::farray<float, 2>* table = bc.dat2d.size() >= 3 ? &bc.dat2d(3).x : nullptr;
  calculate_profile_weights(w, table, bc.vcoord, level(cell, c),
                            std::span<const float>(cell.dZ.ptr(cell.idx3(c)), static_cast<size_t>(nl)));
  return w;
}

/// A flow is held until its next refresh: it takes the series' mean over that interval rather
/// than the sample at its start, with what the intervals before delivered short of the series'
/// integral (see hold_rate).  One refreshed at an UPDATE DT of its own is held to its next
/// refresh; one refreshed in every step, over the step, whose length the refresh does not know
/// yet (the step is chosen after the boundaries): it takes the step before's, and the next
/// refresh makes up the difference.  A sample held over each step fell behind a rising series by
/// half its rise in a step, in every step: a flow ramped from 0 to 20 m3/s over 300 s delivered
/// 10 m3 less per second of the step.
void hold_flow(fvbc& bc, const fv::farray<float, 2>& table, int64_t row, float& v) {
  if (bc.time.size() < 1) return;
  const double t = fvglobal_mod::t;
  double t_to = t;
  if (bc.update_dt > 0.0) {
    t_to = std::max(bc.tnext + bc.update_dt, t);
  } else if (bc.hold.started && t == bc.hold.t_last) {
    // refreshed at this time already: a continued run's first refresh, at the restart's time,
    // after which the run that wrote the restart held this rate (held over no time, it would be
    // the sample, and the continued run's first step would take another flow)
    v = static_cast<float>(bc.hold.rate);
    return;
  } else if (bc.hold.started && t > bc.hold.t_last) {
    t_to = t + (t - bc.hold.t_last);
  }
  v = hold_rate(bc.hold, bc.time, table, row, t, t_to);
}

/// Q (101): the flow shared over the faces by width, or by width x depth^1.5.
void q_update(fvbc& bc, const fvcell_type::fvcell& cell) {
  std::array<float, max_values> v{};
  const int32_t nd = interpolate_all(bc, bc.dat2d(2).x, v);
  const fvbc_type::bc_nodestring& ns = bc.ns(1);
  fv::farray<float, 2>& x = bc.dat2d(1).x;
  const int32_t st = bc.subtype;
  if (st < 1 || st > 4) return;
  hold_flow(bc, bc.dat2d(2).x, 1, v[0]);
  const float Q = v[0];
  float S = 0.0f;
  if (st >= 3) {
    for (int32_t j = 1; j <= ns.nface; ++j) {
      if (ns.cells(j) > 0) S += ns.flen(j) * pow15(depth(cell, ns.cells(j)));
    }
  }
  const bool by_depth = st >= 3 && S > eps;
  for (int32_t j = 1; j <= ns.nface; ++j) {
    const int32_t c = ns.cells(j);
    // A segment without an interior cell takes no share: it has no depth and no length.
    float q = 0.0f;
    if (c > 0) {
      if (by_depth) {
        q = Q * ns.flen(j) * pow15(depth(cell, c)) / S;
      } else if (ns.length > 0.0f) {
        q = Q * ns.flen(j) / ns.length;
      }
    }
    x(1, j) = q;
    for (int32_t r = 2; r <= std::min<int32_t>(static_cast<int32_t>(x.extent(1)), nd); ++r) {
      x(r, j) = v[static_cast<size_t>(r - 1)];
    }
  }
}

/// HQ/QH (113): the tabulated flow at the depth-weighted mean level of the wet faces.
void hq_update(fvbc& bc, const fvcell_type::fvcell& cell) {
  const fvbc_type::bc_nodestring& ns = bc.ns(1);
  fv::farray<float, 2>& x = bc.dat2d(1).x;
  const fv::farray<float, 2>& table = bc.dat2d(2).x;
  float A = 0.0f, B = 0.0f;
  for (int32_t j = 1; j <= ns.nface; ++j) {
    const int32_t c = ns.cells(j);
    if (c < 1 || !fv::is_true(cell.stat(c))) continue;
    A += ns.flen(j) * depth(cell, c);
    B += ns.flen(j) * depth(cell, c) * level(cell, c);
  }
  float Q = 0.0f;
  if (A > eps && table.extent(2) > 0) {
    static thread_local std::vector<float> hs, qs;
    const auto n = static_cast<size_t>(table.extent(2));
    hs.resize(n);
    qs.resize(n);
    for (size_t r = 0; r < n; ++r) {
      hs[r] = table(1, static_cast<int64_t>(r + 1));
      qs[r] = table(2, static_cast<int64_t>(r + 1));
    }
    Q = util_gen_mod::interp1_rs(hs, qs, B / A);
  }
  // The rating's flow is shared among the wet faces alone: were a dry face to keep its share, the
  // boundary would pass a fraction of the rating's flow and hold the level above the rating (on a
  // channel between dry floodplains, by the floodplains' share of the line).
  const int32_t st = bc.subtype;
  if (st < 1 || st > 4) return;
  const float hwet = fvglobal_mod::hwet;
  const bool by_depth = st >= 3;
  const auto weight = [&](int32_t j) {
    const int32_t c = ns.cells(j);
    if (c < 1 || !(depth(cell, c) > hwet)) return 0.0f;
    return by_depth ? ns.flen(j) * pow15(depth(cell, c)) : ns.flen(j);
  };
  float S = 0.0f;
  for (int32_t j = 1; j <= ns.nface; ++j) S += weight(j);
  for (int32_t j = 1; j <= ns.nface; ++j) x(1, j) = S > eps ? Q * weight(j) / S : 0.0f;
}

/// WL, WLS, OBC, SCALAR (102-105): levels, velocities and scalars per (face, layer) column.
void obc_update(fvbc& bc) {
  std::array<float, max_values> v{};
  const int32_t nd = interpolate_all(bc, bc.dat2d(2).x, v);
  const fvbc_type::bc_nodestring& ns = bc.ns(1);
  fv::farray<float, 2>& x = bc.dat2d(1).x;
  const auto nrow = static_cast<int32_t>(x.extent(1));
  const int64_t ncol = x.extent(2);
  auto vv = [&](int32_t k) { return k <= nd ? v[static_cast<size_t>(k - 1)] : nanf; };
  switch (bc.code) {
    case 102:
      for (int64_t j = 1; j <= ncol; ++j) {
        x(1, j) = vv(1);
        x(2, j) = nanf;
        x(3, j) = nanf;
        for (int32_t m = 1; m + 3 <= nrow; ++m) x(3 + m, j) = vv(1 + m);
      }
      break;
    case 103:
      for (int32_t f = 1; f <= ns.nface; ++f) {
        const float s = ns.length > 0.0f ? ns.chain(f) / ns.length : 0.0f;
        for (int32_t l = 0; l < ns.nl(f); ++l) {
          const int32_t j = ns.first(f) + l;
          x(1, j) = vv(1) + s * (vv(2) - vv(1));
          for (int32_t m = 1; m + 3 <= nrow; ++m)
            x(3 + m, j) = vv(2 * m + 1) + s * (vv(2 * m + 2) - vv(2 * m + 1));
        }
      }
      break;
    case 104:
      for (int64_t j = 1; j <= ncol; ++j) {
        for (int32_t k = 1; k <= std::min(nrow, nd); ++k) x(k, j) = vv(k);
      }
      break;
    default:  // 105
      for (int64_t j = 1; j <= ncol; ++j) {
        for (int32_t k = 1; k + 3 <= nrow && k <= nd; ++k) x(k + 3, j) = vv(k);
      }
      break;
  }
}

/// Column of layer l (from 0) of entry i of a cell part in the current values: the (cell, layer)
/// list, or the (cell, layer face) list of the turbulence sources, whose columns run one further
/// per cell.
inline int64_t source_column(int32_t code, const fvbc_type::bc_cell& part, int64_t i, int32_t l) {
  const bool faces = code % 10 == 5;
  return part.first(i) + (faces ? i - 1 : 0) + l;
}

/// Point and polygon sources (301-305, 351-355).
void source_update(fvbc& bc, const fvcell_type::fvcell& cell) {
  std::array<float, max_values> v{};
  const int32_t nd = interpolate_all(bc, bc.dat2d(2).x, v);
  if (bc.code == 301 || bc.code == 351) hold_flow(bc, bc.dat2d(2).x, 1, v[0]);
  fvbc_type::bc_cell& part = *bc.cell;
  fv::farray<float, 2>& x = bc.dat2d(1).x;
  const int32_t kind = bc.code % 10;
  const auto nrow = static_cast<int32_t>(x.extent(1));
  for (int64_t i = 1; i <= part.ncell; ++i) {
    const int32_t c = part.cells(i);
    if (c < 1) continue;
    if (kind == 3) {  // bed fluxes: area share only
      const float a = part.area(i) / part.total_area;
      for (int32_t k = 1; k <= std::min(nrow, nd); ++k) x(k, i) = v[static_cast<size_t>(k - 1)] * a;
      continue;
    }
    const std::span<const float> w = weights(bc, cell, c, part.nl(i));
    const float a = part.area(i) / part.total_area;
    for (int32_t l = 0; l < part.nl(i); ++l) {
      const int64_t j = source_column(bc.code, part, i, l);
      const double wa = static_cast<double>(w[static_cast<size_t>(l)]) * static_cast<double>(a);
      if (kind == 1) {
        x(1, j) = static_cast<float>(static_cast<double>(v[0]) * wa);
        for (int32_t r = 2; r <= std::min(nrow, nd); ++r) x(r, j) = v[static_cast<size_t>(r - 1)];
      } else {
        for (int32_t k = 1; k <= std::min(nrow, nd); ++k) {
          x(k, j) = static_cast<float>(static_cast<double>(v[static_cast<size_t>(k - 1)]) * wa);
        }
      }
    }
  }
}

/// Moving sources (701-705): relocate, then shape over the layers of the new cell.
void moving_update(fvbc& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node) {
  std::array<float, max_values> v{};
  const int32_t nd = interpolate_all(bc, bc.dat2d(2).x, v);
  if (nd < 2) return;
  double X = v[0], Y = v[1];
  if (fvglobal_mod::spherical) {
    X = detail::deg_to_rad(X);
    Y = detail::deg_to_rad(Y);
  }
  fvbc_type::bc_cell& part = *bc.cell;
  const int32_t c = fvcell_mod::fvcell_find_containing_cell(X, Y, cell, node, part.cells(1));
  if (c == 0) return;  // outside the mesh: keep the last cell and values
  // The boundary cells came from the device before the update, the new cell among them only if
  // it was a boundary cell already: its level and layers must come whole.
  if (c != part.cells(1)) fvc_fields::pull_each(cell.dZ, cell.Uprim);
  part.cells(1) = c;
  part.idx3(1) = cell.idx3(c);
  part.area(1) = cell.A(c);
  part.total_area = part.area(1);
  fv::farray<float, 2>& x = bc.dat2d(1).x;
  const auto nrow = static_cast<int32_t>(x.extent(1));
  if (bc.code == 703) {
    for (int32_t k = 3; k <= nd && k - 2 <= nrow; ++k) x(k - 2, 1) = v[static_cast<size_t>(k - 1)];
    return;
  }
  const int32_t nl = cell.NL(c);
  for (int64_t i = 1; i <= part.nl.size(); ++i) part.nl(i) = nl;
  // Columns past the new cell's layers would still hold the old cell's deeper values.
  for (int64_t j = nl + 1; j <= x.extent(2); ++j) {
    for (int32_t r = 1; r <= nrow; ++r) x(r, j) = 0.0f;
  }
  const std::span<const float> w = weights(bc, cell, c, nl);
  for (int32_t l = 1; l <= nl; ++l) {
    const double wl = w[static_cast<size_t>(l - 1)];
    if (bc.code == 701) {
      x(1, l) = static_cast<float>(static_cast<double>(nd >= 3 ? v[2] : nanf) * wl);
      for (int32_t k = 4; k <= nd && k - 2 <= nrow; ++k) x(k - 2, l) = v[static_cast<size_t>(k - 1)];
    } else {
      for (int32_t k = 3; k <= nd && k - 2 <= nrow; ++k) {
        x(k - 2, l) = static_cast<float>(static_cast<double>(v[static_cast<size_t>(k - 1)]) * wl);
      }
    }
  }
}

/// CYC_HOLLAND (401): the track values, then the translation velocity of the centre.
void cyclone_update(fvbc& bc) {
  std::array<float, max_values> v{};
  const fv::farray<float, 2>& table = bc.dat2d(1).x;
  const int32_t nd = interpolate_all(bc, table, v);
  fv::farray<float>& x = bc.dat1d(1).x;
  for (int32_t k = 1; k <= std::min(nd, 12); ++k) x(k) = v[static_cast<size_t>(k - 1)];
  if (fvglobal_mod::spherical) {
    x(1) = x(1) / 180.0f * 3.1415927f;
    x(2) = x(2) / 180.0f * 3.1415927f;
  }
  const auto n = static_cast<int32_t>(bc.time.size());
  const double t = fvglobal_mod::t;
  if (n >= 2 && t > bc.time(1) && t < bc.time(n)) {
    const int32_t i =
        util_gen_mod::locate_d(std::span<const double>(bc.time.data(), static_cast<size_t>(n)), t);
    const double dt = bc.time(i + 1) - bc.time(i);
    const double dX = static_cast<double>(table(1, i + 1)) - table(1, i);
    const double dY = static_cast<double>(table(2, i + 1)) - table(2, i);
    if (fvglobal_mod::spherical) {
      const double D = util_geo_mod::distance_r(table(1, i), table(2, i), table(1, i + 1), table(2, i + 1),
                                                fvglobal_mod::radius, true);
      const double Lg = std::max(std::sqrt(dX * dX + dY * dY), static_cast<double>(eps));
      x(13) = static_cast<float>(dX / dt * (D / Lg));
      x(14) = static_cast<float>(dY / dt * (D / Lg));
    } else {
      x(13) = static_cast<float>(dX / dt);
      x(14) = static_cast<float>(dY / dt);
    }
    // THETMAX and DELTAFM hold from the record at or before the model time.
    x(9) = table(9, i);
    x(10) = table(10, i);
  } else {
    const int32_t r = (n < 1 || t <= bc.time(1)) ? 1 : n;
    x(13) = 0.0f;
    x(14) = 0.0f;
    if (table.extent(2) >= r) {
      x(9) = table(9, r);
      x(10) = table(10, r);
    }
  }
}

}  // namespace

void csv_update(fvbc& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node) {
  const int32_t code = bc.code;
  if (code == 101) {
    q_update(bc, cell);
  } else if (code == 113) {
    hq_update(bc, cell);
  } else if (code >= 102 && code <= 105) {
    obc_update(bc);
  } else if (code >= 201 && code <= 299) {
    std::array<float, max_values> v{};
    const int32_t nd = interpolate_all(bc, bc.dat2d(1).x, v);
    if (code == 202) hold_flow(bc, bc.dat2d(1).x, 1, v[0]);
    fv::farray<float>& x = bc.dat1d(1).x;
    for (int32_t k = 1; k <= std::min<int32_t>(nd, static_cast<int32_t>(x.size())); ++k)
      x(k) = v[static_cast<size_t>(k - 1)];
  } else if ((code >= 301 && code <= 305) || (code >= 351 && code <= 355)) {
    if (bc.cell) source_update(bc, cell);
  } else if (code == 401) {
    cyclone_update(bc);
  } else if (code >= 701 && code <= 705) {
    if (bc.cell) moving_update(bc, cell, node);
  }
}

}  // namespace fvbc_mod

// Goutal and Maurel's steady flows over a bump in a frictionless channel (the SWASHES
// collection, Delestre et al. 2013): a channel 25 m long and 0.5 m wide with walls at its sides,
// a bed z = 0.2 - 0.05 (x - 10)^2 for 8 m < x < 12 m (0 elsewhere), fed with a discharge q per
// unit width at its west end.  The model files as a user writes them, and the exact depths: from
// Bernoulli's equation over each cell's own bed level, critical at the crest on the transcritical
// branches, and for the shock the jump where the supercritical depth's conjugate (the momentum
// balance across the jump) meets the subcritical branch of the downstream level.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace bump {

constexpr double g = 9.81;  // the program's default gravity
constexpr double length = 25.0, width = 0.5;
// Far from the origin, as surveyed coordinates are.
constexpr double x0 = 300000.0, y0 = 6000000.0;

inline double bed(double x) { return x > 8.0 && x < 12.0 ? 0.2 - 0.05 * (x - 10.0) * (x - 10.0) : 0.0; }

/// Depth of energy head e over bed z on the sub- or supercritical branch (bisection) [m].
inline double root(double q, double e, double z, bool super) {
  const double hc = std::cbrt(q * q / g);
  const auto f = [&](double h) { return h + z + q * q / (2.0 * g * h * h) - e; };
  if (f(hc) >= 0.0) return hc;
  double lo = super ? 1e-6 : hc, hi = super ? hc : 50.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    // f falls towards hc on the supercritical branch and rises beyond it on the subcritical one
    if ((f(mid) > 0.0) == super) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

/// The exact steady state of a case: discharge q [m2 s-1] and, for a subcritical outflow, the
/// downstream depth hd [m] (0: the flow leaves supercritical).
struct exact {
  double q, hd;
  double e_crit, e_down = 0.0;  ///< energy heads: critical at the crest, downstream [m]
  double xs = 0.0;              ///< jump position, when there is one [m]
  bool shock;

  exact(double q_, double hd_, bool shock_) : q(q_), hd(hd_), shock(shock_) {
    e_crit = 1.5 * std::cbrt(q * q / g) + 0.2;
    if (hd > 0.0) e_down = hd + q * q / (2.0 * g * hd * hd);
    if (!shock) return;
    double lo = 10.0, hi = 12.0;
    for (int k = 0; k < 100; ++k) {
      const double mid = 0.5 * (lo + hi);
      if (misfit(mid) > 0.0) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    xs = 0.5 * (lo + hi);
  }
  /// Conjugate of the supercritical depth at x less the subcritical depth there [m].
  double misfit(double x) const {
    const double h1 = root(q, e_crit, bed(x), true);
    const double fr = q / (h1 * std::sqrt(g * h1));
    return 0.5 * h1 * (std::sqrt(1.0 + 8.0 * fr * fr) - 1.0) - root(q, e_down, bed(x), false);
  }
  /// Depth at x over a bed z [m].
  double depth(double x, double z) const {
    if (x <= 10.0) return root(q, e_crit, z, false);
    if (!shock || x < xs) return root(q, e_crit, z, true);
    return root(q, e_down, z, false);
  }
};

/// The channel's mesh: nx by ny cells of dx by 0.5/ny, or each cut into two triangles by its
/// south-west to north-east diagonal; cells row by row from the south-west corner, the two
/// triangles of a square south-east one first.  Nodestring 1 along the west end, 2 along the east.
struct channel {
  double dx = 0.1;
  int ny = 5;
  bool triangles = false;

  int nx() const { return static_cast<int>(std::lround(length / dx)); }
  int per() const { return triangles ? 2 : 1; }
  int cells() const { return nx() * ny * per(); }
  /// Centroid distance from the west end of cell c (0-based) [m].
  double x(int c) const {
    const int i = (c / per()) % nx();
    if (!triangles) return (i + 0.5) * dx;
    return (i + (c % 2 == 0 ? 2.0 / 3.0 : 1.0 / 3.0)) * dx;
  }
  int row(int c) const { return c / (per() * nx()); }

  std::string text() const {
    std::ostringstream s;
    s << "MESH2D\n";
    const int n = nx();
    int id = 0;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < n; ++i) {
        const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
        if (triangles) {
          s << "E3T " << ++id << ' ' << a << ' ' << b << ' ' << c << " 1\n";
          s << "E3T " << ++id << ' ' << a << ' ' << c << ' ' << d << " 1\n";
        } else {
          s << "E4Q " << ++id << ' ' << a << ' ' << b << ' ' << c << ' ' << d << " 1\n";
        }
      }
    }
    s.precision(12);
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= n; ++i) {
        s << "ND " << j * (n + 1) + i + 1 << ' ' << x0 + i * dx << ' ' << y0 + j * (width / ny) << ' '
          << bed(i * dx) << '\n';
      }
    }
    for (int i : {0, n}) {
      s << "NS";
      for (int j = 0; j <= ny; ++j) s << ' ' << (j == ny ? "-" : "") << j * (n + 1) + i + 1;
      s << ' ' << (i == 0 ? 1 : 2) << '\n';
    }
    return s.str();
  }
};

/// A model of the channel in m: the inflow q [m2 s-1], the outflow ("ZG" or a level "WL" at
/// level [m]), the spatial order, the run's end [s] and output interval [s], and the initial
/// state: a level at rest, or (ic non-empty) an "ID,WL,U,V" file.  Results in bump.nc: D, ZB, V.
struct setup {
  channel mesh;
  double q = 0.18;
  std::string outflow = "WL";
  double level = 0.33;
  int order = 1;
  double end = 180.0, interval = 36.0;
  double initial_level = 0.33;
  std::string ic;
};

inline void write(const e2e::model& m, const setup& s) {
  m.write("mesh.2dm", s.mesh.text());
  std::ostringstream q;
  q.precision(9);
  q << "TIME,Q\n0.0," << s.q * width << "\n1000.0," << s.q * width << "\n";
  m.write("q.csv", q.str());
  std::ostringstream c;
  c.precision(12);
  c << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << s.end / 3600.0
    << "\nTIMESTEP LIMITS == 0.0001, 1.0\nMODE SPLIT == 0\nSPATIAL ORDER == " << s.order
    << "\nINCLUDE BED FRICTION == 0\n";
  if (s.ic.empty()) {
    c << "INITIAL WATER LEVEL == " << s.initial_level << "\n";
  } else {
    m.write("ic.csv", s.ic);
    c << "INITIAL CONDITION 2D == ic.csv\n";
  }
  c << "BC == Q, 1, q.csv\nEND BC\n";
  if (s.outflow == "ZG") {
    c << "BC == ZG, 2\nEND BC\n";
  } else {
    std::ostringstream w;
    w.precision(9);
    w << "TIME,WL\n0.0," << s.level << "\n1000.0," << s.level << "\n";
    m.write("wl.csv", w.str());
    c << "BC == WL, 2, wl.csv\nEND BC\n";
  }
  c << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, ZB, V\nOUTPUT INTERVAL == " << s.interval << "\nEND OUTPUT\n";
  m.write("bump.fvc", c.str());
}

/// The exact state as an initial-condition file, over the bed level of each cell's nodes.
inline std::string exact_ic(const channel& ch, const exact& ex) {
  std::ostringstream s;
  s.precision(9);
  s << "ID,WL,U,V\n";
  for (int c = 0; c < ch.cells(); ++c) {
    const int i = (c / ch.per()) % ch.nx();
    const double za = bed(i * ch.dx), zb = bed((i + 1) * ch.dx);
    const double z = ch.triangles ? (za + zb + (c % 2 == 0 ? zb : za)) / 3.0 : 0.5 * (za + zb);
    const double h = ex.depth(ch.x(c), z);
    s << c + 1 << ',' << z + h << ',' << ex.q / h << ",0\n";
  }
  return s.str();
}

/// Measures of one output record against the exact state.
struct measures {
  double l1 = 0.0;      ///< relative L1 error of the depth [nondim]
  double spread = 0.0;  ///< largest depth difference across the channel [m]
  double vmax = 0.0;    ///< largest cross velocity [m s-1]
  double jump = NAN;    ///< jump position, mean over the rows [m]
  double crest = 0.0;   ///< depth of the cells nearest the crest, mean over the rows [m]
  double down = 0.0;    ///< depth at 23 m, mean over the rows [m]
};

inline measures measure(const channel& ch, const exact& ex, const e2e::nc_data& D, const e2e::nc_data& ZB,
                        const e2e::nc_data& VY, long rec) {
  measures r;
  const int n = ch.cells(), nrow = ch.nx() * ch.per();
  double err = 0.0, vol = 0.0;
  for (int c = 0; c < n; ++c) {
    const double hx = ex.depth(ch.x(c), ZB.at(rec, static_cast<size_t>(c)));
    err += std::fabs(D.at(rec, static_cast<size_t>(c)) - hx);
    vol += hx;
    r.vmax = std::max(r.vmax, std::fabs(VY.at(rec, static_cast<size_t>(c))));
  }
  r.l1 = err / vol;
  const auto d = [&](int j, int m) { return D.at(rec, static_cast<size_t>(j * nrow + m)); };
  for (int m = 0; m < nrow; ++m) {
    double lo = d(0, m), hi = lo;
    for (int j = 1; j < ch.ny; ++j) {
      lo = std::min(lo, d(j, m));
      hi = std::max(hi, d(j, m));
    }
    r.spread = std::max(r.spread, hi - lo);
  }
  const auto nearest = [&](double x) {
    int best = 0;
    for (int m = 1; m < nrow; ++m) {
      if (std::fabs(ch.x(m) - x) < std::fabs(ch.x(best) - x)) best = m;
    }
    return best;
  };
  const int mc = nearest(10.0), md = nearest(23.0);
  for (int j = 0; j < ch.ny; ++j) {
    r.crest += d(j, mc) / ch.ny;
    r.down += d(j, md) / ch.ny;
  }
  if (ex.shock) {
    // per row: where the depth first rises through the mean of the conjugate depths past the crest
    const double mid = 0.5 * (root(ex.q, ex.e_crit, bed(ex.xs), true) + root(ex.q, ex.e_down, bed(ex.xs), false));
    double sum = 0.0;
    int rows = 0;
    for (int j = 0; j < ch.ny; ++j) {
      for (int m = 1; m < nrow; ++m) {
        if (ch.x(m) > 10.2 && d(j, m - 1) < mid && mid <= d(j, m)) {
          const double xa = ch.x(m - 1), xb = ch.x(m);
          sum += xa + (mid - d(j, m - 1)) / (d(j, m) - d(j, m - 1)) * (xb - xa);
          ++rows;
          break;
        }
      }
    }
    if (rows == ch.ny) r.jump = sum / rows;
  }
  return r;
}

}  // namespace bump

// Smooth steady flow over a bump in a frictionless channel 25 m long with walls at its sides
// (Goutal and Maurel's cases, as in the SWASHES collection): the bed z = 0.2 - 0.05 (x - 10)^2 for
// 8 m < x < 12 m, a discharge q per unit width fed at the west end.  Subcritical flow (q = 4.42
// m2/s, level 2 m at the east end) and transcritical flow without a shock (q = 1.53 m2/s,
// critical at the crest, supercritical behind it) against the depth of Bernoulli's equation over
// each cell's bed, at first and second order, with the discharge, the energy head and the mirror
// symmetry of the channel.  Each run starts from the exact state and runs 72 s, some twenty
// crossings of the slowest wave, to the scheme's own steady state.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/bump_cases.hpp"
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

using bump::bed;
using bump::g;
using bump::length;
using bump::width;

/// Depth of energy head e over bed z on the subcritical or the supercritical branch.
double bernoulli_depth(double q, double e, double z, bool supercritical) { return bump::root(q, e, z, supercritical); }

struct flow {
  double q;         // discharge per unit width [m2/s]
  double level;     // level at the east end [m]; below the flow for a supercritical outflow
  bool transcritical;

  /// The exact depth at distance x from the west end over bed z: the subcritical branch of the
  /// downstream head, or the branches of the head that passes the crest critically.
  double depth(double x, double z) const {
    if (!transcritical) return bernoulli_depth(q, level + q * q / (2.0 * g * level * level), z, false);
    const double e_crit = 1.5 * std::cbrt(q * q / g) + 0.2;
    return bernoulli_depth(q, e_crit, z, x > 10.0);
  }
};

const flow subcritical{4.42, 2.0, false}, transcritical{1.53, 0.0, true};

struct measure {
  double l1 = 0.0;      ///< relative L1 error of the depth
  double q_err = 0.0;   ///< largest relative error of the discharge h u
  double e_up = 0.0, e_down = 0.0;  ///< energy head at 2 m and at 23 m, mean over the rows
  double mirror = 0.0;  ///< largest depth difference between cells mirrored about the centre line
  double l1c = 0.0;     ///< relative L1 error of the depth against Bernoulli's over the smooth bed at the centroid
};

/// Runs the flow on squares of side dx, ny across (cut into two triangles each on a triangle
/// mesh), and measures its final record.  With `cell_file` the mesh's vertices stand at 0 and a
/// cell elevation file gives each cell its bed (as a grid of elevations would).
measure run(const flow& c, double dx, int ny, int order, bool triangles, bool cell_file = false) {
  model m;
  basin b;
  b.nx = static_cast<int>(std::lround(length / dx));
  b.ny = ny;
  b.h = length / b.nx;
  b.triangles = triangles;
  b.west_nodestring = b.east_nodestring = true;
  const double dy = width / ny;
  // the basin's cells are square: stretch its rows to the channel's width
  std::string mesh = b.text();
  {
    std::ostringstream out;
    std::istringstream in(mesh);
    std::string line;
    out.precision(10);
    while (std::getline(in, line)) {
      if (line.rfind("ND ", 0) == 0) {
        std::istringstream f(line.substr(3));
        long id;
        double x, y, z;
        f >> id >> x >> y >> z;
        const long col = (id - 1) % (b.nx + 1), row = (id - 1) / (b.nx + 1);
        out << "ND " << id << ' ' << b.x0 + col * b.h << ' ' << b.y0 + row * dy << ' '
            << (cell_file ? 0.0 : bed(col * b.h)) << '\n';
      } else {
        out << line << '\n';
      }
    }
    mesh = out.str();
  }
  m.write("mesh.2dm", mesh);
  // the exact state over each cell's bed, the mean of its vertices' beds
  std::ostringstream ic, zb_file;
  ic.precision(9);
  zb_file.precision(10);
  ic << "ID,WL,U,V\n";
  zb_file << "ID,Z\n";
  int id = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < b.nx; ++i) {
      const double za = bed(i * b.h), zb = bed((i + 1) * b.h);
      for (int t = 0; t < (triangles ? 2 : 1); ++t) {
        const double z = triangles ? (za + zb + (t == 0 ? zb : za)) / 3.0 : 0.5 * (za + zb);
        const double x = triangles ? (i + (t == 0 ? 2.0 / 3.0 : 1.0 / 3.0)) * b.h : (i + 0.5) * b.h;
        const double h = c.depth(x, z);
        ic << ++id << ',' << z + h << ',' << c.q / h << ",0\n";
        zb_file << id << ',' << z << '\n';
      }
    }
  }
  m.write("ic.csv", ic.str());
  m.write("zb.csv", zb_file.str());
  m.write("q.csv", "TIME,Q\n0.0," + std::to_string(c.q * width) + "\n1.0," + std::to_string(c.q * width) + "\n");
  m.write("wl.csv", "TIME,WL\n0.0," + std::to_string(c.level) + "\n1.0," + std::to_string(c.level) + "\n");
  const double t_end = 72.0;
  m.write("bump.fvc",
          e2e::control(e2e::default_cfl + "SPATIAL ORDER == " + std::to_string(order) +
                           (cell_file ? "\nCELL ELEVATION FILE == zb.csv, CELL_ID" : "") +
                           "\nINCLUDE BED FRICTION == 0\nINITIAL CONDITION 2D == ic.csv\n"
                           "BC == Q, 1, q.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n"
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, ZB, V\nOUTPUT INTERVAL == " +
                           std::to_string(t_end) + "\nEND OUTPUT\n",
                       t_end / 3600.0));
  const e2e::result r = m.run("bump.fvc", 2);
  measure out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data D = e2e::nc_read(m.file("bump.nc"), "D"), Z = e2e::nc_read(m.file("bump.nc"), "ZB");
  const e2e::nc_data U = e2e::nc_read(m.file("bump.nc"), "V_x");
  const int per = triangles ? 2 : 1;
  const size_t n = static_cast<size_t>(b.nx) * ny * per;
  if (D.n != n || D.records() < 2) {
    ADD_FAILURE() << "no final record in bump.nc";
    out.l1 = out.q_err = 1e30;
    return out;
  }
  double err = 0.0, sum = 0.0, errc = 0.0;
  const auto at = [&](int j, int i, int t) { return (static_cast<size_t>(j) * b.nx + i) * per + t; };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < b.nx; ++i) {
      for (int t = 0; t < per; ++t) {
        const size_t k = at(j, i, t);
        const double x = triangles ? (i + (t == 0 ? 2.0 / 3.0 : 1.0 / 3.0)) * b.h : (i + 0.5) * b.h;
        const double h = D.at(-1, k), hx = c.depth(x, Z.at(-1, k));
        err += std::fabs(h - hx);
        errc += std::fabs(h - c.depth(x, bed(x)));
        sum += hx;
        out.q_err = std::max(out.q_err, std::fabs(h * U.at(-1, k) - c.q) / c.q);
        // the mirror image of a square's row j is row ny - 1 - j
        if (!triangles) out.mirror = std::max(out.mirror, std::fabs(h - D.at(-1, at(ny - 1 - j, i, t))));
      }
    }
  }
  out.l1 = err / sum;
  out.l1c = errc / sum;
  const auto head = [&](double x) {
    const int i = std::min(b.nx - 1, static_cast<int>(x / b.h));
    double e = 0.0;
    for (int j = 0; j < ny; ++j) {
      const size_t k = at(j, i, 0);
      e += D.at(-1, k) + Z.at(-1, k) + U.at(-1, k) * U.at(-1, k) / (2.0 * g);
    }
    return e / ny;
  };
  out.e_up = head(2.0);
  out.e_down = head(23.0);
  return out;
}

// Before the side depths followed the energy head where the bed steps, second order on squares
// of 0.25 m gave the subcritical flow an L1 error of 4.5e-4 against 1.2e-6 at first order, with
// the discharge off by 3.9e-3, and the transcritical flow 1.0e-2 against 2.9e-3 with its head
// rising by 0.013 m along the channel; the error of both only halved with the cells.

// Second order takes the bed's slope within the cells (docs/solver.md), so its steady state is no
// longer the one over the cells' stepped beds, which first order meets to the rounding; against the
// smooth bed both converge at second order.  With the bed stepped and the side depths from the
// energy head, second order met the stepped state too (L1 1.2e-6, discharge within 1e-5).  With
// the side beds of the vertices' means and the level's gradient from the levels alone, second
// order on 0.1 m squares was half as accurate as first order over the smooth bed (3.0e-5 against
// 1.57e-5) and its discharge uneven by 9.8e-5, at the bump's feet and crest.

TEST(BumpSmooth, SubcriticalSecondOrderIsAtLeastAsAccurateAsFirstWithAUniformDischarge) {
  measure second[2];
  int r = 0;
  for (const double dx : {0.2, 0.1}) {
    const measure first = run(subcritical, dx, 2, 1, false);
    second[r] = run(subcritical, dx, 2, 2, false);
    EXPECT_LT(first.l1, 3e-6) << "dx " << dx;
    // over the smooth bed 5.6e-5 and 1.38e-5 against the first order's 6.3e-5 and 1.57e-5
    EXPECT_LE(second[r].l1c, first.l1c) << "dx " << dx << ", first order " << first.l1c;
    EXPECT_LT(second[r].q_err, dx * 1e-4) << "dx " << dx;  // 2.0e-5, 4.3e-6
    EXPECT_NEAR(second[r].e_down, second[r].e_up, 1e-4) << "dx " << dx;
    std::cout << "subcritical dx " << dx << ": L1 over the smooth bed " << first.l1c << " / " << second[r].l1c
              << ", discharge " << second[r].q_err << "\n";
    ++r;
  }
  EXPECT_LT(second[1].l1c, second[0].l1c / 3.5) << second[0].l1c << " -> " << second[1].l1c;
  EXPECT_LT(second[1].q_err, second[0].q_err / 3.0) << second[0].q_err << " -> " << second[1].q_err;
}

TEST(BumpSmooth, CellsGivenTheirBedsOtherwiseKeepTheVerticesMeans) {
  // The mesh's vertices at 0 and the bump in a cell elevation file: the vertices keep the means of
  // their cells' beds, as before the side beds of deep water took the mesh's elevations (3.0e-5
  // over the smooth bed, the discharge within 9.1e-5 on 0.1 m squares); taken at the mesh's 0
  // where the water is deep enough, they lowered the side beds of the bump's flanks to the level
  // bed (1.0e-3 and 1.6e-3)
  const measure first = run(subcritical, 0.1, 2, 1, false, true), second = run(subcritical, 0.1, 2, 2, false, true);
  EXPECT_LT(first.l1, 3e-6);
  EXPECT_LT(second.l1c, 2.2 * first.l1c) << "first order " << first.l1c;
  EXPECT_LT(second.q_err, 2e-4);
  std::cout << "cell elevation file: L1 over the smooth bed " << first.l1c << " / " << second.l1c << ", discharge "
            << second.q_err << "\n";
}

TEST(BumpSmooth, TranscriticalSecondOrderConvergesAndKeepsItsHead) {
  measure second[2];
  int r = 0;
  for (const double dx : {0.25, 0.125}) {
    const measure first = run(transcritical, dx, 2, 1, false);
    second[r] = run(transcritical, dx, 2, 2, false);
    // 7.4e-4 and 2.1e-4 against 2.9e-3 and 7.7e-4 (2.4e-3 and 6.4e-4 before the level's
    // gradient at the bed's kinks and crest followed the head)
    EXPECT_LT(second[r].l1, 0.5 * first.l1) << "dx " << dx << ", first order " << first.l1;
    EXPECT_LT(second[r].l1c, first.l1c) << "dx " << dx << ", first order " << first.l1c;
    // beside the critical crest: 1.4e-4 and 3.1e-5 (4.7e-3 and 3.2e-3 before)
    EXPECT_LT(second[r].q_err, 3e-4) << "dx " << dx;
    EXPECT_NEAR(second[r].e_down, second[r].e_up, 1e-3) << "dx " << dx;
    std::cout << "transcritical dx " << dx << ": L1 " << first.l1 << " / " << second[r].l1 << ", discharge "
              << second[r].q_err << ", heads " << second[r].e_up << " -> " << second[r].e_down << "\n";
    ++r;
  }
  // the critical crest bounds both orders; halving the cells cuts the error by more than three
  EXPECT_LT(second[1].l1, second[0].l1 / 3.0) << second[0].l1 << " -> " << second[1].l1;
  EXPECT_LT(second[1].q_err, second[0].q_err / 3.0) << second[0].q_err << " -> " << second[1].q_err;
}

TEST(BumpSmooth, SecondOrderKeepsTheChannelMirrorSymmetric) {
  // five rows of cells 0.25 m by 0.1 m: the rows beside the two walls mirror each other
  const measure m = run(subcritical, 0.25, 5, 2, false);
  // 2.4e-7 m (1.3e-5 over the vertices' means with the level's gradient from the levels alone,
  // 3e-7 with the bed stepped, 1.1e-4 before its head's side depths)
  EXPECT_LT(m.mirror, 1e-5);
  std::cout << "rows mirrored to " << m.mirror << " m\n";
}

TEST(BumpSmooth, SecondOrderOnTrianglesIsMoreAccurateThanFirstOrder) {
  // right triangles, their diagonals all one way: the flow crosses faces at 45 degrees; second
  // order 1.6e-5 and 3.1e-4 against 1.75e-4 and 2.2e-3 (6.7e-5 and 2.0e-3 before the level's
  // gradient at the bed's kinks and crest followed the head)
  for (const flow* c : {&subcritical, &transcritical}) {
    const measure first = run(*c, 0.25, 2, 1, true), second = run(*c, 0.25, 2, 2, true);
    EXPECT_LT(second.l1, 0.3 * first.l1) << (c->transcritical ? "transcritical" : "subcritical");
    std::cout << (c->transcritical ? "transcritical" : "subcritical") << " on triangles: L1 " << first.l1
              << " / " << second.l1 << "\n";
  }
}

}  // namespace

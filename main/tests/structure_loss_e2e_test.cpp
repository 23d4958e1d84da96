// The head loss of a linked-zone structure in a steady flow.  A channel 40 m long and 10 m wide,
// 2 m deep between water-level boundaries at both ends, is shut in the middle by a wall; a
// structure takes 4 m3/s out of the zone of cells west of the wall and puts it into the zone east
// of it, with a head loss of 0.05 m from a table.  The loss must hold the water upstream of the
// zone 0.05 m above the water at the wall (against the same run without the loss), whatever the
// size and shape of the zone's cells, and in either direction of flow.
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double length = 40.0, width = 10.0, x0 = 1000.0, y0 = 2000.0, dh = 0.05;

struct loss_case {
  const char* name;
  int nx;          ///< cells along the channel (10 m / (40 m / nx) across)
  bool triangles;  ///< squares cut into two triangles
  double q;        ///< flow from the west zone to the east zone [m3 s-1]
};
void PrintTo(const loss_case& c, std::ostream* os) { *os << c.name; }

basin channel(const loss_case& c) {
  basin b;
  b.nx = c.nx;
  b.h = length / c.nx;
  b.ny = static_cast<int>(std::lround(width / b.h));
  b.x0 = x0;
  b.y0 = y0;
  b.triangles = c.triangles;
  b.zb = [](int) { return -2.0; };
  b.west_nodestring = b.east_nodestring = true;
  return b;
}

// Runs the channel for six minutes, with or without the loss; the drop from the water just
// upstream of the upstream zone to the water at the wall inside it [m], averaged over the last two
// minutes (records every 2 s), by then steady.  Triangles run at their stable Courant number.
double drop(const loss_case& c, bool loss) {
  model m;
  const basin b = channel(c);
  std::string wall = "NS";
  for (int j = 0; j <= b.ny; ++j)
    wall += ' ' + std::string(j == b.ny ? "-" : "") + std::to_string(j * (b.nx + 1) + b.nx / 2 + 1);
  m.write("mesh.2dm", b.text() + wall + " 3\n");
  m.write("wl.csv", "TIME,WL\n0,0\n1,0\n");
  // Ramped up over two minutes, so that the channel barely sloshes.
  std::ostringstream q;
  q << "TIME,Q\n0,0\n0.0333," << c.q << "\n1," << c.q << "\n";
  m.write("q.csv", q.str());
  m.write("loss.csv", "Q,DH\n-1000,-0.05\n-0.001,-0.05\n0.001,0.05\n1000,0.05\n");
  // Zone W: the 5 m west of the wall; zone E: the 5 m east of it.
  const double xm = x0 + 0.5 * length;
  std::ostringstream z;
  z << "X,Y,ID\n";
  for (const auto& [id, xa, xb] : {std::tuple{"W", xm - 5.0, xm}, std::tuple{"E", xm, xm + 5.0}})
    z << xa << ',' << y0 << ',' << id << '\n' << xb << ',' << y0 << ',' << id << '\n' << xb << ',' << y0 + width
      << ',' << id << '\n' << xa << ',' << y0 + width << ',' << id << '\n';
  m.write("zones.csv", z.str());
  const std::string structures =
      "STRUCTURE == NODESTRING, 3\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
      "STRUCTURE == LINKEDZONES, W, E\n  FLUX FUNCTION == TIMESERIES\n  FLUX FILE == q.csv\n"
      "  POLYGON FILE == zones.csv\n  ZONE INLET/OUTLET ORIENTATION == 0, 0\n  MAX OPEN WIDTH == 10\n"
      "  NLSWE LIMIT == 0\n" +
      std::string(loss ? "  ENERGY LOSS FUNCTION == TABLE\n  ENERGY LOSS FILE == loss.csv\n" : "") +
      "END STRUCTURE\n";
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nBC == WL, 1, wl.csv\nEND BC\nBC == WL, 2, wl.csv\n"
                                  "END BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 2\n"
                                  "END OUTPUT\n" + e2e::default_cfl + structures,
                                  0.1));
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H");
  const std::vector<basin::cell> cells = b.cells();
  if (H.n != cells.size() || H.records() < 181) {
    ADD_FAILURE() << "no results";
    return NAN;
  }
  // Upstream: the cells with a face on the zone's upstream edge from outside (x = xm - 5, or xm +
  // 5 for a flow from east to west); at the wall: the cells of the zone with a face on the wall.
  // A cell has such a face when its centroid lies within half a cell of the line (a triangle
  // whose corner only touches it lies further off).
  const double side = c.q > 0.0 ? -1.0 : 1.0;
  const double edge = xm + side * 5.0;
  double sum_up = 0.0, sum_wall = 0.0;
  int n_up = 0, n_wall = 0;
  for (long rec = 120; rec <= 180; ++rec) {
    for (size_t k = 0; k < cells.size(); ++k) {
      const double du = (cells[k].x - edge) * side, dw = (cells[k].x - xm) * side;
      if (du > 0.0 && du <= 0.5 * b.h + 1e-6) sum_up += H.at(rec, k), ++n_up;
      if (dw > 0.0 && dw <= 0.5 * b.h + 1e-6) sum_wall += H.at(rec, k), ++n_wall;
    }
  }
  return sum_up / n_up - sum_wall / n_wall;
}

class LinkedZoneLoss : public ::testing::TestWithParam<loss_case> {};

TEST_P(LinkedZoneLoss, HoldsTheUpstreamWaterAboveTheZoneByTheHeadLossWhateverTheCells) {
  const loss_case& c = GetParam();
  const double with = drop(c, true), without = drop(c, false);
  EXPECT_NEAR(with - without, dh, 0.03 * dh) << "drop with the loss " << with << " m, without " << without << " m";
}

INSTANTIATE_TEST_SUITE_P(Zones, LinkedZoneLoss,
                         ::testing::Values(loss_case{"CoarseSquares", 16, false, 4.0},
                                           loss_case{"FineSquares", 32, false, 4.0},
                                           loss_case{"FineTriangles", 32, true, 4.0},
                                           loss_case{"CoarseSquaresEastToWest", 16, false, -4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

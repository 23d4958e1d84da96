// Rating-curve (HQ) outlets: a channel fed by a steady flow settles at the level its rating gives
// for that flow, on a plain channel and on a channel between floodplains (a compound section,
// where the dry floodplain faces must not take a share of the rating's flow), on quadrilaterals
// and triangles, with the flow shared by width and by width and depth; a rating written as a
// positive outflow would fill the model and is refused at set-up.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double slope = 0.001, manning = 0.03, dx = 5.0, inflow = 2.0;  // [nondim], [s m-1/3], [m], [m3 s-1]

/// Bed of a node: a channel falling eastwards, 10 m wide between floodplains 1.5 m higher when
/// `compound`, the whole width otherwise.
double bed(double x, double y, const basin& b, bool compound) {
  const double fall = -slope * (x - b.x0);
  const double yc = y - b.y0;
  const bool channel = !compound || (yc >= 20.0 - 1e-9 && yc <= 30.0 + 1e-9);
  return (channel ? -2.0 : -0.5) + fall;
}

/// The uniform-flow outflow [m3 s-1] (negative) at level H of the outlet column, strip by strip
/// of the column's cells (a depth-averaged model has no friction on the walls), with the cells'
/// beds the means of their nodes'.
double rating(double H, const std::vector<double>& beds, double width) {
  double q = 0.0;
  for (const double z : beds) q += width * std::pow(std::max(H - z, 0.0), 5.0 / 3.0) * std::sqrt(slope) / manning;
  return -q;
}

struct rating_case {
  const char* name;
  bool compound, triangles;
  int subtype;
  bool mode_split = false;  ///< MODE SPLIT == 1 (0, a depth-averaged model's default, otherwise)
};
void PrintTo(const rating_case& c, std::ostream* os) { *os << c.name; }

class RatingOutlet : public ::testing::TestWithParam<rating_case> {};

TEST_P(RatingOutlet, HoldsTheRatingsLevelForTheFlowItPasses) {
  const rating_case& c = GetParam();
  model m;
  basin b;
  b.h = dx;
  b.nx = 20;
  b.ny = c.compound ? 10 : 4;
  b.triangles = c.triangles;
  b.zb_xy = [&b, &c](double x, double y) { return bed(x, y, b, c.compound); };
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  // The outlet column's cells (quadrilaterals), their beds the mean of their four nodes.
  const double xo = b.x0 + (b.nx - 1) * dx;
  std::vector<double> beds;
  for (int j = 0; j < b.ny; ++j) {
    const double ya = b.y0 + j * dx;
    beds.push_back(0.25 * (bed(xo, ya, b, c.compound) + bed(xo + dx, ya, b, c.compound) +
                           bed(xo, ya + dx, b, c.compound) + bed(xo + dx, ya + dx, b, c.compound)));
  }
  // The rating every 2 cm from the channel bed, written as outflow (negative), as a user's
  // spreadsheet gives it.
  const double z0 = *std::min_element(beds.begin(), beds.end());
  std::ostringstream table;
  table.precision(8);
  table << "H,Q\n";
  std::vector<double> hs, qs;
  for (int k = 0; k <= 150; ++k) {
    const double H = z0 + 0.02 * k;
    hs.push_back(H);
    qs.push_back(rating(H, beds, dx));
    table << H << ',' << qs.back() << '\n';
  }
  m.write("rating.csv", table.str());
  // The level at which the table passes the inflow.
  double want = hs.back();
  for (size_t k = 1; k < hs.size(); ++k) {
    if (-qs[k] >= inflow) {
      want = hs[k - 1] + (hs[k] - hs[k - 1]) * (-inflow - qs[k - 1]) / (qs[k] - qs[k - 1]);
      break;
    }
  }
  m.write("q.csv", "TIME,Q\n0.0," + std::to_string(inflow) + "\n10.0," + std::to_string(inflow) + "\n");
  // The inflow enters the channel alone (shared by width and depth: the floodplains start dry).
  const auto control = [&](double hours) {
    return e2e::control(e2e::default_cfl + "INITIAL WATER LEVEL == " + std::to_string(z0 + 0.6) +
                            "\nGLOBAL BOTTOM ROUGHNESS == 0.03\n"
                            "BC == Q, 1, q.csv\nSUB-TYPE == 3\nEND BC\nBC == HQ, 2, rating.csv\nSUB-TYPE == " +
                            std::to_string(c.subtype) +
                            "\nEND BC\n"
                            "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D\nOUTPUT INTERVAL == 600\nEND OUTPUT\n",
                        hours, c.mode_split);
  };
  m.write("channel.fvc", control(1.0));
  m.write("half.fvc", control(0.5));
  const e2e::result r = m.run("channel.fvc", 1), half = m.run("half.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(half.status, 0) << half.out << half.err;
  const e2e::nc_data H = e2e::nc_read(m.file("channel.nc"), "H"), D = e2e::nc_read(m.file("channel.nc"), "D");
  const std::vector<basin::cell> cells = b.cells();
  ASSERT_EQ(H.n, cells.size());
  ASSERT_EQ(H.records(), 7u);
  // Steady: the volume no longer changes, so the outlet passes the inflow.
  const auto volume = [&](long rec) {
    double v = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) v += D.at(rec, k) * cells[k].area;
    return v;
  };
  EXPECT_NEAR(volume(-1), volume(-2), 1e-3 * inflow * 600.0) << "not steady";
  // The outlet cells (those whose centroid lies in the last column) hold the rating's level for
  // the inflow, within 1 cm; the floodplain cells beside the channel there are dry.
  double wet_level = 0.0, wet_depth = 0.0;
  int dry_floodplain = 0, floodplain = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    if (cells[k].x < xo) continue;
    const double d = D.at(-1, k), yc = cells[k].y - b.y0;
    if (c.compound && (yc < 15.0 || yc > 35.0)) {
      ++floodplain;
      if (std::isnan(d) || d <= 1e-3) ++dry_floodplain;
    }
    if (!std::isnan(d) && d > 1e-3) {
      wet_level += d * H.at(-1, k);
      wet_depth += d;
    }
  }
  ASSERT_GT(wet_depth, 0.0);
  EXPECT_NEAR(wet_level / wet_depth, want, 0.01);
  EXPECT_EQ(dry_floodplain, floodplain);
  // While the channel drains from its start, the outflow the rating asks of a shallow face can pass
  // what the face carries ("Unable to solve for specified inflow conditions"); once settled, every
  // face carries its share: no warning after the first half hour.
  const auto unsolved = [](const std::string& err) {
    int n = 0;
    for (size_t p = err.find("Unable to solve"); p != std::string::npos; p = err.find("Unable to solve", p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(unsolved(r.err), unsolved(half.err));
}

INSTANTIATE_TEST_SUITE_P(Channels, RatingOutlet,
                         ::testing::Values(rating_case{"PlainQuads", false, false, 1},
                                           rating_case{"PlainTriangles", false, true, 1},
                                           rating_case{"CompoundQuads", true, false, 1},
                                           rating_case{"CompoundQuadsByDepth", true, false, 3},
                                           rating_case{"CompoundTriangles", true, true, 1},
                                           rating_case{"CompoundTrianglesByDepth", true, true, 3},
                                           rating_case{"PlainQuadsModeSplit", false, false, 1, true},
                                           rating_case{"CompoundQuadsModeSplit", true, false, 1, true},
                                           rating_case{"CompoundTrianglesByDepthModeSplit", true, true, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RatingOutlet, WrittenAsPositiveOutflowIsRefusedAtSetUp) {
  model m;
  basin b;
  b.nx = 10;
  b.ny = 2;
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("q.csv", "TIME,Q\n0.0,2.0\n10.0,2.0\n");
  m.write("rating.csv", "H,Q\n-2.0,0.0\n-1.5,6.64\n-1.0,21.08\n-0.5,41.44\n");
  m.write("channel.fvc", e2e::control("INITIAL WATER LEVEL == -1.5\nBC == Q, 1, q.csv\nEND BC\n"
                                      "BC == HQ, 2, rating.csv\nEND BC\n",
                                      0.1));
  const e2e::result r = m.run("channel.fvc", 1);
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("Q rises with H in boundary data file rating.csv of the HQ boundary, to 6.640000 "
                                 "m3/s into the model at H = -1.500000 m: flows into the model are positive, so "
                                 "this rating would fill the model without bound; a rating curve gives the "
                                 "outflow: write its Q negative, falling as H rises (-6.640000 at H = -1.500000)"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("Entering timestep loop"), std::string::npos);
}

}  // namespace

// Hydraulic structures at the default settings against their hydraulics, in a channel 100 m long
// with the structure across its middle, fed by a steady flow at its west end and held at a level
// at its east end, on squares and right triangles of two sizes in channels of two widths: weirs
// against the weir law (free, drowned with the default submergence law, drowned with Villemonte's)
// with a steady flow, box and pipe culverts against the full-barrel (outlet-control) formula of
// the culvert handbook, a steep pipe against its inlet-control formula, a short box against the
// orifice equation and a gate-like short box against the sluice formula.  The structure check
// output reports the flow of the structure flux output and of a section downstream.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

constexpr double g = 9.81;

struct mesh_case {
  const char* name;
  double h;       ///< cell size [m]
  int ny;         ///< cells across the channel
  bool triangles;
};

void PrintTo(const mesh_case& c, std::ostream* os) { *os << c.name; }

const mesh_case meshes[] = {
    {"Squares5mIn10m", 5.0, 2, false},
    {"Triangles5mIn10m", 5.0, 2, true},
    {"Triangles2p5mIn20m", 2.5, 8, true},
};

/// One structure case: the STRUCTURE blocks (nodestrings 3 at x = 45 m, 4 at 50 m, 5 at 55 m),
/// the inflow [m3 s-1 per m of channel width, or m3 s-1 when `total`], the level held at the east
/// end [m] (the initial level east of the structure) and the initial level west of it (near the
/// headwater of the inflow, so that the run starts near its steady state).
struct rated_case {
  const char* name;
  std::string blocks;
  double q;
  bool total;
  double tail, head;
  std::string culvert_row;  ///< row of culv.csv, when a culvert
};

/// The channel: bed at 0 m, nodestrings 1 (west end), 2 (east end), 3, 4, 5 across the middle,
/// 6 at x = 75 m (a section downstream).
struct channel {
  e2e::basin b;
  explicit channel(const mesh_case& m) {
    b.nx = static_cast<int>(100.0 / m.h + 0.5);
    b.ny = m.ny;
    b.h = m.h;
    b.zb = [](int) { return 0.0; };
    b.triangles = m.triangles;
    b.west_nodestring = true;
    b.east_nodestring = true;
  }
  double width() const { return b.ny * b.h; }
  std::string ns_at(double x, int id) const {
    const int i = static_cast<int>((x - b.x0) / b.h + 0.5);
    std::string s = "NS";
    for (int j = 0; j <= b.ny; ++j) s += ' ' + std::string(j == b.ny ? "-" : "") + std::to_string(j * (b.nx + 1) + i + 1);
    return s + ' ' + std::to_string(id) + '\n';
  }
  std::string mesh() const {
    return b.text() + ns_at(b.x0 + 45.0, 3) + ns_at(b.x0 + 50.0, 4) + ns_at(b.x0 + 55.0, 5) + ns_at(b.x0 + 75.0, 6);
  }
  /// Mean water level of the cells beside the nodestring at x (west side when west) in the last
  /// record [m].
  double level_beside(const e2e::nc_data& H, double x, bool west) const {
    double sum = 0.0;
    int n = 0;
    const auto cells = b.cells();
    for (size_t c = 0; c < cells.size(); ++c) {
      const double d = cells[c].x - (b.x0 + x);
      if ((west ? -d : d) > 0.0 && std::fabs(d) < 0.6 * b.h) {
        sum += H.at(-1, c);
        ++n;
      }
    }
    return n > 0 ? sum / n : std::nan("");
  }
};

/// A CSV file as a header and rows of numbers (a column that is not a number reads as NaN).
struct csv {
  std::vector<std::string> head;
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<std::string>> text;
  explicit csv(const std::string& content) {
    const auto lines = e2e::lines_of(content);
    for (size_t k = 0; k < lines.size(); ++k) {
      std::vector<std::string> f;
      std::stringstream in(lines[k]);
      std::string x;
      while (std::getline(in, x, ',')) f.push_back(x);
      if (k == 0) {
        head = f;
        continue;
      }
      std::vector<double> v;
      for (const std::string& s : f) {
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        v.push_back(end == s.c_str() ? std::nan("") : d);
      }
      rows.push_back(v);
      text.push_back(f);
    }
  }
  int col(const std::string& name) const {
    for (size_t k = 0; k < head.size(); ++k)
      if (head[k] == name) return static_cast<int>(k);
    return -1;
  }
};

const std::string culvert_head =
    "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,"
    "Conn_No,Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n";

/// A run of the channel with the case's structures for 0.4 h; its outputs every 10 s.  With
/// `held`, the west end is held at the case's head instead of fed by its flow.
e2e::result run_channel(const model& m, const channel& ch, const rated_case& c, const std::string& extra = "",
                        bool held = false) {
  m.write("mesh.2dm", ch.mesh());
  const double Q = c.total ? c.q : c.q * ch.width();
  std::ostringstream q;
  q.precision(10);
  if (held) {
    q << "TIME,WL\n0," << c.head << "\n10," << c.head << "\n";
  } else {
    q << "TIME,Q\n0," << Q << "\n10," << Q << "\n";
  }
  m.write("q.csv", q.str());
  std::ostringstream wl;
  wl.precision(10);
  wl << "TIME,WL\n0," << c.tail << "\n10," << c.tail << "\n";
  m.write("wl.csv", wl.str());
  if (!c.culvert_row.empty()) m.write("culv.csv", culvert_head + c.culvert_row + "\n");
  const double x_mid = ch.b.x0 + 50.0;
  m.write("ic.csv", e2e::still_ic(ch.b, [&](const e2e::basin::cell& k) { return k.x < x_mid ? c.head : c.tail; }));
  const std::string init = "INITIAL CONDITION 2D == ic.csv\n";
  const std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 300\nEND OUTPUT\n"
                          "OUTPUT == STRUCTFLUX\nOUTPUT INTERVAL == 10\nEND OUTPUT\n"
                          "OUTPUT == STRUCTCHECK\nOUTPUT INTERVAL == 10\nEND OUTPUT\n"
                          "OUTPUT == FLUX\nOUTPUT INTERVAL == 10\nEND OUTPUT\n";
  m.write("run.fvc", e2e::control(init + e2e::default_cfl + (held ? "BC == WL, 1, q.csv" : "BC == Q, 1, q.csv") +
                                      "\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n" +
                                      out + extra + c.blocks,
                                  0.4));
  return m.run("run.fvc", 1);
}

/// The flows of the last `n` records of the structure flux output, for the structure `name`.
std::vector<double> last_flows(const model& m, const std::string& name, size_t n) {
  const csv f(m.read("run_STRUCTFLUX.csv"));
  const int k = f.col(name + "_FLOW [m^3 s^-1]");
  std::vector<double> v;
  if (k < 0) return v;
  for (size_t r = f.rows.size() > n ? f.rows.size() - n : 0; r < f.rows.size(); ++r) v.push_back(f.rows[r][static_cast<size_t>(k)]);
  return v;
}

/// Largest departure of the values from their mean, over that mean.
double unsteadiness(const std::vector<double>& v) {
  double mean = 0.0;
  for (double x : v) mean += x / static_cast<double>(v.size());
  double worst = 0.0;
  for (double x : v) worst = std::max(worst, std::fabs(x - mean));
  return worst / std::fabs(mean);
}

// Weirs -----------------------------------------------------------------------------------------

/// The weir law per metre of crest with the bound of the drowned crest, as docs/structures.md
/// gives it: q = C Hu^a S, S = max((1 - (Hd/Hu)^b)^c, m) when the downstream head is above 0,
/// and q at most Hd sqrt(2 g (Hu - Hd)).
double weir_law(double Hu, double Hd, double C, double a, double b, double c, double m) {
  if (Hu <= 0.0) return 0.0;
  double q = C * std::pow(Hu, a);
  if (Hd <= 0.0) return q;
  q *= std::max(std::pow(1.0 - std::pow(Hd / Hu, b), c), m);
  return std::min(q, Hd * std::sqrt(2.0 * g * std::max(Hu - Hd, 0.0)));
}

struct weir_case {
  const char* name;
  double crest, q, tail, head;
  std::string props;  ///< PROPERTIES after the crest ("" for the defaults)
  double C, a, b, c, m;
};

void PrintTo(const weir_case& c, std::ostream* os) { *os << c.name; }

const weir_case weirs[] = {
    {"Free", 1.0, 1.0, 0.8, 1.70, "", 1.705, 1.5, 8.55, 0.556, 0.7},
    // Hd / Hu about 0.93, where the drowned bound governs
    {"DrownedDefaultLaw", 1.0, 0.5, 1.55, 1.59, "", 1.705, 1.5, 8.55, 0.556, 0.7},
    // Hd / Hu about 0.98
    {"DrownedVillemonte", 1.0, 0.2, 1.58, 1.59, ", 1.705, 1.5, 1.5, 0.385, 0.0", 1.705, 1.5, 1.5, 0.385, 0.0},
};

class WeirRating : public ::testing::TestWithParam<std::tuple<mesh_case, weir_case>> {};

TEST_P(WeirRating, PassesItsLawAtTheLevelsBesideItWithASteadyFlow) {
  const auto& [mc, wc] = GetParam();
  const channel ch(mc);
  model m;
  std::ostringstream blk;
  blk << "STRUCTURE == NODESTRING, 4\n  NAME == Weir\n  FLUX FUNCTION == WEIR\n  PROPERTIES == " << wc.crest
      << wc.props << "\nEND STRUCTURE\n";
  const rated_case rc{wc.name, blk.str(), wc.q, false, wc.tail, wc.head, ""};
  const e2e::result r = run_channel(m, ch, rc);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> flows = last_flows(m, "Weir", 12);
  ASSERT_EQ(flows.size(), 12u);
  const double Q = wc.q * ch.width();
  EXPECT_LT(unsteadiness(flows), 1e-3) << "last flows from " << flows.front() << " to " << flows.back();
  EXPECT_NEAR(flows.back(), Q, 1e-3 * Q);
  // The law at the levels of the cells beside the crest, over the channel's width.
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H");
  ASSERT_GT(H.records(), 1u);
  const double hu = ch.level_beside(H, 50.0, true) - wc.crest, hd = ch.level_beside(H, 50.0, false) - wc.crest;
  const double law = weir_law(hu, hd, wc.C, wc.a, wc.b, wc.c, wc.m) * ch.width();
  EXPECT_NEAR(flows.back(), law, 0.02 * law) << "Hu " << hu << " m, Hd " << hd << " m";
}

INSTANTIATE_TEST_SUITE_P(Channels, WeirRating, ::testing::Combine(::testing::ValuesIn(meshes), ::testing::ValuesIn(weirs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST(WeirBetweenHeldLevels, ADrownedWeirBetweenTwoHeldLevelsSettlesOnItsLaw) {
  // The channel held at 1.6 m at its west end and 1.55 m at its east end, a crest at 1.0 m: a
  // weir drowned to Hd/Hu of about 0.92 that passes what its law gives at the levels beside it,
  // steadily (where each update's raw flow swung between -5 and 8 m3/s).
  const channel ch(meshes[0]);
  model m;
  const rated_case rc{"Held", "STRUCTURE == NODESTRING, 4\n  NAME == Weir\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 1.0\nEND STRUCTURE\n",
                      0.0, false, 1.55, 1.6, ""};
  const e2e::result r = run_channel(m, ch, rc, "", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> flows = last_flows(m, "Weir", 12);
  ASSERT_EQ(flows.size(), 12u);
  EXPECT_LT(unsteadiness(flows), 1e-3) << "last flows from " << flows.front() << " to " << flows.back();
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H");
  ASSERT_GT(H.records(), 1u);
  const double hu = ch.level_beside(H, 50.0, true) - 1.0, hd = ch.level_beside(H, 50.0, false) - 1.0;
  const double law = weir_law(hu, hd, 1.705, 1.5, 8.55, 0.556, 0.7) * ch.width();
  EXPECT_NEAR(flows.back(), law, 0.02 * law) << "Hu " << hu << " m, Hd " << hd << " m";
}

// Culverts and gates ------------------------------------------------------------------------------

/// A culvert between nodestrings 3 and 5 with a wall along 4, from culv.csv (ID 1).
const std::string culvert_blocks =
    "STRUCTURE == NODESTRING, 4\n  NAME == Wall\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
    "STRUCTURE == LINKEDNODESTRINGS, 3, 5\n  NAME == Culvert\n  FLUX FUNCTION == CULVERT\n"
    "  CULVERT FILE == culv.csv, 1\nEND STRUCTURE\n";

struct culvert_case {
  const char* name;
  double Q, tail, head;
  std::string row;
  char regime;
  /// The flow the handbook gives at the headwater level hA and tailwater level hB [m3 s-1].
  std::function<double(double hA, double hB)> expected;
  double tol;  ///< relative
};

void PrintTo(const culvert_case& c, std::ostream* os) { *os << c.name; }

/// Full-barrel outlet control (HDS-5): H = (1 + ke + 2 g n^2 L / R^(4/3)) V^2 / 2g.
double full_barrel(double A, double R, double n, double L, double ke, double dH) {
  return A * std::sqrt(2.0 * g * dH / (1.0 + ke + 2.0 * g * n * n * L / std::pow(R, 4.0 / 3.0)));
}

const culvert_case culverts[] = {
    {"BoxFullBarrel", 4.0, 1.5, 1.86, "1,2,0,0,20,0.013,0,0,0,0,0,0,0,2,1,1,1,1,0.5,1", 'F',
     [](double hA, double hB) { return full_barrel(2.0, 2.0 / 6.0, 0.013, 20.0, 0.5, hA - hB); }, 0.01},
    {"PipeFullBarrel", 1.5, 1.5, 1.86, "1,1,0,0,20,0.013,0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", 'F',
     // the program's full area of a round barrel is 0.785 D^2
     [](double hA, double hB) { return full_barrel(0.785, 0.25, 0.013, 20.0, 0.5, hA - hB); }, 0.01},
    {"SteepPipeInletControl", 0.8, 0.3, 1.73, "1,1,0,0,20,0.013,1.0,0,0,0,0,0,0,1,1,1,1,1,0.5,1", 'A',
     [](double hA, double) {
       // unsubmerged inlet: 0.48 (fs / 0.4)^0.05 (H1 / D)^1.9 D^2.5 sqrt(g), fs = max(slope, 0.2)
       return 0.48 * std::pow(0.2 / 0.4, 0.05) * std::pow(hA - 1.0, 1.9) * std::sqrt(g);
     },
     0.01},
    {"ShortBoxOrifice", 1.0, 1.5, 1.81, "1,2,0,0,0.005,0.013,0,0,0,0,0,0,0,1,0.5,1,1,1,0.5,1", 'F',
     // a drowned orifice: C A sqrt(2 g dH), C = 1 / sqrt(entry + exit loss)
     [](double hA, double hB) { return 0.5 / std::sqrt(1.5) * std::sqrt(2.0 * g * (hA - hB)); }, 0.01},
    {"ShortBoxGate", 1.2, 0.25, 1.09, "1,2,0,0,0.005,0.013,0,0,0,0,0,0,0,1,0.5,1,0.61,1,0,1", 'B',
     // free flow under a sluice gate: Cc a B sqrt(2 g (H1 - Cc a))
     [](double hA, double) { return 0.61 * 0.5 * std::sqrt(2.0 * g * (hA - 0.61 * 0.5)); }, 0.01},
};

class CulvertRating : public ::testing::TestWithParam<std::tuple<mesh_case, culvert_case>> {};

TEST_P(CulvertRating, PassesTheHandbookFlowAtTheLevelsItSeesAndTheChecksAgree) {
  const auto& [mc, cc] = GetParam();
  const channel ch(mc);
  model m;
  const rated_case rc{cc.name, culvert_blocks, cc.Q, true, cc.tail, cc.head, cc.row};
  // Without the velocity-ratio scaling of the losses (culvert parameter 4, on by default), which
  // the handbook does not have.
  const e2e::result r = run_channel(m, ch, rc, "CULVERT PARAMETERS == 99999, 99999, 99999, 0, 0\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> flows = last_flows(m, "Culvert", 12);
  ASSERT_EQ(flows.size(), 12u);
  EXPECT_LT(unsteadiness(flows), 1e-3);
  EXPECT_NEAR(flows.back(), cc.Q, 2e-3 * cc.Q);
  const csv check(m.read("run_STRUCTCHECK.csv"));
  ASSERT_FALSE(check.rows.empty());
  const auto& last = check.rows.back();
  const int a = check.col("Culvert_FLOW A [m^3 s^-1]"), b = check.col("Culvert_FLOW B [m^3 s^-1]");
  const int la = check.col("Culvert_LEVEL A [M]"), lb = check.col("Culvert_LEVEL B [M]");
  const int reg = check.col("Culvert_REGIME [-]");
  ASSERT_TRUE(a > 0 && b > 0 && la > 0 && lb > 0 && reg > 0) << m.read("run_STRUCTCHECK.csv").substr(0, 400);
  // The check reports the flow the flux output reports, on both sides, and so does a section
  // downstream.
  EXPECT_NEAR(last[static_cast<size_t>(a)], flows.back(), 1e-5 * cc.Q);
  EXPECT_NEAR(last[static_cast<size_t>(b)], flows.back(), 1e-5 * cc.Q);
  const csv section(m.read("run_FLUX.csv"));
  const int s6 = section.col("NS6_FLOW [m^3 s^-1]");
  ASSERT_GT(s6, 0) << section.head.size();
  EXPECT_NEAR(std::fabs(section.rows.back()[static_cast<size_t>(s6)]), flows.back(), 1e-3 * cc.Q);
  EXPECT_EQ(check.text.back()[static_cast<size_t>(reg)], std::string(" ") + cc.regime);
  const double want = cc.expected(last[static_cast<size_t>(la)], last[static_cast<size_t>(lb)]);
  EXPECT_NEAR(flows.back(), want, cc.tol * want)
      << "levels " << last[static_cast<size_t>(la)] << " and " << last[static_cast<size_t>(lb)] << " m";
}

INSTANTIATE_TEST_SUITE_P(Channels, CulvertRating,
                         ::testing::Combine(::testing::ValuesIn(meshes), ::testing::ValuesIn(culverts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST(CulvertDefaults, ABoxAtTheDefaultCulvertParametersLosesOnlyWhatTheApproachAndTheTailwaterDoNotKeep) {
  // The velocity-ratio scaling of the losses, on by default, takes the exit loss as the
  // Borda-Carnot loss of the barrel's velocity V over the tailwater's V2, (1 - V2/V)^2 V^2 / 2g, and
  // the entry loss as ke (1 - Va/V) V^2 / 2g with the approach velocity Va: a little more flow than
  // the handbook's full-barrel formula (which loses the whole velocity head at the exit).
  const channel ch(meshes[0]);
  model m;
  const culvert_case& cc = culverts[0];
  const rated_case rc{cc.name, culvert_blocks, cc.Q, true, cc.tail, cc.head, cc.row};
  const e2e::result r = run_channel(m, ch, rc);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const csv check(m.read("run_STRUCTCHECK.csv"));
  ASSERT_FALSE(check.rows.empty());
  const auto& last = check.rows.back();
  const double hA = last[static_cast<size_t>(check.col("Culvert_LEVEL A [M]"))];
  const double hB = last[static_cast<size_t>(check.col("Culvert_LEVEL B [M]"))];
  const double V = cc.Q / 2.0, Va = cc.Q / (ch.width() * hA), V2 = cc.Q / (ch.width() * hB);  // bed at 0 m
  const double R = 2.0 / 6.0, friction = 2.0 * g * 0.013 * 0.013 * 20.0 / std::pow(R, 4.0 / 3.0);
  const double K = 0.5 * (1.0 - Va / V) + std::pow(1.0 - V2 / V, 2.0) + friction;
  const double want = 2.0 * std::sqrt(2.0 * g * (hA - hB) / K);
  EXPECT_NEAR(cc.Q, want, 0.01 * want) << hA << " " << hB;
  EXPECT_GT(cc.Q, cc.expected(hA, hB) * 1.05);  // the handbook at the same levels passes less
}

}  // namespace

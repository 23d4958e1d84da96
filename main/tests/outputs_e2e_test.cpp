// Every output type on a small filling channel: statistics checked against the same run's NetCDF
// records, point series against the cells they lie in, nodestring flows against the change of
// volume, and the curtain, profile, transport, DAT, XMDF and VTK files read by outside tools
// (ncdump, h5dump) or this test's own readers.
#include <cstring>
#include <map>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// The channel of e2e::write_channel: 10 x 3 cells of 10 m, cell k of row j (from 0) is cell
/// 10 j + k + 1, its centroid at (1005 + 10 k, 2005 + 10 j).
constexpr int ncells = 30;

/// Values of a NetCDF variable per record: v[record][cell].
std::vector<std::vector<double>> records(const std::string& file, const std::string& var, size_t per_record) {
  const std::vector<double> all = e2e::nc_values(file, var);
  std::vector<std::vector<double>> r;
  for (size_t k = 0; k + per_record <= all.size(); k += per_record)
    r.emplace_back(all.begin() + static_cast<long>(k), all.begin() + static_cast<long>(k + per_record));
  return r;
}

/// Comma-separated numbers of a CSV row after its time field.
std::vector<double> fields(const std::string& row) {
  std::vector<double> v;
  std::stringstream in(row);
  std::string f;
  std::getline(in, f, ',');
  while (std::getline(in, f, ',')) v.push_back(std::strtod(f.c_str(), nullptr));
  return v;
}

const char* timing = "OUTPUT INTERVAL == 30\nSTART OUTPUT == 0.005\nEXACT TIMESTEP == 1\n";

TEST(Outputs, StatisticsPointsFluxesAndSectionsAgreeWithTheResultFile) {
  model m;
  m.write("pts.csv", "X,Y,ID,LABEL\n1032.5,2017.5,1,MID\n1500,2000,2,AWAY\n");
  m.write("curtain.csv", "X,Y,ID\n1005,2015,1\n1095,2015,1\n");
  const std::string t = timing;
  e2e::write_channel(m, "channel.fvc",
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D\n" + t +
                         "OUTPUT STATISTICS == MAX, MIN\nOUTPUT STATISTICS DT == 30\nEND OUTPUT\n"
                         "OUTPUT == POINTS\nOUTPUT PARAMETERS == D, V\nOUTPUT POINTS FILE == pts.csv\n" + t +
                         "END OUTPUT\n"
                         "OUTPUT == FLUX\n" + t + "END OUTPUT\n"
                         "OUTPUT == MASS\n" + t + "END OUTPUT\n"
                         "OUTPUT == PROFILES\nOUTPUT PARAMETERS == H, V\nOUTPUT POINTS FILE == pts.csv\n" + t +
                         "END OUTPUT\n"
                         "OUTPUT == CURTAIN\nOUTPUT PARAMETERS == H, V\nOUTPUT CURTAIN FILE == curtain.csv, 1\n" +
                         t + "END OUTPUT\n");
  const e2e::result r = m.run("channel.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("channel.nc");

  // Statistics: the extremes of the records, at the time of their first occurrence.
  const auto times = e2e::nc_values(nc, "ResTime");
  const auto D = records(nc, "D", ncells);
  ASSERT_GE(D.size(), 5u);
  ASSERT_EQ(D.size(), times.size());
  const std::vector<double> dmax = e2e::nc_values(nc, "max_D"), tmax = e2e::nc_values(nc, "maxtime_D");
  const std::vector<double> dmin = e2e::nc_values(nc, "min_D"), tmin = e2e::nc_values(nc, "mintime_D");
  ASSERT_EQ(dmax.size(), static_cast<size_t>(ncells));
  ASSERT_EQ(tmin.size(), static_cast<size_t>(ncells));
  for (int c = 0; c < ncells; ++c) {
    size_t hi = 0, lo = 0;
    for (size_t k = 1; k < D.size(); ++k) {
      if (D[k][c] > D[hi][c]) hi = k;
      if (D[k][c] < D[lo][c]) lo = k;
    }
    EXPECT_FLOAT_EQ(dmax[c], D[hi][c]) << "cell " << c + 1;
    EXPECT_NEAR(tmax[c], times[hi], 1e-9) << "cell " << c + 1;
    EXPECT_FLOAT_EQ(dmin[c], D[lo][c]) << "cell " << c + 1;
    EXPECT_NEAR(tmin[c], times[lo], 1e-9) << "cell " << c + 1;
  }

  // Points: the point of cell 14 reports that cell's depth and velocity (first order); the point
  // outside the channel reports NaN.
  const auto pts = e2e::lines_of(m.read("channel_POINTS.csv"));
  ASSERT_EQ(pts.size(), times.size() + 1);
  EXPECT_EQ(pts[0], "TIME,MID_D [m],MID_VX [m s^-1],MID_VY [m s^-1],AWAY_D [m],AWAY_VX [m s^-1],AWAY_VY [m s^-1]");
  for (size_t k = 0; k < times.size(); ++k) {
    const std::vector<double> v = fields(pts[k + 1]);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0], D[k][13], 1e-6 * D[k][13]) << "record " << k;
    EXPECT_TRUE(std::isnan(v[3]));
  }

  // Fluxes: the inflow through the west nodestring is the growth of the volume.
  const auto flux = e2e::lines_of(m.read("channel_FLUX.csv"));
  const auto mass = e2e::lines_of(m.read("channel_MASS.csv"));
  EXPECT_EQ(flux[0], "TIME,NS1_FLOW [m^3 s^-1]");
  ASSERT_EQ(flux.size(), mass.size());
  double inflow = 0.0;
  for (size_t k = 2; k < flux.size(); ++k) {
    const double q0 = fields(flux[k - 1])[0], q1 = fields(flux[k])[0];
    inflow += 0.5 * (q0 + q1) * 30.0;
  }
  const double dv = fields(mass.back())[0] - fields(mass[1])[0];
  EXPECT_GT(dv, 0.0);
  EXPECT_NEAR(inflow, dv, 0.1 * dv) << "inflow " << inflow << ", volume change " << dv;

  // Curtain: the middle row of cells, from its first to its last centroid.
  const std::string curt = m.file("channel_CURT1.nc");
  const auto ch = e2e::nc_values(curt, "chainage");
  ASSERT_EQ(ch.size(), 11u);
  EXPECT_DOUBLE_EQ(ch.front(), 0.0);
  EXPECT_DOUBLE_EQ(ch.back(), 90.0);
  const auto H = records(nc, "H", ncells);
  const auto curtain_h = records(curt, "H", 10);
  ASSERT_EQ(curtain_h.size(), H.size());
  for (int k = 0; k < 10; ++k) EXPECT_EQ(curtain_h.back()[k], H.back()[10 + k]) << k;

  // Profiles: one group for the point inside the mesh.
  std::string dump;
  ASSERT_EQ(e2e::shell("ncdump -h '" + m.file("channel_PROFILES.nc") + "'", &dump), 0) << dump;
  EXPECT_NE(dump.find("group: MID {"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("group: AWAY"), std::string::npos) << dump;
  EXPECT_NE(r.err.find("Output point 2 is outside model domain."), std::string::npos) << r.err;
}

TEST(Outputs, TheExtremesOfADamBreakCoverItsStartingStateAndEveryRecord) {
  // A dam break in a channel of 20 cells, triangles and squares, at the default settings: the
  // reservoir's level only falls, so its maximum is the level it starts at, at time 0, and no
  // record of the file, the first included, lies outside the extremes.
  e2e::basin b;
  b.nx = 20, b.ny = 1, b.triangle_columns = 6;
  b.zb = [](int) { return -1.0; };
  model m;
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [&b](const e2e::basin::cell& c) { return c.x < b.x0 + 100.0 ? 0.0 : -0.95; }));
  m.write("run.fvc", e2e::control(e2e::default_cfl + "INITIAL CONDITION 2D == ic.csv\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 10\n"
                                  "OUTPUT STATISTICS == MAX, MIN\nEND OUTPUT\n",
                                  60.0 / 3600.0));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("run.nc");
  const size_t n = b.cells().size();
  const auto H = records(nc, "H", n), D = records(nc, "D", n), Vx = records(nc, "V_x", n), Vy = records(nc, "V_y", n);
  ASSERT_EQ(H.size(), 7u);
  const auto hmax = e2e::nc_values(nc, "max_H"), hmin = e2e::nc_values(nc, "min_H");
  const auto tmax = e2e::nc_values(nc, "maxtime_H"), dmax = e2e::nc_values(nc, "max_D");
  const auto vxmax = e2e::nc_values(nc, "max_V_x"), vymax = e2e::nc_values(nc, "max_V_y");
  const auto vxmin = e2e::nc_values(nc, "min_V_x"), vymin = e2e::nc_values(nc, "min_V_y");
  const auto tvmin = e2e::nc_values(nc, "mintime_V");
  ASSERT_EQ(hmax.size(), n);
  ASSERT_EQ(tvmin.size(), n);
  // The cells at the closed west end: level 0 at the start and never again.
  for (size_t c : {size_t{0}, size_t{1}}) {
    EXPECT_EQ(hmax[c], 0.0) << "cell " << c + 1;
    EXPECT_EQ(tmax[c], 0.0) << "cell " << c + 1;
    EXPECT_LT(H.back()[c], -0.05) << "cell " << c + 1 << ": the reservoir has not drained";
  }
  for (size_t c = 0; c < n; ++c) {
    const double vmax = std::hypot(vxmax[c], vymax[c]), vmin = std::hypot(vxmin[c], vymin[c]);
    for (size_t k = 0; k < H.size(); ++k) {
      if (!(D[k][c] > 0.02)) continue;  // wet enough to count whatever the display depth
      const std::string at = "cell " + std::to_string(c + 1) + ", record " + std::to_string(k);
      EXPECT_GE(hmax[c], H[k][c]) << at;
      EXPECT_LE(hmin[c], H[k][c]) << at;
      EXPECT_GE(dmax[c], D[k][c]) << at;
      const double v = std::hypot(Vx[k][c], Vy[k][c]);
      EXPECT_GE(vmax, v * (1.0 - 1e-6)) << at;
      EXPECT_LE(vmin, v * (1.0 + 1e-6) + 1e-12) << at;
    }
  }
  // The reservoir starts at rest: its smallest speed is the start's.
  EXPECT_EQ(vxmin[0], 0.0);
  EXPECT_EQ(tvmin[0], 0.0);
}

TEST(Outputs, TransportDatXmdfAndVtkFilesHoldEveryRecord) {
  model m;
  const std::string t = "OUTPUT INTERVAL == 60\n";
  e2e::write_channel(m, "channel.fvc",
                     "OUTPUT == TRANSPORT\n" + t + "END OUTPUT\n"
                     "OUTPUT == DAT\nOUTPUT PARAMETERS == D, V\n" + t + "OUTPUT STATISTICS == MAX\nEND OUTPUT\n"
                     "OUTPUT == XMDF\nOUTPUT PARAMETERS == H, V\n" + t + "OUTPUT STATISTICS == MAX\nEND OUTPUT\n"
                     "OUTPUT == VTK\n" + t + "END OUTPUT\n"
                     "OUTPUT == VTKB\n" + t + "END OUTPUT\n");
  const e2e::result r = m.run("channel.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // DAT: header, four steps (0, 60, 120 and 180 s), the maxima with their times, the end card.
  const std::string dat = m.read("channel_D.dat");
  const size_t header = 15 * 4 + 40, step = 4 + 1 + 4 + ncells + 4 * ncells;
  ASSERT_EQ(dat.size(), header + 6 * step + 4);
  int32_t last = 0;
  std::memcpy(&last, dat.data() + dat.size() - 4, 4);
  EXPECT_EQ(last, 210);
  EXPECT_EQ(m.read("channel.ALL.sup"), "SUPER\nMESH2D \"mesh.2dm\"\nDATA \"channel_D.dat\"\nDATA \"channel_V.dat\"\n");
  std::vector<std::vector<double>> D(4, std::vector<double>(ncells));
  for (size_t k = 0; k < 4; ++k) {
    // the model time of the step that reached the record's time (steps of at most 5 s)
    float hours = 0.0f;
    std::memcpy(&hours, dat.data() + header + k * step + 5, 4);
    EXPECT_GE(hours, static_cast<float>(k) / 60.0f - 1e-7f) << k;
    EXPECT_LT(hours, static_cast<float>(k) / 60.0f + 5.0f / 3600.0f) << k;
    for (int c = 0; c < ncells; ++c) {
      float v = 0.0f;
      std::memcpy(&v, dat.data() + header + k * step + 9 + ncells + 4 * static_cast<size_t>(c), 4);
      D[k][static_cast<size_t>(c)] = v;
    }
  }

  // Transport: one record per write, the depth of every cell as the dataset has it.
  const auto U = records(m.file("channel_trans.nc"), "U", 3 * ncells);
  ASSERT_EQ(U.size(), D.size());
  for (size_t k = 0; k < U.size(); ++k)
    for (int c = 0; c < ncells; ++c) EXPECT_FLOAT_EQ(U[k][3 * c], D[k][c]) << k << " " << c;  // ncdump: 7 digits
  const auto ttime = e2e::nc_values(m.file("channel_trans.nc"), "Time");
  // The records carry the model time of the step that wrote them: at or just after the schedule.
  ASSERT_EQ(ttime.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_GE(ttime[k], static_cast<double>(k) / 60.0 - 1e-9) << k;
    EXPECT_LT(ttime[k], static_cast<double>(k) / 60.0 + 5.0 / 3600.0) << k;
  }

  // XMDF, by h5dump.
  std::string dump;
  ASSERT_EQ(e2e::shell("h5dump -d /channel/temporal/V/Values '" + m.file("channel.xmdf") + "'", &dump), 0) << dump;
  EXPECT_NE(dump.find("( 4, 44, 2 )"), std::string::npos) << dump;
  ASSERT_EQ(e2e::shell("h5dump -d /channel/maximums/max_H/Values '" + m.file("channel.xmdf") + "'", &dump), 0)
      << dump;
  EXPECT_NE(dump.find("( 1, 44 )"), std::string::npos) << dump;

  // VTK: four files of each form, each the whole grid.
  for (const char* f : {"channel_0004.vtk", "channel_0004_b.vtk"}) EXPECT_TRUE(m.exists(f)) << f;
  EXPECT_FALSE(m.exists("channel_0005.vtk"));
  const auto vtk = e2e::lines_of(m.read("channel_0001.vtk"));
  EXPECT_NE(std::find(vtk.begin(), vtk.end(), "POINTS       88 float"), vtk.end());
  EXPECT_NE(std::find(vtk.begin(), vtk.end(), "CELLS        30       270"), vtk.end());
}

/// The values of an HDF5 dataset as h5dump prints them (every number after "DATA {").
std::vector<double> h5_values(const std::string& file, const std::string& dataset) {
  std::string dump;
  std::vector<double> v;
  if (e2e::shell("h5dump -y -w 0 -d '" + dataset + "' '" + file + "'", &dump) != 0) return v;
  const size_t data = dump.find("DATA {");
  if (data == std::string::npos) return v;
  std::string body = dump.substr(data + 6, dump.find('}', data) - data - 6);
  for (char& c : body)
    if (c == ',') c = ' ';
  std::istringstream in(body);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

TEST(Outputs, TheWindOverDryLandIsTheWindInTheNetcdfCellsAndTheXmdfVertices) {
  // A lake round an island 1 m high under a steady 4 m/s wind from the west; the island's cells
  // and vertices are dry.  The wind is the forcing of every cell, wet or dry, in both files.
  e2e::basin b;
  b.nx = 8, b.ny = 6, b.triangle_columns = 3;
  b.zb_xy = [&b](double x, double y) {
    const double r = std::hypot(x - b.x0 - 45.0, y - b.y0 - 30.0);
    return -2.0 + 3.0 * std::exp(-(r / 25.0) * (r / 25.0));
  };
  model nc, xmdf;
  for (const auto& [m, type] : {std::pair<model*, std::string>{&nc, "NETCDF"}, {&xmdf, "XMDF"}}) {
    m->write("mesh.2dm", b.text());
    m->write("wind.csv", "TIME,W10_X,W10_Y\n0.0,4.0,0.0\n1.0,4.0,0.0\n");
    m->write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nINCLUDE WIND == 1\nBC == W10, wind.csv\nEND BC\n"
                                     "OUTPUT == " + type + "\nOUTPUT PARAMETERS == D, W10\nOUTPUT INTERVAL == 30\n"
                                     "END OUTPUT\n",
                                     0.02, true));
    const e2e::result r = m->run("run.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  const e2e::nc_data depth = e2e::nc_read(nc.file("run.nc"), "D"), wind = e2e::nc_read(nc.file("run.nc"), "W10_x");
  ASSERT_GT(depth.records(), 1u);
  ASSERT_EQ(wind.records(), depth.records());
  int dry = 0;
  for (size_t c = 0; c < depth.n; ++c) {
    dry += depth.at(-1, c) < 0.01 ? 1 : 0;
    EXPECT_FLOAT_EQ(static_cast<float>(wind.at(-1, c)), 4.0f) << "NetCDF cell " << c + 1;
  }
  EXPECT_GT(dry, 0) << "the island is not dry";
  // XMDF: (records, vertices, 2) values; every vertex has the wind, the island's among them.
  const std::vector<double> w = h5_values(xmdf.file("run.xmdf"), "/run/temporal/W10/Values");
  const e2e::mesh_counts counts = e2e::count_2dm(b.text());
  ASSERT_EQ(w.size(), depth.records() * static_cast<size_t>(counts.nodes) * 2u);
  const size_t last = w.size() - static_cast<size_t>(counts.nodes) * 2u;
  for (int n = 0; n < counts.nodes; ++n) {
    EXPECT_FLOAT_EQ(static_cast<float>(w[last + 2 * static_cast<size_t>(n)]), 4.0f) << "XMDF vertex " << n + 1;
    EXPECT_FLOAT_EQ(static_cast<float>(w[last + 2 * static_cast<size_t>(n) + 1]), 0.0f) << "XMDF vertex " << n + 1;
  }
}

}  // namespace

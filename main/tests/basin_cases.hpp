// The closed basin of the verification table, written and run as a user would set it up: a lake
// at rest (fully wet, or low enough for an island to stand dry), a basin sloshing from a tilted
// level, and a dam break onto a dry slope, over the mesh shapes of mesh_shapes.hpp, both spatial
// orders and every vertical set-up, with the program's default Courant number unless one is
// asked for.  The measures are read from the run's NetCDF file.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/mesh_shapes.hpp"

namespace e2e {

/// A vertical set-up: depth-averaged or layered (sigma or z), with or without mode splitting.
struct vertical {
  const char* name;
  int layers;  ///< 0: depth-averaged; 1: sigma; 2: z
  bool split;
};
inline const vertical depth_averaged{"DepthAveraged", 0, false}, depth_averaged_split{"DepthAveragedSplit", 0, true},
    sigma{"Sigma", 1, false}, sigma_split{"SigmaSplit", 1, true}, z_layers{"Z", 2, false},
    z_layers_split{"ZSplit", 2, true};

enum class scenario { lake_wet, lake_island, lake_wet_hours, lake_island_hours, slosh, dam_break };
inline const char* scenario_name(scenario s) {
  switch (s) {
    case scenario::lake_wet: return "LakeAtRest";
    case scenario::lake_island: return "LakeWithIsland";
    case scenario::lake_wet_hours: return "LakeAtRestForHours";
    case scenario::lake_island_hours: return "LakeWithIslandForHours";
    case scenario::slosh: return "Sloshing";
    case scenario::dam_break: return "DamBreakOntoDrySlope";
  }
  return "?";
}

/// The basin: width by height [m], cells of side d [m], and the bed: sloping down towards the
/// west wall, with a mound whose top stands 0.245 m above the island lake's level.
struct basin_plan {
  double width = 100.0, height = 50.0, d = 5.0;
  static constexpr double x0 = 1000.0, y0 = 2000.0;
  double zb(double x, double y) const {
    const double u = (x - x0) / width, v = (y - y0) / height;
    const double r2 = ((u - 0.35) * (u - 0.35) * width * width + (v - 0.5) * (v - 0.5) * height * height) /
                      (0.12 * width * 0.12 * width);
    return -1.0 + 0.7 * u + 1.2 * std::exp(-r2);
  }
};

constexpr double wet_level = 1.0, island_level = 0.2;  // lake levels [m]
constexpr double slosh_tilt = 0.05;                     // level at the walls: 1 m -/+ this [m]
constexpr double dam_level = 0.5, dam_x = 0.3;          // water at 0.5 m in the western 30 %

struct basin_case {
  shape mesh = shape::quads;
  int order = 1;
  vertical setup = depth_averaged;
  scenario what = scenario::lake_wet;
  double end_s = 360.0;  ///< run length [s]
  double cfl = 0.0;      ///< Courant number; 0: the program's default
  int threads = 2;
  std::string extra_keys;  ///< more control lines (the files they name written by the caller)
  basin_plan plan;
};

/// What a run measured over its records after the first (the initial state).
struct basin_result {
  result run;
  bool read = false;            ///< the NetCDF file held every record
  double speed_max = 0.0;       ///< largest speed of a wet cell or layer [m/s]
  std::vector<double> speeds;   ///< the same in each record after the first [m/s]
  double level_change = 0.0;    ///< largest change of the level of a cell wet at the start [m]
  double level_min = 0.0, level_max = 0.0;  ///< range of the level over the wet cells [m]
  double depth_min = 0.0;       ///< smallest depth [m]
  double volume0 = 0.0;         ///< initial volume [m3]
  double volume_change = 0.0;   ///< largest relative change of the volume [nondim]
  double volume_end = 0.0;      ///< relative change of the volume at the end [nondim]
  size_t bad_values = 0;        ///< NaN or infinite levels, depths or speeds of cells that hold water
  size_t dry_cells = 0;         ///< cells dry at the start
  std::string nc;               ///< the NetCDF file's bytes
};

inline std::string vertical_keys(const vertical& v) {
  std::string k = v.split ? "MODE SPLIT == 1\n" : "MODE SPLIT == 0\n";
  if (v.layers == 1) k += "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == layers.csv\n";
  if (v.layers == 2) k += "VERTICAL MESH TYPE == Z\nLAYER FACES == layers.csv\n";
  return k;
}

/// Writes the model of the case into the folder of m and runs it.
inline basin_result run_basin(const basin_case& c, const model& m) {
  const basin_plan& p = c.plan;
  const plan_mesh mesh = make_mesh(c.mesh, p.width, p.height, p.d, p.x0, p.y0);
  const std::vector<plan_mesh::cell> cells = mesh.geometry();
  m.write("mesh.2dm", mesh.text([&p](double x, double y) { return p.zb(x, y); }));
  // Four sigma layers.  The faces of z layers lie below every level a case reaches (the run stops
  // when a wet cell's surface falls to its top face), so the dam break has them only in the deep
  // west of the basin.
  if (c.setup.layers == 1) m.write("layers.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  if (c.setup.layers == 2) {
    const char* z = "Z\n0.5\n0.0\n-0.5\n";
    if (c.what == scenario::lake_island || c.what == scenario::lake_island_hours) z = "Z\n0.1\n-0.3\n-0.7\n";
    if (c.what == scenario::dam_break) z = "Z\n-0.8\n-0.9\n";
    m.write("layers.csv", z);
  }
  // The cell's own bed is the mean of its nodes' (what the program takes from a .2dm).
  std::vector<double> zb(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    double s = 0.0;
    for (int n : mesh.cells[k]) s += p.zb(mesh.nodes[static_cast<size_t>(n)][0], mesh.nodes[static_cast<size_t>(n)][1]);
    zb[k] = s / static_cast<double>(mesh.cells[k].size());
  }
  std::ostringstream ic;
  ic.precision(9);
  ic << "ID,WL,U,V\n";
  for (size_t k = 0; k < cells.size(); ++k) {
    const double u = (cells[k].x - p.x0) / p.width;
    double wl = wet_level;
    if (c.what == scenario::lake_island || c.what == scenario::lake_island_hours) wl = island_level;
    if (c.what == scenario::slosh) wl = wet_level - slosh_tilt * (1.0 - 2.0 * u);
    if (c.what == scenario::dam_break) wl = u < dam_x ? dam_level : zb[k] - 1.0;
    ic << k + 1 << ',' << wl << ",0,0\n";
  }
  m.write("ic.csv", ic.str());
  std::ostringstream ctl;
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << c.end_s / 3600.0
      << "\nTIMESTEP LIMITS == 0.01, 5.0\n";
  if (c.cfl > 0.0) ctl << "CFL == " << c.cfl << "\n";
  ctl << vertical_keys(c.setup) << c.extra_keys << "SPATIAL ORDER == " << c.order << "\nINITIAL CONDITION 2D == ic.csv\n"
      << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == " << c.end_s / 4.0 << "\nEND OUTPUT\n";
  m.write("basin.fvc", ctl.str());

  basin_result r;
  r.run = m.run("basin.fvc", c.threads);
  const std::string nc = m.file("basin.nc");
  const nc_data H = nc_read(nc, "H"), D = nc_read(nc, "D"), U = nc_read(nc, "V_x"), V = nc_read(nc, "V_y");
  const size_t n = cells.size();
  if (D.n != n || H.n != n || D.records() != 5 || U.records() != 5 || U.v.size() != V.v.size()) return r;
  r.read = true;
  r.nc = m.read("basin.nc");
  const double wet = 1e-3;  // deeper than the default dry depth: a cell that holds water
  r.level_min = std::numeric_limits<double>::infinity();
  r.level_max = -r.level_min;
  r.depth_min = r.level_min;
  for (size_t k = 0; k < n; ++k)
    if (!(D.at(0, k) > wet)) ++r.dry_cells;
  // Layered velocities are per layer cell: idx2 maps each to its column.
  const nc_data idx2 = nc_read(nc, "idx2");
  if (U.n != n && idx2.v.size() != U.n) {
    r.read = false;
    return r;
  }
  for (size_t rec = 0; rec < D.records(); ++rec) {
    double vol = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const double dk = D.at(static_cast<long>(rec), k), hk = H.at(static_cast<long>(rec), k);
      if (std::isnan(dk) || (dk > wet && !std::isfinite(hk))) {
        ++r.bad_values;
        continue;
      }
      vol += std::max(dk, 0.0) * cells[k].area;
      if (rec == 0) continue;
      r.depth_min = std::min(r.depth_min, dk);
      if (dk > wet) {
        r.level_min = std::min(r.level_min, hk);
        r.level_max = std::max(r.level_max, hk);
      }
      if (D.at(0, k) > wet && dk > wet) r.level_change = std::max(r.level_change, std::fabs(hk - H.at(0, k)));
    }
    if (rec == 0) r.volume0 = vol;
    else r.volume_change = std::max(r.volume_change, std::fabs(vol - r.volume0) / r.volume0);
    r.volume_end = (vol - r.volume0) / r.volume0;
  }
  for (size_t rec = 1; rec < U.records(); ++rec) {
    r.speeds.push_back(0.0);
    for (size_t j = 0; j < U.n; ++j) {
      const size_t k = U.n == n ? j : static_cast<size_t>(idx2.v[j]) - 1;
      if (!(D.at(static_cast<long>(rec), k) > wet)) continue;
      const double s = std::hypot(U.at(static_cast<long>(rec), j), V.at(static_cast<long>(rec), j));
      if (!std::isfinite(s)) ++r.bad_values;
      else r.speeds.back() = std::max(r.speeds.back(), s);
    }
  }
  for (const double s : r.speeds) r.speed_max = std::max(r.speed_max, s);
  return r;
}

/// What a run did wrong, by the bounds of the verification table; empty when nothing.
inline std::string basin_faults(const basin_case& c, const basin_result& r) {
  std::ostringstream f;
  f.precision(3);
  if (r.run.status != 0) {
    const std::string text = "\n" + r.run.out + "\n" + r.run.err;
    const size_t at = text.find("\nERROR:");
    f << "the run failed: " << (at == std::string::npos ? r.run.err : text.substr(at + 1, text.find('\n', at + 1) - at - 1));
    return f.str();
  }
  if (!r.read) return "basin.nc lacks records";
  if (r.bad_values > 0) f << r.bad_values << " NaN or infinite values in cells that hold water; ";
  const auto above = [&f](const char* what, double v, double bound) {
    if (!(v < bound)) f << what << " " << v << " not below " << bound << "; ";
  };
  switch (c.what) {
    case scenario::lake_wet:
    case scenario::lake_island:
      // The rounding floor of single precision: depths of 1 to 2 m are held to about 1e-7 m, and
      // a face's hydrostatic terms cancel its bed-step source only to that; an unstable step or
      // a scheme that is not balanced moves this lake by decimetres per second.
      above("speed [m/s]", r.speed_max, 1e-4);
      above("level change [m]", r.level_change, 1e-5);
      if (c.what == scenario::lake_island && r.dry_cells == 0) f << "no cell stands dry; ";
      if (c.what == scenario::lake_wet && r.dry_cells > 0) f << r.dry_cells << " cells are dry; ";
      break;
    case scenario::lake_wet_hours:
    case scenario::lake_island_hours:
      // The floor of the short lakes for as long as a run lasts.  Eddies that no wave damps grew
      // from rounding on triangles over the mound, by e every 5 to 20 minutes at second order
      // (to 0.01 to 0.3 m/s), and a steady rounding residual drove them at first order by
      // some 2e-4 m/s an hour.
      above("speed [m/s]", r.speed_max, 1e-4);
      above("level change [m]", r.level_change, 1e-5);
      if (c.what == scenario::lake_island_hours && r.dry_cells == 0) f << "no cell stands dry; ";
      if (c.what == scenario::lake_wet_hours && r.dry_cells > 0) f << r.dry_cells << " cells are dry; ";
      break;
    case scenario::slosh:
      // The tilt of 5 cm drives speeds of some 0.1 m/s; waves shoaling over the mound may grow,
      // but no level leaves 1 m -/+ twice the tilt.
      above("speed [m/s]", r.speed_max, 0.5);
      above("highest level [m]", r.level_max, wet_level + 2.0 * slosh_tilt);
      above("minus the lowest level [m]", -r.level_min, -(wet_level - 2.0 * slosh_tilt));
      above("relative volume change", r.volume_change, 1e-5);
      break;
    case scenario::dam_break:
      // Ritter's front runs at twice the wave speed of the 1.5 m behind the dam, 7.7 m/s.
      above("speed [m/s]", r.speed_max, 12.0);
      above("minus the smallest depth [m]", -r.depth_min, 1e-30);
      above("relative volume change", r.volume_change, 1e-5);
      break;
  }
  return f.str();
}

}  // namespace e2e

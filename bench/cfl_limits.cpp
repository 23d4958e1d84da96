// The stable Courant number of each mesh shape, order and vertical set-up, measured on the
// closed lake at rest of the verification table: each case runs at rising Courant numbers until
// the still water moves (a speed or a level change above 1e-3) or the run fails, and the table
// gives the last number that held with the measures of the first that did not.
//
//     cfl_limits [--shapes quads,right_sw,...] [--orders 1,2] [--setups 2d,2ds,sigma,sigmas,z,zs]
//                [--scenarios wet,island] [--from 0.5] [--to 1.3] [--step 0.05] [--end 360]
//                [--size 200x100] [--d 5]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

#include "main/tests/basin_cases.hpp"

namespace {

// An empty string gives an empty list, and a trailing comma adds no item. Spaces are kept, so
// names have to be typed without them to match the keys in main.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string t;
  while (std::getline(in, t, ',')) v.push_back(t);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace e2e;
  // The keys of these three maps are the names accepted on the command line. They are looked up
  // with at(), which throws for a name that is not a key.
  const std::map<std::string, shape> shapes{{"quads", shape::quads},         {"right_sw", shape::right_sw},
                                            {"right_se", shape::right_se},   {"equilateral", shape::equilateral},
                                            {"delaunay", shape::delaunay},   {"mixed", shape::mixed},
                                            {"thin", shape::thin}};
  const std::map<std::string, vertical> setups{{"2d", depth_averaged}, {"2ds", depth_averaged_split},
                                               {"sigma", sigma},       {"sigmas", sigma_split},
                                               {"z", z_layers},        {"zs", z_layers_split}};
  const std::map<std::string, scenario> scenarios{{"wet", scenario::lake_wet},
                                                  {"island", scenario::lake_island},
                                                  {"slosh", scenario::slosh},
                                                  {"dam", scenario::dam_break}};
  std::vector<std::string> want_shapes{"quads", "right_sw", "right_se", "equilateral", "delaunay", "mixed", "thin"};
  std::vector<std::string> want_orders{"1", "2"}, want_setups{"2d"}, want_scen{"wet", "island"};
  double from = 0.5, to = 1.3, step = 0.05, end_s = 360.0;
  // The size is set before the options are read, so it stands unless --size replaces it; 200x100
  // is read as the width, then the height.
  basin_plan plan;
  plan.width = 200.0;
  plan.height = 100.0;
  // Options come as a name followed by its value, hence the step of two.
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string k = argv[a], v = argv[a + 1];
    if (k == "--shapes") want_shapes = split(v);
    else if (k == "--orders") want_orders = split(v);
    else if (k == "--setups") want_setups = split(v);
    else if (k == "--scenarios") want_scen = split(v);
    else if (k == "--from") from = std::atof(v.c_str());
    else if (k == "--to") to = std::atof(v.c_str());
    else if (k == "--step") step = std::atof(v.c_str());
    else if (k == "--end") end_s = std::atof(v.c_str());
    else if (k == "--d") plan.d = std::atof(v.c_str());
    else if (k == "--size") std::sscanf(v.c_str(), "%lfx%lf", &plan.width, &plan.height);
    else {
      std::cerr << "unknown option " << k << "\n";
      return 2;
    }
  }
  // The column widths here have to match those of the row printed at the end of each case, or the
  // table loses its alignment.
  std::printf("%-22s %5s %-18s %-14s %6s %6s %10s %10s %s\n", "shape", "order", "setup", "lake", "holds",
              "fails", "speed", "level", "status");
  for (const std::string& sn : want_shapes) {
    for (const std::string& on : want_orders) {
      for (const std::string& vn : want_setups) {
        for (const std::string& cn : want_scen) {
          // A new case for every combination, so no setting carries over from the one before.
          basin_case c;
          c.mesh = shapes.at(sn);
          c.order = std::atoi(on.c_str());
          c.setup = setups.at(vn);
          c.what = scenarios.at(cn);
          c.end_s = end_s;
          c.plan = plan;
          // Zero stands for "none" in both numbers: holds stays 0 when the very first Courant
          // number fails, and fails stays 0 when the whole range holds. This relies on the range
          // being above zero.
          double holds = 0.0;
          basin_result bad;
          double fails = 0.0;
          // Repeated addition of the step gathers rounding error, and the 1e-9 keeps the last
          // value from being lost to it: 0.5 to 1.3 by 0.05 is meant to be 17 runs. The step has
          // to be positive for the loop to advance.
          for (double cfl = from; cfl <= to + 1e-9; cfl += step) {
            c.cfl = cfl;
            // The model is local to the pass, so each Courant number starts from a new one and not
            // from the state the last run left.
            model m;
            const basin_result r = run_basin(c, m);
            // An empty text means the case held; otherwise it describes what went wrong.
            const std::string faults = basin_faults(c, r);
            const bool ok = faults.empty();
            // Setting CFL_VERBOSE to any value prints the measures of each run. They go to stderr,
            // so the table on stdout can still be redirected by itself.
            if (std::getenv("CFL_VERBOSE") != nullptr)
              std::fprintf(stderr,
                           "  cfl %.2f status %d read %d bad %zu speed %.3g level %.3g dry %zu vol %.3g (end %.3g) "
                           "depth min %.3g\n",
                           cfl, r.run.status, r.read ? 1 : 0, r.bad_values, r.speed_max, r.level_change, r.dry_cells,
                           r.volume_change, r.volume_end, r.depth_min);
            if (!ok && std::getenv("CFL_VERBOSE") != nullptr) std::fprintf(stderr, "    %s\n", faults.c_str());
            // The search ends at the first failure, so higher numbers are not tried even if one
            // might hold. With 0.75 good and 0.80 bad, the row shows holds 0.75 and fails 0.80.
            if (!ok) {
              fails = cfl;
              bad = r;
              break;
            }
            holds = cfl;
          }
          // A nonzero exit status is a failed run; "moved" covers a run that finished but has
          // faults, and a dash means nothing failed up to the top of the range.
          std::string status = fails > 0.0 ? (bad.run.status != 0 ? "run failed" : "moved") : "-";
          if (fails > 0.0 && bad.run.status != 0) {
            // The text must match the solver's own message, since it is searched for in the run's
            // output; finding it gives the row a more exact reason than "run failed".
            const size_t at = bad.run.out.find("depth has gone negative");
            if (at != std::string::npos) status = "depth has gone negative";
          }
          std::printf("%-22s %5s %-18s %-14s %6.2f %6.2f %10.3g %10.3g %s\n", shape_name(c.mesh), on.c_str(),
                      c.setup.name, scenario_name(c.what), holds, fails, bad.speed_max, bad.level_change,
                      status.c_str());
          // Each row is pushed out as soon as it is known, so a long sweep shows its progress and
          // keeps its finished rows if it is stopped.
          std::fflush(stdout);
        }
      }
    }
  }
  // Failing Courant numbers are the result being measured, so they do not affect the exit code.
  return 0;
}

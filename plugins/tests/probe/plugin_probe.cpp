// A stand-in for the program's use of the plug-ins: opens a run log, then calls the plug-in
// entries the way the program does.  Run as a child process by the plug-in tests, since the
// default plug-ins end the process.
//
//   plugin_probe wave-geom|wave-construct|turb-construct <log folder>
//   plugin_probe turb-construct-nolog
//   plugin_probe wave-run <log folder>      (a replacement wave plug-in end to end)
#include <cstdio>
#include <string>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"

namespace {

// Exercises the plug-in entries from a child process, so that a plug-in which ends the process can
// be observed from outside. main opens the log when a folder is given, then calls the one entry
// its mode selects, or hands over to wave_run for the full sequence. Wave data passes through the
// shared arrays wvtimes and wvdat, which construct must allocate before either is read. Results go
// to standard output and the exit code.
const int32_t log_unit = 100;

// Samples the five result slots at the single point (2, 1), so the grid needs at least two points
// along its first dimension.
void print_wave_state(int32_t itime) {
  const ravlenfv_real32_array3d& d = ravlenfv_external_wave::wvdat;
  std::printf("time %d:", itime);
  for (int k = 1; k <= 5; ++k) std::printf(" %g", static_cast<double>(*ravlenfv_at_real32_3d(&d, 2, 1, k)));
  std::printf("\n");
}

// Calls geometry, construct, one computation per time and destruct, in that order, since each
// relies on what the one before set up. A status is printed, not acted on; only missing arrays
// stop the run, with code 3.
int wave_run(const std::string& file) {
  double x0 = 0, y0 = 0, angle = 0, dx = 0, dy = 0;
  int32_t nx = 0, ny = 0;
  ravlenfv_logical status = RAVLENFV_TRUE;
  ravlenfv_get_extern_wave_geom(&log_unit, file.data(), &x0, &y0, &angle, &dx, &dy, &nx, &ny, &status,
                                file.size());
  std::printf("geometry %g %g %g %g %g %d %d status %d\n", x0, y0, angle, dx, dy, nx, ny, status);
  // Geometry gives intervals and construct takes points: nx = 4 and ny = 3 become a 5 by 4 grid.
  const int32_t NX = nx + 1, NY = ny + 1;
  // Set back to true so that a false printed after construct was written by construct itself.
  status = RAVLENFV_TRUE;
  ravlenfv_construct_extern_wave(&log_unit, &NX, &NY, file.data(), &status, file.size());
  const ravlenfv_int32_array2d& t = ravlenfv_external_wave::wvtimes;
  ravlenfv_real32_array3d& d = ravlenfv_external_wave::wvdat;
  if (!t.base || !d.base) return 3;
  const int64_t T = ravlenfv_extent(t.lbound[1], t.ubound[1]);
  std::printf("constructed status %d times %lld grid %lld x %lld x %lld\n", status, static_cast<long long>(T),
              static_cast<long long>(ravlenfv_extent(d.lbound[0], d.ubound[0])),
              static_cast<long long>(ravlenfv_extent(d.lbound[1], d.ubound[1])),
              static_cast<long long>(ravlenfv_extent(d.lbound[2], d.ubound[2])));
  for (int32_t itime = 1; itime <= T; ++itime) {
    // The program's fields on the wave grid: level, bed, u, v.
    for (int64_t j = 1; j <= NY; ++j) {
      // Slots 6 to 9 are refilled before each call because the level depends on the time: 3 at
      // time 1, 4 at time 2.
      for (int64_t i = 1; i <= NX; ++i) {
        *ravlenfv_at_real32_3d(&d, i, j, 6) = 2.0f + static_cast<float>(itime);
        *ravlenfv_at_real32_3d(&d, i, j, 7) = -1.0f;
        *ravlenfv_at_real32_3d(&d, i, j, 8) = 0.5f;
        *ravlenfv_at_real32_3d(&d, i, j, 9) = 0.0f;
      }
    }
    ravlenfv_do_extern_wave(&log_unit, &itime, &d, &status);
    std::printf("minute %d ", *ravlenfv_at_int32_2d(&t, 5, itime));
    print_wave_state(itime);
  }
  ravlenfv_destruct_extern_wave(&log_unit, file.data(), &status, file.size());
  std::printf("destructed status %d\n", status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  // The folder argument, not the mode name, decides whether a log is open when the entry is
  // called.
  if (argc > 2) {
    const std::string dir = std::string(argv[2]) + "/";
    fvlog_mod::openlog(dir + "none.fvc", dir, "probe");
    if (!fvlog_mod::log_is_open()) return 2;
    fvlog_mod::message("probe log open");
  }
  const std::string file = gen_string::pad("waves.inp", RAVLENFV_TEXT_LEN);
  const std::string dir = gen_string::pad("", RAVLENFV_TEXT_LEN);
  ravlenfv_logical status = RAVLENFV_TRUE;
  double v[5] = {};
  int32_t nx = 0, ny = 0;
  if (mode == "wave-geom") {
    ravlenfv_get_extern_wave_geom(&log_unit, file.data(), &v[0], &v[1], &v[2], &v[3], &v[4], &nx, &ny,
                                  &status, file.size());
  } else if (mode == "wave-construct") {
    const int32_t n = 5;
    ravlenfv_construct_extern_wave(&log_unit, &n, &n, file.data(), &status, file.size());
  } else if (mode == "turb-construct" || mode == "turb-construct-nolog") {
    const int32_t nlev = 10;
    ravlenfv_construct_extern_turb(&log_unit, &nlev, dir.data(), dir.size());
  } else if (mode == "wave-run") {
    return wave_run(file);
  } else {
    return 2;
  }
  // Printed only if the entry came back, so its absence shows that the plug-in ended the process.
  std::printf("returned\n");
  return 0;
}

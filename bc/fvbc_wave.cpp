// Coupled-wave boundary: the external wave model of the wave plug-in runs beside the
// hydrodynamics.  At each of its computation times the mesh's water level, bed and velocity are
// sampled onto the wave grid, the model takes one step, and its fields are kept as eight gridded
// items for the cell and face wave terms.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_nc.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "mesh/fvnode_type.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"

namespace fvbc_mod {

namespace {

constexpr int32_t log_unit = 100;  // the run log
// The allowance lets a step run slightly early: one due at 600 s runs once the model time passes
// 599.9999 s, so rounding in the time sum cannot delay it by a whole time step.
constexpr double due_tolerance = static_cast<double>(1.0e-4f);

// The plug-in receives the name as a character buffer with a separate length, so the name is
// padded to the fixed file-name length first.
std::string padded_file(const std::string& f) { return gen_string::pad(f, fvctrl_type::file_len); }

/// Element (i, j, k) of the shared fields, counted from 1 whatever their lower bounds.
float* wv(int64_t i, int64_t j, int64_t k) {
  const ravlenfv_real32_array3d& a = ravlenfv_external_wave::wvdat;
  // Adding the lower bound less one makes index 1 the first element: with a lower bound of 0, i =
  // 1 addresses element 0.
  return ravlenfv_at_real32_3d(&a, a.lbound[0] + i - 1, a.lbound[1] + j - 1, a.lbound[2] + k - 1);
}

}  // namespace

// Sets the boundary up in dependent stages: grid size, model construction, checks on the fields
// the model exposes, computation times, then storage. A failed stage reports its error and
// returns, so the later members stay unset. The model must be constructed before wvdat and wvtimes
// are examined.
void init_iw(fvbc_type::fvbc& bc, std::string_view label, const fv::farray<fvgrid_type::fvgridspecs>& griddefs,
             const std::array<std::string, 100>& headers) {
  constexpr std::string_view sub = "init_iw";
  bc.nx = bc.ny = 0;
  const int64_t ndef = griddefs.allocated() ? griddefs.size() : 0;
  for (int64_t k = 1; k <= ndef; ++k) {
    if (gen_string::equal(griddefs(k).label, label)) {
      // The definition's counts are one less than the points needed, so nx = 10 gives 11 points.
      // The search does not stop at a match; with duplicate labels the last one wins.
      bc.nx = griddefs(k).nx + 1;
      bc.ny = griddefs(k).ny + 1;
      if (bc.grid) bc.grid->map = static_cast<int32_t>(k);
    }
  }
  // The sizes were zeroed before the search, so a label that matches no definition is caught here
  // too.
  if (ndef == 0 || bc.nx < 1 || bc.ny < 1) {
    fverror_mod::fverr(sub, "Error initialising external wave model grid");
    return;
  }
  ravlenfv_logical status = 0;
  const std::string f = padded_file(bc.file);
  ravlenfv_construct_extern_wave(&log_unit, &bc.nx, &bc.ny, f.data(), &status, f.size());
  // Only the lowest bit is tested, so a Fortran true stored as 1 or as -1 is recognised alike.
  if ((status & 1) != 0) {
    fverror_mod::fverr(sub, "Error initialising external wave Model");
    return;
  }
  // The model's fields must hold the wave grid and the nine layers both sides write.
  const ravlenfv_real32_array3d& wd = ravlenfv_external_wave::wvdat;
  if (wd.base == nullptr || ravlenfv_extent(wd.lbound[0], wd.ubound[0]) < bc.nx ||
      ravlenfv_extent(wd.lbound[1], wd.ubound[1]) < bc.ny || ravlenfv_extent(wd.lbound[2], wd.ubound[2]) < 9) {
    fverror_mod::fverr(sub, "External wave model fields do not cover the wave grid and its nine layers");
    return;
  }
  const ravlenfv_int32_array2d& wt = ravlenfv_external_wave::wvtimes;
  const int64_t nwt = wt.base ? ravlenfv_extent(wt.lbound[1], wt.ubound[1]) : 0;
  if (nwt < 1) {
    fverror_mod::fverr(sub, "No computation times found in external wave model");
    return;
  }
  if (ravlenfv_extent(wt.lbound[0], wt.ubound[0]) < 5) {
    fverror_mod::fverr(sub, "External wave computation times need five rows (year, month, day, hour, minute)");
    return;
  }
  try {
    bc.time.allocate(nwt);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  auto J = [&](int64_t l) {
    // Each column of wvtimes is one computation time and its rows are the date parts; seconds are
    // passed as 0.
    const int64_t c = wt.lbound[1] + l - 1, r = wt.lbound[0];
    auto at = [&](int64_t row) { return *ravlenfv_at_int32_2d(&wt, r + row, c); };
    return util_gen_mod::jtime(at(0), at(1), at(2), at(3), at(4), 0);
  };
  for (int64_t l = 1; l <= nwt; ++l) {
    // Day numbers become model seconds. With tform 1 they are measured from tzero, otherwise from
    // the first computation time, which is then 0; a time a quarter of a day later becomes 21600.
    bc.time(l) = fvglobal_mod::tform == 1 ? J(l) * 86400.0 - fvglobal_mod::tzero : (J(l) - J(1)) * 86400.0;
  }
  bc.nt = static_cast<int32_t>(nwt);
  // iw_update only moves forward through this list and takes the following entry as the next due
  // time, so the order matters.
  if (!util_gen_mod::issorted_d(std::span<const double>(bc.time.data(), static_cast<size_t>(nwt)), true)) {
    fverror_mod::fverr(sub, "External wave computation times must be monotonically increasing");
    return;
  }
  bc.tnext = bc.time(1);
  const std::vector<std::string> defaults = {"TIME",  "HSIGN",   "TPS",     "DIR",  "UBOT",
                                             "TMBOT", "FORCE_X", "FORCE_Y", "DEPTH"};
  try {
    bc.objs.allocate(1);
    // This single id is the step counter: iw_update raises it before each model step and uses it
    // as the index into the times.
    bc.objs(1).name = "nstep";
    bc.objs(1).ids.allocate(1);
    bc.header.allocate(9);
    bc.dat3d.allocate(8);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  std::string dl, gl;
  for (int64_t k = 1; k <= 9; ++k) {
    const std::string g = gen_string::upper_s(gen_string::trim_right(headers[static_cast<size_t>(k - 1)]));
    // A blank header falls back to the default name. Entry 1 is the time, so item k takes its name
    // from header k + 1.
    bc.header(k) = g.empty() ? defaults[static_cast<size_t>(k - 1)] : g;
    dl = gen_string::trim_right(dl) + " " + defaults[static_cast<size_t>(k - 1)] + ", ";
    gl = gen_string::trim_right(gl) + " " + g + ", ";
  }
  dl = gen_string::trim_right(dl);
  gl = gen_string::trim_right(gl);
  // Each pass leaves a trailing comma, which the shortened substring drops.
  fvlog_mod::message("BC variable name/s = " + dl.substr(0, dl.size() - 1), "(a)");
  fvlog_mod::message("BC file header/s = " + gl.substr(0, gl.size() - 1), "(a)");
  bool failed = false;
  for (int64_t k = 1; k <= 8; ++k) {
    bc.dat3d(k).name = bc.header(k + 1);
    try {
      bc.dat3d(k).x.allocate(bc.nx, bc.ny, 1);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
  if (failed) fverror_mod::fverr(sub, "allocate error");
}

// Brings the wave model up to the current model time, passing mesh state and results through the
// shared array wvdat. It returns at once if no step is due, which matters because the scheduler
// dispatches every boundary during the first steps regardless of due time.
void iw_update(fvbc_type::fvbc& bc, const fvgrid_view::grid_list& grids, const fvnode_type::fvnode& node) {
  if (fvglobal_mod::t <= bc.tnext - due_tolerance) return;
  const int32_t nwt = bc.nt;
  const int32_t g = bc.grid ? bc.grid->map : 0;
  // The mesh samples of the wave grid; grid points outside the mesh keep their previous values.
  fv::farray<float, 3> plane(bc.nx, bc.ny, 1);
  std::vector<float> s(static_cast<size_t>(node.NV2), 0.0f);
#pragma omp parallel num_threads(1)
  {
    // Catches up on every computation time passed since the last call: with times 0, 600 and 1200
    // and 600 next, a call at 1200 runs two steps, both sampling the same current mesh state.
    while (fvglobal_mod::t > bc.tnext - due_tolerance) {
      const int32_t c = std::min(bc.objs(1).ids(1) + 1, nwt);
      bc.objs(1).ids(1) = c;
      auto sample = [&](int64_t layer, auto value) {
        for (int32_t i = 1; i <= node.NV2; ++i) s[static_cast<size_t>(i - 1)] = value(i);
        // Loading the layer's present values first is what preserves points that the mapping
        // leaves untouched.
        for (int64_t j = 1; j <= bc.ny; ++j)
          for (int64_t i = 1; i <= bc.nx; ++i) plane(i, j, 1) = *wv(i, j, layer);
        grids.mesh_to_grid(plane, 1, s, g);
        for (int64_t j = 1; j <= bc.ny; ++j)
          for (int64_t i = 1; i <= bc.nx; ++i) *wv(i, j, layer) = plane(i, j, 1);
      };
      // Vertex states are kept only when a run needs them; without them the layers stay as they are.
      if (node.Uprim.allocated()) {
        sample(6, [&](int32_t i) { return node.Uprim(1, node.idx3(i)); });
        sample(7, [&](int32_t i) { return node.Zb(i); });
        sample(8, [&](int32_t i) { return node.Uprim(2, node.idx3(i)); });
        sample(9, [&](int32_t i) { return node.Uprim(3, node.idx3(i)); });
      } else if (node.Zb.allocated()) {
        sample(7, [&](int32_t i) { return node.Zb(i); });
      }
      ravlenfv_logical status = 0;
      ravlenfv_do_extern_wave(&log_unit, &c, &ravlenfv_external_wave::wvdat, &status);
      if ((status & 1) != 0)
        fverror_mod::fverr("iw_update", "error executing wave timestep, check wave model log files");
      for (int64_t j = 1; j <= bc.ny; ++j) {
        for (int64_t i = 1; i <= bc.nx; ++i) {
          bc.dat3d(1).x(i, j, 1) = *wv(i, j, 1);
          bc.dat3d(2).x(i, j, 1) = *wv(i, j, 2);
          bc.dat3d(3).x(i, j, 1) = *wv(i, j, 3);
          // The layer and item numbers part here: layers 4 and 5 fill items 6 and 7, by default
          // FORCE_X and FORCE_Y.
          bc.dat3d(6).x(i, j, 1) = *wv(i, j, 4);
          bc.dat3d(7).x(i, j, 1) = *wv(i, j, 5);
          // Depth is water level minus bed: a level of 2.5 over a bed at -1.5 gives 4.
          bc.dat3d(8).x(i, j, 1) = *wv(i, j, 6) - *wv(i, j, 7);
        }
      }
      // After the last computation time the fields are kept and no step is repeated.
      bc.tnext = c >= nwt ? std::numeric_limits<double>::infinity() : bc.time(c + 1);
    }
  }
}

void destruct_iw(fvbc_type::fvbc& bc) {
  ravlenfv_logical status = 0;
  const std::string f = padded_file(bc.file);
  ravlenfv_destruct_extern_wave(&log_unit, f.data(), &status, f.size());
  if ((status & 1) != 0) fverror_mod::fverr("fvbc_destruct", "Error while closing external wave model");
}

}  // namespace fvbc_mod

// Run checks and diagnostic files: the bound checks of every step (NaN, stability limits, the
// water surface against the top of a z-layer mesh), the CFL statistics files written at the end
// of the run, and the binary state dump of the debug switch.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/cfl_rows.hpp"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "output/fvout_mod.hpp"
#include "particles/fvptm_class.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_class.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvdomain_mod {

namespace {

using gen_string::int2str_s;
constexpr std::string_view chk = "chkbnds";
// The library's bound checks name only the column.
const std::string exceeded = "Water Surface and/or Velocity Magnitude has exceeded limits in cell ";

// A number written with a Fortran edit descriptor, left-adjusted and trimmed.
std::string fmt_trim(std::string_view f, float v) { return gen_string::strtrim(fortran_io::write(f, {v})); }

// A number in seven significant digits, trimmed (any size: a blown-up state reaches 1e30).
std::string g_trim(float v) { return gen_string::strtrim(gen_string::real2str_s(v)); }

// What a run past its own bounds is told to do.
constexpr std::string_view unstable =
    ": the run has become unstable; lower the CFL or the largest time step (TIMESTEP LIMITS), or set "
    "STABILITY LIMITS (docs/solver.md)";

// The error of the first layer of column i past the run's own bounds, with the value.
void own_bound_error(const fvcell_type::fvcell& c, int32_t i, float wl_lim, float v_lim) {
  for (int32_t t = 1; t <= c.NL(i); ++t) {
    const int32_t m = c.idx3(i) + t - 1;
    const float z = c.Uprim(1, m), u = c.Uprim(2, m), v = c.Uprim(3, m);
    const float speed = std::sqrt(u * u + v * v);
    std::string what;
    if (z > wl_lim) {
      what = "Water level of " + g_trim(z) + " m at cell " + int2str_s(i) + " is above any this model can reach (" +
             g_trim(wl_lim) + " m, from its bed and initial levels)";
    } else if (speed > v_lim) {
      what = "Speed of " + g_trim(speed) + " m/s at cell " + int2str_s(i) + " layer " + int2str_s(t) + " (depth " +
             g_trim(c.U(1, m)) + " m) is beyond the fastest wave this model can carry (" + g_trim(v_lim) +
             " m/s, from its bed and initial levels)";
    } else {
      continue;
    }
    fverror_mod::fverr(chk, what + fvcell_mod::where_and_when(c, i) + std::string(unstable));
    return;
  }
}

// The top layer-face level of a z-layer mesh: the first level below the fill levels above the
// model.
float top_zlayer(const fvgeo_type::fvmesh& mesh) {
  const auto& z = mesh.layer.z;
  if (!z.allocated()) return 0.0f;
  for (float v : z) {
    if (v < 99999.0f) return v;
  }
  return 0.0f;
}

}  // namespace

void chkbnds(fvdomain& d, const fvctrl& ctrl) {
  const bool err_on_entry = fverror_mod::errstat.load();
  const auto& c = d.cell;
  const int32_t nu = c.NU, nc2 = d.nc2, nc3 = d.nc3;
  // Each check finds the first offending position by a min-reduction and one thread raises its
  // message, so the message does not depend on the number of threads.  Shared by the team; the
  // reporting thread sets them back to none, so the loops need no barrier to start them.
  constexpr int64_t none = INT64_MAX;
  static int64_t first = none, first_nan = none, first_bad = none;
  // Without STABILITY LIMITS the run's own bounds hold: only an unstable run passes them.
  const bool own = !ctrl.use_stability_limits && d.run_bounds[1] > 0.0f;
  const bool limits = ctrl.use_stability_limits || own;
  const bool nan_lib = ravlen_fvc::fvckernelactive(9);
  const bool limits_lib = limits && ravlen_fvc::fvckernelactive(403);
  const float wl_lim = own ? d.run_bounds[0] : ctrl.stability_limits[0];
  const float v_lim = own ? d.run_bounds[1] : ctrl.stability_limits[1];
  const auto level_bad = [&](int32_t m) { return c.Uprim(1, m) > wl_lim; };
  const auto speed_bad = [&](int32_t m) {
    const float u = c.Uprim(2, m), v = c.Uprim(3, m);
    return std::sqrt(u * u + v * v) > v_lim;
  };

  // Not-a-number (or, on the host path, an infinity) in the conserved variables: the first
  // position k in (variable, 3D cell) order.
  if (nan_lib) {
    // The library's search gives the same first position; one call serves the team.
#pragma omp single nowait
    {
      const int32_t from = 1, last = nu * nc3;
      int32_t k = 0;
      fvcVectorHasNaNs(c.U.data(), &from, &last, &k);
      if (k >= 1) first_nan = k;
    }
  } else {
    // Entered behind the step's last barrier (or by one thread); the team shares the cells, and
    // each thread's first position joins the team's.
    const float* u = c.U.data();
    int64_t mine = none;
    // a run of cells whose values are all finite, as nearly all are, tested eight values at a time
    const bool lanes = fvflux_mod::fvflux_avx2_usable();
    static fv::share_site site;
    fv::shared_loop_after_barrier<int32_t>(site, 1, nc3, 512, [&](int32_t k0, int32_t k1) {
      if (lanes && fvcell_mod::known_finite(u + static_cast<size_t>(k0 - 1) * nu,
                                            static_cast<size_t>(k1 - k0 + 1) * static_cast<size_t>(nu)))
        return;
      for (int32_t k = k0; k <= k1; ++k) {
        // the cell's values tested together, then, in a cell that has one, the first found
        const float* uk = u + static_cast<size_t>(k - 1) * nu;
        bool bad = false;
        for (int32_t j = 0; j < nu; ++j) bad = bad | !std::isfinite(uk[j]);
        if (!bad) continue;
        for (int32_t j = 1; j <= nu; ++j) {
          if (!std::isfinite(uk[j - 1])) {
            mine = std::min(mine, static_cast<int64_t>(k - 1) * nu + j);
            break;
          }
        }
      }
    });
    if (mine != none) {
#pragma omp critical(fvdomain_chkbnds)
      first_nan = std::min(first_nan, mine);
    }
  }
  // Stability limits of the water level and the speed in the wet layers: the first column that
  // breaks one, then its first layer and check in order.
  if (limits && !limits_lib) {
    const fv::flogical* stat = c.stat.data();
    const int32_t *idx3 = c.idx3.data(), *nl = c.NL.data();
    const float* up = c.Uprim.data();
    const size_t nup = static_cast<size_t>(c.Uprim.extent(1));
    const bool one_layer = !c.layered;
    int64_t mine = none;
    // blocks of eight columns within the limits, as nearly all are, tested eight at a time
    const bool lanes = one_layer && fvflux_mod::fvflux_avx2_usable();
    static fv::share_site site;
    fv::shared_loop_after_barrier<int32_t>(site, 1, nc2, 512, [&](int32_t i0, int32_t i1) {
      const auto columns = [&](int32_t a, int32_t b) {
        for (int32_t i = a; i <= b; ++i) {
          if (!fv::is_true(stat[i - 1])) continue;
          const int32_t m0 = idx3[i - 1], m1 = one_layer ? m0 + 1 : m0 + nl[i - 1];
          for (int32_t m = m0; m < m1; ++m) {
            // level_bad(m) || speed_bad(m), through the pointers
            const float* p = up + nup * static_cast<size_t>(m - 1);
            if (p[0] > wl_lim || std::sqrt(p[1] * p[1] + p[2] * p[2]) > v_lim) {
              mine = std::min(mine, static_cast<int64_t>(i));
              break;
            }
          }
        }
      };
      int32_t i = i0;
      if (lanes) {
        for (; i + 7 <= i1; i += 8)
          if (!fvcell_mod::within_limits8(stat, idx3, up, nup, i, wl_lim, v_lim)) columns(i, i + 7);
      }
      columns(i, i1);
    });
    if (mine != none) {
#pragma omp critical(fvdomain_chkbnds)
      first_bad = std::min(first_bad, mine);
    }
  }
#pragma omp barrier
#pragma omp single
  {
    if (first_nan != none) {
      const int32_t k = static_cast<int32_t>((first_nan - 1) / nu + 1);
      const int32_t j = static_cast<int32_t>(first_nan - static_cast<int64_t>(nu) * (k - 1));
      const bool inf = std::isinf(c.U(j, k));
      const int32_t col = c.idx2(k), layer = k - c.idx3(col) + 1;
      fverror_mod::fverr(chk, std::string(inf ? "Infinite" : "NaN") + " value detected in cell " + int2str_s(col) +
                                  ", layer " + int2str_s(layer) + ", " + fvcell_mod::variable_name(j) +
                                  fvcell_mod::where_and_when(c, col));
    }
    if (limits_lib) {
      int32_t col = 0;
      fvcDomainChkBnds1(c.Uprim.data(), c.idx2.data(), c.stat.data(), &nu, &nc3, &wl_lim, &v_lim, &col);
      if (col >= 1)
        fverror_mod::fverr(chk, exceeded + int2str_s(col) + fvcell_mod::where_and_when(c, col) +
                                    (own ? std::string(unstable) : std::string()));
    } else if (first_bad != none && own) {
      own_bound_error(c, static_cast<int32_t>(first_bad), wl_lim, v_lim);
    } else if (first_bad != none) {
      const int32_t i = static_cast<int32_t>(first_bad);
      for (int32_t t = 1; t <= c.NL(i); ++t) {
        const int32_t m = c.idx3(i) + t - 1;
        if (level_bad(m)) {
          fverror_mod::fverr(chk, "Water Surface has gone above " + fmt_trim("(F15.1)", wl_lim) + "m at cell " +
                                      int2str_s(i) + " layer " + int2str_s(t) + fvcell_mod::where_and_when(c, i));
          break;
        }
        if (speed_bad(m)) {
          const float u = c.Uprim(2, m), v = c.Uprim(3, m);
          const std::string what = std::isfinite(std::sqrt(u * u + v * v))
                                       ? "Velocity has gone above " + fmt_trim("(F15.1)", v_lim) + "m/s"
                                       : std::string("Velocity is infinite");
          fverror_mod::fverr(chk, what + " at cell " + int2str_s(i) + " layer " + int2str_s(t) + " depth is " +
                                      gen_string::pad(gen_string::real2str_s(c.U(1, m)), 15) +
                                      fvcell_mod::where_and_when(c, i));
          break;
        }
      }
    }
    first_nan = none;
    first_bad = none;
  }

  // The water surface must stay above the top face of a z-layer mesh.
  if (fvglobal_mod::is3d && fvglobal_mod::vert_mesh_typ == 1) {
    const float ztop = top_zlayer(d.mesh);
    const float hdry = fvglobal_mod::hdry;
    if (ravlen_fvc::fvckernelactive(404)) {
#pragma omp single
      {
        int32_t col = 0;
        fvcDomainChkBnds2(c.Uprim.data(), c.idx3.data(), c.stat.data(), &nu, &nc2, &ztop, &col);
        if (col >= 1) fverror_mod::fverr(chk, exceeded + int2str_s(col) + fvcell_mod::where_and_when(c, col));
      }
    } else {
#pragma omp single
      first = none;
#pragma omp for schedule(static) reduction(min : first)
      for (int32_t i = 1; i <= nc2; ++i) {
        if (fv::is_true(c.stat(i)) && hdry > c.Uprim(1, c.idx3(i)) - ztop)
          first = std::min(first, static_cast<int64_t>(i));
      }
#pragma omp single
      if (first != none) {
        fverror_mod::fverr(chk, "Water surface is less than " + fmt_trim("(E12.4)", hdry) +
                                    "m above top zlayer at cell " + int2str_s(static_cast<int32_t>(first)) +
                                    fvcell_mod::where_and_when(c, static_cast<int32_t>(first)));
      }
    }
  }

  if (!err_on_entry) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk(chk);
  }
#pragma omp barrier
}

void set_run_bounds(fvdomain& d) {
  // The relief R from the lowest bed to the highest bed or initial level.  Water falling through
  // R reaches sqrt(2 g R), a dam-break front 2 sqrt(g R); a level beyond the highest one by twice
  // R needs an inflow of a size no model is given.  The margins (10 m, 10 m/s, 4 sqrt(g R))
  // keep every stable run far inside, while a step the scheme cannot run grows some 10 % a
  // step and passes them within a few dozen steps, long before it reaches NaN.
  const auto& c = d.cell;
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (int32_t i = 1; i <= d.nc2; ++i) {
    const float zb = c.Zb(i);
    if (std::isfinite(zb)) lo = std::min(lo, zb), hi = std::max(hi, zb);
    const float z = c.Uprim(1, c.idx3(i));
    if (fv::is_true(c.stat(i)) && std::isfinite(z)) hi = std::max(hi, z);
  }
  if (!(hi >= lo)) {
    d.run_bounds = {};
    return;
  }
  const float relief = std::max(hi - lo, 1.0f);
  d.run_bounds = {hi + 2.0f * relief + 10.0f, 10.0f + 4.0f * std::sqrt(fvglobal_mod::g * relief)};
}

void check_file_names(const fvdomain& d, const fvctrl& ctrl) {
  std::vector<std::string> names;
  // A time stamp is longest at the start or the end of the run, whichever is further from zero.
  const double t_end = fvdomain_detail::run_end_time(ctrl);
  for (const double t : {fvglobal_mod::t, t_end}) {
    const std::string rst = fvcell_mod::restart_file_name(ctrl.restart_overwrite, t);
    names.push_back(rst + ".tmp");
    names.push_back(fvcell_mod::depth_restart_file_name(rst) + ".tmp");
    if (fvglobal_mod::vert_mix_mod == 2 && d.cell.layered) {
      names.push_back(fvcell_mod::turb_restart_file_name(rst) + ".tmp");
    }
    if (fvglobal_mod::incl_ice) names.push_back(fvatmos_mod::ice_restart_file_name(rst) + ".tmp");
    const auto* sed = dynamic_cast<const fvsed_mod::fvsed*>(d.sed.get());
    if (sed != nullptr && fvsed_class::ctrl != nullptr && fvsed_class::ctrl->ctrl_isactivated()) {
      names.push_back(sed->restart_name(t));
    }
    const auto* ptm = dynamic_cast<const fvptm_mod::fvptm*>(d.ptm.get());
    if (ptm != nullptr && fvptm_class::ctrl != nullptr && fvptm_class::ctrl->ctrl_isactivated()) {
      names.push_back(ptm->restart_name(t));
    }
  }
  for (std::string& n : fvout_mod::fvout_later_files(d.out, t_end)) names.push_back(std::move(n));
  if (ctrl.output_cfl_stats) {
    for (const char* tail : {"_ext_cfl_dt.csv", "_int_cfl_dt.csv"}) {
      names.push_back(gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, tail));
    }
  }
  for (const std::string& n : names) {
    // resolved as the file layer resolves it when the file is opened
    const std::string full = gen_file_mod::fullfile(fvglobal_mod::path, n);
    if (full.size() > fvfile_mod::max_name_len) {
      fverror_mod::fverr("check_file_names", "File name too long: " + full);
      return;
    }
  }
}

void output_cfl(fvdomain& d, int32_t mode) {
  constexpr std::string_view sub = "fvface_output_cfl";
  const int m = mode;
  auto& cfl = d.cfl;
  const int32_t nf2 = static_cast<int32_t>(cfl.face_dt_mean.extent(2));
  const double c = cfl.count[m - 1] >= 2 ? static_cast<double>(cfl.count[m - 1]) : 1.0;
  // A mode without passes keeps no statistics (init_cfl): its faces hold the starting values.
  const bool kept = m <= cfl.face_dt_mean.extent(1);
  if (kept) {
    for (int32_t i = 1; i <= nf2; ++i) cfl.face_dt_mean(m, i) = cfl.face_dt_mean(m, i) / c;
  }

  const std::string name = gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc,
                                                  m == 1 ? "_ext_cfl_dt.csv" : "_int_cfl_dt.csv");
  int32_t unit = 0;
  fvfile_mod::open_settings s;
  s.status = "REPLACE";
  s.access = "SEQUENTIAL";
  s.action = "WRITE";
  s.form = "FORMATTED";
  fvfile_mod::fvopen(unit, name, s);
  if (fverror_mod::failed(sub)) return;

  // Centres in degrees on spherical meshes.
  const double scale = fvglobal_mod::spherical ? 57.29577951308232 : 1.0;
  bool ok = fvfile_mod::write_line(unit, "id,ctrd_x,ctrd_y,cfl_dt_min,cfl_dt_mean") == 0;
  const auto& f = d.face;
  // Rows have one length, so a block of them is formatted in parallel straight into its place
  // in the text and written at once.
  constexpr int32_t block = 1 << 15;
  constexpr size_t stride = cfl_row_len + 1;
  std::string text;
  for (int32_t i0 = 1; ok && i0 <= nf2; i0 += block) {
    const int32_t n = std::min(block, nf2 - i0 + 1);
    text.assign(static_cast<size_t>(n) * stride - 1, '\n');
    char* base = text.data();
#pragma omp parallel for schedule(static)
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = i0 + k;
      const std::array<double, 2> c = fvface_mod::face_centre(f, d.mesh, d.node.idx2, i);
      put_cfl_row(base + static_cast<size_t>(k) * stride, i, c[0] * scale,
                  c[1] * scale, kept ? cfl.face_dt_min(m, i) : 9999.0f,
                  kept ? cfl.face_dt_mean(m, i) : 0.0);
    }
    ok = fvfile_mod::write_line(unit, text) == 0;
  }
  if (!ok) {
    fverror_mod::fverr(sub, "error writing cfl information " + int2str_s(unit));
    return;
  }
  fvfile_mod::fvclose(unit);
}

void wrt_debug_file(fvdomain& d, bool debug, bool external) {
  if (!debug) return;
#pragma omp single
  {
    std::string name = "fvorvane_debug_" + int2str_s(fvglobal_mod::nstep);
    if (external) name += "." + int2str_s(d.n_ext);
    name += ".dbg";
    int32_t unit = 0;
    fvfile_mod::open_settings s;
    s.access = "SEQUENTIAL";
    s.action = "WRITE";
    s.form = "BINARY";
    fvfile_mod::fvopen(unit, name, s);
    if (!fverror_mod::errstat.load() && unit != 0) {
      const auto& cell = external ? d.ext.cell : d.cell;
      const auto& face = external ? d.ext.face : d.face;
      const auto& node = external ? d.ext.node : d.node;
      const double time = external ? fvglobal_mod::t + static_cast<double>(d.dt_acc) : fvglobal_mod::t;
      fvfile_mod::write_bytes(unit, &time, sizeof time);
      const int32_t nu = cell.NU;
      const bool ok = fvfile_mod::write_bytes(unit, &nu, sizeof nu) == 0;
      fvcell_mod::fvcell_wrt_debug(cell, unit);
      fvface_mod::fvface_wrt_debug(face, unit, &node);
      fvnode_mod::fvnode_wrt_debug(node, unit);
      fvfile_mod::fvclose(unit);
      if (!ok) fverror_mod::fverr("wrt_debug", "error writing debug file");
    }
  }
}

}  // namespace fvdomain_mod

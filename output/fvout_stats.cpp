// Output statistics: the running maximum and minimum of every parameter of an output, with the
// time each was reached, and the time-weighted sum of the mean, updated at the output's
// statistics interval inside the time loop.
#include <atomic>
#include <cmath>
#include <new>
#include <string>

#include "control/fvctrl_type.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::param_typ;

/// The largest finite single-precision value over ten, as a double.
constexpr double big = 3.4028234663852886e37;
/// Time of an extreme that was never reached [h].
constexpr double never = -99999.0;

/// Whether the statistics of a parameter keep its 3D positions: only the NetCDF outputs write 3D
/// quantities as they live; the other map formats hold one value per cell.
bool kept_3d(const fvout_type::fvout& out, const param_typ& p) {
  return (out.type == fvout_type::NETCDF || out.type == fvout_type::NETCDFV) && p.is_3d && !p.depth_average;
}

/// Components and cells of a parameter's statistic.
void stat_shape(const fvout_type::fvout& out, const param_typ& p, const fvcell_type::fvcell& cell, int64_t& ncomp,
                int64_t& ncell) {
  if (kept_3d(out, p)) ncell = p.at_layer_faces ? cell.zface.NF : cell.NC3;
  else ncell = cell.NC2;
  if (p.per_conserved) ncomp = fvglobal_mod::nu;
  else if (p.is_vector) ncomp = 2;
  else if (p.per_sed_fraction) ncomp = fvglobal_mod::nsed;
  else ncomp = 1;
  ncomp = std::max<int64_t>(ncomp, 0);
}

}  // namespace

void process_output_statistics(fvout_type::fvout& out, int32_t irequest, const fvctrl_type::output& req,
                               const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "process_output_statistics";
  int32_t U = 0;
  for (const std::string& s : req.output_statistics)
    if (!gen_string::is_blank(s)) ++U;
  if (U == 0) return;
  try {
    out.stats.allocate(U);
    for (int32_t s = 1; s <= U; ++s) {
      const std::string name = gen_string::trim_right(req.output_statistics[static_cast<size_t>(s - 1)]);
      fvout_type::stats_obj& so = out.stats(s);
      so.dat.allocate(out.nparam);
      for (int32_t ip = 1; ip <= out.nparam; ++ip) {
        int64_t ncomp = 0, ncell = 0;
        stat_shape(out, out.params(ip), cell, ncomp, ncell);
        so.dat(ip).val.allocate(ncomp, ncell);
        if (name == "MAX" || name == "MIN") so.dat(ip).t_val.allocate(out.params(ip).is_vector ? 1 : ncomp, ncell);
      }
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return;
  }
  for (int32_t s = 1; s <= U; ++s) {
    const std::string name = gen_string::trim_right(req.output_statistics[static_cast<size_t>(s - 1)]);
    fvout_type::stats_obj& so = out.stats(s);
    for (int32_t ip = 1; ip <= out.nparam; ++ip) {
      fvout_type::stats_dat& d = so.dat(ip);
      if (name == "MAX") {
        so.stat = 1;
        d.val.fill(out.params(ip).is_vector ? 0.0 : -big);
        d.t_val.fill(never);
      } else if (name == "MIN") {
        so.stat = 2;
        d.val.fill(big);
        d.t_val.fill(never);
      } else if (name == "MEAN") {
        so.stat = 3;
        d.val.fill(0.0);
      } else {
        fverror_mod::fverr(sub, "Unknown output statistic type, " + name + " encountered in output request " +
                                    gen_string::int2str_s(irequest));
        return;
      }
    }
    if (name == "MEAN") {
      fverror_mod::fvwarn("MEAN statistics of output request " + gen_string::int2str_s(irequest) +
                          " are accumulated but no output format writes them");
    }
  }
}

namespace {

/// The depth that decides whether position j of a statistic counts.
struct depth_lookup {
  const fvcell_type::fvcell& cell;
  int64_t L;
  bool by_3d, by_faces;
  std::vector<int32_t> face_column;  // column of each layer face
  depth_lookup(const fvcell_type::fvcell& c, int64_t len) : cell(c), L(len) {
    by_3d = c.layered && L == c.NC3;
    // Layer faces have no depth of their own: each counts by its column's depth.
    by_faces = !by_3d && L == c.zface.NF && L != c.NC2;
    if (by_faces) {
      face_column.assign(static_cast<size_t>(L) + 1, 0);
      for (int32_t i = 1; i <= c.NC2; ++i)
        for (int32_t f = c.idx3(i) + i - 1; f <= c.idx3(i) + i - 1 + c.NL(i) && f <= L; ++f)
          face_column[static_cast<size_t>(f)] = i;
    }
  }
  float depth(int64_t j) const {
    if (by_3d) return cell.U(1, j);
    if (by_faces) {
      const int32_t i = face_column[static_cast<size_t>(j)];
      return i > 0 ? cell.U(1, cell.idx3(i)) : 0.0f;
    }
    return cell.U(1, cell.idx3(static_cast<int32_t>(j)));
  }
};

/// One statistic record of one parameter, updated from the gathered values v(components, L).
void update_one(fvout_type::stats_obj& so, fvout_type::stats_dat& d, const param_typ& p,
                const fv::farray<float, 2>& v, const fvcell_type::fvcell& cell, double t) {
  const int64_t n = d.val.extent(1), L = d.val.extent(2);
  const int64_t nv = v.allocated() ? v.extent(1) : 0;
  if (nv < n || (v.allocated() ? v.extent(2) : 0) < L) return;
  const bool bed = detail::active_everywhere(p.name);
  const depth_lookup dl(cell, L);
  const double hours = t / 3600.0;
  for (int64_t j = 1; j <= L; ++j) {
    float test;
    float m = 0.0f;
    if (p.is_vector) {
      m = std::sqrt(v(1, j) * v(1, j) + v(2, j) * v(2, j));
      test = m;
    } else {
      test = n > 0 ? v(1, j) : 0.0f;
    }
    if (!bed && (dl.depth(j) < fvglobal_mod::h_dsp || std::isnan(test))) continue;
    switch (so.stat) {
      case 1:
      case 2: {
        const bool is_max = so.stat == 1;
        if (p.is_vector) {
          const float s = static_cast<float>(std::sqrt(d.val(1, j) * d.val(1, j) + d.val(2, j) * d.val(2, j)));
          if (is_max ? m > s : m < s) {
            for (int64_t k = 1; k <= n; ++k) d.val(k, j) = static_cast<double>(v(k, j));
            d.t_val(1, j) = hours;
          }
        } else {
          for (int64_t k = 1; k <= n; ++k) {
            const double x = static_cast<double>(v(k, j));
            if (is_max ? x > d.val(k, j) : x < d.val(k, j)) {
              d.val(k, j) = x;
              d.t_val(k, j) = hours;
            }
          }
        }
        break;
      }
      case 3: {
        // Each value holds until the next update; the first update starts the sum.
        const double w = std::isnan(so.t_last) ? 0.0 : t - so.t_last;
        for (int64_t k = 1; k <= n; ++k) d.val(k, j) += static_cast<double>(v(k, j)) * w;
        break;
      }
      default: break;
    }
  }
}

}  // namespace

void update_statistics(fvout_type::fvout& out, const model_state& state) {
  constexpr std::string_view sub = "update_statistics";
  // The master thread moves the statistics time while other threads may still test it.
  std::atomic_ref<double> next(out.t_stats_next);
  const double t = fvglobal_mod::t;
  const double due = next.load(std::memory_order_relaxed);
  if (!(due <= t + static_cast<double>(1e-4f) && due <= out.t_final)) return;
  if (state.cell == nullptr) return;
  const fvcell_type::fvcell& cell = *state.cell;
  fvcPullFieldR(const_cast<float*>(cell.U.data()));
  fvcPullFieldR(const_cast<float*>(cell.Uprim.data()));
  fvcPullFieldR(const_cast<float*>(cell.dZ.data()));
#pragma omp master
  {
    bool ok = true;
    fv::farray<float, 2> values, gathered;
    for (int64_t s = 1; s <= out.stats.extent() && ok; ++s) {
      fvout_type::stats_obj& so = out.stats(s);
      for (int32_t ip = 1; ip <= out.nparam && ip <= so.dat.extent(); ++ip) {
        const param_typ& p = out.params(ip);
        if (kept_3d(out, p) || !p.is_3d) {
          fvout_getdat(values, p, state, out.imperial);
        } else {
          fvout_getdat(gathered, p, state, out.imperial);
          if (!fverror_mod::errstat.load())
            fvout_vertav_sheet(values, gathered, out.vert_method, out.vert_lim, p.at_layer_faces, cell);
        }
        if (fverror_mod::failed(sub)) {
          ok = false;
          break;
        }
        update_one(so, so.dat(ip), p, values, cell, t);
      }
      values.deallocate();
      gathered.deallocate();
    }
    if (ok) {
      next.store(due + out.dt_stats, std::memory_order_relaxed);
      for (fvout_type::stats_obj& so : out.stats) so.t_last = t;
    }
  }
}

void fvout_start_statistics(fv::farray<fvout_type::fvout>& outputs, const model_state& state) {
  if (!outputs.allocated()) return;
  // The regular update follows each step's advance, so without this the state the run starts
  // from (a full reservoir, the t = 0 record of the same file) would never enter the statistics.
  for (fvout_type::fvout& out : outputs) {
    if (!out.stats.allocated() || out.stats_started) continue;
    out.stats_started = true;
    update_statistics(out, state);
    if (fverror_mod::errstat.load()) return;
  }
}

}  // namespace fvout_mod

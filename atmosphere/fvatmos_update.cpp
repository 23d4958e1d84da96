// Atmosphere update: copy the refreshed boundary forcing into the record, rebuild the surface
// sources (rain, wind stress), check them for NaN and schedule the next update.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "bc/fvbc_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvatmos_mod {

namespace {

/// The atmosphere falls due within this much of its next time [s].
constexpr double due_tolerance = 1.0e-5;

/// Every column of a field set to value v (in parallel over the 2D cells).
void set_all(fv::farray<float>& f, float v) {
  const int64_t n = f.size();
#pragma omp for schedule(static)
  for (int64_t i = 1; i <= n; ++i) f(i) = v;
}

void check_for_nans(const fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2;
  const auto nu = static_cast<int32_t>(atmos.S.extent(1));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    for (int32_t k = 1; k <= cell.NL(i); ++k) {
      const int32_t c = cell.idx3(i) + k - 1;
      bool nan = false, inf = false;
      for (int32_t m = 1; m <= nu; ++m) {
        nan = nan || std::isnan(atmos.S(m, c));
        inf = inf || std::isinf(atmos.S(m, c));
      }
      if (nan || inf) {
        fverror_mod::fverr("check_for_nans", std::string(nan ? "NaN" : "Infinite value") + " detected in cell, " +
                                                 gen_string::int2str_s(i) + ", layer, " + gen_string::int2str_s(k) +
                                                 "." + fvcell_mod::where_and_when(cell, i));
      }
    }
  }
}

bool is_gridded_forcing(int32_t code) { return code >= fvbc_type::W10_GRID && code <= fvbc_type::SNOW_GRID; }

/// The atmosphere's own interval has come round.
bool own_time(const fvatmos_type::fvatmos& atmos) { return atmos.t_next <= fvglobal_mod::t + due_tolerance; }

/// Row `row` of the cells' field f (rows, NC2) from the current plane of the boundary's gridded
/// item k, through map 1 of its grid (the grid onto the 2D cells).  One thread.
void grid_to_row(fv::farray<float, 2>& f, int64_t row, const fvbc_type::fvbc& r, int64_t k,
                 const fvgrid_view::grid_list& grids) {
  if (k > r.dat3d.size() || !r.dat3d(k).x.allocated() || r.dat3d(k).x.extent(3) < 1) return;
  fvgrid_view::to_targets_2d_row(grids, f, row, r.dat3d(k).x, r.grid->map, 1);
}
void grid_to_cells(fv::farray<float>& f, const fvbc_type::fvbc& r, int64_t k, const fvgrid_view::grid_list& grids) {
  if (k > r.dat3d.size() || !r.dat3d(k).x.allocated() || r.dat3d(k).x.extent(3) < 1) return;
  fvgrid_view::to_targets_2d(grids, std::span<float>(f.data(), static_cast<size_t>(f.size())), r.dat3d(k).x,
                             r.grid->map, 1);
}

/// The cell field a one-variable gridded forcing writes.
fv::farray<float>* single_field(fvatmos_type::fvatmos& a, int32_t code) {
  switch (code) {
    case fvbc_type::AIR_TEMP_GRID: return &a.air_temp;
    case fvbc_type::REL_HUM_GRID: return &a.rel_hum;
    case fvbc_type::SW_RAD_GRID: return &a.sw_rad;
    case fvbc_type::LW_RAD_GRID: return &a.lw_rad;
    case fvbc_type::CLOUD_GRID: return &a.cloud;
    case fvbc_type::LW_NET_GRID: return &a.lw_net;
    case fvbc_type::SURF_TEMP_GRID: return &a.surf_temp;
    case fvbc_type::SNOW_GRID: return &a.snow;
    default: return nullptr;
  }
}

/// Winds beyond any storm's [m s-1]: an undeclared fill value (1e30, 9.97e36) read as data.
constexpr float max_wind = 1000.0f;
/// Beyond every other quantity a grid gives (a pressure in Pa, a flux in W/m2): the same.
constexpr float max_grid_value = 1.0e20f;

/// The first cell whose forcing from boundary r is missing (NaN: fill values at every grid point
/// about the cell) or no wind, as the error naming the file, its variable, the cell and the
/// value; the forcing would otherwise reach the water as NaN.
void check_grid_values(const fv::farray<float, 2>* rows, const fv::farray<float>* one, const fvbc_type::fvbc& r,
                       const fvcell_type::fvcell& cell) {
  const bool wind = r.code == fvbc_type::W10_GRID;
  const int64_t nrow = rows != nullptr ? rows->extent(1) : 1;
  const int32_t nc2 = cell.NC2;
  for (int32_t i = 1; i <= nc2; ++i) {
    for (int64_t k = 1; k <= nrow; ++k) {
      const float v = rows != nullptr ? (*rows)(k, i) : (*one)(i);
      const float bound = wind ? max_wind : max_grid_value;
      if (std::fabs(v) <= bound) continue;
      const int64_t var = std::min<int64_t>(k + 1, r.header.size());
      char value[32];
      std::snprintf(value, sizeof value, "%.7g", static_cast<double>(v));
      if (std::isnan(v)) std::snprintf(value, sizeof value, "NaN");
      fverror_mod::fverr("check_grid_values",
                         "Variable " + gen_string::trim_right(r.header(var)) + " of boundary file " + r.file +
                             " gives " + value + " at cell " + gen_string::int2str_s(i) +
                             fvcell_mod::where_and_when(cell, i) +
                             (std::isnan(v) ? ": the grid has no value there (fill values or NaN at every grid "
                                              "point about it)"
                              : std::isinf(v) ? ": no input has such a value (a NaN or the variable's _FillValue "
                                                "marks a missing one)"
                              : wind          ? ": a wind beyond 1000 m/s is no wind (a fill value the file does "
                                                "not declare as its _FillValue?)"
                                              : ": no input has such a value (a fill value the file does not declare "
                                                "as its _FillValue?)"));
      return;
    }
  }
}

/// The gridded forcing of one refreshed boundary (W10_GRID to SNOW_GRID) onto the cells.  Every
/// thread calls it; one maps (the grid maps share their loops over the innermost region, here of
/// one thread) while the others wait.
void update_grid_bc(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const fvbc_type::fvbc& r,
                    const fvgrid_view::grid_list& grids) {
  if (!r.grid || r.grid->map < 1 || r.grid->map > grids.size()) return;
#pragma omp barrier
#pragma omp single
  {
#pragma omp parallel num_threads(1)
    {
      const int32_t nc2 = cell.NC2;
      switch (r.code) {
        case fvbc_type::W10_GRID:
          if (atmos.w10.allocated()) {
            grid_to_row(atmos.w10, 1, r, 1, grids);
            grid_to_row(atmos.w10, 2, r, 2, grids);
            check_grid_values(&atmos.w10, nullptr, r, cell);
          }
          break;
        case fvbc_type::MSLP_GRID:
          if (atmos.mslp.allocated()) {
            // Cells outside the grid take the ambient pressure; the grid is in hPa.
            for (int64_t i = 1; i <= atmos.mslp.size(); ++i) atmos.mslp(i) = 0.01f * fvglobal_mod::mslpa;
            grid_to_cells(atmos.mslp, r, 1, grids);
            for (int64_t i = 1; i <= atmos.mslp.size(); ++i) atmos.mslp(i) = atmos.mslp(i) * 100.0f;
            check_grid_values(nullptr, &atmos.mslp, r, cell);
            fvcFlagFieldHostModifiedR(atmos.mslp.data());
          }
          break;
        case fvbc_type::PRECIP_GRID:
          if (atmos.precip.allocated()) {
            grid_to_row(atmos.precip, 1, r, 1, grids);
            grid_to_row(atmos.precip, 2, r, 2, grids);
            if (r.subtype == 2) {
              for (int32_t i = 1; i <= nc2; ++i)
                if (cell.U(1, cell.idx3(i)) < fvglobal_mod::hwet) atmos.precip(1, i) = 0.0f;
            }
            check_grid_values(&atmos.precip, nullptr, r, cell);
            fvcFlagFieldHostModifiedR(atmos.precip.data());
          }
          break;
        default: {
          // the fields of the heat and ice models, held only when those models run
          fv::farray<float>* f = single_field(atmos, r.code);
          if (f != nullptr && f->allocated()) {
            grid_to_cells(*f, r, 1, grids);
            check_grid_values(nullptr, f, r, cell);
          }
          break;
        }
      }
    }
  }
}

}  // namespace

namespace {

/// When the atmosphere will next be updated, as planned now: its own next time, or the next
/// refresh of a forcing boundary with an interval of its own, whichever comes first.
double next_update(const fvatmos_type::fvatmos& atmos, const fv::farray<fvbc_type::fvbc>& bc) {
  const double t = fvglobal_mod::t;
  double next = own_time(atmos) ? std::max(atmos.t_next + static_cast<double>(atmos.dt), t) : atmos.t_next;
  for (int64_t k = 1; k <= bc.size(); ++k) {
    const fvbc_type::fvbc& r = bc(k);
    if (r.update_dt > 0.0 && fvbc_type::is_atmospheric_forcing(r.code) && r.tnext > t) next = std::min(next, r.tnext);
  }
  return next;
}

}  // namespace

bool fvatmos_due(const fvatmos_type::fvatmos& atmos, const fv::farray<fvbc_type::fvbc>& bc) {
  if (own_time(atmos)) return true;
  // A boundary refreshed at an interval of its own reaches the model when it is refreshed: were
  // it to wait for a step in which the atmosphere is due as well, a 600 s boundary under the
  // default 900 s would change the model's forcing every 1800 s.
  for (int64_t b = 1; b <= bc.size(); ++b) {
    const fvbc_type::fvbc& r = bc(b);
    if (r.updated && r.update_dt > 0.0 && fvbc_type::is_atmospheric_forcing(r.code)) return true;
  }
  return false;
}

void fvatmos_update(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                    const fv::farray<fvbc_type::fvbc>& bc, const fv::farray<double>* rainloss, bool do_bc,
                    bool do_source, const light_view& light, const fvgrid_view::grid_list* grids) {
  // Every thread finds the same answer: the times and the boundaries' flags were last written in
  // single sections behind barriers.
  if (!fvatmos_due(atmos, bc)) {
    // The call that takes the forcing alone (before the step's outputs) leaves the flag to the
    // one that builds the sources, and so costs a step without an update no barrier.
    if (do_source) {
#pragma omp single
      atmos.updated = false;
    }
    return;
  }
#pragma omp single
  atmos.updated = true;
  if (do_bc) update_bc(atmos, cell, bc, grids);
  if (do_source) {
#pragma omp barrier
    const int64_t ns = atmos.S.size();
    float* s = atmos.S.data();
#pragma omp for schedule(static)
    for (int64_t j = 0; j < ns; ++j) s[j] = 0.0f;
    if (atmos.S_step.allocated()) {
      float* x = atmos.S_step.data();
#pragma omp for schedule(static)
      for (int64_t j = 0; j < ns; ++j) x[j] = 0.0f;
    }
#pragma omp master
    {
      fvcFlagFieldHostModifiedR(atmos.S.data());
      if (atmos.S_step.allocated()) fvcFlagFieldHostModifiedR(atmos.S_step.data());
    }
#pragma omp barrier
    light_view lv = light;
    if (rainloss != nullptr) lv.rainloss = rainloss;
    update_source(atmos, cell, lv);
#pragma omp barrier
    check_for_nans(atmos, cell);
    fverror_mod::fverrhold();
    // An update for a refreshed boundary leaves the atmosphere's own times as they are.
#pragma omp single
    if (own_time(atmos)) atmos.t_next = std::max(atmos.t_next + static_cast<double>(atmos.dt), fvglobal_mod::t);
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk("fvatmos_update");
  }
#pragma omp barrier
}

void update_bc(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
               const fv::farray<fvbc_type::fvbc>& bc, const fvgrid_view::grid_list* grids) {
  const int32_t nc2 = cell.NC2;
  for (int64_t b = 1; b <= bc.size(); ++b) {
    const fvbc_type::fvbc& r = bc(b);
    if (r.updated && is_gridded_forcing(r.code)) {
      if (grids != nullptr) update_grid_bc(atmos, cell, r, *grids);
      continue;
    }
    if (!r.updated || r.dat1d.size() < 1 || !r.dat1d(1).x.allocated()) continue;
    const fv::farray<float>& x = r.dat1d(1).x;
    auto value = [&](int64_t k) { return k <= x.size() ? x(k) : std::numeric_limits<float>::quiet_NaN(); };
    switch (r.code) {
      case fvbc_type::W10: {
        const float wx = value(1), wy = value(2);
#pragma omp for schedule(static)
        for (int32_t i = 1; i <= nc2; ++i) {
          atmos.w10(1, i) = wx;
          atmos.w10(2, i) = wy;
        }
        break;
      }
      case fvbc_type::PRECIP: {
        if (!atmos.precip.allocated()) break;
        float p = value(1);
        const float tp = value(2);
        if (r.time.size() >= 1 && r.dat2d.size() >= 1 && r.dat2d(1).x.extent(2) >= 1) {
          // The rain is held until the atmosphere's next update: the series' mean over that
          // interval, so that no burst between two updates is lost or stretched.
#pragma omp single
          {
            if (atmos.rain_hold.size() < static_cast<size_t>(bc.size())) {
              atmos.rain_hold.resize(static_cast<size_t>(bc.size()));
            }
            fvbc_type::rate_hold& h = atmos.rain_hold[static_cast<size_t>(b - 1)];
            h.t_end = atmos.t_end;
            fvbc_mod::hold_rate(h, r.time, r.dat2d(1).x, 1, fvglobal_mod::t, next_update(atmos, bc));
          }
          p = static_cast<float>(atmos.rain_hold[static_cast<size_t>(b - 1)].rate);
        }
        const bool wet_only = r.subtype == 2;
#pragma omp for schedule(static)
        for (int32_t i = 1; i <= nc2; ++i) {
          atmos.precip(1, i) = (wet_only && cell.U(1, cell.idx3(i)) < fvglobal_mod::hwet) ? 0.0f : p;
          atmos.precip(2, i) = tp;
        }
#pragma omp master
        fvcFlagFieldHostModifiedR(atmos.precip.data());
        break;
      }
      case fvbc_type::AIR_TEMP:
        if (atmos.air_temp.allocated()) set_all(atmos.air_temp, value(1));
        break;
      case fvbc_type::REL_HUM:
        if (atmos.rel_hum.allocated()) set_all(atmos.rel_hum, value(1));
        break;
      case fvbc_type::SW_RAD:
        if (atmos.sw_rad.allocated()) set_all(atmos.sw_rad, value(1));
        break;
      case fvbc_type::LW_RAD:
        if (atmos.lw_rad.allocated()) set_all(atmos.lw_rad, value(1));
        break;
      case fvbc_type::CLOUD:
        if (atmos.cloud.allocated()) set_all(atmos.cloud, value(1));
        break;
      case fvbc_type::LW_NET:
        if (atmos.lw_net.allocated()) set_all(atmos.lw_net, value(1));
        break;
      case fvbc_type::SURF_TEMP:
        if (atmos.surf_temp.allocated()) set_all(atmos.surf_temp, value(1));
        break;
      case fvbc_type::SNOW:
        if (atmos.snow.allocated()) set_all(atmos.snow, value(1));
        break;
      case fvbc_type::CYC_HOLLAND:
        holland(cell.ctrd, nc2, std::span<const float>(x.data(), static_cast<size_t>(x.size())), &atmos.mslp,
                &atmos.w10);
#pragma omp master
        fvcFlagFieldHostModifiedR(atmos.mslp.data());
        break;
      default:  // hydrodynamic and scalar boundaries; the gridded fields come with their reader
        break;
    }
  }
#pragma omp barrier
}

void update_source(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const light_view& light) {
  if (fvglobal_mod::incl_precip && atmos.precip.allocated()) precipitation(atmos, cell, light.rainloss);
  add_pending_melt(atmos, cell);
  if (fvglobal_mod::incl_heat && atmos.air_temp.allocated()) {
#pragma omp barrier
    if (fvglobal_mod::incl_ice && atmos.H_I.allocated()) {
      heat_ice(atmos, cell, light);
    } else {
      heat_2d(atmos, cell);
      heat_sw(atmos, cell, light);
    }
  }
  if (fvglobal_mod::incl_surf_temp_relax) {
#pragma omp barrier
    surf_temp_relax(atmos, cell);
#pragma omp barrier
  }
  if (fvglobal_mod::incl_wind) {
#pragma omp barrier
    wind(atmos, cell);
#pragma omp master
    fvcFlagFieldHostModifiedR(atmos.utau_s.data());
  }
#pragma omp barrier
#pragma omp master
  {
    fvcFlagFieldHostModifiedR(atmos.S.data());
    if (atmos.S_step.allocated()) fvcFlagFieldHostModifiedR(atmos.S_step.data());
    // the cells then add nothing each step (fvatmos_update's barrier publishes it)
    atmos.S_zero = !((fvglobal_mod::incl_precip && atmos.precip.allocated()) ||
                     (fvglobal_mod::incl_heat && atmos.air_temp.allocated()) || fvglobal_mod::incl_surf_temp_relax ||
                     fvglobal_mod::incl_wind);
  }
}

void precipitation(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fv::farray<double>* rainloss) {
  const int32_t nc2 = cell.NC2, jt = fvglobal_mod::jtemp;
  const bool loss = rainloss != nullptr && rainloss->allocated();
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (fv::is_true(atmos.ice(i))) continue;
    const int32_t k = cell.idx3(i);
    const float P = atmos.precip(1, i);
    float q;
    if (loss) {
      const double Pd = P;
      q = static_cast<float>((Pd - std::min(Pd, (*rainloss)(i))) / 86400.0);
    } else {
      q = P / 86400.0f;
    }
    atmos.S(1, k) += q;
    if (jt >= 1) {
      const float Tr = std::isnan(atmos.precip(2, i)) ? cell.Uprim(jt, k) : atmos.precip(2, i);
      atmos.S(jt, k) += q * Tr;
    }
  }
}

void wind(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2;
  const float hwet = fvglobal_mod::hwet, rhoa = fvglobal_mod::rhoa, rho0 = fvglobal_mod::rho0;
  const auto& p = wind_cd_param;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t k = cell.idx3(i);
    const float h = cell.U(1, k);
    if (!(h > hwet) || fv::is_true(atmos.ice(i))) {
      atmos.utau_s(i) = 0.0f;
      continue;
    }
    const float wx = atmos.w10(1, i), wy = atmos.w10(2, i);
    const float W = std::sqrt(wx * wx + wy * wy);
    if (!fvglobal_mod::incl_heat) {
      switch (wind_cd_model) {
        case 1:
          atmos.cd(i) =
              W < p[0] ? p[1] : (W < p[2] ? p[1] + (p[3] - p[1]) / (p[2] - p[0]) * (W - p[0]) : p[3]);
          break;
        case 2:
          atmos.cd(i) = cdn;
          break;
        case 3:
          atmos.cd(i) = get_transf_coef_kondo(W);
          break;
        default:
          break;
      }
    }
    if (h < wind_cd_hmin) atmos.cd(i) = (h - hwet) * atmos.cd(i) / (wind_cd_hmin - hwet);
    const float Cd = atmos.cd(i);
    const float tx = rhoa * Cd * W * wx, ty = rhoa * Cd * W * wy;
    atmos.S(2, k) += tx / rho0;
    atmos.S(3, k) += ty / rho0;
    atmos.utau_s(i) = std::sqrt(rhoa / rho0 * Cd) * W;
  }
}

float get_transf_coef_kondo(float W, float* ch, float* ce) {
  const float U = W < 2.2f ? std::max(W, 0.3f) : W;
  float cd, h, e;
  if (U < 2.2f) {
    cd = 1.08f * std::pow(U, -0.15f);
    h = 1.185f * std::pow(U, -0.157f);
    e = 1.23f * std::pow(U, -0.16f);
  } else if (U < 5.0f) {
    cd = 0.771f + 0.0858f * U;
    h = 0.927f + 0.0546f * U;
    e = 0.969f + 0.0521f * U;
  } else if (U < 8.0f) {
    cd = 0.867f + 0.0667f * U;
    h = 1.15f + 0.01f * U;
    e = 1.18f + 0.01f * U;
  } else if (U < 25.0f) {
    const float d = U - 8.0f;
    cd = 1.2f + 0.025f * U;
    h = 1.17f + 0.0075f * U - 0.00045f * d * d;
    e = 1.196f + 0.008f * U + 0.0004f * d * d;
  } else {
    cd = 0.073f * U;
    h = 1.652f - 0.017f * U;
    e = 1.68f - 0.016f * U;
  }
  if (ch != nullptr) *ch = h * 0.001f;
  if (ce != nullptr) *ce = e * 0.001f;
  return cd * 0.001f * wind_cd_param[0];
}

}  // namespace fvatmos_mod

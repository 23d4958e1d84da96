// Ice: the ice state's start (restart file, initial conditions, one-time consolidation), the
// formation of new ice on water cooled to freezing, the ice restart file, and the heat budget of a
// cover of snow on white ice on blue ice, whose surface temperature balances the fluxes through
// the cover and whose thickness changes give the water below a depth source.
//
// The ice restart file is a little-endian byte stream: the model time (8 bytes), NC2 and NC3
// (4-byte integers), then per 2D cell the ice flag (4-byte logical) and T_o, RHO_S, H_S, H_E,
// H_I (4-byte reals): 16 + 24 NC2 bytes.  It is written to "<name>.tmp" and renamed when
// complete, and a file read back is measured against its header first, as the hydrodynamic
// restart files are.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/restart_values.hpp"
#include "foundation/value_bounds.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_mod.hpp"
#include "solver/fvicsubs_mod.hpp"
#include "solver/fvwater_mod.hpp"

namespace fvatmos_mod {

namespace {

/// A cover thinner than this melts into the water [m].
constexpr float min_ice = 0.05f;

/// Melt water of the start's consolidation, per 2D cell [m]: added to the water the cells take
/// in the step of the first update that rebuilds the sources (an earlier addition would be
/// cleared by that rebuild).
fv::farray<float> pending_melt;

/// The ice state came from an ice restart file: the ice initial conditions do not change it.
bool ice_from_restart = false;

}  // namespace

std::string ice_restart_file_name(std::string_view fname) {
  // named as the turbulence restart is: only the final ".rst" changes (a folder whose name holds
  // ".rst" stays as it is), and a name without it gains the suffix rather than being read as is
  const std::string t = fvcell_mod::turb_restart_file_name(fname);
  constexpr std::string_view turb = "_turb.rst";
  return t.substr(0, t.size() - turb.size()) + "_ice.rst";
}

void fvatmos_initialise(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                        const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view rsub = "fvatmos_read_restart";
  ice_from_restart = false;
  // a run without ice neither writes nor needs an ice restart
  if (gen_string::is_blank(ctrl.restart_file) || !fvglobal_mod::incl_ice || !atmos.ice.allocated()) return;
  const std::string name = ice_restart_file_name(ctrl.restart_file);
  if (!gen_file_mod::file_exists(gen_file_mod::fullfile(fvglobal_mod::path, name))) {
    fverror_mod::fvwarn("Unable to open ice restart file, " + name);
    return;
  }
  int32_t unit = 0, status = 0;
  fvfile_mod::fvopen(unit, name, {"OLD", "SEQUENTIAL", "READ", "BINARY", 0}, &status);
  if (unit == 0 || status != 0) {
    fverror_mod::fvwarn("Unable to open ice restart file, " + name);
    return;
  }
  constexpr std::string_view kind = "Ice restart file";
  const std::string file = fvfile_mod::unit_name(unit);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  double t = 0.0;
  int32_t n[2] = {0, 0};
  bool bad = ec || size < 16;
  if (!bad) bad = fvfile_mod::read_bytes(unit, &t, 8) != 0 || fvfile_mod::read_bytes(unit, n, 8) != 0;
  const int32_t nc2 = cell.NC2;
  const uint64_t want = 16 + 24 * static_cast<uint64_t>(nc2);
  const auto refuse = [&](const std::string& msg) {
    fverror_mod::fverr(rsub, msg);
    fvfile_mod::fvclose(unit);
    fverror_mod::fverrchk("fvatmos_initialise");
  };
  // the file must hold exactly the six per-cell arrays its header announces
  if (bad && !ec && size < 16)
    return refuse(restart_values::wrong_size(kind, file, size, want, "time and cell counts"));
  if (bad) return refuse("error reading from ice restart file " + file);
  if (n[0] != nc2) return refuse("restart file incompatible with geometry file");
  if (size != want)
    return refuse(
        restart_values::wrong_size(kind, file, size, want, gen_string::int2str_s(nc2) + " columns"));
  const size_t bytes = static_cast<size_t>(nc2) * 4;
  auto get = [&](auto& a) {
    if (bad) return;
    if (a.allocated()) {
      bad = fvfile_mod::read_bytes(unit, a.data(), bytes) != 0;
    } else {
      std::string skip(bytes, '\0');  // an array this run does not hold
      bad = fvfile_mod::read_bytes(unit, skip.data(), bytes) != 0;
    }
  };
  get(atmos.ice);
  get(atmos.T_o);
  get(atmos.RHO_S);
  get(atmos.H_S);
  get(atmos.H_E);
  get(atmos.H_I);
  if (bad) return refuse("error reading from ice restart file " + file);
  // Every value a number, the thicknesses not negative, the surface temperature within the
  // control file's bounds of a water temperature: a flipped bit is refused, not run on.
  namespace vb = value_bounds;
  constexpr double any = std::numeric_limits<double>::infinity();
  struct field {
    const fv::farray<float>* a;
    const char* what;
    double lo, hi;
    const char* unit;
  };
  for (const field& f : {field{&atmos.T_o, "the ice surface temperature", vb::temperature_min,
                               vb::temperature_max, "degrees C"},
                         field{&atmos.RHO_S, "the snow density", -any, any, "kg/m3"},
                         field{&atmos.H_S, "the snow thickness", 0.0, any, "m"},
                         field{&atmos.H_E, "the white ice thickness", 0.0, any, "m"},
                         field{&atmos.H_I, "the blue ice thickness", 0.0, any, "m"}}) {
    if (!f.a->allocated()) continue;
    for (int32_t i = 1; i <= nc2; ++i) {
      const double x = (*f.a)(i);
      if (const std::string why = restart_values::outside(x, f.lo, f.hi, f.unit); !why.empty())
        return refuse(restart_values::damaged(
            kind, file, std::string(f.what) + " of cell " + gen_string::int2str_s(i), x, f.unit, why));
    }
  }
  fvfile_mod::fvclose(unit);
  ice_from_restart = true;
  fverror_mod::fverrchk("fvatmos_initialise");
}

void fvatmos_setic(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view sub = "fvatmos_setic";
  const int32_t nc2 = cell.NC2;
  const auto& ic = ctrl.initcond;
  const int64_t lo = ic.allocated() ? ic.lbound(1) : 1, n = ic.allocated() ? ic.extent(1) : 0;
  for (int64_t e = lo; e < lo + n; ++e) {
    const auto& entry = ic(e);
    const bool ice_entry = gen_string::equal(entry.kind, "GLOBAL_ICE_IC") || gen_string::equal(entry.kind, "CSV2D_ICE");
    if (ice_entry && ice_from_restart) {
      fvlog_mod::message(std::string(gen_string::equal(entry.kind, "CSV2D_ICE") ? "  INITIAL ICE CONDITION 2D"
                                                                                 : "  INITIAL ICE CONDITIONS") +
                             " is not applied: the ice restart file holds what it sets.",
                         "(a)");
      continue;
    }
    if (gen_string::equal(entry.kind, "GLOBAL_ICE_IC")) {
      fv::farray<float>* f[5] = {&atmos.T_o, &atmos.RHO_S, &atmos.H_S, &atmos.H_E, &atmos.H_I};
      for (int v = 0; v < 5; ++v) {
        if (f[v]->allocated()) fvicsubs_mod::global_ice_ic(*f[v], entry.values[static_cast<size_t>(v)], nc2);
      }
    } else if (gen_string::equal(entry.kind, "CSV2D_ICE")) {
      if (!atmos.H_I.allocated()) continue;
      fvicsubs_mod::csv_2d_ice_ic(atmos.T_o, atmos.RHO_S, atmos.H_S, atmos.H_E, atmos.H_I, entry.file, nc2,
                                  cell.id);
      if (fverror_mod::failed(sub)) return;
    }
  }
  if (fvglobal_mod::incl_ice && !initialised && atmos.H_I.allocated()) {
    try {
      pending_melt.allocate(nc2);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
    pending_melt.fill(0.0f);
    for (int32_t i = 1; i <= nc2; ++i) {
      atmos.RHO_S(i) = std::min(std::max(atmos.RHO_S(i), rho_s_min), rho_s_max);
      if (atmos.H_I(i) + atmos.H_E(i) < min_ice) {
        // too thin to last: the cover and its snow melt into the surface cell
        // (melt water is measured at the freezing point, as the ice budget measures it)
        const float rw = fvwater_mod::unesco_sgl(0.0f, tm);
        pending_melt(i) = atmos.H_I(i) * rho_i / rw + atmos.H_E(i) * rho_e / rw + atmos.H_S(i) * atmos.RHO_S(i) / rw;
        atmos.H_S(i) = atmos.H_E(i) = atmos.H_I(i) = 0.0f;
        atmos.ice(i) = fv::ffalse;
      } else {
        atmos.ice(i) = fv::ftrue;
      }
    }
  }
  initialised = true;
}

void add_pending_melt(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  if (!pending_melt.allocated()) return;
  const int32_t nc2 = std::min(cell.NC2, static_cast<int32_t>(pending_melt.size()));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) atmos.S_step(1, cell.idx3(i)) += pending_melt(i);
#pragma omp single
  pending_melt.deallocate();
}

void fvatmos_add_step_exchange(const fvatmos_type::fvatmos& atmos, fvcell_type::fvcell& cell, float dt) {
  // Every thread decides alike: the flag was last written in a single section behind a barrier.
  if (!atmos.updated || !atmos.S_step.allocated() || !(dt > 0.0f)) return;
  const float per_s = 1.0f / dt;
  if (ravlen_fvc::fvckernelactive(6)) {
    const int32_t first = 1, last = static_cast<int32_t>(atmos.S_step.size());
#pragma omp single
    fvcVectorAddAppend(cell.S.data(), atmos.S_step.data(), &first, &last, &per_s);
    return;
  }
  float* s = cell.S.data();
  const float* x = atmos.S_step.data();
  const int64_t n = atmos.S_step.size();
#pragma omp for schedule(static)
  for (int64_t j = 0; j < n; ++j) s[j] += x[j] * per_s;
}

bool holds_cover(float h) {
  // the water a minimum cover takes, at the density of fresh water at freezing
  return h - fvglobal_mod::hdry > min_ice * rho_i / fvwater_mod::unesco_sgl(0.0f, 0.0f);
}

void check_ice_formation(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  if (!atmos.H_I.allocated()) return;
  const int32_t nc2 = cell.NC2, jt = fvglobal_mod::jtemp;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    // Only open water freezes over: a cover's own growth is the ice budget's.  The cover starts
    // empty and the next ice budget freezes its minimum thickness out of the water below (so
    // the water's mass goes into the ice), which needs the water to hold it.
    if (fv::is_true(atmos.ice(i))) continue;
    const int32_t k = cell.idx3(i);
    if (holds_cover(cell.U(1, k)) && cell.Uprim(jt, k) <= tm) {
      atmos.ice(i) = fv::ftrue;
      atmos.H_I(i) = 0.0f;
      atmos.H_E(i) = 0.0f;
      atmos.H_S(i) = 0.0f;
    }
  }
}

void fvatmos_write_restart(const fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, bool overwrite) {
  constexpr std::string_view wsub = "fvatmos_write_restart";
  if (!atmos.H_I.allocated()) return;
  const std::string name = ice_restart_file_name(fvcell_mod::restart_file_name(overwrite));
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, name + ".tmp", {"REPLACE", "SEQUENTIAL", "WRITE", "BINARY", 0});
  if (unit == 0) return;  // the open recorded its error
  const std::string tmp = fvfile_mod::unit_name(unit);
  const double t = fvglobal_mod::t;
  const int32_t n[2] = {cell.NC2, cell.NC3};
  const size_t bytes = static_cast<size_t>(cell.NC2) * 4;
  int32_t ios = fvfile_mod::write_bytes(unit, &t, 8);
  if (ios == 0) ios = fvfile_mod::write_bytes(unit, n, 8);
  if (ios == 0) ios = fvfile_mod::write_bytes(unit, atmos.ice.data(), bytes);
  for (const auto* a : {&atmos.T_o, &atmos.RHO_S, &atmos.H_S, &atmos.H_E, &atmos.H_I}) {
    if (ios == 0) ios = fvfile_mod::write_bytes(unit, a->data(), bytes);
  }
  if (ios == 0) ios = fvfile_mod::flush(unit);
  std::error_code ec;
  if (ios != 0) {
    fverror_mod::fverr(wsub, "error writing restart file " + gen_string::int2str_s(unit));
    fvfile_mod::fvclose(unit);
    std::filesystem::remove(tmp, ec);
    return;
  }
  fvfile_mod::fvclose(unit);
  const std::string target = tmp.substr(0, tmp.size() - 4);
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    fverror_mod::fverr(wsub, "unable to rename " + tmp + " to " + target + ": " + ec.message());
    std::filesystem::remove(tmp, ec);
  }
}

}  // namespace fvatmos_mod

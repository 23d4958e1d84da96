// Initial state of a cell record: the default scalars (or a restart), then the initial-condition
// entries of the run configuration in control-file order.  A restart's state wins over the
// entries for the conserved variables it holds: a model restarted with its own control file
// (whose INITIAL lines describe the cold start) continues from the restart.  Runs on one thread
// during domain construction.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcellbc_grid.hpp"
#include "solver/fvicsubs_mod.hpp"

namespace fvcell_mod {

std::string variable_name(int32_t k) {
  using fvglobal_mod::jsal, fvglobal_mod::jtemp, fvglobal_mod::jsed1, fvglobal_mod::jtra1, fvglobal_mod::jwq1;
  if (k == 1) return "depth";
  if (k == 2) return "x velocity";
  if (k == 3) return "y velocity";
  const auto in = [k](int32_t first, int32_t count) { return first >= 1 && k >= first && k < first + count; };
  if (k == jsal) return "SAL";
  if (k == jtemp) return "TEMP";
  if (in(jsed1, fvglobal_mod::nsed)) return "SED_" + gen_string::int2str_s(k - jsed1 + 1);
  if (in(jtra1, fvglobal_mod::ntrace)) return "TRACE_" + gen_string::int2str_s(k - jtra1 + 1);
  if (in(jwq1, fvglobal_mod::nwq)) return "WQ_" + gen_string::int2str_s(k - jwq1 + 1);
  return "conserved variable " + gen_string::int2str_s(k);
}

namespace {

using fvglobal_mod::jsal, fvglobal_mod::jtemp, fvglobal_mod::jsed1, fvglobal_mod::jtra1, fvglobal_mod::jwq1;

/// The name of conserved variable k as the initial-condition files give it (one velocity).
std::string field_name(int32_t k) { return k == 2 || k == 3 ? "velocity" : variable_name(k); }

/// The names of conserved variables first..last, comma separated (velocity once).
std::string field_names(int32_t first, int32_t last) {
  std::string s;
  for (int32_t k = first; k <= last; ++k) {
    if (k == 3 && first < 3) continue;
    s += (s.empty() ? "" : ", ") + field_name(k);
  }
  return s;
}

/// The control key of an initial-condition entry, and the conserved variables it sets.
struct entry_reach {
  std::string key;
  int32_t first = 0, last = -1;  // none when last < first
};
entry_reach reach(const fvctrl_type::initcond& e, int32_t nu) {
  const auto is = [&e](const char* k) { return gen_string::equal(e.kind, k); };
  if (is("GLOBAL_WL_IC")) return {"INITIAL WATER LEVEL", 1, 1};
  if (is("QUIESCENT")) return {"INITIAL CONDITION QUIESCENT", 2, 3};
  if (is("CSV2D")) return {"INITIAL CONDITION 2D", 1, nu};
  if (is("CSV3D")) return {"INITIAL CONDITION 3D", 1, nu};
  if (is("OGCM")) return {"INITIAL CONDITION OGCM", 1, nu};
  if (is("GLOBAL_SCALAR_PROFILE")) return {"INITIAL SCALAR PROFILE", 4, nu};
  if (!is("GLOBAL_SCALAR")) return {};
  const auto family = [](const char* key, int32_t first, int32_t count) {
    return first >= 1 && count >= 1 ? entry_reach{key, first, first + count - 1} : entry_reach{key};
  };
  const std::string& v = e.variable;
  if (gen_string::equal(v, "SALINITY")) return family("INITIAL SALINITY", jsal, 1);
  if (gen_string::equal(v, "TEMPERATURE")) return family("INITIAL TEMPERATURE", jtemp, 1);
  if (gen_string::equal(v, "SEDIMENT")) return family("INITIAL SEDIMENT CONCENTRATION", jsed1, fvglobal_mod::nsed);
  if (gen_string::equal(v, "WQ")) return family("INITIAL WQ CONCENTRATION", jwq1, fvglobal_mod::nwq);
  if (gen_string::equal(v, "TRACER")) return family("INITIAL TRACER CONCENTRATION", jtra1, fvglobal_mod::ntrace);
  return {};
}

/// Log where the initial state comes from when a restart file gave conserved variables 1..held,
/// and which initial-condition lines it overrides.
void report_restart_state(const fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, int32_t held) {
  using fvlog_mod::message;
  message("Initial state from restart file " + gen_string::trim_right(ctrl.restart_file) + ": " +
              field_names(1, held) + ".",
          "(a)");
  if (held < cell.NU) {
    message("Initial state not in the restart file, from the initial conditions: " + field_names(held + 1, cell.NU) +
                ".",
            "(a)");
  }
  const auto& ic = ctrl.initcond;
  const int64_t n = ic.allocated() ? ic.extent(1) : 0, lo = ic.allocated() ? ic.lbound(1) : 1;
  for (int64_t e = lo; e < lo + n; ++e) {
    const entry_reach r = reach(ic(e), cell.NU);
    if (r.last < r.first || r.first > held) continue;
    message("  " + r.key +
                (r.last > held ? " sets only what the restart file does not hold."
                               : " is not applied: the restart file holds what it sets."),
            "(a)");
  }
}

/// Put back conserved variables 1..held of every layer cell from the restart's copy; the others
/// keep the concentrations the entries gave them, carried by the restart's depth.
void keep_restart_state(fvcell_type::fvcell& cell, const std::vector<float>& restart, int32_t held) {
  const size_t nu = static_cast<size_t>(cell.NU);
  for (int32_t c = 1; c <= cell.NC3; ++c) {
    const float* r = restart.data() + static_cast<size_t>(c - 1) * nu;
    const float h_set = cell.U(1, c), h = r[0];
    for (int32_t k = 1; k <= held; ++k) cell.U(k, c) = r[k - 1];
    for (int32_t k = held + 1; k <= cell.NU; ++k) cell.U(k, c) = h_set > 0.0f ? cell.U(k, c) / h_set * h : 0.0f;
  }
}

}  // namespace

void fvcell_initialise(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl) {
  const char* sub = "fvcell_initialise";
  fvicsubs_mod::default_ic(cell.U);
  fvcell_read_restart(cell, ctrl.restart_file, ctrl.use_restart_file_time);
  fverror_mod::fverrchk(sub);
}

void fvcell_setic(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, const atmos_view& atmos) {
  const char* sub = "fvcell_setic";
  const auto& ic = ctrl.initcond;
  const int64_t n = ic.allocated() ? ic.extent(1) : 0;
  const int64_t lo = ic.allocated() ? ic.lbound(1) : 1;
  // The restart's state, which the entries must not change (the entries still set what the file
  // does not hold: a tracer added since it was written).
  const int32_t held = std::min(cell.nu_restart, cell.NU);
  std::vector<float> restart;
  if (held > 0) {
    report_restart_state(cell, ctrl, held);
    try {
      restart.assign(cell.U.data(), cell.U.data() + static_cast<size_t>(cell.NU) * static_cast<size_t>(cell.NC3));
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
  }
  for (int64_t e = lo; e < lo + n; ++e) {
    const auto& entry = ic(e);
    const std::string& kind = entry.kind;
    const auto is = [&kind](const char* k) { return gen_string::equal(kind, k); };
    if (is("GLOBAL_WL_IC")) {
      fvicsubs_mod::global_wl_ic(cell.U, entry.values[0], cell.Zb, cell.NC2, cell.idx3, cell.NL, atmos.mslp);
    } else if (is("GLOBAL_SCALAR")) {
      fvicsubs_mod::global_scalar_ic(cell.U, entry.variable, entry.values);
    } else if (is("QUIESCENT")) {
      for (int64_t c = 1; c <= cell.U.extent(2); ++c) {
        cell.U(2, c) = 0.0f;
        cell.U(3, c) = 0.0f;
      }
    } else if (is("CSV2D")) {
      fvicsubs_mod::csv_2d_ic(cell.U, entry.file, cell.Zb, cell.NC2, cell.idx3, cell.NL, cell.id);
    } else if (is("CSV3D")) {
      fvicsubs_mod::csv_3d_ic(cell.U, entry.file, cell.Zb, cell.NC2, cell.idx2, cell.idx3, cell.NL);
    } else if (is("GLOBAL_SCALAR_PROFILE")) {
      fvicsubs_mod::global_scalar_profile_ic(cell.U, entry.file, cell.NC2, cell.idx3, cell.NL, cell.dZ);
    } else if (is("OGCM")) {
      // From the gridded data of the run's open-boundary grid, set up by the priming.
      fvcellbc_mod::ogcm_entry(cell);
    } else if (is("GLOBAL_ICE_IC") || is("CSV2D_ICE")) {
      // Applied by the atmosphere's own initial conditions.
    } else {
      fverror_mod::fverr(sub, "Unknown initial condition specification");
      return;
    }
    if (fverror_mod::failed(sub)) return;
  }
  if (held > 0) keep_restart_state(cell, restart, held);
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    if (fv::is_true(cell.active(i))) continue;
    for (int32_t c = cell.idx3(i); c < cell.idx3(i) + cell.NL(i); ++c) {
      for (int32_t k = 1; k <= cell.NU; ++k) cell.U(k, c) = 0.0f;
    }
  }
  // In transport mode or without hydrodynamics the driver applies the prescribed states
  // (fvcell_adjust) right after the initial conditions.
}

}  // namespace fvcell_mod

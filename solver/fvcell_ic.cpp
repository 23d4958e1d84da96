// Initial state of a cell record: the default scalars, then the initial-condition entries of the
// run configuration in control-file order.  Runs on one thread during domain construction.
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcellbc_grid.hpp"
#include "solver/fvicsubs_mod.hpp"

namespace fvcell_mod {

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
      fvicsubs_mod::csv_2d_ic(cell.U, entry.file, cell.Zb, cell.NC2, cell.idx3, cell.NL);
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

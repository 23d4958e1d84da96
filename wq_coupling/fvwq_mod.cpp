// Construction of the domain's coupling record and the timed water-quality update.
#include "wq_coupling/fvwq_mod.hpp"

#include <new>
#include <string>

#include "atmosphere/fvatmos_type.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "particles/fvptm_class.hpp"
#include "solver/fvcell_type.hpp"
#include "wq_coupling/ravlenfv_external_wq.hpp"
#include "wq_coupling/ravlenfv_wq.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

// The run log and the warnings are the program's; the water-quality library, which links against
// none of the program's parts, finds these functions among the program's exported symbols to
// write into the log while the program holds it open, to issue its warnings as the program's
// own (counted in the run's summary), and to keep its working files beside the log, in a folder
// of this run's own (the run has claimed its log, so no other live run has the same).
extern "C" {
__attribute__((used, visibility("default"))) int ravlenfv_run_log_is_open() { return fvlog_mod::log_is_open() ? 1 : 0; }
__attribute__((used, visibility("default"))) int ravlenfv_run_log_write(const char* text, size_t len) {
  return fvlog_mod::log_write_line(std::string_view(text, len)) ? 0 : 1;
}
__attribute__((used, visibility("default"))) void ravlenfv_run_warning(const char* text, size_t len) {
  fverror_mod::fvwarn(std::string_view(text, len));
}
/// The path of the open run log (valid until the next call); empty when it is closed.
__attribute__((used, visibility("default"))) const char* ravlenfv_run_log_path() {
  static std::string path;
  path = fvlog_mod::log_path();
  return path.c_str();
}
}

namespace fvwq_mod {

namespace {

using ravlenfv_wq_api::fvwq_class;
using ravlenfv_wq_api::WQ_CTRL;

const std::string stars(74, '*');

void line(std::string_view text) { fvlog_mod::message(text, "(a)"); }

void banner(std::string_view title) {
  line(" ");
  line(stars);
  line(title);
  line(stars);
  line(" ");
}

// "<n> <what>", then one line per name: two blanks, its index, one blank, the name.
void name_list(std::string_view what, int32_t n, const fv::farray<std::string>& names) {
  line(gen_string::int2str_s(n) + " " + std::string(what));
  for (int64_t i = 1; i <= names.size(); ++i) line("  " + gen_string::int2str_s(i) + " " + names(i));
}

// Every array of the record but the particle tables, sized once for the life of the model.
bool allocate_record(fvwq_class& w, const fvcell_type::fvcell& cell) {
  const int32_t nc2 = w.nc2, nc3 = w.nc3;
  fv::farray_allocator a;
  a(w.names, w.nwat);
  a(w.ben_names, w.nben);
  a(w.diag_names, w.ndiag);
  for (auto* f : {&w.surf_map, &w.benth_map, &w.nl}) a(*f, nc2);
  a(w.mat_id, cell.material.allocated() ? cell.material.extent(1) : 0, nc2);
  a(w.area, nc2);
  a(w.bathy, nc2);
  a(w.thick, nc3);
  a(w.depth, nc3);
  a(w.active, nc2);
  for (auto* f : {&w.sal, &w.temp, &w.tss, &w.vvel, &w.hvel, &w.density}) a(*f, nc3);
  for (auto* f : {&w.ustar_bed, &w.ustar_surf, &w.i_0}) a(*f, nc2);
  a(w.par, 1, nc3);
  for (auto* f : {&w.longwave, &w.wind, &w.precip, &w.air_temp, &w.humidity, &w.wv_uorb, &w.wv_t}) a(*f, nc2);
  a(w.cc, w.nwat + w.nben, nc3);
  a(w.dcdt, w.nwat, nc3);
  a(w.diag, w.ndiag, nc3);
  a(w.bioshade, nc3);
  for (auto* f : {&w.biodrag, &w.solarshade, &w.rainloss}) a(*f, nc2);
  return !a.failed;
}

// Geometry once, the reference state, zeros elsewhere (allocation zeroes every number).
void fill_record(fvwq_class& w, const fvcell_type::fvcell& cell) {
  for (int32_t j = 1; j <= w.nc2; ++j) {
    w.surf_map(j) = cell.idx3(j);
    w.benth_map(j) = cell.idx3(j) + cell.NL(j) - 1;
    w.nl(j) = cell.NL(j);
    for (int64_t s = 1; s <= w.mat_id.extent(1); ++s) w.mat_id(s, j) = cell.material(s, j);
    w.area(j) = cell.A(j);
    w.bathy(j) = cell.Zb(j);
    w.active(j) = fv::ftrue;
  }
  w.sal.fill(fvglobal_mod::sal0);
  w.temp.fill(fvglobal_mod::temp0);
  w.density.fill(fvglobal_mod::rho0);
  w.solarshade.fill(1.0);
}

}  // namespace

void fvwq_mod_construct(std::unique_ptr<fvwq_class>& wq, const fvcell_type::fvcell& cell,
                        const fvatmos_type::fvatmos& atmos, fvptm_class::fvptm_* ptm,
                        const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view sub = "fvwq_construct";
  const int32_t kind = ctrl.water_quality_model;
  try {
    if (kind == 1) {
      wq = std::make_unique<ravlenfv_external_wq::fvwq_external>();
    } else if (kind == 2) {
      wq = std::make_unique<ravlenfv_wq::fvwq_ravlen>();
    } else {
      wq = std::make_unique<ravlenfv_wq_stubs::fvwq_stubs>();
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  if (kind == 1) line("Attempting to intitialise external water quality model:");
  if (kind == 2) line("Attempting to intitialise RAVLEN WQ Module (see separate FVWQ log file for details):");
  if (kind != 1 && kind != 2) return;  // no water-quality model: a stub object without arrays
  if (WQ_CTRL == nullptr) {
    fverror_mod::fverr(sub, "The water quality control object has not been created");
    return;
  }
  banner("WATER QUALITY MODEL INITIALISATION");

  fvwq_class& w = *wq;
  w.model = gen_string::fit(WQ_CTRL->wqmod, ravlenfv_wq_api::model_name_len);
  w.dt_update = WQ_CTRL->dt_update > 0.0 ? WQ_CTRL->dt_update : static_cast<double>(ctrl.water_quality_update_dt);
  w.nc2 = cell.NC2;
  w.nc3 = cell.NC3;
  w.nwat = WQ_CTRL->nwat;
  w.nben = WQ_CTRL->nben;
  w.ndiag = WQ_CTRL->ndiag;
  w.updated = true;
  w.t_update = fvglobal_mod::t + w.dt_update;

  bool allocated = false;
  try {
    allocated = allocate_record(w, cell);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  fill_record(w, cell);
  copyin_cell(w, cell);
  copyin_atmos(w, atmos, cell);

  if (ptm != nullptr) {
    int32_t status = 0;
    ptm->wq_copy(w.model, w.nwat, w.npart, w.part_istat, w.part_tstat, w.part_prop, w.part_mass, status);
    if (status != 0) {
      fverror_mod::fverr(sub, "Error initialising interfacing between wq model and ptm.");
      return;
    }
  }

  int32_t status = 0;
  std::string msg;
  w.construct(status, msg);
  if (status != 0) {
    fverror_mod::fverr(sub, gen_string::fit(msg, ravlenfv_wq_api::message_len));
    return;
  }
  name_list("water quality variables to be simulated:", w.nwat, w.names);
  name_list("benthic variables to be simulated:", w.nben, w.ben_names);
  name_list("diagnostic variables to be reported:", w.ndiag, w.diag_names);
  banner("END OF WATER QUALITY MODEL INITIALISATION");
}

bool fvwq_mod_active(const fvwq_class* wq, const fvctrl_type::fvctrl& ctrl) {
  return wq != nullptr && WQ_CTRL != nullptr && WQ_CTRL->isactivated && !ctrl.disable_water_quality_model;
}

void fvwq_mod_update(fvwq_class* wq, const fvcell_type::fvcell& cell, const fvatmos_type::fvatmos& atmos,
                     fvptm_class::fvptm_* ptm, const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view sub = "fvwq_do_extern_wq";
  const bool error_on_entry = fverror_mod::errstat.load();
  if (!fvwq_mod_active(wq, ctrl)) return;

  const double t = fvglobal_mod::t;
  if (wq->t_update > t + due_tolerance) {
#pragma omp single nowait
    wq->updated = false;
    return;
  }
#pragma omp single nowait
  wq->updated = true;
#pragma omp barrier

  // The record, the particle model and the library are used by the master thread only; the
  // other threads go on without waiting for it.
#pragma omp master
  {
    const std::string model = gen_string::trim_right(wq->model);
    const int32_t tform = fvglobal_mod::tform;
    const auto calling = [&] {
      if (tform == 0) {
        line("    Calling " + model + ". t = " + gen_string::trim_right(util_gen_mod::convert_time_out(t, 0)) + " hrs.");
      } else if (tform == 1) {
        line("    Calling " + model + ". t = " + util_gen_mod::convert_time_out(t, 1, fvglobal_mod::tzero) + ".");
      }
    };
    const std::string returning = "    Returning from " + model + ".";
    calling();
    copyin_cell(*wq, cell);
    copyin_atmos(*wq, atmos, cell);

    // A failed particle hand-over has recorded its error and may leave the tables unallocated:
    // nothing is handed back then.
    int32_t ptm_status = 0;
    if (ptm != nullptr) {
      ptm->wq_copy(wq->model, wq->nwat, wq->npart, wq->part_istat, wq->part_tstat, wq->part_prop, wq->part_mass,
                   ptm_status);
    }
    // The model integrates over its own interval in each update.  A time step longer than the
    // interval makes one update for every interval that has come due, at the step's time, each
    // with its pair of progress lines; otherwise the reactions would advance by one interval per
    // step whatever time had passed.  A step no longer than the interval makes one update, and
    // the next update time stays on the grid of intervals from the start.
    for (bool first = true;; first = false) {
      if (!first) {
        line(returning);
        calling();
      }
      int32_t status = 0;
      std::string msg;
      wq->update(status, msg);
      wq->t_update += wq->dt_update;
      if (status != 0) {
        line(gen_string::trim_right(msg));
        fverror_mod::fverr(sub, "Error executing water quality model update.");
        break;
      }
      if (wq->t_update > t + due_tolerance) break;
    }
    fverror_mod::fverrhold();
    if (ptm != nullptr && ptm_status == 0 && wq->part_mass.allocated()) ptm->wq_update(wq->part_mass);

    check_for_nans(wq->cc, cell.NC2, {cell.idx3.data(), static_cast<size_t>(cell.idx3.size())},
                   {cell.NL.data(), static_cast<size_t>(cell.NL.size())});
    line(returning);
    if (fvglobal_mod::hardware_target == 1 && wq->biodrag.allocated()) fvcFlagFieldHostModifiedD(wq->biodrag.data());
  }

  if (!error_on_entry) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk(sub);
  }
}

void fvwq_mod_destruct(std::unique_ptr<fvwq_class>& wq) {
  if (!wq) return;
  int32_t status = 0;
  std::string msg;
  wq->destruct(status, msg);
  fverror_mod::fverrchk("fvwq_destruct");
  if (fverror_mod::errstat.load()) return;
  wq.reset();
}

}  // namespace fvwq_mod

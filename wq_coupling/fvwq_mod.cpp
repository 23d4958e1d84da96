// Creation and per-step update of the domain's water-quality object.
#include "wq_coupling/fvwq_mod.hpp"

#include <new>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

namespace fvwq_mod {

namespace {

bool active() { return ravlenfv_wq_api::WQ_CTRL != nullptr && ravlenfv_wq_api::WQ_CTRL->isactivated; }

}  // namespace

void fvwq_mod_construct(std::unique_ptr<ravlenfv_wq_api::fvwq_class>& wq, const fvcell_type::fvcell& cell,
                        const fvatmos_type::fvatmos& /*atmos*/, fvptm_class::fvptm_* /*ptm*/,
                        const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view sub = "fvwq_mod_construct";
  if (ctrl.water_quality_model == 1 || ctrl.water_quality_model == 2) {
    // The control-file reader refuses both already; a caller that skipped it must not run
    // without its model.
    fverror_mod::fverr(sub, "the selected water quality model is not available in this build");
    return;
  }
  try {
    wq = std::make_unique<ravlenfv_wq_stubs::fvwq_stubs>();
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  if (ravlenfv_wq_api::WQ_CTRL != nullptr) {
    wq->model = ravlenfv_wq_api::WQ_CTRL->wqmod;
    wq->nwat = ravlenfv_wq_api::WQ_CTRL->nwat;
    wq->nben = ravlenfv_wq_api::WQ_CTRL->nben;
    wq->ndiag = ravlenfv_wq_api::WQ_CTRL->ndiag;
    if (ravlenfv_wq_api::WQ_CTRL->dt_update > 0.0) wq->dt_update = ravlenfv_wq_api::WQ_CTRL->dt_update;
  }
  wq->nc2 = cell.NC2;
  wq->nc3 = cell.NC3;
  wq->t_update = ctrl.t;
  // An inactive model gets no coupling arrays: nothing fills or reads them.
  if (!active()) return;
  int32_t status = 0;
  std::string msg;
  wq->construct(status, msg);
  if (status != 0) fverror_mod::fverr(sub, msg);
}

void fvwq_mod_update(ravlenfv_wq_api::fvwq_class* wq, const fvcell_type::fvcell& /*cell*/,
                     const fvatmos_type::fvatmos& /*atmos*/, fvptm_class::fvptm_* /*ptm*/,
                     const fvctrl_type::fvctrl& /*ctrl*/) {
  if (wq == nullptr) return;
  if (!active()) return;
    // Active models (the library, the plug-in) are not part of this build.
#pragma omp master
  fverror_mod::fverr("fvwq_mod_update", "the selected water quality model is not available in this build");
}

}  // namespace fvwq_mod

// Creation of the run's water-quality control object by the model the control file names.
#include <memory>
#include <new>

#include "control/fvctrl_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "wq_coupling/ravlenfv_external_wq.hpp"
#include "wq_coupling/ravlenfv_wq.hpp"
#include "wq_coupling/ravlenfv_wq_api.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

namespace fvctrl_mod {

namespace {

using ravlenfv_wq_api::fvwq_ctrl_class;

// The object created here while the handle designates it; released when it is replaced.  An
// implementation whose initialise points the handle at an object of its own (the stubs, the
// water-quality library) leaves nothing here.
std::unique_ptr<fvwq_ctrl_class> created;

std::unique_ptr<fvwq_ctrl_class> new_control(int32_t kind) {
  switch (kind) {
    case 1:
      return std::make_unique<ravlenfv_external_wq::fvwq_ctrl_external>();
    case 2:
      return std::make_unique<ravlenfv_wq::fvwq_ctrl_ravlen>();
    default:
      return std::make_unique<ravlenfv_wq_stubs::fvwq_ctrl_stubs>();
  }
}

}  // namespace

void wq_ctrl_allocate_model(const fvctrl_type::fvctrl& c) {
  constexpr std::string_view sub = "wq_ctrl_allocate_model";
  std::unique_ptr<fvwq_ctrl_class> obj;
  try {
    obj = new_control(c.water_quality_model);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fvwq_ctrl_class* handle = obj.get();
  handle->initialise(handle);
  if (!handle) {
    fverror_mod::fverr(sub, "The water quality model left no control object");
    return;
  }
  ravlenfv_wq_api::WQ_CTRL = handle;
  created = handle == obj.get() ? std::move(obj) : nullptr;
}

}  // namespace fvctrl_mod

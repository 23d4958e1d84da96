// The compute-library hand-over of the GPU and GPUCPU targets.  This build asks the library for
// its version and its usable devices and reports the no-device case as the run's error; the
// registration of the model's fields and the device kernels of a run are not part of it, so a
// run that would reach them stops with an error that says so instead of running on the host.
#include <cstdint>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_mod.hpp"

namespace fvdomain_mod {

namespace {

constexpr std::string_view sub = "fvdomain_initFVC";

}  // namespace

void fvdomain_initfvc(fvdomain& /*d*/, const fvctrl& ctrl) {
  int32_t major = 0, minor = 0, patch = 0;
  fvcDLLVersion(&major, &minor, &patch);
  ravlen_fvc::fvcprocessmessages();
  int32_t ngpu = 0;
  fvcCheckGPUs(&ngpu);
  ravlen_fvc::fvcprocessmessages();
  if (ctrl.hardware_target == 1 && ngpu < 1) {
    fverror_mod::fverr(
        sub,
        "No cuda enabled GPUs detected. Check that (a) NVidia cuda enabled GPU is installed, and (b) "
        "GPU driver is up to date");
    return;
  }
  const std::string target = ctrl.hardware_target == 1 ? "GPU" : "GPUCPU";
  fverror_mod::fverr(sub, "the hand-over of the model to the compute library (HARDWARE == " + target +
                              ") is not available in this build; use HARDWARE == CPU");
}

void fvdomain_finalisefvc(fvdomain& d) {
  fvcFinalise();
  ravlen_fvc::fvckernelactive.set_all(false);
  for (auto* s : {&d.struct_update, &d.struct_update_external, &d.structflux, &d.structflux_external,
                  &d.struct_source, &d.bc_update, &d.cellBC, &d.ghostBC, &d.ghostBC_external}) {
    *s = fvdomain_type::fvfieldsubset{};
  }
}

void pulllistfields(fvdomain& d) {
  if (fvglobal_mod::hardware_target != 1) return;
  for (float*& p : d.pull_list) {
    if (p == nullptr) break;
    fvcPullFieldR(p);
    p = nullptr;
  }
}

void pullinputfieldswrtout(fvdomain& d) {
  if (fvglobal_mod::hardware_target != 1) return;
  if (fvout_mod::fvout_any_due(d.out, fvglobal_mod::t)) fvcPullAll();
}

}  // namespace fvdomain_mod

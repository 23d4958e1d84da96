// Host side of the water-quality coupling: creation of the domain's water-quality object with
// the concrete type of the configured model, and its per-step update.
//
// This build holds only the in-program stubs (the water-quality library and the external
// plug-in are refused by the control-file reader), whose control object is never activated: the
// object is created and constructed, and the update passes through on every thread.
#pragma once

#include <memory>

#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvcell_type {
struct fvcell;
}
namespace fvatmos_type {
struct fvatmos;
}
namespace fvptm_class {
class fvptm_;
}

namespace fvwq_mod {

/// Create wq for the configuration's water-quality model (1 the external plug-in, 2 the
/// water-quality library, anything else the stubs) and construct it.  Errors under
/// "fvwq_mod_construct".
void fvwq_mod_construct(std::unique_ptr<ravlenfv_wq_api::fvwq_class>& wq, const fvcell_type::fvcell& cell,
                        const fvatmos_type::fvatmos& atmos, fvptm_class::fvptm_* ptm,
                        const fvctrl_type::fvctrl& ctrl);

/// Per-step update: every thread calls it; when the model is active and due the master thread
/// updates it.  Errors under "fvwq_mod_update".
void fvwq_mod_update(ravlenfv_wq_api::fvwq_class* wq, const fvcell_type::fvcell& cell,
                     const fvatmos_type::fvatmos& atmos, fvptm_class::fvptm_* ptm,
                     const fvctrl_type::fvctrl& ctrl);

}  // namespace fvwq_mod

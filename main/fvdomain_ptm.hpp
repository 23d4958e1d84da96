// The particle model's host arrays: views of the domain's cell, vertex and forcing fields, the
// side-neighbour table and the packed nodestring list that the particle model is built on.
#pragma once

#include "control/fvctrl_type.hpp"
#include "main/fvdomain_type.hpp"
#include "particles/fvptm_class.hpp"

namespace fvdomain_mod {

/// Views and substitutes for the particle model.  They refer to the domain's arrays and to
/// module storage kept for the run (the particle model reads them at every step).  Allocation
/// failures are the error "allocate error" under "init_ptm".
fvptm_class::host_arrays ptm_host_arrays(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl);

}  // namespace fvdomain_mod

// The control-file reader: turns the main control file of a run, with its include files, into
// the run configuration `fvctrl_mod::ctrl`, and tears that record down at the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/fvctrl_type.hpp"

namespace fvctrl_mod {

/// The run configuration of this run, filled by fvctrl_construct and read by every subsystem.
extern fvctrl_type::fvctrl ctrl;

/// Read the control file fvcfil (a name without folder, resolved against fvglobal_mod::path)
/// into ctrl.  Failures are raised on the error stack under "fvctrl_construct"; ctrl is then
/// partly filled and must not be used.
void fvctrl_construct(fvctrl_type::fvctrl& ctrl, std::string_view fvcfil);

/// Number of threads a parallel region opened here runs with (1 when it runs serially).
int32_t fvctrl_omp_get_num_threads();
/// Number of threads of later parallel regions.
void fvctrl_omp_set_num_threads(int32_t n);

/// Free the block lists of the record and the sediment and particle-tracking configurations
/// (nothing when the record was never built).
void fvctrl_destruct(fvctrl_type::fvctrl& ctrl);

/// Create the run's water-quality control object ravlenfv_wq_api::WQ_CTRL for the record's
/// water_quality_model (1 the external plug-in, 2 the water-quality library, any other value
/// the in-program stubs) and initialise it.  An object created by an earlier call is released.
void wq_ctrl_allocate_model(const fvctrl_type::fvctrl& ctrl);

/// The whole record as text, one "field = value" line per field in declared order (lists by
/// element, "boundary(1)%id = ..."), for comparing a configuration against an expected text.
std::string fvctrl_dump(const fvctrl_type::fvctrl& ctrl);

}  // namespace fvctrl_mod

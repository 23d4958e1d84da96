// Build of the model catalogue from its compiled-in tables, after the control file's first pass.
#pragma once

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;

/// Fill ctrl.model_library: surface tables, variant tables, master lists and factors, the group
/// names and factors of the configured phytoplankton groups, and the four simulation classes with
/// their model, variable and diagnostic lists.  Writes its progress lines to the library log.
void fvwq_read_model_library(fvwq_ctrl_ravlen& ctrl);

}  // namespace ravlenfv_wq

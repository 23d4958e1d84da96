// Starting values of the parsed water-quality configuration, set between its allocation and the
// full parse: every real slot NaN and every integer flag -1 (not given), the global options at
// their defaults.
#pragma once

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;

/// Set the defaults of `ctrl.model`, `ctrl.default_mat` and `ctrl.mat` for the chosen class;
/// writes its two lines to the library log.
void fvwq_set_defaults(fvwq_ctrl_ravlen& ctrl);

}  // namespace ravlenfv_wq
